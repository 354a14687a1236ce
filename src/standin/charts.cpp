// Stand-in for charts: records each call and answers plainly.
#include "standin/charts.h"
#include "charts/charts.h"
#include "standin/record.h"

STANDIN_LOG(charts)

void standin_charts_reset() { g_calls.clear(); }
