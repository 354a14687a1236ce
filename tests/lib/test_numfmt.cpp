// Number format codes, the digit generator and the general conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/dates.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

// Result codes pinned below combine bits: 8 marks the General conversion and 2 a text shown as
// negative, so -1.5 in General gives 8 + 2 + 1 = 11. The sign bit follows the rounded text, not
// the value: -0.001 with two decimals shows "0.00" and gives 1.
struct Formatted {
  std::string text;
  s16 result;
};

// Formats one value through nformat and turns the length-prefixed result into a std::string:
// out[0] is the length and the text starts at out[1]. The null last argument means that no custom
// format is supplied, so a custom code falls back to General.
Formatted fmt(double v, u16 code) {
  uchar out[LSTR_BUF];
  // The non-zero fill makes the NUL check meaningful: a zero after the text can only have been
  // written by nformat.
  std::memset(out, 0xAA, sizeof out);
  s16 r = nformat(&v, out, code, nullptr);
  EXPECT_EQ(out[1 + out[0]], 0) << "no NUL after the text";
  return {std::string(reinterpret_cast<char *>(out + 1), out[0]), r};
}

class NumFmt : public ::testing::Test {
 protected:
  // Separators and currency texts are globals, so they are reset before and after each test; a
  // test that changes them then cannot affect the next one.
  void SetUp() override { numfmt_reset(); }
  void TearDown() override {
    numfmt_reset();
    dates_reset();
  }
};

}  // namespace

