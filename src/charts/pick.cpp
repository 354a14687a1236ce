// Chart picking: which part lies under a point; and the selection knobs
// of a selected part.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "charts/c3d.h"
#include "charts/charts.h"
#include "sheetwin/sheetwin.h"
#include "shell/window.h"

namespace {

// Coordinate sums are worked out in 32 bits and pinned here, so a point beyond the 16-bit range
// sticks at the limit and does not wrap to the other side.
s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// Types in this set take their axes from four edges of the data rectangle; those in threed use
// three projected axes. Types in neither set get no axis picking.
bool twod(s16 t) { return (t >= 0 && t <= 4) || t == GT_HIGHLOW || t == GT_XYLINE || t == GT_XYSCATTER || t == GT_CONTOUR; }

bool threed(s16 t) { return (t >= 5 && t <= 9) || t == GT_WIREFRAME || t == GT_SURFACE; }

// The knob size in device pixels: the sheet window's, else 60 twips.
void knobsize(s16 *w, s16 *h) {
    // The fallback reads curwin, so curwin must be set whenever psswin is null or has no positive
    // knob sizes.
    if (psswin && psswin->knobw > 0 && psswin->knobh > 0) {
        *w = psswin->knobw;
        *h = psswin->knobh;
        return;
    }
    *w = t2d(curwin->port.zdpix, 60);
    *h = t2d(curwin->port.zdpiy, 60);
}

// r and p must be in the same units. Points on the edges count as inside.
bool inrect(const rctg &r, coor p) { return pickrctg(mkcoor(r.left, r.top), mkcoor(r.right, r.bottom), p); }

// Converts only while world mapping is on; the parameter is a copy, so the caller keeps its own
// point unconverted.
coor device(coor p) {
    if (DQryWorldOn()) w2vcoor(&p);
    return p;
}

// The axis's edge of the data rectangle, world units.
void axisedge(const graf *g, const axis &a, coor *p, coor *q) {
    const rctg &d = g->datarect;
    // Positions 0, 1 and 3 mean the left, right and bottom edges; any other value falls to the top
    // edge.
    switch (a.position) {
    case 0: *p = mkcoor(d.left, d.top), *q = mkcoor(d.left, d.bottom); break;
    case 1: *p = mkcoor(d.right, d.top), *q = mkcoor(d.right, d.bottom); break;
    case 3: *p = mkcoor(d.left, d.bottom), *q = mkcoor(d.right, d.bottom); break;
    default: *p = mkcoor(d.left, d.top), *q = mkcoor(d.right, d.top); break;
    }
}

} // namespace

// The corners may come in any order, as min and max sort them first, so it does not matter which
// way the vertical axis runs. All four edges are inclusive.
u16 pickrctg(coor tl, coor br, coor p) {
    s32 h = coor_h(p), v = coor_v(p);
    s32 l = std::min(coor_h(tl), coor_h(br)), r = std::max(coor_h(tl), coor_h(br));
    s32 t = std::min(coor_v(tl), coor_v(br)), b = std::max(coor_v(tl), coor_v(br));
    return h >= l && h <= r && v >= t && v <= b ? 1 : 0;
}

// The distance is the larger of the two axis differences, not the straight line: (0,0) to (3,-5)
// gives 5. Two 16-bit coordinates can differ by up to 65535, so the result is capped at 32767.
s16 pickcoor(coor a, coor b) {
    s32 dh = std::abs(s32(coor_h(a)) - coor_h(b)), dv = std::abs(s32(coor_v(a)) - coor_v(b));
    return sat(std::max(dh, dv));
}

