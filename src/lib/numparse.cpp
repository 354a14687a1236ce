// Numbers read from text and 16-bit integers written as text.
#include "lib/numparse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "lib/numfmt.h"

namespace {

inline bool isdigitc(uchar c) { return c >= '0' && c <= '9'; }

// Significant digits passed to the conversion: a double never needs more
// than 767 of them to round correctly, so the rest only count as a
// non-zero tail.
constexpr int kKeep = 780;

// The nearest double to the n decimal digits at digits (the first not 0)
// times 10^x, with the sign. Beyond the double range: infinity or 0.
double nearest(char *digits, int n, long long x, bool neg) {
  if (x > 99999) x = 99999;
  if (x < -99999) x = -99999;
  char *p = digits + n;
  *p++ = 'e';
  p = std::to_chars(p, p + 8, x).ptr;
  double r = 0;
  auto res = std::from_chars(digits, p, r);
  if (res.ec == std::errc::result_out_of_range)
    r = n + x > 0 ? std::numeric_limits<double>::infinity() : 0;
  return (neg && r != 0) ? -r : r;
}

// The exponent after the mantissa at *cursor ("E"/"e", sign, digits), 0
// when there is none; *cursor moves past its digits.
int readexponent(const uchar **cursor, const uchar *end) {
  const uchar *p = *cursor;
  int exponent = 0;
  if ((end == nullptr || p < end) && (*p == 'E' || *p == 'e')) {
    const uchar *q = p + 1;
    bool eneg = false;
    if ((end == nullptr || q < end) && (*q == '-' || *q == '+')) {
      eneg = *q == '-';
      q++;
    }
    while ((end == nullptr || q < end) && isdigitc(*q)) {
      if (exponent <= 307) exponent = exponent * 10 + (*q - '0');
      q++;
      *cursor = q;
    }
    if (eneg) exponent = -exponent;
  }
  return exponent;
}

}  // namespace

void zoratof_general(const uchar **cursor, double *out, const uchar *end) {
  const uchar *p = *cursor;
  auto more = [&]() { return end == nullptr || p < end; };
  bool neg = false;
  if (more() && *p == '+') {
    p++;
  } else if (more() && *p == '-') {
    p++;
    neg = true;
  }
  while (more() && *p == '0') p++;
  *cursor = p;
  const uchar sep = decimal_separator;
  if (!more() || !(isdigitc(*p) || *p == sep || *p == 'E' || *p == 'e')) {
    *out = 0;
    return;
  }

  // Mantissa: its significant digits, up to kKeep of them; the dropped
  // ones after them only say whether the tail is 0. x is the power of ten
  // of the last kept digit.
  char digits[kKeep + 16];
  int n = 0;
  long long x = 0;
  bool tail = false, seenSep = false;
  while (more()) {
    uchar c = *p;
    if (isdigitc(c)) {
      if (n < kKeep) {
        if (n > 0 || c != '0') digits[n++] = char(c);
        if (seenSep) x--;
      } else {
        tail |= c != '0';
        if (!seenSep) x++;
      }
    } else if (c == sep && !seenSep) {
      seenSep = true;
    } else {
      break;
    }
    p++;
  }
  *cursor = p;
  x += readexponent(cursor, end);
  if (n == 0) {
    *out = 0;
    return;
  }
  if (tail) {  // a digit 1 behind the kept ones rounds as the tail does
    digits[n++] = '1';
    x--;
  }
  *out = nearest(digits, n, x, neg);
}

