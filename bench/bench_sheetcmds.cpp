// Sheet commands on large sheets: sorting 25000 random rows of 4 columns by
// one number key, and setting bold on 100000 cells that share two styles.
// Run with VORLEX set to the installation tree.
#include <benchmark/benchmark.h>

#include "bench_engine.h"

#include <random>

#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/engine.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/numfmt.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "support/resets.h"

namespace {

// Times single sheet commands on a freshly filled sheet of 25000 by 4 cells. For each iteration
// run() stops the clock, has fresh() rebuild the sheet and the window, lets the benchmark's
// prepare step make its selections, and then times only op. The window win is shared: fresh()
// points psswin and pwin at it, select() sets its selection, and the commands act on that.
enum { ROWS = 25000, COLS = 4 };

sswin win;

void select(blk b) { bench_select(&win, b); }

// Random numbers in 4 columns; with styled set, alternate rows take a
// second style.
wsrec *fresh(bool styled) {
    wsrec *ws = bench_sheet();
    reset_sheetwin_state();
    reset_window_state();
    win = sswin{};
    win.w.winkind = WKIND_SHEET;
    win.ws = ws;
    psswin = &win;
    pwin = &win.w;
    u16 second = 0;
    if (styled) {
        stylerec proto = ws->styles[0];
        proto.points = 14;
        ssstylealloc(ws, &proto, &second);
        ssstylefree(ws, second);
    }
    // The fixed seed gives the same numbers in every iteration, so each one works on equal data.
    std::mt19937 rng(7);
    for (s16 r = 0; r < ROWS; r++) {
        for (s16 c = 0; c < COLS; c++) {
            cellrec p{};
            p.fmt = defdope;
            // Odd rows take the second style: row 3 gets it, row 4 keeps style 0, which makes
            // 50000 cells of each.
            p.style = (styled && (r & 1)) ? second : 0;
            p.v.num = double(rng() % 1000000);
            enter_item(ws, r, c, nullptr, &p, 0, 0);
        }
    }
    return ws;
}

// Returns 0 when the text does not compile, otherwise the result of sscmd; run() takes 0 from op
// as failure.
u16 command(const char *text) {
    u16 n = compcmdline(text);
    if (!n) return 0;
    // The command runs from its own copy, so it does not depend on cmdbuf staying unchanged while
    // sscmd works.
    std::vector<u8> c(cmdbuf, cmdbuf + n);
    return sscmd(c.data(), n);
}

template <class Prepare, class Op>
void run(benchmark::State &state, bool styled, Prepare prepare, Op op) {
    if (!bench_loaded("bench_sheetcmds")) {
        state.SkipWithError("no commands file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fresh(styled);
        prepare();
        state.ResumeTiming();
        if (!op()) state.SkipWithError("the command failed");
    }
    // The counters read www, so they are taken before engine_reset().
    state.counters["cells"] = double(www ? www->ncells : 0);
    state.counters["styles"] = double(www ? www->nstyles : 0);
    engine_reset();
    free_mkblks(&win.sel);
    psswin = nullptr;
    pwin = nullptr;
}

void BM_SortByOneNumberKey(benchmark::State &s) {
    run(s, false,
        [] {
            select(blk{0, ROWS - 1, 0, COLS - 1});
            command("sort range");
            // Blocks are given as first and last row, then first and last column, so this is the
            // one cell in row 0 of the third column.
            select(blk{0, 0, 2, 2});
            command("sort keys");
        },
        [] { return command("sort"); });
}

void BM_BoldOnSharedStyles(benchmark::State &s) {
    run(s, true, [] { select(blk{0, ROWS - 1, 0, COLS - 1}); }, [] { return command("set font style \"B\""); });
}

}  // namespace

BENCHMARK(BM_SortByOneNumberKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoldOnSharedStyles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
