// Lotus import: WKS and WK1 records into `www`, formulas through their
// text in this program's syntax.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/extref.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/verify.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "engine/valstack.h"
#include "engine/eval.h"
#include "engine/errforms.h"
#include "files/biff.h"
#include "files/filenotes.h"
#include "files/foreignfmt.h"
#include "files/lotus.h"
#include "files/sylk.h"
#include "files/textfile.h"
#include "lib/chars.h"
#include "lib/custfmt.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "script/command.h"
#include "shell/wind.h"

namespace {

// Reads WKS and WK1 bytes into the current sheet. ssrdlotusbytes sets up one lreader, reached
// through lr, and records walks the data record by record, handing cells, names and the window to
// their helpers. infix_formula turns a formula's postfix code into text on a stack of operands,
// and cell has the program's own parser read that text back into tokens. Helpers report through
// the failed and damaged flags, which end the walk. Column widths and the final calculation state
// are applied only after the end record was reached.
enum { RBUF = 1540, BODYMAX = 1536, TEXTBUF = 2000, MAXOPERANDS = 98, LROWS = 8192, LCOLS = 256 };

u16 rd16(const u8 *p) { return u16(p[0] | (p[1] << 8)); }

u32 lostbytes = 0;  // bytes of the file's texts that got the placeholder, counted up

// The function opcodes 0x1F-0x79: the program's token (0 none) and the
// argument count (-1: a count byte follows).
struct lotusfunc {
    u16 token;
    s16 args;
};
// Indexed by opcode less 0x1F, so the order of the entries is the mapping. Token 254 stands for
// the two functions whose names infix_formula spells itself, opcodes 0x4F and 0x6C; a token of 0
// makes the conversion fail.
const lotusfunc lotusfuncs[0x79 - 0x1F + 1] = {
    {145, 0}, {144, 0}, {147, 1}, {149, 1}, {196, 1}, {194, 1}, {193, 1}, {78, 0},   // 0x1F-0x26
    {203, 1}, {200, 1}, {204, 1}, {205, 2}, {199, 1}, {198, 1}, {197, 1}, {192, 1},  // 0x27-0x2E
    {154, 2}, {143, -1}, {80, 1}, {79, 1}, {73, 0}, {74, 0}, {157, 0}, {108, 3},     // 0x2F-0x36
    {95, 0}, {123, 3}, {125, 3}, {119, 3}, {142, 3}, {99, 1}, {101, 1}, {103, 1},    // 0x37-0x3E
    {155, 2}, {117, 3}, {109, 1}, {110, 1}, {111, 1}, {81, 1}, {82, 1}, {173, 1},    // 0x3F-0x46
    {177, 1}, {185, 2}, {190, 3}, {171, 1}, {172, 1}, {188, 3}, {98, 1}, {112, 1},   // 0x47-0x4E
    {254, 1}, {167, -1}, {161, -1}, {162, -1}, {164, -1}, {163, -1}, {215, 3},       // 0x4F-0x55
    {135, 2}, {169, -1}, {165, -1}, {134, 2}, {213, 3}, {91, 3}, {85, 3}, {86, 3},   // 0x56-0x5D
    {88, 3}, {87, 3}, {93, 3}, {89, 3}, {214, 3}, {208, 1}, {209, 1}, {187, 2},      // 0x5E-0x65
    {180, 1}, {174, 1}, {183, 2}, {184, 2}, {191, 4}, {179, 1}, {254, 2}, {176, 1},  // 0x66-0x6D
    {0, 1}, {231, 1}, {232, 1}, {181, 2}, {0, 0}, {210, 1}, {127, 3}, {129, 3},      // 0x6E-0x75
    {118, 3}, {128, 3}, {131, 4}, {130, 4},                                           // 0x76-0x79
};

// Binding of the program's operators (1 loosest), 8 for an operand.
enum { P_ANDOR = 1, P_CMP = 2, P_CAT = 3, P_ADD = 4, P_MUL = 5, P_POW = 6, P_PREFIX = 7, P_ATOM = 8 };

struct operand {
    std::string text;
    int prec;
};

// Adds parentheses when the operand binds looser than its place needs; without them the text would
// group differently when parsed again.
std::string paren(const operand &e, int need) { return e.prec < need ? "(" + e.text + ")" : e.text; }

std::string tokname(u16 t) {
    const tokdef *d = gettok(t);
    return d && d->name ? std::string(d->name) : std::string();
}

std::string numtext(double d) {
    uchar out[LSTR_BUF + 1];
    str(out, &d);
    return std::string(reinterpret_cast<char *>(out + 1), out[0]);
}

// The state of one conversion.
struct converter {
    const u8 *code;
    u32 len, pos = 0;
    s16 row, col;
    std::vector<operand> stk;
    // Length of the texts on the stack plus one each; push refuses to take it past TEXTBUF and pop
    // gives the share back.
    size_t used = 0;
    bool failed = false;

