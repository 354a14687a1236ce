// Cell storage and access.
#include <malloc.h>

#include <cmath>
#include <limits>

#include "engine/clip.h"
#include "engine/insdel.h"
#include "engine/tables.h"
#include "lib/numfmt.h"
#include "engine_fixture.h"

using CellsTest = EngineTest;

// getcell answers in two ways: apitem points at the stored cell or is null, and ac1 and ac2 give
// the span of the row. Row 2 stores columns 4 to 6, so that span is reported even for column 3 or
// 7, where apitem is null. Without a row record the span is 32767 to 0, which contains no column.
TEST_F(CellsTest, GetcellBeyondTheStoredRowsAndColumns) {
    wsrec *ws = sheet();
    ASSERT_TRUE(num(ws, 2, 4, 1));
    ASSERT_TRUE(num(ws, 2, 6, 2));
    struct { s16 r, c; bool cell; u16 ac1, ac2; } table[] = {
        {5, 4, false, 32767, 0},  // beyond lastrow
        {1, 4, false, 32767, 0},  // no row record
        {2, 3, false, 4, 6},      // left of the row's first cell
        {2, 7, false, 4, 6},      // right of its last
        {2, 5, true, 4, 6},       // inside, empty
        {2, 6, true, 4, 6},
        {-1, 0, false, 32767, 0},
    };
    for (auto &t : table) {
        getcell(ws, t.r, t.c);
        EXPECT_EQ(apitem != nullptr, t.cell) << t.r << "," << t.c;
        EXPECT_EQ(ac1, t.ac1);
        EXPECT_EQ(ac2, t.ac2);
    }
    getcell(ws, 2, 5);
    // For an empty cell inside the row, aitem has to equal zero_item byte for byte, not just in
    // its kind.
    EXPECT_EQ(memcmp(&aitem, &zero_item, sizeof aitem), 0);
    getcell(ws, 2, 6);
    EXPECT_EQ(aitem.v.num, 2);
    EXPECT_EQ(aitem.fmt, 0x0012);

    // A cleared cell reads as empty, but its stored cell stays reachable.
    apitem->flags |= CF_CLEARED;
    // The two results part here: aitem is the value a reader should use, while apitem leads to the
    // record with its old number 2 still in place.
    getcell(ws, 2, 6);
    EXPECT_EQ(aitem.flags, 0);
    ASSERT_NE(apitem, nullptr);
    EXPECT_EQ(apitem->v.num, 2);
    // Starts at 9 so that the expected 0 must have been written by fetch_double and is not a
    // leftover.
    double d = 9;
    fetch_double(ws, 2, 6, &d);
    EXPECT_EQ(d, 0);
    fetch_double(ws, 2, 4, &d);
    EXPECT_EQ(d, 1);
}

TEST_F(CellsTest, SevenCharactersInlineEightOwned) {
    wsrec *ws = sheet();
    // Seven characters fit into the cell record itself as CK_STEXT. One more makes the text
    // CK_LTEXT, held outside the cell. celltext reads both kinds alike.
    ASSERT_TRUE(text(ws, 0, 0, "1234567"));
    ASSERT_TRUE(text(ws, 0, 1, "12345678"));
    getcell(ws, 0, 0);
    EXPECT_EQ(cellkind(&aitem), CK_STEXT);
    EXPECT_EQ(S(celltext(&aitem)), "1234567");
    getcell(ws, 0, 1);
    EXPECT_EQ(cellkind(&aitem), CK_LTEXT);
    EXPECT_EQ(S(celltext(&aitem)), "12345678");
    EXPECT_EQ(ws->ncells, 2u);
    // Both cells use style 0, so its use count follows the number of stored cells.
    EXPECT_EQ(ws->styles[0].uses, 2);
}

