// The formula parser's shared state and entry points.
#pragma once
#include "engine/sheet.h"

enum { TOKBUF_SIZE = 1664, TOKBUF_LIMIT = 1024 };

extern u8 *tokbuf;          // output buffer of the parser
extern u16 p_err;           // error code of the parse, 0 none
extern u16 parseflags;      // flags of the last parse
extern u16 getting_token;   // the scanner converts a reference
extern s16 p_isname;        // name number of the last reference, or -1
extern u16 naming;          // parsing a name's definition

// Allocates tokbuf when it is not there yet; 1 or 0.
u16 tokbuf_init();
// Parses a name's definition: one cell, block or other-sheet reference,
// all absolute and read as a reference, nothing after it. The code length
// or 0 (p_err 4, or 21 when the external-sheet table is full). In
// engine/parse.cpp.
u16 ssparsename(const char *text);

void parser_reset();
