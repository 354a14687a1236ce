// Points, rectangles and layout fits.
#pragma once
#include "lib/vxtypes.h"

// A point packed into 32 bits: low half the vertical coordinate v (growing
// downward), high half the horizontal coordinate h; both signed.
typedef u32 coor;

inline coor mkcoor(s16 h, s16 v) { return (u32(u16(h)) << 16) | u16(v); }
inline s16 coor_h(coor c) { return s16(u16(c >> 16)); }
inline s16 coor_v(coor c) { return s16(u16(c & 0xFFFF)); }

// A rectangle, edges included (a point on the bottom or right edge is in).
struct rctg {
    s16 top, left, bottom, right;
};
// The same with 32-bit coordinates.
struct lrctg {
    s32 top, left, bottom, right;
};

// 1 when a.h <= p.h <= b.h and a.v <= p.v <= b.v.
u16 coorinrctg(coor p, coor a, coor b);
// 1 when p lies in r (edges included).
u16 ptinrctg(coor p, const rctg *r);
// c = the intersection of a and b (always written; c may be a or b).
// 1 when it is not empty; rectangles sharing only an edge intersect.
u16 intrctg(const rctg *a, const rctg *b, rctg *c);
// Moves r by d in place; returns r.
rctg *offsetrctg(rctg *r, coor d);
// Each coordinate clamped to -32768 .. 32767.
void lrctg2rctg(const lrctg *l, rctg *r);
void lsclr2sclr(const s32 *l, s16 *s);
// The triangle (cut by the diagonals) of the rectangle a..b that holds p:
// 1 right, 2 top, 3 left, 4 bottom; 0 for a flat rectangle or p outside.
u16 quadpick(coor a, coor b, coor p);
// Columns and rows for n items of w x h in an area W x H, and the gaps
// between them (vertical gap in v, horizontal in h). squarish asks for
// about as many columns as rows.
void brickfit(s16 W, s16 H, s16 w, s16 h, s16 n, s16 *cols, s16 *rows, coor *gaps, u16 squarish);
// Columns and rows for n square tiles with gaps gx, gy between them,
// choosing the largest tile; n columns by 1 row when none fits.
void tilefit(s16 W, s16 H, s16 gx, s16 gy, s16 n, s16 *cols, s16 *rows);
// 1 when the red, green and blue bytes of the colour words are equal.
u16 rgbcmp(u32 c1, u32 c2);
