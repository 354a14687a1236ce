// The unparser: a stack of texts, one per operand, merged by the operators.
#include "engine/unparse.h"

#include <cstring>
#include <vector>

#include "engine/bytecode.h"
#include "engine/refwalk.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "script/script.h"

u8 arg_separator = ',';
u16 unparse_plainpath = 1;
u32 unparse_plaintaken;

namespace {

enum { ATOM = 8, TXT_UNKNOWN = 1283 };

// One stacked text: the characters, the precedence level of its outermost
// operator (ATOM for an operand, a call or a parenthesised expression) and
// whether that operator is a prefix operator.
struct piece {
    std::string s;
    u8 lvl = ATOM;
    bool prefix = false;
};

// The stack keeps its strings between calls, so a run allocates only when
// a text outgrows what an earlier one needed.
std::vector<piece> stk;
size_t depth;

const u8 *up;      // read position
const u8 *upend;   // end of the code
wsrec *upws;

piece &push() {
    if (depth == stk.size()) stk.emplace_back();
    piece &p = stk[depth++];
    p.s.clear();
    p.lvl = ATOM;
    p.prefix = false;
    return p;
}
piece &top() { return stk[depth - 1]; }
// The piece k below the top (0 the top); depth must exceed k.
piece &below(size_t k) { return stk[depth - 1 - k]; }
void drop() {
    if (depth) depth--;
}

bool have(u32 n) { return u32(upend - up) >= n; }

// One layout opcode at the read position, appended to s; false (nothing
// read) when the next byte is none or its operands run past the end.
bool layoutone(std::string &s) {
    if (up >= upend) return false;
    u8 b = *up;
    if (b == OP_BLANK) {
        s += ' ';
        up++;
    } else if (b == OP_LF) {
        s += '\n';
        up++;
    } else if ((b == OP_BLANKS || b == OP_LFS) && have(2)) {
        s.append(up[1], b == OP_BLANKS ? ' ' : '\n');
        up += 2;
    } else if (b == OP_VERBATIM && have(3) && u32(upend - up - 3) >= rd16(up + 1)) {
        u16 n = rd16(up + 1);
        s.append(reinterpret_cast<const char *>(up + 3), n);
        up += 3u + n;
    } else {
        return false;
    }
    return true;
}

// Layout bytes at the read position, as characters appended to s.
void checkspaces(std::string &s) {
    while (layoutone(s)) {
    }
}

// The one layout opcode after byte 40 or 41.
void checkone(std::string &s) { layoutone(s); }

std::string unknown() {
    char buf[LSTR_BUF];
    cbufmess(TXT_UNKNOWN, buf);
    return buf;
}

const char *tokname(u16 t) {
    const tokdef *d = gettok(t);
    return d && d->name ? d->name : "";
}
u8 toklevel(u16 t) {
    const tokdef *d = gettok(t);
    return d ? d->special : 0;
}

// 1 when a sheet, file, item or name text must stand in quotes to be read
// back as one identifier: empty, starting with a digit, or holding a
// character outside the identifier set.
bool needsquote(const uchar *s, size_t n) {
    if (n == 0 || (c_info[s[0]] & CC_DIGIT)) return true;
    for (size_t i = 0; i < n; i++) {
        uchar c = s[i];
        if (c == ':' || c == '\'') return true;
        if (!(c_info[c] & CC_NAMECHAR) && c != abschar) return true;
    }
    return false;
}
bool needsquote(const std::string &s) {
    return needsquote(reinterpret_cast<const uchar *>(s.data()), s.size());
}
// A name that the scanner would take for an operator.
bool isopname(const std::string &s) {
    for (u16 t = 36; t <= 72; t++) {
        const char *n = tokname(t);
        if (!n[0] || strlen(n) != s.size()) continue;
        bool eq = true;
        for (size_t i = 0; i < s.size() && eq; i++) eq = c_upper[uchar(n[i])] == c_upper[uchar(s[i])];
        if (eq) return true;
    }
    return false;
}

void appendquoted(std::string &out, const std::string &s) {
    out += '\'';
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
}

std::string lstring(clstr s) {
    return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string();
}

// Name of external-sheet entry idx, or null.
bool extname(u8 idx, std::string &out) {
    if (!upws || idx >= upws->nextws || !upws->extws[idx].name) return false;
    out = lstring(upws->extws[idx].name);
    return true;
}

// Appends an operand to the top text: a reference or name, optionally on
// another sheet, quoted when its parts need it.
void addoperand(const std::string &text, int sheet, bool isname) {
    std::string whole;
    bool quote = false;
    if (sheet >= 0) {
        std::string sn;
        if (!extname(u8(sheet), sn)) {
            top().s += unknown();
            return;
        }
        quote = needsquote(sn);
        whole = sn + ":";
    }
    if (isname) quote = quote || needsquote(text) || (sheet < 0 && isopname(text));
    whole += text;
    if (quote)
        appendquoted(top().s, whole);
    else
        top().s += whole;
}

// file:item of import entry n of the sheet.
std::string impname(u16 n) {
    const u8 *e = sswsimpitem(upws, n);
    if (!e || !upws || e[0] >= upws->nimpfiles || e[1] < 1) return unknown();
    u16 len = e[1];
    u16 skip = e[2] == 1 ? 2 : 1;  // kind byte, and for a call the count
    if (len < skip) return unknown();
    std::string file = lstring(upws->impfiles[e[0]].name);
    std::string item(reinterpret_cast<const char *>(e + 2 + skip), len - skip);
    std::string out;
    if (needsquote(file) || item.empty() || (c_info[uchar(item[0])] & CC_DIGIT) ||
        [&] {
            for (char c : item)
                if (c == '\'' || (!(c_info[uchar(c)] & CC_NAMECHAR) && uchar(c) != abschar)) return true;
            return false;
        }())
        appendquoted(out, file + ":" + item);
    else
        out = file + ":" + item;
    return out;
}

// Word operators (AND, NOT, IN, ...) need a blank where they would run into
// a neighbouring name, reference or number.
bool wordish(char c) {
    uchar u = uchar(c);
    return (c_info[u] & CC_NAMECHAR) || u == abschar;
}
bool isletter(char c) { return c_info[uchar(c)] & CC_LETTER; }
// Joins a + op + b, adding blanks around a word operator where needed.
void joinword(std::string &a, const std::string &op, const std::string &b) {
    if (!op.empty() && isletter(op[0]) && !a.empty() && wordish(a.back())) a += ' ';
    a += op;
    if (!op.empty() && isletter(op.back()) && !b.empty() && wordish(b[0])) a += ' ';
    a += b;
}

// x in parentheses, after its leading blanks.
void wrap(piece &x) {
    size_t i = 0;
    while (i < x.s.size() && (x.s[i] == ' ' || x.s[i] == '\n')) i++;
    x.s.insert(i, 1, '(');
    x.s += ')';
    x.lvl = ATOM;
    x.prefix = false;
}
// A left operand of an operator of level l: looser, or a prefix operator
// that would take the operator into its operand.
void fixleft(piece &x, u8 l) {
    if (x.lvl < l || (x.prefix && l >= x.lvl)) wrap(x);
}
void fixright(piece &x, u8 l) {
    if (x.lvl <= l) wrap(x);
}

// A call of n arguments: the top text holds the blanks before the name.
void popfunc(u16 n, const std::string &name) {
    std::string blanks = depth ? top().s : std::string();
    drop();
    if (n == 0) push();
    size_t args = n ? n : 1;
    if (args > depth) args = depth;
    std::string close, gap;
    if (up < upend && *up == OP_MORE) {
        up++;
        checkone(close);
    }
    if (up < upend && *up == OP_NAMEGAP) {
        up++;
        checkone(gap);
    }
    std::string r = blanks + name + gap + "(";
    for (size_t i = 0; i < args; i++) {
        if (i) r += char(arg_separator);
        r += stk[depth - args + i].s;
    }
    r += close + ")";
    for (size_t i = 0; i < args; i++) drop();
    piece &p = push();
    p.s = r;
}

// Merges the top text into the one below it (nothing when alone).
void mergedown() {
    if (depth < 2) return;
    below(1).s += top().s;
    drop();
}

// The name of the cell reference whose operand is at p (class cls, 0-3).
void cellname(std::string &s, u8 c, const u8 *p) {
    s16 row = rds16(p), col = rds16(p + 2);
    if (!(c & 2)) row = s16(row + rrr);
    if (!(c & 1)) col = s16(col + ccc);
    uchar buf[CELLNAME_BUF + 8];
    s16 abs = s16(((c & 2) ? 1 : 0) | ((c & 1) ? 2 : 0));
    ssmakecell(buf, s16(row & 0x7FFF), s16(col & 0x7FFF), abs, upws ? s16(upws->refstyle) : s16(RS_A1));
    s.append(reinterpret_cast<const char *>(buf + 1), buf[0]);
}

void cellref(u8 cls, int sheet) {
    u8 c = cls >= 6 ? u8(cls - 6) : cls;
    if (sheet < 0) {
        cellname(top().s, c, up);  // as addoperand appends it
    } else {
        std::string name;
        cellname(name, c, up);
        addoperand(name, sheet, false);
    }
    up += 4;
}

void blockref(int sheet) {
    u8 bits = up[0];
    s16 r1 = rds16(up + 1), r2 = rds16(up + 3), c1 = rds16(up + 5), c2 = rds16(up + 7);
    up += 9;
    if (!(bits & 1)) r1 = s16(r1 + rrr);
    if (!(bits & 4)) r2 = s16(r2 + rrr);
    if (!(bits & 2)) c1 = s16(c1 + ccc);
    if (!(bits & 8)) c2 = s16(c2 + ccc);
    uchar buf[BLKNAME_BUF + 8];
    ssmakeblk(buf, s16(r1 & 0x7FFF), u16(r2 & 0x7FFF), s16(c1 & 0x7FFF), s16(c2 & 0x7FFF), bits & 15,
              upws ? s16(upws->refstyle) : s16(RS_A1));
    addoperand(lstring(buf), sheet, false);
}

void appendnumber(std::string &s, double v) {
    uchar buf[LSTR_BUF + 1];
    numtext(buf, &v);
    s.append(reinterpret_cast<const char *>(buf + 1), buf[0]);
}

}  // namespace

