// Mouse and keys of a sheet window: the pointer zone and its shape, clicks
// and drags over cells, the row height and column width drags that end in
// command lines, and characters and movement keys.
#include <algorithm>
#include <cstring>
#include <string>

#include "controls/controls.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "script/command.h"
#include "shell/invert.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

// Pointer and key events of a sheet window become cursor moves, control input or command lines. A
// move without the button picks a zone and keeps it in curcursor; a press first makes such a move,
// and the drag and the release then act on the stored zone. The size zones also leave the dragged
// item and its edge in the four variables here, from which the release works out a new size. The
// ch* calls get a pointer event first and can end its handling.
s16 wdcol = 0, wdstartx = 0, htrow = 0, htstarty = 0;

namespace {

// These numbers serve both as the pointer shape and as the switch value in the handlers; a shape
// returned by CTCursor is stored the same way, and one not listed here falls to the default
// branch.
enum : u16 { ZONE_ARROW = 0, ZONE_CELLS = 1, ZONE_ROWSIZE = 3, ZONE_COLSIZE = 4, ZONE_IBEAM = 6, ZONE_HAND = 7 };
enum : u16 { TXT_COLHEADING = 1091, TXT_ROWHEADING = 1092, TXT_SIZEBLOCK = 1093, TXT_COLWORD = 1094, TXT_ROWWORD = 1095 };
enum : u16 { MODS_CONTROL = 1, MODS_SHIFT = 2, MODS_DOUBLE = 4, MODS_TRIPLE = 8, MODS_BUTTON = 64 };

// Size lines are inverted, so a second drawing at exactly this point takes the line away again; it
// must therefore hold the point of the line last drawn.
coor prevpoint = 0;  // the pointer at the previous move (size lines)
bool titlepress = false;  // the press on cells was in a frozen title cell

// The frozen title row or column under the pixel: its index, or -1 for the
// heading and outside the fixed strip.
s16 titleindex(const axisrec &a, s16 pixel) {
    const s32 nfixed = std::clamp<s32>(a.nfixed, 0, a.count);
    if (!a.ents || nfixed == 0 || pixel < a.ents[0].first) return -1;
    // Entries run in ascending order, so the first one that ends at or after the pixel holds it:
    // with ends 20 and 40, pixel 25 gives the second. The heading's own index is -1, hence the
    // same result as a miss.
    for (s32 k = 0; k < nfixed; k++)
        if (a.ents[k].last >= pixel) return a.ents[k].index;
    return -1;
}

// A point in a frozen title cell, which ssfindrc gives as -1 (like the
// headings): that cell's row and column, and true; false elsewhere.
bool intitles(sswin *w, coor p, s16 *r, s16 *c) {
    if (*r != -1 && *c != -1) return false;
    const s16 tr = *r == -1 ? titleindex(w->rows, coor_v(p)) : *r, tc = *c == -1 ? titleindex(w->cols, coor_h(p)) : *c;
    if (tr < 0 || tc < 0) return false;
    *r = tr;
    *c = tc;
    return true;
}

sswin *sheet(wind *w) { return w && w->winkind == WKIND_SHEET ? reinterpret_cast<sswin *>(w) : nullptr; }

void setzone(u16 shape) {
    WNSetCursor(shape);
    curcursor = shape;
}

// A one-pixel line across (rows) or down (columns) the window.
void sizeline(sswin *w, bool rows, coor p) {
    const rctg &pr = w->w.port.portrect;
    const rctg r = rows ? rctg{coor_v(p), pr.left, coor_v(p), pr.right} : rctg{pr.top, coor_h(p), pr.bottom, coor_h(p)};
    ssinvertfillrectangle(w, r);
}

// Pixels above or left of the grid are left to the edit field; inside it, the size zones are tried
// before plain cells. The size checks also store the item and edge that a drag would use.
u16 choosezone(sswin *w, coor p) {
    const u16 vf = u16(w->view[VIEW_FLAGS]);
    if (vf & VF_NOCELLS) return ZONE_ARROW;
    const s16 x = coor_h(p), y = coor_v(p);
    if (y < w->rows.first || x < w->cols.first) {
        if (w->editrect.top == -2) return ZONE_ARROW;
        rctg pl[2] = {w->editrect, w->editrect2};
        toolzoom z(w);
        return CTCursor(&w->editfield, p, pl);
    }
    u16 shape = ZONE_CELLS;
    if (vf & VF_NOHEADINGS) return shape;
    if (w->rows.count && w->rows.ents && y <= w->rows.ents[0].last)
        shape = checksizecursor(w, x, &wdcol, &wdstartx, &w->cols, fetch_colsize, ZONE_COLSIZE);
    // Rows are tried only when no column edge was near, so the column wins where both heading
    // strips meet.
    if (shape == ZONE_CELLS && w->cols.count && w->cols.ents && x <= w->cols.ents[0].last)
        shape = checksizecursor(w, y, &htrow, &htstarty, &w->rows, fetch_rowsize, ZONE_ROWSIZE);
    return shape;
}

bool pointingfield(sswin *w) {
    if (w->ctx.activefield != &w->editfield) return false;
    const edrec &e = w->editfield.k.field;
    return e.text && e.length > 0 && e.text[0] == '=';
}

bool wholerows(const blk &b) { return b.c1 == 0 && b.c2 >= LASTRC; }
bool wholecols(const blk &b) { return b.r1 == 0 && b.r2 >= LASTRC; }

// The new size in twips of a drag that started at start on an item of
// pixels size, now at pixel at (never below 0, at most 32767 twips).
s16 dragtwips(s16 size, s16 start, s16 at, s16 dpi) {
    if (dpi <= 0) dpi = 72;
    // Keeps the twips within s16: at 72 dpi, 32767 * 72 / 1440 is 1638, less one 1637 pixels,
    // which is 32740 twips at 20 to the pixel.
    const s32 maxpix = std::max<s32>(0, s32((32767LL * dpi) / 1440) - 1);
    const s32 pix = std::clamp<s32>(s32(size) + at - start, 0, maxpix);
    return s16(std::clamp<s32>(ssd2t(dpi, pix), 0, 32767));
}

void endsizedrag(sswin *w, coor p, bool rows) {
    sizeline(w, rows, prevpoint);
    const dport &port = w->w.port;
    const s16 index = rows ? htrow : wdcol;
    const s16 size = rows ? fetch_rowsize(w, index) : fetch_colsize(w, index);
    const s16 dpi = rows ? (port.zdpiy ? port.zdpiy : port.dpiy) : (port.zdpix ? port.zdpix : port.dpix);
    const s16 twips = dragtwips(size, rows ? htstarty : wdstartx, rows ? coor_v(p) : coor_h(p), dpi);
    bool inside = false;
    if (index >= 0) {
        for (mkblk *m = &w->sel; m; m = m->next) {
            if (m->kind != MK_CELLS || !(rows ? wholerows(m->b) : wholecols(m->b))) continue;
            mysizecmd(rows ? 0 : 1, m->b.r1, m->b.r2, m->b.c1, m->b.c2, twips);
            if (rows ? (index >= m->b.r1 && index <= m->b.r2) : (index >= m->b.c1 && index <= m->b.c2)) inside = true;
        }
    }
    // A block holding the dragged item has sized it already; otherwise it gets its own command,
    // with the current cell supplying the other coordinate.
    if (inside) return;
    if (rows) mysizecmd(0, index, index, ccc, ccc, twips);
    else mysizecmd(1, rrr, rrr, index, index, twips);
}

}  // namespace

