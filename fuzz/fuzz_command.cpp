// Fuzz target: command bytes of every group through the dispatcher and the
// handlers' decoders. An input that compiles as a command line also runs
// as its compiled bytes, cut at a point the input chooses.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/parse.h"
#include "engine/region.h"
#include "engine/undo.h"
#include "lib/files.h"
#include "lib/ustr.h"
#include "fuzz_engine.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "script/scwin.h"
#include "shell/wind.h"

namespace {
// Files the commands name are made and read in a scratch directory of the
// run's own, removed at the end. Relative names are bound there as the
// launch directory; the process stays where it was started, so relative
// corpus paths still reach their files.
void scratchdir() {
    static std::string dir;
    if (!dir.empty()) return;
    char tmpl[] = "/tmp/vxfuzzcmdXXXXXX";
    if (!mkdtemp(tmpl)) abort();
    dir = tmpl;
    launch_dir = dir.c_str();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    });
}

// Sheets the open command made go again: only the fuzz sheet stays.
void dropsheets(wsrec *keep) {
    for (wsrec *w = firstws; w;) {
        wsrec *next = w->next;
        if (w != keep) free_ws(w, 1);
        w = next;
    }
}

void runbytes(const std::vector<u8> &c) {
    // A buffer of the command's own size, so a read past it is seen.
    std::vector<u8> own(c);
    if (own.empty()) return;
    sscmd(own.data(), u16(own.size()));
    if (cmdend || cmddepth) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    scratchdir();
    // A command may have closed the sheet (close, revert): a new one then.
    static wsrec *ws = nullptr;
    bool alive = false;
    for (wsrec *w = firstws; w && ws; w = w->next) alive = alive || w == ws;
    if (!ws) ws = fuzz_sheet();
    else if (!alive && (!ssnewws(reinterpret_cast<const uchar *>("\x05" "Fuzz2"), 1, &ws, 0) || !ws)) abort();
    // A window of the heap for each input: a command may close it.
    sswin *win = static_cast<sswin *>(erralloc(sizeof(sswin)));
    if (!win) abort();
    win->ws = ws;
    win->w.winkind = WKIND_SHEET;
    win->sel = mkblk{};
    win->sel.kind = MK_CELLS;
    win->sel.b = blk{0, 1, 0, 1};
    win->w.next = nullptr;
    pwin = &win->w;
    psswin = win;
    sslinkwindow(win);  // among the sheet windows, as every real one is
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
        // Quitting and running lines are the shell's business; files are
        // opened and saved in the scratch directory.
        runbytes(raw);
    }
    // Script windows, then this window unless a command closed it, with
    // what commands left in it (selection nodes, the edit bar's field).
    scwin_reset();
    bool open = false;
    for (wind *w = pwin; w; w = w->next) open = open || w == &win->w;
    if (open) ssfree_window(win);
    pwin = nullptr;
    psswin = nullptr;
    sskillundo();
    dropsheets(ws);
    reset_errors();
    return 0;
}
