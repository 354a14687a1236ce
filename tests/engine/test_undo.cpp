// The undo command over every kind of record, the discarding of a record,
// and operations refused or short of memory.
#include "clip_util.h"
#include "engine/copy.h"
#include "lib/dates.h"
#include "engine/entry.h"
#include "engine/insdel.h"
#include "engine/recalc.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "objects/objects.h"
#include "vxcalc_util.h"

namespace {

// A test selects a block, runs a command on it and compares the text of dump() from before and
// after. Two globals describe the record that the command leaves: undo holds its kind, and redo is
// 1 while the next undocmd would do the command again instead of taking it back.
class UndoTest : public ClipTest {
protected:
    // A small sheet with formulas, a name and a print area.
    void fillsheet() {
        // Each cell gets a number of its own, row times ten plus column, so B3 holds 21. A cell
        // that came back in the wrong place would therefore change the dump.
        for (s16 r = 0; r <= 5; r++)
            for (s16 c = 0; c <= 2; c++) ASSERT_TRUE(num(ws, r, c, r * 10 + c));
        ASSERT_TRUE(text(ws, 1, 3, "a text stored apart from its cell"));
        // Both formulas stand on row 8, below the rows that the insert and delete cases touch, so
        // they have to move as well as adjust. With the numbers above, A2+B4 gives 10 + 31 = 41.
        // B4 lies on a row that the delete case removes.
        ASSERT_TRUE(put(7, 0, "A2+B4"));
        ASSERT_TRUE(put(7, 1, "SUM(A1..C6)"));
        // ssaddname takes no sheet argument, so the current sheet has to be set before the call.
        www = ws;
        ASSERT_TRUE(ssaddname(L("Middle"), L("B3..C4")));
        // Rows 3 to 5, which overlap rows 3 and 4 of the insert and delete cases, so undo has to
        // restore the print area too.
        ws->prtblk = blk{2, 4, 0, 2};
        setrowheights();
        ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    }
    void setrowheights() {
        // The first fields rise from -1 to 32767, the index of the last row. Runs that change at
        // rows 4 and 9 let a lost or shifted height be noticed.
        const sizerun runs[] = {{-1, 300}, {4, 500}, {9, 700}, {32767, 300}};
        // The sheet owns this table, so the old one is freed before the pointer is replaced, and
        // nrowsz below has to match the number of runs copied.
        if_free(&ws->rowsz);
        ws->rowsz = static_cast<sizerun *>(erralloc(sizeof runs));
        memcpy(ws->rowsz, runs, sizeof runs);
        ws->nrowsz = 4;
    }
    // Zero means right and any other value down, the reverse of the order in the name.
    static u16 copyrtdn(u8 down) { return line(down ? "copy down" : "copy right"); }
    // Nothing here says whether rows or columns are meant. That follows from the selection: a
    // block running to LASTRC across the columns stands for whole rows, one running to LASTRC down
    // the rows for whole columns.
    static u16 insdel(s16 ins) { return line(ins ? "insert" : "delete"); }
    // A number typed at the current cell.
    u16 entry(double v) {
        // ssenter is called directly here and not through a command line, so the previous record
        // has to be discarded by hand first.
        sskillundo();
        valrec n{};
        n.type = 0;
        n.v.num = v;
        // The row pair and the column pair both start and end at the current cell, so the entry
        // covers one cell.
        return ssenter(packrc(rrr, rrr), packrc(ccc, ccc), ws, &n, nullptr, nullptr);
    }
    void check(const char *when) {
        SCOPED_TRACE(when);
        checkall();
    }
};

}  // namespace

