// Database queries: patterns, conditions, field pairing, record selection,
// the database statistics functions and the marking of matching records.
#include <cmath>
#include <string>

#include "engine/database.h"
#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "formula_util.h"

namespace {

[[gnu::used]] void (*const keep_functions)(evalfndef *) = register_builtin_functions;

struct Val {
    u16 type = VT_NUMBER;
    double num = 0;
    u16 err = 0;
};

// A database A1..B6 (fields Name and Qty) of five records:
//   apple 1, Avocado 2, banana 4, the number 7 with 8, cherry 16.
class Database : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        database_reset();
        ASSERT_TRUE(text(ws, 0, 0, "Name"));
        ASSERT_TRUE(text(ws, 0, 1, "Qty"));
        const char *names[] = {"apple", "Avocado", "banana", nullptr, "cherry"};
        const double qty[] = {1, 2, 4, 8, 16};
        for (s16 i = 0; i < 5; i++) {
            if (names[i]) ASSERT_TRUE(text(ws, s16(i + 1), 0, names[i]));
            else ASSERT_TRUE(num(ws, s16(i + 1), 0, 7));
            ASSERT_TRUE(num(ws, s16(i + 1), 1, qty[i]));
        }
    }
    void TearDown() override {
        EXPECT_EQ(dbnest, 0);
        valstack_reset();
        database_reset();
        FormulaTest::TearDown();
    }
    // Formula text evaluated in a free cell, far from the blocks.
    Val eval(const char *f) {
        www = ws;
        rrr = 40;
        ccc = 20;
        std::string why;
        const valrec *r = evalformula(f, &why);
        EXPECT_NE(r, nullptr) << f << ": " << why;
        Val v;
        if (!r) return v;
        v.type = r->type;
        if (r->type == VT_NUMBER) v.num = r->v.num;
        else if (r->type == VT_ERROR) v.err = r->v.err;
        return v;
    }
    void expectnum(const char *f, double want) {
        Val v = eval(f);
        ASSERT_EQ(v.type, VT_NUMBER) << f << " error " << v.err;
        if (want == 0) EXPECT_EQ(v.num, 0.0) << f;
        else EXPECT_NEAR(v.num, want, std::fabs(want) * 1e-12) << f;
    }
    void expecterr(const char *f, u16 code) {
        Val v = eval(f);
        ASSERT_EQ(v.type, VT_ERROR) << f << " value " << v.num;
        EXPECT_EQ(v.err, code) << f;
    }
    // Entry over a cell that may hold something: emptied first.
    bool T(s16 r, s16 c, const char *t) {
        blank_rc(ws, r, c);
        return text(ws, r, c, t);
    }
    bool N(s16 r, s16 c, double v) {
        blank_rc(ws, r, c);
        return num(ws, r, c, v);
    }
    bool F(s16 r, s16 c, const char *f) {
        blank_rc(ws, r, c);
        return put(r, c, f);
    }
    bool marked(s16 r, s16 c) {
        getcell(ws, r, c);
        return apitem && (apitem->marks & CM_MARKED);
    }
};

}  // namespace

TEST(DatabasePattern, MatchesAsTheRulesSay) {
    struct {
        const char *pat, *text;
        bool match;
    } cases[] = {
        {"ab?d", "abcd", true}, {"ab?d", "ABxD", true}, {"ab?d", "abcde", false}, {"ab?d", "abc", false},
        {"a*z", "abc", true},   // nothing after the star is looked at
        {"a*", "a", true},      {"a*", "ba", false}, {"*", "", true},  {"", "", true},
        {"", "a", false},       {"?", "", false},    {"abc", "ab", false}, {"APPLE", "apple", true},
    };
    for (auto &c : cases) {
        L p(c.pat), t(c.text);
        EXPECT_EQ(patmatch(p.b, t.b), c.match) << c.pat << " / " << c.text;
    }
}

TEST_F(Database, EachStatisticOverTheRecordsNotBeginningWithA) {
    // "~a*": texts that do not begin with a or A; the number 7 fails, since
    // it is compared as a value. Left: banana 4 and cherry 16. The
    // criteria header differs from the field name in case only.
    ASSERT_TRUE(T(0, 3, "name"));
    ASSERT_TRUE(T(1, 3, "~a*"));
    expectnum("DAVERAGE(A1..B6,1,D1..D2)", 10);
    expectnum("DCOUNT(A1..B6,1,D1..D2)", 2);
    expectnum("DMAX(A1..B6,1,D1..D2)", 16);
    expectnum("DMIN(A1..B6,1,D1..D2)", 4);
    expectnum("DSTDEVP(A1..B6,1,D1..D2)", 6);
    expectnum("DSTDEV(A1..B6,1,D1..D2)", std::sqrt(72.0));
    expectnum("DSUM(A1..B6,1,D1..D2)", 20);
    expectnum("DSUMSQ(A1..B6,1,D1..D2)", 272);
    expectnum("DVARP(A1..B6,1,D1..D2)", 36);
    expectnum("DVAR(A1..B6,1,D1..D2)", 72);
    // The field of offset 0 holds texts: they count as 0 and are counted.
    expectnum("DCOUNT(A1..B6,0,D1..D2)", 2);
    expectnum("DSUM(A1..B6,0,D1..D2)", 0);
    // Without the tilde: apple and Avocado.
    ASSERT_TRUE(T(1, 3, "a*"));
    expectnum("DSUM(A1..B6,1,D1..D2)", 3);
    // A number condition is compared as a value.
    ASSERT_TRUE(N(1, 3, 7));
    expectnum("DSUM(A1..B6,1,D1..D2)", 8);
}

