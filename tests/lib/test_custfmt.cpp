// Custom formats: parsing, unparsing and layout, with the keywords of the
// generated commands file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"

namespace {

const double INF = std::numeric_limits<double>::infinity();

std::string S(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// A code string from code bytes; a string element adds its characters.
struct Code {
  std::vector<uchar> b;
  Code(std::initializer_list<int> codes) {
    for (int c : codes) b.push_back(static_cast<uchar>(c));
  }
  Code &add(std::initializer_list<int> codes) {
    for (int c : codes) b.push_back(static_cast<uchar>(c));
    return *this;
  }
  Code &add(const char *s) {
    while (*s) b.push_back(static_cast<uchar>(*s++));
    return *this;
  }
  std::vector<uchar> lstr() const {
    std::vector<uchar> v(LSTR_BUF, 0);
    v[0] = static_cast<uchar>(b.size());
    std::memcpy(v.data() + 1, b.data(), b.size());
    return v;
  }
};

struct Out {
  std::string text;
  s16 result;
};

Out layout(const std::vector<uchar> &code, double v) {
  uchar out[LSTR_BUF];
  std::memset(out, 0xAA, sizeof out);
  s16 r = custom_format(&v, 0, code.data(), out);
  EXPECT_LE(out[0], 254);
  EXPECT_EQ(out[1 + out[0]], 0);
  return {S(out), r};
}

Out layout_text(const std::vector<uchar> &code, const std::string &t) {
  uchar in[LSTR_BUF], out[LSTR_BUF];
  in[0] = static_cast<uchar>(t.size());
  std::memcpy(in + 1, t.data(), t.size());
  s16 r = custom_format(in, 1, code.data(), out);
  EXPECT_EQ(out[1 + out[0]], 0);
  return {S(out), r};
}

// Parses a pattern: the result and the buffer afterwards.
struct Parsed {
  s16 pos;
  std::vector<uchar> buf;  // LSTR_BUF bytes
  std::string code() const { return std::string(buf.begin() + 1, buf.begin() + 1 + buf[0]); }
};

Parsed parse(const std::string &pattern) {
  Parsed p{0, std::vector<uchar>(LSTR_BUF, 0)};
  p.buf[0] = static_cast<uchar>(pattern.size());
  std::memcpy(p.buf.data() + 1, pattern.data(), pattern.size());
  p.pos = custom_parse(p.buf.data());
  return p;
}

std::string unparse(const std::vector<uchar> &code) {
  uchar out[LSTR_BUF];
  custom_unparse(code.data(), out);
  return S(out);
}

std::string codes(const std::string &c) { return c; }

uchar names_store[19][16];
lstr make_name(int i, const char *s) {
  names_store[i][0] = static_cast<uchar>(std::strlen(s));
  std::memcpy(names_store[i] + 1, s, std::strlen(s));
  return names_store[i];
}

class CustFmt : public ::testing::Test {
 protected:
  void SetUp() override {
    numfmt_reset();
    dates_reset();
    custom_reset();
    const char *home = std::getenv("VORLEX");
    ASSERT_NE(home, nullptr) << "VORLEX must name the installation tree";
    std::string path = std::string(home) + "/.vorlex_cmds";
    uchar name[LSTR_BUF];
    c2pcopy(path.c_str(), name);
    ASSERT_EQ(loadcmds(name), 1) << path;
    ASSERT_EQ(load_custom(), 1);
    ASSERT_TRUE(custis_loaded);
    static const char *months[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};
    static const char *days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
    std::memcpy(saved_months, monthname, sizeof saved_months);
    std::memcpy(saved_days, dayname, sizeof saved_days);
    for (int m = 1; m <= 12; m++) monthname[m] = make_name(m - 1, months[m - 1]);
    for (int d = 0; d < 7; d++) dayname[d] = make_name(12 + d, days[d]);
  }
  void TearDown() override {
    std::memcpy(monthname, saved_months, sizeof saved_months);
    std::memcpy(dayname, saved_days, sizeof saved_days);
    custom_reset();
    cmdreset();
    numfmt_reset();
    dates_reset();
    reset_errors();
  }
  lstr saved_months[13];
  lstr saved_days[7];
};

// 27 30 27 27 28 29 28 28, the pattern #,##0.00.
const Code MASK = {27, 30, 27, 27, 28, 29, 28, 28};

}  // namespace

TEST_F(CustFmt, KeywordTextsObeyTheMatchingOrder) {
  // Every keyword, read on its own, is found as itself (or, when empty, not
  // at all): no keyword tried earlier takes its beginning.
  for (int k = 1; k < CUST_NKEYS; k++) {
    const char *t = t_table[k];
    ASSERT_NE(t, nullptr) << k;
    if (!*t || k == 20 || k == 29 || k == 30) continue;
    // Exponents need a digit placeholder before them; the escape and the
    // fill a character after them.
    const bool expo = k == 21 || k == 22 || k == 34 || k == 35;
    const bool operand = k == 1 || k == 33;
    Parsed p = parse(std::string(expo ? "0" : "") + t + (operand ? "x" : ""));
    ASSERT_EQ(p.pos, -1) << "keyword " << k << " \"" << t << "\"";
    int want = k;
    if (k == 6 || k == 7) want = k + 25;  // 6, 7 give the hour codes 31, 32
    // Minutes spelled like the month: on their own they read as the month.
    if ((k == 4 || k == 5) && !std::strcmp(t, t_table[k + 10])) want = k + 10;
    EXPECT_EQ(p.buf[expo ? 2 : 1], want) << "keyword " << k << " \"" << t << "\"";
    EXPECT_EQ(p.buf[0], expo || operand ? 2 : 1) << "keyword " << k;
  }
  // The fixed characters and the am/pm texts.
  EXPECT_STREQ(t_table[20], "\"");
  EXPECT_STREQ(t_table[29], ".");
  EXPECT_STREQ(t_table[30], ",");
  for (int k : {18, 19, 36, 37}) EXPECT_NE(std::strchr(t_table[k], '/'), nullptr) << k;
  EXPECT_EQ(t_table[21][0], 'E');
  EXPECT_EQ(t_table[22][0], 'e');
}

// Minutes share the month's letters and the two hour pairs share theirs, so
// that "h:mm" and "mm/dd/yy" read as users expect.
TEST_F(CustFmt, SharedKeywordTexts) {
  EXPECT_STREQ(t_table[4], t_table[14]);
  EXPECT_STREQ(t_table[5], t_table[15]);
  EXPECT_STREQ(t_table[6], t_table[31]);
  EXPECT_STREQ(t_table[7], t_table[32]);
  EXPECT_STREQ(t_table[14], "m");
  EXPECT_STREQ(t_table[6], "h");
}

// The converter of foreign format pictures writes keyword texts in place of
// the picture's tokens and moves on by the keyword's length: each of those
// keywords is as long as its token and reads back as the token's meaning in
// the place the converter writes it (minutes only after an hour).
TEST_F(CustFmt, KeywordsOfForeignPictureTokens) {
  struct Case {
    const char *token;
    int keyword;
    int before;  // keyword written before it (-1: none)
    Code codes;
  } cases[] = {
      {"h", 6, -1, {31}},        {"hh", 7, -1, {32}},       {"m", 4, 6, {31, 4}},
      {"mm", 5, 6, {31, 5}},     {"m", 4, 7, {32, 4}},      {"mm", 5, 7, {32, 5}},
      {"m", 14, -1, {14}},       {"mm", 15, -1, {15}},      {"mmm", 16, -1, {16}},
      {"mmmm", 17, -1, {17}},    {"mmm", 16, 6, {31, 16}},  {"mmmm", 17, 6, {31, 17}},
      {"d", 8, -1, {8}},         {"dd", 9, -1, {9}},        {"ddd", 10, -1, {10}},
      {"dddd", 11, -1, {11}},    {"s", 2, -1, {2}},         {"ss", 3, -1, {3}},
      {"yy", 12, -1, {12}},      {"yyyy", 13, -1, {13}},    {"am/pm", 19, -1, {19}},
      {"AM/PM", 37, -1, {37}},   {"a/p", 18, -1, {18}},     {"A/P", 36, -1, {36}},
      {"am/pm", 19, 6, {6, 19}}, {"AM/PM", 37, 7, {7, 37}}, {"a/p", 18, 6, {6, 18}},
      {"A/P", 36, 7, {7, 36}},
  };
  for (const Case &c : cases) {
    const char *t = t_table[c.keyword];
    EXPECT_EQ(std::strlen(t), std::strlen(c.token)) << "keyword " << c.keyword;
    std::string text = std::string(c.before >= 0 ? t_table[c.before] : "") + t;
    Parsed p = parse(text);
    ASSERT_EQ(p.pos, -1) << "keyword " << c.keyword << " in " << text;
    EXPECT_EQ(p.code(), std::string(c.codes.b.begin(), c.codes.b.end()))
        << "keyword " << c.keyword << " in " << text;
  }
  // The am/pm markers write the case the picture had.
  EXPECT_EQ(layout(Code({37}).lstr(), 0.75).text, "PM");
  EXPECT_EQ(layout(Code({19}).lstr(), 0.75).text, "pm");
  EXPECT_EQ(layout(Code({18}).lstr(), 0.25).text, "a");
  EXPECT_EQ(layout(Code({36}).lstr(), 0.25).text, "A");
}

// Whole pictures as the converter writes them (one keyword per token, or per
// letter of a run that does not end the picture) read back as meant.
TEST_F(CustFmt, ConvertedPicturesReadBack) {
  auto K = [](std::initializer_list<int> ks) {
    std::string r;
    for (int k : ks) r += k < 0 ? std::string(1, static_cast<char>(-k)) : t_table[k];
    return r;
  };
  const int colon = -':', slash = -'/', dash = -'-', blank = -' ';
  struct Case {
    const char *picture;
    std::string text;
    Code codes;
  } cases[] = {
      {"h:mm", K({6, colon, 5}), {31, 42, 5}},
      {"hh:mm:ss", K({6, 6, colon, 4, 4, colon, 3}), {32, 42, 5, 42, 3}},
      {"h:m:s a/p", K({6, colon, 4, colon, 2, blank, 18}), {6, 42, 4, 42, 2, 44, 18}},
      {"h:mm AM/PM", K({6, colon, 4, 4, blank, 37}), {6, 42, 5, 44, 37}},
      {"hh:mm am/pm", K({6, 6, colon, 4, 4, blank, 19}), {7, 42, 5, 44, 19}},
      {"mm:ss", K({14, 14, colon, 3}), {15, 42, 3}},
      {"d-mmm-yy", K({8, dash, 14, 14, 14, dash, 12}), Code({8, 1, '-', 16, 1, '-', 12})},
      {"mmm", K({16}), {16}},
      {"m/d/yy h:mm", K({14, slash, 8, slash, -'y', -'y', blank, 6, colon, 5}),
       {14, 43, 8, 43, 12, 44, 31, 42, 5}},
      {"dd/mm/yyyy hh:mm",
       K({8, 8, slash, 14, 14, slash, -'y', -'y', -'y', -'y', blank, 6, 6, colon, 5}),
       {9, 43, 15, 43, 13, 44, 32, 42, 5}},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.text);
    ASSERT_EQ(p.pos, -1) << c.picture << " as " << c.text;
    EXPECT_EQ(p.code(), std::string(c.codes.b.begin(), c.codes.b.end()))
        << c.picture << " as " << c.text;
    // And back: the same code, and the same text where no literal needs
    // its escape.
    std::string back = unparse(p.buf);
    EXPECT_EQ(parse(back).code(), p.code()) << c.picture;
    if (!std::strchr(c.picture, '-')) {
      EXPECT_EQ(back, c.picture);
    }
  }
}

