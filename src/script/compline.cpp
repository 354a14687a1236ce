// The command-line compiler: walks the grammar nodes of the commands file
// over the words of a command line and encodes its arguments.
#include "script/compline.h"

#include <cstring>

#include "engine/bytecode.h"
#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/unparse.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "script/errors.h"
#include "script/statements.h"
#include "vxtokens.h"

// Turns a command line into a byte string. compline picks a root node by the word in token and
// walks the grammar: keyword nodes consume a word, emit nodes append a byte, argument nodes pass
// the text to clipvar, which appends values through onearg. Appending goes through room, which may
// move cmdbuf, so positions are kept as the offset cmdout. token and estring must be set before
// compline; compcmdline does that from a whole line, and c_line wraps the result for the statement
// compiler.
u8 *cmdbuf = nullptr;
u32 cmdlen = 0;
u32 cmdout = 0;
u16 compline_terminal = 0;

namespace {

u8 startbuf[CMDBUF_START];
bool grown = false;

// Makes room for n more bytes (and the usual slack); 0 after error 11 or a
// failed allocation.
u16 room(u32 n) {
    if (!cmdbuf) {
        cmdbuf = startbuf;
        cmdlen = CMDBUF_START;
    }
    if (cmdlen >= cmdout + n + 128) return 1;
    // The cap is tested against the present capacity, not the wanted one, so one growth may pass
    // CMDBUF_CAP and the next one fails.
    if (cmdlen > CMDBUF_CAP) {
        setp_err(11);
        return 0;
    }
    // With cmdout 250 and n 10 the start buffer is too small (388 against 384) and the new
    // capacity is 650.
    u32 cap = grown ? cmdlen + n + 256 : n + 640;
    if (cap < cmdout + n + 128) cap = cmdout + n + 128;
    u8 *b = static_cast<u8 *>(erralloc(cap));
    if (!b) {
        setp_err(21);
        return 0;
    }
    std::memcpy(b, cmdbuf, cmdout);
    if (grown) if_free(&cmdbuf);
    cmdbuf = b;
    cmdlen = cap;
    grown = true;
    return 1;
}

u16 put(u8 b) {
    if (!room(1)) return 0;
    cmdbuf[cmdout++] = b;
    return 1;
}

u16 putbytes(const u8 *p, u32 n) {
    if (!room(n)) return 0;
    std::memcpy(cmdbuf + cmdout, p, n);
    cmdout += n;
    return 1;
}

bool wordchar(uchar c) { return (c_info[c] & CC_ALNUM) || c == '.' || c == '-'; }

// The next word after blanks and comments: a run of letters, digits, "."
// and "-", or one other character; empty at the end of the text.
const uchar *nextword(const uchar *p, char *word, u16 *n) {
    spacepast(&p);
    u16 k = 0;
    if (*p && wordchar(*p)) {
        while (*p && wordchar(*p)) {
            // Characters beyond TOKEN_MAX are dropped but still passed over, so the tail of a long
            // word is not read as another word.
            if (k < TOKEN_MAX) word[k++] = char(*p);
            p++;
        }
    } else if (*p) {
        word[k++] = char(*p++);
    }
    word[k] = 0;
    *n = k;
    return p;
}

bool sameword(const char *a, const char *b) {
    for (;; a++, b++) {
        if (c_upper[uchar(*a)] != c_upper[uchar(*b)]) return false;
        if (!*a) return true;
    }
}

const cmdnode *node(u16 i) { return i < thecmd.nnodes ? &thecmd.nodes[i] : nullptr; }

bool iskeyword(const cmdnode *n) { return !(n->word & (CN_EMIT | CN_ARG)); }

// Stores the value of a constant argument; false to keep its code.
bool storeconst(const valrec *r) {
    if (r->type == VT_NUMBER) {
        double v = r->v.num;
        // The range is tested before the cast, since converting an out-of-range double to s16 is
        // undefined. 5 becomes the single byte CA_SMALL + 5, 300 becomes CA_SHORT, 0x2C, 0x01, and
        // 2.5 takes the nine-byte form, as does NaN.
        s16 k = s16(v >= -32768.0 && v <= 32767.0 ? s16(v) : 0);
        if (v >= -32768.0 && v <= 32767.0 && double(k) == v) {
            if (k >= 0 && k <= 7) return put(u8(CA_SMALL + k));
            u8 b[3] = {CA_SHORT, u8(u16(k) & 0xFF), u8(u16(k) >> 8)};
            return putbytes(b, 3);
        }
        u8 b[9] = {CA_DOUBLE};
        wrf64(b + 1, v);
        return putbytes(b, 9);
    }
    if (r->type == VT_STRING || r->type == VT_OWNED) {
        clstr t = vstext(r);
        return put(CA_TEXT) && putbytes(t, u32(t[0]) + 1);
    }
    return false;
}

// One expression (or reference) argument at *pos.
u16 onearg(const uchar **pos, u8 type) {
    const char *text = reinterpret_cast<const char *>(*pos);
    u16 n = (type & AT_REF) ? ssparseref(text) : ssparser(text);
    if (n == 0) {
        setp_err(4);
        return 0;
    }
    if (!room(n + 4)) return 0;
    const uchar *after = lastestring;
    // Kept across sseval and put back afterwards, because clipvar tests toknumb to see which token
    // ended the element.
    u16 stop = toknumb;
    if ((parseflags & 7) == 0) {
        valrec *r = sseval(tokbuf);
        if (r) {
            u32 mark = cmdout;
            bool stored = storeconst(r);
            poprelease(r, 1);
            // storeconst returns false both for a value it cannot store and for a failed write;
            // p_err tells them apart.
            if (p_err) return 0;
            if (stored) {
                *pos = after;
                toknumb = stop;
                return 1;
            }
            cmdout = mark;
        }
    }
    // The length counts itself: 10 bytes of code give 11. Above 254 it no longer fits a byte, so a
    // marker and a 16-bit length follow, counting those three bytes too: 300 gives 303, stored as
    // 0x2F, 0x01. The room already made covers both forms, so the puts go untested.
    if (n <= 254) {
        put(CA_CODE);
        put(u8(n + 1));
    } else {
        put(CA_CODE);
        put(CA_LONGCODE);
        put(u8((n + 3) & 0xFF));
        put(u8((n + 3) >> 8));
    }
    putbytes(tokbuf, n);
    *pos = after;
    toknumb = stop;
    return p_err ? 0 : 1;
}

}  // namespace

