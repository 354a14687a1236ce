// Dates and times: serials, parsers, masks, clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "lib/dates.h"
#include "lib/ustr.h"

namespace {

// Length-prefixed copies of C strings that live as long as the test.
struct lstrs {
  // Callers keep the returned pointers, which point into the inner vectors' heap blocks. When the
  // outer vector grows it moves the inner ones, and their blocks stay where they are, so earlier
  // pointers remain valid until this object is destroyed.
  std::vector<std::vector<uchar>> store;
  // The buffer holds a length byte, the text and a closing zero, hence n + 2. The length goes into
  // one byte, so a text may have at most 255 characters; the longest one passed in these tests has
  // 250.
  lstr operator()(const char *s) {
    size_t n = std::strlen(s);
    std::vector<uchar> v(n + 2, 0);
    v[0] = static_cast<uchar>(n);
    std::memcpy(v.data() + 1, s, n);
    store.push_back(std::move(v));
    return store.back().data();
  }
};

// The length byte, not a terminator, decides how much is copied, so a zero byte inside the text
// would be kept.
std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// The word lists, filled as the installation's texts 200-204 fill them.
class Dates : public ::testing::Test {
 protected:
  lstrs L;
  void SetUp() override {
    dates_reset();
    // Entry 0 is a filler, so that a month's number is its index: monthname[4] is April. The day
    // names start at 0 with Sunday, the same numbering that weekday() gives.
    static const char *const months[13] = {
        "-",    "January", "February", "March",     "April",   "May",     "June",
        "July", "August",  "September", "October", "November", "December"};
    static const char *const days[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    // The words are stored by position, so the order here has to match that of dtmasks. A keyword
    // that begins with another one stands before it: YYYY before YY before Y, HH12 before HH,
    // MONTH before MON before M.
    static const char *const keys[NDTMASKS] = {"DD", "MM",   "YYYY", "YY", "MONTH", "MON",
                                               "DAY", "DY",  "HH12", "HH", "MI",    "SS",
                                               "HS", "AM",   "D",    "M",  "Y"};
    for (int i = 0; i < 13; i++) monthname[i] = L(months[i]);
    for (int i = 0; i < 7; i++) dayname[i] = L(days[i]);
    for (int i = 0; i < NDTMASKS; i++) dtmasks[i] = L(keys[i]);
    amstring = L("AM");
    pmstring = L("PM");
  }
  // The word lists are globals and outlive the fixture, while the buffers they point to belong to
  // L and die with it. The pointers are cleared here so that no later test reads freed memory.
  void TearDown() override {
    for (auto &p : monthname) p = nullptr;
    for (auto &p : dayname) p = nullptr;
    for (auto &p : dtmasks) p = nullptr;
    amstring = pmstring = nullptr;
    dates_reset();
  }
  // The date functions take their input from the globals yr, mo and dy. Nothing is checked or
  // adjusted here, so a test can also set a two-digit year such as 95.
  void setdate(int y, int m, int d) {
    yr = static_cast<s16>(y);
    mo = static_cast<s16>(m);
    dy = static_cast<s16>(d);
  }
  void settime(int h, int m, int s, int c) {
    hr = static_cast<s16>(h);
    mn = static_cast<s16>(m);
    sc = static_cast<s16>(s);
    hn = static_cast<s16>(c);
  }
  // Expands a mask with whatever date and time the globals hold at the moment, so setdate and
  // settime come first. The returned length must agree with the length byte of the result.
  std::string fmt(const char *mask) {
    uchar out[LSTR_BUF];
    u16 n = dtformat(out, L(mask));
    EXPECT_EQ(n, out[0]);
    return str(out);
  }
};

// The serial is passed by value, so days_to_mmddyy works on a copy and the caller's number is
// untouched. The results arrive through yr, mo and dy, which this call overwrites.
void split(double serial, int &y, int &m, int &d) {
  days_to_mmddyy(&serial);
  y = yr;
  m = mo;
  d = dy;
}

}  // namespace

// Every serial of the valid range against Python's proleptic Gregorian
// calendar (day 0 = 1899-12-30), in both directions, with the weekday.
TEST(DateSerials, WholeRangeAgainstPython) {
  // The script sits in double quotes for the shell: the plain \n ends its lines, while \\n reaches
  // Python as an escape inside its string. range() leaves out its end, so the last serial is
  // 401768. Python counts Monday as 0; (weekday + 1) % 7 turns that into Sunday 0, Monday 1,
  // Saturday 6.
  const char *cmd =
      "python3 -c \""
      "import datetime\n"
      "base = datetime.date(1899, 12, 30)\n"
      "import sys\n"
      "out = sys.stdout\n"
      "for s in range(-657434, 401769):\n"
      "    d = base + datetime.timedelta(days=s)\n"
      "    out.write('%d %d %d %d\\n' % (d.year, d.month, d.day, (d.weekday() + 1) % 7))\n"
      "\"";
  FILE *f = popen(cmd, "r");
  // popen fails only if the shell cannot be started. A missing python3 gives a valid stream
  // without lines, which the exit status and the line count after the loop reveal.
  ASSERT_NE(f, nullptr);
  // Counts along with the lines read, starting at the same day as the script's range, so a line
  // needs no serial of its own.
  s32 serial = DATE_MIN;
  int y, m, d, w, bad = 0;
  while (std::fscanf(f, "%d %d %d %d", &y, &m, &d, &w) == 4) {
    int gy, gm, gd;
    split(serial, gy, gm, gd);
    // bad++ is reached only on a mismatch, so bad counts the failures of all three checks while no
    // more than ten are printed. Without the limit, one systematic error would print over a
    // million messages.
    if ((gy != y || gm != m || gd != d) && bad++ < 10)
      ADD_FAILURE() << "serial " << serial << ": " << gy << "-" << gm << "-" << gd << ", want "
                    << y << "-" << m << "-" << d;
    // The parts are set from Python's values, not left as split made them, so the way back is
    // tested independently of the way there. The range starts at year 100, which keeps datetodays
    // from treating a year as two digits.
    yr = static_cast<s16>(y), mo = static_cast<s16>(m), dy = static_cast<s16>(d);
    ASSERT_EQ(dateok(), 1) << y << "-" << m << "-" << d;
    s32 back = datetodays();
    if (back != serial && bad++ < 10) ADD_FAILURE() << y << "-" << m << "-" << d << " -> " << back;
    if (weekday(serial) != w && bad++ < 10)
      ADD_FAILURE() << "weekday of " << serial << ": " << weekday(serial) << ", want " << w;
    serial++;
  }
  EXPECT_EQ(pclose(f), 0);
  EXPECT_EQ(serial, DATE_MAX + 1) << "python3 gave too few lines";
  EXPECT_EQ(bad, 0);
}

TEST(DateSerials, BoundariesAndFractions) {
  // Half a hundredth of a second decides the day near midnight: 0.00000005 of a day is 0.00432 s
  // and rounds up to day 2, while 0.0000001 is 0.00864 s and stays on day 1. Serials outside the
  // range give the nearest limit, and NaN gives the lower one.
  struct Case {
    double serial;
    int y, m, d;
  } cases[] = {
      {2, 1900, 1, 1},
      {1, 1899, 12, 31},
      {0, 1899, 12, 30},
      {-1, 1899, 12, 29},
      {-0.5, 1899, 12, 29},  // a negative fraction belongs to the earlier day
      {60, 1900, 2, 28},
      {61, 1900, 3, 1},  // 1900 is not a leap year
      {2 - 0.00000005, 1900, 1, 1},
      {2 - 0.0000001, 1899, 12, 31},
      {36526, 2000, 1, 1},
      {36585, 2000, 2, 29},
      {DATE_MIN, 100, 1, 1},
      {DATE_MIN - 1, 100, 1, 1},
      {-1e9, 100, 1, 1},
      {DATE_MAX, 2999, 12, 31},
      {DATE_MAX + 0.75, 2999, 12, 31},
      {DATE_MAX + 1, 2999, 12, 31},
      {1e300, 2999, 12, 31},
      {std::nan(""), 100, 1, 1},
  };
  for (const auto &c : cases) {
    int y, m, d;
    split(c.serial, y, m, d);
    // Packing year, month and day into one number, 19000101 for 1 January 1900, lets a single
    // check compare all three.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
  }
}

TEST(DateSerials, TwoDigitYearsAndValidity) {
  // datetodays reads a year of 99 or less as an offset from 1900 and writes the result back to yr.
  // A caller that needs the short year afterwards has to save it first.
  yr = 95, mo = 4, dy = 3;
  s32 s = datetodays();
  EXPECT_EQ(yr, 1995);  // adjusted in place
  EXPECT_EQ(s, 34792);
  yr = -1950, mo = 1, dy = 1;  // still 99 or less after +1900: year 100
  EXPECT_EQ(datetodays(), DATE_MIN);
  EXPECT_EQ(yr, 100);

  // Year 0 is valid because it is a two-digit form of 1900, whereas -1 and 3000 are outside the
  // range. A century year has a leap day only if 400 divides it: 2000 has one, 1900 and 2100 do
  // not.
  struct Case {
    int y, m, d, ok;
  } cases[] = {
      {1900, 2, 29, 0}, {2000, 2, 29, 1}, {1996, 2, 29, 1}, {2100, 2, 29, 0},
      {1995, 4, 31, 0}, {1995, 12, 31, 1}, {1995, 13, 1, 0}, {1995, 0, 1, 0},
      {1995, 1, 0, 0},  {0, 1, 1, 1},      {2999, 12, 31, 1}, {3000, 1, 1, 0},
      {-1, 1, 1, 0},
  };
  for (const auto &c : cases) {
    yr = static_cast<s16>(c.y), mo = static_cast<s16>(c.m), dy = static_cast<s16>(c.d);
    EXPECT_EQ(dateok(), c.ok) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_EQ(leapyear(2000), 1);
  EXPECT_EQ(leapyear(1900), 0);
  EXPECT_EQ(leapyear(2004), 1);
  EXPECT_EQ(leapyear(2001), 0);
}

TEST_F(Dates, NumericDatesInEachOrder) {
  // The order is the value for d_format: 0 reads month, day, year; 1 reads day, month, year; 2
  // reads year, month, day. The wrapping cases are chosen to hit valid numbers: 67435 - 65536 is
  // 1899 and 65537 - 65536 is 1.
  struct Case {
    int order;
    const char *text;
    int ok, y = 0, m = 0, d = 0;
  } cases[] = {
      {0, "3/4/95", 1, 1995, 3, 4},
      {1, "3/4/95", 1, 1995, 4, 3},
      {2, "95-4-3", 1, 1995, 4, 3},
      {2, "2000/2/29", 1, 2000, 2, 29},
      {0, "12.31.1999", 1, 1999, 12, 31},
      {0, "1-2.3", 1, 1903, 1, 2},  // any of the three separators
      {0, "1/1/0", 1, 1900, 1, 1},
      {1, "31/12/2999", 1, 2999, 12, 31},
      {0, "2/29/1900", 0},
      {0, "13/1/95", 0},
      {1, "3/13/95", 0},
      {0, "3/4/95 ", 0},  // nothing may follow
      {0, " 3/4/95", 0},  // nor precede
      {0, "3/4", 0},
      {0, "3//4/95", 0},
      {0, "3/4/95/1", 0},
      {0, "3 4 95", 0},
      {0, "0/0/0", 0},
      {0, "", 0},
      {0, "1/1/3000", 0},
      // Numbers past 16 bits must not wrap into a valid date.
      {0, "1/1/67435", 0},
      {0, "65537/1/95", 0},
  };
  for (const auto &c : cases) {
    d_format = static_cast<s16>(c.order);
    int ok = date_to_mmddyy(L(c.text));
    EXPECT_EQ(ok, c.ok) << c.text << " order " << c.order;
    // The parts are compared only after an expected success; after a refusal the test demands
    // nothing of yr, mo and dy.
    if (ok && c.ok) {
      EXPECT_EQ(date_format, 4) << c.text;
      EXPECT_EQ(yr * 10000 + mo * 100 + dy, c.y * 10000 + c.m * 100 + c.d) << c.text;
    }
  }
}

// A date, a blank and a time: either form of each, split at whichever
// blank lets both parts read.
TEST_F(Dates, DateTimes) {
  // The times are written as hundredths of a second over the 8640000 in a day: 10:30:15:25 is
  // 37815 s and 25 hundredths, so 3781525. Since 0 marks a refusal, midnight of 12/30/1899, whose
  // serial really is 0, cannot be a case in this table.
  struct Case {
    const char *text;
    double serial;  // 0: not a date-time
  } cases[] = {
      {"12/31/2024 10:30", 45657 + 3780000 / 8640000.0},
      {"12/31/2024 10:30:15:25", 45657 + 3781525 / 8640000.0},
      {"12/31/2024 10:30 pm", 45657 + 8100000 / 8640000.0},
      {"31 Dec 2024 0:00", 45657},
      {"12/30/1899 12:00", 0.5},
      {"12/31/2024", 0},
      {"10:30", 0},
      {"12/31/2024 ", 0},
      {"12/31/2024 10:30 x", 0},
      {"12/31/2024  10:30", 0},
      {"2/30/2024 10:30", 0},
  };
  for (const auto &c : cases) {
    double v = -1;
    const int ok = adatetime_to_serial(L(c.text), &v);
    EXPECT_EQ(ok, c.serial != 0) << c.text;
    if (ok) EXPECT_EQ(v, c.serial) << c.text;
  }
}

// The edit bar's text of a date or time value reads back to the very
// double; values no such text holds give none.
TEST_F(Dates, EntryTextsReadBackWhole) {
  // With timeonly set, a value within day 0 gives the time alone, and a value of another day gets
  // its date as well, even at midnight. Going below zero, -1.25 is day -2 plus 0.75, hence
  // 12/28/1899 18:00. 0.1234567 is 1066665.888 hundredths of a second, which no text can state
  // exactly.
  struct Case {
    int order;
    double v;
    int timeonly;
    const char *text;
  } cases[] = {
      {0, 45657, 0, "12/31/2024"},
      {1, 45657, 0, "31/12/2024"},
      {2, 45657, 0, "2024/12/31"},
      {0, 45657, 1, "12/31/2024 0:00"},
      {0, 45657.5, 0, "12/31/2024 12:00"},
      {1, 3781500 / 8640000.0, 1, "10:30:15"},
      {1, 3781525 / 8640000.0, 1, "10:30:15:25"},
      {0, 3780000 / 8640000.0, 0, "12/30/1899 10:30"},
      {0, -1.25, 1, "12/28/1899 18:00"},
      {0, DATE_MIN, 0, "1/1/0100"},
      {0, DATE_MAX, 0, "12/31/2999"},
      {0, 1.5, 1, "12/31/1899 12:00"},
      {0, 0.1, 1, "2:24"},
      {0, 0.1234567, 1, ""},
      {0, DATE_MAX + 1.0, 0, ""},
      {0, 1e300, 0, ""},
  };
  for (const auto &c : cases) {
    d_format = s16(c.order);
    uchar out[LSTR_BUF + 1];
    const int ok = dtentrytext(out, c.v, c.timeonly);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out + 1), out[0]), c.text) << c.v;
    // A refusal must give both a result of 0 and an empty text, so the expected text also tells
    // the expected result.
    EXPECT_EQ(ok, c.text[0] != 0) << c.v;
  }
}

