// Making a worksheet window, and the handlers of the window as a whole.
#include <cstring>

#include "controls/controls.h"
#include "controls/edit.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/script.h"
#include "shell/resources.h"
#include "lib/ustr.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

// Creates worksheet windows and answers the events that concern a whole window. sswincreate builds
// the record, has the window made with the ssdocfuncs table, links it and makes it current; from
// then on the handlers in that table are called for it. Activation moves the current cell between
// the globals and the window's view, and updates paint the strips around the cells before the
// cells themselves. The globals psswin and www name the current window and sheet, and have to
// change together.
sswin *psswin = nullptr;
// While this is zero, apupdatewindow returns without painting.
u16 painton = 1;
u16 sspntflags = 0;

namespace {

enum : u16 { EDIT_MAXLEN = 1023, EDIT_FLAG = 0x800, EDIT_BORDERSTYLE = 24 };
enum : u16 { MSG_ACTIVATED = 7, MSG_DEACTIVATED = 8 };
enum : u16 { TEXT_CLOSE = 1264 };

void runhandler(wsrec *ws, u16 n) {
    if (ws && ws->script) scmessage(ws->script, n, nullptr);
}

// Each cell block of the selection, its headings with it when it spans
// whole rows or columns.
void paintselection(sswin *w, u16 flags) {
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_CELLS && m->kind != MK_POINTED) continue;
        blk b = m->b;
        // Index -1 stands for the headings. Whole columns, rows 0 to 32767, are thus painted from
        // row -1, so their headings change with them.
        if (b.r1 == 0 && b.r2 >= 32767) b.r1 = -1;
        if (b.c1 == 0 && b.c2 >= 32767) b.c1 = -1;
        sspaint(w, s16(b.r1), s16(b.r2), s16(b.c1), s16(b.c2), flags);
    }
}

// Fits apmenuupdate, called without a window, to the table's entry, which passes one.
void menuupdate(wind *) { apmenuupdate(); }

}  // namespace

void apactivatewindow(wind *win, s16 active, s16 full) {
    // The cast needs the wind to be at the start of the sswin.
    sswin *w = reinterpret_cast<sswin *>(win);
    if (!w) return;
    if (win != pwin) sskillundo();
    WNActivateWindow(win, active, full);
    if (active) {
        rrr = w->view[10];
        ccc = w->view[11];
    } else if (full) {
        // The window being left is made current and its cell position stored before its handler
        // runs, so the script finds its own sheet. sssetpsswin comes only after that.
        psswin = w;
        w->view[10] = rrr;
        w->view[11] = ccc;
        www = w->ws;
        runhandler(w->ws, MSG_DEACTIVATED);
    }
    sssetpsswin();
    if (!full) return;
    curw = w;
    if (w->ctx.activefield && w->ctx.activefield != &w->editfield) edwinactivate(w->ctx.activefield, w->ctx.painter);
    grknobs(active, 0);
    SSetPort(win);
    paintselection(w, PF_DEFER);
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_CELLS && w->ws)
            ssinvalidate(w->ws, s16(m->b.r1), s16(m->b.r2), s16(m->b.c1), s16(m->b.c2), 0, 0x104);
    // Sent last, when the window is current and its selection has been painted.
    if (active) runhandler(w->ws, MSG_ACTIVATED);
}

void apupdatewindow(wind *win, coor tl, coor br) {
    sswin *w = reinterpret_cast<sswin *>(win);
    if (!w || !painton || !w->ws) return;
    // Each strip that is painted cuts its part off this rectangle; what remains at the end is
    // cells only, and an empty rest ends the work early.
    s32 x1 = coor_h(tl), y1 = coor_v(tl), x2 = coor_h(br), y2 = coor_v(br);
    SSetPort(win);
    if (w->onscreen) {
        // The tool column, the edit bar and the headings draw unzoomed.
        toolzoom z(w);
        const rctg &pr = w->w.port.portrect;
        if (x1 < w->cols.first) {
            if (!(w->view[12] & VF_NOTOOLS)) sstoolpaint(w, s16(y1), s16(y2));
            if (!(w->view[12] & VF_NOEDITBAR) && y1 <= w->navrect.bottom + 1) sspaintnavigator(w, 0, 4);
            x1 = w->cols.first;
            if (x2 < x1) return;
        }
        if (y1 <= w->editicons.bottom + 2) {
            rctg strip{0, s16(w->editicons.left - 2), s16(w->editicons.bottom + 2), pr.right};
            SSetBrush(w->editfield.frame.fill, w->editfield.frame.fillback);
            if (w->editicons.top != -2) SDrawRect(&strip, 3, 0);
            if (!(w->view[12] & VF_NOEDITBAR)) {
                sspaintediticon(w, -1, 7);
                if (x2 >= w->editrect.left) sseditpaint(w);
            }
            y1 = w->rows.first;
            if (y2 < y1) return;
        }
        // The lines between the strips and the cells.
        const s16 sx = s16(w->cols.first - 1), sy = s16(w->rows.first - 1);
        SSetPen(blackrgb, blackrgb, 1);
        DMoveTo(mkcoor(sx, sy));
        DLineTo(mkcoor(sx, pr.bottom));
        DMoveTo(mkcoor(sx, sy));
        DLineTo(mkcoor(pr.right, sy));
    }
    if (x2 < x1 || y2 < y1) return;
    // The exposed cells, painted at once.
    s16 c1 = -2, c2 = -2, r1 = -2, r2 = -2;
    // Takes the first entry that ends at or after x1 and goes on to the first that ends at or
    // after x2. With entries ending at 99, 163 and 227, an exposed 120 to 200 gives the second and
    // third. -2 means none found, since -1 is the headings.
    for (u16 k = 0; k < w->cols.count; k++) {
        const axisent &e = w->cols.ents[k];
        if (c1 == -2 && e.last >= x1) c1 = e.index;
        if (c1 != -2) c2 = e.index;
        if (c1 != -2 && e.last >= x2) break;
    }
    for (u16 k = 0; k < w->rows.count; k++) {
        const axisent &e = w->rows.ents[k];
        if (r1 == -2 && e.last >= y1) r1 = e.index;
        if (r1 != -2) r2 = e.index;
        if (r1 != -2 && e.last >= y2) break;
    }
    if (c1 == -2 || r1 == -2) return;
    u16 keep = sspntflags;
    sspntflags = u16(sspntflags & ~0x100);
    // Read once, so that the inversion is taken off before painting and put back after it, or
    // neither.
    const u16 frame = w->framecount;
    if (frame) sssetinvert(w, 0);
    sspaint(w, r1, r2, c1, c2, 0x107);
    if (frame) sssetinvert(w, 1);
    sspntflags = keep;
}

