// Layout with the server's fonts and painting read back from the pixels of
// a sheet window whose port is a pixmap: bars, headings, grid lines, cells
// and icons. Text is checked by its ink box against the driver's metrics.
#include "graphics/xport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/formula_util.h"
#include "engine/tables.h"
#include "engine/region.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"
#include "support/window_util.h"

namespace {

// Lays out and paints a sheet window into a 900 by 600 pixmap, reads the pixels back and holds
// them against the layout's entries and the font driver's metrics. The fixture builds display,
// sheet, pixmap and window anew for each test. A test typically changes the sheet or view, lays
// out again if sizes moved, clears the pixmap, paints and takes a snapshot whose ink boxes it
// compares. Painting, clearing and reading share one pixmap, so the order of these calls decides
// what a snapshot holds.
const long WHITE = 0xFFFFFF;

// Every pixel of the window read once.
struct shot {
    int w = 0, h = 0;
    // Row by row from the top: in a shot 900 wide, pixel (10, 2) is at 2 * 900 + 10 = 1810.
    std::vector<long> px;
    // Copies the pixels out, so later painting does not change a shot already taken. The mask
    // keeps 24 bits, which lets pixels be compared with 0xRRGGBB constants.
    explicit shot(Pixmap pm, int wd, int ht) : w(wd), h(ht), px(size_t(wd * ht)) {
        // The rectangle must lie inside the pixmap, or the X server answers with an error instead
        // of an image.
        XImage *im = XGetImage(display, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) px[size_t(y * w + x)] = long(XGetPixel(im, x, y) & 0xFFFFFF);
        XDestroyImage(im);
    }
    // Outside the shot the answer is -1, which equals no stored pixel. A box searched past the
    // edge therefore counts those places as ink.
    long at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? -1 : px[size_t(y * w + x)]; }
    // Columns x0..x1 of rows y0..y1 that hold a pixel other than bg.
    struct box {
        // The start values lose against the first ink pixel in every min and max. With no ink they
        // stay, and width() would be a large negative number, so test empty() first.
        int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
        bool empty() const { return right < 0; }
        // Both edges belong to the box: 10..12 is 3 wide.
        int width() const { return right - left + 1; }
    };
    // Both ends of each range are searched. Callers pass last - 1 to leave out the grid line on an
    // entry's last pixel, and another bg when the surface under the ink is not white.
    box ink(int x0, int y0, int x1, int y1, long bg = WHITE) const {
        box b;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                if (at(x, y) != bg) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
        return b;
    }
};

// The ink of a text drawn from left with advance width lies within it.
::testing::AssertionResult within(const shot::box &b, int left, int width) {
    if (b.empty()) return ::testing::AssertionFailure() << "no ink";
    // One pixel of slack at each end, and at least half the advance width so that a cut text
    // fails. A text at 100 with width 20 may ink 99..120 and must span 10 or more.
    if (b.left < left - 1 || b.right > left + width || b.width() < width / 2)
        return ::testing::AssertionFailure() << "ink " << b.left << ".." << b.right << ", text " << left << ".."
                                             << left + width - 1;
    return ::testing::AssertionSuccess();
}