TEST_F(Dates, MonthNameDates) {
  // form is the expected date_format: 1 when day, month and year are all given, 3 when there is
  // just a month and a year, in which case the day becomes 1.
  struct Case {
    const char *text;
    int ok, y = 0, m = 0, d = 0, form = 0;
  } cases[] = {
      {"12 Jan 1995", 1, 1995, 1, 12, 1},
      {"January 12, 1995", 1, 1995, 1, 12, 1},
      {"jan 12 95", 1, 1995, 1, 12, 1},
      {"12-JAN-95", 1, 1995, 1, 12, 1},
      {"Jan 1995", 1, 1995, 1, 1, 3},
      {"December 2999", 1, 2999, 12, 1, 3},
      {"12 Jan", 1, 1912, 1, 1, 3},  // a lone number is the year
      {"12 Sept 1995", 1, 1995, 9, 12, 1},
      {"5 MAY 2000", 1, 2000, 5, 5, 1},
      {"29 feb 2000", 1, 2000, 2, 29, 1},
      {"Ja 12 1995", 0},    // two letters are too few
      {"Mayday 1995", 0},   // no letter may follow the month word
      {"12 Jan 1995 x", 0},
      {"12 Janx 1995", 0},
      {"29 feb 1900", 0},
      {"31 Apr 2000", 0},
      {"Jan", 0},           // no day, no year
      {"Hello world", 0},
      {"12 Foo 1995", 0},
      {"1 Jan 99999", 0},   // saturates instead of wrapping
  };
  for (const auto &c : cases) {
    int ok = date_to_mmddyy(L(c.text));
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok && c.ok) {
      EXPECT_EQ(yr * 10000 + mo * 100 + dy, c.y * 10000 + c.m * 100 + c.d) << c.text;
      EXPECT_EQ(date_format, c.form) << c.text;
    }
  }
}

