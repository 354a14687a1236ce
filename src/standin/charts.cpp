// Stand-in for charts: records each call and answers plainly.
#include "standin/charts.h"
#include "charts/charts.h"
#include "standin/record.h"
#include "graphics/graphics.h"

STANDIN_LOG(charts)

void standin_charts_reset() { g_calls.clear(); }

void slctgraf(graf *, s16 part, s16 index, u16 show) { NOTEA(slctgraf, n(part) + "," + n(index) + "," + n(show)); }
// The two-dimensional axis services the three-dimensional box calls, by
// their plainest rules: the default label height, ticks evenly spread,
// labels numbered from 1 (values in the general format), half a label
// height as offset; knobs are noted only.
#include <cstdio>
#include "lib/numfmt.h"

void axistsiz(graf *g, s16 k) {
    NOTEA(axistsiz, n(k));
    if (k >= 0 && k < 4) g->axes[k].labelheight = u16(g->labelheight > 0 ? g->labelheight : 0);
}
double axisposi(axis *a, s16 i) {
    if ((a->role == 0 || a->role == 1) && !a->manual) return i;
    s16 m = a->majordiv > 0 ? a->majordiv : 1;
    return a->minimum + i * (a->maximum - a->minimum) / m;
}
void axislabl(graf *g, axis *a, s16 i, cellstyle *out, lstr text) {
    if (out) *out = g->labelstyle;
    double v = (a->role == 0 || a->role == 1) && !a->manual ? double(i + 1) : axisposi(a, i);
    str(text, &v);
}
s16 axisloff(axis *a) { return s16(a->labelheight / 2); }
void slctcoor(coor p, u16 show, u16 world) {
    NOTEA(slctcoor, n(coor_h(p)) + "," + n(coor_v(p)) + "," + n(show) + "," + n(world));
}
