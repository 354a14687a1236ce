// Insert and delete: rows, columns and cells of a row band, size runs, the
// refusals, and that a refused or failed operation changes nothing.
#include "engine/insdel.h"

#include <cstdio>
#include <vector>

#include "engine/eval.h"
#include "engine/fixref.h"
#include "engine/parse.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "engine/unparse.h"
#include "dump_util.h"
#include "engine_fixture.h"
#include "formula_util.h"
#include "sheetwin/sheetwin.h"
#include "vxcalc_util.h"
#include "support/window_util.h"

namespace {

// Drives ssdelins with a packed row range, a packed column range and a flag, 1 to insert and 0 to
// delete. A range from 0 to LASTRC makes the stretch whole rows or whole columns; anything
// narrower is a block of cells. The tests fill the fixture's sheet, run the operation and look at
// cells, formula texts and size tables, while refusals compare a dump taken before with one taken
// after. fixsizes is also run alone on a local table, and ssinsdel through a window's selection.
// Rows and columns in the calls count from 0 but formula texts count rows from 1, so row 6 of
// column 0 is A7.
typedef std::vector<std::pair<int, int>> runs;

// Turns a size table into plain pairs so that EXPECT_EQ compares whole tables at once, the number
// of runs included. A count of 0 gives an empty list without reading r.
runs getruns(const sizerun *r, s16 n) {
    runs out;
    for (s16 i = 0; i < n; i++) out.push_back({s16(r[i].last), r[i].twips});
    return out;
}

class InsDelTest : public FormulaTest {
protected:
    // Replaces the sheet's row or column size table with a copy of want. Pointer and count are
    // bound by reference, so one body serves both tables and writes straight into the sheet. The
    // two must change together, since the count tells how far the table may be read.
    void setruns(bool rowsz, const runs &want) {
        sizerun *&t = rowsz ? ws->rowsz : ws->colsz;
        s16 &n = rowsz ? ws->nrowsz : ws->ncolsz;
        // The old table has to go before the pointer is overwritten, or it would be lost.
        if_free(&t);
        t = static_cast<sizerun *>(erralloc(u32(want.size() * sizeof(sizerun))));
        for (size_t i = 0; i < want.size(); i++) t[i] = sizerun{s16(want[i].first), s16(want[i].second)};
        n = s16(want.size());
    }
    std::string dump() { return sheetdump(ws); }
};

// Each pair is the last index of a run and its size, a run starting just after the one before: the
// heading at -1 has 300, 0 to 4 have 500, 5 to 9 have 700, and the rest up to 32767 have 300. The
// last indexes rise strictly and end at 32767, and the expected tables below keep that form.
const runs heights = {{-1, 300}, {4, 500}, {9, 700}, {32767, 300}};

}  // namespace

// ---- Size runs -------------------------------------------------------------------------

TEST(FixSizes, InsertAndDelete) {
    // A run ending at or after the insertion moves by m and is held at 32767. Inserting 32760 at 0
    // takes 4 to 32764 and 9 to the limit, so the old final run has nothing left and is dropped. A
    // deletion pulls an end inside the stretch back to at - 1: removing 3 to 5 takes 4 to 2 and 9
    // to 6, while removing 5 to 9 takes 9 to 4, where that run is empty and goes.
    struct {
        const char *what;
        bool ins;
        s32 at, m;
        runs want;
    } cases[] = {
        {"insert 3 at 3", true, 3, 3, {{-1, 300}, {7, 500}, {12, 700}, {32767, 300}}},
        {"insert at 0 leaves the heading", true, 0, 3, {{-1, 300}, {7, 500}, {12, 700}, {32767, 300}}},
        {"insert after every run", true, 10, 5, heights},
        {"insert pushing runs to the end", true, 0, 32760, {{-1, 300}, {32764, 500}, {32767, 700}}},
        {"delete 0 to 9", false, 0, 10, {{-1, 300}, {32767, 300}}},
        {"delete 3 to 5: the run keeps its rows before", false, 3, 3, {{-1, 300}, {2, 500}, {6, 700}, {32767, 300}}},
        {"delete 5 to 9: a whole run", false, 5, 5, {{-1, 300}, {4, 500}, {32767, 300}}},
        {"delete after every run", false, 20, 5, heights},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        sizerun t[4];
        // fixsizes works in place and may lower n, so each case needs its own copy of the four
        // runs.
        for (int i = 0; i < 4; i++) t[i] = sizerun{s16(heights[i].first), s16(heights[i].second)};
        s16 n = 4;
        // A deletion passes its length as a negative number as well as a false flag.
        fixsizes(t, &n, k.at, k.ins ? k.m : -k.m, k.ins);
        EXPECT_EQ(getruns(t, n), k.want);
    }
}