// Every hour code is written back as a keyword that reads as the hour, also
// when its own keyword is empty.
TEST_F(CustFmt, HourCodesUnparse) {
  for (int k : {6, 7, 31, 32}) {
    Code c = {k, 42, 5, 44, 37};
    std::string text = unparse(c.lstr());
    Parsed p = parse(text);
    ASSERT_EQ(p.pos, -1) << k << " " << text;
    EXPECT_EQ(static_cast<int>(p.buf[1]), k == 6 || k == 31 ? 6 : 7) << k << " " << text;
  }
  EXPECT_EQ(unparse(Code({31, 42, 5}).lstr()), "h:mm");
  EXPECT_EQ(unparse(Code({7, 42, 5, 44, 37}).lstr()), "hh:mm AM/PM");
  // An installation may leave one keyword of a pair empty: the field is
  // written with the other one.
  static char empty[] = "";
  for (int k : {6, 7, 31, 32, 4, 5}) {
    char *saved = t_table[k];
    t_table[k] = empty;
    Code c = {k < 6 ? 31 : k, 42, k < 6 ? k : 5};
    std::string text = unparse(c.lstr());
    t_table[k] = saved;
    EXPECT_EQ(text, k == 7 || k == 32 ? "hh:mm" : k == 4 ? "h:m" : "h:mm") << k;
  }
}

