// Copy: repetition over the destination, the overlap rules, copy right and
// down, and the carrying-over of names, sheets and styles between sheets.
#include "engine/copy.h"

#include "engine/bytecode.h"
#include "engine/eval.h"
#include "engine/extref.h"
#include "engine/parse.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "engine/unparse.h"
#include "engine_fixture.h"
#include "formula_util.h"
#include "sheetwin/sheetwin.h"
#include "vxcalc_util.h"
#include "support/window_util.h"

namespace {

// Fixture for the sscopy tests. Blocks are zero-based and written as first row, last row, first
// column, last column, so blk{0, 0, 0, 1} is A1:B1.
class CopyTest : public FormulaTest {
protected:
    // Packs each row pair and each column pair into one argument, source before destination. The
    // result is sscopy's own: 1 when the copy was done, 0 when it was refused or had nothing to
    // do.
    static u16 copy(wsrec *from, blk s, wsrec *to, blk d, s16 type = CT_ALL) {
        return sscopy(packrc(s.r1, s.r2), packrc(s.c1, s.c2), from, packrc(d.r1, d.r2), packrc(d.c1, d.c2), to, type);
    }
};

}  // namespace

TEST_F(CopyTest, OneCellFillsABlock) {
    ASSERT_TRUE(put(ws, 0, 0, "B1*2"));
    EXPECT_EQ(copy(ws, blk{0, 0, 0, 0}, ws, blk{2, 4, 2, 3}), 1);
    for (s16 r = 2; r <= 4; r++)
        for (s16 c = 2; c <= 3; c++) {
            getcell(ws, r, c);
            EXPECT_TRUE(aitem.flags & CF_FORMULA) << r << "," << c;
        }
    // References shift by the distance from the source: A1 to D5 is four rows and three columns,
    // so B1 becomes E5.
    EXPECT_EQ(ftext(ws, 4, 3), "E5*2");
    getcell(ws, 0, 0);
    // The source and its 3 x 2 copies make seven users of one forms entry; a separate entry for
    // each cell would leave the count lower.
    EXPECT_EQ(ws->forms[aitem.formula]->uses, 7u);  // one shared code
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

// Two source columns into five give two whole repetitions and the first half of a third. The row's
// last used column must then be 4, not the 5 that a whole third repetition would reach.
TEST_F(CopyTest, RepetitionIsCutAtTheEnd) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 0, 1, 2));
    EXPECT_EQ(copy(ws, blk{0, 0, 0, 1}, ws, blk{2, 2, 0, 4}), 1);
    double want[] = {1, 2, 1, 2, 1};
    for (s16 c = 0; c <= 4; c++) EXPECT_EQ(at(ws, 2, c), want[c]) << c;
    EXPECT_EQ(ws->rowtab[2]->c2, 4);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

// Source and destination overlap, but this is allowed because both start at the same cell. Ten
// rows from a source of three end one row into the fourth repetition, so row 9 holds 1 again.
TEST_F(CopyTest, CopyDownFromTheSamePlace) {
    for (s16 r = 0; r <= 2; r++) ASSERT_TRUE(num(ws, r, 0, r + 1));
    EXPECT_EQ(copy(ws, blk{0, 2, 0, 0}, ws, blk{0, 9, 0, 0}), 1);
    for (s16 r = 0; r <= 9; r++) EXPECT_EQ(at(ws, r, 0), r % 3 + 1) << r;
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

// The two-by-one source repeats in both directions, twice down and three times across, from its
// own top left cell.
TEST_F(CopyTest, CopyRightShapeFromTheSamePlace) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 1, 0, 2));
    ASSERT_TRUE(num(ws, 0, 2, 99));  // replaced
    EXPECT_EQ(copy(ws, blk{0, 1, 0, 0}, ws, blk{0, 3, 0, 2}), 1);
    double want[4][3] = {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}, {2, 2, 2}};
    for (s16 r = 0; r <= 3; r++)
        for (s16 c = 0; c <= 2; c++) EXPECT_EQ(at(ws, r, c), want[r][c]) << r << "," << c;
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

