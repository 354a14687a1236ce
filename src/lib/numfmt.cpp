// Number format codes, the digit generator and the general conversion.
#include "lib/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/custfmt.h"
#include "lib/dates.h"
#include "lib/numparse.h"

u8 decimal_separator = '.';
u8 thousands_separator = ',';
uchar valstrbefore[VALSTR_MAX + 1] = {1, '$'};
uchar valstrafter[VALSTR_MAX + 1] = {0};
u16 defdope = DEFDOPE;

void numfmt_reset() {
  decimal_separator = '.';
  thousands_separator = ',';
  std::memset(valstrbefore, 0, sizeof valstrbefore);
  std::memset(valstrafter, 0, sizeof valstrafter);
  valstrbefore[0] = 1;
  valstrbefore[1] = '$';
  defdope = DEFDOPE;
}

const double d_tens[39] = {
    1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
    1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
    1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,
    1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20};

const double rounding[17] = {
    0.5 + 1e-15, 0.5 + 1e-14, 0.5 + 1e-13, 0.5 + 1e-12, 0.5 + 1e-11,
    0.5 + 1e-10, 0.5 + 1e-9,  0.5 + 1e-8,  0.5 + 1e-7,  0.5 + 1e-6,
    0.5 + 1e-5,  0.5 + 1e-4,  0.5 + 1e-3,  0.51,        0.51,
    0.51,        0.51};

const s16 tens_exp[37] = {-60, -57, -54, -50, -47, -44, -40, -37, -34, -30,
                          -27, -24, -20, -17, -14, -10, -7,  -4,  0,   3,
                          6,   9,   13,  16,  19,  23,  26,  29,  33,  36,
                          39,  43,  46,  49,  53,  56,  59};

