// Contour charts: the data block as a map over the data rectangle, drawn
// by the surface pass flattened onto the floor and seen from straight above,
// inside the two-dimensional axes.
#include <algorithm>
#include <cmath>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "charts/surface.h"
#include "shell/event.h"

// Draws a block of values as a flat map of level bands. Layout takes the value scale from the data
// unless the axis has manual limits it can use, and asks for one series record more than there are
// divisions, so 16 divisions need 17. Drawing lends the graph to the surface pass: map rewrites
// its type, view and box, and contguard puts them back when map ends. The axes go over the
// finished map unless drawing was aborted. Layout must come first, since drawing goes by the
// division count it leaves.
u16 contlayo(graf *g) {
    const blk &d = g->data;
    s32 rows = s32(d.r2) - d.r1 + 1, cols = s32(d.c2) - d.c1 + 1;
    if (d.r1 == BLK_NONE || cols < 2 || rows < 2) {
        g->error = GE_NODATA;
        return 1;
    }
    minmax m = blockrange(d);
    axis *ax = g->axes;
    axis &va = ax[AX_VALUE];
    if (!va.manual || va.majordiv > 100) {
        va.minimum = m.lo;
        va.maximum = m.hi;
        va.majordiv = 16;
    }
    ax[AX_CATEGORY].position = 2, ax[AX_CATEGORY].use = 1, ax[AX_CATEGORY].role = 1;
    ax[AX_SERIES].position = 0, ax[AX_SERIES].use = 1, ax[AX_SERIES].role = 0;
    va.use = 0, va.role = 2;
    legdlayo(g);
    axeslayo(g);
    s32 n = std::max<s32>(va.majordiv, 1);
    if (n + 1 > MAXSERIES)
        g->error = GE_SERIESMEM;
    else
        seriesall(g, s16(n + 1));
    return 1;
}

namespace {
// The three-dimensional part and the box fields as they were before the
// drawing, with the type, the viewport, the world and the clip, put back
// on every path.
struct contguard {
    graf *g;
    com3 three;
    coor3d lo, hi;
    s32 scal;
    s16 ext[3], base, del[2], nn[2];
    double delz;
    view3guard view;
    // Copies the graph fields that map overwrites. A further field changed there needs a place
    // both here and in the destructor.
    contguard(graf *gg) : g(gg), three(gg->three), lo(gg->box3lo), hi(gg->box3hi), scal(gg->scal3) {
        ext[0] = g->ext3y, ext[1] = g->ext3x, ext[2] = g->ext3z;
        base = g->base3;
        del[0] = g->delx3, del[1] = g->dely3;
        nn[0] = g->nx3, nn[1] = g->ny3;
        delz = g->delz3;
        SSaveClip();
    }
    ~contguard() {
        g->graftype = GT_CONTOUR;
        g->three = three;
        g->box3lo = lo, g->box3hi = hi, g->scal3 = scal;
        g->ext3y = ext[0], g->ext3x = ext[1], g->ext3z = ext[2];
        g->base3 = base;
        g->delx3 = del[0], g->dely3 = del[1];
        g->nx3 = nn[0], g->ny3 = nn[1];
        g->delz3 = delz;
        SRestoreClip();
    }
};

void map(graf *g) {
    contguard keep(g);
    g->graftype = GT_SURFACE;
    g->three.view.rotation = 0;
    g->three.view.elevation = 90;
    g->three.view.perspective = 1001;
    g->three.meshpen.width = 0;
    g->box3lo = coor3d{0, 0, 0};
    g->box3hi = coor3d{10000, 10000, 10000};
    g->base3 = 0;
    g->three.surfflags = 6;
    const blk &d = g->data;
    s32 K = s32(d.c2) - d.c1, R = s32(d.r2) - d.r1;
    axe3_data = d;
    // At least 1, because the step below divides by it.
    axe3_clm1 = s16(std::clamp<s32>(K, 1, 32767));
    axe3_rwm1 = s16(std::clamp<s32>(R, 1, 32767));
    axe3_seri = g->series;
    axe3_nseri = g->series ? std::min(g->nseries, g->seriescap) : 0;
    axe3_smod = 0;
    // The step is cut to a whole number: 4 columns have 3 gaps and a step of 3333, so three steps
    // come to 9999.
    axe3_delx = s16(10000.0 / axe3_clm1);
    axe3_dely = s16(10000.0 / axe3_rwm1);
    graf_trn2 = valuetrn(g->axes[AX_VALUE], 10000);
    u16 &l = g->three.levelflags;
    // Writes into g->three, which contguard restores, so the user's stored flags do not change.
    if (!(l & (2 | 8))) l |= 2;
    if (!(l & 2) && drpattern(g->databrush.color)) {
        SSetBrush(g->databrush.color, g->databrush.back);
        DFillRectangle(g->datarect);
    }
    SIntClipRect(g->datarect);
    const rctg &r = g->datarect;
    // In chart coordinates bottom holds the larger y, the upper edge on screen, so the two edges
    // change places here.
    DSetViewport(rctg{w2vy(r.bottom), w2vx(r.left), w2vy(r.top), w2vx(r.right)});
    D3DSetWorld(&g->box3lo, &g->box3hi, &g->three.view, 0);
    surfdraw(g, 1);
}
} // namespace

u16 contrend(graf *g) {
    s32 n = g->axes[AX_VALUE].majordiv;
    // One band needs no surface pass; the whole rectangle takes the brush of level 0.
    if (n <= 1) {
        if (seri *s = levelseri(g, 0)) SSetBrush(s->fill.color, s->fill.back);
        DFillRectangle(g->datarect);
    } else {
        map(g);
    }
    if (!WNAbort()) {
        u8 keep = drpattern(g->plot.fill);
        g->plot.fill = drsetpattern(g->plot.fill, 0);
        axesrend(g);
        axesbord(g);
        g->plot.fill = drsetpattern(g->plot.fill, keep);
    }
    return 1;
}

// The type tables hold functions without a result. Nothing is lost, as both calls return 1 on
// every path and layout failures travel in g->error.
void contlayout(graf *g) { contlayo(g); }
void contrender(graf *g) { contrend(g); }