TEST_F(CopyTest, RefusalsChangeNothing) {
    for (s16 r = 0; r <= 2; r++) ASSERT_TRUE(num(ws, r, 0, r + 1));
    reset_errors();
    // The destination starts inside the source but not at its first cell, so writing row 1 would
    // overwrite a number still to be read.
    EXPECT_EQ(copy(ws, blk{0, 2, 0, 0}, ws, blk{1, 4, 0, 0}), 0);
    EXPECT_EQ(lerror, ERR_BLOCKSOVERLAP);
    EXPECT_EQ(ws->lastrow, 2);
    EXPECT_EQ(at(ws, 1, 0), 2);

    reset_errors();
    // Returns 0 like the refusals around it, yet counts no error: a caller can't take 0 alone to
    // mean that a message was given.
    EXPECT_EQ(copy(ws, blk{0, 0, 0, 0}, ws, blk{0, 0, 0, 0}), 0);  // onto itself
    EXPECT_EQ(errcount, 0u);
    EXPECT_EQ(at(ws, 0, 0), 1);

    reset_errors();
    // The one-cell destination grows to the size of the source. Three rows from index 32766 would
    // reach 32768, outside the sheet.
    EXPECT_EQ(copy(ws, blk{0, 2, 0, 0}, ws, blk{32766, 32766, 5, 5}), 0);
    EXPECT_EQ(lerror, ERR_DESTOUTSIDE);
    EXPECT_EQ(ws->lastrow, 2);

    // The locked cell lies in the middle of the destination rows 4 to 6. Row 4 must still read as
    // empty (-1) afterwards, which shows that protection is checked for the whole block before the
    // first write.
    ASSERT_TRUE(num(ws, 5, 5, 9, CF_LOCKED));
    ws->protect = 1;
    reset_errors();
    EXPECT_EQ(copy(ws, blk{0, 2, 0, 0}, ws, blk{4, 6, 5, 5}), 0);
    EXPECT_EQ(lerror, 1020);
    EXPECT_EQ(at(ws, 4, 5), -1);
    EXPECT_EQ(at(ws, 5, 5), 9);
    ws->protect = 0;
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

TEST_F(CopyTest, ArithmeticTypes) {
    ASSERT_TRUE(num(ws, 0, 0, 4));
    ASSERT_TRUE(num(ws, 0, 2, 10));
    ASSERT_TRUE(num(ws, 1, 2, 10));
    // A1:A2 added onto C1:C2; A2 is empty and leaves C2 as it was.
    EXPECT_EQ(copy(ws, blk{0, 1, 0, 0}, ws, blk{0, 1, 2, 2}, CT_ADD), 1);
    EXPECT_EQ(at(ws, 0, 2), 14);
    EXPECT_EQ(at(ws, 1, 2), 10);
    EXPECT_EQ(copy(ws, blk{0, 0, 0, 0}, ws, blk{0, 0, 2, 2}, CT_MUL), 1);
    // Works on the result of the addition before it: 14 * 4.
    EXPECT_EQ(at(ws, 0, 2), 56);
    // Onto an empty cell the number arrives (subtract: negated).
    EXPECT_EQ(copy(ws, blk{0, 0, 0, 0}, ws, blk{3, 3, 3, 3}, CT_SUB), 1);
    EXPECT_EQ(at(ws, 3, 3), -4);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

TEST_F(CopyTest, NamesSheetsAndStylesGoWithTheFormula) {
    wsrec *other = sheet("Other");
    wsrec *budget = sheet("Budget");
    // ssaddname adds to the sheet in www, so www has to be switched before names are defined for
    // the other sheet.
    www = ws;
    ASSERT_TRUE(ssaddname(L("Rate"), L("$A$1")));
    ASSERT_TRUE(ssaddname(L("Self"), L("$A$2")));
    ASSERT_TRUE(put(ws, 0, 1, "Rate*Budget:$C$3+Self"));
    ASSERT_TRUE(text(ws, 1, 1, "a text long enough to be stored apart"));
    stylerec st = ws->styles[0];
    st.points = 14;
    u16 sidx;
    ASSERT_TRUE(ssstylealloc(ws, &st, &sidx));
    getcell(ws, 1, 1);
    // The cell gives up its old style before it takes the new index. The change goes through
    // apitem, which reaches the stored cell, while aitem is only read in these tests.
    ssstylefree(ws, apitem->style);
    apitem->style = sidx;

    // The other sheet already has RATE, in other letters.
    www = other;
    ASSERT_TRUE(ssaddname(L("RATE"), L("$D$4")));
    EXPECT_EQ(copy(ws, blk{0, 1, 1, 1}, other, blk{5, 5, 5, 5}), 1);
    // Names match without regard to case, so the formula takes on the destination's own RATE and
    // its spelling. Only Self is new there and is added as the second name; Budget gets an entry
    // in extws.
    EXPECT_EQ(ftext(other, 5, 5), "RATE*Budget:$C$3+Self");
    EXPECT_EQ(other->nnames, 2);
    EXPECT_EQ(S(other->names[1]->name()), "Self");
    EXPECT_EQ(other->nextws, 1);
    EXPECT_EQ(S(other->extws[0].name), "Budget");
    EXPECT_EQ(other->extws[0].ws, budget);
    getcell(other, 6, 5);
    EXPECT_EQ(S(celltext(&aitem)), "a text long enough to be stored apart");
    EXPECT_EQ(other->styles[aitem.style].points, 14);
    for (wsrec *s : {ws, other}) {
        std::string why;
        EXPECT_TRUE(sscheckws(s, &why)) << why;
    }

    // A second copy reuses what the first carried over.
    EXPECT_EQ(copy(ws, blk{0, 1, 1, 1}, other, blk{8, 8, 5, 5}), 1);
    EXPECT_EQ(other->nnames, 2);
    EXPECT_EQ(other->nextws, 1);
    getcell(other, 5, 5);
    u16 f1 = aitem.formula;
    getcell(other, 8, 5);
    // Equal code must end up in the same forms entry, even when it arrives by a separate copy.
    EXPECT_EQ(aitem.formula, f1);
    expectok(other);
}

// Carrying a name over also carries the names its code refers to. A name that refers to itself
// would never finish that way unless it is recognised as already carried.
TEST_F(CopyTest, ANameThatNamesItselfIsCarriedOnce) {
    wsrec *other = sheet("Other");
    www = ws;
    ASSERT_TRUE(ssaddname(L("Loop"), L("$A$1")));
    // Make the name's code refer to the name itself (as a file could).
    namerec *nr = ws->names[0];
    u8 code[] = {9, 0, 0, 255};
    // The record is sized for four code bytes followed by the name, which is a length byte and its
    // letters. The name is copied out of the old record, so that one can be freed only afterwards.
    namerec *n2 = static_cast<namerec *>(erralloc(namerecsize(4, nr->name()[0])));
    n2->codelen1 = 5;
    memcpy(n2->code(), code, 4);
    memcpy(n2->code() + 4, nr->name(), size_t(nr->name()[0]) + 1);
    vxfree(nr);
    ws->names[0] = n2;
    ASSERT_TRUE(put(ws, 0, 0, "Loop+1"));
    EXPECT_EQ(copy(ws, blk{0, 0, 0, 0}, other, blk{0, 0, 0, 0}), 1);
    ASSERT_EQ(other->nnames, 1);
    EXPECT_EQ(other->names[0]->code()[0], 9);
    EXPECT_EQ(rd16(other->names[0]->code() + 1), 0);
    expectok(other);
}

TEST_F(CopyTest, TypesFromAnEmptySourceAndBetweenSheets) {
    wsrec *other = sheet("Other");
    ASSERT_TRUE(num(other, 0, 0, 5));
    ASSERT_TRUE(put(ws, 2, 2, "A1+1"));
    // From the empty A2 of ws onto the 5 of the other sheet: contents
    // copies empty the destination, the rest leave it as it was.
    for (s16 t = CT_ALL; t <= CT_ATTR; t++) {
        SCOPED_TRACE(t);
        // The types that copy contents have emptied the cell, so the 5 is entered again before the
        // next type is tried.
        if (at(other, 0, 0) != 5) {
            ASSERT_TRUE(num(other, 0, 0, 5));
        }
        EXPECT_EQ(copy(ws, blk{1, 1, 0, 0}, other, blk{0, 0, 0, 0}, t), 1);
        EXPECT_EQ(at(other, 0, 0), t <= CT_VALUES ? -1 : 5);
        expectok(other);
    }
    // Values only: the formula's current value, no formula.
    getcell(ws, 2, 2);
    // Sets a value the formula would not give, since A1 is empty and A1+1 is 1. An 8 at the
    // destination proves that the stored value was taken and nothing was calculated.
    apitem->v.num = 8;
    EXPECT_EQ(copy(ws, blk{2, 2, 2, 2}, other, blk{3, 3, 3, 3}, CT_VALUES), 1);
    EXPECT_EQ(at(other, 3, 3), 8);
    getcell(other, 3, 3);
    EXPECT_FALSE(aitem.flags & CF_FORMULA);
    EXPECT_EQ(other->nforms, 0);
    EXPECT_TRUE(vxcalc::matches_fresh(other));
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
    expectok(other);
}

TEST_F(CopyTest, RowsPastTheSourceSheetsEndReceiveNothing) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 1, 0, 2));
    // Whole column A copied onto column C: only two rows arrive.
    EXPECT_EQ(copy(ws, blk{0, LASTRC, 0, 0}, ws, blk{0, LASTRC, 2, 2}), 1);
    EXPECT_EQ(at(ws, 0, 2), 1);
    EXPECT_EQ(at(ws, 1, 2), 2);
    // The empty rest of the column must not stretch the sheet: lastrow stays at the last row that
    // received a number.
    EXPECT_EQ(ws->lastrow, 1);
    expectok(ws);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));

    // The rows that receive nothing are emptied all the same.
    ASSERT_TRUE(num(ws, 6, 4, 7));
    EXPECT_EQ(copy(ws, blk{0, 9, 0, 0}, ws, blk{0, 9, 4, 4}), 1);
    EXPECT_EQ(at(ws, 1, 4), 2);
    EXPECT_EQ(at(ws, 6, 4), -1);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

