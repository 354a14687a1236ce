// The program's own formatted printing (see vxprintf.h).
#include "lib/vxprintf.h"

#include <cmath>
#include <cstring>

#include "lib/numfmt.h"

namespace {

// The destination: everything past its capacity is dropped.
struct sink {
  char *d;
  size_t cap;
  size_t n = 0;
  // Keeps one byte for the NUL: a cap of 4 takes three characters. With cap at least 1, n stays
  // below cap.
  bool full() const { return n + 1 >= cap; }
  void put(char c) {
    if (!full()) d[n++] = c;
  }
  void put(const char *s, size_t len) {
    for (size_t i = 0; i < len && !full(); i++) d[n++] = s[i];
  }
  void fill(char c, size_t k) {
    while (k-- && !full()) d[n++] = c;
  }
};

// A run of decimal digits, saturating far above any useful field.
size_t read_count(const char *&f) {
  size_t v = 0;
  while (*f >= '0' && *f <= '9') {
    // Growth stops once v reaches a million, so it can't overflow; the remaining digits are still
    // skipped.
    if (v < 1000000) v = v * 10 + size_t(*f - '0');
    f++;
  }
  return v;
}

// Digits of v in base 2, 4, 8, 10 or 16, most significant first, into buf
// (at least 65 bytes); returns the count.
size_t digits(u64 v, unsigned base, bool caps, char *buf) {
  const char *set = caps ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[64];
  size_t k = 0;
  // Runs at least once, so 0 gives "0". A 64-bit value in base 2 fills tmp exactly.
  do {
    tmp[k++] = set[v % base];
    v /= base;
  } while (v);
  for (size_t i = 0; i < k; i++) buf[i] = tmp[k - 1 - i];
  return k;
}

// A floating-point argument truncated to an integer (saturating, NaN 0).
s64 truncated(double d) {
  if (std::isnan(d)) return 0;
  // As a double this constant is 2^63, the first value that does not fit, hence >= and not >.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return s64(d);
}

// Sets the decimal separator to a period for one conversion.
struct period_guard {
  decltype(decimal_separator) saved;
  period_guard() : saved(decimal_separator) { decimal_separator = '.'; }
  ~period_guard() { decimal_separator = saved; }
  period_guard(const period_guard &) = delete;
  period_guard &operator=(const period_guard &) = delete;
};

}  // namespace

