// Selecting with the mouse, knob hit tests, resizing by knobs, line ends
// and polygon points, and the invert-mode outlines the gestures share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/reftext.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/spline.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "script/command.h"
#include "shell/invert.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

// TXT_RESIZE is a base to which chrelocate adds its mode: mode 0 takes 1111 and mode 1 takes 1112,
// while mode 2 would already run into TXT_PLACE.
enum { ERR_POLYFEW = 1118, TXT_RESIZE = 1111, TXT_PLACE = 1113 };

// The sum is formed in 32 bits because two s16 coordinates can overflow 16.
s16 mid(s16 a, s16 b) { return s16((s32(a) + b) / 2); }

// The longest box in pixels: 32767 twips less four pick tolerances.
s32 longest() {
    s16 dpi = curw ? curw->w.port.zdpix : 100;
    return s32(t2d(dpi, 32767)) - 4 * s32(tolh());
}
// 29491 twips in pixels on one axis.
s32 plylong(s16 dpi) { return t2d(dpi, 29491); }

rctg mainpane() {
    rctg r = curw ? curw->panes[0].r : rctg{};
    r.top = sat16(s32(r.top) - 1);
    r.left = sat16(s32(r.left) - 1);
    return r;
}

// The pixel rectangle of a layout entry's polygon point i.
coor plypoint(const chart *o, const rctg &r, s16 i) {
    coor c = o->k.chpoly.points[i];
    return mkcoor(chrel2pix(r.left, r.right, coor_h(c)), chrel2pix(r.top, r.bottom, coor_v(c)));
}

// Inverting the same frame twice restores the pixels, so this both draws and erases. The rectangle
// must be identical both times.
void invertframe(const rctg &r) {
    DSaveClip();
    DIntClipRectangle(curw->panes[0].r);
    WNInvertFrameRectangle(r);
    DRestoreClip();
}

rctg normal(rctg r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The four fractions come in the order top, bottom, left, right, as sspix2blk delivers them to
// callers here.
void setanchor(chart *o, const blk &b, const u8 *fr) {
    o->anchor = b;
    o->topfrac = fr[0];
    o->bottomfrac = fr[1];
    o->leftfrac = fr[2];
    o->rightfrac = fr[3];
}

// A polygon point changed directly: the sheet is marked and counts a change,
// the objects are invalidated, laid out again and invalidated.
void plychanged() {
    wsrec *ws = curw->ws;
    ws->modified = 1;
    ws->changes++;
    invalcharts(0);
    ssgrlayout(ws);
    invalcharts(1);
}

// The rubber curve of the grabbed polygon point, drawn or erased by
// inverting.
void plyrubber() {
    objstate &s = gst;
    DSaveClip();
    DIntClipRectangle(curw->panes[0].r);
    bool first = s.curPlyMode & 1, last = s.curPlyMode & 2;
    // With straight sides only the two edges that meet at the grabbed point, slot 3, are drawn; an
    // end point of an open polygon has just one.
    if (!(s.curPlyMode & 4)) {
        if (!first) {
            DMoveTo(s.RubSpln[2]);
            WNInvertTo(s.RubSpln[3]);
        } else {
            DMoveTo(s.RubSpln[3]);
        }
        if (!last) WNInvertTo(s.RubSpln[4]);
    } else {
        coor ring[7];
        memcpy(ring, s.RubSpln, sizeof ring);
        if (s.curPlyMode & 8) {  // fewer than 4 points: the outer slots match
            if (!first && !last) ring[1] = ring[5] = ring[3];
        }
        spl::reset();
        for (int i = 0; i < 3; i++) splineload(ring[i]);
        // Three points are loaded first, so each of the four further points completes a window of
        // four and draws one curve piece.
        for (int i = 3; i < 7; i++) WNInvertSpline(ring[i]);
    }
    DRestoreClip();
}

}  // namespace

// ---- Selecting -----------------------------------------------------------------------

grlay *grsel1(coor p) {
    grlay *l = static_cast<grlay *>(grischart(p, 0));
    if (!l) return nullptr;
    grselo(l->obj);
    grlay *e = nullptr;
    for (grlay *k = curw->objlayout; k; k = k->next)
        if (k->obj == l->obj && k->pane == 0) e = k;
    if (e) grsomeknobs(e, 1);
    return l;
}

