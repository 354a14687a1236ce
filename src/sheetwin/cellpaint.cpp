// Cell contents of one row: borders, backgrounds, texts that spill into
// empty neighbours, numbers that shorten or turn into asterisks, and
// repeated fill characters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "lib/custfmt.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

// Paints one sheet row over a run of visible columns, using the shared paint state ps, which must
// already hold the window, the row and its top, bottom and baseline. paint_a_row makes a colrec
// for each column, lets the two ends of the run borrow a text from beyond the edge, then goes left
// to right: paint_text may cover blank neighbours, while paint_number stays in its column. The
// filled flag records which backgrounds are done, so a last pass fills only the rest. Borders come
// after that, because backgrounds would cover them.
enum { FMT_HIDDEN = 0x800, FMT_PAREN = 0x100, ALIGN_MASK = 0x3000, ALIGN_LEFT = 0x1000, ALIGN_CENTRE = 0x2000,
       ALIGN_RIGHT = 0x3000 };

// One column of the run.
struct colrec {
    // Differs from owncell only after neighbour has borrowed a text; tl and tr then describe that
    // text's column, while cl and cr stay with this entry.
    const cellrec *cell;  // the cell whose text shows here
    s16 col;              // that cell's column
    s16 tl, tr;           // its column's first and last pixel
    s16 cl, cr;           // this entry's pixels, grid line excluded
    s16 bg;
    u8 own;
    u8 borders;
    s16 owncol;           // this entry's column
    const cellrec *owncell;
    bool filled;
    bool marked;          // highlighted as part of the selection
};

const cellrec emptycell = {};

// Positions are computed in 32 bits but kept in 16: 40000 becomes 32767 instead of wrapping to a
// negative pixel.
s16 clamp16s(s32 v) { return s16(std::clamp<s32>(v, -32767, 32767)); }

// Null when the sheet has no row table or the row lies outside it; cellin turns that into a blank
// cell.
rowrec *therow() {
    wsrec *ws = ps.ws;
    if (!ws->rowtab || ps.rr < 0 || ps.rr > ws->lastrow) return nullptr;
    return ws->rowtab[ps.rr];
}

const cellrec *cellin(rowrec *r, s16 col) {
    if (!r || col < r->c1 || col > r->c2) return &emptycell;
    return r->cell(col);
}

// Relies on the order of the cell kinds: everything below CK_STEXT is blank. Cleared and hidden
// cells count as blank too, so a neighbour's text may run across them.
bool showsnothing(const cellrec *c) {
    return cellkind(c) < CK_STEXT || (c->flags & CF_CLEARED) || (c->fmt & FMT_HIDDEN);
}

bool formulas_shown() { return !(u16(ps.w->view[VIEW_FLAGS]) & VF_VALUES); }

// While formulas are shown, a formula with a text result is not a text here: it goes to
// paint_number and cannot spill.
bool istext(const cellrec *c) {
    const u8 k = cellkind(c);
    return (k == CK_STEXT || k == CK_LTEXT) && !((c->flags & CF_FORMULA) && formulas_shown());
}

// A style number past the table falls back to style 0; the result is null only when the sheet has
// no styles, so callers must check.
const stylerec *styleof(const cellrec *c) {
    wsrec *ws = ps.ws;
    if (!ws->styles || ws->nstyles == 0) return nullptr;
    return c->style < ws->nstyles ? &ws->styles[c->style] : &ws->styles[0];
}

// Starts from the sheet's font and lets the style override it; an empty name or zero size in the
// style keeps the sheet's value. The points are capped at 255 because the size field holds one
// byte.
void setfont(const cellrec *c, drcolor color) {
    const stylerec *s = styleof(c);
    fontrec f = ps.ws->font;
    if (s) {
        if (s->fontname && s->fontname[0]) f.name = s->fontname;
        if (s->points) f.size = u8(std::min<u16>(s->points, 255));
        f.style = u8(s->fstyle);
    }
    if (!f.name || !f.name[0]) f.name = defappfont.name;
    if (!f.size) f.size = 10;
    f.color = color;
    ps.font = f;
    SSetFont(&f);
}

drcolor textcolour(const cellrec *c) {
    const stylerec *s = styleof(c);
    return s ? s->textcolour : blackrgb;
}