namespace {

inline double tenp(int p) { return d_tens[18 + p]; }  // -18 <= p <= 20

// Multiplies v by 10^p for any |p| <= 36.
double scale10(double v, int p) {
  while (p > 18) {
    v *= tenp(18);
    p -= 18;
  }
  while (p < -18) {
    v *= tenp(-18);
    p += 18;
  }
  return v * tenp(p);
}

// The k digits of the integer part of v (v < 10^16), zero-padded on the left,
// two at a time.
void put_digits(double v, int k, char *digits) {
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  u64 iv = static_cast<u64>(v);
  int i = k - 1;
  for (; i > 0; i -= 2) {
    const unsigned two = unsigned(iv % 100);
    iv /= 100;
    digits[i] = pairs[2 * two + 1];
    digits[i - 1] = pairs[2 * two];
  }
  if (i == 0) digits[0] = static_cast<char>('0' + iv % 10);
}

// The power p that brings v * 10^p into [lo, hi), from the estimate p.
int settle(double v, int p, double lo, double hi) {
  double w = scale10(v, p);
  for (int i = 0; i < 4 && w < lo; i++) w = scale10(v, ++p);
  for (int i = 0; i < 4 && w >= hi; i++) w = scale10(v, --p);
  return p;
}

// settle from the power the logarithm gives; fast: from one the binary
// exponent gives, kept when no neighbouring power lands in [lo, hi) too (it
// is then the one power the logarithm's start settles on as well).
int powerfor(double v, int n, double lo, double hi, bool fast) {
  if (fast) {
    int b;
    std::frexp(v, &b);                                     // 2^(b-1) <= v < 2^b
    const int est = int(std::floor((b - 1) * 0.30102999566398120));  // floor(log10 v) or one less
    const int p = settle(v, (n - 1) - est, lo, hi);
    const double w = scale10(v, p);
    if (w >= lo && w < hi && scale10(v, p - 1) < lo && scale10(v, p + 1) >= hi) return p;
  }
  return settle(v, (n - 1) - static_cast<int>(std::floor(std::log10(v))), lo, hi);
}

// The digits of v (positive, finite) rounded to the given decimals (to
// tens, hundreds, ... when negative), from the value's 15-digit text: the
// integer of units 10^-places, without leading zeros; 0 digits when it is
// 0. At most 16 digits (the caller keeps values that need more apart).
int fixed_digits(double v, int places, char digits[ZF_DIGITS]) {
  char t[40];
  snprintf(t, sizeof t, "%.14e", v);
  const char *ep = std::strchr(t, 'e');
  const int e10 = ep ? std::atoi(ep + 1) : 0;
  char d15[16];
  int nd = 0;
  for (const char *c = t; c < ep && nd < 15; c++)
    if (*c >= '0' && *c <= '9') d15[nd++] = *c;
  const int keep = e10 + 1 + places;  // digits up to the last place shown
  if (keep < 0 || keep > 17) return 0;
  char m[20];
  int k = 0;
  m[k++] = '0';
  for (int i = 0; i < keep; i++) m[k++] = i < nd ? d15[i] : '0';
  if (keep < nd && d15[keep] >= '5') {
    int i = k - 1;
    while (m[i] == '9') m[i--] = '0';
    m[i]++;
  }
  int first = 0;
  while (first < k && m[first] == '0') first++;
  const int len = k - first;
  std::memcpy(digits, m + first, size_t(len));
  return len;
}

s16 digitsof(const double *value, s16 ndig, s16 mode, s16 *exp, u16 *neg, char digits[ZF_DIGITS],
             bool fast) {
  const int ndig_in = ndig;
  int n = ndig > 16 ? 16 : ndig;
  double v = *value;
  if (v == 0) return 0;
  if (!std::isfinite(v)) {
    *neg = std::signbit(v) ? 1 : 0;
    return -1;
  }
  if (v < 0) {
    *neg = 1;
    v = -v;
  } else {
    *neg = 0;
  }
  const double whole = v;
  int places = n - 1;  // decimals of the Fixed kind
  if (n < 0) {
    if (n < -18) n = -18;
    v *= tenp(n);
    places = n;
    n = 1;
    mode = ZF_FIXED;
  }
  bool big = v >= scale10(1.0, 14 - n);
  // Big values keep 14 significant digits, but an integer that fits in 15
  // keeps them all: its text names the same integer.
  // The scientific kind rounds once, at its own digits, whatever the size.
  if (mode == ZF_SCIENTIFIC) big = false;
  if (big) n = v < 1e15 && v == std::floor(v) ? 15 : 14;

  int k, e;
  if (mode == ZF_FIXED && !big) {
    // The value as its 15 significant digits show it, rounded half away
    // from zero at the last place shown.
    k = fixed_digits(whole, places, digits);
    if (k == 0) return 0;
    e = k - (n - 1);
  } else {
    e = n;
    // Bring v into [10^(n-1), 10^n).
    const double hi = tenp(n), lo = n >= 1 ? tenp(n - 1) : tenp(-1);
    while (v >= hi * 1e18) {
      v *= 1e-18;
      e += 18;
    }
    while (v < lo * 1e-18) {
      v *= 1e18;
      e -= 18;
    }
    // Estimate the power, settle it by comparing.
    const int p = powerfor(v, n, lo, hi, fast);
    v = scale10(v, p);
    e -= p;
    k = n;
    v += rounding[n];
    if (v >= hi) {
      v *= 0.1;
      e++;
    }
  }
  if (!(mode == ZF_FIXED && !big)) put_digits(v, k, digits);

  if (ndig_in > 0 && e > 0) {
    int pad = (ndig_in - 1) - k + e;
    if (pad > 15) {
      digits[k++] = '0';
    } else if (pad > 0) {
      std::memset(digits + k, '0', static_cast<size_t>(pad));
      k += pad;
    } else if (pad < 0 && mode == ZF_FIXED) {
      k += pad;  // an integer kept whole: its zeros past the last decimal place go
    }
  }
  *exp = static_cast<s16>(e);
  return static_cast<s16>(k);
}

}  // namespace

s16 zornformat(const double *value, s16 ndig, s16 mode, s16 *exp, u16 *neg, char digits[ZF_DIGITS]) {
  return digitsof(value, ndig, mode, exp, neg, digits, true);
}

s16 zornformat_general(const double *value, s16 ndig, s16 mode, s16 *exp, u16 *neg, char digits[ZF_DIGITS]) {
  return digitsof(value, ndig, mode, exp, neg, digits, false);
}

