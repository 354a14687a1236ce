// Fuzz target: formula text through the parser, the unparser and back.
#include <string>

#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/unparse.h"
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    std::string text(reinterpret_cast<const char *>(data), size);
    // A NUL would end the text early once it is passed on through c_str().
    for (char &c : text)
        if (c == 0) c = ' ';
    if (text.size() > 2000) text.resize(2000);
    www = ws;
    rrr = 3;
    ccc = 2;
    for (u16 layout = 0; layout < 2; layout++) {
        parsing = layout;
        u16 n = ssparser(text.c_str());
        // Back to 0 before the unparser and the second parse, so both rounds reparse with the flag
        // clear and the next input starts that way.
        parsing = 0;
        if (n) {
            std::string back = ssunparsecode(ws, tokbuf, n);
            ssparser(back.c_str());
        }
    }
    reset_errors();
    return 0;
}
