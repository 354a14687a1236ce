// Formula, style and name tables.
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "engine_fixture.h"

using TablesTest = EngineTest;

namespace {
// The three codes differ only in their second byte, which is enough to make them separate records
// when formulas are matched for sharing. The length passed with them, 6, takes in the closing 255.
const u8 codeA[] = {3, 0, 0, 0, 0, 255};
const u8 codeB[] = {3, 1, 0, 0, 0, 255};
const u8 codeC[] = {3, 2, 0, 0, 0, 255};
}  // namespace

TEST_F(TablesTest, FormulasAreSharedByUseCount) {
    wsrec *ws = sheet();
    // The same code in two cells of a column: one record with two uses.
    ASSERT_TRUE(formula(ws, 1, 2, codeA, 6, 0));
    ASSERT_TRUE(formula(ws, 2, 2, codeA, 6, 0));
    ASSERT_TRUE(formula(ws, 3, 2, codeB, 6, 0));
    // Two records serve three cells: codeA is held twice and codeB once, so nforms counts records
    // while nformuses adds up their uses, 2 + 1 = 3.
    EXPECT_EQ(ws->nforms, 2);
    EXPECT_EQ(ws->forms[0]->uses, 2u);
    EXPECT_EQ(ws->forms[1]->uses, 1u);
    EXPECT_EQ(ws->nformuses, 3u);
    EXPECT_TRUE(ws->ordstale);
    expectok(ws);

    // Releasing every cell frees the records and then the table.
    blank_rc(ws, 3, 2);
    // Dropping the last use of a record leaves a null in its slot and nforms at 2, so nforms is
    // the extent of the table and not the number of live records. A loop over the table has to
    // expect nulls.
    EXPECT_EQ(ws->forms[1], nullptr);
    EXPECT_EQ(ws->nforms, 2);
    blank_rc(ws, 1, 2);
    blank_rc(ws, 2, 2);
    EXPECT_EQ(ws->nforms, 0);
    EXPECT_EQ(ws->forms, nullptr);
    EXPECT_EQ(ws->nformuses, 0u);
    expectok(ws);
}

TEST_F(TablesTest, FreeFormulaSlotZeroIsNeverReused) {
    wsrec *ws = sheet();
    u16 a, b, c, d;
    ASSERT_TRUE(ssformalloc(ws, codeA, 6, &a, 0));
    ASSERT_TRUE(ssformalloc(ws, codeB, 6, &b, 0));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    // This was the only use of codeA, so slot 0 turns null while codeB keeps the table alive.
    ssformfree(ws, a);
    ASSERT_TRUE(ssformalloc(ws, codeC, 6, &c, 4));
    EXPECT_EQ(c, 2);  // slot 0 stays free
    EXPECT_EQ(ws->forms[2]->pflags, 4);
    ssformfree(ws, c);
    ASSERT_TRUE(ssformalloc(ws, codeA, 6, &d, 0));
    EXPECT_EQ(d, 2);  // a free slot other than 0 is taken

    // Freeing a null slot (or one past the table) holds no use.
    u32 uses = ws->nformuses;
    // Slot 0 has been null since a was released, and 500 lies beyond the table. Both calls must
    // leave the count at the two uses held by b and d.
    ssformfree(ws, 0);
    ssformfree(ws, 500);
    EXPECT_EQ(ws->nformuses, uses);
    ssformfree(ws, b);
    ssformfree(ws, d);
    EXPECT_EQ(ws->nforms, 0);
    expectok(ws);
}

