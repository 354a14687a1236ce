// Custom formats: parsing, unparsing and layout.
#include "lib/custfmt.h"

#include <cmath>
#include <cstring>

#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"

// Owned heap copies of the keyword texts, indexed by format code. load_custom leaves the extra
// last entry null.
char *t_table[CUST_NKEYS + 1];
bool custis_loaded = false;

// Fill characters met by the latest custom_format call; the two arrays below are valid up to this
// count. Positions are 1-based places in the output.
s16 custom_format_nr_chars = 0;
uchar custom_format_fill_char[CUST_MAXFILL];
u16 custom_format_fill_pos[CUST_MAXFILL];

// ---- Keyword table ---------------------------------------------------------------

void custom_reset() {
  for (auto &t : t_table) if_free(&t);
  custis_loaded = false;
}

// Each text is copied because cgetmess reuses one buffer. When memory runs out it returns 0 with
// the table partly filled and custis_loaded still false, so the next entry point starts over.
int load_custom() {
  custom_reset();
  for (int k = 0; k < CUST_NKEYS; k++) {
    const char *t = cgetmess(static_cast<s16>(CUST_TEXT0 + k));
    size_t n = std::strlen(t);
    char *c = static_cast<char *>(errmalloc(static_cast<u32>(n + 1)));
    if (!c) return 0;
    std::memcpy(c, t, n + 1);
    t_table[k] = c;
  }
  // Without a commands file every keyword is empty: try again next time.
  custis_loaded = cmdsloaded();
  return 1;
}

namespace {

// Loads the keyword table on first use (each public entry point calls it
// once, so that pointers from kw stay valid during the call).
void ensure_loaded() {
  if (!custis_loaded) load_custom();
}

// Keyword k's text ("" when absent).
const char *kw(int k) {
  return k >= 0 && k < CUST_NKEYS && t_table[k] ? t_table[k] : "";
}

// Keywords whose case matters: the exponent forms 21, 22, 34 and 35, and the am/pm forms 36 and
// 37. word_in compares the others through c_upper.
bool exact_keyword(int k) { return k == 21 || k == 22 || (k >= 34 && k <= 37); }

bool is_date(uchar c) { return c >= CF_DAY && c <= CF_MONTHNAME; }
bool is_time(uchar c) {
  return (c >= CF_SEC && c <= CF_HOUR12_2) || c == CF_HOUR || c == CF_HOUR2;
}
bool is_exp(uchar c) {
  return c == CF_EXP || c == CF_EXP_B || c == CF_EXPMINUS || c == CF_EXPMINUS_B;
}
bool is_digit_ph(uchar c) { return c == CF_DIGIT || c == CF_ZERO; }

// Bytes that an element starting at code[i] (of n) takes: operands of the
// literal, fill and quote codes are part of it.
int element_len(clstr code, int i, int n) {
  uchar c = code[i];
  if (c == CF_LITERAL || c == CF_FILL) return i + 1 < n ? 2 : 1;
  if (c == CF_QUOTE) {
    int j = i + 1;
    while (j < n && code[j] != '"') j++;
    return j < n ? j - i + 1 : n - i;
  }
  return 1;
}

}  // namespace

// last is the final character itself, not one past it. An empty keyword matches nothing, so a
// missing keyword table does not stop the scan.
bool word_in(const uchar *at, const char *keyword, const uchar *last,
             bool exact) {
  if (!keyword || !*keyword) return false;
  size_t n = std::strlen(keyword);
  if (at + (n - 1) > last) return false;
  for (size_t i = 0; i < n; i++) {
    uchar a = at[i], b = static_cast<uchar>(keyword[i]);
    if (exact ? a != b : c_upper[a] != c_upper[b]) return false;
  }
  return true;
}

// ---- Parsing ---------------------------------------------------------------------

