// Automatic axis scales (round linear steps, whole powers, percent) and the
// value transforms every chart drawing maps through.
#include "charts/scale.h"

#include <cmath>

#include "engine/cells.h"
#include "lib/numfmt.h"
#include "lib/zmath.h"

// Turns the raw data range of an axis into a labelled scale, then into a linear map from values to
// world coordinates. autoscal settles limits and divisions first, through the helper for the
// axis's scale; traninit then copies them, through tranload, into these three shared transforms.
// Drawing maps values with tranaxs0 to tranaxs2, so a changed axis has no effect there until its
// transform is loaded again. com3data and elevdata map whole cells of three-dimensional charts,
// first converting view positions to data positions.
trn graf_trn0, graf_trn1, graf_trn2;

namespace {
// Truncation toward zero into 32 bits, saturating; NaN gives 0.
s32 sat32(double x) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return s32(x);
}
s16 sat16(s32 x) { return s16(x > 32767 ? 32767 : x < -32768 ? -32768 : x); }
double lnof(double x) {
    double r;
    zorln(&x, 1, &r);
    return r;
}
double powof(double b, double e) {
    double r;
    zorpow(&b, &e, &r);
    return r;
}
bool general(const axis *a) { return (a->labelformat & FMT_KIND) == 0; }
} // namespace

void autolin(graf *, axis *a) {
    static const double vint[5] = {1, 2, 5, 10, 20};
    double lo = a->minimum, hi = a->maximum;
    s32 divs = a->majordiv;
    // The limits end on whole multiples of the unit, so a single interval can't reach across zero.
    if (divs == 1 && lo < 0 && hi > 0) divs = 2;
    if (divs < 1) divs = 1;
    double step = (hi - lo) / divs, l10;
    zorln(&step, 0, &l10);
    s32 e = sat16(sat32(l10));
    // Truncation rounds a negative logarithm up, so steps below 1 go one power lower: 0.03 has
    // logarithm -1.52, truncated to -1, and needs -2 to give m = 3.
    if (step < 1) e -= 1;
    double p10;
    zoripow10(sat16(e), &p10);
    double m = step / p10;
    int k = m < 1.0000001 ? 0 : m < 2.0000001 ? 1 : m < 5.0000001 ? 2 : 3;
    double unit = 0;
    s32 low = 0, high = 0, intervals = 0;
    // Tries ever larger units until the range fits the wanted intervals. For -3 to 97 in 5
    // intervals, the step 20 starts at unit 20, which needs 6 (-20 to 100); unit 50 then needs 3,
    // giving -50 to 100. k starts at 3 or less and stops at 5, so vint is never overrun.
    do {
        unit = p10 * vint[k++];
        double q = lo / unit, f;
        zorfloor(&q, &f);
        low = sat32(f);
        // A quotient a rounding error below a whole number counts as that number; otherwise the
        // axis would gain an empty interval.
        if (double(low) + 1 - q < 1e-7) low = low == 2147483647 ? low : low + 1;
        double q2 = hi / unit;
        high = sat32(q2);
        // Truncation already rounds up below -1, so only larger quotients are raised. The next
        // line takes the step back when the quotient was whole: 3.0 becomes 4, then 3 again.
        if (q2 >= -1.0 && high < 2147483647) high += 1;
        if (std::fabs(q2 - (double(high) - 1)) < 1e-7) high -= 1;
        intervals = sat32(double(high) - double(low));
    } while (intervals > divs && k <= 4);
    // k is already past the unit used, so this means 10 or 20 times p10, which needs one decimal
    // fewer. Unit 0.2 has e = -1 and puts 1 into the format.
    if (k > 3) e += 1;
    a->minimum = double(low) * unit;
    a->maximum = double(high) * unit;
    a->majordiv = sat16(intervals);
    a->minordiv = 5;
    if (general(a)) a->labelformat = u16(16 | (e < 0 ? u16(-e) : 0));
}