TEST_F(Dates, SharedThreeLettersGoToTheLaterMonth) {
  // Both names start with the same three letters, so "jui" alone cannot tell them apart and month
  // 7 has to win. A fourth letter settles it either way: "juil" fits only July, and "JUIN" is
  // June's full name.
  monthname[6] = L("juin");
  monthname[7] = L("juillet");
  ASSERT_EQ(date_to_mmddyy(L("3 jui 2000")), 1);
  EXPECT_EQ(mo, 7);
  ASSERT_EQ(date_to_mmddyy(L("3 JUIN 2000")), 1);  // the whole earlier name
  EXPECT_EQ(mo, 6);
  ASSERT_EQ(date_to_mmddyy(L("3 juil 2000")), 1);
  EXPECT_EQ(mo, 7);
}

TEST_F(Dates, Times) {
  // form is the expected time_format: 0 and 1 have an am/pm mark, 2 and 3 do not, and the even
  // ones show seconds. With a mark, 12 am becomes hour 0 and 12 pm stays 12; an hour already past
  // 12, as in "13:00 pm", is kept.
  struct Case {
    const char *text;
    int ok, h = 0, m = 0, s = 0, c = 0, form = 0;
  } cases[] = {
      {"10:30", 1, 10, 30, 0, 0, 3},
      {"10:30:15", 1, 10, 30, 15, 0, 2},
      {"10:30:15:50", 1, 10, 30, 15, 50, 2},
      {"23:59:59:99", 1, 23, 59, 59, 99, 2},
      {"10:30 pm", 1, 22, 30, 0, 0, 1},
      {"10:30:15 PM", 1, 22, 30, 15, 0, 0},
      {"10:30pm", 1, 22, 30, 0, 0, 1},
      {"10:30 p", 1, 22, 30, 0, 0, 1},
      {"12:00 am", 1, 0, 0, 0, 0, 1},
      {"12:00 pm", 1, 12, 0, 0, 0, 1},
      {"13:00 pm", 1, 13, 0, 0, 0, 1},
      {"9:05 a", 1, 9, 5, 0, 0, 1},
      {"10:30 ", 1, 10, 30, 0, 0, 3},
      {"10", 0},
      {"10:", 0},
      {"10:x", 0},
      {" 10:30", 0},
      {"10:30  pm", 0},
      {"10:30 pmx", 0},
      {"10:30 xm", 0},
      {"10:30 px", 0},
      {"24:00", 0},
      {"10:60", 0},
      {"10:30:60", 0},
      {"1:2:3:4:5", 0},
      {"65548:00", 0},  // saturates instead of wrapping to 12:00
      {"", 0},
  };
  for (const auto &c : cases) {
    int ok = atime_to_hrmnschn(L(c.text));
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok && c.ok) {
      EXPECT_EQ(hr * 1000000 + mn * 10000 + sc * 100 + hn,
                c.h * 1000000 + c.m * 10000 + c.s * 100 + c.c)
          << c.text;
      EXPECT_EQ(time_format, c.form) << c.text;
    }
  }
}