// The pinned examples of every kind, with the default separators and "$".
TEST_F(NumFmt, ExamplesByKind) {
  // Reading the codes: the low four bits are the digit count, the next four the kind, and the bits
  // above are flags. 0x0312 is kind 1 (fixed) with 2 decimals, plus 0x0100 for parentheses and
  // 0x0200 for thousands, so -1234.5 becomes "(1,234.50)". 0x0400 blanks a zero and 0x8000 makes
  // the digit count negative, so 0x8012 drops two integer digits.
  struct Case {
    const char *kind;
    u16 code;
    double value;
    const char *want;
    s16 result;  // -1: not checked
  } cases[] = {
      // General, 15 digits (the general conversion).
      {"general15", 0x000F, 0, "0", 9},
      {"general15", 0x000F, 1.5, "1.5", 9},
      {"general15", 0x000F, 123, "123", 9},
      {"general15", 0x000F, 0.001, "0.001", 9},
      {"general15", 0x000F, 1.0 / 3, "0.33333333333333", 9},
      {"general15", 0x000F, 0.0123, "0.0123", 9},
      {"general15", 0x000F, 0.012345678901234568, "1.23456789012346E-02", 9},
      {"general15", 0x000F, 1e15, "1.00E+15", 9},
      // An integer that fits in 15 digits keeps them all.
      {"general15", 0x000F, 999999999999999, "999999999999999", 9},
      {"general15", 0x000F, -123456789012345, "-123456789012345", 11},
      {"general15", 0x000F, 1e15, "1.00E+15", 9},
      {"general10", 0x000A, 123456789012345, "123456789012345", 9},
      {"general15", 0x000F, 1e-16, "1E-16", 9},
      {"general15", 0x000F, 123456789012345678.0, "1.2345678901235E+17", 9},
      {"general15", 0x000F, -1.5, "-1.5", 11},
      // General, 10 digits (cell painting).
      {"general10", 0x000A, 2.0 / 3, "0.6666666667", 9},
      {"general10", 0x000A, 1234.5678901234, "1234.56789", 9},
      {"general10", 0x000A, 12345.678901234, "12345.678901234", 9},
      // Fixed.
      {"fixed2", 0x0012, 1234.5, "1234.50", 1},
      {"fixed2", 0x0012, 0.005, "0.01", 1},
      {"fixed2", 0x0012, 0.0049, "0.00", 1},
      {"fixed2", 0x0012, 2.675, "2.68", 1},
      {"fixed2", 0x0012, -0.001, "0.00", 1},
      {"fixed2", 0x0012, 0, "0.00", 1},
      {"fixed2", 0x0012, 99999999999999, "99999999999999.00", 1},
      {"fixed2", 0x0012, 999999999999999, "999999999999999.00", 1},
      {"fixed2", 0x0012, 1e15, "1.00E+15", 1},
      {"fixed0", 0x0210, 100000000000001, "100,000,000,000,001", 1},
      {"fixed2", 0x0012, 1e20, "1.00E+20", 1},
      {"fixed2", 0x0012, -2.5, "-2.50", 3},
      {"fixed1", 0x0011, 12345678901234, "12345678901234.0", 1},
      {"fixed1", 0x0011, 9000000000000.5, "9000000000000.5", 1},
      {"fixed0", 0x0010, 0.5, "1", 1},
      {"fixed15", 0x001F, 1.5, "1.500000000000000", 1},
      {"fixed15", 0x001F, 0.1, "0.10000000000000", 1},
      {"fixed15", 0x001F, 123456789012345, "123456789012345.000000000000000", 1},
      // Integers from the 14-digit limit up keep their decimals, not more.
      {"fixed2", 0x0012, 12345678901, "12345678901.00", 1},
      {"fixed2", 0x0012, 123456789012, "123456789012.00", 1},
      {"fixed2", 0x0012, 1234567890123, "1234567890123.00", 1},
      {"fixed2", 0x0012, -123456789012, "-123456789012.00", 3},
      {"fixed0", 0x0010, 123456789012, "123456789012", 1},
      {"fixed1", 0x0011, 1234567890123, "1234567890123.0", 1},
      {"fixed3", 0x0013, 12345678901, "12345678901.000", 1},
      {"fixed5", 0x0015, 123456789, "123456789.00000", 1},
      {"currency", 0x0222, 123456789012, "$123,456,789,012.00", 1},
      // Thousands and parentheses.
      {"thousands", 0x0212, -1234.5, "-1,234.50", 3},
      {"thousands", 0x0312, -1234.5, "(1,234.50)", 3},
      {"thousands", 0x0210, 1234567, "1,234,567", 1},
      {"thousands", 0x0210, 123, "123", 1},
      {"thousands", 0x0210, 123456, "123,456", 1},
      {"thousands", 0x0212, 99999999999999, "99,999,999,999,999.00", 1},
      // Zero shown as empty text.
      {"zeroblank", 0x0412, 0, "", 1},
      {"zeroblank", 0x0412, 0.001, "", 1},
      {"zeroblank", 0x0412, 1, "1.00", 1},
      {"zeroblank", 0x040F, 0, "", 9},
      // Scientific.
      {"sci2", 0x0042, 12345, "1.23E+04", 1},
      {"sci2", 0x0042, 1299, "1.30E+03", 1},
      {"sci2", 0x0042, 0.1, "1.00E-01", 1},
      {"sci2", 0x0042, 0.00012345, "1.23E-04", 1},
      {"sci2", 0x0042, 0, "0.00E+00", 1},
      {"sci2", 0x0042, 1e100, "1.00E+100", 1},
      {"sci2", 0x0042, 1e-100, "1.00E-100", 1},
      {"sci2", 0x0042, -12345, "-1.23E+04", 3},
      // The mantissa is rounded at every magnitude, never cut.
      {"sci2round", 0x0042, 1.235e10, "1.24E+10", 1},
      {"sci2round", 0x0042, 1.235e11, "1.24E+11", 1},
      {"sci2round", 0x0042, 1.2345e11, "1.23E+11", 1},
      {"sci2round", 0x0042, 9.995e14, "1.00E+15", 1},
      {"sci2round", 0x0042, 1.235e20, "1.24E+20", 1},
      {"sci0round", 0x0040, 2.5e13, "3E+13", 1},
      {"fixed2round", 0x0012, 1.235e20, "1.24E+20", 1},
      {"general10round", 0x000A, 1.2345678901549e20, "1.2345678902E+20", 9},
      // Negative decimals.
      {"negdec", 0x8012, 12345, "123", 1},
      {"negdec", 0x8013, 12345, "12", 1},
      {"negdec", 0x8013, 345, "0", 1},
      {"negdec", 0x8042, 123456, "1.23E+03", 1},
      {"negdec", 0x8042, 123556, "1.24E+03", 1},
      {"negdec", 0x8042, 12345, "1.23E+02", 1},
      {"negdec", 0x800F, 1.5, "1", 9},
      {"negdec", 0x8012, -12345, "-123", 3},
      // Negative decimals of 0 are plain units (not tens).
      {"negdec0", 0x8010, 15, "15", 1},
      {"negdec0", 0x8010, 1.5, "2", 1},
      // Percent.
      {"percent", 0x0031, 0.25, "25.0%", 1},
      {"percent", 0x0130, -0.25, "(25%)", 3},
      {"percent", 0x0032, 0, "0.00%", 1},
      // Currency.
      {"currency", 0x0222, 1234.5, "$1,234.50", 1},
      {"currency", 0x0122, -5, "($5.00)", 3},
      {"currency", 0x0022, 0, "$0.00", 1},
      {"currency", 0x0022, -5, "-$5.00", 3},
      // Infinite and undefined values.
      {"infinite", 0x0012, INF, "1.7e+308", 1},
      {"infinite", 0x0112, -INF, "(1.7e+308)", 3},
      {"infinite", 0x000F, std::nan(""), "1.7e+308", 9},
      {"infinite", 0x0032, INF, "1.7e+308%", 1},
      {"infinite", 0x0022, -INF, "-$1.7e+308", 3},
      // The unused kind 15 and a custom code without a format: General.
      {"kind15", 0x00F2, 1.5, "1.5", 9},
      {"custom", 0x00E0, 2.25, "2.25", 9},
  };
  // EXPECT rather than ASSERT keeps the loop going, so one run reports every row that differs,
  // with its kind, code and value.
  for (const Case &c : cases) {
    Formatted f = fmt(c.value, c.code);
    EXPECT_EQ(f.text, c.want) << c.kind << " code 0x" << std::hex << c.code
                              << std::dec << " value " << c.value;
    if (c.result >= 0) {
      EXPECT_EQ(f.result, c.result) << c.kind << " " << c.value;
    }
  }
}

