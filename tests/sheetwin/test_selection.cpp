// Cursor movement and the selection list of a sheet window: the movement
// codes, the list operations, the cell under a point, and the learn lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/formula_util.h"
#include "engine/region.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/scwin.h"
#include "shell/wind.h"
#include "sheetwin/sheetwin.h"
#include "script/scwin.h"
#include "support/window_util.h"

namespace {

using Q = std::vector<std::vector<int>>;

class Cursor : public FormulaTest {
protected:
    sswin *w = nullptr;
    char path[32] = "/tmp/vxseltrace.XXXXXX";
    void SetUp() override {
        FormulaTest::SetUp();
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        setenv("VORLEX_TRACE", path, 1);
        w = sheetwindow(ws);
        psswin = w;
        www = ws;
        rrr = ccc = 0;
        mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, 0});
        w->cursel = &w->sel;
        free_pntflags(ws);
        ssmoveflush = [](sswin *) {};
    }
    void TearDown() override {
        unsetenv("VORLEX_TRACE");
        unlink(path);
        learnwind = nullptr;
        pwin = nullptr;
        psswin = nullptr;
        ssfree_window(w);
        FormulaTest::TearDown();
    }
    // The selection as {kind, r1, r2, c1, c2}, head first.
    std::vector<std::vector<int>> sel() {
        std::vector<std::vector<int>> out;
        for (mkblk *m = &w->sel; m; m = m->next) out.push_back({m->kind, m->b.r1, m->b.r2, m->b.c1, m->b.c2});
        return out;
    }
    Q take() {
        Q q = queued(ws);
        free_pntflags(ws);
        return q;
    }
    // The command lines traced since the last call, "|" after each.
    std::string lines() {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        std::string out, l;
        while (std::getline(s, l))
            if (l.rfind("command\t", 0) == 0) out += l.substr(8) + "|";
        std::ofstream(path, std::ios::trunc);
        return out;
    }
    void relayout() { sslayout(w, LAYOUT_FULL); }
};

TEST_F(Cursor, MovementCodes) {
    struct {
        const char *what;
        s16 r0, c0;
        u16 code;
        s16 row, col;
        int wantr, wantc;
    } cases[] = {
        {"down at the last row stays", 32767, 3, 3 | 0xE800, 0, 0, 32767, 3},
        {"up at the first row stays", 0, 3, 1 | 0xE800, 0, 0, 0, 3},
        {"right", 4, 4, 4 | 0xE800, 0, 0, 4, 5},
        {"left at the first column stays", 4, 0, 2 | 0xE800, 0, 0, 4, 0},
        {"home", 40, 40, 9 | 0xE800, 0, 0, 0, 0},
        {"end", 0, 0, 10 | 0xE800, 0, 0, 32767, 32767},
        {"offsets", 5, 5, 14 | 0xE800, -2, 3, 3, 8},
        {"to a cell", 5, 5, 0xE90B, 100, 20, 100, 20},
        {"offsets past the end are clamped", 32760, 5, 14 | 0xE800, 100, -100, 32767, 0},
    };
    for (auto &k : cases) {
        rrr = k.r0, ccc = k.c0;
        mk_set_cells(&w->sel, MK_CELLS, blk{k.r0, k.r0, k.c0, k.c0});
        EXPECT_EQ(ssmovecursor(w, k.code, k.row, k.col, 0, 0), 1) << k.what;
        EXPECT_EQ(rrr, k.wantr) << k.what;
        EXPECT_EQ(ccc, k.wantc) << k.what;
        EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, k.wantr, k.wantr, k.wantc, k.wantc}})) << k.what;
        take();
    }
}

