// The layout of a sheet window's objects per pane, the drawing of one
// object, painting with selection knobs, and repaint requests.
#include <algorithm>
#include <cmath>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/sheet.h"
#include "lib/spline.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "objects/objects.h"
#include "objects/objpriv.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"

namespace {

// Both blocks include their last row and column, so blocks that share a single row and column
// meet. Touching without a common cell, such as rows 1..3 against 4..6, does not count.
bool meets(const blk &a, const blk &v) { return a.r1 <= v.r2 && a.c1 <= v.c2 && v.r1 <= a.r2 && v.c1 <= a.c2; }

// A set bit in the view flags hides a kind: 0x200 for controls other than fields, 0x400 or 0x1000
// for field controls by their 0x100 bit, 0x400 for field objects, 0x2 for the rest. A group falls
// under 0x2 as a whole; its members are not asked.
bool hidden(const chart *o, u16 mask) {
    switch (o->chkind) {
    case CHK_CONTROL: {
        const ctrl *c = o->k.control;
        if (c && c->ctkind == CT_FIELD) return mask & ((c->k.field.fieldword & 0x100) ? 0x1000 : 0x400);
        return mask & 0x200;
    }
    case CHK_FIELD: return mask & 0x400;
    default: return mask & 0x2;
    }
}

// The object holds the control, itself or as a member of its group.
bool holds(const chart *o, const ctrl *c) {
    if (o->chkind == CHK_CONTROL) return o->k.control == c;
    if (o->chkind != CHK_GROUP) return false;
    for (const chart *m = o->k.members; m; m = m->next)
        if (holds(m, c)) return true;
    return false;
}

// How far the drawing may reach beyond the anchor, in twips: half the pen, rounded up (width 5
// gives 3), plus the arrow size when either arrow bit, 0x40 or 0x80, is set. The kinds that return
// 0 are drawn within their rectangle.
s32 margin(const chart *o) {
    switch (o->chkind) {
    case CHK_LINE:
        return (s32(o->k.chline.line.width) + 1) / 2 + ((o->k.chline.flags & 0xC0) ? s32(o->k.chline.arrowsize) : 0);
    case CHK_ARC: return (s32(o->k.charc.line.width) + 1) / 2;
    case CHK_POLYGON:
        return (s32(o->k.chpoly.line.width) + 1) / 2 + ((o->k.chpoly.flags & 0xC0) ? s32(o->k.chpoly.arrowsize) : 0);
    default: return 0;
    }
}

grlay *g_pool;  // entries of the old list waiting to be reused

// A recycled entry is blanked so that no old link or selection mark survives in it. The result may
// be null when the pool is empty and the allocation fails, which layone answers by leaving the
// object out.
grlay *newentry() {
    if (grlay *l = g_pool) {
        g_pool = l->next;
        *l = grlay{};
        return l;
    }
    return static_cast<grlay *>(erralloc(sizeof(grlay)));
}

// A pane shows cells (a missing pane has no block: first row negative).
bool panevisible(const sspane &p) {
    return p.r.bottom >= p.r.top && p.r.right >= p.r.left && p.cells.r1 >= 0 && p.cells.c1 >= 0 &&
           p.cells.r1 <= p.cells.r2 && p.cells.c1 <= p.cells.c2;
}

}  // namespace

