// Recalculation: ordering, circular references, iteration, volatile
// formulas, pending changes, interruption and repaint marks.
#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/event.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "support/window_util.h"
#include "engine/tables.h"
#include "clip_util.h"
#include "eval_util.h"
#include "order_util.h"
#include "lib/messages.h"

namespace {

class RecalcTest : public EvalTest {
protected:
    wsrec *ws = nullptr;
    sswin *win = nullptr;
    void SetUp() override {
        EvalTest::SetUp();
        ws = sheet();
    }
    void TearDown() override {
        if (win) {
            pwin = nullptr;
            vxfree(win);
            win = nullptr;
        }
        EvalTest::TearDown();
    }
    // A formula cell with the code (end byte added) and parse flags.
    void put(s16 r, s16 c, code k, u8 pflags = PF_REFS, double start = 0) {
        k.end();
        parseflags = pflags;
        ASSERT_TRUE(formula(ws, r, c, k.data(), s16(k.b.size()), start));
        parseflags = 0;
    }
    // A value entered as the cell entry does: what it replaces is told to
    // the recalculation first.
    void setnum(s16 r, s16 c, double v) {
        getcell(ws, r, c);
        cellrec old = aitem;
        bool had = old.flags != 0;
        sscheckform(ws, had ? &old : nullptr);
        num(ws, r, c, v);
        if (had) blanker(ws, &old, 0);
    }
    double value(s16 r, s16 c) {
        getcell(ws, r, c);
        return cellkind(&aitem) == CK_NUMBER ? aitem.v.num : std::nan("");
    }
    void sentinel(s16 r, s16 c, double v) {
        getcell(ws, r, c);
        ASSERT_TRUE(apitem);
        apitem->v.num = v;
    }
    // The cells of the order, in order.
    std::vector<std::pair<int, int>> order() { return ordercells(ws); }
    // A sheet window whose first pane shows the block.
    void window(blk b) {
        win = static_cast<sswin *>(erralloc(sizeof(sswin)));
        win->w.winkind = WKIND_SHEET;
        win->ws = ws;
        for (auto &p : win->panes) p.cells = blk{BLK_NONE, 0, 0, 0};
        win->panes[0].cells = b;
        pwin = &win->w;
    }
};

// Relative reference to the cell dr rows and dc columns away.
code rel(s16 dr, s16 dc) { return code().cell(dr, dc, TK_CELL); }

TEST_F(RecalcTest, LongChainsOrderWithoutRecursion) {
    const s16 n = 30000;
    // Down: A(i) = A(i-1) + 1. Up, in column B: B(i) = B(i+1) + 1.
    num(ws, 0, 0, 1);
    num(ws, n - 1, 1, 1);
    for (s16 r = 1; r < n; r++) put(r, 0, rel(-1, 0).k(TK_ADDK, 1));
    for (s16 r = 0; r < n - 1; r++) put(r, 1, rel(1, 0).k(TK_ADDK, 1));
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(n - 1, 0), n);
    EXPECT_EQ(value(0, 1), n);
    EXPECT_EQ(ws->circular, 0);
    EXPECT_EQ(ws->recalcfrom, RC_NONE);
    EXPECT_EQ(order().size(), size_t(2 * (n - 1)));
    // Up to 5 bytes a formula.
    u32 bytes = 0;
    for (u32 b = 0; b < ws->nords; b++) bytes += ws->ords[b]->used;
    EXPECT_LE(bytes, u32(2 * (n - 1)) * 5 + 2 * ws->nords + 2);
}

// The walk steps over a constant operator whole, whatever the bytes of its
// number: a tiny constant's last byte reads as a cell opcode, and a reference
// after it must still be walked. C1 = A1 + 1E-300 + B5 and B5 = A1 * 2,
// with B5 in a later row, so only C1's walk can order B5 before it.
TEST_F(RecalcTest, AReferenceAfterAConstantOperatorIsWalked) {
    const double ks[] = {1e-300, 1.0, -2.5e-310, 3e300};
    for (s16 i = 0; i < 4; i++) {  // each in columns of its own
        const s16 c = s16(4 * i);
        num(ws, 0, c, 3);
        put(0, s16(c + 2), rel(0, -2).k(TK_ADDK, ks[i]).cell(4, -1, TK_CELL).op(TK_ADD));
        put(4, s16(c + 1), rel(-4, -1).k(TK_MULK, 2));
    }
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    for (s16 i = 0; i < 4; i++) {
        SCOPED_TRACE(ks[i]);
        EXPECT_EQ(value(4, s16(4 * i + 1)), 6);
        EXPECT_EQ(value(0, s16(4 * i + 2)), 3 + ks[i] + 6);
    }
}

