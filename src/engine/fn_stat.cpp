// The list-statistics accumulator.
#include "engine/fn_stat.h"

#include "lib/zmath.h"

void stat_clear(statacc *a, u16 stat) {
    *a = statacc{};
    a->first = 1;
    a->stat = stat;
    a->var = (stat == ST_STDEVP || stat == ST_STDEV || stat == ST_VARP || stat == ST_VAR);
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
        double d = x - a->mean;
        a->mean += d / double(a->count);
        a->m2 += d * (x - a->mean);
    }
}

void stat_text(statacc *a) { stat_number(a, 0.0); }

void stat_error(statacc *a, u16 code) {
    if (a->stat == ST_COUNT) {
        a->count++;
        return;
    }
    a->err = code;
}

fnres stat_finish(const statacc *a) {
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
    double v = a->m2 / (sample ? n - 1.0 : n);
    if (v < 0.0) v = 0.0;
    if (a->stat == ST_STDEVP || a->stat == ST_STDEV) {
        double r;
        zorsqrt(&v, &r);
        return fn_ok(r);
    }
    return fn_ok(v);
}
