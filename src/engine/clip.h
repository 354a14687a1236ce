// The clipboard sheet.
#pragma once
#include "engine/sheet.h"

extern wsrec *clipws;      // private clipboard sheet "CLIPWS", or null
extern mkblk clip_mkblk;   // blocks and objects on it
extern u32 cutws;          // serial of the sheet the clipboard was cut from
extern wsrec *clippictws;  // sheet read by the chart accessors, or null
extern s16 copytype;

// Frees the clipboard sheet and its list; clears clipws and cutws.
void apkillclipboard();
// Copies the current window's selection into a fresh private sheet stored
// in *slot (the old one freed) and fills the list with the copied blocks,
// each at its own place. 1, or 0.
u16 ssouttows(wsrec **slot, mkblk *list, clstr name);
// Copies the blocks (with copytype) and, for copy type 0, the objects of
// the source list to each cell-block anchor of the destination list, at
// their places relative to the base cell; the destination list is rebuilt
// with what was written. 1, or 0 after a failure.
u16 sswstows(mkblk *src, wsrec *sws, mkblk *dst, wsrec *dws, s16 baserow, s16 basecol);
// The block enclosing the cell blocks and objects of the list and, when
// fr is given, the fractions of its edges (top, bottom, left, right).
void encloseblk(const mkblk *list, blk *out, u8 *fr);

void clip_reset();