// The operand at p (a cell reference or a number) appended to s; false
// for anything else.
bool plainoperand(std::string &s, const u8 *&p, const u8 *end) {
    if (p >= end) return false;
    const u8 cls = tokclass(*p);
    if (cls <= 3 && end - p >= 5) {
        cellname(s, cls, p + 1);
        p += 5;
        return true;
    }
    if (cls == TC_NUMBER && end - p >= 9) {
        appendnumber(s, rdf64(p + 1));
        p += 9;
        return true;
    }
    return false;
}

// The code of a plain formula (an operand, or two around one operator,
// without layout) written as the stack writes it; false for other codes.
bool unparse_plain(std::string &out, const u8 *code, u32 len) {
    const u8 *p = code, *end = code + len;
    if (!plainoperand(out, p, end)) return false;
    if (p < end && *p != OP_END) {
        const u8 cls = tokclass(*p);
        if (cls == TC_CONSTOP && end - p >= 10) {
            const u16 bop = u16(*p + 4);
            if (toklevel(bop) >= ATOM) return false;
            out += tokname(bop);
            appendnumber(out, rdf64(p + 1));
            p += 9;
        } else {
            std::string right;
            if (!plainoperand(right, p, end) || p >= end || tokclass(*p) != TC_BINARY || toklevel(*p) >= ATOM)
                return false;
            joinword(out, tokname(*p), right);
            p++;
        }
    }
    return p + 1 == end && *p == OP_END;
}

