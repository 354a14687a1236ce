// The repaint queue as node lists: merging, spills, page-header cells,
// painting off, a failed allocation, flushing and the repaint command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/formula_util.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "sheetwin/sheetwin.h"
#include "support/resets.h"
#include "support/window_util.h"

namespace {

using node = std::vector<int>;  // r1, r2, c1, c2, flags

class Repaint : public FormulaTest {
protected:
    void TearDown() override {
        nosheetwindows = pntcollect = 0;
        painton = 1;
        sspntflags = 0;
        paintselecton = 1;
        FormulaTest::TearDown();
    }
    void q(s16 r1, s16 r2, s16 c1, s16 c2, u16 bf, u16 sf = 0) { ssinvalidate(ws, r1, r2, c1, c2, sf, bf); }
    // Each flags word is a distinct bit so that merged sets show.
    std::vector<node> nodes() { return queued(ws); }
};

TEST_F(Repaint, MergeCases) {
    struct {
        const char *what;
        std::vector<node> in, want;
    } cases[] = {
        {"a row across a column block: three bands",
         {{2, 4, 1, 1, 1}, {3, 3, 0, 2, 0x100}},
         {{2, 2, 1, 1, 1}, {3, 3, 0, 2, 0x101}, {4, 4, 1, 1, 1}}},
        {"the lower block's columns hold the upper's: two bands",
         {{2, 3, 1, 2, 1}, {3, 4, 1, 3, 0x100}},
         {{2, 2, 1, 2, 1}, {3, 4, 1, 3, 0x101}}},
        {"a cell right below in the same columns extends the block",
         {{2, 3, 1, 2, 1}, {4, 4, 1, 2, 0x100}},
         {{2, 4, 1, 2, 0x101}}},
        {"beside in the same rows: one block", {{5, 5, 1, 1, 4}, {5, 5, 2, 3, 4}}, {{5, 5, 1, 3, 4}}},
        {"apart: sorted by row, then column",
         {{9, 9, 0, 0, 1}, {1, 1, 5, 5, 1}, {1, 1, 0, 0, 1}},
         {{1, 1, 0, 0, 1}, {1, 1, 5, 5, 1}, {9, 9, 0, 0, 1}}},
        {"inside: absorbed", {{0, 9, 0, 9, 1}, {3, 4, 3, 4, 1}}, {{0, 9, 0, 9, 1}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        free_pntflags(ws);
        for (auto &n : k.in) q(s16(n[0]), s16(n[1]), s16(n[2]), s16(n[3]), u16(n[4]));
        EXPECT_EQ(nodes(), k.want);
    }
    free_pntflags(ws);
}

// Large batches queued alone walk the queue from its settled front; queued
// alternately on two sheets, every change walks the queue from its head, as
// the queue did before it kept a front. Both must leave the same nodes.
TEST_F(Repaint, LargeBatchesLeaveTheQueueOfWalksFromTheHead) {
    using batch = std::vector<node>;
    auto every7th = [] {
        batch b;
        for (int r = 0; r < 60; r++)
            for (int c = 0; c < 100; c++)
                if ((r * 100 + c) % 7 == 0) b.push_back({r, r, c, c, 0x106});
        return b;
    };
    auto columns = [] {  // runs in every third column merge down into columns
        batch b;
        for (int r = 0; r < 300; r++)
            for (int c = 0; c < 30; c += 3) b.push_back({r, r, c, c + 1, 0x106});
        return b;
    };
    auto cellbycell = [] {  // each cell merges with the one before it
        batch b;
        for (int r = 0; r < 120; r++)
            for (int c = 0; c < 12; c++) b.push_back({r, r, (r % 5) * 2 + c, (r % 5) * 2 + c, 1 << (c % 3)});
        return b;
    };
    auto random = [](bool sorted) {  // sizes, overlaps and flags of every kind
        batch b;
        unsigned x = 12345;
        auto next = [&](unsigned m) {
            x = x * 1103515245u + 12345u;
            return int((x >> 16) % m);
        };
        for (int i = 0; i < 800; i++) {
            const int r = sorted ? i / 6 : next(130), c = next(60);
            const int h = next(8) == 0 ? next(6) : 0, w = next(4) == 0 ? next(10) : 0;
            b.push_back({r, r + h, c, c + w, 1 << next(4)});
        }
        return b;
    };
    auto rowsandcells = [] {  // whole rows and headings among single cells
        batch b;
        for (int r = 0; r < 250; r++) {
            if (r % 5 == 0) b.push_back({r, r, 0, LASTRC, 0x120});
            if (r % 9 == 0) b.push_back({r, r, -1, -1, 0x104});
            b.push_back({r, r, r % 17, r % 17, 1});
            b.push_back({r, r + 1, 20 + r % 3, 22, 2});
        }
        return b;
    };
    struct {
        const char *what;
        batch in;
    } cases[] = {
        {"every seventh cell: no merges", every7th()},
        {"column runs", columns()},
        {"cell by cell along rows", cellbycell()},
        {"random blocks in row order", random(true)},
        {"random blocks in any order", random(false)},
        {"rows, headings and cells", rowsandcells()},
    };
    wsrec *other = sheet("Other"), *alone = sheet("Alone");
    auto add = [](wsrec *w, const node &n) {
        ssinvalidate(w, s16(n[0]), s16(n[1]), s16(n[2]), s16(n[3]), 0, u16(n[4]));
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        for (const node &n : k.in) {
            add(ws, n);
            add(other, n);
        }
        for (const node &n : k.in) add(alone, n);
        const auto want = queued(ws);
        EXPECT_EQ(queued(other), want);
        EXPECT_EQ(queued(alone), want);
        EXPECT_GE(want.size(), 10u);
        for (wsrec *w : {ws, other, alone}) free_pntflags(w);
    }
}

TEST_F(Repaint, SpillsHeadersAndPaintingOff) {
    // A spilling change repaints its whole row and its vertical lines.
    q(5, 5, 3, 3, 0x110);
    EXPECT_EQ(nodes(), (std::vector<node>{{5, 5, 0, LASTRC, 0x120}}));
    free_pntflags(ws);
    // Borders: one row and one column more, only with 0x200.
    q(4, 4, 4, 4, 0x201);
    q(0, 0, 0, 0, 0x200 | 4);
    EXPECT_EQ(nodes(), (std::vector<node>{{-1, 0, -1, 0, 4}, {3, 4, 3, 4, 1}}));
    free_pntflags(ws);
    // A change in the page-header cells: the sheet with 0x26D.
    ws->header.source = blk{2, 2, 2, 2};
    q(2, 2, 2, 2, 0x40 | 1);
    EXPECT_EQ(ws->pntflags & 0x26D, 0x26D);
    EXPECT_EQ(nodes(), (std::vector<node>{{0, LASTRC, 0, LASTRC, 0x107}}));
    free_pntflags(ws);
    ws->header.source = blk{BLK_NONE, 0, 0, 0};
    // Painting off: blocks dropped, sheet flags kept.
    painton = 0;
    q(1, 1, 1, 1, 0x107, 0x180);
    EXPECT_TRUE(nodes().empty());
    EXPECT_EQ(ws->pntflags, 0x180);
    painton = 1;
    free_pntflags(ws);
    EXPECT_EQ(ws->pntflags, 0);
}

TEST_F(Repaint, FailedAllocationWidensANode) {
    q(1, 1, 1, 1, 1);
    q(10, 10, 10, 10, 4);
    vxfailalloc(0);
    q(20, 21, 3, 3, 0x100);
    vxfailalloc(-1);
    EXPECT_EQ(nodes(), (std::vector<node>{{1, 1, 1, 1, 1}, {10, 21, 3, 10, 0x104}}));
    free_pntflags(ws);
}

// A driver that shows no sheet in a window queues no blocks: the sheet's
// own flags are kept; blocks merged for a caller are still queued.
TEST_F(Repaint, NoSheetWindowsQueueNoBlocks) {
    wsrec *queued_on = sheet("Queued");
    ssinvalidate(queued_on, 1, 2, 1, 3, 0x201, 0x107);
    ssinvalidate(queued_on, 4, 4, 0, LASTRC, 0, 0x116);
    EXPECT_FALSE(queued(queued_on).empty());
    nosheetwindows = 1;
    q(1, 2, 1, 3, 0x107, 0x201);
    q(4, 4, 0, LASTRC, 0x116);
    EXPECT_TRUE(nodes().empty());
    EXPECT_EQ(ws->pntflags, queued_on->pntflags);
    free_pntflags(queued_on);
    pntcollect = 1;
    q(5, 5, 2, 2, 0x100);
    EXPECT_EQ(nodes(), (std::vector<node>{{5, 5, 2, 2, 0x100}}));
    pntcollect = 0;
    nosheetwindows = 0;
    q(7, 7, 1, 1, 1);
    EXPECT_EQ(nodes(), (std::vector<node>{{5, 5, 2, 2, 0x100}, {7, 7, 1, 1, 1}}));
    free_pntflags(ws);
}

TEST_F(Repaint, FlushPaintsEveryWindowAndEmptiesEveryQueue) {
    wsrec *other = sheet("Other");
    sswin *w = sheetwindow(ws);
    sslinkwindow(w);
    ws->prmeasure[0] = 0;
    ssinvalidate(ws, 0, 0, 0, 0, 0x201, 0x107);
    ssinvalidate(other, 3, 3, 3, 3, 0, 0x107);
    ssupdatews(0);
    EXPECT_TRUE(queued(ws).empty());
    EXPECT_TRUE(queued(other).empty());
    EXPECT_EQ(ws->pntflags, 0);
    EXPECT_GT(ws->prmeasure[0], 0);  // 0x200: the breaks were recomputed, the page measured
    ssfree_window(w);
    EXPECT_EQ(firstss, nullptr);
}

TEST_F(Repaint, RepaintCommand) {
    auto run = [](std::vector<u8> a, s16 kind = 0) {
        cmdend = a.data() + a.size();
        u16 r = ssrepaint(a.data(), kind);
        cmdend = nullptr;
        return r;
    };
    EXPECT_EQ(run({0, 0}), 1);
    EXPECT_EQ(painton, 0);
    EXPECT_EQ(run({0, 1}), 1);
    EXPECT_EQ(painton, 1);
    EXPECT_EQ(run({5, 1}), 1);
    EXPECT_EQ(sspntflags & PF_DEFER, PF_DEFER);
    EXPECT_EQ(run({5, 0}), 1);
    EXPECT_EQ(sspntflags & PF_DEFER, 0);
    EXPECT_EQ(run({6, 0}), 0);
    EXPECT_EQ(paintselecton, 0);
    EXPECT_EQ(run({6, 1}), 0);
    painton = 0;
    EXPECT_EQ(run({4}), 1);  // no sheet window in front: nothing
    EXPECT_EQ(painton, 0);   // restored
    painton = 1;
    EXPECT_EQ(run({1}), 0);  // no window
    EXPECT_EQ(run({}), 0);   // unreadable
}

}  // namespace