TEST_F(NumFmt, StrIsGeneralWith15Digits) {
  uchar out[LSTR_BUF];
  // The sum is the double 0.30000000000000004, whose stray digit lies past the 15 that str shows,
  // so the text must be "0.3".
  double v = 0.1 + 0.2;
  // str returns the buffer it was given, which lets a caller use the call itself as the text
  // argument.
  EXPECT_EQ(str(out, &v), out);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out + 1), out[0]), "0.3");
  v = 123456789;
  str(out, &v);
  EXPECT_STREQ(reinterpret_cast<char *>(out + 1), "123456789");
}

// Drives the formatter through its global settings and changes them between calls. A formatter
// that kept a copy of a separator or currency text would fail at the second call.
TEST_F(NumFmt, SeparatorsAndCurrencyAreReadAtEveryCall) {
  decimal_separator = ',';
  EXPECT_EQ(fmt(1234.5, 0x0212).text, "1,234,50");  // nothing keeps them apart
  thousands_separator = '.';
  EXPECT_EQ(fmt(1234.5, 0x0212).text, "1.234,50");
  EXPECT_EQ(fmt(12345, 0x0042).text, "1,23E+04");
  EXPECT_EQ(fmt(0, 0x0012).text, "0,00");
  EXPECT_EQ(fmt(INF, 0x0012).text, "1.7e+308");  // always a period
  // Back to the default separators before the currency part, which expects a period in "5.00".
  numfmt_reset();

  // Both currency texts are length-prefixed: the first byte counts the characters after it, and
  // the memcpy carries that byte along.
  const uchar before[] = {3, 'E', 'U', 'R'}, after[] = {3, ' ', 'k', 'r'};
  std::memcpy(valstrbefore, before, sizeof before);
  std::memcpy(valstrafter, after, sizeof after);
  EXPECT_EQ(fmt(-5, 0x0122).text, "(EUR5.00 kr)");
  // A currency text longer than its 5 characters is cut when written.
  const uchar longer[] = {5, 'A', 'B', 'C', 'D', 'E'};
  std::memcpy(valstrbefore, longer, sizeof longer);
  // The length byte now claims 9 characters while only 5 were stored. The digit 1 must follow the
  // fifth character directly. Only the first six characters are compared because the " kr" set
  // above still ends the text.
  valstrbefore[0] = 9;
  EXPECT_EQ(fmt(1, 0x0020).text.substr(0, 6), "ABCDE1");
}