TEST_F(RecalcTest, CycleIsReportedOnceNamingTheFirstCell) {
    put(0, 0, rel(0, 1).k(TK_ADDK, 1));   // A1 = B1 + 1
    put(0, 1, rel(0, -1).k(TK_ADDK, 1));  // B1 = A1 + 1
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(ws->circular, 1);
    // Shown at once in a message box, then cleared (no script runs).
    EXPECT_EQ(lerror, 1281);
    EXPECT_EQ(cerror, 0);
    ASSERT_EQ(box_log().size(), 1u);
    EXPECT_EQ(box_log()[0].text, "Circular reference at A1");
    EXPECT_EQ(ws->recalcnext, 0);
    // Recalculating an order that is up to date reports nothing more.
    reset_errors();
    ws->calcall = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(lerror, 0);
    EXPECT_EQ(box_log().size(), 1u);
    reset_errors();
}

TEST_F(RecalcTest, IterationStopsAtTheCountOrWhenTheTestCellSettles) {
    put(0, 0, rel(0, 1).k(TK_ADDK, 1));   // A1 = B1 + 1
    put(0, 1, rel(0, -1).k(TK_ADDK, 1));  // B1 = A1 + 1
    ws->itcount = 5;
    ws->testblk = blk{0, 0, 0, 0};
    ws->itdelta = 0;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(cerror, 0);  // iteration with a test cell: no report
    EXPECT_EQ(ws->circular, 1);
    EXPECT_EQ(value(0, 0), 10);  // two more each pass, five passes

    // A delta the change stays within ends after the first pass.
    ws->itdelta = 100;
    ws->calcall = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(0, 0), 12);

    // Without iteration (count 0) a sheet that must recompute every pass
    // still ends after one pass.
    ws->itcount = 0;
    ws->testblk.r1 = BLK_NONE;
    ws->calcall = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(0, 0), 14);
    reset_errors();
}

TEST_F(RecalcTest, VolatileFormulaIsOrderedLast) {
    put(0, 0, code().op(TK_NOW), PF_VOLATILE);   // A1 = NOW()
    put(0, 1, code().num(1).num(2).op(TK_ADD), 0);  // B1 = 1 + 2: computed at once
    put(1, 0, rel(-1, 1).k(TK_MULK, 2));          // A2 = B1 * 2
    put(1, 1, rel(-1, 0).k(TK_ADDK, 1));          // B2 = B1 + 1
    put(2, 1, rel(-2, -1).k(TK_ADDK, 0));         // B3 = A1: after A1
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    auto o = order();
    ASSERT_FALSE(o.empty());
    EXPECT_EQ(o.back(), std::make_pair(2, 1));
    EXPECT_EQ(o[o.size() - 2], std::make_pair(0, 0));
    EXPECT_EQ(value(0, 1), 3);
    EXPECT_EQ(value(1, 0), 6);
    EXPECT_GT(value(0, 0), 30000);
    EXPECT_EQ(ws->recalcnext, 0);
    // B1 is not in the order at all.
    for (auto &p : o) EXPECT_NE(p, std::make_pair(0, 1));

    // Once the volatile formula is gone, the rebuilt order holds none, and
    // a recalculation of the up-to-date sheet computes nothing.
    setnum(0, 0, 5);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(ws->recalcnext, RC_NONE);
    sentinel(1, 0, -1);
    if (ws->recalcnext < ws->recalcfrom) ws->recalcfrom = ws->recalcnext;  // as command 0 does
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(1, 0), -1);
}

TEST_F(RecalcTest, OnlyValuesThatAreReadMakeWork) {
    num(ws, 0, 0, 1);                         // A1 (read)
    num(ws, 0, 1, 5);                         // B1 (not read)
    put(0, 2, rel(0, -2).k(TK_MULK, 2));      // C1 = A1 * 2
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(0, 2), 2);
    sentinel(0, 2, -1);
    setnum(0, 1, 6);
    EXPECT_EQ(ws->calcpend, 0);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(0, 2), -1);  // nothing computed
    setnum(0, 0, 4);
    EXPECT_EQ(ws->calcpend, 1);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(0, 2), 8);
    EXPECT_EQ(ws->calcpend, 0);

    // In row order every value counts.
    ws->order = 2;
    ws->ordstale = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    setnum(0, 1, 7);
    EXPECT_EQ(ws->calcpend, 1);
}

