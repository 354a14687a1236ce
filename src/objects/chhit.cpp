// Hit testing of a sheet window's objects, finding controls and objects,
// and the selection services creation needs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "controls/controls.h"
#include "engine/sheet.h"
#include "lib/spline.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

// Finds which sheet object lies under a point, and tells where objects, controls and the selection
// sit in window pixels. grischart walks the current window's layout list and hands each entry to
// checkone, which picks a test by the object's kind; chongroup builds a temporary entry for each
// group member and calls checkone again. Shapes without a fill are hit on their outline, give or
// take the knob-size tolerance. The position lookups prefer the layout entry in pane 0, and some
// fall back on the object's cell anchor.
s16 tolh() { return curw ? curw->knobw : 0; }
s16 tolv() { return curw ? curw->knobh : 0; }

// The walk goes on after a hit, so where objects overlap the later entry in objlayout wins. With
// controlsonly 0 the result is a grlay, otherwise it is the chart of a control, so the caller must
// cast by the mode it passed.
void *grischart(coor p, s16 controlsonly) {
    sswin *w = curw;
    if (!w) return nullptr;
    void *hit = nullptr;
    for (grlay *l = w->objlayout; l; l = l->next) {
        void *r = nullptr;
        checkone(l, p, controlsonly, &r);
        if (r) hit = r;
    }
    return hit;
}

// Writes *result only on a hit, so callers set it to null first. Only entries of pane 0 can be
// hit.
void checkone(grlay *l, coor p, s16 mode, void **result) {
    if (!l || l->pane != 0 || !ptinrctg(p, &l->paint)) return;
    chart *o = l->obj;
    u16 k = o->chkind;
    bool tool1 = curw && curw->view[VIEW_TOOL] == 1;
    // Controls and groups pass in both modes. Other kinds count only in mode 0, and a locked one
    // only while VIEW_TOOL is 1.
    if (!(k == CHK_CONTROL || k == CHK_GROUP || (mode == 0 && (!(o->flags & CHF_LOCKED) || tool1)))) return;
    bool hit = false;
    switch (k) {
    case CHK_CONTROL:
        if (!ptinrctg(p, &l->pix)) return;
        if (mode == 0) {
            *result = l;
        } else {
            // A later hit overwrites these rectangles along with the result, so they belong to the
            // control that grischart finally returns.
            chctrlrect[0] = l->pix;
            chctrlrect[1] = l->paint;
            *result = o;
        }
        return;
    case CHK_CHART: hit = ptinrctg(p, &l->pix); break;
    // The paint test at the top is enough for these two kinds.
    case CHK_FIELD:
    case CHK_PICTURE: hit = true; break;
    case CHK_LINE: {
        coor a, b;
        linecorners(o, &l->pix, &a, &b);
        hit = chonline(a, b, p);
        break;
    }
    case CHK_ARC: hit = chonarc(l, p); break;
    case CHK_OVAL: hit = chonoval(l, p); break;
    case CHK_RECT: hit = chonrect(l, p); break;
    case CHK_POLYGON: hit = chonpoly(l, p); break;
    case CHK_GROUP: chongroup(l, p, mode, result); return;
    default: return;
    }
    if (hit) *result = l;
}

void chongroup(grlay *l, coor p, s16 mode, void **result) {
    void *found = nullptr;
    for (chart *m = l->obj->k.members; m; m = m->next) {
        // The zeroed entry has pane 0, as checkone demands. It lives for one pass of the loop, so
        // mode 0 must report the group's own entry l; r could point at t. In the other mode r is a
        // chart from the member list and outlives the loop.
        grlay t{};
        chfixgroup(&l->pix, &m->anchor, &t.pix);
        t.paint = t.pix;
        t.obj = m;
        void *r = nullptr;
        checkone(&t, p, mode, &r);
        if (r) found = mode == 0 ? static_cast<void *>(l) : r;
    }
    if (found) *result = found;
}

u16 chonbutn(grlay *l, coor p) { return ptinrctg(p, &l->pix); }

