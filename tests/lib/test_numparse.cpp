// Number parsing and integer text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "lib/numfmt.h"
#include "lib/numparse.h"

namespace {

struct Parsed {
  double v;
  long used;  // characters the cursor moved over
};

Parsed parse(const char *s, const uchar *endp = nullptr) {
  const uchar *start = reinterpret_cast<const uchar *>(s);
  const uchar *c = start;
  double v = -12345;
  zoratof(&c, &v, endp);
  return {v, static_cast<long>(c - start)};
}

// Restores the decimal separator a test changes.
struct SepGuard {
  u8 saved = decimal_separator;
  ~SepGuard() { decimal_separator = saved; }
};

std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

lstr L(const char *s, uchar *buf) {
  size_t n = std::strlen(s);
  buf[0] = static_cast<uchar>(n);
  std::memcpy(buf + 1, s, n);
  return buf;
}

s64 ulps(double a, double b) {
  s64 x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x > y ? x - y : y - x;
}

}  // namespace

TEST(Zoratof, CursorPositions) {
  SepGuard g;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    char sep;
    const char *text;
    double v;
    long used;
  } cases[] = {
      {'.', "12.5x", 12.5, 4},
      {'.', "-0012", -12, 5},
      {'.', "0", 0, 1},
      {'.', "abc", 0, 0},
      {'.', "1.2.3", 1.2, 3},
      {'.', "1E3", 1000, 3},
      {'.', "1e-3", 0.001, 4},
      {'.', "12E", 12, 2},
      {'.', "12e+", 12, 2},
      {'.', "1E-x", 1, 1},
      {'.', ".", 0, 1},
      {'.', "E5", 0, 2},
      {'.', "+7", 7, 2},
      {'.', "+abc", 0, 1},   // the sign is passed over
      {'.', "000x", 0, 3},   // leading zeros are passed over at once
      {'.', "007.50E+2x", 750, 9},
      {'.', "1.5E3.2", 1500, 5},
      {'.', ".25", 0.25, 3},
      {'.', "1E0000000000000000002", 100, 21},
      {'.', "1,5", 1, 1},
      {',', "1,5", 1.5, 3},
      {',', "1.5", 1, 1},
      {',', ",5e1", 5, 4},
      // Beyond the double range: infinity and 0, not the largest and
      // smallest powers.
      {'.', "1E400", inf, 5},
      {'.', "-1E400", -inf, 6},
      {'.', "1E309", inf, 5},
      {'.', "1E-400", 0, 6},
      {'.', "1E99999", inf, 7},
      {'.', "1E-99999", 0, 8},
      {'.', "0.001E311", 1e308, 9},
      {'.', "4.9E-324", 4.9e-324, 8},
  };
  for (const auto &c : cases) {
    decimal_separator = static_cast<u8>(c.sep);
    Parsed p = parse(c.text);
    EXPECT_EQ(p.v, c.v) << c.text << " sep " << c.sep;
    EXPECT_EQ(p.used, c.used) << c.text << " sep " << c.sep;
  }
}

TEST(Zoratof, NoNegativeZeroAndBoundedReads) {
  EXPECT_FALSE(std::signbit(parse("-0").v));
  EXPECT_FALSE(std::signbit(parse("-0.000").v));
  EXPECT_FALSE(std::signbit(parse("-0E5").v));

  const char *text = "12345";
  const uchar *u = reinterpret_cast<const uchar *>(text);
  Parsed p = parse(text, u + 3);
  EXPECT_EQ(p.v, 123);
  EXPECT_EQ(p.used, 3);
  p = parse("1E5", reinterpret_cast<const uchar *>("1E5") + 2);  // "1E"
  EXPECT_EQ(p.v, 1);
  EXPECT_EQ(p.used, 1);
  p = parse("7", reinterpret_cast<const uchar *>("7"));  // nothing to read
  EXPECT_EQ(p.v, 0);
  EXPECT_EQ(p.used, 0);
}

TEST(Zoratof, LongMantissas) {
  // Nine digits are exact; longer ones still land on the nearest double or
  // next to it.
  const char *texts[] = {"123456789", "1234567890123456789", "123456789012345678901234567890",
                         "0.1234567890123456789", "99999999999999999999E-20"};
  for (const char *t : texts) EXPECT_LE(ulps(parse(t).v, std::strtod(t, nullptr)), 1) << t;
  EXPECT_EQ(parse("123456789").v, 123456789.0);
}