// Every case goes through undo, redo and undo again, and the sheet is compared as text at each
// step.
TEST_F(UndoTest, EveryKindUndoesAndRedoes) {
    struct {
        const char *what;
        u16 kind;
        std::function<void()> prepare;  // selection and clipboard
        std::function<u16()> op;
        bool move = false;  // an undone move brings back the sheet before the cut
    } cases[] = {
        {"cut", UNDO_CUT, [&] { select(blk{1, 2, 0, 1}); }, [] { return cut(); }},
        {"paste", UNDO_PASTE, [&] { select(blk{0, 1, 0, 1}); copy(); select(cell(3, 1)); }, [] { return paste(); }},
        {"move-paste", UNDO_PASTE, [&] { select(blk{0, 1, 0, 0}); cut(); select(cell(2, 4)); }, [] { return paste(); },
         true},
        {"clear", UNDO_CLEAR, [&] { select(blk{1, 3, 1, 3}); }, [] { return clear(); }},
        {"copy right", UNDO_RIGHT, [&] { select(blk{0, 2, 0, 3}); }, [] { return copyrtdn(0); }},
        {"copy down", UNDO_DOWN, [&] { select(blk{1, 4, 0, 1}); }, [] { return copyrtdn(1); }},
        {"insert", UNDO_INSERT, [&] { select(blk{2, 3, 0, LASTRC}); }, [] { return insdel(1); }},
        {"delete", UNDO_DELETE, [&] { select(blk{2, 3, 0, LASTRC}); }, [] { return insdel(0); }},
        {"delete columns", UNDO_DELETE, [&] { select(blk{0, LASTRC, 1, 1}); }, [] { return insdel(0); }},
        {"entry", UNDO_ENTRY, [&] { select(cell(1, 3)); }, [&] { return entry(5); }},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from an empty engine, so the window and the current sheet have to be
        // pointed at the newly made sheet before anything is selected.
        engine_reset();
        psswin = win;
        ws = sheet();
        win->ws = ws;
        www = ws;
        fillsheet();
        // Taken before prepare(), because the cut inside the move-paste case already changes the
        // sheet, and undoing the move has to lead back to this earlier state.
        const std::string filled = dump();
        k.prepare();
        sskillundo();  // a pending cut becomes final here, as before any command
        const std::string before = k.move ? filled : dump();
        ASSERT_EQ(k.op(), 1);
        EXPECT_EQ(undo, k.kind);
        std::string after = dump();
        // If the command changed nothing, the comparisons below would pass without proving
        // anything.
        EXPECT_NE(after, before);
        check("after");
        // Three calls of undocmd in a row: the first takes the command back, the second does it
        // again, the third takes it back once more. redo is accordingly 1, 0, 1, while the kind of
        // the record stays the same.
        const std::string *want[] = {&before, &after, &before};
        for (int step = 0; step < 3; step++) {
            SCOPED_TRACE(step);
            ASSERT_EQ(undocmd(), 1);
            EXPECT_EQ(dump(), *want[step]);
            EXPECT_EQ(undo, k.kind);
            EXPECT_EQ(redo, step % 2 == 0 ? 1 : 0);
            check("step");
        }
        // The loop ends in the undone state, so discarding the record must not carry the command
        // out after all.
        sskillundo();
        EXPECT_EQ(dump(), before);  // an undone clear or cut stays undone
        EXPECT_TRUE(vxcalc::matches_fresh(ws));
    }
}

