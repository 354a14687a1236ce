// Object layer benchmark: 1000 mixed objects on a sheet window with four
// panes, drawn by the screen driver into a pixmap. Needs an X server in
// DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_objects
// Reports the layout of the window, a full and a one-object repaint (XSync
// after each) and one hit test at a random point.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "engine/region.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "graphics/xdisplay.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "sheetwin/sheetwin.h"
#include "xbench.h"

namespace {

struct scene {
    wsrec ws{};
    sswin *w = nullptr;
    Pixmap pm = 0;
    chart *one = nullptr;

    scene() {
        pm = XCreatePixmap(display, rootwin, 1200, 1000, unsigned(displayplane));
        w = static_cast<sswin *>(erralloc(sizeof(sswin)));
        w->w.port.drawable = pm;
        DInitPort(&w->w);
        w->w.port.portrect = rctg{0, 0, 999, 1199};
        w->w.winkind = WKIND_SHEET;
        w->w.wflags = WFLAG_ACTIVE;
        w->ws = &ws;
        w->knobw = w->knobh = 4;
        // titles: rows 0-4 and columns 0-2 frozen
        w->area = sspane{rctg{0, 0, 999, 1199}, blk{0, 62, 0, 18}};
        w->panes[0] = sspane{rctg{80, 192, 999, 1199}, blk{5, 62, 3, 18}};
        w->panes[1] = sspane{rctg{0, 192, 79, 1199}, blk{0, 4, 3, 18}};
        w->panes[2] = sspane{rctg{80, 0, 999, 191}, blk{5, 62, 0, 2}};
        w->panes[3] = sspane{rctg{0, 0, 79, 191}, blk{0, 4, 0, 2}};
        w->paintbounds = w->area.r;
        psswin = curw = w;
        www = &ws;
        chinit();
        std::mt19937 rnd(7);
        for (int i = 0; i < 1000; i++) {
            u16 kind = u16(CHK_LINE + i % 5);  // lines, arcs, ovals, rectangles, polygons
            chart *o = static_cast<chart *>(erralloc(chsize(kind)));
            memcpy(static_cast<void *>(o), deflist[kind].tmpl, chsize(kind));
            if (kind == CHK_POLYGON) {
                o->k.chpoly.points = static_cast<coor *>(erralloc(5 * sizeof(coor)));
                memcpy(o->k.chpoly.points, polysegs, 5 * sizeof(coor));
            }
            s16 r = s16(rnd() % 60), c = s16(rnd() % 17);
            o->anchor = blk{r, s16(r + 1 + rnd() % 3), c, s16(c + 1 + rnd() % 2)};
            o->chkind = kind;
            o->next = ws.objs;
            ws.objs = o;
        }
        one = ws.objs;
        SSetPort(&w->w);
    }
    ~scene() {
        grlayfree(w);
        chfree(&ws);
        DKillPort(&w->w);
        vxfree(w);
        XFreePixmap(display, pm);
        psswin = curw = nullptr;
        www = nullptr;
    }
};

bool start() { return bench_display("bench_objects", true); }

void BM_LayoutFourPanes(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    for (auto _ : state) grlayout();
    int n = 0;
    for (grlay *l = s.w->objlayout; l; l = l->next) n++;
    state.counters["entries"] = n;
}
BENCHMARK(BM_LayoutFourPanes)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    grlayout();
    for (auto _ : state) {
        grpaint(nullptr);
        XSync(display, False);
    }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_OneObjectRepaint(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    grlayout();
    for (auto _ : state) {
        grpaint(s.one);
        XSync(display, False);
    }
}
BENCHMARK(BM_OneObjectRepaint)->Unit(benchmark::kMillisecond);

void BM_HitTestRandomPoint(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    grlayout();
    std::mt19937 rnd(11);
    for (auto _ : state) benchmark::DoNotOptimize(grischart(mkcoor(s16(rnd() % 1200), s16(rnd() % 1000)), 0));
}
BENCHMARK(BM_HitTestRandomPoint)->Unit(benchmark::kMicrosecond);

// Every object selected, laid out and linked: the drags of the mouse work on
// the selection.
void selectall(scene &s) {
    grlayout();
    for (chart *o = s.ws.objs; o; o = o->next) {
        mkblk e{};
        mk_set_object(&e, o);
        ssaddmkblk(&s.w->sel, &e);
    }
    grlinkmkblks();
}
void dropall(scene &s) {
    RectOffen();
    RubrLnEnd();
    free_mkblks(&s.w->sel);
    s.w->sel = mkblk{};
}

void BM_MoveWhileDragging(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    selectall(s);
    rctg box;
    grextent(&s.w->sel, &box, 0);
    RigidRect(mkcoor(box.left, box.top), mkcoor(box.right, box.bottom), mkcoor(600, 500));
    std::mt19937 rnd(3);
    for (auto _ : state) {
        MoveRig(mkcoor(s16(400 + rnd() % 400), s16(300 + rnd() % 400)));
        XSync(display, False);
    }
    dropall(s);
}
BENCHMARK(BM_MoveWhileDragging)->Unit(benchmark::kMicrosecond);

void BM_MoveWhileResizing(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    selectall(s);
    mkblk *m = &s.w->sel;
    rctg r = m->g.lay->pix;
    grstartknobbing(mkcoor(s16(r.right + 2), s16((r.top + r.bottom) / 2)), m);
    std::mt19937 rnd(5);
    for (auto _ : state) {
        grmoveknob(mkcoor(s16(300 + rnd() % 600), s16(r.top + 2)), 0);
        XSync(display, False);
    }
    dropall(s);
}
BENCHMARK(BM_MoveWhileResizing)->Unit(benchmark::kMicrosecond);

void BM_MoveWhileDrawingAPolygon(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    grlayout();
    RubrLnRaw(mkcoor(500, 500));
    std::mt19937 rnd(9);
    for (auto _ : state) {
        RubrLnMv(mkcoor(s16(300 + rnd() % 600), s16(300 + rnd() % 600)), 0);
        XSync(display, False);
    }
    dropall(s);
}
BENCHMARK(BM_MoveWhileDrawingAPolygon)->Unit(benchmark::kMicrosecond);

void BM_MoveWithoutAButton(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    selectall(s);
    std::mt19937 rnd(13);
    for (auto _ : state) benchmark::DoNotOptimize(chmmove(s.w, mkcoor(s16(rnd() % 1200), s16(rnd() % 1000)), 0));
    dropall(s);
}
BENCHMARK(BM_MoveWithoutAButton)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