void sstoolpaint(sswin *w, s16 y1, s16 y2) {
    const rctg &pr = w->w.port.portrect;
    rctg strip{pr.top, pr.left, pr.bottom, s16(w->cols.first - 1)};
    SSetBrush(background, background);
    if (strip.right >= strip.left) SDrawRect(&strip, 3, 0);
    for (s16 i = 0; i < 10; i++) {
        // Icons are toolheight + 1 apart: with top 20 and toolheight 18, icon 2 covers 58 to 75.
        // It is painted only if that meets y1 to y2.
        const s32 top = s32(w->toolrect.top) + (toolheight + 1) * i, bottom = top + toolheight - 1;
        if (bottom >= y1 && top <= y2) sspainticon(w, i, 0);
    }
}

void apclosewindow(wind *) { ssncommand(TEXT_CLOSE); }

// Returns null without a sheet or when a step fails, after giving back what was made so far. On
// success the new window is current.
sswin *sswincreate(wsrec *ws, const rctg *stored, u16 startflags) {
    if (!ws) return nullptr;
    rctg r{};
    winpos(stored, &r);
    sswin *w = static_cast<sswin *>(erralloc(sizeof(sswin)));
    if (!w) return nullptr;
    w->w.winkind = WKIND_SHEET;
    w->ws = ws;
    // The window gets its own copy of the view; entries 10 and 11 give the row and column of its
    // first current cell.
    for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
    blk cur{};
    cur.r1 = cur.r2 = w->view[10];
    cur.c1 = cur.c2 = w->view[11];
    mk_set_cells(&w->sel, MK_CELLS, cur);
    w->cursel = &w->sel;
    w->ctx.painter = chcteveryinstance;
    sswin *renumber = nullptr;  // renumbered only once this window exists
    w->winnr = sswinnewnr(ws, w, &renumber);
    w->onscreen = 1;
    w->iconpressed = w->iconatpress = -2;
    uchar title[LSTR_BUF];
    sswinnrtoname(w, title);
    if (!ctaddfield(&w->editfield, &defappfont)) {
        vxfree(w);
        return nullptr;
    }
    if (!WNCreateDocWindow(&w->w, &r, title, &ssdocfuncs, WKIND_SHEET, startflags)) {
        // The edit bar's field and its names go with it, as when a window closes.
        eddispose(&w->editfield);
        if_free(&w->editfield.name);
        if_free(&w->editfield.title);
        if_free(&w->editfield.labelfont.name);
        if_free(&w->editfield.font.name);
        vxfree(w);
        return nullptr;
    }
    // Linked only once creation has succeeded, so the failure paths above have nothing to unlink.
    sslinkwindow(w);
    if (renumber) sschangewinnr(renumber, 1);
    SSetPort(&w->w);
    // The zoom call names no window, so the port has to be set first. A stored zoom outside 24 to
    // 400, such as 0, becomes 100.
    DSetScaleFactor(w->view[15] >= 24 && w->view[15] <= 400 ? w->view[15] : 100);
    edrec &ed = w->editfield.k.field;
    ed.flags = u16(ed.flags | EDIT_FLAG);
    ed.maxlength = EDIT_MAXLEN;
    edaddscrollbar(&w->editfield);
    // Replaces only the top byte: 0x00FFFFFF becomes 0x18FFFFFF, the colour bits unchanged.
    w->editfield.frame.fillback = (w->editfield.frame.fillback & 0x00FFFFFFu) | (u32(EDIT_BORDERSTYLE) << 24);
    ssscrollrange(ws);
    refit_window(w);
    initedit(w, 0);
    psswin = w;
    www = ws;
    initedit(w, 0);
    return w;
}

// Entries are matched by position, so two handlers with the same signature could be swapped
// without a compile error and would answer each other's events.
docfuncs ssdocfuncs = {
    apactivatewindow, apupdatewindow, apscrolwindow, apsizewindow, apmovewindow, apzoomwindow,
    apclosewindow,    apscrolbar,     apmmove,       apmdown,      apmup,        apcharkey,
    apmovekey,        apmenuchoice,   menuupdate,    apidle,
};