class WinSheet : public FormulaTest {
protected:
    sswin *w = nullptr;
    Pixmap pm = 0;
    const int W = 900, H = 600;
    void SetUp() override {
        ASSERT_TRUE(gx::open());
        FormulaTest::SetUp();
        // Set before the window is made and laid out, so that row heights, headings and the tests'
        // own measurements all start from the same size.
        ws->font.size = 10;
        pm = XCreatePixmap(display, rootwin, unsigned(W), unsigned(H), unsigned(displayplane));
        w = sheetwindow(ws, 1);
        draw_on(w, pm);
        // The contents of a new X pixmap are undefined, so it is filled before anything reads it.
        clear();
        relayout();
    }
    // Undoes SetUp backwards: the window goes before the pixmap it draws into, and both before the
    // display is closed.
    void TearDown() override {
        free_drawn_window(w);
        XFreePixmap(display, pm);
        FormulaTest::TearDown();
        gx::close();
    }
    // Uses a graphics context of its own, so a clip or colour left in the window's port cannot
    // limit the fill. The value goes in as a raw pixel, the same form at() returns.
    void clear(long rgb = WHITE) {
        GC gc = XCreateGC(display, pm, 0, nullptr);
        XSetForeground(display, gc, (unsigned long)rgb);
        XFillRectangle(display, pm, gc, 0, 0, unsigned(W), unsigned(H));
        XFreeGC(display, gc);
    }
    void relayout(u16 flags = LAYOUT_FULL) { sslayout(w, flags); }
    // Index -1 is the heading entry of each axis, so the range takes in the headings as well as
    // the cells.
    void paintall(u16 flags = 0x105 | 0x20) { sspaint(w, -1, LASTRC, -1, LASTRC, flags); }
    shot snap() {
        // Xlib buffers drawing requests; this sends them and waits until the server has carried
        // them out.
        XSync(display, False);
        return shot(pm, W, H);
    }
    // Searches by index because an entry's place in the array is not its column number: the
    // heading has an entry too. A column that is missing fails the test but yields a zeroed entry,
    // so the caller can go on without a null check.
    const axisent &col(s16 index) {
        for (u16 i = 0; i < w->cols.count; i++)
            if (w->cols.ents[i].index == index) return w->cols.ents[i];
        static axisent none{};
        ADD_FAILURE() << "column " << index << " not laid out";
        return none;
    }
    // Same search and same fallback as col(), on the row axis.
    const axisent &row(s16 index) {
        for (u16 i = 0; i < w->rows.count; i++)
            if (w->rows.ents[i].index == index) return w->rows.ents[i];
        static axisent none{};
        ADD_FAILURE() << "row " << index << " not laid out";
        return none;
    }
    // The length depends on the port's current font, so port and font are set on each call. The
    // font stays selected in the port afterwards.
    s16 measure(const char *text, fontrec f) {
        SSetPort(&w->w);
        SSetFont(&f);
        L t(text);
        return DQryTextLength(t.b);
    }
    // Cells take their size from style 0 when it has one, else from the sheet font. Headings are
    // measured with ws->font directly, so the two must not be mixed.
    fontrec cellfont() {
        fontrec f = ws->font;
        f.size = u8(ws->styles[0].points ? ws->styles[0].points : f.size);
        return f;
    }
    // Replaces the column size table so that one column gets the given width. Each run holds the
    // last index it covers and a size: column 1 at 2000 gives {-1, 780}, {0, 1480}, {1, 2000},
    // {LASTRC, 1480}. The window sees it after the next relayout().
    void width(s16 column, s16 twips) {
        std::vector<sizerun> r;
        // For column 0 this run would end at -1, where the heading's run already ends, so it is
        // left out.
        if (column > 0) r.push_back({s16(column - 1), 1480});
        r.push_back({column, twips});
        r.push_back({LASTRC, 1480});
        r.insert(r.begin(), sizerun{-1, 780});
        vxfree(ws->colsz);
        // The sheet keeps this table and it is later released with vxfree, so it must be an
        // allocated copy and not the vector's own storage.
        ws->colsz = static_cast<sizerun *>(erralloc(u32(r.size() * sizeof(sizerun))));
        memcpy(ws->colsz, r.data(), r.size() * sizeof(sizerun));
        ws->ncolsz = s16(r.size());
    }
};

