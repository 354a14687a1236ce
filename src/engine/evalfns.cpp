// The table of built-in functions (tokens 73-241 and the inquiries
// 256-420): argument counts, and the entries the function files register.
// A token without a function answers error value 7 after releasing its
// arguments (an error argument still becomes the result).
#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/valstack.h"
#include "vxtokens.h"

namespace {

// Argument counts by token: 0-5 fixed, n a count byte. Tokens 73-234 and
// 256-420, as the commands file's classes give them.
const char argc_fns[] =
    "0000001111113333333333011111111222231111222233333333333334455nn1111113n00011112222230111nnnnnnnnnn"
    "1111111111222222233341112111111111200111123334300000000052201102";
const char argc_inq[] =
    "000000000000000000000000111111000110011100000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000001110010000000000111";
static_assert(sizeof argc_fns - 1 == 234 - 73 + 1, "counts of tokens 73-234");
static_assert(sizeof argc_inq - 1 == 420 - 256 + 1, "counts of tokens 256-420");

void fn_unfinished(valrec *e, u16 n) {
    u16 err = poprelease(e, n);
    set_perr(e, err ? err : u16(EV_OPAQUE));
}

struct table {
    evalfndef d[VX_NTOKENS];
    table() {
        for (auto &x : d) x = evalfndef{fn_unfinished, 0};
        for (u32 t = 73; t <= 234; t++) {
            char c = argc_fns[t - 73];
            d[t].nargs = s8(c == 'n' ? -1 : c - '0');
        }
        for (u32 t = 256; t <= 420; t++) {
            char c = argc_inq[t - 256];
            d[t].nargs = s8(c == 'n' ? -1 : c - '0');
        }
        // The built-in function files fill in their entries.
        register_builtin_functions(d);
    }
};

}  // namespace

const evalfndef *evalfns() {
    static const table t;
    return t.d;
}