// Digits and exponent as the layout code of custom formats sees them.
TEST_F(NumFmt, DigitGenerator) {
  // The digits stand for 0.DIGITS times 10 to the power exp: "123450" with exp 4 is 1234.50. In
  // fixed mode a positive ndig is the number of decimals plus one, so 3 asks for two decimals,
  // while -2 drops two integer digits and leaves "123" of 12345. In scientific mode the places
  // after the wanted digits are filled with zeros, as in "1230000" with exp 5.
  struct Case {
    double v;
    s16 ndig, mode;
    s16 count;
    const char *digits;
    s16 exp;
    u16 neg;
  } cases[] = {
      {1234.5, 3, ZF_FIXED, 6, "123450", 4, 0},
      {-0.05, 3, ZF_FIXED, 1, "5", -1, 1},
      {0.0049, 3, ZF_FIXED, 0, "", 0, 0},
      {12345, 3, ZF_SCIENTIFIC, 7, "1230000", 5, 0},
      {12345, -2, ZF_FIXED, 3, "123", 3, 0},
      {1e15, 15, ZF_GENERAL, 15, "100000000000000", 16, 0},
      {2.0 / 3, 10, ZF_GENERAL, 10, "6666666667", 0, 0},
      {1e20, 3, ZF_FIXED, 23, "10000000000000000000000", 21, 0},
      {5e-324, 3, ZF_SCIENTIFIC, 3, "494", -323, 0},
      {1.7976931348623157e308, 17, ZF_GENERAL, 15, "179769313486230", 309, 0},
  };
  for (const Case &c : cases) {
    char d[ZF_DIGITS];
    // 77 is a marker no row expects, so an exponent or sign that the generator fails to write
    // shows up as a mismatch.
    s16 e = 77;
    u16 neg = 77;
    s16 k = zornformat(&c.v, c.ndig, c.mode, &e, &neg, d);
    // The count must be right before the digits are read, since it sets how many characters of d
    // are used; hence ASSERT.
    ASSERT_EQ(k, c.count) << c.v;
    EXPECT_EQ(std::string(d, k > 0 ? k : 0), c.digits) << c.v;
    // With a count of 0, as for 0.0049 at two decimals, no digits remain and the exponent and sign
    // are not compared.
    if (k > 0) {
      EXPECT_EQ(e, c.exp) << c.v;
      EXPECT_EQ(neg, c.neg) << c.v;
    }
  }
  // Zero writes neither exponent nor sign; infinities give -1 and the sign.
  char d[ZF_DIGITS];
  s16 e = 77;
  u16 neg = 77;
  double v = 0;
  EXPECT_EQ(zornformat(&v, 15, 0, &e, &neg, d), 0);
  EXPECT_EQ(e, 77);
  EXPECT_EQ(neg, 77);
  v = -INF;
  EXPECT_EQ(zornformat(&v, 15, 0, &e, &neg, d), -1);
  EXPECT_EQ(neg, 1);
  // The sign still holds 1 from the negative infinity, so the 0 expected here proves that it is
  // written for a NaN too.
  v = std::nan("");
  EXPECT_EQ(zornformat(&v, 3, 2, &e, &neg, d), -1);
  EXPECT_EQ(neg, 0);
}

namespace {

// printf's text with a minus sign dropped from a result that is all zeros
// (the formatter writes no sign on a zero result).
std::string c_text(const char *f, int prec, double v) {
  // Large enough for the longest %f text of a double at the precisions used here: a sign, 309
  // integer digits, the point and 15 decimals.
  char buf[400];
  std::snprintf(buf, sizeof buf, f, prec, v);
  std::string s = buf;
  // A text without any digit from 1 to 9 is a zero result, so "-0.00" becomes "0.00" while "-0.01"
  // keeps its sign.
  if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos)
    s.erase(0, 1);
  return s;
}

// True when t lies within 1e-14 (relative) of a rounding half.
bool near_half(long double t) {
  long double f = t - std::floor(t);
  // The tolerance grows with t because the spacing of doubles does too; a fixed one would be too
  // narrow for large values.
  return std::fabs(f - 0.5L) <= 1e-14L * std::max<long double>(1, std::fabs(t));
}

}  // namespace

