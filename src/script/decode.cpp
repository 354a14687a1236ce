// Argument decoders over the bounded command cursor.
#include "script/decode.h"

#include <cmath>
#include <cstring>

#include "engine/bytecode.h"
#include "engine/eval.h"
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/custfmt.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/errors.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"

// Reads the arguments of a compiled command back through a cursor that each decoder moves past
// what it took, with cmdend as the limit. fetch measures an argument with argsize, then copies a
// constant or has calcit evaluate code; cliplong, clipdbl, clipper, clipvalue and the block
// decoders convert the result. The decoders for brushes, pens, fonts and the like read a selector
// byte first and change just the part it names. Decoders return 0 on failure. Points share
// lastcoorx and lastcoory, and setupmkblks must fill the block list before clipmkblk hands it out.
u16 nocliperr = 0;
// The last point decoded, absolute or relative; clipcoor adds the next relative point to it.
s16 lastcoorx = 0, lastcoory = 0;
blk *mxblks = nullptr;
// Capacity of mxblks, the number of blocks in it, and the index of the next one to hand out.
u16 mxblkssize = 0, nrmxblks = 0, curmxblk = 0;

namespace {

u16 nosort = 0;  // clipblk2: corners kept as written for one call

// Bytes left before the command's end (0 when there is no command).
size_t left(u8 *const *cursor) {
    // The comparison comes before the subtraction, so a cursor beyond the end gives 0 and not a
    // huge size_t.
    if (!cmdend || !*cursor || *cursor >= cmdend) return 0;
    return size_t(cmdend - *cursor);
}

// A read past the end: the error, the cursor at the end.
u16 overrun(u8 **cursor) {
    error(ERR_CMDSHORT);
    // With the cursor at the end, further reads of this command fail as well instead of decoding
    // from the middle of an argument.
    if (cmdend) *cursor = const_cast<u8 *>(cmdend);
    return 0;
}

// The limits are tested before the cast, as converting an out-of-range double is undefined. The
// fraction is cut toward zero, so -2.7 gives -2.
s32 sat32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return s32(-2147483647 - 1);
    return s32(std::trunc(d));
}

s16 sat16(s32 v) { return v > 32767 ? 32767 : v < -32768 ? -32768 : s16(v); }

// The leading decimal integer of a text (blanks, sign, digits), saturated.
s32 textlong(clstr t) {
    u16 i = 1, n = t[0];
    while (i <= n && t[i] == ' ') i++;
    bool neg = false;
    if (i <= n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    s64 v = 0;
    while (i <= n && t[i] >= '0' && t[i] <= '9') {
        // Once v reaches 2^31 further digits are skipped, which keeps the s64 from overflowing
        // while the result still saturates: 99999999999 stops at 9999999999 and ends as
        // 2147483647. Text without leading digits gives 0.
        if (v < 0x80000000LL) v = v * 10 + (t[i] - '0');
        i++;
    }
    if (neg) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483648LL) v = -2147483648LL;
    return s32(v);
}

// Size of the argument at *cursor, 0 when it runs past the end.
size_t argsize(u8 *const *cursor) {
    size_t n = left(cursor);
    if (!n) return 0;
    const u8 *p = *cursor;
    size_t need;
    switch (p[0]) {
    case CA_TEXT: need = n >= 2 ? 2u + p[1] : 2; break;
    case CA_CODE:
        if (n < 2) return 0;
        if (p[1] == CA_LONGCODE) need = n >= 4 ? 1u + rd16(p + 2) : 4;
        else need = 1u + p[1];
        // A stored length of 0 would leave out the length byte itself.
        if (need < 2) need = 2;
        break;
    case CA_SHORT: need = 3; break;
    case CA_DOUBLE: need = 9; break;
    default: need = 1; break;
    }
    return need <= n ? need : 0;
}

