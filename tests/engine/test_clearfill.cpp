// Clear (lazy, kept for undo), clear special and fill series.
#include <cmath>

#include "clip_util.h"
#include "engine/copy.h"
#include "engine/recalc.h"
#include "objects/objects.h"
#include "vxcalc_util.h"

namespace {

class ClearTest : public ClipTest {};
class FillTest : public ClipTest {
protected:
    // The displayed texts of one column from row r1 to row r2, both included, for comparison with
    // a whole series at once.
    std::vector<std::string> column(s16 c, s16 r1, s16 r2) {
        std::vector<std::string> out;
        for (s16 r = r1; r <= r2; r++) out.push_back(shown(r, c));
        return out;
    }
};

}  // namespace

// ---- Clear --------------------------------------------------------------------------------

TEST_F(ClearTest, EveryReaderSeesClearedCellsAsEmpty) {
    // A1 to A3 hold 1, 2 and 3, and the formula in A4 gives 10. Before the clear the sum is
    // therefore 16 and the count 4.
    for (s16 r = 0; r <= 2; r++) ASSERT_TRUE(num(ws, r, 0, r + 1));
    ASSERT_TRUE(put(3, 0, "A1*10"));     // a cleared formula
    ASSERT_TRUE(put(0, 2, "SUM(A1..A4)"));
    ASSERT_TRUE(put(1, 2, "COUNT(A1..A4)"));
    ASSERT_TRUE(put(2, 2, "VLOOKUP(2,A1..B3,0)"));
    ASSERT_TRUE(put(3, 2, "A2+100"));
    ASSERT_TRUE(put(4, 2, "ISBLANK(A3)"));
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    // The readers stand in column C, outside the cleared block. Afterwards the lookup finds no 2
    // and gives 0, A2+100 falls to 100, and ISBLANK turns from 0 to 1.
    struct {
        s16 r, c;
        const char *before, *after;
    } readers[] = {
        {0, 2, "16", "0"}, {1, 2, "4", "0"}, {2, 2, "2", "0"}, {3, 2, "102", "100"}, {4, 2, "0", "1"},
    };
    for (auto &k : readers) EXPECT_EQ(shown(k.r, k.c), k.before) << k.r;
    // A blk lists its rows first and then its columns, so this is A1..A4.
    select(blk{0, 3, 0, 0});
    ASSERT_EQ(clear(), 1);
    EXPECT_EQ(undo, UNDO_CLEAR);
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    for (auto &k : readers) EXPECT_EQ(shown(k.r, k.c), k.after) << k.r;
    // The cleared formula was not recalculated: its old value is kept.
    ASSERT_NE(ws->rowtab[3], nullptr);
    // Read from the row record, since getcell would present the cell as empty. Had the formula
    // been computed with A1 cleared, the value would be 0 and no longer 10.
    EXPECT_EQ(ws->rowtab[3]->cell(0)->v.num, 10);
    // A copy of the block copies nothing.
    ASSERT_EQ(sscopy(packrc(0, 3), packrc(0, 0), ws, packrc(0, 3), packrc(5, 5), ws, CT_ALL), 1);
    for (s16 r = 0; r <= 3; r++) EXPECT_EQ(shown(r, 5), "") << r;
    // The block as text: four empty cells.
    std::string out;
    // The callback is a plain function pointer and can capture nothing, so it reaches the string
    // through a static pointer, set just before the call.
    static std::string *sink;
    sink = &out;
    EXPECT_EQ(sswrttext(packrc(0, 3), packrc(0, 0), ws, [](const uchar *t, u32 n) -> u16 {
                  sink->append(reinterpret_cast<const char *>(t), n);
                  return 1;
              }),
              1);
    // Each row ends with a newline even when its only cell is empty.
    EXPECT_EQ(out, "\n\n\n\n");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    // Undo brings everything back.
    ASSERT_EQ(undocmd(), 1);
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    for (auto &k : readers) EXPECT_EQ(shown(k.r, k.c), k.before) << k.r;
    // The formula itself is back, not merely its last value.
    EXPECT_EQ(ftext(3, 0), "A1*10");
}

