// Polar charts: r on the value axis's scale, theta in radians; rings,
// spokes and the series as lines or splines in (r, theta), markers, and
// the ring labels along the diagonal.
#include <algorithm>
#include <cmath>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/marker.h"
#include "lib/spline.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "shell/event.h"

namespace {

// Draws polar charts by turning each pair of r and theta into a point around one centre. loadpole
// sets this centre and graf_trn0 from the inner plot and the value axis, and rings, spokes,
// curves, markers and labels all measure from them, so it must run again after either changes.
// polelayo settles the plot area and the axis range. polerend then draws the background and rings,
// the clipped series and markers, and last the ring labels.
s32 wcnx, wcny;  // the centre

s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }
s32 seriescount(const graf *g) { return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0; }
double lnof(double x) {
    double r;
    zorln(&x, 1, &r);
    return r;
}
// Valid only after loadpole has set the length.
s32 radius() { return graf_trn0.length; }

// Halves away from zero, from units of 1/16384.
s32 round14(double p) {
    if (!std::isfinite(p)) return 0;
    // The limit divided by 16384 is about 1.22e9, which fits an s32; a larger value could overflow
    // in the conversions below.
    p = std::clamp(p, -2.0e13, 2.0e13);
    s64 q = s64(p);
    // The negative side is mirrored so that both signs round alike: 24576, or 1.5, gives 2 and
    // -24576 gives -2.
    return q >= 0 ? s32((q + 8192) >> 14) : -s32((8192 - q) >> 14);
}

// Takes r from the first range and theta from the second. If r is missing theta is not read, so
// both are usable only when this returns true.
bool pointof(graf *g, s32 s, s32 p, double *r, double *theta) {
    const seri &sr = g->series[s];
    return grafvalu(&sr.range1, s16(p), r) && grafvalu(&sr.range2, s16(p), theta);
}

void ring(s32 r) {
    if (r < 0) return;
    DFrameOval(rctg{sat(wcny - r), sat(wcnx - r), sat(wcny + r), sat(wcnx + r)});
}

void usepen(const pen &p) { SSetPen(p.color, p.back, p.width); }

} // namespace

// Whole degrees 0-359 of an angle in radians.
s16 poledegrees(double theta) {
    double d = theta * 180 / M_PI;
    if (!std::isfinite(d)) return 0;
    // Reduced before the cast, since a huge angle would not fit an s32. Rounding can still reach
    // 360, as for 359.6, and the last step wraps it to 0; -90 becomes 270.
    d = std::fmod(d, 360.0);
    s32 a = s32(d >= 0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5));
    return s16(((a % 360) + 360) % 360);
}

void loadpole(graf *g) {
    const rctg &in = g->innerplot;
    wcnx = (s32(in.left) + in.right) >> 1;
    wcny = (s32(in.top) + in.bottom) >> 1;
    trn &t = graf_trn0;
    // Half the shorter side, so that the full circle fits the plot.
    t.length = s32(in.right) - in.left < s32(in.bottom) - in.top ? wcnx - in.left : wcny - in.top;
    const axis &a = g->axes[AX_VALUE];
    t.kind = a.scale;
    t.origin = 0;
    if (a.scale == SCALE_LOG) {
        t.lnbase = lnof(a.logbase);
        // Logarithms are taken in the axis's base: bounds of 10 and 1000 in base 10 give start 1
        // and range 2.
        t.start = lnof(a.minimum) / t.lnbase;
        t.range = lnof(a.maximum) / t.lnbase - t.start;
    } else {
        t.lnbase = 0;
        t.start = a.minimum;
        t.range = a.maximum - a.minimum;
    }
}

// Overwrites *r with the scaled distance, so the caller must not reuse it as a value. A negative r
// points the opposite way: -5 at 30 degrees lands where 5 at 210 does.
void tranpole(double *r, s16 deg, coor *out) {
    s32 angle = deg;
    if (*r < 0) {
        *r = -*r;
        angle += 180;
    }
    const trn &t = graf_trn0;
    if (t.kind == SCALE_LOG) {
        // Zero has no logarithm; it stays 0 and ends at the centre.
        if (*r != 0) *r = lnof(*r) / t.lnbase - t.start;
    } else {
        *r -= t.start;
    }
    // Values at or below the axis start collapse to the centre, and an empty range goes there too
    // instead of dividing by zero.
    if (*r > 0 && t.range != 0) {
        angle = ((angle % 360) + 360) % 360;
        // icos and isin are scaled by 16384 and round14 takes that out again: length 1000, half
        // the range and angle 0 give 500. Since y grows downward, angles turn clockwise.
        double px = std::trunc(double(radius()) * icos(angle) * *r / t.range);
        double py = std::trunc(double(radius()) * isin(angle) * *r / t.range);
        *out = mkcoor(sat(wcnx + round14(px)), sat(wcny + round14(py)));
    } else {
        *out = mkcoor(sat(wcnx), sat(wcny));
    }
}

