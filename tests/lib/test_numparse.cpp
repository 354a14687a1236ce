// Number parsing and integer text.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/numfmt.h"
#include "lib/numparse.h"

namespace {

// Pairs the value with the distance the cursor moved, because callers of the reader go on from the
// cursor: a right number with a wrong stop is still a failure.
struct Parsed {
  double v;
  long used;  // characters the cursor moved over
};

// Runs zoratof over a C string and measures how far it moved the cursor, so "12.5x" comes back as
// 12.5 and 4. A null endp passes no end, and the reader then stops at the first character that
// cannot continue the number, at the latest the terminating zero.
Parsed parse(const char *s, const uchar *endp = nullptr) {
  const uchar *start = reinterpret_cast<const uchar *>(s);
  const uchar *c = start;
  // A start value that no test expects, so a reader that returns without storing a result is
  // noticed even where 0 is wanted.
  double v = -12345;
  zoratof(&c, &v, endp);
  return {v, static_cast<long>(c - start)};
}

// Restores the decimal separator a test changes.
struct SepGuard {
  // The separator is a global that zoratof reads. Saving it on construction and restoring it in
  // the destructor also covers a test that leaves early through a failed ASSERT.
  u8 saved = decimal_separator;
  ~SepGuard() { decimal_separator = saved; }
};

// Turns a length-prefixed string into a std::string: byte 0 holds the count and the text starts at
// byte 1, with no terminator needed.
std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// Builds a length-prefixed string in the caller's buffer, which must hold strlen(s) + 1 bytes. The
// length has to fit one byte, so s may have at most 255 characters. The result is buf itself and
// lives as long as it does.
lstr L(const char *s, uchar *buf) {
  size_t n = std::strlen(s);
  buf[0] = static_cast<uchar>(n);
  std::memcpy(buf + 1, s, n);
  return buf;
}

// Counts the steps between two doubles by comparing their bit patterns as integers. Neighbouring
// doubles of the same sign have patterns that differ by 1, also across a power of two, so 0 means
// identical and 1 means adjacent. The measure is meant for two values of the same sign.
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
  // The used column fixes where the cursor stops. An exponent mark counts only when digits follow
  // it: "12e+" stops after 2 characters, while "1e-3" takes all 4. "E5" moves over 2 characters
  // although it has no mantissa and gives 0.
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
    // Set anew for each row, since the same text reads differently: "1,5" is 1 with one character
    // used under a point, and 1.5 with three under a comma.
    decimal_separator = static_cast<u8>(c.sep);
    Parsed p = parse(c.text);
    // Exact comparison, which also works for the infinities. It cannot tell -0 from 0, so the sign
    // of zero is checked separately in the next test.
    EXPECT_EQ(p.v, c.v) << c.text << " sep " << c.sep;
    EXPECT_EQ(p.used, c.used) << c.text << " sep " << c.sep;
  }
}

TEST(Zoratof, NoNegativeZeroAndBoundedReads) {
  // signbit is needed here because -0.0 == 0.0 is true and a plain comparison would pass either
  // way.
  EXPECT_FALSE(std::signbit(parse("-0").v));
  EXPECT_FALSE(std::signbit(parse("-0.000").v));
  EXPECT_FALSE(std::signbit(parse("-0E5").v));

  const char *text = "12345";
  const uchar *u = reinterpret_cast<const uchar *>(text);
  // The end is exclusive: with u + 3 the reader sees "123" although digits follow in memory, so
  // only the bound can stop it.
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
  // strtod serves as the reference; one step of difference is accepted for mantissas too long to
  // be held exactly.
  for (const char *t : texts) EXPECT_LE(ulps(parse(t).v, std::strtod(t, nullptr)), 1) << t;
  EXPECT_EQ(parse("123456789").v, 123456789.0);
}

