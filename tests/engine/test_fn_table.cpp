// Every built-in function reached from formula text: typed into a cell of
// a sheet of known cells through the cell entry, the sheet recalculated,
// and the cell compared with the expected value or error.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/fn_random.h"
#include "engine/parse.h"
#include "engine/undo.h"
#include "engine/valstack.h"
#include "engine_fixture.h"
#include "formula_util.h"
#include "lib/dates.h"
#include "lib/numparse.h"
#include "script/script.h"
#include "shell/appinit.h"
#include "vxcalc_util.h"

namespace {

// The evaluator's table takes the functions through a weak reference, which
// alone does not bring them out of the library: this reference does.
[[gnu::used]] void (*const keep_functions)(evalfndef *) = register_builtin_functions;

// Tells check() what to compare: a number within a relative tolerance, a text byte for byte, or an
// error code.
enum Kind { NUM, TXT, ERR };
// One expected result. It keeps plain pointers, so a formula built at run time must outlive the
// check, as the local string named does in references_and_lookup().
struct Case {
    const char *formula;
    Kind kind;
    // Doubles as the expected error code of an ERR case; check() narrows it back to u16, which
    // 0xFFFF (the code of NA()) survives.
    double num;
    const char *text;
};
// The cast comes after the argument is worked out, so a quotient must be written in floating
// point: 200.0 / 3 gives 66.67, while 200 / 3 would already have become 66.
#define NUMC(f, v) Case{f, NUM, double(v), nullptr}
#define TXTC(f, t) Case{f, TXT, 0, t}
#define ERRC(f, code) Case{f, ERR, double(code), nullptr}

// A cell's value after the recalculation: type as the value stack's
// (number, string or error), and the number, error code or text.
struct Result {
    // The default matters: eval() starts from a fresh Result and sets the type for errors and
    // texts, leaving it alone for a number.
    u16 type = VT_NUMBER;
    double num = 0;
    u16 err = 0;
    std::string text;
};

// Each test gets a fresh fixture and so a new sheet; within one test, though, the cases share the
// sheet and Z20, and whatever one case leaves there is seen by the next.
class FnTable : public EngineTest {
protected:
    // Set by fill(). A test that frees the sheet and fills again gets another pointer here, so no
    // copy of it may be kept across that.
    wsrec *ws = nullptr;
    // Both count from 0, which is why ROW() is expected to give 20 and COLUMN() 26. The cell lies
    // outside the typed cells and outside the empty blocks the cases name (Z1..Z9, Z99), so no
    // formula reads itself through them.
    static constexpr s16 ROW = 19, COL = 25;  // Z20, where the formulas go
    void SetUp() override {
        EngineTest::SetUp();
        loadwordlists();
        fill();
    }
    // A new sheet "Table" with the known cells, recalculated.
    void fill() {
        ws = sheet("Table");
        ASSERT_NE(ws, nullptr);
        // A1..A3 2, "x", 4; B1..B3 10, 20, 30; C1..C3 "a", "b", "apple"
        type(0, 0, "2");
        type(1, 0, "x");
        type(2, 0, "4");
        type(0, 1, "10");
        type(1, 1, "20");
        type(2, 1, "30");
        type(0, 2, "a");
        type(1, 2, "b");
        type(2, 2, "apple");
        // D1..D3 three times 0.1; E1..E2 -100, 110; G1..I2 1 2 3 / 100 200 300
        for (s16 r = 0; r < 3; r++) type(r, 3, "0.1");
        // With E2 this is a one-period investment: -100 + 110 / (1 + r) is zero at r = 0.1, the
        // result expected of IRR(0,E1..E2).
        type(0, 4, "-100");
        type(1, 4, "110");
        for (s16 c = 0; c < 3; c++) {
            // Columns 6 to 8 are G to I. The first row ascends for HLOOKUP, and the second holds a
            // hundred times the value above, so the column that was hit can be told from the
            // result: 2.5 finds 2 and gives 200.
            type(0, s16(6 + c), std::to_string(c + 1).c_str());
            type(1, s16(6 + c), std::to_string(100 * (c + 1)).c_str());
        }
        // J1..K2 a 2 x 2 cash flow -100, 10 / 60, 60 (row by row)
        type(0, 9, "-100");
        // K1 comes second in the flow: NPV is expected to read J1, K1, J2, K2, that is -100, 10,
        // 60, 60. Read by columns, 60 would be discounted before 10 and the sum would differ.
        type(0, 10, "10");
        type(1, 9, "60");
        type(1, 10, "60");
        vxcalc::recalc(ws);
    }
    void TearDown() override {
        // Goes before the base class's tear-down, so that results still on the stack are dropped
        // while the rest of the engine stands.
        valstack_reset();
        EngineTest::TearDown();
    }
    // Types the text into the cell as the edit bar enters it (the cell
    // cursor on the cell).
    bool type(s16 r, s16 c, const char *typed) {
        www = ws;
        rrr = r;
        ccc = c;
        // Clears what an earlier entry left, so that the codes printed with a refusal belong to
        // this one.
        reset_errors();
        p_err = 0;
        u16 ok;
        // A formula goes in as plain text in the last argument, with no value; a constant goes in
        // as a value record plus its text, with no formula.
        if (typed[0] == '=') {
            ok = ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, typed);
        } else {
            valrec nr{};
            L t(typed);
            const uchar *cur = t.b + 1;
            double v = 0;
            // The limit passed is the first character plus the count in the leading byte. An empty
            // text is not offered to the number reader at all and ends up as a string.
            if (t.b[0]) zoratof(&cur, &v, t.b + 1 + t.b[0]);
            // A number must use up the whole text: "-100" does, while "a*" or "x" leaves
            // characters over and is entered as a string.
            if (t.b[0] && cur == t.b + 1 + t.b[0]) {
                nr.type = VT_NUMBER;
                nr.v.num = v;
            } else {
                // Just the type is set; the characters themselves travel in the separate text
                // argument of ssenter().
                nr.type = VT_STRING;
            }
            ok = ssenter(packrc(r, r), packrc(c, c), ws, &nr, t.b, nullptr);
        }
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // cannot be used in a function that returns bool.
        EXPECT_EQ(ok, 1) << typed << ": entry refused, error " << cerror << " parse " << p_err;
        return ok == 1;
    }
    // Types "=" and the formula into Z20, recalculates the sheet and reads
    // the cell.
    bool eval(const char *f, Result *r, std::string *why) {
        std::string typed = std::string("=") + f;
        www = ws;
        rrr = ROW;
        ccc = COL;
        reset_errors();
        p_err = 0;
        // The entry replaces the formula of the case before, and the replaced one may be held for
        // undo. The tests of CELLCOUNT() and FORMULACOUNT() have to allow for that.
        if (!ssenter(packrc(ROW, ROW), packrc(COL, COL), ws, nullptr, nullptr, typed.c_str())) {
            *why = "entry refused, error " + std::to_string(cerror) + " parse " + std::to_string(p_err);
            return false;
        }
        // The value is read after a recalculation of the sheet, from the cell getcell() leaves in
        // the global apitem, which is null when there is none.
        vxcalc::recalc(ws);
        getcell(ws, ROW, COL);
        // A constant would also have a kind and a value, so the flag is checked first: it shows
        // that the text went in as a formula.
        if (!apitem || !(apitem->flags & CF_FORMULA)) {
            *why = "no formula in the cell";
            return false;
        }
        *r = Result{};
        // An error value counts as a result here, and eval() returns true for it. It returns false
        // when the entry was refused or the cell holds something that is not a number, text or
        // error.
        switch (cellkind(apitem)) {
        case CK_NUMBER: r->num = apitem->v.num; break;
        case CK_ERROR:
            r->type = VT_ERROR;
            r->err = apitem->v.err;
            break;
        // Short and long texts are separate kinds of cell, but celltext() reads both, so the cases
        // need not care about the length.
        case CK_STEXT:
        case CK_LTEXT:
            r->type = VT_STRING;
            r->text = S(celltext(apitem));
            break;
        default: *why = "the cell holds kind " + std::to_string(cellkind(apitem)); return false;
        }
        return true;
    }
    // Evaluates formula text straight with the evaluator in Z20 (for a
    // result no cell can hold).
    const valrec *evaluate(const char *f, std::string *why) {
        // Nothing is entered and nothing recalculated: Z20 is merely the place the evaluation runs
        // from, and its contents stay as they were. A null result means failure, with the reason
        // in why.
        www = ws;
        rrr = ROW;
        ccc = COL;
        return evalformula(f, why);
    }
    // An ASSERT that fails here leaves check() but not run(), so the remaining cases of a list
    // still run.
    void check(const Case &c) {
        std::string why;
        Result r;
        ASSERT_TRUE(eval(c.formula, &r, &why)) << c.formula << ": " << why;
        switch (c.kind) {
        case NUM:
            // The type is compared before the value, so a formula that unexpectedly fails reports
            // its error code instead of a puzzling difference from 0.
            ASSERT_EQ(r.type, VT_NUMBER) << c.formula << " type " << r.type
                                         << (r.type == VT_ERROR ? " error " + std::to_string(r.err) : "");
            // The tolerance scales with the expected value and would be nothing at 0, so 0 is
            // compared exactly. VAR(D1..D3), for instance, must be exactly 0 although 0.1 has no
            // exact binary form.
            if (c.num == 0) EXPECT_EQ(r.num, 0.0) << c.formula;
            else EXPECT_NEAR(r.num, c.num, std::fabs(c.num) * 1e-12) << c.formula;
            break;
        case TXT:
            ASSERT_EQ(r.type, VT_STRING) << c.formula << " type " << r.type
                                         << (r.type == VT_ERROR ? " error " + std::to_string(r.err) : "");
            EXPECT_EQ(r.text, c.text) << c.formula;
            break;
        case ERR:
            ASSERT_EQ(r.type, VT_ERROR) << c.formula << " type " << r.type;
            EXPECT_EQ(r.err, u16(c.num)) << c.formula;
            break;
        }
    }
    // The expected values are worked out while the list is built, before the first formula is
    // entered, so they cannot depend on what a case does.
    void run(std::initializer_list<Case> cases) {
        for (const Case &c : cases) check(c);
    }
    // A member rather than a test body, so the same cases can run on the fixture's first sheet and
    // on one made after hundreds of others.
    void references_and_lookup();
};

