// The database command and what-if tables through compiled command lines.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "analysis_util.h"
#include "engine/database.h"
#include "engine/recalc.h"
#include "engine/whatif.h"
#include "support/resets.h"

namespace {

using Query = AnalysisTest;
using WhatIf = AnalysisTest;

// Database A1..B6: Name, Qty; criteria D1..D2: Qty > 2 as formula text.
class QueryDb : public AnalysisTest {
protected:
    void SetUp() override {
        AnalysisTest::SetUp();
        text(ws, 0, 0, "Name");
        text(ws, 0, 1, "Qty");
        const char *names[] = {"apple", "berry", "apricot", "cherry", "avocado"};
        double qty[] = {1, 5, 3, 2, 7};
        for (s16 i = 0; i < 5; i++) {
            text(ws, s16(i + 1), 0, names[i]);
            num(ws, s16(i + 1), 1, qty[i]);
        }
        text(ws, 0, 3, "Name");
        text(ws, 1, 3, "a*");
        select(b(0, 0, 5, 1));
        EXPECT_EQ(cmd("data database"), 0);
        select(b(0, 3, 1, 3));
        EXPECT_EQ(cmd("data criteria"), 0);
    }
};

TEST_F(QueryDb, FindMarksTheRecords) {
    // A stale mark on a record that does not match.
    getcell(ws, 2, 0);
    apitem->marks |= CM_MARKED;
    reset_sheetwin_state();
    EXPECT_EQ(cmd("data find"), 0);
    // Without a sheet window the marks stay for the caller.
    for (s16 r = 1; r <= 5; r++) {
        getcell(ws, r, 0);
        bool want = r == 1 || r == 3 || r == 5;
        EXPECT_EQ((aitem.marks & CM_MARKED) != 0, want) << r;
    }
    EXPECT_EQ(ws->modified, 1);
}

TEST_F(QueryDb, ExtractAndALongerEarlierExtract) {
    text(ws, 10, 0, "Qty");
    text(ws, 10, 1, "Name");
    select(b(10, 0, 10, 1));  // one row: extended down
    // An earlier, longer extract's rows.
    for (s16 r = 11; r <= 16; r++) num(ws, r, 0, 99);
    EXPECT_EQ(cmd("data extract"), 0);
    EXPECT_EQ(at(11, 0), 1);
    EXPECT_EQ(shown(11, 1), "apple");
    EXPECT_EQ(at(12, 0), 3);
    EXPECT_EQ(shown(13, 1), "avocado");
    for (s16 r = 14; r <= 16; r++) EXPECT_TRUE(empty(r, 0)) << r;
    EXPECT_EQ(extrblk.r2, 13);
    for (s16 r = 1; r <= 5; r++) {
        getcell(ws, r, 0);
        EXPECT_FALSE(aitem.marks & CM_MARKED);
    }
    expectok(ws);
    // A range of two rows keeps one record.
    select(b(10, 0, 11, 1));
    EXPECT_EQ(cmd("data extract"), 0);
    EXPECT_EQ(at(11, 0), 1);
    EXPECT_EQ(extrblk.r2, 11);
    expectok(ws);
}

TEST_F(QueryDb, DeleteMovesRecordsUp) {
    EXPECT_EQ(cmd("data delete"), 0);
    EXPECT_EQ(shown(1, 0), "berry");
    EXPECT_EQ(at(1, 1), 5);
    EXPECT_EQ(shown(2, 0), "cherry");
    for (s16 r = 3; r <= 5; r++) EXPECT_TRUE(empty(r, 0) && empty(r, 1)) << r;
    EXPECT_EQ(shown(0, 0), "Name");
    EXPECT_TRUE(ws->ordstale);
    expectok(ws);
    // Every record.
    blank_rc(ws, 1, 3);
    text(ws, 1, 3, "*");
    EXPECT_EQ(cmd("data delete"), 0);
    for (s16 r = 1; r <= 5; r++) EXPECT_TRUE(empty(r, 0) && empty(r, 1)) << r;
    EXPECT_EQ(shown(0, 1), "Qty");
    expectok(ws);
}

TEST_F(Query, Errors) {
    text(ws, 0, 0, "Name");
    select(b(0, 0, 0, 0));
    cmd("data database");
    EXPECT_EQ(cmd("data find"), 1006);  // header only
    text(ws, 1, 0, "x");
    select(b(0, 0, 1, 0));
    cmd("data database");
    select(b(0, 3, 0, 3));
    cmd("data criteria");
    EXPECT_EQ(cmd("data extract"), 1007);  // extract range taken, then no criteria rows
    EXPECT_EQ(cmd("data find"), 1007);
    select(b(0, 0, 3, 4200));
    blk before = ws->dbblk;
    EXPECT_EQ(cmd("data database"), 1282);
    EXPECT_EQ(ws->dbblk.c2, before.c2);
    reset_errors();
    run({19, 9});
    EXPECT_EQ(lerror, 12);
}

// One input in B1: formulas in B3, C3; values in A4..A7. Two inputs B1, B2:
// formula in E10, values of B2 in F10..H10, of B1 in E11..E14.
TEST_F(WhatIf, TablesMatchThePeer) {
    const peermat &one = peertable(true).at("whatif1"), &two = peertable(true).at("whatif2");
    const double vals[] = {0.5, 1, 2, 3.25};
    // The input cells: a formula with a style, a long text.
    ASSERT_TRUE(put(0, 1, "A20+1"));
    getcell(ws, 0, 1);
    ssstyleinc(ws, apitem->style);  // stays referenced through the fill
    ASSERT_TRUE(text(ws, 1, 1, "a long input text"));
    ASSERT_TRUE(put(2, 1, "B1*B1+1"));
    ASSERT_TRUE(put(2, 2, "1/(B1+0.5)"));
    for (s16 i = 0; i < 4; i++) num(ws, s16(3 + i), 0, vals[i]);
    ASSERT_TRUE(put(9, 4, "B1*10+B2*B2"));
    for (s16 j = 0; j < 3; j++) num(ws, 9, s16(5 + j), j + 1);
    for (s16 i = 0; i < 4; i++) num(ws, s16(10 + i), 4, vals[i]);
    ssrecalc(ws, nullptr);
    cellrec b1, b2;
    getcell(ws, 0, 1);
    b1 = *apitem;
    getcell(ws, 1, 1);
    b2 = *apitem;

    select(b(2, 0, 6, 2));
    EXPECT_EQ(cmd("table range"), 0);
    select(b(0, 1, 0, 1));
    EXPECT_EQ(cmd("table input1"), 0);
    u64 n = table_recalcs;
    EXPECT_EQ(cmd("table"), 0);
    EXPECT_EQ(table_recalcs - n, 4u);  // once per row
    for (s16 i = 0; i < 4; i++)
        for (s16 j = 0; j < 2; j++)
            EXPECT_NEAR(at(s16(3 + i), s16(1 + j)), one.at(i, j), 1e-9 * std::fabs(one.at(i, j)) + 1e-12);
    getcell(ws, 0, 1);
    EXPECT_EQ(std::memcmp(apitem, &b1, sizeof b1), 0);

    select(b(9, 4, 13, 7));
    cmd("table range");
    select(b(0, 1, 0, 1));
    cmd("table input1");
    select(b(1, 1, 1, 1));
    cmd("table input2");
    n = table_recalcs;
    EXPECT_EQ(cmd("table"), 0);
    EXPECT_EQ(table_recalcs - n, 12u);  // once per cell
    for (s16 i = 0; i < 4; i++)
        for (s16 j = 0; j < 3; j++) EXPECT_NEAR(at(s16(10 + i), s16(5 + j)), two.at(i, j), 1e-9);
    getcell(ws, 0, 1);
    EXPECT_EQ(std::memcmp(apitem, &b1, sizeof b1), 0);
    getcell(ws, 1, 1);
    EXPECT_EQ(std::memcmp(apitem, &b2, sizeof b2), 0);
    EXPECT_EQ(shown(1, 1), "a long input text");
    getcell(ws, 0, 1);
    ssstylefree(ws, apitem->style);
    expectok(ws);
}

TEST_F(WhatIf, EmptyInputAndErrors) {
    ASSERT_TRUE(put(0, 1, "C1*2"));
    for (s16 i = 0; i < 3; i++) num(ws, s16(1 + i), 0, i + 1);
    select(b(0, 0, 3, 1));
    cmd("table range");
    select(b(0, 2, 0, 2));
    cmd("table input1");
    EXPECT_EQ(cmd("table"), 0);
    EXPECT_EQ(at(3, 1), 6);
    EXPECT_TRUE(empty(0, 2));  // the empty input stays empty
    EXPECT_EQ(at(0, 1), 0);
    // Setting input 1 clears input 2.
    select(b(5, 5, 5, 5));
    cmd("table input2");
    select(b(0, 2, 0, 2));
    cmd("table input1");
    EXPECT_EQ(ws->in2blk.r1, BLK_NONE);
    // One row.
    select(b(0, 0, 0, 1));
    cmd("table range");
    std::string before = dump();
    EXPECT_EQ(cmd("table"), 1031);
    EXPECT_EQ(dump(), before);
    ws->in1blk.r1 = BLK_NONE;
    select(b(0, 0, 3, 1));
    cmd("table range");
    EXPECT_EQ(cmd("table"), 1032);
    // A whole-column table passes the cell budget.
    select(b(0, 0, LASTRC, 200));
    cmd("table range");
    select(b(0, 2, 0, 2));
    cmd("table input1");
    if (u64(32768) * 201 * 32 > cellbudget()) {
        before = dump();
        EXPECT_EQ(cmd("table"), 21);
        EXPECT_EQ(dump(), before);
    }
    reset_errors();
    run({18, 7});
    EXPECT_EQ(lerror, 12);
}

}  // namespace
