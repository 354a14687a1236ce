// Three-dimensional charts: the box and its view, walls, axes and titles,
// and the solids of types 5 to 9.
#pragma once
#include "charts/charts.h"

// ---- The box (c3dbox.cpp) ---------------------------------------------------------

u16 axe3layo(graf *g);
void axe3lay2(graf *g, u16 first);
s16 axe3lay3(graf *g, axis *a);
void axe3init(graf *g);
s16 textsiz3(textblk *t, s16 *height, s16 *width);

extern s16 axe3_delx, axe3_dely;
extern double axe3_delz;

// Saves the driver's viewport and world and puts them back when it goes.
struct view3guard {
    rctg vp, wd;
    view3guard();
    ~view3guard();
    view3guard(const view3guard &) = delete;
    view3guard &operator=(const view3guard &) = delete;
};

// The view of a chart as the layout keeps it: rotation 0-359, elevation
// 0-90; and the remainder rotation (0-89) the driver is given.
view3d view3of(const graf *g);
s16 view3rem(const graf *g);
// The plot rectangle in device pixels.
rctg plot3pix(const graf *g);
// A world point (y, x, z).
inline coor3d pt3(s32 y, s32 x, s32 z) {
    auto c = [](s32 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    return coor3d{c(y), c(x), c(z)};
}
void move3(coor3d p);
void line3(coor3d p);
// The cross product of (b - a) and (c - a) after projecting the three: 1
// when positive.
u16 cross3(coor3d a, coor3d b, coor3d c);

// ---- Walls, axes and titles (c3daxes.cpp) ------------------------------------------

void axe3rend(graf *g);
void axisren3(graf *g, s16 k, s16 mode);
void axe3pnts(graf *g, s16 k, coor *start, coor *end, coor *middle);
u16 axe3atit(graf *g, coor pt, s16 mode, u16 draw, u16 *part, u16 *index);
void textren3(textblk *t, u32 c1, u32 c2, s16 dir, s16 up, s16 plane, s16 at);
void bordren3(textblk *t, s16 r[4], s16 dir, s16 up, s16 plane, s16 at);

// ---- Solids of types 5 to 9 (c3dsolid.cpp) -----------------------------------------

u16 com3layo(graf *g);
u16 com3rend(graf *g);
// The renderers' half divisions, widths and shading for a drawing of g
// (after axe3init).
void com3setup(graf *g);
void com3pars(graf *g, seri *s, s16 orient, s16 index, s16 pos);
void bar3rend(seri *s, s16 orient, s16 index, s16 pos);
void barpaint(seri *s);
void lin3rend(seri *s, s16 orient, s16 index, s16 pos, u16 layer);
void linpaint(seri *s, s16 orient, s16 code, u16 layer);
void lay3rend(seri *s, s16 orient, s16 index, s16 pos);
void laypaint(s16 orient);
void stp3rend(seri *s, s16 orient, s16 index, s16 pos);
void stppaint(seri *s, u16 found, u16 before, s16 orient, s16 pass);

// The module state back to its start (tests, the charts reset).
void c3d_reset();