    bool need(size_t n) {
        if (stk.size() < n) failed = true;
        return !failed;
    }
    void push(std::string t, int prec = P_ATOM) {
        if (used + t.size() + 1 > TEXTBUF) {
            failed = true;
            return;
        }
        used += t.size() + 1;
        stk.push_back({std::move(t), prec});
    }
    operand pop() {
        operand e = std::move(stk.back());
        stk.pop_back();
        used -= e.text.size() + 1;
        return e;
    }
    bool have(u32 n) {
        if (pos + n > len) failed = true;
        return !failed;
    }
    void binary(const std::string &op, int prec) {
        if (!need(2)) return;
        // The right operand was pushed last and comes off first. It needs one level more than the
        // operator, so a-(b-c) keeps its parentheses while (a-b)-c is written a-b-c.
        operand r = pop(), l = pop();
        push(paren(l, prec) + op + paren(r, prec + 1), prec);
    }
};

}  // namespace

// The absolute column (size 256) or row (size 8192) of a reference word.
s32 cvt_reference(u16 word, s32 size, s32 current) {
    // With the top bit set the word is an offset that wraps at the sheet's size: 0xFFFF in row 5
    // gives (32767 + 5) % 8192 = 4, one row up. Otherwise it is the position itself, returned
    // without a range check.
    if (word & 0x8000) return s32((u32(word & 0x7FFF) + u32(current)) % u32(size));
    return word;
}

namespace {

// The text of the cell (range 0) or block (range 1) reference at the
// position.
bool cmpregion(converter &cv, int range) {
    const u32 n = range ? 8 : 4;
    if (!cv.have(n)) return false;
    const u8 *p = cv.code + cv.pos;
    cv.pos += n;
    s32 c1 = cvt_reference(rd16(p), LCOLS, cv.col), r1 = cvt_reference(rd16(p + 2), LROWS, cv.row);
    u16 abs = 0;
    if (!(rd16(p) & 0x8000)) abs |= ABS_C1;
    if (!(rd16(p + 2) & 0x8000)) abs |= ABS_R1;
    s32 c2 = c1, r2 = r1;
    if (range) {
        c2 = cvt_reference(rd16(p + 4), LCOLS, cv.col);
        r2 = cvt_reference(rd16(p + 6), LROWS, cv.row);
        if (!(rd16(p + 4) & 0x8000)) abs |= ABS_C2;
        if (!(rd16(p + 6) & 0x8000)) abs |= ABS_R2;
        // When a pair of corners is swapped its absolute flags go along, so a fixed row stays
        // fixed: rows 5 and absolute 2 become absolute 2 and 5.
        if (r2 < r1) {
            std::swap(r1, r2);
            abs = u16((abs & ~(ABS_R1 | ABS_R2)) | ((abs & ABS_R1) ? ABS_R2 : 0) | ((abs & ABS_R2) ? ABS_R1 : 0));
        }
        if (c2 < c1) {
            std::swap(c1, c2);
            abs = u16((abs & ~(ABS_C1 | ABS_C2)) | ((abs & ABS_C1) ? ABS_C2 : 0) | ((abs & ABS_C2) ? ABS_C1 : 0));
        }
    } else {
        abs = u16(abs | ((abs & 3) << 2));
    }
    wsrec *ws = www;
    // A name of this sheet that covers exactly the same block is written in place of the
    // reference, whether or not the coordinates are absolute. The search runs from the highest
    // index down and finds just the names defined by the time the formula is converted.
    for (s32 i = s32(ws->nnames) - 1; i >= 0; i--) {
        namerec *nr = ws->names[i];
        if (!nr) continue;
        if (cvtname(ws, u16(i)) < 0 || cvtref.ws != ws) continue;
        const blk &b = cvtref.b;
        if (b.r1 == r1 && b.r2 == r2 && b.c1 == c1 && b.c2 == c2) {
            clstr nm = nr->name();
            cv.push(std::string(reinterpret_cast<const char *>(nm + 1), nm[0]));
            return !cv.failed;
        }
    }
    uchar out[BLKNAME_BUF + 8];
    if (range) ssmakeblk(out, s16(r1), u16(r2), s16(c1), s16(c2), abs, RS_A1);
    else ssmakecell(out, s16(r1), s16(c1), s16(abs & 3), RS_A1);
    cv.push(std::string(reinterpret_cast<char *>(out + 1), out[0]));
    return !cv.failed;
}

// Both tables are indexed by opcode less 0x09 and must stay in step.
const char *const binops[] = {"+", "-", "*", "/", "^", "=", "<>", "<=", ">=", "<", ">"};
const int binprec[] = {P_ADD, P_ADD, P_MUL, P_MUL, P_POW, P_CMP, P_CMP, P_CMP, P_CMP, P_CMP, P_CMP};

}  // namespace