// Adds one entry for the object in one pane, or nothing if the pane shows no cells or the anchor
// lies outside them. Whether the view hides the object is not tested here; grlayout does that
// before it calls.
void layone(chart *o, u16 pane) {
    sswin *w = curw;
    if (!w || pane > 3 || !o) return;
    const sspane &p = w->panes[pane];
    if (!panevisible(p) || !meets(o->anchor, p.cells)) return;
    // The margin is clamped because t2d takes 16 bits, while the pen and arrow together may exceed
    // them.
    s32 m = std::clamp<s32>(margin(o), -32768, 32767);
    rctg pix{sat16(ssrow2pix(o->anchor.r1, o->topfrac, pane)), sat16(sscol2pix(o->anchor.c1, o->leftfrac, pane)),
             sat16(ssrow2pix(o->anchor.r2, o->bottomfrac, pane)), sat16(sscol2pix(o->anchor.c2, o->rightfrac, pane))};
    // Room for knobs as eachknob places them: centres one knob size plus 1 outside the edge,
    // squares reaching one knob size further. With knobw 3 that is 3 + 1 + 3 = 7 pixels, the same
    // as 2 * 3 + 1. A change to either place needs the other changed too.
    s32 mh = s32(t2d(w->w.port.zdpix, s16(m))) + 2 * s32(w->knobw) + 1;
    s32 mv = s32(t2d(w->w.port.zdpiy, s16(m))) + 2 * s32(w->knobh) + 1;
    rctg grown{sat16(s32(pix.top) - mv), sat16(s32(pix.left) - mh), sat16(s32(pix.bottom) + mv),
               sat16(s32(pix.right) + mh)};
    grlay *l = newentry();
    if (!l) return;
    l->pix = pix;
    intrctg(&grown, &p.r, &l->paint);
    l->obj = o;
    l->pane = pane;
    // Entries go in at the front, so the list runs backwards through the sheet's objects. grpaint
    // walks it from the head, which paints the sheet's first object last and so on top of the
    // others.
    l->next = w->objlayout;
    w->objlayout = l;
}

// Tells whether a control can be seen at present. The window's own edit field counts as shown
// before any flag is looked at; a control that no uncleared object holds counts as not shown.
u16 grctrlshown(sswin *w, const ctrl *c) {
    if (!w || !w->ws || !c) return 0;
    if (c == &w->editfield) return 1;
    if (c->flags & (CTF_HIDDEN | CTF_INACTIVE | CTF_DIMMED)) return 0;
    const u16 mask = u16(w->view[VIEW_FLAGS]);
    // A stand-alone object around the control lets hidden() judge the control by its own kind.
    // When it sits in a group, the holder is judged by the group's bit 0x2, and both tests must
    // pass.
    chart self{};
    self.chkind = CHK_CONTROL;
    self.k.control = const_cast<ctrl *>(c);
    for (const chart *o = w->ws->objs; o; o = o->next)
        if (!(o->chkind & CHK_CLEARED) && holds(o, c)) return hidden(o, mask) || hidden(&self, mask) ? 0 : 1;
    return 0;
}

// Rebuilds the window's entries from the sheet's objects. The old list becomes the pool that
// newentry draws on, so a repeated layout of the same objects allocates little or nothing.
void grlayout() {
    sswin *w = curw;
    if (!w) return;
    g_pool = w->objlayout;
    w->objlayout = nullptr;
    u16 mask = u16(w->view[VIEW_FLAGS]);
    if (w->ws) {
        for (chart *o = w->ws->objs; o; o = o->next) {
            if (o->chkind & CHK_CLEARED) continue;
            // The test against the whole cell area drops objects that are scrolled out of view
            // before four panes are tried for each.
            if (!meets(o->anchor, w->area.cells) || hidden(o, mask)) continue;
            // Because layone inserts at the front, an object's entries end up in the order 3, 1,
            // 2, 0.
            for (u16 pane : {0, 2, 1, 3}) layone(o, pane);
        }
    }
    // What the new layout did not take back is freed here, which leaves the pool empty for the
    // next window.
    while (grlay *l = g_pool) {
        g_pool = l->next;
        vxfree(l);
    }
    // Entries have been freed or given to other objects, so the g.lay pointers of the selection
    // are out of date until this call has renewed them.
    grlinkmkblks();
}

void grlayfree(sswin *w) {
    if (!w) return;
    while (grlay *l = w->objlayout) {
        w->objlayout = l->next;
        vxfree(l);
    }
}

void ssgrlayout(wsrec *ws) {
    forsheetwins(
        ws,
        [](sswin *w, void *) {
            // grlayout works on the current window, so each window is made current in turn and the
            // caller's is put back afterwards.
            sswin *keep = curw;
            curw = w;
            grlayout();
            curw = keep;
        },
        nullptr);
}

// Ties selected objects and layout entries together in both directions. Just the entry in pane 0
// is linked, in line with the knobs, which are clipped to that pane.
void grlinkmkblks() {
    sswin *w = curw;
    if (!w) return;
    for (grlay *l = w->objlayout; l; l = l->next) l->sel = nullptr;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_OBJECT) continue;
        // Cleared before the search, so a selected object without an entry in pane 0 keeps null,
        // and grpaint skips its knobs.
        m->g.lay = nullptr;
        for (grlay *l = w->objlayout; l; l = l->next) {
            if (l->obj == m->g.obj && l->pane == 0) {
                m->g.lay = l;
                l->sel = m;
                break;
            }
        }
    }
}

