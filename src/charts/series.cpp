// Series from the chart's cell blocks, the blocks a chart refers to, and
// the accessors through which the chart types read their cells.
#include "charts/charts.h"
#include "engine/cells.h"

namespace {
// Works out which cells make up each series and lets the rest of the charts read them by index.
// grafpars either checks the ranges a chart already has or cuts the data block into series,
// recording the direction in bit 16 of seriesmode. seriesref relies on that bit to find the name
// cells next to the ranges, and grafref walks the referenced blocks with a visitor. The accessors
// treat a block one column wide as running down and others as running across. The axe3 variables
// at the end are state shared with the three-dimensional drawing code.
const blk NOBLK{BLK_NONE, 0, 0, 0};

bool none(const blk &b) { return b.r1 == BLK_NONE; }
bool grid(s16 type) { return type >= GT_WIREFRAME && type <= GT_SURFACE; }

// Rows or columns of a block, at most 32767; 0 for a missing or reversed one.
s32 extent(s16 a, s16 b) {
    // Widened before subtracting, so that extreme 16-bit bounds can't overflow.
    s32 n = s32(b) - a + 1;
    return n < 0 ? 0 : n > 32767 ? 32767 : n;
}

bool onecolumn(const blk *r) { return r->c2 == r->c1; }

// The cell just before a range: above it or left of it.
blk namecell(const graf *g, const blk &r) {
    bool rows = (g->seriesmode & 16) != 0;
    blk c = r;
    // A single cell has no direction of its own, so the series direction decides: left of it when
    // series run along rows, above it otherwise. A range starting at row or column 0 yields -1
    // here, which graftext refuses.
    if (r.c1 == r.c2 && (r.r2 > r.r1 || !rows))
        c.r1 = s16(r.r1 - 1);
    else
        c.c1 = s16(r.c1 - 1);
    c.r2 = c.r1;
    c.c2 = c.c1;
    return c;
}

bool hastext(const blk &c) {
    uchar t[LSTR_BUF];
    grstyle st{};
    return graftext(&c, 0, t, &st) != 0;
}
} // namespace

s16 grafranges(s16 type) {
    switch (type) {
    case 12: case 13: case 15: return 3;
    case 14: case 16: case 17: return 2;
    default: return 1;
    }
}

u16 grafpars(graf *g) {
    s16 type = g->graftype;
    // Stacking 0 leaves the choice to the chart type, 1 forces the flag on, and other values turn
    // it off.
    g->two.w[5] = g->stacking == 0 ? (type == GT_LAYER || type == GT_STEP) : g->stacking == 1 ? 1 : 0;
    u8 mode = g->seriesmode & 3;
    s16 nr = grafranges(type);
    if (mode == 0) {
        s32 n = g->nseries < g->seriescap ? g->nseries : g->seriescap;
        // Ranges that already exist are only checked, and only for types that need more than one
        // per series.
        for (s32 i = 0; i < n && nr > 1; ++i) {
            const seri &s = g->series[i];
            if (none(s.range2) || (nr == 3 && none(s.range3))) {
                g->error = GE_NORANGE;
                return 0;
            }
        }
        return 1;
    }
    g->ranges = nr;
    bool rows;
    if (type >= 12 && type <= 17)
        rows = mode == 2;
    else if (grid(type))
        rows = true;
    else
        rows = mode == 1 || mode == 2;
    // A pie on a single row goes by columns, so each cell becomes a series with one point.
    if (mode == 1 && g->data.r1 == g->data.r2 && (type == GT_PIE || type == GT_PIE3D)) rows = false;
    s32 nrows = none(g->data) ? 0 : extent(g->data.r1, g->data.r2);
    s32 ncols = none(g->data) ? 0 : extent(g->data.c1, g->data.c2);
    s32 count;
    if (rows) {
        g->seriesmode |= 16;
        g->npoints = s16(ncols);
        count = nrows / nr;
        g->catlabels = g->collabels;
        // -3 means that seriesref derives each name from the cells around the data instead of
        // reading a names block.
        g->seriesnames.r1 = none(g->rowlabels) ? BLK_NONE : -3;
    } else {
        g->seriesmode &= u8(~16);
        g->npoints = s16(nrows);
        // Whole groups only: 10 columns at 3 ranges per series give 3 series, and the last column
        // is left out.
        count = ncols / nr;
        g->catlabels = g->rowlabels;
        g->seriesnames.r1 = none(g->collabels) ? BLK_NONE : -3;
    }
    if (grid(type)) {
        // No table of their own: the count never passes what it holds.
        s32 cap = g->seriescap < 0 ? 0 : g->seriescap;
        g->nseries = s16(count < cap ? count : cap);
        return 1;
    }
    // nseries is raised only after the table has room, since other loops index the table by it.
    if (!seriesall(g, s16(count))) return 0;
    g->nseries = s16(count);
    for (s32 i = 0; i < count; ++i) {
        seri &s = g->series[i];
        // Ranges beyond nr must read as missing, because seriesref tests them for presence.
        s.range1 = s.range2 = s.range3 = NOBLK;
        blk *rs[3] = {&s.range1, &s.range2, &s.range3};
        for (s32 k = 0; k < nr; ++k) {
            blk b = g->data;
            if (rows)
                b.r1 = b.r2 = s16(g->data.r1 + i * nr + k);
            else
                b.c1 = b.c2 = s16(g->data.c1 + i * nr + k);
            *rs[k] = b;
        }
    }
    return 1;
}

