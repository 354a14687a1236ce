// Numbers read from text and 16-bit integers written as text.
#include "lib/numparse.h"

#include "lib/numfmt.h"

namespace {

// Powers of ten by which the decimal exponent is applied: 10^1..10^16, and
// 10^32 at index 16. Extended precision keeps the result within one unit in
// the last place of the correctly rounded double: 10^k is exact here up to
// 10^27, and a negative exponent divides by the positive power.
const long double posexp[17] = {1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L,
                                1e13L, 1e14L, 1e15L, 1e16L, 1e32L};

inline bool isdigitc(uchar c) { return c >= '0' && c <= '9'; }


// v times 10^x, rounded to a double, with the sign: beyond the double
// range the result overflows to infinity or underflows to 0, as the value's
// size says.
double scaled(long double v, int x, bool neg) {
  int m = x < 0 ? -x : x;
  long double scale = 1;
  while (m > 32) {
    scale *= posexp[16];
    m -= 32;
  }
  if (m > 16) {
    scale *= posexp[15];
    m -= 16;
  }
  if (m > 0) scale *= posexp[m - 1];
  if (x < 0)
    v /= scale;
  else if (x > 0)
    v *= scale;
  double r = static_cast<double>(v);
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

  // Mantissa, digit by digit (exact up to 19 digits). Digits past the 40th
  // significant one no longer change the double: they are dropped, an
  // integer digit counting as a power of ten, so that no length of text
  // overflows the sum.
  long double v = 0;
  int decimals = 0, significant = 0;
  bool seenSep = false;
  while (more()) {
    uchar c = *p;
    if (isdigitc(c)) {
      if (significant < 40) {
        v = v * 10 + (c - '0');
        if (v != 0) significant++;
        if (seenSep) decimals++;
      } else if (!seenSep) {
        decimals--;
      }
    } else if (c == sep && !seenSep) {
      seenSep = true;
    } else {
      break;
    }
    p++;
  }
  *cursor = p;

  // Exponent.
  int exponent = readexponent(cursor, end);

  *out = scaled(v, exponent - decimals, neg);
}

namespace {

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
  const int exponent = readexponent(cursor, Bounded ? end : nullptr);
  *out = scaled(static_cast<long double>(m), exponent - decimals, neg);
  return true;
}

}  // namespace

void zoratof(const uchar **cursor, double *out, const uchar *end) {
  // Up to 19 significant digits the mantissa is summed as an integer: the
  // same exact value the general reader sums in extended precision, then
  // scaled the same way. Longer mantissas take the general reader.
  if (!(end ? shortread<true>(cursor, out, end) : shortread<false>(cursor, out, nullptr)))
    zoratof_general(cursor, out, end);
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
