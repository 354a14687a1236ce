// Control benchmarks on an X server: 200 controls painted into a pixmap,
// and a thumb dragged over a scroll bar in 100 steps through the
// every-instance painter. Needs an X server in DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_controls
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "controls/controls.h"
#include "lib/ustr.h"
#include "shell/wind.h"
#include "xbench.h"

namespace {
uchar name[] = "\x04Size";
uchar title[] = "\x06Region";

bool start() { return bench_display("bench_controls", true); }

// 200 controls in a grid of 10 x 20: named and titled icon buttons with a
// frame, and vertical and horizontal scroll bars with a range.
void BM_Paint200(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    benchport p;
    std::vector<ctrl *> cs;
    std::vector<rctg> at;
    for (int i = 0; i < 200; i++) {
        ctrl *c = nullptr;
        rctg r{s16(10 + (i / 10) * 38), s16(10 + (i % 10) * 98), s16(10 + (i / 10) * 38 + 34),
               s16(10 + (i % 10) * 98 + 94)};
        switch (i % 3) {
        case 0:
            c = CTAddIconButton();
            c->name = stralloc(name);
            c->title = stralloc(title);
            break;
        case 1:
            c = CTAddScrollBar();
            r.right = s16(r.left + 16);
            break;
        default: c = CTAddScrollBar(); break;
        }
        if (c->ctkind == CT_SCROLLBAR) {
            double v[6] = {double(i % 50), 0, 50, 1, 5, 50};
            for (int k = 0; k < 6; k++) c->k.scrollbar.v[k] = v[k];
        }
        cs.push_back(c);
        at.push_back(r);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < cs.size(); i++) {
            rctg place[2] = {at[i], at[i]};
            CTPaint(cs[i], place);
        }
        XSync(display, False);
    }
    state.SetItemsProcessed(state.iterations() * 200);
    for (ctrl *c : cs) CTRemove(nullptr, c);
}
BENCHMARK(BM_Paint200)->Unit(benchmark::kMillisecond);

benchport *g_port;
rctg g_place[2];
void painter(ctdrawfn fn, ctrl *c) { doit(fn, &g_port->w, c, g_place); }

// A drag of the thumb down a 600-pixel bar and back in 100 moves.
void BM_ScrollDrag100(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    benchport p;
    g_port = &p;
    g_place[0] = rctg{10, 10, 610, 26};
    g_place[1] = rctg{0, 0, 799, 999};
    ctrl *c = CTAddScrollBar();
    double v[6] = {0, 0, 1000, 1, 50, 1000};
    for (int k = 0; k < 6; k++) c->k.scrollbar.v[k] = v[k];
    CTPaint(c, g_place);
    ctctx ctx{};
    ctx.painter = painter;
    for (auto _ : state) {
        c->k.scrollbar.v[0] = 0;
        CTFixUp(c, &g_place[0]);
        sbfixup(c);
        s16 x = s16(10 + (c->inner.left + c->inner.right) / 2);
        s16 y0 = s16(10 + c->k.scrollbar.thumb.top + 2);
        CTMDown(&ctx, c, g_place, mkcoor(x, y0), 0);
        for (int i = 1; i <= 100; i++) {
            s16 y = s16(y0 + (i <= 50 ? i : 100 - i) * 10);
            CTMMove(&ctx, g_place, mkcoor(x, y), 0);
        }
        CTMUp(&ctx, g_place, mkcoor(x, y0), 0);
        XSync(display, False);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    CTRemove(&ctx, c);
}
BENCHMARK(BM_ScrollDrag100)->Unit(benchmark::kMicrosecond);
// A list of 30000 names: filled, then scrolled row by row and by pages
// through the painter, and a multiple-selection drag across 1000 items.
void BM_List30000(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    benchport p;
    g_port = &p;
    g_place[0] = rctg{10, 10, 410, 210};
    g_place[1] = rctg{0, 0, 799, 999};
    for (auto _ : state) {
        ctrl *c = CTAddListBox();
        uchar label[16];
        for (int i = 0; i < 30000; i++) {
            label[0] = u8(snprintf(reinterpret_cast<char *>(label + 1), sizeof label - 1, "Name%05d", i));
            ctadditem(c, label, 10);
        }
        CTPaint(c, g_place);
        CTFixUp(c, &g_place[0]);
        ListFixUp(c);
        s16 rows = c->k.listbox.rows;
        for (int i = 1; i <= 300; i++) putontop(c, s16(i), painter);
        for (int i = 1; i <= 100; i++) putontop(c, s16(300 + i * rows), painter);
        // The drag: from the top item down, scrolling below the list.
        putontop(c, 0, painter);
        c->k.listbox.flags |= 0x20;
        ctctx ctx{};
        ctx.painter = painter;
        CTFixUp(c, &g_place[0]);
        ListFixUp(c);
        rctg r = c->k.listbox.items[0].r;
        s16 x = s16(10 + (r.left + r.right) / 2);
        CTMDown(&ctx, c, g_place, mkcoor(x, s16(10 + r.top + 2)), 0);
        for (int i = 0; i < 1000 - rows; i++) CTMMove(&ctx, g_place, mkcoor(x, 430), 0x20);
        CTMUp(&ctx, g_place, mkcoor(x, 430), 0);
        XSync(display, False);
        CTRemove(nullptr, c);
    }
}
BENCHMARK(BM_List30000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
