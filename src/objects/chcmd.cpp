// The object command: adding objects, ids and names, transforms, arc
// angles, polygon and arrow options, field classes, order, groups and locks
// of the selected objects.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "engine/sheet.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "script/decode.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

// Carries out the object command. chcmd reads a sub-code and, for some sub-codes, an operand byte,
// then hands the moving argument pointer to a routine that reads the rest. The routines share the
// current window curw, its selection list, whose entries point at objects, and the worksheet's
// linked list objs, whose head is the front. Changes to place or order are bracketed by
// invalcharts(0) before and a new layout after. Because selection entries and layouts hold plain
// pointers, entries must be dropped before their object is freed.
enum { ERR_POLYMANY = 1117, ERR_POLYFEW = 1118, ERR_PLACEMENT = 1119, ERR_OBJKIND = 1122, MAXPOLY = 101 };

// The unlocked objects named by object entries of the current window's
// selection, each once, in selection order; with parts, the objects of
// chart-part entries too.
std::vector<chart *> selected(bool parts, bool withlocked = false) {
    // The pointers are gathered up front, so a caller may relink objects or drop selection entries
    // while it walks the result. Without a window the result is empty.
    std::vector<chart *> v;
    if (!curw) return v;
    for (mkblk *m = &curw->sel; m; m = m->next) {
        if (!(m->kind == MK_OBJECT || (parts && m->kind == MK_CHARTPART)) || !m->g.obj) continue;
        chart *o = m->g.obj;
        if ((o->flags & CHF_LOCKED) && !withlocked) continue;
        // An object named by two entries goes in once; otherwise transform would move and mirror
        // it twice.
        if (std::find(v.begin(), v.end(), o) == v.end()) v.push_back(o);
    }
    return v;
}

// A placement's first cell and fraction: a point.
struct point {
    s16 row, col;
    // Fractions of the way into that row and column.
    u8 rfr, cfr;
};
// Reads a whole placement and keeps its first corner. The four fractions come in the order top,
// bottom, left, right, as everywhere in these routines, so e[0] belongs to r1 and e[2] to c1.
u16 readpoint(u8 **p, point *out) {
    blk b;
    u8 e[4];
    if (!clipfblk(p, &b, e)) return 0;
    *out = point{b.r1, b.c1, e[0], e[2]};
    return 1;
}

// A line is stored as a box plus two bits that tell which corner it starts from: 1 when the start
// lies right of the end, 2 when it lies below. From row 5, column 2 to row 3, column 4 gives rows
// 3..5, columns 2..4 and flags 2.
u16 addline(u8 *p) {
    point a, b;
    if (!readpoint(&p, &a) || !readpoint(&p, &b)) return 0;
    bool rowsafter = rcgt(a.row, a.rfr, b.row, b.rfr), colsafter = rcgt(a.col, a.cfr, b.col, b.cfr);
    const point &top = rowsafter ? b : a, &bottom = rowsafter ? a : b;
    const point &left = colsafter ? b : a, &right = colsafter ? a : b;
    blk box{top.row, bottom.row, left.col, right.col};
    u8 fr[4] = {top.rfr, bottom.rfr, left.cfr, right.cfr};
    if (!ssblksizeok(&box, fr)) return 0;
    chart src{};
    src.k.chline.flags = u16((colsafter ? 1 : 0) | (rowsafter ? 2 : 0));
    return chcreate(&box, fr, CHK_LINE, &src, 0);
}

// Adds a quarter ellipse. Angles are in tenths of a degree, and the centre is a corner of the box
// on a scale of 0..16383: quarter 2 runs from 90 to 180 degrees around the bottom right corner.
u16 addarc(u8 *p) {
    blk b;
    u8 fr[4];
    s16 quarter;
    if (!clipfblk(&p, &b, fr) || !clipshort(&p, &quarter)) return 0;
    static const struct {
        s16 h, v, start;
    } quarters[4] = {{0, 16383, 0}, {16383, 16383, 900}, {16383, 0, 1800}, {0, 0, 2700}};
    // The number comes from the command bytes, so it is tested before it indexes the table.
    if (quarter < 1 || quarter > 4) return 0;
    if (!ssblksizeok(&b, fr)) return 0;
    chart src{};
    src.k.charc.centre = mkcoor(quarters[quarter - 1].h, quarters[quarter - 1].v);
    src.k.charc.start = u16(quarters[quarter - 1].start);
    src.k.charc.extent = 900;
    return chcreate(&b, fr, CHK_ARC, &src, 0);
}