// Adds each pane 0 object that lies wholly inside the box to the selection; touching is not
// enough. The corners may come in either order, and a current window is required.
void grselbx(coor tl, coor br) {
    rctg box = normal(rctg{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)});
    for (grlay *l = curw->objlayout; l; l = l->next) {
        if (l->pane != 0) continue;
        const rctg &r = l->pix;
        if (r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom) grselo(l->obj);
    }
    grknobs(1, 0);
}

// Moves the point to the nearer edge of its cell on each axis: a fraction of 100 becomes 0, the
// near edge, and 200 becomes 255, the far edge.
void grconstrain(coor *p) {
    s16 col, row;
    u8 cf, rf;
    sspix2col(coor_h(*p), &col, &cf);
    sspix2row(coor_v(*p), &row, &rf);
    cf = cf < 128 ? 0 : 255;
    rf = rf < 128 ? 0 : 255;
    *p = mkcoor(sat16(sscol2pix(col, cf, 0)), sat16(ssrow2pix(row, rf, 0)));
}

u16 rangep(s32 lo, s32 v, s32 hi) { return lo <= v && v <= hi; }

// A hit leaves the point's index in gst.curPlyKnob, which the drag and delete routines read later,
// and the distance from pointer to point in offrubSpln, so the point does not jump when the drag
// starts. The first point in range wins. m->g.lay must be set, as grinknob checks.
u16 grinpolyknob(mkblk *m, coor p) {
    grlay *l = m->g.lay;
    chart *o = m->g.obj;
    s16 th = tolh(), tv = tolv();
    for (s16 i = 0; i < o->k.chpoly.npoints; i++) {
        coor c = plypoint(o, l->pix, i);
        if (std::abs(s32(coor_h(c)) - coor_h(p)) <= th && std::abs(s32(coor_v(c)) - coor_v(p)) <= tv) {
            gst.curPlyKnob = i;
            gst.offrubSpln = mkcoor(s16(coor_h(c) - coor_h(p)), s16(coor_v(c) - coor_v(p)));
            return 1;
        }
    }
    return 0;
}

u16 grinlineknob(mkblk *m, coor p) {
    coor a, b;
    linecorners(m->g.obj, &m->g.lay->pix, &a, &b);
    s16 th = tolh();
    for (coor c : {a, b})
        if (std::abs(s32(coor_h(c)) - coor_h(p)) <= th && std::abs(s32(coor_v(c)) - coor_v(p)) <= th) return 1;
    return 0;
}

// Returns the first unlocked selected object with a knob under p. Entries without a layout entry
// are passed over, since knob positions come from its pix.
mkblk *grinknob(coor p) {
    if (!curw) return nullptr;
    s32 th = tolh(), tv = tolv(), x = coor_h(p), y = coor_v(p);
    for (mkblk *m = &curw->sel; m; m = m->next) {
        if (m->kind != MK_OBJECT || !m->g.obj || !m->g.lay || (m->g.obj->flags & CHF_LOCKED)) continue;
        chart *o = m->g.obj;
        if (o->chkind == CHK_POLYGON) {
            if (grinpolyknob(m, p)) return m;
            continue;
        }
        if (o->chkind == CHK_LINE) {
            if (grinlineknob(m, p)) return m;
            continue;
        }
        const rctg &r = m->g.lay->pix;
        // The knobs lie just outside the frame. With tolerance 3, left 100 and right 200, the side
        // columns are x 93 to 99 and 201 to 207.
        bool xl = rangep(r.left - 2 * th - 1, x, r.left - 1), xr = rangep(r.right + 1, x, r.right + 2 * th + 1);
        bool yt = rangep(r.top - 2 * tv - 1, y, r.top - 1), yb = rangep(r.bottom + 1, y, r.bottom + 2 * tv + 1);
        s32 mx = mid(r.left, r.right), my = mid(r.top, r.bottom);
        bool ym = rangep(my - tv, y, my + tv), xm = rangep(mx - th, x, mx + th);
        // Side columns pair with the top, bottom and middle rows, the middle column only with top
        // and bottom. That gives eight knobs and leaves the inside free.
        if (((xl || xr) && (yt || yb || ym)) || (xm && (yt || yb))) return m;
    }
    return nullptr;
}

// ---- Knob limits and new edges ----------------------------------------------------------

s16 nearby(s16 lo, s16 p, s16 hi) { return p < lo ? lo : p > hi ? hi : mid(lo, hi); }
s16 faraway(s16 lo, s16 p, s16 hi) { return p < lo ? hi : p > hi ? lo : mid(lo, hi); }

