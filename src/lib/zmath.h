// Maths wrappers: the program computes through these.
//
// The real functions take arguments and deliver results through pointers to
// doubles, so callers can pass value-stack entries directly. None checks its
// domain; the library's special results (infinities, NaN) pass through.
#pragma once
#include "lib/vxtypes.h"

void zorsin(const double *x, double *out);
void zorcos(const double *x, double *out);
void zortan(const double *x, double *out);
void zorasin(const double *x, double *out);
void zoracos(const double *x, double *out);
void zoratan(const double *x, double *out);
// 0 when *x and *y are both 0, else atan2(*y, *x).
void zoratan2(const double *x, const double *y, double *out);
void zorsqrt(const double *x, double *out);
void zorexp(const double *x, double *out);
// Natural logarithm when natural is non-zero, else base 10. Returns out.
double *zorln(const double *x, int natural, double *out);
double *zorpow(const double *x, const double *y, double *out);  // returns out
void zorsinh(const double *x, double *out);
void zorcosh(const double *x, double *out);
void zortanh(const double *x, double *out);
void zorasinh(const double *x, double *out);  // the C library's, exact for small and large x
void zoracosh(const double *x, double *out);
void zoratanh(const double *x, double *out);
void zorhypot(const double *x, const double *y, double *out);
void zoripow10(s16 n, double *out);  // 10 to the power n
void zorfrexp(const double *x, int *exponent, double *out);
void zorldexp(const double *x, int exponent, double *out);
void zormodf(const double *x, double *intpart, double *out);
void zorfabs(const double *x, double *out);
void zorfloor(const double *x, double *out);
void zorceil(const double *x, double *out);
void zorfmod(const double *x, const double *y, double *out);  // sign of x

// *x rounded to *n decimals (n truncated and clamped to -16..16), halves away
// from zero. When *x times 10^n would not be finite, *x itself.
void zorroundf(const double *x, const double *n, double *out);

// 0 when *x is 0, 1 when positive, -1 when negative (NaN gives 0).
int cmpzero(const double *x);

// Tolerant comparison: 0 when *a and *b are equal to within their two lowest
// mantissa bits, 1 when *a < *b, -1 when *a > *b. Unordered counts as equal.
int DCOMP(const double *a, const double *b);

// Sine and cosine of whole degrees, scaled by 16384.
extern const s32 trig[91];  // round(16384 sin k degrees), k = 0..90
s32 isin(s32 degrees);
s32 icos(s32 degrees);

// Stored powers of ten: tenpow[i] = 10^i and tenneg[i] = 10^-i, i = 0..16
// (the negative powers as the decimal constants 0.1, 0.01, ...).
extern const double tenpow[17];
extern const double tenneg[17];