TEST_F(WinSheet, BarsAndStripsFollowTheFontMetrics) {
    // Tool column: ten icons of toolheight + 1 below the edit bar.
    EXPECT_EQ(w->toolrect.left, 2);
    EXPECT_EQ(w->toolrect.right, 2 + toolwidth - 1);
    // Rectangle edges are inclusive. Ten steps of toolheight + 1, less the gap after the last icon
    // and less one for the inclusive edge: a height of 20 gives 208.
    EXPECT_EQ(w->toolrect.bottom - w->toolrect.top, (toolheight + 1) * 10 - 2);
    // The edit bar from the bold edit font.
    fontrec f = defappfont;
    f.style |= FONT_BOLD;
    SSetPort(&w->w);
    SSetFont(&f);
    L a1("$AMMM$32768");
    // The box is measured in sevenths, and the + 1 makes seven of them cover the text: a length of
    // 120 gives 18, and 7 * 18 = 126.
    s32 h = DQryTextLength(a1.b) / 7 + 1;
    // The text's seventh, the line height with its margin and the widest character each set a
    // lower limit; the largest one decides.
    h = std::max<s32>(h, DQryHeight() + DQryLeading() + t2d(w->w.port.zdpiy, 20));
    h = std::max<s32>(h, w->w.port.widest + 4);
    EXPECT_EQ(w->editiconsize, h + 2);
    EXPECT_EQ(w->refbox.left, toolwidth + 5);
    // Seven icon steps of h + 3, less 3 and less one icon of h + 2. With h = 18 that is 147 - 3 -
    // 20 = 124.
    EXPECT_EQ(w->refbox.right - w->refbox.left, 7 * (h + 3) - 3 - (h + 2));
    EXPECT_EQ(w->editicons.top, w->refbox.bottom + 2);
    EXPECT_EQ(w->editrect.left, w->editicons.right + 2);
    EXPECT_EQ(w->editrect.right, W - 1 - 2);
    EXPECT_EQ(w->rows.first, w->editicons.bottom + 4);
    EXPECT_EQ(w->toolrect.top, w->rows.first);
    EXPECT_EQ(w->navrect.left, w->toolrect.left);
    EXPECT_EQ(w->navrect.top, w->refbox.top);
    const rctg box100 = w->refbox;
    // At 200 percent the bars keep their size.
    w->view[VIEW_ZOOM] = 200;
    SSetPort(&w->w);
    DSetScaleFactor(200);
    relayout();
    EXPECT_EQ(w->refbox.right - w->refbox.left, box100.right - box100.left);
    EXPECT_EQ(w->refbox.bottom, box100.bottom);
    EXPECT_EQ(w->w.port.zoom, 200);  // given back after the bars
    // Cells do follow the zoom: 1480 twips at 200 pixels per inch is between 205 and 206 pixels,
    // twice the width at 100 percent.
    EXPECT_EQ(fetch_colsize(w, 0), t2d(200, 1480));
    DSetScaleFactor(100);
    // R1C1 widens the reference box.
    ws->refstyle = 0;
    relayout();
    L r1c1("$R32768$C32768");
    SSetPort(&w->w);
    SSetFont(&f);
    const s32 hr = std::max<s32>({DQryTextLength(r1c1.b) / 7 + 1, DQryHeight() + DQryLeading() + t2d(w->w.port.zdpiy, 20),
                                  w->w.port.widest + 4});
    EXPECT_EQ(w->editiconsize, hr + 2);
    // Not strictly greater: when the font's height or widest character sets h, the longer
    // reference text changes nothing.
    EXPECT_GE(w->refbox.right - w->refbox.left, box100.right - box100.left);
    ws->refstyle = 1;
    // Hiding the edit bar gives its rows to the grid and drops the navigator.
    w->view[VIEW_FLAGS] |= VF_NOEDITBAR;
    relayout();
    EXPECT_EQ(w->rows.first, 0);
    EXPECT_EQ(w->navrect.top, -2);
    EXPECT_EQ(w->toolrect.top, 2);
    // Hiding the tool column gives its width to the grid.
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOEDITBAR) | VF_NOTOOLS;
    relayout();
    EXPECT_EQ(w->cols.first, 0);
    EXPECT_EQ(w->refbox.left, 2);
    EXPECT_EQ(w->navrect.top, -2);
}

