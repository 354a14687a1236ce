// Maths wrappers, rounding, tolerant comparison and table sine.
#include "lib/zmath.h"

#include <cmath>
#include <cstring>

// Wraps the C library's real functions so that operands and results travel through pointers, and
// adds decimal rounding, a comparison that forgives the lowest bits, and integer sine and cosine.
// Nothing here changes shared state, so calls need no order; zorroundf reads the two power tables,
// isin and icos the sine table. Operands are read before the result is stored, so out may point at
// the same double as an argument.
const double tenpow[17] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                           1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
const double tenneg[17] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,
                           1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
                           1e-12, 1e-13, 1e-14, 1e-15, 1e-16};

// One quarter wave serves the whole circle: isin and icos fold their angle onto indices 0..90, so
// both end entries are needed.
const s32 trig[91] = {
    0,     286,   572,   857,   1143,  1428,  1713,  1997,  2280,  2563,
    2845,  3126,  3406,  3686,  3964,  4240,  4516,  4790,  5063,  5334,
    5604,  5872,  6138,  6402,  6664,  6924,  7182,  7438,  7692,  7943,
    8192,  8438,  8682,  8923,  9162,  9397,  9630,  9860,  10087, 10311,
    10531, 10749, 10963, 11174, 11381, 11585, 11786, 11982, 12176, 12365,
    12551, 12733, 12911, 13085, 13255, 13421, 13583, 13741, 13894, 14044,
    14189, 14330, 14466, 14598, 14726, 14849, 14968, 15082, 15191, 15296,
    15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964, 16026, 16083,
    16135, 16182, 16225, 16262, 16294, 16322, 16344, 16362, 16374, 16382,
    16384};

void zorsin(const double *x, double *out) { *out = std::sin(*x); }
void zorcos(const double *x, double *out) { *out = std::cos(*x); }
void zortan(const double *x, double *out) { *out = std::tan(*x); }
void zorasin(const double *x, double *out) { *out = std::asin(*x); }
void zoracos(const double *x, double *out) { *out = std::acos(*x); }
void zoratan(const double *x, double *out) { *out = std::atan(*x); }

// The test for two zeros also catches a negative zero, for which atan2(0, -0.0) would give pi.
void zoratan2(const double *x, const double *y, double *out) {
  *out = (*x == 0 && *y == 0) ? 0.0 : std::atan2(*y, *x);
}

void zorsqrt(const double *x, double *out) { *out = std::sqrt(*x); }
void zorexp(const double *x, double *out) { *out = std::exp(*x); }

double *zorln(const double *x, int natural, double *out) {
  *out = natural ? std::log(*x) : std::log10(*x);
  return out;
}

double *zorpow(const double *x, const double *y, double *out) {
  *out = std::pow(*x, *y);
  return out;
}

void zorsinh(const double *x, double *out) { *out = std::sinh(*x); }
void zorcosh(const double *x, double *out) { *out = std::cosh(*x); }
void zortanh(const double *x, double *out) { *out = std::tanh(*x); }

void zorasinh(const double *x, double *out) {
  *out = std::asinh(*x);
}

void zoracosh(const double *x, double *out) {
  *out = std::acosh(*x);
}

void zoratanh(const double *x, double *out) {
  *out = std::atanh(*x);
}

void zorhypot(const double *x, const double *y, double *out) {
  *out = std::hypot(*x, *y);
}

void zoripow10(s16 n, double *out) { *out = std::pow(10.0, n); }

void zorfrexp(const double *x, int *exponent, double *out) {
  *out = std::frexp(*x, exponent);
}

void zorldexp(const double *x, int exponent, double *out) {
  *out = std::ldexp(*x, exponent);
}

void zormodf(const double *x, double *intpart, double *out) {
  *out = std::modf(*x, intpart);
}

void zorfabs(const double *x, double *out) { *out = std::fabs(*x); }
void zorfloor(const double *x, double *out) { *out = std::floor(*x); }
void zorceil(const double *x, double *out) { *out = std::ceil(*x); }

