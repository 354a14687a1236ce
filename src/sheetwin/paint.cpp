// Sheet painting: background, headings, title and cell grids, page-break
// lines, then the cells row by row and the objects on top.
#include <algorithm>
#include <cstring>

#include "engine/cells.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

// A range of rows and columns is painted by sspaint, which resets the shared state ps, turns the
// range into entry positions and a pixel rectangle, and then lets the other methods read ps. The
// background comes first, then headings, grid lines, cell contents and objects, so later steps
// draw over earlier ones. On screen the work may end early with an invalidated rectangle instead.
// Methods that use ps.w, ps.ws or ps.r depend on that set-up, and some change ps.r for the ones
// they call.
u16 paintselecton = 1;
u32 ssfillcount = 0;
// fr, lr, fc and lc are positions in the axis entries, not sheet rows or columns; the index in an
// entry gives those, -1 for a heading.
paintstate ps = {};

namespace {

// Set for the length of one sspaint, so a call made from inside it returns at once and cannot
// overwrite ps.
bool g_painting = false;
// Spares setting the same pen twice; sspaint puts it back to -9, because the port's pen is unknown
// at that point.
s16 g_pen = -9;  // pen selected for lines, -9 none yet

s16 clamp16s(s32 v) { return s16(std::clamp<s32>(v, -32767, 32767)); }

bool samebrush(const brush &a, const brush &b) {
    return a.color == b.color && (a.back & 0xFFFFFF) == (b.back & 0xFFFFFF);
}

const axisent &rowent(s32 i) { return ps.w->rows.ents[i]; }
const axisent &colent(s32 i) { return ps.w->cols.ents[i]; }

// Entries in range of an axis: first with index >= a, last with index <= b.
bool inrange(const axisrec &ax, s16 a, s16 b, s32 &first, s32 &last) {
    first = -1;
    last = -1;
    for (s32 i = 0; i < ax.count; i++) {
        if (first < 0 && ax.ents[i].index >= a) first = i;
        if (ax.ents[i].index <= b) last = i;
    }
    // With indexes -1, 0, 1, 5, 6 the range 1 to 5 gives positions 2 and 3, while 2 to 4 gives
    // first 3 and last 2, so nothing is in range.
    return first >= 0 && last >= first;
}

// Selection of whole columns, whole rows or the whole sheet over a heading.
bool heading_selected(bool column, s16 index) {
    for (const mkblk *m = &ps.w->sel; m; m = m->next) {
        if (m->kind == MK_SHEET) return true;
        if (m->kind != MK_CELLS) continue;
        const blk &b = m->b;
        // The lower bounds are tested with <= so that a block reaching into the heading, -1,
        // counts as whole too. A block that ends short of LASTRC lights no heading.
        const bool wholecols = b.r1 <= 0 && b.r2 >= LASTRC, wholerows = b.c1 <= 0 && b.c2 >= LASTRC;
        if (column && wholecols && index >= b.c1 && index <= b.c2) return true;
        if (!column && wholerows && index >= b.r1 && index <= b.r2) return true;
    }
    return false;
}

void sheetfont(fontrec &f) {
    f = ps.ws->font;
    if (!f.name || !f.name[0]) f.name = defappfont.name;
    if (!f.size) f.size = defappfont.size ? defappfont.size : 10;
}

void fill_white(sswin *w) {
    rctg r{w->rows.first, w->cols.first, w->rows.last, w->cols.last};
    if (r.bottom < r.top || r.right < r.left) return;
    SSetBrush(whitergb, whitergb);
    SDrawRect(&r, 3, 0);
}

}  // namespace

// ---- Shared painting operations ---------------------------------------------------------------

brush stylebrush(wsrec *ws, s16 style) {
    if (!ws || !ws->styles || ws->nstyles == 0) return brush{whitergb, whitergb};
    // A number outside the table falls back to style 0, and so does a style whose pattern is 0
    // below; without a table the result is white.
    const stylerec *s = style >= 0 && style < s16(ws->nstyles) ? &ws->styles[style] : &ws->styles[0];
    if (drpattern(s->pattern.color) == 0) s = &ws->styles[0];
    return s->pattern;
}