TEST_F(CellsTest, StoringTakesThePrototypesAttributes) {
    wsrec *ws = sheet();
    // The prototype's kind is CK_ATTR, which storing replaces with the kind of the new content.
    // CF_LOCKED, the border marks and the format are carried over.
    cellrec p = proto(0x0203, 0, CF_LOCKED | CK_ATTR);
    p.marks = CM_LEFT | CM_TOP;
    p.v.num = 4.5;
    ASSERT_TRUE(enter_item(ws, 3, 3, nullptr, &p, EK_NUMBER, 0));
    getcell(ws, 3, 3);
    EXPECT_EQ(aitem.flags, CK_NUMBER | CF_LOCKED);
    EXPECT_EQ(aitem.marks, CM_LEFT | CM_TOP);
    EXPECT_EQ(aitem.fmt, 0x0203);
    EXPECT_EQ(aitem.v.num, 4.5);
    static const u8 code[] = {3, 0, 0, 0, 0, 255};
    // For EK_FORMULA the content is the code and its length of 6. The cell still has a number
    // kind, since a formula cell holds its result, with CF_FORMULA added.
    ASSERT_TRUE(enter_item(ws, 4, 3, code, &p, EK_FORMULA, 6));
    getcell(ws, 4, 3);
    EXPECT_EQ(aitem.flags, CK_NUMBER | CF_FORMULA | CF_LOCKED);
    // The index of the formula record within the sheet; this is the first one, so it is 0.
    EXPECT_EQ(aitem.formula, 0);
}

TEST_F(CellsTest, StoringIntoAClearedCellReleasesItFirst) {
    wsrec *ws = sheet();
    static const u8 code[] = {3, 0, 0, 0, 0, 255};
    ASSERT_TRUE(formula(ws, 1, 1, code, 6, 0));
    ASSERT_TRUE(text(ws, 1, 2, "a long text kept for the undo"));
    getcell(ws, 1, 1);
    // Sets the state a clear leaves behind: the content is hidden from readers but still owned by
    // the cell.
    apitem->flags |= CF_CLEARED;
    getcell(ws, 1, 2);
    apitem->flags |= CF_CLEARED;
    ASSERT_TRUE(num(ws, 1, 1, 7));
    ASSERT_TRUE(text(ws, 1, 2, "new"));
    // The number that replaced the cleared formula has to give back the formula's use, or the
    // record would never be released.
    EXPECT_EQ(ws->nformuses, 0u);
    // A cleared cell is still counted, so storing over it must not count it a second time.
    EXPECT_EQ(ws->ncells, 2u);
    expectok(ws);  // and the sanitizer sees no leaked text
}

TEST_F(CellsTest, WideningARowKeepsItsCells) {
    wsrec *ws = sheet();
    for (s16 c = 3; c <= 5; c++) ASSERT_TRUE(num(ws, 0, c, c));
    ASSERT_TRUE(enter_vector(ws, 0, 10, 10));
    // ec1 and ec2 report the span of the whole row after widening, 3 to 10, and not the requested
    // column 10 alone.
    EXPECT_EQ(ec1, 3);
    EXPECT_EQ(ec2, 10);
    for (s16 c = 3; c <= 10; c++) {
        getcell(ws, 0, c);
        if (c <= 5) {
            EXPECT_EQ(aitem.v.num, c);
        } else {
            EXPECT_EQ(aitem.flags, 0);
        }
    }
    ASSERT_TRUE(enter_vector(ws, 0, 1, 2));
    EXPECT_EQ(ec1, 1);
    // epitem points at the first requested column within the row as it is now. Pointers taken
    // before a widening may refer to the old record.
    EXPECT_EQ(epitem, ws->rowtab[0]->cell(1));
}

TEST_F(CellsTest, RowArrayGrowsAndShrinks) {
    wsrec *ws = sheet();
    ASSERT_TRUE(ssvcheck(ws, 4));
    // Growing only adds null slots; a row record comes into being when a cell is entered.
    EXPECT_EQ(ws->lastrow, 4);
    for (int r = 0; r <= 4; r++) EXPECT_EQ(ws->rowtab[r], nullptr);
    rowrec **before = ws->rowtab;
    // Asking for a row that already exists changes neither the table nor lastrow, so ssvcheck
    // never makes the sheet smaller.
    ASSERT_TRUE(ssvcheck(ws, 2));
    EXPECT_EQ(ws->rowtab, before);
    EXPECT_EQ(ws->lastrow, 4);
    ASSERT_TRUE(num(ws, 1, 0, 1));
    // Rows 2 to 4 have no record and are dropped from the end of the table; row 1 holds a number
    // and stays the last.
    shrinkv(ws);
    EXPECT_EQ(ws->lastrow, 1);
    blank_rc(ws, 1, 0);
    // ssshrink also gives up rows whose cells are all empty. With none left, lastrow becomes -1,
    // the value for a sheet without rows.
    ssshrink(ws);
    EXPECT_EQ(ws->lastrow, -1);
}