// Ties the entry to its own cell. It also undoes a borrowing by neighbour, but leaves the filled
// flag as it was. The current cell is not marked, even inside the selection.
void ownrec(colrec &k, const axisent &e, s16 cg) {
    k.owncol = e.index;
    k.owncell = k.cell = cellin(therow(), e.index);
    k.col = e.index;
    k.tl = k.cl = e.first;
    // The entry's last pixel includes the grid line, so its width comes off here.
    k.tr = k.cr = s16(e.last - cg);
    k.own = 1;
    k.borders = u8(k.cell->marks & CM_BORDERS);
    k.marked = ps.hassel && ismarked(ps.rr, e.index) && !(ps.rr == ps.currow && e.index == ps.curcol);
    k.bg = k.marked ? s16(BG_SELECTION) : s16(k.cell->style);
}

// Looks beyond the edge of the run for a text that spills into it.
void neighbour(colrec &k, bool left, u16 titles) {
    // Walks outwards past blank cells to the first one that shows something. Only a text there can
    // spill in; a number ends the search with the entry unchanged.
    rowrec *r = therow();
    if (!r) return;
    const s16 dpi = ps.w->w.port.zdpix;
    const s32 farleft = t2d(dpi, -32768), farright = t2d(dpi, 32767);
    s32 c = left ? std::min<s32>(k.owncol - 1, r->c2) : std::max<s32>(k.owncol + 1, r->c1);
    for (; left ? c >= r->c1 : c <= r->c2; c += left ? -1 : 1) {
        const cellrec *n = r->cell(s16(c));
        if (showsnothing(n)) continue;
        if (!istext(n)) return;
        const s32 x1 = sscol2pix(s16(c), 1, titles), x2 = sscol2pix(s16(c), 254, titles);
        // A column without width has no place for a text to start from.
        if (x1 >= x2) return;
        if (left ? x1 <= farleft : x2 >= farright) return;
        k.cell = n;
        k.col = s16(c);
        k.tl = clamp16s(x1);
        k.tr = clamp16s(x2);
        k.bg = k.marked ? s16(BG_SELECTION) : s16(n->style);
        k.own = 0;
        return;
    }
}

// A column without pixels is marked filled too, so that no later pass tries it again.
void fillcol(colrec &k, s16 bg, bool force) {
    if (k.cr < k.cl) {
        k.filled = true;
        return;
    }
    ps.r = rctg{ps.top, k.cl, ps.bottom, k.cr};
    ps.bg = bg;
    ps.force = force;
    ssfillrect();
    k.filled = true;
}

// Returns the text's first pixel. With tl 100, tr 163, indent 3 and width 20, right alignment
// gives 163 - 3 - 20 + 1 = 141, so the last pixel is 160. Centring halves the 44 free pixels and
// gives 122. Without an alignment in the format, texts go left and numbers right.
s16 align_left(u16 fmt, bool text, s16 tl, s16 tr, s32 width) {
    const s32 indent = ps.w->indent;
    u16 a = fmt & ALIGN_MASK;
    if (a == 0) a = text ? ALIGN_LEFT : ALIGN_RIGHT;
    if (a == ALIGN_LEFT) return clamp16s(s32(tl) + indent);
    if (a == ALIGN_RIGHT) return clamp16s(s32(tr) - indent - width + 1);
    const s32 right = tr - half_floor(tr - tl - width + 1);
    return clamp16s(right - width + 1);
}

// Writes the length byte, the characters and a closing zero, so out needs two bytes more than the
// text.
void settext(lstr out, const uchar *chars, size_t n) {
    n = std::min<size_t>(n, LSTR_MAX);
    out[0] = uchar(n);
    memcpy(out + 1, chars, n);
    out[n + 1] = 0;
}

// The repeated pattern of a text that begins with a backslash.
void repeat_text(lstr text, s32 avail) {
    // The pattern is copied out first because text is rebuilt in place. With 8-pixel characters
    // and 50 pixels available, "ab" grows to 64 pixels, then loses single characters until 6
    // remain, 48 pixels wide.
    uchar pat[LSTR_BUF + 2];
    settext(pat, text + 2, text[0] > 1 ? size_t(text[0] - 1) : 0);
    text[0] = 0;
    text[1] = 0;
    if (!pat[0]) return;
    while (text[0] < LSTR_MAX && DQryTextLength(text) <= avail) {
        size_t n = std::min<size_t>(pat[0], size_t(LSTR_MAX - text[0]));
        memcpy(text + 1 + text[0], pat + 1, n);
        text[0] = uchar(text[0] + n);
    }
    while (text[0] > 0 && DQryTextLength(text) > avail) text[0]--;
    text[text[0] + 1] = 0;
}