s16 custom_parse(uchar *text) {
  ensure_loaded();
  const int len = text[0];
  const uchar *p = text + 1;
  const uchar *last = text + len;  // the pattern's last character
  uchar work[LSTR_MAX];
  int n = 0;

  // Facts of the current section.
  bool point = false, general = false, expo = false, textph = false,
       digit = false, minute = false;
  int ndt = 0;
  int hourpos = -1;  // code position of the hour with no am/pm after it
  // Facts of the whole pattern.
  int nsep = 0;
  bool text_seen = false, text_before = false;

  int i = 0;
  while (i < len) {
    const s16 pos = static_cast<s16>(i + 1);
    const uchar c = p[i];
    // The codes can be longer than the pattern, as a plain character takes two bytes (CF_LITERAL
    // and itself), so each write is checked first.
    auto room = [&](int k) { return n + k <= LSTR_MAX; };

    // The separators are tested before the keywords and so win over them. A second decimal
    // separator in a section, or one after a date field or the General keyword, becomes a literal.
    if (c == decimal_separator) {
      if (textph) return pos;
      if (point || general || ndt > 0) {
        if (!room(2)) return pos;
        work[n++] = CF_LITERAL;
        work[n++] = c;
      } else {
        if (!room(1)) return pos;
        work[n++] = CF_POINT;
        point = true;
      }
      i++;
      continue;
    }
    if (c == thousands_separator) {
      if (!room(1)) return pos;
      work[n++] = CF_GROUP;
      i++;
      continue;
    }
    if (c == '"') {
      int j = i + 1;
      while (j < len && p[j] != '"') j++;
      if (j >= len) return pos;
      if (!room(j - i + 1)) return pos;
      work[n++] = CF_QUOTE;
      // Copies the closing quote as well, since element_len finds the end of the element by it.
      for (int q = i + 1; q <= j; q++) work[n++] = p[q];
      i = j + 1;
      continue;
    }

    // The highest matching number wins. A keyword that begins with the text of another therefore
    // needs the higher number, or it would never be found. Keyword 0 and no match both give a
    // literal.
    int k = CUST_NKEYS - 1;
    for (; k >= 0; k--)
      if (word_in(p + i, kw(k), last, exact_keyword(k))) break;
    if (k <= 0) {
      if (!room(2)) return pos;
      work[n++] = CF_LITERAL;
      work[n++] = c;
      i++;
      continue;
    }
    const int klen = static_cast<int>(std::strlen(kw(k)));
    uchar code = static_cast<uchar>(k);
    switch (k) {
    case CF_LITERAL:
    case CF_FILL:
      // These two keywords take the character after them as operand; at the end of the pattern
      // there is none.
      if (i + klen >= len) return pos;
      if (!room(2)) return pos;
      work[n++] = code;
      work[n++] = p[i + klen];
      i += klen + 1;
      continue;
    case 14:
    case 15:
      // A month keyword after an hour means minutes, once per hour: the codes 31, 14, 14 become
      // 31, 4, 14. The minute flag stops the second change, and an am/pm keyword ends the chance
      // by clearing hourpos.
      if (hourpos >= 0 && !minute) {
        code = static_cast<uchar>(k - 10);
        minute = true;
      }
      [[fallthrough]];
    case 2:
    case 3:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
      if (digit || textph || general) return pos;
      ndt++;
      break;
    case 4:
    case 5:
      if (digit || textph || general) return pos;
      ndt++;
      minute = true;
      break;
    case 6:
    case 7:
    case 31:
    case 32:
      if (digit || textph || general) return pos;
      ndt++;
      // Stored as a 24-hour field at first; an am/pm keyword later in the section changes the code
      // at hourpos to the 12-hour one.
      code = (k == 6 || k == 31) ? CF_HOUR : CF_HOUR2;
      hourpos = n;
      minute = false;
      break;
    case 18:
    case 19:
    case 36:
    case 37:
      if (textph) return pos;
      if (hourpos >= 0) {
        work[hourpos] = work[hourpos] == CF_HOUR ? CF_HOUR12 : CF_HOUR12_2;
        hourpos = -1;
      }
      break;
    // These keywords are accepted but leave no code, so custom_unparse cannot give them back.
    case 20:
    case 29:
    case 30:
      i += klen;
      continue;
    case 21:
    case 22:
    case 34:
    case 35:
      // An exponent needs a digit placeholder before it and may occur once in a section.
      if (!digit || general || expo || ndt > 0) return pos;
      expo = true;
      break;
    case 23:
      if (general || digit || point || ndt > 0) return pos;
      general = true;
      break;
    case 24:
      // At most three separators, thus four sections, and none after a text placeholder, which
      // keeps the text section last. The section facts start afresh below; nsep and text_seen
      // carry on.
      if (text_seen || nsep >= 3) return pos;
      nsep++;
      text_before = text_before || textph;
      point = general = expo = textph = digit = minute = false;
      ndt = 0;
      hourpos = -1;
      break;
    case 25:
      if (digit || ndt > 0 || text_before) return pos;
      textph = text_seen = true;
      break;
    case 26:
      if (textph) return pos;
      break;
    case 27:
    case 28:
      // No digit placeholders after the third separator: custom_format uses the fourth section for
      // text.
      if (textph || ndt > 0 || general || nsep >= 3) return pos;
      digit = true;
      break;
    default:  // 38-45
      break;
    }
    if (!room(1)) return pos;
    work[n++] = code;
    i += klen;
  }
  text[0] = static_cast<uchar>(n);
  std::memcpy(text + 1, work, static_cast<size_t>(n));
  return -1;
}