TEST_F(CellsTest, ShrinkhTrimsOnlyEmptyEnds) {
    wsrec *ws = sheet();
    // Only empty cells: the row goes.
    ASSERT_TRUE(enter_vector(ws, 0, 2, 6));
    shrinkh(ws, 0);
    EXPECT_EQ(ws->rowtab[0], nullptr);
    // One attribute-only cell amid empty ones: exactly that cell stays.
    ASSERT_TRUE(enter_vector(ws, 1, 2, 6));
    rowrec *r = ws->rowtab[1];
    // The cell is turned into an attribute-only cell by hand, so the cell count and the use of
    // style 0 have to be raised by hand as well.
    r->cell(4)->flags = CK_ATTR;
    r->cell(4)->fmt = 0x55;
    ws->ncells++;
    ssstyleinc(ws, 0);
    shrinkh(ws, 1);
    // Read again because trimming may replace the row record, which would leave the old pointer
    // dangling.
    r = ws->rowtab[1];
    ASSERT_TRUE(r);
    EXPECT_EQ(r->c1, 4);
    EXPECT_EQ(r->c2, 4);
    EXPECT_EQ(r->cell(4)->fmt, 0x55);
    // Values at both ends: untouched, empty cells between them kept.
    ASSERT_TRUE(num(ws, 2, 1, 1));
    ASSERT_TRUE(num(ws, 2, 8, 2));
    rowrec *before = ws->rowtab[2];
    shrinkh(ws, 2);
    // The same pointer means that nothing was reallocated. Empty cells in the middle cannot be
    // dropped, since a row stores its columns from c1 to c2 without gaps.
    EXPECT_EQ(ws->rowtab[2], before);
    EXPECT_EQ(before->c1, 1);
    EXPECT_EQ(before->c2, 8);
    // A cleared cell kept for undo counts as stored.
    ASSERT_TRUE(num(ws, 3, 5, 1));
    ASSERT_TRUE(enter_vector(ws, 3, 2, 7));
    // Columns 2 to 4 and 6 to 7 are empty and go; column 5 has to stay because undo needs its
    // content.
    ws->rowtab[3]->cell(5)->flags |= CF_CLEARED;
    shrinkh(ws, 3);
    EXPECT_EQ(ws->rowtab[3]->c1, 5);
    EXPECT_EQ(ws->rowtab[3]->c2, 5);
    shrinkh(ws, 99);  // beyond lastrow: nothing
}

namespace {

// What A1 holds before the copy. S_FORMULA has the result 2, and S_BIG is the largest finite
// double.
enum Src { S_EMPTY, S_NUM5, S_ZERO, S_TEXT, S_FORMULA, S_BIG };
// What B2 holds before the copy. D_CLEARED is a formula with a long text result, flagged as
// cleared.
enum Dst { D_EMPTY, D_NUM3, D_TEXT, D_ATTR, D_LOCKEDNUM, D_FORMULA, D_CLEARED };

// One copy from A1 to B2 and the state B2 must have afterwards. value and err are looked at only
// for the kind they belong to and are 0 elsewhere.
struct CopyCase {
    Src src;
    Dst dst;
    s16 type;
    u8 kind;         // expected destination kind
    double value;    // number expected (kind 5)
    u16 err;         // error expected (kind 4)
    bool formula;    // formula bit expected
    bool locked;
};

}  // namespace

namespace {
const u8 fcode[] = {3, 0, 0, 0, 0, 255};
}

