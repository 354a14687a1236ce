// XY line and scatter charts: x on axis 0, y on axis 2 or 3.
#include <algorithm>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/marker.h"
#include "lib/spline.h"
#include "shell/event.h"

namespace {

// Without a series array the count is 0, so no loop below touches it; a negative count also gives
// 0.
s32 seriescount(const graf *g) { return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0; }

// Point p of series s: both cells hold numbers.
bool pointof(graf *g, s32 s, s32 p, double *x, double *y) {
    const seri &sr = g->series[s];
    // The y cell is not read when x is missing, so callers must not use either value after a false
    // result.
    return grafvalu(&sr.range1, s16(p), x) && grafvalu(&sr.range2, s16(p), y);
}

void widen(bool *got, double *lo, double *hi, double v) {
    // The first value sets both ends, so the zeros in lo and hi never widen the range.
    if (!*got) {
        *lo = *hi = v;
        *got = true;
    } else if (v < *lo) {
        *lo = v;
    } else if (v > *hi) {
        *hi = v;
    }
}

} // namespace

void cartlayo(graf *g) {
    bool got[3] = {};
    double lo[3] = {}, hi[3] = {};
    s32 n = seriescount(g), np = std::max<s32>(g->npoints, 0);
    for (s32 s = 0; s < n; ++s)
        for (s32 p = 0; p < np; ++p) {
            double x, y;
            if (!pointof(g, s, p, &x, &y)) continue;
            widen(&got[0], &lo[0], &hi[0], x);
            // Slot 1 collects the series on value axis 1 and slot 2 the rest, in step with the
            // axes and positions listed below.
            s32 k = g->series[s].valueaxis == 1 ? 1 : 2;
            widen(&got[k], &lo[k], &hi[k], y);
        }
    const s16 axes[3] = {AX_CATEGORY, AX_VALUE, AX_VALUE2};
    const u8 where[3] = {2, 0, 1};
    for (s32 k = 0; k < 3; ++k) {
        // An axis without a single point keeps its settings.
        if (!got[k]) continue;
        axis &a = g->axes[axes[k]];
        a.use = 1;
        a.role = 2;
        a.position = where[k];
        if (!a.manual) a.minimum = lo[k], a.maximum = hi[k];
    }
    // Comes last, because it lays out the axes with the ranges just stored.
    axeslayo(g);
}

void cartrend(graf *g) {
    axesrend(g);
    traninit(g, 0);
    s32 n = seriescount(g), np = std::max<s32>(g->npoints, 0);
    auto where = [&](const seri &sr, double x, double y) {
        return mkcoor(tranaxs0(x), sr.valueaxis == 1 ? tranaxs1(y) : tranaxs2(y));
    };
    DGroupOpen();
    // The first series is drawn last and so lies on top.
    for (s32 s = n - 1; s >= 0; --s) {
        if (WNAbort()) break;
        const seri &sr = g->series[s];
        if (!sr.state || g->graftype != GT_XYLINE) continue;
        DGroupOpen();
        SSetPen(sr.line.color, sr.line.back, sr.line.width);
        s16 steps = sr.smoothing ? 10 : 1;
        linerun run{steps};
        for (s32 p = 0; p < np; ++p) {
            double x, y;
            bool has = pointof(g, s, p, &x, &y);
            // Missing points are passed on too, so that the run can break the line there; their x
            // and y are unset and replaced by 0.
            run.point(has, p == np - 1, has ? where(sr, x, y) : 0);
        }
        DGroupClose();
    }
    DGroupClose();
    axesbord(g);
    // The markers after the clip to the data rectangle is gone, so that a
    // point on its edge shows its whole marker; points outside it show none.
    if (g->toosmall) return;
    const rctg &d = g->datarect;
    DGroupOpen();
    for (s32 s = n - 1; s >= 0; --s) {
        if (WNAbort()) break;
        const seri &sr = g->series[s];
        symbrec m{sr.mark.color, s16(sr.mark.width), s16(sr.mark.size)};
        // Scatter charts go on even without a marker shape, while line charts show just the
        // markers that have been chosen.
        if (!sr.state || (g->graftype != GT_XYSCATTER && !symbshape(&m))) continue;
        // Series without a shape cycle through patterns 1 to 15: series 0 gets 1, series 14 gets
        // 15 and series 15 gets 1 again. The change is made to a copy of the mark.
        if (!symbshape(&m)) m.color = drsetpattern(m.color, u8(s % 15 + 1));
        DGroupOpen();
        for (s32 p = 0; p < np; ++p) {
            double x, y;
            if (!pointof(g, s, p, &x, &y)) continue;
            coor c = where(sr, x, y);
            s16 h = coor_h(c), v = coor_v(c);
            // The rectangle's edges may come in either order, hence min and max; a point exactly
            // on an edge counts as inside.
            if (h >= std::min(d.left, d.right) && h <= std::max(d.left, d.right) && v >= std::min(d.top, d.bottom) &&
                v <= std::max(d.top, d.bottom))
                symbol(&m, c);
        }
        DGroupClose();
    }
    DGroupClose();
}
