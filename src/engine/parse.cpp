// The formula parser: scanner, precedence climbing, elements and calls.
#include "engine/parse.h"
#include "engine/plaincell.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/bytecode.h"
#include "engine/extref.h"
#include "engine/refwalk.h"
#include "engine/valstack.h"
#include "engine/reftext.h"
#include "lib/chars.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "script/script.h"

u8 *ptoken;
u8 *endtok;
const uchar *estring;
const uchar *lastestring;
const uchar *startequ;
char token[TOKEN_BUF];
u16 toklen;
u16 toknumb = 255;
u16 tok_level;
u16 pspecial;
u16 minargs, maxargs;
u16 nobinaryops = 1;
u16 parsing;
s32 num_spaces, num_lfs;
u16 rcflag;
u16 isfunc;
u16 in_goal;
s16 p_level;
u16 compiling;
u16 relativerefs;
u16 parse_tookimports;
u16 parse_plainpath = 1;
u32 parse_plaintaken;
parseref ref;
u16 sctype, scnumb;

namespace {

enum { MAXUNARY = 32 };  // prefix operators nested in one another

const uchar *const empty_text = reinterpret_cast<const uchar *>("");

// Name number of a name token, the other-sheet index of the current token.
u16 tokname;
u16 tokext;
s16 unary_depth;
// Import entries that this parse took a use of (given back on failure).
std::vector<u16> taken;

inline bool isblank(uchar c) { return c && (c_info[c] & CC_BLANK); }
inline bool isdigit(uchar c) { return c_info[c] & CC_DIGIT; }
inline bool isletter(uchar c) { return c_info[c] & CC_LETTER; }
inline bool isidchar(uchar c) { return (c_info[c] & CC_NAMECHAR) || c == abschar; }

// The A1 cell name [$]letters[$]digits (at most 4 letters and 5 digits)
// at s (before end), read as cvtcell reads it: its row and column from 0
// and its ABS_C2 and ABS_R2 bits. The end of its digits, or null when s
// starts with no such name or it lies off the sheet.
const uchar *a1cell(const uchar *s, const uchar *end, s16 *row, s16 *col, u16 *bits) {
    const uchar *p = s;
    u16 abs = 0;
    if (p < end && *p == abschar) abs |= ABS_C2, p++;
    u32 c = 0;
    const uchar *l = p;
    for (u32 k; p < end && (k = u32(*p | 0x20) - 'a') < 26; p++) c = c * 26 + k + 1;  // A-Z, a-z
    if (p == l || p - l > 4) return nullptr;
    if (p < end && *p == abschar) abs |= ABS_R2, p++;
    u32 r = 0;
    const uchar *d = p;
    for (; p < end && *p >= '0' && *p <= '9'; p++) r = r * 10 + u32(*p - '0');
    if (p == d || p - d > 5 || c > 32768 || r < 1 || r > 32768) return nullptr;
    *row = s16(r - 1);
    *col = s16(c - 1);
    *bits = abs;
    return p;
}

// ---- Output --------------------------------------------------------------------

bool room(u32 n) {
    if (p_err) return false;
    if (u32(endtok - ptoken) < n) {
        p_err = 11;
        return false;
    }
    return true;
}
void put1(u16 b) {
    if (room(1)) *ptoken++ = u8(b);
}
void put16(u16 v) {
    if (room(2)) {
        wr16(ptoken, v);
        ptoken += 2;
    }
}
void putf64(double d) {
    if (room(8)) {
        wrf64(ptoken, d);
        ptoken += 8;
    }
}
void putbytes(const void *p, u32 n) {
    if (room(n)) {
        memcpy(ptoken, p, n);
        ptoken += n;
    }
}
void puttoken(u16 t) {
    if (t > 255) {
        if (room(2)) {
            *ptoken++ = OP_ESCAPE;
            *ptoken++ = u8(t - 256);
        }
    } else {
        put1(t);
    }
}

// Blanks before a token, as the scanner left them.
struct blanks {
    s32 sp, lf;
    bool any() const { return sp != 0 || lf != 0; }
};
blanks cur() { return blanks{num_spaces, num_lfs}; }

// Layout bytes of one run of blanks (layout mode only): line ends, then
// blanks; counts above 255 take several opcodes. A verbatim run is copied
// from the text in pieces of at most 65535 characters.
void save_spaces(blanks b) {
    if (!parsing || p_err) return;
    if (b.sp < 0) {
        const uchar *s = startequ + b.lf;
        u32 n = u32(-b.sp);
        while (n && !p_err) {
            u32 k = n > 0xFFFF ? 0xFFFF : n;
            if (!room(3 + k)) return;
            put1(OP_VERBATIM);
            put16(u16(k));
            putbytes(s, k);
            s += k;
            n -= k;
        }
        return;
    }
    for (s32 n = b.lf; n > 0;) {
        if (n == 1) {
            put1(OP_LF);
            n = 0;
        } else {
            s32 k = n > 255 ? 255 : n;
            put1(OP_LFS);
            put1(u16(k));
            n -= k;
        }
    }
    for (s32 n = b.sp; n > 0;) {
        if (n == 1) {
            put1(OP_BLANK);
            n = 0;
        } else {
            s32 k = n > 255 ? 255 : n;
            put1(OP_BLANKS);
            put1(u16(k));
            n -= k;
        }
    }
}

// The layout after byte 40 or 41: exactly one layout opcode, so that it
// cannot run into the layout of the element that follows. Blanks alone or
// line ends alone take 31 to 34; anything else is kept verbatim (35).
void save_group(blanks b) {
    if (!parsing || p_err || !b.any()) return;
    if (b.sp > 0 && b.lf == 0 && b.sp <= 255) {
        if (b.sp == 1) {
            put1(OP_BLANK);
        } else {
            put1(OP_BLANKS);
            put1(u16(b.sp));
        }
        return;
    }
    if (b.sp == 0 && b.lf > 0 && b.lf <= 255) {
        if (b.lf == 1) {
            put1(OP_LF);
        } else {
            put1(OP_LFS);
            put1(u16(b.lf));
        }
        return;
    }
    std::string text;
    if (b.sp < 0)
        text.assign(reinterpret_cast<const char *>(startequ + b.lf), size_t(-b.sp));
    else
        text = std::string(size_t(b.lf), '\n') + std::string(size_t(b.sp), ' ');
    if (text.size() > 0xFFFF || !room(u32(3 + text.size()))) {
        p_err = 11;
        return;
    }
    put1(OP_VERBATIM);
    put16(u16(text.size()));
    putbytes(text.data(), u32(text.size()));
}

// ---- Scanner -------------------------------------------------------------------

void skipblanks() {
    if (!parsing) {
        spacepast(&estring);
        return;
    }
    bool inrun = false;
    s32 run = 0;
    while (isblank(*estring)) {
        uchar c = *estring++;
        if (c == ' ') {
            if (!inrun) run = 0;
            inrun = true;
            num_spaces = ++run;
        } else {
            inrun = false;
            if (c == '\n') num_lfs++;
        }
    }
    if (*estring == '{') {
        const uchar *before = estring;
        spacepast(&estring);
        if (estring != before) {  // a closed comment: keep the whole run
            num_spaces = -s32(estring - lastestring);
            num_lfs = s32(lastestring - startequ);
        }
    }
}

void settoken(const uchar *s, u32 n) {
    if (n > TOKEN_MAX) n = TOKEN_MAX;
    memcpy(token, s, n);
    token[n] = 0;
    toklen = u16(n);
}

// The token found: its special byte joins the parse flags (operators and
// punctuation excepted).
void found(u16 t) {
    toknumb = t;
    if (t < 36 || t > 72) {
        const tokdef *d = gettok(t);
        pspecial = d ? d->special : 0;
        parseflags |= pspecial;
    }
}

// A built-in function of that name (73-420), or 0.
u16 findfunc() { return findtokname(token, 73, CMD_NTOKENS - 1); }

// The operator or punctuation mark t, if it may stand here: a unary
// operator only where an operand is expected, a binary one only where none
// is.
bool takeop(u16 t) {
    const tokdef *d = gettok(t);
    if (!d) return false;
    if (d->tclass == TC_UNARY) {
        if (!nobinaryops) return false;
        tok_level = d->special;
    } else if (d->tclass == TC_BINARY) {
        if (nobinaryops) return false;
        tok_level = d->special;
    } else {
        tok_level = 0;
    }
    found(t);
    return true;
}

// Operators and punctuation (36-72), the lowest that may stand here: the
// argument separator (renamed in place) first, then the others through the
// index of the names.
bool issep() {
    const tokdef *sep = gettok(36);
    return sep && sep->name && sep->name[0] && tokeq(sep->name);
}
void findop() {
    if (issep() && takeop(36)) return;
    for (u16 t = findtokname(token, 37, 72); t; t = t < 72 ? findtokname(token, u16(t + 1), 72) : 0)
        if (takeop(t)) return;
}

// The token as file:item, an import of the sheet (a global, or a call).
void scan_import(bool call) {
    const char *colon = strchr(token, ':');
    if (!colon || colon == token || !colon[1] || !www) return;
    u32 flen = u32(colon - token);
    u32 ilen = u32(toklen - flen - 1);
    u32 reclen = 1 + (call ? 1 : 0) + ilen;
    if (reclen > 255) return;
    uchar file[LSTR_BUF];
    file[0] = uchar(flen);
    memcpy(file + 1, token, flen);
    u8 item[LSTR_BUF + 2];
    item[0] = u8(reclen);
    item[1] = call ? 1 : 0;
    u32 at = 2;
    if (call) item[at++] = 255;
    memcpy(item + at, colon + 1, ilen);
    if (!ssgetwsimpnr(www, file, item)) {  // table full, or no memory
        p_err = thewsimpfull ? ERR_IMPORTSFULL : 21;
        return;
    }
    taken.push_back(thewsimpnr);
    scnumb = thewsimpnr;
    sctype = 2;
    if (call) {
        minargs = 0;
        maxargs = 50;
    }
    found(call ? OP_SCRIPTCALL : OP_SCRIPTVAR);
}

u16 plaincell(blk *out, wsrec **outws) {
    if (!plaincellname(token, toklen)) return 0;
    *out = cvtref.b;
    *outws = cvtref.ws;
    return 1;
}

// The corners of b that abs leaves relative, made offsets from the current
// cell; the cell token (0-3) for those bits.
u16 relative(blk &b, u16 abs) {
    u16 t = 3;
    if (!(abs & ABS_R1)) {
        b.r1 = s16(b.r1 - rrr);
        t = 1;
    }
    if (!(abs & ABS_C1)) {
        b.c1 = s16(b.c1 - ccc);
        t = u16(t - 1);
    }
    if (!(abs & ABS_R2)) b.r2 = s16(b.r2 - rrr);
    if (!(abs & ABS_C2)) b.c2 = s16(b.c2 - ccc);
    return t;
}

// The identifier as a reference of the sheet or of another open sheet.
void scan_reference() {
    p_isname = -1;
    bool colon = strchr(token, ':') != nullptr;
    if (compiling && !colon && sccvtdata()) {
        found(toknumb);
        return;
    }
    blk b{};
    wsrec *on = nullptr;
    u16 ok = plaincell(&b, &on);
    if (!ok) {
        u16 keep = getting_token;
        getting_token = 1;
        ok = cvttorc(&b, &on, token);
        getting_token = keep;
    }
    if (!ok) {
        if (compiling) {
            if (colon && sccvtdata()) found(toknumb);
        } else {
            scan_import(false);
        }
        return;
    }
    bool isname = p_isname >= 0;
    if (compiling && (isname || colon)) {
        found(u16(OP_TEXTREF + rcflag));
        return;
    }
    u16 abs = refabs;
    if ((compiling && !relativerefs) || naming) abs = 15;
    u16 t = relative(b, abs);
    refabs = abs;
    if (isname) {
        tokname = u16(p_isname);
        t = rcflag ? OP_RNAME : OP_NAME;
    } else if (b.r2 == b.r1 && b.c2 == b.c1 && ((abs >> 2) & 3) == (abs & 3)) {
        if (rcflag) t = u16(t + 4);
    } else {
        t = OP_BLOCK;
    }
    ref.b = b;
    ref.ws = on;
    if (on != www) {
        clstr name = on ? on->file.basename : nullptr;
        if (!www || !name || !ssgetextwsnr(www, name)) {
            p_err = 21;
            return;
        }
        tokext = theextwsnr;
        t = u16(t + 11);
        parseflags |= 1;
    }
    found(t);
}

// An identifier (plain or quoted) at estring..end.
void scan_identifier(bool quoted) {
    if (nobinaryops) {
        const uchar *q = estring;
        while (isblank(*q)) q++;
        if (*q == '(') isfunc = 1;
    }
    if (isfunc) {
        if (u16 t = findfunc()) {
            const tokdef *d = gettok(t);
            minargs = d->minargs;
            maxargs = d->maxargs;
            found(t);
            return;
        }
        if (compiling) {
            if (sccvtfunc()) {
                found(toknumb);
                return;
            }
        } else {
            scan_import(true);
            if (toknumb != 255) return;
        }
    }
    if (!quoted) findop();
    if (toknumb == 255 && nobinaryops && !isfunc) scan_reference();
}

// A quoted text 'like this' ('' stands for one quote) into token. False
// when a NUL or a line end comes first or it is too long.
bool scan_quoted() {
    const uchar *s = estring + 1;
    u32 n = 0;
    for (;;) {
        uchar c = *s;
        if (c == 0 || c == '\n' || c == '\r') return false;
        if (c == '\'') {
            if (s[1] != '\'') break;
            s++;
        }
        if (n >= TOKEN_MAX) return false;
        token[n++] = char(c);
        s++;
    }
    token[n] = 0;
    toklen = u16(n);
    estring = s + 1;
    return true;
}

}  // namespace

