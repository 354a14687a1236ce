// Stand-in for charts: records each call and answers plainly.
#include "standin/charts.h"
#include "charts/charts.h"
#include "standin/record.h"

STANDIN_LOG(charts)

void standin_charts_reset() { g_calls.clear(); }

u16 grafcmd(u8 *a) { NOTEA(grafcmd, standin_hex(a)); return 1; }
// Visits the chart's own blocks in record order and stops at a non-zero
// answer (1), else 0.
u16 grafref(graf *g, grafvisitor visit) {
    NOTE(grafref);
    if (!g || !visit) return 0;
    blk *blocks[] = {&g->title.source, &g->title2.source, &g->source, &g->data, &g->collabels, &g->rowlabels,
                     &g->catlabels, &g->pieweights, &g->seriesnames};
    for (blk *b : blocks)
        if (visit(b)) return 1;
    for (auto &a : g->axes)
        if (visit(&a.title.source)) return 1;
    return 0;
}
