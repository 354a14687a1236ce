// Numeric cores of the number functions.
#include "engine/fn_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/zmath.h"

// Cores that can fail check the domain first, then pass zmath pointers to the argument and a local
// result. Written as !(x >= 1.0), the test also refuses NaN, which compares false with everything;
// x < 1.0 would let it through.
fnres fm_acosh(double x) {
    if (!(x >= 1.0)) return fn_err(EV_DOMAIN);
    double r;
    zoracosh(&x, &r);
    return fn_ok(r);
}

fnres fm_atanh(double x) {
    if (!(x > -1.0 && x < 1.0)) return fn_err(EV_DOMAIN);
    double r;
    zoratanh(&x, &r);
    return fn_ok(r);
}

fnres fm_fact(double x) {
    if (!(x >= 0.0)) return fn_err(EV_DOMAIN);  // negative or not a number
    // The cap comes before the cast, since a double too large for s32 has no defined conversion.
    // 171! already overflows to infinity. Fractions drop: 4.7 gives 4 * 3 * 2 = 24, and 0 gives 1.
    s32 k = x >= 171.0 ? 171 : s32(x);
    double r = 1.0;
    for (s32 i = k; i >= 2; i--) r *= i;
    return fn_ok(r);
}

// Cuts towards zero: -2.7 gives -2 and 2.7 gives 2.
double fm_int(double x) {
    double r;
    if (x < 0) zorceil(&x, &r);
    else zorfloor(&x, &r);
    return r;
}

double fm_sign(double x) { return double(cmpzero(&x)); }

fnres fm_mod(double a, double b) {
    if (b == 0.0 || !(b == b)) return fn_err(EV_DOMAIN);
    double r;
    zorfmod(&a, &b, &r);
    return fn_ok(r);
}

double fm_round(double x, double n) {
    // The decimals as the maths layer reads them: truncated, -16..16.
    const int d = n >= 16 ? 16 : n <= -16 ? -16 : n == n ? int(n) : 0;
    // Infinity and NaN print without an exponent, so the strchr below would find no 'e'.
    if (!std::isfinite(x) || x == 0) return x;
    // The value as its 15 significant digits show it, rounded there half
    // away from zero, and the double nearest that number of d decimals.
    char t[40];
    snprintf(t, sizeof t, "%.14e", std::fabs(x));
    char digits[17];
    int nd = 0;
    for (const char *c = t; *c && *c != 'e'; c++)
        if (*c >= '0' && *c <= '9') digits[nd++] = *c;
    const int e = atoi(strchr(t, 'e') + 1);
    const int keep = e + 1 + d;  // digits up to the d-th decimal
    // No digit is dropped, yet the 15-digit text is still what is read back: 0.30000000000000004
    // becomes 0.3.
    if (keep >= nd) return x < 0 ? -strtod(t, nullptr) : strtod(t, nullptr);
    if (keep < 0) return 0.0;
    // The kept digits as an integer of units 10^-d, plus one when the
    // first dropped digit is 5 or more.
    char m[24];
    int k = 0;
    // The leading 0 takes a carry: 9.96 to one decimal holds 099, becomes 100, and e-1 makes it
    // 10.
    m[k++] = '0';
    for (int i = 0; i < keep; i++) m[k++] = digits[i];
    if (digits[keep] >= '5') {
        int i = k - 1;
        while (m[i] == '9') m[i--] = '0';
        m[i]++;
    }
    snprintf(m + k, sizeof m - size_t(k), "e%d", -d);
    const double r = strtod(m, nullptr);
    // A negative that rounds to nothing gives plain 0, not -0: -0.04 to one decimal.
    return x < 0 && r != 0 ? -r : r;
}

fnres fm_exp(double x) {
    if (!(x < 709.72683689323)) return fn_err(EV_DOMAIN);
    double r;
    zorexp(&x, &r);
    return fn_ok(r);
}

fnres fm_ln(double x) {
    if (!(x > 0.0)) return fn_err(EV_DOMAIN);
    double r;
    zorln(&x, 1, &r);
    return fn_ok(r);
}

fnres fm_log10(double x) {
    if (!(x > 0.0)) return fn_err(EV_DOMAIN);
    double r;
    zorln(&x, 0, &r);
    return fn_ok(r);
}

fnres fm_log(double x, double b) {
    // Base 1 is refused because its logarithm, 0, would be the divisor.
    if (!(x > 0.0) || !(b > 0.0) || b == 1.0) return fn_err(EV_DOMAIN);
    double lx, lb;
    zorln(&x, 1, &lx);
    zorln(&b, 1, &lb);
    return fn_ok(lx / lb);
}

fnres fm_sqrt(double x) {
    if (x < 0.0) return fn_err(EV_DOMAIN);
    double r;
    zorsqrt(&x, &r);
    return fn_ok(r);
}

fnres fm_acos(double x) {
    if (!(x >= -1.0 && x <= 1.0)) return fn_err(EV_DOMAIN);
    double r;
    zoracos(&x, &r);
    return fn_ok(r);
}

fnres fm_asin(double x) {
    if (!(x >= -1.0 && x <= 1.0)) return fn_err(EV_DOMAIN);
    double r;
    zorasin(&x, &r);
    return fn_ok(r);
}

fnres fm_tan(double x) {
    if (x == 1.5707963267948966) return fn_err(EV_DOMAIN);
    double r;
    zortan(&x, &r);
    return fn_ok(r);
}

double fm_atan2(double x, double y) {
    double r;
    zoratan2(&x, &y, &r);
    return r;
}

fnres fm_rgb(double r, double g, double b) {
    s32 ri = fn_tolong(r), gi = fn_tolong(g), bi = fn_tolong(b);
    // Checked after conversion to whole numbers, so the packed value is at most 16777215.
    if (ri < 0 || ri > 255 || gi < 0 || gi > 255 || bi < 0 || bi > 255) return fn_err(EV_DOMAIN);
    return fn_ok(double(ri + 256 * gi + 65536 * bi));
}

double fm_rgbnum(u32 colour) {
    return double((colour & 0xFF) + 256 * ((colour >> 8) & 0xFF) + 65536 * ((colour >> 16) & 0xFF));
}