// Texts of any length give the number they spell, never a sum that
// overflows.
TEST(Zoratof, VeryLongTexts) {
  // A point and 6000 ones approach 1/9, and the cursor must pass all 6001 characters, including
  // digits far too small to change the double.
  std::string ones = "." + std::string(6000, '1');
  Parsed p = parse(ones.c_str());
  EXPECT_DOUBLE_EQ(p.v, 1.0 / 9);
  EXPECT_EQ(p.used, 6001);
  // 300 nines before the point are just under 1E300, still inside the double range, so the result
  // has to be finite although the text has 600 digits.
  std::string big = std::string(300, '9') + "." + std::string(300, '9');
  EXPECT_EQ(parse(big.c_str()).v, std::strtod(big.c_str(), nullptr));
  std::string huge = std::string(6000, '7');
  EXPECT_EQ(parse(huge.c_str()).v, std::numeric_limits<double>::infinity());
  // The value, 5E-6001, is below the smallest double and becomes 0, yet the cursor still has to
  // reach the end of the text.
  std::string tiny = "0." + std::string(6000, '0') + "5";
  p = parse(tiny.c_str());
  EXPECT_EQ(p.v, 0);
  EXPECT_EQ(p.used, static_cast<long>(tiny.size()));
  std::string back = std::string(60, '3') + "E-50";  // 20 digits dropped
  EXPECT_LE(ulps(parse(back.c_str()).v, std::strtod(back.c_str(), nullptr)), 1);
}

TEST(Zoratof, WithinOneUlpOfStrtod) {
  // The fixed seed gives the same texts on each run, so a reported failure can be repeated.
  std::mt19937_64 rng(20240501);
  int worse = 0;
  for (int it = 0; it < 200000; it++) {
    int nd = 1 + static_cast<int>(rng() % 15);
    std::string digits;
    // The first digit is drawn from 1 to 9, so nd is the true number of significant digits.
    for (int i = 0; i < nd; i++) digits += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    // The point may fall before the first digit or after the last: "123" can become ".123", "1.23"
    // or "123.".
    size_t point = rng() % (digits.size() + 1);
    std::string text = digits.substr(0, point) + "." + digits.substr(point);
    // Three texts in four get an exponent from -300 to 300. The cast to int comes before the
    // subtraction, which would otherwise wrap in unsigned arithmetic.
    if (rng() % 4) text += "E" + std::to_string(static_cast<int>(rng() % 601) - 300);
    if (rng() % 2) text = "-" + text;
    double want = std::strtod(text.c_str(), nullptr);
    Parsed p = parse(text.c_str());
    ASSERT_EQ(p.used, static_cast<long>(text.size())) << text;
    // worse counts each miss, but only the first ten are printed, so a broad failure does not
    // flood the output.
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
    // Starts at 7 so that the rows expecting 0 prove that zoratod stores a result, and returns 1,
    // even when there is no digit to read.
    u16 v = 7;
    EXPECT_EQ(zoratod(&p, &v), 1);
    EXPECT_EQ(v, c.v) << c.text;
    EXPECT_EQ(p - start, c.used) << c.text;
  }
  uchar buf[] = "4567";
  uchar *p = buf;
  u16 v;
  // With the end after two characters "4567" reads as 45, and the cursor rests on the end itself.
  zoratod(&p, &v, buf + 2);
  EXPECT_EQ(v, 45);
  EXPECT_EQ(p, buf + 2);
}

TEST(Zoratoi, ShortTexts) {
  // Blanks are skipped wherever they stand and a sign may trail, so " 1 2" is 12 and "5-" is -5. A
  // tab, a letter or a point makes the whole text fail.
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
    // 99 stands for untouched: a refused text must leave the caller's variable as it was, which
    // the check on v below relies on.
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
    // Eight bytes are enough: the longest result, "-32768", takes six characters plus the length
    // byte.
    uchar buf[8];
    EXPECT_EQ(zoritoa(c.v, buf), buf);
    EXPECT_EQ(str(buf), c.want);
  }
}