u16 chonrect(grlay *l, coor p) {
    border *b = &l->obj->k.chrect;
    const rctg &r = l->pix;
    if (drpattern(b->fill) != 0) return ptinrctg(p, &r);
    rctg tot{};
    DQryBorderTotal(b, &tot);
    s32 th = tolh(), x = coor_h(p), y = coor_v(p);
    // One near coordinate is enough because checkone has already required p to lie in the paint
    // rectangle. With left 10, tolerance 3 and a left border of 1, x from 6 to 14 hits.
    return std::abs(x - r.left) <= th + tot.left || std::abs(x - r.right) <= th + tot.right ||
           std::abs(y - r.top) <= th + tot.top || std::abs(y - r.bottom) <= th + tot.bottom;
}

// Mirrors the line so both coordinates grow, rejects points outside its box widened by the
// tolerance, then measures the horizontal and vertical distance to the line. Both must be small
// enough.
u16 chonline(coor a, coor b, coor p) {
    s64 x1 = coor_h(a), y1 = coor_v(a), x2 = coor_h(b), y2 = coor_v(b), px = coor_h(p), py = coor_v(p);
    if (x1 > x2) {  // mirror so that x grows
        x1 = -x1;
        x2 = -x2;
        px = -px;
    }
    if (y1 > y2) {
        y1 = -y1;
        y2 = -y2;
        py = -py;
    }
    s64 th = tolh();
    if (px < x1 - th || px > x2 + th || py < y1 - th || py > y2 + th) return 0;
    s64 dx = x2 - x1, dy = y2 - y1;
    // Inside the widened box of a level or upright line the point is near enough, and the
    // divisions below need both differences nonzero.
    if (dx == 0 || dy == 0) return 1;
    s64 rx = px - x1, ry = py - y1;
    s64 hd = std::llabs(rx - (dx / 2 + ry * dx) / dy), vd = std::llabs(ry - (dy / 2 + rx * dy) / dx);
    s64 tw = th, tv = th;
    // On a flat line a small vertical miss is a large horizontal one, so the tolerance along the
    // longer axis grows with the slope. For (0,0) to (100,10) and tolerance 3, tw is 30: at x 50,
    // y 7 gives hd 25 and vd 2 and hits, while y 8 gives hd 35 and misses.
    if (dx > dy) tw *= (dy / 2 + dx) / dy;
    if (dy > dx) tv *= (dx / 2 + dy) / dx;
    return hd <= tw && vd <= tv;
}

u16 chonoval(grlay *l, coor p) {
    const rctg &r = l->pix;
    coor tl = mkcoor(r.left, r.top), br = mkcoor(r.right, r.bottom);
    if (drpattern(l->obj->k.choval.fill.color) == 0) return chonellipse(tl, br, p, penpixels(l->obj->k.choval.line.width));
    return chinellipse(tl, br, p);
}

// Hits the band between an ellipse shrunk by tolerance plus pen width and one grown by the
// tolerance. With half width 50, tolerance 3 and pen 1, the band on the horizontal axis runs from
// 46 to 53 pixels from the centre.
u16 chonellipse(coor tl, coor br, coor p, s16 penpix) {
    s64 cx = (s64(coor_h(tl)) + coor_h(br)) / 2, cy = (s64(coor_v(tl)) + coor_v(br)) / 2;
    s64 th = tolh(), T = th + penpix;
    // Keeps the inner radii at 1 or more, so tiny ovals cause no division by zero.
    s64 a = std::max<s64>(coor_h(br) - cx, T + 1), b = std::max<s64>(coor_v(br) - cy, T + 1);
    double dx = std::fabs(double(coor_h(p) - cx)), dy = std::fabs(double(coor_v(p) - cy));
    double ia = double(a - T), ib = double(b - T), oa = double(a + th), ob = double(b + th);
    return dx * dx / (ia * ia) + dy * dy / (ib * ib) >= 1 && dx * dx / (oa * oa) + dy * dy / (ob * ob) <= 1;
}

u16 chinellipse(coor tl, coor br, coor p) {
    s32 l = coor_h(tl), r = coor_h(br), t = coor_v(tl), b = coor_v(br), x = coor_h(p), y = coor_v(p);
    // A box without width or height is tested as a line segment, since the scaling below divides
    // by half of each.
    if (l == r) return x == l && t <= y && y <= b;
    if (t == b) return y == t && l <= x && x <= r;
    double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    double u = (x - cx) / (r - cx), v = (y - cy) / (b - cy);
    return u * u + v * v <= 1;
}