// Cells in the first and the last column make the source row span the full width, and the copy
// asks for that row in nearly every row of the sheet. The 3 in A10 lies in the destination, so its
// survival shows that the refusal comes before anything is emptied.
TEST_F(CopyTest, ACopyBeyondMemoryFailsFirst) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 0, LASTRC, 2));
    ASSERT_TRUE(num(ws, 9, 0, 3));
    reset_errors();
    EXPECT_EQ(copy(ws, blk{0, 0, 0, LASTRC}, ws, blk{1, LASTRC, 0, LASTRC}), 0);
    EXPECT_EQ(lerror, 21);
    EXPECT_EQ(at(ws, 9, 0), 3);  // nothing emptied
    EXPECT_EQ(ws->lastrow, 9);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

TEST_F(CopyTest, CopyRightSkipsAOneColumnBlock) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(num(ws, 5, 4, 2));
    ASSERT_TRUE(num(ws, 6, 4, 3));
    sswin *w = sheetwindow(ws);
    addblk(w, blk{0, 0, 0, 3});  // A1:D1
    addblk(w, blk{5, 6, 4, 4});  // E6:E7, one column wide
    psswin = w;
    // 0 copies right and 1 copies down, over each selected block of psswin. A block one column
    // wide has nothing to its right to fill, so F6 stays empty while A1:D1 is filled.
    EXPECT_EQ(sscopyrtdn(0), 1);
    for (s16 c = 0; c <= 3; c++) EXPECT_EQ(at(ws, 0, c), 1);
    EXPECT_EQ(at(ws, 5, 5), -1);
    EXPECT_EQ(ws->modified, 1);
    // Copy down over the second block fills its second row from the first.
    EXPECT_EQ(sscopyrtdn(1), 1);
    EXPECT_EQ(at(ws, 6, 4), 2);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    free_mkblks(&w->sel);
    // psswin is cleared before the window is freed, so that it doesn't point at freed memory.
    psswin = nullptr;
    ssfree_window(w);
    expectok(ws);
}