namespace {

// Bounded writer into a length-prefixed buffer of LSTR_BUF bytes, keeping
// room for the NUL after the text.
struct lout {
  lstr s;
  int n = 0;
  enum { CAP = LSTR_BUF - 2 };  // 254 characters
  void put(uchar c) {
    if (n < CAP) s[1 + n++] = c;
  }
  void put(clstr t) {
    for (int i = 1; i <= t[0]; i++) put(t[i]);
  }
  void puts(const char *t) {
    while (*t) put(static_cast<uchar>(*t++));
  }
  void end() {
    s[0] = static_cast<uchar>(n);
    s[1 + n] = 0;
  }
};

// A currency text, at most VALSTR_MAX characters of it.
void put_valstr(lout &o, const uchar *t) {
  int len = t[0] > int(VALSTR_MAX) ? int(VALSTR_MAX) : int(t[0]);
  for (int i = 1; i <= len; i++) o.put(t[i]);
}

}  // namespace

s16 nformat(const double *value, lstr out, u16 code, clstr custom) {
  lout o{out};
  const int decimals = code & FMT_DECIMALS;
  int kind = fmt_kind(code);

  if (kind >= FK_DATE && kind < FK_CUSTOM) {
    if (!std::isfinite(*value)) {
      o.puts(std::signbit(*value) ? "-1.7e+308" : "1.7e+308");
      o.end();
      return 0;
    }
    double t = *value;
    time_to_hms(&t);
    days_to_mmddyy(value);
    uchar buf[LSTR_BUF + 1] = {0};
    clstr mask = dtfmts[kind - FK_DATE];
    if (!mask) mask = dtfmt_default(kind - FK_DATE);
    if (mask) dtformat(buf, mask);
    o.put(buf);
    o.end();
    return 0;
  }
  if (kind == FK_CUSTOM && custom) return custom_format(value, 0, custom, out);

  int ndig;
  if (kind >= FK_CUSTOM) {  // custom without a format, and the unused kind 15
    kind = FK_GENERAL;
    ndig = 15;
  } else if (kind == FK_GENERAL) {
    ndig = decimals;
  } else {
    // Negative decimals of 0 are units: the same as no negative decimals.
    ndig = (code & FMT_NEGDEC) && decimals > 0 ? -decimals : decimals + 1;
  }
  const bool negdec = (code & FMT_NEGDEC) != 0;
  const bool general = kind == FK_GENERAL;
  const bool sci = kind == FK_SCIENTIFIC;
  s16 result = general ? NF_NUMBER | NF_GENERAL : NF_NUMBER;

  double v = *value;
  if (kind == FK_PERCENT) v *= 100;
  const s16 mode = general ? ZF_GENERAL : sci ? ZF_SCIENTIFIC : ZF_FIXED;
  char digits[ZF_DIGITS];
  s16 e = 0;
  u16 neg = 0;
  int count = zornformat(&v, static_cast<s16>(ndig), mode, &e, &neg, digits);

  if (count == 0 && (code & FMT_ZEROBLANK)) {
    o.end();
    return result;
  }
  bool paren = false;
  bool scientific_form = false;
  if (count == 0 && sci) {
    e = 1;
    neg = 0;
    digits[0] = '0';
    count = 1;
    if (!negdec)
      for (int i = 0; i < decimals; i++) digits[count++] = '0';
    scientific_form = true;
  } else {
    if (neg && count != 0) {
      result += NF_NEGATIVE;
      if (code & FMT_PARENS) {
        paren = true;
        o.put('(');
      } else {
        o.put('-');
      }
    }
    if (kind == FK_CURRENCY) put_valstr(o, valstrbefore);
  }

  if (scientific_form) {
    // zero in Scientific: straight to the layout below
  } else if (count == 0) {
    o.put('0');
    if (!general && decimals > 0 && !negdec) {
      o.put(decimal_separator);
      for (int i = 0; i < decimals; i++) o.put('0');
    }
    count = -2;  // laid out
  } else if (count == -1) {
    o.puts("1.7e+308");
    count = -2;
  } else {
    if (general) {
      // Trailing zeros go, eight at a time first.
      const int keep = e > 0 ? e : 0;
      while (count - 8 >= keep && std::memcmp(digits + count - 8, "00000000", 8) == 0) count -= 8;
      while (count > e && count > 0 && digits[count - 1] == '0') count--;
    }
    if (e < 0 && count - e > 15)
      scientific_form = true;
    else
      scientific_form = e > 15 || (general && e < -15) || sci;
  }

  if (count > 0 && scientific_form) {
    const int keep = general ? 3 : decimals + 1;
    while (count > keep && digits[count - 1] == '0') count--;
    int last = decimals + 1 < count ? decimals + 1 : count;
    if (last < count) {
      // Fewer digits shown than made: the mantissa is made again at the
      // digits shown (from the units of 10^decimals with bit 15), so that
      // it is rounded once, never cut.
      double w = negdec ? scale10(v, -decimals) : v;
      u16 sneg;
      count = zornformat(&w, static_cast<s16>(last), ZF_SCIENTIFIC, &e, &sneg, digits);
    }
    while (count > keep && digits[count - 1] == '0') count--;
    last = decimals + 1 < count ? decimals + 1 : count;
    o.put(static_cast<uchar>(digits[0]));
    if (last > 1) {
      o.put(decimal_separator);
      for (int i = 1; i < last; i++) o.put(static_cast<uchar>(digits[i]));
    }
    o.put('E');
    int x;
    if (e <= 0) {
      o.put('-');
      x = 1 - e;
    } else {
      o.put('+');
      x = e - 1;
    }
    if (x > 99) {
      o.put(static_cast<uchar>('0' + x / 100 % 10));
      x %= 100;
    }
    o.put(static_cast<uchar>('0' + x / 10));
    o.put(static_cast<uchar>('0' + x % 10));
  } else if (count > 0 && e <= 0) {
    o.put('0');
    if (!negdec) {
      o.put(decimal_separator);
      for (int i = 0; i < -e; i++) o.put('0');
      for (int i = 0; i < count; i++) o.put(static_cast<uchar>(digits[i]));
    }
  } else if (count > 0) {
    for (int i = 0; i < e; i++) {
      if (i > 0 && (code & FMT_THOUSANDS) && (e - i) % 3 == 0)
        o.put(thousands_separator);
      o.put(i < count ? static_cast<uchar>(digits[i]) : '0');
    }
    if (!negdec && count > e) {
      o.put(decimal_separator);
      for (int i = e; i < count; i++) o.put(static_cast<uchar>(digits[i]));
    }
  }

  if (kind == FK_PERCENT) o.put('%');
  if (kind == FK_CURRENCY) put_valstr(o, valstrafter);
  if (paren) o.put(')');
  o.end();
  return result;
}