// Returns 0 only when the chart has no names at all. A result of 1 may still carry a missing
// block, for a series outside the table.
u16 seriesref(graf *g, s16 series, blk *out) {
    const blk &n = g->seriesnames;
    if (n.r1 == BLK_NONE) return 0;
    if (n.r1 != -3) {
        blk c = n;
        if (onecolumn(&n))
            c.r1 = s16(n.r1 + series);
        else
            c.c1 = s16(n.c1 + series);
        c.r2 = c.r1;
        c.c2 = c.c1;
        *out = c;
        return 1;
    }
    s16 type = g->graftype;
    if (grid(type)) {
        blk c = g->rowlabels;
        // Series 1 takes the first row label; series 0 falls on the cell above it.
        c.r1 = c.r2 = s16(g->rowlabels.r1 + series - 1);
        c.c2 = c.c1;
        *out = c;
        return 1;
    }
    if (series < 0 || series >= g->seriescap || !g->series) {
        *out = NOBLK;
        return 1;
    }
    const seri &s = g->series[series];
    // Prefers the name of the last range that has text, and falls back to the first range's
    // neighbour whether or not it has any.
    if (type == GT_HIGHLOW) {
        blk c3 = namecell(g, s.range3);
        if (!none(s.range3) && hastext(c3)) return *out = c3, 1;
        blk c2 = namecell(g, s.range2);
        if (!none(s.range2) && hastext(c2)) return *out = c2, 1;
    } else if (type == GT_XYLINE || type == GT_XYSCATTER || type == GT_POLAR) {
        blk c2 = namecell(g, s.range2);
        if (!none(s.range2) && hastext(c2)) return *out = c2, 1;
    }
    *out = namecell(g, s.range1);
    return 1;
}

// Returns 1 as soon as the visitor does, and 0 after a full walk or without a chart or visitor.
u16 grafref(graf *g, grafvisitor visit) {
    if (!g || !visit) return 0;
    if (visit(&g->title2.source) || visit(&g->pieweights)) return 1;
    for (auto &a : g->axes)
        if (a.display && visit(&a.title.source)) return 1;
    // The series come from the source here, so their ranges aren't visited one by one.
    if (g->seriesmode & 3) return visit(&g->source) ? 1 : 0;
    if (visit(&g->title.source) || visit(&g->catlabels)) return 1;
    s16 type = g->graftype;
    s32 n = g->nseries < g->seriescap ? g->nseries : g->seriescap;
    if (!g->series) n = 0;
    if (g->seriesnames.r1 == -3) {
        if (grid(type)) {
            if (visit(&g->rowlabels)) return 1;
        } else {
            for (s32 i = 0; i < n; ++i) {
                // Derived names are passed as a local copy, so the visitor must not keep this
                // pointer.
                blk c;
                if (seriesref(g, s16(i), &c) && visit(&c)) return 1;
            }
        }
    } else if (visit(&g->seriesnames)) {
        return 1;
    }
    for (s32 i = 0; i < n; ++i) {
        seri &s = g->series[i];
        if (type == GT_HIGHLOW) {
            if (visit(&s.range3) || visit(&s.range2) || visit(&s.range1)) return 1;
        } else if (type == GT_XYLINE || type == GT_XYSCATTER || type == GT_POLAR) {
            if (visit(&s.range2) || visit(&s.range1)) return 1;
        } else if (grid(type)) {
            // All grid series share the one data block, so the first pass ends the walk.
            return visit(&g->data) ? 1 : 0;
        } else if (visit(&s.range1)) {
            return 1;
        }
    }
    return 0;
}

s16 grafvalu(const blk *r, s16 index, double *out) {
    *out = 0;
    if (none(*r)) return 0;
    return s16(onecolumn(r) ? grgetvalue(r, index, 0, out) : grgetvalue(r, 0, index, out));
}

u16 graftext(const blk *r, s16 index, lstr out, grstyle *style) {
    out[0] = 0;
    // A negative row or column comes from namecell at the sheet's edge.
    if (none(*r) || r->r1 < 0 || r->c1 < 0) return 0;
    u16 ok = onecolumn(r) ? grgettext(r, index, 0, out, style) : grgettext(r, 0, index, out, style);
    return ok && out[0] ? 1 : 0;
}

// Writes nothing for a missing block, so the caller must set *out beforehand.
void grafstyle(const blk *r, s16 index, grstyle *out) {
    if (none(*r)) return;
    if (onecolumn(r))
        grgetstyle(r, index, 0, out);
    else
        grgetstyle(r, 0, index, out);
}

// The low two bits select the orientation in com3cell and elevdata.
u16 axe3_smod;
seri *axe3_seri;
s16 axe3_nseri;
// Last row and column indexes, not counts: a grid of 5 rows has 4 here.
s16 axe3_rwm1, axe3_clm1;
blk axe3_data{BLK_NONE, 0, 0, 0};

void c3d_reset();

void charts3_reset() {
    c3d_reset();
    axe3_smod = 0;
    // Only the pointer is dropped; the table itself isn't freed here.
    axe3_seri = nullptr;
    axe3_nseri = 0;
    axe3_rwm1 = axe3_clm1 = 0;
    axe3_data = NOBLK;
}

// Falls back to the label height that grafsinit measures, so that has to run first. When the cell
// has a style, its font stays selected afterwards.
s16 fontsize(graf *g, const blk *r, s16 index) {
    if (none(*r)) return g->labelheight;
    grstyle st{};
    u16 value = onecolumn(r) ? grgetstyle(r, index, 0, &st) : grgetstyle(r, 0, index, &st);
    if (!value) return g->labelheight;
    DSetFont(&st.font);
    return DQryAscent();
}

void grafsinit(graf *g) {
    grgetstyle(&g->data, 0, 0, &g->labelstyle);
    DSetFont(&g->labelstyle.font);
    g->labelheight = DQryAscent();
}
