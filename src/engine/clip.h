// The clipboard sheet.
#pragma once
#include "engine/sheet.h"
#include "shell/xclip.h"

extern wsrec *clipws;      // private clipboard sheet "CLIPWS", or null
extern mkblk clip_mkblk;   // blocks and objects on it
extern u32 cutws;          // serial of the sheet the clipboard was cut from
extern wsrec *clippictws;  // sheet read by the chart accessors, or null
extern s16 copytype;
// Text for the system clipboard: the buffer, its allocated size and the
// read position while pasting.
extern ctext cliptext;
extern u32 clipbuflength;
extern u32 curcliptext;

// The clipboard command on the current sheet window: first byte 0 cut,
// 1 copy, 2 paste with the copy type (0-6) in the second byte. 1, or 0.
u16 ssclipboard(u8 *args);
// Paste with the copy type: from the clipboard sheet, or else from the
// system clipboard (type 0 only). 1, or 0.
u16 sspaste(u16 type);
// Copies the blocks and objects of the list from the source sheet into the
// selection of the current window; a paste into the sheet named by cut
// (the one the list was cut from) of one block onto one block is a move.
// 1, or 0.
u16 ssinfromws(wsrec *src, mkblk *list, u32 cut);
// Hands the clipboard sheet to the system clipboard: text when its list
// starts with a cell block, else a picture.
void apcvtclipboard();
// The clipboard sheet's cells as tab-separated text into *out (the bytes
// owned by the caller); 0 when there are none or the writing was stopped.
u16 cliptextof(ctext *out);
// The clipboard sheet's cells as tab-separated text onto the system
// clipboard; nothing is put when the writing was stopped. 1, or 0.
u16 cliptotext();
// The clipboard sheet's objects as a picture onto the system clipboard.
// 1, or 0.
u16 cliptopicture();
// Line reader over the pasted system-clipboard text: the next line, ended
// in place, and 1; 0 when the text is used up.
u16 cliprdascii(uchar **line);
// The characters of that line that had no internal code (240).
u32 cliplinelost();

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
