// The formula parser: formula text to postfix byte code in tokbuf.
//
// The caller sets www, rrr and ccc to the sheet and cell the formula
// belongs to and raises `parsing` for layout mode (blanks, line ends,
// comments and parentheses are kept as layout bytes). Operators, functions,
// argument limits and precedence levels come from the commands file's token
// table. Shared state (tokbuf, p_err, parseflags, naming, p_isname,
// getting_token) is declared in engine/parser.h.
#pragma once
#include "engine/parser.h"

// Write position and limit of the output; a write that would pass endtok
// fails the parse with code 11.
extern u8 *ptoken;
extern u8 *endtok;
// Read position, where the current token's scan began (before its blanks),
// and the start of the text.
extern const uchar *estring;
extern const uchar *lastestring;
extern const uchar *startequ;

enum { TOKEN_BUF = 260, TOKEN_MAX = 255 };
extern char token[TOKEN_BUF];  // text of the current token, NUL-terminated
extern u16 toklen;             // its length
extern u16 toknumb;            // token number, 255 none or not recognised
extern u16 tok_level;          // precedence of an operator in its role, else 0
extern u16 pspecial;           // special byte of the current token
extern u16 minargs, maxargs;   // limits of the current function token
extern u16 nobinaryops;        // 1 while an operand is expected
extern u16 parsing;            // layout mode when not 0 (raised by callers)
// Blanks and line ends before the current token (layout mode); a negative
// num_spaces means a verbatim run of -num_spaces characters from offset
// num_lfs of the text.
extern s32 num_spaces, num_lfs;
extern u16 rcflag;      // the next token is read in reference mode
extern u16 isfunc;      // the identifier is followed by "("
extern u16 in_goal;     // inside the third argument of a goal seek
extern s16 p_level;     // element nesting depth
extern u16 compiling;   // the script compiler is parsing (raised by it)
// While raised, the script compiler keeps references relative to the current
// cell, as in a formula (a condition tested at each cell).
extern u16 relativerefs;
// The value of the last number token goes to curval[0] (engine/valstack.h).

// The reference found by the scanner: corners (offsets for the relative
// parts), the sheet it lies on.
struct parseref {
    blk b;
    wsrec *ws;
};
extern parseref ref;

// Script name of the current token: scope (2 = the sheet's imports) and
// number.
extern u16 sctype, scnumb;

// Parses a whole formula into tokbuf. The code length including the end
// byte 255, or 0 with p_err set (1 "(" missing, 2 ")" missing, 3 wrong
// argument count, 4 syntax, 11 too complex, 21 a table could not grow).
// Text left after the formula is not an error here (see parse_leftover).
u16 ssparser(const char *text);
// The same, reading the first token in reference mode.
u16 ssparseref(const char *text);
// 1 when non-blank text is left after the last parsed formula.
u16 parse_leftover();
// The last parse wrote an import token (or ran for the compiler): its
// code may hold uses of the sheet's imports.
extern u16 parse_tookimports;
// Plain formulas (a cell name or number, or two around + - * /, no blanks)
// take a short path with the same code and state as the general parse;
// lowered, every formula takes the general one. The count of parses that
// took it.
extern u16 parse_plainpath;
extern u32 parse_plaintaken;

// Scans one token at estring into token and toknumb.
void get_token();
// 1 when token equals name without regard to case.
u16 tokeq(const char *name);

// Hooks of the script compiler, called while `compiling` is raised: take
// the current token as a script variable (toknumb 26, sctype, scnumb) or
// function (toknumb 27, sctype, scnumb, minargs, maxargs); 1 when taken.
u16 sccvtdata();
u16 sccvtfunc();
// Called after a script function call's arguments while `compiling`:
// fixes the argument count of the function (scope, number) at n.
void scfixargs(u16 scope, u16 index, u16 n);

void parse_reset();