TEST_F(ClearTest, ObjectsAreMarkedUnlessLocked) {
    // The unlocked object is freed for real when the clear is made final.
    chart &free = *static_cast<chart *>(erralloc(sizeof(chart)));
    free = chart{};
    chart locked{};
    // Two list members of different kinds, linked as free, then locked. The second lives on the
    // stack, so the program must not release it.
    free.chkind = CHK_RECT;
    locked.chkind = CHK_OVAL;
    locked.flags = CHF_LOCKED;
    free.next = &locked;
    ws->objs = &free;
    ASSERT_TRUE(num(ws, 0, 0, 1));
    select(cell(0, 0));
    // Both objects join the selection next to cell A1, so one clear has to deal with a cell, an
    // object and a locked object together.
    mkblk *a = addblk(psswin, blk{}, MK_OBJECT);
    mk_set_object(a, &free);
    mkblk *b = addblk(psswin, blk{}, MK_OBJECT);
    mk_set_object(b, &locked);
    ASSERT_EQ(clear(), 1);
    // The cleared flag is added to the kind, which is still readable and lets undo restore the
    // object.
    EXPECT_EQ(free.chkind, CHK_RECT | CHK_CLEARED);
    EXPECT_EQ(locked.chkind, CHK_OVAL);
    EXPECT_EQ(ws->ncells, 1u);  // still held for undo
    // Releases what the clear had held back. The reference named free dangles from here on and
    // must not be used.
    sskillundo();               // made final
    EXPECT_EQ(ws->objs, &locked);
    EXPECT_EQ(ws->ncells, 0u);
    EXPECT_EQ(ws->lastrow, -1);
    // Unlinks the stack object before the sheet is taken down, which could otherwise try to free
    // it.
    ws->objs = nullptr;
    free_mkblks(&psswin->sel);
}

// The first block could be cleared by itself, but the locked number lies in the second. Every
// block has to be checked before any is changed, or the refusal would come too late to leave the
// sheet as it was.
TEST_F(ClearTest, LockedCellInALaterBlockRefusesEveryBlock) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 5, 5, 2, CF_LOCKED));
    ws->protect = 1;
    select({blk{0, 1, 0, 1}, blk{4, 6, 4, 6}});
    std::string before = dump();
    reset_errors();
    EXPECT_EQ(clear(), 0);
    EXPECT_EQ(lerror, 1020);
    EXPECT_EQ(dump(), before);
    // A refused clear must not leave an undo step either.
    EXPECT_EQ(undo, UNDO_NONE);
    ws->protect = 0;
}

