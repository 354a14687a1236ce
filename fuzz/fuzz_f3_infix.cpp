// Fuzz target: Lotus formula code through the conversion to text, and the
// text through the parser.
#include <string>

#include "engine/parse.h"
#include "files/lotus.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    std::string text;
    if (infix_formula(data, u32(size), 3, 2, &text)) {
        www = ws;
        rrr = 3;
        ccc = 2;
        ssparser(text.c_str());
        rrr = ccc = 0;
    }
    fuzz_dropsheet(ws);
    return 0;
}