// Feeds one more point to the spline and draws the newest piece as straight chords. The samples
// are interpolated in r and theta and only then converted, so a curve bends around the centre.
void splinepole(double *r, double *theta, s16 steps) {
    splinefload(r, theta);
    for (s32 k = 0; k <= steps; ++k) {
        double cr, ct;
        splinefcoor(steps, s16(k), &cr, &ct);
        coor p;
        tranpole(&cr, poledegrees(ct), &p);
        if (k == 0)
            SMoveTo(p);
        else
            SLineTo(p);
    }
}

void polecirc(s16 r) { ring(r); }

void polelayo(graf *g) {
    rctg &in = g->innerplot;
    in = g->plotrect;
    if (!g->toosmall && textframed(&g->plot)) {
        in = plotinset(g);
        if (grafsmall(in)) {
            g->toosmall = 1;
            if (!g->manual) g->plotrect = in = g->chartrect;
        }
    }
    // Needed before the scaling below, because the number of rings depends on the radius.
    loadpole(g);
    axis &a = g->axes[AX_VALUE];
    a.use = 1;
    a.role = 2;
    axistsiz(g, AX_VALUE);
    if (!a.manual) {
        bool got = false;
        double lo = 0, hi = 0;
        for (s32 s = 0; s < seriescount(g); ++s)
            for (s32 p = 0; p < g->npoints; ++p) {
                double r, th;
                if (!pointof(g, s, p, &r, &th)) continue;
                // Negative radii are drawn mirrored at their absolute distance, so that distance
                // is what the axis must cover.
                r = std::fabs(r);
                if (!got)
                    lo = hi = r, got = true;
                else
                    lo = std::min(lo, r), hi = std::max(hi, r);
            }
        // A linear axis starts at 0 so that the centre means zero; a logarithmic one can't and
        // starts at the smallest distance.
        a.minimum = a.scale == SCALE_LOG ? lo : 0;
        a.maximum = hi;
        // Leaves about three text ascents between rings: radius 900 with ascent 60 gives 5
        // divisions.
        if (a.scale != SCALE_LOG) a.majordiv = sat(radius() / (3 * std::max<s32>(DQryAscent(), 1)));
    } else if (a.minimum < 0) {
        a.minimum = 0;
    }
    autoscal(g, &a);
}

// Paints from back to front: the filled disc, minor rings before the major ring that closes them,
// the spokes, and the outline last so that nothing here covers it.
void poleaxes(graf *g) {
    DGroupOpen();
    s32 R = radius();
    if (drpattern(g->databrush.color)) {
        SSetBrush(g->databrush.color, g->databrush.back);
        DFillOval(rctg{sat(wcny - R), sat(wcnx - R), sat(wcny + R), sat(wcnx + R)});
    }
    axis &a = g->axes[AX_VALUE];
    s32 major = std::max<s32>(a.majordiv, 1);
    if (a.display) {
        double prev = 0;
        const trn &t = graf_trn0;
        for (s32 i = 0; i <= major; ++i) {
            if (WNAbort()) break;
            double v = axisposi(&a, s16(i));
            if (i > 0 && drpattern(a.axispen.color) && a.minordiv > 1) {
                usepen(a.minorpen);
                for (s32 k = 1; k < a.minordiv; ++k) {
                    // Minor steps are equal in value, even on a logarithmic axis: between 10 and
                    // 100 with 5 parts they fall at 28, 46, 64 and 82, and the rings crowd towards
                    // the outer one.
                    double w = prev + k * (v - prev) / a.minordiv;
                    double wl = a.scale == SCALE_LOG ? (w > 0 ? lnof(w) / t.lnbase : t.start) : w;
                    double rr = t.range != 0 ? R * (wl - t.start) / t.range + 0.5 : 0;
                    // Limited before the cast to s32; a result of -1 makes ring draw nothing.
                    ring(std::isfinite(rr) ? s32(std::clamp(rr, -1.0, 40000.0)) : 0);
                }
            }
            usepen(a.majorpen);
            ring(s32(std::trunc(double(i) * R / major + 0.5)));
            prev = v;
        }
    }
    const axis &c = g->axes[AX_CATEGORY];
    if (c.display) {
        usepen(c.axispen);
        DDrawLine(mkcoor(sat(wcnx), sat(wcny - R)), mkcoor(sat(wcnx), sat(wcny + R)));
        DDrawLine(mkcoor(sat(wcnx - R), sat(wcny)), mkcoor(sat(wcnx + R), sat(wcny)));
        if (a.majordiv > 1) {
            // The slanted spokes start at the first major ring, which keeps the centre clear. The
            // factors are the cosine and sine of 30 degrees, so R 1000 ends at 866 and 500;
            // swapping them gives 60 degrees.
            s32 s = R / major;
            s32 ix = s32(s * 0.86603 + 0.5), iy = s32(s * 0.5 + 0.5), ox = s32(R * 0.86603 + 0.5), oy = s32(R * 0.5 + 0.5);
            const int signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
            for (const auto &sg : signs) {
                // the spokes at 30 and 60 degrees of each quadrant
                DDrawLine(mkcoor(sat(wcnx + sg[0] * ix), sat(wcny + sg[1] * iy)), mkcoor(sat(wcnx + sg[0] * ox), sat(wcny + sg[1] * oy)));
                DDrawLine(mkcoor(sat(wcnx + sg[0] * iy), sat(wcny + sg[1] * ix)), mkcoor(sat(wcnx + sg[0] * oy), sat(wcny + sg[1] * ox)));
            }
        }
    }
    if (drpattern(g->datapen.color)) {
        usepen(g->datapen);
        ring(R);
    }
    DGroupClose();
}