// Copies a text argument (the cursor at its 0x00) into out.
void textof(const u8 *p, lstr out) {
    out[0] = p[1];
    std::memcpy(out + 1, p + 2, p[1]);
}

// Decodes one argument as a number, text or evaluated entry. kind: what was
// found (the first byte); for 0x01 *entry is the result (null: failed).
struct argval {
    u8 kind;
    // An entry on the value stack; whoever called fetch has to release it, normally through done.
    valrec *entry;
    double num;
    uchar text[LSTR_BUF];
};

u16 fetch(u8 **cursor, argval *a) {
    a->entry = nullptr;
    a->num = 0;
    a->text[0] = 0;
    size_t n = argsize(cursor);
    if (!n) return overrun(cursor);
    const u8 *p = *cursor;
    a->kind = p[0];
    switch (p[0]) {
    case CA_CODE:
        a->entry = calcit(cursor);
        // calcit has moved the cursor itself, so this case returns before the common advance
        // below.
        return a->entry != nullptr;
    case CA_TEXT: textof(p, a->text); break;
    case CA_SHORT: a->num = rds16(p + 1); break;
    case CA_DOUBLE: a->num = rdf64(p + 1); break;
    // The single-byte form: the low seven bits are the number.
    default: a->num = p[0] & 0x7F; break;
    }
    *cursor += n;
    return 1;
}

void done(argval *a) {
    if (a->entry) poprelease(a->entry, 1);
    // Cleared so that a second done releases nothing.
    a->entry = nullptr;
}

}  // namespace

// Takes one byte as it stands, with no argument form around it, such as the bytes of emit nodes
// and the flags that clipvar writes.
u16 clipraw(u8 **cursor, u8 *out) {
    if (!left(cursor)) return overrun(cursor);
    *out = **cursor;
    (*cursor)++;
    return 1;
}

// On success the result stays on the value stack for the caller to release. The cursor moves past
// the argument before the code is checked and run, so it is in place for the next argument even
// when evaluation fails.
valrec *calcit(u8 **cursor) {
    size_t n = argsize(cursor);
    if (!n || (*cursor)[0] != CA_CODE) {
        overrun(cursor);
        return nullptr;
    }
    const u8 *p = *cursor;
    const u8 *code = p[1] == CA_LONGCODE ? p + 4 : p + 2;
    u32 codelen = u32(p + n - code);
    *cursor += n;
    // sseval gets no length, so the code is measured against the argument's bytes first. The
    // pointer test catches a long form whose stored length does not even cover its four header
    // bytes.
    if (p + n < code || codelength(code, codelen) == 0) {
        error(ERR_CMDSHORT);
        return nullptr;
    }
    valrec *r = sseval(code);
    if (!r) return nullptr;
    if (r->type == VT_REF && r->x.ws == 0) set_perr(r, EV_NOSHEET);
    if (r->type == VT_REF && !ssfindserial(r->x.ws)) set_perr(r, EV_NOSHEET);
    // With nocliperr set the caller receives the error value itself. Otherwise p_err is lent to
    // ssdebug for the value's error and then gets its old value back.
    if (r->type == VT_ERROR && !nocliperr) {
        u16 keep = p_err;
        p_err = r->v.err;
        ssdebug(0);
        p_err = keep;
        return nullptr;
    }
    return r;
}

u16 cliplong(u8 **cursor, s32 *out) {
    argval a;
    if (!fetch(cursor, &a)) return 0;
    if (a.kind == CA_CODE) {
        u16 ok = poplong(a.entry, 1);
        if (ok) *out = curlong[0];
        done(&a);
        return ok;
    }
    *out = a.kind == CA_TEXT ? textlong(a.text) : sat32(a.num);
    return 1;
}

// Saturates, so 40000 gives 32767, whereas clipbyte keeps the low eight bits and turns 300 into
// 44.
u16 clipshort(u8 **cursor, s16 *out) {
    s32 v;
    if (!cliplong(cursor, &v)) return 0;
    *out = sat16(v);
    return 1;
}

