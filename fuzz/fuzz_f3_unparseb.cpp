// Fuzz target: a BIFF expression (first byte its length, then the tokens
// and the extra data) through the decoder, and its text through the parser.
#include <string>

#include "engine/parse.h"
#include "files/biff.h"
#include "fuzz_engine.h"
#include "fuzz_f2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!size) return 0;
    fuzz_sheet();
    wsrec *ws = fuzz_freshsheet();
    const u16 n = u16(data[0] < size - 1 ? data[0] : size - 1);
    u16 un, isref, arr, tbl;
    con_fl = 0;
    const u16 len = unparseb(data + 1, n, data + 1 + n, u32(size - 1 - n), &un, &isref, &arr, &tbl);
    if (len != 0xFFFF && !un) {
        const std::string text(destbuf, len);
        www = ws;
        ssparser(text.c_str());
    }
    fuzz_dropsheet(ws);
    return 0;
}
