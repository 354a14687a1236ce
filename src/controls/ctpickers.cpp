// The colour, pattern, symbol and line pickers.
#include "controls/ctpriv.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/marker.h"
#include "lib/ustr.h"
#include "lib/messages.h"
#include "script/command.h"
#include "shell/appinit.h"
#include "shell/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// The cell or line under the pointer during a press.
s16 clr_index = 0, patt_index = 0, lin_index = 0, sym_index = 0;

// Pattern 0 paints no background, so erasing a highlight on such a control means invalidating the
// area for the window to repaint.
bool transparent(const ctrl *c) { return drpattern(c->frame.fill) == 0; }
// Without a painter the choice still changes, just undrawn.
void paint(ctdrawfn fn, ctrl *c, ctpainter painter) {
    if (painter) painter(fn, c);
}
void framepen(const ctrl *c) { SSetPen(c->frame.frame.color, c->frame.frame.back, c->frame.frame.width); }
coor centre(const rctg &r) { return mkcoor(s16((r.left + r.right) / 2), s16((r.top + r.bottom) / 2)); }
// The cell rectangle of a grid over the inner rectangle.
rctg gridcell(ctrl *c, s16 rows, s16 cols, coor cell, s16 i) {
    rctg r;
    getpickrctg(rows, cols, cttl(c->inner), ctbr(c->inner), cell, i, &r);
    return r;
}
}  // namespace

// ---- Colour picker ----------------------------------------------------------------

void ColorFixUp(ctrl *c) {
    auto &k = c->k.colorpick;
    DSetFont(&c->font);
    const rctg &in = c->inner;
    // The extra text height above the grid is the band where clrhilite writes the colour's name;
    // both use DQryHeight() + 1 and must agree.
    k.gridtl = mkcoor(s16(in.left + cth(200)), s16(in.top + ctv(200) + DQryHeight() + 1));
    k.gridbr = mkcoor(s16(in.right - cth(200)), s16(in.bottom - ctv(200)));
    k.cell = mkcoor(s16((coor_h(k.gridbr) - coor_h(k.gridtl)) / 3), s16((coor_v(k.gridbr) - coor_v(k.gridtl)) / 3));
}

static rctg clrcell(ctrl *c, s16 i) {
    rctg r;
    auto &k = c->k.colorpick;
    getpickrctg(3, 3, k.gridtl, k.gridbr, k.cell, i, &r);
    return r;
}

void drawclrborder(ctrl *c) {
    drcolor col = drsetpattern(c->k.colorpick.color, 1);
    // The pen is 200 wide, like the margin that ColorFixUp leaves around the grid.
    SSetPen(col, col, 200);
    DFrameRectangle(c->inner);
}

void clrmiddle(ctrl *c, rctg r, u16 paint) {
    // A zero paint argument means that an old highlight is being erased, not that the whole
    // control is painted.
    if (!paint && transparent(c)) {
        WNInvalidateRectangle(r);
        return;
    }
    framepen(c);
    SSetBrush(c->frame.fill, c->frame.fillback);
    DPaintRectangle(r);
    r = ctinset(r, cth(c->frame.frame.width));
    static const drcolor *const rings[6] = {&redrgb, &greenrgb, &bluergb, &cyanrgb, &magentargb, &yellowrgb};
    // Each oval is a twelfth smaller on every side: 120 wide steps by 10, and the sixth is 20
    // wide. The floor of 1 keeps small cells shrinking.
    s16 dw = s16(std::max((r.right - r.left) / 12, 1)), dh = s16(std::max((r.bottom - r.top) / 12, 1));
    for (const drcolor *k : rings) {
        if (r.right < r.left && r.bottom < r.top) break;
        drcolor col = drsetpattern(*k, 1);
        SSetBrush(col, col);
        DFillOval(r);
        r = rctg{s16(r.top + dh), s16(r.left + dw), s16(r.bottom - dh), s16(r.right - dw)};
    }
}