TEST_F(CellsTest, CopyTypesZeroToSix) {
    // The arithmetic types work as destination, operator, source: 3 - 5 = -2 and 3 / 5 = 0.6. An
    // empty or cleared destination counts as 0, hence 0 - 5 = -5. A text source leaves an empty
    // destination empty, and a text or formula destination keeps its content. CT_VALUES stores the
    // formula's result 2 without the formula, CT_ALL brings both.
    static const CopyCase table[] = {
        {S_NUM5, D_EMPTY, CT_SUB, CK_NUMBER, -5, 0, false, false},
        {S_ZERO, D_NUM3, CT_DIV, CK_ERROR, 0, 9, false, false},
        {S_ZERO, D_LOCKEDNUM, CT_DIV, CK_ERROR, 0, 9, false, true},   // locked bit survives
        {S_NUM5, D_TEXT, CT_ADD, CK_STEXT, 0, 0, false, false},       // unchanged
        {S_NUM5, D_NUM3, CT_ADD, CK_NUMBER, 8, 0, false, false},
        {S_NUM5, D_NUM3, CT_SUB, CK_NUMBER, -2, 0, false, false},
        {S_NUM5, D_NUM3, CT_MUL, CK_NUMBER, 15, 0, false, false},
        {S_NUM5, D_NUM3, CT_DIV, CK_NUMBER, 0.6, 0, false, false},
        {S_BIG, D_NUM3, CT_MUL, CK_ERROR, 0, 12, false, false},      // not finite
        {S_NUM5, D_FORMULA, CT_ADD, CK_NUMBER, 1, 0, true, false},    // formula unchanged
        {S_FORMULA, D_NUM3, CT_ADD, CK_NUMBER, 5, 0, false, false},   // result counts
        {S_FORMULA, D_EMPTY, CT_VALUES, CK_NUMBER, 2, 0, false, false},
        {S_FORMULA, D_EMPTY, CT_ALL, CK_NUMBER, 2, 0, true, false},
        {S_TEXT, D_EMPTY, CT_ALL, CK_LTEXT, 0, 0, false, false},
        {S_TEXT, D_EMPTY, CT_SUB, CK_EMPTY, 0, 0, false, false},
        {S_NUM5, D_ATTR, CT_ADD, CK_NUMBER, 5, 0, false, false},
        {S_NUM5, D_EMPTY, CT_ATTR, CK_ATTR, 0, 0, false, false},
        {S_NUM5, D_TEXT, CT_ATTR, CK_STEXT, 0, 0, false, false},
        {S_EMPTY, D_NUM3, CT_ALL, CK_NUMBER, 3, 0, false, false},     // nothing copied
        {S_NUM5, D_CLEARED, CT_ALL, CK_NUMBER, 5, 0, false, false},   // cleared text released
        {S_NUM5, D_CLEARED, CT_SUB, CK_NUMBER, -5, 0, false, false},
        {S_NUM5, D_CLEARED, CT_ATTR, CK_ATTR, 0, 0, false, false},
    };
    int i = 0;
    for (const CopyCase &t : table) {
        SCOPED_TRACE(i++);
        // Each case has a sheet of its own, so the counts checked by expectok come from this one
        // copy.
        wsrec *ws = sheet("Copy");
        switch (t.src) {
        case S_EMPTY: break;
        case S_NUM5: ASSERT_TRUE(num(ws, 0, 0, 5)); break;
        case S_ZERO: ASSERT_TRUE(num(ws, 0, 0, 0)); break;
        case S_BIG: ASSERT_TRUE(num(ws, 0, 0, std::numeric_limits<double>::max())); break;
        case S_TEXT: ASSERT_TRUE(text(ws, 0, 0, "source text long")); break;
        case S_FORMULA: ASSERT_TRUE(formula(ws, 0, 0, fcode, 6, 2)); break;
        }
        // An empty source has no stored cell for apitem to point at. The marks and format set here
        // differ from those of the destinations, so a copy of attributes can be recognised.
        if (t.src != S_EMPTY) {
            getcell(ws, 0, 0);
            apitem->marks = CM_BOTTOM;
            apitem->fmt = 0x0444;
        }
        switch (t.dst) {
        case D_EMPTY: break;
        case D_NUM3: ASSERT_TRUE(num(ws, 1, 1, 3)); break;
        case D_LOCKEDNUM: ASSERT_TRUE(num(ws, 1, 1, 3, CF_LOCKED)); break;
        case D_TEXT: ASSERT_TRUE(text(ws, 1, 1, "dest")); break;
        case D_FORMULA: ASSERT_TRUE(formula(ws, 1, 1, fcode, 6, 1)); break;
        case D_CLEARED:
            ASSERT_TRUE(formula(ws, 1, 1, fcode, 6, 1));
            getcell(ws, 1, 1);
            // The cell now owns two things, a use of the formula and a separately allocated text.
            // A copy over it has to release both, even though readers see it as empty.
            apitem->flags = u8(CK_LTEXT | CF_FORMULA | CF_CLEARED);
            apitem->v.ltext = stralloc(L("a formula's long text result"));
            break;
        case D_ATTR:
            ASSERT_TRUE(enter_vector(ws, 1, 1, 1));
            // Written by hand like the attribute cell in the shrink test, so the counts are
            // adjusted here too.
            epitem->flags = CK_ATTR;
            epitem->fmt = 0x0333;
            ws->ncells++;
            ssstyleinc(ws, 0);
            break;
        }
        // ssdocopy is not told the destination cell; it works on the one enter_vector has just
        // located. The call must therefore come directly before the copy, even when the cell
        // already exists.
        ASSERT_TRUE(enter_vector(ws, 1, 1, 1));
        ASSERT_TRUE(ssdocopy(ws, 0, 0, ws, t.type));
        getcell(ws, 1, 1);
        EXPECT_EQ(cellkind(&aitem), t.kind);
        if (t.kind == CK_NUMBER) {
            EXPECT_DOUBLE_EQ(aitem.v.num, t.value);
        }
        if (t.kind == CK_ERROR) {
            EXPECT_EQ(aitem.v.err, t.err);
        }
        EXPECT_EQ((aitem.flags & CF_FORMULA) != 0, t.formula);
        EXPECT_EQ((aitem.flags & CF_LOCKED) != 0, t.locked);
        // Copying attributes brings the source's border marks and format whatever the destination
        // held. From an empty source there is nothing to bring.
        if (t.type == CT_ATTR && t.src != S_EMPTY) {
            EXPECT_EQ(aitem.marks, CM_BOTTOM);
            EXPECT_EQ(aitem.fmt, 0x0444);
        }
        // A number added to a formatted cell without content keeps the destination's format, not
        // the source's 0x0444.
        if (t.dst == D_ATTR) {
            EXPECT_EQ(aitem.fmt, 0x0333);
        }
        expectok(ws);
        free_ws(ws, 1);
    }
}

