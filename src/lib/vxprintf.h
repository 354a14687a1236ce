// The program's own formatted printing.
//
//   VX_sprintf(dst, cap, format, args...)   dst holds cap bytes
//   VX_sprintf(array, format, args...)      capacity taken from the array
//
// Writes at most cap - 1 characters and a NUL (nothing when cap is 0) and
// returns the number of characters written, the NUL not counted. A result
// that does not fit is cut.
//
// Conversions: %[-][width][.prec][l]conv. A width starting with 0 fills
// with zeros (after a minus sign; a left-justified field is always filled
// with blanks).
//   b B  binary     q Q  base 4    o O  octal    x X  hexadecimal
//   d D  signed decimal            u U  unsigned decimal
//   c C  the character in the low byte of the integer
//   s S  NUL-terminated text       p P  length-prefixed string
//   e E  scientific   f F  fixed   g G  general (15 digits)
//   z    fixed with a period as decimal separator whatever the setting
//   %%   a percent sign
// Any other conversion character writes nothing and takes no argument.
//
// Arguments keep their types: integers of any width (unsigned conversions
// of a negative value use its two's complement in 32 bits, or 64 for
// 64-bit types), floating point, and text pointers (char or uchar). A
// floating value given to an integer conversion is truncated, an integer
// given to e, f, g or z converted; a pointer given to a number conversion,
// a number given to s or p, a null pointer or a missing argument writes
// nothing.
#pragma once
#include <cstddef>
#include <type_traits>

#include "lib/vxtypes.h"

namespace vxfmt {

struct arg {
  enum kind_t : u8 { NONE, SINT, UINT, REAL, PTR } kind = NONE;
  u8 bits = 32;  // width for unsigned conversions of a signed value
  union {
    s64 i;
    u64 u;
    double d;
    const void *p;
  };
  arg() : i(0) {}
};

template <class T> inline arg make(const T &v) {
  using U = std::remove_cv_t<T>;
  arg a;
  if constexpr (std::is_enum_v<U>) {
    return make(static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (std::is_same_v<U, bool>) {
    a.kind = arg::UINT;
    a.u = v ? 1 : 0;
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    a.kind = arg::SINT;
    a.bits = sizeof(U) > 4 ? 64 : 32;
    a.i = static_cast<s64>(v);
  } else if constexpr (std::is_integral_v<U>) {
    a.kind = arg::UINT;
    a.bits = sizeof(U) > 4 ? 64 : 32;
    a.u = static_cast<u64>(v);
  } else if constexpr (std::is_floating_point_v<U>) {
    a.kind = arg::REAL;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    a.kind = arg::PTR;
    a.p = nullptr;
  } else if constexpr (std::is_pointer_v<std::decay_t<U>>) {
    using P = std::remove_cv_t<std::remove_pointer_t<std::decay_t<U>>>;
    static_assert(std::is_same_v<P, char> || std::is_same_v<P, unsigned char> ||
                      std::is_same_v<P, signed char>,
                  "VX_sprintf takes only char or uchar text pointers");
    a.kind = arg::PTR;
    a.p = static_cast<const void *>(v);
  } else {
    static_assert(std::is_arithmetic_v<U>, "VX_sprintf: unsupported argument type");
  }
  return a;
}

// The formatter behind the templates.
s32 format(char *dst, size_t cap, const char *fmt, const arg *args, size_t nargs);

}  // namespace vxfmt

template <class... A>
inline s32 VX_sprintf(char *dst, size_t cap, const char *fmt, const A &...a) {
  const vxfmt::arg v[] = {vxfmt::make(a)..., vxfmt::arg()};
  return vxfmt::format(dst, cap, fmt, v, sizeof...(A));
}
template <class... A>
inline s32 VX_sprintf(uchar *dst, size_t cap, const char *fmt, const A &...a) {
  return VX_sprintf(reinterpret_cast<char *>(dst), cap, fmt, a...);
}
// The format is deduced so that a capacity (an integer) given with an array
// picks the forms above.
template <class F>
concept vx_format = !std::is_integral_v<F> && std::is_convertible_v<const F &, const char *>;

template <size_t N, vx_format F, class... A>
inline s32 VX_sprintf(char (&dst)[N], const F &fmt, const A &...a) {
  return VX_sprintf(static_cast<char *>(dst), N, static_cast<const char *>(fmt), a...);
}
template <size_t N, vx_format F, class... A>
inline s32 VX_sprintf(uchar (&dst)[N], const F &fmt, const A &...a) {
  return VX_sprintf(reinterpret_cast<char *>(dst), N, static_cast<const char *>(fmt), a...);
}