u16 plaincellname(const char *t, u32 n) {
    if (!n || n > LSTR_MAX) return 0;
    s16 row, col;
    u16 bits;
    const uchar *const end = reinterpret_cast<const uchar *>(t) + n;
    if (a1cell(reinterpret_cast<const uchar *>(t), end, &row, &col, &bits) == end) {
        letter_after_digit = 0;
        cvtref.ws = www;
        cvtref.b = blk{row, row, col, col};
        refabs = u16(bits | bits >> 2);
        return 1;
    }
    u16 after = 0;
    bool prevdigit = false;
    for (u32 i = 0; i < n; i++) {
        uchar c = uchar(t[i]);
        if (c == ':' || c == '.') return 0;
        bool d = c >= '0' && c <= '9';
        if (prevdigit && !d) after = 1;
        prevdigit = d;
    }
    letter_after_digit = after;
    cvtref.ws = www;
    cvtref.b = blk{0, 0, 0, 0};
    refabs = 0;
    if (!cvtcell(reinterpret_cast<const uchar *>(t), u16(n))) return 0;
    cvtref.b.r1 = cvtref.b.r2;
    cvtref.b.c1 = cvtref.b.c2;
    refabs |= refabs >> 2;
    return 1;
}

u16 tokeq(const char *name) {
    const uchar *a = reinterpret_cast<const uchar *>(token);
    const uchar *b = reinterpret_cast<const uchar *>(name);
    while (*a && *b) {
        if (c_upper[*a] != c_upper[*b]) return 0;
        a++;
        b++;
    }
    return *a == 0 && *b == 0;
}