void ssfillrect() {
    brush b;
    if (ps.bg == BG_SELECTION) b = selbrush;
    else if (ps.bg == BG_SHEET) b = ps.ws->bgbrush;
    else b = stylebrush(ps.ws, ps.bg);
    const bool force = ps.force;
    // force counts for one call and is cleared even if that call draws nothing.
    ps.force = false;
    // Nothing to do where the whole area already has this brush from sspaint's background fill.
    if (!force && ps.hasfilled && samebrush(b, ps.filled)) return;
    if (ps.r.bottom < ps.r.top || ps.r.right < ps.r.left) return;
    ssfillcount++;
    SSetBrush(b.color, b.back);
    rctg r = ps.r;
    SDrawRect(&r, 3, 0);
}

void setgridbrush(s16 pen) {
    if (pen == g_pen) return;
    g_pen = pen;
    // Indexed by pen: 0 headings, 1 titles, 2 cell grid, 3 page breaks; the last two share one
    // flag.
    static const u16 hides[4] = {VF_NOHEADLINES, VF_NOTITLEGRID, VF_NOGRID, VF_NOGRID};
    wsrec *ws = ps.ws;
    const ::pen *p = pen == 0 ? &ws->hdpen : pen == 1 ? &ws->titlepen : pen == 2 ? &ws->gridpen : &ws->brkpen;
    // Hidden lines are still drawn, in the colours of style 0, so that they blend into the
    // background and cover what was there.
    if (u16(ps.w->view[VIEW_FLAGS]) & hides[std::clamp<s16>(pen, 0, 3)]) {
        brush b = stylebrush(ws, 0);
        SSetPen(b.color, b.back, p->width);
    } else {
        SSetPen(p->color, p->back, p->width);
    }
}

u16 ismarked(s16 row, s16 col) {
    if (!ps.w) return 0;
    for (const mkblk *m = &ps.w->sel; m; m = m->next)
        if (m->kind == MK_CELLS && row >= m->b.r1 && row <= m->b.r2 && col >= m->b.c1 && col <= m->b.c2) return 1;
    return 0;
}

void outputit(clstr text, s16 left, s16 baseline, s16 height) {
    if (!text || !text[0]) return;
    const s32 top = s32(baseline) - DQryAscent();
    const s32 bottom = top + height;
    const s32 right = s32(left) + DQryTextLength(text) - 1;
    // Clipping is set up only for text that leaves ps.r. bottom is one past the text, hence the +
    // 1: top 10 and height 12 give 22, which fits a rectangle ending at 21.
    const bool inside = top >= ps.r.top && bottom <= s32(ps.r.bottom) + 1 && left >= ps.r.left && right <= ps.r.right;
    if (inside) {
        DDrawText(mkcoor(left, baseline), text);
        return;
    }
    if (ps.r.bottom < ps.r.top || ps.r.right < ps.r.left) return;
    SSaveClip();
    SIntClipRect(ps.r);
    DDrawText(mkcoor(left, baseline), text);
    SRestoreClip();
}

// ---- Lines -----------------------------------------------------------------------------------

namespace {
// The lines after the entries from first to the last in range, across the
// work rectangle; the cell grid's lines take the break pen after a break.
void paint_lines(s32 first, s16 pen, bool vertical) {
    const axisrec &ax = vertical ? ps.w->cols : ps.w->rows;
    const s32 g = ax.gridwidth, last = vertical ? ps.lc : ps.lr;
    const s32 bound = vertical ? ps.bounds.right : ps.bounds.bottom;
    if (g <= 0) return;
    for (s32 i = first; i <= last; i++) {
        const axisent &e = ax.ents[i];
        // The grid line takes up the last g pixels of its entry: an entry ending at 50 has its
        // line start at 50 for width 1 and at 49 for width 2.
        const s16 at = clamp16s(s32(e.last) - g + 1);
        if (i == last && at > bound) break;
        setgridbrush(pen == 2 && e.brk ? 3 : pen);
        if (vertical) SFillLine(mkcoor(at, ps.r.top), mkcoor(at, ps.r.bottom), 1);
        else SFillLine(mkcoor(ps.r.left, at), mkcoor(ps.r.right, at), 0);
    }
}
}  // namespace

void paint_horz_lines(s32 first, s16 pen) { paint_lines(first, pen, false); }
void paint_vert_lines(s32 first, s16 pen) { paint_lines(first, pen, true); }

// One line along an entry's grid line, over the given extent.
namespace {
void hline(const axisent &e, s32 g, s16 left, s16 right) {
    if (g <= 0 || right < left) return;
    const s16 y = clamp16s(s32(e.last) - g + 1);
    SFillLine(mkcoor(left, y), mkcoor(right, y), 0);
}
void vline(const axisent &e, s32 g, s16 top, s16 bottom) {
    if (g <= 0 || bottom < top) return;
    const s16 x = clamp16s(s32(e.last) - g + 1);
    SFillLine(mkcoor(x, top), mkcoor(x, bottom), 1);
}
}  // namespace

