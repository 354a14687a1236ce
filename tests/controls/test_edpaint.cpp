// Text fields: what painting puts into the port, the caret, and scrolling
// with its kept pixels, exposed strips and the field's scroll bar.
#include "ed_fixture.h"

#include <X11/Xlib.h>

#include "controls/edutil.h"
#include "graphics/xdisplay.h"

namespace {
using WinEditPaint = edt::Field;
using WinEditScroll = edt::Field;

const long BLUE = 0x0000FF, RED = 0xFF0000, WHITE = 0xFFFFFF, GREEN = 0x00FF00;

void clear(gx::pixport *p) {
    GC gc = XCreateGC(display, p->pm, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, scr));
    XFillRectangle(display, p->pm, gc, 0, 0, unsigned(p->width), unsigned(p->height));
    XFreeGC(display, gc);
}

int ink(gx::pixport *p, int x0, int y0, int x1, int y1) {
    XImage *im = XGetImage(display, p->pm, 0, 0, unsigned(p->width), unsigned(p->height), AllPlanes, ZPixmap);
    int n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) n += (XGetPixel(im, x, y) & 0xFFFFFF) != 0xFFFFFF;
    XDestroyImage(im);
    return n;
}

struct WinEditPaintF : edt::Field {};

// Highlight colours by the face's pattern byte: the band between two
// selected words and a pixel of a selected glyph.
TEST_F(WinEditPaint, SelectionColoursByFillPattern) {
    defsysfont.color = mkdrcolor(0, 0, 255, 1);
    selbrush = brush{mkdrcolor(255, 0, 0, 1), mkdrcolor(255, 255, 255, 1)};
    struct Case {
        u8 pattern;
        long band, glyph;
    } cases[] = {{1, BLUE, WHITE}, {20, BLUE, GREEN}, {5, RED, WHITE}};
    for (const Case &k : cases) {
        clear(port);
        ctrl *c = make("mmmm     mmmm", 300, 30);
        c->frame.fill = mkdrcolor(255, 255, 255, k.pattern);
        c->frame.fillback = mkdrcolor(0, 255, 0, 0);
        port->w.wflags |= WFLAG_ACTIVE;
        edactivate(c, 1, nullptr);
        edselect(c, 0, 13, nullptr);
        edpaint(c);
        edrec &e = c->k.field;
        s16 y = s16(1 + e.visible[0].baseline - 3);
        s16 gap = s16(3 + width("mmmm") + width("  "));
        EXPECT_EQ(port->at(gap, y), k.band) << int(k.pattern);
        // Some pixel of the first glyphs takes the selected-text colour.
        bool found = false;
        for (int x = 3; x < 3 + width("mmmm") && !found; x++)
            for (int yy = 2; yy < 1 + e.visible[0].baseline && !found; yy++) found = port->at(x, yy) == k.glyph;
        EXPECT_TRUE(found) << int(k.pattern);
        port->w.wflags &= u16(~WFLAG_ACTIVE);
    }
}

TEST_F(WinEditPaint, LinesWhollySelectedFillTheirBand) {
    selbrush = brush{mkdrcolor(255, 0, 0, 1), mkdrcolor(255, 255, 255, 1)};
    ctrl *c = make("ab\rcd\ref", 300, 80);
    port->w.wflags |= WFLAG_ACTIVE;
    edactivate(c, 1, nullptr);
    edselect(c, 0, 4, nullptr);
    clear(port);
    edpaint(c);
    edrec &e = c->k.field;
    s16 y0 = s16(1 + e.visible[0].depth + 1), y1 = s16(1 + e.visible[1].depth + 1), y2 = s16(1 + e.visible[2].depth + 1);
    // Face pattern 1: the highlight takes the run's font colour (black).
    EXPECT_EQ(port->at(250, y0), 0);     // the whole first line
    EXPECT_EQ(port->at(250, y1), WHITE); // the second only up to the selection end
    EXPECT_EQ(port->at(4, y1), 0);
    EXPECT_EQ(port->at(250, y2), WHITE);
}