// Texts of any length give the number they spell, never a sum that
// overflows.
TEST(Zoratof, VeryLongTexts) {
  std::string ones = "." + std::string(6000, '1');
  Parsed p = parse(ones.c_str());
  EXPECT_DOUBLE_EQ(p.v, 1.0 / 9);
  EXPECT_EQ(p.used, 6001);
  std::string big = std::string(300, '9') + "." + std::string(300, '9');
  EXPECT_EQ(parse(big.c_str()).v, std::strtod(big.c_str(), nullptr));
  std::string huge = std::string(6000, '7');
  EXPECT_EQ(parse(huge.c_str()).v, std::numeric_limits<double>::infinity());
  std::string tiny = "0." + std::string(6000, '0') + "5";
  p = parse(tiny.c_str());
  EXPECT_EQ(p.v, 0);
  EXPECT_EQ(p.used, static_cast<long>(tiny.size()));
  std::string back = std::string(60, '3') + "E-50";  // 20 digits dropped
  EXPECT_LE(ulps(parse(back.c_str()).v, std::strtod(back.c_str(), nullptr)), 1);
}

TEST(Zoratof, WithinOneUlpOfStrtod) {
  std::mt19937_64 rng(20240501);
  int worse = 0;
  for (int it = 0; it < 200000; it++) {
    int nd = 1 + static_cast<int>(rng() % 15);
    std::string digits;
    for (int i = 0; i < nd; i++) digits += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    size_t point = rng() % (digits.size() + 1);
    std::string text = digits.substr(0, point) + "." + digits.substr(point);
    if (rng() % 4) text += "E" + std::to_string(static_cast<int>(rng() % 601) - 300);
    if (rng() % 2) text = "-" + text;
    double want = std::strtod(text.c_str(), nullptr);
    Parsed p = parse(text.c_str());
    ASSERT_EQ(p.used, static_cast<long>(text.size())) << text;
    if (ulps(p.v, want) > 1 && worse++ < 10) ADD_FAILURE() << text << ": " << p.v << " vs " << want;
  }
  EXPECT_EQ(worse, 0);
}

TEST(Zoratod, DigitRuns) {
  struct Case {
    const char *text;
    u16 v;
    long used;
  } cases[] = {
      {"123", 123, 3},   {"00042x", 42, 5}, {"", 0, 0},        {"x1", 0, 0},
      {"65535", 65535, 5},
      {"65537x", 65535, 5},  // saturates instead of wrapping to 1
      {"99999999999", 65535, 11},
  };
  for (const auto &c : cases) {
    const uchar *start = reinterpret_cast<const uchar *>(c.text);
    const uchar *p = start;
    u16 v = 7;
    EXPECT_EQ(zoratod(&p, &v), 1);
    EXPECT_EQ(v, c.v) << c.text;
    EXPECT_EQ(p - start, c.used) << c.text;
  }
  uchar buf[] = "4567";
  uchar *p = buf;
  u16 v;
  zoratod(&p, &v, buf + 2);
  EXPECT_EQ(v, 45);
  EXPECT_EQ(p, buf + 2);
}

TEST(Zoratoi, ShortTexts) {
  struct Case {
    const char *text;
    bool ok;
    s16 v;
  } cases[] = {
      {" 1 2", true, 12},      {"5-", true, -5},         {"", true, 0},
      {"+7", true, 7},         {"-32768", true, -32768}, {"32767", true, 32767},
      {"99999", true, 32767},  {"-99999", true, -32768},  // saturate
      {"65536", true, 32767},  {"  ", true, 0},
      {"1.5", false, 0},       {"a", false, 0},          {"1\t2", false, 0},
  };
  for (const auto &c : cases) {
    uchar buf[LSTR_BUF];
    s16 v = 99;
    EXPECT_EQ(zoratoi(L(c.text, buf), &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.v : 99) << c.text;
  }
}

TEST(Zoritoa, Values) {
  struct Case {
    s16 v;
    const char *want;
  } cases[] = {{0, "0"},        {7, "7"},       {10, "10"},          {-1, "-1"},
               {32767, "32767"}, {-32768, "-32768"}, {-905, "-905"}};
  for (const auto &c : cases) {
    uchar buf[8];
    EXPECT_EQ(zoritoa(c.v, buf), buf);
    EXPECT_EQ(str(buf), c.want);
  }
}
