// High-low charts: a grid of sub-plots, one per series, each with its own
// axes and value scale; a bar from the low to the high value per point
// and a tick at the close.
#include <algorithm>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/geom.h"
#include "lib/ustr.h"
#include "shell/event.h"

// Splits the inner plot into equal cells and works through them series by series. All cells share
// one pair of axis records, so an automatic value scale is recomputed for each series before its
// cell is laid out or drawn. subppwnd passes the current cell on through subp_pwnd and
// g->datarect, and must run for series 0 first, which fixes the cell size. Layout keeps the widest
// axis margin found on each side, and drawing applies these to every cell so that the plots line
// up. When cells get too small, titles, margins and axes are dropped and the bars alone remain.
rctg subp_pwnd;

namespace {

s32 xdel, ydel;  // the cell size, set for series 0

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }
// Counts only records that exist: 0 without a series array, otherwise no more than seriescap and
// MAXSERIES.
s32 seriescount(const graf *g) { return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0; }
bool titled(const graf *g) { return seriescount(g) > 1 && g->pie.titles; }

void axes(graf *g) {
    axis &c = g->axes[AX_CATEGORY], &v = g->axes[AX_VALUE];
    c.use = 1, c.role = 1, c.position = 2;
    v.use = 1, v.role = 2, v.position = 0;
}

// Lays the axes out in the current cell.
void cellaxes(graf *g) {
    // axeslayo takes its area from g->innerplot, so the cell is put there for the call only.
    rctg keep = g->innerplot;
    g->innerplot = subp_pwnd;
    axeslayo(g);
    g->innerplot = keep;
}

} // namespace

// Finds the range of one series. A point counts only if both range1 and range2 have a value;
// range3 is optional and can widen the range, so 3, 8 and 9 give 3 to 9. With no valid point, max
// and min keep what the caller had in them.
void hilorang(seri *s, s16 np, double *max, double *min) {
    bool first = true;
    for (s32 p = 0; p < np; ++p) {
        double a, b, c;
        if (!grafvalu(&s->range1, s16(p), &a) || !grafvalu(&s->range2, s16(p), &b)) continue;
        double hi = std::max(a, b), lo = std::min(a, b);
        if (grafvalu(&s->range3, s16(p), &c)) {
            if (c > hi) hi = c;
            if (c < lo) lo = c;
        }
        if (first) {
            *max = hi, *min = lo;
            first = false;
        } else {
            *max = std::max(*max, hi);
            *min = std::min(*min, lo);
        }
    }
}

void subppwnd(graf *g, s16 s) {
    const rctg &in = g->innerplot;
    s32 cols = std::max<s16>(g->pie.columns, 1), rows = std::max<s16>(g->pie.rows, 1), m = g->margin;
    if (s == 0) {
        xdel = s32(in.right) - in.left;
        ydel = s32(in.bottom) - in.top;
        // Adding one margin before dividing leaves a gap between cells but none after the last:
        // width 3000, margin 100 and 3 columns give a step of 1033 and cells 933 wide, the third
        // ending at 2999.
        if (!g->toosmall) {
            xdel = (xdel + m) / cols;
            ydel = (ydel + m) / rows;
        } else {
            xdel /= cols;
            ydel /= rows;
        }
    }
    s32 row = s / cols;
    s32 left = in.left + (s - cols * row) * xdel, upper = in.bottom - row * ydel;
    // Centres a last row that is not full: 5 series in 3 by 2 cells leave one free, so the row
    // moves right by half a cell.
    if (row == rows - 1) left += xdel * (cols * rows - seriescount(g)) / 2;
    // lower is worked out before the title is taken off upper, so the title uses room inside its
    // own cell.
    s32 right = left + xdel - (g->toosmall ? 0 : m), lower = upper - ydel + (g->toosmall ? 0 : m);
    if (!g->toosmall && titled(g)) upper -= g->pie.titleheight + m;
    subp_pwnd = rctg{sat(lower), sat(left), sat(upper), sat(right)};
    const s16 *mg = g->hlmargin;
    g->datarect = rctg{sat(lower + mg[0]), sat(left + mg[1]), sat(upper - mg[2]), sat(right - mg[3])};
}

