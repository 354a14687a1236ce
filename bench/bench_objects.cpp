// Object layer benchmark: 1000 mixed objects on a sheet window laid out as
// the program lays it out (rows and columns tables), drawn by the screen
// driver into a pixmap. Needs an X server in DISPLAY and VORLEX set, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 &
//   DISPLAY=:9 VORLEX=build/rel/vorlex build/rel/bench_objects
// Reports the layout of the window and its objects, a full and a
// one-object repaint (XSync after each) and one hit test at a random point;
// the objects drawn and hit are counted.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench_engine.h"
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

// A scene owns a pixmap and a sheet window drawing into it, and fills the sheet's object list with
// a fixed random sequence, so runs see the same objects. Benchmarks first check start(), then
// build a scene, call grlayout where they need object layouts, and time one operation. The drag
// benchmarks also select everything and end with dropall before the scene goes. The window and
// sheet are reached through the globals psswin, curw and www as well, so only one scene can be
// current at a time.
struct scene {
    wsrec *ws = nullptr;
    sswin *w = nullptr;
    Pixmap pm = 0;
    chart *one = nullptr;

    // A sheet window as the program makes it: its rows and columns tables
    // laid out over a 1200 x 1000 pixmap.
    scene() {
        ws = bench_sheet();
        pm = XCreatePixmap(display, rootwin, 1200, 1000, unsigned(displayplane));
        w = static_cast<sswin *>(erralloc(sizeof(sswin)));
        w->ws = ws;
        for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
        w->onscreen = 1;
        w->iconpressed = -2;
        w->editfield.font = defappfont;
        w->w.port.drawable = pm;
        w->w.port.zoom = 100;
        DInitPort(&w->w);
        // The rectangle holds inclusive edges in the order top, left, bottom, right: 999 and 1199
        // match the height of 1000 and width of 1200.
        w->w.port.portrect = rctg{0, 0, 999, 1199};
        w->w.port.width = 1200;
        w->w.port.height = 1000;
        w->w.winkind = WKIND_SHEET;
        w->w.wflags = WFLAG_ACTIVE;
        w->knobw = w->knobh = 4;
        psswin = curw = w;
        www = ws;
        chinit();
        std::mt19937 rnd(7);
        for (int i = 0; i < 1000; i++) {
            u16 kind = u16(CHK_LINE + i % 5);  // lines, arcs, ovals, rectangles, polygons
            chart *o = static_cast<chart *>(erralloc(chsize(kind)));
            // The template supplies the defaults; anchor, kind and link are set afterwards because
            // the copy would overwrite them.
            memcpy(static_cast<void *>(o), deflist[kind].tmpl, chsize(kind));
            if (kind == CHK_POLYGON) {
                // The template copy brings its points pointer along, so each polygon gets an array
                // of its own instead of sharing one.
                o->k.chpoly.points = static_cast<coor *>(erralloc(5 * sizeof(coor)));
                memcpy(o->k.chpoly.points, polysegs, 5 * sizeof(coor));
            }
            // Rows start at 0 to 59 and span one to three further rows; columns start at 0 to 16
            // and span one or two more. With r = 10 and a remainder of 2, the anchor ends at row
            // 13.
            s16 r = s16(rnd() % 60), c = s16(rnd() % 17);
            o->anchor = blk{r, s16(r + 1 + rnd() % 3), c, s16(c + 1 + rnd() % 2)};
            o->chkind = kind;
            // Objects are pushed at the front, so the list runs from the last made to the first.
            o->next = ws->objs;
            ws->objs = o;
        }
        // The head is the object made last, i = 999, of kind CHK_LINE + 4.
        one = ws->objs;
        sslayout(w, LAYOUT_FULL);
        // The area is read after sslayout, which works it out.
        w->paintbounds = w->area.r;
        SSetPort(&w->w);
    }
    ~scene() {
        grlayfree(w);
        // The edit field's font was copied from defappfont and shares its name pointer, so the
        // pointer is cleared before the window is freed.
        w->editfield.font.name = nullptr;
        ssfree_window(w);
        XFreePixmap(display, pm);
        psswin = curw = nullptr;
        www = nullptr;
    }
};

// The display is checked first, and the engine is loaded only if that succeeds. A scene needs
// both, as its constructor makes a pixmap at once.
bool start() { return bench_display("bench_objects", true) && bench_loaded("bench_objects"); }

void BM_LayoutWindowAndObjects(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    for (auto _ : state) {
        sslayout(s.w, LAYOUT_FULL);
        grlayout();
    }
    int n = 0;
    for (grlay *l = s.w->objlayout; l; l = l->next) n++;
    state.counters["entries"] = n;
}
BENCHMARK(BM_LayoutWindowAndObjects)->Unit(benchmark::kMillisecond);

void BM_FullRepaint(benchmark::State &state) {
    if (!start()) return state.SkipWithError("no X server");
    scene s;
    grlayout();
    for (auto _ : state) {
        grpaint(nullptr);
        // Xlib buffers requests; XSync waits until the server has handled them, so the drawing
        // itself is timed.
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
    long hits = 0, tries = 0;
    for (auto _ : state) {
        // Points cover the whole pixmap, x from 0 to 1199 and y from 0 to 999, so some fall on no
        // object and count as misses.
        void *hit = grischart(mkcoor(s16(rnd() % 1200), s16(rnd() % 1000)), 0);
        benchmark::DoNotOptimize(hit);
        hits += hit != nullptr;
        tries++;
    }
    state.counters["hit share"] = tries ? double(hits) / double(tries) : 0;
}
BENCHMARK(BM_HitTestRandomPoint)->Unit(benchmark::kMicrosecond);

// Every object selected, laid out and linked: the drags of the mouse work on
// the selection.
void selectall(scene &s) {
    grlayout();
    for (chart *o = s.ws->objs; o; o = o->next) {
        mkblk e{};
        mk_set_object(&e, o);
        ssaddmkblk(&s.w->sel, &e);
    }
    // Linking comes after the last block is added; the resize benchmark reads a block's layout
    // through it.
    grlinkmkblks();
}
void dropall(scene &s) {
    RectOffen();
    RubrLnEnd();
    free_mkblks(&s.w->sel);
    // The head block is part of the window, so it is reset to empty and keeps no pointer to a
    // freed block when the scene is torn down.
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
        // Targets lie within 200 pixels of the grab point (600, 500) on either axis.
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
    // The press lands two pixels right of the object's right edge at half its height: for right
    // 200, top 100 and bottom 140 that is (202, 120).
    grstartknobbing(mkcoor(s16(r.right + 2), s16((r.top + r.bottom) / 2)), m);
    std::mt19937 rnd(5);
    for (auto _ : state) {
        // Only x varies, from 300 to 899; y stays two pixels below the object's original top.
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