u16 clipbyte(u8 **cursor, u8 *out) {
    s32 v;
    if (!cliplong(cursor, &v)) return 0;
    *out = u8(v & 0xFF);
    return 1;
}

u16 cliprgb(u8 **cursor, drcolor *out) {
    s32 v;
    if (!cliplong(cursor, &v)) return 0;
    *out = (*out & 0xFF000000u) | (u32(v) & 0x00FFFFFFu);
    return 1;
}

u16 clipdbl(u8 **cursor, double *out) {
    argval a;
    if (!fetch(cursor, &a)) return 0;
    if (a.kind == CA_CODE) {
        u16 ok = popnum(a.entry, 1);
        if (ok) *out = curval[0];
        done(&a);
        return ok;
    }
    if (a.kind == CA_TEXT) {
        const uchar *c = a.text + 1;
        zoratof(&c, out, a.text + 1 + a.text[0]);
    } else {
        *out = a.num;
    }
    return 1;
}

u16 clipper(u8 **cursor, lstr out) {
    argval a;
    if (!fetch(cursor, &a)) return 0;
    switch (a.kind) {
    case CA_CODE: {
        valrec *e = a.entry;
        // Text is copied and a number is formatted; another kind of result gives an empty string,
        // not a failure.
        if (e->type == VT_STRING || e->type == VT_OWNED) ustrcpy(out, vstext(e));
        else if (e->type == VT_NUMBER) str(out, &e->v.num);
        else out[0] = 0;
        done(&a);
        break;
    }
    case CA_TEXT: ustrcpy(out, a.text); break;
    case CA_DOUBLE: str(out, &a.num); break;
    default: zoritoa(s16(a.num), out); break;
    }
    return 1;
}

u16 nclipper(u8 **cursor, lstr out, u16 n) {
    uchar t[LSTR_BUF];
    if (!clipper(cursor, t)) return 0;
    ustrncpy(out, t, n);
    return 1;
}

u16 clipstralloc(u8 **cursor, lstr *slot) {
    uchar t[LSTR_BUF];
    if (!clipper(cursor, t)) return 0;
    // The slot is touched only after decoding has succeeded, so a failed argument leaves the old
    // string in place.
    return restralloc(slot, t);
}

u16 clipvalue(u8 **cursor, valrec *out, lstr text) {
    argval a;
    if (!fetch(cursor, &a)) return 0;
    out->type = 0;
    text[0] = 0;
    if (a.kind == CA_CODE) {
        valrec *e = a.entry;
        if (e->type == VT_STRING || e->type == VT_OWNED) {
            ustrcpy(text, vstext(e));
            // The text has to be copied before this releases the entry. out then carries only the
            // type, and the characters are in text.
            done(&a);
            out->type = VT_STRING;
            out->v.num = 0;
        } else {
            *out = *e;
        }
        return 1;
    }
    if (a.kind == CA_TEXT) {
        ustrcpy(text, a.text);
        out->type = VT_STRING;
        out->v.num = 0;
    } else {
        out->type = VT_NUMBER;
        out->v.num = a.num;
    }
    return 1;
}

// Moves past an argument without evaluating its code.
u16 clipskip(u8 **cursor) {
    size_t n = argsize(cursor);
    if (!n) return overrun(cursor);
    *cursor += n;
    return 1;
}

