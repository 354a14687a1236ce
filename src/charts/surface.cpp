// Surface and wire-frame charts: the data block as a height field in the
// three-dimensional box, drawn cell by cell back to front, with bands,
// contour lines, a mesh, a base down to the floor and the floor projection.
#include <algorithm>
#include <vector>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "charts/surface.h"
#include "lib/ustr.h"
#include "shell/event.h"

// Draws a block of cells as a surface over a floor, one grid cell at a time. surflayo settles
// scale, legend and box; surfrend then draws the floor, an optional projection onto it, the box
// and the surface. surfdraw fills this shared record with the options and work arrays of one pass,
// and quadrend reads it for every cell, taking the corners from crd. Projection and surface are
// separate passes through the same code, so nothing in the record may be relied on between them.
// Wire frames run the same path with adjusted flags.
surfpass spass;

namespace {
s16 sat(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
bool haspat(const brush &b) { return drpattern(b.color) != 0; }
void setbrush(const brush &b) { SSetBrush(b.color, b.back); }
void setpen(const pen &p) { SSetPen(p.color, p.back, p.width); }
void setpen0(const pen &p) { SSetPen(p.color, p.back, 0); }

// The grid point (r, c) at its clamped height.
coor3d gridpt(s16 r, s16 c) {
    // Rows count back from the far side: with 4 as the last row and a spacing of 100, row 0 lies
    // at 400 and row 4 at 0.
    coor3d p = pt3(s32(axe3_dely) * (s32(axe3_rwm1) - r), s32(axe3_delx) * c, elevdata(r, c));
    return *clipelev(&p, &p, 0);
}

// Leaves the polygon closed but alive; the caller fills it and must then kill it.
void triangle(const coor3d *t) {
    DOpenPolygon();
    move3(t[0]);
    line3(t[1]);
    line3(t[2]);
    line3(t[0]);
    DClosePolygon();
}
} // namespace

// Keeps heights within 0 to L. With ext, heights outside become -1 or L + 1, so they stay
// distinguishable from points exactly on a limit. src and dst may be the same.
coor3d *clipelev(coor3d *src, coor3d *dst, u16 ext) {
    if (src != dst) *dst = *src;
    s32 L = graf_trn2.length;
    if (dst->z < 0) dst->z = ext ? -1 : 0;
    if (dst->z > L) dst->z = sat(ext ? s64(L) + 1 : L);
    return dst;
}

// Clamps to the table's capacity, so a table with fewer entries than levels repeats its last one;
// null only without a table.
seri *levelseri(graf *g, s32 k) {
    s32 cap = g->series ? g->seriescap : 0;
    if (cap <= 0) return nullptr;
    return &g->series[std::clamp<s32>(k, 0, cap - 1)];
}

// Draws one cell as two triangles. Corners 1 and 2 are the near column on the previous and current
// row, 3 and 4 the same rows one column further on.
void quadrend(graf *g, s16 *levels, s16 h, u16 lastrow, u16 lastcol) {
    u16 v[2] = {1, 1};
    surfpass &P = spass;
    if (P.clip || P.cont) {
        for (s16 half = 0; half < 2; half++) {
            coor3d t[3];
            s16 k[3];
            quadsplt(levels, h, half, 0, t, k);
            if (P.clip && !P.proj) {
                coor3d q[3] = {t[0], t[1], t[2]};
                for (auto &x : q) D3DWorldToProj(&x);
                u16 cr = crossprod(s16(q[1].h - q[0].h), s16(q[1].v - q[0].v), s16(q[2].h - q[0].h),
                                   s16(q[2].v - q[0].v));
                // The expected sign differs between the two halves: half 0 counts as facing the
                // viewer when crossprod gives 1, half 1 when it gives 0.
                v[half] = u16(half) != cr;
            }
            // With a base below the surface, its underside is not drawn.
            if (P.base && !v[half]) continue;
            s16 imin = std::min({k[0], k[1], k[2]}), imax = std::max({k[0], k[1], k[2]});
            if (P.clip) {
                // A triangle whose corners share one level needs a single fill; others are cut
                // along the level lines by trioutline and painted by contdraw.
                if (!P.band || imin == imax) {
                    if (P.proj)
                        for (auto &x : t) x.z = P.minz;
                    setpen0(g->three.meshpen);
                    triangle(t);
                    if (!P.band) {
                        setbrush(g->three.floor);
                        if (v[half])
                            DFillPolygon();
                        else
                            DShadePolygon(g->three.shading.color, g->three.shading.back);
                    } else {
                        // Corners below the scale or on its top limit use the first or last band:
                        // with 5 levels, index 5 becomes 4 and -1 becomes 0.
                        seri *s = levelseri(g, std::max<s32>(std::min<s32>(imin, P.rmn1), 0));
                        if (s) setbrush(s->fill);
                        DFillPolygon();
                    }
                    DKillPolygon();
                } else {
                    if (!trioutline(levels, 0, t, k)) {
                        g->error = GE_WORKMEM;
                        // The work arrays are not released here; surfdraw does that after its
                        // loop.
                        return;
                    }
                    contdraw(g, 0, imin, imax);
                }
            }
            if (P.cont) {
                coor3d e[3];
                s16 ke[3];
                // Split again for the contour form, since t may have been flattened onto the floor
                // above.
                quadsplt(levels, h, half, 1, e, ke);
                if (!trioutline(levels, 1, e, ke)) {
                    g->error = GE_WORKMEM;
                    return;
                }
                contdraw(g, 1, imin, imax);
            }
        }
    }
    // Comes after the fills so that they don't cover the mesh.
    if (P.grid && (!P.base || v[0] || v[1])) {
        setpen(g->three.meshpen);
        coor3d c1, c2, c3, c4;
        clipelev(&P.crd[1], &c1, 0);
        clipelev(&P.crd[2], &c2, 0);
        clipelev(&P.crd[3], &c3, 0);
        clipelev(&P.crd[4], &c4, 0);
        // Each edge is drawn once. A cell draws 1-3 and 3-4; its edge 1-2 is the next column's 3-4
        // and its edge 2-4 the next row's 1-3, so only the last column and row add them.
        if (lastcol) {
            move3(c2);
            line3(c1);
        } else {
            move3(c1);
        }
        line3(c3);
        line3(c4);
        if (lastrow) line3(c2);
    }
}

namespace {
// The level table of a pass: n + 2 entries, on the stack up to 258 levels.
struct leveltable {
    s16 stack[260];
    std::vector<s16> heap;
    // Points into the object itself, so a copy would still refer to the original's array.
    s16 *t = stack;
    u16 make(s32 n, s32 L) {
        if (n + 2 > 260) {
            try {
                heap.resize(size_t(n) + 2);
            } catch (...) {
                return 0;
            }
            t = heap.data();
        }
        // Entry i is the height of level i, with one entry beyond the top: 5 levels over 1000 give
        // 0, 200 and so on to 1000, then 1200. n must be at least 1.
        for (s32 i = 0; i <= n + 1; i++) t[i] = sat(s64(i) * L / n);
        return 1;
    }
};

// Closes the two sides between floor and surface. Each outline runs along the floor edge, then
// back along the surface's profile, so the profile must start above the end of the floor line.
void basefaces(graf *g) {
    s16 F = g->base3, R = axe3_rwm1, K = axe3_clm1;
    auto proj = [](coor3d p) {
        D3DWorldToProj(&p);
        return mkcoor(p.h, p.v);
    };
    auto finish = [&] {
        DClosePolygon();
        if (haspat(g->three.base)) {
            setbrush(g->three.base);
            DPaintPolygon();
        } else {
            DFramePolygon();
        }
        DKillPolygon();
    };
    u16 s = surfsteps(g);
    coor3d a = pt3(0, 0, F), b = pt3(g->box3hi.v, 0, F), t = pt3(0, 0, g->box3hi.z);
    if (cross3(a, t, b)) {
        setpen(g->three.floorpen);
        DOpenPolygon();
        SMoveTo(proj(a));
        SLineTo(proj(b));
        if (s >= 1) {
            surfspln(g, nullptr, 0, 1);
        } else {
            for (s32 r = 0; r <= R; r++) line3(gridpt(s16(r), 0));
        }
        SLineTo(proj(a));
        finish();
    }
    b = pt3(0, g->box3hi.h, F);
    // The arguments are swapped against the first side, because this face is wound the other way.
    if (cross3(a, b, t)) {
        setpen(g->three.floorpen);
        DOpenPolygon();
        SMoveTo(proj(a));
        SLineTo(proj(b));
        if (s >= 1) {
            surfspln(g, nullptr, 0, 2);
        } else {
            for (s16 c = K; c >= 0; c--) line3(gridpt(R, c));
        }
        SLineTo(proj(a));
        finish();
    }
}
} // namespace

u16 surfsteps(const graf *g) { return std::min<u16>(g->three.smoothsteps, 50); }

void surfdraw(graf *g, u16 projected) {
    surfpass &P = spass;
    DGroupOpen();
    setbrush(g->three.floor);
    setpen(g->three.meshpen);
    u16 f = g->three.surfflags, l = g->three.levelflags;
    P.proj = projected;
    if (!projected) {
        P.clip = f & 1;
        P.band = (l & 1) && P.clip;
        P.cont = (l & 4) != 0;
        P.grid = (f & 2) != 0;
        P.base = (f & 8) && P.clip;
    } else {
        P.band = (l & 2) != 0;
        P.cont = (l & 8) != 0;
        P.grid = 0;
        P.base = 0;
        P.minz = g->base3;
        // The projection consists of bands or contours alone; without bands there is nothing to
        // fill.
        P.clip = P.band;
    }
    s32 n = std::max<s32>(g->axes[AX_VALUE].majordiv, 1), L = graf_trn2.length;
    leveltable lv;
    s16 h = 0;
    coor3d pts[64];
    s16 rng[64];
    // The outline buffers start on this stack frame. When grown is set, they have been replaced by
    // allocated ones, which are freed at the end; the pointers are cleared because the stack
    // arrays die on return.
    P.ipnt = pts;
    P.irng = rng;
    P.icnt = 0;
    P.imax = 63;
    P.grown = 0;
    // Plain mesh passes skip the table and leave its entries unset; quadrend reads levels only for
    // clipping or contours.
    if (P.clip || P.cont) {
        if (!lv.make(n, L)) {
            g->error = GE_WORKMEM;
            DGroupClose();
            return;
        }
        h = sat(L / n);
        P.rmax = sat(n);
        P.rmn1 = sat(n - 1);
    }
    s16 R = axe3_rwm1, K = axe3_clm1;
    if (surfsteps(g) < 1) {
        // Walks rows upward and columns downward, so nearer cells paint over farther ones. The two
        // corners shared with the previous column are carried over instead of read again.
        for (s32 r = 1; r <= R; r++) {
            // An abort only leaves the loops; the buffers and the drawing group must still be
            // released below.
            if (WNAbort()) break;
            P.crd[1] = gridraw(s16(r - 1), K);
            P.crd[2] = gridraw(s16(r), K);
            bool stop = false;
            for (s16 c = s16(K - 1); c >= 0; c--) {
                if (WNAbort()) {
                    stop = true;
                    break;
                }
                P.crd[3] = P.crd[1];
                P.crd[4] = P.crd[2];
                P.crd[1] = gridraw(s16(r - 1), c);
                P.crd[2] = gridraw(s16(r), c);
                quadrend(g, lv.t, h, r == R, c == 0);
            }
            if (stop) break;
        }
    } else {
        surfspln(g, lv.t, h, 0);
    }
    if (P.grown) {
        vxfree(P.ipnt);
        vxfree(P.irng);
    }
    P.ipnt = nullptr;
    P.irng = nullptr;
    P.grown = 0;
    // Last, because these sides stand in front of the surface.
    if (P.base && !WNAbort()) basefaces(g);
    DGroupClose();
}

namespace {
// Whether an axis gives the labels another gave.
bool samelabels(const axis &a, const axis &b) {
    return a.minimum == b.minimum && a.maximum == b.maximum && a.logbase == b.logbase &&
           a.majordiv == b.majordiv && a.scale == b.scale && a.labelformat == b.labelformat &&
           a.labelcustom == b.labelcustom;
}
} // namespace

coor3d gridraw(s16 r, s16 c) {
    return pt3(s32(axe3_dely) * (s32(axe3_rwm1) - r), s32(axe3_delx) * c, elevdata(r, c));
}

u16 surflayo(graf *g) {
    com3 &t = g->three;
    // One-time requests become lasting flags: 4 for the box, 8 for the base.
    if (t.boxreq) t.surfflags |= 4, t.boxreq = 0;
    if (t.basereq) t.surfflags |= 8, t.basereq = 0;
    const blk &d = g->data;
    // A surface needs at least two rows and two columns. The result is 1 even then; the failure
    // shows only in g->error.
    if (d.r1 == BLK_NONE || !(d.c2 > d.c1) || !(d.r2 > d.r1)) {
        g->error = GE_NODATA;
        return 1;
    }
    axis &va = g->axes[AX_VALUE];
    minmax m;
    if (!va.manual) {
        m = blockrange(d);
        va.minimum = m.lo;
        va.maximum = m.hi;
    }
    if (t.meshpen.width > 0 && drpattern(t.meshpen.color))
        t.surfflags |= 2;
    else
        t.surfflags &= u16(~2);
    // The legend's levels are the value axis's labels, which the box scales
    // only after the legend has taken its room. While the box's labels are
    // not those the legend measured, both are laid out again on the box's
    // labels, so that one layout gives what any later one would.
    const rctg plot = g->plotrect;
    const u16 small = g->toosmall;
    for (int pass = 0;; pass++) {
        legdlayo(g);
        const axis measured = va;
        // Scaling has already widened the limits, so a later pass must start from the data again
        // or it would scale a scaled range.
        if (pass && !va.manual) {  // the box scales the data's range
            va.minimum = m.lo;
            va.maximum = m.hi;
        }
        g->axes[AX_SERIES].use = 1;
        g->axes[AX_CATEGORY].use = 1;
        axe3layo(g);
        if (g->error) return 1;
        const legd &l = g->legend;
        const bool levels = l.keykind >= LEGEND_LEVELS1 && l.position <= 3;
        // Only a legend that lists levels in these positions depends on the labels. Pass 3 ends
        // the loop even if the labels still differ, so there are at most four layouts.
        if (!levels || pass == 3 || samelabels(measured, va)) break;
        // Undoes the room taken by this pass before the legend is laid out again.
        g->plotrect = plot;
        g->toosmall = small;
    }
    if (t.levelflags) {
        s32 n = std::max<s32>(va.majordiv, 1);
        if (n + 1 > MAXSERIES) {
            g->error = GE_SERIESMEM;
        } else {
            seriesall(g, s16(n + 1));
        }
    }
    return 1;
}

namespace {
// Draws whole grid lines without hiding any, which is enough when there are no fills, contours or
// smoothing.
void plainmesh(graf *g) {
    DGroupOpen();
    if (g->three.surfflags & 2) {
        setpen(g->three.meshpen);
        s16 R = axe3_rwm1, K = axe3_clm1;
        for (s32 c = 0; c <= K; c++) {
            if (WNAbort()) break;
            move3(gridpt(0, s16(c)));
            for (s32 r = 1; r <= R; r++) line3(gridpt(s16(r), s16(c)));
        }
        for (s32 r = 0; r <= R; r++) {
            if (WNAbort()) break;
            move3(gridpt(s16(r), 0));
            for (s32 c = 1; c <= K; c++) line3(gridpt(s16(r), s16(c)));
        }
    }
    DGroupClose();
}
} // namespace

u16 surfrend(graf *g) {
    view3guard keep;
    axe3init(g);
    u16 f = g->three.surfflags, l = g->three.levelflags;
    s16 X = g->ext3x, Y = g->ext3y, F = g->base3;
    bool box = f & 4;
    // A filled surface with a base covers the floor, so floor and projection are left out.
    if (box && !((f & 8) && (f & 1))) {
        coor3d r[5] = {pt3(0, 0, F), pt3(0, X, F), pt3(Y, X, F), pt3(Y, 0, F), pt3(0, 0, F)};
        // Projected bands would cover the fill, so it is skipped for them.
        if (haspat(g->three.base) && !(l & 2)) {
            setbrush(g->three.base);
            setpen0(g->three.floorpen);
            DOpenPolygon();
            move3(r[0]);
            for (int i = 1; i < 5; i++) line3(r[i]);
            DClosePolygon();
            DFillPolygon();
            DKillPolygon();
        }
        if (l & (2 | 8)) surfdraw(g, 1);
        // Set again because the projection pass changes the pen.
        setpen(g->three.floorpen);
        move3(r[0]);
        for (int i = 1; i < 5; i++) line3(r[i]);
    }
    if (box) axe3rend(g);
    if (!(l & 4) && surfsteps(g) < 1 && !(f & 1))
        plainmesh(g);
    else
        surfdraw(g, 0);
    // Drawn after the surface so that it can't paint over them.
    if (box) {
        axisren3(g, 0, 2);
        axisren3(g, 1, 2);
    }
    return 1;
}

namespace {
// The type and surface flags of a wire frame drawn as a surface, put back
// on every path.
struct wireguard {
    graf *g;
    u16 flags;
    explicit wireguard(graf *gg) : g(gg), flags(gg->three.surfflags) {
        g->graftype = GT_SURFACE;
        // Forces the mesh on and the fill off. surfdraw ties the base to the fill, so a wire frame
        // gets no base sides.
        g->three.surfflags = u16((flags | 2) & ~1);
    }
    ~wireguard() {
        g->graftype = GT_WIREFRAME;
        g->three.surfflags = flags;
    }
};
} // namespace

u16 wirelayo(graf *g) {
    // The requests fold into the kept flags, so that the restore keeps them.
    com3 &t = g->three;
    if (t.boxreq) t.surfflags |= 4, t.boxreq = 0;
    if (t.basereq) t.surfflags |= 8, t.basereq = 0;
    wireguard w(g);
    surflayo(g);
    return 1;
}

u16 wirerend(graf *g) {
    // A fresh guard: the mesh flag forced during layout was put back when wirelayo returned.
    wireguard w(g);
    surfrend(g);
    return 1;
}

void wirelayout(graf *g) { wirelayo(g); }
void wirerender(graf *g) { wirerend(g); }
void surflayout(graf *g) { surflayo(g); }
void surfrender(graf *g) { surfrend(g); }