// Looks for an edge within 2 pixels and reports the item it would size: an edge at 50 answers to
// 48 through 52. Where two edges are that close, the earlier entry wins.
u16 checksizecursor(sswin *w, s16 pixel, s16 *index, s16 *start, axisrec *axis, ssizefunc size, u16 shape) {
    if (!w || !axis || !axis->ents || !axis->count || !size) return shape;
    const axisent &first = axis->ents[0];
    // With no heading entry on the axis, its first 3 pixels stand for the heading, index -1, so
    // that a heading of zero size can be dragged open.
    if (first.index != -1 && pixel >= axis->first && pixel < axis->first + 3) {
        *start = axis->first;
        *index = -1;
        return shape;
    }
    for (u16 k = 0; k < axis->count; k++) {
        const axisent &e = axis->ents[k];
        if (std::abs(s32(e.last) - pixel) > 2) continue;
        *start = e.last;
        *index = e.index;
        // On or past the edge, a hidden neighbour is taken instead: if entry 7 follows entry 4 and
        // item 6 has size 0, the drag opens 6, while a pixel before the edge still sizes 4.
        if (pixel >= e.last && k + 1 < axis->count) {
            const s16 next = axis->ents[k + 1].index;
            // A gap in the indexes alone proves nothing, since scrolling also leaves one after the
            // frozen titles; the zero size does.
            if (next > e.index + 1 && size(w, s16(next - 1)) == 0) *index = s16(next - 1);
        }
        return shape;
    }
    return ZONE_CELLS;
}

