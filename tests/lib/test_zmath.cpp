// Maths wrappers: rounding, tolerant comparison, table sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "lib/zmath.h"

namespace {

double roundf_(double x, double n) {
  double r;
  zorroundf(&x, &n, &r);
  return r;
}

double frombits(u64 b) {
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}

u64 bits(double d) {
  u64 b;
  std::memcpy(&b, &d, 8);
  return b;
}

int dcomp(double a, double b) { return DCOMP(&a, &b); }

}  // namespace

TEST(ZorRound, HalvesAwayFromZeroAndDecimals) {
  struct Case {
    double x, n, want;
  } cases[] = {
      {2.5, 0, 3},          {-2.5, 0, -3},        {2.4999, 0, 2},
      {-2.4999, 0, -2},     {0.5, 0, 1},          {-0.5, 0, -1},
      {1.25, 1, 1.3},       {-1.25, 1, -1.3},     {1.234, 2, 1.23},
      {1234.5, -2, 1200},   {1250, -2, 1300},     {-1250, -2, -1300},
      {1249.9, -2, 1200},   {123.456, 2.9, 123.46},  // n truncated to 2
      {123.456, -1.9, 120},                        // n truncated to -1
      {0, 5, 0},
      // The largest double below a half must not round up.
      {0.49999999999999994, 0, 0},
      {-0.49999999999999994, 0, 0},
      // From 2^52 up every double is whole: unchanged.
      {4503599627370497.0, 0, 4503599627370497.0},
  };
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(roundf_(c.x, c.n), c.want) << c.x << " to " << c.n;
}

TEST(ZorRound, DecimalsClampedToSixteen) {
  double x = 1.23456789012345678;
  EXPECT_EQ(roundf_(x, 40), roundf_(x, 16));
  EXPECT_EQ(roundf_(x, -40), roundf_(x, -16));
  EXPECT_EQ(roundf_(4e15, -40), 0);
  EXPECT_EQ(roundf_(6e15, -16), 1e16);
}

TEST(ZorRound, OverflowAndSpecialValuesPassThrough) {
  // x * 10^n would overflow: x comes back unchanged.
  EXPECT_EQ(roundf_(1.5e300, 16), 1.5e300);
  EXPECT_EQ(roundf_(-1.7e308, 2), -1.7e308);
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(roundf_(inf, 2), inf);
  EXPECT_TRUE(std::isnan(roundf_(std::nan(""), 2)));
  // A NaN count of decimals acts as 0.
  EXPECT_EQ(roundf_(2.5, std::nan("")), 3);
}