u16 chonarc(grlay *l, coor p) {
    const chart *o = l->obj;
    rctg e;
    charc2ellipse(o, &l->pix, &e);
    coor tl = mkcoor(e.left, e.top), br = mkcoor(e.right, e.bottom);
    bool on = drpattern(o->k.charc.fill.color) == 0 ? chonellipse(tl, br, p, penpixels(o->k.charc.line.width))
                                                    : chinellipse(tl, br, p);
    if (!on) return 0;
    s32 a = cheangle(tl, br, p), s = s16(o->k.charc.start), x = s16(o->k.charc.extent);
    // Angles are in tenths of a degree and the arc may pass 0 or run backwards, so the angle is
    // also tried one turn up and down. With start 3500 and extent 200, angle 50 matches as 3650.
    for (s32 v : {a, a + 3600, a - 3600})
        if ((s <= v && v <= s + x) || (s + x <= v && v <= s)) return 1;
    return 0;
}

// Angle of p around the centre in tenths of a degree, counterclockwise from the right: 900 is up,
// 2700 is down. Off the axes the result is a whole degree, found by bisection.
s16 cheangle(coor tl, coor br, coor p) {
    s64 l = coor_h(tl), r = coor_h(br), t = coor_v(tl), b = coor_v(br);
    s64 cx = (l + r) / 2, cy = (t + b) / 2;
    s64 x = coor_h(p), y = coor_v(p);
    if (l == r) return y < cy ? 900 : y > cy ? 2700 : 0;
    s64 dx = x - cx, dy = cy - y;
    if (dx == 0) return dy > 0 ? 900 : dy < 0 ? 2700 : 0;
    if (dy == 0) return dx < 0 ? 1800 : 0;
    s32 lo, hi;
    // The quadrant bounds leave out the multiples of 90, where the cosine or sine is 0. Inside a
    // quadrant the tangent only grows, which the bisection needs.
    if (dx > 0 && dy > 0) lo = 1, hi = 89;
    else if (dx < 0 && dy > 0) lo = 91, hi = 179;
    else if (dx < 0) lo = 181, hi = 269;
    else lo = 271, hi = 359;
    s64 hgt = (b - t) + 1;  // 0 only for a rectangle turned over by one
    // The width to height ratio undoes the stretch of the ellipse, so the angle is that on a
    // circle.
    s64 T = ((dy * 16383) / dx) * ((r - l) + 1) / (hgt ? hgt : 1);
    while (lo < hi - 1) {
        s32 m = (lo + hi) / 2;
        if (T < cvt(isin(m), 16384, icos(m)))
            hi = m;
        else
            lo = m;
    }
    return s16(lo * 10);
}

// Returns 1 if the edge crosses the horizontal through p to the right of p; onpoly adds these up
// and takes the parity. Edge (10,0) to (20,10) with p (5,5) crosses at x 15 and counts. A level
// edge returns 0, which also avoids dividing by zero.
s16 chuintsct(coor a, coor b, coor p) {
    s64 ax = coor_h(a), ay = coor_v(a), bx = coor_h(b), by = coor_v(b), x = coor_h(p), y = coor_v(p);
    if (ay == by) return 0;
    if ((ay > y && by > y) || (ay < y && by < y)) return 0;
    return ax - ((bx - ax) * (ay - y)) / (by - ay) > x ? 1 : 0;
}

// Curve counterpart of chuintsct: samples the spline segment as five chords and counts crossings
// to the right of p. The spline points are shared state, so reset must come before the four loads.
s16 chintsct(const coor *ring, coor p) {
    spl::reset();
    for (int i = 0; i < 4; i++) splineload(ring[i]);
    s64 x = coor_h(p), y = coor_v(p);
    coor q;
    splinecoor(&q, 5, 0);
    s16 count = 0;
    for (s16 k = 1; k <= 5; k++) {
        coor q0 = q;
        splinecoor(&q, 5, k);
        s64 x0 = coor_h(q0), y0 = coor_v(q0), x1 = coor_h(q), y1 = coor_v(q);
        bool inrange = (y >= std::min(y0, y1) && y < std::max(y0, y1)) || (y0 == y1 && y0 == y);
        if (!inrange) continue;
        if (std::min(x0, x1) >= x) {
            count++;
        } else if (std::max(x0, x1) >= x) {  // straddles the point's x
            s64 yl = y0 + ((y1 - y0) * (x - x0)) / (x1 - x0);
            // The side of the chord on which p lies, with the chord's direction, tells whether the
            // crossing is to the right. For (0,10) to (10,0) and p (4,2), yl is 6, and the
            // crossing at x 8 counts.
            if (y < yl)
                count += ((x0 <= x1) != (y0 <= y1)) ? 1 : 0;
            else
                count += ((x1 < x0) != (y0 <= y1)) ? 1 : 0;
        }
    }
    return count;
}

