// Shared set-up of the object tests: a sheet and a sheet window whose port
// draws through the recording driver; default pens, brushes and borders;
// the templates filled.
#pragma once
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "shell/event.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "support/resets.h"
#include "support/recorder.h"
#include "support/window_util.h"
#include "engine/engine_fixture.h"
#include "engine/formula_util.h"

inline const drcolor BLACK = mkdrcolor(0, 0, 0, 1), WHITE = mkdrcolor(255, 255, 255, 1);

// A sheet of the engine fixture and a laid-out window on it (1000 x 800
// pixels at 100 dpi: columns of 103 and rows of 21 pixels with 1-pixel
// lines), drawn through the recording driver.
class ObjTest : public FormulaTest {
protected:
    sswin *w = nullptr;

    void SetUp() override {
        FormulaTest::SetUp();
        recorder_install();
        blackrgb = BLACK;
        whitergb = WHITE;
        foreground = mkdrcolor(1, 2, 3, 0);
        defpen = pen{BLACK, WHITE, 15};
        defbgbrush = brush{WHITE, WHITE};
        medgrey = brush{mkdrcolor(0, 0, 0, 4), WHITE};
        defbgborder = border{};
        defbgborder.fill = WHITE;
        defbgborder.fillback = (u32(BORDER_FRAME_SINGLE) << 24) | 0xFFFFFF;
        defbgborder.frame = defpen;
        objects_reset();
        chinit();
        www = ws;
        w = window(ws);
        pwin = &w->w;
        psswin = curw = w;
        SSetPort(&w->w);
        recorder_clear();
    }
    void TearDown() override {
        for (wind *p = pwin; p;) {
            wind *n = p->next;
            sswin *s = reinterpret_cast<sswin *>(p);
            XDestroyRegion(static_cast<Region>(s->w.updrgn));
            s->w.updrgn = nullptr;
            ssfree_window(s);
            p = n;
        }
        pwin = nullptr;
        psswin = curw = nullptr;
        vxfailalloc(-1);
        loop_test_abort_after(-1);
        FormulaTest::TearDown();
        objects_reset();
        graphics_reset();
    }

    // A laid-out window on s, active, gathering invalidations in its region.
    static sswin *window(wsrec *s) {
        sswin *v = sheetwindow(s);
        v->w.wflags = WFLAG_ACTIVE;
        v->w.updrgn = XCreateRegion();
        v->w.updpending = 1;  // invalidations gather in the region only
        v->paintbounds = rctg{0, 0, 4000, 4000};
        v->knobw = t2d(v->w.port.zdpix, 60);  // the pick tolerance, 4 pixels
        v->knobh = t2d(v->w.port.zdpiy, 60);
        return v;
    }
    static s16 dpi() { return curw->w.port.zdpix; }
    // The pixel of a column or row edge as the window places it.
    static s16 cx(s16 col, u8 fr = 0) { return s16(sscol2pix(col, fr, 0)); }
    static s16 ry(s16 row, u8 fr = 0) { return s16(ssrow2pix(row, fr, 0)); }

    // A zero-filled object of the kind at the anchor (not in any list).
    static chart *obj(u16 kind, blk a, u8 t = 0, u8 b = 0, u8 l = 0, u8 r = 0) {
        chart *o = static_cast<chart *>(erralloc(sizeof(chart)));
        *o = *deflist[kind < 11 ? kind : 0].tmpl;
        if (kind == CHK_POLYGON) {
            o->k.chpoly.points = nullptr;
            o->k.chpoly.npoints = 0;
        }
        o->chkind = kind;
        o->anchor = a;
        o->topfrac = t;
        o->bottomfrac = b;
        o->leftfrac = l;
        o->rightfrac = r;
        return o;
    }
    // Puts o at the front of the sheet's list.
    chart *front(chart *o) {
        o->next = ws->objs;
        ws->objs = o;
        return o;
    }
    static void points(chart *o, std::initializer_list<coor> pts) {
        if_free(&o->k.chpoly.points);
        o->k.chpoly.npoints = s16(pts.size());
        if (pts.size() == 0) return;
        o->k.chpoly.points = static_cast<coor *>(erralloc(u32(pts.size() * sizeof(coor))));
        int i = 0;
        for (coor c : pts) o->k.chpoly.points[i++] = c;
    }
    // The entries of the window's layout, back to front.
    std::vector<grlay *> entries() const {
        std::vector<grlay *> v;
        for (grlay *l = w->objlayout; l; l = l->next) v.push_back(l);
        return v;
    }
    grlay *entry(const chart *o, u16 pane = 0) const {
        for (grlay *l = w->objlayout; l; l = l->next)
            if (l->obj == o && l->pane == pane) return l;
        return nullptr;
    }
    // The number of object entries of the window's selection.
    int selected() const {
        int n = 0;
        for (mkblk *m = &w->sel; m; m = m->next) n += m->kind == MK_OBJECT;
        return n;
    }
    // 1 when the rectangle meets the window's update region.
    u16 invalid(rctg r) const {
        return XRectInRegion(static_cast<Region>(w->w.updrgn), r.left, r.top, u32(r.right - r.left + 1),
                             u32(r.bottom - r.top + 1)) != RectangleOut;
    }
    void clearinvalid() {
        XDestroyRegion(static_cast<Region>(w->w.updrgn));
        w->w.updrgn = XCreateRegion();
    }
    static std::vector<std::string> log_of(const std::string &slot) {
        std::vector<std::string> v;
        for (auto &s : recorder_log())
            if (s.rfind(slot + "(", 0) == 0) v.push_back(s);
        return v;
    }
};

// Calls of the slot since the log was last cleared.
inline size_t ObjTest_log(const std::string &slot) {
    size_t n = 0;
    for (auto &s : recorder_log()) n += s.rfind(slot + "(", 0) == 0;
    return n;
}