// Below the digit cap and away from rounding halves, Fixed and Scientific
// agree with the C library's correctly rounded conversions.
TEST_F(NumFmt, FixedAndScientificAgreeWithPrintf) {
  // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 rng(20240613);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> dec(0, 15), sign(0, 1);
  int checked_f = 0, checked_e = 0;
  for (int n = 0; n < 40000; n++) {
    const int d = dec(rng);
    // Fixed: below 10^(13 - d), so that integer and decimal digits fit.
    std::uniform_int_distribution<int> ex(-d - 3, 12 - d);
    // With d = 2 the exponent runs from -5 to 10, from values that round to zero up to just below
    // 10^11, which is 11 integer digits plus 2 decimals.
    double v = mant(rng) * std::pow(10.0, ex(rng));
    // Every seventh value is rounded to one decimal more than is shown. This gives short decimals,
    // some ending in a 5 at exactly the rounding place, which near_half then has to filter out.
    if (n % 7 == 0) v = std::round(v * std::pow(10.0, d + 1)) / std::pow(10.0, d + 1);
    if (sign(rng)) v = -v;
    // Checked again because the rounding above can lift a value to the limit itself.
    if (std::fabs(v) < std::pow(10.0, 13 - d)) {
      long double t = std::fabs(static_cast<long double>(v)) * powl(10.0L, d);
      if (!near_half(t)) {
        EXPECT_EQ(fmt(v, fmt_make(FK_FIXED, u16(d))).text, c_text("%.*f", d, v))
            << "value " << v << " decimals " << d;
        checked_f++;
      }
    }
    // Scientific: d + 1 significant digits, below 10^(13 - d).
    std::uniform_int_distribution<int> ex2(-300, 12 - d);
    double w = mant(rng) * std::pow(10.0, ex2(rng));
    if (sign(rng)) w = -w;
    if (std::fabs(w) < std::pow(10.0, 13 - d) && std::isnormal(w)) {
      long double a = std::fabs(static_cast<long double>(w));
      int p = static_cast<int>(std::floor(log10l(a)));
      // Scales the value to d + 1 integer digits: 12345 with d = 2 has p = 4, and t is 123.45.
      long double t = a * powl(10.0L, d - p);
      // The neighbouring scales are tested as well because p can be one off when the logarithm
      // falls close to a whole number.
      if (!near_half(t) && !near_half(t * 10) && !near_half(t / 10)) {
        EXPECT_EQ(fmt(w, fmt_make(FK_SCIENTIFIC, u16(d))).text, c_text("%.*E", d, w))
            << "value " << w << " decimals " << d;
        checked_e++;
      }
    }
  }
  // The filters above skip values silently, so these minimum counts keep the test from passing
  // with hardly anything compared.
  EXPECT_GT(checked_f, 25000);
  EXPECT_GT(checked_e, 25000);
}

// No code of kinds 0-4 makes a text longer than 48 characters.
TEST_F(NumFmt, TextStaysWithin48Characters) {
  // Five characters is the most a currency text contributes, so both sides are filled to get the
  // longest currency results.
  const uchar cur[] = {5, 'a', 'b', 'c', 'd', 'e'};
  std::memcpy(valstrbefore, cur, sizeof cur);
  std::memcpy(valstrafter, cur, sizeof cur);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  // The exponents run past both ends of the double range, so some products become zero or
  // infinite.
  std::uniform_int_distribution<int> ex(-330, 310);
  const double special[] = {0, -0.0, INF, -INF, std::nan(""), 5e-324, -1.7976931348623157e308,
                            999999999999999.9, 0.5, -0.5};
  size_t longest = 0;
  for (int n = 0; n < 3000; n++) {
    // The first ten rounds take the special values in order, so the bound 10 must match the length
    // of that array.
    double v = n < 10 ? special[n] : mant(rng) * std::pow(10.0, ex(rng));
    for (u16 kind = 0; kind <= 4; kind++)
      for (u16 flags : {0x0000, 0x0100, 0x0200, 0x0300, 0x8000, 0x8300})
        for (u16 d = 0; d < 16; d++) {
          Formatted f = fmt(v, fmt_make(kind, d, flags));
          longest = std::max(longest, f.text.size());
          ASSERT_LE(f.text.size(), 48u) << v << " code " << fmt_make(kind, d, flags);
        }
  }
  // Shows that the limit of 48 is tested against texts that come near it, not just against short
  // ones.
  EXPECT_GT(longest, 40u);
}

// Date and time kinds hand the value to the date masks and give 0.
TEST_F(NumFmt, DateAndTimeKindsUseTheirMasks) {
  // The whole part counts days and the fraction is the time of day: 0.75 of 24 hours is 18:00.
  const double v = 35065.75;  // 1 January 1996, 18:00
  for (u16 kind = FK_DATE; kind < FK_CUSTOM; kind++) {
    double t = v;
    // dtformat takes no value, only a mask; it works from the date and time parts these two calls
    // leave behind. Both must therefore run before it.
    time_to_hms(&t);
    days_to_mmddyy(&v);
    uchar want[LSTR_BUF + 1] = {0};
    dtformat(want, dtfmts[kind - FK_DATE]);
    Formatted f = fmt(v, fmt_make(kind, 0));
    EXPECT_EQ(f.text, std::string(reinterpret_cast<char *>(want + 1), want[0])) << kind;
    // Without this check, two empty texts would count as agreement.
    EXPECT_FALSE(f.text.empty()) << kind;
    EXPECT_EQ(f.result, 0) << kind;
  }
  // A negative time counts as midnight; the caller's value stays as it was.
  double neg = -0.25;
  uchar out[LSTR_BUF];
  nformat(&neg, out, fmt_make(FK_TIME, 0), nullptr);
  EXPECT_EQ(neg, -0.25);
  // An infinite value has no date, so the date kind falls back to the same overflow text as the
  // number kinds.
  EXPECT_EQ(fmt(INF, fmt_make(FK_DATE, 0)).text, "1.7e+308");
}