// Blocks walked once are skipped by later walks of the same ordering; the
// order must still put every formula before the formulas that read it.
TEST_F(RecalcTest, OverlappingBlocksOrderAsWalkedInFull) {
    const s16 n = 40;
    num(ws, 0, 2, 3);  // C1
    for (s16 r = 0; r < n; r++) {
        if (r == 19) put(r, 0, rel(-19, 2).k(TK_MULK, 10));  // A20 = C1 * 10
        else num(ws, r, 0, r + 1);
        // B(r) = SUM($A$1..A(r)), D(r) = SUM(A(r)..$A$40)
        put(r, 1, code().block(0, 0, 0, -1, 1 | 2).op(TK_SUM).byte(1));
        put(r, 3, code().block(0, s16(n - 1), -3, 0, 4 | 8).op(TK_SUM).byte(1));
    }
    put(0, 4, code().block(0, s16(n - 1), 0, 3, 15).op(TK_SUM).byte(1));  // E1 = SUM(A1..D40)
    num(ws, 0, 5, 1);  // F1, read by no formula
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    auto check = [&](double c1) {
        double a20 = c1 * 10;
        std::vector<double> a(n);
        for (s16 r = 0; r < n; r++) a[r] = r == 19 ? a20 : r + 1;
        double up = 0, all = c1;
        for (s16 r = 0; r < n; r++) {
            up += a[r];
            double down = 0;
            for (s16 k = r; k < n; k++) down += a[k];
            EXPECT_EQ(value(r, 1), up) << r;
            EXPECT_EQ(value(r, 3), down) << r;
            all += a[r] + up + down;
        }
        EXPECT_EQ(value(0, 4), all);
    };
    check(3);
    EXPECT_EQ(order().size(), size_t(2 * n + 2));
    // Every value of the summed column, and C1, count as read; F1 not.
    for (s16 r = 0; r < n; r++)
        if (r != 19) {
            getcell(ws, r, 0);
            EXPECT_EQ(aitem.formula, 0) << r;
        }
    getcell(ws, 0, 2);
    EXPECT_EQ(aitem.formula, 0);
    getcell(ws, 0, 5);
    EXPECT_EQ(aitem.formula, NO_ORDER);
    // A change of the cell that A20 reads reaches every total.
    setnum(0, 2, 4);
    EXPECT_EQ(ws->calcpend, 1);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    check(4);
}

TEST_F(RecalcTest, ReplaySkipsCellsThatAreNoLongerFormulas) {
    num(ws, 0, 0, 1);
    put(1, 0, rel(-1, 0).k(TK_ADDK, 1));
    put(2, 0, rel(-1, 0).k(TK_ADDK, 1));
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    // Turn A2 into a value behind the order's back.
    getcell(ws, 1, 0);
    blanker(ws, apitem, 0);
    EXPECT_EQ(ws->ordstale, 1);  // releasing a formula makes the order stale
    num(ws, 1, 0, 40);
    ws->ordstale = 0;
    ws->calcall = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(1, 0), 40);
    EXPECT_EQ(value(2, 0), 41);
}

TEST_F(RecalcTest, PendingKeyStopsTheReplay) {
    num(ws, 0, 0, 0);
    for (s16 r = 1; r <= 1000; r++) put(r, 0, rel(-1, 0).k(TK_ADDK, 1), PF_REFS, -1);
    loop_test_iskey_after(0);
    EXPECT_EQ(ssrecalc(ws, nullptr), 0);
    EXPECT_EQ(ws->calcpend, 1);
    EXPECT_EQ(ws->recalcfrom, 0);
    int done = 0;
    for (s16 r = 1; r <= 1000; r++) done += value(r, 0) != -1;
    EXPECT_GT(done, 0);
    EXPECT_LE(done, 256);
    EXPECT_EQ(loop_test_iskey_calls(), 1);
    // The next recalculation starts from the beginning and finishes.
    loop_test_iskey_after(-1);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(value(1000, 0), 1000);
    EXPECT_EQ(ws->calcpend, 0);
    // Polling off.
    bgcalc_step = 0;
    loop_test_iskey_after(0);
    ws->calcall = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
}