// ---- Drawing one object ---------------------------------------------------------------

coor relpix(const rctg *r, coor rel) {
    // A relative coordinate runs from 0 at the left or top to 16383 at the right or bottom; 8191
    // is half of that and rounds. In a width of 100, 8192 gives (819200 + 8191) / 16383 = 50 and
    // 16383 gives exactly 100. The 64-bit width keeps the product from overflowing.
    s64 w = s64(r->right) - r->left, h = s64(r->bottom) - r->top;
    return mkcoor(sat16(r->left + (coor_h(rel) * w + 8191) / 16383), sat16(r->top + (coor_v(rel) * h + 8191) / 16383));
}

// The rectangle itself has no direction, so two flag bits restore it: bit 1 starts the line at the
// right, bit 2 at the bottom. With flags 3 it runs from the bottom right to the top left.
void linecorners(const chart *o, const rctg *r, coor *start, coor *end) {
    u16 f = o->k.chline.flags;
    s16 sx = (f & 1) ? r->right : r->left, ex = (f & 1) ? r->left : r->right;
    s16 sy = (f & 2) ? r->bottom : r->top, ey = (f & 2) ? r->top : r->bottom;
    *start = mkcoor(sx, sy);
    *end = mkcoor(ex, ey);
}

s16 penpixels(s16 twips) {
    if (twips <= 0) return 0;
    return t2d(curw ? curw->w.port.zdpix : curwin->port.zdpix, twips);
}

// Brings a point index into 0..n-1. A closed shape wraps round: -2 of 5 points gives (-2 + 5) % 5
// = 3. An open one stops at its ends, so the end points repeat. Without points the result is 0,
// which the caller must not use as an index.
s16 modcoor(s16 i, s16 n, u16 closed) {
    if (n <= 0) return 0;
    if (closed) return s16(((s32(i) % n) + n) % n);
    return std::clamp<s16>(i, 0, s16(n - 1));
}

// The object's rectangle encloses just the arc and its centre, not the full ellipse. This finds
// the ellipse's two radii from the edges that the arc is known to touch. Angles are tenths of a
// degree, counterclockwise from the right, and the centre is relative as for relpix.
void charc2ellipse(const chart *o, const rctg *r, rctg *out) {
    s32 left = r->left, right = r->right, top = r->top, bottom = r->bottom;
    s32 cx = left + cvt(coor_h(o->k.charc.centre), right - left, 16383);
    s32 cy = top + cvt(coor_v(o->k.charc.centre), bottom - top, 16383);
    s32 s = s16(o->k.charc.start), e = s + s16(o->k.charc.extent);
    s32 rx, ry;
    // An arc that passes angle 0 touches the right edge, so the radius is the distance from the
    // centre to it. Failing that, passing 1800, or the same angle a full turn away (-1800, 5400),
    // makes the left edge serve likewise.
    if (e < 1 || e >= 3600) {
        rx = right - cx;
    } else if ((s < 1800 && 1800 <= e) || e <= -1800 || e >= 5400 || (s > 1800 && e <= 1800)) {
        rx = cx - left;
    } else {
        s32 a = icos(s / 10), b = icos(e / 10);
        // Neither extreme is reached, so an end of the arc touches the edge and its cosine, scaled
        // to 16384, gives the radius. From 300 to 600 the larger cosine is that of 30 degrees,
        // about 14189; with the edge 87 pixels from the centre, 87 * 16384 / 14189 makes about
        // 100. An arc wholly left of the centre uses the smaller, negative cosine.
        s32 m = std::max(a, b), n = std::min(a, b);
        rx = m > 0 ? cvt(right - cx, 16384, m) : n < 0 ? cvt(left - cx, 16384, n) : 0;
    }
    // The same reasoning for the height, with 900 as the top and 2700 as the bottom. Sines are
    // positive upwards while pixels grow downwards, hence cy - top for the positive case.
    if ((s < 900 && 900 <= e) || e <= -2700 || e >= 4500 || (s > 900 && e <= 900)) {
        ry = cy - top;
    } else if ((s < 2700 && 2700 <= e) || e <= -900 || e >= 6300 || (s > 2700 && e <= 2700)) {
        ry = bottom - cy;
    } else {
        s32 a = isin(s / 10), b = isin(e / 10);
        s32 m = std::max(a, b), n = std::min(a, b);
        ry = m > 0 ? cvt(cy - top, 16384, m) : n < 0 ? cvt(cy - bottom, 16384, n) : 0;
    }
    *out = rctg{sat16(s64(cy) - ry), sat16(s64(cx) - rx), sat16(s64(cy) + ry), sat16(s64(cx) + rx)};
}