TEST_F(CustFmt, LayoutExamples) {
  const Code paren = Code(MASK).add({24, 1, '('}).add({27, 30, 27, 27, 28, 29, 28, 28}).add(
      {1, ')'});
  const Code general = {23};
  const Code sci = {28, 29, 28, 28, 21, 28, 28};
  struct Case {
    const char *what;
    Code code;
    double v;
    const char *want;
    s16 result;  // -1: not checked
  } cases[] = {
      {"mask", MASK, 1234.5, "1,234.50", 1},
      {"mask", MASK, -1234.5, "-1,234.50", 3},
      {"mask", MASK, 0, "0.00", 1},
      {"mask", MASK, 0.05, "0.05", 1},
      {"mask", MASK, 0.5, "0.50", 1},
      {"mask", MASK, 1234567.891, "1,234,567.89", 1},
      {"mask", MASK, 1e20, "100,000,000,000,000,000,000.00", 1},
      {"mask", MASK, 999.999, "1,000.00", 1},
      {"negative section", paren, -1234.5, "(1,234.50)", 3},
      {"negative section", paren, 1234.5, "1,234.50", 1},
      {"general", general, 1234.5, "1234.5", 9},
      {"general", general, 0.000123, "0.000123", 9},
      {"general", general, 123456789012, "123456789012", 9},
      {"general", general, -0.5, "-0.5", 11},
      {"general", general, 0, "0", 9},
      {"general", general, 1e20, "1e+20", 9},
      {"general", general, 1e-20, "1e-20", 9},
      {"general", general, INF, "1.79769313486231e+308", 9},
      {"general", general, 1200, "1200", 9},
      {"scientific", sci, 12345, "1.23E+04", 1},
      {"scientific", sci, 0.00012345, "1.23E-04", 1},
      {"scientific", sci, 0, "0.00E+00", 1},
      {"scientific", sci, 1e123, "1.00E+123", 1},
      {"scientific", sci, 1.235e11, "1.24E+11", 1},
      {"scientific", {28, 28, 29, 28, 28, 21, 28, 28}, 12345, "12.35E+03", 1},
      {"scientific", {28, 29, 28, 27, 35, 28}, 0.00125, "1.25e-3", 1},
      {"scientific", {28, 29, 28, 27, 34, 28}, 1.2, "1.2E0", 1},
      {"percent", {28, 29, 28, 26}, 0.125, "12.5%", 1},
      {"thousands", {28, 30}, 1234567, "1235", 1},
      {"thousands", {28, 30, 30}, 1234567, "1", 1},
      {"placeholders", {28, 28, 28, 28}, 12, "0012", 1},
      {"placeholders", {28, 1, '-', 28}, 12345, "1234-5", 1},
      {"placeholders", {27, 27, 29, 28}, 0.5, "0.5", 1},
      {"placeholders", {29, 28, 28}, 12.5, "12.50", 1},
      {"placeholders", {29, 28, 28}, 0.5, ".50", 1},
      {"keywords", Code({38, 27, 30, 27, 27, 28}).add({44, 1, 'k', 1, 'g'}), 1500,
       "$1,500 kg", 1},
      {"quoted", Code({28, 20}).add(" units\""), 3, "3 units", 1},
  };
  for (Case &c : cases) {
    Out o = layout(c.code.lstr(), c.v);
    EXPECT_EQ(o.text, c.want) << c.what << " " << c.v;
    if (c.result >= 0) {
      EXPECT_EQ(o.result, c.result) << c.what << " " << c.v;
    }
  }
}

