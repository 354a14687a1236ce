// Pie charts: the grid of pies, slice order and angles, weights, the
// radius fit to labels and explodes, flat pies and their labels.
#include <algorithm>
#include <cmath>

#include "charts/charts.h"
#include "lib/geom.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "shell/event.h"

// Lays out and draws a grid of pies, one per point, with a slice for each series that has a
// positive value. pieslayo picks the grid and one shared radius, then runs pielayo on each pie to
// shrink that radius until exploded slices and outside labels fit. piesrend walks the same grid
// and draws each pie with pierend or pie3rend. Layout and drawing share pie_indx, the slice order
// of the current pie: piesort must fill it before pieslices reads it, and indxfree releases it
// before the next pie.
s16 *pie_indx = nullptr;
// pierend sets pie_tovl to the current pie's bounding square; an exploded slice is drawn in a
// shifted copy, so the others keep the unmoved one.
rctg pie_tovl, pie_bovl;

namespace {

// Its 32 entries match the limit in piesort, which allocates only when there are more series.
s16 indxbuf[32];
bool indx_owned = false;  // pie_indx was allocated

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }
// Bounded by both the count and the table's capacity, so an index below it stays inside g->series;
// a null table gives 0.
s32 seriescount(const graf *g) { return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0; }
s32 points(const graf *g) { return std::max<s32>(g->npoints, 0); }
// Explodes below 0 count as 0.
s32 explodeof(const seri &s) { return std::max<s32>(s.explode, 0); }
bool titled(const graf *g) { return points(g) >= 2 && g->pie.titles; }
// Multiplies by a fraction in which 16384 stands for 1, so mul14(8192, 1000) is 500. The product
// is 64-bit because two s32 factors can overflow 32 bits.
s32 mul14(s32 a, s32 b) { return s32((s64(a) * b) >> 14); }

} // namespace

u16 slicvalu(const blk *range, s16 point, double *value) {
    double v = 0;
    // Written as !(v > 0) so that a NaN is refused too. Missing, zero, negative and infinite
    // values all come out as 0, so callers may ignore the result and use the value.
    if (!grafvalu(range, point, &v) || !(v > 0) || !std::isfinite(v)) {
        *value = 0;
        return 0;
    }
    *value = v;
    return 1;
}

// Returns the sum of the positive values and leaves the order in pie_indx. A failed allocation
// also returns 0, like a pie with no values, so callers must test pie_indx and not the total.
double piesort(graf *g, s16 p, s16 *buffer) {
    s32 n = seriescount(g);
    pie_indx = n <= 32 ? buffer : static_cast<s16 *>(errmalloc(u32(n) * 2));
    indx_owned = n > 32 && pie_indx;
    if (!pie_indx) return 0;
    double total = 0;
    for (s32 i = 0; i < n; ++i) pie_indx[i] = s16(i);
    auto value = [&](s32 i) {
        double v;
        slicvalu(&g->series[pie_indx[i]].range1, p, &v);
        return v;
    };
    if (g->pie.sort == 0) {
        for (s32 i = 0; i < n; ++i) total += value(i);
        return total;
    }
    // Selection sort, ascending for sort 1 and descending for other nonzero values. With 5, 0, 9
    // and sort 2 the first round brings 9 to the front, the second 5, and the third finds nothing
    // and stops with a total of 14.
    for (s32 i = 0; i < n; ++i) {
        bool found = false;
        double best = 0;
        for (s32 j = i; j < n; ++j) {
            double v = value(j);
            if (!(v > 0)) continue;
            bool better = !found || (g->pie.sort == 1 ? v < best : v > best);
            if (!better) continue;
            // Swapping at once keeps the best value so far at place i, which the next rounds no
            // longer touch.
            if (j != i) std::swap(pie_indx[i], pie_indx[j]);
            best = v;
            found = true;
        }
        if (!found) break;
        total += best;
    }
    return total;
}

// Frees only an allocated order, never the caller's buffer, and clears the pointer so that a stale
// order cannot be read.
void indxfree(graf *, u16 lists) {
    if (indx_owned) if_free(&pie_indx);
    indx_owned = false;
    pie_indx = nullptr;
    if (lists) pie3_freelists();
}

