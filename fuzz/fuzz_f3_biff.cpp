// Fuzz target: BIFF 2 bytes through the reader into a new sheet, then the
// Lotus writer on what was read.
#include "files/biff.h"
#include "files/lotus.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    if (ssrdbiffbytes(data, u32(size))) {
        www = ws;
        sswlotus(1, fuzz_sink);
    }
    fuzz_dropsheet(ws);
    return 0;
}
