// What an open or a save could not keep: cells past the sheet's or the
// format's edge, texts cut, a file that ends early. Each note is recorded
// as an error (so the command reports it) and kept in a list that a
// headless caller prints; the open or save itself goes on.
#pragma once
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/vxprintf.h"
#include "lib/vxtypes.h"

struct filenote {
    u16 code;          // the text's number
    std::string text;  // as the user reads it (internal character set)
};
extern std::vector<filenote> filenotes;

// Records the text under code n, unless a note of code n was recorded
// since the list was cleared (the first one of its kind tells).
void notetext(u16 n, const char *text);
// The same with text n of the commands file formatted with the arguments
// (VX_sprintf conversions).
template <class... A>
void notefile(u16 n, const A &...a) {
    char t[LSTR_BUF];
    VX_sprintf(t, cgetmess(s16(n)), a...);
    notetext(n, t);
}
// The name of a cell (0-based row and column, also one past the sheet's
// edge) as the current sheet names cells: D7, or R7C4 in R1C1 style; a
// position before the first row or column in R1C1 form.
std::string notecellname(s32 row0, s32 col0);
// Text n with the name of a cell.
inline void notecell(u16 n, s32 row0, s32 col0) { notefile(n, notecellname(row0, col0).c_str()); }
// Text n with the name of a file format (text nametext) and a cell.
void noteformatcell(u16 n, u16 nametext, s32 row0, s32 col0);
// Clears the list (each open and save starts afresh).
void clearfilenotes();
// After an open or a save: when it made more than one note, the error it
// reports lists them all, so that its box shows every one.
void reportfilenotes();

enum : u16 {
    TXT_SIZEREFUSED = 1160,  // the sheet does not fit; nothing saved
    TXT_SIZECUT = 1161,      // the cells past the format's edge left out
    TXT_OUTSIDE = 1162,      // cells past the sheet's edge not read
    TXT_TEXTCUT = 1163,      // texts longer than 255 characters cut
    TXT_ENDSEARLY = 1164,    // a SYLK file without its end record
    TXT_LONGLINE = 1165,     // a line too long for the line reader
    TXT_NULCHAR = 1166,      // a NUL byte in a text line
    TXT_DIFDAMAGED = 1167,   // a DIF format error
    TXT_LATERBIFF = 1168,    // a BIFF version that is not read
    TXT_LOTUSDAMAGED = 1169, // a damaged Lotus record
    TXT_BIFFDAMAGED = 1170,  // a damaged BIFF record
    TXT_FMLTOOLONG = 1171,   // a native formula longer than 65535 bytes
    TXT_PWWRONG = 1172,      // every password given was wrong
    TXT_PWMISSING = 1173,    // no password given
    TXT_PLACEHOLDER = 1174,  // characters of a file the internal set lacks
    TXT_HELDREADONLY = 1175, // opened read-only: another program holds it
    TXT_BADFMTREC = 1177,    // a picture or font record that cannot be read
    TXT_LABELCUT = 1178,     // texts cut to the 238 characters of a Lotus label
    TXT_INFINITE = 1179,     // infinite numbers written as error values
    TXT_CTLCHARS = 1180,     // control characters of texts written as blanks
    TXT_UTF16 = 1182,        // a UTF-16 text file, refused as 1166 would
    TXT_ESCUNKNOWN = 1140,   // SYLK character escapes of a form not known
    TXT_ESCCONTROL = 1141,
    TXT_DATES1904 = 1142,    // dates of a 1904-system file moved to this program's day count   // SYLK line breaks and control characters read as blanks
    TXT_DIFNAME = 1052, TXT_TEXTNAME = 1056,  // names of formats (SYLK, WKS, WK1: their headers)
};