TEST_F(CellsTest, CopyBetweenSheetsUsesTheRemapSlots) {
    wsrec *src = sheet("Src");
    wsrec *dst = sheet("Dst");
    stylerec p = src->styles[0];
    p.points = 20;
    u16 st;
    ASSERT_TRUE(ssstylealloc(src, &p, &st));
    ASSERT_TRUE(formula(src, 0, 0, fcode, 6, 4));
    getcell(src, 0, 0);
    // The cell gives up its use of style 0 and takes over the one that ssstylealloc counted for
    // st, which keeps the source's counts in balance.
    ssstylefree(src, apitem->style);
    apitem->style = st;
    // The copy has placed the records in the destination beforehand.
    u16 dst_st, dst_f;
    ASSERT_TRUE(ssstylealloc(dst, &p, &dst_st));
    // Only the index is wanted. Giving the use back leaves the copied cell as the user of this
    // style.
    ssstylefree(dst, dst_st);
    ASSERT_TRUE(ssformalloc(dst, fcode, 6, &dst_f, 0));
    static const u8 other[] = {3, 5, 0, 0, 0, 255};
    u16 f2;
    // A second formula, so that its index differs from 0, the index of the formula in the source.
    // A copy that ignored remap would be noticed.
    ASSERT_TRUE(ssformalloc(dst, other, 6, &f2, 0));
    src->styles[st].remap = dst_st;
    src->forms[0]->remap = f2;
    ASSERT_TRUE(enter_vector(dst, 3, 3, 3));
    ASSERT_TRUE(ssdocopy(src, 0, 0, dst, CT_ALL));
    getcell(dst, 3, 3);
    EXPECT_EQ(aitem.style, dst_st);
    EXPECT_EQ(aitem.formula, f2);
    // One use from ssformalloc above and one from the copied cell.
    EXPECT_EQ(dst->forms[f2]->uses, 2u);
    // The test returns the uses it took itself, so that the counts match the cells again when
    // expectok runs.
    ssformfree(dst, dst_f);
    ssformfree(dst, f2);
    expectok(src);
    expectok(dst);
}

TEST_F(CellsTest, ChartAccessorsReadTheClipboardPictureSheet) {
    wsrec *ws = sheet();
    ASSERT_TRUE(num(ws, 4, 2, 42));
    ASSERT_TRUE(text(ws, 5, 2, "label"));
    clippictws = ws;
    // The block covers rows 3 to 9 and columns 1 to 9, and the accessors take offsets from its
    // corner. Offset (1, 1) is thus row 4, column 2, the 42, and offset (2, 1) is the text below
    // it, which has no value to return.
    blk b{3, 9, 1, 9};
    double v = 0;
    EXPECT_TRUE(grgetvalue(&b, 1, 1, &v));
    EXPECT_EQ(v, 42);
    EXPECT_FALSE(grgetvalue(&b, 2, 1, &v));
    grstyle st{};
    EXPECT_TRUE(grgetstyle(&b, 2, 1, &st));
    EXPECT_EQ(st.fmt, 0x0012);
    EXPECT_EQ(st.font.size, ws->styles[0].points);
    EXPECT_FALSE(grgetstyle(&b, 5, 5, &st));  // empty: style 0, defdope
    EXPECT_EQ(st.fmt, defdope);
    // The pointer is global and would otherwise still name this sheet after the test.
    clippictws = nullptr;
}