// A mask whose expansion is long is cut so that the NUL still fits.
TEST_F(NumFmt, LongDateTextIsCut) {
  uchar mask[LSTR_BUF];
  mask[0] = 255;
  for (int i = 1; i <= 255; i++) mask[i] = 'x';
  // The table entry is pointed at a local array, so the saved pointer must be put back before the
  // test returns; otherwise later date formatting would read a dead buffer.
  lstr saved = dtfmts[0];
  dtfmts[0] = mask;
  Formatted f = fmt(35065, fmt_make(FK_DATE, 0));
  dtfmts[0] = saved;
  // The length byte, 254 characters and the NUL make 256 bytes, so the last character of the
  // 255-character mask is dropped.
  EXPECT_EQ(f.text, std::string(254, 'x'));
}

TEST(NumFmtTables, PowersRoundingAndBinaryExponents) {
  // Entry i holds 10^(i - 18), from 1e-18 to 1e20, and must equal the double that strtod reads,
  // bit errors included.
  for (int i = 0; i < 39; i++) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", i - 18);
    EXPECT_EQ(d_tens[i], std::strtod(text, nullptr)) << i;
  }
  // The first 13 entries are a half plus a small nudge, from 0.5 + 1e-15 at index 0 to 0.5 + 1e-3
  // at index 12. The nudge lifts decimals stored just under a half. The remaining entries are a
  // flat 0.51.
  for (int i = 0; i < 17; i++)
    EXPECT_EQ(rounding[i], i < 13 ? 0.5 + d_tens[i + 3] : 0.51) << i;
  // Each entry is the binary exponent of a power of ten: index 21 stands for 10^3, and log2(1000)
  // is about 9.97, so it holds 9.
  for (int i = 0; i < 37; i++)
    EXPECT_EQ(tens_exp[i], static_cast<s16>(std::floor((i - 18) * std::log2(10.0)))) << i;
  EXPECT_EQ(defdope, 0x0012);
}

// The scientific form rounds its mantissa the same at every magnitude: with
// up to 13 significant digits it matches printf from 1e-300 to 1e300.
TEST_F(NumFmt, ScientificRoundsAtEveryMagnitude) {
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> dec(0, 12), ex(-300, 300);
  int checked = 0;
  for (int n = 0; n < 20000; n++) {
    const int d = dec(rng);
    double w = mant(rng) * std::pow(10.0, ex(rng));
    // Builds a value that ends in a 5 just past the last digit shown. With d = 2, 1.2352 becomes
    // 1235 * 5 * 10^-4 = 0.6175, halfway between 6.17E-01 and 6.18E-01. Such halves are dropped by
    // the near_half check below; the even multiples stay as short decimals.
    if (n % 5 == 0) w = std::round(w / std::pow(10.0, std::floor(std::log10(w)) - d - 1)) * 5 *
                            std::pow(10.0, std::floor(std::log10(w)) - d - 2);  // a written half
    if (!std::isnormal(w)) continue;
    long double a = static_cast<long double>(w);
    int p = static_cast<int>(std::floor(log10l(a)));
    long double t = a * powl(10.0L, d - p);
    if (near_half(t) || near_half(t * 10) || near_half(t / 10)) continue;
    EXPECT_EQ(fmt(w, fmt_make(FK_SCIENTIFIC, u16(d))).text, c_text("%.*E", d, w)) << "value " << w << " decimals " << d;
    checked++;
  }
  EXPECT_GT(checked, 12000);
}