u16 plyonline(const rctg *r, coor a, coor b, coor p) { return chonline(relpix(r, a), relpix(r, b), p); }

u16 chonseg(const coor *ring, coor p) {
    spl::reset();
    for (int i = 0; i < 4; i++) splineload(ring[i]);
    coor q;
    splinecoor(&q, 10, 0);
    for (s16 k = 1; k <= 10; k++) {
        coor q0 = q;
        splinecoor(&q, 10, k);
        if (chonline(q0, q, p)) return 1;
    }
    return 0;
}

u16 onpoly(const coor *pts, s16 n, u16 smooth, u16 filled, u16 closed, coor p) {
    if (n <= 0 || !pts) return 0;
    // Must come before fc is worked out: with one or two points there is no area or curve, so only
    // the chord is tested.
    if (n < 3) smooth = closed = 0;
    // Only a closed, filled polygon is hit by its inside; an open one is tested on its outline
    // even with a fill.
    bool fc = filled && closed;
    if (!smooth && !fc) {
        for (s16 i = 0; i + 1 < n; i++)
            if (chonline(pts[i], pts[i + 1], p)) return 1;
        return closed && chonline(pts[n - 1], pts[0], p);
    }
    if (!smooth) {
        s16 count = chuintsct(pts[n - 1], pts[0], p);
        for (s16 i = 0; i + 1 < n; i++) count = s16(count + chuintsct(pts[i], pts[i + 1], p));
        return count & 1;
    }
    s16 segs = closed ? n : s16(n + 2);
    s16 count = 0;
    for (s16 i = 0; i < segs; i++) {
        coor ring[4];
        // The window of four points starts two before i, so indexes can fall outside 0 to n - 1
        // and rely on modcoor. An open polygon of 4 points takes 6 windows and asks for indexes -2
        // to 6.
        for (s16 k = 0; k < 4; k++) ring[k] = pts[modcoor(s16(i + k - 2), n, closed)];
        if (!fc) {
            if (chonseg(ring, p)) return 1;
        } else {
            count = s16(count + chintsct(ring, p));
        }
    }
    return fc ? (count & 1) : 0;
}

// The polygon's points are mapped to pixels of its rectangle and tested
// there (the mapping keeps the crossings of the relative form).
u16 chonpoly(grlay *l, coor p) {
    const chart *o = l->obj;
    s16 n = o->k.chpoly.npoints;
    if (n <= 0 || !o->k.chpoly.points) return 0;
    std::vector<coor> px(static_cast<size_t>(n));
    for (s16 i = 0; i < n; i++) px[size_t(i)] = relpix(&l->pix, o->k.chpoly.points[i]);
    u16 f = o->k.chpoly.flags;
    return onpoly(px.data(), n, f & 2, drpattern(o->k.chpoly.fill.color) != 0, f & 1, p);
}

// ---- Controls and objects ------------------------------------------------------------

rctg *chgrpctloc(chart *group, const rctg *pix, const rctg *paint, ctrl *c) {
    // One static pair serves all calls, so the next successful search overwrites the result. Entry
    // 0 is the control's rectangle, entry 1 the paint rectangle of the outermost group, passed
    // down unchanged.
    static rctg found[2];
    for (chart *m = group->k.members; m; m = m->next) {
        rctg mr;
        chfixgroup(pix, &m->anchor, &mr);
        if (m->chkind == CHK_CONTROL && m->k.control == c) {
            found[0] = mr;
            found[1] = *paint;
            return found;
        }
        if (m->chkind == CHK_GROUP)
            if (rctg *r = chgrpctloc(m, &mr, paint, c)) return r;
    }
    return nullptr;
}