// ---- Unparsing ---------------------------------------------------------------------

void custom_unparse(clstr code, uchar *text) {
  ensure_loaded();
  int w = 0;
  auto put = [&](uchar c) {
    if (w < LSTR_MAX) text[1 + w++] = c;
  };
  auto puts = [&](const char *s) {
    while (*s) put(static_cast<uchar>(*s++));
  };
  // A keyword's text; an empty one is replaced by a keyword that reads the
  // same there, so that no field is lost.
  auto keyword = [&](int k) {
    const char *t = kw(k);
    if (*t) return t;
    switch (k) {
    case CF_MIN:
    case CF_MIN2:  // the month keywords read as minutes after the hour
      return kw(k + 10);
    case CF_HOUR12:
    case CF_HOUR12_2:  // 6, 7, 31 and 32 all read as the hour
      return kw(k + 25);
    case CF_HOUR:
    case CF_HOUR2:
      return kw(k - 25);
    default:
      return t;
    }
  };
  const int n = code[0];
  const uchar *c = code + 1;
  int i = 0;
  while (i < n) {
    const uchar k = c[i];
    const int el = element_len(c, i, n);
    switch (k) {
    case CF_LITERAL:
    case CF_FILL:
      puts(kw(k));
      if (el == 2) put(c[i + 1]);
      break;
    case CF_QUOTE:
      put('"');
      for (int j = i + 1; j < i + el; j++) put(c[j]);
      // Closes a quote that the codes leave open, including a quote code that is the last byte, so
      // the pattern can be parsed again.
      if (c[i + el - 1] != '"' || el == 1) put('"');
      break;
    case CF_POINT:
      put(decimal_separator);
      break;
    case CF_GROUP:
      put(thousands_separator);
      break;
    default:
      if (k >= CF_SEC && k <= CF_KEYTEXT_LAST) puts(keyword(k));
      break;
    }
    i += el;
  }
  text[0] = static_cast<uchar>(w);
}

// ---- Layout --------------------------------------------------------------------------