TEST_F(Cursor, FrozenTitlesAreALowerLimitUnlessTheBlockIsExplicit) {
    // Titles: rows 0..2 and columns 0..1 (first non-title cell C4).
    w->view[4] = 0, w->view[5] = 2, w->view[6] = 0, w->view[7] = 1;
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~(VF_NOTITLEROWS | VF_NOTITLECOLS));
    relayout();
    ASSERT_EQ(w->firstrow, 3);
    ASSERT_EQ(w->firstcol, 2);
    rrr = 3, ccc = 2;
    EXPECT_EQ(ssmovecursor(w, 1 | 0xE800, 0, 0, 0, 0), 1);
    EXPECT_EQ(rrr, 3);
    EXPECT_EQ(ssmovecursor(w, 2 | 0xE800, 0, 0, 0, 0), 1);
    EXPECT_EQ(ccc, 2);
    EXPECT_EQ(ssmovecursor(w, 0xE90B, 0, 0, 0, 0), 1);
    EXPECT_EQ(rrr, 3);
    EXPECT_EQ(ccc, 2);
    // 0x0400: the explicit block may lie in the titles.
    EXPECT_EQ(ssmovecursor(w, 0xED0B, 1, 0, 1, 0), 1);
    EXPECT_EQ(rrr, 1);
    EXPECT_EQ(ccc, 0);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 1, 1, 0, 0}}));
}

TEST_F(Cursor, ClickOnAColumnHeadingSelectsTheColumn) {
    w->rows.firstscrolled = 10;
    relayout();
    ASSERT_EQ(w->rows.firstscrolled, 10);
    take();
    EXPECT_EQ(ssmovecursor(w, 0xF83B, -1, 2, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 0, 32767, 2, 2}}));
    EXPECT_EQ(rrr, 10);
    EXPECT_EQ(ccc, 2);
    // The column with its heading is queued (row -1 onwards).
    bool heading = false;
    for (auto &n : take())
        if (n[0] == -1 && n[2] <= 2 && n[3] >= 2) heading = true;
    EXPECT_TRUE(heading);
    // Extending the column block to column 4 changes only its columns.
    EXPECT_EQ(ssmovecursor(w, 0x103B, 5, 4, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 0, 32767, 2, 4}}));
    EXPECT_EQ(rrr, 10);
}

TEST_F(Cursor, ExactlyTheSideStripsAreQueued) {
    rrr = 2, ccc = 2;
    mk_set_cells(&w->sel, MK_CELLS, blk{2, 2, 2, 2});
    myrrr = 2, myccc = 2;
    // C3 to C3:E6: the right strip D3:E3 and the bottom strip C4:E6.
    EXPECT_EQ(ssmovecursor(w, 0x103B, 5, 4, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 2, 5, 2, 4}}));
    EXPECT_EQ(take(), (Q{{2, 2, 3, 4, 260}, {3, 5, 2, 4, 260}}));
    // Back to C3:D4: the strips that are no longer covered.
    EXPECT_EQ(ssmovecursor(w, 0x103B, 3, 3, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 2, 3, 2, 3}}));
    EXPECT_EQ(take(), (Q{{2, 3, 4, 4, 260}, {4, 5, 2, 4, 260}}));
    EXPECT_EQ(rrr, 2);
    EXPECT_EQ(ccc, 2);
}

TEST_F(Cursor, ControlClickAddsAndAPlainClickDropsTheRest) {
    EXPECT_EQ(ssmovecursor(w, 0x383B, 4, 4, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 0, 0, 0, 0}, {MK_CELLS, 4, 4, 4, 4}}));
    EXPECT_EQ(w->cursel, w->sel.next);
    EXPECT_EQ(ssmovecursor(w, 0x133B, 6, 5, 0, 0), 1);  // drag
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 0, 0, 0, 0}, {MK_CELLS, 4, 6, 4, 5}}));
    take();
    EXPECT_EQ(ssmovecursor(w, 0xF83B, 1, 1, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 1, 1, 1, 1}}));
    EXPECT_EQ(w->cursel, &w->sel);
    // Both dropped blocks and the new cell are queued.
    Q q = take();
    auto has = [&](int r, int c) {
        for (auto &n : q)
            if (n[0] <= r && n[1] >= r && n[2] <= c && n[3] >= c) return true;
        return false;
    };
    EXPECT_TRUE(has(0, 0));
    EXPECT_TRUE(has(6, 5));
    EXPECT_TRUE(has(1, 1));
}

