// SYLK export: the current worksheet as SYLK records, with its picture
// and font tables.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/eval.h"
#include "engine/extref.h"
#include "engine/region.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "engine/valstack.h"
#include "engine/errforms.h"
#include "files/foreignfmt.h"
#include "files/r1c1.h"
#include "files/filenotes.h"
#include "files/sylk.h"
#include "files/textfile.h"
#include "lib/xlate.h"
#include "files/open.h"
#include "files/savekeeps.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/command.h"

// Classifiers of a custom format for the F records (declared for tests).
char fmtstdfit(clstr text);
u16 fndcustprec(clstr text);
const uchar *rgbtocolor(drcolor c, u16 *index);
// The picture text of a parsed custom format with the style's colours.
std::string makecustfmt(clstr code, drcolor textcolour, drcolor negcolour);

// The fourteen built-in pictures, numbered by format kind. They go straight into P records, where
// a single ";" starts a new field, so the section break in case 2 is already doubled. With "$"
// before and nothing after the value, case 2 gives $0.00;;\-$0.00.
std::string slkstdpicture(int kind) {
    const std::string before = std::string(reinterpret_cast<const char *>(valstrbefore + 1), valstrbefore[0]);
    const std::string after = std::string(reinterpret_cast<const char *>(valstrafter + 1), valstrafter[0]);
    switch (kind) {
    case 0: return "General";
    case 1: return "0.00";
    case 2: return before + "0.00" + after + ";;\\-" + before + "0.00" + after;
    case 3: return "0.00%";
    case 4: return "0.00E+00";
    case 5: return "d\\-mmm\\-yy";
    case 6: return "d\\-mmm";
    case 7: return "mmm\\-yy";
    case 8: return "mm\\-dd\\-yy";
    case 9: return "mm\\-dd";
    case 10: return "hh\\:mm\\:ss\\ AM/PM";
    case 11: return "hh\\:mm\\ AM/PM";
    case 12: return "hh\\:mm\\:ss";
    case 13: return "hh\\:mm";
    default: return "";
    }
}

// 1 where Gnumeric reads the escape of the internal character 128-255 as
// the same letter (the accented letters and a few more); the others read
// back here only.
const u8 slkpeerreads[128] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,

};

