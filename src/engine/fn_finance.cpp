// Financial cores and the secant root finder.
#include "engine/fn_finance.h"

#include <cmath>

#include "lib/zmath.h"

namespace {

// Loops over years or periods stop here (error 12 beyond): no real asset or
// bond runs longer, and the loops stay short.
constexpr double DDB_MAXYEARS = 1e6;
constexpr double BOND_MAXPERIODS = 1e5;

double pw(double x, double y) {
    double r;
    zorpow(&x, &y, &r);
    return r;
}
double lnx(double x) {
    double r;
    zorln(&x, 1, &r);
    return r;
}

}  // namespace

double cashflow_scale(const double *v, u32 n) {
    double size = 0.0;
    for (u32 k = 0; k < n; k++) size += std::fabs(v[k]);
    // Flows of -1000, 600 and 600 have the size 2200 and give 0.0022. A zero, infinite or NaN size
    // gives 1, so the thresholds in findroot_core stay positive.
    return size > 0.0 && std::isfinite(size) ? size * 1e-6 : 1.0;
}

u16 findroot_core(double a, double b, rootfunc f, void *ctx, double *root, double scale) {
    const double still = 1e-8 * scale, near = 1e-7 * scale;
    double fa, fb;
    f(ctx, a, &fa);
    f(ctx, b, &fb);
    for (int round = 0; round < 20; round++) {
        // Residuals this close give the secant no usable slope. Either b is the root, or b moves a
        // tenth further from a, as from 1 and 2 to 1 and 2.1, to leave the flat stretch. An exact
        // hit is accepted one round later: fb = 0 makes c equal b, and the two residuals then
        // agree.
        if (std::fabs(fa - fb) < still) {
            if (std::fabs(fb) < near) {
                *root = b;
                return EV_OK;
            }
            b = (b - a) * 1.1 + a;
            f(ctx, b, &fb);
        } else {
            // For x*x - 4 from 1 and 3 the residuals are -3 and 5, so c = 3 - 2 * 5 / 8 = 1.75.
            // The branch above keeps the divisor away from zero.
            double c = b - (b - a) * fb / (fb - fa);
            a = b;
            fa = fb;
            b = c;
            f(ctx, c, &fb);
        }
    }
    return EV_NOROOT;
}

fnres fin_cterm(double r, double fv, double pv) {
    // The negated comparisons refuse NaN as well; a zero rate would divide by ln 1 = 0.
    if (!(r > -1.0) || r == 0.0 || !(fv > 0.0) || !(pv > 0.0)) return fn_err(EV_DOMAIN);
    return fn_ok(lnx(fv / pv) / lnx(1.0 + r));
}

fnres fin_fv(double pmt, double r, double n) {
    if (r == 0.0) return fn_ok(pmt * n);
    return fn_ok(pmt * (pw(1.0 + r, n) - 1.0) / r);
}

fnres fin_compound(double pv, double r, double n) { return fn_ok(pv * pw(1.0 + r, n)); }

namespace {

double payment(double pv, double r, double n) {
    if (r == 0.0) return pv / n;
    // 1000 over 2 periods at 0.1 gives 100 / (1 - 1 / 1.21), about 576.19. The callers refuse n =
    // 0, which would make the divisor zero.
    return pv * r / (1.0 - pw(1.0 + r, -n));
}

struct loanctx {
    double pv, pmt, n;
};
void loan_resid(void *c, double rate, double *out) {
    const loanctx *l = static_cast<const loanctx *>(c);
    *out = (l->pmt - payment(l->pv, rate, l->n)) / l->pmt;
}

}  // namespace

fnres fin_loanrate(double pv, double pmt, double n) {
    if (n == 0.0) return fn_err(EV_DOMAIN);
    loanctx c{pv, pmt, n};
    double root;
    u16 e = findroot_core(0.01, 0.011, loan_resid, &c, &root);
    return e ? fn_err(e) : fn_ok(root);
}

fnres fin_loanterm(double pv, double pmt, double r) {
    if (pmt == 0.0 || !(r > 0.0)) return fn_err(EV_DOMAIN);
    double q = pv * r / pmt;
    // q is the share of the first payment that interest takes; at 1 the debt never shrinks and the
    // logarithm has no value. 1000 at 0.1 paid off by 200 gives q = 0.5 and about 7.27 periods.
    if (!(q >= 0.0 && q < 0.999999999999)) return fn_err(EV_DOMAIN);
    return fn_ok(-lnx(1.0 - q) / lnx(1.0 + r));
}

fnres fin_pmt(double pv, double r, double n) {
    if (n == 0.0) return fn_err(EV_DOMAIN);
    return fn_ok(payment(pv, r, n));
}

fnres fin_pv(double pmt, double r, double n) {
    if (r == 0.0) return fn_ok(pmt * n);
    return fn_ok(pmt * (1.0 - pw(1.0 + r, -n)) / r);
}