// Runs the postfix code on a stack of texts, each with its binding strength. The bytes 05 02 00,
// 05 03 00, 09, 03 push 2 and 3, join them to 2+3 and end. A break in a case leaves just the
// switch; a set failed flag then ends the loop, and the result is 0 with *text untouched.
u16 infix_formula(const u8 *code, u32 len, s16 row, s16 col, std::string *text) {
    converter cv;
    cv.code = code;
    cv.len = len;
    cv.row = row;
    cv.col = col;
    while (!cv.failed) {
        if (cv.stk.size() > MAXOPERANDS || cv.pos >= cv.len) break;
        const u8 op = code[cv.pos++];
        if (op == 0x03) {
            if (cv.stk.size() != 1) break;
            *text = cv.stk[0].text;
            return 1;
        }
        switch (op) {
        case 0x00: {
            if (!cv.have(8)) break;
            double d;
            memcpy(&d, code + cv.pos, 8);
            cv.pos += 8;
            if (!std::isfinite(d)) {
                cv.failed = true;
                break;
            }
            cv.push(numtext(d), d < 0 ? P_PREFIX : P_ATOM);
            break;
        }
        case 0x01: cmpregion(cv, 0); break;
        case 0x02: cmpregion(cv, 1); break;
        case 0x04: {
            if (!cv.need(1)) break;
            operand e = cv.pop();
            cv.push("(" + e.text + ")");
            break;
        }
        case 0x05: {
            if (!cv.have(2)) break;
            const s16 v = s16(rd16(code + cv.pos));
            cv.pos += 2;
            cv.push(std::to_string(v), v < 0 ? P_PREFIX : P_ATOM);
            break;
        }
        case 0x06: {
            // The string must have its NUL inside the code. It is decoded first and its quotes
            // doubled after, so a"b becomes "a""b".
            u32 e = cv.pos;
            while (e < cv.len && code[e]) e++;
            if (e >= cv.len) {
                cv.failed = true;
                break;
            }
            std::string s(reinterpret_cast<const char *>(code + cv.pos), e - cv.pos);
            if (!s.empty()) lostbytes += lotusdecode(reinterpret_cast<uchar *>(&s[0]), u32(s.size()));
            std::string q = "\"";
            for (char ch : s) {
                if (ch == '"') q += '"';
                q += ch;
            }
            cv.pos = e + 1;
            cv.push(q + "\"");
            break;
        }
        case 0x08: {
            if (!cv.need(1)) break;
            operand e = cv.pop();
            cv.push("-" + paren(e, P_PREFIX), P_PREFIX);
            break;
        }
        case 0x17:
            cv.need(1);
            break;
        case 0x14: case 0x15:
            cv.binary(" " + tokname(op == 0x14 ? 54 : 55) + " ", P_ANDOR);
            break;
        case 0x16: {
            if (!cv.need(1)) break;
            operand e = cv.pop();
            cv.push(tokname(56) + "(" + e.text + ")", P_CMP);
            break;
        }
        case 0x18: cv.binary("&", P_CAT); break;
        default:
            if (op >= 0x09 && op <= 0x13) {
                cv.binary(binops[op - 0x09], binprec[op - 0x09]);
            } else if (op >= 0x1F && op <= 0x79) {
                const lotusfunc &f = lotusfuncs[op - 0x1F];
                if (!f.token) {
                    cv.failed = true;
                    break;
                }
                u32 n;
                if (f.args < 0) {
                    if (!cv.have(1)) break;
                    n = code[cv.pos++];
                } else {
                    n = u32(f.args);
                }
                // The count may come from the file, so need has to confirm that many operands
                // before the first is popped.
                if (!cv.need(n)) break;
                std::string name = f.token == 254 ? (op == 0x4F ? "cellpointer" : "cell") : tokname(f.token);
                std::vector<operand> args(n);
                for (u32 i = n; i-- > 0;) args[i] = cv.pop();
                std::string t = name + "(";
                for (u32 i = 0; i < n; i++) {
                    if (i) t += char(arg_separator);
                    t += args[i].text;
                }
                cv.push(t + ")");
            } else {
                cv.failed = true;
            }
            break;
        }
    }
    return 0;
}