bool generalshown(double v, u16 code, lstr out) {
  if ((code & ~u16(FMT_ZEROBLANK | FMT_HIDDEN | FMT_ALIGN)) != 15) return false;
  const bool neg = v < 0;
  const double a = neg ? -v : v;
  char *t = reinterpret_cast<char *>(out + 1);
  int n = 0;
  if (a == 0) {
    if (!(code & FMT_ZEROBLANK)) t[n++] = '0';
  } else if (a < 1e15 && a == std::floor(a)) {
    // An integer of at most 15 digits shows all of them.
    t = std::to_chars(t, t + 20, static_cast<long long>(v)).ptr;
    n = int(t - reinterpret_cast<char *>(out + 1));
  } else if (a >= 0.1 && a < 1e15) {
    // 14 significant digits, as digitsof makes them for a big value: the
    // power from the binary exponent, kept when it is the one power that
    // brings the value into range (powerfor's then), else powerfor's.
    const double lo = tenp(13), hi = tenp(14);
    u64 bits;
    std::memcpy(&bits, &a, sizeof bits);
    int k = ((int((bits >> 52) & 0x7FF) - 1023) * 1233) >> 12;  // floor(log10 a) or one less
    if (a >= tenp(k + 1)) k++;
    int p = 13 - k;
    double w = scale10(a, p);
    if (!(w >= lo && w < hi && scale10(a, p - 1) < lo && scale10(a, p + 1) >= hi)) {
      p = powerfor(a, 14, lo, hi, true);
      w = scale10(a, p);
    }
    int e = 14 - p;
    w += rounding[14];
    if (w >= hi) {
      w *= 0.1;
      e++;
    }
    const u64 m = static_cast<u64>(w);
    if (e < 0 || e > 15 || m < 10000000000000ULL || m >= 100000000000000ULL) return false;
    if (neg) t[n++] = '-';
    char *q = t + n;
    if (e >= 14) {
      // No fraction: the digits and the zeros up to the units.
      q = std::to_chars(q, q + 20, m).ptr;
      for (int i = 14; i < e; i++) *q++ = '0';
    } else {
      static const u64 pow10[15] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL,
                                    100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL,
                                    1000000000000ULL, 10000000000000ULL, 100000000000000ULL};
      int fd = 14 - e;  // the digits after the units
      u64 fp = m % pow10[fd];
      q = std::to_chars(q, q + 20, m / pow10[fd]).ptr;
      if (fp) {
        // Its trailing zeros go: up to 15 of them, 8, 4, 2 and 1 at a time.
        if (fp % 100000000 == 0) fp /= 100000000, fd -= 8;
        if (fp % 10000 == 0) fp /= 10000, fd -= 4;
        if (fp % 100 == 0) fp /= 100, fd -= 2;
        if (fp % 10 == 0) fp /= 10, fd -= 1;
        *q++ = char(decimal_separator);
        char f[20];
        const int len = int(std::to_chars(f, f + 20, fp).ptr - f);
        for (int i = len; i < fd; i++) *q++ = '0';
        for (int i = 0; i < len; i++) *q++ = f[i];
      }
    }
    n = int(q - reinterpret_cast<char *>(out + 1));
  } else {
    return false;
  }
  out[0] = uchar(n);
  out[1 + n] = 0;
  return true;
}

