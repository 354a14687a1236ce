// Reference text: A1 and R1C1 cell names, blocks, names and sheet prefixes.
#pragma once
#include "engine/sheet.h"

// The result of a conversion: a block and the sheet it lies on.
struct cvtrefrec {
    blk b;
    wsrec *ws;
};
extern cvtrefrec cvtref;
extern u16 refabs;              // 1 r1, 2 c1, 4 r2, 8 c2 absolute
extern u16 letter_after_digit;  // the part read is in R1C1 form
extern uchar abschar, row_character, col_character;

enum { ABS_R1 = 1, ABS_C1 = 2, ABS_R2 = 4, ABS_C2 = 8 };
enum { RS_R1C1 = 0, RS_A1 = 1, RS_SHEET = -1 };
// Room ssmakecell and ssmakeblk need in their output buffers.
enum { CELLNAME_BUF = 16, BLKNAME_BUF = 32 };

u16 cvttorc(blk *out, wsrec **outws, const char *text);
u16 find_ws(clstr name, wsrec **out);
s16 find_name(clstr name, wsrec *ws);
// Reads one cell name of n characters into r2, c2 of cvtref (bits 4, 8).
u16 cvtcell(const uchar *s, u16 n);
// Reads up to n digits at s; the value saturates, and more than 32768 gives
// 0. Returns the position after the digits.
const uchar *mygetnum(const uchar *s, u16 n, u16 *out);
void ssmakecell(lstr out, s16 row, s16 col, s16 absbits, s16 style);
void ssmakeblk(lstr out, s16 r1, u16 r2, s16 c1, s16 c2, u16 absbits, s16 style);
u16 ssrcnrtoa(char *out, u16 index, u16 letters);

void reftext_reset();