namespace {

// 10^0..10^22, exact as doubles.
constexpr double exact10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^0..10^27, exact in extended precision.
constexpr long double exact10l[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                      1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                      1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// m times 10^x (|x| <= 27) to the nearest double, through one rounding in
// extended precision: false when that cannot tell (no 64-bit extended
// type, or the extended result falls exactly halfway between two doubles,
// where the exact value may lie on either side).
bool extended(u64 m, int x, double *out) {
  if constexpr (std::numeric_limits<long double>::digits < 64) {
    return false;
  } else {
    const long double v = x < 0 ? static_cast<long double>(m) / exact10l[-x] : static_cast<long double>(m) * exact10l[x];
    const double d = static_cast<double>(v);
    const long double off = v - d;
    if (off != 0) {
      const double next = std::nextafter(d, off > 0 ? HUGE_VAL : -HUGE_VAL);
      if (static_cast<long double>(d) + next == 2 * v) return false;
    }
    *out = d;
    return true;
  }
}

// The shortcut of zoratof: false, with nothing written, for a mantissa of
// more than 19 significant digits. Bounded: the text ends at end.
template <bool Bounded> bool shortread(const uchar **cursor, double *out, const uchar *end) {
  const uchar *p = *cursor;
  auto more = [&]() { return !Bounded || p < end; };
  bool neg = false;
  if (more() && (*p == '+' || *p == '-')) neg = *p++ == '-';
  while (more() && *p == '0') p++;
  const uchar sep = decimal_separator;
  if (!(more() && (isdigitc(*p) || *p == sep || *p == 'E' || *p == 'e'))) {
    *cursor = p;
    *out = 0;
    return true;
  }
  // The integer digits all count (its leading zeros are gone); the
  // fraction's count from its first digit that is not 0.
  u64 m = 0;
  int decimals = 0, significant = 0;
  for (unsigned d; more() && (d = unsigned(*p) - '0') <= 9; p++) {
    if (significant == 19) return false;
    m = m * 10 + d;
    significant++;
  }
  if (more() && *p == sep && !isdigitc(sep)) {
    p++;
    for (unsigned d; more() && (d = unsigned(*p) - '0') <= 9; p++) {
      if (significant == 19) return false;
      m = m * 10 + d;
      significant += m != 0;
      decimals++;
    }
  }
  *cursor = p;
  const int x = readexponent(cursor, Bounded ? end : nullptr) - decimals;
  if (m == 0) {
    *out = 0;
  } else if (m <= (u64(1) << 53) && x >= -22 && x <= 22) {
    // Both operands exact: one rounding, to the nearest double.
    double r = double(m);
    r = x < 0 ? r / exact10[-x] : r * exact10[x];
    *out = neg ? -r : r;
  } else if (double r; x >= -27 && x <= 27 && extended(m, x, &r)) {
    *out = neg ? -r : r;
  } else {
    char digits[40];
    int n = int(std::to_chars(digits, digits + 20, m).ptr - digits);
    *out = nearest(digits, n, x, neg);
  }
  return true;
}

}  // namespace

void zoratof(const uchar **cursor, double *out, const uchar *end) {
  // Up to 19 significant digits the mantissa is summed as an integer, and
  // the nearest double to it times its power of ten is found at once where
  // both are exact doubles. Longer mantissas take the general reader.
  if (!(end ? shortread<true>(cursor, out, end) : shortread<false>(cursor, out, nullptr)))
    zoratof_general(cursor, out, end);
}

bool plaindecimal(const uchar *t, const uchar *end, double *out) {
  const uchar *p = t;
  const bool neg = p < end && *p == '-';
  p += neg;
  u64 m = 0;
  unsigned d;
  const uchar *first = p;
  for (; p < end && (d = unsigned(*p) - '0') <= 9; p++) m = m * 10 + d;
  int digits = int(p - first), decimals = 0;
  if (p < end && *p == '.') {
    first = ++p;
    for (; p < end && (d = unsigned(*p) - '0') <= 9; p++) m = m * 10 + d;
    decimals = int(p - first);
    digits += decimals;
  }
  // A longer text, whose m may have wrapped, is refused.
  if (p != end || digits == 0 || digits > 15) return false;
  // As shortread: both operands exact, one rounding; zero without a sign.
  double r = double(m);
  if (decimals) r /= exact10[decimals];
  *out = m == 0 ? 0.0 : neg ? -r : r;
  return true;
}

int zoratod(const uchar **cursor, u16 *out, const uchar *end) {
  const uchar *p = *cursor;
  u32 v = 0;
  while ((end == nullptr || p < end) && isdigitc(*p)) {
    v = v * 10 + (*p - '0');
    if (v > 65535) v = 65535;
    p++;
  }
  *out = static_cast<u16>(v);
  *cursor = p;
  return 1;
}

bool zoratoi(clstr text, s16 *out) {
  u32 mag = 0;
  bool neg = false;
  for (int i = 1; i <= text[0]; i++) {
    uchar c = text[i];
    if (isdigitc(c)) {
      mag = mag * 10 + (c - '0');
      if (mag > 32768) mag = 32768;
    } else if (c == '-') {
      neg = true;
    } else if (c != '+' && c != ' ') {
      return false;
    }
  }
  if (neg)
    *out = static_cast<s16>(-static_cast<s32>(mag));
  else
    *out = static_cast<s16>(mag > 32767 ? 32767 : mag);
  return true;
}

lstr zoritoa(s16 value, lstr out) {
  s32 mag = value < 0 ? -static_cast<s32>(value) : value;
  uchar digits[8];
  int n = 0;
  do {
    digits[n++] = static_cast<uchar>('0' + mag % 10);
    mag /= 10;
  } while (mag > 0);
  int k = 0;
  if (value < 0) out[++k] = '-';
  while (n > 0) out[++k] = digits[--n];
  out[0] = static_cast<uchar>(k);
  return out;
}