lstr str(lstr out, const double *value) {
  nformat(value, out, 15, nullptr);
  return out;
}

namespace {

// The value the number reader makes of the text.
double readback(const std::string &t) {
  const uchar *p = reinterpret_cast<const uchar *>(t.data());
  double v = 0;
  zoratof(&p, &v, p + t.size());
  return v;
}

// The decimal digits of |v| to prec significant digits (0: the fewest that
// round-trip in binary), with the decimal exponent of the first.
void sigdigits(double v, int prec, std::string *digits, int *exp10) {
  char buf[64];
  std::to_chars_result r = prec ? std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, prec - 1)
                                : std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  size_t epos = sci.find('e');
  digits->clear();
  for (size_t i = 0; i < epos; i++)
    if (sci[i] != '.') digits->push_back(sci[i]);
  while (digits->size() > 1 && digits->back() == '0') digits->pop_back();
  *exp10 = std::atoi(sci.c_str() + epos + 1);
}

// The text of the digits (first digit's decimal exponent x) in the layout
// of the general format: plain, or, for large and tiny values and long
// digit runs behind leading zeros, one digit, the decimal separator, the
// rest (large values: at least two) and a signed exponent of at least two
// digits.
std::string laydigits(bool neg, const std::string &d, int x) {
  std::string t = neg ? "-" : "";
  const char sep = char(decimal_separator);
  const int n = int(d.size()), e = x + 1;
  if ((e < 0 && n - e > 15) || e > 15 || e < -15) {
    std::string m = x > 0 && n < 3 ? d + std::string(size_t(3 - n), '0') : d;
    t += m[0];
    if (m.size() > 1) t += sep + m.substr(1);
    t += x < 0 ? "E-" : "E+";
    int a = x < 0 ? -x : x;
    if (a < 10) t += '0';
    t += std::to_string(a);
  } else if (e <= 0) {
    t += "0";
    t += sep;
    t += std::string(size_t(-e), '0') + d;
  } else if (e >= n) {
    t += d + std::string(size_t(e - n), '0');
  } else {
    t += d.substr(0, size_t(e)) + sep + d.substr(size_t(e));
  }
  return t;
}

}  // namespace

lstr numtext(lstr out, const double *value) {
  const double v = *value;
  std::string t;
  if (!std::isfinite(v) || v == 0) {
    str(out, value);  // 0, and infinity as "1.7e+308"
    return out;
  }
  // An integer of at most 15 digits: its digits, as the loop below would
  // give them.
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    char buf[24];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    size_t n = size_t(r.ptr - buf);
    out[0] = static_cast<uchar>(n);
    std::memcpy(out + 1, buf, n);
    out[1 + n] = 0;
    return out;
  }
  // The fewest digits first; the reader is checked, since it need not
  // round as the binary conversion does.
  for (int prec : {0, 16, 17}) {
    std::string d;
    int x;
    sigdigits(v, prec, &d, &x);
    t = laydigits(std::signbit(v), d, x);
    if (readback(t) == v) break;
  }
  size_t n = t.size() > size_t(LSTR_MAX) ? size_t(LSTR_MAX) : t.size();
  out[0] = static_cast<uchar>(n);
  std::memcpy(out + 1, t.data(), n);
  out[1 + n] = 0;
  return out;
}