// Twips from the window's origin in 32 bits, so that points far from the
// view keep their places.
s32 coltwips(s16 col, u8 fr) { return ssd2t(curw ? curw->w.port.zdpix : 100, sscol2pix(col, fr, 0)); }
s32 rowtwips(s16 row, u8 fr) { return ssd2t(curw ? curw->w.port.zdpiy : 100, ssrow2pix(row, fr, 0)); }
// Twips are 1440 to the inch. Integer division truncates toward zero, so half the divisor is added
// with the sign of t to round to the nearest pixel: at 100 dpi, -1000 twips give -100720 / 1440 =
// -69. The product is formed in 64 bits so that it cannot overflow.
s32 twips2pix(s16 dpi, s32 t) {
    if (dpi <= 0) return 0;
    s64 h = 720;
    return s32(t >= 0 ? (s64(t) * dpi + h) / 1440 : (s64(t) * dpi - h) / 1440);
}

// The bytes are a flag byte, then a non-zero marker and a placement for each point, then a zero
// marker. The points' extremes become the anchor box, and each point is stored relative to that
// box.
u16 addpoly(u8 *p) {
    u8 flags, marker;
    if (!clipraw(&p, &flags)) return 0;
    std::vector<point> pts;
    for (;;) {
        if (!clipraw(&p, &marker)) return 0;
        if (!marker) break;
        point q;
        if (!readpoint(&p, &q)) return 0;
        // Tested before the point is added: 101 points are accepted, and the next one refuses the
        // whole polygon.
        if (pts.size() >= MAXPOLY) {
            error(ERR_POLYMANY);
            return 0;
        }
        pts.push_back(q);
    }
    if (pts.size() < 2) {
        error(ERR_POLYFEW);
        return 0;
    }
    std::vector<s32> xs, ys;
    for (auto &q : pts) {
        xs.push_back(coltwips(q.col, q.cfr));
        ys.push_back(rowtwips(q.row, q.rfr));
    }
    s32 x0 = *std::min_element(xs.begin(), xs.end()), x1 = *std::max_element(xs.begin(), xs.end());
    s32 y0 = *std::min_element(ys.begin(), ys.end()), y1 = *std::max_element(ys.begin(), ys.end());
    // Maps lo..hi onto 0..16383. With extremes 100 and 300, the value 150 gives 4095. A polygon
    // that is flat on this axis gets 0, which also avoids a division by zero.
    auto rel = [](s32 v, s32 lo, s32 hi) -> s16 {
        if (hi == lo) return 0;
        double r = double(v - lo) * 16383.0 / double(hi - lo);
        return s16(std::clamp(r, 0.0, 16383.0));
    };
    // The list belongs to this routine until chcreate has it, so every exit after this point has
    // to release what was not taken over.
    coor *list = static_cast<coor *>(erralloc(u32(pts.size() * sizeof(coor))));
    if (!list) return 0;
    for (size_t i = 0; i < pts.size(); i++) list[i] = mkcoor(rel(xs[i], x0, x1), rel(ys[i], y0, y1));
    s16 dh = curw ? curw->w.port.zdpix : 100, dv = curw ? curw->w.port.zdpiy : 100;
    blk b;
    u8 fr[4];
    sspix2col(twips2pix(dh, x0), &b.c1, &fr[2]);
    sspix2col(twips2pix(dh, x1), &b.c2, &fr[3]);
    sspix2row(twips2pix(dv, y0), &b.r1, &fr[0]);
    sspix2row(twips2pix(dv, y1), &b.r2, &fr[1]);
    chfixcblk(&b, fr);
    if (!ssblksizeok(&b, fr)) {
        vxfree(list);
        return 0;
    }
    chart src{};
    src.k.chpoly.flags = flags;
    src.k.chpoly.npoints = s16(pts.size());
    src.k.chpoly.points = list;
    u16 ok = chcreate(&b, fr, CHK_POLYGON, &src, 0);
    if_free(&src.k.chpoly.points);  // not taken over
    return ok;
}

// Closes what callers open with invalcharts(0): the layout is rebuilt first, so that the second
// invalidation works with the new one.
void relayout() {
    if (!curw) return;
    ssgrlayout(curw->ws);
    invalcharts(1);
}

// Takes o out of the worksheet's list; 1 when it was there.
u16 unlink(wsrec *ws, chart *o) {
    // Walks the addresses of the links, so taking out the head needs no special case.
    for (chart **pp = &ws->objs; *pp; pp = &(*pp)->next)
        if (*pp == o) {
            *pp = o->next;
            // Cleared so that the object does not drag its old successors into the next list it
            // joins.
            o->next = nullptr;
            return 1;
        }
    return 0;
}

// Takes the selected objects out and puts them back as one run in selection order. With the list A
// B C D and the selection D, B, the front gives D B A C and the back A C D B. Needs a current
// window.
void order(u8 front) {
    wsrec *ws = curw->ws;
    invalcharts(0);
    std::vector<chart *> run;
    for (chart *o : selected(true))
        if (unlink(ws, o)) run.push_back(o);
    if (run.empty()) return;
    for (size_t i = 0; i + 1 < run.size(); i++) run[i]->next = run[i + 1];
    if (front) {
        run.back()->next = ws->objs;
        ws->objs = run.front();
    } else {
        // The end is sought after the run has left the list, so it cannot be an object of the run
        // itself.
        chart **tail = &ws->objs;
        while (*tail) tail = &(*tail)->next;
        *tail = run.front();
        run.back()->next = nullptr;
    }
    relayout();
}

