// Numbers read from text and 16-bit integers written as text.
//
// None of these knows percent signs, currency texts or thousands separators.
#pragma once
#include "lib/vxtypes.h"

// Reads a decimal number (sign, digits, one decimal_separator, an optional
// exponent "E"/"e" with sign) from *cursor into *out and moves *cursor past
// what was read. Reading stops at the first character that does not fit, or
// at end when end is not null. The result is the double nearest to the
// number the text spells. A text with no digits gives 0; numbers beyond the
// double range give infinity or 0.
void zoratof(const uchar **cursor, double *out, const uchar *end = nullptr);
// The same reader without its shortcut for mantissas of up to 19 digits:
// every significant digit handed to the conversion.
void zoratof_general(const uchar **cursor, double *out, const uchar *end = nullptr);
inline void zoratof(uchar **cursor, double *out, const uchar *end = nullptr) {
  const uchar *c = *cursor;
  zoratof(&c, out, end);
  *cursor = const_cast<uchar *>(c);
}
// zoratof's value of the text from t to end, with "." as the decimal
// separator, where the text is a "-" or nothing, then at most 15 digits
// with at most one "." among or after them; false, with out unwritten,
// for every other text.
bool plaindecimal(const uchar *t, const uchar *end, double *out);

// Reads the run of decimal digits at *cursor (up to end when not null) into
// *out, saturating at 65535, and moves *cursor past it. An empty run stores 0.
// Returns 1.
int zoratod(const uchar **cursor, u16 *out, const uchar *end = nullptr);
inline int zoratod(uchar **cursor, u16 *out, const uchar *end = nullptr) {
  const uchar *c = *cursor;
  int r = zoratod(&c, out, end);
  *cursor = const_cast<uchar *>(c);
  return r;
}

// Reads a short text of blanks, "+", "-" and digits as one integer: all the
// digits form the number, a "-" anywhere makes it negative. The result
// saturates at -32768..32767; the empty text gives 0. False (out untouched)
// when any other character is present.
bool zoratoi(clstr text, s16 *out);

// Writes value as length-prefixed decimal text ("-" for negatives, no leading
// zeros) into out (at least 7 bytes). Returns out.
lstr zoritoa(s16 value, lstr out);