void clrregbox(ctrl *c, s16 cell, u16 paint) {
    if (cell < 0 || cell > 8) return;
    rctg r = clrcell(c, cell);
    // Cell 4, the centre, stands for a colour of the user's choice and shows rings; the others
    // take theirs from ctclrtab.
    if (cell == 4) {
        clrmiddle(c, r, paint);
        return;
    }
    drcolor col = drsetpattern(ctclrtab[cell], 1);
    framepen(c);
    SSetBrush(col, col);
    DPaintRectangle(r);
}

void clrhilite(ctrl *c, s16 cell) {
    if (cell < 0 || cell > 8) return;
    auto &k = c->k.colorpick;
    DSetFont(&c->font);
    s16 h = s16(DQryHeight() + 1);
    rctg band{s16(coor_v(k.gridtl) - h), coor_h(k.gridtl), s16(coor_v(k.gridtl) - 1), coor_h(k.gridbr)};
    framepen(c);
    SSetBrush(c->frame.fill, c->frame.fillback);
    // Painting the band first wipes the name of the cell highlighted before.
    DPaintRectangle(band);
    if (ctcolornames[cell])
        SJustifyText(mkcoor(s16((band.left + band.right) / 2), s16(band.top + DQryAscent())), ctcolornames[cell], 1);
    rctg r = clrcell(c, cell);
    drawpickhilite(c, cttl(r), ctbr(r));
}

void PaintColorPicker(ctrl *c) {
    ColorFixUp(c);
    drawclrborder(c);
    for (s16 i = 0; i < 9; i++) clrregbox(c, i, 1);
    // Comes after the cells, which would otherwise paint over the highlight.
    clrhilite(c, s16(c->k.colorpick.index));
}

// Runs while index still holds the old cell: that one is redrawn plain, then the cell in clr_index
// is highlighted. Callers store the new index after painting.
void drawclrbox(ctrl *c) {
    ColorFixUp(c);
    clrregbox(c, s16(c->k.colorpick.index), 0);
    clrhilite(c, clr_index);
}

static void drawborder(ctrl *c) {
    ColorFixUp(c);
    drawclrborder(c);
}

// Moves the highlight only. The colour itself is set on release, by UpColorPicker.
void DownMoveColorPicker(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (mods & 0x20) return;
    ColorFixUp(c);
    auto &k = c->k.colorpick;
    clr_index = getpickpos(p, 3, 3, k.gridtl, k.gridbr, k.cell, s16(k.index));
    if (clr_index == s16(k.index)) return;
    paint(drawclrbox, c, painter);
    k.index = u16(clr_index);
}

void UpColorPicker(ctrl *c, coor, u16, ctpainter painter) {
    ColorFixUp(c);
    auto &k = c->k.colorpick;
    // The index is unsigned, so a stored -1 reads as 65535 and is turned away as well.
    if (k.index > 8) return;
    if (k.index != 4) {
        k.color = ctclrtab[k.index];
    } else {
        // Ask for a colour: the command leaves it as a number in popval.
        char fmt[LSTR_BUF + 1], line[LSTR_BUF + 64];
        cbufmess(522, fmt);
        // Message 522 serves as the format and receives the current colour's three bytes, lowest
        // first, as integers.
        snprintf(line, sizeof line, fmt, int(k.color & 0xFF), int((k.color >> 8) & 0xFF),
                 int((k.color >> 16) & 0xFF));
        vsrelease(&popval);
        // Set to an error before the command runs, so that a leftover number cannot pass for its
        // answer.
        popval.type = VT_ERROR;
        if (sscommand(line) && popval.type == VT_NUMBER && std::isfinite(popval.v.num)) {
            u32 n = u32(s64(std::trunc(popval.v.num)));
            // The low 24 bits come from the answer and the top byte stays: 255 sets the lowest
            // byte to 255 and the next two to 0.
            k.color = (k.color & 0xFF000000) | (n & 0x00FFFFFF);
            s16 cell = 4;
            // A colour that equals one of the eight fixed ones moves the choice to that cell; any
            // other stays on cell 4.
            for (s16 i = 0; i < 9; i++)
                if (i != 4 && rgbcmp(k.color, ctclrtab[i])) {
                    cell = i;
                    break;
                }
            if (cell != s16(k.index)) {
                clr_index = cell;
                paint(drawclrbox, c, painter);
                k.index = u16(cell);
            }
        }
    }
    // Runs after a failed command too, and then redraws the border in the unchanged colour.
    paint(drawborder, c, painter);
}