// A pair or triple becomes a flag byte, 1 after a leading "+", then its two or three arguments;
// clipcoor reads a pair back in this order.
u16 clipvar(const uchar **position, u8 type) {
    spacepast(position);
    if (!(type & (AT_PAIR | AT_TRIPLE))) return onearg(position, type);
    estring = *position;
    get_token();
    u8 flag = 0;
    if (token[0] == '+' && !token[1]) {
        flag = 1;
        get_token();
    }
    if (!put(flag)) return 0;
    if (toknumb != 38) {
        setp_err(1);
        return 0;
    }
    int count = (type & AT_TRIPLE) ? 3 : 2;
    const uchar *p = estring;
    for (int i = 0; i < count; i++) {
        if (!onearg(&p, 0)) return 0;
        // The parser stopped at the token after the element; p is before it.
        bool last = i == count - 1;
        if (!last && toknumb != 36) {
            setp_err(3);
            return 0;
        }
        if (last && toknumb != 39) {
            setp_err(2);
            return 0;
        }
        // Reads the ending token a second time to move p past it.
        estring = p;
        get_token();
        p = estring;
    }
    *position = p;
    return 1;
}

u16 compline() {
    if (!room(1)) return 0;
    cmdout = 1;
    const cmdnode *n = nullptr;
    for (u16 r = 0; r < thecmd.nroots && r < thecmd.nnodes; r++) {
        const cmdnode *c = &thecmd.nodes[r];
        if (!iskeyword(c)) continue;
        const char *k = cmdkeyword(cmdnode_keyword(c->word));
        if (k && sameword(k, token)) {
            n = c;
            break;
        }
    }
    if (!n) {
        setp_err(4);
        return 0;
    }
    const uchar *pos = estring ? estring : reinterpret_cast<const uchar *>("");
    for (int steps = 0;; steps++) {
        // Tested at the top of the loop, so the terminal node's own byte or argument is already
        // written. In such a node child holds the group byte, not the index of a first child.
        if (n->word & CN_TERMINAL) {
            cmdbuf[0] = u8(n->child & 0xFF);
            compline_terminal = u16(n - thecmd.nodes);
            estring = pos;
            return u16(cmdout > 0xFFFF ? 0 : cmdout);
        }
        // The step limit ends a walk through nodes that form a loop without using up text.
        if (steps > 0xFFFF || n->count == 0) {
            setp_err(4);
            return 0;
        }
        char word[TOKEN_BUF];
        u16 wn;
        const uchar *after = nextword(pos, word, &wn);
        const cmdnode *taken = nullptr, *fallback = nullptr;
        // A matching keyword wins over an emit or argument child wherever it stands; among the
        // others the last is the fallback. wn keeps the empty word at the end of the text from
        // matching.
        for (u16 i = 0; i < n->count; i++) {
            const cmdnode *c = node(u16(n->child + i));
            if (!c) break;
            if (iskeyword(c)) {
                const char *k = cmdkeyword(cmdnode_keyword(c->word));
                if (!taken && wn && k && sameword(k, word)) taken = c;
            } else {
                fallback = c;
            }
        }
        if (taken) {
            pos = after;
            n = taken;
            continue;
        }
        if (!fallback) {
            std::strcpy(token, word);
            estring = after;
            setp_err(4);
            return 0;
        }
        // pos stays before the word just read, which belongs to the argument or to a later node.
        n = fallback;
        if (n->word & CN_EMIT) {
            if (!put(u8(n->word & 0xFF))) return 0;
            continue;
        }
        u8 type = u8(n->word & 0x7F);
        const uchar *start = pos;
        if (!(type & AT_LIST)) {
            // The condition of select where and find where is tested at each
            // cell: its references stay relative to the current cell.
            const bool cond = (n->word & CN_TERMINAL) && u8(n->child & 0xFF) == CG_SELECT && cmdout == 4 &&
                              ((cmdbuf[2] == 2 && cmdbuf[3] == 5) || (cmdbuf[2] == 8 && cmdbuf[3] == 2));
            // cond takes the group from child because byte 0 is not written yet. The old setting
            // is put back before the result is tested, so a failure restores it too.
            const u16 keeprel = relativerefs;
            relativerefs = cond ? 1 : keeprel;
            const u16 ok = clipvar(&pos, type);
            relativerefs = keeprel;
            if (!ok) {
                setp_err(4);
                estring = start;
                return 0;
            }
            continue;
        }
        // Each element follows a 1 and a 0 ends the list: constants 3 and 4 give 1, CA_SMALL + 3,
        // 1, CA_SMALL + 4, 0.
        for (;;) {
            if (!put(1) || !clipvar(&pos, u8(type & ~AT_LIST))) {
                setp_err(4);
                estring = start;
                return 0;
            }
            spacepast(&pos);
            if (*pos && *pos == arg_separator) {
                pos++;
                continue;
            }
            if (!put(0)) return 0;
            break;
        }
    }
}