namespace {
// One corner of the arrow head: a lies along the line, negative behind the tip, and b across it,
// in 255ths of the arrow size.
struct headpt {
    s16 a, b;
};
}  // namespace
// The outline begins and ends at the notch behind the tip, which is {0, 0}. The last entry is no
// corner: its positive a ends the loop in chdrawarrow, so real corners must keep a at 0 or below.
static const headpt headshape[] = {{-225, 0}, {-315, -90}, {-180, -45}, {0, 0}, {-180, 45},
                                   {-315, 90}, {-225, 0},  {1, 0}};

// Draws a head whose tip lies on the second point and which looks away from the first. It uses
// whatever pen and brush are set, so callers set them beforehand.
void chdrawarrow(s16 size, coor from, coor to) {
    double x1 = coor_h(from), y1 = coor_v(from), x2 = coor_h(to), y2 = coor_v(to);
    double d = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    // Two equal points give no direction, and the division below would fail.
    if (d == 0) return;
    // Cosine and sine of the direction, already scaled by size / 255, so that the loop merely
    // rotates the table. For size 255 and a line to the right, c is 1 and s is 0, and the corners
    // are the table's own numbers in twips.
    double c = size * (x2 - x1) / d / 255, s = size * (y2 - y1) / d / 255;
    s16 dh = curwin->port.zdpix, dv = curwin->port.zdpiy;
    DOpenPolygon();
    for (const headpt *h = headshape; h->a <= 0; h++) {
        s16 tx = realcoord(h->a * c - h->b * s), ty = realcoord(h->b * c + h->a * s);
        coor q = mkcoor(sat16(s32(x2) + t2d(dh, tx)), sat16(s32(y2) + t2d(dv, ty)));
        if (h == headshape)
            SMoveTo(q);
        else
            SLineTo(q);
    }
    DClosePolygon();
    DPaintPolygon();
    DKillPolygon();
}

// Maps the object's pixel rectangle to a world of the same size in twips and returns that world.
// The rectangle must start at 0,0, since its right and bottom are taken as width and height.
rctg chgrplace(chart *o, const rctg *local) {
    graf *g = o->k.chgraf.g;
    rctg wr{0, 0, d2t(curwin->port.zdpiy, local->bottom), d2t(curwin->port.zdpix, local->right)};
    DSetViewport(*local);
    DSetWorld(wr, 0);
    wsrec *ws = curw ? curw->ws : www;
    // A record whose stamp differs from the sheet's change count is laid out anew before it is
    // drawn. Viewport and world are then set again, so the caller gets this mapping whatever the
    // layout pass did with it.
    if (g && ws && g->stamp != ws->changes) {
        chgrlayout(o, mkcoor(wr.left, wr.top), mkcoor(wr.right, wr.bottom), 1);
        DSetViewport(*local);
        DSetWorld(wr, 0);
    }
    return wr;
}

