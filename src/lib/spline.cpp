// Uniform cubic B-splines by forward differencing.
#include "lib/spline.h"

namespace spl {
// Turns a stream of control points into points along a smooth curve. The loaders fill a ring of
// four slots and move knot on, so that after a load it marks the oldest point. Step 0 of
// splinefcoor derives the cubic of the four points and its forward differences, and later steps
// only add these up. Steps must therefore run in order, with no other curve in between, since all
// of it is shared state.
s16 knot = 0;
double x[4], y[4], z[4];
s16 k1, k2, k3;
double d1, d2, d3;
double x0, x1, x2, x3;
double y0, y1, y2, y3;
double z0, z1, z2, z3;

void reset() {
    knot = k1 = k2 = k3 = 0;
    for (int i = 0; i < 4; i++) x[i] = y[i] = z[i] = 0;
    d1 = d2 = d3 = 0;
    x0 = x1 = x2 = x3 = y0 = y1 = y2 = y3 = z0 = z1 = z2 = z3 = 0;
}
}  // namespace spl


static void advance_knot() { spl::knot = s16((spl::knot + 1) & 3); }

void splineload(coor p) {
    spl::x[spl::knot] = coor_h(p);
    spl::y[spl::knot] = coor_v(p);
    advance_knot();
}

void splinefload(const double *px, const double *py) {
    spl::x[spl::knot] = *px;
    spl::y[spl::knot] = *py;
    advance_knot();
}

void splineload3D(coor p, s16 pz) {
    spl::x[spl::knot] = coor_h(p);
    spl::y[spl::knot] = coor_v(p);
    spl::z[spl::knot] = pz;
    advance_knot();
}

// Points 0, 6, 12, 18 give a = 0, b = 0, c = 6, d = 6: the piece runs from 6 to 12, between the
// middle two.
void splinecoef(const double *p0, const double *p1, const double *p2, const double *p3, double *a, double *b,
                double *c, double *d) {
    *a = (-*p0 + 3 * *p1 - 3 * *p2 + *p3) / 6;
    *b = (3 * *p0 - 6 * *p1 + 3 * *p2) / 6;
    *c = (3 * *p2 - 3 * *p0) / 6;
    *d = (*p0 + 4 * *p1 + *p2) / 6;
}

void splinediff(const double *h, const double *h2, const double *h3, double *a, double *b, double *c, double *d) {
    // The results overwrite the inputs, so the coefficients are copied first. With a = 1, the
    // others 0 and h = 0.5 the differences are 0, 0.125, 0.75, 0.75; two steps then give 0.125 and
    // 1, which is t^3 at 0.5 and 1.
    double A = *a, B = *b, C = *c, D = *d;
    *a = D;
    *b = A * *h3 + B * *h2 + C * *h;
    *c = 6 * A * *h3 + 2 * B * *h2;
    *d = 6 * A * *h3;
}

void splinefcoor(s16 n, s16 step, double *ox, double *oy) {
    if (n <= 1) {
        int slot = step == 0 ? (spl::knot + 2) & 3 : (spl::knot + 3) & 3;
        *ox = spl::x[slot];
        *oy = spl::y[slot];
        return;
    }
    if (step == 0) {
        spl::k1 = s16((spl::knot + 1) & 3);
        spl::k2 = s16((spl::knot + 2) & 3);
        spl::k3 = s16((spl::knot + 3) & 3);
        splinecoef(&spl::x[spl::knot], &spl::x[spl::k1], &spl::x[spl::k2], &spl::x[spl::k3], &spl::x0, &spl::x1, &spl::x2, &spl::x3);
        splinecoef(&spl::y[spl::knot], &spl::y[spl::k1], &spl::y[spl::k2], &spl::y[spl::k3], &spl::y0, &spl::y1, &spl::y2, &spl::y3);
        spl::d1 = 1.0 / n;
        spl::d2 = spl::d1 * spl::d1;
        spl::d3 = spl::d1 * spl::d1 * spl::d1;
        splinediff(&spl::d1, &spl::d2, &spl::d3, &spl::x0, &spl::x1, &spl::x2, &spl::x3);
        splinediff(&spl::d1, &spl::d2, &spl::d3, &spl::y0, &spl::y1, &spl::y2, &spl::y3);
    } else {
        // Each sum needs the old value of the next difference, hence this order. The third
        // difference of a cubic is constant and stays.
        spl::x0 += spl::x1;
        spl::x1 += spl::x2;
        spl::x2 += spl::x3;
        spl::y0 += spl::y1;
        spl::y1 += spl::y2;
        spl::y2 += spl::y3;
    }
    *ox = spl::x0;
    *oy = spl::y0;
}

// Truncation toward zero into 16 bits (out-of-range values clamp).
static s16 trunc16(double v) {
    // NaN fails every comparison, so the negated test catches it together with the values that are
    // too low.
    if (!(v > -32768.0)) return v != v ? 0 : -32768;
    if (v >= 32767.0) return 32767;
    return s16(v);
}

coor *splinecoor(coor *out, s16 n, s16 step) {
    double fx, fy;
    splinefcoor(n, step, &fx, &fy);
    *out = mkcoor(trunc16(fx), trunc16(fy));
    return out;
}

coor3d *splinecoor3D(coor3d *out, s16 n, s16 step) {
    coor p;
    // This must come first: at step 0 with n above 1 it sets k1..k3 and d1..d3, which the z part
    // below reads.
    splinecoor(&p, n, step);
    out->h = coor_h(p);
    out->v = coor_v(p);
    if (n <= 1) {
        int slot = step == 0 ? (spl::knot + 2) & 3 : (spl::knot + 3) & 3;
        out->z = trunc16(spl::z[slot]);
        return out;
    }
    if (step == 0) {
        splinecoef(&spl::z[spl::knot], &spl::z[spl::k1], &spl::z[spl::k2], &spl::z[spl::k3], &spl::z0, &spl::z1, &spl::z2, &spl::z3);
        splinediff(&spl::d1, &spl::d2, &spl::d3, &spl::z0, &spl::z1, &spl::z2, &spl::z3);
    } else {
        spl::z0 += spl::z1;
        spl::z1 += spl::z2;
        spl::z2 += spl::z3;
    }
    out->z = trunc16(spl::z0);
    return out;
}

void splinedraw(s16 n, coor p) {
    splineload(p);
    coor q;
    SMoveTo(*splinecoor(&q, n, 0));
    // Step 0 gave the start, so n more steps reach the end of the segment; with n below 1 only the
    // move is made.
    for (int i = 1; i <= n; i++) SLineTo(*splinecoor(&q, n, s16(i)));
}

void splinedraw3D(s16 n, coor3d p) {
    splineload3D(mkcoor(p.h, p.v), p.z);
    coor3d q;
    splinecoor3D(&q, n, 0);
    S3DMoveTo(mkcoor(q.h, q.v), q.z);
    for (int i = 1; i <= n; i++) {
        splinecoor3D(&q, n, s16(i));
        S3DLineTo(mkcoor(q.h, q.v), q.z);
    }
}
