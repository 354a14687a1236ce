// Fuzz target: command bytes of every group through the dispatcher and the
// handlers' decoders. An input that compiles as a command line also runs
// as its compiled bytes, cut at a point the input chooses.
#include <string>
#include <vector>

#include "engine/parse.h"
#include "engine/region.h"
#include "engine/undo.h"
#include "fuzz_engine.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "shell/wind.h"

namespace {
void runbytes(const std::vector<u8> &c) {
    // A buffer of the command's own size, so a read past it is seen.
    std::vector<u8> own(c);
    if (own.empty()) return;
    sscmd(own.data(), u16(own.size()));
    if (cmdend || cmddepth) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    wsrec *ws = fuzz_sheet();
    static sswin win{};
    win.ws = ws;
    win.w.winkind = WKIND_SHEET;
    win.sel = mkblk{};
    win.sel.kind = MK_CELLS;
    win.sel.b = blk{0, 1, 0, 1};
    pwin = &win.w;
    psswin = &win;
    www = ws;
    rrr = ccc = 0;
    if (size > 2000) size = 2000;
    std::string text(reinterpret_cast<const char *>(data), size);
    for (char &ch : text)
        if (ch == 0) ch = ' ';
    u16 n = compcmdline(text.c_str());
    if (n) {
        std::vector<u8> c(cmdbuf, cmdbuf + n);
        runbytes(c);
        size_t cut = size ? data[size - 1] % (c.size() + 1) : 0;
        c.resize(cut);
        runbytes(c);
    }
    // The raw bytes, the first taken as a group 0-39.
    std::vector<u8> raw(data, data + size);
    if (!raw.empty()) {
        raw[0] = u8(raw[0] % 40);
        // Quitting, running lines and opening files are the shell's and
        // the files' business; the stand-ins only record them.
        runbytes(raw);
    }
    sskillundo();
    reset_errors();
    free_mkblks(&win.sel);  // the select commands add nodes of their own
    pwin = nullptr;
    psswin = nullptr;
    return 0;
}