TEST(CmpZero, Signs) {
  double v[] = {0.0, -0.0, 1e-300, -1e-300, std::nan("")};
  int want[] = {0, 0, 1, -1, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(cmpzero(&v[i]), want[i]) << i;
}

TEST(DComp, ToleranceOfTheTwoLowBits) {
  // 1 when a < b, -1 when a > b.
  EXPECT_EQ(dcomp(1, 2), 1);
  EXPECT_EQ(dcomp(2, 1), -1);
  EXPECT_EQ(dcomp(1, 1), 0);
  EXPECT_EQ(dcomp(0.1 + 0.2, 0.3), 0);
  EXPECT_NE(0.1 + 0.2, 0.3);  // the case the tolerance is for
  EXPECT_EQ(dcomp(1, 1.0000001), 1);
  EXPECT_EQ(dcomp(1.0000001, 1), -1);

  // Patterns whose low words differ only in the two lowest bits are equal.
  const u64 base = 0x3FF0000012345670ull;
  for (u64 k = 1; k <= 3; k++) {
    EXPECT_EQ(dcomp(frombits(base), frombits(base + k)), 0) << k;
    EXPECT_EQ(dcomp(frombits(base + k), frombits(base)), 0) << k;
  }
  // Beyond the two low bits the low words are rounded to a multiple of 4:
  // ...72 and ...75 both become ...74 (equal), ...71 becomes ...70 and
  // ...76 becomes ...78 (unequal).
  EXPECT_EQ(dcomp(frombits(base + 1), frombits(base + 3)), 0);
  EXPECT_EQ(dcomp(frombits(base + 2), frombits(base + 5)), 0);
  EXPECT_EQ(dcomp(frombits(base + 1), frombits(base + 6)), 1);
  EXPECT_EQ(dcomp(frombits(base + 6), frombits(base + 1)), -1);
  // Eight apart is never equal.
  EXPECT_EQ(dcomp(frombits(base), frombits(base + 8)), 1);
}

TEST(DComp, CarryIntoTheHighWord) {
  // Low word 0xFFFFFFFE rounds to 0 with a carry: equal to the pattern
  // with the next high word and a low word of 0 or 1.
  const u64 hi = 0x3FF00000ull << 32;
  double below = frombits(hi | 0xFFFFFFFEull);
  double below2 = frombits(hi | 0xFFFFFFFFull);
  double above = frombits((hi + (1ull << 32)) | 0x00000001ull);
  double above0 = frombits(hi + (1ull << 32));
  EXPECT_EQ(dcomp(below, above), 0);
  EXPECT_EQ(dcomp(below2, above0), 0);
  EXPECT_EQ(dcomp(above, below), 0);
  // 0xFFFFFFFD rounds to 0xFFFFFFFC, no carry: it stays below.
  double lower = frombits(hi | 0xFFFFFFFDull);
  EXPECT_EQ(dcomp(lower, above0), 1);
  EXPECT_EQ(bits(below) + 2, bits(above0));
}

TEST(DComp, SignsZerosAndNaN) {
  EXPECT_EQ(dcomp(0.0, -0.0), 0);
  EXPECT_EQ(dcomp(-1, 1), 1);
  EXPECT_EQ(dcomp(1, -1), -1);
  EXPECT_EQ(dcomp(-2, -1), 1);
  EXPECT_EQ(dcomp(std::nan(""), 1), 0);  // unordered counts as equal
}

TEST(TableTrig, AgainstRoundedSine) {
  for (int d = 0; d < 360; d++) {
    double rad = d * M_PI / 180.0;
    EXPECT_EQ(isin(d), std::lround(16384 * std::sin(rad))) << d;
    EXPECT_EQ(icos(d), std::lround(16384 * std::cos(rad))) << d;
  }
}

TEST(TableTrig, NegativeAndLargeArguments) {
  EXPECT_EQ(isin(-90), -16384);
  EXPECT_EQ(icos(360), 16384);
  EXPECT_EQ(isin(45), 11585);
  for (int d = 0; d < 360; d++) {
    for (s32 turns : {-1000000, -5, -1, 1, 7, 1000000}) {
      EXPECT_EQ(isin(d + 360 * turns), isin(d)) << d << " " << turns;
      EXPECT_EQ(icos(d + 360 * turns), icos(d)) << d << " " << turns;
    }
  }
  // The extremes of the argument range reduce without overflow.
  EXPECT_EQ(isin(std::numeric_limits<s32>::min()), isin(232));
  EXPECT_EQ(icos(std::numeric_limits<s32>::max()), icos(127));
}

TEST(Wrappers, PointerFormsAndSpecialCases) {
  double x = 0, y = 0, r = 7;
  zoratan2(&x, &y, &r);
  EXPECT_EQ(r, 0);
  x = 1;
  y = 1;
  zoratan2(&x, &y, &r);
  EXPECT_DOUBLE_EQ(r, M_PI / 4);
  x = -1;
  y = 0;
  zoratan2(&x, &y, &r);  // atan2(y, x): on the negative x axis
  EXPECT_DOUBLE_EQ(r, M_PI);

  x = 100;
  EXPECT_EQ(zorln(&x, 0, &r), &r);
  EXPECT_DOUBLE_EQ(r, 2);
  zorln(&x, 1, &r);
  EXPECT_DOUBLE_EQ(r, std::log(100.0));
  x = 2;
  y = 10;
  EXPECT_EQ(zorpow(&x, &y, &r), &r);
  EXPECT_EQ(r, 1024);

  x = 0.5;
  zorasinh(&x, &r);
  EXPECT_NEAR(r, std::asinh(0.5), 1e-15);
  x = 2;
  zoracosh(&x, &r);
  EXPECT_NEAR(r, std::acosh(2.0), 1e-15);
  x = 0.5;
  zoratanh(&x, &r);
  EXPECT_NEAR(r, std::atanh(0.5), 1e-15);

  x = -7.5;
  y = 2;
  zorfmod(&x, &y, &r);
  EXPECT_EQ(r, -1.5);  // sign of x
  x = 3;
  y = 4;
  zorhypot(&x, &y, &r);
  EXPECT_EQ(r, 5);
  zoripow10(-3, &r);
  EXPECT_DOUBLE_EQ(r, 0.001);
  zoripow10(22, &r);
  EXPECT_EQ(r, 1e22);
  x = -2.5;
  double ip;
  zormodf(&x, &ip, &r);
  EXPECT_EQ(ip, -2);
  EXPECT_EQ(r, -0.5);
  int e;
  x = 8;
  zorfrexp(&x, &e, &r);
  EXPECT_EQ(r, 0.5);
  EXPECT_EQ(e, 4);
}

TEST(Wrappers, StoredPowers) {
  for (int i = 0; i <= 16; i++) {
    EXPECT_EQ(tenpow[i], std::pow(10.0, i)) << i;
    // The negative powers are the decimal constants, not 1/10^i.
    EXPECT_EQ(tenneg[i], std::strtod(("1e-" + std::to_string(i)).c_str(), nullptr)) << i;
  }
}
