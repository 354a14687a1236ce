// R1C1 formula text for SYLK files, written from the byte code.
#include <cstring>
#include <vector>

#include "engine/bytecode.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "files/foreignfmt.h"
#include "files/r1c1.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"

namespace {

// Formulas are rebuilt by replaying postfix byte code over a stack of text pieces: an operand
// pushes a piece and an operator joins the pieces on top. A piece carries the binding level of its
// outermost operator, ATOM for text that needs no brackets and PREFIX for a signed term. An
// operator brackets an operand whose level is too low for its place. A name, function or token
// that cannot be written makes the whole conversion fail, so no partial text is handed out.
enum { ATOM = 8, PREFIX = 7 };

// Text of a finished subexpression and its binding level; a level of -1 marks a bracket still
// open.
struct piece {
    std::string s;
    int lvl = ATOM;
};

// The table ends at an entry without a name. A token it lacks gives null, which func turns into a
// refusal.
const char *slkname(u16 t) {
    for (const slkfunc *f = slkthefuncs; f->name; f++)
        if (f->token == t) return f->name;
    return nullptr;
}

// As many digits as reading the constant back needs.
std::string number(double v) {
    // numtext leaves a length byte in buf[0] and the digits from buf[1] on.
    uchar buf[LSTR_BUF];
    numtext(buf, &v);
    return std::string(reinterpret_cast<const char *>(buf + 1), buf[0]);
}

// Positions are held from zero and written from one, so absolute row 4 gives R5. Relative offsets
// carry their sign, 2 giving R[+2] and -3 giving R[-3], and offset 0 is the bare letter. The sum
// is done in int so that the largest s16 does not overflow.
std::string part(char letter, s16 v, bool absolute) {
    std::string s(1, letter);
    if (absolute) s += std::to_string(int(v) + 1);
    else if (v > 0) s += "[+" + std::to_string(int(v)) + "]";
    else if (v < 0) s += "[" + std::to_string(int(v)) + "]";
    return s;
}

// readable lets blanks through, so "my sheet" goes out as "my_sheet".
std::string blanksafe(std::string s) {
    for (char &c : s)
        if (c == ' ') c = '_';
    return s;
}

// A null string becomes an empty one, which readable then refuses.
std::string lstrtext(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }

bool wordchar(uchar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c >= 128;
}

// A name or sheet name the R1C1 reader takes back as the same text: a
// letter first, then letters, digits, "_" and "."; not an operator, a
// constant word or a reference.
bool readable(const std::string &s) {
    if (s.empty() || !((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z') || uchar(s[0]) >= 128))
        return false;
    for (char c : s)
        if (!wordchar(uchar(c)) && c != ' ') return false;
    uchar l[LSTR_BUF];
    // Must come before c2pcopy, which fills a buffer of fixed size.
    if (s.size() > LSTR_MAX) return false;
    c2pcopy(s.c_str(), l);
    // Catches names spelled like an operator word, whatever their case.
    for (u16 t = 36; t <= 72; t++) {
        const tokdef *d = gettok(t);
        if (d && d->name && d->name[0] && cicharcmp(d->name, s.c_str()) == 0) return false;
    }
    if (cicharcmp(s.c_str(), "true") == 0 || cicharcmp(s.c_str(), "false") == 0) return false;
    s16 b[4];
    u16 pre;
    const char *sh;
    // A name such as R1C1 passes the letter tests above and is caught here.
    return !rscvtregion(s.c_str(), b, &pre, &sh);
}

void wrap(piece &p) {
    p.s = "(" + p.s + ")";
    p.lvl = ATOM;
}

}  // namespace

// Reads the code up to OP_END or len, whichever comes first. out is set only on success. ws may be
// null as long as the code uses no names or other sheets.
bool wrsunparsecode(wsrec *ws, const u8 *code, u32 len, std::string &out) {
    slkdecguard dg;
    std::vector<piece> st;
    const u8 *up = code, *end = code + len;
    auto have = [&](u32 n) { return u32(end - up) >= n; };
    auto extname = [&](u8 nr, std::string &name) {
        if (!ws || nr >= ws->nextws || !ws->extws || !ws->extws[nr].name) return false;
        name = lstrtext(ws->extws[nr].name);
        return readable(name);
    };
    auto func = [&](u16 t, u32 n) -> bool {
        const char *name = slkname(t);
        if (!name || st.size() < n) return false;
        std::vector<std::string> args(n);
        for (u32 i = 0; i < n; i++) {
            // The last argument is on top of the stack, so the list is filled from its end.
            args[n - 1 - i] = st.back().s;
            st.pop_back();
        }
        std::string s = name;
        s += "(";
        for (u32 i = 0; i < n; i++) {
            if (i) s += ",";
            s += args[i];
            // Chosen arguments, picked by token and place counted from zero, get one added in the
            // text: token 143 with arguments 5 and 2 ends in (5+1,2).
            const bool plus = ((t >= 85 && t <= 94) && i == 1) || ((t == 190 || t == 191) && i == 1) ||
                              (t == 143 && i == 0) || ((t == 213 || t == 215) && i == 2);
            if (plus) s += "+1";
        }
        s += ")";
        st.push_back(piece{s, ATOM});
        return true;
    };
    while (up < end) {
        u16 op = *up++;
        if (op == OP_END) break;
        if (op == OP_ESCAPE) {
            if (!have(1)) return false;
            // Tokens from 256 up take two bytes; a second byte of 10 gives 266.
            op = u16(256 + *up++);
        }
        const u8 cls = tokclass(op);
        if (op == OP_TEXTREF || op == OP_RTEXTREF || op == OP_GOALMARK) return false;
        u32 head = operandhead(cls);
        // operandsize may have to read a length out of the operand, so those head bytes must be
        // present before it is called.
        if (!have(head)) return false;
        u32 osz = operandsize(cls, up);
        if (!have(osz)) return false;
        const u8 *arg = up;
        up += osz;
        switch (cls) {
        case 0: case 1: case 2: case 3: {
            // The class number holds the flags: bit 1 makes the row absolute and bit 0 the column.
            std::string s = part('R', rds16(arg), cls & 2) + part('C', rds16(arg + 2), cls & 1);
            st.push_back(piece{s, ATOM});
            break;
        }
        case TC_BLOCK: {
            u8 f = arg[0];
            // The operand stores both rows before both columns, hence offsets 1 and 5 for the
            // first corner and 3 and 7 for the second.
            std::string s = part('R', rds16(arg + 1), f & 1) + part('C', rds16(arg + 5), f & 2) + ":" +
                            part('R', rds16(arg + 3), f & 4) + part('C', rds16(arg + 7), f & 8);
            st.push_back(piece{s, ATOM});
            break;
        }
        case TC_NAME: {
            u16 nr = rd16(arg);
            if (!ws || nr >= ws->nnames || !ws->names[nr]) return false;
            const std::string nm = lstrtext(ws->names[nr]->name());
            if (!readable(nm)) return false;
            st.push_back(piece{blanksafe(nm), ATOM});
            break;
        }
        case 6: case 7: case 8: case 9: {
            std::string sh;
            if (!extname(arg[0], sh)) return false;
            // Taking 6 off gives the same two flag bits as classes 0 to 3.
            std::string s = blanksafe(sh) + "!" + part('R', rds16(arg + 1), (cls - 6) & 2) +
                            part('C', rds16(arg + 3), (cls - 6) & 1);
            st.push_back(piece{s, ATOM});
            break;
        }
        case TC_XBLOCK: {
            std::string sh;
            if (!extname(arg[0], sh)) return false;
            u8 f = arg[1];
            std::string s = blanksafe(sh) + "!" + part('R', rds16(arg + 2), f & 1) + part('C', rds16(arg + 6), f & 2) +
                            ":" + part('R', rds16(arg + 4), f & 4) + part('C', rds16(arg + 8), f & 8);
            st.push_back(piece{s, ATOM});
            break;
        }
        case TC_XNAME: {
            std::string sh;
            if (!extname(arg[0], sh)) return false;
            std::string nm(reinterpret_cast<const char *>(arg + 2), arg[1]);
            st.push_back(piece{blanksafe(sh + "!" + nm), ATOM});
            break;
        }
        case TC_NUMBER:
            st.push_back(piece{number(rdf64(arg)), ATOM});
            break;
        case TC_TEXT: {
            // A quote inside is doubled.
            std::string s = "\"";
            for (u32 i = 0; i < arg[0]; i++) {
                char c = char(arg[1 + i]);
                if (c == '"') s += '"';
                s += c;
            }
            s += '"';
            st.push_back(piece{s, ATOM});
            break;
        }
        case TC_CONSTOP: {
            if (st.empty()) return false;
            // The constant sits inside the operator's own operand; adding 4 gives the token of the
            // plain operator, whose name and level are used.
            const u16 bop = u16(op + 4);
            const int l = slkoplevel(bop);
            piece &left = st.back();
            if (left.lvl < l) wrap(left);
            std::string r = number(rdf64(arg));
            if (!r.empty() && r[0] == '-' && l >= 4) r = "(" + r + ")";
            const tokdef *d = gettok(bop);
            left.s += (d && d->name ? d->name : "?") + r;
            left.lvl = l;
            if (up < end && *up == OP_MORE) up++;
            break;
        }
        case TC_BINARY: {
            if (st.size() < 2) return false;
            // A copy, since pop_back destroys the piece.
            piece right = st.back();
            st.pop_back();
            piece &left = st.back();
            if (op == 54 || op == 55) {
                left.s = std::string(slkname(op)) + "(" + left.s + "," + right.s + ")";
                left.lvl = ATOM;
                break;
            }
            const int l = slkoplevel(op);
            if (!l) return false;
            if (left.lvl < l) wrap(left);
            // Equal level is bracketed on the right but not on the left, so a-(b-c) keeps its
            // brackets while (a-b)-c becomes a-b-c.
            if (right.lvl <= l) wrap(right);
            const tokdef *d = gettok(op);
            if (!d || !d->name || !d->name[0]) return false;
            left.s += d->name + right.s;
            left.lvl = l;
            break;
        }
        case TC_UNARY: {
            if (st.empty()) return false;
            piece &x = st.back();
            if (op == 56) {
                x.s = "not(" + x.s + ")";
                x.lvl = ATOM;
                break;
            }
            if (op != OP_NEG && op != OP_PLUS) return false;
            // A sum is bracketed before the sign, as in -(a+b), but a signed operand is not.
            if (x.lvl < PREFIX) wrap(x);
            x.s = (op == OP_NEG ? "-" : "+") + x.s;
            x.lvl = PREFIX;
            break;
        }
        case 20: case 21: case 22: case 23: case 24: case 25:
            // Classes 20 to 25 stand for 0 to 5 arguments.
            if (!func(op, u32(cls - 20))) return false;
            break;
        case TC_FUNCN:
            if (!func(op, arg[0])) return false;
            break;
        case TC_JUMP:
            break;
        case TC_PARENS:
            if (st.empty()) return false;
            wrap(st.back());
            break;
        case TC_LPAREN:
            st.push_back(piece{"(", -1});  // a marker below the expression
            break;
        case TC_RPAREN: {
            // Exactly one piece may lie between the open marker and its close.
            if (st.size() < 2 || st[st.size() - 2].lvl != -1) return false;
            piece in = st.back();
            st.pop_back();
            st.back() = piece{"(" + in.s + ")", ATOM};
            break;
        }
        case 27: case TC_COUNT1: case TC_COUNT2: case TC_TEXT16:
            break;  // layout
        default:
            return false;
        }
    }
    // Leftover operands or an unclosed bracket mean the code was not one whole expression.
    if (st.size() != 1 || st[0].lvl == -1) return false;
    out = st[0].s;
    return true;
}

u32 wrsunparse(wsrec *ws, u16 index, char *dest, u32 destsize) {
    if (!destsize) return 0;
    dest[0] = 0;
    if (!ws || index >= ws->nforms || !ws->forms[index]) return 0;
    const formrec *f = ws->forms[index];
    std::string s;
    if (!wrsunparsecode(ws, f->code(), f->len, s) || s.empty()) return 0;
    // Text that is too long is cut to leave room for the zero: a destsize of 8 keeps 7 characters.
    u32 n = u32(s.size()) < destsize - 1 ? u32(s.size()) : destsize - 1;
    memcpy(dest, s.data(), n);
    dest[n] = 0;
    return n;
}