namespace {

void setpenbrush(const pen &p, const brush &b) {
    SSetPen(p.color, p.back, p.width);
    SSetBrush(b.color, b.back);
}

// Feeds the spline through the control points of segment i (points i-2..i+1)
// and draws it as 10 lines; the first segment moves to its start.
void splineseg(const coor *pts, s16 n, u16 closed, s16 i, const rctg *r, bool first) {
    // The spline keeps its earlier points between calls: the first segment loads three and each
    // segment adds one. Segments must therefore follow in rising order, with no other spline fed
    // in between.
    if (first) {
        spl::reset();
        for (s16 k = -3; k <= -1; k++) splineload(relpix(r, pts[modcoor(s16(i + k + 1), n, closed)]));
    }
    splineload(relpix(r, pts[modcoor(s16(i + 1), n, closed)]));
    coor q;
    splinecoor(&q, 10, 0);
    if (first) SMoveTo(q);
    for (s16 k = 1; k <= 10; k++) SLineTo(*splinecoor(&q, 10, k));
}

// Draws lines or a spline through the points. Fewer than three points can be neither closed nor
// smooth, whatever the flags say. Arrow heads belong to open shapes; the closed branch returns
// before them.
void drawpoly(chart *o, const rctg *local) {
    s16 n = o->k.chpoly.npoints;
    const coor *pts = o->k.chpoly.points;
    if (n <= 0 || !pts) return;
    bool big = n >= 3;
    u16 closed = big && (o->k.chpoly.flags & 1);
    bool smooth = big && (o->k.chpoly.flags & 2);
    setpenbrush(o->k.chpoly.line, o->k.chpoly.fill);
    if (closed) DOpenPolygon();
    if (!smooth) {
        SMoveTo(relpix(local, pts[0]));
        for (s16 i = 1; i < n; i++) SLineTo(relpix(local, pts[i]));
        if (closed) SLineTo(relpix(local, pts[0]));
    } else {
        // An open curve takes one segment more, so that its end point is repeated as its start is.
        // With 4 points the fifth segment uses points 2, 3, 3 and 3, just as the first used 0, 0,
        // 0 and 1.
        s16 segs = closed ? n : s16(n + 1);
        for (s16 i = 0; i < segs; i++) splineseg(pts, n, closed, i, local, i == 0);
    }
    if (closed) {
        DClosePolygon();
        if (drpattern(o->k.chpoly.fill.color) == 0)
            DFramePolygon();
        else
            DPaintPolygon();
        DKillPolygon();
        return;
    }
    if (n >= 2) {
        s16 size = s16(o->k.chpoly.arrowsize);
        // Each head points outwards, from the neighbouring point to the end point. On a smooth
        // curve too the direction comes from the control points.
        if (o->k.chpoly.flags & 0x40) chdrawarrow(size, relpix(local, pts[1]), relpix(local, pts[0]));
        if (o->k.chpoly.flags & 0x80) chdrawarrow(size, relpix(local, pts[n - 2]), relpix(local, pts[n - 1]));
    }
}

// Several objects can show parts of one chart record. Each piece sets the world to the rectangle
// of its own part, which stretches that part over the object; any other piece number draws the
// whole chart in the world set by chgrplace.
void drawchart(chart *o, const rctg *local) {
    graf *g = o->k.chgraf.g;
    if (!g) return;
    rctg wr = chgrplace(o, local);
    switch (o->k.chgraf.piece) {
    case 0: DPaintBorder(&g->frame, wr); break;
    case 1:
        DSetWorld(g->plotrect, 0);
        graflayout(g);
        grafrender(g);
        break;
    case 2:
        DSetWorld(g->title.r, 0);
        tblkrend(&g->title);
        break;
    case 3:
        DSetWorld(g->title2.r, 0);
        tblkrend(&g->title2);
        break;
    case 4:
        DSetWorld(g->legend.r, 0);
        legdlayo(g);
        legdrend(g);
        break;
    default: grafrender(g); break;
    }
    // Drawing after this is in pixels again, which the other kinds and the origin shift in
    // chartrend count on.
    DSetWorldOff();
}

}  // namespace

