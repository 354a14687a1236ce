// Rows and columns in pixels on a window of set resolution: sizes, pixel and
// index conversions, blocks in twips, page breaks and display texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cells.h"
#include "engine/formula_util.h"
#include "engine/tables.h"
#include "lib/custfmt.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"
#include "sheetwin/sheetwin.h"
#include "support/resets.h"
#include "support/window_util.h"

namespace {

// At 100 dpi: columns of 1480 twips are 103 pixels, rows of 300 twips 21,
// the heading column 54, lines of 5 twips 1 pixel.
class Geometry : public FormulaTest {
protected:
    sswin *w = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        w = sheetwindow(ws);
        curw = w;
    }
    void TearDown() override {
        curw = nullptr;
        ssfree_window(w);
        FormulaTest::TearDown();
    }
    // Replaces a size list of the sheet.
    void runs(bool rows, std::vector<sizerun> r) {
        sizerun *&t = rows ? ws->rowsz : ws->colsz;
        s16 &n = rows ? ws->nrowsz : ws->ncolsz;
        vxfree(t);
        t = static_cast<sizerun *>(erralloc(u32(r.size() * sizeof(sizerun))));
        memcpy(t, r.data(), r.size() * sizeof(sizerun));
        n = s16(r.size());
    }
    void relayout() { sslayout(w, LAYOUT_FULL); }
    std::string display(s16 r, s16 c, u16 flags = VF_VALUES, u16 general = 10, s16 *res = nullptr) {
        uchar out[LSTR_BUF + 1];
        s16 k = format_item(ws, flags, out, r, c, general);
        if (res) *res = k;
        EXPECT_EQ(out[out[0] + 1], 0) << "ends with a NUL";
        return std::string(reinterpret_cast<char *>(out + 1), out[0]);
    }
};

TEST_F(Geometry, SizesAreZeroOnlyWhenHidden) {
    runs(false, {{-1, 780}, {0, 1}, {1, 0}, {2, -5}, {3, 32767}, {LASTRC, 1480}});
    EXPECT_EQ(fetch_colsize(w, -1), 54);
    EXPECT_EQ(fetch_colsize(w, 0), 1);  // a twip still shows
    EXPECT_EQ(fetch_colsize(w, 1), 0);
    EXPECT_EQ(fetch_colsize(w, 2), 0);  // a negative size hides
    EXPECT_EQ(fetch_colsize(w, 3), 2275);
    EXPECT_EQ(fetch_colsize(w, 4), 103);
    EXPECT_EQ(fetch_colsize(w, -300), 54);     // clamped to the heading
    EXPECT_EQ(fetch_colsize(w, 32767), 103);
    EXPECT_EQ(ssrctwips(ws->colsz, 1), 0);
    EXPECT_EQ(ssrctwips(ws->colsz, 9), 1480);
    EXPECT_EQ(fetch_rowsize(w, 5), 21);
    // Hidden items count neither their size nor their line.
    EXPECT_EQ(fetch_rangesize(w, 0, 0, 2), 1 + 1);
    EXPECT_EQ(fetch_rangesize(w, 0, 4, 5), 2 * 104);
    EXPECT_EQ(fetch_rangesize(w, 0, 5, 4), 0);
    EXPECT_EQ(fetch_rangesize(w, 1, 0, LASTRC), 32768 * 22);
}

TEST_F(Geometry, PixelToIndex) {
    // Rows: heading 0..21, row 0 22..43, row 1 44..65 (21 pixels and a line).
    struct {
        s32 pixel;
        u16 row;
        u8 pos;
        u16 ok;
    } cases[] = {
        {22, 0, 1, 1}, {42, 0, 254, 1}, {43, 0, 255, 1}, {44, 1, 1, 1},
        {32, 0, u8(((32 + 1 - 22) * 255 + 10) / 21), 1},
        {5, 0, 0, 0},           // the heading: the row that would lie there (none before 0)
        {2000000, LASTRC, 255, 0},
    };
    for (auto &k : cases) {
        u16 i = 9;
        u8 p = 9;
        EXPECT_EQ(sspix2nr(w, k.pixel, &i, &p, &w->rows, fetch_rowsize), k.ok) << k.pixel;
        EXPECT_EQ(i, k.row) << k.pixel;
        EXPECT_EQ(p, k.pos) << k.pixel;
    }
    // Scrolled to row 10: the heading strip maps back to rows 9, 8 ...
    w->rows.firstscrolled = 10;
    relayout();
    s16 r;
    u8 p;
    EXPECT_EQ(sspix2row(21, &r, &p), 1);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(p, 255);
    EXPECT_EQ(sspix2row(0, &r, &p), 1);
    EXPECT_EQ(r, 9);
    // A hidden row is never returned.
    runs(true, {{-1, 300}, {10, 300}, {11, 0}, {LASTRC, 300}});
    relayout();
    for (s32 y = 22; y < 90; y++) {
        ASSERT_EQ(sspix2row(s16(y), &r, &p), 1);
        EXPECT_NE(r, 11) << y;
    }
}