namespace {

// The variables below are the state of one export. sswsylk sets them before the first record, and
// the helpers here share them, so two exports cannot run at the same time.
slkwriter wrtfct;
// Once set it stays set until the next export starts: slkwrtfct then refuses further records
// without calling the writer.
bool wfailed;
// For each style of the sheet, the number of its P record among the pictures and among the fonts,
// counted from 0. Both are filled before the cells are written, because the F records refer to
// them, and are emptied at the end of the export.
std::vector<u16> custidx, fontidx;
// numerr counts the formulas that had no R1C1 form and went out as values; sswsylk reports it
// after a successful export.
u16 numerr, toterr;
s32 prevr, prevc;  // 1-based position of the previous F record
s32 prevcrow;      // 1-based row of the previous C record
bool slkutf8;      // letters in UTF-8, not as escapes

// Writes a record, every byte of 128 or more as ESC and its table text.
bool slkwrtfct(const std::string &rec) {
    if (wfailed) return false;
    const u8 *p = reinterpret_cast<const u8 *>(rec.data());
    size_t n = rec.size(), start = 0;
    // The loop goes one step past the last byte so that the final run of plain characters is
    // written by the same code as the others. For "ab", one byte of 128 or more, then "c", the
    // writer gets "ab", the encoded byte and "c".
    for (size_t i = 0; i <= n; i++) {
        if (i < n && p[i] < 128) continue;
        if (i > start && !wrtfct(p + start, u32(i - start))) {
            wfailed = true;
            return false;
        }
        if (i < n && slkutf8) {
            std::string u;
            wc2utf8(u, p[i]);
            if (!wrtfct(reinterpret_cast<const u8 *>(u.data()), u32(u.size()))) {
                wfailed = true;
                return false;
            }
        } else if (i < n) {
            // Room for ESC and a table text of up to three characters. A longer entry in
            // slkextchrmap would overrun the array. The length is passed on, so no closing NUL is
            // needed.
            u8 esc[4] = {27, 0, 0, 0};
            const char *t = slkextchrmap[p[i] - 128];
            size_t k = strlen(t);
            memcpy(esc + 1, t, k);
            if (!wrtfct(esc, u32(1 + k))) {
                wfailed = true;
                return false;
            }
        }
        start = i + 1;
    }
    return true;
}
// Ends the record with its newline, so the text passed in must not contain a line break of its
// own.
bool record(const std::string &r) { return slkwrtfct(r + "\n"); }

// Turns a length-prefixed string into a std::string; a null pointer becomes the empty string.
std::string lstrtext(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }

// Each ";" doubled.
std::string semis(const std::string &s) {
    // A lone ";" would end the field in the middle of a text, so "a;b" has to go out as "a;;b".
    std::string o;
    o.reserve(s.size() + 4);
    for (char c : s) {
        o += c;
        if (c == ';') o += ';';
    }
    return o;
}

// As many digits as reading the number back needs.
std::string number(double v) {
    uchar buf[LSTR_BUF];
    numtext(buf, &v);
    return lstrtext(buf);
}

// These must be the first P records of the file: their positions 0 to 13 are the format kinds
// themselves, which is why wswrite_item can write a kind as the picture number.
bool writestdfmts() {
    for (int k = 0; k < 14; k++)
        if (!record("P;P" + slkstdpicture(k))) return false;
    return true;
}

// Writes the standard pictures, then one P record for each distinct custom format, and notes its
// number in custidx. Styles without a custom format keep 0, the General picture. If styles 1 and 2
// share a format and style 3 has another, they get 14, 14 and 15.
bool initcustfmt() {
    wsrec *ws = www;
    if (!writestdfmts()) return false;
    custidx.assign(ws->nstyles, 0);
    u16 next = 14;
    for (u32 s = 0; s < ws->nstyles; s++) {
        const stylerec &st = ws->styles[s];
        if (!st.fmttext) continue;
        bool found = false;
        // Looks back for an equal earlier style, whose number is already settled. The colours take
        // part because makecustfmt writes them into the picture. The signed index lets the loop
        // end at once for style 0.
        for (s32 t = s32(s) - 1; t >= 0 && !found; t--) {
            const stylerec &o = ws->styles[t];
            if (o.fmttext && o.textcolour == st.textcolour && o.negcolour == st.negcolour &&
                ustrcmp(o.fmttext, st.fmttext) == 0) {
                custidx[s] = custidx[size_t(t)];
                found = true;
            }
        }
        if (found) continue;
        if (!record("P;P" + makecustfmt(st.fmttext, st.textcolour, st.negcolour))) return false;
        custidx[s] = next++;
    }
    return true;
}

// Writes four fixed fonts, numbers 0 to 3, then one record for each distinct font among the
// styles, from 4 on. Unlike the custom formats, no style is left out, so each entry of fontidx is
// set when this succeeds.
bool initfontfmt() {
    wsrec *ws = www;
    for (const char *f : {"P;FGeneva;M200", "P;FGeneva;M200;SB", "P;FGeneva;M200;SI", "P;FGeneva;M200;SBI"})
        if (!record(f)) return false;
    fontidx.assign(ws->nstyles, 0);
    u16 next = 4;
    for (u32 s = 0; s < ws->nstyles; s++) {
        const stylerec &st = ws->styles[s];
        bool found = false;
        for (s32 t = s32(s) - 1; t >= 0 && !found; t--) {
            const stylerec &o = ws->styles[t];
            // The four properties compared are the ones the record is made from, so two styles
            // share a number just when their records would say the same. A missing font name
            // counts as an empty one.
            if (o.points == st.points && o.fstyle == st.fstyle && o.textcolour == st.textcolour &&
                ustrcmp(o.fontname ? o.fontname : reinterpret_cast<const uchar *>(""),
                        st.fontname ? st.fontname : reinterpret_cast<const uchar *>("")) == 0) {
                fontidx[s] = fontidx[size_t(t)];
                found = true;
            }
        }
        if (found) continue;
        // The size goes out in twentieths of a point: 10 points give M200.
        std::string r = "P;E" + semis(lstrtext(st.fontname)) + ";M" + std::to_string(int(st.points) * 20);
        if (st.fstyle & 31) {
            r += ";S";
            if (st.fstyle & FONT_BOLD) r += "B";
            if (st.fstyle & FONT_ITALIC) r += "I";
            if (st.fstyle & FONT_UNDERLINE) r += "U";
            if (st.fstyle & FONT_OUTLINE) r += "O";
            if (st.fstyle & FONT_SHADOW) r += "H";
        }
        u16 row;
        rgbtocolor(st.textcolour, &row);
        // The file wants the colour's number from the table, not its row, so the row found by
        // rgbtocolor is looked up once more.
        r += ";L" + std::to_string(slkcolortbl[row].number);
        if (!record(r)) return false;
        fontidx[s] = next++;
    }
    return true;
}

// One cell: its F record and, where there is something to say, its C
// record. False stops the export.
bool wswrite_item(wsrec *ws, s16 row, s16 col, const cellrec &cell) {
    const u8 kind = cellkind(&cell);
    if (kind == CK_EMPTY || (cell.flags & CF_CLEARED)) return true;
    // A style number outside the table leaves st null. The cell is then still written, with the
    // General picture if its format is custom, and without bold or italic.
    const stylerec *st = cell.style < ws->nstyles ? &ws->styles[cell.style] : nullptr;
    const u16 fk = fmt_kind(cell.fmt);
    std::string f = "F;P";
    // A custom format takes the number given by initcustfmt, a kind up to 13 is its own picture
    // number, and a kind beyond that falls back to 0.
    f += std::to_string(fk == FK_CUSTOM && st ? custidx[cell.style] : (fk <= 13 ? fk : 0));
    f += ";F";
    char letter = 0;
    std::string decs;
    if (fk == FK_CUSTOM && st && st->fmttext) {
        // The stored format is a coded string. The two classifiers work on its readable text, so
        // it is unparsed first.
        uchar t[LSTR_BUF + 1];
        custom_unparse(st->fmttext, t);
        letter = fmtstdfit(t);
        decs = std::to_string(fndcustprec(t));
    } else {
        // The remaining kinds up to 13 have no letter of their own here and go out as G, while
        // their picture number still tells them apart. A kind above 13 gets no letter.
        switch (fk) {
        case FK_GENERAL: letter = 'G'; break;
        case FK_FIXED: letter = 'F'; break;
        case FK_CURRENCY: letter = '$'; break;
        case FK_PERCENT: letter = '%'; break;
        case FK_SCIENTIFIC: letter = 'E'; break;
        default: letter = fk <= 13 ? 'G' : 0; break;
        }
        decs = (cell.fmt & FMT_NEGDEC ? "-" : "") + std::to_string(fmt_decimals(cell.fmt));
    }
    if (letter) f += letter;
    f += decs;
    static const char align[4] = {'G', 'L', 'C', 'R'};
    // The alignment bits, shifted down by 12, pick the letter: 0 is G, 1 L, 2 C and 3 R.
    f += align[(cell.fmt & FMT_ALIGN) >> 12];
    f += ";S";
    if (st && (st->fstyle & FONT_BOLD)) f += "D";
    if (st && (st->fstyle & FONT_ITALIC)) f += "I";
    if (cell.marks & CM_TOP) f += "T";
    if (cell.marks & CM_BOTTOM) f += "B";
    if (cell.marks & CM_LEFT) f += "L";
    if (cell.marks & CM_RIGHT) f += "R";
    // Fonts are counted from 1 here, though fontidx and the picture numbers count from 0: the
    // first style's own font, number 4, is written as M5. A style past the end of fontidx gets M1.
    f += "M" + std::to_string((cell.style < fontidx.size() ? fontidx[cell.style] : 0) + 1);
    // Row and column are written just when they differ from those of the previous F record. For
    // the first cell the comparison is with the corner given in the B record.
    if (row + 1 != prevr) {
        f += ";Y" + std::to_string(row + 1);
        prevr = row + 1;
    }
    if (col + 1 != prevc) {
        f += ";X" + std::to_string(col + 1);
        prevc = col + 1;
    }
    if (!record(f)) return false;

    // Every C record names its column, and the first of a row its row:
    // readers that take the position from C records alone need them.
    std::string c = "C";
    if (row + 1 != prevcrow) c += ";Y" + std::to_string(row + 1);
    c += ";X" + std::to_string(col + 1);
    // Set as soon as the record says more than its position; otherwise no C record is written.
    bool some = false;
    switch (kind) {
    case CK_STEXT:
    case CK_LTEXT: {
        // Bytes that would end the line or the file, or start an escape,
        // go out as blanks.
        uchar t[LSTR_BUF + 1];
        // The text is copied because sstabsafe changes it in place, and the sheet must keep its
        // own. A true result means something was replaced, which is noted for this cell.
        ustrcpy(t, celltext(&cell));
        if (sstabsafe(t, false)) noteformatcell(TXT_CTLCHARS, TXT_SYLKNAME, row, col);
        c += ";K\"" + semis(lstrtext(t)) + "\"";
        some = true;
        break;
    }
    case CK_NUMBER:
        if (!std::isfinite(cell.v.num)) {
            noteformatcell(TXT_INFINITE, TXT_SYLKNAME, row, col);
            c += ";K#NUM!";  // SYLK's error value
        } else {
            c += ";K" + number(cell.v.num);
        }
        some = true;
        break;
    case CK_ERROR:
        c += std::string(";K") + errortext(cell.v.err);  // the peers' form, read back as the error
        some = true;
        break;
    default:
        break;
    }
    if (cell.flags & CF_FORMULA) {
        // The formula is unparsed with this cell as the current one, so that relative references
        // are taken from it. The previous position is put back afterwards, whether or not a text
        // came out.
        s16 kr = rrr, kc = ccc;
        rrr = row;
        ccc = col;
        std::string text;
        // The formula number, its table slot, the conversion and the resulting text must all hold
        // up; if one fails, the formula is counted in numerr.
        bool have = cell.formula < ws->nforms && ws->forms[cell.formula] &&
                    wrsunparsecode(ws, ws->forms[cell.formula]->code(), ws->forms[cell.formula]->len, text) &&
                    !text.empty();
        if (have) {
            c += ";E" + semis(text);
        } else {
            // No R1C1 form: the cell keeps its value, without a formula.
            numerr++;
        }
        rrr = kr;
        ccc = kc;
        some = true;
    }
    if (cell.flags & CF_LOCKED) {
        c += ";P";
        some = true;
    }
    if (cell.fmt & FMT_HIDDEN) {
        c += ";H";
        some = true;
    }
    // Returning here leaves prevcrow alone, so the next C record of the row still names the row.
    if (!some) return true;
    prevcrow = row + 1;
    return record(c);
}

// Indexes count from 0 inside the program and from 1 in the file: row index 4 becomes R5.
std::string rcpart(char l, s32 v) { return std::string(1, l) + std::to_string(v + 1); }

// Writes the names that stand for a cell or block on this sheet, going down from the last one;
// other names are passed over without a note. The signed index ends the loop at once when there
// are no names.
bool writenames(wsrec *ws) {
    for (s32 i = s32(ws->nnames) - 1; i >= 0; i--) {
        namerec *nr = ws->names[i];
        if (!nr) continue;
        // cvtname leaves its result in the shared cvtref, so the block is copied before anything
        // else can overwrite it.
        if (cvtname(ws, u16(i)) < 0 || cvtref.ws != ws) continue;
        const blk b = cvtref.b;
        if (b.r1 < 0 || b.c1 < 0) continue;
        // A block over all rows is written with columns alone, and one over all columns with rows
        // alone. B2:C5 gives R2C2:R5C3, the whole third row R3:R3 and the whole second column
        // C2:C2. The whole sheet takes the column form, because at least one part has to be
        // written.
        const bool allrows = b.r1 == 0 && b.r2 == LASTRC, allcols = b.c1 == 0 && b.c2 == LASTRC;
        std::string r;
        bool rowpart = false, colpart = false;
        if (!allrows) {
            r += rcpart('R', b.r1);
            rowpart = true;
        }
        if (!allcols || !rowpart) {
            r += rcpart('C', b.c1);
            colpart = true;
        }
        if (b.r1 != b.r2 || b.c1 != b.c2) {
            r += ":";
            if (!colpart || !allrows) r += rcpart('R', b.r2);
            if (!rowpart || !allcols) r += rcpart('C', b.c2);
        }
        std::string name = lstrtext(nr->name());
        // Blanks in a name go out as underscores, so the name in the file can differ from the one
        // in the sheet.
        for (char &ch : name)
            if (ch == ' ') ch = '_';
        if (!record("NN;N" + semis(name) + ";E" + r)) return false;
    }
    return true;
}

}  // namespace