namespace vxfmt {

// Each round of the loop copies one plain character or handles one conversion: flags, width and
// precision are read, the switch leaves the result in text and len, and the code after it pads and
// writes. Inside the switch, continue drops the conversion with its padding, while break goes on
// to the output.
s32 format(char *dst, size_t cap, const char *fmt, const arg *args, size_t nargs) {
  if (!dst || cap == 0) return 0;
  sink out{dst, cap};
  size_t next = 0;
  const arg none;
  const char *f = fmt ? fmt : "";

  while (*f) {
    if (*f != '%') {
      out.put(*f++);
      continue;
    }
    f++;
    if (*f == '%') {
      out.put('%');
      f++;
      continue;
    }
    bool left = false;
    if (*f == '-') {
      left = true;
      f++;
    }
    char fillc = ' ';
    // The zero is not skipped here; read_count takes it as a leading zero of the width, so "%05d"
    // gives fill '0' and width 5.
    if (*f == '0') fillc = '0';
    size_t width = read_count(f);
    long prec = -1;
    if (*f == '.') {
      f++;
      // A period without digits means precision 0, unlike no period at all, which leaves -1.
      prec = long(read_count(f));
    }
    while (*f == 'l' || *f == 'L') f++;
    const char conv = *f;
    // The format ended inside a conversion; stepping further would pass its NUL.
    if (!conv) break;
    f++;

    // The text of the conversion: a pointer and a length; numbers are built
    // in num.
    char num[80];
    uchar fbuf[LSTR_BUF + 1];
    const char *text = num;
    size_t len = 0;
    bool numeric = false;

    switch (conv) {
    case 'b': case 'B': case 'q': case 'Q': case 'o': case 'O':
    case 'x': case 'X': case 'd': case 'D': case 'u': case 'U':
    case 'c': case 'C': {
      const arg &a = next < nargs ? args[next] : none;
      // Counted before the kind is checked, so an argument of the wrong kind is used up and later
      // conversions still get their own.
      next++;
      bool neg = false;
      u64 mag = 0;
      if (a.kind == arg::SINT || a.kind == arg::REAL) {
        s64 v = a.kind == arg::SINT ? a.i : truncated(a.d);
        u8 bits = a.kind == arg::SINT ? a.bits : 64;
        if (conv == 'd' || conv == 'D') {
          neg = v < 0;
          // Subtracting as unsigned also works for the lowest s64, whose magnitude 2^63 has no
          // signed form.
          mag = neg ? u64(0) - u64(v) : u64(v);
        } else {
          // Cuts off the sign extension of a 32-bit argument: -1 with "%x" gives ffffffff, not
          // sixteen digits.
          mag = bits == 32 ? u64(u32(v)) : u64(v);
        }
      } else if (a.kind == arg::UINT) {
        mag = a.u;
      } else {
        continue;  // no number to write
      }
      if (conv == 'c' || conv == 'C') {
        num[0] = char(mag & 0xFF);
        len = 1;
        break;
      }
      unsigned base = 10;
      if (conv == 'b' || conv == 'B') base = 2;
      if (conv == 'q' || conv == 'Q') base = 4;
      if (conv == 'o' || conv == 'O') base = 8;
      if (conv == 'x' || conv == 'X') base = 16;
      if (neg) num[len++] = '-';
      len += digits(mag, base, conv == 'X', num + len);
      numeric = true;
      break;
    }
    case 's': case 'S': case 'p': case 'P': {
      const arg &a = next < nargs ? args[next] : none;
      next++;
      if (a.kind != arg::PTR || !a.p) continue;
      if (conv == 's' || conv == 'S') {
        text = static_cast<const char *>(a.p);
        // With a precision no more than that many bytes are read, so the text then needs no NUL
        // within them.
        len = prec >= 0 ? strnlen(text, size_t(prec)) : strlen(text);
      } else {
        const uchar *p = static_cast<const uchar *>(a.p);
        text = reinterpret_cast<const char *>(p + 1);
        len = p[0];
        if (prec >= 0 && size_t(prec) < len) len = size_t(prec);
      }
      break;
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'z': {
      const arg &a = next < nargs ? args[next] : none;
      next++;
      double v;
      if (a.kind == arg::REAL)
        v = a.d;
      else if (a.kind == arg::SINT)
        v = double(a.i);
      else if (a.kind == arg::UINT)
        v = double(a.u);
      else
        continue;
      // At most 15, so that the precision stays in the low four bits of the code and can't alter
      // the style bits it is combined with.
      long p = prec < 0 ? 6 : (prec > 15 ? 15 : prec);
      u16 code;
      if (conv == 'e' || conv == 'E')
        code = u16(0x40 | p);
      else if (conv == 'g' || conv == 'G')
        code = 0x0F;
      else
        code = u16(0x10 | p);
      fbuf[0] = 0;
      if (conv == 'z') {
        // The guard lives for this block only, so the user's separator is back before the next
        // conversion.
        period_guard g;
        nformat(&v, fbuf, code, nullptr);
      } else {
        nformat(&v, fbuf, code, nullptr);
      }
      text = reinterpret_cast<const char *>(fbuf + 1);
      len = fbuf[0];
      numeric = true;
      break;
    }
    default:
      continue;  // unknown conversion: nothing written, no argument taken
    }

    // Both are unsigned, so the comparison keeps a text longer than its field from wrapping to a
    // huge pad.
    size_t pad = width > len ? width - len : 0;
    if (left) {
      out.put(text, len);
      out.fill(' ', pad);  // zeros on the right would change a number
    } else if (fillc == '0' && numeric && len && text[0] == '-') {
      // For -42 with "%06d" the pad is 3 and the result "-00042".
      out.put('-');  // the sign goes before the zeros
      out.fill('0', pad);
      out.put(text + 1, len - 1);
    } else {
      // Texts and single characters take the zero fill too: "ab" with "%05s" gives "000ab".
      out.fill(fillc, pad);
      out.put(text, len);
    }
  }
  out.d[out.n] = 0;
  // The count is what was stored, not what an uncut result would have needed.
  return out.n > size_t(INT32_MAX) ? INT32_MAX : s32(out.n);
}

}  // namespace vxfmt
