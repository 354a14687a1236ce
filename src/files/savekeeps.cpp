// The count of what a foreign format cannot keep, taken before the save.
#include "files/savekeeps.h"

#include <cstring>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "files/lotus.h"
#include "files/r1c1.h"
#include "files/sylk.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "lib/vxprintf.h"
#include "lib/xlate.h"
#include "objects/objects.h"

// Walks a sheet's object list and occupied cells and counts what a save in one of five foreign
// formats would drop. savesurvey does the counting: styled and lostletters judge single cells, and
// Lotus and SYLK formulas are judged by a trial conversion whose output is thrown away.
// savelosslist turns the finished counts into one line of text, and wkvname builds the alternative
// file name. The trials borrow the globals rrr, ccc and www and put them back.
u16 saveasked = 0;
u16 savedropped = 0;

namespace {

// savesurvey rejects other types with one range test, so these numbers must stay contiguous, with
// T_DIF lowest and T_SYLK highest.
enum : u8 { T_DIF = 1, T_WKS = 2, T_WK1 = 3, T_TEXT = 4, T_SYLK = 5 };

// The style shows more than the file's plain cell: a font, size, face or
// colour other than the sheet's first style, or a background.
bool styled(const wsrec *ws, u16 s) {
    // Style 0 is the yardstick itself, and an index past the table counts as unstyled; both are
    // settled before the array is read.
    if (s == 0 || s >= ws->nstyles || !ws->nstyles) return false;
    const stylerec &a = ws->styles[s], &b = ws->styles[0];
    const clstr fa = a.fontname, fb = b.fontname;
    // Names are length-prefixed, so the length bytes must match before the letters are compared; a
    // name missing on one side alone counts as a different font.
    const bool samefont = (!fa && !fb) || (fa && fb && fa[0] == fb[0] && memcmp(fa + 1, fb + 1, fa[0]) == 0);
    return !samefont || a.points != b.points || a.fstyle != b.fstyle || a.textcolour != b.textcolour ||
           a.negcolour != b.negcolour || memcmp(&a.pattern, &b.pattern, sizeof a.pattern) != 0;
}

// The letters of the text the file cannot hold.
u32 lostletters(clstr t, u8 type, bool utf8) {
    if (!t || utf8) return 0;
    uchar high = 0;  // a text of ASCII loses nothing
    for (u16 i = 1; i <= t[0]; i++) high |= t[i];
    if (!(high & 0x80)) return 0;
    u32 n = 0;
    for (u16 i = 1; i <= t[0]; i++) {
        const uchar c = t[i];
        if (c < 128) continue;
        // DIF and text fall to the last test, a round trip: a letter survives if mapping it out
        // and back gives the same code.
        if (type == T_SYLK) n += slkpeerreads[c - 128] ? 0 : 1;
        else if (type == T_WKS || type == T_WK1) n += lotuskeeps(c, type == T_WK1) ? 0 : 1;
        else n += ecs2wcs[wcs2ecs[c]] == c ? 0 : 1;
    }
    return n;
}

}  // namespace