u16 polelabl(graf *g, coor pick, u16 mode, u16 knob) {
    axis &a = g->axes[AX_VALUE];
    if (a.display <= 1) return 0;
    if (mode == 0) DGroupOpen();
    axistsiz(g, AX_VALUE);
    s32 major = std::max<s32>(a.majordiv, 1), R = radius(), w = g->axes[AX_CATEGORY].axispen.width;
    uchar t[LSTR_BUF];
    u16 hit = 0;
    for (s32 i = 0; i <= major; ++i) {
        if (WNAbort()) break;
        grstyle st{};
        axislabl(g, &a, s16(i), &st, t);
        // Uses the same rounding as the major rings in poleaxes, so label and ring agree. The
        // diagonal offset is r times 0.707: ring 400 puts its label 283 right of and below the
        // centre, plus the pen width.
        s32 ri = s32(std::trunc(double(i) * R / major + 0.5)), d = s32(ri * 0.707 + 0.5);
        if (lablrend(g, mkcoor(sat(wcnx + d + w), sat(wcny + d + w)), 0, t, pick, s16(mode), s16(knob))) {
            hit = 1;
            break;
        }
    }
    if (mode == 0) DGroupClose();
    return hit;
}

void polerend(graf *g) {
    loadpole(g);
    poleaxes(g);
    DGroupOpen();
    // The clip holds for lines and markers and is restored before the labels, which may reach past
    // the inner plot.
    SSaveClip();
    SIntClipRect(g->innerplot);
    s32 n = seriescount(g), np = std::max<s32>(g->npoints, 0);
    // Runs backwards so that the first series is drawn last and lies on top.
    for (s32 s = n - 1; s >= 0; --s) {
        if (WNAbort()) break;
        const seri &sr = g->series[s];
        if (!sr.state) continue;
        DGroupOpen();
        usepen(sr.line);
        s16 steps = sr.smoothing ? 10 : 1;
        bool run = false;
        double lr = 0, lt = 0;
        for (s32 p = 0; p < np; ++p) {
            double r, th;
            bool has = pointof(g, s, p, &r, &th);
            if (has) lr = r, lt = th;
            // The last point is kept out of this branch so that it also closes the run below.
            if (has && p != np - 1) {
                if (!run) {
                    // The first point of a run is loaded three times, matching the end of the run,
                    // where the last one is loaded once and then twice more.
                    splinefload(&r, &th), splinefload(&r, &th), splinefload(&r, &th);
                    run = true;
                } else {
                    splinepole(&r, &th, steps);
                }
            } else if (run) {
                if (has) splinepole(&r, &th, steps);
                double r2 = lr, t2 = lt;
                splinepole(&r2, &t2, steps);
                r2 = lr, t2 = lt;
                splinepole(&r2, &t2, steps);
                run = false;
            } else if (has) {
                splinefload(&r, &th);
                splinepole(&r, &th, 1);
            }
        }
        DGroupClose();
    }
    // Markers get their own pass, so that no series line crosses over them.
    for (s32 s = 0; s < n; ++s) {
        if (WNAbort()) break;
        const seri &sr = g->series[s];
        symbrec m{sr.mark.color, s16(sr.mark.width), s16(sr.mark.size)};
        if (!sr.state || !symbshape(&m)) continue;
        DGroupOpen();
        for (s32 p = 0; p < np; ++p) {
            double r, th;
            if (!pointof(g, s, p, &r, &th)) continue;
            coor at;
            tranpole(&r, poledegrees(th), &at);
            symbol(&m, at);
        }
        DGroupClose();
    }
    SRestoreClip();
    DGroupClose();
    if (!g->toosmall) {
        loadpole(g);
        polelabl(g, 0, 0, 0);
    }
}