// Walks the entries directly because selected() passes over locked objects, which are the very
// ones to unlock. Locking marks the object alone, while unlocking also reaches the members of a
// group.
void lock(u8 on) {
    for (mkblk *m = &curw->sel; m; m = m->next) {
        if (m->kind != MK_OBJECT || !m->g.obj) continue;
        if (on)
            m->g.obj->flags |= CHF_LOCKED;
        else
            chunlock(m->g.obj);
        if (m->g.lay) {
            SSetPort(&curw->w);
            grsomeknobs(m->g.lay, 1);
        }
    }
}

// Removes every object or chart-part entry of w's selection naming obj
// (any object when obj is null).
void dropentries(sswin *w, chart *obj) {
    // The loop has no step of its own: mbgoway may free m, and returns the entry to look at next.
    // For the first entry that can be the same address with new contents.
    for (mkblk *m = &w->sel; m;) {
        if (mk_is_object(m) && (!obj || m->g.obj == obj)) {
            mkblk *n = mbgoway(w, m);
            m = n;
        } else {
            m = m->next;
        }
    }
}

// ---- Transform ---------------------------------------------------------------

void mirrorh(chart *o) {
    // Angles are in tenths of a degree. A mirrored start is 180 degrees minus the old one, with a
    // full turn added from 1800 up so that it stays positive: 300 becomes 1500, and 2700 stays
    // 2700.
    switch (o->chkind) {
    case CHK_ARC: {
        s32 a = s16(o->k.charc.start);
        o->k.charc.start = u16(a < 1800 ? 1800 - a : 5400 - a);
        // The sweep turns the other way. The field is unsigned but read back as s16, so 900
        // becomes 64636, which stands for -900.
        o->k.charc.extent = u16(-s16(o->k.charc.extent));
        o->k.charc.centre = mkcoor(s16(16383 - coor_h(o->k.charc.centre)), coor_v(o->k.charc.centre));
        break;
    }
    case CHK_LINE: o->k.chline.flags ^= 1; break;
    case CHK_POLYGON:
        for (s16 i = 0; i < o->k.chpoly.npoints; i++) {
            // Points are relative to the box, so they can be mirrored without knowing where it
            // lies.
            coor &c = o->k.chpoly.points[i];
            c = mkcoor(s16(16383 - coor_h(c)), coor_v(c));
        }
        break;
    default: break;
    }
}
void mirrorv(chart *o) {
    switch (o->chkind) {
    case CHK_ARC:
        // Mirrored top to bottom, an angle becomes a full turn minus itself: 300 becomes 3300.
        o->k.charc.start = u16(3600 - s16(o->k.charc.start));
        o->k.charc.extent = u16(-s16(o->k.charc.extent));
        o->k.charc.centre = mkcoor(coor_h(o->k.charc.centre), s16(16383 - coor_v(o->k.charc.centre)));
        break;
    case CHK_LINE: o->k.chline.flags ^= 2; break;
    case CHK_POLYGON:
        for (s16 i = 0; i < o->k.chpoly.npoints; i++) {
            coor &c = o->k.chpoly.points[i];
            c = mkcoor(coor_h(c), s16(16383 - coor_v(c)));
        }
        break;
    default: break;
    }
}

// New edges lo, hi of one axis of an object.
void mapedges(u8 mode, s16 &lo, s16 &hi, s16 srclo, s16 srchi, s16 dstlo, s16 dsthi, double scale, double origin) {
    // Mode 0 scales; any other mode moves each edge as far as the selection's own edge moves.
    // Going from 100..200 to 100..300, an object at 120..150 becomes 140..200 in mode 0 and
    // 120..250 otherwise. An object that spans the whole source takes the second path in mode 0
    // too, and so lands exactly on the target without rounding.
    if (mode == 0 && (lo != srclo || hi != srchi)) {
        lo = distort(scale, origin, lo);
        hi = distort(scale, origin, hi);
    } else {
        lo = sat16(s32(lo) + dstlo - srclo);
        hi = sat16(s32(hi) + dsthi - srchi);
    }
}

