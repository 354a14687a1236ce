// Opening files: the kind of a file by its first bytes, and the open of
// one file as a new sheet.
#pragma once
#include "lib/vxtypes.h"

struct wsrec;
struct fcb;

// File kinds, in the order they are tested.
enum : u16 {
    FK_NATIVE1 = 1, FK_NATIVE = 2, FK_SCRIPT = 3, FK_HELP = 4, FK_LOTUS = 5, FK_BIFF = 6, FK_RTSHEET = 7,
    FK_RTSCRIPT = 8, FK_DIF = 9, FK_SYLK = 10, FK_TEXT = 11,
};
enum : u16 { ERR_READONLY = 1023, ERR_LINEOPEN = 1022 };

// The kind of a file whose first n (at most 13) bytes are h.
u16 ssfilekind(const u8 *h, u32 n);
// A kind ssfilekind gave, checked against the structure of the file's
// first lines: DIF only with its TABLE header item in DIF form, SYLK only
// with the ID record followed by records; anything else is text. The
// file's position is kept.
u16 sstextkind(fcb *f, u16 kind);
// Opens the file as a new sheet (a script file runs in the script layer,
// a help file opens in the help viewer): the new sheet becomes www, in a
// window of its own when the window system runs (headless: none). Asks
// whether scripts that came with the file may run. 1, or 0 with the error
// recorded and nothing left open.
u16 ssopenfile(clstr name, u8 **codepos);
// 1 when the sheet's file is open read-only because another program holds
// it (its descriptor could write, the lock was refused).
u16 ssheldelsewhere(const wsrec *ws);
// Reads a file of a foreign kind (help, Lotus, BIFF, DIF, SYLK, text)
// into the new sheet ws bound to it, from row 0, column 0. 1 or 0.
u16 ssreadforeign(u16 kind, wsrec *ws);
// 1 when the first bytes are those of a BIFF worksheet of a version that
// is not read (3, 4, 5, 8, or a compound document holding one).
u16 sslaterbiff(const u8 *head, u32 n);

// Saves the current sheet to the named file in the type (0 native,
// 1 DIF, 2 Lotus WKS, 3 Lotus WK1, 4 text, 5 SYLK); the sheet is bound to
// the name for a native save, an existing file is not emptied before the
// safe save replaces it. 1, or 0 with the error recorded.
u16 sssaveto(u8 type, clstr name);
// 1 with error 1025 when another open sheet is bound to a file of the
// name's base name (an export must not overwrite it).
u16 ssfileinuse(clstr name, const wsrec *ws);
// The exports (types 1-5), each writing the named file.
u16 sssaveforeign(u8 type, clstr name);
// The save type of the foreign file a sheet was read from and is still
// bound to (1-5 as sssaveto), -1 for a native save (a native sheet, or an
// empty file), -2 for a kind that cannot be written.
s16 ssownsavetype(wsrec *ws);