// Draws an object into rects[0], whatever its kind. Group members come back through here with
// rectangles relative to their group.
void chartrend(chart *o, rctg *rects) {
    if (!painton || !o || !rects) return;
    rctg pix = rects[0], vis = pix;
    if (!WNIntVisRectangle(&vis)) return;
    // The shift puts the object's corner at 0,0, and the last line undoes it with the opposite
    // shift. Shifts therefore nest for groups. Between the two, a case must end with break; a
    // return would leave later objects displaced.
    DSetOrigin(mkcoor(pix.left, pix.top));
    s16 w = sat16(s32(pix.right) - pix.left), h = sat16(s32(pix.bottom) - pix.top);
    rctg local{0, 0, h, w};
    switch (o->chkind) {
    case CHK_CONTROL:
        if (!o->k.control) {
            // An object without its control shows a bare button in the middle: with h 59 and w 79
            // it spans rows 20 to 40 and columns 10 to 70.
            rctg b{s16((h + 1) / 3), s16((w + 1) / 8), s16(2 * (h + 1) / 3), s16(7 * (w + 1) / 8)};
            DButtBorder(&b, &buttonborder, &buttonborder.frame, 0, 0, 0);
        } else {
            rctg pair[2] = {local, local};
            CTPaint(o->k.control, pair);
        }
        break;
    case CHK_FIELD:
        DSetStdPen(o->k.control ? whitergb : foreground);
        DFrameRectangle(local);
        SSetBrush(drsetpattern(blackrgb, 8), whitergb);
        // Stripes one row high, three rows apart, starting below the frame: for h 12 they lie at
        // 4, 7 and 10.
        for (s32 y = 4; y < h; y += 3) DFillRectangle(rctg{s16(y), 1, s16(y), s16(w - 1)});
        break;
    case CHK_CHART: drawchart(o, &local); break;
    case CHK_LINE: {
        coor a, b;
        linecorners(o, &local, &a, &b);
        setpenbrush(o->k.chline.line, o->k.chline.fill);
        SMoveTo(a);
        SLineTo(b);
        s16 size = s16(o->k.chline.arrowsize);
        if (o->k.chline.flags & 0x80) chdrawarrow(size, a, b);
        if (o->k.chline.flags & 0x40) chdrawarrow(size, b, a);
        break;
    }
    case CHK_ARC: {
        rctg e;
        charc2ellipse(o, &local, &e);
        setpenbrush(o->k.charc.line, o->k.charc.fill);
        s16 st = s16(o->k.charc.start), ex = s16(o->k.charc.extent);
        // The filling goes first so that the outline lies over its edge. A colour with pattern 0
        // means no filling, for ovals as well.
        if (drpattern(o->k.charc.fill.color)) DFillPie(e, st, ex);
        SDrawArc(e, st, ex);
        break;
    }
    case CHK_OVAL:
        setpenbrush(o->k.choval.line, o->k.choval.fill);
        if (drpattern(o->k.choval.fill.color)) DFillOval(local);
        if (o->k.choval.line.width) DFrameOval(local);
        break;
    case CHK_RECT: DPaintBorder(&o->k.chrect, local); break;
    case CHK_POLYGON: drawpoly(o, &local); break;
    case CHK_PICTURE: {
        // A picture without data, or one that cannot be drawn, appears as a white box with both
        // diagonals, so the object can still be seen and selected.
        if (!o->k.pict.data || !SDrawPicture(&o->k.pict, local)) {
            DSetStdPen(blackrgb);
            DSetStdBrush(whitergb);
            DPaintRectangle(local);
            DDrawLine(mkcoor(0, 0), mkcoor(w, h));
            DDrawLine(mkcoor(w, 0), mkcoor(0, h));
        }
        break;
    }
    case CHK_GROUP:
        // Members are drawn from the head of their list, so a later one covers an earlier one, the
        // reverse of the order among the sheet's own objects.
        for (chart *m = o->k.members; m; m = m->next) {
            rctg mr[2];
            chfixgroup(&local, &m->anchor, &mr[0]);
            mr[1] = mr[0];
            chartrend(m, mr);
        }
        break;
    default: break;
    }
    DSetOrigin(mkcoor(s16(-pix.left), s16(-pix.top)));
}

// ---- Painting ---------------------------------------------------------------------------

namespace {

// These kinds may reach beyond their rectangle with pen and arrow heads; they are the ones
// margin() gives room to.
bool wholeshape(u16 kind) { return kind == CHK_LINE || kind == CHK_POLYGON || kind == CHK_ARC; }

// Through the current driver, so that paper clips as the screen does.
void drawclipped(sswin *w, grlay *l, const rctg &clip) {
    SSaveClip();
    SSetWorldOff();  // the clip is in device units
    SIntClipRect(clip);
    chartrend(l->obj, &l->pix);
    SRestoreClip();
    // Window and port are set again after each object, so that the loop in grpaint goes on in its
    // own window whatever the drawing made current.
    curw = w;
    SSetPort(&w->w);
}

}  // namespace

