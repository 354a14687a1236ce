// Parser state shared with the other engine modules; the parser itself is
// engine/parse.cpp.
#include "engine/parser.h"

#include "lib/ustr.h"

u8 *tokbuf;
u16 p_err;
u16 parseflags;
u16 getting_token;
s16 p_isname = -1;
u16 naming;

u16 tokbuf_init() {
    if (tokbuf) return 1;
    tokbuf = static_cast<u8 *>(erralloc(TOKBUF_SIZE));
    return tokbuf != nullptr;
}

void parser_reset() {
    if_free(&tokbuf);
    p_err = 0;
    parseflags = 0;
    getting_token = 0;
    p_isname = -1;
    naming = 0;
}