TEST_F(WinEditPaint, UnderlineRunsThroughJustifiedSpacesOnly) {
    defsysfont.style = FONT_UNDERLINE;
    s16 W = s16(6 + width("aa bb cc", FONT_UNDERLINE) + 20);
    ctrl *c = make("", W, 60);
    c->k.field.paras[0].just = 0;
    load(c, "aa bb cc dd ee ff gg");
    clear(port);
    layout(c);
    edrec &e = c->k.field;
    ASSERT_GE(e.nlines, 2);
    s16 base = s16(1 + e.visible[0].baseline);
    int row = -1;
    for (int y = base; y <= base + 3 && row < 0; y++)
        if (ink(port, 4, y, 6, y) == 3) row = y;
    ASSERT_GE(row, 0);
    // The stretched gap after the first word is underlined throughout.
    edscrline &l = e.visible[0];
    ASSERT_EQ(l.segs[1].kind, 32);
    s16 g0 = s16(3 + l.segs[0].width), g1 = s16(g0 + l.segs[1].width - 1);
    EXPECT_GT(l.segs[1].width, width(" ", FONT_UNDERLINE));
    EXPECT_EQ(ink(port, g0, row, g1, row), g1 - g0 + 1);
    // Trailing spaces are not.
    load(c, "aa     \rbb");
    e.paras[0].just = 1;
    clear(port);
    layout(c);
    s16 end = s16(3 + width("aa", FONT_UNDERLINE));
    EXPECT_EQ(ink(port, end + 2, row, end + 20, row), 0);
    defsysfont.style = 0;
}

TEST_F(WinEditPaint, TransparentFieldsAndCaretOnlyPaintNoText) {
    ctrl *c = make("visible", 200, 30);
    c->frame.fill = 0;  // transparent face
    clear(port);
    eddopaint(c, edt::painter);
    edupdate(c, 0, 7, edt::painter);
    EXPECT_EQ(ink(port, 0, 0, 199, 29), 0);
    // A caret-only repaint draws no text but places the caret.
    c->frame.fill = mkdrcolor(255, 255, 255, 1);
    port->w.wflags |= WFLAG_ACTIVE;
    edactivate(c, 1, nullptr);
    edselect(c, 3, 3, nullptr);
    clear(port);
    port->w.caretshown = 0;
    edupdatecaret(c, edt::painter);
    EXPECT_EQ(ink(port, 0, 0, 199, 29), 0);
    EXPECT_EQ(port->w.caretshown, 1);
    edrec &e = c->k.field;
    EXPECT_EQ(port->w.caret.left, edgetleft(c, &e.visible[0], 3) - 1);
    EXPECT_EQ(port->w.caret.right, port->w.caret.left);
}

TEST_F(WinEditPaint, MaximumLengthCutsAtPaintAndShortTextsRefillTheView) {
    ctrl *c = make("", 200, 40);
    edrec &e = c->k.field;
    load(c, "abcdefgh");
    edselect(c, 6, 8, nullptr);
    e.maxlength = 5;
    edpaint(c);
    EXPECT_EQ(edt::text(c), "abcde");
    EXPECT_EQ(e.selstart, 5);
    EXPECT_EQ(e.selend, 5);
    std::string t;
    for (int i = 0; i < 30; i++) t += "l" + std::to_string(i) + "\r";
    ctrl *d = make(t, 200, 60);
    edrec &f = d->k.field;
    edsetline(d, 25, nullptr);
    ASSERT_EQ(f.topline, 25);
    edreplace(d, f.lines[10].start, f.length, nullptr, 0, nullptr);
    edselect(d, 0, 0, nullptr);
    edpaint(d);
    EXPECT_LT(f.topline, 10);
    EXPECT_GE(f.visible[f.nvisible].depth + f.lines[0].height, 60 - 2);
}

// A painter that notes which draw function ran with which area.
std::vector<std::pair<ctdrawfn, rctg>> calls;
void noting(ctdrawfn fn, ctrl *c) {
    calls.push_back({fn, edrects[2]});
    edt::painter(fn, c);
}

// 50 lines of exactly 144 twips (10 pixels) in a field of that height.
ctrl *tenpixel(edt::Field &f, s16 height) {
    std::string t;
    for (int i = 0; i < 50; i++) t += "line " + std::to_string(i) + "\r";
    ctrl *c = f.make("", 200, height);
    c->k.field.paras[0].spacingmode = 4;
    c->k.field.paras[0].spacing = 144;
    f.load(c, t);
    f.layout(c);
    return c;
}

TEST_F(WinEditScroll, PageUpAndSetLine) {
    // A view 99 pixels high.
    ctrl *c = tenpixel(*this, 101);
    edrec &e = c->k.field;
    ASSERT_EQ(e.view.bottom - e.view.top + 1, 99);
    ASSERT_EQ(e.lines[0].height, 10);
    edsetline(c, 30, nullptr);
    EXPECT_EQ(e.topline, 30);
    edsetline(c, ED_PAGEUP, nullptr);
    EXPECT_EQ(e.topline, 22);  // the old top line is the ninth shown
    edsetline(c, -5, nullptr);
    EXPECT_EQ(e.topline, 0);
    edsetline(c, 500, nullptr);
    EXPECT_EQ(e.topline, 49);
    // One visible line: a page is a line.
    ctrl *d = tenpixel(*this, 12);
    edsetline(d, 10, nullptr);
    ASSERT_EQ(d->k.field.nvisible, 1);
    edsetline(d, ED_PAGEUP, nullptr);
    EXPECT_EQ(d->k.field.topline, 9);
}