// The abort key among the queued presses ends the recalculation: the sheet
// still needs one, and the pending-recalculation check passes it over
// until the sheet changes. Any other press only pauses it.
TEST_F(RecalcTest, TheAbortKeyHoldsTheRecalculationUntilTheSheetChanges) {
    auto done = [&] {
        int n = 0;
        for (s16 r = 1; r <= 1000; r++) n += value(r, 0) != -1;
        return n;
    };
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "the abort key" : "another key");
        if (!abort) ws = sheet("Other");
        num(ws, 0, 0, 0);
        for (s16 r = 1; r <= 1000; r++) put(r, 0, rel(-1, 0).k(TK_ADDK, 1), PF_REFS, -1);
        ws->autocalc = 1;
        ws->calcheld = 0;
        loop_test_iskey_after(0);
        loop_test_abort_after(abort ? 0 : -1);
        chk_recalc();
        EXPECT_EQ(ws->calcpend, 1);
        EXPECT_LE(done(), 256);
        EXPECT_EQ(sscalcheld(ws), abort);
        // The keys are handled: the loop asks again.
        loop_test_iskey_after(-1);
        loop_test_abort_after(-1);
        chk_recalc();
        if (!abort) {
            EXPECT_EQ(done(), 1000);
            EXPECT_EQ(ws->calcpend, 0);
            continue;
        }
        EXPECT_LE(done(), 256);
        EXPECT_EQ(ws->calcpend, 1);
        // An entry changes the sheet: the recalculation runs again.
        setnum(0, 0, 5);
        ws->changes++;
        EXPECT_FALSE(sscalcheld(ws));
        chk_recalc();
        EXPECT_EQ(value(1000, 0), 1005);
        EXPECT_EQ(ws->calcpend, 0);
    }
}

// The hold after the abort key against the commands that follow it, run as
// the dispatcher runs them on a sheet in the current window: those that
// leave every value as it was keep it, those that can change one end it.
class RecalcHoldTest : public ClipTest {};

TEST_F(RecalcHoldTest, OnlyAChangeThatCanChangeAValueEndsTheHold) {
    struct holdcase {
        const char *what;
        std::vector<const char *> before, after;  // lines before the abort and after it
        bool released;
        double a1000;  // A1000 then (NAN: not looked at)
    };
    const holdcase cases[] = {
        {"a column width", {}, {"width range B1, 1000"}, false, NAN},
        {"a row height", {}, {"height range B3, 600"}, false, NAN},
        {"a print setting", {}, {"print header 1"}, false, NAN},
        {"the print area", {"select blocks A1..B20"}, {"print area"}, false, NAN},
        {"titles", {"select blocks B3"}, {"window freeze"}, false, NAN},
        {"a part of the window hidden", {}, {"window hide grid"}, false, NAN},
        {"an entry", {}, {"put 5, A1"}, true, 1004},
        {"a clear", {"select blocks A1"}, {"clear"}, true, 999},
        {"a paste", {"select blocks C1", "copy", "select blocks A1"}, {"paste"}, true, 999},
        {"an insert", {"select blocks A1"}, {"insert"}, true, NAN},
        {"a fill", {"select blocks A1..A3"}, {"fill"}, true, 999},
        {"a sort", {"select blocks A1..A3"}, {"sort"}, true, 999},
        {"a name", {}, {"name define \"$A$1\", \"start\""}, true, 999},
        {"a frequency",
         {"select blocks A1..A1000", "matrix distribution 1", "select blocks H1..H2", "matrix distribution 2"},
         {"matrix distribution 0"},
         true,
         999},
        {"a what-if table", {"select blocks D1..E3", "table range", "select blocks A1", "table input1"}, {"table"}, true, 999},
        {"an undo", {"select blocks A1", "clear"}, {"undo"}, true, 999},
        {"a recalculation asked for", {}, {"recalc"}, true, 999},
    };
    for (const holdcase &k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(line("select blocks A1..Z2000"), 1);
        ASSERT_EQ(line("clear"), 1);
        ASSERT_TRUE(num(ws, 0, 0, 0));
        for (s16 r = 1; r < 1000; r++) ASSERT_TRUE(put(r, 0, ("A" + std::to_string(r) + "+1").c_str()));
        // The what-if table's formula and inputs, the frequency's bins.
        ASSERT_TRUE(put(0, 4, "A1000*2"));
        ASSERT_TRUE(num(ws, 1, 3, 5) && num(ws, 2, 3, 6));
        ASSERT_TRUE(num(ws, 0, 7, 100) && num(ws, 1, 7, 500));
        for (const char *l : k.before) ASSERT_EQ(line(l), 1) << l;
        ws->autocalc = 1;
        ws->calcall = 1;
        ws->calcheld = 0;
        loop_test_iskey_after(0);
        loop_test_abort_after(0);
        chk_recalc();
        loop_test_iskey_after(-1);
        loop_test_abort_after(-1);
        ASSERT_TRUE(sscalcheld(ws));
        ASSERT_EQ(ws->calcpend, 1);
        const u16 changes = ws->changes;
        for (const char *l : k.after) EXPECT_EQ(line(l), 1) << l;
        // The sheet counts the change, but a hold outlasts it.
        if (!k.released) EXPECT_NE(ws->changes, changes) << "the command counts no change";
        EXPECT_EQ(sscalcheld(ws), !k.released);
        chk_recalc();
        EXPECT_EQ(ws->calcpend || ws->calcall || ws->ordstale, !k.released) << "the recalculation was not held";
        getcell(ws, 999, 0);
        if (!std::isnan(k.a1000)) EXPECT_EQ(cellkind(&aitem) == CK_NUMBER ? aitem.v.num : -1, k.a1000);
    }
}