// Scales edge e about the fixed point base by as much as the knob moved from ref to p. With base
// 100, ref 200 and p 250, an edge at 150 goes to 175.
s16 newknob(s16 e, s16 p, s16 base, s16 ref, u16 degenerate, u16 far) {
    // A box without extent cannot be scaled, so its far edge moves with the pointer and the near
    // edge stays.
    if (degenerate) return far ? sat16(s64(e) + p - ref) : e;
    if (ref == base) return e;
    double v = double(base) + double(s32(e) - base) * double(s32(p) - base) / double(s32(ref) - base);
    // Rounds halves away from zero, so -2.5 becomes -3 just as 2.5 becomes 3.
    return sat16(s64(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)));
}

s16 grnewknobx(s16 x, s16 edge, s16 far) {
    objstate &s = gst;
    return newknob(edge, sat16(s32(x) + coor_h(s.Knob_offset)), coor_h(s.Knob_basept), coor_h(s.Knob_refpt), s.chdegenx,
                   u16(far));
}
s16 grnewknoby(s16 y, s16 edge, s16 far) {
    objstate &s = gst;
    return newknob(edge, sat16(s32(y) + coor_v(s.Knob_offset)), coor_v(s.Knob_basept), coor_v(s.Knob_refpt), s.chdegeny,
                   u16(far));
}

// Narrows the range one pointer coordinate may take, so that the scaled selection box stays on the
// sheet and no longer than longest(). *low and *high enter as the pane's range.
void limone(s16 *low, s16 *high, s16 held, s16 base, s16 ref, s16 offset, s16 sheetlo, s16 sheethi, s16 boxlo,
            s16 boxhi) {
    double lo = *low, hi = *high;
    const double L = longest();
    auto tighten = [&](double l, double h) {
        lo = std::max(lo, std::trunc(l));
        hi = std::min(hi, std::trunc(h));
    };
    if (ref == base) {
        // With no scaling on this axis, held pins the pointer where it started. Otherwise it may
        // travel up to the length limit either way.
        if (held)
            lo = hi = ref;
        else
            tighten(std::max(double(ref) - L, double(sheetlo)), std::min(double(ref) + L, double(sheethi)));
    } else {
        // d is the grabbed knob's distance from the fixed point, a and b those of the box edges.
        // An edge moves b / d pixels for each pixel of the knob, so its room is divided by that.
        // With base 100, d 100, b 200 and sheethi 500, the knob may reach 300, which puts the edge
        // at 500.
        double d = std::abs(double(ref) - base), a = std::abs(double(base) - boxlo), b = std::abs(double(boxhi) - base);
        double up = double(sheethi) - base, dn = double(base) - sheetlo;
        // The box flips when the knob passes the base, so each edge is checked against both ends
        // of the sheet. Which end applies to which side depends on where the knob started.
        if (ref < base) {
            if (b > 0) tighten(base - up * d / b, base + dn * d / b);
            if (a > 0) tighten(base - dn * d / a, base + up * d / a);
        } else {
            if (b > 0) tighten(base - dn * d / b, base + up * d / b);
            if (a > 0) tighten(base - up * d / a, base + dn * d / a);
        }
        if (a + b > 0) tighten(base - L * d / (a + b), base + L * d / (a + b));
    }
    *low = sat16(s64(lo) - offset);
    *high = sat16(s64(hi) - offset);
}

// Reads Knob_outside, Knob_basept, Knob_refpt and Knob_offset, so the start routines must set
// those first.
void Limit_Knob(s16 hheld, s16 vheld) {
    objstate &s = gst;
    s.Knob_limit = mainpane();
    rctg sheet;
    sslimrctg(&sheet);
    const rctg &b = s.Knob_outside;
    limone(&s.Knob_limit.left, &s.Knob_limit.right, hheld, coor_h(s.Knob_basept), coor_h(s.Knob_refpt),
           coor_h(s.Knob_offset), sheet.left, sheet.right, b.left, b.right);
    limone(&s.Knob_limit.top, &s.Knob_limit.bottom, vheld, coor_v(s.Knob_basept), coor_v(s.Knob_refpt),
           coor_v(s.Knob_offset), sheet.top, sheet.bottom, b.top, b.bottom);
}