// The stored length counts its own bytes: a command of 10 gives 11 and a piece of 12 bytes, one of
// 300 gives 302 and a piece of 303.
u32 cmdpiece(const u8 *cmd, u32 len, u8 *out) {
    if (len <= 254) {
        out[0] = u8(TK_S_CMD);
        out[1] = u8(len + 1);
        std::memcpy(out + 2, cmd, len);
        return len + 2;
    }
    out[0] = u8(TK_S_LONGCMD);
    out[1] = u8((len + 2) & 0xFF);
    out[2] = u8((len + 2) >> 8);
    std::memcpy(out + 3, cmd, len);
    return len + 3;
}

u16 c_line() {
    u16 len = compline();
    if (!len) {
        setp_err(4);
        return 0;
    }
    u8 *piece = static_cast<u8 *>(erralloc(u32(len) + 3));
    if (!piece) {
        setp_err(21);
        return 0;
    }
    u32 n = cmdpiece(cmdbuf, len, piece);
    u16 r = c_addpiece(piece, n);
    if_free(&piece);
    return r;
}

u16 compcmdline(const char *line) {
    p_err = 0;
    const uchar *p = reinterpret_cast<const uchar *>(line ? line : "");
    spacepast(&p);
    u16 k = 0;
    while (*p && ((c_info[*p] & CC_ALNUM) || *p == '_' || *p == ':' || *p == '-' || *p == '.')) {
        if (k < TOKEN_MAX) token[k++] = char(*p);
        p++;
    }
    token[k] = 0;
    estring = p;
    if (!k) {
        setp_err(4);
        return 0;
    }
    return compline();
}

void compline_reset() {
    // Only a grown buffer came from erralloc; startbuf is static and must not reach if_free.
    if (grown) if_free(&cmdbuf);
    grown = false;
    cmdbuf = startbuf;
    cmdlen = CMDBUF_START;
    cmdout = 0;
}