// The result matters only relative to largestweight. In mode 2 a missing or non-positive weight
// counts as 1, so that pie still gets a size.
double piewght(graf *g, s16 p, double total) {
    if (g->pie.weighting == 1) return std::fabs(total);
    if (g->pie.weighting == 2) {
        double v;
        if (g->pieweights.r1 != BLK_NONE && grafvalu(&g->pieweights, p, &v) && v > 0) return v;
        return 1;
    }
    return 1;
}

// Gives the offset from the pie's centre to a label's anchor, and the label's alignment. With r
// 900, explode 10 and margin 240, mode 2 gives a distance of 600 + 90 = 690, inside the slice, and
// mode 1 gives 900 + 90 + 240 = 1230, beyond the rim. Mode 0 gives the margin's share alone.
u16 pieoffs(u16 mode, s16 angle, s16 elevation, s16 r, s16 explode, s16 margin, s16 *dx, s16 *dy) {
    s32 d;
    s32 e = std::max<s32>(explode, 0);
    switch (mode) {
    case 0: d = margin; break;
    case 2:
    case 4: d = (2 * s32(r)) / 3 + (s32(r) * e) / 100; break;
    default: d = s32(r) + (s32(r) * e) / 100 + margin; break;
    }
    s32 a = ((s32(angle) % 360) + 360) % 360;
    s32 x = mul14(icos(a), d), y = mul14(isin(a), d);
    // Modes 3 and 4 flatten the vertical offset by the sine of the elevation, for a tilted pie.
    if (mode == 3 || mode == 4) y = mul14(isin(elevation), y);
    *dx = sat(x);
    *dy = sat(y);
    if (mode == 2 || mode == 4) return 5;
    // One entry per 45-degree sector. Adding 22 centres the first sector on 0, so it covers 338 to
    // 22; angle 90 gives 112 / 45 = 2 and alignment 1. Bit 1 centres the label across, bit 4
    // centres it vertically.
    static const u16 align[8] = {4, 0, 1, 2, 6, 10, 9, 8};
    return align[((a + 22) % 360) / 45];
}

std::vector<pieslice> pieslices(graf *g, s16 p, double total) {
    std::vector<pieslice> out;
    s32 n = seriescount(g), a = g->pie.start;
    double sum = 0;
    for (s32 k = 0; k < n; ++k) {
        s16 s = pie_indx[k];
        double v;
        slicvalu(&g->series[s].range1, p, &v);
        s32 extent = 0;
        if (v > 0 && total > 0) {
            sum += v;
            // Rounds the running end, not each slice, so errors don't add up. Seven equal values
            // give extents 51, 52, 51, 52, 51, 52, 51, which close at 360, where rounding each
            // alone would reach 357. A tiny slice can get extent 0, and the callers skip it.
            extent = s32(std::trunc(sum * 360 / total + 0.5)) + g->pie.start - a;
        }
        out.push_back(pieslice{s, s16(a), s16(extent)});
        a += extent;
    }
    return out;
}