// Without an argument it paints what meets the update area; with one, that object alone, in each
// pane that has an entry for it. Knobs come in separate passes after the objects, so that no
// object covers them. Each loop stops when WNAbort reports true.
void grpaint(chart *only) {
    sswin *w = curw;
    if (!w) return;
    rctg upd = w->paintbounds;
    for (grlay *l = w->objlayout; l; l = l->next) {
        if (WNAbort()) return;
        rctg area = l->paint;
        // The paint rectangle includes the room for knobs. Kinds that stay within their rectangle
        // are clipped to it, the others to the wider one.
        if (!wholeshape(l->obj->chkind)) intrctg(&l->paint, &l->pix, &area);
        if (!only) {
            rctg c;
            if (intrctg(&area, &upd, &c)) drawclipped(w, l, c);
        } else if (l->obj == only) {
            drawclipped(w, l, area);
        }
    }
    if (!paintselecton || !(w->w.wflags & WFLAG_ACTIVE)) return;
    for (grlay *l = w->objlayout; l; l = l->next) {
        if (WNAbort()) return;
        if (l->obj->chkind != CHK_CHART || !l->obj->k.chgraf.g) continue;
        rctg c;
        // When a single object is painted, the knobs of the whole selection are redrawn, since it
        // may have covered those of its neighbours.
        if (only || intrctg(&l->paint, &upd, &c))
            chgrinvalknobs(l->pix, l->paint, l->obj->k.chgraf.g, s16(l->obj->k.chgraf.piece), 1);
    }
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (WNAbort()) return;
        if (m->kind != MK_OBJECT || !m->g.lay) continue;
        rctg c;
        if (only || intrctg(&m->g.lay->paint, &upd, &c)) grsomeknobs(m->g.lay, 1);
    }
}

namespace {

// The knob squares of an entry: count written, at most 8 (polygons: one a
// point, given through fn).
template <class F> void eachknob(sswin *w, grlay *l, F fn) {
    // knobw and knobh are half sizes: a knob reaches that far to both sides of its centre. Polygon
    // and line knobs sit on the points themselves and are round; the eight of other kinds stand
    // just outside the rectangle.
    s16 th = w->knobw, tv = w->knobh;
    auto box = [&](s32 x, s32 y, bool round) {
        fn(rctg{sat16(y - tv), sat16(x - th), sat16(y + tv), sat16(x + th)}, round);
    };
    const chart *o = l->obj;
    const rctg &r = l->pix;
    if (o->chkind == CHK_POLYGON) {
        const coor *pts = o->k.chpoly.points;
        for (s16 i = 0; pts && i < o->k.chpoly.npoints; i++) {
            coor q = relpix(&r, pts[i]);
            box(coor_h(q), coor_v(q), true);
        }
        return;
    }
    if (o->chkind == CHK_LINE) {
        coor a, b;
        linecorners(o, &r, &a, &b);
        box(coor_h(a), coor_v(a), true);
        box(coor_h(b), coor_v(b), true);
        return;
    }
    s32 l0 = s32(r.left) - th - 1, r0 = s32(r.right) + th + 1, t0 = s32(r.top) - tv - 1, b0 = s32(r.bottom) + tv + 1;
    s32 mx = (s32(r.left) + r.right) / 2, my = (s32(r.top) + r.bottom) / 2;
    box(l0, my, false);
    box(r0, my, false);
    box(mx, t0, false);
    box(mx, b0, false);
    box(l0, t0, false);
    box(r0, t0, false);
    box(l0, b0, false);
    box(r0, b0, false);
}

}  // namespace

// With show set, the knobs are painted. Without it, their squares are invalidated, and the next
// paint restores what lies beneath. Both are limited to pane 0. Invalidating acts on the current
// port, so the window's port must be set, as grknobs does.
void grsomeknobs(grlay *l, s16 show) {
    sswin *w = curw;
    if (!painton || !paintselecton || !w || !l) return;
    bool locked = l->obj->flags & CHF_LOCKED;
    if (show) {
        DSaveClip();
        DIntClipRectangle(w->panes[0].r);
        DSetStdPen(blackrgb);
        if (locked)
            SSetBrush(medgrey.color, medgrey.back);
        else
            DSetStdBrush(whitergb);
    }
    eachknob(w, l, [&](rctg k, bool round) {
        if (!show) {
            rctg c;
            if (intrctg(&k, &w->panes[0].r, &c)) WNInvalidateRectangle(c);
        } else if (round) {
            DPaintOval(k);
        } else {
            DPaintRectangle(k);
        }
    });
    if (show) DRestoreClip();
}