// Converts through the date library's own globals, overwriting them. The date cases therefore
// check the functions against that library's day numbers, not against numbers written out here.
double serial(int y, int m, int d) {
    yr = s16(y);
    mo = s16(m);
    dy = s16(d);
    return datetodays();
}

}  // namespace

// Sets apart the predicates that take an error as their subject from those that pass it on:
// ISERR(1/0) is 1 but ISERR(NA()) is 0, while ISNA(1/0) and ISNUMBER(1/0) give error 9 themselves.
// ISBLANK needs a reference, so a plain 5 is error 23.
TEST_F(FnTable, ConstantsAndTests) {
    run({
        NUMC("FALSE()", 0), NUMC("TRUE()", 1), NUMC("CALCPENDING()", 0), NUMC("CIRCULAR()", 0),
        NUMC("E()", 2.718281828459045), NUMC("PI()", 3.141592653589793),
        NUMC("ISERR(1/0)", 1), NUMC("ISERR(NA())", 0), NUMC("ISERR(A1)", 0),
        NUMC("ISNA(NA())", 1), ERRC("ISNA(1/0)", 9), NUMC("ISNA(A2)", 0),
        NUMC("ISNUMBER(A1)", 1), NUMC("ISNUMBER(A2)", 0), ERRC("ISNUMBER(1/0)", 9),
        NUMC("ISTEXT(A2)", 1), NUMC("ISTEXT(A1)", 0),
        NUMC("ISBLANK(Z99)", 1), NUMC("ISBLANK(A1)", 0), ERRC("ISBLANK(5)", 23),
        NUMC("FILEEXISTS(\"/surely/not/here\")", 0), NUMC("FILEEXISTS(\"/\")", 1),
        ERRC("ERR()", 26), ERRC("NA()", 0xFFFF),
    });
}