void paint_rc_grids() {
    sswin *w = ps.w;
    const s32 rg = w->rows.gridwidth, cg = w->cols.gridwidth;
    setgridbrush(0);
    const bool rowhead = rowent(ps.fr).index == -1, colhead = colent(ps.fc).index == -1;
    if (rowhead) {
        const axisent &h = rowent(ps.fr);
        hline(h, rg, ps.bounds.left, ps.bounds.right);
        const s16 bottom = s16(h.last - rg);
        // The corner column is left out here because the second half draws its line over the full
        // height.
        const s32 from = colhead ? ps.fc + 1 : ps.fc;
        if (!(colhead && ps.lc == ps.fc))
            for (s32 i = from; i <= ps.lc; i++) vline(colent(i), cg, ps.bounds.top, bottom);
    }
    if (colhead) {
        const axisent &h = colent(ps.fc);
        vline(h, cg, ps.bounds.top, ps.bounds.bottom);
        const s16 right = s16(h.last - cg);
        const s32 from = rowhead ? ps.fr + 1 : ps.fr;
        if (!(rowhead && ps.lr == ps.fr))
            for (s32 i = from; i <= ps.lr; i++) hline(rowent(i), rg, ps.bounds.left, right);
    }
}

void paint_rc_numbers() {
    sswin *w = ps.w;
    wsrec *ws = ps.ws;
    const s32 rg = w->rows.gridwidth, cg = w->cols.gridwidth;
    const bool rowhead = rowent(ps.fr).index == -1, colhead = colent(ps.fc).index == -1;
    fontrec f;
    sheetfont(f);
    const drcolor own = f.color;
    const bool letters = ws->refstyle != 0;
    auto cell = [&](bool column, s16 index, rctg r) {
        if (r.bottom < r.top || r.right < r.left) return;
        const bool sel = paintselecton && heading_selected(column, index);
        ps.bg = sel ? BG_SELECTION : BG_SHEET;
        ps.r = r;
        ssfillrect();
        if (!(ps.flags & PF_HEADTEXT) && !(ps.flags & PF_CELLS)) return;
        char num[16];
        u16 n = ssrcnrtoa(num, u16(index), column && letters);
        uchar text[LSTR_BUF];
        text[0] = uchar(std::min<u16>(n, 15));
        memcpy(text + 1, num, text[0]);
        f.color = sel ? selfg : own;
        SSetFont(&f);
        const s32 tw = DQryTextLength(text), asc = DQryAscent();
        // Centres the text: in a cell from 0 to 49 a width of 20 leaves 30, so right is 34 and
        // left 15.
        const s32 right = r.right - half_floor(r.right - r.left - tw + 1);
        const s32 left = right - tw + 1;
        const s32 base = r.bottom - half_floor(r.bottom - r.top - asc + 1);
        outputit(text, clamp16s(left), clamp16s(base), s16(asc));
    };
    if (rowhead) {
        const axisent &h = rowent(ps.fr);
        const s16 top = ps.bounds.top, bottom = s16(h.last - rg);
        s16 left = ps.bounds.left;
        for (s32 i = colhead ? ps.fc + 1 : ps.fc; i <= ps.lc; i++) {
            const axisent &e = colent(i);
            // Starts where the previous entry ended and stops before the entry's own grid line: 21
            // to 80 with width 1 gives 21 to 79.
            rctg r{top, std::max(left, e.first), bottom, std::min<s16>(s16(e.last - cg), ps.bounds.right)};
            cell(true, e.index, r);
            left = s16(e.last + 1);
        }
    }
    if (colhead) {
        const axisent &h = colent(ps.fc);
        const s16 left = ps.bounds.left, right = s16(h.last - cg);
        s16 top = ps.bounds.top;
        for (s32 i = rowhead ? ps.fr + 1 : ps.fr; i <= ps.lr; i++) {
            const axisent &e = rowent(i);
            rctg r{std::max(top, e.first), left, std::min<s16>(s16(e.last - rg), ps.bounds.bottom), right};
            cell(false, e.index, r);
            top = s16(e.last + 1);
        }
    }
}