// Draws the text of a text cell over the columns it reaches from column j.
// Returns the last column it used, or -1 when column j must be rebuilt.
s32 paint_text(std::vector<colrec> &cols, s32 j, u16 titles) {
    colrec &k = cols[size_t(j)];
    const cellrec *c = k.cell;
    uchar text[LSTR_BUF + 2];
    s16 fres = 0;
    if (fmt_kind(c->fmt) == FK_CUSTOM) {
        fres = format_item(ps.ws, u16(ps.w->view[VIEW_FLAGS]), text, ps.rr, k.col, 10);
    } else {
        const uchar *t = celltext(c);
        settext(text, t ? t + 1 : nullptr, t ? t[0] : 0);
    }
    // This is the width of the text's own column, which for a borrowed text is not the entry's
    // width.
    const s16 width0 = s16(k.tr - k.tl + 1);
    setfont(c, textcolour(c));
    s32 tw;
    if (text[0] && text[1] == '\\') {
        const s32 avail = width0 - ((c->fmt & ALIGN_MASK) == ALIGN_CENTRE ? 0 : ps.w->indent);
        repeat_text(text, avail);
        tw = DQryTextLength(text);
    } else {
        tw = paintfillchar(text, u16(fres), 0, width0);
    }
    // The column stays unfilled here; the last pass of paint_a_row gives it its background.
    if (!text[0]) return j;
    const s32 x = align_left(c->fmt, true, k.tl, k.tr, tw);
    const s32 xr = x + tw - 1;
    // A borrowed text that ends before this entry gives -1, so that the caller puts the entry's
    // own cell back.
    if (xr < k.cl) return k.own ? j : -1;
    if (x > k.cr) return j;
    // The columns the text reaches: none past an occupied cell.
    s32 a = j, b = j;
    // The test uses owncell, not cell, since an end entry may hold a borrowed text while its own
    // cell is blank. Columns already filled are not entered from the right.
    while (a > 0 && x < cols[size_t(a)].cl && !cols[size_t(a - 1)].filled && showsnothing(cols[size_t(a - 1)].owncell))
        a--;
    while (b + 1 < s32(cols.size()) && xr > cols[size_t(b)].cr && showsnothing(cols[size_t(b + 1)].owncell)) b++;
    for (s32 i = 0; i < a; i++)
        if (!cols[size_t(i)].filled) fillcol(cols[size_t(i)], cols[size_t(i)].bg, false);
    const drcolor own = textcolour(c);
    // The reach is split where the highlight changes, and the whole text is put out once for each
    // segment from the same x. If A and B are plain and C is selected, A to B is one segment and C
    // another, each with its own colours.
    for (s32 s = a; s <= b;) {
        s32 e = s;
        const bool hl = cols[size_t(s)].marked;
        while (e + 1 <= b && cols[size_t(e + 1)].marked == hl) e++;
        // Covered blank cells take the style of the text's cell, not their own.
        const s16 bg = hl ? s16(BG_SELECTION) : s16(c->style);
        rctg seg{ps.top, cols[size_t(s)].cl, ps.bottom, cols[size_t(e)].cr};
        // A segment joining two columns covers the grid line between them.
        ps.r = seg;
        ps.bg = bg;
        ps.force = e > s;  // over the lines between the columns
        ssfillrect();
        for (s32 i = s; i <= e; i++) cols[size_t(i)].filled = true;
        setfont(c, hl ? selfg : own);
        ps.r = seg;
        outputit(text, clamp16s(x), ps.baseline, s16(DQryHeight()));
        s = e + 1;
    }
    // The caller goes on after b, so the covered columns are not visited again.
    return b;
}

// Accepts "-3.14" and "12.", but not "12", "1e5" or "1,234.5". Exactly one period is required,
// which keeps the shortening in paint_number from cutting whole digits.
bool plain_decimal(clstr t) {
    u16 dots = 0, digits = 0;
    for (u16 i = 1; i <= t[0]; i++) {
        const uchar ch = t[i];
        if (ch == '-' && i == 1) continue;
        if (ch == '.') dots++;
        else if (ch >= '0' && ch <= '9') digits++;
        else return false;
    }
    return dots == 1 && digits > 0;
}