TEST_F(Cursor, RefusedEntryAndWholeSheet) {
    // The edit field keeps the keyboard: the move is refused.
    w->ctx.activefield = &w->editfield;
    rrr = 3, ccc = 3;
    EXPECT_EQ(ssmovecursor(w, 3 | 0xE800, 0, 0, 0, 0), 0);
    EXPECT_EQ(rrr, 3);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 0, 0, 0, 0}}));
    w->ctx.activefield = nullptr;
    // The whole sheet: a plain extension is refused, a cursor key drops it.
    mk_set_cells(&w->sel, MK_SHEET, blk{0, LASTRC, 0, LASTRC});
    EXPECT_EQ(ssmovecursor(w, 0x210B, 5, 5, 0, 0), 0);
    EXPECT_EQ(rrr, 3);
    EXPECT_EQ(ssmovecursor(w, 3 | 0xE800, 0, 0, 0, 0), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{MK_CELLS, 4, 4, 3, 3}}));
}

TEST_F(Cursor, PageDownMovesByTheVisibleRows) {
    const s16 visible = s16(w->rows.lastfull - w->rows.firstscrolled + 1);
    ASSERT_GT(visible, 5);
    rrr = 2, ccc = 0;
    EXPECT_EQ(ssmovecursor(w, 7 | 0xE800, 0, 0, 0, 0), 1);
    EXPECT_EQ(rrr, 2 + visible);
    // The pane is asked to show the new row as its last fully shown row
    // (the scroll works back from it).
    EXPECT_EQ(w->rows.lastfull, visible - 1 + visible);
}

TEST_F(Cursor, ListOperations) {
    // sscurmkblk: a stale pointer gives the last node (mode 0) or the
    // first cell block holding the cursor (mode 1).
    addblk(w, blk{5, 9, 5, 9});
    addblk(w, blk{20, 20, 20, 20});
    mkblk stale{};
    w->cursel = &stale;
    EXPECT_EQ(sscurmkblk(w, 0), w->sel.next->next);
    rrr = 6, ccc = 7;
    w->cursel = &stale;
    EXPECT_EQ(sscurmkblk(w, 1), w->sel.next);
    EXPECT_EQ(sscurmkblk(w, 0), w->sel.next);  // found: it stays
    // insmkblk puts a copy in front, ssaddmkblk at the end.
    mkblk a{};
    mk_set_cells(&a, MK_CELLS, blk{1, 2, 3, 4});
    EXPECT_EQ(insmkblk(&w->sel, &a), 1);
    EXPECT_EQ(ssaddmkblk(&w->sel, &a), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{1, 1, 2, 3, 4},
                                                     {1, 0, 0, 0, 0},
                                                     {1, 5, 9, 5, 9},
                                                     {1, 20, 20, 20, 20},
                                                     {1, 1, 2, 3, 4}}));
    // Out of memory: error 21 and nothing added.
    reset_errors();
    vxfailalloc(0);
    EXPECT_EQ(ssaddmkblk(&w->sel, &a), 0);
    EXPECT_EQ(lerror, 21);
    vxfailalloc(0);
    EXPECT_EQ(insmkblk(&w->sel, &a), 0);
    vxfailalloc(-1);
    EXPECT_EQ(sel().size(), 5u);
    // An empty first node takes the entry and keeps its next.
    ssunselect(w);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{0, 0, 0, 0, 0}}));
    mkblk b{};
    mk_set_cells(&b, MK_CELLS, blk{7, 7, 7, 7});
    EXPECT_EQ(insmkblk(&w->sel, &b), 1);
    EXPECT_EQ(sel(), (std::vector<std::vector<int>>{{1, 7, 7, 7, 7}}));
}

