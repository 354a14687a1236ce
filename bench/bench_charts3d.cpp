// Three-dimensional chart benchmark: a bar chart of 20 series x 200
// categories and a smoothed line chart of 10 series x 2000 points, laid out
// and drawn into a pixmap (needs an X server in DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_charts3d)
// and printed into a PostScript file (the print command only notes its size).
// Each benchmark reports the time of one drawing.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_engine.h"
#include "charts/c3d.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "graphics/ps.h"
#include "shell/page.h"
#include "shell/wind.h"
#include "xbench.h"

namespace {
graf chart{};
double bytes = 0;

// The chart of type over a rows x cols block of numbers.
bool make(s16 type, s16 rows, s16 cols, u16 smooth) {
    if (!bench_loaded("bench_charts3d")) return false;
    static wsrec *ws = nullptr;
    static s16 filled_rows = 0, filled_cols = 0;
    if (!ws) ws = bench_sheet();
    clippictws = ws;
    for (s16 r = 0; r < rows; r++)
        for (s16 c = (r < filled_rows ? filled_cols : 0); c < cols; c++) {
            cellrec p{};
            p.fmt = 0x0012;
            p.v.num = 50 + 40 * std::sin(r * 0.7 + c * 0.05);
            enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
        }
    filled_rows = std::max(filled_rows, rows);
    filled_cols = std::max(filled_cols, cols);
    if_free(&chart.series);
    chart = graf{};
    chart.graftype = type;
    blk b{0, s16(rows - 1), 0, s16(cols - 1)};
    grafcreate(&chart, &b);
    chart.seriesmode = 2;
    chart.data = b;
    chart.collabels = chart.rowlabels = blk{BLK_NONE, 0, 0, 0};
    if (!grafpars(&chart)) return false;
    for (s16 i = 0; i < chart.nseries; i++) chart.series[i].smoothing = smooth;
    chart.chartrect = chart.plotrect = rctg{0, 0, 10800, 14400};
    chart.labelheight = 200;
    return true;
}

u16 draw(wind *, u32 *) {
    DSetViewport(rctg{0, 0, 749, 999});
    DSetWorld(rctg{0, 0, 10800, 14400}, 0);
    SSetWorldOn();
    chart.toosmall = 0;
    com3layo(&chart);
    com3rend(&chart);
    SSetWorldOff();
    return 0;
}

void screen(benchmark::State &state, s16 type, s16 rows, s16 cols, u16 smooth) {
    if (!bench_display("bench_charts3d", true)) {
        state.SkipWithError("no X server");
        return;
    }
    if (!make(type, rows, cols, smooth)) {
        state.SkipWithError("no chart");
        return;
    }
    Pixmap pm = XCreatePixmap(display, rootwin, 1000, 750, unsigned(displayplane));
    wind w{};
    w.port.drawable = pm;
    DInitPort(&w);
    for (auto _ : state) {
        u32 n = 1;
        draw(&w, &n);
        XSync(display, False);
    }
    DKillPort(&w);
    XFreePixmap(display, pm);
}

s32 note_size(char *const argv[]) {
    int n = 0;
    while (argv[n]) n++;
    struct stat st;
    if (stat(argv[n - 1], &st) == 0) bytes += double(st.st_size);
    return 0;
}

void paper(benchmark::State &state, s16 type, s16 rows, s16 cols, u16 smooth) {
    if (!make(type, rows, cols, smooth)) {
        state.SkipWithError("no chart");
        return;
    }
    static const char *fonts[] = {"Helvetica", nullptr};
    std::vector<char> buf(PS_BUFSIZE);
    prtinfo printer{};
    printer.name = const_cast<char *>("lp");
    printer.flags = PRT_COLOUR;
    printer.fonts = const_cast<char **>(fonts);
    printer_table = &printer;
    tot_printers = 1;
    printer_ind = 0;
    ps_run_command = note_size;
    u8 data[1034] = {};
    data[2] = 1;
    data[4] = 100;
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const s32 info[8] = {0, 0, 749, 999, 0, 0, 749, 999};
    memcpy(ps_prinfo, info, sizeof info);
    drvr_prbuf = buf.data();
    wind w{};
    bytes = 0;
    for (auto _ : state) {
        ps_reset();
        PSPrint(&w, draw, 0, &page, 1);
    }
    state.counters["bytes"] = bytes / double(state.iterations());
    drvr_prbuf = nullptr;
    printer_table = nullptr;
    tot_printers = 0;
}

void BM_Bars3DScreen(benchmark::State &s) { screen(s, 5, 20, 200, 0); }
void BM_Bars3DPaper(benchmark::State &s) { paper(s, 5, 20, 200, 0); }
void BM_SmoothLines3DScreen(benchmark::State &s) { screen(s, 6, 10, 2000, 1); }
void BM_SmoothLines3DPaper(benchmark::State &s) { paper(s, 6, 10, 2000, 1); }
BENCHMARK(BM_Bars3DScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars3DPaper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothLines3DScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothLines3DPaper)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
