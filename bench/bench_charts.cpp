// Chart benchmarks: a line chart of 32000 points (straight and smoothed;
// its category axis without labels), bars of 8 series x 4000 categories,
// 36 three-dimensional pies of 40 labelled slices and a polar chart of 8
// smoothed series of 2000 points, laid out, and drawn into a pixmap and
// into PostScript. Needs an X server in DISPLAY for the pixmap:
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

// Row counters here are s16, so these sizes must stay below 32767 or the filling loops could not
// end.
const s16 POINTS = 32000, CATS = 4000, SERIES = 8;
const char *fonts[] = {"Helvetica", nullptr};

// Builds the data once and returns the same sheet to later callers. Without the commands file it
// returns null and keeps nothing, so callers must test the result before making a chart.
wsrec *sheet() {
    static wsrec *ws = nullptr;
    if (ws) return ws;
    if (!bench_loaded("bench_charts")) return nullptr;
    ws = bench_sheet();
    cellrec p{};
    p.fmt = 0x0012;
    // column A: the line's points; B..I: the bars' series
    for (s16 r = 0; r < POINTS; ++r) {
        // Gives values from 0 to 99.9 that jump about from point to point: row 28 has 1036 % 1000
        // = 36, hence 3.6. The pattern repeats after 1000 rows.
        p.v.num = (r * 37 % 1000) / 10.0;
        enter_item(ws, r, 0, nullptr, &p, EK_NUMBER, 0);
    }
    for (s16 r = 0; r < CATS; ++r)
        for (s16 c = 1; c <= SERIES; ++c) {
            // Runs from -20 to 76, so bars fall on both sides of zero: row 50 of series 2 has 100
            // % 97 - 20 = -17.
            p.v.num = (r * c) % 97 - 20;
            enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
        }
    clippictws = ws;
    return ws;
}

// A chart laid out on construction, which frees its series array at the end. Do not copy it, as
// both copies would free the same array. The port and world must be set up before one is made,
// because the constructor already runs the layout.
struct chart {
    graf g{};
    chart(s16 type, blk data, bool smooth) {
        grafcreate(&g, &data);
        g.graftype = type;
        g.data = data;
        // BLK_NONE in the first row marks both label blocks as absent.
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
        g.seriesmode = 3;  // series are columns
        g.chartrect = rctg{0, 0, 8000, 12000};
        // the category axis of the line without its 32000 labels (turned
        // labels are drawn one by one); the bars keep theirs
        if (type == GT_LINE) g.axes[AX_CATEGORY].display = 1;
        graflayout(&g);
        // Smoothing is switched on after the layout, over the series array as the layout leaves
        // it.
        if (smooth)
            for (s32 i = 0; i < g.seriescap; ++i) g.series[i].smoothing = 1;
    }
    ~chart() { if_free(&g.series); }
};

blk line_data() { return blk{0, POINTS - 1, 0, 0}; }
blk bar_data() { return blk{0, CATS - 1, 1, SERIES}; }

// Maps 8000 x 12000 world units onto 800 x 1200 pixels, ten units to a pixel both ways. The world
// rectangle equals the charts' chartrect, so a chart fills the viewport.
void world() {
    DSetViewport(rctg{0, 0, 799, 1199});
    DSetWorld(rctg{0, 0, 8000, 12000}, 0);
    DSetWorldOn();
}

// Times the layout alone, without opening a display: zerowind stands in as the current window,
// with its size and resolution filled in by hand. The constructor has laid the chart out once
// already, so the loop measures repeated layouts of a ready chart.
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
    // Width comes first here, while rctg has top, left, bottom, right; 1200 x 800 therefore
    // matches the port rectangle of 0, 0, 799, 1199.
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
        // Xlib only queues drawing requests. Waiting for the server brings their execution into
        // the measured time and keeps one pass from spilling into the next.
        XSync(display, False);
    }
    if (c.g.error) state.SkipWithError("the chart is in error");
    DSetWorldOff();
    DKillPort(&w);
    XFreePixmap(display, pm);
}