void zorfmod(const double *x, const double *y, double *out) {
  *out = std::fmod(*x, *y);
}

// Scales by 10^k, rounds to a whole number and scales back. For 1250 with n = -2, t is 12.5, which
// rounds to 13 and returns as 1300.
void zorroundf(const double *x, const double *n, double *out) {
  double v = *x;
  double nd = *n;
  int k = 0;
  // The clamp comes before the cast because converting an out-of-range double to int is undefined;
  // it also keeps k inside the tables. A NaN count fails all three tests and leaves k at 0.
  if (nd >= 16)
    k = 16;
  else if (nd <= -16)
    k = -16;
  else if (nd == nd)
    k = static_cast<int>(nd);  // truncates toward zero
  double t = k >= 0 ? v * tenpow[k] : v * tenneg[-k];
  if (!std::isfinite(t)) {  // overflow, or x itself not finite
    *out = v;
    return;
  }
  // Half away from zero. The fraction t - floor(t) is exact, so values a
  // hair below a half stay below it; from 2^52 up t is whole already.
  double r = t;
  if (std::fabs(t) < 4503599627370496.0) {
    // Rounding the magnitude and restoring the sign sends halves away from zero: -2.5 gives a =
    // 2.5, f = 2, then 3, and r = -3.
    double a = std::fabs(t);
    double f = std::floor(a);
    if (a - f >= 0.5) f += 1;
    r = t < 0 ? -f : f;
  }
  if (k > 0)
    r *= tenneg[k];
  else if (k < 0)
    r *= tenpow[-k];
  *out = r;
}

int cmpzero(const double *x) {
  if (*x > 0) return 1;
  if (*x < 0) return -1;
  return 0;
}

int DCOMP(const double *a, const double *b) {
  u64 pa, pb;
  std::memcpy(&pa, a, 8);
  std::memcpy(&pb, b, 8);
  u32 ha = static_cast<u32>(pa >> 32), la = static_cast<u32>(pa);
  u32 hb = static_cast<u32>(pb >> 32), lb = static_cast<u32>(pb);
  if (ha == hb && ((la ^ lb) & ~3u) == 0) return 0;
  // Rounds the pattern to a multiple of 4, with a carry into the high word. This joins neighbours
  // that the first test keeps apart: low words 7 and 8 differ in four bits, yet both become 8.
  auto round4 = [](u32 &hi, u32 &lo) {
    if (lo >= 0xFFFFFFFEu) {
      lo = 0;
      hi += 1;
    } else {
      lo = (lo + 2) & ~3u;
    }
  };
  round4(ha, la);
  round4(hb, lb);
  if (ha == hb && la == lb) return 0;
  u64 ra = (static_cast<u64>(ha) << 32) | la;
  u64 rb = (static_cast<u64>(hb) << 32) | lb;
  double da, db;
  std::memcpy(&da, &ra, 8);
  std::memcpy(&db, &rb, 8);
  // Compared as doubles and not as integers, so that the sign counts and +0 equals -0 although
  // their bits differ.
  if (da < db) return 1;
  if (da > db) return -1;
  return 0;
}

// The remainder takes the sign of d, so -90 first gives -90 and then 270.
static s32 reduce360(s32 d) {
  s32 r = d % 360;
  return r < 0 ? r + 360 : r;
}

// Past 180 degrees the sign turns: 210 reads -trig[30], which is -8192.
s32 isin(s32 degrees) {
  s32 d = reduce360(degrees);
  if (d < 90) return trig[d];
  if (d < 180) return trig[180 - d];
  if (d < 270) return -trig[d - 180];
  return -trig[360 - d];
}

// Reads the sine table backwards: 120 degrees gives -trig[30], which is -8192.
s32 icos(s32 degrees) {
  s32 d = reduce360(degrees);
  if (d < 90) return trig[90 - d];
  if (d < 180) return -trig[d - 90];
  if (d < 270) return -trig[270 - d];
  return trig[d - 270];
}