// The result points into the window, its layout or chgrpctloc's static pair, so it should be used
// before any of these change.
rctg *grfindctrl(ctrl *c) {
    sswin *w = curw;
    if (!w || !c) return nullptr;
    if (c == &w->editfield) return &w->editrect;
    for (grlay *l = w->objlayout; l; l = l->next) {
        if (l->pane != 0) continue;
        if (l->obj->chkind == CHK_CONTROL && l->obj->k.control == c) return &l->pix;
        if (l->obj->chkind == CHK_GROUP)
            if (rctg *r = chgrpctloc(l->obj, &l->pix, &l->paint, c)) return r;
    }
    return nullptr;
}

// Scrolls to a control's top left anchor cell. Only the sheet's own object list is searched, so a
// control inside a group returns 0 and nothing scrolls.
u16 grfindobject(ctrl *c) {
    sswin *w = curw;
    if (!w || !w->ws || !c) return 0;
    for (chart *o = w->ws->objs; o; o = o->next) {
        if (o->chkind != CHK_CONTROL || o->k.control != c) continue;
        w->rows.firstscrolled = o->anchor.r1;
        w->cols.firstscrolled = o->anchor.c1;
        scrollsswin(w, 9);
        SSetPort(&w->w);
        WNInvalidateRectangle(w->area.r);
        return 1;
    }
    return 0;
}

void grselo(chart *o) {
    sswin *w = curw;
    if (!w || !o) return;
    // An object already selected is not added twice.
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_OBJECT && m->g.obj == o) return;
    mkblk e{};
    mk_set_object(&e, o);
    ssaddmkblk(&w->sel, &e);
    grlinkmkblks();
}

namespace {
u16 anchorrect(const chart *o, rctg *out) {
    s32 t = ssrow2pix(o->anchor.r1, o->topfrac, 0), l = sscol2pix(o->anchor.c1, o->leftfrac, 0);
    s32 b = ssrow2pix(o->anchor.r2, o->bottomfrac, 0), r = sscol2pix(o->anchor.c2, o->rightfrac, 0);
    *out = rctg{sat16(t), sat16(l), sat16(b), sat16(r)};
    // Checks the values before saturation, since the clamped ones in *out would hide an overflow.
    // *out is filled even when the result is 0.
    for (s32 v : {t, l, b, r})
        if (v < -32767 || v > 32767) return 0;
    return 1;
}
grlay *pane0(const chart *o) {
    if (!curw) return nullptr;
    for (grlay *l = curw->objlayout; l; l = l->next)
        if (l->obj == o && l->pane == 0) return l;
    return nullptr;
}
}  // namespace

// Returns 1 only for an object laid out in pane 0, but fills *out from the anchor otherwise.
// chwhereinbounds also accepts the anchor position if it fits the pixel range.
u16 grfindchart(chart *o, rctg *out) {
    if (grlay *l = pane0(o)) {
        *out = l->pix;
        return 1;
    }
    anchorrect(o, out);
    return 0;
}

u16 chwhereinbounds(chart *o, rctg *out) {
    if (grlay *l = pane0(o)) {
        *out = l->pix;
        return 1;
    }
    return anchorrect(o, out);
}

// Union of the selected objects' rectangles. One object out of pixel range fails the whole call;
// *out is written only on success.
u16 grextent(mkblk *sel, rctg *out, s16 withlocked) {
    bool any = false;
    rctg u{};
    for (mkblk *m = sel; m; m = m->next) {
        if (m->kind != MK_OBJECT || !m->g.obj) continue;
        if ((m->g.obj->flags & CHF_LOCKED) && !withlocked) continue;
        rctg r;
        if (!chwhereinbounds(m->g.obj, &r)) return 0;
        if (!any) {
            u = r;
            any = true;
        } else {
            u.top = std::min(u.top, r.top);
            u.left = std::min(u.left, r.left);
            u.bottom = std::max(u.bottom, r.bottom);
            u.right = std::max(u.right, r.right);
        }
    }
    if (any && out) *out = u;
    return any;
}

objstate gst{};

void objstate_reset() {
    chctrlrect[0] = chctrlrect[1] = rctg{};
    // The buffer must be freed before gst is overwritten, or its pointer would be lost.
    if_free(&gst.polybuf);
    gst = objstate{};
}
