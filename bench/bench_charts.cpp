// Chart benchmarks: a line chart of 32000 points (straight and smoothed;
// its category axis without labels) and bars of 8 series x 4000
// categories, laid out, and drawn into a pixmap and into PostScript. Needs an X server in DISPLAY for the pixmap:
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 &
//   DISPLAY=:9 VORLEX=build/release/vorlex build/release/bench_charts
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_engine.h"
#include "charts/charts.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "graphics/ps.h"
#include "shell/page.h"
#include "shell/wind.h"
#include "xbench.h"

namespace {

const s16 POINTS = 32000, CATS = 4000, SERIES = 8;
const char *fonts[] = {"Helvetica", nullptr};

wsrec *sheet() {
    static wsrec *ws = nullptr;
    if (ws) return ws;
    if (!bench_loaded("bench_charts")) return nullptr;
    ws = bench_sheet();
    cellrec p{};
    p.fmt = 0x0012;
    // column A: the line's points; B..I: the bars' series
    for (s16 r = 0; r < POINTS; ++r) {
        p.v.num = (r * 37 % 1000) / 10.0;
        enter_item(ws, r, 0, nullptr, &p, EK_NUMBER, 0);
    }
    for (s16 r = 0; r < CATS; ++r)
        for (s16 c = 1; c <= SERIES; ++c) {
            p.v.num = (r * c) % 97 - 20;
            enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
        }
    clippictws = ws;
    return ws;
}

struct chart {
    graf g{};
    chart(s16 type, blk data, bool smooth) {
        grafcreate(&g, &data);
        g.graftype = type;
        g.data = data;
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
        g.seriesmode = 3;  // series are columns
        g.chartrect = rctg{0, 0, 8000, 12000};
        // the category axis of the line without its 32000 labels (turned
        // labels are drawn one by one); the bars keep theirs
        if (type == GT_LINE) g.axes[AX_CATEGORY].display = 1;
        graflayout(&g);
        if (smooth)
            for (s32 i = 0; i < g.seriescap; ++i) g.series[i].smoothing = 1;
    }
    ~chart() { if_free(&g.series); }
};

blk line_data() { return blk{0, POINTS - 1, 0, 0}; }
blk bar_data() { return blk{0, CATS - 1, 1, SERIES}; }

void world() {
    DSetViewport(rctg{0, 0, 799, 1199});
    DSetWorld(rctg{0, 0, 8000, 12000}, 0);
    DSetWorldOn();
}

void BM_Layout(benchmark::State &state, s16 type, bool bars) {
    if (!sheet()) return state.SkipWithError("no commands file");
    zerowind.port.portrect = rctg{0, 0, 799, 1199};
    zerowind.port.dpix = zerowind.port.dpiy = zerowind.port.zdpix = zerowind.port.zdpiy = 100;
    curwin = &zerowind;
    world();
    chart c(type, bars ? bar_data() : line_data(), false);
    for (auto _ : state) graflayout(&c.g);
    if (c.g.error) state.SkipWithError("the chart is in error");
    state.counters["points"] = double(c.g.npoints) * c.g.nseries;
}

void BM_Pixmap(benchmark::State &state, s16 type, bool bars, bool smooth) {
    if (!sheet()) return state.SkipWithError("no commands file");
    if (!bench_display("bench_charts", true)) return state.SkipWithError("no X server");
    Pixmap pm = XCreatePixmap(display, rootwin, 1200, 800, unsigned(displayplane));
    wind w{};
    w.port.drawable = pm;
    DInitPort(&w);
    DSetPort(&w);
    w.port.portrect = rctg{0, 0, 799, 1199};
    world();
    chart c(type, bars ? bar_data() : line_data(), smooth);
    for (auto _ : state) {
        grafrender(&c.g);
        XSync(display, False);
    }
    if (c.g.error) state.SkipWithError("the chart is in error");
    DSetWorldOff();
    DKillPort(&w);
    XFreePixmap(display, pm);
}

graf *printing = nullptr;
u16 page(wind *, u32 *) {
    grafrender(printing);
    return 0;
}
s32 drop(char *const[]) { return 0; }

void BM_PostScript(benchmark::State &state, s16 type, bool bars, bool smooth) {
    if (!sheet()) return state.SkipWithError("no commands file");
    std::vector<char> buf(PS_BUFSIZE);
    prtinfo printer{};
    printer.name = const_cast<char *>("lp");
    printer.flags = PRT_COLOUR;
    printer.fonts = const_cast<char **>(fonts);
    printer_table = &printer;
    tot_printers = 1;
    printer_ind = 0;
    ps_run_command = drop;
    drvr_prbuf = buf.data();
    u8 data[1034] = {};
    data[2] = 1;
    data[4] = 100;
    prpage pg{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const s32 info[8] = {0, 0, 1099, 849, 0, 0, 1099, 849};
    memcpy(ps_prinfo, info, sizeof info);
    zerowind.port.portrect = rctg{0, 0, 799, 1199};
    curwin = &zerowind;
    world();
    chart c(type, bars ? bar_data() : line_data(), smooth);
    printing = &c.g;
    wind pw{};
    for (auto _ : state) {
        lastPage = 1;
        PSPrint(&pw, page, 0, &pg, 1);
    }
    lastPage = 32767;
    drvr_prbuf = nullptr;
    printer_table = nullptr;
    tot_printers = 0;
}

BENCHMARK_CAPTURE(BM_Layout, line32000, s16(GT_LINE), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layout, bars8x4000, s16(GT_BAR), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap, line32000, s16(GT_LINE), false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap, line32000_smoothed, s16(GT_LINE), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap, bars8x4000, s16(GT_BAR), true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript, line32000, s16(GT_LINE), false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript, line32000_smoothed, s16(GT_LINE), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript, bars8x4000, s16(GT_BAR), true, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