u16 clipeblk(u8 **cursor, blk *out, wsrec **ws) {
    argval a;
    if (!fetch(cursor, &a)) return 0;
    blk b{};
    wsrec *w = nullptr;
    bool ok = false;
    if (a.kind == CA_CODE) {
        valrec *e = a.entry;
        if (e->type == VT_REF || e->type == VT_FRACBLK) {
            b = e->v.ref;
            // A VT_FRACBLK entry has its edges in x where a reference has the sheet serial, so the
            // current sheet is taken.
            w = e->type == VT_REF ? ssfindserial(e->x.ws) : www;
            ok = w != nullptr;
        } else if (e->type == VT_STRING || e->type == VT_OWNED) {
            ustrcpy(a.text, vstext(e));
            // A text result is handled like a text argument: the changed kind leads into the parse
            // below, after the entry is released.
            a.kind = CA_TEXT;
        }
        done(&a);
    }
    if (a.kind == CA_TEXT && a.text[0]) {
        char t[LSTR_BUF + 1];
        std::memcpy(t, a.text + 1, a.text[0]);
        t[a.text[0]] = 0;
        ok = cvttorc(&b, &w, t) && w;
    }
    if (!ok) {
        error(ERR_NOREF);
        return 0;
    }
    // Puts the corners in ascending order, so rows 9 to 3 become 3 to 9, unless clipblk2 asked for
    // them as written.
    if (!nosort) {
        if (b.r1 > b.r2) std::swap(b.r1, b.r2);
        if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    }
    *out = b;
    *ws = w;
    return 1;
}

u16 clipblk(u8 **cursor, blk *out) {
    blk b;
    wsrec *w;
    if (!clipeblk(cursor, &b, &w)) return 0;
    if (!www || w != www) {
        error(ERR_OTHERSHEET);
        return 0;
    }
    *out = b;
    return 1;
}

u16 clipblk2(u8 **cursor, blk *out) {
    nosort = 1;
    u16 r = clipblk(cursor, out);
    nosort = 0;
    return r;
}

u16 clipfblk(u8 **cursor, blk *out, u8 edges[4]) {
    argval a;
    if (!fetch(cursor, &a)) return 0;
    blk b{};
    // Edges for a block that brings none: the lowest and highest byte value on each axis, rows
    // first, then columns.
    u8 e4[4] = {0, 255, 0, 255};
    bool ok = false;
    if (a.kind == CA_CODE) {
        valrec *e = a.entry;
        if (e->type == VT_FRACBLK) {
            b = e->v.ref;
            std::memcpy(e4, e->x.edges, 4);
            ok = true;
        } else if (e->type == VT_REF) {
            b = e->v.ref;
            ok = true;
        } else if (e->type == VT_STRING || e->type == VT_OWNED) {
            ustrcpy(a.text, vstext(e));
            a.kind = CA_TEXT;
        }
        done(&a);
    }
    if (a.kind == CA_TEXT && a.text[0]) {
        char t[LSTR_BUF + 1];
        std::memcpy(t, a.text + 1, a.text[0]);
        t[a.text[0]] = 0;
        wsrec *w = nullptr;
        ok = cvttorc(&b, &w, t) && w;
    }
    if (!ok) {
        error(ERR_NOREF);
        return 0;
    }
    // The check orders a copy of its own, so the block and edges returned keep their corners as
    // decoded.
    if (!ssblksizeok(&b, e4)) return 0;
    *out = b;
    std::memcpy(edges, e4, 4);
    return 1;
}

// Orders each axis on copies, moving the edges with their corners: rows 5 to 2 with edges 10 and
// 200 become rows 2 to 5 with edges 200 and 10. Within a single row or column the edges alone
// decide.
u16 ssblksizeok(const blk *block, const u8 edges[4]) {
    blk b = *block;
    u8 e[4];
    std::memcpy(e, edges, 4);
    if (b.r2 < b.r1 || (b.r1 == b.r2 && e[1] < e[0])) {
        std::swap(b.r1, b.r2);
        std::swap(e[0], e[1]);
    }
    if (b.c2 < b.c1 || (b.c1 == b.c2 && e[3] < e[2])) {
        std::swap(b.c1, b.c2);
        std::swap(e[2], e[3]);
    }
    u32 size[1] = {0};
    // The first corner goes into the low half and the second into the high half: rows 2 and 5 give
    // 0x00050002.
    u32 rows = u32(u16(b.r1)) | (u32(u16(b.r2)) << 16);
    u32 cols = u32(u16(b.c1)) | (u32(u16(b.c2)) << 16);
    u32 pos = u32(e[0]) | (u32(e[1]) << 8) | (u32(e[2]) << 16) | (u32(e[3]) << 24);
    ssblksize(size, rows, cols, pos);
    // Each half of the size is read as a signed 16-bit number, so 0x8000 and above is refused.
    if (s16(size[0] & 0xFFFF) < 0 || s16(size[0] >> 16) < 0) {
        error(ERR_NEGSIZE);
        return 0;
    }
    return 1;
}