savelosses savesurvey(wsrec *ws, u8 type) {
    savelosses l;
    if (!ws || type < T_DIF || type > T_SYLK) return l;
    for (const chart *o = ws->objs; o; o = o->next) {
        const u16 k = o->chkind;
        if (k & CHK_CLEARED) continue;
        if (k == CHK_CHART) l.charts++;
        else if (k == CHK_CONTROL || k == CHK_FIELD) l.controls++;
        else l.objects++;
    }
    if (ws->script) l.scripts = 1;
    const bool lotus = type == T_WKS || type == T_WK1;
    const bool utf8 = ws->textutf8 && (type == T_DIF || type == T_TEXT || type == T_SYLK);
    // The edge of the format: Lotus 256 columns and 2048 or 8192 rows, SYLK
    // one row and column less than the sheet.
    s32 lastrow = LASTRC, lastcol = LASTRC;
    if (lotus) {
        lastcol = 255;
        lastrow = type == T_WK1 ? 8191 : 2047;
    } else if (type == T_SYLK) {
        lastrow = lastcol = LASTRC - 1;
    }
    s32 maxr = -1, maxc = -1;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
        if (!rp) continue;
        for (s32 c = rp->c1; c <= rp->c2; c++) {
            const cellrec *cell = rp->cell(s16(c));
            const u8 kind = cellkind(cell);
            if (kind == CK_EMPTY || (cell->flags & CF_CLEARED)) continue;
            if (kind != CK_ATTR) {
                if (r > maxr) maxr = r;
                if (c > maxc) maxc = c;
            }
            // Limits are zero-based: a WK1 value in row index 8192 is counted here and, through
            // the continue, in no other per-cell tally.
            if (r > lastrow || c > lastcol) {
                if (kind != CK_ATTR) l.pastedge++;
                continue;
            }
            if (type != T_SYLK && ((cell->marks & CM_BORDERS) || styled(ws, cell->style))) l.styles++;
            const u16 fk = fmt_kind(cell->fmt);
            if (kind == CK_NUMBER || (kind == CK_ATTR && fk)) {
                // At most one branch counts a cell. DIF keeps general, fixed and the kinds from
                // FK_DATE up, except custom, which the second test catches.
                if (type == T_DIF && fk != FK_GENERAL && fk != FK_FIXED && fk < FK_DATE) l.formats++;
                else if (type == T_DIF && fk == FK_CUSTOM) l.formats++;
                else if (lotus && fk == FK_CUSTOM && !(cell->style < ws->nstyles && lotusyybyte(ws->styles[cell->style].fmttext))) l.formats++;
                else if (type == T_WKS && fk >= 10 && fk <= 13) l.formats++;
            }
            if (kind == CK_STEXT || kind == CK_LTEXT) l.letters += lostletters(celltext(cell), type, utf8);
            // The peers write DIF's empty cell as an empty string, and stop
            // reading at any other form of one: an empty text is an empty
            // cell there, as in a text file.
            if ((type == T_DIF || type == T_TEXT) && (kind == CK_STEXT || kind == CK_LTEXT) &&
                !(cell->flags & CF_FORMULA) && celltext(cell)[0] == 0)
                l.emptytexts++;
            if (!(cell->flags & CF_FORMULA)) continue;
            if (type == T_DIF || type == T_TEXT) {
                l.formulas++;  // the value, or the formula's text when the sheet shows formulas
            } else if (type == T_SYLK) {
                std::string text;
                const formrec *f = cell->formula < ws->nforms ? ws->forms[cell->formula] : nullptr;
                // The trial runs with rrr and ccc at this cell and restores them whether it worked
                // or not. A formula index past nforms leaves f null and counts as lost.
                s16 kr = rrr, kc = ccc;
                rrr = s16(r);
                ccc = s16(c);
                if (!f || !wrsunparsecode(ws, f->code(), f->len, text) || text.empty()) l.formulas++;
                rrr = kr;
                ccc = kc;
            } else {
                std::string code;
                u16 st = 0;
                // The converted code is discarded; the return value alone decides the count. www
                // is switched for the call and must be restored on success and failure alike.
                wsrec *kw = www;
                www = ws;
                if (!postfixequ(cell->formula, s16(r), s16(c), type == T_WK1 ? 1 : 0, lastcol, lastrow, &code, &st))
                    l.formulas++;
                www = kw;
            }
        }
    }
    l.placeholders = ws->textlost;
    // The rectangle runs from the first cell to the furthest filled row and column: last indexes
    // 9999 and 100 give 10000 * 101 = 1010000, which is over the limit. Doubles keep the product
    // from overflowing 32 bits.
    if (type == T_DIF && maxr >= 0 && double(maxr + 1) * double(maxc + 1) > double(DIF_MAXCELLS))
        l.cells = double(maxr + 1) * double(maxc + 1);
    return l;
}

std::string savelosslist(const savelosses &l) {
    struct item {
        u32 n;
        u16 text;
    };
    // The order here is the order of the phrases. A new count in savelosses needs a row here and a
    // term in any().
    const item items[] = {
        {l.objects, 2710}, {l.charts, 2711}, {l.controls, 2712}, {l.scripts, 2713}, {l.formats, 2714},
        {l.styles, 2715},  {l.formulas, 2716}, {l.letters, 2717}, {l.pastedge, 2718}, {l.placeholders, 2720}, {l.emptytexts, 2722},
    };
    std::string out;
    char buf[LSTR_BUF];
    for (const item &i : items) {
        if (!i.n) continue;
        VX_sprintf(buf, cgetmess(s16(i.text)), s32(i.n));
        out += (out.empty() ? "" : ", ") + std::string(buf);
    }
    if (l.cells > 0) {
        // Clamped first, because converting a double beyond the s32 range is undefined.
        VX_sprintf(buf, cgetmess(2719), s32(l.cells > 2147483647.0 ? 2147483647.0 : l.cells));
        out += (out.empty() ? "" : ", ") + std::string(buf);
    }
    return out;
}

void wkvname(clstr name, lstr out) {
    std::string n(reinterpret_cast<const char *>(name + 1), name[0]);
    // A dot counts as an extension only if a letter stands between it and the last slash:
    // "/a.b/c.wk1" becomes "/a.b/c.wkv", while "/a.b/c" and "/a/.c" have .wkv appended. The name
    // is copied before out is written, so both may be the same buffer.
    const size_t slash = n.rfind('/'), dot = n.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) n.resize(dot);
    n += ".wkv";
    if (n.size() > LSTR_MAX) n.resize(LSTR_MAX);
    out[0] = uchar(n.size());
    memcpy(out + 1, n.data(), n.size());
}