TEST_F(RecalcTest, OnlyChangedVisibleValuesAreMarked) {
    num(ws, 0, 0, 1);
    put(0, 1, rel(0, -1).k(TK_MULK, 2));  // B1 = A1 * 2
    put(0, 2, code().str("abc"), 0);      // C1 = "abc", computed once
    // The window turns the marks into repaints: a queued block over the cell.
    auto repainted = [this](int r, int c) {
        for (auto &q : queued(ws))
            if (q[0] <= r && r <= q[1] && q[2] <= c && c <= q[3]) return true;
        return false;
    };
    window(blk{0, 10, 0, 5});
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    getcell(ws, 0, 1);
    EXPECT_TRUE(repainted(0, 1));
    EXPECT_FALSE(aitem.marks & CM_VISIBLE);  // only during the recalculation

    apitem->marks = 0;
    free_pntflags(ws);
    ws->calcall = 1;
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_FALSE(repainted(0, 1));  // same value: no repaint
    EXPECT_TRUE(queued(ws).empty());

    setnum(0, 0, 3);
    free_pntflags(ws);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_TRUE(repainted(0, 1));
    EXPECT_EQ(value(0, 1), 6);

    // A formula whose text changes repaints its whole row.
    put(1, 0, rel(-1, 0).op(TK_STRING).byte(1).byte('x').op(TK_CONCAT));  // A2 = A1 & "x"
    free_pntflags(ws);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    // The whole row, with its vertical lines (a spilling change).
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{1, 1, 0, LASTRC, 0x126}}));
    free_pntflags(ws);
}

TEST_F(RecalcTest, ResultsAreStoredByKind) {
    put(0, 0, code().num(-1).num(0.5).op(TK_POW), PF_REFS);         // NaN
    put(1, 0, code().num(1e308).k(TK_MULK, 10), PF_REFS);           // infinity
    put(2, 0, code().str("a text of some length"), PF_REFS);        // heap text
    put(3, 0, code().str("short"), PF_REFS);
    put(4, 0, code().cell(0, 0, TK_RCELL_RC), PF_REFS);             // a reference
    put(5, 0, code().num(1).num(0).op(TK_DIV), PF_REFS);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    getcell(ws, 0, 0);
    EXPECT_EQ(cellkind(&aitem), CK_ERROR);
    EXPECT_EQ(aitem.v.err, 12);
    EXPECT_TRUE(std::isinf(value(1, 0)));
    getcell(ws, 2, 0);
    EXPECT_EQ(cellkind(&aitem), CK_LTEXT);
    EXPECT_EQ(S(aitem.v.ltext), "a text of some length");
    getcell(ws, 3, 0);
    EXPECT_EQ(cellkind(&aitem), CK_STEXT);
    getcell(ws, 4, 0);
    EXPECT_EQ(cellkind(&aitem), CK_ERROR);
    EXPECT_EQ(aitem.v.err, 4);
    getcell(ws, 5, 0);
    EXPECT_EQ(aitem.v.err, 9);
    EXPECT_TRUE(aitem.flags & CF_FORMULA);
    EXPECT_EQ(strlevel, 0u);

    // A block recalculates in place.
    getcell(ws, 1, 0);
    apitem->v.num = 0;
    blk b{1, 1, 0, 0};
    EXPECT_EQ(ssrecalc(ws, &b), 1);
    EXPECT_TRUE(std::isinf(value(1, 0)));
}

}  // namespace