TEST_F(TablesTest, FullFormulaAndNameTablesRefuseAnotherSlot) {
    wsrec *ws = sheet();
    // This code matches none of the arrays above. If it equalled codeA, the request below would
    // share the record and never need a new slot.
    static const u8 other[] = {24, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    formrec *dummy = static_cast<formrec *>(erralloc(sizeof(formrec) + sizeof other));
    dummy->len = sizeof other;
    memcpy(dummy->code(), other, sizeof other);
    ASSERT_TRUE(lbrealloc(&ws->forms, 0, MAXFORMS * sizeof(formrec *)));
    // One record stands in every slot, which fills the table without MAXFORMS allocations. It must
    // therefore be freed just once, after the table, and not slot by slot.
    for (u32 i = 0; i < MAXFORMS; i++) ws->forms[i] = dummy;
    ws->nforms = MAXFORMS;
    u16 idx = 7;
    u32 before = errcount;
    EXPECT_FALSE(ssformalloc(ws, codeA, 6, &idx, 0));
    EXPECT_EQ(errcount, before + 1);
    EXPECT_EQ(lerror, ERR_FORMFULL);
    EXPECT_EQ(ws->nforms, MAXFORMS);
    vxfree(ws->forms);
    // Clearing the pointer and the count together keeps the sheet from walking slots that point at
    // the freed record.
    ws->forms = nullptr;
    ws->nforms = 0;
    vxfree(dummy);

    // The name table likewise.
    reset_errors();
    namerec *nr = static_cast<namerec *>(erralloc(namerecsize(1, 1)));
    // codelen1 is one more than the number of code bytes: the code here is the single byte 255,
    // giving 2. The name follows the code as a length byte and its characters, so "\x01Q" is the
    // one-letter name Q.
    nr->codelen1 = 2;
    nr->code()[0] = 255;
    memcpy(nr->code() + 1, "\x01Q", 2);
    ASSERT_TRUE(lbrealloc(&ws->names, 0, MAXNAMES * sizeof(namerec *)));
    for (u32 i = 0; i < MAXNAMES; i++) ws->names[i] = nr;
    ws->nnames = MAXNAMES;
    // Total differs from the Q held in every slot, so this can't pass as a redefinition and has to
    // ask for a new slot.
    EXPECT_FALSE(ssaddname(L("Total"), L("A1")));
    EXPECT_EQ(lerror, ERR_NAMEFULL);
    vxfree(ws->names);
    ws->names = nullptr;
    ws->nnames = 0;
    vxfree(nr);
}

TEST_F(TablesTest, StylesAreSharedAndSlotsReused) {
    wsrec *ws = sheet();
    stylerec p = ws->styles[0];
    L upper("HELVETICA");
    p.fontname = upper.b;  // differs from style 0 only in case
    // The use count takes no part in matching: with 99 here the prototype still finds slot 0.
    p.uses = 99;
    u16 i;
    ASSERT_TRUE(ssstylealloc(ws, &p, &i));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(ws->nstyles, 1);
    // Gives back the use that the match just added to style 0.
    ssstylefree(ws, 0);

    // A custom format differing in case is another style; each new record
    // starts at no uses whatever the prototype holds.
    L f1("0.00"), f2("0.00E+00"), f3("0.00e+00");
    p.fmttext = f2.b;
    u16 a, b, c;
    ASSERT_TRUE(ssstylealloc(ws, &p, &a));
    p.fmttext = f3.b;
    ASSERT_TRUE(ssstylealloc(ws, &p, &b));
    p.fmttext = f2.b;
    ASSERT_TRUE(ssstylealloc(ws, &p, &c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(ws->styles[1].uses, 2);
    EXPECT_EQ(ws->styles[2].uses, 1);
    EXPECT_EQ(ws->ncustfmts, 2);  // each text once
    EXPECT_NE(ws->styles[1].fmttext, f2.b);  // own copy

    // At 0 uses the custom format goes; the slot is reused, the last free
    // one found winning, never slot 0.
    ssstylefree(ws, 1);
    // Slot 1 was handed out twice, as a and c, so it takes two releases to reach 0 uses.
    ssstylefree(ws, 1);
    ssstylefree(ws, 2);
    EXPECT_EQ(ws->styles[1].fmttext, nullptr);
    p.fmttext = f1.b;
    p.points = 30;
    u16 d;
    ASSERT_TRUE(ssstylealloc(ws, &p, &d));
    EXPECT_EQ(d, 2);
    EXPECT_EQ(ws->nstyles, 3);
    EXPECT_EQ(ws->styles[2].points, 30);
    // The count was 2 before the releases and the new text makes it 3, so freeing a style's format
    // doesn't lower it.
    EXPECT_EQ(ws->ncustfmts, 3);
    ssstylefree(ws, d);
}

TEST_F(TablesTest, FullStyleTableRefusesWith1099) {
    wsrec *ws = sheet();
    for (u32 i = 0; i < ws->nstyles; i++) if_free(&ws->styles[i].fontname);
    // The old size is a single stylerec because the sheet starts with only style 0.
    ASSERT_TRUE(lbrealloc(&ws->styles, sizeof(stylerec), MAXSTYLES * sizeof(stylerec)));
    // A slot with 0 uses counts as free and would be handed out, so each one needs a use for the
    // table to be full.
    for (u32 i = 0; i < MAXSTYLES; i++) ws->styles[i].uses = 1;
    ws->nstyles = MAXSTYLES;
    stylerec p{};
    p.points = 77;
    u16 i;
    EXPECT_FALSE(ssstylealloc(ws, &p, &i));
    EXPECT_EQ(lerror, ERR_STYLEFULL);
    EXPECT_EQ(S(scerrstr), S(getmess(1099)));
    EXPECT_EQ(ws->nstyles, MAXSTYLES);
    for (u32 k = 0; k < MAXSTYLES; k++) ws->styles[k].uses = 0;
    ws->styles[0].uses = 0;
}

TEST_F(TablesTest, NamesTakeTheLowestFreeSlotAndKeepTheirSlot) {
    wsrec *ws = sheet();
    ASSERT_TRUE(ssaddname(L("First"), L("A1")));
    ASSERT_TRUE(ssaddname(L("Second"), L("B2..C3")));
    ASSERT_TRUE(ssaddname(L("Third"), L("$D$4")));
    EXPECT_EQ(ws->nnames, 3);
    // if_free also nulls the pointer, which opens holes at slots 0 and 1 while nnames stays 3. The
    // next new name must take 0, the lower one.
    if_free(&ws->names[0]);
    if_free(&ws->names[1]);
    ASSERT_TRUE(ssaddname(L("Fourth"), L("E5")));
    EXPECT_EQ(S(ws->names[0]->name()), "Fourth");
    EXPECT_EQ(ws->names[1], nullptr);
    // The match ignores case, so slot 2 is kept, but the record takes the new spelling and the new
    // block.
    ASSERT_TRUE(ssaddname(L("third"), L("F6..G7")));  // redefined in place
    EXPECT_EQ(ws->nnames, 3);
    EXPECT_EQ(S(ws->names[2]->name()), "third");
    EXPECT_EQ(find_name(L("THIRD"), ws), 2);
    // Rows and columns in cvtref count from 0: F6..G7 starts at row 6, stored as 5, and ends at
    // column G, stored as 6.
    EXPECT_EQ(cvtref.b.r1, 5);
    EXPECT_EQ(cvtref.b.c2, 6);
    EXPECT_EQ(find_name(L("Second"), ws), -1);
    EXPECT_TRUE(ws->ordstale);

    // The stored code: block, all absolute.
    const u8 *code = ws->names[2]->code();
    // The code runs from index 0 to the 255 at index 10, which is 11 bytes, and codelen1 is one
    // more. The 15 in code[1] has its four low bits set although F6..G7 was typed without a dollar
    // sign.
    EXPECT_EQ(ws->names[2]->codelen1, 12);
    EXPECT_EQ(code[0], 8);
    EXPECT_EQ(code[1], 15);
    EXPECT_EQ(code[10], 255);
}

TEST_F(TablesTest, NamesThatCouldNeverBeFoundAreRefused) {
    wsrec *ws = sheet();
    // Anything that reads as a cell in either notation is refused, in upper or lower case.
    // AVLH32768 is the far corner: AVLH is column 32768, and the row limit is the same.
    const char *bad[] = {"", "A1", "a1", "AVLH32768", "R1C1", "r2c3", "IV100", "$Total", "Sales:Total",
                         "x..y", "two words", "1st", "(x)"};
    for (const char *n : bad) {
        u32 before = errcount;
        EXPECT_FALSE(ssaddname(L(n), L("A1"))) << n;
        EXPECT_EQ(errcount, before + 1) << n;
        EXPECT_EQ(lerror, ERR_BADNAME) << n;
        // Clears lerror so that the next name can't pass on the error left by this one.
        reset_errors();
    }
    // Several of these sit just outside the reference syntax: A0 has no valid row, AVLI1 is one
    // column too far, A32769 one row too far, and RC and R1C lack numbers.
    const char *good[] = {"Total", "A0", "AVLI1", "A32769", "RC", "Tax_2024", "net.sum", "R1C", "Q#1"};
    for (const char *n : good) EXPECT_TRUE(ssaddname(L(n), L("A1"))) << n;
    // Equality also shows that none of the refused names above took a slot.
    EXPECT_EQ(ws->nnames, sizeof good / sizeof *good);
    // Each is found again by the reference reader.
    for (const char *n : good) {
        blk b;
        wsrec *on;
        getting_token = 1;
        EXPECT_TRUE(cvttorc(&b, &on, n)) << n;
        getting_token = 0;
    }
}

TEST_F(TablesTest, ANameThatIsNoReferenceIsASyntaxError) {
    sheet();
    // The name itself is acceptable; the text fails because A1+2 is an expression and not a plain
    // reference.
    EXPECT_FALSE(ssaddname(L("Sum"), L("A1+2")));
    EXPECT_EQ(lerror, 4);  // recorded as a syntax error
    EXPECT_EQ(p_err, 4);
    EXPECT_EQ(www->nnames, 0);
}

TEST_F(TablesTest, RecalculationBookkeeping) {
    wsrec *ws = sheet();
    cellrec c{};
    // Each row gives the cell and sheet state before the call, then the three values wanted after
    // it. recalcfrom starts at 10 and can only move down: position 3 lowers it to 3, while
    // position 12 leaves it at 10. Where the order is or becomes stale, neither calcpend nor
    // recalcfrom changes.
    struct { u8 flags; u16 formula; u16 stale; u32 fields; u16 wantstale, wantpend, wantfrom; } table[] = {
        {0, 0, 0, 0, 1, 0, 10},                 // empty
        {CK_ATTR, 3, 0, 0, 1, 0, 10},           // attributes only
        {CK_NUMBER | CF_CLEARED, 3, 0, 0, 1, 0, 10},
        {CK_NUMBER | CF_FORMULA, 3, 0, 0, 1, 0, 10},
        {CK_NUMBER, 3, 0, 0, 0, 1, 3},          // valid order, position 3
        {CK_NUMBER, 12, 0, 0, 0, 1, 10},        // position above recalcfrom
        {CK_STEXT, NO_ORDER, 0, 0, 0, 0, 10},   // no position
        {CK_STEXT, NO_ORDER, 0, 2, 0, 1, 10},   // field formulas
        {CK_ERROR, 3, 1, 0, 1, 0, 10},          // stale order
    };
    for (auto &t : table) {
        // sscheckform changes these sheet fields, so they are set afresh for each row; otherwise
        // one row's result would feed the next.
        ws->ordstale = t.stale;
        ws->calcpend = 0;
        ws->recalcfrom = 10;
        ws->nfldforms = t.fields;
        c.flags = t.flags;
        c.formula = t.formula;
        sscheckform(ws, &c);
        // The cast makes a failure print the flags as a number, since a u8 would be streamed as a
        // character.
        EXPECT_EQ(ws->ordstale, t.wantstale) << int(t.flags);
        EXPECT_EQ(ws->calcpend, t.wantpend) << int(t.flags);
        EXPECT_EQ(ws->recalcfrom, t.wantfrom) << int(t.flags);
    }
    ws->ordstale = 0;
    // A null cell is handled like the empty one in the first row: the order becomes stale.
    sscheckform(ws, nullptr);
    EXPECT_EQ(ws->ordstale, 1);
    ws->nfldforms = 0;
}
