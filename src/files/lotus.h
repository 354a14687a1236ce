// Lotus WKS and WK1 worksheet files: the reader, the formula conversion
// both ways and the writer.
#pragma once
#include <string>

#include "lib/vxtypes.h"

// Reads the Lotus file bound to `www` into `www`. 1 when the worksheet was
// read; 0 after an error was recorded.
u16 ssrdlotus();
// The same from bytes in memory (tests and the fuzz target).
u16 ssrdlotusbytes(const u8 *data, u32 len);

// Converts the formula code at code[0..len) of the cell (row, col) into
// formula text of this program. 1 at the end opcode; 0 when it cannot be
// converted.
u16 infix_formula(const u8 *code, u32 len, s16 row, s16 col, std::string *text);

// The absolute column (size 256) or row (size 8192) of a reference word
// of a formula in the cell at current.
s32 cvt_reference(u16 word, s32 size, s32 current);

// The output function of the writer: writes the bytes as they are; 1, or
// 0 after reporting a file error.
typedef u16 (*lotuswriter)(const u8 *bytes, u32 count);

// Writes `www` as WKS (kind 0) or WK1 (kind 1). 1 on success; 0 after
// error 1072, or when the user stopped at a question.
u16 sswlotus(s16 kind, lotuswriter writer);

// The Lotus format byte of a format code and cell flags (kind 0 WKS).
u8 make_format(u16 fmt, u8 flags, s16 kind);

// Compiles formula `index` of `www`, belonging to the cell (row, col),
// into Lotus code (without the end opcode's successor). 1 with the code;
// 0 with *status 0x25 (no Lotus form), 0x28 (outside the Lotus bounds) or
// 0 (no reason known).
u16 postfixequ(u16 index, s16 row, s16 col, s16 kind, s32 lastcol, s32 lastrow, std::string *code,
               u16 *status);

// The format code of a Lotus format byte, the hidden flag added when the
// format hides the cell.
u16 lotusfmtcode(u8 format);
// The same with the codes of the format's table as they stand (general 0).
u16 lotusfmtcode_raw(u8 format);
// Lotus's two-digit-year dates (D4, 0x79) are the custom format M/D/YY
// here, as the peers show them: its parsed code into out (LSTR_BUF bytes),
// false when the keywords cannot give it. The format byte of a parsed
// custom code: 0x79 for that one, else 0.
bool lotusyy(lstr out);
u8 lotusyybyte(clstr code);

enum {
    TXT_LOTUS_PASSWORD = 1284, TXT_LOTUS_NAMEOUT = 1071, TXT_LOTUS_NAMELONG = 1098,
    TXT_LOTUS_RENAME = 1267, TXT_WKSNAME = 1054, TXT_WK1NAME = 1055, MSG_LOTUSTITLE = 104,
};

// The texts' character set (code page 850): internal characters 128-255
// out (0: none), file bytes 128-255 in (240: none), and the letters whose
// byte also reads as themselves in code page 437.
extern const u8 lotusout[128];
extern const u8 lotusin[128];
extern const u8 lotusboth[128];
// In place: internal text to the file's set (a letter it lacks becomes
// "?"), and the file's text to the internal set (a letter the internal
// set lacks becomes 240; the number of those is returned).
void lotusencode(uchar *bytes, u32 n);
u32 lotusdecode(uchar *bytes, u32 n);
// The letter reads back as itself here and in the peers (WK1: also as
// code page 437).
bool lotuskeeps(uchar c, bool wk1);