TEST_F(CustFmt, SectionsAndTexts) {
  // 28; (1 "-") 28; 20 zero; 25
  const Code four = Code({28, 24, 1, '-', 28, 24, 20}).add("zero\"").add({24, 25});
  EXPECT_EQ(layout(four.lstr(), 0).text, "zero");
  EXPECT_EQ(layout(four.lstr(), 5).text, "5");
  Out neg = layout(four.lstr(), -5);
  EXPECT_EQ(neg.text, "-5");  // the section's own minus, no second one
  EXPECT_EQ(neg.result, 3);
  EXPECT_EQ(layout_text(four.lstr(), "abc").text, "abc");

  const Code last = Code({28, 24, 20}).add("t:\"").add({25});
  Out t = layout_text(last.lstr(), "abc");
  EXPECT_EQ(t.text, "t:abc");
  EXPECT_EQ(t.result, 1);
  EXPECT_EQ(layout(last.lstr(), 2.5).text, "3");
  // A text placeholder in a number's section acts as General.
  EXPECT_EQ(layout(Code({25}).lstr(), 2.5).text, "2.5");

  // No text section: the text comes back unchanged with result 0.
  Out plain = layout_text(MASK.lstr(), "hello");
  EXPECT_EQ(plain.text, "hello");
  EXPECT_EQ(plain.result, 0);

  // Zero with two sections and no text placeholder uses the first.
  const Code two = {28, 29, 28, 24, 1, '<', 28, 1, '>'};
  EXPECT_EQ(layout(two.lstr(), 0).text, "0.0");
  EXPECT_EQ(layout(two.lstr(), -2).text, "<2>");
  // Zero with two sections, no text placeholder: the third.
  const Code three = {28, 24, 28, 24, 20, 'n', 'i', 'l', '"'};
  EXPECT_EQ(layout(three.lstr(), 0).text, "nil");
}