// Fits the selection's extent into the placement read from p. Each unlocked object is measured in
// pixels, mapped by mapedges on both axes, and turned back into cells and fractions.
u16 transform(u8 mode, u8 *p) {
    blk tb;
    u8 tf[4];
    if (!clipfblk(&p, &tb, tf)) return 0;
    rctg src, dst;
    double xs, ys, xo, yo;
    // With nothing to measure there is nothing to move, and the command still counts as done.
    if (!xform_matrix(&tb, tf, &src, &dst, &xs, &ys, &xo, &yo)) return 1;
    invalcharts(0);
    for (chart *o : selected(false)) {
        rctg r;
        grfindchart(o, &r);
        s16 l = r.left, rt = r.right, t = r.top, b = r.bottom;
        mapedges(mode, l, rt, src.left, src.right, dst.left, dst.right, xs, xo);
        mapedges(mode, t, b, src.top, src.bottom, dst.top, dst.bottom, ys, yo);
        u8 fr[4];
        blk a;
        // Edges that have crossed mean the axis was turned over. The anchor must run from low to
        // high, so the edges are stored swapped and the contents mirrored instead.
        if (rt < l) {
            sspix2col(rt, &a.c1, &fr[2]);
            sspix2col(l, &a.c2, &fr[3]);
            mirrorh(o);
        } else {
            sspix2col(l, &a.c1, &fr[2]);
            sspix2col(rt, &a.c2, &fr[3]);
        }
        if (b < t) {
            sspix2row(b, &a.r1, &fr[0]);
            sspix2row(t, &a.r2, &fr[1]);
            mirrorv(o);
        } else {
            sspix2row(t, &a.r1, &fr[0]);
            sspix2row(b, &a.r2, &fr[1]);
        }
        // A line without width or height has no direction on that axis. Its bit is cleared, as in
        // addline, which sets a bit only when the start lies after the end.
        if (o->chkind == CHK_LINE) {
            if (rt == l) o->k.chline.flags &= u16(~1);
            if (b == t) o->k.chline.flags &= u16(~2);
        }
        chfixcblk(&a, fr);
        o->anchor = a;
        o->topfrac = fr[0];
        o->bottomfrac = fr[1];
        o->leftfrac = fr[2];
        o->rightfrac = fr[3];
    }
    relayout();
    return 1;
}

// ---- Arc angles ------------------------------------------------------------------

u16 angles(u8 *p) {
    // Both numbers, in whole degrees, are read before any arc changes, so short input leaves them
    // all as they were.
    s16 start, extent;
    if (!clipshort(&p, &start) || !clipshort(&p, &extent)) return 0;
    invalcharts(0);
    for (chart *o : selected(false))
        if (o->chkind == CHK_ARC) chchangeangles(o, start, extent);
    relayout();
    return 1;
}

// ---- Field class -------------------------------------------------------------------

u16 fieldclass(u8 on) {
    bool changed = false;
    for (chart *o : selected(false)) {
        if (o->chkind != CHK_CONTROL || !o->k.control || o->k.control->ctkind != CT_FIELD) continue;
        u16 &fw = o->k.control->k.field.fieldword;
        u16 nw = on ? u16(fw | 0x100) : u16(fw & ~0x100);
        if (nw != fw) changed = true;
        fw = nw;
    }
    // The layout is redone only when a bit really changed and the view has one of these two flags
    // set.
    if (changed && (u16(curw->view[12]) & (VF_NOFIELDS | VF_NOFORMULAFIELDS))) {
        invalcharts(0);
        ssgrlayout(curw->ws);
        invalcharts(0);
    }
    return 1;
}

}  // namespace

// ---- Public pieces of the commands -----------------------------------------------------

u16 xform_matrix(blk *target, u8 *fr, rctg *src, rctg *dst, double *xs, double *ys, double *xo, double *yo) {
    // The target's pixel rectangle goes to dst before the selection is measured, so dst is filled
    // even when the result is 0; the scales and origins are not.
    s32 t = ssrow2pix(target->r1, fr[0], 0), b = ssrow2pix(target->r2, fr[1], 0);
    s32 l = sscol2pix(target->c1, fr[2], 0), r = sscol2pix(target->c2, fr[3], 0);
    *dst = rctg{sat16(t), sat16(l), sat16(b), sat16(r)};
    if (!curw || !grextent(&curw->sel, src, 0)) return 0;
    // Finds the scale and the point that stays in place under it. From 100..200 to 150..350 the
    // scale is 2 and the origin (350 - 400) / (1 - 2) = 50; distort then takes 100 to 150. An axis
    // without extent cannot be scaled and is given scale 1 and origin 0.
    auto axis = [](s16 slo, s16 shi, s16 dlo, s16 dhi, double *scale, double *origin) {
        if (shi == slo) {
            *scale = 1;
            *origin = 0;
            return;
        }
        *scale = double(s32(dhi) - dlo) / double(s32(shi) - slo);
        // At scale 1 no point stays in place and the formula below would divide by zero, so origin
        // carries the shift instead. distort makes the same distinction.
        if (*scale == 1.0)
            *origin = double(s32(dhi) - shi);  // the shift
        else
            *origin = (double(dhi) - double(shi) * *scale) / (1.0 - *scale);
    };
    axis(src->left, src->right, dst->left, dst->right, xs, xo);
    axis(src->top, src->bottom, dst->top, dst->bottom, ys, yo);
    return 1;
}

