// Fuzz target: tab-separated lines through the text reader, from a cursor
// near the sheet's edge for some inputs.
#include "files/files.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    fuzz_lines(data, size);
    if (size && (data[0] & 1)) {
        rrr = 32760;
        ccc = 32760;
    }
    ssrdascii(fuzz_readline);
    fuzz_dropsheet(ws);
    return 0;
}