void grlimknob(coor *p) {
    const rctg &l = gst.Knob_limit;
    s16 x = coor_h(*p), y = coor_v(*p);
    // Limits that contradict each other leave low above high. That axis is then not clamped, as
    // std::clamp requires an ordered pair.
    if (l.left <= l.right) x = std::clamp(x, l.left, l.right);
    if (l.top <= l.bottom) y = std::clamp(y, l.top, l.bottom);
    *p = mkcoor(x, y);
}

// ---- Resizing -------------------------------------------------------------------------

namespace {
// The pointer snapped (knob position) and clamped.
coor knobpoint(coor p) {
    objstate &s = gst;
    // The snap is meant for the knob, not the pointer, so the offset is added before and taken off
    // after. Clamping comes last, so the limits win over the cell edges.
    if (s.chflags & 1) {
        coor k = mkcoor(sat16(s32(coor_h(p)) + coor_h(s.Knob_offset)), sat16(s32(coor_v(p)) + coor_v(s.Knob_offset)));
        grconstrain(&k);
        p = mkcoor(sat16(s32(coor_h(k)) - coor_h(s.Knob_offset)), sat16(s32(coor_v(k)) - coor_v(s.Knob_offset)));
    }
    grlimknob(&p);
    return p;
}
// The last argument marks the bottom and right edges as the ones that move when the box has no
// height or width.
rctg newbox(coor p) {
    const rctg &b = gst.Knob_outside;
    return rctg{grnewknoby(coor_v(p), b.top, 0), grnewknobx(coor_h(p), b.left, 0), grnewknoby(coor_v(p), b.bottom, 1),
                grnewknobx(coor_h(p), b.right, 1)};
}
void runrelocate(rctg r, s16 mode) {
    blk b;
    u8 fr[4];
    sspix2blk(mkcoor(r.left, r.top), mkcoor(r.right, r.bottom), &b, fr);
    chrelocate(b, fr, mode);
}
}  // namespace

// Starts a resize: the start fills the Knob_ fields of gst, grmoveknob redraws the outline from
// them, and chknobup erases it and issues the command. The whole selection is scaled about the
// knob opposite the grabbed one on object m. Returns 1, with no outline drawn, if the selection
// has no usable extent.
s16 grstartknobbing(coor p, mkblk *m) {
    objstate &s = gst;
    if (!grextent(&curw->sel, &s.Knob_outside, 0)) return 1;
    const rctg &r = m->g.lay->pix;
    s16 x = coor_h(p), y = coor_v(p);
    s.Knob_refpt = mkcoor(nearby(r.left, x, r.right), nearby(r.top, y, r.bottom));
    s.Knob_basept = mkcoor(faraway(r.left, x, r.right), faraway(r.top, y, r.bottom));
    s.Knob_offset = mkcoor(s16(coor_h(s.Knob_refpt) - x), s16(coor_v(s.Knob_refpt) - y));
    s.chdegenx = r.left == r.right;
    s.chdegeny = r.top == r.bottom;
    RubberRect(&s.Knob_outside);
    const rctg &b = s.Knob_outside;
    // An axis whose knob is in the middle stays fixed, unless the object spans the whole selection
    // on it and is at most 3 pixels wide. Such a thin box can then still be widened.
    s16 hheld = !(r.left == b.left && r.right == b.right && r.right - r.left <= 3);
    s16 vheld = !(r.top == b.top && r.bottom == b.bottom && r.bottom - r.top <= 3);
    Limit_Knob(hheld, vheld);
    return 2;
}

void grmoveknob(coor p, s16) {
    rctg r = newbox(knobpoint(p));
    RubberRect(&r);
}

void chknobup(coor p) {
    // The outline goes first, before the command can change the window beneath it. Flag 0x10 ends
    // the gesture without a command.
    RectOffen();
    if (gst.chflags & 0x10) return;
    runrelocate(newbox(knobpoint(p)), 0);
}

