// The Motif menu bar: showing a bar of 10 lists of 40 items, and rebuilding
// one list of it. Needs a display (DISPLAY) and VORLEX.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_engine.h"
#include "script/command.h"
#include "script/menu.h"
#include "shell/menubar.h"
#include "shell/resources.h"
#include "shell/startup.h"

namespace {

// Script commands build a bar whose pointer the benchmarks then pass straight to the menu bar
// functions. The constructor starts the toolkit before the first command and leaves ok false on a
// failure, which makes a benchmark skip. Each benchmark holds its own static instance, so the
// building is done once per benchmark and stays outside the timed loop.
struct setup {
    bool ok = false;
    mnbar *bar = nullptr;
    setup() {
        if (!bench_loaded("bench_menubar") || !getenv("DISPLAY")) return;
        static char a0[] = "bench_menubar";
        static char *argv[] = {a0, nullptr};
        int argc = 1;
        // The steps run left to right and stop at the first failure: the first three report it
        // with a nonzero result, InitFonts with zero.
        if (start_handlers() || get_all_envs() || start_toolkit(&argc, argv) || !InitFonts()) return;
        sscommand("menu bar \"B\"");
        sscommand("menu findbar \"B\"");
        for (int l = 0; l < 10; l++) {
            sscommand(("menu list \"~L" + std::to_string(l) + "\"").c_str());
            for (int i = 0; i < 40; i++) {
                // Items 0, 8, 16, 24 and 32 of each list get the keys a to e; for i = 16 the
                // letter is 'a' + 2 = c.
                std::string line = "menu item \"Item ~" + std::to_string(i) + "\" number 1" +
                                   (i % 8 == 0 ? " key \"" + std::string(1, char('a' + i / 8)) + "\"" : "") +
                                   " command \"select all\"";
                sscommand(line.c_str());
            }
        }
        sscommand("menu showbar \"B\"");
        bar = maccmenubar;
        ok = bar != nullptr;
    }
};

void BM_ShowBar10x40(benchmark::State &state) {
    static setup s;
    if (!s.ok) {
        state.SkipWithError("no display or set-up");
        return;
    }
    for (auto _ : state) {
        MNShowBar(s.bar);
        MNDestroyDeferred();
        MNDestroyDeferred();
    }
}
BENCHMARK(BM_ShowBar10x40)->Unit(benchmark::kMillisecond);

void BM_RebuildOneList(benchmark::State &state) {
    static setup s;
    if (!s.ok) {
        state.SkipWithError("no display or set-up");
        return;
    }
    for (auto _ : state) {
        // The mark goes on the list and on the bar, and is set again in every pass ahead of
        // MNUpdateBar.
        s.bar->lists[3].flags |= MN_ITEMS;
        s.bar->flags |= MN_ITEMS;
        MNUpdateBar(s.bar);
        MNDestroyDeferred();
    }
}
BENCHMARK(BM_RebuildOneList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