// The formula text of a number: the fewest digits that the number reader
// reads back to the same double.
TEST_F(NumFmt, NumberTextReadsBackToTheSameDouble) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; the literal is already
  // 9007199254740992, and that is the text expected.
  const struct {
    double v;
    const char *want;
  } cases[] = {
      {0, "0"}, {1.5, "1.5"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {1.0 / 3, "0.3333333333333333"},
      {123456789012345678.0, "1.2345678901234568E+17"}, {999999999999999, "999999999999999"},
      {9007199254740993.0, "9.007199254740992E+15"}, {1e21, "1.00E+21"}, {1e-20, "1E-20"},
      {0.012345678901234568, "1.2345678901234568E-02"}, {5e-324, "5E-324"},
      {1.7976931348623157e308, "1.7976931348623157E+308"}, {INF, "1.7e+308"}, {-INF, "-1.7e+308"},
  };
  for (const auto &c : cases) {
    uchar out[LSTR_BUF + 1];
    numtext(out, &c.v);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out + 1), out[0]), c.want) << c.v;
  }
  std::mt19937_64 rng(99);
  // Random bit patterns spread the values over all binary exponents, subnormals included, which a
  // uniform range of numbers would not do. Patterns that are infinite or NaN are skipped below.
  std::uniform_int_distribution<u64> bits;
  int longer = 0;
  for (int n = 0; n < 100000; n++) {
    u64 b = bits(rng);
    double v;
    std::memcpy(&v, &b, 8);
    if (!std::isfinite(v)) continue;
    uchar out[LSTR_BUF + 1];
    numtext(out, &v);
    const uchar *p = out + 1;
    double back = 0;
    zoratof(&p, &back, out + 1 + out[0]);
    // The reader moves p forward, so reaching the end proves that it consumed the whole text and
    // did not stop at a character it could not read.
    ASSERT_EQ(p, out + 1 + out[0]) << v;
    // Comparing bytes is stricter than ==, which would accept 0 for -0.
    ASSERT_EQ(std::memcmp(&back, &v, 8), 0) << v << " " << out + 1;
    // Counts significant digits: the scan stops at the exponent and ignores leading zeros, so
    // "0.0012" counts as 2. Seventeen digits are enough to identify any double, so more would mean
    // the text is not the shortest.
    int digits = 0;
    bool lead = true;
    for (const uchar *q = out + 1; *q && *q != 'E'; q++) {
      if (*q < '0' || *q > '9') continue;
      if (lead && *q == '0') continue;
      lead = false;
      digits++;
    }
    if (digits > 17) longer++;
  }
  EXPECT_EQ(longer, 0);
}

// The digit generator's power estimate from the binary exponent gives the
// digits, exponent and sign the logarithm's estimate gives, for every mode
// and digit count: powers of ten and their neighbours, short decimals as
// files carry them, and random doubles of every size.
TEST(Zornformat, BinaryEstimateAgreesWithTheLogarithm) {
  std::vector<double> values = {0, -0.0, 1, -1, 0.1, 0.5, 11.25, 1e15, 1e16, 1e-15, 5e-324, 2.2250738585072014e-308,
                                1.7976931348623157e308, 123456789012345678.0, 0.30000000000000004, INF, -INF,
                                std::numeric_limits<double>::quiet_NaN()};
  // A power estimate is most likely to be one off right at a power of ten, so each power is tried
  // with the doubles just below and above it. The range starts among the subnormals.
  for (int k = -320; k <= 308; k++) {
    const double p = std::pow(10.0, k);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0));
    values.push_back(std::nextafter(p, INF));
    values.push_back(-p * 0.5);
    values.push_back(p * 9.999999999999999);
  }
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 60000; i++) {
    u64 bits = rng();
    double v;
    std::memcpy(&v, &bits, 8);
    values.push_back(v);
    // Short decimals: up to eight digits divided by a power from 1 to 10^6.
    values.push_back(double(rng() % 100000000) / std::pow(10.0, double(rng() % 7)));
  }
  for (double v : values)
    for (s16 mode : {ZF_GENERAL, ZF_SCIENTIFIC, ZF_FIXED})
      for (s16 ndig : {s16(-19), s16(-3), s16(0), s16(1), s16(2), s16(5), s16(10), s16(15), s16(16), s16(17), s16(20)}) {
        char d1[ZF_DIGITS], d2[ZF_DIGITS];
        // Equal markers in both sets let the comparison also catch one generator writing an
        // exponent or sign that the other leaves alone, as for zero.
        s16 e1 = 77, e2 = 77;
        u16 n1 = 77, n2 = 77;
        const s16 k1 = zornformat(&v, ndig, mode, &e1, &n1, d1);
        const s16 k2 = zornformat_general(&v, ndig, mode, &e2, &n2, d2);
        ASSERT_EQ(k1, k2) << v << " " << ndig << " " << mode;
        ASSERT_EQ(std::string(d1, k1 > 0 ? k1 : 0), std::string(d2, k2 > 0 ? k2 : 0)) << v << " " << ndig << " " << mode;
        ASSERT_EQ(e1, e2) << v << " " << ndig << " " << mode;
        ASSERT_EQ(n1, n2) << v << " " << ndig << " " << mode;
      }
}

