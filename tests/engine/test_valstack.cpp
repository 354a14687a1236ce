// The value stack: pops, pushes, the string pool, cell fetches, compares
// and the growth of the stack.
#include <cmath>
#include <limits>

#include "engine/cells.h"
#include "eval_util.h"
#include "lib/dates.h"

namespace {

// The tests place operands straight into stack entries from e upwards, call one pop, fetch or
// compare, and then check three things: the return value, the globals it fills (curval, curlong,
// curshort, curpstr or the date fields) and what is left in the deepest entry. String operands
// keep their text in a shared pool, so many cases also check that strlevel is back at 0. SetUp has
// to reserve the entries before a test writes through e. The last test works on the stack's own
// size instead of on e.
class ValStackTest : public EvalTest {
protected:
    valrec *e = nullptr;
    void SetUp() override {
        EvalTest::SetUp();
        // Entries are written by plain pointer, with no growth on the way, so the room must exist
        // before e is taken from scstack.
        ASSERT_TRUE(sccheckstack(65));
        e = scstack + 1;
    }
    void nums(std::initializer_list<double> v) {
        valrec *p = e;
        for (double x : v) pushdouble(p++, x);
    }
};

TEST_F(ValStackTest, PopnumTakesTheDeepestError) {
    // Errors sit in the first and third entry; 9 wins because its entry is deeper, although 12 is
    // nearer the top.
    set_perr(e, 9);
    pushdouble(e + 1, 4);
    set_perr(e + 2, 12);
    EXPECT_EQ(popnum(e, 3), 0);
    EXPECT_EQ(e->type, VT_ERROR);
    EXPECT_EQ(e->v.err, 9);

    // Strings count as 0 and give their pool space back, deepest last.
    pushstr(e, L("abc"));
    pushdouble(e + 1, 2);
    pushstr(e + 2, L("de"));
    // Each text takes one length byte plus its characters: 4 for "abc" and 3 for "de".
    EXPECT_EQ(strlevel, 7u);
    EXPECT_EQ(popnum(e, 3), 1);
    EXPECT_EQ(strlevel, 0u);
    EXPECT_EQ(curval[0], 0);
    EXPECT_EQ(curval[1], 2);
    EXPECT_EQ(curval[2], 0);
}

TEST_F(ValStackTest, PoolDoublesWhenAStringDoesNotFit) {
    EXPECT_EQ(strsize, 0u);
    pushstr(e, L("x"));
    EXPECT_EQ(strsize, 256u);
    // Fill to level 250, then a 255-character text needs 256 more bytes.
    strlevel = 250;
    // The longest text a length byte can describe: 255 characters plus that byte make 256. From
    // level 250 it ends at 506, beyond the 256 bytes there are, so the pool doubles once.
    std::string big(255, 'q');
    pushstr(e + 1, L(big.c_str()));
    EXPECT_EQ(strsize, 512u);
    EXPECT_EQ(e[1].type, VT_STRING);
    EXPECT_EQ(e[1].v.str, 250u);
    EXPECT_EQ(strlevel, 506u);
    EXPECT_EQ(vtext(e[1]), big);
    // The earlier string survived the move.
    EXPECT_EQ(vtext(e[0]), "x");

    // A text that lies in the pool itself is copied before the pool grows.
    strlevel = 500;
    // The source occupies 250 to 505 and the copy goes to 500, so the two overlap; 500 + 256 = 756
    // forces the step from 512 to 1024. Only the new entry is checked afterwards, as the old one's
    // tail may be overwritten.
    pushstr(e + 2, vstext(&e[1]));
    EXPECT_EQ(strsize, 1024u);
    EXPECT_EQ(vtext(e[2]), big);
}

TEST_F(ValStackTest, PoolFailureGivesError22) {
    // The pool is still empty, so this first push cannot do without an allocation.
    vxfailalloc(0);
    pushstr(e, L("abc"));
    vxfailalloc(-1);
    EXPECT_TRUE(iserr(*e, 22));
    EXPECT_EQ(strsize, 0u);
    EXPECT_EQ(strlevel, 0u);
    reset_errors();
}

TEST_F(ValStackTest, PopdateRangeAndKinds) {
    pushdouble(e, 0);
    EXPECT_EQ(popdate(e), 1);
    EXPECT_EQ(yr, 1899);
    EXPECT_EQ(mo, 12);
    EXPECT_EQ(dy, 30);

    pushdouble(e, 401768.5);  // 31 December 2999, noon
    EXPECT_EQ(popdate(e), 1);
    EXPECT_EQ(yr, 2999);

    pushdouble(e, double(DATE_MIN));  // 1 January 100
    EXPECT_EQ(popdate(e), 1);
    EXPECT_EQ(yr, 100);

    // The first value is one day past the upper end. The second is half a day under the lower end:
    // DATE_MIN is negative, so cutting the fraction before the range check would turn it into a
    // valid date.
    for (double bad : {401769.0, double(DATE_MIN) - 0.5, std::nan("")}) {
        pushdouble(e, bad);
        EXPECT_EQ(popdate(e), 0) << bad;
        EXPECT_TRUE(iserr(*e, 12)) << bad;
    }
    // An incoming error value is answered with 12, not its own code.
    set_perr(e, 9);
    EXPECT_EQ(popdate(e), 0);
    EXPECT_TRUE(iserr(*e, 12));

    pushstr(e, L("3/4/1996"));
    EXPECT_EQ(popdate(e), 1);
    EXPECT_EQ(yr, 1996);
    // The text's pool space is given back when it reads as a date and, below, also when it does
    // not.
    EXPECT_EQ(strlevel, 0u);
    pushstr(e, L("no date"));
    EXPECT_EQ(popdate(e), 0);
    EXPECT_TRUE(iserr(*e, 12));
    EXPECT_EQ(strlevel, 0u);

    // 0.4375 of a day is 10.5 hours.
    pushdouble(e, 0.4375);
    EXPECT_EQ(poptime(e), 1);
    EXPECT_EQ(hr, 10);
    EXPECT_EQ(mn, 30);
}

TEST_F(ValStackTest, IntegerConversionsTruncateAndSaturate) {
    const double inf = std::numeric_limits<double>::infinity();
    struct {
        double in;
        s32 asl;
        // The 16-bit result is the low half of the saturated 32-bit one, not a saturation of its
        // own: 70000 - 65536 = 4464, the largest s32 ends in 0xFFFF and gives -1, and the smallest
        // ends in 0x0000 and gives 0.
        s16 ass;
    } cases[] = {
        {-2.7, -2, -2},
        {2.7, 2, 2},
        {70000, 70000, 4464},
        {-70000, -70000, s16(u16(u32(-70000) & 0xFFFF))},
        {1e20, 2147483647, -1},
        {-1e20, -2147483647 - 1, 0},
        {inf, 2147483647, -1},
        {-inf, -2147483647 - 1, 0},
        {std::nan(""), 0, 0},
    };
    for (auto &c : cases) {
        pushdouble(e, c.in);
        EXPECT_EQ(poplong(e, 1), 1);
        EXPECT_EQ(curlong[0], c.asl) << c.in;
        pushdouble(e, c.in);
        EXPECT_EQ(popshort(e, 1), 1);
        EXPECT_EQ(curshort[0], c.ass) << c.in;
    }
}

TEST_F(ValStackTest, PopstrTakesTextsAndErrors) {
    pushstr(e, L("one"));
    pushdouble(e + 1, 5);
    pushstr(e + 2, L("three"));
    EXPECT_EQ(popstr(e, 3), 1);
    EXPECT_EQ(S(curpstr[0]), "one");
    // A number among the operands yields an empty text and is no error, the mirror of popnum
    // counting strings as 0.
    EXPECT_EQ(S(curpstr[1]), "");
    EXPECT_EQ(S(curpstr[2]), "three");
    EXPECT_EQ(strlevel, 0u);

    pushstr(e, L("a"));
    // The error lies above a string; it has to move down to e, and the string's pool space must
    // still be released.
    set_perr(e + 1, 14);
    EXPECT_EQ(popstr(e, 2), 0);
    EXPECT_TRUE(iserr(*e, 14));
    EXPECT_EQ(strlevel, 0u);
}

TEST_F(ValStackTest, FetchcellByKind) {
    wsrec *ws = sheet();
    num(ws, 0, 0, 2.5);
    text(ws, 0, 1, "short");
    text(ws, 0, 2, "a longer text");
    // Error cells: a code reads as 5, not-available as itself.
    errcell(ws, 0, 3, 9);
    errcell(ws, 0, 4, EV_NA);

    EXPECT_EQ(fetchcell(e, ws, 0, 0), 1);
    EXPECT_TRUE(isnum(*e, 2.5));
    EXPECT_EQ(fetchcell(e + 1, ws, 0, 1), 1);
    EXPECT_EQ(vtext(e[1]), "short");
    EXPECT_EQ(fetchcell(e + 2, ws, 0, 2), 1);
    EXPECT_EQ(vtext(e[2]), "a longer text");
    // From here on e + 3 is reused: it receives only numbers and errors, so overwriting it leaves
    // no pool text behind.
    EXPECT_EQ(fetchcell(e + 3, ws, 0, 3), 1);
    EXPECT_TRUE(iserr(e[3], 5));
    EXPECT_EQ(fetchcell(e + 3, ws, 0, 4), 1);
    EXPECT_TRUE(iserr(e[3], EV_NA));
    // An empty cell answers 0 but still leaves a usable number 0, unlike the missing sheet below,
    // which leaves error 13.
    EXPECT_EQ(fetchcell(e + 3, ws, 5, 5), 0);
    EXPECT_TRUE(isnum(e[3], 0));
    // Rows and columns are taken to 15 bits.
    EXPECT_EQ(fetchcell(e + 3, ws, s16(0x8000), s16(0x8000)), 1);
    EXPECT_TRUE(isnum(e[3], 2.5));
    EXPECT_EQ(fetchcell(e + 3, nullptr, 0, 0), 0);
    EXPECT_TRUE(iserr(e[3], 13));
}

TEST_F(ValStackTest, CompareByValueThenByKind) {
    struct {
        int kind;  // 0 numbers, 1 strings, 2 number vs string, 3 string vs number
        // 2 + 1e-16 is the same double as 2, because neighbouring doubles there lie about 4.4e-16
        // apart; the row expects equality without needing a tolerance.
        double a, b;
        const char *sa, *sb;
        // The sign of the order of a against b. Letter case does not count, and a number ranks
        // above a string whatever their values.
        s16 want;
    } cases[] = {
        {0, 1, 2, "", "", -1},
        {0, 2, 2 + 1e-16, "", "", 0},
        {0, 3, 2, "", "", 1},
        {1, 0, 0, "abc", "ABC", 0},
        {1, 0, 0, "abc", "abd", -1},
        {2, 5, 0, "", "abc", 1},
        {3, 0, 5, "abc", "", -1},
    };
    for (auto &c : cases) {
        if (c.kind == 0 || c.kind == 2) pushdouble(e, c.a);
        else pushstr(e, L(c.sa));
        if (c.kind == 0 || c.kind == 3) pushdouble(e + 1, c.b);
        else pushstr(e + 1, L(c.sb));
        EXPECT_EQ(compar(e), c.want) << c.kind << " " << c.a << " " << c.sa;
        EXPECT_EQ(strlevel, 0u);
    }
    set_perr(e, 9);
    pushdouble(e + 1, 1);
    // 2 lies outside the -1, 0, 1 of a real comparison and says that an operand was an error,
    // which is left in e.
    EXPECT_EQ(compar(e), 2);
    EXPECT_TRUE(iserr(*e, 9));
}

TEST_F(ValStackTest, StackGrowsByTheRule) {
    // The reset drops the room SetUp reserved, so e must not be used in this test.
    valstack_reset();
    EXPECT_EQ(scstacksize, 0u);
    ASSERT_TRUE(sccheckstack(65));
    EXPECT_EQ(scstacksize, 66u);
    // curscstack points at the last entry in use, hence index 9 for 10 entries. 10 + 60 exceeds
    // 66, and the stack grows by 50 to 116.
    curscstack = scstack + 9;  // 10 entries in use
    EXPECT_TRUE(sccheckstack(60));
    EXPECT_EQ(scstacksize, 116u);

    valstack_reset();
    sccheckstack(65);
    // Here 50 more would not do: 66 + 60 = 126 entries are needed, and the size becomes that plus
    // one.
    curscstack = scstack + 65;  // 66 in use
    EXPECT_TRUE(sccheckstack(60));
    EXPECT_EQ(scstacksize, 127u);

    valstack_reset();
    sccheckstack(65);
    // 56 + 10 is exactly 66, so nothing grows.
    curscstack = scstack + 55;  // 56 in use
    EXPECT_TRUE(sccheckstack(10));
    EXPECT_EQ(scstacksize, 66u);

    // The stack never moves when it grows, and refuses past its limit.
    valrec *base = scstack;
    vssetmax(200);
    // 151 entries in use plus 60 make 211, over the limit of 200.
    curscstack = scstack + 150;
    EXPECT_FALSE(sccheckstack(60));
    EXPECT_EQ(scstack, base);
    // The pointer was set by hand; left as it is, it would claim 151 entries in use.
    curscstack = nullptr;
    reset_errors();
}

}  // namespace