// When this is not 0 no question is put to the user: slkaskabout answers 1 by itself, and
// slksizeask notes the refusal and returns false unless the save has already asked.
u16 slkbatch = 0;

bool slkaskformula(u16 text, s16 r, s16 c, u16 *toterr) {
    uchar cell[CELLNAME_BUF + 8];
    ssmakecell(cell, r, c, 0, RS_A1);
    char name[LSTR_BUF];
    p2ccopy(cell, name);
    return slkaskabout(text, name, toterr);
}

// Puts the question by running a script command and reads the answer from popval. False means
// stop; otherwise toterr receives the answer less one, so an answer of 3 gives 2, held to 65535.
bool slkaskabout(u16 text, const char *name, u16 *toterr) {
    if (slkbatch) {
        *toterr = 1;
        return true;
    }
    char q[LSTR_BUF], quoted[2 * LSTR_BUF], line[3 * LSTR_BUF];
    VX_sprintf(q, cgetmess(s16(text)), name);
    size_t k = 0;
    // The question becomes a quoted string inside the command, so each quote in it is doubled. The
    // loop stops while there is still room for a doubled quote and the closing NUL, cutting a
    // question that is too long.
    for (const char *s = q; *s && k + 2 < sizeof quoted; s++) {
        if (*s == '"') quoted[k++] = '"';
        quoted[k++] = *s;
    }
    quoted[k] = 0;
    VX_sprintf(line, cgetmess(TXT_FMLQUESTION), quoted);
    // The command may change the current sheet and position. They are put back before the answer
    // is looked at, so both the true and the false return leave them as they were.
    wsrec *keep = www;
    s16 kr = rrr, kc = ccc;
    zblkguard zg;
    u16 ok = sscommand(line);
    www = keep;
    rrr = kr;
    ccc = kc;
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // numbers.
    if (!ok || popval.type != VT_NUMBER || !(popval.v.num > 0)) return false;
    double a = std::floor(popval.v.num + 0.5);
    *toterr = a - 1 > 65535 ? 65535 : u16(a - 1);
    return true;
}