void ctpntsample(s16 red, s16 green, s16 blue) {
    if (!curwin || curwin->winkind != WKIND_DIALOG) return;
    // World coordinates are switched off for the sample's fixed place and restored only if they
    // were on.
    u16 world = DQryWorldOn();
    if (world) DSetWorldOff();
    drcolor col = mkdrcolor(u8(red), u8(green), u8(blue), 1);
    rctg r{ctv(2200), cth(5900), ctv(4200), cth(7900)};
    SSetBrush(col, col);
    DSetStdPen(blackrgb);
    DPaintRectangle(r);
    DFreeColor(col);
    if (world) DSetWorldOn();
}

void ctpntbars() {}

// ---- Pattern and symbol pickers: grids of cells -------------------------------------

namespace {
// A grid picker's shape and its routines.
struct gridkind {
    s16 rows, cols;
    void (*fix)(ctrl *);
    void (*box)(ctrl *, s16, u16);
    s16 *index;  // the cell under the pointer
};
// Anything but a pattern picker gets the symbol grid, so call it for these two kinds only.
const gridkind &gridof(const ctrl *c) {
    static const gridkind patt{3, 13, pattfixup, pattregbox, &patt_index};
    static const gridkind sym{2, 8, symfixup, symregbox, &sym_index};
    return c->ctkind == CT_PATTERNPICKER ? patt : sym;
}
coor gridsize(const ctrl *c) { return c->ctkind == CT_PATTERNPICKER ? c->k.pattpick.cell : c->k.sympick.cell; }
// Returns a reference, through which pressgrid stores the new cell in the control.
u16 &gridsel(ctrl *c) { return c->ctkind == CT_PATTERNPICKER ? c->k.pattpick.w : c->k.sympick.w; }

void gridhilite(ctrl *c, s16 cell) {
    const gridkind &g = gridof(c);
    if (cell < 0 || cell >= g.rows * g.cols) return;
    rctg r = gridcell(c, g.rows, g.cols, gridsize(c), cell);
    drawpickhilite(c, cttl(r), ctbr(r));
}

void paintgrid(ctrl *c) {
    const gridkind &g = gridof(c);
    g.fix(c);
    for (s16 i = 0; i < g.rows * g.cols; i++) g.box(c, i, 1);
    gridhilite(c, s16(gridsel(c)));
}

// The old cell without its highlight, the new one highlighted.
void drawgridbox(ctrl *c) {
    const gridkind &g = gridof(c);
    g.fix(c);
    // The control still holds the old cell at this point; pressgrid stores the new one after the
    // painter returns.
    g.box(c, s16(gridsel(c)), 0);
    gridhilite(c, *g.index);
}

void pressgrid(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (mods & 0x20) return;
    const gridkind &g = gridof(c);
    g.fix(c);
    u16 &sel = gridsel(c);
    *g.index = getpickpos(p, g.rows, g.cols, cttl(c->inner), ctbr(c->inner), gridsize(c), s16(sel));
    // Moves within the chosen cell draw nothing, which avoids flicker while dragging.
    if (*g.index == s16(sel)) return;
    paint(drawgridbox, c, painter);
    sel = u16(*g.index);
}
}  // namespace

// ---- Pattern picker -----------------------------------------------------------------

void pattfixup(ctrl *c) {
    const rctg &in = c->inner;
    // Whole-number division: an inner width of 400 gives cells 30 wide.
    c->k.pattpick.cell = mkcoor(s16((in.right - in.left) / 13), s16((in.bottom - in.top) / 3));
}