void paint_title_grids() {
    sswin *w = ps.w;
    const s32 rg = w->rows.gridwidth, cg = w->cols.gridwidth;
    setgridbrush(1);
    // Fixed row entries in range (the heading included).
    const s32 rfixed = w->rows.nfixed, cfixed = w->cols.nfixed;
    if (ps.fr < rfixed && rfixed > 0) {
        const s32 lastfixed = std::min<s32>(rfixed - 1, ps.lr);
        if (ps.flags & PF_LINES)
            for (s32 i = ps.fr; i <= lastfixed; i++) hline(rowent(i), rg, ps.bounds.left, ps.bounds.right);
        // Lines of the scrolling columns stop just above the line of the last fixed row in range.
        const s16 bottom = s16(rowent(lastfixed).last - rg);
        for (s32 i = std::max<s32>(ps.fc, cfixed); i <= ps.lc; i++) vline(colent(i), cg, ps.bounds.top, bottom);
    }
    if (ps.fc < cfixed && cfixed > 0) {
        const s32 lastfixed = std::min<s32>(cfixed - 1, ps.lc);
        if (ps.flags & PF_LINES)
            for (s32 i = ps.fc; i <= lastfixed; i++) vline(colent(i), cg, ps.bounds.top, ps.bounds.bottom);
        const s16 right = s16(colent(lastfixed).last - cg);
        for (s32 i = std::max<s32>(ps.fr, rfixed); i <= ps.lr; i++) hline(rowent(i), rg, ps.bounds.left, right);
    }
}

void paint_cell_grids() {
    sswin *w = ps.w;
    const s32 rfirst = std::max<s32>(ps.fr, w->rows.nfixed), cfirst = std::max<s32>(ps.fc, w->cols.nfixed);
    const bool titlecols = ps.fc < w->cols.nfixed, titlerows = ps.fr < w->rows.nfixed;
    // ps.r serves as the extent of the lines and is put back at the end.
    const rctg keep = ps.r;
    if ((ps.flags & PF_LINES) && rfirst <= ps.lr && cfirst <= ps.lc) {
        // Starts after the frozen columns, so the cell pen does not paint over the lines of the
        // titles.
        ps.r.left = titlecols ? colent(cfirst).first : ps.bounds.left;
        ps.r.right = ps.bounds.right;
        paint_horz_lines(rfirst, 2);
    }
    if (cfirst <= ps.lc && rfirst <= ps.lr) {
        ps.r.top = titlerows ? rowent(rfirst).first : ps.bounds.top;
        ps.r.bottom = ps.bounds.bottom;
        paint_vert_lines(cfirst, 2);
    }
    ps.r = keep;
}

// ---- The painter -------------------------------------------------------------------------------

namespace {
u32 paintings = 0;
}  // namespace

u32 sspaint_count() { return paintings; }