s16 distort(double scale, double origin, s16 x) {
    double v = scale == 1.0 ? double(x) + origin : (double(x) - origin) * scale + origin + 0.5;
    // A NaN is unequal to itself and gives 0. The clamp then brings infinite and huge values into
    // range, since casting them to an integer would be undefined.
    if (!(v == v)) return 0;
    return sat16(s64(std::clamp(v, -1e9, 1e9)));
}

// Angles are in tenths of a degree, and y grows downward. The box starts from the centre and the
// two ends of the arc, and the tests below widen it. For a circle in 0..100 and a sweep from 0 to
// 900 the ends are (100,50) and (50,0), so the box is 50..100 across and 0..50 down.
rctg chfindextent(const rctg &ell, s32 s, s32 e, coor *centre) {
    s32 cx = (s32(ell.left) + ell.right) / 2, cy = (s32(ell.top) + ell.bottom) / 2;
    s32 rx = (s32(ell.right) - ell.left) / 2, ry = (s32(ell.bottom) - ell.top) / 2;
    auto endpt = [&](s32 tenths, s32 *x, s32 *y) {
        s32 deg = tenths / 10;
        *x = cx + cvt(icos(deg), rx, 16384);
        *y = cy - cvt(isin(deg), ry, 16384);
    };
    s32 x1, y1, x2, y2;
    endpt(s, &x1, &y1);
    endpt(e, &x2, &y2);
    s32 top = std::min({cy, y1, y2}), bottom = std::max({cy, y1, y2});
    s32 left = std::min({cx, x1, x2}), right = std::max({cx, x1, x2});
    // The end may lie below the start or beyond a full turn, so one direction has several values:
    // the top is reached at 900, at 4500 and at -2700. The last pair of conditions catches a
    // backward sweep across 900.
    if ((s <= 899 && e >= 900) || e < -2699 || e > 4499 || (s >= 901 && e < 901)) top = cy - ry;
    if ((s <= 2699 && e >= 2700) || e < -899 || e > 6299 || (s >= 2701 && e < 2701)) bottom = cy + ry;
    if ((s <= 1799 && e >= 1800) || e < -1799 || e >= 5400 || (s >= 1801 && e < 1801)) left = cx - rx;
    if (e < -3599 || e >= 3600) right = cx + rx;
    *centre = mkcoor(sat16(cx), sat16(cy));
    return rctg{sat16(top), sat16(left), sat16(bottom), sat16(right)};
}

// Keeps the ellipse that the arc is part of and computes a new box for the new sweep. Takes whole
// degrees and stores tenths: a start of -90 becomes 270 and is kept as 2700.
u16 chchangeangles(chart *arc, s16 start, s16 extent) {
    if (!arc || arc->chkind != CHK_ARC) return 0;
    chart keep{};  // the record is only as long as its kind
    memcpy(&keep, arc, chsize(CHK_ARC));
    // the start modulo 360 and the extent within a turn, so tenths stay in 16 bits
    s32 st = ((s32(start) % 360) + 360) % 360, ex = std::clamp<s32>(extent, -360, 360);
    rctg r, ell;
    grfindchart(arc, &r);
    charc2ellipse(arc, &r, &ell);
    coor c;
    rctg box = chfindextent(ell, st * 10, (st + ex) * 10, &c);
    blk a;
    u8 fr[4];
    // Joined with & and not &&, so that all four conversions run and fill in a and fr.
    u16 ok = sspix2col(box.left, &a.c1, &fr[2]) & sspix2col(box.right, &a.c2, &fr[3]) &
             sspix2row(box.top, &a.r1, &fr[0]) & sspix2row(box.bottom, &a.r2, &fr[1]);
    if (!ok) {
        memcpy(arc, &keep, chsize(CHK_ARC));
        return 0;
    }
    // The centre is stored relative to the new box. A sweep from 0 to 90 degrees has it at the
    // bottom left, which gives (0, 16383), the same as the first quarter in addarc.
    s16 h = s16(std::clamp<s32>(cvt(coor_h(c) - box.left, 16383, s32(box.right) - box.left), 0, 16383));
    s16 v = s16(std::clamp<s32>(cvt(coor_v(c) - box.top, 16383, s32(box.bottom) - box.top), 0, 16383));
    // A box without width or height has no scale to place the centre on, so 0 is used.
    if (box.right == box.left) h = 0;
    if (box.bottom == box.top) v = 0;
    chfixcblk(&a, fr);
    arc->anchor = a;
    arc->topfrac = fr[0];
    arc->bottomfrac = fr[1];
    arc->leftfrac = fr[2];
    arc->rightfrac = fr[3];
    arc->k.charc.centre = mkcoor(h, v);
    arc->k.charc.start = u16(st * 10);
    arc->k.charc.extent = u16(s16(ex * 10));
    return 1;
}

