// Error values in the foreign formats: the peers' error texts (#N/A,
// #DIV/0!, ...) to this program's error codes and back, and error cells
// entered by the readers.
#pragma once
#include <cstddef>

#include "lib/vxtypes.h"

struct wsrec;
struct cellrec;

// The error code of an error text ("#N/A", "#DIV/0!", "#VALUE!", "#REF!",
// "#NAME?", "#NUM!", "#NULL!", any case); false for any other text.
bool errorcode(const char *text, size_t n, u16 *code);
// The error text the formats write for an error code (its nearest).
const char *errortext(u16 code);
// The code that infinity is read back as (#NUM!).
enum : u16 { ERR_INFINITE = 12, ERR_GENERIC = 26 };

// Enters an error cell at (r, c) with the prototype's marks, format, style
// and lock, as enter_item does for a number. 1, or 0 when memory ran out.
u16 entererror(wsrec *ws, s16 r, s16 c, const cellrec *proto, u16 code);
// The same over what the cell holds, keeping its format and style.
u16 puterror(wsrec *ws, s16 r, s16 c, u16 code);
// When the n characters at text are an error text, puts that error at
// (r, c) and sets *ok to the result; false for any other text.
bool puterrortext(wsrec *ws, s16 r, s16 c, const uchar *text, size_t n, u16 *ok);