// Distance from p to the segment a-b. Alongside the segment it is the perpendicular distance; past
// either end it is pickcoor to that end.
s16 pickvect(coor a, coor b, coor p) {
    s32 ah = coor_h(a), av = coor_v(a), bh = coor_h(b), bv = coor_v(b), ph = coor_h(p), pv = coor_v(p);
    // This branch also takes a zero-length segment, which keeps the division at the end of the
    // function away from a zero length.
    if (ah == bh) {
        // The points are swapped along with their coordinates because pickcoor below is handed a
        // or b itself.
        if (av > bv) std::swap(a, b), std::swap(av, bv);
        if (pv < av) return pickcoor(p, a);
        if (pv > bv) return pickcoor(p, b);
        return sat(std::abs(ph - ah));
    }
    if (av == bv) {
        if (ah > bh) std::swap(a, b), std::swap(ah, bh);
        if (ph < ah) return pickcoor(p, a);
        if (ph > bh) return pickcoor(p, b);
        return sat(std::abs(pv - av));
    }
    // order the ends along the longer direction
    bool alongh = std::abs(bh - ah) >= std::abs(bv - av);
    if ((alongh && ah > bh) || (!alongh && av > bv)) {
        std::swap(a, b);
        std::swap(ah, bh);
        std::swap(av, bv);
    }
    double dh = bh - ah, dv = bv - av;
    // beyond the perpendicular through an end
    double t = ((ph - ah) * dh + (pv - av) * dv);
    // t is the projection of p on the segment, scaled by the segment's length, so comparing it
    // with 0 and the squared length needs no division. With a=(0,0), b=(4,3), p=(0,5), t is 15 of
    // 25, so p lies alongside; the cross product 20 over the length 5 gives 4.
    if (t < 0) return pickcoor(p, a);
    if (t > dh * dh + dv * dv) return pickcoor(p, b);
    double cross = std::fabs((ph - ah) * dv - (pv - av) * dh);
    return realcoord(cross / std::sqrt(dh * dh + dv * dv));
}

// Returns 1 for any point in the legend, refined to a series or level when one lies under p. On 0,
// part and index are left untouched.
u16 picklegd(graf *g, coor p, u16 *part, u16 *index) {
    legd &l = g->legend;
    if (!l.keykind || l.position > 3 || !inrect(l.r, p)) return 0;
    *part = GP_LEGEND;
    *index = 0;
    if (l.keykind == LEGEND_LEVELS1) {
        if (!inrect(l.inner, p)) return 1;
        // At least one division, since the band length is divided by it.
        s32 major = std::max<s32>(g->axes[AX_VALUE].majordiv, 1);
        bool across = l.position >= 2;
        s32 len = across ? s32(l.inner.right) - l.inner.left : s32(l.inner.bottom) - l.inner.top;
        // The division drops a remainder, which the cap below gives to the last band. A length of
        // 100 in 3 divisions makes bands of 33; offset 99 yields 3, is capped to 2 and reported as
        // index 3.
        s32 band = len / major;
        if (band < 1) return 1;  // bands narrower than a unit: the legend
        s32 d = across ? coor_h(p) - l.inner.left : coor_v(p) - l.inner.top;
        *part = GP_SERIES;
        *index = u16(std::min<s32>(d / band, major - 1) + 1);
        return 1;
    }
    // Zero from legendentry means that no entry lies under p, and the answer stays the legend as a
    // whole.
    if (s32 e = legendentry(g, p)) {
        *part = GP_SERIES;
        *index = u16(e);
    }
    return 1;
}

// Starts from the weakest answer, the plot area or nothing, and lets an axis title or a near axis
// line replace it. Both outputs are written on every call.
u16 picksubp(graf *g, coor p, u16 *part, u16 *index) {
    *part = !g->toosmall && inrect(g->plotrect, p) ? GP_PLOT : 0;
    *index = 0;
    s16 t = g->graftype;
    bool solid = threed(t);
    if (!twod(t) && !solid) return *part ? 1 : 0;
    s16 kw, kh;
    knobsize(&kw, &kh);
    // An axis line must be closer than four knob widths to count. The comparisons are strict, so
    // on a tie the lower-numbered axis wins.
    s32 best = 4 * kw, axisat = -1;
    // Distances are compared with a knob size in pixels, so they are measured in device units; p
    // itself stays unconverted for the rectangle tests.
    coor dp = device(p);
    if (solid) {  // the projected titles of axes 0-2, then their axis lines
        if (g->toosmall) return *part ? 1 : 0;
        if (axe3atit(g, dp, 1, 0, part, index)) return 1;
        for (s16 i = 0; i < 3; ++i) {
            coor s, e, m;
            axe3pnts(g, i, &s, &e, &m);
            s32 d = pickvect(s, e, dp);
            if (d < best) best = d, axisat = i;
        }
        if (axisat >= 0) {
            *part = GP_AXIS;
            *index = u16(axisat);
        }
        return *part ? 1 : 0;
    }
    for (s16 i = 0; i < 4; ++i) {
        axis &a = g->axes[i];
        if (!a.use) continue;
        rctg r;
        // A title ends the search at once, even if an earlier axis line was near. It needs the
        // axis displayed, while the line below needs only the axis in use.
        if (!g->toosmall && a.display && axistitle(g, i, &r) && inrect(r, p)) {
            *part = GP_AXISTITLE;
            *index = u16(i);
            return 1;
        }
        coor e1, e2;
        axisedge(g, a, &e1, &e2);
        e1 = device(e1);
        e2 = device(e2);
        s32 d = pickvect(e1, e2, dp);
        if (d < best) best = d, axisat = i;
    }
    if (axisat >= 0) {
        *part = GP_AXIS;
        *index = u16(axisat);
    }
    return *part ? 1 : 0;
}