u16 clipcoor(u8 **cursor, coor *out) {
    u8 rel;
    s16 x, y;
    if (!clipraw(cursor, &rel)) return 0;
    if (!clipshort(cursor, &x) || !clipshort(cursor, &y)) return 0;
    if (rel) {
        // Added in 32 bits and then saturated. After (100, 50) a relative (10, -5) gives (110,
        // 45), which becomes the base of the next point.
        x = sat16(s32(lastcoorx) + x);
        y = sat16(s32(lastcoory) + y);
    }
    lastcoorx = x;
    lastcoory = y;
    *out = mkcoor(x, y);
    return 1;
}

// The second corner may be relative to the first, because clipcoor records every point it decodes:
// (10, 20) followed by a relative (30, 40) ends at (40, 60). The corners are not sorted.
u16 cliprctg(u8 **cursor, rctg *out) {
    coor a, b;
    if (!clipcoor(cursor, &a) || !clipcoor(cursor, &b)) return 0;
    out->top = coor_v(a);
    out->left = coor_h(a);
    out->bottom = coor_v(b);
    out->right = coor_h(b);
    return 1;
}

namespace {
// A byte argument into the top byte of a colour word (pattern, shape,
// style or strength).
u16 cliptop(u8 **cursor, drcolor *c) {
    u8 v;
    if (!clipbyte(cursor, &v)) return 0;
    *c = drsetpattern(*c, v);
    return 1;
}
}  // namespace

u16 clipbrush(u8 **cursor, brush *b) {
    u8 sub;
    if (!clipraw(cursor, &sub)) return 0;
    switch (sub) {
    case 0: return cliprgb(cursor, &b->color);
    case 1: return cliprgb(cursor, &b->back);
    case 2: return cliptop(cursor, &b->color);
    default: return 0;
    }
}

u16 clippen(u8 **cursor, pen *p) {
    u8 sub;
    if (!clipraw(cursor, &sub)) return 0;
    if (sub == 0) return clipshort(cursor, &p->width);
    if (sub == 1) {
        // A second selector byte follows here, read by clipbrush. It works on a copy, so the pen
        // changes only on success.
        brush b{p->color, p->back};
        if (!clipbrush(cursor, &b)) return 0;
        p->color = b.color;
        p->back = b.back;
        return 1;
    }
    return 0;
}

u16 clipsymbol(u8 **cursor, symbrec *m) {
    u8 sub;
    if (!clipraw(cursor, &sub)) return 0;
    switch (sub) {
    case 0: return cliprgb(cursor, &m->color);
    case 1: return clipshort(cursor, &m->width);
    case 2: return clipshort(cursor, &m->size);
    case 3: return cliptop(cursor, &m->color);
    default: return 0;
    }
}