namespace {

using slice = pieslice;

// Walks the slices of point p (indx built), calling f for each.
template <class F> void slices(graf *g, s16 p, double total, F f) {
    for (const slice &s : pieslices(g, p, total)) f(s);
}

// pie.radius belongs to the heaviest pie and the others scale linearly: radius 1000 with weight 30
// of 40 gives 750. largestweight must therefore be known first.
s32 pieradius(const graf *g, double weight) {
    if (!g->pie.weighting) return g->pie.radius;
    if (!(g->pie.largestweight > 0)) return 0;
    return s32(std::trunc(g->pie.radius * weight / g->pie.largestweight));
}

s16 middle(const slice &s) { return s16(s.start + s.extent / 2); }

// Pass 1 lowers g->pie.radius until this pie fits a half cell of hw by hh. Pass 0 leaves the
// radius alone and pushes titleoffset below the outside labels. Each pie starts from the radius
// the earlier ones left, so the tightest pie decides for all.
void pielayo(graf *g, s16 hw, s16 hh, s16 p, u16 pass) {
    double total = piesort(g, p, indxbuf);
    if (!pie_indx) {
        g->error = GE_WORKMEM;
        return;
    }
    double weight = piewght(g, p, total);
    s32 r = pieradius(g, weight);
    uchar t[LSTR_BUF];
    // The walk over the slices can't be broken off, so this flag makes the remaining calls return
    // at once.
    bool done = false;
    slices(g, p, total, [&](const slice &sl) {
        if (done || !sl.extent) return;
        seri &s = g->series[sl.series];
        bool outside = s.labelflags & 0x40;
        // A slice that is neither exploded nor labelled outside stays within the circle and can't
        // limit the radius.
        if (!s.state || (!explodeof(s) && !outside)) return;
        s16 ext = s16(explodeof(s));
        gsize sz{};
        if (outside) {
            double v;
            slicvalu(&s.range1, p, &v);
            serilabl(g, sl.series, &v, total, t);
            lablsize(g, &sz, t);
        }
        if (pass == 0) {
            if (!outside) return;
            s16 dx, dy;
            u16 al = pieoffs(1, middle(sl), 90, sat(r), ext, s16(g->margin), &dx, &dy);
            s32 up = dy;
            // A label hanging below its anchor adds its full height, a centred one half, and one
            // above the anchor nothing.
            if (!(al & (4 | 8)))
                up += sz.height;
            else if (al & 4)
                up += sz.height / 2;
            g->pie.titleoffset = sat(std::max<s32>(g->pie.titleoffset, up));
            return;
        }
        s32 room[2] = {hw, hh};
        if (outside) {
            // Folds the angle into 0 to 90, because the cell is symmetric about the centre: 135
            // becomes 45, 200 becomes 20 and 300 becomes 60. Both offsets are then non-negative
            // and one comparison per direction is enough.
            s32 a = ((s32(middle(sl)) % 360) + 360) % 360;
            if (a >= 271)
                a = 360 - a;
            else if (a >= 181)
                a = a - 180;
            else if (a >= 91)
                a = 180 - a;
            s16 dx, dy;
            u16 al = pieoffs(1, s16(a), 90, sat(r), ext, s16(g->margin), &dx, &dy);
            s32 across = al & 1 ? sz.width / 2 : sz.width, up = al & 4 ? sz.height / 2 : sz.height;
            bool overx = dx + across > hw, overy = dy + up > hh;
            if (!overx && !overy) return;
            // What remains for the radius is the half cell less the label and the margin's share,
            // taken off only in the direction that overflowed.
            pieoffs(0, s16(a), 90, sat(r), ext, s16(g->margin), &dx, &dy);
            room[0] = overx ? hw - dx - across : hw;
            room[1] = overy ? hh - dy - up : hh;
            if (room[0] < 360 || room[1] < 360) {
                g->toosmall = 1;
                done = true;
                return;
            }
        }
        s32 least = std::min(room[0], room[1]);
        // The rim of an exploded slice lies at m * (1 + ext / 100), so room for 1200 with explode
        // 20 allows a radius of 1000.
        s32 m = ext ? s32(std::trunc(least / (ext / 100.0 + 1.0))) : least;
        if (m < r) {
            r = m;
            // Converts this pie's radius back to that of the heaviest: 500 at weight 20 of 40
            // becomes 1000.
            g->pie.radius = weight > 0 ? sat(s32(std::trunc(m * g->pie.largestweight / weight))) : sat(m);
        }
    });
    indxfree(g, 0);
}

} // namespace