void mysizecmd(u16 columns, s16 r1, s16 r2, s16 c1, s16 c2, s16 twips) {
    char line[LSTR_BUF * 2];
    if ((columns && c1 == -1) || (!columns && r1 == -1)) {
        const std::string word = cgetmess(columns ? TXT_COLHEADING : TXT_ROWHEADING);
        VX_sprintf(line, sizeof line, "%s %d", word.c_str(), s32(twips));
    } else {
        const std::string word = cgetmess(columns ? TXT_COLWORD : TXT_ROWWORD);
        uchar ref[LSTR_BUF + 1];
        ssmakeblk(ref, r1, u16(r2), c1, c2, 0, s16(www ? www->refstyle : u16(RS_A1)));
        const std::string r(reinterpret_cast<const char *>(ref + 1), ref[0]);
        VX_sprintf(line, sizeof line, cgetmess(TXT_SIZEBLOCK), word.c_str(), r.c_str(), s32(twips));
    }
    sscommand(line);
}

void ssinvertfillrectangle(sswin *w, rctg r) {
    if (!w || !painton) return;
    // Clipping to the grid keeps size lines off the area above and left of it.
    const rctg area{w->rows.first, w->cols.first, w->w.port.portrect.bottom, w->w.port.portrect.right};
    if (!intrctg(&r, &area, &r) || r.bottom < r.top || r.right < r.left) return;
    SSetPort(&w->w);
    WNInvertFillRectangle(r);
}

void apmmove(wind *win, coor p, u16 mods) {
    sswin *w = sheet(win);
    if (!w || !w->ws) return;
    if (chmmove(w, p, mods)) return;
    curw = w;
    // The zone is chosen only while the button is up; a drag keeps the one from its press even
    // when it leaves that area.
    if (!(mods & MODS_BUTTON)) {
        setzone(choosezone(w, p));
        prevpoint = p;
        return;
    }
    switch (curcursor) {
    case ZONE_ARROW:
        if (w->navatpress) ssnavmmove(w, p);
        else sspromptmmove(w, p);
        break;
    case ZONE_CELLS: {
        s16 r = 0, c = 0;
        u16 code = 0x133B;
        ssfindrc(w, coor_h(p), coor_v(p), &r, &c, &code);
        // A drag that began in the titles takes their cells too (0x0400);
        // otherwise the strip scrolls back.
        if (titlepress && intitles(w, p, &r, &c)) code |= 0x0400;
        ssmovecursor(w, code, r, c, 0, 0);
        break;
    }
    case ZONE_ROWSIZE:
        if (coor_v(p) != coor_v(prevpoint)) {
            sizeline(w, true, prevpoint);
            sizeline(w, true, p);
        }
        break;
    case ZONE_COLSIZE:
        if (coor_h(p) != coor_h(prevpoint)) {
            sizeline(w, false, prevpoint);
            sizeline(w, false, p);
        }
        break;
    case ZONE_IBEAM:
    case ZONE_HAND: sseditmmove(w, p, mods); break;
    default: break;
    }
    prevpoint = p;
}