// Carries out the change as command text given to sscommand instead of touching the objects
// itself. The reference is written in the sheet's own style, and ref is a string with its length
// in byte 0.
void chrelocate(blk b, u8 *fr, s16 mode) {
    if (!curw || !curw->ws) return;
    uchar ref[LSTR_BUF];
    ssmakeblk(ref, b.r1, u16(b.r2), b.c1, b.c2, 0, s16(curw->ws->refstyle));
    char place[LSTR_BUF], line[2 * LSTR_BUF];
    std::string r(reinterpret_cast<char *>(ref + 1), ref[0]);
    char form[LSTR_BUF + 1], words[LSTR_BUF + 1];
    // The message takes the fractions as top, left, bottom, right, while fr holds top, bottom,
    // left, right; hence the indexes 0, 2, 1, 3.
    VX_sprintf(place, cbufmess(TXT_PLACE, form), r.c_str(), s32(fr[0]), s32(fr[2]), s32(fr[1]), s32(fr[3]));
    VX_sprintf(line, "%s%s", cbufmess(u16(TXT_RESIZE + mode), words), place);
    sscommand(line);
}

// ---- Line ends ------------------------------------------------------------------------------

void chfixlinecorner(s16 flags, rctg *r) {
    if (flags & 1) std::swap(r->left, r->right);
    if (flags & 2) std::swap(r->top, r->bottom);
}

s16 chstartlineknobbing(coor p, mkblk *m) {
    objstate &s = gst;
    if (!grextent(&curw->sel, &s.Knob_outside, 0)) return 1;
    rctg r = m->g.lay->pix;
    u16 flags = m->g.obj->k.chline.flags;
    chfixlinecorner(s16(flags), &r);  // (left, top) the start, (right, bottom) the end
    coor st = mkcoor(r.left, r.top), en = mkcoor(r.right, r.bottom);
    auto dist = [&](coor c) { return std::abs(s32(coor_h(c)) - coor_h(p)) + std::abs(s32(coor_v(c)) - coor_v(p)); };
    // The end nearer to the pointer is grabbed, and a tie goes to the line's end.
    bool end = dist(en) <= dist(st);
    s.Knob_refpt = end ? en : st;
    s.Knob_basept = end ? st : en;
    // Records the box corner of the grabbed end: bit 1 for right, bit 2 for bottom. With flags 0
    // the start is at the top left, giving 0, and the end at the bottom right, giving 3.
    s.linecorner = end ? u16(flags ^ 3) : flags;
    s.chdegenx = coor_h(st) == coor_h(en);
    s.chdegeny = coor_v(st) == coor_v(en);
    s.Knob_offset = 0;
    RubrLnRaw(s.Knob_basept);
    RubrLnMv(p, 0);
    const rctg &b = s.Knob_outside;
    s16 lo = std::min(coor_h(st), coor_h(en)), hi = std::max(coor_h(st), coor_h(en));
    // Matters for an upright line, where both ends share x: it may lean sideways only if it spans
    // the whole selection in width.
    s16 hheld = !(lo == b.left && hi == b.right);
    lo = std::min(coor_v(st), coor_v(en));
    hi = std::max(coor_v(st), coor_v(en));
    s16 vheld = !(lo == b.top && hi == b.bottom);
    Limit_Knob(hheld, vheld);
    return 12;
}

void chknoblineup(coor p) {
    objstate &s = gst;
    RubrLnEnd();
    if (s.chflags & 0x10) return;
    p = knobpoint(p);
    const rctg &b = s.Knob_outside;
    u16 c = s.linecorner;
    // On an axis where the line has no extent, the corner bits choose the edge that follows the
    // pointer; the opposite edge stays.
    rctg r{grnewknoby(coor_v(p), b.top, !(c & 2)), grnewknobx(coor_h(p), b.left, !(c & 1)),
           grnewknoby(coor_v(p), b.bottom, (c & 2) != 0), grnewknobx(coor_h(p), b.right, (c & 1) != 0)};
    runrelocate(r, 0);
}

// ---- Polygon points -----------------------------------------------------------------------

s16 chstartplyknobbing(grlay *l) {
    objstate &s = gst;
    chart *o = l->obj;
    s.curPly = o;
    s.curPlyRect = l->pix;
    s16 n = o->k.chpoly.npoints;
    bool closed = o->k.chpoly.flags & 1;
    s16 k = s.curPlyKnob;
    // Bits 1 and 2 mark the first and last point of an open polygon, 4 a smooth one, 8 fewer than
    // four points.
    s.curPlyMode = u16((!closed && k == 0 ? 1 : 0) | (!closed && k == n - 1 ? 2 : 0) |
                       ((o->k.chpoly.flags & 2) ? 4 : 0) | (n < 4 ? 8 : 0));
    for (int j = -3; j <= 3; j++) {
        s32 i = k + j;
        if (closed)
            i = ((i % n) + n) % n;
        else
            i = std::clamp<s32>(i, 0, n - 1);
        s.RubSpln[j + 3] = plypoint(o, l->pix, s16(i));
    }
    const rctg &r = l->pix;
    s32 lh = plylong(curw->w.port.zdpix) - 1, lv = plylong(curw->w.port.zdpiy) - 1;
    // Keeps the polygon within the length limit on both axes. With top 100, bottom 300 and lv
    // 1000, y may run from -700 to 1100.
    s.Knob_limit = rctg{sat16(s32(r.bottom) - lv), sat16(s32(r.right) - lh), sat16(s32(r.top) + lv),
                        sat16(s32(r.left) + lh)};
    plyrubber();
    s.rubSpon = 1;
    return 11;
}