TEST_F(Geometry, IndexToPixel) {
    w->cols.firstscrolled = 5;
    relayout();
    const s32 pane = w->panes[PANE_SCROLL].r.left;
    EXPECT_EQ(pane, 55);
    EXPECT_EQ(sscol2pix(5, 1, 0), 55);
    EXPECT_EQ(sscol2pix(5, 254, 0), 55 + 102);
    EXPECT_EQ(sscol2pix(5, 255, 0), 55 + 103);
    EXPECT_EQ(sscol2pix(6, 0, 0), 55 + 103);
    // Left of the first scrolled column: left of the pane, by what they take.
    EXPECT_EQ(sscol2pix(3, 1, 0), 55 - 2 * 104);
    EXPECT_EQ(sscol2pix(0, 1, 0), 55 - 5 * 104);
    // A hidden row is the line before the next visible one.
    runs(true, {{-1, 300}, {1, 300}, {2, 0}, {LASTRC, 300}});
    relayout();
    EXPECT_EQ(ssrow2pix(2, 0, 0), ssrow2pix(3, 0, 0));
    EXPECT_EQ(ssrow2pix(2, 1, 0), ssrow2pix(3, 1, 0));
    // Past the laid-out rows the grid goes on.
    const s32 a = ssrow2pix(1000, 1, 0), b = ssrow2pix(1001, 1, 0);
    EXPECT_EQ(b - a, 22);
    // Title rows 0-1: flag 2 looks among them.
    ws->view[4] = w->view[4] = 0;
    ws->view[5] = w->view[5] = 1;
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOTITLEROWS);
    w->rows.firstscrolled = 50;
    relayout();
    EXPECT_EQ(ssrow2pix(0, 1, 2), 22);
    EXPECT_EQ(ssrow2pix(50, 1, 0), 22 + 2 * 22);
}