// A text counts as 0, so EXP(A2) is 1 and LN(A2) fails as LN(0) does. A failing argument can come
// out as the function's own error: MOD(1/0,2) gives 12, not 9.
TEST_F(FnTable, Numbers) {
    // The rounding rules differ by function: INT(-2.5) cuts toward zero to -2, FACT(3.9) uses 3
    // and gives 6, and ROUND(2.5,0) goes up to 3. MOD(-7,3) takes the sign of the dividend and
    // gives -1. ATAN2 takes x before y, so ATAN2(0,1) is a quarter turn.
    run({
        ERRC("ACOSH(0.5)", 12), ERRC("ACOSH(\"x\")", 12), NUMC("ACOSH(1)", 0),
        NUMC("ASINH(1)", std::asinh(1.0)), NUMC("ATANH(0.5)", std::atanh(0.5)), ERRC("ATANH(1)", 12),
        NUMC("COSH(1)", std::cosh(1.0)), NUMC("SINH(1)", std::sinh(1.0)), NUMC("TANH(1)", std::tanh(1.0)),
        NUMC("ABS(-3)", 3), NUMC("FACT(3.9)", 6), ERRC("FACT(-1)", 12),
        NUMC("INT(-2.5)", -2), NUMC("INT(A2)", 0), NUMC("INT(2.5)", 2),
        NUMC("SIGN(-4)", -1), NUMC("SIGN(A2)", 0),
        NUMC("BITAND(12,10)", 8), NUMC("BITOR(12,10)", 14), NUMC("BITXOR(12,10)", 6),
        NUMC("MOD(-7,3)", -1), ERRC("MOD(7,0)", 12), ERRC("MOD(1/0,2)", 12),
        NUMC("ROUND(2.5,0)", 3), NUMC("ROUND(-1234.5,-2)", -1200), NUMC("ROUND(1.25,1)", 1.3),
        NUMC("EXP(1)", std::exp(1.0)), ERRC("EXP(710)", 12), NUMC("EXP(A2)", 1),
        NUMC("LN(E())", 1), ERRC("LN(0)", 12), ERRC("LN(A2)", 12),
        NUMC("LOG10(1000)", 3), ERRC("LOG10(-1)", 12), NUMC("LOG(8,2)", 3), ERRC("LOG(8,1)", 12),
        NUMC("SQRT(16)", 4), ERRC("SQRT(-1)", 12),
        NUMC("ACOS(1)", 0), ERRC("ACOS(2)", 12), NUMC("ASIN(1)", M_PI / 2), ERRC("ASIN(-1.5)", 12),
        NUMC("ATAN(1)", M_PI / 4), NUMC("COS(0)", 1), NUMC("SIN(0)", 0), NUMC("TAN(0)", 0),
        ERRC("TAN(1.5707963267948966)", 12),
        NUMC("DEGREES(PI())", 180), NUMC("RADIANS(180)", M_PI), NUMC("ATAN2(0,1)", M_PI / 2),
        NUMC("ATAN2(0,0)", 0),
        NUMC("COLUMN()", 26), NUMC("ROW()", 20), NUMC("COLUMNS(A1..C2)", 3), NUMC("ROWS(A1..C2)", 2),
        ERRC("ROWS(5)", 23),
        NUMC("RGB(1,2,3)", 1 + 2 * 256 + 3 * 65536), ERRC("RGB(256,0,0)", 12),
        NUMC("SELF()", 0),
    });
}

// The expected values come from the engine's own colour variables, read when the test runs, so a
// changed palette does not break it.
TEST_F(FnTable, Colours) {
    struct {
        const char *f;
        drcolor *c;
    } cs[] = {{"RED()", &redrgb}, {"GREEN()", &greenrgb}, {"BLUE()", &bluergb},
              {"CYAN()", &cyanrgb}, {"MAGENTA()", &magentargb}, {"YELLOW()", &yellowrgb},
              {"BLACK()", &blackrgb}, {"WHITE()", &whitergb}, {"GREY()", &greyrgb}};
    for (auto &c : cs) {
        u32 v = *c.c;
        // Puts the three low bytes together and drops the top one: 0x01020304 is expected as
        // 0x020304, or 131844.
        check(NUMC(c.f, double((v & 0xFF) + 256 * ((v >> 8) & 0xFF) + 65536 * ((v >> 16) & 0xFF))));
    }
}

// Column A counts as 2, 0, 4, hence the average 2 and the minimum 0. B1..B3 have squared
// deviations of 100, 0, 100: 200 / 2 = 100 for VAR and 200 / 3 for VARP. STDEV of a single value
// would divide by zero and gives error 8. COUNT also counts errors, whereas SUM passes them on.
TEST_F(FnTable, ListStatistics) {
    run({
        NUMC("AVERAGE(A1..A3)", 2), NUMC("COUNT(A1..A3)", 3),  // the text counts as 0
        NUMC("MAX(A1..A3)", 4), NUMC("MIN(A1..A3)", 0), NUMC("MIN(B1..B3)", 10),
        NUMC("SUM(A1..A3,B1..B3,1)", 67), NUMC("SUMSQ(B1..B3)", 1400),
        NUMC("STDEVP(D1..D3)", 0), NUMC("STDEV(D1..D3)", 0), NUMC("VARP(D1..D3)", 0), NUMC("VAR(D1..D3)", 0),
        NUMC("VAR(B1..B3)", 100), NUMC("VARP(B1..B3)", 200.0 / 3), NUMC("STDEV(B1..B3)", 10),
        ERRC("STDEV(5)", 8), NUMC("STDEVP(5)", 0), ERRC("AVERAGE(Z1..Z9)", 8),
        ERRC("SUM(1,1/0)", 9), NUMC("COUNT(1,1/0,\"t\")", 3), NUMC("MAX(Z1..Z9)", 0),
    });
}

