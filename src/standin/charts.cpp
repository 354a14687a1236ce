// Stand-in for charts: records each call and answers plainly.
#include "standin/charts.h"
#include "charts/charts.h"
#include "standin/record.h"
#include "graphics/graphics.h"

STANDIN_LOG(charts)

void standin_charts_reset() { g_calls.clear(); }

u16 grafcmd(u8 *a) { NOTEA(grafcmd, standin_hex(a)); return 1; }

namespace {
// The world rectangle the routine was called with.
std::string worldtext() {
    rctg r{};
    DQryWorld(&r);
    return n(r.top) + "," + n(r.left) + "," + n(r.bottom) + "," + n(r.right);
}
}  // namespace
void graflayout(graf *) { NOTEA(graflayout, worldtext()); }
void grafrender(graf *) { NOTEA(grafrender, worldtext()); }
void tblkrend(textblk *) { NOTEA(tblkrend, worldtext()); }
void legdlayo(graf *) { NOTEA(legdlayo, worldtext()); }
void legdrend(graf *) { NOTEA(legdrend, worldtext()); }
void slctgraf(graf *, s16 part, s16 index, u16 show) { NOTEA(slctgraf, n(part) + "," + n(index) + "," + n(show)); }
