// Conversions shared by the foreign-file readers and writers: number
// pictures of other programs to this program's custom formats, the size run
// tables rebuilt from one size per column or row, and the colour names of
// SYLK files.
#pragma once
#include "graphics/graphics.h"
#include "lib/vxtypes.h"

// One row of the colour-name table: the name, the colour (filled from the
// standard colours before each use) and the colour number of SYLK files.
struct slkcolor {
    const uchar *name;  // length-prefixed; null in the closing row
    drcolor color;
    u16 number;
};
enum { SLK_NCOLORS = 8 };
// BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, YELLOW, WHITE, then a zero row.
extern slkcolor slkcolortbl[SLK_NCOLORS + 1];
// Copies the standard colours into the table's colour column.
void slkloadcolors();

// Sets the decimal separator to "." for the foreign formats' numbers and
// puts the user's back when it goes.
struct slkdecguard {
    u8 keep;
    slkdecguard();
    ~slkdecguard();
    slkdecguard(const slkdecguard &) = delete;
    slkdecguard &operator=(const slkdecguard &) = delete;
};

// Sections of a picture are separated by ";;" while this is set (SYLK).
extern u16 issylk;

// Appends the NUL-terminated keyword to the length-prefixed result (cut at
// 255 characters); the keyword's length.
u16 custasgn(lstr result, const char *keyword);

// Converts a foreign picture (length-prefixed) into custom-format text in
// result (256 bytes), with the colours of its first two sections and
// whether it shows a date or time. In SYLK mode (issylk) ";;" and a single
// ";" both separate sections. The position where the conversion stopped:
// the picture's length.
u16 mscustparse(clstr picture, lstr result, drcolor *firstcolour, drcolor *secondcolour, u16 *isdate);

// Replaces the column-width (columns non-zero) or row-height runs of `www`
// by runs built from sizes[0..last]. 1, or 0 when memory ran out (the old
// table then stays).
u16 ssrewidth(const u16 *sizes, s16 last, u16 columns);