TEST_F(FnTable, DatabaseStatistics) {
    // M1..N6 a database of fruit and quantity; P1..P2 and Q1..Q2 criteria
    // "a*" (three records of 0.1) and "~a*" (pear 20, plum 30).
    const char *fruit[] = {"fruit", "apple", "apricot", "avocado", "pear", "plum"};
    const char *qty[] = {"qty", "0.1", "0.1", "0.1", "20", "30"};
    // Goes through type(), so the quantities become numbers and the headings texts.
    for (s16 r = 0; r < 6; r++) {
        type(r, 12, fruit[r]);
        type(r, 13, qty[r]);
    }
    type(0, 15, "fruit");
    type(1, 15, "a*");
    // The heading is in capitals on purpose: criteria must find their column whatever the case of
    // the letters.
    type(0, 16, "FRUIT");
    type(1, 16, "~a*");
    vxcalc::recalc(ws);
    // Fields count from 0, so 1 is the quantity and 2 lies past the last column and is refused.
    // For the criteria in Q, 20 and 30 have the mean 25 and squared deviations of 25 each: DVAR is
    // 50 / 1 and DSTDEVP is the root of 50 / 2, which is 5.
    run({
        NUMC("DAVERAGE(M1..N6,1,P1..P2)", 0.1), NUMC("DCOUNT(M1..N6,1,P1..P2)", 3),
        NUMC("DMAX(M1..N6,1,Q1..Q2)", 30), NUMC("DMIN(M1..N6,1,Q1..Q2)", 20),
        NUMC("DSTDEVP(M1..N6,1,P1..P2)", 0), NUMC("DSTDEV(M1..N6,1,P1..P2)", 0),
        NUMC("DVARP(M1..N6,1,P1..P2)", 0), NUMC("DVAR(M1..N6,1,P1..P2)", 0),
        NUMC("DSTDEVP(M1..N6,1,Q1..Q2)", 5), NUMC("DVAR(M1..N6,1,Q1..Q2)", 50),
        NUMC("DSUM(M1..N6,1,Q1..Q2)", 50), NUMC("DSUMSQ(M1..N6,1,Q1..Q2)", 1300),
        NUMC("DCOUNT(M1..N6,0,Q1..Q2)", 2), ERRC("DAVERAGE(M1..N6,1,M1..M1)", 8),
        ERRC("DSUM(M1..N6,1,5)", 23), ERRC("DSUM(5,1,P1..P2)", 23), ERRC("DSUM(M1..N6,2,P1..P2)", 12),
        ERRC("DSUM(M1..N6,-1,P1..P2)", 12), ERRC("DSUM(M1..N6,1/0,P1..P2)", 9),
        ERRC("DSUM(FRACBLOCK(M1..N6,0,0,0,0),1,P1..P2)", 13),
    });
}

// Similar functions differ in their rules. FIND takes the wanted text first, counts from 0 and
// fails when it is missing; POSITION takes it second, counts from 1 and then gives 0. COMPARE
// ignores case, but EXACT and CONTAINS do not. MID and REPLACE count from 0: replacing three
// characters of "hello" from 1 keeps the h and the o.
TEST_F(FnTable, Text) {
    run({
        TXTC("CHAR(65)", "A"), NUMC("CODE(\"A\")", 65), NUMC("CODE(\"\")", 0), NUMC("LEN(\"hello\")", 5),
        TXTC("LOWER(\"AbC\")", "abc"), TXTC("PROPER(\"ab cd-ef\")", "Ab Cd-Ef"), TXTC("UPPER(\"abc\")", "ABC"),
        TXTC("STR(1.5)", "1.5"), TXTC("TRIM(\"  a   b  \")", "a b"),
        NUMC("VALUE(\"  12.5xyz\")", 12.5), NUMC("VALUE(\"abc\")", 0), NUMC("VALUE(7)", 7),
        TXTC("CURRENCY(-1234.5)", "($1,234.50)"),
        NUMC("EXACT(\"ab\",\"ab\")", 1), NUMC("EXACT(\"ab\",\"AB\")", 0), NUMC("EXACT(1,1)", 1),
        NUMC("EXACT(1,\"1\")", 0),
        TXTC("FIXED(3.14159,2)", "3.14"),
        TXTC("LEFT(\"hello\",2)", "he"), TXTC("RIGHT(\"hello\",3)", "llo"), TXTC("LEFT(\"hello\",-1)", ""),
        NUMC("COMPARE(\"a\",\"B\")", -1), NUMC("COMPARE(\"b\",\"a\")", 1), NUMC("COMPARE(\"a\",\"A\")", 0),
        TXTC("REPT(\"ab\",3)", "ababab"),
        NUMC("FIND(\"b\",\"abc\",0)", 1), ERRC("FIND(\"z\",\"abc\",0)", 12), ERRC("FIND(\"b\",\"abc\",-1)", 12),
        NUMC("POSITION(\"abc\",\"b\",1)", 2), NUMC("POSITION(\"abc\",\"z\",1)", 0),
        ERRC("POSITION(\"abc\",\"b\",0)", 12),
        TXTC("MID(\"hello\",1,3)", "ell"), ERRC("MID(\"hello\",-1,3)", 12),
        TXTC("REPLACE(\"hello\",1,3,\"ipp\")", "hippo"),
        NUMC("CONTAINS(\"abc\",\"bc\")", 1), NUMC("CONTAINS(\"abc\",\"B\")", 0),
        ERRC("LEN(1/0)", 9), TXTC("\"x\"&12.5", "x12.5"),
    });
    std::string why;
    Result r;
    // The kind sits above the low four bits of the format number: 48 is 3 * 16 + 0 and 240 is 15 *
    // 16. Here just the type of the result is checked.
    ASSERT_TRUE(eval("FORMAT(0.5,48)", &r, &why)) << why;  // kind 3, percent, no decimals
    EXPECT_EQ(r.type, VT_STRING);
    check(ERRC("FORMAT(1,240)", 12));  // kind 15
}