namespace {

// The state of one import.
struct lreader {
    wsrec *ws;
    const u8 *data;
    u32 len, pos = 0;
    u16 rtype = 0, rsize = 0;
    const u8 *rloc = nullptr;
    u8 globfmt = 0;
    s32 yystyle = -1;  // the style of M/D/YY dates, one use held while reading
    u16 colw[LCOLS];
    s32 rc1 = -1, rc2 = -1;
    bool ranged = false;
    // Negative, so the first cell opens its row whatever its number, and there is no earlier row
    // to shrink.
    s32 currow = -2;
    bool calcmode = false, hadcalcmode = false;
    u16 numerr = 0, toterr = 0;
    u16 kept = 0;  // formulas left out whose cells keep the file's values
    // failed stops the import without a further error; damaged marks a malformed record, for which
    // ssrdlotusbytes records the damaged-file error.
    bool failed = false, damaged = false;
};
// Points at a local of ssrdlotusbytes and is null again when that returns; the helpers that use it
// may run only in between.
lreader *lr;

// 0 ready, 1 no more bytes (the file was cut), 2 a body too long.
int get_record() {
    if (lr->pos + 4 > lr->len) return 1;
    lr->rtype = rd16(lr->data + lr->pos);
    lr->rsize = rd16(lr->data + lr->pos + 2);
    if (lr->rsize > BODYMAX) return 2;
    // The body has to lie wholly inside the data before pos moves on, so handlers may read rsize
    // bytes from rloc and need to check their fields against rsize alone.
    if (u64(lr->pos) + 4 + lr->rsize > lr->len) return 1;
    lr->rloc = lr->data + lr->pos + 4;
    lr->pos += 4u + lr->rsize;
    return 0;
}

// Tells whether the import goes on after a formula that could not be taken over. The question
// comes up at the first one; later ones pass without asking. A refusal makes cell set failed,
// which stops the import.
bool formerr(s16 r, s16 c) {
    if (lr->toterr) return true;
    wsrec *ws = lr->ws;
    const bool ok = slkaskformula(TXT_FMLASK_KEEP, r, c, &lr->toterr);  // the cell keeps the file's value
    lr->toterr = 1;  // asked once for the file
    www = ws;
    return ok;
}

std::string external(const u8 *p, size_t n) {
    std::string s(reinterpret_cast<const char *>(p), n);
    if (n) lostbytes += lotusdecode(reinterpret_cast<uchar *>(&s[0]), u32(n));
    return s;
}

// A name the formula tokenizer reads as a plain name.
bool goodname(const std::string &n) {
    if (n.empty() || !(c_info[uchar(n[0])] & CC_LETTER)) return false;
    uchar nm[LSTR_BUF + 1];
    nm[0] = uchar(n.size() > LSTR_MAX ? size_t(LSTR_MAX) : n.size());
    memcpy(nm + 1, n.data(), nm[0]);
    if (!ssvalidname(nm)) return false;
    for (u16 t = 0; t < thecmd.ntoks; t++) {
        const tokdef *d = gettok(t);
        if (d && d->name && d->name[0] && strcasecmp(d->name, n.c_str()) == 0) return false;
    }
    return true;
}

// Adds the named block of a name record. records has checked the body's size, 24 or 25 bytes, so
// the fields up to offset 23 are there. The result is true also for names passed over, such as
// those starting with a backslash or lying outside 256 columns by 8192 rows; false ends the
// import.
bool addname() {
    const u8 *b = lr->rloc;
    size_t k = 0;
    while (k < 16 && b[k]) k++;
    std::string name = external(b, k);
    if (!name.empty() && name[0] == '\\') return true;
    for (char &ch : name)
        if (!(c_info[uchar(ch)] & CC_NAMECHAR)) ch = '_';
    const u16 c1 = rd16(b + 16), r1 = rd16(b + 18), c2 = rd16(b + 20), r2 = rd16(b + 22);
    if (c1 >= LCOLS || c2 >= LCOLS || r1 >= LROWS || r2 >= LROWS) return true;  // no block of the sheet
    // Asks for another name until one will do, testing each answer like the first. With slkbatch
    // set there is no question and the name is skipped.
    while (!goodname(name)) {
        if (WNAbort() || slkbatch) return !slkbatch ? false : true;
        char q[LSTR_BUF], line[3 * LSTR_BUF];
        std::string quoted;
        for (char ch : name) {
            if (ch == '"') quoted += '"';
            quoted += ch;
        }
        VX_sprintf(q, "%s", quoted.c_str());
        VX_sprintf(line, cgetmess(TXT_LOTUS_RENAME), q);
        // The command may leave another sheet or cursor in force, so all three are put back before
        // its result is looked at.
        wsrec *ws = lr->ws;
        s16 kr = rrr, kc = ccc;
        const u16 ok = sscommand(line);
        www = ws;
        rrr = kr;
        ccc = kc;
        if (!ok || (popval.type != VT_STRING && popval.type != VT_OWNED)) return false;
        clstr t = vstext(&popval);
        name.assign(reinterpret_cast<const char *>(t + 1), t[0]);
    }
    uchar nm[LSTR_BUF + 1], ref[BLKNAME_BUF + 8];
    nm[0] = uchar(name.size() > LSTR_MAX ? size_t(LSTR_MAX) : name.size());
    memcpy(nm + 1, name.data(), nm[0]);
    ssmakeblk(ref, s16(r1 < r2 ? r1 : r2), u16(r1 < r2 ? r2 : r1), s16(c1 < c2 ? c1 : c2), s16(c1 < c2 ? c2 : c1),
              0x0F, RS_A1);
    www = lr->ws;
    return ssaddname(nm, ref) != 0;
}

// Readies a row before its first cell: shrinks the row worked on before, then opens the columns of
// the range record, widened to hold col. With a range of 0 to 5 a first cell in column 7 opens 0
// to 7. Further cells of the same row return at once.
bool prepare(s32 row, s32 col) {
    if (row == lr->currow) return true;
    if (lr->currow >= 0) shrinkh(lr->ws, s16(lr->currow));
    lr->currow = row;
    s32 c1 = col, c2 = col;
    if (lr->ranged && lr->rc1 <= lr->rc2) {
        c1 = lr->rc1 < col ? lr->rc1 : col;
        c2 = lr->rc2 > col ? lr->rc2 : col;
    }
    return enter_vector(lr->ws, s16(row), s16(c1), s16(c2)) != 0;
}

// getcell leaves the cell in apitem; one with flags set is blanked before an error or a formula
// takes its place.
void clearcell(s16 r, s16 c) {
    getcell(lr->ws, r, c);
    if (apitem && apitem->flags) blanker(lr->ws, apitem, 1);
}
bool entertext(s16 r, s16 c, const std::string &t, const cellrec &proto) { return ssputtext(lr->ws, r, c, t, proto); }
bool enternum(s16 r, s16 c, double v, const cellrec &proto) {
    // A value that is no finite number is Lotus's ERR, or NA (minus
    // infinity, as this program writes it): an error cell.
    if (!std::isfinite(v)) {
        clearcell(r, c);
        return entererror(lr->ws, r, c, &proto, std::isinf(v) && v < 0 ? u16(ERR_NA) : u16(ERR_GENERIC)) != 0;
    }
    return ssputnum(lr->ws, r, c, v, proto);
}

void cell() {
    const u8 *b = lr->rloc;
    // Smallest body per type: 5 bytes of format, column and row, then 2 for an integer, 8 for a
    // double, 8 + 2 for a formula's value and code length, and at least 1 for text.
    const u16 need = lr->rtype == 0x0C ? 5 : lr->rtype == 0x0D ? 7 : lr->rtype == 0x0E ? 13 : lr->rtype == 0x10 ? 15 : 6;
    if (lr->rsize < need) {
        lr->damaged = true;
        return;
    }
    if (lr->rtype == 0x0C) return;
    u8 f = b[0];
    // This format means the sheet's default, taken from the window record; the default's lock bit
    // replaces the cell's too.
    if ((f & 0x7F) == 0x7F) f = lr->globfmt;
    const u16 col = rd16(b + 1), row = rd16(b + 3);
    if (row >= LROWS || col >= LCOLS) {
        lr->damaged = true;
        return;
    }
    const s16 r = s16(row), c = s16(col);
    cellrec proto{};
    proto.fmt = lotusfmtcode(f);
    if (f & 0x80) proto.flags |= CF_LOCKED;
    if (!prepare(row, col)) {
        lr->failed = true;
        return;
    }
    uchar yy[LSTR_BUF + 1];
    if ((f & 0x7F) == 0x79 && (lr->yystyle >= 0 || lotusyy(yy))) {
        // The style of M/D/YY; each cell takes its own use when entered.
        if (lr->yystyle < 0) {
            // One style serves all such cells of the file; yystyle remembers it and ssrdlotusbytes
            // drops this use at the end.
            stylerec s = lr->ws->styles[0];
            s.fmttext = yy;
            u16 idx;
            if (!ssstylealloc(lr->ws, &s, &idx)) {
                lr->failed = true;
                return;
            }
            lr->yystyle = idx;
        }
        proto.style = u16(lr->yystyle);
        proto.fmt = u16((proto.fmt & ~FMT_KIND) | (FK_CUSTOM << 4));
    }
    switch (lr->rtype) {
    case 0x0D:
        proto.fmt |= 0x3000;
        if (!enternum(r, c, s16(rd16(b + 5)), proto)) lr->failed = true;
        return;
    case 0x0E: {
        double v;
        memcpy(&v, b + 5, 8);
        proto.fmt |= 0x3000;
        if (!enternum(r, c, v, proto)) lr->failed = true;
        return;
    }
    case 0x0F: {
        size_t k = 5;
        while (k < lr->rsize && b[k]) k++;
        std::string t = external(b + 5, k - 5);
        if (t.size() > 241) t.resize(241);  // the prefix and at most 240 characters
        if (!t.empty()) {
            // The first character is Lotus's label prefix: ' left, ^ centred, " right. It is
            // removed from the text, but a backslash stays in front.
            const char p = t[0];
            if (p == '\'' || p == '\\' || p == '|') proto.fmt |= 0x1000;
            else if (p == '"') proto.fmt |= 0x3000;
            else if (p == '^') proto.fmt |= 0x2000;
            if (p != '\\') t.erase(0, 1);
        }
        if (!entertext(r, c, t, proto)) lr->failed = true;
        return;
    }
    case 0x10: {
        const u16 clen = rd16(b + 13);
        if (15u + clen > lr->rsize) {
            lr->damaged = true;
            return;
        }
        proto.fmt |= 0x3000;
        std::string text;
        wsrec *ws = lr->ws;
        // A formula that cannot be written as text is replaced by the value stored at offset 5 of
        // its record, and counted in kept.
        if (!infix_formula(b + 15, clen, r, c, &text)) {
            lr->numerr++;
            if (!formerr(r, c)) {
                lr->failed = true;
                return;
            }
            double v;
            memcpy(&v, b + 5, 8);
            lr->kept++;  // not kept as text: the cell takes the file's value, if any
            if (!enternum(r, c, v, proto)) lr->failed = true;
            return;
        }
        s16 kr = rrr, kc = ccc;
        // For the parse the cursor stands on the formula's cell. It and parsing are put back
        // before the outcome is acted on, so both ways out leave them as they were.
        rrr = r;
        ccc = c;
        www = ws;
        const u16 keep = parsing;
        parsing = 1;
        u16 n = ssparser(text.c_str());
        if (n && parse_leftover()) n = 0;
        if (n && !ssverifyformula(tokbuf, n)) n = 0;  // an error cell, never run
        parsing = keep;
        rrr = kr;
        ccc = kc;
        if (n) {
            clearcell(r, c);
            if (!enter_item(ws, r, c, tokbuf, &proto, EK_FORMULA, n)) lr->failed = true;
            return;
        }
        lr->numerr++;
        if (!formerr(r, c)) {
            lr->failed = true;
            return;
        }
        // Here the converted text is entered as a label, so the alignment set for numbers is taken
        // off and the text cut to 255 characters.
        proto.fmt &= u16(~FMT_ALIGN);
        if (text.size() > 255) text.resize(255);
        if (!entertext(r, c, text, proto)) lr->failed = true;
        return;
    }
    default: return;
    }
}

void window1() {
    wsrec *ws = lr->ws;
    const u8 *b = lr->rloc;
    if (lr->rsize < 24) {
        lr->damaged = true;
        return;
    }
    const u16 cc = rd16(b), cr = rd16(b + 2);
    if (cr < LROWS && cc < LCOLS) {
        ws->view[VIEW_CROW] = cr;
        ws->view[VIEW_CCOL] = cc;
    }
    lr->globfmt = b[4];
    // 144 a character plus 2: a width of 9 gives 1298. The clamp keeps the value within 16 bits.
    const u32 w = u32(rd16(b + 6)) * 144 + 2;
    const u16 width = u16(w > 65535 ? 65535 : w);
    // Resets each column, so widths of single columns count only when their records come later.
    for (u16 &x : lr->colw) x = width;
    if (ws->ncolsz >= 1) ws->colsz[ws->ncolsz - 1].twips = width;
    const u16 lc = rd16(b + 12), tr = rd16(b + 14);
    if (tr < LROWS && lc < LCOLS) {
        ws->view[8] = tr;
        ws->view[9] = lc;
    }
    const u16 ncols = rd16(b + 16), nrows = rd16(b + 18), fc = rd16(b + 20), fr = rd16(b + 22);
    // fc is the first column and ncols the count: 2 and 3 give columns 2 to 4. A zero count leaves
    // the fields and the flag alone.
    if (ncols && fc < LCOLS && ncols <= LCOLS) {
        ws->view[6] = fc;
        ws->view[7] = u16(fc + ncols - 1);
        ws->view[VIEW_FLAGS] &= u16(~0x0800);
    }
    if (nrows && fr < LROWS && nrows <= LROWS) {
        ws->view[4] = fr;
        ws->view[5] = u16(fr + nrows - 1);
        ws->view[VIEW_FLAGS] &= u16(~0x0004);
    }
}

// True only when the end record is reached, so a file that is cut short fails. Handlers set failed
// or damaged and return here; the test at the top of the loop acts on it before the next record is
// fetched.
bool records() {
    wsrec *ws = lr->ws;
    int g = get_record();
    if (g) return false;
    if (lr->rtype != 0 || lr->rsize != 2 || rd16(lr->rloc) < 0x0404 || rd16(lr->rloc) > 0x0406) return false;
    for (;;) {
        if (lr->failed || lr->damaged) return false;
        g = get_record();
        if (g) return false;
        const u8 *b = lr->rloc;
        const u16 n = lr->rsize;
        switch (lr->rtype) {
        case 0x0001: return true;
        case 0x0002:
            if (n >= 1) {
                // Held back until the end, since automatic calculation stays off while cells are
                // entered.
                lr->calcmode = b[0] != 0;
                lr->hadcalcmode = true;
            }
            break;
        case 0x0003:
            if (n >= 1) ws->order = (b[0] & 2) ? 2 : (b[0] & 1);
            break;
        case 0x0006: {
            if (n < 8) {
                lr->damaged = true;
                break;
            }
            const u16 c1 = rd16(b), r1 = rd16(b + 2), c2 = rd16(b + 4), r2 = rd16(b + 6);
            if (c1 >= LCOLS || c2 >= LCOLS || r1 >= LROWS || r2 >= LROWS) {
                // An empty sheet's range is {0, 0, 0xFFFF, 0}: nothing to prepare.
                if (!(c2 == 0xFFFF && r2 == 0)) lr->damaged = true;
                break;
            }
            if (!ssvcheck(ws, s16(r2))) {
                lr->failed = true;
                break;
            }
            lr->rc1 = c1;
            lr->rc2 = c2;
            lr->ranged = true;
            break;
        }
        case 0x0007: window1(); break;
        case 0x0008:
            if (n < 3) {
                lr->damaged = true;
                break;
            }
            if (rd16(b) < LCOLS) lr->colw[rd16(b)] = u16(b[2] * 144);
            break;
        case 0x000B: case 0x0047:
            if (n != (lr->rtype == 0x0B ? 24 : 25)) {
                lr->damaged = true;
                break;
            }
            if (!addname()) lr->failed = true;
            break;
        case 0x000C: case 0x000D: case 0x000E: case 0x000F: case 0x0010: {
            const u32 lost = lostbytes;  // a label or a formula's text got the placeholder
            cell();
            if (lostbytes != lost && n >= 5) countlost(rd16(b + 3), rd16(b + 1));
            break;
        }
        case 0x0024:
            if (n >= 1) ws->protect = b[0];
            break;
        case 0x002F:
            if (n >= 1 && b[0] != 1) ws->itcount = b[0];
            break;
        case 0x004B:
            // Sets failed, not damaged, so that this error is not followed by the damaged-file
            // one.
            error(TXT_LOTUS_PASSWORD);
            lr->failed = true;
            break;
        default: break;
        }
    }
}

}  // namespace