TEST_F(WinSheet, HeadingsAndGridLines) {
    paintall();
    shot s = snap();
    // Column letter A centred in its heading cell.
    const axisent &ca = col(0), &hr = row(-1), &r0 = row(0), &hc = col(-1);
    const int top = hr.first, bottom = hr.last - w->rows.gridwidth;
    shot::box b = s.ink(ca.first, top, ca.last - 1, bottom);
    ASSERT_FALSE(b.empty());
    const s16 tw = measure("A", ws->font);
    // Centring worked from the right edge: with first 100, last 200, grid width 1 and a text 10
    // wide, the free space is 90, half is 45, and the text ends at 154 and starts at 145.
    const int right = ca.last - w->cols.gridwidth - half_floor(ca.last - w->cols.gridwidth - ca.first - tw + 1);
    EXPECT_NEAR(b.right, right, 2);
    EXPECT_NEAR(b.left, right - tw + 1, 2);
    // Row number 1 centred in its heading cell.
    shot::box n = s.ink(hc.first, r0.first, hc.last - 1, r0.last - 1);
    ASSERT_FALSE(n.empty());
    EXPECT_NEAR((n.left + n.right) / 2, (hc.first + hc.last - 1) / 2, 2);
    // Grid lines: the last pixel of each entry, inside the cells.
    // (The cell grid's pen is a stipple: some of its pixels are white.)
    const int ymid = (r0.first + r0.last) / 2;
    EXPECT_FALSE(s.ink(ca.last, r0.first, ca.last, r0.last - 1).empty());
    // The pixel before the line is clean, so the line is one pixel wide and lies wholly on the
    // entry's last pixel.
    EXPECT_TRUE(s.ink(ca.last - 1, r0.first, ca.last - 1, r0.last - 1).empty());
    EXPECT_FALSE(s.ink(ca.first, r0.last, ca.last - 1, r0.last).empty());
    // Grid hidden (0x20): no cell lines, also no page-break lines.
    szrun brk[] = {{LASTRC, 3}};
    ws->rowbrks = static_cast<szrun *>(erralloc(sizeof brk));
    memcpy(ws->rowbrks, brk, sizeof brk);
    ws->nrowbrks = 1;
    ws->view[VIEW_FLAGS] |= VF_NOTITLEROWS;
    w->view[VIEW_FLAGS] |= VF_NOGRID;
    relayout();
    clear();
    paintall();
    s = snap();
    EXPECT_TRUE(s.ink(ca.last, r0.first, ca.last, r0.last - 1).empty());
    EXPECT_TRUE(s.ink(ca.first, row(2).last, ca.last - 1, row(2).last).empty());
    (void)ymid;
    // Grid width 0: no lines at all.
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOGRID);
    ws->gridwidth = 0;
    relayout();
    clear();
    paintall();
    s = snap();
    // The area spans four columns and rows with their last pixels, so a line anywhere in or
    // between them would show. No cell holds a text yet.
    EXPECT_TRUE(s.ink(col(0).first, row(0).first, col(3).last, row(3).last).empty());
    ws->gridwidth = 5;
    relayout();
    // R1C1: column headings are numbers.
    ws->refstyle = 0;
    clear();
    paintall();
    s = snap();
    shot::box one = s.ink(col(0).first, top, col(0).last - 1, bottom);
    const s16 w1 = measure("1", ws->font);
    const int r1 = ca.last - w->cols.gridwidth - half_floor(ca.last - w->cols.gridwidth - ca.first - w1 + 1);
    EXPECT_TRUE(within(one, r1 - w1 + 1, w1));
    ws->refstyle = 1;
    // View flag 1 paints no texts and no grids; painting off draws nothing.
    w->view[VIEW_FLAGS] |= VF_NOCELLS;
    ASSERT_TRUE(text(ws, 0, 0, "hello"));
    clear();
    paintall();
    s = snap();
    EXPECT_TRUE(s.ink(col(0).first, row(0).first, col(2).last, row(2).last).empty());
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOCELLS);
    painton = 0;
    // With a colour other than white, even white painting would count as ink.
    clear(0x123456);
    paintall();
    s = snap();
    EXPECT_TRUE(s.ink(0, 0, W - 1, H - 1, 0x123456).empty());
    // This switch is global and would leave later tests with blank pixmaps if it stayed off.
    painton = 1;
}