// ---- Whole rows ----------------------------------------------------------------------------

TEST_F(InsDelTest, InsertRowsBeyondTheLastRowMovesNoCells) {
    for (s16 r = 0; r <= 3; r++) ASSERT_TRUE(num(ws, r, 0, r));
    // A7 is an empty cell below the last filled row, yet its reference must still follow: two rows
    // inserted at 5 turn row index 6 into 8, which is A9. A2 lies above and stays.
    ASSERT_TRUE(put(0, 1, "A7+A2"));
    setruns(true, heights);
    ASSERT_EQ(ssdelins(packrc(5, 6), packrc(0, LASTRC), ws, 1), 1);
    EXPECT_EQ(ws->lastrow, 3);
    EXPECT_EQ(at(3, 0), 3);
    EXPECT_EQ(ftext(0, 1), "A9+A2");
    // The insertion falls in the run 5 to 9, so that run grows to end at 11 and the one ending at
    // 4 stays.
    EXPECT_EQ(getruns(ws->rowsz, ws->nrowsz), (runs{{-1, 300}, {4, 500}, {11, 700}, {32767, 300}}));
    // No cell moved, but a formula changed, so the sheet must still be marked for recalculation
    // and as modified.
    EXPECT_EQ(ws->calcall, 1);
    EXPECT_EQ(ws->modified, 1);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(InsDelTest, InsertAndDeleteRowsMoveCellsAndSizes) {
    for (s16 r = 0; r <= 6; r++) ASSERT_TRUE(num(ws, r, 0, r * 10));
    // Only A5 lies below the start of the insertion, so it becomes A7 while A1 stays; the formula
    // itself also moves, from row 6 to row 8.
    ASSERT_TRUE(put(6, 1, "A1+A5"));
    setruns(true, heights);
    setruns(false, heights);
    ASSERT_EQ(ssdelins(packrc(2, 3), packrc(0, LASTRC), ws, 1), 1);
    EXPECT_EQ(ws->lastrow, 8);
    EXPECT_EQ(at(1, 0), 10);
    // at gives -1 for the blank cell that the insertion opened.
    EXPECT_EQ(at(2, 0), -1);
    EXPECT_EQ(at(4, 0), 20);
    EXPECT_EQ(at(8, 0), 60);
    EXPECT_EQ(ftext(8, 1), "A1+A7");
    EXPECT_EQ(getruns(ws->colsz, ws->ncolsz), heights);  // rows never touch widths
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));

    // The two inserted rows are still blank, so deleting them must bring back the earlier state:
    // the height runs ending at 6 and 11 return to 4 and 9.
    ASSERT_EQ(ssdelins(packrc(2, 3), packrc(0, LASTRC), ws, 0), 1);
    EXPECT_EQ(ws->lastrow, 6);
    for (s16 r = 0; r <= 6; r++) EXPECT_EQ(at(r, 0), r * 10);
    EXPECT_EQ(ftext(6, 1), "A1+A5");
    EXPECT_EQ(getruns(ws->rowsz, ws->nrowsz), heights);
    EXPECT_EQ(getruns(ws->colsz, ws->ncolsz), heights);
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(InsDelTest, DeleteRowsPastTheLastRow) {
    for (s16 r = 0; r <= 7; r++) ASSERT_TRUE(text(ws, r, 0, "a long text that is stored apart"));
    // The stretch reaches past the last filled row, 7, so only rows 5 to 7 have cells to delete
    // and the five cells of rows 0 to 4 remain.
    ASSERT_EQ(ssdelins(packrc(5, 9), packrc(0, LASTRC), ws, 0), 1);
    EXPECT_EQ(ws->lastrow, 4);
    EXPECT_EQ(ws->ncells, 5u);
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(InsDelTest, PushedOffTheSheetIsRefused) {
    // With the last row in use, a single inserted row is enough to push a cell off, however far
    // above it goes in.
    ASSERT_TRUE(num(ws, 32767, 0, 1));
    ASSERT_TRUE(num(ws, 3, 2, 2));
    setruns(true, heights);
    std::string before = dump();
    reset_errors();
    EXPECT_EQ(ssdelins(packrc(0, 0), packrc(0, LASTRC), ws, 1), 0);
    EXPECT_EQ(lerror, ERR_PUSHEDOFF);
    EXPECT_EQ(dump(), before);

    // A block insertion where a row of the band reaches column 32766.
    ASSERT_TRUE(num(ws, 4, 32766, 3));
    before = dump();
    reset_errors();
    // Row 4 is in the band, and its cell in column 32766 would move by two to 32768, one past the
    // last column.
    EXPECT_EQ(ssdelins(packrc(2, 6), packrc(3, 4), ws, 1), 0);
    EXPECT_EQ(lerror, ERR_PUSHEDOFF);
    EXPECT_EQ(dump(), before);
    // Rows outside the band do not count.
    EXPECT_EQ(ssdelins(packrc(5, 6), packrc(3, 4), ws, 1), 1);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(InsDelTest, LockedCellsRefuseTheDeletion) {
    ASSERT_TRUE(num(ws, 3, 3, 1, CF_LOCKED));
    ASSERT_TRUE(num(ws, 5, 0, 2));
    ws->protect = 1;
    std::string before = dump();
    // The locked cell in row 3 lies inside the stretch 2 to 4, so the whole deletion is refused,
    // not only that row's part.
    EXPECT_EQ(ssdelins(packrc(2, 4), packrc(0, LASTRC), ws, 0), 0);
    EXPECT_EQ(lerror, 1020);
    EXPECT_EQ(dump(), before);
    ws->protect = 0;
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

// ---- Columns and blocks ---------------------------------------------------------------------

TEST_F(InsDelTest, DeleteColumns) {
    for (s16 c : {1, 2, 6}) ASSERT_TRUE(num(ws, 0, c, c));
    ASSERT_TRUE(num(ws, 1, 3, 3));  // a row wholly inside the stretch
    ASSERT_TRUE(num(ws, 2, 9, 9));  // a row wholly after it
    setruns(false, heights);
    setruns(true, heights);
    // Row 0 loses no value, because columns 1, 2 and 6 lie outside the stretch 3 to 4; its 6 only
    // moves to column 4.
    ASSERT_EQ(ssdelins(packrc(0, LASTRC), packrc(3, 4), ws, 0), 1);
    rowrec *r0 = ws->rowtab[0];
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->c1, 1);
    EXPECT_EQ(r0->c2, 4);
    EXPECT_EQ(at(0, 1), 1);
    EXPECT_EQ(at(0, 2), 2);
    EXPECT_EQ(at(0, 4), 6);
    // The only cell of this row was deleted, so its table entry must be null and not an empty
    // record.
    EXPECT_EQ(ws->rowtab[1], nullptr);
    EXPECT_EQ(at(2, 7), 9);
    // The run 0 to 4 loses columns 3 and 4 and ends at 2, and the next one ends at 7 instead of 9.
    EXPECT_EQ(getruns(ws->colsz, ws->ncolsz), (runs{{-1, 300}, {2, 500}, {7, 700}, {32767, 300}}));
    EXPECT_EQ(getruns(ws->rowsz, ws->nrowsz), heights);
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(InsDelTest, InsertAndDeleteCellsOfARowBand) {
    for (s16 c = 1; c <= 6; c++) ASSERT_TRUE(num(ws, 3, c, c));
    for (s16 c = 1; c <= 6; c++) ASSERT_TRUE(num(ws, 8, c, c));  // outside the band
    // F4 is in row 3, inside the band, and F9 in row 8, outside it, so one formula shows that a
    // reference follows only where its own row is shifted.
    ASSERT_TRUE(put(0, 0, "F4+F9"));
    setruns(false, heights);
    setruns(true, heights);
    ASSERT_EQ(ssdelins(packrc(2, 6), packrc(3, 4), ws, 1), 1);
    EXPECT_EQ(at(3, 2), 2);
    EXPECT_EQ(at(3, 3), -1);
    EXPECT_EQ(at(3, 4), -1);
    EXPECT_EQ(at(3, 5), 3);
    EXPECT_EQ(at(3, 8), 6);
    EXPECT_EQ(at(8, 6), 6);
    EXPECT_EQ(ftext(0, 0), "H4+F9");
    // A block changes neither size table.
    EXPECT_EQ(getruns(ws->colsz, ws->ncolsz), heights);
    EXPECT_EQ(getruns(ws->rowsz, ws->nrowsz), heights);
    expectok(ws);

    ASSERT_EQ(ssdelins(packrc(2, 6), packrc(3, 4), ws, 0), 1);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    for (s16 c = 1; c <= 6; c++) EXPECT_EQ(at(3, c), c);
    EXPECT_EQ(ws->rowtab[3]->c2, 6);
    EXPECT_EQ(ftext(0, 0), "F4+F9");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    // This stretch holds values: 2 and 3 disappear, 4 moves from column 4 to column 2, and F4,
    // column index 5, becomes D4.
    ASSERT_EQ(ssdelins(packrc(2, 6), packrc(2, 3), ws, 0), 1);
    EXPECT_EQ(at(3, 1), 1);
    EXPECT_EQ(at(3, 2), 4);
    EXPECT_EQ(at(3, 4), 6);
    EXPECT_EQ(ws->rowtab[3]->c2, 4);
    EXPECT_EQ(ftext(0, 0), "D4+F9");
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(InsDelTest, FailedAllocationLeavesTheSheetAsItWas) {
    // Three rows that each need a new vector.
    for (s16 r = 0; r <= 2; r++)
        for (s16 c = 0; c <= 4; c++) ASSERT_TRUE(text(ws, r, c, "text stored apart from its cell"));
    // Both references lie at or after column 2, so the insertion has them to change as well as the
    // cells.
    ASSERT_TRUE(put(4, 0, "C1+E3"));
    std::string before = dump();
    // The failure is set one allocation later on each pass, so the later passes fail when work for
    // some rows has already been done and must be given up again.
    for (s32 after = 0; after < 3; after++) {
        SCOPED_TRACE(after);
        reset_errors();
        vxfailalloc(after);
        EXPECT_EQ(ssdelins(packrc(0, LASTRC), packrc(2, 3), ws, 1), 0);
        // Allocation is put back to normal before the checks, so that the failure is confined to
        // the call under test.
        vxfailalloc(-1);
        EXPECT_EQ(lerror, 21);
        EXPECT_EQ(dump(), before);
    }
    // Growing the row array for an insertion of rows (past the room it
    // has).
    reset_errors();
    vxfailalloc(0);
    EXPECT_EQ(ssdelins(packrc(1, 100), packrc(0, LASTRC), ws, 1), 0);
    vxfailalloc(-1);
    EXPECT_EQ(dump(), before);
    expectok(ws);

    // The same insertion now succeeds, which shows that the failed attempts left nothing behind to
    // block it.
    EXPECT_EQ(ssdelins(packrc(0, LASTRC), packrc(2, 3), ws, 1), 1);
    EXPECT_EQ(ftext(4, 0), "E1+G3");
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

// ---- The command --------------------------------------------------------------------------

TEST_F(InsDelTest, TheCommandWorksOnOneCellBlock) {
    ASSERT_TRUE(num(ws, 4, 0, 7));
    // The command takes its stretch from the current window's selection, here whole rows 2 and 3,
    // so psswin must be set before the call.
    sswin *w = sheetwindow(ws, blk{2, 3, 0, LASTRC});
    psswin = w;
    EXPECT_EQ(ssinsdel(1), 1);
    EXPECT_EQ(at(6, 0), 7);
    EXPECT_EQ(undo, UNDO_INSERT);
    EXPECT_EQ(undoblk.b.r1, 2);
    EXPECT_EQ(undoblk.ws, ws->serial);
    EXPECT_EQ(undomkblk.kind, MK_CELLS);

    // Two blocks: refused without a message.
    sskillundo();
    mkblk *second = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
    mk_set_cells(second, MK_CELLS, blk{9, 9, 0, 0});
    // Linked behind the window's own block, this becomes the second marked block; free_mkblks
    // below releases it.
    w->sel.next = second;
    reset_errors();
    EXPECT_EQ(ssinsdel(1), 0);
    EXPECT_EQ(errcount, 0u);
    EXPECT_EQ(at(6, 0), 7);
    free_mkblks(&w->sel);
    // The global must stop pointing at the window before the window is freed.
    psswin = nullptr;
    ssfree_window(w);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

// ---- Values after the operations, against a sheet entered afresh ---------------------------

namespace {

// One cell as it would be typed. When text is set, v is ignored, which is why the formula entries
// carry 0.
struct Entry {
    s16 r, c;
    const char *text;  // a formula, or null for the number
    double v;
};

}  // namespace

TEST_F(InsDelTest, ValuesMatchAFreshSheet) {
    const Entry start[] = {
        {0, 0, nullptr, 1}, {1, 0, nullptr, 2}, {2, 0, nullptr, 4}, {3, 0, nullptr, 8}, {4, 0, nullptr, 16},
        {5, 0, nullptr, 32}, {0, 1, "SUM(A1..A6)", 0}, {7, 1, "A2*2+A6", 0}, {0, 2, "A5-$A$1", 0},
        {4, 3, "A5+B8", 0},
    };
    struct {
        const char *what;
        // First and last row, then first and last column. In the last case rows 0 to 7 cover every
        // row in use, so everything shifts right and even the absolute $A$1 becomes $B$1.
        blk stretch;
        s16 inserting;
        std::vector<Entry> typed;  // the same sheet entered afresh
    } cases[] = {
        {"delete rows 3 and 4", blk{2, 3, 0, LASTRC}, 0,
         {{0, 0, nullptr, 1}, {1, 0, nullptr, 2}, {2, 0, nullptr, 16}, {3, 0, nullptr, 32},
          {0, 1, "SUM(A1..A4)", 0}, {5, 1, "A2*2+A4", 0}, {0, 2, "A3-$A$1", 0}, {2, 3, "A3+B6", 0}}},
        {"insert rows 2 and 3", blk{1, 2, 0, LASTRC}, 1,
         {{0, 0, nullptr, 1}, {3, 0, nullptr, 2}, {4, 0, nullptr, 4}, {5, 0, nullptr, 8}, {6, 0, nullptr, 16},
          {7, 0, nullptr, 32}, {0, 1, "SUM(A1..A8)", 0}, {9, 1, "A4*2+A8", 0}, {0, 2, "A7-$A$1", 0},
          {6, 3, "A7+B10", 0}}},
        {"insert a column", blk{0, LASTRC, 1, 1}, 1,
         {{0, 0, nullptr, 1}, {1, 0, nullptr, 2}, {2, 0, nullptr, 4}, {3, 0, nullptr, 8}, {4, 0, nullptr, 16},
          {5, 0, nullptr, 32}, {0, 2, "SUM(A1..A6)", 0}, {7, 2, "A2*2+A6", 0}, {0, 3, "A5-$A$1", 0},
          {4, 4, "A5+C8", 0}}},
        {"cells of rows 1 to 8 shifted right", blk{0, 7, 0, 0}, 1,
         {{0, 1, nullptr, 1}, {1, 1, nullptr, 2}, {2, 1, nullptr, 4}, {3, 1, nullptr, 8}, {4, 1, nullptr, 16},
          {5, 1, nullptr, 32}, {0, 2, "SUM(B1..B6)", 0}, {7, 2, "B2*2+B6", 0}, {0, 3, "B5-$B$1", 0},
          {4, 4, "B5+C8", 0}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        // reset ends the previous case, so ws has to be made anew before it is used.
        reset();
        ws = sheet();
        wsrec *fresh = sheet("Fresh");
        for (const Entry &e : start) ASSERT_TRUE(e.text ? put(e.r, e.c, e.text) : num(ws, e.r, e.c, e.v));
        for (const Entry &e : k.typed) {
            if (e.text) {
                ASSERT_TRUE(put(fresh, e.r, e.c, e.text)) << e.text;
            } else {
                ASSERT_TRUE(num(fresh, e.r, e.c, e.v));
            }
        }
        const blk &b = k.stretch;
        ASSERT_EQ(ssdelins(packrc(b.r1, b.r2), packrc(b.c1, b.c2), ws, k.inserting), 1);
        vxcalc::recalc(ws);
        vxcalc::recalc(fresh);
        // After deleting rows 3 and 4, for example, the values 4 and 8 are gone and both sheets
        // must give 1 + 2 + 16 + 32 = 51 for the sum.
        EXPECT_EQ(sheetvalues(ws), sheetvalues(fresh));
        EXPECT_TRUE(vxcalc::matches_fresh(ws));
        expectok(ws);
    }
}