// The page callback receives no chart, so the one to draw is passed through this variable, which
// must be set before PSPrint is called.
graf *printing = nullptr;
u16 page(wind *, u32 *) {
    grafrender(printing);
    return 0;
}
// Takes the place of the routine that runs the print command, and reports success without starting
// anything.
s32 drop(char *const[]) { return 0; }

// A print job whose pages draw one chart, into a dropped print file.
struct printjob {
    std::vector<char> buf = std::vector<char>(PS_BUFSIZE);
    prtinfo printer{};
    u8 data[1034] = {};
    prpage pg{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    // Publishes pointers to this object's own printer, buffer and page data in globals. The job
    // must therefore stay where it is, and live until printing ends; the destructor withdraws the
    // pointers.
    printjob() {
        printer.name = const_cast<char *>("lp");
        printer.flags = PRT_COLOUR;
        printer.fonts = const_cast<char **>(fonts);
        printer_table = &printer;
        tot_printers = 1;
        printer_ind = 0;
        ps_run_command = drop;
        drvr_prbuf = buf.data();
        data[2] = 1;
        data[4] = 100;
        const s32 info[8] = {0, 0, 1099, 849, 0, 0, 1099, 849};
        memcpy(ps_prinfo, info, sizeof info);
        zerowind.port.portrect = rctg{0, 0, 799, 1199};
        curwin = &zerowind;
        world();
    }
    // Each pass prints one page, and PSPrint draws the chart through the page callback. lastPage
    // is set anew every time and left at 32767 afterwards.
    void run(benchmark::State &state, graf *g) {
        printing = g;
        wind pw{};
        for (auto _ : state) {
            lastPage = 1;
            PSPrint(&pw, page, 0, &pg, 1);
        }
        lastPage = 32767;
    }
    ~printjob() {
        drvr_prbuf = nullptr;
        printer_table = nullptr;
        tot_printers = 0;
    }
};

void BM_PostScript(benchmark::State &state, s16 type, bool bars, bool smooth) {
    if (!sheet()) return state.SkipWithError("no commands file");
    // The job comes before the chart because it sets the current window and the world that the
    // chart's layout runs under. Destruction goes the other way round, chart first.
    printjob job;
    chart c(type, bars ? bar_data() : line_data(), smooth);
    job.run(state, &c.g);
}

BENCHMARK_CAPTURE(BM_Layout, line32000, s16(GT_LINE), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Layout, bars8x4000, s16(GT_BAR), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap, line32000, s16(GT_LINE), false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap, line32000_smoothed, s16(GT_LINE), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap, bars8x4000, s16(GT_BAR), true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript, line32000, s16(GT_LINE), false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript, line32000_smoothed, s16(GT_LINE), false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript, bars8x4000, s16(GT_BAR), true, false)->Unit(benchmark::kMillisecond);


// ---- Pies and polar charts ---------------------------------------------------------------

const s16 PIES = 36, SLICES = 40, POLARS = 8, POLARPTS = 2000;

// A second sheet: 40 series x 36 points of slice values; 8 polar series
// of (r, theta) column pairs over 2000 points.
wsrec *sheet3() {
    // Adds its data to the sheet that sheet() built, in areas clear of the line and bar data in
    // columns 0 to 8. It does so once; later calls return at the top.
    static wsrec *ws = nullptr;
    if (ws) return ws;
    if (!sheet()) return nullptr;
    ws = sheet();
    cellrec p{};
    p.fmt = 0x0012;
    for (s16 r = 0; r < SLICES; ++r)
        for (s16 c = 0; c < PIES; ++c) {
            // Slices run from 1 to 11 and are never zero, so each one is drawn: row 3, column 5
            // gives 1 + 26 % 11 = 5.
            p.v.num = 1 + (r * 7 + c) % 11;
            enter_item(ws, s16(5000 + r), s16(20 + c), nullptr, &p, EK_NUMBER, 0);
        }
    for (s16 r = 0; r < POLARPTS; ++r)
        for (s16 s = 0; s < POLARS; ++s) {
            // Each series has its own pair of columns, radius then angle; series 7 uses 74 and 75.
            // Radii swing through 50 steps above 1 + s, so row 57 of series 2 has 3 + 0.7 = 3.7,
            // while the angle climbs steadily to 19.99.
            p.v.num = 1 + s + (r % 50) / 10.0;
            enter_item(ws, s16(6000 + r), s16(60 + 2 * s), nullptr, &p, EK_NUMBER, 0);
            p.v.num = r * 0.01;
            enter_item(ws, s16(6000 + r), s16(61 + 2 * s), nullptr, &p, EK_NUMBER, 0);
        }
    return ws;
}

// Like chart, but the series options are set between two layouts: the first readies the series
// array, and the second takes the labels and smoothing into account. It owns that array too, so it
// must not be copied.
struct chart3 {
    graf g{};
    chart3(s16 type, blk data, u8 mode) {
        grafcreate(&g, &data);
        g.graftype = type;
        g.data = data;
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
        g.seriesmode = mode;
        g.chartrect = rctg{0, 0, 8000, 12000};
        graflayout(&g);
        for (s32 i = 0; i < g.seriescap; ++i) {
            g.series[i].labelflags = type == GT_POLAR ? 0 : 0x21;  // value labels inside
            if (type == GT_POLAR) g.series[i].smoothing = 1;
        }
        graflayout(&g);
    }
    ~chart3() { if_free(&g.series); }
};

// Makes the pie chart on first use and keeps it for the rest of the run, so the screen and print
// benchmarks share it. Call it only after sheet3() has filled the data and a window and world are
// in place, since the first call runs the layout.
chart3 *pies3d() {
    static chart3 *c = nullptr;
    if (!c) c = new chart3(GT_PIE3D, blk{5000, 5000 + SLICES - 1, 20, 20 + PIES - 1}, 2);
    return c;
}
// Kept and shared in the same way. Its block covers 16 columns, 60 to 75, for the eight radius and
// angle pairs.
chart3 *polar() {
    static chart3 *c = nullptr;
    if (!c) c = new chart3(GT_POLAR, blk{6000, 6000 + POLARPTS - 1, 60, 60 + 2 * POLARS - 1}, 3);
    return c;
}

void BM_Pixmap3(benchmark::State &state, bool pie) {
    if (!sheet3()) return state.SkipWithError("no commands file");
    if (!bench_display("bench_charts", true)) return state.SkipWithError("no X server");
    Pixmap pm = XCreatePixmap(display, rootwin, 1200, 800, unsigned(displayplane));
    wind w{};
    w.port.drawable = pm;
    DInitPort(&w);
    DSetPort(&w);
    w.port.portrect = rctg{0, 0, 799, 1199};
    world();
    // Fetched only now, after world(), because this may be the call that creates the chart.
    graf &g = (pie ? pies3d() : polar())->g;
    for (auto _ : state) {
        grafrender(&g);
        XSync(display, False);
    }
    if (g.error) state.SkipWithError("the chart is in error");
    state.counters["series"] = g.nseries;
    state.counters["points"] = g.npoints;
    // Taken down in reverse: the world is switched off and the port closed before the pixmap it
    // draws into is freed.
    DSetWorldOff();
    DKillPort(&w);
    XFreePixmap(display, pm);
}

void BM_PostScript3(benchmark::State &state, bool pie) {
    if (!sheet3()) return state.SkipWithError("no commands file");
    // Must precede the chart lookup below, which may lay the chart out and needs the window and
    // world set by the job.
    printjob job;
    job.run(state, &(pie ? pies3d() : polar())->g);
}

BENCHMARK_CAPTURE(BM_Pixmap3, pies3d_36x40, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pixmap3, polar_8x2000_smoothed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript3, pies3d_36x40, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostScript3, polar_8x2000_smoothed, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
