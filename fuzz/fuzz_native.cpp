// Fuzz target: the native file reader through the open of a file. Oracle:
// the open refuses, or the sheet passes the consistency check, recalculates
// by its stored order and by a new one within a bounded amount of work
// without running a command, and saves again.
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "engine/check.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "files/open.h"
#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "fuzz_engine.h"
#include "fuzz_tempfile.h"
#include "script/command.h"
#include "script/scwin.h"

namespace {

// A driver that draws nothing and answers every operation with 1.
u16 n_port(wind *p) {
    curwin = p ? p : &zerowind;
    return 1;
}
u16 n_coor(coor) { return 1; }
u16 n_coorz(coor, s16) { return 1; }
u16 n_segarc(rctg, s16, s16, u16) { return 1; }
u16 n_text3d(coor3d *, s16, s16, u16, clstr) { return 1; }
u16 n_just(coor, clstr, u16) { return 1; }
u16 n_rot(coor, clstr, u16, s16, s16) { return 1; }
u16 n_str(const u8 *, s16) { return 1; }
u16 n_rect(rctg *, u32, u32) { return 1; }
u16 n_poly(u32, u32) { return 1; }
u16 n_pie(rctg *, s16, s16, u32, u32, u16) { return 1; }
u16 n_arc(rctg, s16, s16) { return 1; }
u16 n_pict(picture *, rctg) { return 1; }
u16 n_none() { return 1; }
u16 n_clip(rctg) { return 1; }
u16 n_font(fontrec *) { return 1; }
u16 n_fill(coor, coor, u16) { return 1; }
u16 n_pen(drcolor, drcolor, s16) { return 1; }
u16 n_brush(drcolor, drcolor) { return 1; }
const drdriver null_driver = {n_port,   n_coor,  n_coor,  n_coorz, n_segarc, n_text3d, n_just,  n_rot,
                              n_str,    n_rect,  n_poly,  n_rect,  n_pie,    n_rect,   n_arc,   n_pict,
                              n_none,   n_none,  n_clip,  n_clip,  n_clip,   n_font,   n_none,  n_none,
                              n_coorz,  n_fill,  n_pen,   n_brush};

// Lays out, paints and hit-tests the sheet's objects in a window with
// frozen titles.
void objects_on_window(wsrec *ws) {
    sswin *w = static_cast<sswin *>(erralloc(sizeof(sswin)));
    if (!w) return;
    w->w.winkind = WKIND_SHEET;
    w->ws = ws;
    for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
    dport &p = w->w.port;
    p.dpix = p.dpiy = p.zdpix = p.zdpiy = 100;
    p.zoom = 100;
    p.width = 1000;
    p.height = 800;
    p.portrect = rctg{0, 0, 799, 999};
    w->w.wflags = WFLAG_ACTIVE;
    w->w.updrgn = XCreateRegion();
    w->w.updpending = 1;
    w->rows.firstscrolled = w->cols.firstscrolled = 0;
    sswin *lay = curw;
    curw = w;
    sslayout(w, LAYOUT_FULL);
    curw = lay;
    w->knobw = w->knobh = 4;
    // frozen titles: rows 0-4 and columns 0-2
    w->area.cells = blk{0, 200, 0, 200};
    w->panes[PANE_SCROLL] = sspane{rctg{100, 300, 799, 999}, blk{5, 200, 3, 200}};
    w->panes[PANE_TITLEROWS] = sspane{rctg{0, 300, 99, 999}, blk{0, 4, 3, 200}};
    w->panes[PANE_TITLECOLS] = sspane{rctg{100, 0, 799, 299}, blk{5, 200, 0, 2}};
    w->panes[PANE_CORNER] = sspane{rctg{0, 0, 99, 299}, blk{0, 4, 0, 2}};
    w->paintbounds = rctg{0, 0, 2000, 2000};
    sswin *keep = psswin, *keepcur = curw;
    wind *keepwin = pwin;
    psswin = curw = w;
    pwin = &w->w;
    DInstallDriver(&null_driver);
    SSetPort(&w->w);
    grlayout();
    for (chart *o = ws->objs; o; o = o->next) grselo(o);
    grpaint(nullptr);
    grknobs(0, 0);
    for (s16 y = -20; y < 1100; y += 113)
        for (s16 x = -20; x < 1100; x += 127) {
            grischart(mkcoor(x, y), 0);
            grischart(mkcoor(x, y), 1);
        }
    rctg r;
    grextent(&w->sel, &r, 1);
    invalcharts(0);
    XDestroyRegion(static_cast<Region>(w->w.updrgn));
    w->w.updrgn = nullptr;
    ssfree_window(w);
    psswin = keep;
    curw = keepcur;
    pwin = keepwin;
    DInstallDriver(&screen_driver);
    SSetPort(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_sheet();
    std::string in = fuzz_write_temp(data, size);
    std::string out = in + ".out";
    uchar name[LSTR_BUF];
    c2pcopy(in.c_str(), name);
    reset_errors();
    wsrec *keep = www;
    if (ssopenfile(name, nullptr) && www != keep) {  // a script file makes no sheet
        wsrec *ws = www;
        std::string why;
        if (!ws || !sscheckws(ws, &why)) {
            fprintf(stderr, "opened sheet fails the check: %s\n", why.c_str());
            abort();
        }
        // What the open would compute: the stored order, then a new one.
        recalc_work = 0;
        recalc_budget = 50000000;
        recalc_overbudget = [] {
            fprintf(stderr, "recalculation of the opened sheet does not end\n");
            abort();
        };
        u64 commands = cmdsrun;
        ssrecalc(ws, nullptr);
        ws->ordstale = 1;
        ws->calcall = 1;
        ssrecalc(ws, nullptr);
        recalc_budget = 0;
        if (cmdsrun != commands) {
            fprintf(stderr, "recalculating the opened sheet ran a command\n");
            abort();
        }
        objects_on_window(ws);
        uchar oname[LSTR_BUF];
        c2pcopy(out.c_str(), oname);
        if (!sssaveto(0, oname)) {
            fprintf(stderr, "opened sheet does not save again (error %d)\n", int(cerror));
            abort();
        }
        free_ws(ws, 1);
        unlink(out.c_str());
    }
    www = keep;
    reset_errors();
    scwin_reset();  // a script file went to the script layer
    return 0;
}