// Asks whether to go on although the sheet is larger than the format holds. True means go on with
// the cut sheet; the caller does the cutting itself.
bool slksizeask(u16 nametext, s16 title, s32 rows, s32 cols) {
    if (saveasked) return true;  // the save's question named the cells
    char q[LSTR_BUF];
    char fmtname[LSTR_BUF];
    cbufmess(nametext, fmtname);
    if (slkbatch) {
        notefile(TXT_SIZEREFUSED, fmtname, rows, cols);
        return false;
    }
    VX_sprintf(q, cgetmess(TXT_SIZEASK), fmtname);
    uchar t0[LSTR_BUF], t1[LSTR_BUF], t2[LSTR_BUF];
    c2pcopy(q, t0);
    bufmess(TXT_SIZEGO, t1);
    bufmess(TXT_SIZESTOP, t2);
    const uchar *strings[3] = {t0, t1, t2};
    return dgmessage(strings, 3, 1, 2, getmessage(title)) == 1;
}

void slksizecut(u16 nametext, s32 rows, s32 cols) {
    char fmtname[LSTR_BUF];
    cbufmess(nametext, fmtname);
    notefile(TXT_SIZECUT, fmtname, rows, cols);
}

void slkcountreport(u16 numerr, u16 kept) {
    // kept is limited to numerr before subtracting, because the unsigned difference would wrap.
    // With 5 formulas and 2 kept as values, 3 are reported as text; with 2 and 7 the result is 0.
    const u16 astext = u16(numerr - (kept < numerr ? kept : numerr));
    char msg[2 * LSTR_BUF] = "", part[LSTR_BUF];
    if (astext) {
        VX_sprintf(part, cgetmess(astext == 1 ? TXT_FMLCOUNT1 : TXT_FMLCOUNT), s16(astext > 32767 ? 32767 : astext));
        VX_sprintf(msg, "%s", part);
    }
    if (kept) {
        VX_sprintf(part, cgetmess(kept == 1 ? TXT_FMLVALUES1 : TXT_FMLVALUES), s16(kept > 32767 ? 32767 : kept));
        // The joined message is built in a second buffer, since msg is itself one of the texts
        // being printed.
        char both[2 * LSTR_BUF];
        VX_sprintf(both, msg[0] ? "%s. %s" : "%s%s", msg, part);
        VX_sprintf(msg, "%s", both);
    }
    if (!msg[0]) return;
    // Each open or save counts once: a count left from an earlier one goes.
    std::erase_if(filenotes, [](const filenote &f) { return f.code == TXT_FMLCOUNT; });
    notetext(TXT_FMLCOUNT, msg);
}