TEST_F(WinSheet, SelectedColumnHeading) {
    // A block is first row, last row, first column, last column: this is all of column C.
    mk_set_cells(&w->sel, MK_CELLS, blk{0, LASTRC, 2, 2});
    paintall();
    shot s = snap();
    const axisent &c = col(2), &h = row(-1);
    // Close to the corner, away from the centred letter, so the pixel shows the heading's
    // background.
    const long sel = s.at(c.first + 1, h.first + 1);
    EXPECT_NE(sel, s.at(col(1).first + 1, h.first + 1));
    const long selrgb = long(selbrush.color & 0xFFFFFF);
    // The brush keeps red in its low byte while a pixel keeps it in bits 16 to 23, so the outer
    // bytes change places: 0x0000FF becomes 0xFF0000.
    const long want = ((selrgb & 0xFF) << 16) | (selrgb & 0xFF00) | ((selrgb >> 16) & 0xFF);
    EXPECT_EQ(sel, want);
}

TEST_F(WinSheet, OneCellRepaint) {
    ASSERT_TRUE(text(ws, 1, 1, "x"));
    ASSERT_TRUE(text(ws, 1, 2, "y"));
    paintall();
    shot before = snap();
    // Paint B2 again over a changed background: its neighbours stay.
    const axisent &c = col(1), &r = row(1);
    GC gc = XCreateGC(display, pm, 0, nullptr);
    XSetForeground(display, gc, 0x00FF00);
    // The size last - first stops one pixel short and leaves the cell's own grid lines unpainted.
    XFillRectangle(display, pm, gc, c.first, r.first, unsigned(c.last - c.first), unsigned(r.last - r.first));
    XFreeGC(display, gc);
    const u32 fills = ssfillcount;
    sspaint(w, 1, 1, 1, 1, 0x105 | 0x20);
    EXPECT_EQ(ssfillcount - fills, 1u);  // the area; the default cell background is not filled again
    shot after = snap();
    int changed = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // The cell's last column and row count as inside, since repainting the cell may draw
            // its grid lines again.
            const bool inside = x >= c.first && x <= c.last && y >= r.first && y <= r.last;
            if (!inside && after.at(x, y) != before.at(x, y)) changed++;
        }
    EXPECT_EQ(changed, 0);
    // Green is the background here, so any ink means the repaint covered some of it.
    EXPECT_TRUE(after.ink(c.first, r.first, c.last - 1, r.last - 1, 0x00FF00).right >= 0);
    EXPECT_EQ(after.at(c.first + 1, r.first + 1), WHITE);
}

TEST_F(WinSheet, AnUncoveredAreaGetsTheFreshPaintsPixels) {
    ASSERT_TRUE(text(ws, 1, 1, "a text that spills"));
    ASSERT_TRUE(text(ws, 4, 0, "12"));
    // Repaints one rectangle the way an exposed area is handled, clipped to it. The clip is saved
    // and restored because the next call would otherwise still be cut to this rectangle.
    auto update = [&](rctg r) {
        SSetPort(&w->w);
        DSaveClip();
        DIntClipRectangle(r);
        apupdatewindow(&w->w, mkcoor(r.left, r.top), mkcoor(r.right, r.bottom));
        DRestoreClip();
    };
    clear(0x123456);
    update(w->w.port.portrect);
    shot whole = snap();
    EXPECT_EQ(whole.at(w->cols.first - 1, H - 1), 0x000000);  // the separators
    EXPECT_EQ(whole.at(W - 1, w->rows.first - 1), 0x000000);
    // Rectangles over the tool strip, the edit bar, the headings and cells.
    const rctg parts[] = {
        {0, 0, s16(H - 1), s16(w->cols.first + 40)},
        {0, 0, s16(w->rows.first + 30), s16(W - 1)},
        {s16(w->rows.first + 5), s16(w->cols.first + 10), s16(w->rows.first + 90), s16(w->cols.first + 200)},
    };
    for (const rctg &r : parts) {
        GC gc = XCreateGC(display, pm, 0, nullptr);
        XSetForeground(display, gc, 0x00FF00);
        // Any pixel the update misses stays green and so differs from the whole paint.
        XFillRectangle(display, pm, gc, r.left, r.top, unsigned(r.right - r.left + 1), unsigned(r.bottom - r.top + 1));
        XFreeGC(display, gc);
        update(r);
        shot again = snap();
        int differ = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) differ += again.at(x, y) != whole.at(x, y);
        EXPECT_EQ(differ, 0) << r.top << "," << r.left << " " << r.bottom << "," << r.right;
    }
}

