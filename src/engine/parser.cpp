// Parser state and the parse of a name's definition.
#include "engine/parser.h"

#include <cstring>

#include "engine/extref.h"
#include "engine/reftext.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"
#include "vxtokens.h"

u8 *tokbuf;
u16 p_err;
u16 parseflags;
u16 getting_token;
s16 p_isname = -1;
u16 naming;

// Opcodes of references; on another sheet they are 11 further on.
enum { OP_CELLABS = TK_CELL_RC, OP_BLOCK = TK_BLOCK, OP_EXT = TK_XCELL - TK_CELL, OP_EXTNAME = TK_XNAME,
       OP_END = TK_END };
static_assert(TK_XBLOCK - TK_BLOCK == OP_EXT && TK_XCELL_RC - TK_CELL_RC == OP_EXT, "other-sheet opcodes");

u16 tokbuf_init() {
    if (tokbuf) return 1;
    tokbuf = static_cast<u8 *>(erralloc(TOKBUF_SIZE));
    return tokbuf != nullptr;
}

namespace {

void put16(u8 *&p, s16 v) {
    *p++ = u8(u16(v) & 0xFF);
    *p++ = u8(u16(v) >> 8);
}

void addspecial(u16 tok) {
    if (!cmdsloaded()) return;
    if (const tokdef *t = gettok(tok)) parseflags |= t->special;
}

}  // namespace

u16 ssparsename(const char *text) {
    p_err = 0;
    parseflags = 0;
    if (!tokbuf_init()) {
        p_err = 21;
        return 0;
    }
    // The text without surrounding blanks.
    char buf[LSTR_BUF];
    size_t n = text ? strlen(text) : 0;
    const char *s = text ? text : "";
    while (n && (*s == ' ' || *s == '\t')) s++, n--;
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t')) n--;
    if (n == 0 || n >= sizeof buf) {
        p_err = 4;
        return 0;
    }
    memcpy(buf, s, n);
    buf[n] = 0;

    u16 keepget = getting_token, keepnaming = naming;
    getting_token = 1;
    naming = 1;
    blk b;
    wsrec *ws = nullptr;
    p_isname = -1;
    u16 ok = cvttorc(&b, &ws, buf);
    s16 isname = p_isname;
    getting_token = keepget;
    naming = keepnaming;
    if (!ok || (isname >= 0 && ws == www)) {
        p_err = 4;
        return 0;
    }
    u8 *p = tokbuf;
    u16 ext = 0;
    if (ws != www) {
        const char *colon = strrchr(buf, ':');
        uchar sheet[LSTR_BUF];
        size_t sl = colon ? size_t(colon - buf) : 0;
        sheet[0] = uchar(sl);
        memcpy(sheet + 1, buf, sl);
        if (!www || !ssgetextwsnr(www, sheet)) {
            p_err = 21;
            return 0;
        }
        ext = OP_EXT;
        parseflags |= 1;
    }
    u16 op;
    if (isname >= 0) {
        op = OP_EXTNAME;
        const char *nm = strrchr(buf, ':') + 1;
        size_t nl = strlen(nm);
        *p++ = u8(op);
        *p++ = u8(theextwsnr);
        *p++ = u8(nl);
        memcpy(p, nm, nl);
        p += nl;
    } else if (b.r1 == b.r2 && b.c1 == b.c2) {
        op = u16(OP_CELLABS + ext);
        *p++ = u8(op);
        if (ext) *p++ = u8(theextwsnr);
        put16(p, b.r1);
        put16(p, b.c1);
    } else {
        op = u16(OP_BLOCK + ext);
        *p++ = u8(op);
        if (ext) *p++ = u8(theextwsnr);
        *p++ = 15;
        put16(p, b.r1);
        put16(p, b.r2);
        put16(p, b.c1);
        put16(p, b.c2);
    }
    addspecial(op);
    *p++ = OP_END;
    return u16(p - tokbuf);
}

void parser_reset() {
    if_free(&tokbuf);
    p_err = 0;
    parseflags = 0;
    getting_token = 0;
    p_isname = -1;
    naming = 0;
}