std::string ssunparsecode(wsrec *ws, const u8 *code, u32 len) {
    upws = ws;
    if (code && unparse_plainpath) {
        std::string out;
        if (unparse_plain(out, code, len)) {
            unparse_plaintaken++;
            return out;
        }
    }
    up = code;
    upend = code ? code + len : code;
    depth = 0;
    while (up < upend) {
        push();
        checkspaces(top().s);
        if (up >= upend) break;
        u16 op = *up++;
        if (op == OP_ESCAPE) {
            if (up >= upend) break;
            op = u16(256 + *up++);
        }
        if (op == OP_END) {
            mergedown();
            break;
        }
        u8 cls = tokclass(op);
        if (!have(operandhead(cls)) || !have(operandsize(cls, up))) break;  // cut short
        switch (cls) {
        case 0: case 1: case 2: case 3:
            cellref(cls, -1);
            break;
        case 6: case 7: case 8: case 9: {
            int sheet = *up++;
            cellref(cls, sheet);
            break;
        }
        case TC_BLOCK:
            blockref(-1);
            break;
        case TC_XBLOCK: {
            int sheet = *up++;
            blockref(sheet);
            break;
        }
        case TC_NAME: {
            u16 n = rd16(up);
            up += 2;
            if (upws && n < upws->nnames && upws->names[n])
                addoperand(lstring(upws->names[n]->name()), -1, true);
            else
                top().s += unknown();
            break;
        }
        case TC_XNAME: {
            int sheet = up[0];
            std::string nm(reinterpret_cast<const char *>(up + 2), up[1]);
            up += 2u + up[1];
            addoperand(nm, sheet, true);
            break;
        }
        case TC_NUMBER:
            appendnumber(top().s, rdf64(up));
            up += 8;
            break;
        case TC_TEXT: {
            u8 n = *up++;
            if (op == OP_STRING) {
                std::string &s = top().s;
                s += '"';
                for (u8 i = 0; i < n; i++) {
                    s += char(up[i]);
                    if (up[i] == '"') s += '"';
                }
                s += '"';
            } else {  // a reference text of a script, shown as typed
                top().s.append(reinterpret_cast<const char *>(up), n);
            }
            up += n;
            break;
        }
        case TC_SCRIPTVAR: {
            u8 scope = up[0], idx = up[1];
            up += 2;
            top().s += scope == 2 ? impname(idx) : unknown();
            break;
        }
        case TC_SCRIPTCALL: {
            u8 n = up[0], scope = up[1], idx = up[2];
            up += 3;
            if (up < upend && *up == OP_RESULT) up++;
            popfunc(n, scope == 2 ? impname(idx) : unknown());
            break;
        }
        case TC_CONSTOP: {
            u16 bop = u16(op + 4);
            piece &t = top();
            t.s += tokname(bop);
            double v = rdf64(up);
            up += 8;
            if (up < upend && *up == OP_MORE) {
                up++;
                checkone(t.s);
            }
            appendnumber(t.s, v);
            if (depth >= 2) {
                u8 l = toklevel(bop);
                piece &left = below(1);
                fixleft(left, l);
                left.s += t.s;
                left.lvl = l;
                left.prefix = false;
                drop();
            }
            break;
        }
        case TC_BINARY: {
            top().s += tokname(op);
            if (depth >= 3) {
                u8 l = toklevel(op);
                piece &left = below(2), &right = below(1);
                fixleft(left, l);
                fixright(right, l);
                joinword(left.s, top().s, right.s);
                left.lvl = l;
                left.prefix = false;
                drop();
                drop();
            }
            break;
        }
        case TC_UNARY: {
            top().s += tokname(op);
            if (depth >= 2) {
                u8 l = toklevel(op);
                piece &x = below(1);
                if (x.lvl < l) wrap(x);
                std::string t = top().s;
                if (!t.empty() && isletter(t.back()) && !x.s.empty() && wordish(x.s[0])) t += ' ';
                x.s.insert(0, t);
                x.lvl = l;
                x.prefix = true;
                drop();
            }
            break;
        }
        case TC_POSTFIX: {
            top().s += tokname(op);
            if (depth >= 2) {
                piece &x = below(1);
                if (x.lvl < ATOM) wrap(x);
                joinword(x.s, top().s, std::string());
                x.lvl = ATOM;
                x.prefix = false;
                drop();
            }
            break;
        }
        case 20: case 21: case 22: case 23: case 24: case 25:
            popfunc(u16(cls - 20), tokname(op));
            break;
        case TC_FUNCN: {
            u8 n = *up++;
            popfunc(n, tokname(op));
            break;
        }
        case TC_JUMP:
            up += 2;
            drop();
            break;
        case TC_ARGSEP:
            top().s += char(arg_separator);
            mergedown();
            break;
        case TC_PARENS:
            top().s += ')';
            if (depth >= 2) {
                piece &x = below(1);
                x.s.insert(0, 1, '(');
                x.s += top().s;
                x.lvl = ATOM;
                x.prefix = false;
                drop();
            }
            break;
        case TC_LPAREN:
            top().s += '(';
            top().lvl = ATOM;
            break;
        case TC_RPAREN:
            top().s += ')';
            mergedown();
            if (depth >= 2) {
                below(1).s += top().s;
                below(1).lvl = ATOM;
                below(1).prefix = false;
                drop();
            }
            break;
        case TC_OPAQUE:
            up += operandsize(cls, up);
            top().s += unknown();
            break;
        default:  // no text of its own
            up += operandsize(cls, up);
            drop();
            break;
        }
    }
    std::string out;
    for (size_t i = 0; i < depth; i++) out += stk[i].s;
    depth = 0;
    return out;
}

std::string ssunparsestr(wsrec *ws, u16 index) {
    if (!ws || index >= ws->nforms || !ws->forms[index]) return std::string();
    const formrec *f = ws->forms[index];
    return ssunparsecode(ws, f->code(), f->len);
}

u32 ssunparse(wsrec *ws, u16 index, char *dest, u32 destsize) {
    if (!dest || destsize == 0) return 0;
    std::string s = ssunparsestr(ws, index);
    u32 n = u32(s.size());
    if (n > destsize - 1) n = destsize - 1;
    memcpy(dest, s.data(), n);
    dest[n] = 0;
    return n;
}

void unparse_reset() {
    arg_separator = ',';
    stk.clear();
    depth = 0;
    up = upend = nullptr;
    upws = nullptr;
}