TEST_F(Cursor, CellsUnderAPoint) {
    ASSERT_GT(w->cols.count, 3);
    const axisent &h = w->cols.ents[0];
    const axisent &b = w->cols.ents[2];
    const axisent &r2 = w->rows.ents[2];
    s16 row = -5, col = -5;
    u16 code = 0x3B;
    ssfindrc(w, s16(b.first + 1), s16(r2.last), &row, &col, &code);
    EXPECT_EQ(col, b.index);
    EXPECT_EQ(row, r2.index);
    EXPECT_EQ(code, 0x3B);
    ssfindrc(w, s16(h.first), s16(r2.first), &row, &col, &code);
    EXPECT_EQ(col, -1);
    // Past the right edge: the next column, and columns lose their bit.
    ssfindrc(w, s16(w->w.port.portrect.right + 40), s16(r2.first), &row, &col, &code);
    EXPECT_EQ(col, std::max<int>(w->cols.lastfull + 1, w->cols.stopindex));
    EXPECT_EQ(code, 0x2B);
    // An axis without entries.
    axisrec none{};
    s16 idx = 0;
    ssfindone(&none, 10, 100, &idx, &code, 0x20);
    EXPECT_EQ(idx, 32767);
}

TEST_F(Cursor, RepaintOfSelectionsAndViewCopy) {
    mywsinvalid(ws, 0, LASTRC, 3, 4);
    EXPECT_EQ(take(), (Q{{-1, 32767, 3, 4, 260}}));
    mywsinvalid(ws, 7, 7, 0, LASTRC);
    EXPECT_EQ(take(), (Q{{7, 7, -1, 32767, 260}}));
    paintselecton = 0;
    mywsinvalid(ws, 1, 1, 1, 1);
    paintselecton = 1;
    EXPECT_EQ(take(), Q{});
    rrr = 12, ccc = 13;
    cpysswin();
    EXPECT_EQ(ws->view[10], 12);
    EXPECT_EQ(ws->view[11], 13);
}

TEST_F(Cursor, FindMaxExtendsTheWalkerBlock) {
    ASSERT_TRUE(put(4, 6, "1"));
    zblkguard keep;
    zblk.sheet = ws;
    zblk.block = blk{1, LASTRC, 2, LASTRC};
    find_maxrc();
    EXPECT_EQ(zblk.block.r2, 4);
    EXPECT_EQ(zblk.block.c2, 6);
    zblk.block = blk{9, LASTRC, 9, LASTRC};
    find_maxrc();
    EXPECT_EQ(zblk.block.r2, 9);
    EXPECT_EQ(zblk.block.c2, 9);
}

TEST_F(Cursor, LearnLines) {
    learnwind = reinterpret_cast<scwin *>(w);  // any window: only its presence counts
    pwin = &w->w;
    // Nothing recorded without a learn window.
    learnwind = nullptr;
    sslearnselection();
    EXPECT_EQ(lines(), "");
    learnwind = reinterpret_cast<scwin *>(w);
    sslearnselection();
    EXPECT_EQ(lines(), "select blocks A1|");
    addblk(w, blk{1, 3, 1, 2});
    sslearnselection();
    EXPECT_EQ(lines(), "select blocks A1|select add blocks B2..C4|");
    ssunselect(w);
    sslearnselection();
    EXPECT_EQ(lines(), "select nothing|");
    for (u16 k = 6; k <= 10; k++) {
        mk_set_cells(&w->sel, k, blk{0, LASTRC, 0, LASTRC});
        sslearnselection();
        EXPECT_EQ(lines(), "select special " + std::to_string(k) + "|");
    }
    // 2,000 blocks: every one recorded, in parts that fit the buffer.
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 0, 0, 0});
    for (s16 i = 1; i < 2000; i++) addblk(w, blk{i, i, 3, 3});
    sslearnselection();
    std::string all = lines();
    size_t n = 0;
    for (size_t p = all.find('|'); p != std::string::npos; p = all.find('|', p + 1)) n++;
    EXPECT_EQ(n, 2000u);
    EXPECT_NE(all.find("select add blocks D2000|"), std::string::npos);
}

}  // namespace
