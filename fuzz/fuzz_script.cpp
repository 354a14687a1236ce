// Fuzz target: script source through the statement compiler ("|" stands
// for a line end, so that the corpus keeps one script a line). It compiles
// or fails with a code and a line; what compiles is checked and runs.
#include <string>

#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/valstack.h"
#include "fuzz_engine.h"
#include "lib/ustr.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text) {
        if (c == 0) c = ' ';
        if (c == '|') c = '\r';
    }
    if (text.size() > 20000) text.resize(20000);
    www = ws;
    rrr = ccc = 0;
    scriptrec rec{};
    reset_errors();
    rec.source = text.data();
    rec.srclen = u32(text.size() + 1);
    rec.flags = SCF_CALLER;
    if (sccomp(&rec)) {
        if (sclinenr || !rec.code || !scverify(&rec)) abort();
    } else {
        if (rec.code || !p_err) abort();
    }
    if_free(&rec.code);
    reset_errors();
    return 0;
}