void get_token() {
    tok_level = 0;
    num_spaces = 0;
    num_lfs = 0;
    isfunc = 0;
    toknumb = 255;
    pspecial = 0;
    token[0] = 0;
    toklen = 0;
    if (!estring) estring = empty_text;
    lastestring = estring;
    skipblanks();
    const uchar *s = estring;
    uchar c = *s;
    if (c == 0) return;

    if (c == '\'') {
        if (!scan_quoted()) {
            settoken(s, 1);
            estring = s + 1;
            return;
        }
        u32 colons = 0;
        for (u16 i = 0; i < toklen; i++) colons += token[i] == ':';
        if (colons >= 2) {  // an imported script name: file:item with a colon in it
            bool call = false;
            if (nobinaryops) {
                const uchar *q = estring;
                while (isblank(*q)) q++;
                call = *q == '(';
                isfunc = call;
            }
            if (!nobinaryops) return;
            if (compiling) {
                if (call ? sccvtfunc() : sccvtdata()) found(toknumb);
            } else {
                scan_import(call);
            }
            return;
        }
        scan_identifier(true);
        return;
    }
    if (isletter(c) || c == abschar) {
        const uchar *e = s;
        while (isidchar(*e)) e++;
        estring = e;
        if (u32(e - s) > TOKEN_MAX) {  // too long for any name: no token
            settoken(s, TOKEN_MAX);
            return;
        }
        settoken(s, u32(e - s));
        scan_identifier(false);
        return;
    }
    if (isdigit(c) || (c == decimal_separator && isdigit(s[1]) && nobinaryops)) {
        const uchar *e = s;
        zoratof(&e, &curval[0]);
        if (e == s) e = s + 1;
        if (*e == '%') {
            e++;
            curval[0] *= 0.01;
        }
        settoken(s, u32(e - s));
        estring = e;
        found(OP_NUMBER);
        return;
    }
    if (c == '"') {
        const uchar *p = s + 1;
        u32 n = 0;
        for (;;) {
            uchar ch = *p;
            if (ch == 0) {  // not closed
                settoken(s, 1);
                estring = p;
                return;
            }
            if (ch == '"') {
                if (p[1] != '"') break;
                p++;
            }
            if (n >= TOKEN_MAX) {  // more than 255 characters
                settoken(s, 1);
                while (*p && !(p[0] == '"' && p[1] != '"')) p += (p[0] == '"') ? 2 : 1;
                estring = *p ? p + 1 : p;
                return;
            }
            token[n++] = char(ch);
            p++;
        }
        token[n] = 0;
        toklen = u16(n);
        estring = p + 1;
        found(OP_STRING);
        return;
    }
    u32 n = 1;
    if ((c == '<' && (s[1] == '=' || s[1] == '>')) || (c == '>' && s[1] == '=')) n = 2;
    settoken(s, n);
    estring = s + n;
    findop();
}