TEST_F(WinEditScroll, ScrollsCopyKeptPixelsAndPaintTheStrips) {
    ctrl *c = tenpixel(*this, 101);
    edrec &e = c->k.field;
    calls.clear();
    edsetline(c, 2, noting);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, edscroll);
    EXPECT_EQ(calls[1].first, edpaintline);
    rctg a = calls[1].second;
    EXPECT_LT(a.bottom - a.top + 1, 99);  // only the strip that came into view
    EXPECT_GT(a.top, e.view.top);
    calls.clear();
    edsetline(c, 1, noting);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, edscroll);
    EXPECT_EQ(calls[1].second.top, e.view.top);
    EXPECT_EQ(calls[1].second.bottom - calls[1].second.top + 1, 10);
    // Horizontal: a negative offset is 0, a move paints the strip it exposes.
    ctrl *h = make(std::string(200, 'w'), 200, 30, EDF_NOWRAP);
    edsethoriz(h, -40, nullptr);
    EXPECT_EQ(h->k.field.horiz, 0);
    edsethoriz(h, 30, nullptr);
    EXPECT_EQ(h->k.field.horiz, 30);
    EXPECT_EQ(edrects[2].right - edrects[2].left + 1, 30);
    EXPECT_EQ(edrects[2].right, h->k.field.view.right);
}

TEST_F(WinEditScroll, ScrollBarGeometryAndThumb) {
    // 500 twips: half the inner height wide; 700 twips: 340 twips.
    s16 h500 = t2d(100, 500), h700 = t2d(100, 700);
    ctrl *a = make("x", 200, h500);
    ASSERT_EQ(edaddscrollbar(a), 1);
    edfixscroll(a);
    rctg r = edsbrect(a);
    EXPECT_EQ(r.right - r.left, (a->inner.bottom - a->inner.top) / 2);
    EXPECT_NE(a->k.field.flags & EDF_SBSHOWN, 0);
    EXPECT_EQ(a->k.field.sbwidth, scaleit(4) + 1 + (r.right - r.left));
    ctrl *b = make("x", 200, h700);
    edaddscrollbar(b);
    edfixscroll(b);
    r = edsbrect(b);
    EXPECT_EQ(r.right - r.left, t2d(100, 340));

    std::string t;
    for (int i = 0; i < 40; i++) t += "row\r";
    ctrl *c = make(t, 200, 80);
    edrec &e = c->k.field;
    edaddscrollbar(c);
    layout(c);
    double *v = e.scrollbar->k.scrollbar.v;
    EXPECT_EQ(v[2], e.nlines - 1);
    EXPECT_EQ(v[4], e.nvisible - 1);
    // A press on the bar belongs to it.
    rctg sb = edsbrect(c);
    coor on = mkcoor(s16(sb.left + 2), s16(sb.top + 20));
    edmousedown(c, on, 0, nullptr);
    EXPECT_NE(e.flags & EDF_SCROLLPRESS, 0);
    v[0] = 4.4;  // the thumb dragged there
    edmousemove(c, on, 0, nullptr);
    EXPECT_EQ(e.topline, 4);
    v[0] = 4.6;
    edmouseup(c, on, 0, nullptr);
    EXPECT_EQ(e.topline, 5);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(e.flags & EDF_SCROLLPRESS, 0);
}

TEST_F(WinEditScroll, InViewKeepsTheSelectionShown) {
    std::string t;
    for (int i = 0; i < 40; i++) t += "row\r";
    ctrl *c = make(t, 200, 60);
    edrec &e = c->k.field;
    edselect(c, 4 * 30, 4 * 30, nullptr);
    EXPECT_EQ(edinview(c, 1, nullptr), 1);
    EXPECT_LE(e.topline, 30);
    EXPECT_GT(e.topline + e.nvisible, 30);
    edselect(c, 4, 4, nullptr);
    EXPECT_EQ(edinview(c, 1, nullptr), 1);
    EXPECT_EQ(e.topline, 1);
    // Without wrapping the caret is kept inside horizontally.
    ctrl *h = make(std::string(300, 'w'), 200, 30, EDF_NOWRAP);
    edselect(h, 290, 290, nullptr);
    EXPECT_EQ(edinview(h, 1, nullptr), 1);
    EXPECT_GT(h->k.field.horiz, 0);
    edcalcselect(h);
    EXPECT_NE(h->k.field.flags & EDF_CARETIN, 0);
}

}  // namespace