namespace {

const int OUTMAX = LSTR_BUF - 2;  // 254 characters

// Collects the output and silently drops what exceeds OUTMAX, so callers need no check of their
// own; full() lets loops stop early.
struct layout {
  uchar out[OUTMAX + 1];
  int n = 0;
  void put(uchar c) {
    if (n < OUTMAX) out[n++] = c;
  }
  void puts(const char *s) {
    while (*s) put(static_cast<uchar>(*s++));
  }
  void putl(clstr s, int max = LSTR_MAX) {
    if (!s) return;
    for (int i = 1; i <= s[0] && i <= max; i++) put(s[i]);
  }
  bool full() const { return n >= OUTMAX; }
};

// One or two digits of a field value (two when asked or when over 9).
void put_field(layout &o, int v, bool two) {
  if (v < 0) v = 0;
  if (v > 99) {
    char b[8];
    int k = 0;
    while (v && k < 7) {
      b[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    while (k) o.put(static_cast<uchar>(b[--k]));
    return;
  }
  if (v > 9 || two) o.put(static_cast<uchar>('0' + v / 10));
  o.put(static_cast<uchar>('0' + v % 10));
}

// The part of an am/pm keyword for the hour.
void put_ampm(layout &o, const char *t, int hour) {
  const char *slash = std::strchr(t, '/');
  if (!slash) {
    o.puts(t);
    return;
  }
  if (hour < 12)
    for (const char *q = t; q < slash; q++) o.put(static_cast<uchar>(*q));
  else
    o.puts(slash + 1);
}

}  // namespace

// Lays out a double, or a length-prefixed text when is_text is set, by the codes from
// custom_parse. It chooses a section, counts its placeholders, gets the digits, then plays the
// codes and adds thousands separators last. out receives a length byte, up to 254 characters and a
// NUL. The result holds NF_ flags, or 0 for text passed through unchanged.
s16 custom_format(const void *value, s16 is_text, clstr code, lstr out) {
  ensure_loaded();
  custom_format_nr_chars = 0;
  const int n = code ? code[0] : 0;
  const uchar *c = code ? code + 1 : nullptr;
  layout o;
  auto finish = [&](s16 r) {
    std::memcpy(out + 1, o.out, static_cast<size_t>(o.n));
    out[0] = static_cast<uchar>(o.n);
    out[1 + o.n] = 0;
    return r;
  };

  // Sections and the text placeholder.
  int start[5] = {0, n, n, n, n};
  int nsep = 0;
  bool textph = false;
  for (int i = 0; i < n; i += element_len(c, i, n)) {
    if (c[i] == CF_SECTION && nsep < 4) start[++nsep] = i + 1;
    if (c[i] == CF_TEXT) textph = true;
  }
  const int nsec = nsep > 3 ? 3 : nsep;  // separators that count
  const bool text_section = nsec >= 3 || textph;

  s16 result = NF_NUMBER;
  int sec = 0;
  bool negsection = false;
  const uchar *text = is_text ? static_cast<const uchar *>(value) : nullptr;
  double v = is_text ? 0.0 : *static_cast<const double *>(value);
  if (is_text) {
    // No section is meant for text, so it is passed through as it is.
    if (!text_section) {
      o.putl(text, OUTMAX);
      return finish(0);
    }
    sec = nsec;
  } else if (v < 0) {
    result |= NF_NEGATIVE;
    // The second section serves negatives unless it is the text section of a two-section pattern.
    // In that case they use the first and get an automatic minus sign.
    if (nsec >= 2 || (nsec == 1 && !textph)) {
      sec = 1;
      negsection = true;
    }
  } else if (v == 0) {
    // Zero has a section of its own only if the third one is not the text section; otherwise it
    // uses the first.
    if (nsec == 3 || (nsec == 2 && !textph)) sec = 2;
  }
  const int from = start[sec];
  int to = sec < nsep ? start[sec + 1] - 1 : n;  // the separator or the end
  if (to < from) to = from;

  // Scan the section.
  bool date = false, time = false;
  for (int i = from; i < to; i += element_len(c, i, to)) {
    if (is_time(c[i])) time = true;
    if (is_date(c[i])) date = true;
  }
  const bool datetime = date || time;
  // Clears NF_NEGATIVE too: a date or time is not reported as a number.
  if (datetime && !is_text) result = 0;

  int H = 0, I = 0, DH = 0, DZ = 0, EZ = 0;
  bool general = false, expo = false, exp27 = false, haspoint = false,
       grouping = false, seen_zero = false;
  if (!is_text) {
    bool after_point = false;
    int prev = 0;
    for (int i = from; i < to;) {
      const uchar k = c[i];
      const int el = element_len(c, i, to);
      const int next = i + el < to ? c[i + el] : 0;
      if (is_digit_ph(k)) {
        if (expo) {
          if (k == CF_ZERO) EZ++;
          else exp27 = true;
        } else if (after_point) {
          if (k == CF_ZERO) DZ++;
          else DH++;
        } else if (k == CF_DIGIT && !seen_zero) {
          H++;
        } else {
          seen_zero = true;
          I++;
        }
      } else if (is_exp(k)) {
        // In scientific form each integer placeholder stands for one digit, so the optional ones
        // count as well.
        if (!expo) I += H;
        expo = true;
      } else if (k == CF_GENERAL) {
        result |= NF_GENERAL;
        general = true;
      } else if (k == CF_TEXT) {
        general = true;
      } else if (k == CF_PERCENT) {
        if (!general) v *= 100;
      } else if (k == CF_POINT) {
        haspoint = after_point = true;
      } else if (k == CF_GROUP && !datetime) {
        // Between two digit placeholders the separator asks for grouping. Anywhere else in a
        // number it scales by 1000, so 12000 with one placeholder and a trailing separator shows
        // as 12.
        if (after_point || !is_digit_ph(static_cast<uchar>(prev)) ||
            !is_digit_ph(static_cast<uchar>(next)))
          v /= 1000;
        else
          grouping = true;
      }
      prev = k;
      i += el;
    }
    // With optional integer placeholders alone, one digit is still required: 0.5 shows a 0 before
    // the point.
    if (I == 0 && H > 0) I = 1;
  }
  // Scientific form counts all significant digits after the first; the fixed form counts the
  // decimals.
  const int D = expo ? DH + DZ + I - 1 : DH + DZ;

  // Digits.
  char digits[ZF_DIGITS] = {0};
  int count = 0;
  s16 e16 = 0;
  u16 neg = 0;
  if (datetime && !is_text) {
    // Reads the value itself, not v, which a percent code may have scaled. The output loop takes
    // the fields from the shared yr, mo, dy, hr, mn and sc.
    const double *pv = static_cast<const double *>(value);
    if (std::isfinite(*pv)) {
      if (date) days_to_mmddyy(pv);
      if (time) {
        double t = *pv;
        time_to_hms(&t);
      }
    } else {
      // Infinities and NaN are laid out as day 0.
      double z = 0;
      if (date) days_to_mmddyy(&z);
      if (time) time_to_hms(&z);
    }
  } else if (!is_text) {
    const s16 nd = static_cast<s16>(general ? 10 : (D + 1 > 32000 ? 32000 : D + 1));
    const s16 mode = general ? ZF_GENERAL : expo ? ZF_SCIENTIFIC : ZF_FIXED;
    count = zornformat(&v, nd, mode, &e16, &neg, digits);
  }
  int e = e16;
  const bool zero = count == 0;
  // No digits are left, so the sign goes too and a tiny negative value is not shown as minus zero.
  if (count == 0) {
    e = 0;
    neg = 0;
  } else if (count == -1) {
    // Shown as the largest double, 1.7976931348623158E308. e is the number of digits before the
    // decimal point, hence 309.
    std::memcpy(digits, "17976931348623158", 17);
    count = 17;
    e = 309;
  }
  if (!is_text && !datetime) {
    if (general) {
      // Trailing zeros go, but not those before the decimal point: the digits 1200 with e = 4 stay
      // whole.
      const int t = (e > -15 && e <= 15) ? e : 0;
      while (count > t && count > 0 && digits[count - 1] == '0') count--;
    } else if (expo) {
      if (!zero) e -= I;
      if (exp27 && EZ == 0) EZ = 1;
      while (count > I + DZ && digits[count - 1] == '0') count--;
      // DZ now is the number of decimals to write, count - I, covering the optional digits that
      // remain.
      if (!zero) DZ += count - (I + DZ);
    } else {
      // Drops trailing zeros down to the required decimals, then turns DZ into the number to
      // write: 12.5 with two optional decimals has count = 3 and e = 2, so DZ = 1. For e < 0 the
      // zeros after the point count as well, so d, the decimals that survived, is used.
      int d = D;
      while (count > e + DZ && count > 0 && digits[count - 1] == '0') {
        count--;
        if (d > 0) d--;
      }
      if (e >= 0 && DZ < count - e) DZ = count - e;
      if (count != 0 && e < 0) DZ = d;
    }
  }

  // Output.
  int di = 0;  // next digit
  // Gives '0' once the digits are used up, so trailing positions are padded.
  auto next_digit = [&]() -> uchar {
    return di < count ? static_cast<uchar>(digits[di++]) : '0';
  };
  // The output loop uses e up as it writes digits; a General code needs the initial value to start
  // again.
  const int e_start = e;
  // A section for negatives shows the sign by its own codes, and an empty section shows nothing.
  if (neg && !negsection && to > from) o.put('-');

  bool point_written = false, exp_written = false;
  int group_end = -1;  // output position kept at the decimal point
  int num_start = -1;  // where the integer digits begin
  int X = 0;           // digits of the exponent
  // The built-in code run of the General form, played before the rest.
  uchar run[40];
  int run_n = 0, run_i = 0;
  bool in_run = false;
  auto mark_start = [&]() {
    if (num_start < 0) num_start = o.n;
  };

  int i = from;
  while (!o.full()) {
    uchar k;
    int el = 1, at = -1;  // at: where the element starts in the code
    if (run_i < run_n) {
      k = run[run_i++];
    } else {
      // The built-in run is over: go back to the section's own codes, with the counters cleared
      // for another General code.
      if (in_run) {
        in_run = false;
        general = false;
        run_n = run_i = 0;
      }
      if (i >= to) break;
      at = i;
      k = c[i];
      el = element_len(c, i, to);
      i += el;
    }
    switch (k) {
    case CF_LITERAL:
      if (el == 2) o.put(c[at + 1]);
      break;
    case CF_QUOTE:
      // Leaves out the closing quote; in an unclosed element the last character is printed.
      for (int j = at + 1; j < at + el; j++)
        if (c[j] != '"' || j != at + el - 1) o.put(c[j]);
      break;
    case CF_PERCENT:
      o.puts(kw(k));
      break;
    case CF_SEC:
    case CF_SEC2:
      if (!is_text) put_field(o, sc, k == CF_SEC2);
      break;
    case CF_MIN:
    case CF_MIN2:
      if (!is_text) put_field(o, mn, k == CF_MIN2);
      break;
    case CF_HOUR12:
    case CF_HOUR12_2:
      if (!is_text) {
        // Hours 0 and 12 both show as 12, and 13 as 1.
        int h = hr % 12;
        put_field(o, h == 0 ? 12 : h, k == CF_HOUR12_2);
      }
      break;
    case CF_HOUR:
    case CF_HOUR2:
      if (!is_text) put_field(o, hr, k == CF_HOUR2);
      break;
    case CF_DAY:
    case CF_DAY2:
      if (!is_text) put_field(o, dy, k == CF_DAY2);
      break;
    case CF_MONTH:
    case CF_MONTH2:
      if (!is_text) put_field(o, mo, k == CF_MONTH2);
      break;
    case CF_YEAR2:
      // The added 100 keeps the two digits positive for a negative year.
      if (!is_text) put_field(o, ((yr % 100) + 100) % 100, true);
      break;
    case CF_YEAR4:
      if (!is_text) {
        put_field(o, (yr / 100) % 100, true);
        put_field(o, ((yr % 100) + 100) % 100, true);
      }
      break;
    case CF_WEEKDAY3:
    case CF_WEEKDAY:
      if (!is_text) {
        // yr is put back after the calls, so that a year field later in the section prints the
        // right year.
        const s16 y = yr;
        const int wd = weekday(datetodays());
        yr = y;
        o.putl(dayname[wd >= 0 && wd < 7 ? wd : 6], k == CF_WEEKDAY3 ? 3 : LSTR_MAX);
      }
      break;
    case CF_MONTHNAME3:
    case CF_MONTHNAME:
      if (!is_text && mo >= 1 && mo <= 12)
        o.putl(monthname[mo], k == CF_MONTHNAME3 ? 3 : LSTR_MAX);
      break;
    case CF_AMPM:
    case CF_AMPM_B:
    case CF_AMPM_X:
    case CF_AMPM_XB:
      if (!is_text) {
        // Without a time field in the section the hour has not been worked out yet.
        if (!time) {
          double t = *static_cast<const double *>(value);
          if (!std::isfinite(t)) t = 0;
          time_to_hms(&t);
        }
        put_ampm(o, kw(k), hr);
      }
      break;
    case CF_EXP:
    case CF_EXP_B:
    case CF_EXPMINUS:
    case CF_EXPMINUS_B: {
      // Only the first character of the keyword is written. The sign follows from the value, and
      // the two minus forms leave out a plus.
      const char *letter = kw(k == CF_EXP || k == CF_EXPMINUS ? CF_EXP : CF_EXP_B);
      if (*letter) o.put(static_cast<uchar>(*letter));
      if (e < 0) {
        o.put('-');
        e = -e;
      } else if (k == CF_EXP || k == CF_EXP_B) {
        o.put('+');
      }
      e %= 1000;
      X = e >= 100 ? 3 : e >= 10 ? 2 : 1;
      exp_written = true;
      break;
    }
    case CF_DIGIT:
    case CF_ZERO:
      if (is_text) break;
      if (expo && exp_written) {
        if (EZ == 0) break;
        // Pads with zeros while the exponent has fewer digits than placeholders: exponent 5 with
        // EZ = 2 gives 05. A longer one is caught up at the first placeholder: for 123 with EZ = 2
        // it writes 12 and the next writes 3.
        if (X < EZ) {
          o.put('0');
          EZ--;
        } else {
          static const int tens[4] = {1, 1, 10, 100};
          for (int place = X; place >= EZ && place >= 1; place--)
            o.put(static_cast<uchar>('0' + (e / tens[place]) % 10));
          EZ--;
          X = EZ;
        }
      } else if (expo) {
        if (!point_written) {
          I--;
          mark_start();
          o.put(next_digit());
        } else if (DZ > 0) {
          DZ--;
          o.put(next_digit());
        }
      } else if (point_written) {
        if (DZ > 0) {
          DZ--;
          // A negative e counts the zeros between the point and the first digit. For 0.05, e = -1:
          // the first decimal writes 0 and raises e to 0, the second writes 5.
          if (di < count && e >= 0) {
            o.put(next_digit());
          } else {
            e++;
            o.put('0');
          }
        }
      } else if (I > 0) {
        mark_start();
        if (e == I) {
          o.put(next_digit());
          I--;
          e--;
        } else if (e < I) {
          I--;
          o.put('0');
        } else {
          while (e > I && !o.full()) {
            o.put(next_digit());
            e--;
          }
          if (e > I) e = I;  // the output is full
          o.put(next_digit());
          I = e = I - 1;
        }
      }
      break;
    case CF_POINT:
      if (datetime || is_text) {
        o.put(decimal_separator);
        break;
      }
      if (!expo && !general) {
        // Integer digits not yet written must come out before the point: a pattern that starts
        // with the point and two zeros shows 12.5 as 12.50.
        if (e > 0) mark_start();
        while (e > 0 && !o.full()) {
          o.put(next_digit());
          e--;
        }
      }
      group_end = o.n;
      // In General form a whole number gets no point: 5, not 5 with a bare point after it.
      if (!(general && DZ == 0)) o.put(decimal_separator);
      point_written = true;
      break;
    case CF_GROUP:
      if (datetime) o.put(thousands_separator);
      break;
    case CF_GENERAL:
    case CF_TEXT:
      if (is_text) {
        o.putl(text, OUTMAX);
        break;
      }
      // The General form: the digits again, laid out by a built-in run.
      point_written = false;
      exp_written = false;
      di = 0;
      e = e_start;
      general = true;
      in_run = true;
      run_n = run_i = 0;
      run[run_n++] = CF_ZERO;
      run[run_n++] = CF_POINT;
      I = 1;
      if (e >= -15 && e <= 15) {
        // Fourteen decimal places. Below 10^-14 those would all be leading
        // zeros and a value that is not zero would show as 0: then as many
        // places as its digits need.
        DZ = count - e;
        const int places = e < -13 ? (DZ > 30 ? 30 : DZ) : 14;
        for (int q = 0; q < places; q++) run[run_n++] = CF_DIGIT;
        expo = false;
      } else {
        for (int q = 0; q < 14; q++) run[run_n++] = CF_DIGIT;
        run[run_n++] = CF_EXP_B;
        run[run_n++] = CF_ZERO;
        // One digit stands before the point, so the others are decimals and the exponent is one
        // less than e: a 1 with e = 21 shows exponent 20.
        DZ = count - 1;
        EZ = 1;
        e = e - 1;
        expo = true;
      }
      if (DZ < 0) DZ = 0;
      break;
    case CF_FILL:
      result |= NF_FILL;
      if (el == 2 && custom_format_nr_chars < CUST_MAXFILL) {
        custom_format_fill_char[custom_format_nr_chars] = c[at + 1];
        // Nothing is written for a fill; the position of the next character is recorded for the
        // caller. Fills beyond CUST_MAXFILL set the flag but are not recorded.
        custom_format_fill_pos[custom_format_nr_chars] = static_cast<u16>(o.n + 1);
        custom_format_nr_chars++;
      }
      break;
    default:
      if (k >= CF_KEYTEXT && k <= CF_KEYTEXT_LAST) o.puts(kw(k));
      break;
    }
  }

  // Thousands grouping.
  if (grouping && !datetime && num_start >= 0) {
    // Decimals are not grouped, so the digits end at the point when there is one.
    const int end = haspoint && group_end >= 0 ? group_end : o.n;
    int ndig = 0;
    for (int q = num_start; q < end; q++)
      if (o.out[q] >= '0' && o.out[q] <= '9') ndig++;
    // Separators needed: 7 digits give 2, while 3 digits give 0 and so none in front.
    int s = ndig > 0 ? (ndig - 1) / 3 : 0;
    if (s > 0) {
      uchar buf[OUTMAX + 100];
      int bn = 0;
      // Characters before the end, walking back, with the separators.
      uchar rev[OUTMAX + 100];
      int rn = 0, seen = 0;
      int inserted_before[100];  // output positions that get a separator
      int ni = 0;
      // Copies backwards, counting digits from the right; literals among them are carried along
      // uncounted. For 1234567 at position 0 the separators go before positions 4 and 1, giving
      // 1,234,567 where the separator is a comma.
      for (int q = end - 1; q >= 0; q--) {
        rev[rn++] = o.out[q];
        if (q >= num_start && o.out[q] >= '0' && o.out[q] <= '9' && s > 0) {
          if (++seen == 3) {
            seen = 0;
            rev[rn++] = thousands_separator;
            inserted_before[ni++] = q;
            s--;
          }
        }
      }
      // A separator written last (in front of everything) is never needed:
      // the count of separators stops short of the first digit.
      while (rn > 0) buf[bn++] = rev[--rn];
      for (int q = end; q < o.n; q++) buf[bn++] = o.out[q];
      for (int f = 0; f < custom_format_nr_chars; f++) {
        int moved = 0;
        for (int t = 0; t < ni; t++)
          if (custom_format_fill_pos[f] >= inserted_before[t] + 1) moved++;
        custom_format_fill_pos[f] = static_cast<u16>(custom_format_fill_pos[f] + moved);
      }
      // The separators can push the text over the limit; the excess at the end is cut off.
      o.n = bn > OUTMAX ? OUTMAX : bn;
      std::memcpy(o.out, buf, static_cast<size_t>(o.n));
    }
  }
  return finish(result);
}
