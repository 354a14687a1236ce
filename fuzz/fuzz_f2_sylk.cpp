// Fuzz target: SYLK text through the reader into a new sheet, then the
// writer on what was read.
#include <string>
#include <vector>

#include "files/sylk.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    fuzz_lines(data, size);
    ssrdsylk(fuzz_readline);
    www = ws;
    sswsylk(fuzz_sink);
    fuzz_dropsheet(ws);
    return 0;
}
