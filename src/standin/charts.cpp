// Stand-in for charts: records each call and answers plainly.
#include "standin/charts.h"
#include "charts/charts.h"
#include "standin/record.h"

namespace {
standin_log g_calls;
}

const std::vector<std::string> &standin_charts_calls() { return g_calls.calls; }
int standin_charts_count(const std::string &name) { return g_calls.count(name); }

#define NOTE(name) g_calls.note(#name)
#define NOTEA(name, args) g_calls.note(#name, args)
[[maybe_unused]] static std::string n(long v) { return std::to_string(v); }

void standin_charts_reset() { g_calls.calls.clear(); }

u16 grafcmd(u8 *) { NOTE(grafcmd); return 1; }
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