TEST_F(WinSheet, TextsSpillAndNumbersShorten) {
    ASSERT_TRUE(text(ws, 0, 0, "a long text that spills far"));
    ASSERT_TRUE(text(ws, 0, 2, "C1"));
    paintall();
    shot s = snap();
    const axisent &a = col(0), &b = col(1), &c = col(2), &r = row(0);
    const int y0 = r.first, y1 = r.last - 1;
    // Spills into B1 with no grid line under it, stops before C1.
    EXPECT_FALSE(s.ink(b.first, y0, b.last - 2, y1).empty());
    EXPECT_EQ(s.at(a.last, r.first + 1), WHITE);
    EXPECT_NE(s.at(b.last, r.first + 1), WHITE);  // the line before C1 stays
    shot::box cbox = s.ink(c.first, y0, c.last - 1, y1);
    EXPECT_TRUE(within(cbox, c.first + w->indent, measure("C1", cellfont())));
    // Painting only B1 still shows the spill from A1.
    clear();
    sspaint(w, 0, 0, 1, 1, 0x105 | 0x20);
    s = snap();
    EXPECT_FALSE(s.ink(b.first, y0, b.last - 2, y1).empty());
    // A1 itself stays blank: the text is taken from the cell on the left, but only the requested
    // column is painted.
    EXPECT_TRUE(s.ink(a.first, y0, a.last - 1, y1).empty());
    // With B1 selected, the part over B1 takes the selection colours.
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 1, 1});
    w->view[VIEW_CROW] = 5;
    clear();
    paintall();
    s = snap();
    const long selrgb = long(selbrush.color & 0xFFFFFF);
    const long want = ((selrgb & 0xFF) << 16) | (selrgb & 0xFF00) | ((selrgb >> 16) & 0xFF);
    EXPECT_EQ(s.at(b.first + 1, r.first + 1), want);
    EXPECT_EQ(s.at(a.first + 1, r.first + 1), WHITE);
    free_mkblks(&w->sel);
    // Zeroed after the free, so the window keeps no pointer to released blocks.
    w->sel = mkblk{};
}

TEST_F(WinSheet, NarrowNumbersDropDigitsThenShowAsterisks) {
    cellrec p = proto(0x0000);  // general
    p.v.num = 123.456;
    ASSERT_TRUE(enter_item(ws, 0, 1, nullptr, &p, EK_NUMBER, 0));
    const fontrec f = cellfont();
    struct {
        const char *fits;
    } cases[] = {{"123.4"}, {"123"}, {"***"}};
    for (auto &k : cases) {
        SCOPED_TRACE(k.fits);
        // A column just wide enough for the text and its indents.
        const s16 px = s16(measure(k.fits, f) + 2 * w->indent + 2);
        // From pixels to twips at 100 pixels per inch, rounded up so that the column never comes
        // out too narrow: 38 pixels are 547.2 twips and give 548.
        s16 twips = s16((s32(px) * 1440 + 99) / 100);
        // Room for two digits only, rounded down, so the three digits of the whole part cannot fit
        // and asterisks must appear.
        if (std::string(k.fits) == "***") twips = s16((s32(measure("12", f) + 2 * w->indent) * 1440) / 100);
        width(1, twips);
        relayout();
        clear();
        paintall();
        shot s = snap();
        const axisent &c = col(1), &r = row(0);
        shot::box b = s.ink(c.first, r.first, c.last - 1, r.last - 1);
        ASSERT_FALSE(b.empty());
        const s16 tw = measure(k.fits, f);
        if (std::string(k.fits) == "***") {
            // Asterisks are centred in the cell, unlike the shortened numbers.
            EXPECT_TRUE(within(b, c.first + half_floor(c.last - 1 - c.first - tw + 1) + 1 - 1, tw + 2));
        } else {
            // Numbers end at the right indent: with last 200, grid width 1, indent 3 and a text 30
            // wide, the ink runs from 167 to 196.
            EXPECT_TRUE(within(b, c.last - w->cols.gridwidth - w->indent - tw + 1, tw));
        }
    }
}

