// The sheet commands: names, set attributes, sheet and international
// settings, sort and put (the handlers are declared in engine/commands.h).
#pragma once
#include "engine/sheet.h"

// Errors of the sheet commands.
enum : u16 {
    ERR_BADARG = 12,       // a selector or value no form uses
    ERR_NAMEINUSE = 1001,  // a name a formula uses, or a spelling taken
    ERR_FEWITEMS = 1030,   // a sort range of fewer than two rows or columns
    ERR_FMTINUSE = 1265,   // a custom format a style uses
    ERR_FMTNOTFOUND = 1279,
};

// ---- Names
// The slot of the name being deleted, read by check_name.
extern u16 thenr;
// 1 when the code of len bytes uses no name of slot thenr.
u16 check_name(const u8 *code, u32 len);
// Names from the labels of the selected blocks: direction 0 labels in the
// first column name their rows, otherwise labels in the first row name
// their columns.
u16 autonames(u8 direction);

// ---- Set attributes
// The cell callback of the set-attributes command.
u16 set_style();

// ---- Settings
// Separator of commands on a script line.
extern u8 cmd_separator;
// 1 when the text may be the auto-save name: a plain file name (no "/",
// no NUL, not "." or "..").
u16 plainfilename(clstr name);
// Restores the separators and drops the font mappings (tests).
void sheetcmds_reset();

// ---- Sort
// Sorts the permutation of the current sort (stable, n log n).
void ssort();
// Stores aitem at the item position of the cross position (both relative
// to the range being sorted); 1, or 0 when there is no cell to store into.
u16 enteraitem(u16 cross, u16 item);
