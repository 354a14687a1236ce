// Services of the script layer and the shell that the evaluator and the
// recalculation call. They join the headers of their own subsystems when
// those land.
#pragma once
#include "lib/vxtypes.h"

struct valrec;
struct scriptrec;
struct chart;
struct blk;

// ---- Script layer -------------------------------------------------------------

// The entry of function number index of the script (its 246 byte), or
// null when it has none.
const u8 *scfunction(scriptrec *s, u16 index);
// Script-level variable number index of the script, or null.
valrec *scglobal(scriptrec *s, u16 index);
// Resolves import number index of the script. 1 when a loaded script
// exports it: *bound is that script and *value the global number of a
// variable or the code offset of a function. 0 when no script exports it:
// *module and *name then name the external function (the provider and the
// function), or are null when the import does not exist.
u16 scgetimport(scriptrec *s, u16 index, scriptrec **bound, s32 *value, clstr *module,
                clstr *name);
// Runs the script from the code offset (the script runner); 1 when no new
// error was counted.
u16 scexecute(scriptrec *s, u32 offset, u16 now, s32 adjustment);
// Runs a compiled command (group byte first); non-zero on success.
u16 sscmd(const u8 *cmd, u16 len);
// Shows the pending error at once.
void apshowerror();

// ---- Shell -------------------------------------------------------------------------

// Calls external function name of the provider module with the n argument
// entries from args; the answer goes to *result.
void xfcnexec(valrec *args, u16 n, valrec *result, clstr module, clstr name);
// 1 when a key or mouse press is queued.
u16 WNIsKey();
// Paints the windows whose update regions are not empty.
void WNUpdateWindows();

// ---- Text fields -------------------------------------------------------------------

// Recomputes the formulas of the text fields among the objects (in a group
// the given block, or the group's anchor, is repainted).
void edcalc(chart *objs, blk *b);
