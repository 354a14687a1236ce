// Fuzz target: command-line text through the command compiler.
#include <string>

#include "engine/parse.h"
#include "fuzz_engine.h"
#include "script/compline.h"

// Compiles the input as one command line, with zero bytes made spaces and at most 4000 characters;
// a nonzero length must fit cmdlen and begin with a group of 0 to 39.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &c : text)
        if (c == 0) c = ' ';
    if (text.size() > 4000) text.resize(4000);
    www = ws;
    rrr = ccc = 0;
    u16 n = compcmdline(text.c_str());
    if (n && (cmdbuf[0] > 39 || n > cmdlen)) abort();
    reset_errors();
    return 0;
}