void sspaint(sswin *w, s16 r1, s16 r2, s16 c1, s16 c2, u16 flags) {
    if (!painton || !w || !w->ws || g_painting) return;
    paintings++;
    struct guard {
        guard() { g_painting = true; }
        ~guard() { g_painting = false; }
    } g;
    ps = paintstate{};
    ps.w = w;
    ps.ws = w->ws;
    g_pen = -9;
    curw = w;
    SSetPort(&w->w);
    if (!w->rows.count || !w->cols.count || !w->rows.ents || !w->cols.ents) {
        fill_white(w);
        return;
    }
    ps.flags = flags | sspntflags;
    if (!inrange(w->cols, c1, c2, ps.fc, ps.lc) || !inrange(w->rows, r1, r2, ps.fr, ps.lr)) return;
    // Begins right after the previous entry's end, so a gap before the first one is covered as
    // well.
    ps.bounds.left = ps.fc > 0 ? s16(colent(ps.fc - 1).last + 1) : w->cols.first;
    ps.bounds.right = std::min<s16>(colent(ps.lc).last, s16(w->cols.stop - 1));
    ps.bounds.top = ps.fr > 0 ? s16(rowent(ps.fr - 1).last + 1) : w->rows.first;
    ps.bounds.bottom = std::min<s16>(rowent(ps.lr).last, s16(w->rows.stop - 1));
    if (ps.bounds.right < ps.bounds.left || ps.bounds.bottom < ps.bounds.top) return;
    ps.r = ps.bounds;
    const bool fill = (ps.flags & PF_FILL) == PF_FILL;
    if (w->onscreen) {
        if (fill) {
            // If the last entry is in range, the fill runs on to the window's edge and clears the
            // space after it.
            if (ps.lc == w->cols.count - 1) ps.r.right = std::max(ps.r.right, w->w.port.portrect.right);
            if (ps.lr == w->rows.count - 1) ps.r.bottom = std::max(ps.r.bottom, w->w.port.portrect.bottom);
        }
        // PF_DEFER settles it alone; otherwise WNIntInvalidateRectangle is asked, except during
        // in_zorpaint. Either way nothing is drawn now.
        if ((ps.flags & PF_DEFER) || (!in_zorpaint && WNIntInvalidateRectangle(ps.r))) {
            WNInvalidateRectangle(ps.r);
            return;
        }
    }
    ps.currow = s16(w->view[VIEW_CROW]);
    ps.curcol = s16(w->view[VIEW_CCOL]);
    if (paintselecton) {
        for (const mkblk *m = &w->sel; m && !ps.hassel; m = m->next) {
            if (m->kind == MK_SHEET) ps.hassel = true;
            // The current cell selected by itself does not count as a selection; a block of
            // several cells or one elsewhere does.
            if (m->kind == MK_CELLS && !(m->b.r1 == m->b.r2 && m->b.c1 == m->b.c2 && m->b.r1 == ps.currow &&
                                         m->b.c1 == ps.curcol))
                ps.hassel = true;
        }
    }
    if (fill) {
        // filled is set before the fill but hasfilled only after it, or ssfillrect would take its
        // own background as already there and skip it.
        ps.filled = stylebrush(ps.ws, 0);
        if (w->onscreen) {
            ps.bg = 0;
            ssfillrect();
        }
        ps.hasfilled = true;
    }
    ps.r = ps.bounds;
    if (u16(w->view[VIEW_FLAGS]) & VF_NOCELLS) ps.flags &= u16(~(PF_CELLS | PF_VGRID | PF_HEADTEXT | PF_LINES));
    if (ps.ws->gridwidth == 0) ps.flags &= u16(~(PF_VGRID | PF_LINES));
    const bool rowhead = rowent(ps.fr).index == -1, colhead = colent(ps.fc).index == -1;
    if (rowhead || colhead) {
        if (ps.flags & PF_LINES) paint_rc_grids();
        if (ps.flags & (PF_CELLS | PF_HEADTEXT)) paint_rc_numbers();
    }
    // Must be taken before the headings are cut from the bounds; it reaches one grid width up and
    // left, over the line of the entry before.
    w->paintbounds = rctg{clamp16s(s32(ps.bounds.top) - w->rows.gridwidth), clamp16s(s32(ps.bounds.left) - w->cols.gridwidth),
                          ps.bounds.bottom, ps.bounds.right};
    // The headings are finished; dropping them leaves the range to start at a real row and column,
    // so the grid and cell code need not test for -1.
    if (rowhead) {
        ps.bounds.top = s16(rowent(ps.fr).last + 1);
        ps.fr++;
    }
    if (colhead) {
        ps.bounds.left = s16(colent(ps.fc).last + 1);
        ps.fc++;
    }
    if (ps.fc > ps.lc || ps.fr > ps.lr) return;
    ps.r = ps.bounds;
    if (ps.flags & (PF_VGRID | PF_LINES)) {
        paint_title_grids();
        paint_cell_grids();
    }
    if (ps.flags & (PF_CELLS | PF_HEADTEXT)) {
        const s32 rg = w->rows.gridwidth;
        const s32 cfixed = w->cols.nfixed;
        for (s32 i = ps.fr; i <= ps.lr; i++) {
            const axisent &e = rowent(i);
            ps.rr = e.index;
            ps.top = std::max(e.first, ps.bounds.top);
            ps.bottom = std::min<s16>(s16(e.last - rg), ps.bounds.bottom);
            if (ps.bottom < ps.top) continue;
            // The clipped extent only decides whether anything of the row shows; the full one is
            // then restored, so a row cut off at the bounds keeps its baseline.
            ps.top = e.first;
            ps.bottom = s16(e.last - rg);
            // Puts the baseline about a fifth of the height above the bottom: 0 to 19 gives 19 - 3
            // + 1 = 17.
            ps.baseline = s16(ps.bottom - (ps.bottom - ps.top) / 5 + 1);
            // Frozen and scrolling columns go in separate calls, since entries next to each other
            // at that border need not be neighbouring columns.
            if (ps.fc < cfixed) paint_a_row(ps.fc, std::min<s32>(cfixed - 1, ps.lc), 1);
            if (std::max<s32>(ps.fc, cfixed) <= ps.lc) paint_a_row(std::max<s32>(ps.fc, cfixed), ps.lc, 0);
        }
    }
    grpaint(nullptr);
}