void pieslayo(graf *g) {
    g->pie.start = s16(((s32(g->pie.start) % 360) + 360) % 360);
    s32 n = seriescount(g), np = points(g);
    s32 big = 0;
    for (s32 s = 0; s < n; ++s)
        if (g->series[s].state) big = std::max(big, explodeof(g->series[s]));
    g->pie.largestexplode = s16(std::min<s32>(big, 32767));
    g->pie.titleheight = 0;
    g->pie.largestweight = 0;
    // All weights must be gathered before the first pielayo, since pieradius divides by the
    // largest.
    for (s32 p = 0; p < np; ++p) {
        g->pie.titleheight = std::max<s16>(g->pie.titleheight, fontsize(g, &g->catlabels, s16(p)));
        double total = 0, v;
        for (s32 s = 0; s < n; ++s)
            if (slicvalu(&g->series[s].range1, s16(p), &v)) total += v;
        g->pie.largestweight = std::max(g->pie.largestweight, piewght(g, s16(p), total));
    }
    double explodes = g->pie.largestexplode / 100.0 + 1.0;
    s32 m = g->margin;
    g->pie.titleoffset = 0;
    if (!g->toosmall) {
        rctg &in = g->innerplot;
        in = plotinset(g);
        s32 w = s32(in.right) - in.left, h = s32(in.bottom) - in.top;
        s32 t = titled(g) ? m + g->pie.titleheight : 0;
        s16 cols = 1, rows = 1;
        tilefit(sat(w), sat(h - t), sat(m), sat(m + t), sat(std::max<s32>(np, 1)), &cols, &rows);
        cols = std::max<s16>(cols, 1), rows = std::max<s16>(rows, 1);
        g->pie.columns = cols;
        g->pie.rows = rows;
        // Solves cols * cw + (cols - 1) * m = w. A width of 4560 with margin 240 and 2 columns
        // gives 4800 / 2 - 240 = 2160. Each row also gives up the title band t.
        s32 cw = (w + m) / cols - m, ch = (h + m) / rows - m - t;
        if (cw < 360 || ch < 360) {
            g->toosmall = 1;
        } else {
            g->pie.radius = sat(s32(std::trunc((std::min(cw, ch) >> 1) / explodes)));
            for (s32 p = 0; p < np && !g->toosmall && !g->error; ++p) pielayo(g, s16(cw >> 1), s16(ch >> 1), s16(p), 1);
        }
        // Title offsets wait until every pie has had its chance to shrink the radius.
        if (!g->toosmall && titled(g)) {
            g->pie.titleoffset = sat(s32(std::trunc((g->pie.largestexplode + 100) / 100.0 * g->pie.radius)));
            for (s32 p = 0; p < np && !g->error; ++p) pielayo(g, 0, 0, s16(p), 0);
            g->pie.titleoffset = sat(g->pie.titleoffset + m);
        }
    }
    // Tested afresh because the steps above may have set the flag. The fallback tiles the area
    // without margins or title bands, and piesrend then leaves out titles and flat labels.
    if (g->toosmall) {
        if (!g->manual) g->plotrect = g->chartrect;
        g->innerplot = g->plotrect;
        s32 w = s32(g->plotrect.right) - g->plotrect.left, h = s32(g->plotrect.bottom) - g->plotrect.top;
        s16 cols = 1, rows = 1;
        tilefit(sat(w), sat(h), 0, 0, sat(std::max<s32>(np, 1)), &cols, &rows);
        cols = std::max<s16>(cols, 1), rows = std::max<s16>(rows, 1);
        g->pie.columns = cols;
        g->pie.rows = rows;
        g->pie.radius = sat(s32(std::trunc((std::min(w / cols, h / rows) >> 1) / explodes)));
    }
}

u16 pierend(graf *g, coor c, s16 p, lstr t, coor pick, s16 mode, s16 knob) {
    SSetFont(&g->labelstyle.font);
    double total = piesort(g, p, indxbuf);
    if (!pie_indx) {
        g->error = GE_WORKMEM;
        return 0;
    }
    s32 r = pieradius(g, piewght(g, p, total));
    s32 ch = coor_h(c), cv = coor_v(c);
    pie_tovl = rctg{sat(cv - r), sat(ch - r), sat(cv + r), sat(ch + r)};
    if (mode == 0) {
        slices(g, p, total, [&](const slice &sl) {
            seri &s = g->series[sl.series];
            if (!sl.extent || !s.state) return;
            rctg o = pie_tovl;
            if (s32 e = explodeof(s)) {
                // Explode is a percentage of the radius, moved along the slice's middle: radius
                // 800 with explode 25 shifts it by 200.
                s32 d = r * e / 100, mid = ((s32(middle(sl)) % 360) + 360) % 360;
                s32 dx = mul14(icos(mid), d), dy = mul14(isin(mid), d);
                o = rctg{sat(o.top + dy), sat(o.left + dx), sat(o.bottom + dy), sat(o.right + dx)};
            }
            DGroupOpen();
            SSetBrush(s.fill.color, s.fill.back);
            SSetPen(s.outline.color, s.outline.back, s.outline.width);
            // A slice that fills the circle is painted as an oval; the others pass their angles in
            // tenths of a degree.
            if (sl.extent >= 360)
                DPaintOval(o);
            else
                DPaintPie(o, sat(s32(sl.start) * 10), sat(s32(sl.extent) * 10));
            DGroupClose();
        });
    }
    u16 hit = 0;
    // Labels come in a second walk so that no later slice paints over them.
    if (!g->toosmall) {
        SSetBrush(g->plot.fill, g->plot.fillback);
        slices(g, p, total, [&](const slice &sl) {
            seri &s = g->series[sl.series];
            if (hit || !sl.extent || !s.state || !(s.labelflags & 0xF0)) return;
            s16 dx, dy;
            u16 al = pieoffs(s.labelflags & 0x40 ? 1 : 2, middle(sl), 90, sat(r), s.explode, s16(g->margin), &dx, &dy);
            double v;
            slicvalu(&s.range1, p, &v);
            serilabl(g, sl.series, &v, total, t);
            if (lablrend(g, mkcoor(sat(ch + dx), sat(cv + dy)), al, t, pick, mode, knob)) hit = 1;
        });
    }
    indxfree(g, 0);
    return hit;
}

