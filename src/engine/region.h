// The region walker and the block operations built on it.
#pragma once
#include "engine/sheet.h"

typedef u16 (*zfunc)();

// The one walker block. A walk inside a walk saves it (zerozblk) and puts
// it back (restorezblk).
struct zblkrec {
    blk block;
    wsrec *sheet;
    s16 row, col;
    s16 first, last;   // bounds of the current row
    u16 clipped;       // part of the block had nothing stored
    cellrec item;      // copy of the current cell
    cellrec *cell;     // the current cell in its row
    rowrec *rowp;
    zfunc fn;          // per cell (get_region) or per row (get_rows)
    zfunc prefn;       // before the cells of a row
    zfunc postfn;      // after them
};
extern zblkrec zblk;

// Saves zblk on construction (and clears it), puts it back on destruction.
struct zblkguard {
    zblkrec saved;
    zblkguard();
    ~zblkguard();
    zblkguard(const zblkguard &) = delete;
    zblkguard &operator=(const zblkguard &) = delete;
};

extern u16 row_max, col_max;  // used extent found by getmax
extern u16 ssishborder;       // 513 when a walked cell has borders

u16 get_region();
u16 get_rows();
// Flags of winregion.
enum { WR_MAKE = 1, WR_CHECK = 2, WR_FORCEMAKE = 4 };
u16 winregion(sswin *w, zfunc fn, s16 flags, zfunc pre, u16 pntflags, u16 chgflags);
u16 domkblks(zfunc fn, zfunc pre, u16 flags, u16 chgflags);
u16 makeblanks();
// Bytes one operation may allocate for new cells: half the free physical
// memory, and never more than 1 GiB.
u64 cellbudget();
// The check an operation makes before it changes a sheet: 1 when the bytes
// it will allocate (twice, for rows that grow and copies on the way) fit
// the budget and the address space left beside the memory reserve; else
// error 21 ("Out of memory") and 0.
u16 roomforcells(u64 bytes);
zblkrec *zerozblk(zblkrec *buf);
zblkrec *restorezblk(zblkrec *buf);
u16 checkcells(s16 flag);
u16 check_cells();
void getmax(u16 whole);
u16 find_max();
void getactive();
void sslimblk(wsrec *ws, blk *b);
u16 get_blank(s16 keeprows);
u16 compress();
u16 enclose1blk(mkblk *list, blk *out);
u16 enclose3blks(mkblk *list, blk *a, blk *b, blk *c);
u16 sscpymkblk(const mkblk *src, mkblk *dst);
void free_mkblks(mkblk *first);
// A writer takes characters and a count; 0 on failure.
typedef u16 (*textwriter)(const uchar *chars, u32 n);
u16 sswrttext(u32 rows, u32 cols, wsrec *ws, textwriter writer);
// False: every cell's text of sswrttext through format_item (tests compare
// the two ways).
extern bool wrttextfast;
// The last column of row r between c1 and c2 whose cell shows something
// (each text row ends there), or c1 - 1.
s32 sslastshown(wsrec *ws, s32 r, s32 c1, s32 c2);
// At least the bytes sswrttext writes for the block.
u64 sswrttextbound(u32 rows, u32 cols, wsrec *ws);
// The largest clipboard text that is made.
enum : u32 { CLIPTEXT_MAX = 64u << 20 };
// Replaces tabs, line feeds, carriage returns, NULs, ESCs and Control-Zs
// in a cell's text by blanks, so that the text cannot shift the grid it is
// written into nor end the file early; how many it replaced. Without tabs,
// tabs stay (a format whose lines they cannot split).
u16 sstabsafe(lstr text, bool tabs = true);
// What the last sswrttext changed: the first cell whose text had bytes
// replaced by sstabsafe, and the first infinite number (written "#NUM!",
// which no other text reads back as); rows -1 when none.
struct wrttextchanges {
    s32 ctlrow = -1, ctlcol = -1;
    s32 infrow = -1, infcol = -1;
};
extern wrttextchanges wrttextchanged;
void sssetupundo(u16 kind);
u16 ssouttoundows();

// Locked-cell check state (first locked cell met).
extern u16 lock_count;
extern s16 row_lock, col_lock;

void region_reset();
