// Three-dimensional chart benchmark: a bar chart of 20 series x 200
// categories, a smoothed line chart of 10 series x 2000 points, surfaces of
// a 100 x 100 block (bands, mesh and floor lines; unsmoothed and with 3 and
// 10 smoothing steps) and contour maps of 100 x 100 (16 and 100 levels,
// smoothed with 5 steps), laid out
// and drawn into a pixmap (needs an X server in DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_charts3d)
// and printed into a PostScript file (the print command only notes its size).
// Each benchmark reports the time of one drawing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_engine.h"
#include "charts/c3d.h"
#include "charts/surface.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "bench_printer.h"
#include "graphics/ps.h"
#include "shell/page.h"
#include "shell/wind.h"
#include "xbench.h"

namespace {
graf chart{};

// Surface and contour options of the next chart: smoothing steps and the
// number of levels (0: the layout's).
u16 surf_steps = 0, surf_levels = 0;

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
    for (s16 i = 0; i < chart.nseries && i < chart.seriescap; i++) chart.series[i].smoothing = smooth;
    chart.three.smoothsteps = surf_steps;
    if (type == GT_SURFACE) {
        chart.three.surfflags = 1 | 2 | 4;  // fill, mesh, box: the floor is drawn
        chart.three.levelflags = 1 | 8;     // bands, floor lines
    }
    if (type == GT_CONTOUR) chart.three.levelflags = 2 | 8;
    if (surf_levels) {
        axis &va = chart.axes[AX_VALUE];
        va.manual = 1;
        va.minimum = 10;
        va.maximum = 90;
        va.majordiv = s16(surf_levels);
        va.minordiv = 1;
    }
    chart.datarect = chart.plotrect;
    chart.chartrect = chart.plotrect = rctg{0, 0, 10800, 14400};
    chart.labelheight = 200;
    return true;
}

u16 draw(wind *, u32 *) {
    DSetViewport(rctg{0, 0, 749, 999});
    DSetWorld(rctg{0, 0, 10800, 14400}, 0);
    SSetWorldOn();
    chart.toosmall = 0;
    chart.error = 0;
    switch (chart.graftype) {
    case GT_SURFACE: surflayo(&chart), surfrend(&chart); break;
    case GT_CONTOUR: contlayo(&chart), contrend(&chart); break;
    default: com3layo(&chart), com3rend(&chart);
    }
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

void paper(benchmark::State &state, s16 type, s16 rows, s16 cols, u16 smooth) {
    if (!make(type, rows, cols, smooth)) {
        state.SkipWithError("no chart");
        return;
    }
    static const char *fonts[] = {"Helvetica", nullptr};
    std::vector<char> buf(PS_BUFSIZE);
    prtinfo printer{};
    benchprinter::install(&printer, fonts);
    u8 data[1034] = {};
    data[2] = 1;
    data[4] = 100;
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const s32 info[8] = {0, 0, 749, 999, 0, 0, 749, 999};
    memcpy(ps_prinfo, info, sizeof info);
    drvr_prbuf = buf.data();
    wind w{};
    benchprinter::bytes = 0;
    for (auto _ : state) {
        ps_reset();
        PSPrint(&w, draw, 0, &page, 1);
    }
    state.counters["bytes"] = benchprinter::bytes / double(state.iterations());
    drvr_prbuf = nullptr;
    printer_table = nullptr;
    tot_printers = 0;
}

void BM_Bars3DScreen(benchmark::State &s) { screen(s, 5, 20, 200, 0); }
void BM_Bars3DPaper(benchmark::State &s) { paper(s, 5, 20, 200, 0); }
void BM_SmoothLines3DScreen(benchmark::State &s) { screen(s, 6, 10, 2000, 1); }
void BM_SmoothLines3DPaper(benchmark::State &s) { paper(s, 6, 10, 2000, 1); }
void surface(benchmark::State &s, bool onpaper) {
    surf_steps = u16(s.range(0));
    surf_levels = 0;
    if (onpaper)
        paper(s, GT_SURFACE, 100, 100, 0);
    else
        screen(s, GT_SURFACE, 100, 100, 0);
    surf_steps = 0;
}
void contour(benchmark::State &s, bool onpaper) {
    surf_steps = 5;
    surf_levels = u16(s.range(0));
    if (onpaper)
        paper(s, GT_CONTOUR, 100, 100, 0);
    else
        screen(s, GT_CONTOUR, 100, 100, 0);
    surf_steps = surf_levels = 0;
}
void BM_SurfaceScreen(benchmark::State &s) { surface(s, false); }
void BM_SurfacePaper(benchmark::State &s) { surface(s, true); }
void BM_ContourScreen(benchmark::State &s) { contour(s, false); }
void BM_ContourPaper(benchmark::State &s) { contour(s, true); }
BENCHMARK(BM_SurfaceScreen)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfacePaper)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourScreen)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourPaper)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars3DScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bars3DPaper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothLines3DScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothLines3DPaper)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
