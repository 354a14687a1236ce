// SYLK files: the character escapes, the reader and the writer.
#pragma once
#include <string>

#include "lib/vxtypes.h"

// The text after an ESC for each character 128-255 (index c - 128),
// NUL-terminated, 2 or 3 characters.
extern const char slkextchrmap[128][4];

// What an escape stands for: a character; one the internal set lacks, a
// form that is not known (both the placeholder, 240); a line break or
// another control character (a blank).
enum : u8 { SE_CHAR, SE_LACKS, SE_UNKNOWN, SE_CONTROL };

// 1 where a peer reads the escape of the character (index c - 128) as
// the same letter.
extern const u8 slkpeerreads[128];

// Decodes the escape whose text starts at p (just after the ESC): the
// table's forms, "N" with an accent and a letter, "N" and one character,
// and the two-character form of every code. *used is the number of
// characters it took (0 to 3, or one more for a doubled ";"): never the
// quote that closes a text, a single ";" that ends a field, nor the line's
// end. *kind tells what the character is.
uchar mpchars(const uchar *p, u16 *used, u8 *kind);

// The line reader the SYLK reader calls: points *line at the next
// NUL-terminated line and returns 1, or 0 at the end of the file.
typedef u16 (*slkreadline)(uchar **line);

// Reads a SYLK file into `www` from its first cell. 1 when it was read to
// its end and the widths and heights were applied.
u16 ssrdsylk(slkreadline readline);
// False: every value of a C record is entered through the general cell
// entry, also into a cell of attributes only (tests compare the two ways).
extern bool sylkquickentry;

// The output function of the writers: writes the bytes as they are; 1, or
// 0 after reporting a file error.
typedef u16 (*slkwriter)(const u8 *bytes, u32 count);

// Writes `www` as a SYLK file through the writer. 1 on success (also when
// the user stops at the size question), 0 after error 1072.
u16 sswsylk(slkwriter writer);

// The picture the writer gives built-in format kind 0-13 (pictures 0-13
// of its files); the reader takes these back as the kinds they stand for.
std::string slkstdpicture(int kind);

// Set by headless drivers, where no one answers: a formula the file
// cannot carry is kept as text without the question (and counted).
extern u16 slkbatch;

// Asks, with text (1073 export, 1074 import) naming the cell, what to do
// with a formula the file cannot carry; false when the user stops or the
// command fails. *toterr takes the answer less one (0: ask again).
bool slkaskformula(u16 text, s16 r, s16 c, u16 *toterr);
// The same question with text formatted with another name (a sheet name
// the file cannot carry, say).
bool slkaskabout(u16 text, const char *name, u16 *toterr);

// The size question of an export (text 1067 with the format's name, text
// nametext; the message file's title); true to cut the sheet and go on.
// With no one to ask (slkbatch) the save is refused with text 1160, which
// names the format's rows and columns.
bool slksizeask(u16 nametext, s16 title, s32 rows, s32 cols);
// After a save cut to the format's size: text 1161 with the same.
void slksizecut(u16 nametext, s32 rows, s32 cols);
// Reports, as error 1097, how many formulas were not carried over: kept
// as text, and (kept) left out with their cells keeping the file's values.
void slkcountreport(u16 numerr, u16 kept = 0);

// Texts of the commands file used here.
enum {
    TXT_EXPORTFAIL = 1072,   // the export failed
    TXT_FMLASK_OUT = 1073,   // a formula without a SYLK form (cell %s)
    TXT_FMLASK_IN = 1074,    // a formula that cannot be read (cell %s)
    TXT_FMLASK_KEEP = 1181,  // the same where the cell keeps the file's value
    TXT_FMLQUESTION = 1096,  // the command line asking %s, numeric answer
    TXT_FMLCOUNT = 1097,     // %d formulas were kept as text
    TXT_FMLCOUNT1 = 1151,    // the same for one
    TXT_FMLVALUES = 1152,    // %d formulas not read, their cells keep the file's values
    TXT_FMLVALUES1 = 1153,   // the same for one
    TXT_FMLVALUESOUT = 2721, // %d formulas without a form in the %s file: values saved
    TXT_SIZEASK = 1067,      // %s cannot hold the whole sheet
    TXT_SIZEGO = 1068,
    TXT_SIZESTOP = 1069,
    TXT_SYLKNAME = 1053,
    MSG_SYLKTITLE = 105,
};
