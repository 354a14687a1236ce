// Level bands and contour lines of a surface triangle: the split of a cell,
// the band of a height, the crossing points of the triangle's edges with
// the levels, and the band polygons and contour segments drawn from them.
#include <algorithm>
#include <cstring>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "charts/surface.h"
#include "lib/ustr.h"

namespace {
// Cuts half a grid cell at the height levels and draws the pieces. quadsplt turns the corners in
// spass into one triangle with a band per corner. trioutline walks its edges through contintp,
// which leaves projected points, each tagged with its level or band, in the shared lists, and
// contdraw draws filled bands or contour segments from them. The lists hold one triangle at a
// time, so contdraw must run before the next trioutline call.
s16 sat(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
} // namespace

s16 bandof(const s16 *levels, s16 h, s16 n, s16 z, u16 ext) {
    if (n < 1) n = 1;
    if (z < levels[0]) return -1;
    s32 k;
    if (h >= 1) {
        // The division is only a first guess, which the loops below correct against the table.
        // With h 10 and levels 0, 11, 21, height 10 starts at band 1 and drops to 0.
        k = std::min<s32>(z / h, n + 1);
    } else {
        // More levels than height units: search the table.
        k = s32(std::upper_bound(levels, levels + n + 2, z) - levels) - 1;
    }
    while (k > 0 && levels[k] > z) k--;
    while (k < n + 1 && levels[k + 1] <= z) k++;
    if (!ext && k >= n) k = n - 1;
    return s16(k);
}

void quadsplt(s16 *levels, s16 h, s16 half, u16 ext, coor3d tri[3], s16 idx[3]) {
    coor3d c[5];
    s16 k[5];
    for (int i = 1; i <= 4; i++) {
        clipelev(&spass.crd[i], &c[i], ext);
        k[i] = bandof(levels, h, spass.rmax, c[i].z, ext);
    }
    static const int along14[2][3] = {{1, 2, 4}, {1, 3, 4}}, along23[2][3] = {{1, 2, 3}, {2, 3, 4}};
    // The split follows the diagonal with the lower corner sum, 2-3 on a tie. Heights 10, 30, 40,
    // 20 give 30 against 70, so the halves are 1-2-4 and 1-3-4.
    const int(*pick)[3] = s32(c[1].z) + c[4].z < s32(c[2].z) + c[3].z ? along14 : along23;
    for (int i = 0; i < 3; i++) {
        tri[i] = c[pick[half & 1][i]];
        idx[i] = k[pick[half & 1][i]];
    }
}

u16 addpnts() {
    surfpass &P = spass;
    s32 cap = P.imax + 65;
    s16 *rng = static_cast<s16 *>(alloc(u32(cap) * sizeof(s16)));
    coor3d *pts = static_cast<coor3d *>(alloc(u32(cap) * sizeof(coor3d)));
    if (!rng || !pts) {
        if (rng) vxfree(rng);
        if (pts) vxfree(pts);
        return 0;
    }
    if (P.icnt > 0) {
        std::memcpy(rng, P.irng, size_t(P.icnt) * sizeof(s16));
        std::memcpy(pts, P.ipnt, size_t(P.icnt) * sizeof(coor3d));
    }
    // Lists that have not grown yet are not heap blocks and must not be freed.
    if (P.grown) {
        vxfree(P.irng);
        vxfree(P.ipnt);
    }
    P.irng = rng;
    P.ipnt = pts;
    P.imax = cap - 1;
    P.grown = 1;
    P.growths++;
    return 1;
}

namespace {
u16 append(coor3d p, s16 k) {
    surfpass &P = spass;
    if (P.icnt > P.imax && !addpnts()) return 0;
    if (P.proj) p.z = P.minz;
    D3DWorldToProj(&p);
    P.ipnt[P.icnt] = p;
    P.irng[P.icnt] = k;
    P.icnt++;
    return 1;
}
} // namespace

u16 contintp(s16 *levels, u16 mode, coor3d *p1, s16 k1, coor3d *p2, s16 k2) {
    s32 dx = s32(p2->h) - p1->h, dy = s32(p2->v) - p1->v, dz = s32(p2->z) - p1->z;
    // Only the start corner is added, since the next edge brings the end corner.
    if (mode == 0 || (k1 >= 0 && levels[k1] == p1->z))
        if (!append(*p1, k1)) return 0;
    if (k2 == k1 || dz == 0) return 1;
    s32 step = k1 < k2 ? 1 : -1;
    // A rising edge crosses k1 + 1 up to k2, a falling one k1 down to k2 + 1, so the points stay
    // in outline order. With levels 0, 10, 20, an edge from 5 to 25 meets 10 at a quarter and 20
    // at three quarters of its length.
    for (s32 j = k1 < k2 ? k1 + 1 : k1; k1 < k2 ? j <= k2 : j >= k2 + 1; j += step) {
        s64 dl = s64(levels[j]) - p1->z;
        coor3d q;
        q.h = dx ? sat(p1->h + dx * dl / dz) : p1->h;
        q.v = dy ? sat(p1->v + dy * dl / dz) : p1->v;
        q.z = levels[j];
        if (!append(q, s16(j))) return 0;
    }
    return 1;
}

u16 trioutline(s16 *levels, u16 mode, coor3d t[3], s16 k[3]) {
    spass.icnt = 0;
    return contintp(levels, mode, &t[0], k[0], &t[1], k[1]) && contintp(levels, mode, &t[1], k[1], &t[2], k[2]) &&
           contintp(levels, mode, &t[2], k[2], &t[0], k[0]);
}

void contdraw(graf *g, u16 mode, s16 imin, s16 imax) {
    surfpass &P = spass;
    for (s32 k = imin; k <= imax; k++) {
        seri *s = levelseri(g, k);
        if (mode == 0) {
            if (s) SSetBrush(s->fill.color, s->fill.back);
            SSetPen(g->three.meshpen.color, g->three.meshpen.back, 0);
            DOpenPolygon();
        } else if (s) {
            SSetPen(s->line.color, s->line.back, s->line.width);
        }
        bool first = true;
        for (s32 t = 0; t < P.icnt; t++) {
            s32 i = k & 1 ? t : P.icnt - 1 - t;
            s16 r = P.irng[i];
            // Band k also needs the points on level k + 1, its upper edge. Corners inside band k +
            // 1 carry the same tag, so the polygon can reach too far; the bands are drawn upwards
            // so that the next one covers the excess.
            if (r != k && !(mode == 0 && r == k + 1)) continue;
            coor c = mkcoor(P.ipnt[i].h, P.ipnt[i].v);
            if (first)
                SMoveTo(c);
            else
                SLineTo(c);
            first = false;
        }
        if (mode == 0) {
            DClosePolygon();
            DFillPolygon();
            DKillPolygon();
        }
    }
}