TEST(TimeSplit, FractionsAndRounding) {
  // The whole days are ignored and the fraction is rounded to the nearest hundredth: 0.999999999
  // is 8639999.99 hundredths, which rounds to 8640000, a full day, and so shows as 0:00.
  struct Case {
    double v;
    int h, m, s, c;
  } cases[] = {
      {0.5, 12, 0, 0, 0},
      {0.999999999, 0, 0, 0, 0},  // rounds up to midnight
      {1.25, 6, 0, 0, 0},
      {0.75 + 1.0 / 8640000, 18, 0, 0, 1},
      {1.0 / 8640000 - 1e-12, 0, 0, 0, 1},  // just below a hundredth
      {34792.5, 12, 0, 0, 0},
  };
  for (const auto &c : cases) {
    double v = c.v;
    time_to_hms(&v);
    EXPECT_EQ(hr * 1000000 + mn * 10000 + sc * 100 + hn,
              c.h * 1000000 + c.m * 10000 + c.s * 100 + c.c)
        << c.v;
  }
  // A negative value is set to 0 in the caller's variable and gives midnight. It is not taken as a
  // time on an earlier day, so a caller with such a serial must separate the day first.
  double neg = -0.25;
  time_to_hms(&neg);
  EXPECT_EQ(neg, 0);
  EXPECT_EQ(hr + mn + sc + hn, 0);
}