TEST_F(CustFmt, DatesAndTimes) {
  const double newyear = 35065.75;  // Monday 1 January 1996, 18:00
  struct Case {
    Code code;
    double v;
    const char *want;
    s16 result = 0;
  } cases[] = {
      {{9, 43, 15, 43, 13}, newyear, "01/01/1996"},
      {{8, 1, '.', 14, 1, '.', 12}, newyear, "1.1.96"},
      {{11, 30, 44, 17, 44, 8}, newyear, "Monday, January 1"},
      {{10, 44, 16}, newyear, "Mon Jan"},
      {{31, 42, 5}, newyear, "18:00"},
      {{6, 42, 5, 44, 37}, newyear, "6:00 PM"},
      {{7, 42, 5, 19}, 0.25, "06:00am"},
      {{6, 44, 36}, 0, "12 A"},
      {{6, 44, 18}, 0.5, "12 p"},
      {{32, 42, 5, 42, 3}, 0.999999999, "00:00:00"},
      {{2}, 5.0 / 86400, "5"},
      {{37}, 0.75, "PM", 1},  // am/pm alone is no time field
      {{13}, -657434, "0100"},
      {{11}, -1, "Friday"},  // 29 December 1899
      {{11}, 0, "Saturday"},
      {{11}, 1, "Sunday"},
      {{9, 29, 15}, newyear, "01.01"},
  };
  for (Case &c : cases) {
    Out o = layout(c.code.lstr(), c.v);
    EXPECT_EQ(o.text, c.want) << c.v;
    EXPECT_EQ(o.result, c.result) << c.want;
  }
  // A negative date section has no minus sign and result 0.
  EXPECT_EQ(layout(Code({13}).lstr(), -1).result, 0);
}

TEST_F(CustFmt, FillCharacters) {
  const Code c = Code({33, '*'}).add({27, 30, 27, 27, 28, 33, '-'});
  Out o = layout(c.lstr(), 1234567);
  EXPECT_EQ(o.text, "1,234,567");
  EXPECT_EQ(o.result, 5);
  ASSERT_EQ(custom_format_nr_chars, 2);
  EXPECT_EQ(custom_format_fill_char[0], '*');
  EXPECT_EQ(custom_format_fill_pos[0], 1);
  EXPECT_EQ(custom_format_fill_char[1], '-');
  EXPECT_EQ(custom_format_fill_pos[1], 10);  // moved behind both separators
  // At most ten are recorded; every call clears the record.
  Code many = {28};
  for (int i = 0; i < 12; i++) many.add({33, 'a' + i});
  o = layout(many.lstr(), 1);
  EXPECT_EQ(custom_format_nr_chars, 10);
  EXPECT_EQ(custom_format_fill_char[9], 'j');
  layout(MASK.lstr(), 1);
  EXPECT_EQ(custom_format_nr_chars, 0);
}

// Grouping counts the digits of the number, not digits of text before it.
TEST_F(CustFmt, GroupingIgnoresDigitsOfLiteralsBefore) {
  const Code c = Code({20}).add("Q1 \"").add({27, 30, 27, 27, 28});
  EXPECT_EQ(layout(c.lstr(), 123).text, "Q1 123");
  EXPECT_EQ(layout(c.lstr(), 1234).text, "Q1 1,234");
  EXPECT_EQ(layout(c.lstr(), -1234).text, "-Q1 1,234");
}

