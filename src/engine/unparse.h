// The unparser: formula byte code back to text.
//
// The caller sets rrr and ccc to the cell the formula belongs to; relative
// references are shown from it. References follow the sheet's reference
// style, operators and function names the commands file, arguments are
// joined with arg_separator. Code parsed in layout mode gets its blanks,
// line ends, comments and parentheses back; elsewhere parentheses are added
// where an operand binds looser than the operator applied to it.
#pragma once
#include <string>

#include "engine/sheet.h"

// Separator of function arguments, written between arguments.
extern u8 arg_separator;
// The code of a plain formula (a cell reference or number, or two around
// one binary operator, without layout) is written on a short path with the
// same text; lowered, every code takes the general one. The count of codes
// that took it.
extern u16 unparse_plainpath;
extern u32 unparse_plaintaken;
// Separator of commands on a script line (engine/sheetcmds.h), default ';'.
extern u8 cmd_separator;

// Text of a code string (up to its end byte, at most len bytes), without a
// leading "=".
std::string ssunparsecode(wsrec *ws, const u8 *code, u32 len);
// Text of formula record `index` of the sheet.
std::string ssunparsestr(wsrec *ws, u16 index);
// The same into dest, cut to destsize - 1 characters and NUL-terminated;
// returns the number of characters written.
u32 ssunparse(wsrec *ws, u16 index, char *dest, u32 destsize);

void unparse_reset();