TEST_F(Database, BlankRowsAndAlternatives) {
    ASSERT_TRUE(T(0, 3, "Name"));
    // Only criteria row entirely blank (even a format-only cell): nothing.
    cellrec attr = proto(0x0012);
    attr.flags = CK_ATTR;
    ASSERT_TRUE(enter_item(ws, 1, 3, nullptr, &attr, EK_NUMBER, 0));
    getcell(ws, 1, 3);
    apitem->flags = CK_ATTR;
    expectnum("DCOUNT(A1..B6,1,D1..D2)", 0);
    expecterr("DAVERAGE(A1..B6,1,D1..D2)", 8);
    // Two rows: either one; apple satisfies both and is counted once.
    ASSERT_TRUE(T(1, 3, "a*"));
    ASSERT_TRUE(T(2, 3, "?pple"));
    expectnum("DCOUNT(A1..B6,1,D1..D3)", 2);
    expectnum("DSUM(A1..B6,1,D1..D3)", 3);
    ASSERT_TRUE(T(2, 3, "banana"));
    expectnum("DSUM(A1..B6,1,D1..D3)", 7);
    // Both fields in one row must hold: a* and Qty 2.
    ASSERT_TRUE(T(0, 4, "QTY"));
    ASSERT_TRUE(N(1, 4, 2));
    expectnum("DSUM(A1..B6,1,D1..E2)", 2);
    // A criteria column whose header names no field takes no part.
    ASSERT_TRUE(T(0, 4, "Price"));
    expectnum("DSUM(A1..B6,1,D1..E2)", 3);
    // A criteria block reaching past the sheet's last row is clipped.
    expectnum("DSUM(A1..B32767,1,D1..D32767)", 7);
}

TEST_F(Database, CriteriaFormulasMoveDownWithTheRecords) {
    // Written next to the first record (row 2) though the criteria block
    // lies lower: B2 stands for each record's quantity in turn.
    ASSERT_TRUE(T(9, 7, "Qty"));
    ASSERT_TRUE(F(10, 7, "B2>3"));
    expectnum("DSUM(A1..B6,1,H10..H11)", 4 + 8 + 16);
    expectnum("DCOUNT(A1..B6,1,H10..H11)", 3);
    // A formula result that is not a non-zero number fails.
    ASSERT_TRUE(F(10, 7, "A2"));  // texts and a number 7
    expectnum("DSUM(A1..B6,1,H10..H11)", 8);
}

TEST_F(Database, AQueryInsideAQueryIsRefused) {
    ASSERT_TRUE(T(0, 3, "Name"));
    ASSERT_TRUE(T(1, 3, "a*"));
    // The condition holds exactly when its own database function is refused.
    ASSERT_TRUE(T(9, 7, "Qty"));
    ASSERT_TRUE(F(10, 7, "ERRORCODE(DSUM(A1..B6,1,D1..D2))=11"));
    expectnum("DCOUNT(A1..B6,1,H10..H11)", 5);
    // Outside a query the inner function is an ordinary one.
    expectnum("ERRORCODE(DSUM(A1..B6,1,D1..D2))", 0);
    expectnum("DSUM(A1..B6,1,D1..D2)", 3);
    // A refused inner function leaves the outer accumulator alone.
    ASSERT_TRUE(F(10, 7, "DSUM(A1..B6,1,D1..D2)+1"));
    expectnum("DSUM(A1..B6,1,H10..H11)", 0);  // error 11 + 1 is no truth
    ASSERT_TRUE(F(10, 7, "ISERR(DCOUNT(A1..B6,1,D1..D2))"));
    expectnum("DAVERAGE(A1..B6,1,H10..H11)", 31.0 / 5);
}

