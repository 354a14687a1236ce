// The list-statistics accumulator.
#include "engine/fn_stat.h"

#include <cmath>

#include "lib/zmath.h"

namespace {

// The value buffer of the last finished variance, kept for the next one so
// that a long list is not allocated afresh each time.
std::vector<double> spare;

}  // namespace

void stat_clear(statacc *a, u16 stat) {
    *a = statacc{};
    a->first = 1;
    a->stat = stat;
    a->var = (stat == ST_STDEVP || stat == ST_STDEV || stat == ST_VARP || stat == ST_VAR);
    if (a->var) {
        a->vals.swap(spare);
        a->vals.clear();
    }
}

void stat_number(statacc *a, double x) {
    switch (a->stat) {
    case ST_SUM: a->sum += x; return;
    case ST_MAX:
    case ST_MIN:
        if (a->first) {
            a->keep = x;
            a->first = 0;
        } else {
            int c = DCOMP(&x, &a->keep);  // 1 when x < keep
            if ((a->stat == ST_MAX && c < 0) || (a->stat == ST_MIN && c > 0)) a->keep = x;
        }
        return;
    default: break;
    }
    a->sumsq += x * x;
    a->sum += x;
    a->count++;
    if (a->var) {
        a->vals.push_back(x);
        a->big = std::fmax(a->big, std::fabs(x));
    }
}

namespace {

// A sum held as an unevaluated pair hi + lo: each addition's rounding error
// (Knuth's two-sum, without branches) goes into lo.
struct csum {
    double hi = 0, lo = 0;
    void add(double x) {
        double t = hi + x, bp = t - hi;
        lo += (hi - (t - bp)) + (x - bp);
        hi = t;
    }
    double value() const { return hi + lo; }
};

// The sum of squared deviations from the mean of the values divided by
// 2^scale, with scale chosen from the largest magnitude big so that nothing
// overflows on the way; 0 scale for an empty or all-zero list.
double sqdev(const std::vector<double> &v, double big, int *scale) {
    *scale = 0;
    if (!std::isfinite(big)) return HUGE_VAL;
    if (big > 0) std::frexp(big, scale);
    const double down = std::ldexp(1.0, -*scale);
    double s1 = 0;
    for (double x : v) s1 += x * down;
    const double n = double(v.size());
    const double mean = s1 / n;
    csum s2;
    double d1 = 0;
    for (double x : v) {
        double d = x * down - mean;
        s2.add(d * d);
        d1 += d;
    }
    // The deviations' own sum corrects the rounding of the mean.
    double corr = d1;
    return s2.value() - corr * corr / n;
}

}  // namespace

void stat_text(statacc *a) { stat_number(a, 0.0); }

void stat_error(statacc *a, u16 code) {
    if (a->stat == ST_COUNT) {
        a->count++;
        return;
    }
    a->err = code;
}

namespace {

fnres stat_result(const statacc *a) {
    if (a->err && a->stat != ST_COUNT) return fn_err(a->err);
    double n = double(a->count);
    switch (a->stat) {
    case ST_AVERAGE:
        if (a->count == 0) return fn_err(EV_FEW);
        return fn_ok(a->sum / n);
    case ST_COUNT: return fn_ok(n);
    case ST_MAX:
    case ST_MIN: return fn_ok(a->first ? 0.0 : a->keep);
    case ST_SUM: return fn_ok(a->sum);
    case ST_SUMSQ: return fn_ok(a->sumsq);
    default: break;
    }
    bool sample = (a->stat == ST_STDEV || a->stat == ST_VAR);
    if (a->count < (sample ? 2u : 1u)) return fn_err(EV_FEW);
    int scale;
    double v = sqdev(a->vals, a->big, &scale) / (sample ? n - 1.0 : n);
    if (v < 0.0) v = 0.0;
    if (!std::isfinite(v)) return fn_ok(HUGE_VAL);  // a value was infinite
    if (a->stat == ST_STDEVP || a->stat == ST_STDEV) {
        double r;
        zorsqrt(&v, &r);
        return fn_ok(std::ldexp(r, scale));
    }
    return fn_ok(std::ldexp(v, 2 * scale));
}

}  // namespace

fnres stat_finish(statacc *a) {
    fnres r = stat_result(a);
    if (a->vals.capacity() > spare.capacity()) spare.swap(a->vals);
    a->vals.clear();
    return r;
}