// ---- Order, groups and locks ----------------------------------------------------------

void chtofront() { order(1); }
void chtoback() { order(0); }

// Recurses, so members of groups inside the group are unlocked too.
void chunlock(chart *o) {
    o->flags &= u16(~CHF_LOCKED);
    if (o->chkind == CHK_GROUP)
        for (chart *m = o->k.members; m; m = m->next) chunlock(m);
}

mkblk *mbgoway(sswin *w, mkblk *m) {
    // layout entries never keep a link to a freed entry
    auto relink = [w](mkblk *from, mkblk *to) {
        for (grlay *l = w->objlayout; l; l = l->next)
            if (l->sel == from) l->sel = to;
        // The current entry is never left null; it falls back to the window's first entry.
        if (w->cursel == from) w->cursel = to ? to : &w->sel;
    };
    // The first entry is part of the window itself and cannot be freed. Its successor is copied
    // over it and freed in its place; without a successor it is marked empty.
    if (m == &w->sel) {
        // This has to come before the copy: afterwards the same address stands for the next entry,
        // and links to the two could not be told apart.
        relink(m, nullptr);
        if (mkblk *n = m->next) {
            *m = *n;
            relink(n, m);
            vxfree(n);
            return m;  // the next entry now sits here
        }
        m->kind = MK_EMPTY;
        m->g = {};
        return nullptr;
    }
    mkblk *prev = &w->sel;
    while (prev && prev->next != m) prev = prev->next;
    // An entry that is not in this window's list is left alone.
    if (!prev) return m->next;
    prev->next = m->next;
    relink(m, nullptr);
    vxfree(m);
    return prev->next;
}

void settempbits(chart *list, mkblk *sel) {
    // Marks left from earlier use would pull unselected objects into the group, so all are cleared
    // first.
    for (chart *o = list; o; o = o->next) o->mark = 0;
    for (mkblk *m = sel; m; m = m->next)
        if (m->kind == MK_OBJECT && m->g.obj) m->g.obj->mark = 1;
}

// Takes over a list of members that are already out of the worksheet's list. Allocation comes
// first, so on a null result the members are unchanged and the caller still owns them. The new
// group is not yet linked into the worksheet.
chart *chmakegroup(chart *members, s16 locked) {
    if (!members || !curw) return nullptr;
    chart *g = static_cast<chart *>(erralloc(chsize(CHK_GROUP)));
    if (!g) return nullptr;
    memset(g, 0, chsize(CHK_GROUP));
    g->id = ++curw->ws->lastobjid;
    g->chkind = CHK_GROUP;
    g->k.members = members;
    if (locked) g->flags |= CHF_LOCKED;
    // the anchor is the union of the members'
    blk a = members->anchor;
    u8 fr[4] = {members->topfrac, members->bottomfrac, members->leftfrac, members->rightfrac};
    for (chart *m = members->next; m; m = m->next) {
        // The cell decides first and the fraction only within the same cell: row 3 with fraction
        // 10 lies above row 3 with fraction 200.
        if (m->anchor.r1 < a.r1 || (m->anchor.r1 == a.r1 && m->topfrac < fr[0])) {
            a.r1 = m->anchor.r1;
            fr[0] = m->topfrac;
        }
        if (m->anchor.r2 > a.r2 || (m->anchor.r2 == a.r2 && m->bottomfrac > fr[1])) {
            a.r2 = m->anchor.r2;
            fr[1] = m->bottomfrac;
        }
        if (m->anchor.c1 < a.c1 || (m->anchor.c1 == a.c1 && m->leftfrac < fr[2])) {
            a.c1 = m->anchor.c1;
            fr[2] = m->leftfrac;
        }
        if (m->anchor.c2 > a.c2 || (m->anchor.c2 == a.c2 && m->rightfrac > fr[3])) {
            a.c2 = m->anchor.c2;
            fr[3] = m->rightfrac;
        }
    }
    g->anchor = a;
    g->topfrac = fr[0];
    g->bottomfrac = fr[1];
    g->leftfrac = fr[2];
    g->rightfrac = fr[3];
    rctg gr;
    grfindchart(g, &gr);
    s32 w = s32(gr.right) - gr.left, h = s32(gr.bottom) - gr.top;
    // Adding half the extent rounds to nearest: 50 pixels into a group 200 wide gives 819250 / 200
    // = 4096. A group without extent gives 0.
    auto rel = [](s32 p, s32 lo, s32 ext) -> s16 {
        if (ext <= 0) return 0;
        return s16(std::clamp<s64>((s64(p - lo) * 16383 + ext / 2) / ext, 0, 16383));
    };
    for (chart *m = members; m; m = m->next) {
        rctg mr;
        grfindchart(m, &mr);
        // From here on the anchor holds positions within the group on the 0..16383 scale and no
        // longer cells, so the member must be measured before this. fixrelloc reverses the step.
        m->anchor = blk{rel(mr.top, gr.top, h), rel(mr.bottom, gr.top, h), rel(mr.left, gr.left, w),
                        rel(mr.right, gr.left, w)};
        m->topfrac = m->bottomfrac = m->leftfrac = m->rightfrac = 0;
        m->mark = 0;
    }
    return g;
}