void paint_number(std::vector<colrec> &cols, s32 j) {
    // Includes column j itself: its background has to be down before the number is drawn on it.
    for (s32 i = 0; i <= j; i++)
        if (!cols[size_t(i)].filled) fillcol(cols[size_t(i)], cols[size_t(i)].bg, false);
    colrec &k = cols[size_t(j)];
    const cellrec *c = k.cell;
    uchar text[LSTR_BUF + 2];
    const s16 res = format_item(ps.ws, u16(ps.w->view[VIEW_FLAGS]), text, ps.rr, k.col, 10);
    if (!text[0]) return;
    drcolor color = textcolour(c);
    const stylerec *st = styleof(c);
    // The selection's text colour wins over the style's colour for negative numbers.
    if (k.marked) color = selfg;
    else if ((res & NF_NEGATIVE) && st) color = st->negcolour;
    setfont(c, color);
    const u16 a = c->fmt & ALIGN_MASK;
    bool pad = false, dropparen = false;
    if ((c->fmt & FMT_PAREN) && (res & NF_NUMBER) && (a == ALIGN_RIGHT || a == 0)) {
        pad = true;
        // A closing parenthesis is added for measuring only, then taken off before drawing. "12"
        // is placed as if it were "12)", which leaves that room free on its right.
        if (!(res & NF_NEGATIVE) && text[0] < LSTR_MAX) {
            text[++text[0]] = ')';
            text[text[0] + 1] = 0;
            dropparen = true;
        }
    }
    const s16 width0 = s16(k.tr - k.tl + 1);
    auto measure = [&]() { return paintfillchar(text, u16(res), pad ? 1 : 0, width0); };
    s32 tw = measure();
    s32 x = align_left(c->fmt, false, k.tl, k.tr, tw);
    auto fits = [&]() { return x >= k.cl && x + tw - 1 <= k.cr; };
    if (!fits() && (res & NF_GENERAL)) {
        // The extra parenthesis must go first, since plain_decimal would reject the text with it.
        if (dropparen) {
            text[0]--;
            dropparen = false;
        }
        // Digits are cut, not rounded: 3.14159 can shrink through "3.1" and "3." to "3", where the
        // loop stops because the period is gone.
        while (!fits() && text[0] > 1 && plain_decimal(text)) {
            text[0]--;
            text[text[0] + 1] = 0;
            tw = measure();
            x = align_left(c->fmt, false, k.tl, k.tr, tw);
        }
    }
    if (!fits()) {
        if (dropparen) {
            text[0]--;
            dropparen = false;
        }
        // One asterisk for each character left, so a part of a number is never shown as if it were
        // the whole.
        for (u16 i = 1; i <= text[0]; i++) text[i] = '*';
        text[text[0] + 1] = 0;
        tw = DQryTextLength(text);
        x = align_left(ALIGN_CENTRE, false, k.tl, k.tr, tw);
    }
    if (dropparen) {
        text[0]--;
        text[text[0] + 1] = 0;
    }
    ps.r = rctg{ps.top, k.cl, ps.bottom, k.cr};
    outputit(text, clamp16s(x), ps.baseline, s16(DQryHeight()));
}

void paint_borders(const std::vector<colrec> &cols, s32 first) {
    const s32 rg = ps.w->rows.gridwidth, cg = ps.w->cols.gridwidth;
    // The row's pixels come from the window's row entries; a row that is not among them gets no
    // borders.
    const axisent *re = nullptr;
    for (s32 i = 0; i < ps.w->rows.count; i++)
        if (ps.w->rows.ents[i].index == ps.rr) re = &ps.w->rows.ents[i];
    if (!re) return;
    bool any = false;
    for (const colrec &k : cols) any = any || k.borders;
    if (!any) return;
    setgridbrush(0);
    // Borders lie on the grid lines. For a row from 40 to 59 with grid width 1, the top is at 39,
    // the last pixel of the row above, and the bottom at 59. Width 0 is treated as 1.
    const s32 lg = std::max<s32>(rg, 1), vg = std::max<s32>(cg, 1);
    const s16 ytop = clamp16s(s32(re->first) - lg), ybot = clamp16s(s32(re->last) - lg + 1);
    for (size_t i = 0; i < cols.size(); i++) {
        const colrec &k = cols[i];
        if (!k.borders) continue;
        // cols counts from the start of the run, the window's entries from the start of the
        // window, hence the offset.
        const axisent &ce = ps.w->cols.ents[size_t(first) + i];
        const s16 xl = clamp16s(s32(ce.first) - vg), xr = clamp16s(s32(ce.last) - vg + 1);
        if (k.borders & CM_TOP) SFillLine(mkcoor(xl, ytop), mkcoor(s16(ce.last), ytop), 0);
        if (k.borders & CM_BOTTOM) SFillLine(mkcoor(xl, ybot), mkcoor(s16(ce.last), ybot), 0);
        if (k.borders & CM_LEFT) SFillLine(mkcoor(xl, ytop), mkcoor(xl, s16(re->last)), 1);
        if (k.borders & CM_RIGHT) SFillLine(mkcoor(xr, ytop), mkcoor(xr, s16(re->last)), 1);
    }
}

}  // namespace

