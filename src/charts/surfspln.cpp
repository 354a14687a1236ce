// Smoothed surfaces: every grid cell as s x s sub-cells of the bicubic
// B-spline over the grid, and the two smoothed edges the base faces follow.
#include <algorithm>
#include <cmath>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "charts/surface.h"
#include "lib/spline.h"
#include "shell/event.h"

namespace {
// Evaluates the spline by forward differences, so that each further point costs only additions.
// Mode 0 puts the four corners of every sub-cell into spass.crd and hands them to quadrend, while
// modes 1 and 2 trace the surface's edge along column 0 and row R with line3. Grid heights are
// read through e, whose clamping repeats the border rows and columns where a cubic reaches past
// the grid. With a step count below 1 nothing is drawn.
s16 trunc16(double v) { return realcoord(v); }

// A cubic in forward differences: value, first, second and third step.
struct fwd {
    double v = 0, d1 = 0, d2 = 0, d3 = 0;
    void make(double p0, double p1, double p2, double p3, s16 s) {
        double a, b, c, d, h = 1.0 / s, h2 = h * h, h3 = h2 * h;
        splinecoef(&p0, &p1, &p2, &p3, &a, &b, &c, &d);
        splinediff(&h, &h2, &h3, &a, &b, &c, &d);
        v = a, d1 = b, d2 = c, d3 = d;
    }
    void step() {
        // The order matters: each sum takes the next difference as it was before this step.
        v += d1;
        d1 += d2;
        d2 += d3;
    }
};

s16 e(s32 r, s32 c) {
    return elevdata(s16(std::clamp<s32>(r, 0, axe3_rwm1)), s16(std::clamp<s32>(c, 0, axe3_clm1)));
}
// The start value of the cubic over p0 .. p3 (it does not use p3).
double startof(double p0, double p1, double p2) { return (p0 + 4 * p1 + p2) / 6; }
} // namespace

void surfspln(graf *g, s16 *levels, s16 h, u16 mode) {
    s16 s = s16(surfsteps(g));
    if (s < 1) return;
    s32 R = axe3_rwm1, K = axe3_clm1, dy = axe3_dely, dx = axe3_delx;
    // The index runs from 0 to s, and s is at most 50.
    s16 Y[52], X[52];
    surfpass &P = spass;
    if (mode == 0) {
        for (s32 r = 1; r <= R; r++)
            for (s32 c = K; c >= 1; c--) {
                if (WNAbort()) return;
                for (s32 i = 0; i <= s; i++) {
                    // Multiplying before dividing makes the last sub-row land exactly on the
                    // cell's edge. With dy 100, R 3, r 1 and s 4 the positions are 300, 275, 250,
                    // 225, 200.
                    Y[i] = realcoord(double(dy * (R - r + 1) - (dy * i) / s));
                    X[i] = realcoord(double(dx * c - (dx * i) / s));
                }
                // Row cubics of the columns c + 1, c, c - 1, c - 2.
                fwd row[4];
                for (int j = 0; j < 4; j++) {
                    s32 cj = c + 1 - j;
                    row[j].make(e(r - 2, cj), e(r - 1, cj), e(r, cj), e(r + 1, cj), s);
                }
                fwd E;
                E.make(row[0].v, row[1].v, row[2].v, row[3].v, s);
                for (s32 i = 1; i <= s; i++) {
                    // E itself is never stepped, so its copy F starts the previous sub-row again
                    // while G walks the new one.
                    fwd F = E;
                    for (auto &q : row) q.step();
                    E.make(row[0].v, row[1].v, row[2].v, row[3].v, s);
                    fwd G = E;
                    P.crd[1] = coor3d{Y[i - 1], X[0], trunc16(F.v)};
                    P.crd[2] = coor3d{Y[i], X[0], trunc16(G.v)};
                    for (s32 j = 1; j <= s; j++) {
                        // The edge just finished becomes corners 3 and 4, so it has to be copied
                        // before 1 and 2 move on.
                        P.crd[3] = P.crd[1];
                        P.crd[4] = P.crd[2];
                        P.crd[1].h = P.crd[2].h = X[j];
                        F.step();
                        P.crd[1].z = trunc16(F.v);
                        G.step();
                        P.crd[2].z = trunc16(G.v);
                        quadrend(g, levels, h, r == R && i == s, c == 1 && j == s);
                    }
                }
            }
        return;
    }
    if (mode == 1) {
        // The column before 0 clamps to 0, hence e(ri, 0) twice, which gives the height mode 0
        // reaches at that edge. Heights 60 and 120 make (60 + 240 + 120) / 6 = 70.
        auto ctrl = [&](s32 ri) { return startof(e(ri, 0), e(ri, 0), e(ri, 1)); };
        for (s32 r = 1; r <= R; r++) {
            fwd f;
            f.make(ctrl(r - 2), ctrl(r - 1), ctrl(r), ctrl(r + 1), s);
            for (s32 k = 0; k <= s; k++) {
                coor3d p = pt3(dy * (R - r + 1) - (dy * k) / s, 0, trunc16(f.v));
                line3(*clipelev(&p, &p, 0));
                f.step();
            }
        }
        return;
    }
    if (mode == 2) {
        // Here row R + 1 clamps to R, so e(R, cj) counts twice.
        auto ctrl = [&](s32 cj) { return startof(e(R, cj), e(R, cj), e(R - 1, cj)); };
        for (s32 c = K; c >= 1; c--) {
            fwd f;
            f.make(ctrl(c + 1), ctrl(c), ctrl(c - 1), ctrl(c - 2), s);
            for (s32 k = 0; k <= s; k++) {
                coor3d p = pt3(0, dx * c - (dx * k) / s, trunc16(f.v));
                line3(*clipelev(&p, &p, 0));
                f.step();
            }
        }
    }
}