u16 clipborder(u8 **cursor, border *b) {
    u8 sub;
    if (!clipraw(cursor, &sub)) return 0;
    switch (sub) {
    case 0: {
        u8 mask, bits;
        if (!clipraw(cursor, &mask) || !clipraw(cursor, &bits)) return 0;
        u8 style = drpattern(b->fillback);
        // mask names the style bits to clear and bits those to set: style 0x3C with mask 0x0F and
        // bits 0x05 becomes 0x35.
        b->fillback = drsetpattern(b->fillback, u8(bits | (style & ~mask)));
        return 1;
    }
    case 1: {
        u8 which;
        s16 v;
        if (!clipraw(cursor, &which) || !clipshort(cursor, &v)) return 0;
        // The two bits are independent; 3 sets both offsets to the same value.
        if (which & 1) b->shadowdx = v;
        if (which & 2) b->shadowdy = v;
        return 1;
    }
    case 2: {
        brush s{b->shadow, b->shadowback};
        if (!clipbrush(cursor, &s)) return 0;
        b->shadow = s.color;
        b->shadowback = s.back;
        return 1;
    }
    case 3: return cliptop(cursor, &b->shadowback);
    default: return 0;
    }
}

u16 clipfont(u8 **cursor, fontrec *f) {
    u8 sub;
    if (!clipraw(cursor, &sub)) return 0;
    switch (sub) {
    case 0: return cliprgb(cursor, &f->color);
    case 1: return clipstralloc(cursor, &f->name);
    case 2: return clipbyte(cursor, &f->size);
    case 3: {
        u16 set, keep;
        if (!clipfstyle(cursor, &set, &keep)) return 0;
        // Bits in set win over keep, and styles the text did not mention stay as they were.
        f->style = u8(set | (f->style & keep));
        return 1;
    }
    default: return 0;
    }
}

// A capital letter sets its style bit and a small one clears it: "Bi" gives set 0x0001 and keep
// 0xFFFD. "<" and ">" each set one bit and clear the other's, and "=" clears both.
u16 clipfstyle(u8 **cursor, u16 *set, u16 *keep) {
    uchar t[LSTR_BUF];
    if (!clipper(cursor, t)) return 0;
    u16 s = 0, k = 0xFFFF;
    static const char letters[] = "BIUOSD";
    for (int i = t[0]; i >= 1; i--) {
        uchar c = t[i];
        if (c == '<') {
            s |= 0x80;
            k &= u16(~0x40);
        } else if (c == '>') {
            s |= 0x40;
            k &= u16(~0x80);
        } else if (c == '=') {
            k &= u16(~0xC0);
        } else {
            const char *l = std::strchr(letters, c >= 'a' && c <= 'z' ? c - 32 : c);
            // strchr also finds the terminating zero of letters, so a zero character has to be
            // dropped here.
            if (!l || !c) continue;
            u16 bit = u16(1u << (l - letters));
            if (c >= 'A' && c <= 'Z') s |= bit;
            else k &= u16(~bit);
        }
    }
    *set = s;
    *keep = k;
    return 1;
}

// Gives new bits in value and, in mask, the old bits to keep; the bits being replaced are clear in
// mask. custom is emptied first, so it holds text only after kind 224.
u16 clipdope(u8 **cursor, u32 *value, u32 *mask, lstr custom) {
    u8 sub;
    if (custom) custom[0] = 0;
    if (!clipraw(cursor, &sub)) return 0;
    switch (sub) {
    case 1: {
        s16 n;
        if (!clipshort(cursor, &n)) return 0;
        u32 v = 0;
        s32 m = n;
        // The sign becomes bit 15 and the size is held to 15: -3 gives 0x8003 and 20 gives 15.
        if (m < 0) {
            v = 0x8000;
            m = -m;
        }
        v |= u32(m > 15 ? 15 : m);
        *value = v;
        *mask = 0x7FF0;
        return 1;
    }
    case 0: {
        u8 kind;
        if (!clipraw(cursor, &kind)) return 0;
        u32 v = kind;
        if (kind == 80 || kind == 160) {
            s16 n;
            if (!clipshort(cursor, &n)) return 0;
            s32 k = s32(n) - 1, hi = kind == 80 ? 4 : 3;
            // The count from 1 becomes a step of 16 above the kind, held to its range: kind 80
            // with 3 gives 112, and with 9 it stops at 144.
            k = k < 0 ? 0 : k > hi ? hi : k;
            v += u32(16 * k);
        } else if (kind == 224) {
            if (!custom) return 0;
            uchar t[LSTR_BUF];
            if (!clipper(cursor, t)) return 0;
            if (custom_parse(t) != -1) return 0;
            ustrcpy(custom, t);
        }
        *value = v;
        *mask = 0xFF0F;
        return 1;
    }
    case 2: {
        u8 on, b;
        if (!clipraw(cursor, &on) || !clipraw(cursor, &b)) return 0;
        // The remainder keeps the shift below the word's width, so 35 selects bit 3.
        u32 bit = 1u << (b % 32);
        *value = on ? bit : 0;
        *mask = ~bit;
        return 1;
    }
    default: return 0;
    }
}