// Value labels are tried before axes and plot area, so a label lying over them wins.
u16 pickplot(graf *g, coor p, u16 *part, u16 *index) {
    s16 t = g->graftype;
    if (t == GT_HIGHLOW) {
        s32 n = g->series ? std::min<s32>(g->nseries, g->seriescap) : 0;
        for (s32 s = 0; s < n; ++s) {
            subppwnd(g, s16(s));
            // A bare plot hit does not end the loop, because a later series' window may still have
            // an axis or title at this point.
            if (picksubp(g, p, part, index) && *part != GP_PLOT) return 1;
        }
        *index = 0;
        *part = !g->toosmall && inrect(g->plotrect, p) ? GP_PLOT : 0;
        return *part ? 1 : 0;
    }
    bool pies = t == GT_PIE || t == GT_PIE3D;
    // Mode 1 asks the label routines for a hit test at the device point. loadpole has to run
    // before polelabl, which the comma operator ensures.
    if ((t >= 0 && t <= 4 && pickslab(g, device(p), 1, 0)) || (pies && piesrend(g, device(p), 1, 0)) ||
        (t == GT_POLAR && !g->toosmall && (loadpole(g), polelabl(g, device(p), 1, 0)))) {
        *part = GP_VALUELABELS;
        *index = 0;
        return 1;
    }
    return picksubp(g, p, part, index);
}

// Tests run from the most specific part to the frame and the first hit wins. A null, failed or too
// small chart returns 0 with the outputs untouched; after any other 0, part holds no usable
// answer.
u16 pickgraf(graf *g, coor p, u16 *part, u16 *index) {
    if (!g || g->error || g->toosmall) return 0;
    *index = 0;
    if (g->title.source.r1 != BLK_NONE && inrect(g->title.r, p)) {
        *part = GP_TITLE;
        return 1;
    }
    if (g->title2.source.r1 != BLK_NONE && inrect(g->title2.r, p)) {
        *part = GP_TITLE2;
        return 1;
    }
    if (picklegd(g, p, part, index)) return 1;
    if (pickplot(g, p, part, index)) return 1;
    if (inrect(g->chartrect, p)) {
        *part = GP_FRAME;
        *index = 0;
        return 1;
    }
    return 0;
}

// ---- Knobs -------------------------------------------------------------------------------

void slctcoor(coor p, u16 show, u16 world) {
    // The conversion must come before world mapping is switched off, as it depends on the mapping
    // being on. Callers holding device points pass world as 0.
    if (world && DQryWorldOn()) w2vcoor(&p);
    SSetWorldOff();
    s16 kw, kh;
    knobsize(&kw, &kh);
    s32 h = coor_h(p), v = coor_v(p);
    // Adding the full size to the halved start keeps odd sizes exact: a height of 5 at v 100 spans
    // 98 to 103.
    rctg r{sat(v - kh / 2), sat(h - kw / 2), sat(v - kh / 2 + kh), sat(h - kw / 2 + kw)};
    if (show) {
        DSetStdPen(blackrgb);
        DSetStdBrush(whitergb);
        DPaintOval(r);
    } else {
        // A knob is removed by having its area repainted, which brings back whatever it covered.
        WNInvalidateRectangle(r);
    }
    // World mapping is on at return whatever it was at entry.
    SSetWorldOn();
}

void slctrctg(coor tl, coor br, u16 show) {
    slctcoor(tl, show, 1);
    slctcoor(mkcoor(coor_h(br), coor_v(tl)), show, 1);
    slctcoor(br, show, 1);
    slctcoor(mkcoor(coor_h(tl), coor_v(br)), show, 1);
}

namespace {
void corners(const rctg &r, u16 show) { slctrctg(mkcoor(r.left, r.bottom), mkcoor(r.right, r.top), show); }
} // namespace