void hilolayo(graf *g) {
    rctg &in = g->innerplot;
    in = g->plotrect;
    s32 m = g->margin;
    if (!g->toosmall && textframed(&g->plot)) {
        in = plotinset(g);
        // The frame and its margin may use up the plot; an automatic layout then falls back to the
        // whole chart.
        if (grafsmall(in)) {
            g->toosmall = 1;
            if (!g->manual) g->plotrect = in = g->chartrect;
        }
    }
    axes(g);
    if (g->graftype != GT_HIGHLOW) return;
    s32 n = seriescount(g);
    if (!g->toosmall) {
        g->pie.titleheight = 0;
        if (titled(g))
            for (s32 s = 0; s < n; ++s) {
                blk c;
                if (seriesref(g, s16(s), &c)) g->pie.titleheight = std::max<s16>(g->pie.titleheight, fontsize(g, &c, 0));
            }
        s32 w = s32(in.right) - in.left, h = s32(in.bottom) - in.top;
        s16 cols = 1, rows = 1;
        tilefit(sat(w), sat(h), sat(m), sat(m + g->pie.titleheight), sat(std::max<s32>(n, 1)), &cols, &rows);
        g->pie.columns = std::max<s16>(cols, 1);
        g->pie.rows = std::max<s16>(rows, 1);
        // Tests the cell step, gap included: 6000 wide with margin 120 allows 8 columns (765) but
        // not 9 (680).
        if ((w + m) / g->pie.columns < 720 || (h + m) / g->pie.rows - g->pie.titleheight < 720) g->toosmall = 1;
        // Margins start at 0 and only grow in the loop, so the values left at the end fit every
        // series.
        std::fill(g->hlmargin, g->hlmargin + 4, s16(0));
        g->hlturned = 0;
        axis &v = g->axes[AX_VALUE];
        for (s32 s = 0; s < n && !g->toosmall; ++s) {
            if (!v.manual) hilorang(&g->series[s], g->npoints, &v.maximum, &v.minimum);
            subppwnd(g, s16(s));
            cellaxes(g);
            if (g->axes[AX_CATEGORY].display == 3) g->hlturned = 1;
            const rctg &c = subp_pwnd, &d = g->datarect;
            s16 *mg = g->hlmargin;
            mg[0] = std::max<s16>(mg[0], sat(s32(d.top) - c.top));
            mg[1] = std::max<s16>(mg[1], sat(s32(d.left) - c.left));
            mg[2] = std::max<s16>(mg[2], sat(s32(c.bottom) - d.bottom));
            mg[3] = std::max<s16>(mg[3], sat(s32(c.right) - d.right));
        }
    }
    // Reached also when the flag was already set on entry. The tiles are fitted again without gaps
    // over the full chart rectangle.
    if (g->toosmall) {
        g->pie.titleheight = 0;
        std::fill(g->hlmargin, g->hlmargin + 4, s16(0));
        g->plotrect = in = g->chartrect;
        s16 cols = 1, rows = 1;
        tilefit(sat(s32(in.right) - in.left), sat(s32(in.bottom) - in.top), 0, 0, sat(std::max<s32>(n, 1)), &cols,
                &rows);
        g->pie.columns = std::max<s16>(cols, 1);
        g->pie.rows = std::max<s16>(rows, 1);
    }
}

void hilorend(graf *g) {
    if (g->graftype != GT_HIGHLOW) return;
    s32 n = seriescount(g);
    axis &v = g->axes[AX_VALUE], &c = g->axes[AX_CATEGORY];
    uchar t[LSTR_BUF];
    for (s32 s = 0; s < n; ++s) {
        if (WNAbort()) break;
        seri &sr = g->series[s];
        // Must stay ahead of the state test: a hidden series 0 still has to set the cell size.
        subppwnd(g, s16(s));  // cells are placed from series 0 on
        if (!sr.state) continue;
        DGroupOpen();
        if (!v.manual) hilorang(&sr, g->npoints, &v.maximum, &v.minimum);
        if (!g->toosmall) {
            if (titled(g)) {
                // The state is 2 only while the title text is fetched.
                u8 keep = sr.state;
                sr.state = 2;
                grstyle st{};
                seritext(g, &g->legend, s16(s), t, &st, 1);
                sr.state = keep;
                const rctg &d = g->datarect;
                SJustifyText(mkcoor(s16((s32(d.left) + d.right) / 2), sat(s32(subp_pwnd.bottom) + g->margin)), t, 1);
            }
            cellaxes(g);
            // If a cell had display 3 during layout, all cells use it, so the labels match across
            // the grid.
            if (c.display > 1) c.display = g->hlturned ? 3 : 2;
            // cellaxes has just laid out this cell by itself; this second call brings back the
            // data rectangle with the common margins.
            subppwnd(g, s16(s));
            axesrend(g);
        }
        traninit(g, 0);
        SSetPen(sr.line.color, sr.line.back, sr.line.width);
        DGroupOpen();
        // The tick length is a percentage of one category step, so 50 gives half a step.
        // graflayout holds the percentage to 100 for this type.
        s32 tick = tranaxs0(g->two.w[2] / 100.0) - tranaxs0(0);
        for (s32 p = 0; p < g->npoints; ++p) {
            double a, b, cl;
            if (!grafvalu(&sr.range1, s16(p), &a) || !grafvalu(&sr.range2, s16(p), &b)) continue;
            s16 x = tranaxs0(p);
            double hi = std::max(a, b), lo = std::min(a, b);
            // A close outside the two ends lengthens the bar, so the tick meets it in any case.
            if (grafvalu(&sr.range3, s16(p), &cl)) {
                s16 y = tranaxs1(cl);
                SMoveTo(mkcoor(x, y));
                SLineTo(mkcoor(sat(x + tick), y));
                if (cl > hi) hi = cl;
                if (cl < lo) lo = cl;
            }
            SMoveTo(mkcoor(x, tranaxs1(hi)));
            SLineTo(mkcoor(x, tranaxs1(lo)));
        }
        DGroupClose();
        if (!g->toosmall) axesbord(g);
        DGroupClose();
    }
}
