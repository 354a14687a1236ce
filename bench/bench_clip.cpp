// Clipboard, clear and undo over 100000 cells (4 columns of 25000 rows, the
// two right columns formulas): copy to the clipboard sheet, paste, a move
// (cut and paste), clear, the undo of a clear, making a clear final, and
// the text for the system clipboard. Run with VORLEX set to the
// installation tree; the copy onto the X clipboard runs with DISPLAY set.
#include <benchmark/benchmark.h>

#include "bench_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/cells.h"
#include "engine/clear.h"
#include "engine/clip.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "sheetwin/sheetwin.h"
#include "support/resets.h"
#include "support/xshell.h"

namespace {

enum { ROWS = 25000 };

bool loaded() { return bench_loaded("bench_clip"); }

sswin win;

void select(blk b) { bench_select(&win, b); }

// A and B numbers, C = A + B, D = C * 2.
wsrec *fresh() {
    engine_reset();
    // No window from an earlier run.
    reset_sheetwin_state();
    reset_window_state();
    wsrec *ws = nullptr;
    ssnewws(reinterpret_cast<const uchar *>("\x06Sheet1"), 1, &ws, 0);
    www = ws;
    win = sswin{};
    win.w.winkind = WKIND_SHEET;
    win.ws = ws;
    psswin = &win;
    for (s16 r = 0; r < ROWS; r++) {
        for (s16 c = 0; c < 2; c++) {
            valrec nr{};
            nr.type = VT_NUMBER;
            nr.v.num = r + c;
            rrr = r;
            ccc = c;
            ssenter(packrc(r, r), packrc(c, c), ws, &nr, nullptr, nullptr);
        }
        rrr = r;
        ccc = 2;
        std::string row = std::to_string(r + 1);
        ssenter(packrc(r, r), packrc(2, 2), ws, nullptr, nullptr, ("=A" + row + "+B" + row).c_str());
        ccc = 3;
        ssenter(packrc(r, r), packrc(3, 3), ws, nullptr, nullptr, ("=C" + row + "*2").c_str());
    }
    sskillundo();
    return ws;
}

u16 clipcmd(u8 op) {
    sskillundo();
    u8 b[1] = {op};
    cmdbound bound(b + 1);
    return ssclipboard(b);
}
const blk all{0, ROWS - 1, 0, 3};

template <class Prepare, class Op>
void run(benchmark::State &state, Prepare prepare, Op op) {
    if (!loaded()) {
        state.SkipWithError("no commands file");
        return;
    }
    fresh();
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        if (!op()) {
            state.SkipWithError("the operation failed");
            break;
        }
        state.PauseTiming();
        sskillundo();
        fresh();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(www ? www->ncells : 0);
    engine_reset();
    free_mkblks(&win.sel);
    psswin = nullptr;
}

void BM_CopyToClipboard(benchmark::State &s) {
    run(s, [] { select(all); }, [] { return clipcmd(1); });
}
void BM_Paste(benchmark::State &s) {
    run(s, [] { select(all); clipcmd(1); sskillundo(); select(blk{0, 0, 6, 6}); }, [] { return sspaste(0); });
}
void BM_CutAndPaste(benchmark::State &s) {
    run(s, [] { select(all); clipcmd(0); sskillundo(); select(blk{0, 0, 6, 6}); },
        [] { return sspaste(0); });
}
void BM_Clear(benchmark::State &s) {
    run(s, [] { select(all); }, [] { return ssclear(); });
}
void BM_UndoClear(benchmark::State &s) {
    run(s, [] { select(all); ssclear(); sssetupundo(UNDO_CLEAR); }, [] { return ssundo(); });
}
void BM_ClearMadeFinal(benchmark::State &s) {
    run(s, [] { select(all); ssclear(); sssetupundo(UNDO_CLEAR); }, [] { sskillundo(); return u16(1); });
}
// The X clipboard of DISPLAY, as the start-up makes it.
bool xclipboard(benchmark::State &s) {
    static const bool shell = getenv("DISPLAY") && vxt::open_clip_shell(getenv("DISPLAY"));
    if (!shell) s.SkipWithError("no X server in DISPLAY");
    return shell;
}
// The copy onto the X clipboard, which another program may ask for the text.
void BM_CopyOntoTheXClipboard(benchmark::State &s) {
    if (xclipboard(s)) run(s, [] { select(all); }, [] { return clipcmd(1); });
}
// The text made and put, as when another program asks for it.
void BM_ClipToText(benchmark::State &s) {
    if (xclipboard(s)) run(s, [] { select(all); clipcmd(1); }, [] { return cliptotext(); });
}

}  // namespace

BENCHMARK(BM_CopyToClipboard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutAndPaste)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearMadeFinal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipToText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOntoTheXClipboard)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