u16 piesrend(graf *g, coor pick, u16 mode, u16 knob) {
    if (mode != 0 && g->toosmall) return 0;
    const rctg &in = g->innerplot;
    s32 cols = std::max<s16>(g->pie.columns, 1), rows = std::max<s16>(g->pie.rows, 1), m = g->margin;
    s32 cw = s32(in.right) - in.left, chh = s32(in.bottom) - in.top, hw, hh;
    if (!g->toosmall) {
        // From here cw and chh are the pitch, cell plus margin, while hw and hh are half cells.
        cw = (cw + m) / cols;
        hw = (cw - m) >> 1;
        chh = (chh + m) / rows;
        hh = (chh - m) >> 1;
        // Raises the centre so that the title band stays free beneath the pie; rows are stacked
        // from the bottom up.
        if (titled(g)) hh += (m + g->pie.titleheight) >> 1;
    } else {
        cw /= cols;
        chh /= rows;
        hw = cw >> 1;
        hh = chh >> 1;
    }
    s32 np = points(g), index = 0;
    uchar t[LSTR_BUF];
    for (s32 row = 0; row < rows && index < np; ++row) {
        if (WNAbort()) break;
        s32 x = hw + in.left - cw;
        // Centres a short last row: 5 pies in 3 columns leave one empty place there, so it moves
        // by half a pitch.
        if (row == rows - 1) x += cw * (cols - np + index) / 2;
        s32 y = s32(in.bottom) - row * chh - hh;
        for (s32 col = 0; col < cols && index < np; ++col) {
            // Tested before the group opens, so this return leaves no group open.
            if (WNAbort()) return 0;
            if (mode == 0) DGroupOpen();
            x += cw;
            u16 hit = 0;
            if (g->graftype == GT_PIE3D)
                hit = pie3rend(g, mkcoor(sat(x), sat(y)), s16(index), t, pick, s16(mode), s16(knob));
            else
                hit = pierend(g, mkcoor(sat(x), sat(y)), s16(index), t, pick, s16(mode), s16(knob));
            if (hit) {
                if (mode == 0) DGroupClose();
                return 1;
            }
            if (g->error) {
                if (mode == 0) DGroupClose();
                g->error = GE_WORKMEM;
                return 0;
            }
            if (mode == 0 && !g->toosmall && titled(g)) {
                grstyle st{};
                // A pie without a category label is titled with its number, counted from 1.
                if (graftext(&g->catlabels, s16(index), t, &st)) {
                    SSetFont(&st.font);
                } else {
                    double v = double(index) + 1;
                    t[0] = 0;
                    nformat(&v, t, fmt_make(FK_FIXED, 0), nullptr);
                    SSetFont(&g->labelstyle.font);
                }
                SJustifyText(mkcoor(sat(x), sat(y + g->pie.titleoffset)), t, 1);
            }
            if (mode == 0) DGroupClose();
            ++index;
        }
    }
    return 0;
}

void piesdraw(graf *g) { piesrend(g, 0, 0, 0); }