// The reader's shortcut for short mantissas gives the general reader's
// double (bit for bit) and cursor, with and without an end, for either
// separator: edge cases, then random texts of every shape around the 19
// digits where the shortcut stops.
TEST(Zoratof, ShortcutAgreesWithTheGeneralReader) {
  SepGuard g;
  std::vector<std::string> texts = {
      "", "0", "-0", "+0", "00000", "0.", ".", "-.", "+", "-", "E", "e5", "E-3", ".5", "-.5", "1.", "1e", "1e+",
      "1e-", "1E308", "1.7976931348623157e308", "1.7976931348623159e308", "2.2250738585072014e-308",
      "4.9e-324", "2.4e-324", "1e-400", "1e400", "9999999999999999999", "99999999999999999999",
      "18446744073709551615", "18446744073709551616", "1234567890123456789", "12345678901234567890",
      "0.1234567890123456789", "0.12345678901234567890", "123456789012345678.9", "1234567890123456789.5",
      "9007199254740993", "9007199254740992.5", "0.30000000000000004", "0.1", "0.2", "0.3", "11.25", "-11.25",
      "1.5.5", "12,5", "1,5e3", "00012.50e+02x", "0.0000000000000000000001", "000000000000000000000000001",
      "1e0000000000000000000000000005", "1e99999999999", "-1e-99999999999", "7.0e-10", "12a", "+-1", "--1",
      "1234567890123456789e-10", "123456789012345678e-330", "1" + std::string(300, '0'),
      "0." + std::string(320, '0') + "1", std::string(50, '9'), "5e-324", "3e-324"};
  std::mt19937_64 rng(20261217);
  const char chars[] = "0123456789.,eE+- x";
  for (int i = 0; i < 200000; i++) {
    std::string t;
    switch (i % 4) {
    case 0: {  // any characters of a number
      int n = int(rng() % 28);
      // The - 1 keeps the array's terminating zero out of the draw.
      for (int k = 0; k < n; k++) t += chars[rng() % (sizeof chars - 1)];
      break;
    }
    case 1: {  // sign, digits around 19 significant, a separator, an exponent
      if (rng() % 3 == 0) t += rng() % 2 ? '-' : '+';
      int lead = int(rng() % 4);
      t += std::string(size_t(lead), '0');
      // When at equals n the loop never meets it, so some texts have no point at all.
      int n = 1 + int(rng() % 24), at = int(rng() % (n + 1));
      for (int k = 0; k < n; k++) {
        if (k == at) t += '.';
        t += char('0' + rng() % 10);
      }
      if (rng() % 3 == 0) t += (rng() % 2 ? "e" : "E-") + std::to_string(rng() % 340);
      break;
    }
    case 2: {  // the shortest text of a random double
      double v;
      u64 bits = rng();
      std::memcpy(&v, &bits, 8);
      // Bit patterns of infinities and NaNs are no numbers to print. Shifting by 11 leaves 53
      // bits, an integer a double holds exactly.
      if (!std::isfinite(v)) v = double(bits >> 11);
      char buf[40];
      // i is 2 or 6 modulo 8 here, so the two formats alternate. Seventeen digits identify any
      // double; fifteen give shorter texts that often fall beside it.
      snprintf(buf, sizeof buf, i % 8 == 2 ? "%.17g" : "%.15g", v);
      t = buf;
      break;
    }
    default: {  // short decimals as files carry them
      char buf[40];
      // The star takes the minimum width of the fraction, padded with zeros: 42 at width 4 prints
      // as "0042". A longer fraction is not cut.
      snprintf(buf, sizeof buf, "%llu.%0*llu", (unsigned long long)(rng() % 100000000),
               int(1 + rng() % 6), (unsigned long long)(rng() % 1000000));
      t = buf;
      break;
    }
    }
    texts.push_back(t);
  }
  for (char sep : {'.', ','}) {
    decimal_separator = u8(sep);
    for (const std::string &t : texts) {
      const uchar *b = reinterpret_cast<const uchar *>(t.c_str());
      // Each text is read without an end, with its true end, and cut in half, which can split a
      // number inside its exponent.
      for (const uchar *end : {static_cast<const uchar *>(nullptr), b + t.size(), b + t.size() / 2}) {
        const uchar *c1 = b, *c2 = b;
        // The two start values differ, so the comparison fails if either reader stores nothing.
        double v1 = -1, v2 = -2;
        zoratof(&c1, &v1, end);
        zoratof_general(&c2, &v2, end);
        // Comparing bytes also tells -0 from 0, which == would not.
        ASSERT_EQ(std::memcmp(&v1, &v2, sizeof v1), 0) << "\"" << t << "\" " << v1 << " " << v2;
        ASSERT_EQ(c1 - b, c2 - b) << "\"" << t << "\"";
      }
    }
  }
}