// The name and the print area lie wholly inside the deleted rows 4 to 6, while the database block,
// rows 3 to 8, lies only partly inside. Adjusting references backwards could not recover what was
// lost, so the dump has to match in full.
TEST_F(UndoTest, DeletedRowsBringBackTheirNameAndPrintArea) {
    for (s16 r = 0; r <= 8; r++) ASSERT_TRUE(num(ws, r, 0, r));
    ASSERT_TRUE(put(4, 1, "A4*2"));     // a formula on a deleted row
    ASSERT_TRUE(put(8, 1, "A5+A9"));    // one that reads a deleted row
    www = ws;
    ASSERT_TRUE(ssaddname(L("Four"), L("A5")));
    ws->prtblk = blk{4, 4, 0, 3};
    ws->dbblk = blk{2, 7, 0, 1};
    setrowheights();
    std::string before = dump();
    select(blk{3, 5, 0, LASTRC});
    ASSERT_EQ(insdel(0), 1);
    // Three rows went, so the formula from row index 8 is now at 8 - 3 = 5. The undo below has to
    // bring back both its place and its reference to A5.
    EXPECT_EQ(ftext(5, 1).substr(0, 1), "#");  // the reader moved up, its reference now invalid
    EXPECT_NE(dump(), before);
    ASSERT_EQ(undocmd(), 1);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(ftext(8, 1), "A5+A9");
    EXPECT_EQ(ftext(4, 1), "A4*2");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(UndoTest, UndoneMovePasteIsAMoveAgain) {
    ASSERT_TRUE(num(ws, 0, 0, 3));
    ASSERT_TRUE(num(ws, 0, 2, 8));
    ASSERT_TRUE(put(3, 3, "A1*2"));
    www = ws;
    ASSERT_TRUE(ssaddname(L("Here"), L("A1")));
    // Cuts the dump from its names section to the end, so that the checks on the name do not
    // depend on the cells.
    auto names = [&] {
        std::string d = dump();
        return d.substr(d.find("names:"));
    };
    std::string onA1 = names();
    select(cell(0, 0));
    ASSERT_EQ(cut(), 1);
    // C1 already holds 8, so undoing the paste has to restore overwritten contents as well as
    // return the moved cell.
    select(cell(0, 2));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(ftext(3, 3), "C1*2");
    std::string onC1 = names();
    EXPECT_NE(onC1, onA1);
    ASSERT_EQ(undocmd(), 1);
    EXPECT_EQ(shown(0, 2), "8");  // C1 has its old contents
    EXPECT_EQ(ftext(3, 3), "A1*2");
    EXPECT_EQ(names(), onA1);
    // The cut is pending again after the undo. This is what makes the next paste move A1 to E1 and
    // take the formula and the name along, instead of copying.
    EXPECT_EQ(cutws, ws->serial);
    select(cell(0, 4));
    ASSERT_EQ(paste(), 1);
    EXPECT_EQ(ftext(3, 3), "E1*2");
    EXPECT_NE(names(), onA1);  // the name follows to E1
    EXPECT_NE(names(), onC1);
    EXPECT_EQ(shown(0, 4), "3");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(UndoTest, NoRecordAndAnotherSheet) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    std::string before = dump();
    reset_errors();
    // Without a record the command succeeds quietly: it returns 1, counts no error and leaves the
    // sheet alone.
    EXPECT_EQ(undocmd(), 1);
    EXPECT_EQ(errcount, 0u);
    EXPECT_EQ(dump(), before);

    select(cell(0, 0));
    ASSERT_EQ(clear(), 1);
    std::string cleared = dump();
    wsrec *other = sheet("Other");
    ASSERT_TRUE(num(other, 2, 2, 4));
    std::string otherbefore = sheetdump(other);
    // The record belongs to the first sheet while another one is shown. The command is refused
    // with error 62, neither sheet changes, and the record stays ready to be undone later.
    show(other);
    reset_errors();
    EXPECT_EQ(undocmd(), 0);
    EXPECT_EQ(lerror, 62);
    EXPECT_EQ(dump(), cleared);
    EXPECT_EQ(sheetdump(other), otherbefore);
    EXPECT_EQ(undo, UNDO_CLEAR);
    EXPECT_EQ(redo, 0);
}

TEST_F(UndoTest, DiscardingRunsADueAutoSave) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    select(cell(0, 0));
    ASSERT_EQ(clear(), 1);
    // Armed and a minute overdue; no window, so the save only marks it.
    ws->autosave = 1;
    ws->savearmed = 1;
    double now = 0;
    getnow(&now);
    // Times are counted in days, so 1/1440 is one minute.
    ws->nextsave = now - 1.0 / 1440;
    time_to_save = 1;
    // Discarding the record is the point where the postponed save gets its turn: the request flag
    // drops to 0 and modified goes to 2. The second call below finds no request and has to leave
    // modified at 1.
    sskillundo();
    EXPECT_EQ(time_to_save, 0);
    EXPECT_EQ(ws->modified, 2);
    ws->modified = 1;
    sskillundo();  // nothing was postponed
    EXPECT_EQ(ws->modified, 1);
}