// Widens text in place with the custom format's fill characters and returns its width. With
// 8-pixel characters, cell width 64 and indent 3, the limit is 60: a 16-pixel text takes five
// fills to reach 56, and the sixth is taken out again.
s16 paintfillchar(lstr text, u16 result, u16 pad, s16 cellwidth) {
    s32 w = DQryTextLength(text) - ((pad & 1) ? 1 : 0);
    if (!(result & NF_FILL) || custom_format_nr_chars <= 0) return s16(w);
    const s32 limit = s32(cellwidth) - 1 - (ps.w ? ps.w->indent : 0);
    const s16 n = std::min<s16>(custom_format_nr_chars, CUST_MAXFILL);
    u16 pos[CUST_MAXFILL];
    // Copied because each insertion shifts the positions, while the format's own table has to stay
    // as it is.
    for (s16 i = 0; i < n; i++) pos[i] = custom_format_fill_pos[i];
    for (s32 step = 0; text[0] < LSTR_MAX && step < LSTR_MAX; step++) {
        const s16 k = s16(step % n);
        // A position beyond the end appends.
        const u16 at = std::clamp<u16>(pos[k], 1, u16(text[0] + 1));
        memmove(text + at + 1, text + at, size_t(text[0] - at + 1));
        text[at] = custom_format_fill_char[k];
        text[0]++;
        // Fills at or after the insertion point move up one place, so that several fills taking
        // turns keep their order.
        for (s16 m = 0; m < n; m++)
            if (m != k && pos[m] >= at) pos[m]++;
        const s32 nw = DQryTextLength(text) - ((pad & 1) ? 1 : 0);
        if (nw >= limit) {
            memmove(text + at, text + at + 1, size_t(text[0] - at));
            text[0]--;
            break;
        }
        w = nw;
    }
    text[text[0] + 1] = 0;
    return s16(w);
}

void paint_a_row(s32 first, s32 last, u16 titles) {
    if (first > last) return;
    const s16 cg = ps.w->cols.gridwidth;
    std::vector<colrec> cols(size_t(last - first + 1));
    for (s32 j = first; j <= last; j++) ownrec(cols[size_t(j - first)], ps.w->cols.ents[j], cg);
    // Only the ends of the run look outside it; texts within the run spread by themselves in
    // paint_text.
    if (showsnothing(cols[0].cell)) neighbour(cols[0], true, titles);
    colrec &lastk = cols.back();
    const s32 n = s32(cols.size());
    u16 rebuilt = 0;
    for (s32 j = 0; j < n; j++) {
        colrec &k = cols[size_t(j)];
        // The right end looks outward only when the loop reaches it, so a text from inside the run
        // has had its chance to cover it first.
        if (j == n - 1 && k.own && showsnothing(k.cell) && rebuilt < 2) neighbour(lastk, false, titles);
        if (k.filled && k.own) continue;
        if (showsnothing(k.cell)) continue;
        if (istext(k.cell)) {
            s32 used = paint_text(cols, j, titles);
            if (used < 0) {
                ownrec(k, ps.w->cols.ents[first + j], cg);
                // Visits the column again with its own cell. In a run of one column this lets the
                // right side be tried after the left text fell short; the counter bounds the
                // retries.
                if (++rebuilt <= 2) j--;
                continue;
            }
            j = used;
        } else if (k.own) {
            paint_number(cols, j);
            k.filled = true;
        }
    }
    // A borrowed entry whose text never reached it still carries the other cell's background in
    // bg, so its own cell's style is used instead.
    for (colrec &k : cols)
        if (!k.filled) fillcol(k, k.own ? k.bg : (k.marked ? s16(BG_SELECTION) : s16(k.owncell->style)), false);
    paint_borders(cols, first);
}
