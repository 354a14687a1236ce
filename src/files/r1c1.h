// R1C1 formula text of SYLK files: the parser into byte code and the
// writer back to text, with their shared table of function names.
#pragma once
#include <string>

#include "lib/vxtypes.h"

struct wsrec;

// A SYLK function name (lower case) and the token it stands for.
struct slkfunc {
    const char *name;
    u16 token;
};
// In table order; the first row that matches wins in either direction. A
// null name closes the table.
extern const slkfunc slkthefuncs[];

// Precedence of the binary operators in R1C1 text, as the program's own
// formulas bind them: and/or loosest, comparisons, concatenation,
// addition, product, power; 0 for every other token.
inline int slkoplevel(u16 t) {
    switch (t) {
    case 54: case 55: return 1;
    case 57: case 58: case 59: case 60: case 61: case 62: return 2;
    case 53: return 3;
    case 46: case 47: return 4;
    case 48: case 49: return 5;
    case 52: return 6;
    default: return 0;
    }
}

// Compiles the NUL-terminated R1C1 formula text into buffer (at least
// TOKBUF_SIZE bytes), for the cell rrr, ccc of www. The code length with
// its end byte 255, or 0 with p_err set (1 "(" missing, 2 ")" missing,
// 3 wrong argument count, 4 not a name, reference or known function,
// 11 nested too deep or too long). Parsing stops at the first token that
// cannot continue the formula; estring (engine/parse.h) is left just
// after that token. Inside a string "" stands for one quote and ";;" for
// one ";".
u16 mpparser(const char *text, u8 *buffer);
// Where the token that ended the last mpparser call began.
extern const uchar *rsstop;
// While set, mpparser reads the A1 formulas of A1 writers (their ";;"
// already single): references such as B2, $B$2 and B2:D3, ";" between
// arguments.
extern u16 rsa1;
// Set while a file of another writer is read, on the A1 and the R1C1 path
// alike: the functions of slkdiffers (their meaning differs there) do not
// compile, so that their cells keep the file's values.
extern u16 rsforeign;
extern const char *const slkdiffers[];

// Reads the whole text as an R1C1 reference from rrr, ccc: block holds
// r1, r2, c1, c2 (absolute positions for absolute parts, offsets for
// relative ones), refabs its absolute bits (1 r1, 2 c1, 4 r2, 8 c2). With a
// sheet prefix ("Name!") *sheetflag is 1 and *sheetname points at the
// text's start. 1 when the text is a valid reference inside the sheet.
u16 rscvtregion(const char *text, s16 block[4], u16 *sheetflag, const char **sheetname);

// The R1C1 text of a code string (for cell rrr, ccc of the sheet), or
// false when the formula uses something without an R1C1 form.
bool wrsunparsecode(wsrec *ws, const u8 *code, u32 len, std::string &out);
// Formula index of the sheet as R1C1 text, NUL-terminated in dest (cut
// to destsize - 1 characters); its length, or 0 when it has no R1C1 form.
u32 wrsunparse(wsrec *ws, u16 index, char *dest, u32 destsize);