void rubrSpline(coor p) {
    objstate &s = gst;
    coor q = mkcoor(sat16(s32(coor_h(p)) + coor_h(s.offrubSpln)), sat16(s32(coor_v(p)) + coor_v(s.offrubSpln)));
    if (s.chflags & 1) grconstrain(&q);
    grlimknob(&q);
    if (s.rubSpon && q == s.RubSpln[3]) return;
    // The old curve must be erased before slot 3 changes, because erasing inverts the same points
    // again. An unmoved point returns above, which saves a redraw.
    if (s.rubSpon) plyrubber();
    s.RubSpln[3] = q;
    plyrubber();
    s.rubSpon = 1;
}

void offrubrspline() {
    if (gst.rubSpon) plyrubber();
    gst.rubSpon = 0;
}

void RubrPnobUp(coor p) {
    objstate &s = gst;
    // Takes in the final pointer position, so RubSpln[3] holds the snapped and clamped point used
    // below.
    rubrSpline(p);
    offrubrspline();
    chart *o = s.curPly;
    s.curPly = nullptr;
    if ((s.chflags & 0x10) || !o || !curw || !curw->ws) return;
    // a script may have deleted the polygon during the drag
    bool listed = false;
    for (chart *c = curw->ws->objs; c && !listed; c = c->next) listed = c == o;
    // The index check also ensures at least one point, which px[0] below relies on.
    if (!listed || s.curPlyKnob >= o->k.chpoly.npoints) return;
    const rctg &old = s.curPlyRect;
    s16 n = o->k.chpoly.npoints;
    coor moved = s.RubSpln[3];
    std::vector<coor> px(size_t(std::max<s16>(n, 0)));
    // All points go to pixels in the old rectangle, because the moved point can change the
    // bounding box and with it the meaning of every relative coordinate.
    for (s16 i = 0; i < n; i++) px[size_t(i)] = i == s.curPlyKnob ? moved : plypoint(o, old, i);
    rctg nb{coor_v(px[0]), coor_h(px[0]), coor_v(px[0]), coor_h(px[0])};
    for (coor c : px) {
        nb.left = std::min(nb.left, coor_h(c));
        nb.right = std::max(nb.right, coor_h(c));
        nb.top = std::min(nb.top, coor_v(c));
        nb.bottom = std::max(nb.bottom, coor_v(c));
    }
    invalcharts(0);
    // If the box is unchanged only the moved point is rewritten, which spares the others a
    // rounding trip through pixels.
    for (s16 i = 0; i < n; i++)
        if (i == s.curPlyKnob || !(nb.left == old.left && nb.right == old.right && nb.top == old.top && nb.bottom == old.bottom))
            o->k.chpoly.points[i] = mkcoor(chpix2rel(nb.left, nb.right, coor_h(px[size_t(i)])),
                                           chpix2rel(nb.top, nb.bottom, coor_v(px[size_t(i)])));
    blk b;
    u8 fr[4];
    sspix2blk(mkcoor(nb.left, nb.top), mkcoor(nb.right, nb.bottom), &b, fr);
    setanchor(o, b, fr);
    plychanged();
}

u16 chdelpolyknob(grlay *l) {
    chart *o = l->obj;
    s16 n = o->k.chpoly.npoints;
    if (n <= 3) {  // a polygon keeps at least three points
        error(ERR_POLYFEW);
        return 0;
    }
    // Allocated before anything is touched, so a failure leaves the polygon whole. curPlyKnob must
    // be a valid index, as the copy has room for n - 1 points.
    coor *pts = static_cast<coor *>(erralloc(u32(n - 1) * sizeof(coor)));
    if (!pts) return 0;
    invalcharts(0);
    for (s16 i = 0, j = 0; i < n; i++)
        if (i != gst.curPlyKnob) pts[j++] = o->k.chpoly.points[i];
    vxfree(o->k.chpoly.points);
    o->k.chpoly.points = pts;
    o->k.chpoly.npoints = s16(n - 1);
    plychanged();
    return 1;
}

