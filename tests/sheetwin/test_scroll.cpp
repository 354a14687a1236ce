// Scrolling a sheet window: the scroll codes, what is queued after a
// scroll, the thumb values, and the pixels after a scroll against a fresh
// paint of a window whose port is a pixmap.
#include "graphics/xport.h"

#include <string>
#include <vector>

#include "engine/formula_util.h"
#include "lib/ustr.h"
#include "shell/scrollbar.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

TEST(Thumb, PositionsOfTheBar) {
    struct {
        s16 range, first, nontitle, end, want;
    } cases[] = {
        {100, 0, 0, 200, 0},       // at the first non-title index
        {100, 2, 3, 200, 0},       // inside the titles
        {100, 50, 0, 50, 100},     // the scroll range ends at the first shown
        {100, 60, 0, 50, 100},     // ... or before it
        {100, 100, 0, 200, 50},    // ((100 * 94) + 47) / 200 + 3
        {100, 1, 0, 32767, 3},     // the margin
        {6, 3, 0, 6, 3},           // no margin: (3 * 6 + 3) / 6
        {5, 1, 0, 4, 1},           // (5 + 2) / 4
        {0, 10, 0, 100, 0},        // a bar without range
    };
    for (auto &k : cases)
        EXPECT_EQ(thepos(k.range, k.first, k.nontitle, k.end), k.want)
            << k.range << " " << k.first << " " << k.nontitle << " " << k.end;
}

class Scroll : public FormulaTest {
protected:
    sswin *w = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        w = sheetwindow(ws);
        sslinkwindow(w);
    }
    void TearDown() override {
        free_pntflags(ws);
        ssfree_window(w);
        FormulaTest::TearDown();
    }
    std::vector<int> first() { return {w->rows.firstscrolled, w->cols.firstscrolled}; }
};

TEST_F(Scroll, CodeTable) {
    const s16 lastfull = w->rows.lastfull, lastcol = w->cols.lastfull;
    ASSERT_GT(lastfull, 10);
    struct {
        u16 code;
        s16 pos;
        std::vector<int> from, want;  // first row, first column
    } cases[] = {
        {1, 0, {0, 0}, {0, 0}},                        // line up at the first row: nothing
        {2, 0, {0, 0}, {0, 0}},
        {3, 0, {0, 0}, {1, 0}},                        // line down
        {4, 0, {0, 0}, {0, 1}},
        {1, 0, {5, 5}, {4, 5}},
        {2, 0, {5, 5}, {5, 4}},
        {7, 0, {0, 0}, {lastfull + 1, 0}},             // page down: the last full row + 1 first
        {8, 0, {0, 0}, {0, lastcol + 1}},
        {9, 0, {40, 30}, {0, 0}},                      // home
        {10, 0, {0, 0}, {32767, 32767}},               // end
        {12, 500, {0, 3}, {500, 3}},                   // to a row
        {13, 70, {9, 0}, {9, 70}},                     // to a column
        {11, 0, {7, 7}, {7, 7}},                       // no such code
        {99, 0, {7, 7}, {7, 7}},
    };
    for (auto &k : cases) {
        w->rows.firstscrolled = s16(k.from[0]);
        w->cols.firstscrolled = s16(k.from[1]);
        sslayout(w, LAYOUT_FULL);
        ssscrollwindow(w, k.code, k.pos);
        EXPECT_EQ(first(), k.want) << "code " << k.code;
        EXPECT_EQ(w->view[8], k.want[0]) << "code " << k.code;
        EXPECT_TRUE(queued(ws).empty());
    }
    // Page up from the page below comes back to the top.
    w->rows.firstscrolled = s16(lastfull + 1);
    sslayout(w, LAYOUT_FULL);
    ssscrollwindow(w, 5, 0);
    EXPECT_EQ(w->rows.lastfull, lastfull);
    EXPECT_EQ(w->rows.firstscrolled, 0);
}

TEST_F(Scroll, TitleRowsStopTheLineUp) {
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOTITLEROWS);
    w->view[4] = 0;
    w->view[5] = 2;
    w->rows.firstscrolled = 0;
    sslayout(w, LAYOUT_FULL);
    EXPECT_EQ(w->rows.firstscrolled, 3);
    ssscrollwindow(w, 1, 0);
    EXPECT_EQ(w->rows.firstscrolled, 3);
    ssscrollwindow(w, 3, 0);
    EXPECT_EQ(w->rows.firstscrolled, 4);
    ssscrollwindow(w, 9, 0);
    EXPECT_EQ(w->rows.firstscrolled, 3);
    ssscrollwindow(w, 12, 1);  // into the titles: the layout raises it
    EXPECT_EQ(w->rows.firstscrolled, 3);
}

TEST_F(Scroll, WhatIsQueued) {
    // One row down: the rows that come into view, all columns with headings.
    const s16 oldstop = w->rows.stopindex, oldlastfull = w->rows.lastfull;
    w->rows.firstscrolled = 1;
    scrollsswin(w, 1);
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{oldlastfull + 1, w->rows.stopindex, -1, 32767, 263}}));
    EXPECT_LE(w->rows.stopindex - oldstop, 1);
    free_pntflags(ws);
    // One column right, back again: the column that comes into view.
    w->cols.firstscrolled = 3;
    scrollsswin(w, 8);
    free_pntflags(ws);
    w->cols.firstscrolled = 2;
    scrollsswin(w, 8);
    std::vector<std::vector<int>> want{{-1, 32767, 2, 2, 263}};
    const axisent &tail = w->cols.ents[w->cols.count - 1];
    if (tail.last > w->cols.last) want.push_back({-1, 32767, tail.index, tail.index, 263});  // now cut at the edge
    EXPECT_EQ(queued(ws), want);
    free_pntflags(ws);
    // More than a screen: the whole scrolling pane of that axis.
    w->rows.firstscrolled = 300;
    scrollsswin(w, 1);
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{300, w->rows.stopindex, -1, 32767, 263}}));
    free_pntflags(ws);
    // Painting off: nothing queued, the layout still moves.
    painton = 0;
    w->rows.firstscrolled = 301;
    scrollsswin(w, 1);
    painton = 1;
    EXPECT_TRUE(queued(ws).empty());
    EXPECT_EQ(w->view[8], 301);
}

