// Fuzz target: R1C1 formula text through the parser, the writer and the
// parser again.
#include <string>

#include "engine/parse.h"
#include "engine/parser.h"
#include "files/r1c1.h"
#include "fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        if (c == 0) c = ' ';
    if (text.size() > 3000) text.resize(3000);
    www = ws;
    rrr = 3;
    ccc = 2;
    static u8 buf[TOKBUF_SIZE];
    u16 n = mpparser(text.c_str(), buf);
    if (n) {
        std::string back;
        if (wrsunparsecode(ws, buf, n, back)) mpparser(back.c_str(), buf);
    }
    reset_errors();
    return 0;
}
