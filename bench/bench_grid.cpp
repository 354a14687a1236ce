// Screen driver benchmark: a 50 x 40 grid of cells (fill, frame, and the
// grid lines) painted into a pixmap. Needs an X server in DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_grid
// Reports the time of one grid and the X requests sent per cell.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "graphics/xdisplay.h"
#include "shell/wind.h"
#include "xbench.h"

namespace {
const int ROWS = 50, COLS = 40, CW = 64, CH = 17;

bool start() { return bench_display("bench_grid", false); }

void paint_grid(const rctg &) {
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++) {
            rctg cell{s16(r * CH), s16(c * CW), s16(r * CH + CH - 1), s16(c * CW + CW - 1)};
            SSetBrush(mkdrcolor(255, 255, 224, 1), whitergb);
            DFillRectangle(cell);
            SSetPen(mkdrcolor(0, 0, 128, 1), whitergb, 15);
            DFrameRectangle(rctg{s16(cell.top + 3), s16(cell.left + 3), s16(cell.bottom - 3), s16(cell.right - 3)});
        }
    SSetPen(mkdrcolor(192, 192, 192, 1), whitergb, 15);
    for (int r = 0; r <= ROWS; r++) SFillLine(mkcoor(0, s16(r * CH)), mkcoor(s16(COLS * CW), s16(r * CH)), 0);
    for (int c = 0; c <= COLS; c++) SFillLine(mkcoor(s16(c * CW), 0), mkcoor(s16(c * CW), s16(ROWS * CH)), 1);
}

void BM_Grid(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    Pixmap pm = XCreatePixmap(display, rootwin, COLS * CW + 1, ROWS * CH + 1, unsigned(displayplane));
    wind w{};
    w.port.drawable = pm;
    DInitPort(&w);
    unsigned long requests = 0;
    rctg all{0, 0, s16(ROWS * CH), s16(COLS * CW)};
    for (auto _ : state) {
        unsigned long n = NextRequest(display);
        paint_grid(all);
        requests += NextRequest(display) - n;
        XSync(display, False);
    }
    state.counters["requests/cell"] =
        benchmark::Counter(double(requests) / double(state.iterations()) / (ROWS * COLS));
    state.counters["cells"] = ROWS * COLS;
    DKillPort(&w);
    XFreePixmap(display, pm);
}
BENCHMARK(BM_Grid)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
