// Menu states: one update of a shown bar of 20 lists of 40 items over a
// sheet window whose selection holds 1000 blocks.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_engine.h"
#include "script/command.h"
#include "script/menu.h"
#include "script/menustate.h"
#include "sheetwin/sheetwin.h"

namespace {

// A hand-made sheet window with a long selection is put into the globals pwin and psswin, and
// script commands then build and show a bar. The timed call, apmenuupdate, takes no arguments, so
// the window and the bar must be in place before it. The static instance keeps them alive across
// repeated calls of the benchmark.
struct setup {
    bool ok = false;
    sswin *win = nullptr;
    setup() {
        if (!bench_loaded("bench_menus")) return;
        wsrec *ws = bench_sheet();
        if (!ws) return;
        uchar name[LSTR_BUF];
        win = static_cast<sswin *>(erralloc(sizeof(sswin)));
        win->w.winkind = WKIND_SHEET;
        win->w.winclass = WCLASS_DOC;
        win->w.title = stralloc(c2pcopy("Main", name));
        win->ws = ws;
        mkblk *m = &win->sel;
        // The first block is the one embedded in the window; the other 999 are allocated and
        // chained behind it.
        for (int i = 0; i < 1000; i++) {
            if (i) {
                m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
                m = m->next;
            }
            // Block i covers columns 0 to 3 of row i * 2, so the last lies on row 1998 and an
            // unselected row separates neighbours.
            mk_set_cells(m, MK_CELLS, blk{s16(i * 2), s16(i * 2), 0, 3});
        }
        pwin = &win->w;
        psswin = win;
        sscommand("menu bar \"B\"");
        sscommand("menu findbar \"B\"");
        for (int l = 0; l < 20; l++) {
            sscommand(("menu list \"L" + std::to_string(l) + "\"" + (l == 19 ? " kind 2" : "")).c_str());
            for (int i = 0; i < 40; i++) {
                // Command numbers run from 4 to 203 and then repeat: list 4 ends at 4 + 199 = 203
                // and list 5 starts at 4 again.
                int n = 4 + (l * 40 + i) % 200;
                std::string line = "menu item \"I" + std::to_string(i) + "\" number " + std::to_string(n) +
                                   " command \"select all\"";
                sscommand(line.c_str());
            }
        }
        sscommand("menu showbar \"B\"");
        ok = showbar != nullptr;
    }
};

void BM_MenuUpdate20x40With1000Blocks(benchmark::State &state) {
    static setup s;
    if (!s.ok) {
        state.SkipWithError("no set-up");
        return;
    }
    for (auto _ : state) {
        apmenuupdate();
        benchmark::DoNotOptimize(showbar->flags);
    }
}
BENCHMARK(BM_MenuUpdate20x40With1000Blocks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