TEST(TimeSplit, RoundTripEveryFewHundredths) {
  // The step of 97 shares no factor with 100 or 60, so the hundredths, seconds and minutes keep
  // falling into new combinations. For t = 3781525 the divisions would give 10 hours, 30 minutes,
  // 15 seconds and 25 hundredths.
  for (s32 t = 0; t < 8640000; t += 97) {
    hr = static_cast<s16>(t / 360000);
    mn = static_cast<s16>(t / 6000 % 60);
    sc = static_cast<s16>(t / 100 % 60);
    hn = static_cast<s16>(t % 100);
    ASSERT_EQ(timeok(), 1);
    // Adding a date costs the fraction some of its low bits, so the split must round; cutting off
    // could return t - 1.
    double v = timetoserial() + 40000;  // with a date part
    time_to_hms(&v);
    ASSERT_EQ(hr * 360000 + mn * 6000 + sc * 100 + hn, t);
  }
}

TEST_F(Dates, MaskKeywords) {
  setdate(1995, 4, 3);  // a Monday
  settime(13, 5, 9, 7);
  // Keywords match in either case, and text that is no keyword is copied. A backslash copies the
  // character after it as it stands, and a backslash at the very end is copied itself. D, M and Y
  // print without a leading zero, DD, MM and YY with one.
  struct Case {
    const char *mask, *want;
  } cases[] = {
      {"DD/MM/YYYY", "03/04/1995"},
      {"dd/mm/yy", "03/04/95"},
      {"D/M/Y", "3/4/95"},
      {"Month d, yyyy", "April 3, 1995"},
      {"MON", "Apr"},
      {"DAY DY", "Monday Mon"},
      {"HH12:MI:SS AM", "01:05:09 PM"},
      {"HH:MI:SS.HS", "13:05:09.07"},
      {"hh24", "1324"},  // no such keyword: HH, then 2 and 4 copied
      {"MMMM", "0404"},
      {"YYYYY", "199595"},  // the longest keyword first
      {"\\D\\D DD", "DD 03"},
      {"DD\\", "03\\"},
      {"\\\\", "\\"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(fmt(c.mask), c.want) << c.mask;
}

TEST_F(Dates, MaskNumbersAndHours) {
  setdate(2005, 11, 25);
  // On the twelve-hour clock, hours 0 and 12 both show as 12, and AM or PM tells them apart. Y is
  // the year modulo 100 without padding, so 2005 gives 5 and 2000 gives 0; YYYY is not padded
  // either, as year 100 below shows.
  settime(0, 0, 0, 0);
  EXPECT_EQ(fmt("D M Y YY"), "25 11 5 05");
  EXPECT_EQ(fmt("HH12 AM"), "12 AM");
  settime(12, 30, 0, 0);
  EXPECT_EQ(fmt("HH12 AM"), "12 PM");
  settime(11, 59, 0, 0);
  EXPECT_EQ(fmt("HH12 AM"), "11 AM");
  settime(23, 0, 0, 0);
  EXPECT_EQ(fmt("HH12 HH"), "11 23");
  setdate(100, 1, 5);
  EXPECT_EQ(fmt("YYYY YY Y D"), "100 00 0 5");
  setdate(2000, 1, 1);
  EXPECT_EQ(fmt("yy y"), "00 0");
}

TEST_F(Dates, NamesAreCapitalisedAndDaysBeforeDayZero) {
  monthname[3] = L("march");
  dayname[2] = L("tuesday");
  // Only the first letter is raised, so "am" comes out as "Am", not "AM"; a list word already in
  // capitals stays in capitals.
  amstring = L("am");
  setdate(2022, 3, 1);  // a Tuesday
  settime(9, 0, 0, 0);
  EXPECT_EQ(fmt("day month AM"), "Tuesday March Am");
  EXPECT_EQ(fmt("dy mon"), "Tue Mar");

  // Serial 0 is a Saturday, every day before it keeps the week's order.
  struct Case {
    int y, m, d;
    const char *want;
  } cases[] = {
      {1899, 12, 31, "Sunday"}, {1899, 12, 30, "Saturday"}, {1899, 12, 29, "Friday"},
      {1899, 12, 24, "Sunday"}, {100, 1, 1, "Friday"},      {1900, 1, 1, "Monday"},
  };
  // Counting Sunday as 0, the weekday is (serial + 6) modulo 7: 12/24/1899 is serial -6 and gives
  // 0, Sunday. In C++ the remainder of a negative number is negative, so earlier days need care
  // before the result can index dayname.
  for (const auto &c : cases) {
    setdate(c.y, c.m, c.d);
    EXPECT_EQ(fmt("DAY"), c.want) << c.y << "-" << c.m << "-" << c.d;
  }
  // The day name leaves a two-digit year as it was.
  setdate(95, 4, 3);
  // The weekday is that of 3 April 1995, although yr still holds 95 when YYYY is printed after it.
  EXPECT_EQ(fmt("DAY YYYY"), "Monday 95");
}

TEST_F(Dates, ExpansionIsCutAt255) {
  setdate(1995, 9, 3);
  std::string mask;
  // The mask has 250 characters and so still fits its own length byte, while its expansion would
  // need 450. The cut at 255 falls inside a word, after 28 whole names and three letters.
  for (int i = 0; i < 50; i++) mask += "MONTH";  // 50 x "September"
  uchar out[LSTR_BUF];
  // The filler makes sure that bytes left on the stack cannot pass for a result.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(dtformat(out, L(mask.c_str())), 255);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(str(out).substr(0, 18), "SeptemberSeptember");
}

TEST_F(Dates, WithoutWordListsMasksAreCopied) {
  // Null entries must match nothing instead of being read: the mask then comes out unchanged, and
  // a date with a month name is refused.
  for (auto &p : dtmasks) p = nullptr;
  for (auto &p : monthname) p = nullptr;
  setdate(1995, 4, 3);
  EXPECT_EQ(fmt("DD MONTH"), "DD MONTH");
  EXPECT_EQ(date_to_mmddyy(L("3 Apr 1995")), 0);
}

TEST_F(Dates, DefaultMasksOfEveryKind) {
  const char *want[NDTFMTS] = {
      "3 Apr 1995",        "3 Apr",       "Apr 1995", "4/3/1995", "Monday, April 3, 1995",
      "01:05:09 PM",       "01:05 PM",    "13:05:09", "13:05",
  };
  // Entries 0 to 4 are dates and 5 to 8 are times; the number in a failure message is the index
  // plus 5.
  for (int i = 0; i < NDTFMTS; i++) {
    ASSERT_NE(dtfmts[i], nullptr);
    EXPECT_EQ(str(dtfmts[i]), str(dtfmt_default(i))) << i;
    setdate(1995, 4, 3);
    settime(13, 5, 9, 0);
    uchar out[LSTR_BUF];
    dtformat(out, dtfmts[i]);
    EXPECT_EQ(str(out), want[i]) << "kind " << 5 + i;
  }
  // What the defaults show reads back as the same date or time.
  uchar out[LSTR_BUF];
  // Indexed by mask, though only entries 0, 2 and 3 are used. Mask 1 shows no year, so its "3 Apr"
  // would read as April 1903, and mask 4 begins with a weekday.
  const int forms[5] = {1, 0, 3, 4, 0};
  for (int i : {0, 2, 3}) {
    // The parsers write to the same globals that dtformat reads, so the parts are set anew in each
    // round. Mask 2 shows no day and reads back as the 1st, which is why the 1st is set for it.
    setdate(1995, 4, i == 2 ? 1 : 3);
    dtformat(out, dtfmts[i]);
    ASSERT_EQ(date_to_mmddyy(out), 1) << str(out);
    EXPECT_EQ(yr * 10000 + mo * 100 + dy, 19950400 + (i == 2 ? 1 : 3));
    EXPECT_EQ(date_format, forms[i]);
  }
  for (int i = 5; i < NDTFMTS; i++) {
    settime(13, 5, 9, 0);
    dtformat(out, dtfmts[i]);
    ASSERT_EQ(atime_to_hrmnschn(out), 1) << str(out);
    EXPECT_EQ(time_format, i - 5) << str(out);
    // Seconds are left out of the comparison because masks 6 and 8 do not show them.
    EXPECT_EQ(hr * 100 + mn, 1305);
  }
  // Replacing a mask and resetting brings the default back.
  ASSERT_EQ(restralloc(&dtfmts[3], L("YYYY-MM-DD")), 1);
  dates_reset();
  EXPECT_EQ(str(dtfmts[3]), "M/D/YYYY");
}

TEST(Clock, NowAndTimers) {
  // Taken before getnow, so the clock can only have moved on since. If midnight comes in between,
  // the fraction of now falls below the one expected and the comparison is skipped.
  std::time_t t0 = std::time(nullptr);
  double now;
  getnow(&now);
  std::tm tm{};
  localtime_r(&t0, &tm);
  double frac = now - std::floor(now);
  double want = (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
  if (frac > want - 1e-9) {  // unless midnight passed in between
    EXPECT_NEAR(frac, want, 3.0 / 86400);
    int y, m, d;
    split(now, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d,
              (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
  }

  u32 lt = long_time();
  EXPECT_LT(lt, 8640000u);
  EXPECT_EQ(lt % 100, 0u);  // whole seconds

  // A timer started at 23:59:59, read after midnight, counts on.
  u32 late = 8639900;
  s32 r = timer_read(&late);
  u32 cur = long_time();
  // Timers count hundredths of a second since midnight. From 8639900 to the end of the day are
  // 100, so after midnight the reading is the current time plus 100. In the last two seconds of
  // the day the timer may not have wrapped yet, so that stretch is left out.
  if (cur < 8639800) {
    EXPECT_NEAR(r, static_cast<s32>(cur) + 100, 200);
  }
  u32 start = long_time();
  // A limit of 0 has passed at once, while 500 hundredths, five seconds, cannot have passed yet in
  // a normal run.
  EXPECT_EQ(timer_elapsed(&start, 0), 1);
  EXPECT_EQ(timer_elapsed(&start, 500), 0);

  // debug() flips a global switch, so it is called twice to leave the setting as it was found.
  int before = debugon;
  debug();
  EXPECT_NE(debugon, before);
  debug();
  EXPECT_EQ(debugon, before);
}

// The look at the characters that a reader makes before trying a field as
// a date and a time never turns away a field that either accepts, over a
// table of tricky fields and every short text of their characters, in
// every order of the date numbers.
TEST_F(Dates, CharacterCheckKeepsEveryDateAndTime) {
  const char *fields[] = {
      "1/2/3",      "12-31-1999",  "31.12.99",   "1.5",        "-1/2/3",   "1/2/",
      "12:30",      "1:2:3:4",     "12:30 pm",   "12:30 AM",   "12:30p",   "0:00",
      "3 Apr 1995", "Apr 1995",    "april 3",    "3-apr-95",   "Sept 9",   "May",
      "Apr",        "x1",          "1x",         "12e3",       "1e5",      "$1,000",
      "(3)",        "12 Dec",      "Dec12",      "3/Apr/95",   " 1/2/3",   "1/2/3 ",
      "24:00",      "23:59:59:99", "\xE9t\xE9 3", "9\xA0:30",  "",         "1",
      "1/1/2999",   "Janvier 3",   "3 janv",     "Mar-3-1999", "  :  ",    "1::2",
  };
  std::vector<std::string> texts(std::begin(fields), std::end(fields));
  const std::string alphabet = "19/-.: apMJn";
  // Builds all texts of one to four characters from the alphabet's twelve: 12 + 144 + 1728 + 20736
  // = 22620.
  for (size_t len = 1; len <= 4; len++) {
    std::vector<size_t> at(len, 0);
    for (;;) {
      std::string t;
      for (size_t k : at) t.push_back(alphabet[k]);
      texts.push_back(t);
      // Counts like an odometer whose first place turns fastest: a place that reaches the
      // alphabet's size returns to 0 and carries into the next. A carry out of the last place
      // leaves i equal to len, and that length is finished.
      size_t i = 0;
      while (i < len && ++at[i] == alphabet.size()) at[i++] = 0;
      if (i == len) break;
    }
  }
  int dates = 0, times = 0;
  for (s16 order = 0; order <= 2; order++) {
    d_format = order;
    for (const std::string &t : texts) {
      clstr s = L(t.c_str());
      int date = date_to_mmddyy(s), time = atime_to_hrmnschn(s);
      dates += date;
      times += time;
      // The check is one-way: maybe_date_or_time may let through a text that neither parser
      // accepts, but it must not turn away one that either does.
      if (date || time) EXPECT_TRUE(maybe_date_or_time(s)) << "'" << t << "' in order " << order;
    }
  }
  // The table holds real dates and times, so that the check is tried.
  EXPECT_GT(dates, 30);
  EXPECT_GT(times, 30);
}
