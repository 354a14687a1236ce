// Numbers as text: format codes, the digit generator and the general
// conversion.
//
// Every numeric cell, chart axis and number wheel carries a 16-bit format
// code (fmtcode):
//   bits 0-3   decimals 0-15 (General: significant digits)
//   bits 4-7   kind (FK_...)
//   bit 8      negatives in parentheses instead of a minus sign
//   bit 9      thousands separators in the integer part
//   bit 10     zero (or a value that rounds to zero) shows as empty text
//   bit 11     hidden (cell painting only)
//   bits 12-13 horizontal alignment (cell painting only)
//   bit 15     negative decimals: the value is shown in units of
//              10^decimals without a decimal part
//
// The settings below are read at every call (never cached); the
// international-settings command changes them.
#pragma once
#include "lib/vxtypes.h"

enum : u16 {
  FMT_DECIMALS = 0x000F,
  FMT_KIND = 0x00F0,
  FMT_PARENS = 0x0100,
  FMT_THOUSANDS = 0x0200,
  FMT_ZEROBLANK = 0x0400,
  FMT_HIDDEN = 0x0800,
  FMT_ALIGN = 0x3000,
  FMT_NEGDEC = 0x8000,
};

// Format kinds (bits 4-7).
enum : u16 {
  FK_GENERAL = 0,
  FK_FIXED = 1,
  FK_CURRENCY = 2,
  FK_PERCENT = 3,
  FK_SCIENTIFIC = 4,
  FK_DATE = 5,   // 5-9: date masks 0-4 of dtfmts
  FK_TIME = 10,  // 10-13: time masks 5-8 of dtfmts
  FK_CUSTOM = 14,
};

inline u16 fmt_kind(u16 code) { return static_cast<u16>((code >> 4) & 15); }
inline u16 fmt_decimals(u16 code) { return static_cast<u16>(code & 15); }
inline u16 fmt_make(u16 kind, u16 decimals, u16 flags = 0) {
  return static_cast<u16>(((kind & 15) << 4) | (decimals & 15) | flags);
}

// Result flags of nformat and custom_format (cell painting reads them).
enum : s16 {
  NF_NUMBER = 1,    // a number or a custom text section was laid out
  NF_NEGATIVE = 2,  // a minus sign or an opening parenthesis was written
  NF_FILL = 4,      // fill characters were recorded (custom formats)
  NF_GENERAL = 8,
};

// ---- Settings ----------------------------------------------------------------

extern u8 decimal_separator;    // default '.'
extern u8 thousands_separator;  // default ','
// Currency texts, length-prefixed, at most 5 characters (longer ones are
// cut when written); defaults "$" and empty.
enum { VALSTR_MAX = 5 };
extern uchar valstrbefore[VALSTR_MAX + 1];
extern uchar valstrafter[VALSTR_MAX + 1];
// The default format of new numbers (Fixed, 2 decimals).
enum : u16 { DEFDOPE = 0x0012 };
extern u16 defdope;

// Restores the separators, currency texts and defdope to their defaults
// (tests; a fresh start).
void numfmt_reset();

// ---- Tables --------------------------------------------------------------------

extern const double d_tens[39];    // d_tens[i] = 10^(i-18)
extern const double rounding[17];  // 0.5 + 10^(i-15), i < 13; then 0.51
extern const s16 tens_exp[37];     // floor(log2(10^(i-18)))

// ---- Digit generator -----------------------------------------------------------

// Modes of zornformat.
enum : s16 { ZF_GENERAL = 0, ZF_SCIENTIFIC = 1, ZF_FIXED = 2 };
enum { ZF_DIGITS = 32 };

// Turns *value into decimal digits: |v| = 0.d1..dk x 10^exp. ndig is the
// number of significant digits (General, Scientific) or decimals + 1
// (Fixed); a negative ndig scales the value by 10^ndig first (negative
// decimals). Returns the count k of digit characters written to digits (not
// terminated): 0 when the value is or rounds to zero (exp and neg are then
// not written for a zero value), -1 when it is infinite or not a number (neg
// then holds its sign).
s16 zornformat(const double *value, s16 ndig, s16 mode, s16 *exp, u16 *neg,
               char digits[ZF_DIGITS]);
// The same digits, the power of ten always estimated from the logarithm
// (zornformat estimates it from the binary exponent where that is sure to
// settle on the same power).
s16 zornformat_general(const double *value, s16 ndig, s16 mode, s16 *exp, u16 *neg, char digits[ZF_DIGITS]);

// ---- Number text -------------------------------------------------------------

// Formats *value by code into out (LSTR_BUF bytes): a length-prefixed text
// followed by a NUL (at most 254 characters). custom is the parsed custom
// format (lib/custfmt.h) used by kind 14 and ignored otherwise; kind 14
// without one gives the General text. Returns the result flags: 1 for kinds
// 1-4, 9 for General, plus 2 when a minus sign or "(" was written; 0 for
// dates and times; the result of custom_format for kind 14.
s16 nformat(const double *value, lstr out, u16 code, clstr custom);

// nformat's text for a General code of 15 digits (zero-blank, hidden and
// alignment bits allowed) where it can be made at once: 0, integers below
// 10^15 and values from 0.1 to 10^15 shown without an exponent; false,
// with out unwritten, for every other code and value.
bool generalshown(double v, u16 code, lstr out);

// The general conversion: nformat with code 15 (General, 15 significant
// digits). Returns out.
lstr str(lstr out, const double *value);
// The shortest text of the number that the number reader reads back to the
// same double, in the general format's layout (formula text); infinity
// keeps the text "1.7e+308".
lstr numtext(lstr out, const double *value);