// ---- Values after the operations, against a sheet entered afresh ---------------------------

TEST_F(CopyTest, ValuesMatchAFreshSheet) {
    // Copy down a running total and a fixed rate.
    wsrec *fresh = sheet("Fresh");
    // Both sheets start with the same cells. One then gets its formulas by copying and the other
    // by typing, so any difference in value comes from the copy.
    for (wsrec *s : {ws, fresh}) {
        for (s16 r = 0; r <= 4; r++) ASSERT_TRUE(num(s, r, 0, r + 1));
        ASSERT_TRUE(num(s, 0, 3, 0.5));
        ASSERT_TRUE(put(s, 0, 1, "A1*$D$1"));
    }
    EXPECT_EQ(copy(ws, blk{0, 0, 1, 1}, ws, blk{0, 4, 1, 1}), 1);
    const char *typed[] = {"A2*$D$1", "A3*$D$1", "A4*$D$1", "A5*$D$1"};
    for (s16 r = 1; r <= 4; r++) ASSERT_TRUE(put(fresh, r, 1, typed[r - 1]));
    vxcalc::recalc(ws);
    vxcalc::recalc(fresh);
    EXPECT_EQ(sheetvalues(ws), sheetvalues(fresh));
    EXPECT_EQ(at(ws, 4, 1), 2.5);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));

    // Carried to another sheet with the rate and numbers copied along.
    wsrec *other = sheet("Other");
    // Column D goes along, so $D$1 finds the 0.5 on the new sheet as well.
    EXPECT_EQ(copy(ws, blk{0, 4, 0, 3}, other, blk{0, 0, 0, 0}), 1);
    vxcalc::recalc(other);
    EXPECT_EQ(sheetvalues(other), sheetvalues(fresh));
    EXPECT_TRUE(vxcalc::matches_fresh(other));
    expectok(other);
}

