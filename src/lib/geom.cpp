// Points, rectangles and layout fits.
#include "lib/geom.h"

#include <cmath>

// Does hit tests, intersections and moves on 16-bit points and rectangles, and finds grid layouts
// for items in an area. Coordinates are unpacked from the packed points and worked on as 32-bit
// values where sums or products could outgrow 16 bits. Both layout fits round row counts up
// through ceil_div and keep the best-scoring column count they try.
u16 coorinrctg(coor p, coor a, coor b) {
    s16 h = coor_h(p), v = coor_v(p);
    return coor_h(a) <= h && h <= coor_h(b) && coor_v(a) <= v && v <= coor_v(b);
}

u16 ptinrctg(coor p, const rctg *r) {
    s16 h = coor_h(p), v = coor_v(p);
    return r->left <= h && h <= r->right && r->top <= v && v <= r->bottom;
}

u16 intrctg(const rctg *a, const rctg *b, rctg *c) {
    // Built in a local because c may be a or b, whose edges are still being read.
    rctg t;
    t.top = a->top > b->top ? a->top : b->top;
    t.left = a->left > b->left ? a->left : b->left;
    t.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    t.right = a->right < b->right ? a->right : b->right;
    *c = t;
    return t.right >= t.left && t.bottom >= t.top;
}

static s16 clamp16(s32 v) {
    if (v < -32768) return -32768;
    if (v > 32767) return 32767;
    return s16(v);
}

rctg *offsetrctg(rctg *r, coor d) {
    s16 dh = coor_h(d), dv = coor_v(d);
    r->top = s16(r->top + dv);
    r->bottom = s16(r->bottom + dv);
    r->left = s16(r->left + dh);
    r->right = s16(r->right + dh);
    return r;
}

void lsclr2sclr(const s32 *l, s16 *s) { *s = clamp16(*l); }

void lrctg2rctg(const lrctg *l, rctg *r) {
    lsclr2sclr(&l->top, &r->top);
    lsclr2sclr(&l->left, &r->left);
    lsclr2sclr(&l->bottom, &r->bottom);
    lsclr2sclr(&l->right, &r->right);
}

u16 quadpick(coor a, coor b, coor p) {
    s32 ah = coor_h(a), av = coor_v(a), bh = coor_h(b), bv = coor_v(b);
    s32 w = bh - ah, g = bv - av, x = coor_h(p), y = coor_v(p);
    // Flat rectangles leave here because the slopes below divide by w or g.
    if (w == 0 || g == 0 || !coorinrctg(p, a, b)) return 0;
    if (g >= w) {
        // d1 and d2 are where the two diagonals cross the height of p. With a = (0,0), b = (10,20)
        // and p = (8,10) both are 5, so x = 8 lies beyond both and gives 1.
        s32 d1 = ah + ((y - av) * w) / g;
        s32 d2 = bh + ((av - y) * w) / g;
        if (x <= d1) return x >= d2 ? 4 : 3;
        return x > d2 ? 1 : 2;
    }
    s32 e1 = av + ((x - ah) * g) / w;
    s32 e2 = bv + ((ah - x) * g) / w;
    if (y >= e1) return y >= e2 ? 4 : 3;
    return y > e2 ? 1 : 2;
}

// Rounds up for n and d above zero: 7 / 3 gives 3.
static s32 ceil_div(s32 n, s32 d) { return n / d + (n % d ? 1 : 0); }

void brickfit(s16 W, s16 H, s16 w, s16 h, s16 n, s16 *cols, s16 *rows, coor *gaps, u16 squarish) {
    s32 c = 1, r = 1;
    // Sizes and counts below 1 are taken as 1, so nothing divides by zero.
    s32 iw = w > 0 ? w : 1, ih = h > 0 ? h : 1, in = n > 0 ? n : 1;
    if (n <= 0) {
        // nothing to lay out: one cell
    } else if (W < 2 * iw) {
        r = in;
    } else if (H < 2 * ih) {
        c = in;
    } else {
        s32 climit, rlimit;
        if (!squarish) {
            climit = W / iw;
            rlimit = H / ih;
        } else {
            climit = rlimit = s32(std::lround(std::sqrt(double(in))));
        }
        c = climit;
        r = rlimit;
        // The limits hold too few cells, so rows are added beyond them: 5 squarish items give 2 by
        // 2, then 3 rows.
        if (climit * rlimit < in) {
            r = ceil_div(in, c);
        } else {
            s32 best = 0;
            for (s32 tc = 1; tc <= climit; tc++) {
                s32 tr = ceil_div(in, tc);
                if (tr > rlimit) continue;
                // A single column has no gap, so 32767 leaves the score to the other direction.
                s32 hg = tc == 1 ? 32767 : (W - tc * iw) / (tc - 1);
                s32 vg = tr == 1 ? 32767 : (H - tr * ih) / (tr - 1);
                s32 score = hg < vg ? hg : vg;
                // The smaller gap counts and the first of equals wins. Six 20 x 20 items in 100 x
                // 100 score 20 at 2 x 3 and again at 3 x 2, so 2 x 3 stays.
                if (score > best) {
                    best = score;
                    c = tc;
                    r = tr;
                }
            }
        }
    }
    s32 hg = c > 1 ? (W - c * iw) / (c - 1) : 0;
    s32 vg = r > 1 ? (H - r * ih) / (r - 1) : 0;
    *cols = clamp16(c);
    *rows = clamp16(r);
    *gaps = mkcoor(clamp16(hg), clamp16(vg));
}

void tilefit(s16 W, s16 H, s16 gx, s16 gy, s16 n, s16 *cols, s16 *rows) {
    if (n <= 0) {  // nothing to tile: one cell, so callers can divide by it
        *cols = 1;
        *rows = 1;
        return;
    }
    s32 best = 0, kc = 0, kr = 0;
    for (s32 c = 1; c <= n; c++) {
        s32 r = ceil_div(n, c);
        // Skips a column count when fewer columns need the same rows: 6 tiles in 4 columns take 2
        // rows, as 3 columns do.
        if (ceil_div(n, r) != c) continue;
        // c tiles have c - 1 gaps, so one gap is added before dividing and taken off each share.
        s32 a = (s32(W) + gx) / c - gx;
        s32 b = (s32(H) + gy) / r - gy;
        s32 side = a < b ? a : b;
        if (side <= 0) continue;
        if (side <= best) break;
        best = side;
        kc = c;
        kr = r;
    }
    if (best == 0) {
        kc = n;
        kr = 1;
    }
    *cols = s16(kc);
    *rows = s16(kr);
}

u16 rgbcmp(u32 c1, u32 c2) { return (c1 & 0xFFFFFF) == (c2 & 0xFFFFFF); }