// Gives the piece number, as drawchart uses it, on which a selected chart part lies: part 3, for
// example, belongs to piece 4, the legend. A part outside 0..8 gives -1.
s16 chunk_in(s16 part) {
    static const s16 table[9] = {5, 2, 3, 4, 4, 1, 1, 1, 1};
    return part >= 0 && part <= 8 ? table[part] : -1;
}

// Shows or removes the marks of selected chart parts on one object. Selection blocks are matched
// by chart record rather than by object, so an object showing another piece of the same chart can
// carry them too.
void chgrinvalknobs(rctg pix, rctg clip, graf *g, s16 piece, s16 show) {
    sswin *w = curw;
    if (!painton || !paintselecton || !w || !g) return;
    rctg wr{0, 0, d2t(w->w.port.zdpiy, sat16(s32(pix.bottom) - pix.top)),
            d2t(w->w.port.zdpix, sat16(s32(pix.right) - pix.left))};
    bool mapped = false;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_CHARTPART || !m->g.obj || m->g.obj->chkind != CHK_CHART) continue;
        if (m->g.obj->k.chgraf.g != g) continue;
        // An object with piece 5 takes the marks of any part; the others take those of their own
        // piece.
        if (piece != 5 && chunk_in(s16(m->g.part)) != piece) continue;
        // Clip and mapping are set at the first match and undone once after the loop, so an object
        // without selected parts leaves the drawing state untouched.
        if (!mapped) {
            DSaveClip();
            DIntClipRectangle(clip);
            DIntClipRectangle(w->panes[0].r);
            DSetViewport(pix);
            DSetWorld(wr, 0);
            mapped = true;
        }
        slctgraf(g, s16(m->g.part), s16(m->g.index), u16(show));
    }
    if (mapped) {
        DSetWorldOff();
        DRestoreClip();
    }
}

// Shows or removes the knobs of the whole window. With forget set, the links between entries and
// selection are cut on both sides, and grpaint paints no object knobs until grlinkmkblks has run
// again.
void grknobs(s16 show, s16 forget) {
    sswin *w = curw;
    if (!w) return;
    for (grlay *l = w->objlayout; l; l = l->next) {
        SSetPort(&w->w);
        if (l->sel) {
            grsomeknobs(l, show);
            if (forget) {
                l->sel->g.lay = nullptr;
                l->sel = nullptr;
            }
        }
        if (l->obj->chkind == CHK_CHART && l->obj->k.chgraf.g)
            chgrinvalknobs(l->pix, l->paint, l->obj->k.chgraf.g, s16(l->obj->k.chgraf.piece), show);
    }
}

namespace {

struct invalctx {
    sswin *from;
};

// Tells whether a layout entry must be repainted on account of a selection block. Objects that
// share a chart record are related when they show the same piece, or when one shows the plot and
// the other the legend: a change to piece 4 repaints piece 1 as well.
bool related(const grlay *l, const mkblk *m) {
    if (m->kind != MK_OBJECT && m->kind != MK_CHARTPART) return false;
    const chart *s = m->g.obj;
    if (!s) return false;
    if (s == l->obj && m->kind == MK_OBJECT) return true;
    const chart *o = l->obj;
    if (o->chkind != CHK_CHART || s->chkind != CHK_CHART || !o->k.chgraf.g || o->k.chgraf.g != s->k.chgraf.g)
        return s == o;
    u16 a = o->k.chgraf.piece, b = s->k.chgraf.piece;
    return a == b || ((a == 1 || a == 4) && (b == 1 || b == 4));
}

// Compares the selection of the starting window with the entries of another window on the same
// sheet. One match is enough, so the break keeps an entry from being invalidated twice.
void invalone(sswin *v, void *arg) {
    sswin *from = static_cast<invalctx *>(arg)->from;
    SSetPort(&v->w);
    for (grlay *l = v->objlayout; l; l = l->next)
        for (mkblk *m = &from->sel; m; m = m->next)
            if (related(l, m)) {
                WNInvalidateRectangle(l->paint);
                break;
            }
}

}  // namespace

void invalcharts(s16 whole) {
    sswin *w = curw;
    if (!painton || !w || !w->ws) return;
    invalctx c{w};
    forsheetwins(w->ws, invalone, &c);
    // The walk over the windows left the port on the last one visited.
    SSetPort(&w->w);
    if (whole) ssinvalidate(w->ws, 0, 0, 0, 0, 0x100, 0);
}