void autolog(graf *, axis *a) {
    double b = a->logbase;
    // Leaves the axis as it is; autoscal reports the bad base or minimum afterwards.
    if (!(b > 1) || !(a->minimum > 0)) return;
    if (a->minimum == a->maximum) a->minimum /= b;
    double lb = lnof(b), f, c;
    double ql = lnof(a->minimum) / lb, qh = lnof(a->maximum) / lb;
    zorfloor(&ql, &f);
    zorceil(&qh, &c);
    // Widens both ends to whole powers: 3 to 4500 in base 10 has exponents 0.48 and 3.65, so the
    // axis runs from 1 to 10000 in 4 divisions.
    s16 low = sat16(sat32(f)), high = sat16(sat32(c));
    a->minimum = low == 0 ? 1.0 : powof(b, low);
    a->maximum = high == 0 ? 1.0 : powof(b, high);
    a->majordiv = sat16(s32(high) - s32(low));
    a->minordiv = b == 10.0 ? 9 : 2;
    if (general(a)) {
        // Both 2 and 10 to the power -n take exactly n decimals, so the lowest exponent gives the
        // count.
        if (b == 2.0 || b == 10.0)
            a->labelformat = u16(16 | (low < 0 ? u16(-s32(low)) : 0));
        else
            a->labelformat = 21;
    }
}

void autoper(axis *a) {
    if (a->minimum < 0) return;
    s16 d = a->majordiv;
    // Snaps down to a divisor of 100, so that the labels are whole percentages: 7 becomes 5, 3
    // becomes 2.
    a->majordiv = d >= 20 ? 20 : d >= 10 ? 10 : d >= 5 ? 5 : d == 4 ? 4 : d >= 2 ? 2 : 1;
    a->minordiv = 5;
    a->labelformat = 48;
}

void autoscal(graf *g, axis *a) {
    if (a->manual) {
        if (!(a->minimum < a->maximum))
            g->error = GE_MANUALRANGE;
        else if (a->majordiv < 1 || a->minordiv < 1)
            g->error = GE_MANUALDIVS;
    } else {
        if (a->minimum > a->maximum) std::swap(a->minimum, a->maximum);
        // A zero span would give autolin a step of 0 and the logarithm of 0, so the range is
        // stretched to zero, to 1, or down by one base on a logarithmic axis.
        if (a->minimum == a->maximum) {
            double v = a->minimum;
            if (v == 0)
                a->maximum = 1.0;
            else if (v > 0)
                a->minimum = a->scale == SCALE_LOG ? v / a->logbase : 0;
            else
                a->maximum = 0;
        }
        if (a->scale != SCALE_LOG && g->graftype >= 0 && g->graftype <= 9) {
            if (a->minimum > 0) a->minimum = 0;
            if (a->maximum < 0) a->maximum = 0;
        }
        if (a->majordiv < 1) a->majordiv = 1;
        if (a->minordiv < 1) a->minordiv = 1;
        if (a->scale == SCALE_LINEAR)
            autolin(g, a);
        else if (a->scale == SCALE_PERCENT)
            autoper(a);
        else if (a->scale == SCALE_LOG)
            autolog(g, a);
    }
    // Checked for manual and automatic axes alike, and after scaling, so an error here replaces
    // one set above.
    if (a->scale == SCALE_LOG) {
        if (!(a->minimum > 0))
            g->error = GE_LOGMIN;
        else if (!(a->logbase > 1))
            g->error = GE_LOGBASE;
    } else if (a->scale == SCALE_PERCENT && a->minimum < 0) {
        g->error = GE_PERCENTMIN;
    }
}