void chgroup() {
    sswin *w = curw;
    wsrec *ws = w->ws;
    bool any = false;
    for (mkblk *m = &w->sel; m; m = m->next) any |= m->kind == MK_OBJECT && m->g.obj;
    if (!any) return;
    rctg box;
    // Tested before anything changes, so a refused grouping leaves objects and selection as they
    // were.
    if (!grextent(&w->sel, &box, 1)) {
        error(ERR_PLACEMENT);
        return;
    }
    invalcharts(0);
    // The marks carry the choice of objects onward, because the next two calls take the selection
    // apart.
    settempbits(ws->objs, &w->sel);
    dropentries(w, nullptr);
    ssunselect(w);
    // Marked objects become members, prepended, so the member list runs back
    // to front; the group takes the place of the frontmost one.
    chart *members = nullptr, **place = nullptr;
    bool locked = false;
    chart *o = ws->objs, **out = &ws->objs;
    ws->objs = nullptr;
    while (o) {
        chart *next = o->next;
        o->next = nullptr;
        if (o->mark) {
            // Remembers the link where the first marked object stood. With A B C D and B, D
            // marked, place is A's link, the list becomes A C and the members D B; linking the
            // group in gives A, group, C.
            if (!place) place = out;
            // One locked member is enough to lock the group.
            locked |= (o->flags & CHF_LOCKED) != 0;
            o->next = members;
            members = o;
        } else {
            *out = o;
            out = &o->next;
        }
        o = next;
    }
    if (!members) return;
    chart *g = chmakegroup(members, locked);
    if (!g) {  // out of memory: the objects go back in their order
        // Prepending once more undoes the reversal, and the run goes in as a whole at place; in
        // the example above the list becomes A B D C.
        chart *ordered = nullptr;
        while (members) {
            chart *n = members->next;
            members->next = ordered;
            ordered = members;
            members = n;
        }
        chart *last = ordered;
        while (last->next) last = last->next;
        last->next = *place;
        *place = ordered;
        for (chart *m = ws->objs; m; m = m->next) m->mark = 0;
        ssgrlayout(ws);
        return;
    }
    g->next = *place;
    *place = g;
    ssgrlayout(ws);
    grselo(g);
    invalcharts(0);
}

// Turns a member's position within the group's rectangle gr back into cells and fractions. It must
// run once for each member: a second pass would read the cells as relative positions.
void fixrelloc(chart *m, rctg gr) {
    rctg abs;
    chfixgroup(&gr, &m->anchor, &abs);
    u8 fr[4];
    sspix2blk(mkcoor(abs.left, abs.top), mkcoor(abs.right, abs.bottom), &m->anchor, fr);
    m->topfrac = fr[0];
    m->bottomfrac = fr[1];
    m->leftfrac = fr[2];
    m->rightfrac = fr[3];
}

// Takes o out of the current worksheet's list without freeing it.
void wirearound(chart *o) {
    if (curw && curw->ws) unlink(curw->ws, o);
}

void chungroup() {
    sswin *w = curw;
    wsrec *ws = w->ws;
    std::vector<chart *> freed;
    // The groups' areas, their knobs with them, repaint once they are gone.
    for (chart *g : selected(false))
        if (g->chkind == CHK_GROUP) {
            invalcharts(0);
            break;
        }
    for (chart *g : selected(false)) {
        if (g->chkind != CHK_GROUP) continue;
        rctg gr;
        grfindchart(g, &gr);
        chart *m = g->k.members;
        // The members are detached first, so that chlistfree below receives a group without any.
        g->k.members = nullptr;
        while (m) {  // each member directly behind the group: front to back at the end
            chart *n = m->next;
            fixrelloc(m, gr);
            // The member list runs back to front, so inserting each one directly behind the group
            // turns it round: members D B in front of C end as B D C.
            m->next = g->next;
            g->next = m;
            freed.push_back(m);
            m = n;
        }
        // every window of the sheet forgets the group before it goes
        forsheetwins(ws, [](sswin *v, void *arg) { dropentries(v, static_cast<chart *>(arg)); }, g);
        // Comes after the members were hung behind the group: unlinking joins the object before it
        // to the first member, and clears the group's own link so that chlistfree does not run on
        // into them.
        wirearound(g);
        chlistfree(g);
    }
    if (freed.empty()) return;
    // Other objects that were selected lose their entries too; the released members become the
    // selected objects.
    dropentries(w, nullptr);
    ssgrlayout(ws);
    for (chart *m : freed) grselo(m);
    SSetPort(&w->w);
    grknobs(1, 0);
    invalcharts(0);
}