void apmdown(wind *win, coor p, u16 mods) {
    sswin *w = sheet(win);
    if (!w || !w->ws) return;
    // Makes the zone, the dragged item and its edge follow the press point itself, whatever the
    // last move was.
    apmmove(win, p, u16(mods & ~MODS_BUTTON));
    if (chmdown(w, p, mods)) return;
    curw = w;
    switch (curcursor) {
    case ZONE_ARROW:
        if (!ssnavmdown(w, p)) sspromptmdown(w, p);
        break;
    case ZONE_CELLS: {
        u16 code = 0x103B;
        const bool shift = (mods & MODS_SHIFT) && w->sel.kind == MK_CELLS;
        // Before ssfindrc, a plain press has code 0xF83B, one with Control 0x383B and one that
        // extends with Shift 0x103B.
        if (!shift) {
            code |= 0x2800;
            if (!(mods & MODS_CONTROL)) code |= 0xC000;
        }
        s16 r = 0, c = 0;
        ssfindrc(w, coor_h(p), coor_v(p), &r, &c, &code);
        titlepress = intitles(w, p, &r, &c);
        if (titlepress) code |= 0x0400;
        mkblk *cur = sscurmkblk(w, 0);
        // After intitles, -1 for both means the corner of the headings, not a frozen title cell; a
        // double click there selects the whole sheet.
        if ((mods & (MODS_DOUBLE | MODS_TRIPLE)) && r == -1 && c == -1 && cur && cur->kind == MK_CELLS) {
            ssinvalidate(w->ws, -1, LASTRC, -1, LASTRC, 0, 0x104);
            cur->kind = MK_SHEET;
            ssupdatewindow(w);
        } else if (pointingfield(w)) {
            ssmovecursor(w, u16((code & ~0xE000) | 0x0300), r, c, 1, 0);
        } else {
            ssmovecursor(w, code, r, c, 0, 0);
        }
        break;
    }
    case ZONE_ROWSIZE: sizeline(w, true, p); break;
    case ZONE_COLSIZE: sizeline(w, false, p); break;
    case ZONE_IBEAM:
    case ZONE_HAND: sseditmdown(w, p, mods); break;
    default: break;
    }
    prevpoint = p;
}

void apmup(wind *win, coor p, u16 mods) {
    sswin *w = sheet(win);
    if (!w || !w->ws) return;
    curw = w;
    if (!chmup(w, p, mods)) {
        switch (curcursor) {
        case ZONE_ARROW:
            if (w->navatpress) {
                // Brings the pressed state up to the release point, because ssnavmup jumps only if
                // the triangle is still shown pressed.
                ssnavmmove(w, p);
                ssnavmup(w);
            } else {
                sspromptmup(w, p);
            }
            break;
        case ZONE_CELLS: {
            bool pointed = false;
            for (mkblk *m = &w->sel; m && !pointed; m = m->next) pointed = m->kind == MK_POINTED;
            if (pointed) ssmovecursor(w, 0x0300, 0, 0, 2, 0);
            break;
        }
        case ZONE_ROWSIZE: endsizedrag(w, p, true); break;
        case ZONE_COLSIZE: endsizedrag(w, p, false); break;
        case ZONE_IBEAM:
        case ZONE_HAND: sseditmup(w, p, mods); break;
        default: break;
        }
    }
    ssupdatews(0);
    // A command run by the release may have changed the active window. If not, a move without the
    // button chooses the zone anew, which the drag had kept fixed.
    if (&w->w == pwin) {
        apmmove(win, p, u16(mods & ~MODS_BUTTON));
        sslearnselection();
    }
}

namespace {
// The window's active control, after one that is hidden or gone gave the
// keyboard back to the sheet.
ctrl *keytarget(sswin *w) {
    ctrl *a = w->ctx.active;
    if (a && !grctrlshown(w, a)) {
        ctactivate(&w->ctx, a, 0);
        a = nullptr;
    }
    return a;
}
}  // namespace

void apcharkey(wind *win, u8 ch, u16 mods) {
    sswin *w = sheet(win);
    if (!w || !w->ws) return;
    curw = w;
    ctrl *a = keytarget(w);
    if (a && a != &w->editfield) {
        rctg *r = grfindctrl(a);
        if (!r) {
            grfindobject(a);
            r = grfindctrl(a);
        }
        if (!r) {  // still not shown: the key has nowhere to go
            macbeep();
            return;
        }
        rctg pl[2] = {*r, *r};
        CTKeys(&w->ctx, pl, ch, mods);
        return;
    }
    sseditchar(w, ch, mods, 1);
}

u16 ssfieldmovekey(sswin *w, s16 code, u16 mods) {
    if (!w || !w->ws) return 0;
    curw = w;
    ctrl *a = keytarget(w);
    if (!a) return 0;
    if (a == &w->editfield) return sseditmovekey(w, code, mods);
    return chmovekey(w, code, mods);
}

void apmovekey(wind *win, s16 code, u16 mods) {
    sswin *w = sheet(win);
    if (!w || !w->ws) return;
    curw = w;
    // Called for its effect: a hidden control loses the keyboard before chmovekey sees the key.
    keytarget(w);
    if (chmovekey(w, code, mods)) return;
    // Other codes are dropped; code 3 goes on as 0xE803.
    if (code < 1 || code > 8) return;
    ssmovebykey(w, u16(code | 0xE800));
}