// Random texts of 1-25 digits with the point anywhere and exponents over
// the whole double range and past it, read by both paths of the reader,
// give the double Python's float() gives, bit for bit; so do the texts the
// old scaling was one unit off on.
TEST(Zoratof, NearestDoubleAsPythonReadsIt) {
  SepGuard g;
  decimal_separator = '.';
  // The texts, one a line in one block.
  std::string all =
      "2.0487e-258\n7.3177701707893310e+15\n9.007199254740993e15\n2.2250738585072011e-308\n"
      "2.4703282292062328e-324\n2.4703282292062327e-324\n1.7976931348623158e308\n1.7976931348623159e308\n"
      "0.1\n123456789012345678901234e-330\n";
  u64 state = 20261217;
  auto next = [&state]() {  // splitmix64
    u64 z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  all.reserve(2000000 * 32);
  for (int i = 0; i < 2000000; i++) {
    u64 r = next();
    if (r % 4 == 0) all += (r >> 2) % 2 ? '-' : '+';
    const int n = 1 + int((r >> 3) % 25), at = int((r >> 8) % (n + 1));
    u64 d = next();
    for (int k = 0; k < n; k++, d /= 10) {
      // A 64-bit draw supplies 19 full decimal digits, k = 0 to 18; a fresh one is taken before
      // the leftover top digit would skew the rest.
      if (k == 19) d = next();
      if (k == at) all += '.';
      all += char('0' + (k == 0 ? 1 + d % 9 : d % 10));
    }
    if ((r >> 16) % 8) {
      char e[16];
      e[0] = (r >> 19) % 2 ? 'e' : 'E';
      // Subtracting at cancels the place of the point, so the draw and n alone set the magnitude.
      // A draw of 350 with n = 5 and at = 2 gives exponent 3, as in 12.345e3. to_chars writes no
      // terminator, so its end pointer bounds the append.
      all.append(e, std::to_chars(e + 1, e + 16, int((r >> 20) % 700) - 350 - at + n).ptr);
    }
    all += '\n';
  }
  char path[] = "/tmp/vxnumbersXXXXXX";
  // mkstemp fills in the X's in place, so path must be a writable array, and the command can only
  // be built afterwards.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, all.data(), all.size()), ssize_t(all.size()));
  close(fd);
  // Python reads one number a line and writes raw native doubles, so no second text conversion can
  // blur the comparison.
  std::string cmd = std::string("python3 -c \"import sys, array; sys.stdout.buffer.write(array.array('d', "
                                "map(float, open(sys.argv[1]))).tobytes())\" ") + path;
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  const size_t count = size_t(std::count(all.begin(), all.end(), '\n'));
  // One slot more than needed, so that a surplus number shows up as a wrong count.
  std::vector<double> want(count + 1);
  size_t got = std::fread(want.data(), sizeof(double), want.size(), p);
  // Waits for python3 to finish before the file it reads is removed.
  pclose(p);
  unlink(path);
  ASSERT_EQ(got, count) << "python3 gave another count of numbers";
  int wrong = 0;
  const uchar *b = reinterpret_cast<const uchar *>(all.data());
  for (size_t i = 0; i < count; i++) {
    const uchar *e = static_cast<const uchar *>(std::memchr(b, '\n', all.size()));
    using Reader = void (*)(const uchar **, double *, const uchar *);
    for (Reader read : {Reader(zoratof), Reader(zoratof_general)}) {
      const uchar *c = b;
      double v = -1;
      read(&c, &v, e);
      // Any differing bit is an error unless both values are zero: Python keeps the sign of
      // "-1e-400" as -0.0, while zoratof gives plain 0. The cursor must also stop exactly on the
      // newline.
      if ((std::memcmp(&v, &want[i], sizeof v) != 0 && std::fabs(v) + std::fabs(want[i]) != 0) || c != e) {
        if (wrong++ < 10)
          ADD_FAILURE() << std::string(reinterpret_cast<const char *>(b), size_t(e - b)) << ": " << v << " vs "
                        << want[i] << ", read " << c - b << " of " << e - b;
      }
    }
    b = e + 1;
  }
  EXPECT_EQ(wrong, 0);
}

// plaindecimal gives zoratof's double, bit for bit, for every text it
// takes, and takes the plain decimals of up to 15 digits: signs, leading
// zeros, a point first or last, zeros, 2^53's neighbours and random ones.
TEST(Zoratof, PlainDecimalsAreReadAsZoratofReadsThem) {
  std::vector<std::string> texts = {"0", "-0", "0.0", "-0.000", "1", "-1", "11.25", "007.50", ".5", "5.", "-.5",
                                    "123456789012345", "12345678901234.5", "0.123456789012345", "999999999999999",
                                    "9007199254740993", "0.1", "0.30000000000000004", "1e5", "+5", "", "-", ".",
                                    "1.2.3", "12a", " 1", "1 ", "1,5", "--1", "1-"};
  std::mt19937_64 rng(941);
  for (int i = 0; i < 200000; i++) {
    std::string t = rng() % 4 ? "" : "-";
    const int digits = 1 + int(rng() % 17);
    // Ranges from -1 to digits. The last value lies past the loop, so the trailing point is added
    // after it.
    const int point = int(rng() % (digits + 2)) - 1;  // -1: none
    for (int k = 0; k < digits; k++) {
      if (k == point) t += '.';
      t += char('0' + rng() % (k == 0 && rng() % 3 ? 9 : 10) + (k == 0 && rng() % 3 ? 1 : 0));
    }
    if (point == digits) t += '.';
    texts.push_back(t);
  }
  size_t taken = 0;
  for (const std::string &t : texts) {
    const uchar *b = reinterpret_cast<const uchar *>(t.data()), *e = b + t.size();
    // A refused text must leave this 77 in place.
    double quick = 77;
    const bool ok = plaindecimal(b, e, &quick);
    size_t digits = 0, points = 0;
    for (char c : t) digits += c >= '0' && c <= '9', points += c == '.';
    // States the accepted form independently of plaindecimal: 1 to 15 digits, leading zeros
    // included, at most one point, and nothing else but one leading minus. So "007.50" is taken
    // and "+5" is not.
    const bool plain = digits >= 1 && digits <= 15 && points <= 1 &&
                       t.find_first_not_of("0123456789.", t[0] == '-' ? 1 : 0) == std::string::npos;
    ASSERT_EQ(ok, plain) << t;
    if (!ok) {
      EXPECT_EQ(quick, 77) << t;
      continue;
    }
    taken++;
    const uchar *c = b;
    double want = -1;
    zoratof(&c, &want, e);
    ASSERT_EQ(c, e) << t;
    ASSERT_EQ(std::memcmp(&quick, &want, sizeof quick), 0) << t << ": " << quick << " against " << want;
  }
  // Keeps the test from passing emptily: more than half of the texts must have reached the
  // comparison with zoratof.
  EXPECT_GT(taken, texts.size() / 2);
}
