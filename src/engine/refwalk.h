// The reference walker over byte code and the sheet's tables of imported
// script names.
#pragma once
#include "engine/sheet.h"

// Walker state: read position, the end of the code when known (null: walk
// to the end byte), and the token just read.
extern const u8 *tokptr;
extern const u8 *tokend;
extern u16 curtok;

// Mask bits of ssgetref.
enum : s16 {
    WR_NAMES = 1,    // names of the sheet (class 5)
    WR_REFS = 2,     // cells and blocks of the sheet (classes 0-4)
    WR_CONVERT = 4,  // with WR_REFS: absolute corners into cvtref
    WR_XREFS = 8,    // references into other sheets (classes 6-11)
    WR_IMPORTS = 16, // imported script globals and calls (classes 14, 15)
};

// Walks from tokptr to the next operand the mask selects and leaves tokptr
// on its operand bytes; returns the class found, or 33 at the end of the
// code (the end byte, or tokend). The caller moves tokptr past the operand
// before the next call.
s16 ssgetref(s16 mask);

// Index found or added by the last ssgetwsimpnr.
extern u16 thewsimpnr;
// 1 when the last ssgetwsimpnr was refused because a table was full.
extern u16 thewsimpfull;
// The error of a full import table (a 257th distinct file or name:item).
enum : u16 { ERR_IMPORTSFULL = 1194 };

enum { MAXIMPORTS = 256 };  // code holds file and item numbers in one byte

// Finds or adds the file name and the item in the sheet's import tables;
// item is the item record from its length byte on (u8 length, u8 kind,
// for a call u8 argument count, the characters). A found item gains a use.
// 1, or 0 when memory runs out or a table already holds 256 entries.
u16 ssgetwsimpnr(wsrec *ws, clstr file, const u8 *item);
// Drops one use of item entry n; at no use its record is freed and the slot
// becomes free.
void ssdropwsimp(wsrec *ws, u16 n);
// Takes (delta 1) or gives back (delta -1) one use of item entry n for
// each of the sheet's own imports (scope 2) that the code of len bytes
// carries. A formula record holds the uses of its code: the formula table
// takes them when it makes the record and gives them back when it frees it.
void ssimpuses(wsrec *ws, const u8 *code, u32 len, s16 delta);
// The item record of entry n (file index byte first), or null.
const u8 *sswsimpitem(const wsrec *ws, u16 n);

void refwalk_reset();