TEST_F(Database, ArgumentErrors) {
    ASSERT_TRUE(T(0, 3, "Name"));
    ASSERT_TRUE(T(1, 3, "a*"));
    expecterr("DSUM(A1..B6,1,5)", 23);
    expecterr("DSUM(A1..B6,1,\"D1..D2\")", 23);
    expecterr("DSUM(5,1,D1..D2)", 23);
    expecterr("DSUM(\"x\",1,D1..D2)", 23);
    expecterr("DSUM(A1..B6,-1,D1..D2)", 12);
    expecterr("DSUM(A1..B6,2,D1..D2)", 12);
    expecterr("DSUM(A1..B6,1/0,D1..D2)", 9);
    expecterr("DSUM(A1..B6,NA(),5)", 23);  // the criteria argument first
    expectnum("DSUM(A1..B6,1.9,D1..D2)", 3);  // the offset is truncated
    expectnum("DSUM(A1..B6,\"x\",D1..D2)", 0);  // a text offset counts as 0
    // A block without a sheet.
    expecterr("DSUM(FRACBLOCK(A1..B6,0,0,0,0),1,D1..D2)", 13);
    expecterr("DSUM(A1..B6,1,FRACBLOCK(D1..D2,0,0,0,0))", 13);
    // An error in the field of a matching record is the result.
    ASSERT_TRUE(F(1, 1, "1/0"));
    getcell(ws, 1, 1);
    apitem->flags = u8((apitem->flags & ~CK_MASK) | CK_ERROR);
    apitem->v.err = 9;
    expecterr("DSUM(A1..B6,1,D1..D2)", 5);
    expectnum("DCOUNT(A1..B6,1,D1..D2)", 2);
    // Texts handed to the function give their pool space back.
    expecterr("DSUM(\"abc\",\"def\",D1..D2)", 23);
    EXPECT_EQ(strlevel, 0u);
}

TEST_F(Database, ThreeEqualRecordsHaveNoSpread) {
    ASSERT_TRUE(T(0, 9, "v"));
    for (s16 r = 1; r <= 3; r++) ASSERT_TRUE(N(r, 9, 0.1));
    ASSERT_TRUE(T(0, 10, "V"));
    ASSERT_TRUE(N(1, 10, 0.1));
    for (const char *f : {"DSTDEV(J1..J4,0,K1..K2)", "DSTDEVP(J1..J4,0,K1..K2)", "DVAR(J1..J4,0,K1..K2)",
                          "DVARP(J1..J4,0,K1..K2)"}) {
        Val v = eval(f);
        ASSERT_EQ(v.type, VT_NUMBER) << f << " error " << v.err;
        EXPECT_EQ(v.num, 0.0) << f;
    }
    expectnum("DCOUNT(J1..J4,0,K1..K2)", 3);
}

TEST_F(Database, MarkingTheMatchingRecords) {
    ASSERT_TRUE(T(0, 3, "Name"));
    ASSERT_TRUE(T(1, 3, "?pple"));
    ASSERT_TRUE(T(2, 3, "b*"));
    ASSERT_TRUE(N(4, 2, 99));  // a cell beside the database
    blank_rc(ws, 3, 1);              // banana's quantity gone
    ws->dbblk = blk{0, 5, 0, 1};
    ws->critblk = blk{0, 2, 3, 3};
    www = ws;
    ASSERT_EQ(ssdatabase(nullptr, DB_MARK), 0);
    for (s16 r = 0; r <= 5; r++) {
        bool want = r == 1 || r == 3;
        EXPECT_EQ(marked(r, 0), want) << "row " << r;
        EXPECT_EQ(marked(r, 1), want) << "row " << r;  // also banana's emptied cell
    }
    EXPECT_FALSE(marked(4, 2));
    EXPECT_EQ(dbnest, 0);

    // Without ranges, or inside a query, nothing happens.
    ws->critblk = blk{BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
    EXPECT_EQ(ssdatabase(nullptr, DB_MARK), EV_NOTREF);
    ws->critblk = blk{0, 2, 3, 3};
    dbnest = 1;
    EXPECT_EQ(ssdatabase(nullptr, DB_MARK), EV_NESTED);
    dbnest = 0;
}

TEST_F(Database, PairingTheExtractHeader) {
    ws->dbblk = blk{0, 5, 0, 1};
    www = ws;
    // Extract header: Qty, an empty cell, a name no field has, name.
    ASSERT_TRUE(T(20, 0, "Qty"));
    ASSERT_TRUE(T(20, 2, "Price"));
    ASSERT_TRUE(T(20, 3, "NAME"));
    extrblk = blk{20, 32767, 0, 3};
    ASSERT_EQ(ssdatabase(nullptr, DB_PAIR), 0);
    ASSERT_EQ(nfldpairs, 2u);
    EXPECT_EQ(fldpairs[0].crit, 0);
    EXPECT_EQ(fldpairs[0].db, 1);
    EXPECT_EQ(fldpairs[1].crit, 3);
    EXPECT_EQ(fldpairs[1].db, 0);
    // Nothing marked by pairing.
    EXPECT_FALSE(marked(1, 0));
}

TEST_F(Database, ThePairTableDoublesUpTo4096) {
    ws->dbblk = blk{0, 5, 0, 1};
    www = ws;
    const s16 n = 5000;
    for (s16 c = 0; c < n; c++) ASSERT_TRUE(T(30, c, "qty"));
    extrblk = blk{30, 31, 0, s16(n - 1)};
    ASSERT_EQ(ssdatabase(nullptr, DB_PAIR), 0);
    EXPECT_EQ(nfldpairs, 4096u);
    EXPECT_EQ(fldpairsize, 4096u);
    EXPECT_EQ(fldpairs[4095].crit, 4095);
    // A later, smaller query resets the count.
    extrblk = blk{30, 31, 0, 2};
    ASSERT_EQ(ssdatabase(nullptr, DB_PAIR), 0);
    EXPECT_EQ(nfldpairs, 3u);
}
