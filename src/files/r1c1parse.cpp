// The R1C1 formula parser: SYLK formula text straight into byte code.
#include <cstring>
#include <utility>

#include "engine/bytecode.h"
#include "engine/extref.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/valstack.h"
#include "files/r1c1.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"

const slkfunc slkthefuncs[] = {
    {"abs", 147}, {"and", 54}, {"atan", 199}, {"average", 161}, {"cos", 200}, {"count", 162},
    {"exp", 192}, {"false", 73}, {"if", 142}, {"int", 149}, {"iserr", 79}, {"isna", 80},
    {"len", 173}, {"ln", 193}, {"log10", 194}, {"max", 163}, {"mid", 190}, {"min", 164},
    {"mod", 154}, {"na", 145}, {"not", 56}, {"npv", 135}, {"or", 55}, {"pi", 78},
    {"rept", 187}, {"round", 155}, {"sin", 203}, {"sqrt", 196}, {"stdev", 166}, {"sum", 167},
    {"tan", 204}, {"true", 74}, {"value", 177}, {"acos", 197}, {"asin", 198}, {"atan2", 205},
    {"char", 171}, {"choose", 143}, {"code", 172}, {"columns", 208}, {"column", 206},
    {"date", 108}, {"datevalue", 98}, {"daverage", 85}, {"day", 99}, {"month", 101},
    {"year", 103}, {"dcount", 86}, {"ddb", 130}, {"dmax", 87}, {"dmin", 88}, {"dstdev", 90},
    {"dstdevp", 89}, {"dvar", 94}, {"dvarp", 93}, {"dsum", 91}, {"exact", 181}, {"exp", 192},
    {"fact", 148}, {"find", 188}, {"search", 188}, {"hlookup", 213}, {"vlookup", 215},
    {"hour", 109}, {"minute", 110}, {"second", 111}, {"isblank", 83}, {"isnumber", 81},
    {"istext", 82}, {"left", 183}, {"log", 195}, {"lower", 174}, {"n", 232}, {"now", 95},
    {"proper", 179}, {"rand", 157}, {"replace", 191}, {"right", 184}, {"rows", 209},
    {"row", 207}, {"sign", 150}, {"sln", 128}, {"stdevp", 165}, {"syd", 131}, {"time", 117},
    {"timevalue", 112}, {"trim", 176}, {"upper", 180}, {"var", 170}, {"varp", 169},
    {"fixed", 185}, {"trunc", 149}, {"isref", 295}, {"column", 402}, {"row", 403},
    {nullptr, 0},
};

const uchar *rsstop;
u16 rsa1;
u16 rsforeign;

// Functions whose meaning in other writers' files no rewrite keeps here,
// found by computing every function of the table above here and in the
// peers over a grid of arguments (tests/files/peer/funcgrid.py): MOD takes
// the divisor's sign there, INT rounds down; COUNT, AVERAGE, MIN, STDEV,
// STDEVP, VAR and VARP leave the texts of a range out where this program
// counts them as 0; DATEVALUE and TIMEVALUE read other date texts; DAY
// counts day 0 as the last of December 1899 there.
const char *const slkdiffers[] = {"mod", "int", "count", "average", "min", "stdev", "stdevp", "var", "varp",
                                  "datevalue", "timevalue", "day", nullptr};