TEST_F(Scroll, ScrollRangeAndBarView) {
    ASSERT_TRUE(text(ws, 40, 7, "x"));
    ssscrollrange(ws);
    EXPECT_EQ(ws->scrollrows, 140);
    EXPECT_EQ(ws->scrollcols, 107);
    sbsheet v;
    ASSERT_EQ(sswin_scroll_view(&w->w, 0, &v), 1);
    EXPECT_EQ(v.first, 0);
    EXPECT_EQ(v.last, w->rows.stopindex);
    EXPECT_EQ(v.extent, 140);
    ASSERT_EQ(sswin_scroll_view(&w->w, 1, &v), 1);
    EXPECT_EQ(v.extent, 107);
    wind other{};
    EXPECT_EQ(sswin_scroll_view(&other, 0, &v), 0);  // not a sheet window of the list
    ASSERT_TRUE(text(ws, 32760, 0, "end"));
    ssscrollrange(ws);
    EXPECT_EQ(ws->scrollrows, 32767);
}

// ---- Pixels --------------------------------------------------------------------------

class WinScroll : public FormulaTest {
protected:
    sswin *w = nullptr;
    Pixmap pm = 0;
    const int W = 700, H = 500;
    void SetUp() override {
        ASSERT_TRUE(gx::open());
        FormulaTest::SetUp();
        for (s16 r = 0; r < 400; r += 3)
            for (s16 c = 0; c < 40; c += 2) ASSERT_TRUE(text(ws, r, c, ("t" + std::to_string(r * 100 + c)).c_str()));
        pm = XCreatePixmap(display, rootwin, unsigned(W), unsigned(H), unsigned(displayplane));
        w = sheetwindow(ws);
        w->onscreen = 1;  // fills its backgrounds; no tools or edit bar
        w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] | VF_NOTOOLS | VF_NOEDITBAR);
        w->w.port.drawable = pm;
        sheetport(w, s16(H), s16(W), 100);
        DInitPort(&w->w);
        sslinkwindow(w);
        sslayout(w, LAYOUT_FULL);
    }
    void TearDown() override {
        ssfree_window(w);
        XFreePixmap(display, pm);
        FormulaTest::TearDown();
        gx::close();
    }
    std::vector<unsigned long> snap() {
        XSync(display, False);
        XImage *im = XGetImage(display, pm, 0, 0, unsigned(W), unsigned(H), AllPlanes, ZPixmap);
        std::vector<unsigned long> px;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) px.push_back(XGetPixel(im, x, y) & 0xFFFFFF);
        XDestroyImage(im);
        return px;
    }
    void fresh() {
        GC gc = XCreateGC(display, pm, 0, nullptr);
        XSetForeground(display, gc, 0x123456);
        XFillRectangle(display, pm, gc, 0, 0, unsigned(W), unsigned(H));
        XFreeGC(display, gc);
        sspaint(w, -1, LASTRC, -1, LASTRC, 263);
    }
    // Pixels that differ from a fresh paint of where the window now is
    // after the scroll code (0: one row and one column at once).
    int scrolled_against_fresh(u16 code, s16 pos = 0) {
        SSetPort(&w->w);
        DIntClipRectangle(w->w.port.portrect);  // the whole port is in view
        if (code == 0) {  // both axes by one
            w->rows.firstscrolled++;
            w->cols.firstscrolled++;
            scrollsswin(w, 9);
            ssupdatewindow(w);
        } else {
            ssscrollwindow(w, code, pos);
        }
        std::vector<unsigned long> after = snap();

        fresh();
        std::vector<unsigned long> want = snap();
        int differ = 0;
        for (size_t i = 0; i < want.size(); i++) differ += after[i] != want[i];
        return differ;
    }
};

TEST_F(WinScroll, CopiedPixelsEqualAFreshPaint) {
    fresh();
    struct {
        u16 code;
        s16 pos;
    } steps[] = {{3, 0}, {3, 0}, {4, 0}, {1, 0}, {2, 0}, {7, 0}, {8, 0}, {5, 0}, {12, 2}, {13, 1}, {0, 0}, {12, 300},
                 {9, 0}};
    for (auto &k : steps) EXPECT_EQ(scrolled_against_fresh(k.code, k.pos), 0) << "code " << k.code << " " << k.pos;
}

TEST_F(WinScroll, FrozenTitlesStayWhileTheRestMoves) {
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~(VF_NOTITLEROWS | VF_NOTITLECOLS));
    w->view[4] = 0, w->view[5] = 1, w->view[6] = 0, w->view[7] = 0;
    sslayout(w, LAYOUT_FULL);
    fresh();
    for (u16 code : {3, 4, 3, 1, 2, 0, 7}) EXPECT_EQ(scrolled_against_fresh(code), 0) << "code " << code;
}

}  // namespace
