// Sheet painting into a 1280 x 1024 pixmap window of formatted numbers and
// spilling texts: full repaints at 100 and 24 percent, one cell, and the
// full layout, and scrolling by a row and by a page. Needs an X server in DISPLAY and VORLEX set, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 &
//   DISPLAY=:9 VORLEX=build/r/vorlex build/r/bench_sheetpaint
// Each repaint ends with an XSync.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_engine.h"
#include "engine/cells.h"
#include "sheetwin/sheetwin.h"
#include "xbench.h"

namespace {

struct sheetport {
    Pixmap pm = 0;
    sswin *w = nullptr;
    wsrec *ws = nullptr;
    bool ok = false;
    explicit sheetport(s16 zoom) {
        if (!bench_display("bench_sheetpaint", true) || !bench_loaded("bench_sheetpaint")) return;
        ws = bench_sheet();
        if (!ws) return;
        // Numbers in two formats and texts that spill over empty cells.
        for (s16 r = 0; r < 400; r++)
            for (s16 c = 0; c < 60; c++) {
                cellrec p{};
                p.fmt = c % 3 ? 0x0012 : 0x0132;
                if (c % 4 == 3) {
                    if (r % 2) continue;
                    uchar t[LSTR_BUF];
                    c2pcopy("a text that runs into the next cell", t);
                    enter_item(ws, r, c, t, &p, EK_TEXT, 0);
                } else {
                    p.v.num = r * 1000.25 - c * 17.5;
                    enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
                }
            }
        ws->view[VIEW_ZOOM] = u16(zoom);
        pm = XCreatePixmap(display, rootwin, 1280, 1024, unsigned(displayplane));
        w = static_cast<sswin *>(erralloc(sizeof(sswin)));
        w->ws = ws;
        for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
        w->onscreen = 1;
        w->iconpressed = -2;
        w->editfield.font = defappfont;
        w->w.port.drawable = pm;
        w->w.port.zoom = zoom;
        DInitPort(&w->w);
        sslayout(w, LAYOUT_FULL);
        ok = true;
    }
    ~sheetport() {
        if (w) {
            w->editfield.font.name = nullptr;
            ssfree_window(w);
        }
        if (pm) XFreePixmap(display, pm);
    }
};

void full(benchmark::State &state) {
    sheetport p(s16(state.range(0)));
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    for (auto _ : state) {
        sspaint(p.w, -1, LASTRC, -1, LASTRC, 0x105 | 0x20);
        XSync(display, False);
    }
}
BENCHMARK(full)->Name("BM_FullRepaint")->Arg(100)->Arg(24)->Unit(benchmark::kMillisecond);

// The whole window with the flags of an update and of scrolling (263).
void fullupdate(benchmark::State &state) {
    sheetport p(100);
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    for (auto _ : state) {
        sspaint(p.w, -1, LASTRC, -1, LASTRC, 263);
        XSync(display, False);
    }
}
BENCHMARK(fullupdate)->Name("BM_FullUpdate")->Unit(benchmark::kMillisecond);

void onecell(benchmark::State &state) {
    sheetport p(100);
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    for (auto _ : state) {
        sspaint(p.w, 5, 5, 4, 4, 0x105 | 0x20);
        XSync(display, False);
    }
}
BENCHMARK(onecell)->Name("BM_OneCell")->Unit(benchmark::kMicrosecond);

void layout(benchmark::State &state) {
    sheetport p(100);
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    for (auto _ : state) sslayout(p.w, LAYOUT_FULL);
}
BENCHMARK(layout)->Name("BM_Layout6D")->Unit(benchmark::kMicrosecond);

// 10,000 changes at scattered visible cells queued, then flushed into the
// window (one layout and the merged blocks painted).
void queue(benchmark::State &state) {
    sheetport p(100);
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    sslinkwindow(p.w);
    const blk &v = p.w->area.cells;
    u32 seed = 12345;
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            seed = seed * 1103515245u + 12345u;
            s16 r = s16(v.r1 + s32((seed >> 8) % u32(v.r2 - v.r1 + 1)));
            s16 c = s16(v.c1 + s32((seed >> 20) % u32(v.c2 - v.c1 + 1)));
            ssinvalidate(p.ws, r, r, c, c, 0, 0x107);
        }
        ssupdatews(0);
        XSync(display, False);
    }
    ssunlinkwindow(p.w);
}
BENCHMARK(queue)->Name("BM_Queue10000")->Unit(benchmark::kMillisecond);

// Scrolling by a row (down, then up: a pixel copy and the exposed rows) and
// by a page (down, then up: more than a screen, the whole pane repainted),
// each step flushed into the window and synced.
void scroll(benchmark::State &state) {
    sheetport p(100);
    if (!p.ok) {
        state.SkipWithError("no X server or commands file");
        return;
    }
    sslinkwindow(p.w);
    SSetPort(&p.w->w);
    DIntClipRectangle(p.w->w.port.portrect);  // the whole pixmap is in view
    const u16 down = state.range(0) ? 7 : 3, up = state.range(0) ? 5 : 1;
    bool forward = true;
    for (auto _ : state) {
        ssscrollwindow(p.w, forward ? down : up, 0);
        XSync(display, False);
        forward = !forward;
    }
    ssunlinkwindow(p.w);
}
BENCHMARK(scroll)->Name("BM_ScrollRow")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(scroll)->Name("BM_ScrollPage")->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