void pattregbox(ctrl *c, s16 cell, u16 paint) {
    if (cell < 0 || cell > 38) return;
    rctg r = gridcell(c, 3, 13, c->k.pattpick.cell, cell);
    framepen(c);
    // Cell 0 shows the ctnone text on the control's own face, so it alone may need invalidating;
    // the others paint their full background.
    if (cell == 0) {
        if (!paint && transparent(c)) {
            WNInvalidateRectangle(r);
            return;
        }
        SSetBrush(c->frame.fill, c->frame.fillback);
        DPaintRectangle(r);
        DSetFont(&c->font);
        SJustifyText(centre(r), ctnone, 33);
        return;
    }
    DSetOrigin(cttl(r));
    // The cell number is the pattern number, so the grid's order is that of the patterns.
    SSetBrush(drsetpattern(c->k.pattpick.c[0], u8(cell)), c->k.pattpick.c[1]);
    DPaintRectangle(rctg{0, 0, s16(r.bottom - r.top), s16(r.right - r.left)});
    DSetOrigin(mkcoor(s16(-r.left), s16(-r.top)));
}

void PaintPatternPicker(ctrl *c) { paintgrid(c); }

void DownMovePatternPicker(ctrl *c, coor p, u16 mods, ctpainter painter) { pressgrid(c, p, mods, painter); }

// ---- Symbol picker ------------------------------------------------------------------

void symfixup(ctrl *c) {
    auto &k = c->k.sympick;
    const rctg &in = c->inner;
    s16 w = s16((in.right - in.left) / 8), h = s16((in.bottom - in.top) / 2);
    k.cell = mkcoor(w, h);
    // The gap keeps the symbol clear of the cell's edges. The smaller side decides, and 20 is the
    // least size.
    s16 a = s16(w - cth(250)), b = s16(h - ctv(250));
    s16 size = d2t(curwin->port.zdpix, a < b ? a : b);
    k.symsize = size < 20 ? 20 : size;
}

void symregbox(ctrl *c, s16 cell, u16 paint) {
    if (cell < 0 || cell > 15) return;
    rctg r = gridcell(c, 2, 8, c->k.sympick.cell, cell);
    // Every symbol sits on the control's face, so with a transparent one any cell is erased by
    // invalidating it.
    if (!paint && transparent(c)) {
        WNInvalidateRectangle(r);
        return;
    }
    framepen(c);
    SSetBrush(c->frame.fill, c->frame.fillback);
    DPaintRectangle(r);
    if (cell == 0) {
        DSetFont(&c->font);
        SJustifyText(centre(r), ctnone, 33);
        return;
    }
    // The symbol's number goes in the top byte above the 24 colour bits: cell 3 gives 0x03 there.
    symbrec m{(c->k.sympick.color & 0x00FFFFFF) | (u32(cell) << 24), 20, c->k.sympick.symsize};
    symbol(&m, centre(r));
}

void PaintSymbolPicker(ctrl *c) { paintgrid(c); }

void DownMoveSymbolPicker(ctrl *c, coor p, u16 mods, ctpainter painter) { pressgrid(c, p, mods, painter); }

// ---- Line picker --------------------------------------------------------------------

u16 addlineitem(ctrl *c, s16 twips) {
    auto &k = c->k.linepick;
    u16 n = k.count;
    // Room grows by ten entries whenever the count reaches a multiple of ten: at 0, 10, 20. On
    // failure the count is unchanged and 0 is returned.
    if (n % 10 == 0 && !lbrealloc(&k.lines, u32(n) * sizeof(ctline), (u32(n) + 10) * sizeof(ctline))) return 0;
    k.lines[n].twips = u16(twips);
    k.lines[n].pixels = t2s(twips, scrdpix());
    k.count = u16(n + 1);
    return 1;
}

void ctlinelabel(u16 twips, uchar *out) {
    // Twentieths of a point become points: 15 gives "0.75 ". The length goes in the first byte.
    int n = snprintf(reinterpret_cast<char *>(out + 1), LSTR_BUF - 1, "%.2f ", twips / 20.0);
    out[0] = u8(n < 0 ? 0 : n);
}