TEST_F(ClearTest, ClearSpecial) {
    // Type 2 on a formula that gave 7.
    ASSERT_TRUE(num(ws, 0, 0, 3));
    ASSERT_TRUE(put(0, 1, "A1+4"));
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    select(cell(0, 1));
    // The formula goes and its result 3 + 4 = 7 stays as a plain number. Unlike clear, clear
    // special leaves nothing to undo.
    ASSERT_EQ(clearspecial(CLR_FORMULAS), 1);
    EXPECT_EQ(ftext(0, 1), "<none>");
    EXPECT_EQ(shown(0, 1), "7");
    EXPECT_EQ(ws->nformuses, 0u);
    EXPECT_EQ(undo, UNDO_NONE);
    // Type 3 on a formatted text.
    ASSERT_TRUE(text(ws, 2, 0, "a text long enough to be apart"));
    getcell(ws, 2, 0);
    apitem->fmt = 0x0023;
    apitem->marks = CM_TOP;
    select(cell(2, 0));
    ASSERT_EQ(clearspecial(CLR_CONTENTS), 1);
    getcell(ws, 2, 0);
    // The flags equal CK_ATTR exactly: the text and its kind are gone, and the cell remains only
    // to carry its format and marks.
    EXPECT_EQ(apitem->flags, CK_ATTR);
    EXPECT_EQ(apitem->fmt, 0x0023);
    EXPECT_EQ(apitem->marks, CM_TOP);
    EXPECT_EQ(shown(2, 0), "");
    // Type 1 removes formats and borders and leaves empty cells alone.
    ASSERT_TRUE(enter_vector(ws, 4, 0, 2));
    getcell(ws, 0, 0);
    apitem->fmt = 0x0031;
    apitem->marks = CM_BORDERS;
    select(blk{0, 4, 0, 2});
    ASSERT_EQ(clearspecial(CLR_FORMATS), 1);
    getcell(ws, 0, 0);
    // The format goes back to 0x0012, the one plain entries have in these tests, whereas the empty
    // cell further down keeps 0.
    EXPECT_EQ(apitem->fmt, 0x0012);
    EXPECT_EQ(apitem->marks, 0);
    EXPECT_EQ(shown(0, 0), "3");
    getcell(ws, 4, 1);
    ASSERT_NE(apitem, nullptr);
    EXPECT_EQ(apitem->flags, 0);
    EXPECT_EQ(apitem->fmt, 0);
    // A type above 3: error 12, nothing changes.
    std::string before = dump();
    // Type 0 is refused like those beyond the last valid type.
    for (u16 t : {0, 4, 255}) {
        reset_errors();
        EXPECT_EQ(clearspecial(t), 0);
        EXPECT_EQ(lerror, 12);
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(ClearTest, ClearSpecialCommandLines) {
    ASSERT_TRUE(num(ws, 0, 0, 3));
    ASSERT_TRUE(put(0, 1, "A1+4"));
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    getcell(ws, 0, 0);
    apitem->fmt = 0x0031;
    select(blk{0, 0, 0, 1});
    reset_errors();
    // The three lines go from the mildest to the strongest: the first spares values and formulas,
    // the second spares values, and the last leaves only formats. Errors are checked through
    // errcount because the return value does not tell success.
    line("clear formats");  // the dispatcher answers 0 for clear special
    line("clear formulas");
    EXPECT_EQ(errcount, 0u);
    EXPECT_EQ(at(0, 0), 3);
    getcell(ws, 0, 0);
    EXPECT_EQ(aitem.fmt, 0x0012);
    EXPECT_EQ(ftext(0, 1), "<none>");
    EXPECT_EQ(at(0, 1), 7);
    line("clear contents");
    EXPECT_EQ(shown(0, 0), "");
    EXPECT_EQ(shown(0, 1), "");
    EXPECT_EQ(ws->ncells, 2u);  // format-only cells
    EXPECT_EQ(undo, UNDO_NONE);
}

// ---- Fill ---------------------------------------------------------------------------------

TEST_F(FillTest, Series) {
    // A number in the last cell sets the step: 1 to 9 over five cells gives (9 - 1) / 4 = 2, and 0
    // to 50 over six cells in two columns gives 10. Without it the step is 1. Number series run
    // down each column, text series across each row, so Q1 in a two by two block puts Q2 beside it
    // and Q3 below.
    struct {
        const char *what;
        std::function<void()> setup;
        blk b;
        std::vector<std::string> a, b2;  // column A, and column B when filled
    } cases[] = {
        {"to a last number", [&] { num(ws, 0, 0, 1); num(ws, 4, 0, 9); }, blk{0, 4, 0, 0}, {"1", "3", "5", "7", "9"}, {}},
        {"by one", [&] { num(ws, 0, 0, 1); }, blk{0, 4, 0, 0}, {"1", "2", "3", "4", "5"}, {}},
        {"from nothing", [] {}, blk{0, 2, 0, 0}, {"1", "2", "3"}, {}},
        {"down, then the next column", [&] { num(ws, 0, 0, 0); num(ws, 2, 1, 50); }, blk{0, 2, 0, 1},
         {"0", "10", "20"}, {"30", "40", "50"}},
        {"months from the first in capitals", [&] { text(ws, 0, 0, "JANUARY"); }, blk{0, 13, 0, 0},
         {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
          "December", "January", "February"},
         {}},
        {"abbreviated months", [&] { text(ws, 0, 0, "nOv"); }, blk{0, 3, 0, 0}, {"Nov", "Dec", "Jan", "Feb"}, {}},
        {"days wrap to word 0", [&] { text(ws, 0, 0, "friday"); }, blk{0, 3, 0, 0},
         {"Friday", "Saturday", "Sunday", "Monday"}, {}},
        {"quarters", [&] { text(ws, 0, 0, "Q3"); }, blk{0, 2, 0, 0}, {"Q3", "Q4", "Q1"}, {}},
        {"a text series runs across the rows", [&] { text(ws, 0, 0, "Q1"); }, blk{0, 1, 0, 1}, {"Q1", "Q3"}, {"Q2", "Q4"}},
        {"a text in no list", [&] { text(ws, 0, 0, "Jan."); }, blk{0, 2, 0, 0}, {"1", "2", "3"}, {}},
        {"the placeholder is no month", [&] { text(ws, 0, 0, "-"); }, blk{0, 1, 0, 0}, {"1", "2"}, {}},
        {"one cell", [&] { num(ws, 0, 0, 42); }, blk{0, 0, 0, 0}, {"42"}, {}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        // All cases share one sheet. A number left in the last cell by an earlier case would be
        // taken as the end of the next series.
        for (s16 r = 0; r <= 20; r++)
            for (s16 c = 0; c <= 1; c++) blank_rc(ws, r, c);
        k.setup();
        select(k.b);
        ASSERT_EQ(fill(), 1);
        EXPECT_EQ(column(0, k.b.r1, k.b.r2), k.a);
        // An empty list means the block has no second column to compare.
        if (!k.b2.empty()) {
            EXPECT_EQ(column(1, k.b.r1, k.b.r2), k.b2);
        }
        getcell(ws, 0, 0);
        EXPECT_EQ(aitem.fmt, 0x0012);
        expectok(ws);
    }
}

TEST_F(FillTest, DatesStepByEqualFractions) {
    // 2024-02-25 to 2024-03-05 over A1:A10, crossing a leap day.
    std::string out;
    // The expected day numbers are worked out independently of the program. The span is 9.5 days
    // in nine equal steps, so each step is a little over one day and the times of day shift along
    // the series.
    FILE *p = popen("python3 -c \"import datetime as d\n"
                    "b=d.datetime(1899,12,30);s=d.datetime(2024,2,25,6);e=d.datetime(2024,3,5,18)\n"
                    "for i in range(10): print(repr(((s+(e-s)*i/9)-b)/d.timedelta(days=1)))\"",
                    "r");
    ASSERT_NE(p, nullptr);
    char line[64];
    std::vector<double> want;
    while (fgets(line, sizeof line, p)) want.push_back(strtod(line, nullptr));
    pclose(p);
    // Stops here if the helper process printed nothing, before want[0] and want[9] are read.
    ASSERT_EQ(want.size(), 10u);
    ASSERT_TRUE(num(ws, 0, 0, want[0]));
    ASSERT_TRUE(num(ws, 9, 0, want[9]));
    getcell(ws, 0, 0);
    // Set on the first cell only, yet expected in all ten, including the last, which was stored
    // with a format of its own.
    apitem->fmt = 0x0052;  // a date format, kept down the series
    select(blk{0, 9, 0, 0});
    ASSERT_EQ(fill(), 1);
    for (s16 r = 0; r <= 9; r++) {
        EXPECT_NEAR(at(r, 0), want[size_t(r)], 1e-9) << r;
        getcell(ws, r, 0);
        EXPECT_EQ(aitem.fmt, 0x0052);
    }
}

// The fill writes 5, 6, 7 over A1..A3, replacing the formula in A2. B1 reads A2 and must go from
// 202 to 12, which requires the fill to have it recalculated.
TEST_F(FillTest, OverwrittenFormulasAndReadersRecompute) {
    ASSERT_TRUE(put(1, 0, "100+1"));  // a formula the fill overwrites
    ASSERT_TRUE(put(0, 1, "A2*2"));   // a reader of a filled cell
    ASSERT_TRUE(num(ws, 0, 0, 5));
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(shown(0, 1), "202");
    select(blk{0, 2, 0, 0});
    ASSERT_EQ(fill(), 1);
    EXPECT_EQ(ftext(1, 0), "<none>");
    ASSERT_EQ(ssrecalc(ws, nullptr), 1);
    EXPECT_EQ(shown(1, 0), "6");
    EXPECT_EQ(shown(0, 1), "12");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
}

TEST_F(FillTest, ProtectedSheetRefuses) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    // Locked and inside the block, so the fill is refused as a whole and A2, ahead of it, stays
    // empty too.
    ASSERT_TRUE(num(ws, 2, 0, 1, CF_LOCKED));
    ws->protect = 1;
    select(blk{0, 3, 0, 0});
    std::string before = dump();
    reset_errors();
    EXPECT_EQ(fill(), 0);
    EXPECT_EQ(lerror, 1020);
    EXPECT_EQ(dump(), before);
    ws->protect = 0;
}

TEST_F(FillTest, ShortOfMemoryLeavesTheCellEmpty) {
    ASSERT_TRUE(text(ws, 0, 0, "September"));
    select(blk{0, 2, 0, 0});
    ASSERT_TRUE(enter_vector(ws, 2, 0, 0));  // every cell exists: the fill allocates only texts
    ASSERT_TRUE(enter_vector(ws, 1, 0, 0));
    reset_errors();
    // One allocation succeeds and the next fails. September, with nine characters, uses the first.
    // October has seven and needs none. November has eight, so it is the one that fails.
    vxfailalloc(1);  // the second text stored apart
    EXPECT_EQ(fill(), 0);
    vxfailalloc(-1);
    EXPECT_EQ(lerror, 21);
    EXPECT_EQ(shown(0, 0), "September");
    EXPECT_EQ(shown(1, 0), "October");  // short enough to be held in the cell
    // The cell that could not get its text is left empty, not half written, while the months
    // already stored remain.
    EXPECT_EQ(shown(2, 0), "");
    expectok(ws);
}