// generalshown gives nformat's text wherever it takes a value, for the
// General codes it takes, with either decimal separator; it takes 0, the
// integers below 10^15 and the values from 0.1 up whose 14 digits need no
// exponent, and refuses every other code.
TEST_F(NumFmt, GeneralShownIsTheTextOfNformat) {
  // Many of these sit on the borders of what generalshown takes: around 0.1, around 10^15, and
  // just below 10^14, where rounding to 14 digits carries into a fifteenth.
  std::vector<double> values = {0, -0.0, 1, -1, 0.1, -0.1, 0.5, 11.25, -11.25, 1.05, 1.0 / 3, 2.0 / 3, 0.30000000000000004,
                                123456.789, 99999999999999.99, 999999999999999.9, 999999999999999.0, 1e15, -1e15,
                                1e15 + 2, 9007199254740992.0, 9007199254740993.0, -9007199254740992.0, 0.09999999999999999,
                                0.099999999999999995, 12345678901234.5, 1234567890123.45, 0.123456789012345678, 5e-324,
                                1.7976931348623157e308, INF, -INF, std::numeric_limits<double>::quiet_NaN()};
  for (int k = -3; k <= 17; k++) {
    const double p = std::pow(10.0, k);
    for (double v : {p, std::nextafter(p, 0), std::nextafter(p, INF), p * 9.999999999999999, p * 0.99999999999999994,
                     p * 1.00000000000001, -p * 0.5, p - 0.5, p + 0.25})
      values.push_back(v);
  }
  std::mt19937_64 rng(20261218);
  for (int i = 0; i < 40000; i++) {
    values.push_back(std::pow(10.0, double(rng() % 2000) / 100.0 - 3) * (rng() % 2 ? 1 : -1));  // 1e-3 .. 1e17
    values.push_back(double(s64(rng() % 2000000000000000ULL) - 1000000000000000LL) / std::pow(10.0, double(rng() % 16)));
    u64 bits = rng();
    double v;
    std::memcpy(&v, &bits, 8);
    values.push_back(v);
  }
  // The flags in this list do not change the accepted General form, and blanking a zero is handled
  // too. The next list varies the digit count, the kind or a flag that needs the full formatter.
  const u16 taken[] = {0x000F, 0x000F | FMT_ZEROBLANK, 0x000F | FMT_HIDDEN | 0x1000, 0x000F | 0x3000 | FMT_ZEROBLANK};
  const u16 refused[] = {0x000E, 0x0000, 0x000F | FMT_THOUSANDS, 0x000F | FMT_PARENS, 0x000F | FMT_NEGDEC, 0x001F, 0x002F,
                         0x003F, 0x004F, 0x005F, 0x00EF, 0x00FF, 0x400F};
  size_t quick = 0, fractions = 0;
  for (u8 sep : {u8('.'), u8(',')}) {
    decimal_separator = sep;
    for (double v : values) {
      for (u16 code : taken) {
        uchar out[LSTR_BUF];
        std::memset(out, 0xAA, sizeof out);
        const Formatted want = fmt(v, code);
        if (!generalshown(v, code, out)) {
          // Refused only outside what it takes.
          const double a = std::fabs(v);
          // A refusal is an error for zero, for integers below 10^15 and for values from 0.1 up to
          // 99999999999999.5. Anything else may be refused, and NaN fails each comparison, so it
          // passes here.
          const bool integer = a < 1e15 && a == std::floor(a);
          EXPECT_FALSE(a == 0 || integer || (a >= 0.1 && a < 99999999999999.5)) << v << " code " << code;
          continue;
        }
        quick++;
        if (v != std::floor(v)) fractions++;
        ASSERT_EQ(out[1 + out[0]], 0) << v;
        ASSERT_EQ(std::string(reinterpret_cast<char *>(out + 1), out[0]), want.text)
            << std::hexfloat << v << std::defaultfloat << " (" << v << ") code " << code << " separator " << sep;
      }
      for (u16 code : refused) {
        // The marked buffer shows that a refusal leaves the length byte as it was, so a caller can
        // go on to nformat with the same buffer.
        uchar out[LSTR_BUF] = {7, 'u', 'n', 't', 'o', 'u', 'c', 'h'};
        EXPECT_FALSE(generalshown(v, code, out)) << v << " code " << code;
        EXPECT_EQ(out[0], 7);
      }
    }
  }
  // Each value is tried with four codes and two separators, eight times in all. Requiring more
  // than three acceptances per value on average, and enough fractions among them, rules out a
  // generalshown that passes by refusing.
  EXPECT_GT(quick, values.size() * 3);
  EXPECT_GT(fractions, values.size());
}