// Inserts a point, given in relative coordinates, behind index after: with 3 points and after 1
// the order is 0, 1, new, 2. The loop runs to n inclusive so that after n - 1 appends. Redrawing
// is left to the caller.
u16 chaddpt(chart *o, s16 h, s16 v, s16 after) {
    s16 n = o->k.chpoly.npoints;
    coor *pts = static_cast<coor *>(erralloc(u32(n + 1) * sizeof(coor)));
    if (!pts) return 0;
    for (s32 i = 0, j = 0; i <= n; i++) {
        if (i == after + 1) pts[j++] = mkcoor(h, v);
        if (i < n) pts[j++] = o->k.chpoly.points[i];
    }
    vxfree(o->k.chpoly.points);
    o->k.chpoly.points = pts;
    o->k.chpoly.npoints = s16(n + 1);
    return 1;
}

u16 chaddplypt(coor p, grlay *l) {
    chart *o = l->obj;
    s16 n = o->k.chpoly.npoints;
    if (n < 2) return 1;
    bool closed = o->k.chpoly.flags & 1, smooth = o->k.chpoly.flags & 2;
    auto at = [&](s32 i) {
        i = closed ? ((i % n) + n) % n : std::clamp<s32>(i, 0, n - 1);
        return plypoint(o, l->pix, s16(i));
    };
    // A closed polygon has one more segment, from the last point back to the first; a point added
    // there is appended.
    s32 last = n - 1 + (closed ? 1 : 0);
    for (s32 i = 0; i < last; i++) {
        bool hit;
        if (smooth) {
            // The curve piece for segment i is shaped by one more point on either side of it.
            coor ring[4] = {at(i - 1), at(i), at(i + 1), at(i + 2)};
            hit = chonseg(ring, p);
        } else {
            hit = chonline(at(i), at(i + 1), p);
        }
        if (!hit) continue;
        invalcharts(0);
        if (!chaddpt(o, chpix2rel(l->pix.left, l->pix.right, coor_h(p)), chpix2rel(l->pix.top, l->pix.bottom, coor_v(p)),
                     s16(i)))
            return 1;
        plychanged();
        return 1;
    }
    return 1;
}

// ---- Outlines ------------------------------------------------------------------------------

u16 RubberRect(rctg *r) {
    objstate &s = gst;
    rctg n = normal(*r);
    if (s.rubon && n.left == s.rubber.left && n.right == s.rubber.right && n.top == s.rubber.top &&
        n.bottom == s.rubber.bottom)
        return 1;
    if (s.rubon) invertframe(s.rubber);
    s.rubber = n;
    invertframe(n);
    s.rubon = 1;
    return 1;
}

u16 RectOffen() {
    objstate &s = gst;
    if (s.rubon) invertframe(s.rubber);
    s.rubon = 0;
    return 1;
}

// Begins dragging a box of fixed size. RigRef holds the top left corner relative to the grab
// point, so MoveRig can place the box from the pointer alone. The outline is the one RubberRect
// keeps, so RectOffen erases it.
void RigidRect(coor tl, coor br, coor grab) {
    objstate &s = gst;
    s.RigBox = rctg{coor_v(tl), coor_h(tl), coor_v(br), coor_h(br)};
    s.RigSiz = mkcoor(s16(coor_h(br) - coor_h(tl)), s16(coor_v(br) - coor_v(tl)));
    s.RigRef = mkcoor(s16(coor_h(tl) - coor_h(grab)), s16(coor_v(tl) - coor_v(grab)));
    s.RigStart = grab;
    RubberRect(&s.RigBox);
    s.rigon = 1;
}

void MoveRig(coor p) {
    objstate &s = gst;
    s16 l = sat16(s32(coor_h(p)) + coor_h(s.RigRef)), t = sat16(s32(coor_v(p)) + coor_v(s.RigRef));
    s.RigBox = rctg{t, l, sat16(s32(t) + coor_v(s.RigSiz)), sat16(s32(l) + coor_h(s.RigSiz))};
    RubberRect(&s.RigBox);
}