void tranload(graf *g, axis *a, trn *t, u16 usemanual) {
    // An unused axis keeps whatever its transform held before.
    if (!a->use) return;
    const rctg &d = g->datarect;
    if (a->position == 2 || a->position == 3) {
        t->origin = d.left;
        t->length = s32(d.right) - d.left;
    } else {
        t->origin = d.top;
        t->length = s32(d.bottom) - d.top;
    }
    // Series and category axes place items by index instead of by value; kind 1 takes the linear
    // path in tranaxs.
    if (a->role <= 1 && (!a->manual || !usemanual)) {
        t->kind = 1;
        t->start = 0;
        t->lnbase = 0;
        bool series = a->role == 0;
        s32 n;
        if (g->graftype >= GT_WIREFRAME && g->graftype <= GT_SURFACE) {
            n = series ? s32(g->data.r2) - g->data.r1 : s32(g->data.c2) - g->data.c1;
            t->range = n;
            return;
        }
        n = series ? g->nseries : g->npoints;
        // Leaves one step free at both ends: with 5 points over 600 units, point 0 lies at 100 and
        // point 4 at 500.
        if (!series && g->graftype == GT_HIGHLOW) {
            t->start = -1.0;
            t->range = double(n) + 1;
            return;
        }
        t->range = a->use == 2 ? n : double(n) - 1;
        return;
    }
    bool log = a->scale == SCALE_LOG;
    // Repairs an empty or reversed range in the axis itself, not just in the transform.
    if (!(a->minimum < a->maximum)) {
        if (log)
            a->minimum = a->maximum / a->logbase;
        else if (a->maximum > 0)
            a->minimum = 0;
        else {
            a->minimum = a->maximum;
            a->maximum = 0;
        }
    }
    t->kind = a->scale;
    if (log) {
        t->lnbase = lnof(a->logbase);
        t->start = lnof(a->minimum) / t->lnbase;
        t->range = lnof(a->maximum) / t->lnbase - t->start;
    } else {
        t->lnbase = 0;
        t->start = a->minimum;
        t->range = a->maximum - a->minimum;
    }
}

void traninit(graf *g, u16 usemanual) {
    tranload(g, &g->axes[AX_CATEGORY], &graf_trn0, usemanual);
    tranload(g, &g->axes[AX_VALUE], &graf_trn1, usemanual);
    tranload(g, &g->axes[AX_VALUE2], &graf_trn2, usemanual);
}

s16 tranaxs(const trn *t, double v) {
    if (t->kind == 2) v = v > 0 ? lnof(v) / t->lnbase : t->start;
    double c = (v - t->start) * double(t->length) / t->range + double(t->origin) + 0.5;
    // A single point makes range 0, and index 0 then gives 0/0; it lands at the origin.
    if (std::isnan(c)) return sat16(t->origin);
    return realcoord(c);
}

s16 tranaxs0(double v) { return tranaxs(&graf_trn0, v); }
s16 tranaxs1(double v) { return tranaxs(&graf_trn1, v); }
s16 tranaxs2(double v) { return tranaxs(&graf_trn2, v); }

// Converts a drawing position into series and point for the view's orientation. The result is true
// at the one position per series where com3data must load that series' block, so this position has
// to be visited before the others of the series.
bool com3cell(s16 a, s16 b, s32 *ser, s32 *pt) {
    s32 r = axe3_rwm1, c = axe3_clm1;
    switch (axe3_smod & 3) {
    case 0: *ser = a, *pt = b; return b == c;
    case 1: *ser = b, *pt = r - a; return a == 0;
    case 2: *ser = r - a, *pt = c - b; return b == c;
    default: *ser = c - b, *pt = a; return a == 0;
    }
}

s16 com3data(s16 a, s16 b, s16 *out) {
    s32 ser, pt;
    bool first = com3cell(a, b, &ser, &pt);
    if (first) {
        if (!axe3_seri || ser < 0 || ser >= axe3_nseri)
            axe3_data = blk{BLK_NONE, 0, 0, 0};
        else
            axe3_data = axe3_seri[ser].range1;
    }
    double v;
    s16 found = grafvalu(&axe3_data, s16(pt < -32768 ? -32768 : pt > 32767 ? 32767 : pt), &v);
    // With no value found, *out is left untouched.
    if (found) {
        s32 y = tranaxs2(v), len = graf_trn2.length;
        if (y < 0) y = 0;
        if (y > len) y = len;
        *out = sat16(y);
    }
    return found;
}

// Uses the same four orientations as com3cell but reads axe3_data as the whole data block, whereas
// com3data stores one series' range there. With 4 and 6 as the last row and column, orientation 2
// maps (1, 2) to (3, 4).
s16 elevdata(s16 a, s16 b) {
    s32 r = axe3_rwm1, c = axe3_clm1, ro, co;
    switch (axe3_smod & 3) {
    case 0: ro = a, co = b; break;
    case 1: ro = b, co = r - a; break;
    case 2: ro = r - a, co = c - b; break;
    default: ro = c - b, co = a; break;
    }
    double v = 0;
    if (axe3_data.r1 != BLK_NONE) grgetvalue(&axe3_data, sat16(ro), sat16(co), &v);
    return tranaxs2(v);
}