TEST_F(CellsTest, PageNumberReplacesAmpersandP) {
    // The letter counts in either case, and each mark is replaced. In "&&P" the first ampersand is
    // not followed by a P and stays, which gives "&7".
    struct { const char *in; s32 page; const char *out; } table[] = {
        {"Page &P", 3, "Page 3"},
        {"&p of &P", 12, "12 of 12"},
        {"no mark &", 4, "no mark &"},
        {"&&P", 7, "&7"},
    };
    for (auto &t : table) {
        L s(t.in);
        ssputpage(s, t.page);
        EXPECT_EQ(S(s), t.out);
    }
    // 250 characters and a seven-digit page number would make 257, more than the length byte at
    // the start of the string can express, so the result is cut at 255.
    std::string longtext(250, 'x');
    longtext += "&P";
    L s(longtext.c_str());
    ssputpage(s, 1234567);
    EXPECT_EQ(s.b[0], 255);
}

TEST_F(CellsTest, FailedAllocationsLeaveTheSheetConsistent) {
    wsrec *ws = sheet();
    for (s16 c = 3; c <= 5; c++) ASSERT_TRUE(num(ws, 0, c, c));
    rowrec *before = ws->rowtab[0];
    // The argument is the number of allocations that still succeed, so 0 makes the next one fail.
    // It is set again before each of the three calls.
    vxfailalloc(0);
    EXPECT_FALSE(enter_vector(ws, 0, 0, 9));  // widening fails: old row kept
    vxfailalloc(0);
    EXPECT_FALSE(text(ws, 0, 4, "a text that needs its own copy"));
    vxfailalloc(0);
    EXPECT_FALSE(enter_vector(ws, 200, 0, 0));  // the row array cannot grow
    vxfailalloc(-1);
    // The widening failed, so the row must be the very same record. The failed text likewise
    // leaves the number 4 in column 4, and lastrow is still 0.
    EXPECT_EQ(ws->rowtab[0], before);
    EXPECT_EQ(ws->lastrow, 0);
    getcell(ws, 0, 4);
    EXPECT_EQ(aitem.v.num, 4);
    expectok(ws);
}