// The General form shows fourteen decimal places (digits beyond them are
// cut), except that a value whose first digit lies beyond them keeps its
// digits instead of showing as 0.
TEST_F(CustFmt, GeneralKeepsSmallDigits) {
  EXPECT_EQ(layout(Code({23}).lstr(), 1e-15).text, "0.000000000000001");
  EXPECT_EQ(layout(Code({23}).lstr(), 1.5e-15).text, "0.0000000000000015");
  EXPECT_EQ(layout(Code({23}).lstr(), -2.5e-16).text, "-0.00000000000000025");
  EXPECT_EQ(layout(Code({23}).lstr(), 1.5e-14).text, "0.00000000000001");
  EXPECT_EQ(layout(Code({23}).lstr(), 1.234567891e-5).text, "0.00001234567891");
  EXPECT_EQ(layout(Code({23}).lstr(), 2.0 / 3 * 1e-5).text, "0.00000666666666");
}

TEST_F(CustFmt, OutputIsCutAt254) {
  // An infinite value in a plain mask writes digits up to the limit.
  Out o = layout(MASK.lstr(), INF);
  EXPECT_EQ(o.text.size(), 254u);
  EXPECT_EQ(o.text.substr(0, 6), "17,976");
  o = layout(Code({28}).lstr(), -INF);
  EXPECT_EQ(o.text.size(), 254u);
  EXPECT_EQ(o.text.substr(0, 5), "-1797");
  // Long texts and quoted parts stop at the limit too.
  std::string t(255, 'x');
  EXPECT_EQ(layout_text(Code({25, 25}).lstr(), t).text, std::string(254, 'x'));
  EXPECT_EQ(layout_text(MASK.lstr(), t).text, std::string(254, 'x'));
}

TEST_F(CustFmt, ParseExamples) {
  struct Case {
    const char *pattern;
    std::string code;
  } cases[] = {
      {"#,##0.00", codes("\x1B\x1E\x1B\x1B\x1C\x1D\x1C\x1C")},
      {"0.0.0", codes("\x1C\x1D\x1C\x01.\x1C")},  // a second point is literal
      {"d.m", codes("\x08\x01.\x0E")},             // so is one after a date
      {"h-m", codes("\x1F\x01-\x04")},             // month read as minutes
      {"h-m AM/PM", codes("\x06\x01-\x04\x2C\x25")},
      {"h-m Am/Pm", codes("\x06\x01-\x04\x2C\x13")},
      {"h-m-m", codes("\x1F\x01-\x04\x01-\x0E")},  // only the first is minutes
      {"mm:ss", codes("\x0F\x2A\x03")},
      {"h:mm:ss", codes("\x1F\x2A\x05\x2A\x03")},
      {"mm/dd/yy", codes("\x0F\x2B\x09\x2B\x0C")},
      {"m", codes("\x0E")},                        // alone, the month
      {"H:MM", codes("\x1F\x2A\x05")},
      {"h mm:ss mm", codes("\x1F\x2C\x05\x2A\x03\x2C\x0F")},  // one minute per hour
      {"h AM/PM m", codes("\x06\x2C\x25\x2C\x0E")},  // the hour took its am/pm
      {"h d m", codes("\x1F\x2C\x08\x2C\x04")},  // the hour still waits
      {"h;m", codes("\x1F\x18\x0E")},             // each section on its own
      {"[h]:mm:ss", codes("\x01[\x1F\x01]\x2A\x05\x2A\x03")},
      {"hh:mm am/pm", codes("\x07\x2A\x05\x2C\x13")},
      {"hh:mm A/P", codes("\x07\x2A\x05\x2C\x24")},
      {"hh:mm a/p", codes("\x07\x2A\x05\x2C\x12")},
      {"GENERAL", codes("\x17")},
      {"0e+0", codes("\x1C\x16\x1C")},
      {"0E+0", codes("\x1C\x15\x1C")},
      {"\"a;b\"@", codes("\x14" "a;b\"\x19")},
      {"*-0\\x", codes("\x21-\x1C\x01x")},
      {"_0", codes("\x01_\x1C")},  // keyword 0 is an ordinary character
      {"$0", codes("\x26\x1C")},
      {"0;;", codes("\x1C\x18\x18")},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.pattern);
    EXPECT_EQ(p.pos, -1) << c.pattern;
    EXPECT_EQ(p.code(), c.code) << c.pattern;
  }
}

