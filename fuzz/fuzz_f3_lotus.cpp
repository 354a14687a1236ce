// Fuzz target: WKS or WK1 bytes through the reader into a new sheet, then
// the writer of both kinds on what was read.
#include "files/lotus.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    if (ssrdlotusbytes(data, u32(size))) {
        www = ws;
        sswlotus(0, fuzz_sink);
        www = ws;
        sswlotus(1, fuzz_sink);
    }
    fuzz_dropsheet(ws);
    return 0;
}