// Puts the knob on the series' legend key, or in the middle of its band in a level legend. Indexes
// start at 1, matching what picklegd reports.
void slctseri(graf *g, s16 index, u16 show) {
    legd &l = g->legend;
    if (g->error || l.position > 3 || !l.keykind) return;
    if (l.keykind == LEGEND_LEVELS1) {
        s32 major = std::max<s32>(g->axes[AX_VALUE].majordiv, 1);
        if (index < 1 || index - 1 >= g->axes[AX_VALUE].majordiv) return;
        const rctg &in = l.inner;
        coor c;
        if (l.position >= 2) {
            // The middle of band i is (2i-1)/(2*major) along the legend: width 100, 4 divisions,
            // index 2 gives 300/8 = 37, within the band from 25 to 50.
            s32 x = in.left + ((2 * s32(index) - 1) * (s32(in.right) - in.left)) / (2 * major);
            c = mkcoor(sat(x), sat(in.bottom - l.keywidth / 2));
        } else {
            s32 y = in.top + ((2 * s32(index) - 1) * (s32(in.bottom) - in.top)) / (2 * major);
            c = mkcoor(sat(in.left + l.keywidth / 2), sat(y));
        }
        slctcoor(c, show, 1);
        return;
    }
    coor c;
    if (index >= 1 && legendkey(g, index, &c)) slctcoor(c, show, 1);
}

void slctaxis(graf *g, s16 i, u16 show) {
    if (threed(g->graftype)) {
        if (i < 0 || i > 2) return;
        coor s, e, m;
        axe3pnts(g, i, &s, &e, &m);
        // axe3pnts yields device points, so they must not be converted again.
        for (coor c : {s, m, e}) slctcoor(c, show, 0);
        return;
    }
    if (i < 0 || i > 3 || !twod(g->graftype)) return;
    axis &a = g->axes[i];
    if (!a.use) return;
    coor p, q;
    axisedge(g, a, &p, &q);
    slctcoor(p, show, 1);
    slctcoor(mkcoor(s16((s32(coor_h(p)) + coor_h(q)) / 2), s16((s32(coor_v(p)) + coor_v(q)) / 2)), show, 1);
    slctcoor(q, show, 1);
}

void slctatit(graf *g, s16 i, u16 show) {
    if (threed(g->graftype)) {
        if (i < 0 || i > 2) return;
        // Nothing is picked here: part and index go in preset to name the title whose knobs are
        // wanted.
        u16 part = GP_AXISTITLE, index = u16(i);
        axe3atit(g, 0, 0, show, &part, &index);
        return;
    }
    if (i < 0 || i > 3 || !twod(g->graftype)) return;
    rctg r;
    if (axistitle(g, i, &r)) corners(r, show);
}

// Counterpart of pickgraf: takes a part and index and shows or removes the knobs. Manual charts
// get none for titles, legend or plot area.
void slctgraf(graf *g, s16 part, s16 index, u16 show) {
    if (!g || g->error || part < 1 || part > 8) return;
    bool automatic = !g->manual, small = g->toosmall;
    switch (part) {
    case GP_TITLE:
    case GP_TITLE2: {
        const textblk &t = part == GP_TITLE ? g->title : g->title2;
        if (automatic && !small && t.position != TB_HIDDEN && t.source.r1 != BLK_NONE) corners(t.r, show);
        return;
    }
    case GP_LEGEND:
        if (automatic && !small && g->legend.position <= 3 && g->graftype != GT_WIREFRAME) corners(g->legend.r, show);
        return;
    case GP_SERIES:
        if (!(automatic && small)) slctseri(g, index, show);
        return;
    case GP_PLOT:
        if (automatic && !small) corners(g->plotrect, show);
        return;
    case GP_AXIS:
    case GP_AXISTITLE: {
        if (small) return;
        // Wrapped up so that a high-low chart can repeat it after subppwnd has set up each series'
        // window.
        auto one = [&]() { part == GP_AXIS ? slctaxis(g, index, show) : slctatit(g, index, show); };
        if (g->graftype != GT_HIGHLOW) return one();
        s32 n = g->series ? std::min<s32>(g->nseries, g->seriescap) : 0;
        for (s32 s = 0; s < n; ++s) {
            subppwnd(g, s16(s));
            one();
        }
        return;
    }
    default:
        if (small) return;
        // Mode 2 sends the same label routines used for picking to handle knobs instead; index is
        // not passed on.
        if (g->graftype >= 0 && g->graftype <= 4) pickslab(g, 0, 2, show);
        if (g->graftype == GT_PIE || g->graftype == GT_PIE3D) piesrend(g, 0, 2, show);
        if (g->graftype == GT_POLAR) {
            loadpole(g);
            polelabl(g, 0, 2, show);
        }
        return;
    }
}