TEST_F(CustFmt, ParseRefusals) {
  struct Case {
    const char *pattern;
    s16 pos;
  } cases[] = {
      {"0\"abc", 2},       // quote never closed
      {"@0", 2},           // digit placeholder after a text placeholder
      {"0;0;0;x;", 8},     // a fourth separator
      {"0;0;0;0", 7},      // digit placeholders in the text section
      {"@;0", 2},          // a section after a text placeholder
      {"0\\", 2},          // escape as the last character
      {"0*", 2},           // fill as the last character
      {"0d", 2},           // date field after a digit placeholder
      {"d0", 2},           // digit placeholder after a date field
      {"General0", 8},     // digit placeholder after General
      {"0General", 2},     // General after a digit placeholder
      {".General", 2},     // General after a decimal point
      {"dGeneral", 2},     // General after a date field
      {"GeneralGeneral", 8},
      {"@.", 2},           // decimal point in a text section
      {"@%", 2},           // percent in a text section
      {"@AM/PM", 2},       // am/pm in a text section
      {"d@", 2},           // text placeholder after a date
      {"0@", 2},           // text placeholder after a digit placeholder
      {"E+0", 1},          // exponent with no digit placeholder before
      {"0E+0E+0", 5},      // a second exponent
      {"e+", 1},           // exact-case keyword, no digit placeholder before
      {"dE+", 1 + 1},      // exponent in a date section (no digit either)
      {"GeneralE+", 8},
      {"@d", 2},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.pattern);
    EXPECT_EQ(p.pos, c.pos) << c.pattern;
    // The buffer keeps the pattern.
    EXPECT_EQ(std::string(p.buf.begin() + 1, p.buf.begin() + 1 + p.buf[0]), c.pattern);
  }
}

TEST_F(CustFmt, OverlongCodeIsRefusedWithItsPosition) {
  // Each bare "-" takes two code bytes: 127 fit in 254, 128 do not.
  Parsed ok = parse(std::string(127, '-'));
  EXPECT_EQ(ok.pos, -1);
  EXPECT_EQ(ok.buf[0], 254);
  Parsed no = parse(std::string(128, '-'));
  EXPECT_EQ(no.pos, 128);
  EXPECT_EQ(no.buf[0], 128);
  EXPECT_EQ(std::string(no.buf.begin() + 1, no.buf.begin() + 129), std::string(128, '-'));
  // A literal that would pass 255: "00" then 127 "-" needs 256 bytes.
  Parsed odd = parse("00" + std::string(127, '-'));
  EXPECT_EQ(odd.pos, 129);
  EXPECT_EQ(parse("0" + std::string(127, '-')).buf[0], 255);
  // A long quote fits exactly: 1 + 253 + 1 bytes.
  Parsed q = parse("\"" + std::string(253, 'q') + "\"");
  EXPECT_EQ(q.pos, -1);
  EXPECT_EQ(q.buf[0], 255);
  // 255 code bytes from keywords.
  Parsed z = parse(std::string(255, '0'));
  EXPECT_EQ(z.pos, -1);
  EXPECT_EQ(z.buf[0], 255);
}

TEST_F(CustFmt, UnparseGivesThePatternBack) {
  const char *patterns[] = {
      "#,##0.00",       "0.00E+00",         "0.0#e-00",          "0%",
      "General",        "0;(0);\"zero\";@", "dd/mm/yyyy",        "h:mm:ss AM/PM",
      "mmmm d, yyyy",   "mm/dd/yy",            "\\-0",              "*-0",
      "$#,##0.00;($#,##0.00)", "0.00 \"kg\"",  "ddd yy",        "hh:mm a/p",
      "h:mm A/P",       "dddd",             "0.0e+0",            "@",
      "0,",             "#,##0,,",          "\xA3" "0.00",      "h:mm",
      "0;\\-0;;@",        "",                 "\"\"0",           "m",
      "h:mm:ss",        "hh:mm",            "mm:ss",             "h AM/PM m",
      "yyyy/mm/dd hh:mm:ss",
  };
  for (const char *p : patterns) {
    Parsed c = parse(p);
    ASSERT_EQ(c.pos, -1) << p;
    EXPECT_EQ(unparse(c.buf), p);
  }
}