namespace {

class GrowthTest : public EngineTest {};

// Every way a row or the row table grows or shrinks keeps the cells and the
// sheet's invariants: widening right and left within the room already
// allocated and beyond it, inserting and deleting columns, trimming, and the
// row table regrown over slots it gave up.
TEST_F(GrowthTest, RowsAndTheRowTableGrowGeometricallyAndKeepTheirCells) {
    wsrec *ws = sheet();
    // Returns the number in a cell, or -1 when the cell holds none.
    auto value = [&](s16 r, s16 c) {
        getcell(ws, r, c);
        return cellkind(&aitem) == CK_NUMBER ? aitem.v.num : -1.0;
    };
    // One row filled to the right: the room doubles, so it is reallocated
    // only a few times.
    u32 moves = 0;
    // Starts as null, so the first allocation of the row counts as a move too.
    const rowrec *was = nullptr;
    for (s16 c = 100; c < 1100; c++) {
        ASSERT_TRUE(num(ws, 0, c, c));
        if (ws->rowtab[0] != was) moves++, was = ws->rowtab[0];
    }
    // Doubling reaches 1000 cells in about ten steps, since 2 to the 10th is 1024; growing cell by
    // cell would take up to a thousand moves.
    EXPECT_LE(moves, 12u);
    EXPECT_GE(rowslots(ws->rowtab[0]), 1000);
    expectok(ws);
    // Widened to the left inside its room, then beyond it.
    s32 room = rowslots(ws->rowtab[0]);
    const rowrec *inroom = ws->rowtab[0];
    s16 left = 99;
    // The row would hold 1100 - left cells with the new one, so the loop ends as soon as they no
    // longer fit into the room.
    for (; left >= 0 && 1100 - left <= room; left--) {
        ASSERT_TRUE(num(ws, 0, left, -left));
        ASSERT_EQ(ws->rowtab[0], inroom) << left;  // inside its room the row stays where it is
    }
    // Does nothing if the room reached as far as column 0. The negative numbers tell the cells
    // added on the left from those filled to the right.
    for (; left >= 0; left--) ASSERT_TRUE(num(ws, 0, left, -left));
    for (s16 c = 0; c < 1100; c++) ASSERT_EQ(value(0, c), c < 100 ? -c : c) << c;
    expectok(ws);
    // Columns inserted into and deleted from the middle of the row.
    ASSERT_TRUE(ssdelins(packrc(0, LASTRC), packrc(500, 509), ws, 1));
    // Ten columns are inserted at 500, so 499 stays in place and the old 500 moves to 510.
    EXPECT_EQ(value(0, 499), 499);
    EXPECT_EQ(value(0, 510), 500);
    ASSERT_TRUE(ssdelins(packrc(0, LASTRC), packrc(200, 799), ws, 0));
    EXPECT_EQ(value(0, 199), 199);
    // Columns 200 to 799 go and column 800 moves to 200. It held 790, because the insertion had
    // moved that number ten columns to the right.
    EXPECT_EQ(value(0, 200), 790);
    ASSERT_TRUE(num(ws, 0, 1000, 1));  // the row grows again after the deletion
    expectok(ws);
    // Trimmed at both ends, then grown again.
    for (s16 c = 0; c < 50; c++) blank_rc(ws, 0, c);
    shrinkh(ws, 0);
    EXPECT_EQ(ws->rowtab[0]->c1, 50);
    // The row starts at 50 after the trimming, so this widens it to the left again. Columns 11 to
    // 49 come back as empty cells, and value() gives -1 for 49.
    ASSERT_TRUE(num(ws, 0, 10, 10));
    EXPECT_EQ(value(0, 10), 10);
    EXPECT_EQ(value(0, 49), -1);
    expectok(ws);
    // A tall column: the row table doubles; slots given up and taken again
    // hold no stale rows.
    for (s16 r = 1; r < 3000; r++) ASSERT_TRUE(num(ws, r, 0, r));
    EXPECT_EQ(ws->lastrow, 2999);
    for (s16 r = 100; r < 3000; r++) blank_rc(ws, r, 0);
    ssshrink(ws);
    EXPECT_EQ(ws->lastrow, 99);
    // Takes back slots that pointed at row records before the shrink. They must be null again, or
    // later readers would follow pointers to rows already given up.
    ASSERT_TRUE(num(ws, 2500, 3, 7));
    for (s16 r = 100; r < 2500; r++) ASSERT_EQ(ws->rowtab[r], nullptr) << r;
    EXPECT_EQ(value(2500, 3), 7);
    expectok(ws);

    // A row table and a row made elsewhere exactly as large as they must be
    // (as a file reader makes them) grow from what they have.
    wsrec *read = sheet("Read");
    read->rowtab = static_cast<rowrec **>(erralloc(3 * sizeof(rowrec *)));
    read->lastrow = 2;
    rowrec *rp = static_cast<rowrec *>(alloc(rowsize(2)));
    rp->c1 = 5;
    rp->c2 = 6;
    read->rowtab[1] = rp;
    // The slots of a row follow from the size the allocator really granted: two cells were asked
    // for, and each whole cell fitting into the rest counts as room.
    EXPECT_EQ(rowslots(rp), 2 + s32((malloc_usable_size(rp) - rowsize(2)) / sizeof(cellrec)));
    // The four stores grow the sheet in different ways: the row to the right, the row to the left,
    // the table by a few slots and the table by many.
    ASSERT_TRUE(num(read, 1, 7, 1));
    ASSERT_TRUE(num(read, 1, 4, 2));
    ASSERT_TRUE(num(read, 5, 0, 3));
    ASSERT_TRUE(num(read, 40, 0, 4));
    getcell(read, 1, 7);
    EXPECT_EQ(aitem.v.num, 1);
    getcell(read, 1, 4);
    EXPECT_EQ(aitem.v.num, 2);
    for (s16 r : {0, 2, 3, 4, 6, 39}) EXPECT_EQ(read->rowtab[r], nullptr) << r;
    expectok(read);
}

}  // namespace
