// The program's own formatted printing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "lib/numfmt.h"
#include "lib/vxprintf.h"

namespace {

// The formatted text (NUL bytes included) of a roomy destination.
template <class... A> std::string F(const char *fmt, const A &...a) {
  char buf[512];
  // The nonzero fill means the check of buf[n] can pass only if the call itself wrote the NUL.
  std::memset(buf, 0x55, sizeof buf);
  s32 n = VX_sprintf(buf, sizeof buf, fmt, a...);
  EXPECT_GE(n, 0);
  EXPECT_EQ(buf[n], 0) << fmt;
  return std::string(buf, size_t(n));
}

struct Case {
  std::string got;
  std::string want;
};

void check(const char *what, std::initializer_list<Case> cases) {
  int i = 0;
  for (const Case &c : cases) {
    EXPECT_EQ(c.got, c.want) << what << " row " << i;
    i++;
  }
}

enum colour : u8 { RED = 3 };

TEST(VXSprintf, IntegerConversions) {
  // Width counts the sign: -42 in %05d is one sign, two zeros and two digits. %q writes base 4, so
  // 5 = 1*4 + 1 gives "11" and 16 = 4*4 gives "100". For %C, 0x142 keeps its low byte 0x42, which
  // is 'B'.
  check("integers", {
      {F("%5d", 42), "   42"},
      {F("%-5d|", 42), "42   |"},
      {F("%05d", -42), "-0042"},     // the sign before the zeros
      {F("%-05d|", 42), "42   |"},   // no zeros on the right
      {F("%-05d|", -42), "-42  |"},
      {F("%2d", 12345), "12345"},    // a field grows to its text
      {F("%x", 255), "ff"},
      {F("%X", 255), "FF"},
      {F("%o", 8), "10"},
      {F("%O", 0), "0"},
      {F("%b", 5), "101"},
      {F("%B", 0), "0"},
      {F("%q", 5), "11"},
      {F("%Q", 16), "100"},
      {F("%d", 0), "0"},
      {F("%D", INT_MIN), "-2147483648"},
      {F("%d", s64(INT64_MIN)), "-9223372036854775808"},
      {F("%u", -1), "4294967295"},
      {F("%U", 42u), "42"},
      {F("%x", -1), "ffffffff"},
      {F("%x", s16(-1)), "ffffffff"},   // narrow types widen as to 32 bits
      {F("%x", s64(-1)), "ffffffffffffffff"},
      {F("%b", 0xFFFFFFFFu), std::string(32, '1')},  // every digit, no cut at 21
      {F("%b", UINT64_MAX), std::string(64, '1')},
      {F("%d", 4294967295u), "4294967295"},  // an unsigned value stays positive
      {F("%d", u8(200)), "200"},
      {F("%d", s8(-5)), "-5"},
      {F("%ld %lu %Ld", 7, 8u, 9), "7 8 9"},
      {F("%.3d", 5), "5"},  // no precision for integers
      {F("%08x", 0xBEEF), "0000beef"},
      {F("%d", true), "1"},
      {F("%d", RED), "3"},
      {F("%d %d", 2.9, -2.9), "2 -2"},  // a real truncated
      {F("%c%C", 'A', 0x142), "AB"},    // the low byte
      {F("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
  });
  // The wanted string is built with a length, since the NUL character counts as output and a plain
  // "" literal would not match.
  EXPECT_EQ(F("%c", 0), std::string(1, '\0'));
}

TEST(VXSprintf, TextConversions) {
  // Length 3 covers 'a', NUL and 'b'; the 'z' lies beyond it and must not be printed. The wanted
  // texts give explicit lengths because a literal alone would end at the NUL.
  const uchar pstr[] = {3, 'a', 0, 'b', 'z'};
  const uchar cstr[] = {'u', 'c', 0};
  check("texts", {
      {F("%s", "abc"), "abc"},
      {F("%.2s", "hello"), "he"},
      {F("%.0s|", "hello"), "|"},
      {F("%.9s", "hi"), "hi"},
      {F("%5s", "ab"), "   ab"},
      {F("%-5s|", "ab"), "ab   |"},
      {F("%05s", "ab"), "000ab"},
      {F("%S", cstr), "uc"},
      {F("%p", pstr), std::string("a\0b", 3)},  // NUL bytes included
      {F("%.2P", pstr), std::string("a\0", 2)},
      {F("%-4p|", pstr), std::string("a\0b |", 5)},
      {F("[%s]", static_cast<const char *>(nullptr)), "[]"},
      {F("[%p]", nullptr), "[]"},
      {F("%s and %s", "one", std::string("two").c_str()), "one and two"},
  });
}

TEST(VXSprintf, ArgumentsAndOddFormats) {
  // An argument of the wrong kind is used up, not left for the next conversion: in "%d|%s" with
  // "text" and 5, %d consumes "text", otherwise %s would print it.
  check("arguments", {
      {F("%k%d", 5), "5"},      // an unknown conversion takes no argument
      {F("%Z%d", 7), "7"},
      {F("%%%d", 5), "%5"},
      {F("100%%"), "100%"},
      {F("%d %s.", 1), "1 ."},  // missing arguments write nothing
      {F("%d", 1, 2, 3), "1"},
      {F("%d|%s", "text", 5), "|"},  // wrong kinds write nothing
      {F("abc%"), "abc"},
      {F("abc%-0"), "abc"},
      {F("abc%5.", 1), "abc"},
      {F("abc%l"), "abc"},
      {F(""), ""},
      {F("%lld", 5), "5"},
  });
  EXPECT_EQ(F("%999999999999d|", 1).size(), 511u);  // a huge width is cut, not wrapped
  char buf[4] = "xyz";
  EXPECT_EQ(VX_sprintf(buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "");
}

TEST(VXSprintf, DestinationCapacityIsRespected) {
  // The argument's type selects the call, so the table stores only a tag; the nested conditional
  // below turns it into the length-prefixed string, -42 or "hello world".
  enum { TEXT, NUMBER, LSTR };
  struct {
    size_t cap;
    const char *fmt;
    int arg;
    const char *want;
  } cases[] = {
      {5, "%s", TEXT, "hell"},
      {1, "%s", TEXT, ""},
      {6, "%10d", NUMBER, "     "},
      {6, "%-10d", NUMBER, "-42  "},
      {4, "%05d", NUMBER, "-00"},
      {8, "ab%pcd", LSTR, "abxyzcd"},
      {3, "%%%%%%", TEXT, "%%"},
  };
  const uchar p[] = {3, 'x', 'y', 'z'};
  for (const auto &k : cases) {
    // A heap block of exactly cap bytes: any write past it is caught.
    std::unique_ptr<char[]> b(new char[k.cap]);
    // The capacity includes the NUL. With 4 bytes, "-0042" is cut to "-00"; with 8, "abxyzcd" just
    // fits.
    s32 n = k.arg == LSTR     ? VX_sprintf(b.get(), k.cap, k.fmt, p)
            : k.arg == NUMBER ? VX_sprintf(b.get(), k.cap, k.fmt, -42)
                              : VX_sprintf(b.get(), k.cap, k.fmt, "hello world");
    EXPECT_STREQ(b.get(), k.want) << k.fmt << " cap " << k.cap;
    // The return value counts the characters stored, whereas snprintf would report the uncut
    // length, 11 for the first row.
    EXPECT_EQ(n, s32(std::strlen(k.want))) << k.fmt;
  }

  char guard[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(VX_sprintf(guard, 0, "%s", "zzz"), 0);  // no room: nothing written
  EXPECT_EQ(std::memcmp(guard, "abcd", 4), 0);

  char arr[8];
  EXPECT_EQ(VX_sprintf(arr, "%d", 123456789), 7);  // size from the array
  EXPECT_STREQ(arr, "1234567");
  uchar line[LSTR_BUF];
  // Width 300 exceeds the 256-byte array: 'x' and 254 blanks remain, and the '|' is lost.
  EXPECT_EQ(VX_sprintf(line, "%-300s|", "x"), 255);
  EXPECT_EQ(line[0], 'x');
  EXPECT_EQ(line[254], ' ');
  EXPECT_EQ(line[255], 0);

  std::unique_ptr<char[]> small(new char[16]);
  EXPECT_EQ(VX_sprintf(small.get(), 16, "%100000000d", 1), 15);
}

// ---- Floating point -----------------------------------------------------------

class VXSprintfReal : public ::testing::Test {
 protected:
  // The decimal separator is shared state: FloatingConversions expects a period while the other
  // test sets a comma, so the settings are reset on both sides of each test.
  void SetUp() override { numfmt_reset(); }
  void TearDown() override { numfmt_reset(); }
};

TEST_F(VXSprintfReal, FloatingConversions) {
  // Rounding follows the decimal digits: the double nearest 2.675 lies slightly below it, and 0.5
  // is a tie, yet "2.68" and "1" are wanted where C's printf typically gives 2.67 and 0. In the
  // last row %f uses up "x", so %s gets "y".
  check("reals", {
      {F("%f", 1.5), "1.500000"},
      {F("%.2f", 2.675), "2.68"},
      {F("%.0F", 0.5), "1"},
      {F("%.20f", 1.5), "1.500000000000000"},  // at most 15 decimals
      {F("%e", 12345.0), "1.234500E+04"},
      {F("%.2E", 12345.0), "1.23E+04"},
      {F("%g", 1.5), "1.5"},
      {F("%.2G", 1.0 / 3), "0.33333333333333"},  // always 15 digits
      {F("%z", 1.5), "1.500000"},
      {F("%1.3z", 2.0), "2.000"},
      {F("%8.2f", -1.5), "   -1.50"},
      {F("%08.2f", -1.5), "-0001.50"},
      {F("%-8.2f|", -1.5), "-1.50   |"},
      {F("%f", 3), "3.000000"},  // an integer converted
      {F("%.2f", 1234567.0), "1234567.00"},  // no thousands separators
      {F("%f|%s", "x", "y"), "|y"},
  });
}

TEST_F(VXSprintfReal, ZAlwaysWritesAPeriod) {
  decimal_separator = ',';
  EXPECT_EQ(F("%.3z", 1.5), "1.500");
  EXPECT_EQ(decimal_separator, ',');
  EXPECT_EQ(F("%.2f", 1.5), "1,50");
  // The separator has to be back in place after each %z, not just at the end of the call: the %.2f
  // between two of them prints "2,50". -0.25 rounds away from zero to -0.3.
  EXPECT_EQ(F("%.2z %.2f %.1z", 1.5, 2.5, -0.25), "1.50 2,50 -0.3");
  EXPECT_EQ(decimal_separator, ',');
}

}  // namespace