// Reduces a colour to one of eight by rounding each channel to off or on at 128. Red is the low
// byte and counts 4, green 2, blue 1: the value 0x0000FF is pure red and gives row 4. Both the row
// and the colour's name are handed back.
const uchar *rgbtocolor(drcolor c, u16 *index) {
    const u8 r = u8(c & 0xFF), g = u8((c >> 8) & 0xFF), b = u8((c >> 16) & 0xFF);
    static const u16 rows[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    u16 k = u16((r >= 128 ? 4 : 0) + (g >= 128 ? 2 : 0) + (b >= 128 ? 1 : 0));
    *index = rows[k];
    return slkcolortbl[k].name;
}

// Walks the coded format twice: first to learn whether it has a text placeholder, then to build
// the picture section by section. The section breaks come out already doubled for the P record, so
// the caller must not pass the result through semis.
std::string makecustfmt(clstr code, drcolor textcolour, drcolor negcolour) {
    load_custom();
    const u16 n = code ? code[0] : 0;
    const uchar *p = code ? code + 1 : nullptr;
    bool hastext = false;
    for (u16 i = 0; i < n; i++) {
        const uchar k = p[i];
        // The byte after a literal or fill code is plain data and may happen to equal a format
        // code, so it is stepped over, as is quoted text.
        if (k == CF_LITERAL || k == CF_FILL) i++;
        else if (k == CF_QUOTE) {
            while (i + 1 < n && p[i + 1] != '"') i++;
            i++;
        } else if (k == CF_TEXT) hastext = true;
    }
    // The colour tag of a section, or nothing. The first section takes the text colour and the
    // second the negative colour, later ones none. Equal colours need no tag, and row 0, where no
    // channel reaches 128, is left unmarked.
    auto tag = [&](int section) -> std::string {
        if (section > 1 || textcolour == negcolour) return "";
        drcolor c = section == 0 ? textcolour : negcolour;
        u16 row;
        const uchar *name = rgbtocolor(c, &row);
        if (row == 0) return "";
        return "[" + lstrtext(name) + "]";
    };
    // Gives an empty text when the keyword table is not loaded or has no entry, so an unknown code
    // drops out of the picture.
    auto kw = [](int k) -> std::string { return custis_loaded && t_table[k] ? t_table[k] : ""; };
    std::string out, sec;
    int section = 0;
    bool fill = false;
    for (u16 i = 0; i < n; i++) {
        const uchar k = p[i];
        switch (k) {
        case CF_LITERAL:
            sec += '\\';
            if (i + 1 < n) sec += char(p[++i]);
            break;
        case CF_SEC: sec += "s"; break;
        case CF_SEC2: sec += "ss"; break;
        case CF_MIN: case CF_MONTH: sec += "m"; break;
        case CF_MIN2: case CF_MONTH2: sec += "mm"; break;
        case CF_HOUR12: case CF_HOUR: sec += "h"; break;
        case CF_HOUR12_2: case CF_HOUR2: sec += "hh"; break;
        case CF_DAY: sec += "d"; break;
        case CF_DAY2: sec += "dd"; break;
        case CF_WEEKDAY3: sec += "ddd"; break;
        case CF_WEEKDAY: sec += "dddd"; break;
        case CF_YEAR2: sec += "yy"; break;
        case CF_YEAR4: sec += "yyyy"; break;
        case CF_MONTHNAME3: sec += "mmm"; break;
        case CF_MONTHNAME: sec += "mmmm"; break;
        case CF_AMPM: sec += "a/p"; break;
        case CF_AMPM_B: sec += "am/pm"; break;
        case CF_AMPM_X: sec += "A/P"; break;
        case CF_AMPM_XB: sec += "AM/PM"; break;
        case CF_QUOTE:
            sec += '"';
            while (i + 1 < n && p[i + 1] != '"') sec += char(p[++i]);
            // Steps over the closing quote if there is one. The quote is written in either case,
            // so a text that runs to the end of the format is still closed.
            if (i + 1 < n) i++;
            sec += '"';
            break;
        case CF_SECTION:
            // The tag is put in front once the section is complete, and the fill flag starts
            // afresh for the next section.
            out += tag(section) + sec + ";;";
            sec.clear();
            section++;
            fill = false;
            break;
        case CF_POINT: sec += "."; break;
        case CF_GROUP: sec += ","; break;
        case CF_FILL:
            // One fill per section is kept as a real "*". A further one becomes an escaped
            // asterisk, and the trailing backslash escapes the fill character that follows.
            sec += fill ? "\\*\\" : "*";
            fill = true;
            if (i + 1 < n) sec += char(p[++i]);
            break;
        default:
            // These keywords stand for fixed text. A backslash before each character keeps letters
            // such as d or m from being read back as date codes.
            if (k >= CF_KEYTEXT && k <= CF_KEYTEXT_LAST) {
                for (char ch : kw(k)) {
                    sec += '\\';
                    sec += ch;
                }
            } else {
                sec += kw(k);
            }
            break;
        }
    }
    // The last section has no separator after it and is added here. When the format has a text
    // placeholder, this section goes without a colour tag.
    out += (hastext ? std::string() : tag(section)) + sec;
    return out;
}

namespace {

// At a quote, "*" or "\\" of a custom format's text: moves i past the
// quoted text or the escaped character; false elsewhere.
bool skipliteral(const uchar *p, u16 n, u16 &i) {
    // Leaves i on the last character skipped, so that the caller's own i++ moves on to the next
    // one. Without a closing quote i reaches n and the caller's loop ends.
    if (p[i] == '"') {
        while (i + 1 < n && p[i + 1] != '"') i++;
        i++;
        return true;
    }
    if (p[i] == '*' || p[i] == '\\') {
        i++;
        return true;
    }
    return false;
}

}  // namespace

// Returns the letter of the first mark found outside quoted and escaped characters, or F when
// there is none. "$0.00%" gives $, because the dollar sign comes first, while a percent sign
// inside quotes does not count.
char fmtstdfit(clstr text) {
    const u16 n = text[0];
    const uchar *p = text + 1;
    for (u16 i = 0; i < n; i++) {
        const uchar c = p[i];
        if (skipliteral(p, n, i)) continue;
        // cistrcmp takes length-prefixed strings, so the next seven characters are copied into
        // one. The length test keeps the copy within the text.
        if (n - i >= 7) {
            uchar g[8];
            g[0] = 7;
            memcpy(g + 1, p + i, 7);
            if (cistrcmp(g, reinterpret_cast<const uchar *>("\x07GENERAL")) == 0) return 'G';
        }
        if (c == '$') return '$';
        if (c == '%') return '%';
        // The sign is required, so that an e standing for something else is not taken for an
        // exponent.
        if ((c == 'E' || c == 'e') && i + 1 < n && (p[i + 1] == '+' || p[i + 1] == '-')) return 'E';
    }
    return 'F';
}

// Counts the digit places after the decimal separator in the first section, ahead of an exponent.
// "0.000E+00" gives 3, and "0." gives 0 where the separator is a point. With no separator the
// answer is 2, and more than 15 places count as 15.
u16 fndcustprec(clstr text) {
    const u16 n = text[0];
    const uchar *p = text + 1;
    // -1 means that no separator has been met yet, which keeps "0" apart from "0.": the first
    // gives the default of 2, the second 0.
    s32 count = -1;
    for (u16 i = 0; i < n; i++) {
        const uchar c = p[i];
        if (c == ';' || c == 'E' || c == 'e') break;
        if (skipliteral(p, n, i)) continue;
        if (c == decimal_separator && count < 0) count = 0;
        else if ((c == '0' || c == '#') && count >= 0) count++;
    }
    return count < 0 ? 2 : u16(count > 15 ? 15 : count);
}

// Writes the current sheet through writer and returns 1 on success. The tables come first, then
// names, size, options, column widths, row heights, cells and the closing E record. From the first
// failed write on, the later stages are skipped through ok, while the clean-up at the end still
// runs.
u16 sswsylk(slkwriter writer) {
    wsrec *ws = www;
    if (!ws || !writer) return 0;
    slkdecguard dg;
    slkloadcolors();
    wrtfct = writer;
    wfailed = false;
    numerr = toterr = 0;
    bool ok = true, stopped = false, cut = false;
    // Letters go out as escapes, which this program and Gnumeric read, unless
    // the sheet was read from a UTF-8 SYLK file.
    slkutf8 = ws->textutf8 == FK_SYLK;
    // The mark goes straight to the writer: record would take its three bytes for letters, encode
    // each one and add a newline.
    if (slkutf8 && ws->textbom) ok = wrtfct(reinterpret_cast<const u8 *>("\xEF\xBB\xBF"), 3) != 0;
    ok = ok && record("ID;PVrlx;N") && initcustfmt() && initfontfmt() && writenames(ws);
    s32 lr = 0, lc = 0;
    if (ok) {
        getmax(1);
        lr = row_max;
        lc = col_max;
        if (lr >= LASTRC || lc >= LASTRC) {
            cut = true;
            if (!slksizeask(TXT_SYLKNAME, MSG_SYLKTITLE, LASTRC, LASTRC)) {
                stopped = true;
                ok = false;
            }
            // The format holds 32767 rows and columns: the last index is 32766.
            if (lr > LASTRC - 1) lr = LASTRC - 1;
            if (lc > LASTRC - 1) lc = LASTRC - 1;
        }
    }
    if (ok) {
        // The F records start from the corner named in the B record, whereas 0 is no row of the
        // file, so the first C record is sure to name its row.
        prevr = lr + 1;
        prevc = lc + 1;
        prevcrow = 0;
        ok = record("B;Y" + std::to_string(lr + 1) + ";X" + std::to_string(lc + 1));
    }
    if (ok && (ws->refstyle || !ws->autocalc)) {
        std::string o = "O";
        if (ws->refstyle) o += ";L";
        if (!ws->autocalc) o += ";M";
        ok = record(o);
    }
    if (ok) {
        std::string f = "F;DG2G10";
        const u16 vf = u16(ws->view[VIEW_FLAGS]);
        if (!(vf & 0x100)) f += ";E";
        if (vf & 0x2000) f += ";H";
        if (vf & 0x20) f += ";G";
        ok = record(f);
    }
    // Column widths, one record per run, up to the used columns (at least 256).
    if (ok) {
        const s32 limit = lc + 1 > 256 ? lc + 1 : 256;
        s32 prevlast = -1;
        // Entry i covers the columns after the previous entry's last one, up to its own. With last
        // indexes 2 and 9 the records cover columns 1 to 3 and 4 to 10. The final run is cut at
        // the limit, since it may extend to the edge of the sheet.
        for (s32 i = 1; i < ws->ncolsz && ok; i++) {
            const s32 last = ws->colsz[i].last;
            const s32 first = prevlast + 2;
            if (first > limit) break;
            const s32 upto = last + 1 <= limit ? last + 1 : limit;
            ok = record("F;W" + std::to_string(first) + " " + std::to_string(upto) + " " +
                        std::to_string(ws->colsz[i].twips / 144));
            prevlast = last;
            if (last + 1 > limit || last >= LASTRC) break;
        }
    }
    // Row heights up to the last used row.
    if (ok) {
        s32 prevlast = -1;
        for (s32 i = 1; i < ws->nrowsz && ok; i++) {
            const s32 last = ws->rowsz[i].last;
            const u16 h = ws->rowsz[i].twips;
            // Unlike the widths, heights take one record per row, so a run is written out row by
            // row and stops at the last used one. A height of 0 stays 0 and does not get the 20
            // added to the others.
            for (s32 r = prevlast + 1; r <= last && r <= lr && ok; r++)
                ok = record("F;M" + std::to_string(h ? h + 20 : 0) + ";R" + std::to_string(r + 1));
            prevlast = last;
            if (last >= LASTRC || last >= lr) break;
        }
    }
    // The cells, row by row.
    for (s32 r = 0; ok && r <= lr && r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
        if (!rp) continue;
        for (s32 c = rp->c1; c <= rp->c2 && c <= lc && ok; c++) {
            // A copy, because a pointer into the row could be left dangling if the table changes
            // while the cell is written.
            const cellrec cell = *rp->cell(s16(c));
            ok = wswrite_item(ws, s16(r), s16(c), cell);
            rp = ws->rowtab[r];  // a question may have run commands
            if (!rp) break;
        }
    }
    if (ok) ok = record("E");
    custidx.clear();
    fontidx.clear();
    if (ok && cut) slksizecut(TXT_SYLKNAME, LASTRC, LASTRC);
    if (ok && numerr) {
        char fmtname[LSTR_BUF];
        cbufmess(TXT_SYLKNAME, fmtname);
        notefile(TXT_FMLVALUESOUT, s32(numerr), fmtname);
    }
    // Puts back the sheet that was current at the start, in case something run during the export
    // changed it.
    www = ws;
    // When the user declined to go on, the export ends without an error message, though it still
    // returns 0.
    if (!ok && !stopped) error(TXT_EXPORTFAIL);
    return ok ? 1 : 0;
}