fnres fin_discount(double fv, double r, double n) { return fn_ok(fv * pw(1.0 + r, -n)); }

fnres fin_rate(double fv, double pv, double n) {
    if (!(fv > 0.0) || !(pv > 0.0) || n == 0.0) return fn_err(EV_DOMAIN);
    return fn_ok(pw(fv / pv, 1.0 / n) - 1.0);
}

fnres fin_sln(double cost, double salvage, double life) {
    if (!(life > 0.0)) return fn_err(EV_DOMAIN);
    return fn_ok((cost - salvage) / life);
}

fnres fin_term(double pmt, double r, double fv) {
    // a zero payment has no term (the formula would divide by zero)
    if (!(pmt > 0.0) || !(r >= 0.0) || !(fv >= 0.0)) return fn_err(EV_DOMAIN);
    if (r == 0.0) return fn_ok(fv / pmt);  // the limit of the formula
    return fn_ok(std::log1p(fv * r / pmt) / std::log1p(r));
}

namespace {

bool depcheck(double cost, double salvage, double life, double period) {
    // A life of 0 passes its own test but fails the last two together, so callers may divide by
    // life.
    return cost >= 0.0 && cost >= salvage && life >= 0.0 && period <= life && period > 0.0;
}

}  // namespace

fnres fin_ddb(double cost, double salvage, double life, double period) {
    if (!depcheck(cost, salvage, life, period)) return fn_err(EV_DOMAIN);
    // the year is trunc(period): a period below 1 names no year
    double year = std::trunc(period);
    if (year < 1.0 || year > DDB_MAXYEARS) return fn_err(EV_DOMAIN);
    double last = std::trunc(life);
    double book = cost, dep = 0.0;
    for (double i = 1.0; i <= year; i += 1.0) {
        dep = book * 2.0 / life;
        // The book value stops at the salvage value, and the last whole year takes what is left.
        // Cost 10000, salvage 1000 and life 5 give 4000, 2400, 1440, 864 and then 1296 - 1000 =
        // 296.
        if (i == last || book - dep < salvage) dep = book - salvage;
        book -= dep;
    }
    return fn_ok(dep);
}

fnres fin_syd(double cost, double salvage, double life, double period) {
    if (!depcheck(cost, salvage, life, period)) return fn_err(EV_DOMAIN);
    return fn_ok((cost - salvage) * (life - period + 1.0) * 2.0 / ((life + 1.0) * life));
}

fnres fin_bondprice(double y, double face, double c, double years, double m) {
    double mi = std::trunc(m);
    if (!(mi >= 1.0)) return fn_err(EV_DOMAIN);
    double nn = std::trunc(years) * mi;
    if (nn > BOND_MAXPERIODS) return fn_err(EV_DOMAIN);
    double f = 1.0 + y / m;
    double s = 0.0;
    for (double k = 1.0; k <= nn; k += 1.0) s += 1.0 / pw(f, k);
    return fn_ok(face * (1.0 / pw(f, nn) + (c / m) * s));
}

namespace {

struct bondctx {
    double price, face, c, years, m;
};
void bond_resid(void *p, double y, double *out) {
    const bondctx *b = static_cast<const bondctx *>(p);
    // With more periods than BOND_MAXPERIODS r.v is 0, so the residual is 1 at every yield and the
    // search ends in EV_NOROOT.
    fnres r = fin_bondprice(y, b->face, b->c, b->years, b->m);
    *out = (b->price - r.v) / b->price;
}

}  // namespace

fnres fin_bondyield(double price, double face, double c, double years, double m) {
    if (!(std::trunc(m) >= 1.0)) return fn_err(EV_DOMAIN);
    bondctx b{price, face, c, years, m};
    double root;
    u16 e = findroot_core(c, c + 0.001, bond_resid, &b, &root);
    return e ? fn_err(e) : fn_ok(root);
}

double fin_npv(double r, const double *v, u32 n) {
    double s = 0.0, f = 1.0 + r;
    // The first value is already discounted by one period: 110 and 121 at 0.1 give 100 + 100 =
    // 200.
    for (u32 k = 0; k < n; k++) s += v[k] / pw(f, double(k + 1));
    return s;
}

namespace {

struct irrctx {
    const double *v;
    u32 n;
};
void irr_resid(void *p, double r, double *out) {
    const irrctx *c = static_cast<const irrctx *>(p);
    *out = fin_npv(r, c->v, c->n);
}

}  // namespace

fnres fin_irr(double guess, const double *v, u32 n) {
    irrctx c{v, n};
    double root;
    // The two starting points must differ, since the stretch in findroot_core cannot part equal
    // ones; a guess of 0 is therefore paired with 0.1.
    u16 e = findroot_core(guess, guess == 0.0 ? 0.1 : 0.0, irr_resid, &c, &root, cashflow_scale(v, n));
    return e ? fn_err(e) : fn_ok(root);
}