// The lines' area.
static rctg linearea(ctrl *c) {
    rctg a = c->inner;
    s16 in = cth(160);
    // A border style in the top byte insets all four sides; with no style, a title moves just the
    // top.
    if (c->frame.fillback >> 24) a = ctinset(a, in);
    else if (titlesize(c)) a.top = s16(a.top + in);
    return a;
}

void LineFixUp(ctrl *c) {
    auto &k = c->k.linepick;
    if (!k.count) return;
    rctg a = linearea(c);
    // An area from 0 to 100 with 5 lines gives 99 / 5 = 19, so the rows cover 0 to 18, 19 to 37
    // and so on. The test for a zero count above guards this division.
    s16 pitch = s16((a.bottom - a.top - 1) / k.count);
    for (u16 i = 0; i < k.count; i++) {
        s16 t = s16(a.top + i * pitch);
        k.lines[i].r = rctg{t, a.left, s16(t + pitch - 1), a.right};
    }
}

static void framelines(ctrl *c, s16 i) {
    if (i < 0 || i >= s16(c->k.linepick.count)) return;
    DSetStdPen(c->font.color);
    DFrameRectangle(c->k.linepick.lines[i].r);
}

void PaintLinePicker(ctrl *c) {
    auto &k = c->k.linepick;
    if (!k.count) return;
    LineFixUp(c);
    rctg a = linearea(c);
    DSetFont(&c->font);
    auto label = [&](u16 i, uchar *out) { ctlinelabel(k.lines[i].twips, out); };
    s16 widest = 0;
    // A first pass finds the widest label, so that the labels end at one position and the lines
    // start level.
    for (u16 i = 0; i < k.count; i++) {
        uchar t[LSTR_BUF];
        label(i, t);
        widest = std::max(widest, DQryTextLength(t));
    }
    s16 end = s16(a.left + widest + 2);
    for (u16 i = 0; i < k.count; i++) {
        uchar t[LSTR_BUF];
        label(i, t);
        const ctline &l = k.lines[i];
        s16 mid = s16((l.r.top + l.r.bottom) / 2);
        SJustifyText(mkcoor(end, mid), t, 34);
        // Each end is drawn in by half the line's thickness, since a thick pen reaches beyond its
        // end points: 6 pixels give 3.
        s16 half = s16(l.pixels / 2);
        SSetPen(drsetpattern(k.c[0], u8(k.w[1])), k.c[1], s16(l.twips));
        DDrawLine(mkcoor(s16(end + half), mid), mkcoor(s16(a.right - 2 - half), mid));
    }
    framelines(c, s16(k.w[0]));
}

void drawlinebox(ctrl *c) {
    LineFixUp(c);
    auto &k = c->k.linepick;
    s16 old = s16(k.w[0]);
    if (old >= 0 && old < s16(k.count)) {
        // An opaque face lets the old frame be overdrawn in the face's colour; a transparent one
        // has to be invalidated.
        if (transparent(c)) {
            WNInvalidateRectangle(k.lines[old].r);
        } else {
            SSetPen(drsetpattern(c->frame.fill, 1), c->frame.fillback, 20);
            DFrameRectangle(k.lines[old].r);
        }
    }
    framelines(c, lin_index);
}

void DownMoveLinePicker(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (mods & 0x20) return;
    auto &k = c->k.linepick;
    LineFixUp(c);
    s16 at = -1;
    for (u16 i = 0; i < k.count && at < 0; i++)
        if (ctin(k.lines[i].r, p)) at = s16(i);
    // A pointer outside the lines, or an empty picker, leaves the choice as it was.
    if (at < 0 || at == s16(k.w[0])) return;
    lin_index = at;
    // Painted before w[0] changes, because drawlinebox takes the old line from there and the new
    // one from lin_index.
    paint(drawlinebox, c, painter);
    k.w[0] = u16(at);
}