// ---- Expressions -----------------------------------------------------------------

namespace {

void parse(int level);

void next_operand() {
    nobinaryops = 1;
    get_token();
}
void next_operator() {
    nobinaryops = 0;
    get_token();
}

// Arguments of the function token just read, then the token itself.
void parseargs() {
    const u16 t = toknumb, mn = minargs, mx = maxargs, f = pspecial;
    const u16 scope = sctype;
    u16 index = scnumb;
    const blanks bname = cur();
    next_operand();
    if (p_err) return;
    if (toknumb != OP_LPAREN) {
        p_err = 1;
        return;
    }
    const blanks bparen = cur();
    const u16 keepgoal = in_goal;
    u32 pos1 = 0, pos2 = 0;
    u16 n = 0;
    for (;;) {
        rcflag = (n < 3 && (f & (0x20 << n))) ? 1 : 0;
        next_operand();
        rcflag = 0;
        if (p_err) break;
        if (n == 0 && toknumb == OP_RPAREN) break;
        if (t == OP_IF && n == 1) {
            put1(OP_JUMPFALSE);
            pos1 = u32(ptoken - tokbuf);
            put16(0);
        } else if (t == OP_IF && n == 2) {
            put1(OP_JUMP);
            pos2 = u32(ptoken - tokbuf);
            put16(0);
            if (!p_err) wr16(tokbuf + pos1, u16(pos2 + 2 - pos1));
        }
        if (t == OP_GOALSEEK && n == 2) {
            put1(OP_GOALMARK);
            in_goal = 1;
        }
        parse(0);
        n++;
        if (p_err) break;
        if (!(n <= mx && toknumb == OP_ARGSEP)) break;
    }
    in_goal = keepgoal;
    if (p_err) return;
    if (n < mn || n > mx) {
        p_err = 3;
        return;
    }
    if (toknumb != OP_RPAREN) {
        p_err = 2;
        return;
    }
    const blanks bclose = cur();
    if (t == OP_SCRIPTCALL && compiling) scfixargs(scope, index, n);
    if (t == OP_SCRIPTCALL && mn != mx && !compiling) {
        // The call's argument count is part of its item: calls with other
        // counts are other items.
        const u8 *e = sswsimpitem(www, index);
        if (e && e[2] == 1 && e[1] >= 2 && e[0] < www->nimpfiles) {
            u8 item[LSTR_BUF + 2];
            memcpy(item, e + 1, size_t(e[1]) + 1);
            item[2] = u8(n);
            uchar file[LSTR_BUF];
            ustrcpy(file, www->impfiles[e[0]].name);
            for (size_t i = 0; i < taken.size(); i++)
                if (taken[i] == index) {
                    taken.erase(taken.begin() + long(i));
                    break;
                }
            ssdropwsimp(www, index);
            if (!ssgetwsimpnr(www, file, item)) {
                p_err = thewsimpfull ? ERR_IMPORTSFULL : 21;
                return;
            }
            taken.push_back(thewsimpnr);
            index = thewsimpnr;
        }
    }
    save_spaces(bname);
    puttoken(t);
    if (f & TS_COUNT) put1(n);
    if (t == OP_SCRIPTCALL) {
        put1(scope);
        put1(index);
        put1(OP_RESULT);
    }
    if (parsing && bclose.any()) {
        put1(OP_MORE);
        save_group(bclose);
    }
    if (parsing && bparen.any()) {
        put1(OP_NAMEGAP);
        save_group(bparen);
    }
    if (t == OP_IF && !p_err) wr16(tokbuf + pos2, u16(u32(ptoken - tokbuf) - pos2));
}

void put_corners() {
    put16(u16(ref.b.r1));
    put16(u16(ref.b.r2));
    put16(u16(ref.b.c1));
    put16(u16(ref.b.c2));
}

// One element: an operand, a parenthesised expression or a call, with the
// postfix operator that may follow it.
void parse_elem() {
    ++p_level;
    if (p_level > MAXDEPTH + 1 || ptoken >= endtok) {
        p_err = 11;
        p_level--;
        return;
    }
    if (toknumb == 255) {
        p_err = 4;
        p_level--;
        return;
    }
    const u16 t = toknumb;
    const u8 cls = tokclass(t);
    const blanks b = cur();
    switch (cls) {
    case 0: case 1: case 2: case 3:
        save_spaces(b);
        puttoken(t);
        put16(u16(ref.b.r1));
        put16(u16(ref.b.c1));
        break;
    case TC_BLOCK:
        save_spaces(b);
        puttoken(t);
        put1(refabs);
        put_corners();
        break;
    case TC_NAME:
        save_spaces(b);
        puttoken(t);
        put16(tokname);
        break;
    case 6: case 7: case 8: case 9:
        save_spaces(b);
        puttoken(t);
        put1(tokext);
        put16(u16(ref.b.r1));
        put16(u16(ref.b.c1));
        break;
    case TC_XBLOCK:
        save_spaces(b);
        puttoken(t);
        put1(tokext);
        put1(refabs);
        put_corners();
        break;
    case TC_XNAME: {
        const char *nm = strchr(token, ':');
        nm = nm ? nm + 1 : token;
        u32 n = u32(strlen(nm));
        save_spaces(b);
        puttoken(t);
        put1(tokext);
        put1(u16(n));
        putbytes(nm, n);
        break;
    }
    case TC_NUMBER:
        save_spaces(b);
        puttoken(t);
        putf64(curval[0]);
        break;
    case TC_TEXT:
        save_spaces(b);
        puttoken(t);
        put1(toklen);
        putbytes(token, toklen);
        break;
    case TC_SCRIPTVAR:
        save_spaces(b);
        puttoken(t);
        put1(sctype);
        put1(scnumb);
        break;
    case TC_LPAREN: {
        const bool lay = parsing && b.any();
        if (lay) {
            save_spaces(b);
            put1(OP_LPAREN);
        }
        next_operand();
        parse(0);
        if (!p_err) {
            if (toknumb != OP_RPAREN) {
                p_err = 2;
            } else if (parsing) {
                save_spaces(cur());
                put1(lay ? OP_RPAREN : OP_PARENS);
            }
        }
        break;
    }
    default: {
        const bool callable = cls == TC_SCRIPTCALL || (cls >= TC_FUNC0 && cls <= TC_FUNCN);
        if (!isfunc || !callable)
            p_err = 4;
        else if (t == OP_GOALSEEK && in_goal)
            p_err = 11;
        else
            parseargs();
        break;
    }
    }
    if (!p_err) {
        next_operator();
        if (!p_err && toknumb != 255 && tokclass(toknumb) == TC_POSTFIX) {
            save_spaces(cur());
            puttoken(toknumb);
            next_operator();
        }
    }
    p_level--;
}

// The operators of level l (binary, grouping from the left) after a left
// operand, and their right operands.
void binaries(int l) {
    while (!p_err && tok_level == l && ptoken < endtok) {
        const u16 op = toknumb;
        const blanks b = cur();
        u8 *const mark = ptoken;
        next_operand();
        if (p_err) break;
        if (toknumb == OP_NUMBER && op >= OP_ADD && op <= OP_DIV) {
            // Fold the constant into the operator unless a tighter
            // operator claims it.
            const uchar *numstart = lastestring;
            const blanks nb = cur();
            const double v = curval[0];
            save_spaces(b);
            put1(u16(op - 4));
            putf64(v);
            if (parsing && nb.any()) {
                put1(OP_MORE);
                save_group(nb);
            }
            if (p_err) break;
            next_operator();
            if (p_err) break;
            if (tok_level > l || (toknumb != 255 && tokclass(toknumb) == TC_POSTFIX)) {
                ptoken = mark;
                estring = numstart;
                next_operand();
                parse(l);
                save_spaces(b);
                puttoken(op);
            }
            continue;
        }
        parse(l);
        save_spaces(b);
        puttoken(op);
    }
    if (!p_err && ptoken >= endtok) p_err = 11;
}

// Operators of levels above `level` (1 loosest, 7 tightest; 8 an element).
void parse(int level) {
    if (p_err) return;
    const int l = level + 1;
    if (tok_level == l && tokclass(toknumb) == TC_UNARY) {
        const u16 op = toknumb;
        const blanks b = cur();
        if (++unary_depth > MAXUNARY) {
            p_err = 11;
            unary_depth--;
            return;
        }
        next_operand();
        parse(level);
        unary_depth--;
        if (p_err) return;
        if (op != OP_PLUS) {
            save_spaces(b);
            puttoken(op);
        }
        return;
    }
    if (l == 8) {
        parse_elem();
        return;
    }
    if (!(tok_level && tokclass(toknumb) == TC_UNARY)) {
        // No prefix operator: the levels down to the element take none,
        // and their binary operators are taken tightest first.
        parse_elem();
        for (int k = 7; k >= l; k--) binaries(k);
        return;
    }
    parse(l);
    binaries(l);
}

enum { PT_FORMULA, PT_REF, PT_NAME };

// One element that a name may stand for: a cell, block or other-sheet
// reference, all absolute; nothing may follow it.
void parse_name() {
    if (toknumb >= OP_TEXTREF || toknumb == OP_NAME || toknumb == OP_RNAME) {
        p_err = 4;
        return;
    }
    parse_elem();
    if (p_err) return;
    u32 want = 1 + operandsize(tokclass(tokbuf[0]), tokbuf + 1);
    if (u32(ptoken - tokbuf) != want || toknumb != 255 || token[0]) p_err = 4;
}

// ---- Plain formulas ------------------------------------------------------------

// One operand, or two around one of + - * /, each a plain cell name or a
// number starting with a digit, with no blanks: the shape most entered
// formulas have. parse_plain codes it as the general parse does, leaving
// the same state behind; false, with nothing changed that the general
// parse does not set again, for any other text.
struct plainop {
    const uchar *at;  // where its text starts
    u32 n;            // its length
    bool isref;
    double v;         // a number's value
    blk b;            // a reference's corners, as the scanner leaves them
    s16 row, col;     // its cell
    u16 abs, t;       // its absolute bits and token
};

// What the plain path needs of the token table, found once a table.
struct {
    u32 serial = ~0u;
    bool digitops;      // a name of 37-72 holds a digit: cell names are looked up
    u16 op[4], lvl[4];  // + - * / as operators after an operand
    const tokdef *sep;  // the argument separator, renamed in place
    u8 cls[5], spec[5];  // classes and special bytes of tokens 0-3 and OP_NUMBER
} plaintab;

void plaintable() {
    if (plaintab.serial == cmdtableserial()) return;
    plaintab.serial = cmdtableserial();
    plaintab.digitops = false;
    for (u16 t = 37; t <= 72; t++) {
        const tokdef *d = gettok(t);
        for (const char *n = d && d->name ? d->name : ""; *n; n++)
            if (*n >= '0' && *n <= '9') plaintab.digitops = true;
    }
    plaintab.sep = gettok(36);
    for (u16 t = 0; t < 5; t++) {
        const tokdef *d = gettok(t < 4 ? t : u16(OP_NUMBER));
        plaintab.cls[t] = d ? d->tclass : 255;
        plaintab.spec[t] = d ? d->special : 0;
    }
    static const char ops[] = "+-*/";
    for (int i = 0; i < 4; i++) {
        settoken(reinterpret_cast<const uchar *>(ops + i), 1);
        toknumb = 255;
        tok_level = 0;
        nobinaryops = 0;
        for (u16 t = findtokname(token, 37, 72); t; t = t < 72 ? findtokname(token, u16(t + 1), 72) : 0)
            if (takeop(t)) break;
        plaintab.op[i] = toknumb;
        plaintab.lvl[i] = tok_level;
    }
    nobinaryops = 1;
}

// The operand at s, its end in *e; false when it is of another kind.
bool plain_operand(const uchar *s, plainop &o, const uchar **e) {
    o.at = s;
    if (isdigit(*s)) {
        const uchar *p = s;
        zoratof(&p, &o.v);
        if (p == s || *p == '%') return false;
        o.isref = false;
        o.t = OP_NUMBER;
        o.n = u32(p - s);
        *e = p;
        return plaintab.cls[4] == TC_NUMBER;
    }
    // A cell name, then no other identifier character.
    s16 row, col;
    u16 abs;
    const uchar *p = a1cell(s, s + 16, &row, &col, &abs);  // longer runs are no name
    if (!p || isidchar(*p) || *p == '(') return false;
    o.isref = true;
    o.n = u32(p - s);
    const tokdef *sep = plaintab.sep;
    if (plaintab.digitops || (sep && sep->name && c_upper[uchar(sep->name[0])] == c_upper[*s])) {
        settoken(s, o.n);
        if (issep() || findtokname(token, 37, 72)) return false;
    }
    abs |= abs >> 2;
    blk b{row, row, col, col};
    u16 t = relative(b, abs);
    if (plaintab.cls[t] > 3) return false;
    o.row = row;
    o.col = col;
    o.b = b;
    o.abs = abs;
    o.t = t;
    *e = p;
    return true;
}

void put_plain(const plainop &o) {
    const u8 spec = plaintab.spec[o.isref ? o.t : 4];  // as found() takes it
    toknumb = o.t;
    pspecial = spec;
    parseflags |= spec;
    puttoken(o.t);
    if (o.isref) {
        put16(u16(o.b.r1));
        put16(u16(o.b.c1));
    } else {
        putf64(o.v);
    }
}

bool parse_plain(const uchar *text) {
    plaintable();
    plainop o[2];
    u16 op = 0;
    const uchar *e;
    bool ok = plain_operand(text, o[0], &e);
    if (ok && *e) {
        // The operator as the scanner takes it after an operand.
        const char *k = *e ? strchr("+-*/", *e) : nullptr;
        ok = false;
        if (k) {
            int i = int(k - "+-*/");
            op = plaintab.op[i];
            // A one-character separator of that name would be taken first.
            const tokdef *sep = plaintab.sep;
            const bool sepname = sep && sep->name && sep->name[0] && c_upper[uchar(sep->name[0])] == c_upper[*e] &&
                                 !sep->name[1];
            ok = !sepname && op >= OP_ADD && op <= OP_DIV && plaintab.lvl[i] >= 1 && plaintab.lvl[i] <= 7;
        }
        ok = ok && plain_operand(e + 1, o[1], &e) && !*e;
    }
    if (!ok) return false;
    put_plain(o[0]);
    if (op && !o[1].isref) {
        put1(u16(op - 4));  // the constant folded into the operator
        putf64(o[1].v);
    } else if (op) {
        put_plain(o[1]);
        puttoken(op);
    }
    // The state the general parse leaves at the end of the text: the last
    // reference and number, no token.
    for (const plainop &x : o) {
        if (&x > &o[0] && !op) break;
        if (x.isref) {
            ref.b = x.b;
            ref.ws = www;
            refabs = x.abs;
            cvtref.ws = www;
            cvtref.b = blk{x.row, x.row, x.col, x.col};
            letter_after_digit = 0;
        } else {
            curval[0] = x.v;
        }
    }
    tok_level = 0;
    num_spaces = num_lfs = 0;
    isfunc = 0;
    toknumb = 255;
    pspecial = 0;
    token[0] = 0;
    toklen = 0;
    nobinaryops = 0;
    estring = lastestring = e;
    return true;
}

u16 parse_text(const char *text, u16 mode) {
    p_err = 0;
    parseflags = 0;
    p_level = 0;
    unary_depth = 0;
    naming = 0;
    in_goal = 0;
    rcflag = 0;
    nobinaryops = 1;
    p_isname = -1;
    parse_tookimports = 0;
    taken.clear();
    if (!tokbuf_init()) {
        p_err = 21;
        return 0;
    }
    ptoken = tokbuf;
    endtok = tokbuf + TOKBUF_LIMIT;
    startequ = estring = text ? reinterpret_cast<const uchar *>(text) : empty_text;
    const u16 keeplayout = parsing;
    if (mode == PT_NAME) {
        naming = 1;
        parsing = 0;
    }
    rcflag = mode != PT_FORMULA;
    if (mode == PT_FORMULA && !compiling && parse_plainpath && parse_plain(startequ)) {
        parse_plaintaken++;
    } else {
        get_token();
        rcflag = 0;
        if (mode == PT_NAME)
            parse_name();
        else
            parse(0);
    }
    rcflag = 0;
    naming = 0;
    parsing = keeplayout;
    if (!p_err && toknumb == 255 && token[0] == 0) {  // at the end of the text
        save_spaces(cur());
        lastestring = estring;
    }
    if (!p_err) put1(OP_END);
    if (p_err) {
        for (u16 i : taken) ssdropwsimp(www, i);
        taken.clear();
        return 0;
    }
    parse_tookimports = !taken.empty() || compiling;
    taken.clear();
    return u16(ptoken - tokbuf);
}

}  // namespace

u16 ssparser(const char *text) { return parse_text(text, PT_FORMULA); }
u16 ssparseref(const char *text) { return parse_text(text, PT_REF); }
u16 ssparsename(const char *text) { return parse_text(text, PT_NAME); }

u16 parse_leftover() {
    const uchar *p = lastestring ? lastestring : empty_text;
    spacepast(&p);
    return *p != 0;
}

void parse_reset() {
    ptoken = endtok = nullptr;
    estring = lastestring = startequ = nullptr;
    token[0] = 0;
    toklen = 0;
    toknumb = 255;
    tok_level = pspecial = minargs = maxargs = 0;
    nobinaryops = 1;
    parsing = 0;
    num_spaces = num_lfs = 0;
    rcflag = isfunc = in_goal = 0;
    p_level = 0;
    compiling = 0;
    ref = parseref{};
    sctype = scnumb = 0;
    tokname = tokext = 0;
    unary_depth = 0;
    taken.clear();
}
