// Custom formats: user patterns (number masks, date and time pictures,
// literal text, up to four sections) parsed into a compact code string, laid
// out, and turned back into text.
//
// A parsed custom format is a length-prefixed byte string (one length byte,
// at most 255 code bytes) of the CF_ codes below; codes CF_LITERAL, CF_FILL
// are followed by their character, CF_QUOTE by the quoted characters and the
// closing double quote.
//
// The keywords of the pattern language are texts 1600-1645 of the commands
// file (keyword k is text 1600 + k); only the double quote and the current
// decimal and thousands separators are fixed characters.
#pragma once
#include "lib/vxtypes.h"

enum : uchar {
  CF_LITERAL = 1,     // + character
  CF_SEC = 2,         // seconds, 1 or 2 digits
  CF_SEC2 = 3,        // seconds, 2 digits
  CF_MIN = 4,         // minutes, 1 or 2 digits
  CF_MIN2 = 5,        // minutes, 2 digits
  CF_HOUR12 = 6,      // 12-hour clock, 1 or 2 digits
  CF_HOUR12_2 = 7,    // 12-hour clock, 2 digits
  CF_DAY = 8,         // day of the month, 1 or 2 digits
  CF_DAY2 = 9,        // 2 digits
  CF_WEEKDAY3 = 10,   // weekday name, first three characters
  CF_WEEKDAY = 11,    // weekday name, whole
  CF_YEAR2 = 12,      // year mod 100
  CF_YEAR4 = 13,      // year, four digits
  CF_MONTH = 14,      // month number, 1 or 2 digits
  CF_MONTH2 = 15,     // 2 digits
  CF_MONTHNAME3 = 16, // month name, first three characters
  CF_MONTHNAME = 17,  // month name, whole
  CF_AMPM = 18,       // am/pm marker (keywords 18, 19)
  CF_AMPM_B = 19,
  CF_QUOTE = 20,      // + quoted characters + closing quote
  CF_EXP = 21,        // exponent, sign always written (letter of keyword 21)
  CF_EXP_B = 22,      // the same with the letter of keyword 22
  CF_GENERAL = 23,
  CF_SECTION = 24,    // section separator
  CF_TEXT = 25,       // text placeholder
  CF_PERCENT = 26,
  CF_DIGIT = 27,      // digit placeholder, no unneeded zero
  CF_ZERO = 28,       // digit placeholder that writes zeros
  CF_POINT = 29,      // decimal point
  CF_GROUP = 30,      // thousands grouping or division by 1000
  CF_HOUR = 31,       // 24-hour clock, 1 or 2 digits
  CF_HOUR2 = 32,      // 24-hour clock, 2 digits
  CF_FILL = 33,       // + fill character
  CF_EXPMINUS = 34,   // exponent, only a minus sign written (keyword 21's letter)
  CF_EXPMINUS_B = 35, // the same with keyword 22's letter
  CF_AMPM_X = 36,     // am/pm marker (keywords 36, 37, exact case)
  CF_AMPM_XB = 37,
  CF_KEYTEXT = 38,    // 38-45: the keyword's own text
  CF_KEYTEXT_LAST = 45,
};

enum { CUST_NKEYS = 46, CUST_TEXT0 = 1600, CUST_MAXFILL = 10 };

// ---- Keyword table -------------------------------------------------------------

// t_table[k] is an owned NUL-terminated copy of text 1600 + k (k < 46);
// null until loaded.
extern char *t_table[CUST_NKEYS + 1];
extern bool custis_loaded;

// Loads the keyword table from the commands file's texts. 1, or 0 when
// memory ran out (the table is then loaded again at the next use).
int load_custom();
// Frees the keyword table; the next use loads it again (tests, and after a
// new commands file).
void custom_reset();

// True when the non-empty keyword stands at `at` and ends at or before
// `last` (the text's last character), compared exactly or through c_upper.
bool word_in(const uchar *at, const char *keyword, const uchar *last,
             bool exact);

// ---- Parsing ---------------------------------------------------------------------

// text: a buffer of LSTR_BUF bytes holding a length-prefixed pattern. -1
// when the pattern is valid, the buffer then holding its code; otherwise the
// 1-based position of the offending character, the buffer unchanged. A
// pattern whose code would pass 255 bytes is refused with the position of
// the character that does not fit.
s16 custom_parse(uchar *text);

// Writes the pattern text of a code into text (LSTR_BUF bytes), with the
// current keywords and separators; cut at 255 characters. Each code is
// written as its keyword's text; a minute or hour code whose keyword is empty
// takes the text of the keyword that reads the same (14, 15 after the hour;
// 6, 7 for 31, 32 and back).
void custom_unparse(clstr code, uchar *text);

// ---- Layout ------------------------------------------------------------------------

// Fill record of the last custom_format call (valid when its result has
// bit 4): the characters to repeat and the 1-based positions in the result
// before which each is repeated.
extern s16 custom_format_nr_chars;
extern uchar custom_format_fill_char[CUST_MAXFILL];
extern u16 custom_format_fill_pos[CUST_MAXFILL];

// Lays out a number (value points to a double, is_text 0) or a text (value
// points to a length-prefixed text, is_text non-zero) by code into out
// (LSTR_BUF bytes): a length-prefixed text of at most 254 characters and a
// NUL. Result: 1, plus 2 for a negative number, 0 when the section holds a
// date or time field, plus 8 for General, plus 4 when a fill character was
// recorded. A text with no text section is copied and gives 0.
s16 custom_format(const void *value, s16 is_text, clstr code, lstr out);