// Three errors are kept apart: 18 for a date that cannot be formed, 19 for a time, 12 for an
// argument out of range. Names wrap upward, so month 13 is January, but 0 is refused. EDATE
// shortens to the month's end: 31 January 1996 plus a month is 29 February.
TEST_F(FnTable, DatesAndTimes) {
    double d96 = serial(1996, 1, 31);
    run({
        TXTC("MONTHNAME(13)", "January"), ERRC("MONTHNAME(0)", 12), TXTC("DAYNAME(1)", "Sunday"),
        TXTC("DAYNAME(8)", "Sunday"), ERRC("DAYNAME(0)", 12),
        NUMC("DATEVALUE(\"12 Jan 1995\")", serial(1995, 1, 12)), ERRC("DATEVALUE(\"nonsense\")", 18),
        NUMC("DATEVALUE(5)", 5),
        NUMC("DAY(DATE(1996,2,29))", 29), NUMC("MONTH(DATE(1996,2,29))", 2), NUMC("YEAR(DATE(1996,2,29))", 1996),
        TXTC("DATEDAYNAME(1)", "Sunday"), TXTC("DATEMONTHNAME(DATE(1996,2,29))", "February"),
        ERRC("DAY(-657435)", 12), ERRC("DAY(401769)", 12), ERRC("DAY(1/0)", 12),
        NUMC("EDATE(DATE(1996,1,31),1)", serial(1996, 2, 29)),
        NUMC("EDATE(DATE(1996,1,15),-1)", serial(1995, 12, 15)),
        ERRC("EDATE(DATE(2999,12,1),1)", 18), NUMC("ADDYEARS(DATE(1996,6,1),2)", serial(1998, 6, 1)),
        ERRC("ADDYEARS(DATE(1996,6,1),1100)", 18),
        NUMC("ADDDAYS(DATE(1996,2,28),1)", serial(1996, 2, 29)),
        NUMC("DATE(96,2,29)", serial(1996, 2, 29)), ERRC("DATE(0,2,29)", 18), ERRC("DATE(1996,13,1)", 18),
        NUMC("HOUR(0.75)", 18), NUMC("MINUTE(TIME(10,30,15))", 30), NUMC("SECOND(TIME(10,30,15))", 15),
        NUMC("TIMEVALUE(\"10:30\")", 0.4375), ERRC("TIMEVALUE(\"10\")", 19),
        NUMC("ADDHOURS(0,24)", 0.9999999999999984), NUMC("ADDMINUTES(0,60)", 60 * 0.000694444444444444),
        NUMC("ADDSECONDS(0.5,1)", 0.5 + 1.1574074074074e-05), ERRC("ADDHOURS(-1,1)", 12),
        NUMC("TIME(12,0,0)", 0.5), ERRC("TIME(24,0,0)", 19),
    });
    (void)d96;
    std::string why;
    Result r;
    ASSERT_TRUE(eval("NOW()", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_NUMBER);
    // The clock cannot be foretold, so there is just a lower bound; a machine whose clock stands
    // before 2020 fails here.
    EXPECT_GT(r.num, serial(2020, 1, 1));
    ASSERT_TRUE(eval("DATETEXT(DATE(1996,2,9),\"dd/mm/yyyy\")", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_STRING);
    ASSERT_TRUE(eval("TIMETEXT(0.5,\"hh:mm\")", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_STRING);
}

// Zero rates have cases of their own, as the annuity formulas divide by the rate: PMT(1000,0,10)
// is plainly 100. DDB takes 400 in the first year, leaving 600, 360, 216 and then 129.6; the fifth
// year stops at the salvage value of 100, so it takes 29.6. IRR over two positive amounts has no
// solution and gives error 24.
TEST_F(FnTable, Finance) {
    run({
        NUMC("CTERM(0.1,121,100)", 2), NUMC("FV(100,0,10)", 1000), NUMC("FV(100,0.1,2)", 210),
        NUMC("COMPOUND(100,0.1,2)", 121), NUMC("PMT(1000,0,10)", 100), ERRC("PMT(1000,0,0)", 12),
        NUMC("PV(100,0,10)", 1000), NUMC("PVANNUITY(100,0,10)", 1000), NUMC("DISCOUNT(121,0.1,2)", 100),
        NUMC("RATE(121,100,2)", 0.1), NUMC("SLN(1000,100,9)", 100), ERRC("TERM(0,0.1,1000)", 12),
        NUMC("TERM(100,0.1,1000)", std::log(2.0) / std::log(1.1)),
        NUMC("DDB(1000,100,5,1)", 400), NUMC("DDB(1000,100,5,5)", 29.6), ERRC("DDB(1000,100,5,0.5)", 12),
        NUMC("SYD(1000,100,5,1)", 300), ERRC("BONDPRICE(0.05,1000,0.06,10,0.5)", 12),
        NUMC("IRR(0,E1..E2)", 0.1), NUMC("NPV(0.1,110,121)", 200),
        NUMC("NPV(0.1,J1..K2)", -100 / 1.1 + 10 / 1.21 + 60 / 1.331 + 60 / 1.4641),
        ERRC("IRR(0.1,100,100)", 24),
    });
    std::string why;
    Result r;
    // A round trip: the payment for 1 % over 36 periods goes back in and the rate must come out
    // again. LOANTERM and BONDYIELD below are checked in the same way, with absolute tolerances
    // wider than check() allows.
    ASSERT_TRUE(eval("LOANRATE(10000,PMT(10000,0.01,36),36)", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_NUMBER);
    EXPECT_NEAR(r.num, 0.01, 1e-10);
    ASSERT_TRUE(eval("LOANTERM(10000,PMT(10000,0.01,36),0.01)", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_NUMBER);
    EXPECT_NEAR(r.num, 36, 1e-9);
    ASSERT_TRUE(eval("BONDYIELD(BONDPRICE(0.05,1000,0.06,10,2),1000,0.06,10,2)", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_NUMBER);
    EXPECT_NEAR(r.num, 0.05, 1e-9);
}

// The lookup and reference cases, on the sheet of known cells.
void FnTable::references_and_lookup() {
    // Lookups take the last entry not above the key, so 25 finds 20 and 5 finds nothing. Offsets
    // count from 0 and INDEX takes the column first: INDEX(G1..I2,2,1) is I2. At offset 0 a text
    // match gives its position, 1 for "B". An offset of 1E10 must be refused rather than wrap
    // round into the block.
    run({
        NUMC("VLOOKUP(25,B1..B3,0)", 20), ERRC("VLOOKUP(5,B1..B3,0)", 6), NUMC("VLOOKUP(\"B\",C1..C3,0)", 1),
        NUMC("VLOOKUP(35,A1..B3,1)", 30), ERRC("VLOOKUP(25,B1..B3,1)", 25), ERRC("VLOOKUP(25,B1..B3,-1)", 25),
        NUMC("HLOOKUP(2.5,G1..I2,1)", 200), NUMC("HLOOKUP(3,G1..I2,1)", 300), ERRC("HLOOKUP(0.5,G1..I2,1)", 6),
        ERRC("VLOOKUP(25,7,0)", 23), ERRC("VLOOKUP(25,B1..B3,1E10)", 25), ERRC("HLOOKUP(20,B2..B3,1E10)", 25),
        NUMC("INDEX(G1..I2,2,1)", 300), ERRC("INDEX(G1..I2,3,0)", 25), ERRC("INDEX(5,0,0)", 23),
        NUMC("INDIRECT(\"B2\")", 20), ERRC("INDIRECT(\"?\")", 64), NUMC("SUM(INDIRECTREF(\"B1..B3\"))", 60),
        TXTC("CELLNAME(2,3)", "B3"), ERRC("CELLNAME(0,1)", 12),
        TXTC("BLOCKNAME(1,1,2,3)", "A1..B3"), TXTC("BLOCKNAME(2,3,1,1)", "B3"),
        ERRC("FRACBLOCK(5,1,2,3,4)", 23),
        ERRC("CONTROLVALUE(1,0)", 66), ERRC("CONTROLITEM(1,0)", 66),
        TXTC("ERRORTEXT()", ""),
        TXTC("T(C1)", "a"), TXTC("T(B1)", ""), NUMC("N(B1)", 10), NUMC("N(C1)", 0), ERRC("T(5)", 23),
        NUMC("IF(1,2,3)", 2), NUMC("CHOOSE(1,5,6,7)", 6), ERRC("CHOOSE(3,5,6,7)", 20),
    });
    // A cell cannot hold a fractional block: the evaluator's own result.
    check(ERRC("FRACBLOCK(A1..B2,1,2,3,4)", EV_NOTVALUE));
    // Its edges are not a sheet: statistics over it find no sheet, even
    // when the four edge bytes, read where a reference keeps its sheet's
    // serial, name this very sheet.
    u8 edge[4];
    // The next lines copy the serial over the edges byte for byte, which makes sense only if both
    // are four bytes long.
    static_assert(sizeof edge == sizeof ws->serial);
    memcpy(edge, &ws->serial, sizeof edge);  // top, bottom, left, right
    // The function takes top, left, bottom, right but stores top, bottom, left, right, so the
    // middle two change places. For serial 300 on a little-endian machine the bytes are 44, 1, 0,
    // 0 and the call reads FRACBLOCK(A1..B2,44,0,1,0).
    std::string named = "SUM(FRACBLOCK(A1..B2," + std::to_string(edge[0]) + "," + std::to_string(edge[2]) + "," +
                        std::to_string(edge[1]) + "," + std::to_string(edge[3]) + "))";
    check(ERRC(named.c_str(), 13));
    std::string why;
    // Read straight from the evaluator, as the entered formula gave EV_NOTVALUE above. Four
    // different arguments show which edge each one lands in.
    const valrec *r = evaluate("FRACBLOCK(A1..B2,1,2,3,4)", &why);
    ASSERT_NE(r, nullptr) << why;
    ASSERT_EQ(r->type, VT_FRACBLK);
    EXPECT_EQ(r->x.edges[0], 1);  // top, bottom, left, right
    EXPECT_EQ(r->x.edges[1], 3);
    EXPECT_EQ(r->x.edges[2], 2);
    EXPECT_EQ(r->x.edges[3], 4);
}

TEST_F(FnTable, ReferencesAndLookup) { references_and_lookup(); }

// A sheet made after hundreds of others were made, given a pending entry's
// undo, recalculated and freed: its serial no longer fits a byte, and its
// results and counts are its own.
TEST_F(FnTable, ReferencesAndLookupAfterHundredsOfSheets) {
    // More than 256 sheets are needed to push the serial past one byte; 300 leaves some to spare,
    // and the assertion after the loop confirms it.
    for (int i = 0; i < 300; i++) {
        wsrec *w = sheet("Gone");
        ASSERT_NE(w, nullptr);
        // These entries bypass type(), so the current sheet and cell have to be set by hand.
        www = w;
        rrr = 0;
        ccc = 1;
        ASSERT_EQ(ssenter(packrc(0, 0), packrc(0, 0), w, nullptr, nullptr, "=7"), 1);
        // A second entry follows the first so that the sheet is freed with undo records of its own
        // still around; leftovers from it must not show in the sheets that follow.
        ASSERT_EQ(ssenter(packrc(0, 0), packrc(1, 1), w, nullptr, nullptr, "=SUM(A1..A3)"), 1);
        vxcalc::recalc(w);
        free_ws(w, 1);
    }
    // The fixture's sheet was made before the loop, so it is replaced; fill() points ws at a sheet
    // with a later serial.
    free_ws(ws, 1);
    fill();
    ASSERT_GE(ws->serial, 256u);
    references_and_lookup();
    // The sums come from the known cells: 6 + 60 = 66, and 60 plus a cash flow of 30 = 90.
    run({NUMC("SUM(A1..B3)", 66), NUMC("COUNT(A1..K2)", 20), NUMC("SUM(B1..B3,J1..K2)", 90)});
    // The counts are the sheet's own: the 24 typed cells and the formula's,
    // then the formula and the one it replaced, held for undo.
    sskillundo();
    // Undo is dropped and Z20 blanked first, which brings the sheet back to its typed cells;
    // without that, earlier formulas would be counted too.
    blank_rc(ws, ROW, COL);
    ASSERT_EQ(ws->ncells, 24u);
    check(NUMC("CELLCOUNT()", 25));
    // Depends on the check just before it: that formula is the one replaced here and held for
    // undo, which makes two.
    check(NUMC("FORMULACOUNT()", 2));
}

// The generator starts from the global seed, so it is set to 1 again before each exact comparison.
// The first draw is then 112541 / 1073823, about 0.1048, and RANDEXP(2) must give -2 * ln(0.1048),
// about 4.51.
TEST_F(FnTable, RandomNumbers) {
    seed = 1;
    check(NUMC("RAND()", 112541.0 / 1073823.0));
    seed = 1;
    check(NUMC("RANDUNIFORM(10)", 10 * 112541.0 / 1073823.0));
    seed = 1;
    double u = 112541.0 / 1073823.0;
    check(NUMC("RANDEXP(2)", -2 * std::log(u)));
    std::string why;
    Result r;
    ASSERT_TRUE(eval("RANDNORMAL(1)", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_NUMBER);
    // This draw starts from whatever seed the formula before left, so no exact value is expected.
    EXPECT_TRUE(std::isfinite(r.num));
    check(ERRC("RANDEXP(1/0)", 9));
}

TEST_F(FnTable, InquiriesOfTheSheetReferencesAndTexts) {
    // The password is stored with its length in the first byte and the characters after it, hence
    // the copy to text + 1.
    ws->passwd[0].text[0] = 3;  // a password "abc" in slot 1
    memcpy(ws->passwd[0].text + 1, "abc", 3);
    ws->passwd[0].access = 2;
    ws->itcount = 5;
    setenv("VX_FN_PROBE", "probe value", 1);
    // Removed explicitly, since the variable might be inherited from the shell that runs the
    // tests.
    unsetenv("VX_FN_ABSENT");
    // No window is open here, so inquiries about the selection must end in error 13 or 62, and
    // chart inquiries must fall back on their defaults. FORMULATEXT(A1) is error 12 because A1
    // holds a constant.
    run({
        NUMC("PASSWORD(1)", 1), NUMC("PASSWORD(2)", 0), ERRC("PASSWORD(3)", 12),
        NUMC("PASSWORDACCESS(1)", 2), NUMC("ITERCOUNT()", 5), NUMC("SCRAMBLED()", 0),
        ERRC("TESTCELL()", 10),
        NUMC("AUTOSAVE()", 0),
        NUMC("ERRORCODE(NA())", 65535), NUMC("ERRORCODE(1/0)", 9), NUMC("ERRORCODE(5)", 0),
        NUMC("ISREF(A1..B2)", 1), NUMC("ISREF(5)", 0), NUMC("REFCOLUMN(C5)", 3), NUMC("REFROW(C5)", 5),
        ERRC("REFROW(5)", 23), TXTC("REFTEXT(A1..B3)", "$A$1..$B$3"), TXTC("REFNAME(A1..B3)", ""),
        ERRC("REFNAME(5)", 23), ERRC("FORMULATEXT(A1)", 12),
        NUMC("ISNAME(\"Total_1 a\")", 1), NUMC("ISNAME(\"1abc\")", 0), NUMC("ISNAME(\"\")", 0),
        NUMC("ISNAME(\"a-b\")", 0),
        NUMC("CHECKFORMAT(\"0.00\")", -1), NUMC("CHECKFORMAT(7)", 7),
        TXTC("ENV(\"VX_FN_PROBE\")", "probe value"), NUMC("ENV(\"VX_FN_ABSENT\")", 0), NUMC("ENV(18)", 1),
        NUMC("ENV(17)", 0),
        NUMC("PENDINGERROR()", 0), NUMC("LASTERROR()", 0), NUMC("ERRORCOUNT()", 0),
        NUMC("VERSION()", 1.1), NUMC("SYSTEM()", 8), NUMC("FRONTWINDOW()", -1),
        NUMC("TEXTWIDTH(\"abc\")", 0), NUMC("TEXTHEIGHT()", 0), NUMC("MOUSEX()", 0), NUMC("MOUSEWIDTH()", 0),
        NUMC("DESKTOP()", 0),
        // no sheet window: nothing selected, nothing to measure
        ERRC("SELCOUNT()", 13), ERRC("SELKIND(1)", 13), ERRC("COLUMNWIDTH()", 13), ERRC("BORDERMARKS()", 13),
        ERRC("SELID()", 62), ERRC("ARROWSTYLE()", 62), ERRC("FIELDLOCKED()", 62), ERRC("CONTROLTITLE()", 62),
        // no chart element selected: the defaults
        NUMC("AXISMAX()", 1), NUMC("AXISLOGBASE()", 10), NUMC("AXISTICKS()", 3), NUMC("AXISLENGTH()", 240),
        NUMC("BARWIDTH()", 100), NUMC("SERIESSLOT()", 1), ERRC("PIEWEIGHTBLOCK()", 10), NUMC("CHARTTYPE()", 0),
        NUMC("MINORGRIDWIDTH()", 5), NUMC("PLOTPENWIDTH()", 5), NUMC("PLOTPATTERN()", 1),
        NUMC("SURFACEFLAGS()", 1), NUMC("LEVELFLAGS()", 0),
        // the application's default 3-D view
        NUMC("VIEWROTATION()", 30), NUMC("VIEWELEVATION()", 30), NUMC("VIEWPERSPECTIVE()", 400),
        NUMC("VIEWCENTERX()", 50), NUMC("VIEWCENTERY()", 50),
        NUMC("NUMBERFORMAT()", 0x12), NUMC("SYMBOLSIZE()", 240),
    });
    // The counts are the sheet's own: the 24 typed cells, the formula's
    // cell, and what the entry replaced there, held for undo.
    sskillundo();
    blank_rc(ws, ROW, COL);
    ASSERT_EQ(ws->ncells, 24u);
    check(NUMC("CELLCOUNT()", 25));
    check(NUMC("FORMULACOUNT()", 2));
    sskillundo();
    // With undo dropped, the replaced formula is gone and the same cell must now count just
    // itself, so FORMULACOUNT() falls from 2 to 1.
    vxcalc::recalc(ws);
    getcell(ws, ROW, COL);
    EXPECT_EQ(apitem->v.num, 1);

    std::string why;
    Result r;
    ASSERT_TRUE(eval("AUTOSAVENAME()", &r, &why)) << why;
    EXPECT_EQ(r.type, VT_STRING);
    EXPECT_EQ(r.text, S(ws->savename ? ws->savename : reinterpret_cast<clstr>("")));
    // the sheet's own script names itself; without one the text is empty
    check(TXTC("SCRIPTNAME()", ""));
    // The name begins with its length, 11. The literal is split because a hex escape takes in as
    // many hex digits as follow, and the b of budget is one.
    scriptrec *script = scload(reinterpret_cast<clstr>("\x0B" "budget.vxsc"), SCF_USE | SCF_NODUP, "define n", nullptr,
                               nullptr);
    ASSERT_NE(script, nullptr);
    ws->script = script;
    check(TXTC("SCRIPTNAME()", "budget.vxsc"));
    // Detached before the script is freed, so the sheet never points at freed memory.
    ws->script = nullptr;
    scfree(&script);
    // another open sheet's block carries that sheet's name
    wsrec *other = sheet("Other");
    www = ws;
    ASSERT_NE(other, nullptr);
    check(TXTC("REFTEXT(Other:B2)", "Other:$B$2"));
}

TEST_F(FnTable, InquiriesOfTheSelection) {
    static sswin win;  // only the selection and the sheet are read
    // The window is static and outlives the test, so it is cleared in case the test runs more than
    // once in a process.
    win = sswin{};
    win.ws = ws;
    // From here on the engine takes this as the active window. It must be null again at the end,
    // since other tests expect errors for want of one.
    psswin = &win;
    check(NUMC("SELCOUNT()", 0));
    check(ERRC("SELKIND(1)", 62));
    // one block A1..C2 where every cell has a top border and only some a left one
    for (s16 r = 0; r < 2; r++)
        for (s16 c = 0; c < 3; c++) {
            getcell(ws, r, c);  // every one of them holds a value
            ASSERT_NE(apitem, nullptr);
            // Assigns the marks outright, so anything set before is gone: the top mark is on all
            // six cells, the left one just on A1 and A2.
            apitem->marks = CM_TOP | ((c == 0) ? CM_LEFT : 0);
        }
    // The block lists first and last row, then first and last column, from 0: rows 0 to 1 and
    // columns 0 to 2 are A1..C2.
    mk_set_cells(&win.sel, MK_CELLS, blk{0, 1, 0, 2});
    check(NUMC("SELCOUNT()", 1));
    check(NUMC("SELKIND(1)", 1));
    // The selection serves as a reference: A1, B1 and B2 add up to 32, and the three texts count
    // as 0.
    check(NUMC("SUM(SELITEM(1))", 2 + 10 + 20));
    check(ERRC("SELTYPE(1)", 12));
    check(NUMC("BORDERMARKS()", (1 * 4 + 2) * 16));
    psswin = nullptr;
}

TEST_F(FnTable, GoalSeekAndItsGuess) {
    // GUESS() is the point the root finder tries: guess^2 = 10 from 1.
    std::string why;
    Result r;
    // The arguments are start, target and the expression to solve. The search is iterative, so the
    // root is compared within 1e-6.
    ASSERT_TRUE(eval("GOALSEEK(1,10,GUESS()*GUESS())", &r, &why)) << why;
    ASSERT_EQ(r.type, VT_NUMBER) << r.err;
    EXPECT_NEAR(r.num, std::sqrt(10.0), 1e-6);
    ASSERT_TRUE(eval("GOALSEEK(5,0,GUESS()-2)+1", &r, &why)) << why;  // a target of 0
    ASSERT_EQ(r.type, VT_NUMBER) << r.err;
    EXPECT_NEAR(r.num, 3, 1e-6);
    // No square reaches -4, so the search gives up with error 24. A failing start value comes
    // through as its own error, and outside a search GUESS() is 0.
    run({
        ERRC("GOALSEEK(1,-4,GUESS()*GUESS())", 24), ERRC("GOALSEEK(1/0,1,GUESS())", 9),
        NUMC("GOALSEEK(1,20,GUESS()+B1)", 10), NUMC("GUESS()", 0),
    });
}
