// Fuzz target: DIF text through the reader into a new sheet.
#include "files/textfile.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    fuzz_lines(data, size);
    ssrddif(fuzz_readline);
    fuzz_dropsheet(ws);
    return 0;
}