// General shows 15 significant digits here: its decimals field counts
// digits, so the file's general (and the unused kinds without decimals)
// becomes General 15.
static u16 general15(u16 code) { return (code & FMT_KIND) == 0 && (code & FMT_DECIMALS) == 0 ? u16(code | 15) : code; }

u16 lotusfmtcode(u8 f) { return general15(lotusfmtcode_raw(f)); }

bool lotusyy(lstr out) {
    uchar pic[LSTR_BUF];
    // In mscustparse m takes keyword 14, as no hour comes before it, d takes 8 and yy takes 12.
    c2pcopy("m/d/yy", pic);
    drcolor first = 0, second = 0;
    u16 isdate = 0;
    const u16 keep = issylk;
    issylk = 0;
    mscustparse(pic, out, &first, &second, &isdate);
    issylk = keep;
    return out[0] && custom_parse(out) == -1;
}

u8 lotusyybyte(clstr code) {
    uchar yy[LSTR_BUF + 1];
    return code && lotusyy(yy) && yy[0] == code[0] && memcmp(yy + 1, code + 1, yy[0]) == 0 ? 0x79 : 0;
}

// Bits 4 to 6 choose the kind; the low four bits are its decimals, or for kind 7 an index into
// special. So 0x22 gives 0x0322 and 0x79 gives 0x80. Bit 7, the lock bit, has no part in it.
u16 lotusfmtcode_raw(u8 f) {
    const u16 d = f & 0x0F;
    switch ((f >> 4) & 7) {
    case 0: return u16(0x0010 + d);
    case 1: return u16(0x0040 + d);
    case 2: return u16(0x0320 + d);
    case 3: return u16(0x0030 + d);
    case 4: return u16(0x0310 + d);
    case 5: case 6: return d;
    default: break;
    }
    static const u16 special[16] = {0x00, 0x00, 0x50, 0x60, 0x70, 0x00, 0x0800, 0xA0,
                                    0xB0, 0x80, 0x90, 0xC0, 0xD0, 0x00, 0x00, 0x00};
    return special[d];
}