TEST_F(WinSheet, FillCharactersAlignmentAndHiddenCells) {
    // The cell holds a backslash and a minus sign; the characters after the backslash are repeated
    // across the cell.
    ASSERT_TRUE(text(ws, 0, 0, "\\-"));
    ASSERT_TRUE(text(ws, 1, 0, "\\ab"));
    paintall();
    shot s = snap();
    const axisent &a = col(0);
    // Minus signs across the cell, less the indents.
    shot::box m = s.ink(a.first, row(0).first, a.last - 1, row(0).last - 1);
    EXPECT_GT(m.width(), (a.last - a.first) * 3 / 4);
    EXPECT_LE(m.right, a.last - 1);
    shot::box ab = s.ink(a.first, row(1).first, a.last - 1, row(1).last - 1);
    EXPECT_GT(ab.width(), (a.last - a.first) * 3 / 4);
    // Right and centre alignment of texts.
    cellrec p = proto(0x3000);
    L t("r");
    ASSERT_TRUE(enter_item(ws, 2, 0, t.b, &p, EK_TEXT, 0));
    p.fmt = 0x2000;
    L c("c");
    ASSERT_TRUE(enter_item(ws, 3, 0, c.b, &p, EK_TEXT, 0));
    // A hidden cell shows nothing and is spilled over.
    p.fmt = 0x0800;
    L h("hidden");
    ASSERT_TRUE(enter_item(ws, 4, 1, h.b, &p, EK_TEXT, 0));
    ASSERT_TRUE(text(ws, 4, 0, "spilling over the hidden cell"));
    clear();
    paintall();
    s = snap();
    shot::box rb = s.ink(a.first, row(2).first, a.last - 1, row(2).last - 1);
    EXPECT_NEAR(rb.right, a.last - w->cols.gridwidth - w->indent, 2);
    shot::box cb = s.ink(a.first, row(3).first, a.last - 1, row(3).last - 1);
    EXPECT_NEAR((cb.left + cb.right) / 2, (a.first + a.last - 1) / 2, 2);
    const axisent &b = col(1);
    EXPECT_FALSE(s.ink(b.first, row(4).first, b.last - 2, row(4).last - 1).empty());
    // Parentheses: a positive number ends where the negative's ")" begins.
    cellrec n = proto(u16(fmt_make(1, 2) | 0x100 | 0x3000));
    n.v.num = 5;
    ASSERT_TRUE(enter_item(ws, 6, 2, nullptr, &n, EK_NUMBER, 0));
    n.v.num = -5;
    ASSERT_TRUE(enter_item(ws, 7, 2, nullptr, &n, EK_NUMBER, 0));
    clear();
    paintall();
    s = snap();
    const axisent &cc = col(2);
    shot::box pos = s.ink(cc.first, row(6).first, cc.last - 1, row(6).last - 1);
    shot::box neg = s.ink(cc.first, row(7).first, cc.last - 1, row(7).last - 1);
    ASSERT_FALSE(pos.empty());
    ASSERT_FALSE(neg.empty());
    // The digits of both numbers line up because the positive one keeps the width of the closing
    // parenthesis free on its right.
    EXPECT_LT(pos.right, neg.right - 1);
    EXPECT_NEAR(neg.right - pos.right, measure(")", cellfont()), 2);
}

