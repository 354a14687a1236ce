// Uniform cubic B-splines drawn as short straight pieces by forward
// differencing. One drawing state for the whole program: feed control
// points one by one; after each, the segment between the second and third
// of the last four can be drawn.
#pragma once
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"

namespace spl {
extern s16 knot;                  // ring slot the next point fills (also the oldest)
extern double x[4], y[4], z[4];   // control points by ring slot
extern s16 k1, k2, k3;            // slots of the 2nd, 3rd, 4th oldest points
extern double d1, d2, d3;         // h = 1/n, h^2, h^3
extern double x0, x1, x2, x3;     // value and forward differences per coordinate
extern double y0, y1, y2, y3;
extern double z0, z1, z2, z3;
void reset();                     // empty ring, all zeros
}  // namespace spl

void splineload(coor p);
void splinefload(const double *x, const double *y);
void splineload3D(coor p, s16 z);
// The cubic a t^3 + b t^2 + c t + d of the segment of p0..p3, t in 0..1.
void splinecoef(const double *p0, const double *p1, const double *p2, const double *p3, double *a, double *b,
                double *c, double *d);
// Rewrites a..d in place as the forward-difference start for step h.
void splinediff(const double *h, const double *h2, const double *h3, double *a, double *b, double *c, double *d);
// The point of the current segment: step 0 starts it, any other step
// advances once. With n <= 1 a straight piece from the second newest point
// (step 0) to the newest (other steps).
void splinefcoor(s16 n, s16 step, double *x, double *y);
coor *splinecoor(coor *out, s16 n, s16 step);
coor3d *splinecoor3D(coor3d *out, s16 n, s16 step);
// Loads p, then draws the segment as n pieces through the driver.
void splinedraw(s16 n, coor p);
void splinedraw3D(s16 n, coor3d p);