// A formula's code is kept whole up to the longest its file record holds;
// longer code is refused with its message, never cut, and code longer than
// a signed 16-bit length copies like any other.
TEST_F(CopyTest, LongFormulaCodeIsKeptWholeOrRefused) {
    www = ws;
    rrr = ccc = 0;
    const u16 n1 = ssparser("1");
    const std::vector<u8> one(tokbuf, tokbuf + n1 - 1);  // without the end byte
    const u16 n2 = ssparser("1+1");
    const std::vector<u8> plus1(tokbuf + one.size(), tokbuf + n2 - 1);  // "+1" in postfix
    // The most additions that still fit: what is left after the first operand and the end byte,
    // divided by the size of one addition and rounded down.
    const size_t most = (FORM_MAXLEN - one.size() - 1) / plus1.size();
    // Builds the code for 1+1+1... directly, one operand followed by adds repetitions of "+1", and
    // closes it with the end byte 255.
    auto sum = [&](size_t adds) {
        std::vector<u8> code(one);
        for (size_t i = 0; i < adds; i++) code.insert(code.end(), plus1.begin(), plus1.end());
        code.push_back(255);
        return code;
    };
    struct row {
        size_t adds;
        bool kept;
    } rows[] = {{40000 / plus1.size(), true}, {most, true}, {most + 1, false}, {70000 / plus1.size(), false}};
    // The lengths lie past the signed 16-bit limit of 32767, on both sides of the longest allowed,
    // and near 70000. That last one cut to 16 bits would be about 4464 and pass for a short
    // formula.
    for (const row &r : rows) {
        SCOPED_TRACE(r.adds);
        reset_errors();
        // Empties the cell of the round before, so that a refused entry is seen as no flags and
        // not as the earlier formula.
        blank_rc(ws, 0, 0);
        std::vector<u8> code = sum(r.adds);
        cellrec p = proto();
        EXPECT_EQ(enter_item(ws, 0, 0, code.data(), &p, EK_FORMULA, u32(code.size())), r.kept ? 1 : 0);
        getcell(ws, 0, 0);
        if (!r.kept) {
            EXPECT_EQ(cerror, ERR_FORMLONG);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(scerrstr + 1), scerrstr[0]),
                      "A formula longer than 65530 bytes cannot be kept: it was not entered");
            EXPECT_EQ(aitem.flags, 0);  // nothing stored
            continue;
        }
        ASSERT_TRUE(aitem.flags & CF_FORMULA);
        EXPECT_EQ(ws->forms[aitem.formula]->len, code.size());
        EXPECT_EQ(cerror, 0);
        EXPECT_EQ(copy(ws, blk{0, 0, 0, 0}, ws, blk{3, 3, 2, 2}), 1);
        getcell(ws, 3, 2);
        ASSERT_TRUE(aitem.flags & CF_FORMULA);
        EXPECT_EQ(ws->forms[aitem.formula]->len, code.size());
        vxcalc::recalc(ws);
        // One plus r.adds further ones; a shortened code would give a smaller sum.
        EXPECT_EQ(at(0, 0), double(r.adds + 1));
        EXPECT_EQ(at(3, 2), double(r.adds + 1));
        blank_rc(ws, 3, 2);
    }
    expectok(ws);
}