// Reads the kind byte and leaves the rest to that kind's reader. A placement is checked for size
// before anything is created from it.
u16 chaddchart(u8 *p) {
    u8 kind;
    if (!clipraw(&p, &kind)) return 0;
    switch (kind) {
    case CHK_CHART: {
        blk place, data;
        u8 fr[4];
        if (!clipfblk(&p, &place, fr) || !clipblk2(&p, &data)) return 0;
        if (!ssblksizeok(&place, fr)) return 0;
        return grcreate(&data, &place, fr);
    }
    case CHK_LINE: return addline(p);
    case CHK_ARC: return addarc(p);
    case CHK_POLYGON: return addpoly(p);
    case CHK_FIELD:
    case CHK_OVAL:
    case CHK_RECT: {
        blk b;
        u8 fr[4];
        if (!clipfblk(&p, &b, fr) || !ssblksizeok(&b, fr)) return 0;
        return chcreate(&b, fr, kind, nullptr, 0);
    }
    default:  // controls, pictures and groups have their own creators
        error(ERR_OBJKIND);
        return 0;
    }
}

// The first byte is the sub-code. All sub-codes but 0, 1, 2 and 4 are followed by an operand byte,
// which must be present even where it is not used. The result is 0 for short input or an unknown
// sub-code.
s16 chcmd(u8 *args) {
    if (!args) return 0;
    u8 sub, op = 0;
    u8 *p = args;
    if (!clipraw(&p, &sub)) return 0;
    u8 *after = p;  // the arguments of sub-codes without an operand byte
    if (sub == 0 || sub == 1 || sub == 2 || sub == 4) {
        op = 0;
    } else if (!clipraw(&p, &op)) {
        return 0;
    }
    if (inpaint) {  // a paint handler changes only the current arrow size
        s16 size;
        if (sub != 7 || !clipshort(&p, &size)) return 0;
        drawarrow = size;
        return 1;
    }
    if (!curw || !curw->ws) return 0;
    // Counted here once for all sub-codes, whether or not the command then succeeds. The paint
    // branch above returns earlier and leaves the worksheet's counters alone.
    curw->ws->modified = 1;
    curw->ws->changes++;
    if (sub == 0 || sub == 1 || sub == 2 || sub == 4) p = after;
    switch (sub) {
    case 0: return s16(chaddchart(p));
    case 1: {
        s32 id;
        if (!cliplong(&p, &id)) return 0;
        for (chart *o : selected(false)) o->id = u32(id);
        return 1;
    }
    case 2: {
        uchar name[LSTR_BUF];
        if (!clipper(&p, name)) return 0;
        // At most 15 characters are kept, and the length byte is cut with the text: a name of 20
        // is stored as its first 15.
        u8 n = std::min<u8>(name[0], 15);
        for (chart *o : selected(false)) {
            o->name[0] = n;
            memcpy(o->name + 1, name + 1, n);
        }
        return 1;
    }
    case 5: {
        for (chart *o : selected(false)) {
            if (o->chkind != CHK_POLYGON) continue;
            u16 &f = o->k.chpoly.flags;
            // Two independent bits: operand 0 clears and 1 sets the lowest, 2 sets the second and
            // any other value clears it.
            f = op == 0 ? u16(f & ~1) : op == 1 ? u16(f | 1) : op == 2 ? u16(f | 2) : u16(f & ~2);
        }
        invalcharts(1);
        return 1;
    }
    case 6: {
        // The operand's low two bits move to bits 6 and 7, so 2 becomes 0x80. The old pair is
        // cleared before the new one goes in.
        u16 bits = u16((op & 3) << 6);
        invalcharts(0);
        for (chart *o : selected(false)) {
            if (o->chkind == CHK_LINE) o->k.chline.flags = u16((o->k.chline.flags & ~0xC0) | bits);
            if (o->chkind == CHK_POLYGON) o->k.chpoly.flags = u16((o->k.chpoly.flags & ~0xC0) | bits);
        }
        relayout();
        return 1;
    }
    case 7: {
        s16 size;  // after the operand byte, which is not read
        if (!clipshort(&p, &size)) return 0;
        // The size is also remembered as the current one, even when no line or polygon is
        // selected.
        drawarrow = size;
        invalcharts(0);
        for (chart *o : selected(false)) {
            if (o->chkind == CHK_LINE) o->k.chline.arrowsize = u16(size);
            if (o->chkind == CHK_POLYGON) o->k.chpoly.arrowsize = u16(size);
        }
        relayout();
        return 1;
    }
    case 3: return transform(op, p);
    case 4: return angles(p);
    case 8: return fieldclass(op);
    case 9: chmanuallayout(op); return 1;
    case 10: order(op); return 1;
    case 11:
        if (op) chgroup();
        else chungroup();
        return 1;
    case 12: lock(op); return 1;
    default: return 0;
    }
}
