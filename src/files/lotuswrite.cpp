// Lotus export: `www` as a WKS or WK1 file, formulas compiled into Lotus
// formula code from their byte code.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/bytecode.h"
#include "engine/cells.h"
#include "engine/extref.h"
#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "files/filenotes.h"
#include "files/lotus.h"
#include "files/sylk.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"

namespace {

// Status codes. The compiler sets FS_NOFORM for a token Lotus cannot express and FS_BOUNDS for a
// reference outside the sheet; FS_CELLFAIL comes from write_item when a value record fails.
enum { FS_NOFORM = 0x25, FS_CELLFAIL = 0x26, FS_BOUNDS = 0x28 };

// Low byte first, as are the 16-bit words throughout the file.
void put16(std::string &s, u16 v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void putf64(std::string &s, double d) {
    u8 b[8];
    wrf64(b, d);
    s.append(reinterpret_cast<char *>(b), 8);
}

// The state of one export.
struct lwriter {
    wsrec *ws;
    s16 kind;  // 0 WKS, 1 WK1
    // Takes one whole record per call, header and body together; false from it ends the export.
    lotuswriter out;
    // The last cell to write, clipped to the format, and the format's own last row: 2047 for WKS,
    // 8191 for WK1.
    s32 lastrow, lastcol, llastrow;
    u16 numerr = 0, toterr = 0;
    u32 values = 0;  // formulas written as their values
    u16 formstatus = 0;
    // Once set, it stays set: record then refuses further output, so nothing follows a failed
    // write.
    bool wfailed = false;
};
// Points at a local of sswlotus and is null outside it, so the helpers below that use it work only
// during an export.
lwriter *lw;

// Writes type, body length and body. The length is cut to 16 bits, so a body must stay under 65536
// bytes; postfixequ limits formula code for this reason.
bool record(u16 type, const std::string &body) {
    if (lw->wfailed) return false;
    std::string r;
    put16(r, type);
    put16(r, u16(body.size()));
    r += body;
    if (!lw->out(reinterpret_cast<const u8 *>(r.data()), u32(r.size()))) {
        lw->wfailed = true;
        return false;
    }
    return true;
}

// The explicit length is needed: the literal holds zero bytes, which would otherwise end the
// string after two characters.
const std::string unsetrange("\xFF\xFF\x00\x00", 4);
std::string ranges(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += unsetrange;
    return s;
}

// The width of column c in characters of 144 twips.
u16 colchars(const wsrec *ws, s32 c) {
    // Used when no entry from index 1 on reaches column c. It comes out as (14800 + 720) / 1440 =
    // 10, the width for which sswlotus writes no record.
    u16 tw = 1480;
    for (s32 i = 1; i < ws->ncolsz; i++)
        if (ws->colsz[i].last >= c) {
            // The first entry whose last column reaches c wins, so the search relies on entries
            // being in column order.
            tw = ws->colsz[i].twips;
            break;
        }
    // Twips at 10 dots per inch, rounded to the nearest dot.
    return u16((u32(tw) * 10 + 720) / 1440);
}

// ---- The formula compiler ---------------------------------------------------

struct compiler {
    const u8 *code;
    u32 len;
    s16 row, col, kind;
    s32 lastcol, lastrow;
    std::string out;
    u16 status = 0;
    bool failed = false;

    // Keeps the first status only. A status of 0 is also a failure, for broken code or an unusable
    // name, so test `failed` and not `status`.
    void fail(u16 st) {
        if (!failed) status = st;
        failed = true;
    }
    // The word of a coordinate: its value, or with bit 15 its offset
    // modulo the format's 256 columns or 8192 rows (a column word of 0x80FF
    // is the column to the left, as the peers read it too).
    bool word(s32 value, bool absolute, s32 current, s32 last, u32 size, u16 *w) {
        // The bounds test needs the real position, while a relative value is only an offset. In
        // row 5, an offset of -1 gives position 4 and is stored as 0x1FFF | 0x8000 = 0x9FFF.
        const s32 pos = absolute ? value : value + current;
        if (pos < 0 || pos > last) {
            fail(FS_BOUNDS);
            return false;
        }
        *w = absolute ? u16(value) : u16((u32(value) & (size - 1)) | 0x8000);
        return true;
    }
    bool colword(s32 value, bool absolute, u16 *w) { return word(value, absolute, col, lastcol, 256, w); }
    // Offsets wrap at 8192 for WKS too; its smaller sheet is enforced through lastrow alone.
    bool rowword(s32 value, bool absolute, u16 *w) { return word(value, absolute, row, lastrow, 8192, w); }
    // Both words are made before any byte is added, so a reference out of bounds leaves no half
    // operand in `out`. The column goes out before the row, the reverse of the parameters.
    void cellref(s32 r, s32 c, bool rabs, bool cabs) {
        u16 wc, wr;
        if (!colword(c, cabs, &wc) || !rowword(r, rabs, &wr)) return;
        out += '\x01';
        put16(out, wc);
        put16(out, wr);
    }
    // Takes rows first but writes corner by corner: c1, r1, c2, r2. Each coordinate has its own
    // bit in `abs`.
    void blockref(s32 r1, s32 r2, s32 c1, s32 c2, u16 abs) {
        u16 w[4];
        if (!colword(c1, abs & ABS_C1, &w[0]) || !rowword(r1, abs & ABS_R1, &w[1]) || !colword(c2, abs & ABS_C2, &w[2]) ||
            !rowword(r2, abs & ABS_R2, &w[3]))
            return;
        out += '\x02';
        for (u16 x : w) put16(out, x);
    }
    void number(double d) {
        // Whole numbers that fit 16 bits take three bytes, so 100 becomes 05 64 00; 0.5 or 40000
        // takes the nine-byte form. The finite test and the range keep the cast to s16 defined.
        if (std::isfinite(d) && d == std::floor(d) && d >= -32768 && d <= 32767) {
            out += '\x05';
            put16(out, u16(s16(d)));
        } else {
            out += '\0';
            putf64(out, d);
        }
    }
    // WKS lacks the function codes 0x40 to 0x4F and those above 0x62; WK1 takes them all.
    bool wksallowed(u8 op) const { return kind != 0 || !((op >= 0x40 && op <= 0x4F) || op > 0x62); }

    // Translates in one pass without a stack, since both codes are postfix and the order of
    // operands and operators carries over. Only OP_END ends it with success.
    void run() {
        u32 i = 0;
        while (i < len && !failed) {
            u16 t = code[i++];
            // An escape byte selects the second token page: escape followed by 5 is token 261. It
            // may be the last byte of damaged code, hence the length test.
            if (t == OP_ESCAPE) {
                if (i >= len) {
                    fail(0);
                    return;
                }
                t = u16(256 + code[i++]);
            }
            if (t == OP_END) {
                out += '\x03';
                return;
            }
            const tokdef *d = gettok(t);
            if (!d) {
                fail(FS_NOFORM);
                return;
            }
            const u8 cls = d->tclass;
            const u8 *p = code + i;
            const u32 head = operandhead(cls);
            // The head is tested first because operandsize is given p and may look at those bytes
            // for the full size. As i never passes len, the subtraction cannot wrap.
            if (len - i < head || len - i < operandsize(cls, p)) {
                fail(0);
                return;
            }
            // Moves past the operand before it is compiled; the cases read it through p, and those
            // that emit nothing need no skipping of their own.
            i += operandsize(cls, p);
            switch (cls) {
            case 0: case 1: case 2: case 3:
                // The operand is row, then column. In the token itself bit 1 makes the row
                // absolute and bit 0 the column.
                cellref(rds16(p), rds16(p + 2), (t & 2) != 0, (t & 1) != 0);
                break;
            case TC_BLOCK:
                blockref(rds16(p + 1), rds16(p + 3), rds16(p + 5), rds16(p + 7), p[0]);
                break;
            case TC_NAME: {
                // cvtname leaves its result in the global cvtref. A name that does not resolve, or
                // leads to another sheet, cannot be written as a plain reference.
                if (cvtname(www, rd16(p)) < 0 || cvtref.ws != www) {
                    fail(0);
                    break;
                }
                const blk b = cvtref.b;
                // A name is written as the cells it stands for, with every coordinate absolute, so
                // the result does not depend on the formula's own cell.
                if (b.r1 == b.r2 && b.c1 == b.c2) cellref(b.r1, b.c1, true, true);
                else blockref(b.r1, b.r2, b.c1, b.c2, 0x0F);
                break;
            }
            case TC_NUMBER: number(rdf64(p)); break;
            case TC_TEXT: {
                if (kind == 0) {
                    fail(FS_NOFORM);
                    break;
                }
                std::string s(reinterpret_cast<const char *>(p + 1), p[0]);
                // Lotus ends the string at a zero byte, so one inside the text would make the rest
                // of it read as formula code.
                if (s.find('\0') != std::string::npos) {
                    fail(FS_NOFORM);
                    break;
                }
                if (!s.empty()) lotusencode(reinterpret_cast<uchar *>(&s[0]), u32(s.size()));
                out += '\x06';
                out += s;
                out += '\0';
                break;
            }
            case TC_CONSTOP:
                // One token holds both a constant and an operator; Lotus needs two items. The
                // token OP_ADDK + 2 gives the number and then opcode 0x0B.
                number(rdf64(p));
                out += char(0x09 + (t - OP_ADDK));
                break;
            // These have no effect on a postfix result and give no output. An opening parenthesis
            // is dropped because opcode 04, written for the closing one, covers the pair.
            case TC_JUMP: case TC_NOTEXT: case TC_COUNT1: case TC_COUNT2: case TC_TEXT16: case TC_LPAREN:
            case TC_ARGSEP:
                break;
            case TC_PARENS: case TC_RPAREN: out += '\x04'; break;
            case TC_BINARY: case TC_UNARY:
                // Must come before the test of d->lotus: this token is dropped, not refused.
                if (t == OP_PLUS) break;
                if (!d->lotus || (t == 53 && kind == 0)) {
                    fail(FS_NOFORM);
                    break;
                }
                out += char(d->lotus);
                break;
            default:
                if ((cls >= TC_FUNC0 && cls <= TC_FUNCN) && t >= 54 && t <= 232 && d->lotus &&
                    wksallowed(d->lotus)) {
                    // The count of arguments is in the class for fixed functions and in the
                    // operand byte for TC_FUNCN.
                    u32 n = cls == TC_FUNCN ? p[0] : u32(cls - TC_FUNC0);
                    // Tokens 134 and 135 are written without a count byte, so a call with more
                    // than two arguments could not be told apart and is refused.
                    if ((t == 134 || t == 135) && n > 2) {
                        fail(FS_NOFORM);
                        break;
                    }
                    out += char(d->lotus);
                    // The count follows only where it can vary: a function taking 1 to 14
                    // arguments, called with three, gives its opcode and then 03.
                    if (d->minargs != d->maxargs && t != 134 && t != 135) out += char(n);
                } else {
                    fail(FS_NOFORM);
                }
                break;
            }
        }
        // The code ran out without OP_END. After an earlier failure the loop ends before reaching
        // this with a new status, since fail keeps the first one.
        if (!failed) fail(0);
    }
};

}  // namespace

// Returns 1 with the code in *code, or 0 with the reason in *status and *code untouched. A missing
// formula also gives 0 with status 0. Names are resolved against `www`, so it must be the sheet
// that owns the formula.
u16 postfixequ(u16 index, s16 row, s16 col, s16 kind, s32 lastcol, s32 lastrow, std::string *code,
               u16 *status) {
    wsrec *ws = www;
    *status = 0;
    if (!ws || index >= ws->nforms || !ws->forms[index]) return 0;
    const formrec *f = ws->forms[index];
    compiler c;
    c.code = f->code();
    c.len = f->len;
    c.row = row;
    c.col = col;
    c.kind = kind;
    c.lastcol = lastcol;
    c.lastrow = lastrow;
    c.run();
    // Code that its record's 16-bit length cannot hold has no Lotus form.
    if (!c.failed && c.out.size() > 0xFFFFu - 15u) c.fail(FS_NOFORM);
    if (c.failed) {
        *status = c.status;
        return 0;
    }
    *code = c.out;
    return 1;
}

// Bit 7 is the lock, the rest the format, with decimals in the low four bits where the format has
// them. A locked cell of kind 2 with 2 decimals gives 0x80 | 0x20 | 2 = 0xA2.
u8 make_format(u16 fmt, u8 flags, s16 kind) {
    u8 b = (flags & CF_LOCKED) ? 0x80 : 0;
    const u16 k = (fmt & FMT_KIND) >> 4;
    const u8 d = (k <= 5 && !(fmt & FMT_NEGDEC)) ? u8(fmt & 0x0F) : 0;
    switch (k) {
    case 0: return u8(b | 0x71);
    case 1:
        // Parentheses together with thousands get the 0x40 format, unless zeros or values are
        // hidden; other cells of this kind get 0x00 plus decimals.
        if ((fmt & FMT_PARENS) && (fmt & FMT_THOUSANDS) && !(fmt & (FMT_ZEROBLANK | FMT_HIDDEN)))
            return u8(b | 0x40 | d);
        return u8(b | d);
    case 2: return u8(b | 0x20 | d);
    case 3: return u8(b | 0x30 | d);
    case 4: return u8(b | 0x10 | d);
    case 5: return u8(b | 0x72);
    case 6: return u8(b | 0x73);
    case 7: return u8(b | 0x74);
    case 8: return u8(b | 0x79);
    case 9: return u8(b | 0x7A);
    default: break;
    }
    if (k >= 10 && k <= 13) {
        // WKS gets the same byte as kind 0 here, while WK1 has one for each of the four kinds: k =
        // 12 gives 0x7B.
        if (kind == 0) return u8(b | 0x71);
        static const u8 times[4] = {0x77, 0x78, 0x7B, 0x7C};
        return u8(b | times[k - 10]);
    }
    return u8(b | 0x71);
}

namespace {

// The five bytes that open each cell record: format, column, row.
std::string head(u8 f, s16 r, s16 c) {
    std::string s(1, char(f));
    put16(s, u16(c));
    put16(s, u16(r));
    return s;
}

// The format's name for the notes.
u16 lotusname() { return lw->kind ? TXT_WK1NAME : TXT_WKSNAME; }

// A text of at most the 238 characters a label holds, told when cut.
void labeltext(std::string &text, size_t room, s16 r, s16 c) {
    if (text.size() <= room) return;
    // Callers cut before lotusencode. They pass 238 for labels, which also carry a prefix
    // character, and 239 for formula results, which do not.
    text.resize(room);
    noteformatcell(TXT_LABELCUT, lotusname(), r, c);
}

// The number of a number or formula value: infinity has ERR for it.
void putvalue(std::string &b, double v, s16 r, s16 c) {
    // NaN fails this test as well and is written as ERR too.
    if (std::isfinite(v)) {
        putf64(b, v);
        return;
    }
    noteformatcell(TXT_INFINITE, lotusname(), r, c);
    b += std::string("\0\0\0\0\0\0\xF0\x7F", 8);
}

bool label(s16 r, s16 c, const cellrec &cell, char prefix, std::string text) {
    labeltext(text, 238, r, c);
    text.insert(text.begin(), prefix);
    if (!text.empty()) lotusencode(reinterpret_cast<uchar *>(&text[0]), u32(text.size()));
    // A label's format byte carries only the lock bit, with the other seven bits set, not the
    // cell's number format.
    std::string b = head((cell.flags & CF_LOCKED) ? 0xFF : 0x7F, r, c);
    b += text;
    b += '\0';
    return record(0x000F, b);
}

bool write_item(s16 r, s16 c, const cellrec &cell) {
    if (cell.flags & CF_CLEARED) return true;
    const u8 kind = cellkind(&cell);
    u8 f = make_format(cell.fmt, cell.flags, lw->kind);
    if (fmt_kind(cell.fmt) == FK_CUSTOM && cell.style < lw->ws->nstyles)
        if (const u8 yy = lotusyybyte(lw->ws->styles[cell.style].fmttext)) f = u8((f & 0x80) | yy);
    if (cell.flags & CF_FORMULA) {
        std::string code;
        u16 st;
        // The limits are those of the format, not of the cells in use, so a formula may refer to
        // empty cells beyond the last one written.
        if (postfixequ(cell.formula, r, c, lw->kind, 255, lw->llastrow, &code, &st)) {
            std::string b = head(f, r, c);
            if (kind == CK_NUMBER) putvalue(b, cell.v.num, r, c);
            else if (kind == CK_ERROR) b += std::string(cell.v.err == ERR_NA ? "\0\0\0\0\0\0\xF0\xFF" : "\0\0\0\0\0\0\xF0\x7F", 8);
            else b += std::string(8, '\0');
            put16(b, u16(code.size()));
            b += code;
            if (!record(0x0010, b)) return false;
            if (kind == CK_STEXT || kind == CK_LTEXT) {
                std::string t(reinterpret_cast<const char *>(celltext(&cell) + 1), celltext(&cell)[0]);
                labeltext(t, 239, r, c);
                if (!t.empty()) lotusencode(reinterpret_cast<uchar *>(&t[0]), u32(t.size()));
                std::string s = head(f, r, c) + t + std::string(1, '\0');
                return record(0x0033, s);
            }
            return true;
        }
        // No Lotus form: the cell keeps its value, without a formula.
        lw->values++;
    }
    // A kind that no branch takes, such as an empty cell with just a format, writes no record and
    // counts as success.
    bool ok = true;
    if (kind == CK_NUMBER) {
        const double v = cell.v.num;
        std::string b = head(f, r, c);
        // Infinity equals its own floor, but the range test sends it to putvalue; NaN fails the
        // first comparison and goes there too.
        if (v == std::floor(v) && v >= -32768 && v <= 32767) {
            put16(b, u16(s16(v)));
            ok = record(0x000D, b);
        } else {
            putvalue(b, v, r, c);
            ok = record(0x000E, b);
        }
    } else if (kind == CK_ERROR) {
        // NA as minus infinity, every other error as ERR (plus infinity):
        // read back here and by the peers as error values.
        std::string b = head(f, r, c);
        b += std::string(cell.v.err == ERR_NA ? "\0\0\0\0\0\0\xF0\xFF" : "\0\0\0\0\0\0\xF0\x7F", 8);
        ok = record(0x000E, b);
    } else if (kind == CK_STEXT || kind == CK_LTEXT) {
        const u16 al = cell.fmt & FMT_ALIGN;
        const char prefix = al == 0x3000 ? '"' : al == 0x2000 ? '^' : '\'';
        clstr t = celltext(&cell);
        ok = label(r, c, cell, prefix, std::string(reinterpret_cast<const char *>(t + 1), t[0]));
    }
    if (!ok) lw->formstatus = FS_CELLFAIL;
    return ok;
}

// Asks about a name the file cannot carry as it is; false to stop.
bool askname(u16 text, const uchar *name) {
    // Once toterr is set, later names raise no question and count as accepted.
    lw->numerr++;
    if (lw->toterr) return true;
    char nm[LSTR_BUF];
    p2ccopy(name, nm);
    wsrec *ws = lw->ws;
    const bool ok = slkaskabout(text, nm, &lw->toterr);
    // The question may have changed the current sheet, and cvtname and postfixequ depend on it.
    www = ws;
    return ok;
}

// 1 written, 0 a write failed, -1 the user stopped.
int writenames() {
    wsrec *ws = lw->ws;
    for (s32 i = s32(ws->nnames) - 1; i >= 0; i--) {
        namerec *nr = ws->names[i];
        if (!nr) continue;
        if (cvtname(ws, u16(i)) < 0) continue;
        // Copied because cvtref is global and a question or a later cvtname may overwrite it.
        const cvtrefrec cr = cvtref;
        clstr nm = nr->name();
        if (cr.ws != ws || cr.b.r1 < 0 || cr.b.c1 < 0 || cr.b.r2 > lw->llastrow || cr.b.c2 > lw->lastcol) {
            if (!askname(TXT_LOTUS_NAMEOUT, nm)) return -1;
            continue;
        }
        std::string n(reinterpret_cast<const char *>(nm + 1), nm[0]);
        if (n.size() > 15) {
            if (!askname(TXT_LOTUS_NAMELONG, nm)) return -1;
            n.resize(15);
        }
        if (!n.empty()) lotusencode(reinterpret_cast<uchar *>(&n[0]), u32(n.size()));
        // The field is 16 bytes with at least one zero at its end, hence the limit of 15: a name
        // of five characters gets eleven zeros.
        std::string b = n + std::string(16 - n.size(), '\0');
        put16(b, u16(cr.b.c1));
        put16(b, u16(cr.b.r1));
        put16(b, u16(cr.b.c2));
        put16(b, u16(cr.b.r2));
        // WK1 adds a byte that tells a block (1) from a single cell (0).
        if (lw->kind == 1) b += char(cr.b.r1 != cr.b.r2 || cr.b.c1 != cr.b.c2 ? 1 : 0);
        if (!record(lw->kind == 1 ? 0x0047 : 0x000B, b)) return 0;
    }
    return 1;
}

std::string bytes1(u8 v) { return std::string(1, char(v)); }

}  // namespace

// Returns 1 when the whole file was written. Each step runs only while `ok` holds, so the first
// failure or a stop by the user skips the remaining records but still reaches the cleanup at the
// end.
u16 sswlotus(s16 kind, lotuswriter writer) {
    wsrec *ws = www;
    if (!ws || !writer) return 0;
    lwriter w;
    w.ws = ws;
    w.kind = kind ? 1 : 0;
    w.out = writer;
    w.llastrow = w.kind ? 8191 : 2047;
    lw = &w;
    bool ok = true, stopped = false;
    // Must run before row_max and col_max are read. An empty sheet skips them and is written with
    // the range A1.
    getmax(1);
    w.lastrow = ws->lastrow < 0 ? 0 : row_max;
    w.lastcol = ws->lastrow < 0 ? 0 : col_max;
    const bool cut = w.lastcol > 255 || w.lastrow > w.llastrow;
    if (cut) {
        if (!slksizeask(w.kind ? TXT_WK1NAME : TXT_WKSNAME, MSG_LOTUSTITLE, w.llastrow + 1, 256)) {
            stopped = true;
            ok = false;
        }
        www = ws;
        if (w.lastcol > 255) w.lastcol = 255;
        if (w.lastrow > w.llastrow) w.lastrow = w.llastrow;
    }
    std::string b;
    if (ok) {
        b.clear();
        put16(b, w.kind ? 0x0406 : 0x0404);
        ok = record(0x0000, b);
    }
    if (ok) {
        b.clear();
        put16(b, 0);
        put16(b, 0);
        put16(b, u16(w.lastcol));
        put16(b, u16(w.lastrow));
        ok = record(0x0006, b);
    }
    // For WK1, lists each column in use with its first and last filled row. A column B filled only
    // in rows 3 and 7 gives 1, 2, 6; columns without cells are left out.
    if (ok && w.kind) {
        b.clear();
        for (s32 c = 0; c <= w.lastcol; c++) {
            s32 first = -1, last = -1;
            for (s32 r = 0; r <= w.lastrow && r <= ws->lastrow; r++) {
                rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
                if (!rp || c < rp->c1 || c > rp->c2) continue;
                const cellrec *cell = rp->cell(s16(c));
                if (!cell->flags || (cell->flags & CF_CLEARED)) continue;
                if (first < 0) first = r;
                last = r;
            }
            if (first < 0) continue;
            put16(b, u16(c));
            put16(b, u16(first));
            put16(b, u16(last));
        }
        ok = record(0x0096, b);
    }
    if (ok) {
        const bool test = ws->testblk.r1 >= 0;
        // A count outside 1 to 255 does not fit the byte and becomes 1, as it does when testblk is
        // set.
        ok = record(0x002F, bytes1(!test && ws->itcount >= 1 && ws->itcount <= 255 ? u8(ws->itcount) : 1)) &&
             record(0x0002, bytes1(ws->autocalc ? 0xFF : 0)) &&
             record(0x0003, bytes1(ws->order == 2 ? 0xFF : u8(ws->order & 1))) && record(0x0004, bytes1(0)) &&
             record(0x0005, bytes1(0));
    }
    if (ok) {
        b.assign(w.kind ? 32 : 31, '\0');
        auto set16 = [&](size_t at, u16 v) {
            b[at] = char(v & 0xFF);
            b[at + 1] = char(v >> 8);
        };
        // The cursor's column goes before its row, and a negative position is written as 0.
        set16(0, u16(ccc < 0 ? 0 : ccc));
        set16(2, u16(rrr < 0 ? 0 : rrr));
        b[4] = char(0x71);
        // The default column width, which lets the loop over columns below skip those of width 10.
        set16(6, 10);
        set16(12, ws->view[9]);
        set16(14, ws->view[8]);
        set16(20, ws->view[6]);
        set16(22, ws->view[4]);
        set16(24, 4);
        set16(26, 4);
        set16(28, 72);
        ok = record(0x0007, b);
    }
    if (ok && w.kind) ok = record(0x0064, std::string(32, '\0'));
    for (s32 c = 0; ok && c <= w.lastcol; c++) {
        const u16 ch = colchars(ws, c);
        if (ch == 10) continue;
        b.clear();
        put16(b, u16(c));
        b += char(ch > 255 ? 255 : ch);
        ok = record(0x0008, b);
    }
    if (ok) {
        // A stop by the user and a failed write both end the export, but only the failure is
        // reported as an error.
        const int nr = writenames();
        if (nr < 0) stopped = true;
        ok = nr > 0;
    }
    if (ok) {
        ok = record(0x0018, bytes1(0) + ranges(6)) && record(0x0019, ranges(6) + bytes1(0)) &&
             record(0x001A, ranges(2)) && record(0x0030, bytes1(0)) && record(0x001C, ranges(2)) &&
             record(0x001B, ranges(2)) && record(0x001D, ranges(2) + bytes1(0)) &&
             record(0x0023, ranges(2) + bytes1(0)) && record(0x0020, ranges(4)) &&
             record(0x0024, bytes1(ws->protect ? 1 : 0)) && record(0x0025, std::string(242, '\0')) &&
             record(0x0026, std::string(242, '\0')) && record(0x0027, std::string(40, '\0'));
    }
    if (ok) {
        b.clear();
        for (u16 v : {4, 76, 66, 2, 2}) put16(b, v);
        ok = record(0x0028, b) && record(0x0029, bytes1(0x27)) && record(0x002A, ranges(4));
    }
    if (ok) {
        b = ranges(26);
        // The 26 ranges fill bytes 0 to 103; resize adds zeros up to 437, and the offsets set
        // below lie in that part.
        b.resize(437, '\0');
        b[104] = 4;
        for (int i = 107; i <= 112; i++) b[size_t(i)] = 3;
        b[433] = char(0x71);
        b[434] = char(0x71);
        b[435] = 1;
        ok = record(0x002D, b);
    }
    for (s32 r = 0; ok && r <= w.lastrow && r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
        if (!rp) continue;
        for (s32 c = rp->c1; c <= rp->c2 && c <= w.lastcol && ok; c++) {
            // A copy, since write_item may lead to questions whose commands move or free the row's
            // cells.
            const cellrec cell = *rp->cell(s16(c));
            if (!cell.flags) continue;
            ok = write_item(s16(r), s16(c), cell);
            rp = ws->rowtab[r];  // a question may have run commands
            if (!rp) break;
        }
    }
    if (ok && w.formstatus == FS_CELLFAIL) ok = false;
    if (ok) ok = record(0x0001, std::string());
    // The notes on cut size and lost formulas come only after the end record is written, so a
    // failed export does not give them.
    if (ok && cut) slksizecut(w.kind ? TXT_WK1NAME : TXT_WKSNAME, w.llastrow + 1, 256);
    if (ok && w.values) {
        char fmtname[LSTR_BUF];
        cbufmess(lotusname(), fmtname);
        notefile(TXT_FMLVALUESOUT, s32(w.values), fmtname);
    }
    // `w` goes out of scope on return, so the global pointer to it must not survive.
    lw = nullptr;
    www = ws;
    if (!ok && !stopped) error(TXT_EXPORTFAIL);
    return ok ? 1 : 0;
}