u16 ssrdlotusbytes(const u8 *data, u32 len) {
    wsrec *ws = www;
    if (!ws) return 0;
    lreader r;
    r.ws = ws;
    r.data = data;
    r.len = len;
    const u16 stdw = ws->ncolsz > 0 ? ws->colsz[ws->ncolsz - 1].twips : 1480;
    for (u16 &x : r.colw) x = stdw;
    lr = &r;
    ws->autocalc = 0;
    s16 kr = rrr, kc = ccc;
    bool ok = data && len ? records() : false;
    if (!ok && !r.failed) error(TXT_LOTUSDAMAGED);
    if (ok) {
        www = ws;
        if (!ssrewidth(r.colw, LCOLS - 1, 1)) ok = false;
    }
    if (ok) {
        // prepare shrinks a row when another one begins, so the last row is left to do here.
        if (r.currow >= 0) shrinkh(ws, s16(r.currow));
        shrinkv(ws);
        ws->autocalc = r.hadcalcmode && r.calcmode ? 1 : 0;
        ws->calcpend = 1;
        ws->calcall = 1;
        ws->ordstale = 1;
        ws->pntflags |= 0x0100;
        if (r.toterr && r.numerr) {
            slkcountreport(r.numerr, r.kept);
        }
    }
    // The reader's own hold on the style goes, also after a failure; cells that use it have taken
    // theirs.
    if (r.yystyle >= 0) ssstylefree(ws, u16(r.yystyle));
    lr = nullptr;
    rrr = kr;
    ccc = kc;
    www = ws;
    return ok ? 1 : 0;
}

u16 ssrdlotus() { return ssreadwhole(ssrdlotusbytes); }