TEST_F(WinSheet, EmptyAxisPaintsWhiteAndIcons) {
    // A window without rows paints its area white.
    if_free(&w->rows.ents);
    // The count must go to 0 together with the entries, or a loop over the rows would read freed
    // memory.
    w->rows.count = 0;
    clear(0x00FF00);
    paintall();
    shot s = snap();
    EXPECT_EQ(s.at(w->cols.first + 50, w->rows.first + 50), WHITE);
    // Builds the row entries again, which the icon checks below need for a complete layout.
    relayout();
    // Navigator square: 40 x 34 gives 27 after squaring, then 24.
    rctg sq = navsquare(rctg{0, 0, 33, 39});
    EXPECT_EQ(sq.right - sq.left, 24);
    EXPECT_EQ(sq.bottom - sq.top, 24);
    // The square runs from 8 to 32 across and from 5 to 29 down, which leaves 8 and 7 columns and
    // 5 and 4 rows free around it.
    EXPECT_EQ(sq.left, 3 + 3 + 2);
    EXPECT_EQ(sq.top, 3 + 2);
    // Icons paint inside their rectangles; a hidden tool column paints nothing.
    clear();
    sspaintnavigator(w, 0, 4);
    for (s16 i = -1; i <= 7; i++) sspaintediticon(w, i, i);
    s = snap();
    EXPECT_FALSE(s.ink(w->navrect.left, w->navrect.top, w->navrect.right, w->navrect.bottom).empty());
    // The background is read from the icon's own face, which need not be white. The inset of 3
    // keeps the frame out of the box.
    shot::box eq = s.ink(w->editicons.left + 3, w->editicons.top + 3,
                         w->editicons.left + w->editiconsize - 4, w->editicons.bottom - 3, s.at(w->editicons.left + 3, w->editicons.top + 3));
    EXPECT_FALSE(eq.empty());
    EXPECT_TRUE(s.ink(w->editrect.left + 1, w->editrect.top, w->editrect.right, w->editrect.bottom).empty());
    // A pressed icon's text moves one pixel right and down.
    w->iconpressed = 1;
    clear();
    sspaintediticon(w, 1, 1);
    shot p = snap();
    // Below the index range painted above, so no icon matches and this is the unpressed picture.
    w->iconpressed = -2;
    clear();
    sspaintediticon(w, 1, 1);
    shot q = snap();
    // Icon 1 starts one step of size + 1 to the right. At size 20 it covers 21..40, and the inset
    // of 3 on both sides leaves 24..37.
    const int l = w->editicons.left + (w->editiconsize + 1) + 3, r = l + w->editiconsize - 7;
    shot::box pb = p.ink(l, w->editicons.top + 3, r, w->editicons.bottom - 3, p.at(l, w->editicons.top + 3));
    shot::box qb = q.ink(l, w->editicons.top + 3, r, w->editicons.bottom - 3, q.at(l, w->editicons.top + 3));
    EXPECT_EQ(pb.left, qb.left + 1);
    EXPECT_EQ(pb.top, qb.top + 1);
    // No relayout follows, so toolrect keeps its place and the blank result must come from the
    // painting's own look at the flag.
    w->view[VIEW_FLAGS] |= VF_NOTOOLS;
    clear();
    sspainticon(w, 0, 1);
    s = snap();
    EXPECT_TRUE(s.ink(0, 0, W - 1, H - 1).empty());
}

}  // namespace

namespace {

// Extreme texts, sizes and ranges have to pass through layout and painting without a crash and
// still leave something on the pixmap.
TEST_F(WinSheet, BadInputStillPaints) {
    std::string t(255, 'w');
    ASSERT_TRUE(text(ws, 0, 0, t.c_str()));
    std::string f = "1e9";
    for (int i = 0; i < 90; i++) f += "+1e9";
    // The formula is 3 + 90 * 4 = 363 characters long. Whether it is accepted does not matter
    // here, only that painting copes with either outcome.
    const bool long_formula = put(1, 0, f.c_str());
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_VALUES);  // formulas shown
    vxfree(ws->font.name);
    ws->font.name = nullptr;  // no sheet font: the application's
    // Sizes at both ends of the 16-bit range, one of them negative, so that adding up positions is
    // put under strain.
    std::vector<sizerun> r = {{-1, 32767}, {0, -32768}, {3, 32767}, {9, 1}, {LASTRC, 32767}};
    vxfree(ws->colsz);
    ws->colsz = static_cast<sizerun *>(erralloc(u32(r.size() * sizeof(sizerun))));
    memcpy(ws->colsz, r.data(), r.size() * sizeof(sizerun));
    ws->ncolsz = s16(r.size());
    relayout();
    paintall();
    for (s16 a : {s16(-32768), s16(-2), s16(0), s16(32767)})
        for (s16 b : {s16(-32768), s16(5), s16(32767)}) sspaint(w, a, b, b, a, 0xFFFF);
    shot s = snap();
    EXPECT_FALSE(s.ink(0, w->rows.first, W - 1, H - 1).empty());
    (void)long_formula;
}

}  // namespace