// Every allocation of the operation failed in turn: error 21, consistent
// sheets, a refused cut or clear changes nothing, the clipboard sheet is
// whole or empty.
TEST_F(UndoTest, ShortOfMemory) {
    struct {
        const char *what;
        std::function<void()> prepare;
        std::function<u16()> op;
        bool unchanged;  // a refusal leaves the sheet as it was
    } cases[] = {
        {"cut", [&] { select(blk{0, 2, 0, 2}); }, [] { return cut(); }, true},
        {"copy", [&] { select(blk{0, 2, 0, 2}); }, [] { return copy(); }, true},
        {"clear", [&] { select({blk{0, 2, 0, 2}, blk{4, 5, 0, 0}}); }, [] { return clear(); }, true},
        {"paste", [&] { select(blk{0, 2, 0, 2}); copy(); select(cell(4, 4)); }, [] { return paste(); }, false},
        {"move-paste", [&] { select(blk{0, 1, 0, 1}); cut(); sskillundo(); select(cell(4, 4)); },
         [] { return paste(); }, false},
        {"undo of a paste", [&] { select(blk{0, 2, 0, 2}); copy(); select(cell(4, 4)); paste(); },
         [] { return undocmd(); }, false},
        {"undo of a clear", [&] { select({blk{0, 2, 0, 2}, blk{4, 5, 0, 0}}); clear(); },
         [] { return undocmd(); }, false},
        {"undo of a delete", [&] { select(blk{1, 2, 0, LASTRC}); insdel(0); }, [] { return undocmd(); }, false},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        bool done = false;
        // The failure moves one allocation further on each round, until the command gets through
        // without meeting it. The limit of 400 stops the loop if that never happens, and done then
        // stays false for the check after it.
        for (s32 after = 0; after < 400 && !done; after++) {
            SCOPED_TRACE(after);
            engine_reset();
            psswin = win;
            ws = sheet();
            win->ws = ws;
            www = ws;
            // Texts are used here and not numbers, so that the cells need storage of their own and
            // the command has more allocations that can fail.
            for (s16 r = 0; r <= 5; r++)
                for (s16 c = 0; c <= 2; c++) ASSERT_TRUE(text(ws, r, c, "a text stored apart from its cell"));
            ASSERT_TRUE(put(7, 0, "A2&B3"));
            k.prepare();
            std::string before = dump();
            reset_errors();
            // Armed just before the command and switched off right after it, so that neither the
            // preparation nor the checks run into the failure.
            vxfailalloc(after);
            u16 ok = k.op();
            vxfailalloc(-1);
            done = ok != 0;
            checkall();
            if (ok) continue;
            EXPECT_EQ(lerror, 21);
            if (k.unchanged) {
                EXPECT_EQ(dump(), before);
                // The flag is looked at cell by cell, because a clear that gives up halfway
                // through its blocks must not leave some cells marked. Rows without a table entry
                // are skipped, and apitem may be null for an empty cell.
                for (s32 r = 0; r <= ws->lastrow; r++)  // nothing half flagged
                    for (s32 c = 0; ws->rowtab[r] && c <= 2; c++) {
                        getcell(ws, s16(r), s16(c));
                        EXPECT_FALSE(apitem && (apitem->flags & CF_CLEARED));
                    }
            }
            // A null clipboard sheet is the permitted empty state; one that exists has to pass the
            // consistency check.
            if (clipws) {
                EXPECT_TRUE(sscheckws(clipws));
            }
        }
        EXPECT_TRUE(done) << "never succeeded";
    }
}