TEST_F(CustFmt, UnparseEscapesLiteralsAndUsesCurrentSeparators) {
  EXPECT_EQ(unparse(Code({1, '-'}).lstr()), "\\-");
  Parsed bare = parse("0-0");
  EXPECT_EQ(unparse(bare.buf), "0\\-0");
  EXPECT_EQ(unparse(Code({33, '.'}).lstr()), "*.");

  Parsed p = parse("#,##0.00");
  decimal_separator = ',';
  thousands_separator = '.';
  EXPECT_EQ(unparse(p.buf), "#.##0,00");
  // The stored code lays out with the new separators too.
  EXPECT_EQ(layout(p.buf, 1234.5).text, "1.234,50");
  // And the new ones are what the parser recognises.
  Parsed q = parse("0,0");
  EXPECT_EQ(q.code(), codes("\x1C\x1D\x1C"));
}

// Whatever the pattern, parse, unparse and parse again give the same code.
TEST_F(CustFmt, ReparseIsStable) {
  const char *pieces[] = {"0", "#", ".", ",", ";", "@", "%", "E+", "e-", "d", "dd",
                          "ddd", "m", "mm", "mmm", "h", "hh", "n", "s", "ss", "yy",
                          "yyyy", "AM/PM", "a/p", "General", "\"q\"", "\\x", "*-",
                          "-", "x", " ", ":", "/", "$", "(", ")", "_", "\"\""};
  std::mt19937 rng(99);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> len(1, 12);
  int valid = 0;
  for (int n = 0; n < 5000; n++) {
    std::string pat;
    for (int i = len(rng); i > 0; i--) pat += pieces[pick(rng)];
    if (pat.size() > 255) continue;
    Parsed a = parse(pat);
    if (a.pos != -1) {
      EXPECT_GE(a.pos, 1);
      EXPECT_LE(a.pos, static_cast<s16>(pat.size()));
      continue;
    }
    valid++;
    std::string text = unparse(a.buf);
    Parsed b = parse(text);
    ASSERT_EQ(b.pos, -1) << pat << " -> " << text;
    EXPECT_EQ(b.code(), a.code()) << pat << " -> " << text;
    // Layout of any value stays in bounds.
    layout(a.buf, -1234.5678);
    layout(a.buf, 0);
    layout_text(a.buf, "txt");
  }
  EXPECT_GT(valid, 1000);
}

// Damaged codes (from files) never read or write out of bounds.
TEST_F(CustFmt, DamagedCodesAreSafe) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255), len(0, 255);
  const double values[] = {0, 1.5, -1234.5, INF, -INF, std::nan(""), 1e300, 35065.5};
  for (int n = 0; n < 3000; n++) {
    std::vector<uchar> code(LSTR_BUF, 0);
    code[0] = static_cast<uchar>(len(rng));
    for (int i = 1; i <= code[0]; i++)
      code[i] = static_cast<uchar>(n % 2 ? byte(rng) : byte(rng) % 48);
    for (double v : values) layout(code, v);
    layout_text(code, "some text");
    uchar out[LSTR_BUF];
    custom_unparse(code.data(), out);
  }
}

TEST_F(CustFmt, WordIn) {
  const uchar text[] = "ab mmm";
  const uchar *last = text + 5;
  EXPECT_TRUE(word_in(text + 3, "MMM", last, false));
  EXPECT_FALSE(word_in(text + 3, "MMM", last, true));
  EXPECT_TRUE(word_in(text + 3, "mmm", last, true));
  EXPECT_FALSE(word_in(text + 4, "mmm", last, false));  // runs past the end
  EXPECT_TRUE(word_in(text + 5, "m", last, true));
  EXPECT_FALSE(word_in(text, "", last, false));
}

TEST_F(CustFmt, KeywordsLoadAgainAfterRunningOutOfMemory) {
  custom_reset();
  vxfailalloc(5);
  EXPECT_EQ(load_custom(), 0);
  vxfailalloc(-1);
  EXPECT_FALSE(custis_loaded);
  reset_errors();
  // The next use loads the whole table.
  Parsed p = parse("0.00");
  EXPECT_EQ(p.code(), codes("\x1C\x1D\x1C\x1C"));
  EXPECT_TRUE(custis_loaded);
}

// Kind 14 of the number formatter hands the value to the custom layout.
TEST_F(CustFmt, NformatKind14) {
  Parsed p = parse("#,##0.0;(#,##0.0)");
  double v = -1234.56;
  uchar out[LSTR_BUF];
  EXPECT_EQ(nformat(&v, out, 0x00E0, p.buf.data()), 3);
  EXPECT_EQ(S(out), "(1,234.6)");
}