u16 clipview3d(u8 **cursor, view3d *v) {
    u8 sub, rel = 0;
    s16 x;
    if (!clipraw(cursor, &sub) || !clipshort(cursor, &x)) return 0;
    auto lim = [](s32 a, s32 lo, s32 hi) { return s16(a < lo ? lo : a > hi ? hi : a); };
    switch (sub) {
    case 0: {
        // The flag follows the value here, whereas clipcoor reads it first; only rotation and
        // elevation have one.
        if (!clipraw(cursor, &rel)) return 0;
        s32 r = rel ? s32(v->rotation) + x : x;
        r %= 360;
        // The remainder keeps the sign of a negative angle: 10 turned by -30 gives -20, stored as
        // 340.
        if (r < 0) r += 360;
        v->rotation = s16(r);
        break;
    }
    case 1:
        if (!clipraw(cursor, &rel)) return 0;
        v->elevation = lim(rel ? s32(v->elevation) + x : x, -90, 90);
        break;
    case 2: v->perspective = lim(x, 50, 1001); break;
    case 3: v->centrex = lim(x, 0, 100); break;
    case 4: v->centrey = lim(x, 0, 100); break;
    default: break;
    }
    return 1;
}

u16 clipscript(u8 **cursor, scriptrec **slot) {
    u8 isfile;
    uchar t[LSTR_BUF];
    if (!clipraw(cursor, &isfile) || !clipper(cursor, t)) return 0;
    char src[LSTR_BUF + 1];
    std::memcpy(src, t + 1, t[0]);
    src[t[0]] = 0;
    // A file is passed as the length-prefixed t, source text as the zero-terminated src; the other
    // argument is null.
    return scgetscript(isfile ? t : nullptr, 0x0051, isfile ? nullptr : src, nullptr, slot);
}

// Copies the cell blocks of the selection, so clipmkblk does not depend on later changes to the
// list. The array is kept between calls and grows by five; if that fails, the blocks copied so far
// are used.
u16 setupmkblks() {
    nrmxblks = 0;
    curmxblk = 0;
    if (!psswin) return 0;
    for (mkblk *m = &psswin->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        if (nrmxblks >= mxblkssize) {
            blk *grown = static_cast<blk *>(erralloc(u32(mxblkssize + 5) * sizeof(blk)));
            if (!grown) break;
            if (mxblks) std::memcpy(grown, mxblks, nrmxblks * sizeof(blk));
            if_free(&mxblks);
            mxblks = grown;
            mxblkssize = u16(mxblkssize + 5);
        }
        mxblks[nrmxblks++] = m->b;
    }
    return nrmxblks;
}

u16 clipmkblk(blk *out) {
    if (curmxblk >= nrmxblks) return 0;
    *out = mxblks[curmxblk++];
    return 1;
}

void decode_reset() {
    nocliperr = 0;
    nosort = 0;
    lastcoorx = lastcoory = 0;
    if_free(&mxblks);
    // The capacity must drop to 0 along with the array, or setupmkblks would store blocks without
    // allocating.
    mxblkssize = nrmxblks = curmxblk = 0;
}
