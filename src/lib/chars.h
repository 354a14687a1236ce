// Character classes, case maps, collation weights and the country settings of
// the internal character set (Mac Roman), with the text operations built on
// them and the shared scanner cursor.
#pragma once
#include "lib/vxtypes.h"

// ---- Tables (indexed by the character code 0..255) -------------------------

// Class bits: 0x0002 upper-case letter, 0x0004 lower-case letter, 0x0040
// blank, 0x0200 octal digit, 0x0400 decimal digit, 0x1000 further name
// character. Callers test 0x0006 (letter), 0x0606 (letter or digit) and
// 0x1606 (may stand inside a name or reference token).
enum : u16 {
  CC_UPPER = 0x0002,
  CC_LOWER = 0x0004,
  CC_LETTER = 0x0006,
  CC_BLANK = 0x0040,
  CC_OCTAL = 0x0200,
  CC_DIGIT = 0x0400,
  CC_ALNUM = 0x0606,
  CC_NAME = 0x1000,
  CC_NAMECHAR = 0x1606,
};
extern const u16 c_info[256];

extern uchar c_upper[256];       // case maps; intlinit may change c_upper
extern uchar c_lower[256];
extern const uchar c_nomark[256];  // accents removed, case kept

// Collation weight; a weight with bit 0x80 set is ligature (weight & 0x7F)
// of c_double.
extern uchar c_weight[256];
// Ligatures: {weight of the first letter, code of the second letter}.
extern uchar c_double[5][2];
extern const uchar c_swedish[6][2];  // {code, weight} for countries 2, 3
extern const uchar c_danish[12][2];  // {code, weight} for countries 4, 5

// The country code of the command-line option / resource countryCode.
extern u16 CountryCode;

// Adjusts c_upper, c_weight and c_double for the country code. Applies once:
// later calls change nothing until chars_reset.
void intlinit(u16 code);
// Restores every table to its built-in state (tests; a fresh start).
void chars_reset();

// ---- Case-insensitive comparison and search (through c_upper) --------------

s16 cistrcmp(clstr s, clstr t);
// First n characters only: the shorter of min(len, n) first, then the
// characters.
s16 cistrncmp(clstr s, clstr t, u16 n);
s16 cicharcmp(const char *s, const char *t);  // NUL-terminated texts
u16 ciinstr(clstr s, clstr t);    // 1-based position of t in s, 0 absent/empty
u16 case_pos(clstr s, uchar c);   // 1-based position of c in s, 0 absent

// ---- Case changes, in place; each returns s --------------------------------

lstr stoupper(lstr s);
lstr stolower(lstr s);
// Upper-cases the first character and each one after a blank or hyphen,
// lower-cases the others.
lstr proper(lstr s);

// ---- Collation -------------------------------------------------------------

// Negative, 0 or positive by the weights: case and accents ignored,
// ligatures sorting as their two letters.
s16 strcol(clstr s, clstr t);

// ---- Scanning --------------------------------------------------------------

// Shared read cursor of the scanners: next character and characters left.
extern const uchar *txtptr;
extern u16 txtlen;

// Skips non-digits, then reads the run of decimal digits; the value
// saturates at 65535. The cursor ends after the digits. 0 when no digit is
// left.
u16 getnum();

// Moves *p over blanks (class 0x0040) and brace comments of a NUL-terminated
// text; stops on the left brace of a comment that is not closed.
void spacepast(const uchar **p);
// *p is at a left brace: on finding the matching right brace (nested braces
// counted) moves *p past it and returns 0; else leaves *p and returns the
// nesting depth still open.
u16 commentpast(const uchar **p);

inline void spacepast(uchar **p) {
  const uchar *q = *p;
  spacepast(&q);
  *p = const_cast<uchar *>(q);
}
inline void spacepast(const char **p) {
  const uchar *q = reinterpret_cast<const uchar *>(*p);
  spacepast(&q);
  *p = reinterpret_cast<const char *>(q);
}
inline void spacepast(char **p) {
  const uchar *q = reinterpret_cast<const uchar *>(*p);
  spacepast(&q);
  *p = const_cast<char *>(reinterpret_cast<const char *>(q));
}
inline u16 commentpast(uchar **p) {
  const uchar *q = *p;
  u16 r = commentpast(&q);
  *p = const_cast<uchar *>(q);
  return r;
}
inline u16 commentpast(const char **p) {
  const uchar *q = reinterpret_cast<const uchar *>(*p);
  u16 r = commentpast(&q);
  *p = reinterpret_cast<const char *>(q);
  return r;
}
inline u16 commentpast(char **p) {
  const uchar *q = reinterpret_cast<const uchar *>(*p);
  u16 r = commentpast(&q);
  *p = const_cast<char *>(reinterpret_cast<const char *>(q));
  return r;
}