namespace {

enum { LEVEL_ELEM = 6, TOK_NAME = 255, TOK_NUM = 24, TOK_STR = 25 };

u8 *rsbuf;        // start of the output
u8 *rstokptr;     // write position
u8 *rsend;        // a write past this fails with 11
u16 nobinops;     // the next token stands where an operand is expected
u16 rsspecial;    // flag byte of the current function token
u32 tokserial;    // tokens read so far
u32 refserial;    // the token read as the first of a reference argument
bool strunfinished;
const uchar *tokstart;  // where the current token began

bool isletterc(uchar c) { return (c_info[c] & CC_LETTER) || c >= 128; }
bool isdigitc(uchar c) { return c >= '0' && c <= '9'; }

void put1(u32 b) {
    if (rstokptr >= rsend) {
        p_err = 11;
        return;
    }
    *rstokptr++ = u8(b);
}
void put16(u16 v) {
    put1(v & 0xFF);
    put1(v >> 8);
}
void putf64(double d) {
    if (rsend - rstokptr < 8) {
        p_err = 11;
        return;
    }
    wrf64(rstokptr, d);
    rstokptr += 8;
}
void puttok(u16 t) {
    if (t > 255) {
        put1(OP_ESCAPE);
        put1(t - 256);
    } else {
        put1(t);
    }
}
void addflags(u16 t) {
    const tokdef *d = gettok(t);
    if (d && (t < 36 || t > 72)) parseflags |= d->special;
}

// An operator token whose name matches the text (case-blind), or 255.
u16 findop(const char *text) {
    for (u16 t = 36; t <= 72; t++) {
        const tokdef *d = gettok(t);
        if (d && d->name && d->name[0] && cicharcmp(d->name, text) == 0) return t;
    }
    return TOK_NAME;
}

const uchar *peekpast(const uchar *p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

void rsget_token() {
    const u8 keepsep = decimal_separator;
    decimal_separator = '.';
    tokserial++;
    rsspecial = 0;
    toknumb = TOK_NAME;
    strunfinished = false;
    token[0] = 0;
    toklen = 0;
    estring = peekpast(estring);
    tokstart = estring;
    const uchar *s = estring;
    uchar c = *s;
    bool lookop = false;
    if (c == 0) {
        // the end: token 255 with an empty text
    } else if (isletterc(c) || (rsa1 && c == '$')) {
        u32 n = 0;
        int depth = 0;
        while (*s) {
            uchar k = *s;
            bool take = isletterc(k) || isdigitc(k) || strchr("#%.:[]_!", k) != nullptr ||
                        (depth > 0 && (k == '+' || k == '-')) || (rsa1 && k == '$');
            if (!take) break;
            if (k == '[') depth++;
            if (k == ']' && depth > 0) depth--;
            if (n >= TOKEN_MAX - 1) break;
            token[n] = char(n == 0 ? k : c_lower[k]);
            n++;
            s++;
        }
        token[n] = 0;
        // A dot of a name becomes "_"; the sheet before "!" is a file name
        // and keeps its dots, so that big.wkv!R1C1 binds to big.wkv.
        char *bang = strrchr(token, '!');
        for (char *t = bang ? bang : token; *t; t++)
            if (*t == '.') *t = '_';
        toklen = u16(n);
        estring = s;
        if (*peekpast(s) == '(') {
            bool differs = false;
            for (const char *const *d = slkdiffers; rsforeign && *d; d++) differs = differs || cicharcmp(*d, token) == 0;
            for (const slkfunc *f = slkthefuncs; f->name && !differs; f++)
                if (cicharcmp(f->name, token) == 0) {
                    toknumb = f->token;
                    const tokdef *d = gettok(f->token);
                    minargs = d ? d->minargs : 0;
                    maxargs = d ? d->maxargs : 0;
                    rsspecial = d ? d->special : 0;
                    break;
                }
        } else {
            lookop = true;
        }
    } else if (isdigitc(c) || (c == '.' && isdigitc(s[1]))) {
        // A sign is an operator of its own, as in the program's formulas:
        // -5 in operand position is the negation of 5.
        double v = 0;
        zoratof(&s, &v);
        if (*s == '%') {
            s++;
            v *= 0.01;
        }
        curval[0] = v;
        estring = s;
        toknumb = TOK_NUM;
    } else if (c == '"') {
        // A string: "" stands for one quote, ";;" for one ";".
        u32 n = 0;
        s++;
        bool closed = false;
        while (*s) {
            if (*s == '"') {
                if (s[1] == '"') {
                    s++;
                } else {
                    closed = true;
                    s++;
                    break;
                }
            } else if (*s == ';' && s[1] == ';' && !rsa1) {
                s++;
            }
            if (n >= TOKEN_MAX - 1) break;
            token[n++] = char(*s++);
        }
        token[n] = 0;
        toklen = u16(n);
        estring = s;
        if (closed) {
            toknumb = TOK_STR;
        } else {
            strunfinished = true;
            lookop = true;
        }
    } else {
        u32 n = 1;
        if ((c == '<' && (s[1] == '=' || s[1] == '>')) || (c == '>' && s[1] == '=')) n = 2;
        memcpy(token, s, n);
        token[n] = 0;
        toklen = u16(n);
        estring = s + n;
        if (c == ',' || (rsa1 && c == ';')) toknumb = OP_ARGSEP;
        else lookop = true;
    }
    if (lookop && toknumb == TOK_NAME) {
        u16 t = findop(token);
        if (t != OP_ARGSEP) toknumb = t;  // the separator is always ","
    }
    decimal_separator = keepsep;
}

void next_operand() {
    nobinops = 1;
    rsget_token();
}
void next_operator() {
    nobinops = 0;
    rsget_token();
}

void rsparse(int level);

// The argument reader of the functions: one argument from level 0.
void argument() { rsparse(0); }

// The last element written is the constant operator "+ 1" (ADDK 1.0) that
// began at from: the code of an argument the writer raised by one.
bool endsinplusone(const u8 *from) {
    if (rstokptr - from < 10) return false;
    const u8 *k = rstokptr - 9;
    return k[0] == 42 && rdf64(k + 1) == 1.0;
}

// A 1-based SYLK argument to the 0-based one of the byte code: a "+1" the
// writer added is taken off again, otherwise 1 is subtracted.
void onebased(const u8 *from) {
    if (endsinplusone(from)) {
        rstokptr -= 9;
        return;
    }
    put1(43);
    putf64(1.0);
}

bool isonebased(u16 t, u16 n) {
    if (t >= 85 && t <= 94) return n == 1;
    if (t == 190 || t == 191) return n == 1;
    if (t == 143) return n == 0;
    if (t == 213 || t == 215) return n == 2;
    return false;
}

void rsparseargs(u16 mn, u16 mx, u16 t, u16 flags) {
    next_operand();
    if (toknumb != OP_LPAREN) {
        p_err = 1;
        return;
    }
    next_operand();
    if ((t == 206 || t == 207) && toknumb != OP_RPAREN) {
        const tokdef *old = gettok(t);
        t = t == 206 ? 402 : 403;
        const tokdef *d = gettok(t);
        if (!d) {
            p_err = 4;
            return;
        }
        if (old) parseflags &= u16(~old->special);
        mn = d->minargs;
        mx = d->maxargs;
        flags = d->special;
        parseflags |= flags;
    }
    u16 n = 0;
    if (mx != 0 && toknumb != OP_RPAREN) {
        for (;;) {
            if (n < 3 && (flags & (0x20 << n))) refserial = tokserial;
            const u8 *from = rstokptr;
            argument();
            if (p_err) return;
            if (isonebased(t, n)) onebased(from);
            n++;
            if (p_err) return;
            if (n >= mx || toknumb != OP_ARGSEP) break;
            next_operand();
        }
    }
    if (n < mn || n > mx) {
        p_err = 3;
        return;
    }
    if (toknumb != OP_RPAREN) {
        p_err = 2;
        return;
    }
    puttok(t);
    if (flags & TS_COUNT) put1(n);
}

void put_reference(const s16 b[4], u16 abs, bool prefixed, bool refmode) {
    // Cells are single when both corners agree, absolute bits included.
    if (b[0] == b[1] && b[2] == b[3] && ((abs >> 2) & 3) == (abs & 3)) {
        u16 t = 0;
        if (abs & 1) t += 2;
        if (abs & 2) t += 1;
        if (refmode) t += 4;
        if (prefixed) t += 11;
        puttok(t);
        addflags(t);
        if (prefixed) {
            put1(theextwsnr);
            parseflags |= 1;
        }
        put16(u16(b[0]));
        put16(u16(b[2]));
    } else {
        u16 t = prefixed ? OP_XBLOCK : OP_BLOCK;
        puttok(t);
        addflags(t);
        if (prefixed) {
            put1(theextwsnr);
            parseflags |= 1;
        }
        put1(abs);
        put16(u16(b[0]));
        put16(u16(b[1]));
        put16(u16(b[2]));
        put16(u16(b[3]));
    }
}

// Binds the sheet named by text up to its "!"; false when the table is full.
bool bindsheet(const char *text, size_t n) {
    uchar name[LSTR_BUF];
    if (n == 0 || n > LSTR_MAX) return false;
    name[0] = uchar(n);
    memcpy(name + 1, text, n);
    return www && ssgetextwsnr(www, name);
}

// The next token must be "(" (else error 1).
bool openparen() {
    next_operand();
    if (toknumb != OP_LPAREN) p_err = 1;
    return p_err == 0;
}
// An expression after the token read, closed by ")" (else error 2).
bool closedexpr() {
    next_operand();
    rsparse(0);
    if (!p_err && toknumb != OP_RPAREN) p_err = 2;
    return p_err == 0;
}

// One A1 corner: [$]letters[$]digits, 0-based; false when malformed or
// outside the sheet.
bool a1corner(const char *&s, s32 *row, s32 *col, bool *rabs, bool *cabs) {
    *cabs = *s == '$';
    if (*cabs) s++;
    s32 c = 0;
    int letters = 0;
    while ((c_info[uchar(*s)] & CC_LETTER) && uchar(*s) < 128 && letters < 4) {
        c = c * 26 + (c_upper[uchar(*s++)] - 'A' + 1);
        letters++;
    }
    *rabs = *s == '$';
    if (*rabs) s++;
    s32 r = 0;
    int digits = 0;
    while (isdigitc(uchar(*s)) && digits < 7) {
        r = r * 10 + (*s++ - '0');
        digits++;
    }
    if (!letters || !digits || c > LASTRC + 1 || r < 1 || r > LASTRC + 1) return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

// The whole text as an A1 reference (B2, $B$2, B2:D3) in the form
// rscvtregion gives; other sheets are not read.
u16 rsa1region(const char *text, s16 block[4], u16 *sheetflag, const char **sheetname) {
    *sheetflag = 0;
    *sheetname = nullptr;
    refabs = 0;
    const char *s = text;
    s32 r[2], c[2];
    bool ra[2], ca[2];
    if (!a1corner(s, &r[0], &c[0], &ra[0], &ca[0])) return 0;
    r[1] = r[0], c[1] = c[0], ra[1] = ra[0], ca[1] = ca[0];
    if (*s == ':' && (++s, !a1corner(s, &r[1], &c[1], &ra[1], &ca[1]))) return 0;
    if (*s) return 0;
    if (r[1] < r[0]) std::swap(r[0], r[1]), std::swap(ra[0], ra[1]);
    if (c[1] < c[0]) std::swap(c[0], c[1]), std::swap(ca[0], ca[1]);
    block[0] = s16(ra[0] ? r[0] : r[0] - rrr);
    block[1] = s16(ra[1] ? r[1] : r[1] - rrr);
    block[2] = s16(ca[0] ? c[0] : c[0] - ccc);
    block[3] = s16(ca[1] ? c[1] : c[1] - ccc);
    refabs = u16((ra[0] ? ABS_R1 : 0) | (ca[0] ? ABS_C1 : 0) | (ra[1] ? ABS_R2 : 0) | (ca[1] ? ABS_C2 : 0));
    return 1;
}

void parse_elem() {
    ++p_level;
    if (p_level > 30 || rstokptr >= rsend) {
        p_err = 11;
        p_level--;
        return;
    }
    const u16 t = toknumb;
    bool sign = false;
    switch (t) {
    case OP_SUB:
    case OP_ADD:
        next_operand();
        parse_elem();
        if (!p_err && t == OP_SUB) put1(OP_NEG);
        sign = true;
        break;
    case TOK_STR:
        put1(TOK_STR);
        put1(toklen);
        for (u16 i = 0; i < toklen && !p_err; i++) put1(uchar(token[i]));
        break;
    case TOK_NUM:
        put1(TOK_NUM);
        putf64(curval[0]);
        break;
    case OP_LPAREN:
        if (closedexpr()) put1(OP_PARENS);
        break;
    case 56:  // not
        if (openparen() && closedexpr()) put1(56);
        break;
    case 54:
    case 55:  // and, or: written as the operator between the arguments
        if (!openparen()) break;
        next_operand();
        argument();
        while (!p_err && toknumb == OP_ARGSEP) {
            next_operand();
            argument();
            if (!p_err) put1(t);
        }
        if (!p_err && toknumb != OP_RPAREN) p_err = 2;
        break;
    case OP_IF: {
        // One argument after the token read, then the token that must end it.
        auto arg = [](u16 end, u16 err) {
            next_operand();
            argument();
            if (!p_err && toknumb != end) p_err = err;
            return p_err == 0;
        };
        if (!openparen() || !arg(OP_ARGSEP, 3)) break;
        put1(OP_JUMPFALSE);
        u8 *pos1 = rstokptr;
        put16(0);
        if (!arg(OP_ARGSEP, 3)) break;
        put1(OP_JUMP);
        u8 *pos2 = rstokptr;
        put16(0);
        if (p_err) break;
        wr16(pos1, u16(pos2 + 2 - pos1));
        if (!arg(OP_RPAREN, 2)) break;
        put1(OP_IF);
        if (!p_err) wr16(pos2, u16(rstokptr - pos2));
        break;
    }
    default: {
        const bool refmode = refserial == tokserial;
        if (t != TOK_NAME && t >= 73 && t <= 420) {
            rsparseargs(minargs, maxargs, t, rsspecial);
            break;
        }
        if (t != TOK_NAME || token[0] == 0 || strunfinished) {
            p_err = 4;
            break;
        }
        const bool call = *peekpast(estring) == '(';
        if (!call) {
            // Another program's name qualified by a sheet (not a file: no
            // extension, folder or brackets) is its own sheet's: the file's
            // name when it defines one, else the formula is not read (its
            // cell keeps the file's value), never another file's name.
            const char *bang = rsforeign ? strrchr(token, '!') : nullptr;
            for (const char *q = token; bang && q < bang; q++)
                if (strchr(".[]/\\", *q)) bang = nullptr;
            s16 rb[4];
            u16 rpre = 0;
            const char *rsheet = nullptr;
            const bool isref = bang && (rsa1 ? rsa1region(token, rb, &rpre, &rsheet) : rscvtregion(token, rb, &rpre, &rsheet));
            const char *local = bang && bang[1] && !isref ? bang + 1 : token;
            uchar name[LSTR_BUF];
            c2pcopy(local, name);
            u16 keep = getting_token;
            getting_token = 1;
            s16 nr = find_name(name, www);
            getting_token = keep;
            if (nr < 0 && local != token) {
                p_err = 4;
                break;
            }
            if (nr >= 0) {
                u16 op = refmode ? OP_RNAME : OP_NAME;
                put1(op);
                addflags(op);
                put16(u16(nr));
                break;
            }
            if (cicharcmp(token, "true") == 0 || cicharcmp(token, "false") == 0) {
                const u16 tv = (token[0] == 't' || token[0] == 'T') ? 74 : 73;
                puttok(tv);
                addflags(tv);
                break;
            }
            s16 b[4];
            u16 prefixed = 0;
            const char *sheet = nullptr;
            if (rsa1 ? rsa1region(token, b, &prefixed, &sheet) : rscvtregion(token, b, &prefixed, &sheet)) {
                const u16 abs = refabs;
                if (prefixed) {
                    const char *bang = strrchr(token, '!');
                    if (!bindsheet(token, size_t(bang - token))) {
                        p_err = 4;
                        break;
                    }
                }
                put_reference(b, abs, prefixed != 0, refmode);
                break;
            }
            if (const char *bang = strrchr(token, '!')) {
                size_t nlen = strlen(bang + 1);
                if (nlen == 0 || !bindsheet(token, size_t(bang - token))) {
                    p_err = 4;
                    break;
                }
                put1(OP_XNAME);
                put1(theextwsnr);
                put1(u8(nlen));
                for (size_t i = 0; i < nlen; i++) put1(uchar(bang[1 + i]));
                addflags(OP_XNAME);
                parseflags |= 2;
                break;
            }
        }
        p_err = 4;
        break;
    }
    }
    if (!p_err && !sign) next_operator();
    p_level--;
}

void rsparse(int level) {
    if (p_err) return;
    if (level >= LEVEL_ELEM) {
        parse_elem();
        return;
    }
    const int l = level + 1;
    rsparse(l);
    while (!p_err && slkoplevel(toknumb) == l) {
        const u16 op = toknumb;
        next_operand();
        if (p_err) return;
        if (toknumb == TOK_NUM && op >= OP_ADD && op <= OP_DIV) {
            // A constant right operand folds into the operator unless a
            // tighter operator claims it, as the program's parser does.
            u8 *mark = rstokptr;
            const uchar *numstart = tokstart;
            const double v = curval[0];
            put1(op - 4);
            putf64(v);
            if (p_err) return;
            next_operator();
            if (slkoplevel(toknumb) > l) {
                rstokptr = mark;
                estring = numstart;
                next_operand();
                rsparse(l);
                if (!p_err) put1(op);
            }
            continue;
        }
        rsparse(l);
        if (!p_err) put1(op);
    }
}

// One row or column part value after its letter: [n] relative, n
// absolute, nothing relative 0. False when malformed.
bool partvalue(const char *&s, s32 origin, s32 *value, bool *absolute) {
    if (*s == '[') {
        s++;
        bool neg = false;
        if (*s == '+' || *s == '-') neg = *s++ == '-';
        if (!isdigitc(uchar(*s))) return false;
        s32 v = 0;
        while (isdigitc(uchar(*s))) {
            v = v * 10 + (*s++ - '0');
            if (v > 65536) return false;
        }
        if (*s != ']') return false;
        s++;
        *value = neg ? -v : v;
        *absolute = false;
        return origin + *value >= 0 && origin + *value <= LASTRC;
    }
    if (isdigitc(uchar(*s))) {
        s32 v = 0;
        while (isdigitc(uchar(*s))) {
            v = v * 10 + (*s++ - '0');
            if (v > 65536) return false;
        }
        *value = v - 1;
        *absolute = true;
        return v >= 1 && v - 1 <= LASTRC;
    }
    *value = 0;
    *absolute = false;
    return true;
}

}  // namespace

u16 rscvtregion(const char *text, s16 block[4], u16 *sheetflag, const char **sheetname) {
    *sheetflag = 0;
    *sheetname = nullptr;
    refabs = 0;
    const char *s = text;
    if (const char *bang = strrchr(text, '!')) {
        if (bang == text) return 0;
        *sheetflag = 1;
        *sheetname = text;
        s = bang + 1;
    }
    if (!*s) return 0;
    s32 r1 = 0, r2 = 0, c1 = 0, c2 = 0;  // offsets or positions as read
    bool rowseen = false, colseen = false, aftercolon = false, any = false;
    u16 abs = 0;
    while (*s) {
        const char c = *s;
        if (c == ':') {
            if (aftercolon) return 0;
            aftercolon = true;
            r2 = 0;
            c2 = 0;
            abs &= u16(~(ABS_R2 | ABS_C2));
            if (!(abs & ABS_R1) && rowseen) { /* relative: offset 0 */ }
            s++;
            continue;
        }
        const bool isrow = c == 'R' || c == 'r';
        const bool iscol = c == 'C' || c == 'c';
        if (!isrow && !iscol) return 0;
        s++;
        const s32 origin = isrow ? rrr : ccc;
        s32 v1, v2;
        bool a1, a2;
        if (!partvalue(s, origin, &v1, &a1)) return 0;
        v2 = v1;
        a2 = a1;
        if (*s == ':' && (s[1] == '[' || isdigitc(uchar(s[1])))) {
            s++;
            if (!partvalue(s, origin, &v2, &a2)) return 0;
        }
        any = true;
        // The first part of its kind sets the first corner, every part the
        // second one.
        s32 &first = isrow ? r1 : c1, &second = isrow ? r2 : c2;
        bool &seen = isrow ? rowseen : colseen;
        const u16 bit1 = isrow ? ABS_R1 : ABS_C1, bit2 = isrow ? ABS_R2 : ABS_C2;
        if (!aftercolon && !seen) {
            first = v1;
            if (a1) abs |= bit1;
        }
        second = v2;
        if (a2) abs |= bit2;
        else abs &= u16(~bit2);
        seen = true;
    }
    if (!any) return 0;
    // A missing part covers the sheet: C3 is the whole column, R2 the row.
    if (!rowseen) {
        r1 = 0;
        r2 = LASTRC;
        abs |= ABS_R1 | ABS_R2;
    }
    if (!colseen) {
        c1 = 0;
        c2 = LASTRC;
        abs |= ABS_C1 | ABS_C2;
    }
    auto absolute = [](s32 v, bool isabs, s32 origin) { return isabs ? v : ((v + origin) & 0x7FFF); };
    if (absolute(r2, abs & ABS_R2, rrr) < absolute(r1, abs & ABS_R1, rrr)) {
        std::swap(r1, r2);
        u16 b1 = abs & ABS_R1, b4 = abs & ABS_R2;
        abs = u16((abs & ~(ABS_R1 | ABS_R2)) | (b1 ? ABS_R2 : 0) | (b4 ? ABS_R1 : 0));
    }
    if (absolute(c2, abs & ABS_C2, ccc) < absolute(c1, abs & ABS_C1, ccc)) {
        std::swap(c1, c2);
        u16 b2 = abs & ABS_C1, b8 = abs & ABS_C2;
        abs = u16((abs & ~(ABS_C1 | ABS_C2)) | (b2 ? ABS_C2 : 0) | (b8 ? ABS_C1 : 0));
    }
    block[0] = s16(r1);
    block[1] = s16(r2);
    block[2] = s16(c1);
    block[3] = s16(c2);
    refabs = abs;
    return 1;
}

u16 mpparser(const char *text, u8 *buffer) {
    parseflags = 0;
    p_err = 0;
    p_level = 0;
    nobinops = 1;
    refserial = 0;
    tokserial = 0;
    rsbuf = rstokptr = buffer;
    rsend = buffer + TOKBUF_LIMIT;
    estring = reinterpret_cast<const uchar *>(text ? text : "");
    rsget_token();
    rsparse(0);
    rsstop = tokstart;
    p_level = 0;
    nobinops = 1;
    if (p_err) return 0;
    put1(OP_END);
    if (p_err) return 0;
    return u16(rstokptr - buffer);
}
