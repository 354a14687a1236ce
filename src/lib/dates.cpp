// Dates and times as serial numbers: conversions, parsers, masks, clock.
#include "lib/dates.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "lib/chars.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "shell/os.h"

// Half of a hundredth of a second, as a fraction of a day. Added before a floor or truncation, it
// turns that into rounding to the nearest hundredth.
const double roundtime = 1.0 / 17280000.0;
// Hundredths of a second in a day: 24 * 60 * 60 * 100.
const double multtime = 8640000.0;

// Shared by the parsers, converters, formatter and clock readers here. Each overwrites them, so
// copy out what you need before the next call.
s16 yr, mo, dy, hr, mn, sc, hn;

const s16 day_table[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days of a common year before month m, so March is 59. Entry 0 lets a month of 0 act like
// January; callers add the leap day themselves.
const s16 dtd[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

s16 d_format = 0;
// The row is d_format; its columns give the positions of month, day and year among the three
// numbers. Row 1 is day/month/year and row 2 is year/month/day.
const s16 mmddyymap[3][3] = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}};
s16 date_format, time_format;

lstr monthname[13];
lstr dayname[7];
lstr amstring, pmstring;
lstr dtmasks[NDTMASKS];

int debugon;

namespace {

// The masks the start-up script sets: kinds 5-9 (day month-name year, day
// and month name, month name and year, numeric, long form) and 10-13
// (12-hour with and without seconds, 24-hour with and without seconds).
// They use the keywords of the commands file's mask table.
const char *const default_masks[NDTFMTS] = {
    "D MON YYYY",  "D MON",    "MON YYYY", "M/D/YYYY", "DAY, MONTH D, YYYY",
    "HH12:MI:SS AM", "HH12:MI AM", "HH:MI:SS", "HH:MI",
};

uchar default_lstr[NDTFMTS][LSTR_BUF];

void make_defaults() {
  for (int i = 0; i < NDTFMTS; i++) {
    size_t n = std::strlen(default_masks[i]);
    default_lstr[i][0] = static_cast<uchar>(n);
    std::memcpy(default_lstr[i] + 1, default_masks[i], n);
  }
}

void install_defaults() {
  for (int i = 0; i < NDTFMTS; i++) restralloc(&dtfmts[i], default_lstr[i]);
}

struct initdefaults {
  initdefaults() {
    make_defaults();
    install_defaults();
  }
};

inline bool isdigitc(uchar c) { return c >= '0' && c <= '9'; }
inline bool isletter(uchar c) { return (c_info[c] & 0x0006) != 0; }
inline bool isblankc(uchar c) { return (c_info[c] & 0x0040) != 0; }

// Points the shared cursor that getnum reads at the text's first character. Code that steps over a
// character must change txtptr and txtlen together.
void set_cursor(clstr text) {
  txtptr = text + 1;
  txtlen = text[0];
}

// A number read with getnum at the cursor, as a count that cannot wrap:
// the digit run getnum consumed, saturated at 99999.
s32 readnum() {
  // getnum's own result is not used: the digits are found again by walking back from where it
  // stopped, but never past the starting point.
  const uchar *start = txtptr;
  getnum();
  const uchar *end = txtptr;
  const uchar *p = end;
  while (p > start && isdigitc(p[-1])) p--;  // the run getnum just read
  s32 v = 0;
  for (; p < end; p++) {
    v = v * 10 + (*p - '0');
    // Capping at every step keeps the next product at 999999 or less, so a digit run of any length
    // cannot overflow.
    if (v > 99999) v = 99999;
  }
  return v;
}

// True when a digit is left at or after the cursor.
bool digitleft() {
  for (u16 i = 0; i < txtlen; i++)
    if (isdigitc(txtptr[i])) return true;
  return false;
}

// An oversized number becomes 32767 instead of wrapping to a plausible value, so dateok and timeok
// still reject it.
s16 clip16(s32 v) { return static_cast<s16>(v > 32767 ? 32767 : v); }

// Year 0 counts as 365 days, so daysbefore(1) is 365 and daysbefore(1900) is 693960. datetodays
// and days_to_mmddyy depend on this same origin.
s32 daysbefore(s32 y) {
  // Days from 1 January of year 1 to 1 January of year y, proleptic.
  return 365 * y + (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400;
}

// Appends to dest, at most 255 characters in all.
struct outbuf {
  // The length byte must be set before the first put. Once 255 characters are reached, further
  // ones are dropped silently.
  lstr d;
  void put(uchar c) {
    if (d[0] < LSTR_MAX) d[++d[0]] = c;
  }
  // A piece whose first character goes through c_upper.
  void piece(const uchar *s, int n) {
    for (int i = 0; i < n; i++) put(i == 0 ? c_upper[s[i]] : s[i]);
  }
  void word(clstr w, int maxn) {
    if (!w) return;
    int n = w[0] < maxn ? w[0] : maxn;
    piece(w + 1, n);
  }
  // The leading zero is added only for 0 to 9; longer numbers are written whole, so a four-digit
  // year passes through unchanged.
  void number(s32 v, bool twodigits) {
    uchar buf[16];
    if (v >= 0 && v <= 9) {
      if (twodigits) put('0');
      put(static_cast<uchar>('0' + v));
      return;
    }
    zoritoa(static_cast<s16>(v), buf);
    piece(buf + 1, buf[0]);
  }
};

}  // namespace

lstr dtfmts[NDTFMTS];
// Runs during static initialization, when dtfmts is still all null. make_defaults has to come
// first, because install_defaults passes on the texts it builds.
static initdefaults initdefaults_;

clstr dtfmt_default(int i) {
  return (i >= 0 && i < NDTFMTS) ? default_lstr[i] : default_lstr[0];
}

void dates_reset() {
  yr = mo = dy = hr = mn = sc = hn = 0;
  d_format = 0;
  date_format = time_format = 0;
  install_defaults();
}

// ---- Serials ----------------------------------------------------------------

int leapyear(s32 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Changes yr in place when it is 99 or less, so 24 becomes 1924; callers that still need the short
// year must save it. The day is not checked, and 32 January gives the serial of 1 February.
s32 datetodays() {
  if (yr <= 99) {
    yr = static_cast<s16>(yr + 1900);
    if (yr <= 99) yr = 100;
  }
  s32 y = yr;
  int m = (mo >= 0 && mo <= 12) ? mo : 0;
  // The constant makes 1 January 1900 serial 2. For 1 March 2024: 739250 + 59 + 1 - 693959 =
  // 45351, and the leap day below makes it 45352.
  s32 days = daysbefore(y) + dtd[m] + dy - 693959;
  if (m > 2 && leapyear(y)) days++;
  return days;
}

void days_to_mmddyy(const double *serial) {
  double d = *serial + roundtime;
  // Written as a negated comparison because NaN fails every comparison and would otherwise reach
  // the integer cast.
  if (!(d >= DATE_MIN)) d = DATE_MIN;  // also NaN
  if (d > DATE_MAX) d = DATE_MAX;
  s32 n = static_cast<s32>(std::floor(d + 693959));
  // Estimates the year from the 146097 days in 400 years. It may miss by one near a year's edge,
  // which the day 0 and day 32 cases below put right. The 64-bit product avoids overflow.
  s32 y = static_cast<s32>((400LL * n + 97) / 146097);
  s32 r = n - daysbefore(y);
  int m, leap = 0;
  // Finds the last month that starts before day r of the year. In a leap year, r = 60 is not above
  // March's 59 + 1 but is above February's 31, giving 29 February.
  for (m = 12; m >= 1; m--) {
    leap = (m > 2 && leapyear(y)) ? 1 : 0;
    if (r > dtd[m] + leap) break;
  }
  if (m < 1) {
    m = 0;
    leap = 0;
  }
  s32 day = r - (dtd[m] + leap);
  // Day 0 means the estimated year was one too high: the date is 31 December of the year before.
  if (day == 0) {
    m = 12;
    day = 31;
    y--;
  } else if (day == 32) {
    m = 1;
    day = 1;
    y++;
  }
  yr = static_cast<s16>(y);
  mo = static_cast<s16>(m);
  dy = static_cast<s16>(day);
}

int dateok() {
  // The month is tested first because it indexes day_table on the next line.
  if (mo < 1 || mo > 12 || yr < 0 || yr > 2999 || dy < 1) return 0;
  int len = day_table[mo] + ((mo == 2 && leapyear(yr)) ? 1 : 0);
  return dy <= len ? 1 : 0;
}

// Serial 1, 31 December 1899, was a Sunday and gives 0. The remainder of a negative serial is
// negative in C++, so 7 is added to keep the result in 0 to 6.
int weekday(s32 serial) {
  s32 r = (serial - 1) % 7;
  return r < 0 ? r + 7 : r;
}

// ---- Parsing ----------------------------------------------------------------

int date_to_mmddyy(clstr text) {
  yr = mo = dy = 0;
  for (int i = 1; i <= text[0]; i++)
    if (isletter(text[i])) return adate_to_mmddyy(text);
  date_format = 4;
  return ndate_to_mmddyy(text);
}

// Accepts exactly three digit runs with one separator between neighbours, and the two separators
// may differ. With d_format 1, "3/4/24" is 3 April 1924.
int ndate_to_mmddyy(clstr text) {
  set_cursor(text);
  s32 num[3];
  for (int i = 0; i < 3; i++) {
    if (txtlen == 0 || !isdigitc(*txtptr)) return 0;
    num[i] = readnum();
    if (i < 2) {
      if (txtlen == 0) return 0;
      uchar c = *txtptr;
      if (c != '/' && c != '-' && c != '.') return 0;
      txtptr++;
      txtlen--;
    }
  }
  if (txtlen != 0) return 0;
  int f = (d_format >= 0 && d_format <= 2) ? d_format : 0;
  mo = clip16(num[mmddyymap[f][0]]);
  dy = clip16(num[mmddyymap[f][1]]);
  s32 y = num[mmddyymap[f][2]];
  if (y <= 99) y += 1900;
  yr = clip16(y);
  return dateok();
}

int adate_to_mmddyy(clstr text) {
  int len = text[0];
  int i = 0;
  // Stops two characters before the end, as a month word needs at least three characters.
  for (int k = 1; k <= len - 2; k++)
    if (isletter(text[k])) {
      i = k;
      break;
    }
  if (i == 0) return 0;

  int used = 0;  // letters of the text taken by the month word
  // The shared mo is the loop variable, so the matching month is already stored when the loop
  // breaks.
  for (mo = 12; mo >= 1; mo--) {
    clstr name = monthname[mo];
    if (!name || name[0] == 0) continue;
    int j = 0;
    while (i + j <= len && isletter(text[i + j]) && j < name[0] &&
           c_upper[text[i + j]] == c_upper[name[j + 1]])
      j++;
    bool runended = i + j > len || !isletter(text[i + j]);
    // Accepts the whole name, or a shortened one of three or more letters that ends where the
    // letters end. Letters after a whole name are caught by the check below.
    if (j == name[0] || (j >= 3 && runended)) {
      used = j;
      break;
    }
  }
  if (mo < 1) {
    mo = 0;
    return 0;
  }
  for (int k = i + used; k <= len; k++)
    if (isletter(text[k])) return 0;  // more letters: not a date

  set_cursor(text);
  bool have1 = digitleft();
  s32 n1 = have1 ? readnum() : 0;
  bool have2 = digitleft();
  s32 n2 = have2 ? readnum() : 0;
  s32 y;
  // A lone number is the year, even a small one: "Mar 5" gives 1 March 1905. With no number at
  // all, the day stays 0 and dateok refuses the text.
  if (have1 && !have2) {
    y = n1;
    dy = 1;
    date_format = 3;
  } else {
    dy = clip16(n1);
    y = n2;
    date_format = 1;
  }
  if (y < 100) y += 1900;
  yr = clip16(y);
  return dateok();
}

// A cheap screen before the real parsers: 0 rules the text out, while 1 only means it is worth
// parsing.
int maybe_date_or_time(clstr text) {
  // A time starts with a digit and holds a colon. A text with a letter can
  // only be a date with a month name: a digit (its day or year) and a first
  // letter (before the last two characters) that starts a month name. Any
  // other date is three numbers with two of the separators between them.
  const int len = text[0];
  if (len == 0) return 0;
  int seps = 0, letter = 0;
  bool colon = false, digit = false;
  for (int i = 1; i <= len; i++) {
    uchar c = text[i];
    if (isdigitc(c)) digit = true;
    else if (c == '/' || c == '-' || c == '.') seps++;
    else if (c == ':') colon = true;
    else if (!letter && isletter(c)) letter = i;
  }
  if (!digit) return 0;
  const bool first = isdigitc(text[1]);
  if (first && colon) return 1;
  if (!letter) return first && seps >= 2;
  if (letter > len - 2) return 0;
  for (int m = 1; m <= 12; m++) {
    clstr name = monthname[m];
    if (name && name[0] && c_upper[text[letter]] == c_upper[name[1]]) return 1;
  }
  return 0;
}

int atime_to_hrmnschn(clstr text) {
  // Values 0 and 1 stand for the 12-hour clock, 2 and 3 for the 24-hour clock; the odd ones have
  // no seconds. Clearing bit 1 below moves 2 to 0 and 3 to 1.
  time_format = 2;
  hr = mn = sc = hn = 0;
  set_cursor(text);
  s32 field[4] = {0, 0, 0, 0};
  int nf = 0;
  while (nf < 4 && txtlen > 0 && isdigitc(*txtptr)) {
    field[nf++] = readnum();
    if (nf < 4 && txtlen > 0 && *txtptr == ':') {
      // A colon must be followed by a digit, so "12:" is refused rather than read as an hour
      // alone.
      if (txtlen < 2 || !isdigitc(txtptr[1])) return 0;
      txtptr++;
      txtlen--;
    } else {
      break;
    }
  }
  hr = clip16(field[0]);
  mn = clip16(field[1]);
  sc = clip16(field[2]);
  hn = clip16(field[3]);
  if (nf < 2) return 0;
  if (nf == 2) time_format = 3;
  if (txtlen > 0 && isblankc(*txtptr)) {
    txtptr++;
    txtlen--;
  }
  if (txtlen > 0) {
    if (txtlen > 2) return 0;
    uchar c = c_upper[txtptr[0]];
    if (c != 'P' && c != 'A') return 0;
    if (txtlen == 2 && c_upper[txtptr[1]] != 'M') return 0;
    // 12 PM stays 12 and 12 AM becomes 0. Hours from 13 up are left alone, so "13:00 PM" is still
    // 13:00.
    if (c == 'P' && hr >= 1 && hr <= 11) hr = static_cast<s16>(hr + 12);
    if (c == 'A' && hr == 12) hr = 0;
    time_format &= 1;
  }
  return timeok();
}

// ---- Times ------------------------------------------------------------------

void time_to_hms(double *value) {
  // This also writes the 0 back into the caller's value.
  if (!(*value >= 0)) *value = 0;  // negative (or NaN) counts as 0
  double x = *value + roundtime;
  s32 t = 0;
  // The day part is dropped, so a value within half a hundredth of midnight reads as 0:00,
  // matching days_to_mmddyy, which moves to the next day.
  if (std::isfinite(x)) t = static_cast<s32>((x - std::floor(x)) * multtime);
  hn = static_cast<s16>(t % 100);
  sc = static_cast<s16>((t / 100) % 60);
  mn = static_cast<s16>((t / 6000) % 60);
  hr = static_cast<s16>((t / 360000) % 24);
}

int timeok() {
  return hr >= 0 && hr <= 23 && mn >= 0 && mn <= 59 && sc >= 0 && sc <= 59 &&
         hn >= 0 && hn <= 99;
}

double timetoserial() {
  s32 t = hr * 360000 + mn * 6000 + sc * 100 + hn;
  return t / multtime;
}

int adatetime_to_serial(clstr text, double *serial) {
  // Each blank from the last one back divides a date from a time (a time
  // may hold a blank before its am or pm, a date one around its month).
  const s16 form = date_format, tform = time_format;
  // In "5 Mar 2024 1:30 PM" the last blank leaves "PM", which is no time, so the next blank back
  // is tried and splits it correctly.
  for (int blank = text[0] - 1; blank >= 2; blank--) {
    if (text[blank] != ' ') continue;
    uchar part[LSTR_BUF];
    part[0] = uchar(blank - 1);
    std::memcpy(part + 1, text + 1, part[0]);
    if (!date_to_mmddyy(part)) continue;
    const s16 y = yr, m = mo, d = dy;
    part[0] = uchar(text[0] - blank);
    std::memcpy(part + 1, text + blank + 1, part[0]);
    if (!atime_to_hrmnschn(part)) continue;
    yr = y;
    mo = m;
    dy = d;
    *serial = double(datetodays()) + timetoserial();
    return 1;
  }
  // A failed call restores the two formats, but the date and time fields keep what the last
  // attempt left in them.
  date_format = form;
  time_format = tform;
  return 0;
}

namespace {

void putfield(lstr dest, const char *fmt, int n) {
  char buf[16];
  const int k = std::snprintf(buf, sizeof buf, fmt, n);
  std::memcpy(dest + 1 + dest[0], buf, size_t(k));
  dest[0] = uchar(dest[0] + k);
}

void putchar1(lstr dest, char c) { dest[++dest[0]] = uchar(c); }

}  // namespace

int dtentrytext(lstr dest, double v, int timeonly) {
  dest[0] = 0;
  if (!std::isfinite(v)) return 0;
  const double day = std::floor(v);
  if (day < DATE_MIN || day > DATE_MAX) return 0;
  const double t = std::round((v - day) * multtime);
  // The time rounds up to the next midnight, which this day's text could not express.
  if (t >= multtime) return 0;
  const s32 h = s32(t);
  const bool withdate = !(timeonly && day == 0), withtime = h != 0 || timeonly;
  if (withdate) {
    days_to_mmddyy(&day);
    const int f = (d_format >= 0 && d_format <= 2) ? d_format : 0;
    int field[3];
    field[mmddyymap[f][0]] = mo;
    field[mmddyymap[f][1]] = dy;
    // Marks the year's slot, since month and day are never negative; the year is then written with
    // four digits.
    field[mmddyymap[f][2]] = -1;
    for (int i = 0; i < 3; i++) {
      if (i) putchar1(dest, '/');
      if (field[i] < 0) putfield(dest, "%04d", yr);
      else putfield(dest, "%d", field[i]);
    }
    if (withtime) putchar1(dest, ' ');
  }
  if (withtime) {
    hr = s16(h / 360000);
    mn = s16(h / 6000 % 60);
    sc = s16(h / 100 % 60);
    hn = s16(h % 100);
    putfield(dest, "%d", hr);
    putfield(dest, ":%02d", mn);
    // Seconds are written even when 0 if hundredths follow, because the parser assigns fields by
    // position.
    if (sc || hn) putfield(dest, ":%02d", sc);
    if (hn) putfield(dest, ":%02d", hn);
  }
  // The text must read back to the very value.
  double back = 0;
  // The parsers used for the check set these two, so they are put back afterwards. The date and
  // time fields are not.
  const s16 keepd = date_format, keept = time_format;
  int ok;
  if (withdate && withtime) ok = adatetime_to_serial(dest, &back);
  else if (withdate) ok = date_to_mmddyy(dest) && ((back = double(datetodays())), 1);
  else ok = atime_to_hrmnschn(dest) && ((back = timetoserial()), 1);
  date_format = keepd;
  time_format = keept;
  // Compares the bits, so a value finer than a hundredth of a second, or a negative zero, is
  // refused and dest is left empty.
  if (!ok || std::memcmp(&back, &v, sizeof v) != 0) {
    dest[0] = 0;
    return 0;
  }
  return 1;
}

// ---- Formatting -------------------------------------------------------------

u16 dtformat(lstr dest, clstr mask) {
  dest[0] = 0;
  outbuf out{dest};
  int len = mask[0];
  int i = 1;
  while (i <= len) {
    uchar c = mask[i];
    // A backslash makes the next character literal, even one that starts a keyword. As the last
    // character of the mask it stands for itself.
    if (c == '\\' && i < len) {
      out.put(mask[i + 1]);
      i += 2;
      continue;
    }
    int k;
    // The first match in table order wins, so a keyword that begins with another one must come
    // before it.
    for (k = 0; k < NDTMASKS; k++) {
      clstr kw = dtmasks[k];
      if (!kw || kw[0] == 0 || kw[0] > len - i + 1) continue;
      int j = 0;
      while (j < kw[0] && c_upper[kw[j + 1]] == c_upper[mask[i + j]]) j++;
      if (j == kw[0]) break;
    }
    if (k == NDTMASKS) {
      out.put(c);
      i++;
      continue;
    }
    i += dtmasks[k][0];
    switch (k) {
      case 0: out.number(dy, true); break;
      case 1: out.number(mo, true); break;
      case 2: out.number(yr, false); break;
      case 3: out.number(yr % 100, true); break;
      case 4:
      case 5:
        if (mo >= 1 && mo <= 12) out.word(monthname[mo], k == 4 ? 255 : 3);
        break;
      case 6:
      case 7: {
        s16 keep = yr;  // datetodays adjusts two-digit years in place
        s32 s = datetodays();
        yr = keep;
        out.word(dayname[weekday(s)], k == 6 ? 255 : 3);
        break;
      }
      case 8: {
        // Hour 0 is shown as 12, and 13 to 23 as 1 to 11.
        s32 h = hr;
        if (h == 0)
          h = 12;
        else if (h >= 13 && h <= 23)
          h -= 12;
        out.number(h, true);
        break;
      }
      case 9: out.number(hr, true); break;
      case 10: out.number(mn, true); break;
      case 11: out.number(sc, true); break;
      case 12: out.number(hn, true); break;
      case 13: out.word(hr < 12 ? amstring : pmstring, 255); break;
      case 14: out.number(dy, false); break;
      case 15: out.number(mo, false); break;
      case 16: out.number(yr % 100, false); break;
    }
  }
  return dest[0];
}

// ---- Clock --------------------------------------------------------------------

// The shared fields from the local clock, through the system services.
static void readclock() { OSGetDateTime(); }

double getnow_offset = 0;

// The offset is in days, like the serial. The clock reading replaces the shared date and time
// fields.
void getnow(double *out) {
  readclock();
  *out = datetodays() + timetoserial() + getnow_offset;
}

// Hundredths of a second since midnight, 0 to 8639999, so it falls back to 0 each day. Polling it
// overwrites the shared fields.
u32 long_time() {
  readclock();
  return static_cast<u32>(hr * 360000 + mn * 6000 + sc * 100 + hn);
}

void date(lstr dest) {
  readclock();
  dtformat(dest, dtfmts[3] ? dtfmts[3] : dtfmt_default(3));
}

void itime(lstr dest) {
  readclock();
  dtformat(dest, dtfmts[5] ? dtfmts[5] : dtfmt_default(5));
}

static void nap() {
  struct timespec ts = {0, 5 * 1000 * 1000};  // 5 ms
  nanosleep(&ts, nullptr);
}

// Waits for the clock to move to a new hundredth, so that timing starts at the edge of a tick and
// not partway through one.
u32 timer_init(u32 *timer) {
  u32 start = long_time();
  u32 now;
  while ((now = long_time()) == start) nap();
  *timer = now;
  return now;
}

s32 timer_read(const u32 *timer) {
  s32 d = static_cast<s32>(long_time()) - static_cast<s32>(*timer);
  // Carries the count over one midnight: from 8639990 to 10 is 20 hundredths. Spans of a day or
  // more cannot be told from shorter ones.
  if (d < 0) d += 8640000;
  return d;
}

int timer_elapsed(const u32 *timer, u32 n) {
  return timer_read(timer) >= static_cast<s32>(n) ? 1 : 0;
}

// n is in hundredths of a second and must be below 8640000; timer_read never reaches a full day,
// so a larger n would wait forever.
void delay(u32 n) {
  u32 t;
  timer_init(&t);
  while (!timer_elapsed(&t, n)) nap();
}

void debug() { debugon = !debugon; }
