// Worksheet files and exchange formats: the commands and services the
// lower layers call.
#pragma once
#include <string>

#include "lib/vxtypes.h"

struct wsrec;
struct rctg;
// Gives the next line (NUL-ended, in place) and 1, or 0 at the end.
typedef u16 (*asciilines)(uchar **line);

// Open, new and import (group 0); may store the code position of a script
// it starts in *codepos.
u16 ssopen(u8 *args, u8 **codepos);
// The new sheet of the open command: the name (empty: the default name
// with a counter) in a new window at the place ({top, left, height,
// width} in twips; null: the default place). 1, or 0 with nothing left.
u16 ssnewsheet(clstr name, const rctg *place);
// A picture object from the picture file at the placement argument (an
// anchor block with fractional edges) of the current sheet. 1 or 0.
u16 ssreadpicture(clstr name, u8 **placement);
// Save, save as, close, rename (group 1).
s16 sssave(u8 *args, s16 winkind);
// Closes the front window of the kind (0 sheet, 7 script), asking about
// unsaved changes unless nosave: 1 closed, -1 refused or cancelled, 0 the
// user chose to save first.
s16 closecmd(s16 kind, u16 nosave);
// Binds the sheet to the name (an existing file is opened, not emptied),
// retitles its windows and its attached script windows and renames its
// imported-function files of the old name. 1, or 0 with the error.
u16 ssrename(clstr name, wsrec *ws);
// The command line that the save dialog's choice runs: the type word of
// entry index of a script's (script set) or a sheet's dialog, then the
// quoted path. "" for an index the dialog does not have.
std::string saveasline(bool script, u16 index, clstr path);
extern u16 goodsave;  // result of the last save to a name
extern u16 lastwssavetype;  // the type chosen in the last sheet save dialog
// Binds the sheet's file block to the name. Mode bits: 1 create (an
// existing file is opened, never emptied), 2 open existing, 4 report a
// failure to open. 1, or 0.
u16 ssputfcb(clstr name, wsrec *ws, u16 mode);
// Enters TAB-separated lines from the cell cursor (rrr, ccc) of `www` on,
// taking each line from the reader (files/textfile.h). A field that starts
// with "=" is a formula when formulas is set (pasted text), else a text.
// lost tells the characters of the line read last that got the
// placeholder (null: those of the line file, linelost).
u16 ssrdascii(asciilines next, u16 formulas = 0, u32 (*lost)() = nullptr);
// Writer handed to the embedded-script, picture and page writers.
u16 sssavewriter(const u8 *bytes, u32 count);

extern u16 recalconopenflag;  // recalculate a sheet after opening it
