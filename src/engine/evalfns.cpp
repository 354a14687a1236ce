// The table of built-in functions (tokens 73-241 and the inquiries
// 256-420): argument counts, and the entries the function files register.
// A token without a function answers error value 7 after releasing its
// arguments (an error argument still becomes the result).
#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/valstack.h"
#include "vxtokens.h"

namespace {

void fn_unfinished(valrec *e, u16 n) {
    u16 err = poprelease(e, n);
    set_perr(e, err ? err : u16(EV_OPAQUE));
}

struct table {
    evalfndef d[VX_NTOKENS];
    table() {
        for (auto &x : d) x = evalfndef{fn_unfinished, 0};
        // Argument counts as the commands file's classes give them.
        for (u32 t = 73; t < VX_NTOKENS; t++) d[t].nargs = VX_TOKEN_NARGS[t];
        // The built-in function files fill in their entries.
        register_builtin_functions(d);
    }
};

}  // namespace

const evalfndef *evalfns() {
    static const table t;
    return t.d;
}
