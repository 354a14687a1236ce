// Surfaces, wire frames and contour charts: the state of one surface pass
// and the functions of its cells, levels and smoothing.
#pragma once
#include "charts/charts.h"

// One pass over a surface: what it draws, the current cell's corners
// (1..4), and the crossing-point lists of the current triangle.
struct surfpass {
    u16 proj, clip, band, cont, grid, base;
    s16 minz;
    s16 rmax, rmn1;
    coor3d crd[5];
    coor3d *ipnt;   // points, projected in place once entered
    s16 *irng;      // the level or band of each point
    s32 icnt, imax; // entries in use, highest usable index
    u16 grown;      // the lists are on the heap
    s32 growths;    // growths since the reset (tests)
};
extern surfpass spass;

u16 surflayo(graf *g);
u16 surfrend(graf *g);
u16 wirelayo(graf *g);
u16 wirerend(graf *g);
void surfdraw(graf *g, u16 projected);
void quadrend(graf *g, s16 *levels, s16 h, u16 lastrow, u16 lastcol);
coor3d *clipelev(coor3d *src, coor3d *dst, u16 ext);
// The grid point (r, c) of the turned index space, unclamped.
coor3d gridraw(s16 r, s16 c);
// The smoothing steps of a chart, at most 50.
u16 surfsteps(const graf *g);
// Level series k, kept inside the series table (null without one).
seri *levelseri(graf *g, s32 k);

// ---- Levels and crossings (surflevel.cpp) ------------------------------------

// The band of height z: the largest k with levels[k] not above z, inside
// 0 .. n + 1 (-1 below level 0); without ext the top n counts as n - 1.
s16 bandof(const s16 *levels, s16 h, s16 n, s16 z, u16 ext);
void quadsplt(s16 *levels, s16 h, s16 half, u16 ext, coor3d tri[3], s16 idx[3]);
u16 contintp(s16 *levels, u16 mode, coor3d *p1, s16 k1, coor3d *p2, s16 k2);
u16 addpnts();
// The lists emptied and filled with the triangle's three edges in turn; 0
// when they failed to grow.
u16 trioutline(s16 *levels, u16 mode, coor3d t[3], s16 k[3]);
void contdraw(graf *g, u16 mode, s16 imin, s16 imax);

// ---- Smoothing (surfspln.cpp) -------------------------------------------------

void surfspln(graf *g, s16 *levels, s16 h, u16 mode);

// ---- Contour charts (contour.cpp) ---------------------------------------------

u16 contlayo(graf *g);
u16 contrend(graf *g);