TEST_F(Geometry, BlocksAndUnits) {
    struct {
        s16 res;
        s32 px, twips;
    } d2t[] = {{100, 1, 14}, {100, 0, 0}, {100, -1, -14}, {96, 1, 15}, {96, -1, -15}, {1440, 1, 1}, {2880, 1, 1},
               {2880, -1, -1}, {0, 5, 0}};
    for (auto &k : d2t) EXPECT_EQ(ssd2t(k.res, k.px), k.twips) << k.res << " " << k.px;
    lrctg l;
    ssblk2lrctg(packrc(0, 1), packrc(0, 0), 0xFF01FF01u, &l);
    EXPECT_EQ(l.top, 22);
    EXPECT_EQ(l.bottom, 65);
    EXPECT_EQ(l.left, 55);
    EXPECT_EQ(l.right, 158);
    s32 t[2];
    ssrc2twips(0, 0, 1, 1, t);
    EXPECT_EQ(t[0], ssd2t(100, 22));
    EXPECT_EQ(t[1], ssd2t(100, 55));
    // A1 line to line, measured on the pixel grid.
    u32 size = 0;
    EXPECT_EQ(ssblksize(&size, packrc(0, 0), packrc(0, 0), 0xFF00FF00u), size);
    EXPECT_EQ(size & 0xFFFF, u32(ssd2t(100, 43) - ssd2t(100, 21) + 1));
    EXPECT_EQ(size >> 16, u32(ssd2t(100, 158) - ssd2t(100, 54) + 1));
    EXPECT_EQ(ssblksize(nullptr, packrc(0, 2000), packrc(0, 0), 0xFF00FF00u) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(ssblksize(nullptr, packrc(0, 0), packrc(0, 400), 0xFF00FF00u) >> 16, 0xFFFFu);
    rctg r;
    sslimrctg(&r);
    EXPECT_EQ(r.top, 21);
    EXPECT_EQ(r.left, 54);
    EXPECT_EQ(r.bottom, 32767);
    EXPECT_EQ(r.right, 32767);
}

TEST_F(Geometry, BreaksInScreenAndPrinterWindows) {
    szrun rows[] = {{29, 10}, {LASTRC, 20}};
    ws->rowbrks = static_cast<szrun *>(erralloc(sizeof rows));
    memcpy(ws->rowbrks, rows, sizeof rows);
    ws->nrowbrks = 2;
    ws->brks = static_cast<szrun *>(erralloc(2 * sizeof(szrun)));
    ws->brks[0] = szrun{4, 0xFFFE};
    ws->brks[1] = szrun{12, 7};
    ws->nbrks = 2;
    ws->view[VIEW_FLAGS] |= VF_NOTITLEROWS;
    struct {
        s16 index;
        u16 rows, screen, want;
    } cases[] = {
        {9, 1, 1, 1}, {8, 1, 1, 0}, {19, 1, 1, 1}, {49, 1, 1, 1}, {39, 1, 1, 0}, {4, 1, 1, 0},  // runs from -1
        {4, 1, 0, 1}, {12, 1, 0, 1}, {9, 1, 0, 0}, {7, 0, 0, 1}, {4, 0, 0, 0},   // manual halves
    };
    for (auto &k : cases) EXPECT_EQ(is_brk(ws, k.index, k.rows, k.screen), k.want) << k.index << "," << k.screen;
    // Titles through row 2: periods count from the last title row.
    ws->view[VIEW_FLAGS] &= u16(~VF_NOTITLEROWS);
    ws->view[4] = 0;
    ws->view[5] = 2;
    EXPECT_EQ(is_brk(ws, 12, 1, 1), 1);
    EXPECT_EQ(is_brk(ws, 9, 1, 1), 0);
    // The printed block's last row always breaks.
    ws->prtext.r2 = 3;
    EXPECT_EQ(is_brk(ws, 3, 1, 0), 1);
    ws->prtext.r2 = BLK_NONE;
    // A run of period 0 (a damaged file) is no break: no division by zero.
    ws->rowbrks[0].size = 0;
    ws->view[VIEW_FLAGS] |= VF_NOTITLEROWS;
    for (s16 i = -1; i <= 9; i++) EXPECT_EQ(is_brk(ws, i, 1, 1), 0) << i;
    ws->rowbrks[0].size = 0x8000;  // negative
    EXPECT_EQ(is_brk(ws, 5, 1, 1), 0);
}

TEST_F(Geometry, ManualBreaksSortEachHalf) {
    // Row break 10, a column break 3, then row break 5 in a slot of its own.
    ws->brks = static_cast<szrun *>(erralloc(3 * sizeof(szrun)));
    ws->brks[0] = szrun{10, 0xFFFE};
    ws->brks[1] = szrun{0xFFFE, 3};
    ws->brks[2] = szrun{5, 0xFFFE};
    ws->nbrks = 3;
    ws->prmeasure[0] = ws->prmeasure[1] = 0;
    sssetrcbrks(ws);
    std::vector<s16> r, c;
    for (s16 i = 0; i < 3; i++) {
        r.push_back(s16(ws->brks[i].last));
        c.push_back(s16(ws->brks[i].size));
    }
    EXPECT_EQ(r, (std::vector<s16>{-2, 5, 10}));
    EXPECT_EQ(c, (std::vector<s16>{-2, -2, 3}));
    // Measured: the default Letter page at 72 dpi, less margins and headings.
    EXPECT_GT(ws->prmeasure[0], 500);
    EXPECT_GT(ws->prmeasure[1], 400);
}

struct brkcase {
    const char *what;
    std::vector<sizerun> sizes;
    s16 grid, res, avail, first, last, nontitle;
    std::vector<s16> manual;
    std::vector<std::pair<s16, s16>> want;  // {last, period}
};

TEST_F(Geometry, AutomaticBreakTables) {
    const std::vector<sizerun> even = {{-1, 300}, {LASTRC, 1440}};  // 72 pixels at 72 dpi
    std::vector<brkcase> cases = {
        // 720 pixels of 72-pixel rows plus 0 line: 10 rows a page, one run.
        {"pages of one period share a run", even, 0, 72, 720, 0, LASTRC, 0, {}, {{LASTRC, 10}}},
        // A manual break after row 4 cuts the first page; then pages of 10.
        {"manual break", even, 0, 72, 720, 0, LASTRC, 0, {4}, {{4, 5}, {LASTRC, 10}}},
        // Resolution 0: only the manual breaks and the print area's edges.
        {"no resolution", even, 0, 0, 720, 0, 99, 0, {4, 20}, {{4, 5}, {20, 16}, {99, 79}}},
        // A row taller than a page gets a page of its own.
        {"tall row", {{-1, 300}, {1, 1440}, {2, 20000}, {LASTRC, 1440}}, 0, 72, 720, 0, LASTRC, 0, {},
         {{1, 2}, {2, 1}, {LASTRC, 10}}},
        // Print area from row 10: the rows before it form a page of their own.
        {"area start", even, 0, 72, 720, 5, LASTRC, 0, {}, {{4, 5}, {LASTRC, 10}}},
        {"same period, one run", even, 0, 72, 720, 10, LASTRC, 0, {}, {{LASTRC, 10}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        szrun *t = nullptr;
        s16 n = 0;
        setrcbrks(&t, &n, k.sizes.data(), s16(k.sizes.size()), k.grid, k.res, k.avail, k.first, k.last, k.nontitle,
                  k.manual.data(), s16(k.manual.size()));
        std::vector<std::pair<s16, s16>> got;
        for (s16 i = 0; i < n; i++) got.push_back({s16(t[i].last), s16(t[i].size)});
        EXPECT_EQ(got, k.want);
        vxfree(t);
    }
}

TEST_F(Geometry, DisplayTexts) {
    ASSERT_TRUE(text(ws, 0, 0, "plain"));
    ASSERT_TRUE(num(ws, 1, 0, 2.5));
    ASSERT_TRUE(put(2, 0, "A2*2"));
    getcell(ws, 2, 0);
    apitem->v.num = 5;
    // General numbers: 10 decimals on the grid, 15 in the edit bar.
    cellrec p = proto(0x0000);
    p.v.num = 1.0 / 3;
    ASSERT_TRUE(enter_item(ws, 3, 0, nullptr, &p, EK_NUMBER, 0));
    // An error value, and not-available.
    getcell(ws, 4, 0);
    ASSERT_TRUE(num(ws, 4, 0, 0));
    getcell(ws, 4, 0);
    apitem->flags = u8((apitem->flags & ~CK_MASK) | CK_ERROR);
    apitem->v.err = ERR_NA;
    ASSERT_TRUE(num(ws, 5, 0, 0));
    getcell(ws, 5, 0);
    apitem->flags = u8((apitem->flags & ~CK_MASK) | CK_ERROR);
    apitem->v.err = 9;
    EXPECT_EQ(display(0, 0), "plain");
    EXPECT_EQ(display(1, 0), "2.50");
    EXPECT_EQ(display(2, 0), "5.00");
    EXPECT_EQ(display(2, 0, 0), "=A2*2");
    EXPECT_EQ(display(3, 0, VF_VALUES, 10), "0.3333333333");
    EXPECT_GT(display(3, 0, VF_VALUES, 15).size(), 14u);
    EXPECT_EQ(display(4, 0), "#N/A");
    EXPECT_EQ(display(5, 0), "#ERR 9");
    EXPECT_EQ(display(9, 9), "");
    // A cleared cell shows nothing.
    getcell(ws, 0, 0);
    apitem->flags |= CF_CLEARED;
    EXPECT_EQ(display(0, 0), "");
    apitem->flags &= u8(~CF_CLEARED);
    // A date: the formatter's result 0.
    cellrec d = proto(fmt_make(FK_DATE, 0));
    d.v.num = 40000;
    ASSERT_TRUE(enter_item(ws, 6, 0, nullptr, &d, EK_NUMBER, 0));
    s16 res = -1;
    EXPECT_FALSE(display(6, 0, VF_VALUES, 10, &res).empty());
    EXPECT_EQ(res, 0);
    // A formula whose text runs past 255 characters is cut to 255 with its "=".
    std::string f = "1e9";
    for (int i = 0; i < 40; i++) f += "+1e9";
    ASSERT_TRUE(put(7, 0, f.c_str()));
    std::string shown = display(7, 0, 0);
    EXPECT_EQ(shown.size(), 255u);
    EXPECT_EQ(shown.substr(0, 12), "=1000000000+");
    // A custom text format.
    stylerec st = ws->styles[0];
    L code("\"<\"@\">\"");
    uchar parsed[LSTR_BUF];
    memcpy(parsed, code.b, size_t(code.b[0]) + 1);
    ASSERT_EQ(custom_parse(parsed), -1);
    st.fmttext = parsed;
    st.fontname = nullptr;
    u16 si = 0;
    ASSERT_TRUE(ssstylealloc(ws, &st, &si));
    cellrec t = proto(fmt_make(FK_CUSTOM, 0), si);
    L word("abc");
    ASSERT_TRUE(enter_item(ws, 8, 0, word.b, &t, EK_TEXT, 0));
    ssstylefree(ws, si);  // the cell holds the style now
    EXPECT_EQ(display(8, 0), "<abc>") << int(fmt_kind(ws->rowtab[8]->cell(0)->fmt));
}

TEST_F(Geometry, LayoutOfTitlesAndPanes) {
    struct {
        const char *what;
        u16 flags;  // title flags cleared
        std::vector<s16> rowidx;
        blk scroll, titlecols, titlerows, corner;
    } cases[] = {
        {"no titles", VF_NOTITLEROWS | VF_NOTITLECOLS, {-1, 100, 101}, {100, 0, 0, 0}, {-2, -2, -2, -2},
         {-2, -2, -2, -2}, {-2, -2, -2, -2}},
        {"rows", VF_NOTITLECOLS, {-1, 0, 1, 2, 100, 101}, {100, 0, 0, 0}, {-2, -2, -2, -2}, {0, 2, 0, 0},
         {-2, -2, -2, -2}},
        {"columns", VF_NOTITLEROWS, {-1, 100, 101}, {100, 0, 2, 0}, {100, 0, 0, 1}, {-2, -2, -2, -2},
         {-2, -2, -2, -2}},
        {"both", 0, {-1, 0, 1, 2, 100, 101}, {100, 0, 2, 0}, {100, 0, 0, 1}, {0, 2, 2, 0}, {0, 2, 0, 1}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        w->view[4] = 0;
        w->view[5] = 2;
        w->view[6] = 0;
        w->view[7] = 1;
        w->view[VIEW_FLAGS] = s16((w->view[VIEW_FLAGS] & ~(VF_NOTITLEROWS | VF_NOTITLECOLS)) | k.flags);
        w->rows.firstscrolled = 100;
        w->cols.firstscrolled = 0;
        relayout();
        std::vector<s16> got;
        for (u16 i = 0; i < k.rowidx.size() && i < w->rows.count; i++) got.push_back(w->rows.ents[i].index);
        EXPECT_EQ(got, k.rowidx);
        auto same = [](const blk &a, const blk &b) {
            return a.r1 == b.r1 && (b.r2 == 0 || a.r2 == b.r2) && a.c1 == b.c1 && (b.c2 == 0 || a.c2 == b.c2);
        };
        auto txt = [](const blk &b) {
            return std::to_string(b.r1) + "," + std::to_string(b.r2) + "," + std::to_string(b.c1) + "," +
                   std::to_string(b.c2);
        };
        EXPECT_TRUE(same(w->panes[PANE_SCROLL].cells, k.scroll)) << txt(w->panes[PANE_SCROLL].cells);
        EXPECT_TRUE(same(w->panes[PANE_TITLECOLS].cells, k.titlecols)) << txt(w->panes[PANE_TITLECOLS].cells);
        EXPECT_TRUE(same(w->panes[PANE_TITLEROWS].cells, k.titlerows)) << txt(w->panes[PANE_TITLEROWS].cells);
        EXPECT_TRUE(same(w->panes[PANE_CORNER].cells, k.corner)) << txt(w->panes[PANE_CORNER].cells);
        EXPECT_EQ(w->view[8], 100);
    }
    // The first scrolled row never goes below the first non-title row.
    w->rows.firstscrolled = 1;
    relayout();
    EXPECT_EQ(w->rows.firstscrolled, 3);
    EXPECT_EQ(w->firstrow, 3);
    // Each entry ends at its line: first + size + grid - 1.
    for (u16 i = 0; i < w->rows.count; i++) {
        const axisent &e = w->rows.ents[i];
        EXPECT_EQ(e.last - e.first, fetch_rowsize(w, e.index)) << i;
    }
    EXPECT_LE(w->rows.count, LAYOUT_MAXENTS);
}

TEST_F(Geometry, BreakFlagsAndPrinterPasses) {
    szrun rows[] = {{LASTRC, 5}};
    ws->rowbrks = static_cast<szrun *>(erralloc(sizeof rows));
    memcpy(ws->rowbrks, rows, sizeof rows);
    ws->nrowbrks = 1;
    // A screen window (no bars, which would measure fonts).
    w->onscreen = 1;
    w->view[VIEW_FLAGS] |= VF_NOTITLEROWS | VF_NOEDITBAR | VF_NOTOOLS;
    ws->view[VIEW_FLAGS] |= VF_NOTITLEROWS;
    relayout();
    // Rows 4, 9, ... end pages: the flags are on their entries.
    for (u16 i = 0; i < w->rows.count; i++) {
        const axisent &e = w->rows.ents[i];
        EXPECT_EQ(e.brk, u16(e.index >= 0 && (e.index + 1) % 5 == 0)) << e.index;
    }
    // With row 9 hidden the flag goes to row 8.
    runs(true, {{-1, 300}, {8, 300}, {9, 0}, {LASTRC, 300}});
    relayout();
    for (u16 i = 0; i < w->rows.count; i++)
        if (w->rows.ents[i].index == 8) { EXPECT_EQ(w->rows.ents[i].brk, 1u); }
    // A printer window's pass stops at the first manual break.
    ws->brks = static_cast<szrun *>(erralloc(sizeof(szrun)));
    ws->brks[0] = szrun{6, 0xFFFE};
    ws->nbrks = 1;
    w->onscreen = 0;
    w->w.port.portrect.top = 0;
    relayout();
    const axisent &last = w->rows.ents[w->rows.count - 1];
    EXPECT_EQ(last.index, 6);
    EXPECT_EQ(w->rows.stop, last.last + 1);
    EXPECT_EQ(w->rows.stopindex, 6);
}

TEST_F(Geometry, FailedTableLeavesTheAxisEmpty) {
    if_free(&w->rows.ents);
    w->rows.count = w->rows.nfixed = 0;
    w->rows.capacity = 0;
    vxfailalloc(0);  // the row table
    relayout();
    vxfailalloc(-1);
    EXPECT_EQ(w->rows.count, 0);
    EXPECT_EQ(w->rows.ents, nullptr);
    EXPECT_GT(w->cols.count, 0);
    EXPECT_EQ(ssrow2pix(3, 1, 0), 0);
    relayout();
    EXPECT_GT(w->rows.count, 30);
}

TEST_F(Geometry, BadInputIsClamped) {
    // Sizes of every extreme, indices outside the sheet: no overflow.
    runs(false, {{-1, 32767}, {5, -32768}, {100, 32767}, {LASTRC, 1}});
    runs(true, {{-1, 32767}, {LASTRC, 32767}});
    relayout();
    EXPECT_GE(w->cols.count, 1);
    for (s16 i : {s16(-32768), s16(-2), s16(-1), s16(0), s16(32767)}) {
        s32 a = sscol2pix(i, 0, 0), b = sscol2pix(i, 255, 0);
        EXPECT_LE(a, b);
        s32 y = ssrow2pix(i, 128, 3);
        (void)y;
    }
    s16 c;
    u8 p;
    for (s32 x : {-2147483647 - 1, -40000, -1, 0, 40000, 2147483647}) sspix2col(x, &c, &p);
    u32 size = ssblksize(nullptr, packrc(-5, 32767), packrc(32767, -5), 0xFFFFFFFFu);
    (void)size;
    rctg r;
    sslimrctg(&r);
    EXPECT_GE(r.right, r.left);
    ws->view[4] = -5;
    ws->view[5] = 32767;
    w->view[4] = -5;
    w->view[5] = 32767;
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOTITLEROWS);
    relayout();
    EXPECT_LE(w->rows.count, LAYOUT_MAXENTS);
}

}  // namespace