// The same commands as vxcalc command lines.
TEST(VxcalcCommands, ClipboardClearFillAndUndo) {
    // In the input a tab separates a cell from its entry, and a line starting with an exclamation
    // mark is a command. A cell without a formula ends in a blank, since its third part is empty.
    struct {
        const char *what;
        std::string input;
        std::map<std::string, std::string> want;  // cell: "kind value formula"
    } cases[] = {
        {"a move follows the cut cells",
         "A1\t1\nA2\t2\nB5\t=A2*10\n!select blocks A1..A2\n!cut\n!select blocks C1\n!paste\n",
         {{"C1", "number 1 "}, {"C2", "number 2 "}, {"B5", "number 20 =C2*10"}}},
        {"an undone paste is a move again",
         "A1\t4\nB1\t=A1+1\n!select blocks A1\n!cut\n!select blocks C1\n!paste\n!undo\n!select blocks E1\n!paste\n",
         {{"E1", "number 4 "}, {"B1", "number 5 =E1+1"}}},
        {"an undone move puts the cells back with their references",
         "A1\t4\nB1\t=A1+1\nD1\t=$A$1*2\n!select blocks A1\n!cut\n!select blocks C1\n!paste\n!undo\n",
         {{"A1", "number 4 "}, {"B1", "number 5 =A1+1"}, {"D1", "number 8 =$A$1*2"}}},
        {"redo of an undone move moves the cells again",
         "A1\t4\nB1\t=A1+1\nD1\t=$A$1*2\n!select blocks A1\n!cut\n!select blocks C1\n!paste\n!undo\n!undo\n",
         {{"C1", "number 4 "}, {"B1", "number 5 =C1+1"}, {"D1", "number 8 =$C$1*2"}}},
        {"an undone move of a block over its own cells",
         "A1\t1\nA2\t2\nA3\t3\nB1\t=SUM(A1..A3)\n!select blocks A1..A3\n!cut\n!select blocks A2\n!paste\n!undo\n",
         {{"A1", "number 1 "}, {"A2", "number 2 "}, {"A3", "number 3 "}, {"B1", "number 6 =SUM(A1..A3)"}}},
        {"a change after an undone move makes the next paste a copy",
         "A1\t4\nB1\t=A1+1\n!select blocks A1\n!cut\n!select blocks C1\n!paste\n!undo\nA1\t7\n!select blocks E1\n!paste\n",
         {{"A1", "number 7 "}, {"B1", "number 8 =A1+1"}, {"E1", "number 4 "}}},
        {"paste special adds",
         "A1\t5\nC1\t10\n!select blocks A1\n!copy\n!select blocks C1\n!paste add\n",
         {{"A1", "number 5 "}, {"C1", "number 15 "}}},
        {"clear and its undo", "A1\t3\nB1\t=A1*2\n!select blocks A1\n!clear\n!undo\n",
         {{"A1", "number 3 "}, {"B1", "number 6 =A1*2"}}},
        {"clear made final by the next command", "A1\t3\nB1\t=A1*2\n!select blocks A1\n!clear\n!select blocks B1\n",
         {{"B1", "number 0 =A1*2"}}},
        {"clear formulas keeps the values", "A1\t3\nB1\t=A1*2\n!select blocks B1\n!clear formulas\n",
         {{"A1", "number 3 "}, {"B1", "number 6 "}}},
        {"fill months", "A1\tNovember\n!select blocks A1..A3\n!fill\n",
         {{"A1", "text November "}, {"A2", "text December "}, {"A3", "text January "}}},
        {"fill numbers, undo does not apply", "A1\t2\nA3\t6\n!select blocks A1..A3\n!fill\n!undo\n",
         {{"A1", "number 2 "}, {"A2", "number 4 "}, {"A3", "number 6 "}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::map<std::string, std::string> got;
        ASSERT_TRUE(vxcalc::runshown(k.input, &got));
        // The whole maps are compared, so a cell missing from the list must not show up at all. In
        // the first case this proves that A1 and A2 are empty after the move.
        EXPECT_EQ(got, k.want);
    }
}
