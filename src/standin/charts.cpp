// Stand-in for charts: records each call and answers plainly.
#include "standin/charts.h"
#include "charts/charts.h"
#include "standin/record.h"
#include "graphics/graphics.h"

STANDIN_LOG(charts)

void standin_charts_reset() { g_calls.clear(); }

void slctgraf(graf *, s16 part, s16 index, u16 show) { NOTEA(slctgraf, n(part) + "," + n(index) + "," + n(show)); }
