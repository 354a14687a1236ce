// The evaluator on hand-assembled byte code: operators, references, the
// conditional, choose, goal seek and the script opcodes.
#include <algorithm>
#include <cmath>

#include "shell/event.h"
#include "shell/startup.h"
#include "engine/extref.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "eval_util.h"
#include "fake_script.h"
#include "lib/cmdfile.h"

extern time_t ostimerstart;

namespace {

class EvaluatorTest : public EvalSheetTest {
};

TEST_F(EvaluatorTest, ArithmeticAndDivision) {
    struct {
        code c;
        int kind;  // 0 number, 1 error
        double want;
    } cases[] = {
        {code().num(5).num(0).op(TK_DIV), 1, 9},
        {code().cell(0, 0).num(0).op(TK_DIV), 1, 9},  // A1 is empty
        {code().str("t").num(5).op(TK_DIV), 0, 0},
        {code().num(5).str("t").op(TK_DIV), 1, 9},
        {code().num(7).num(2).op(TK_DIV), 0, 3.5},
        {code().num(7).k(TK_DIVK, 0), 1, 9},
        {code().str("t").k(TK_ADDK, 4), 0, 4},
        {code().str("t").k(TK_SUBK, 4), 0, -4},
        {code().num(2).k(TK_MULK, 4), 0, 8},
        {code().num(2).str("t").op(TK_ADD), 0, 2},
        {code().num(2).str("t").op(TK_MUL), 0, 0},
        {code().num(2).num(3).op(TK_SUB), 0, -1},
        {code().num(2).num(10).op(TK_POW), 0, 1024},
        {code().str("t").num(10).op(TK_POW), 0, 1},
        {code().num(2).op(TK_NEG), 0, -2},
        {code().num(1).op(TK_U_IN), 0, 1440},
        {code().num(10).op(TK_U_MM), 0, 566.9291338582677},
        {code().num(1).num(0).op(TK_DIV).num(1).op(TK_ADD), 1, 9},
        {code().num(3).num(4).op(TK_ADDDAYS), 0, 7},
    };
    int i = 0;
    for (auto &c : cases) {
        valrec r = run(c.c);
        if (c.kind == 0) EXPECT_TRUE(isnum(r, c.want)) << i << ": " << r.type << " " << r.v.num;
        else EXPECT_TRUE(iserr(r, u16(c.want))) << i << ": " << r.type;
        EXPECT_EQ(strlevel, 0u) << i;
        i++;
    }
}

TEST_F(EvaluatorTest, ConcatenationComparisonsAndLogic) {
    valrec r = run(code().str("x").num(12.5).op(TK_CONCAT));
    EXPECT_EQ(vtext(r), "x12.5");
    EXPECT_EQ(strlevel, 6u);  // the one result string

    eval_reset();
    std::string big(200, 'a');
    r = run(code().str(big.c_str()).str(big.c_str()).op(TK_CONCAT));
    EXPECT_EQ(vtext(r).size(), 255u);

    struct {
        code c;
        double want;
    } truths[] = {
        {code().num(1).str("1").op(TK_EQ), 0},
        {code().num(5).str("abc").op(TK_GT), 1},
        {code().str("abc").str("ABC").op(TK_EQ), 1},
        {code().str("abc").str("abd").op(TK_LT), 1},
        {code().num(1).num(1 + 1e-16).op(TK_EQ), 1},
        {code().num(2).num(1).op(TK_GE), 1},
        {code().num(2).num(1).op(TK_NE), 1},
        {code().num(2).num(1).op(TK_LE), 0},
        {code().num(1).num(1).num(0).op(TK_DIV).op(TK_AND), 0},  // error right: false
        {code().num(1).num(2).op(TK_OR), 1},
        {code().num(0).op(TK_NOT), 1},
        {code().str("x").op(TK_NOT), 1},
        {code().num(3).op(TK_NOT), 0},
    };
    int i = 0;
    for (auto &t : truths) {
        eval_reset();
        r = run(t.c);
        EXPECT_TRUE(isnum(r, t.want)) << i << ": " << r.type << " " << r.v.num;
        EXPECT_EQ(strlevel, 0u) << i;
        i++;
    }
    // An error in the left operand of and is the result.
    r = run(code().num(1).num(0).op(TK_DIV).num(1).op(TK_AND));
    EXPECT_TRUE(iserr(r, 9));
    r = run(code().num(1).num(0).op(TK_DIV).op(TK_NOT));
    EXPECT_TRUE(iserr(r, 9));
    r = run(code().num(1).num(0).op(TK_DIV).num(1).op(TK_EQ));
    EXPECT_TRUE(iserr(r, 9));
}

TEST_F(EvaluatorTest, ReferencesNamesAndOtherSheets) {
    num(ws, 0, 0, 4);   // A1
    num(ws, 1, 1, 6);   // B2
    text(ws, 2, 2, "long enough text");  // C3
    // Relative parts are offsets from the evaluating cell, wrapping.
    rrr = 1;
    ccc = 1;
    EXPECT_TRUE(isnum(run(code().cell(-1, -1, TK_CELL)), 4));
    EXPECT_TRUE(isnum(run(code().cell(0, 0, TK_CELL)), 6));
    rrr = 0;
    ccc = 0;
    EXPECT_TRUE(isnum(run(code().cell(1, 1, TK_CELL_RC)), 6));
    valrec r = run(code().cell(2, 2));
    EXPECT_EQ(vtext(r), "long enough text");
    eval_reset();
    // A relative reference one row above row 0 names row 32767.
    r = run(code().cell(-1, 0, TK_RCELL_C));
    EXPECT_EQ(r.type, VT_REF);
    EXPECT_EQ(r.v.ref.r1, 32767);
    EXPECT_EQ(r.x.ws, ws->serial);
    r = run(code().block(0, 5, 0, 2, 0));
    EXPECT_EQ(r.type, VT_REF);
    EXPECT_EQ(r.v.ref.r2, 5);

    // Names: a single cell gives its value, a block a reference.
    ASSERT_TRUE(ssaddname(L("one"), L("$B$2")));
    ASSERT_TRUE(ssaddname(L("area"), L("$A$1..$B$2")));
    s16 one = find_name(L("one"), ws), area = find_name(L("area"), ws);
    ASSERT_GE(one, 0);
    EXPECT_TRUE(isnum(run(code().op(TK_NAME).w16(one)), 6));
    r = run(code().op(TK_NAME).w16(area));
    EXPECT_EQ(r.type, VT_REF);
    EXPECT_EQ(r.v.ref.c2, 1);
    EXPECT_TRUE(iserr(run(code().op(TK_NAME).w16(900)), 14));

    // Reference texts.
    EXPECT_TRUE(isnum(run(code().op(TK_TEXTREF).byte(2).byte('B').byte('2')), 6));
    EXPECT_TRUE(iserr(run(code().op(TK_TEXTREF).byte(2).byte('?').byte('?')), 64));

    // Another sheet: open gives its cell, closed gives 13.
    wsrec *other = sheet("Other");
    num(other, 0, 0, 99);
    www = ws;
    ASSERT_TRUE(ssgetextwsnr(ws, L("Other")));
    u8 idx = u8(theextwsnr);
    EXPECT_TRUE(isnum(run(code().op(TK_XCELL_RC).byte(idx).w16(0).w16(0)), 99));
    EXPECT_TRUE(iserr(run(code().op(TK_XCELL_RC).byte(idx + 1).w16(0).w16(0)), 13));
    ws->extws[idx].ws = nullptr;
    EXPECT_TRUE(iserr(run(code().op(TK_XCELL_RC).byte(idx).w16(0).w16(0)), 13));
    // Without a current sheet.
    www = nullptr;
    EXPECT_TRUE(iserr(run(code().cell(0, 0)), 13));
    www = ws;
    // An element that cannot be translated.
    EXPECT_TRUE(iserr(run(code().op(TK_OPAQUE).byte(4).byte(0).byte(0).byte(0)), 7));
}

TEST_F(EvaluatorTest, ConditionalRunsOnlyTheTakenBranch) {
    // IF(cond, 10, 20) with a command in the branch not taken.
    for (double cond : {1.0, 0.0}) {
        code c;
        c.num(cond);
        u32 j1 = c.jump(TK_JUMPFALSE);
        c.num(10);
        ostimerstart = 0;
        if (cond == 0) c.op(TK_S_CMD).byte(3).byte(31).byte(0x00);  // the stopwatch: must not run
        u32 j2 = c.jump(TK_JUMP);
        c.land(j1);
        c.num(20);
        if (cond != 0) c.op(TK_S_CMD).byte(3).byte(31).byte(0x00);  // must not run
        c.op(TK_IF);
        c.land(j2);
        valrec r = run(c);
        EXPECT_TRUE(isnum(r, cond ? 10 : 20));
        EXPECT_EQ(ostimerstart, 0);
    }
    // A text or an error as the condition counts as false.
    code c;
    c.str("yes");
    u32 j1 = c.jump(TK_JUMPFALSE);
    c.num(1);
    u32 j2 = c.jump(TK_JUMP);
    c.land(j1);
    c.num(2);
    c.op(TK_IF);
    c.land(j2);
    EXPECT_TRUE(isnum(run(c), 2));
    EXPECT_EQ(strlevel, 0u);
}

TEST_F(EvaluatorTest, ChooseSelectsAndChecksItsIndex) {
    auto choose = [&](double index) {
        eval_reset();
        return run(code().num(index).str("a").num(5).str("ccc").fn(TK_CHOOSE, 4));
    };
    EXPECT_EQ(vtext(choose(0)), "a");
    EXPECT_EQ(strlevel, 2u);
    EXPECT_TRUE(isnum(choose(1.9), 5));
    EXPECT_EQ(strlevel, 0u);
    valrec r = choose(2);
    EXPECT_EQ(vtext(r), "ccc");
    EXPECT_EQ(r.v.str, 0u);  // copied down to the first entry's place
    EXPECT_TRUE(iserr(choose(3), 20));
    EXPECT_TRUE(iserr(choose(-1), 20));
    EXPECT_EQ(strlevel, 0u);
    r = run(code().num(1).num(0).op(TK_DIV).num(1).fn(TK_CHOOSE, 2));
    EXPECT_TRUE(iserr(r, 9));
}

// Functions publish their running top in curvalue; sseval still answers
// the entry above the top it was called with, above the caller's entries.
TEST_F(EvaluatorTest, SsevalResultLiesAboveTheCallersTop) {
    ASSERT_TRUE(sccheckstack(65));
    for (int i = 1; i <= 5; i++) pushdouble(scstack + i, 100 + i);
    curvalue = scstack + 5;
    code c = code().num(1).num(2).num(3).fn(TK_SUM, 3).num(4).fn(TK_AVERAGE, 2);
    c.end();
    valrec *r = sseval(c.data());
    ASSERT_EQ(r, scstack + 6);
    EXPECT_TRUE(isnum(*r, 5));
    EXPECT_EQ(curvalue, scstack + 5);
    for (int i = 1; i <= 5; i++) EXPECT_TRUE(isnum(scstack[i], 100 + i)) << i;
}

// Code no parser wrote (a compiled command's or a script file's) may take
// more entries than it pushed: the result is error 8, and the entries
// below the evaluation stay as they were.
TEST_F(EvaluatorTest, CodeTakingMoreEntriesThanItPushedGivesError8) {
    struct taker {
        const char *name;
        code c;
    } cases[] = {
        {"TIME of one value", code().num(1).op(TK_TIME)},
        {"SUM of 255 with one", code().num(1).fn(TK_SUM, 255)},
        {"CHOOSE of three with one", code().num(1).fn(TK_CHOOSE, 3)},
        {"a subtraction of one value", code().num(1).op(TK_SUB)},
        {"a negation of nothing", code().op(TK_NEG)},
        {"a jump on nothing", code().op(TK_JUMPFALSE).w16(3)},
        {"a drop of nothing", code().op(TK_S_DROP)},
    };
    for (auto &t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(iserr(run(t.c), 8));
        ASSERT_TRUE(sccheckstack(65));
        for (int i = 1; i <= 3; i++) pushdouble(scstack + i, 100 + i);
        curvalue = scstack + 3;
        valrec *r = sseval(t.c.data());
        ASSERT_EQ(r, scstack + 4);
        EXPECT_TRUE(iserr(*r, 8));
        EXPECT_EQ(curvalue, scstack + 3);
        for (int i = 1; i <= 3; i++) EXPECT_TRUE(isnum(scstack[i], 100 + i)) << i;
        eval_reset();
    }
}

TEST_F(EvaluatorTest, GoalSeekFindsTheRoot) {
    // guess^2 = 10 from 1.
    code c;
    c.num(1).num(10).op(TK_GOALMARK).op(TK_GUESS).op(TK_GUESS).op(TK_MUL).op(TK_GOALSEEK);
    c.k(TK_ADDK, 0);  // evaluation goes on after the expression
    valrec r = run(c);
    ASSERT_EQ(r.type, VT_NUMBER);
    EXPECT_NEAR(r.v.num, 3.16227766, 1e-6);
    EXPECT_EQ(end_goalp, c.data() + c.b.size() - 10);

    // No real root: error 24, and the code after the expression still runs.
    code d;
    d.num(1).num(-4).op(TK_GOALMARK).op(TK_GUESS).op(TK_GUESS).op(TK_MUL).op(TK_GOALSEEK);
    d.num(7).op(TK_ADD);
    EXPECT_TRUE(iserr(run(d), 24));

    // A target of 0 uses the plain difference; an error argument skips the
    // expression.
    EXPECT_NEAR(run(code().num(5).num(0).op(TK_GOALMARK).op(TK_GUESS).k(TK_SUBK, 2).op(TK_GOALSEEK)).v.num,
                2.0, 1e-6);
    code e;
    e.num(1).num(0).op(TK_DIV).num(1).op(TK_GOALMARK).op(TK_GUESS).op(TK_GOALSEEK);
    EXPECT_TRUE(iserr(run(e), 9));
}

TEST_F(EvaluatorTest, FunctionTableMatchesTheCommandsFile) {
    const evalfndef *fns = evalfns();
    for (u16 t = 73; t < VX_NTOKENS; t++) {
        if (t >= 235 && t <= 255) continue;
        const tokdef *d = gettok(t);
        ASSERT_NE(d, nullptr) << t;
        ASSERT_NE(fns[t].fn, nullptr) << t;
        if (d->special & TS_COUNT) EXPECT_EQ(fns[t].nargs, -1) << t;
        else EXPECT_EQ(fns[t].nargs, d->tclass - 20) << t;
    }
}

TEST_F(EvaluatorTest, FunctionsReachTheirHandlers) {
    num(ws, 0, 0, 2);
    text(ws, 1, 0, "x");
    num(ws, 2, 0, 4);
    EXPECT_TRUE(isnum(run(code().block(0, 2, 0, 0).fn(TK_SUM, 1)), 6));
    EXPECT_TRUE(isnum(run(code().block(0, 2, 0, 0).fn(TK_AVERAGE, 1)), 2));
    EXPECT_TRUE(isnum(run(code().block(0, 2, 0, 0).fn(TK_COUNT, 1)), 3));
    EXPECT_TRUE(isnum(run(code().block(0, 5, 0, 0).num(9).fn(TK_MAX, 2)), 9));
    EXPECT_TRUE(iserr(run(code().num(1).fn(TK_STDEV, 1)), 8));
    EXPECT_TRUE(isnum(run(code().num(1).fn(TK_STDEVP, 1)), 0));
    EXPECT_TRUE(isnum(run(code().op(TK_PI)), 3.141592653589793));
    rrr = 4;
    ccc = 2;
    EXPECT_TRUE(isnum(run(code().op(TK_ROW)), 5));
    EXPECT_TRUE(isnum(run(code().op(TK_COLUMN)), 3));
    rrr = ccc = 0;
    EXPECT_TRUE(isnum(run(code().op(TK_SELF)), 2));
    EXPECT_TRUE(iserr(run(code().op(TK_NA)), EV_NA));
    EXPECT_TRUE(isnum(run(code().op(TK_NA).op(TK_ISNA)), 1));
    EXPECT_TRUE(isnum(run(code().op(TK_ERR).op(TK_ISERR)), 1));
    // An error argument becomes the result.
    EXPECT_TRUE(iserr(run(code().num(1).num(0).op(TK_DIV).op(TK_CODE)), 9));
    EXPECT_EQ(strlevel, 0u);
}

// ---- Script opcodes ---------------------------------------------------------------

class ScriptOpTest : public EvaluatorTest {
protected:
    scriptrec *s = nullptr;
    runrec rec{};
    void TearDown() override {
        script_reset();
        EvaluatorTest::TearDown();
    }
    // Runs the script code from offset 0 as a direct run of its own.
    void runscript(code &c, const std::vector<u32> &functions, u16 nglobals) {
        s = fake_script(c.b, functions, nglobals, 2);
        static const u8 endcode[] = {TK_END};
        sccheckstack(65);
        curvalue = scstack;
        rec = runrec{nullptr, s, s->code, endcode, vsindex(curvalue), 1};
        curscrun = &rec;
        curscript = s;
        retequ = nullptr;
        curequ = s->code;
        sscalc();
    }
    valrec global(u16 i) { return *scglobal(s, i); }
    void ended() {
        EXPECT_EQ(curscrun, nullptr);
        EXPECT_EQ(curscript, nullptr);
        EXPECT_EQ(s->uses, 1);
        EXPECT_EQ(curscstack, nullptr);
    }
};

TEST_F(ScriptOpTest, ForLoopRunsWhileTheCounterIsWithinTheLimit) {
    // g0 = 1; g1 = 0; loop: limit 3, step 1, counter g0; g1 += g0; g0 += 1.
    code c;
    c.num(1).op(TK_S_ASSIGN).byte(0).byte(0);
    c.num(0).op(TK_S_ASSIGN).byte(0).byte(1);
    u32 top = c.here();
    c.num(3).num(1).op(TK_SCRIPTVAR).byte(0).byte(0);
    u32 exit = c.jump(TK_S_LOOPTEST);
    c.op(TK_SCRIPTVAR).byte(0).byte(1).op(TK_SCRIPTVAR).byte(0).byte(0).op(TK_ADD).op(TK_S_ASSIGN).byte(0).byte(1);
    c.op(TK_SCRIPTVAR).byte(0).byte(0).k(TK_ADDK, 1).op(TK_S_ASSIGN).byte(0).byte(0);
    u32 back = c.jump(TK_JUMP);
    c.patch(back, top);
    c.land(exit);
    c.op(TK_S_END);
    runscript(c, {}, 2);
    EXPECT_TRUE(isnum(global(1), 6));
    EXPECT_TRUE(isnum(global(0), 4));
    ended();
    EXPECT_EQ(curvalue, scstack);
}

TEST_F(ScriptOpTest, CallAndReturn) {
    // f0(x) = x * x with a text local; main: g0 = f0(7); g1 = "ab" (owned).
    code c;
    c.num(7).op(TK_SCRIPTCALL).byte(1).byte(0).byte(0).op(TK_S_RESULT).op(TK_S_ASSIGN).byte(0).byte(0);
    c.str("ab").op(TK_S_DUP).op(TK_S_DROP).op(TK_S_ASSIGN).byte(0).byte(1);
    c.op(TK_SCRIPTVAR).byte(0).byte(1).op(TK_S_ASSIGN).byte(0).byte(2);
    c.op(TK_S_END);
    u32 f0 = c.here();
    c.op(TK_S_ENTRY).byte(1).byte(1);
    c.str("local").op(TK_S_ASSIGN).byte(3).byte(2);
    c.op(TK_SCRIPTVAR).byte(3).byte(1).op(TK_SCRIPTVAR).byte(3).byte(1).op(TK_MUL).op(TK_S_RETURN);
    runscript(c, {f0}, 3);
    EXPECT_TRUE(isnum(global(0), 49));
    ASSERT_EQ(global(1).type, VT_OWNED);
    EXPECT_EQ(S(global(1).v.owned), "ab");
    ASSERT_EQ(global(2).type, VT_OWNED);
    EXPECT_EQ(S(global(2).v.owned), "ab");
    EXPECT_EQ(strlevel, 0u);
    ended();

    // Nested calls: g(x) = h(x) + x, h(x) = 10 x, from an empty stack.
    code n;
    n.num(5).op(TK_SCRIPTCALL).byte(1).byte(0).byte(0).op(TK_S_RESULT).op(TK_S_ASSIGN).byte(0).byte(0).op(TK_S_END);
    u32 g = n.here();
    n.op(TK_S_ENTRY).byte(1).byte(0).op(TK_SCRIPTVAR).byte(3).byte(1).op(TK_SCRIPTCALL).byte(1).byte(0).byte(1);
    n.op(TK_S_RESULT).op(TK_SCRIPTVAR).byte(3).byte(1).op(TK_ADD).op(TK_S_RETURN);
    u32 h = n.here();
    n.op(TK_S_ENTRY).byte(1).byte(0).op(TK_SCRIPTVAR).byte(3).byte(1).k(TK_MULK, 10).op(TK_S_RETURN);
    runscript(n, {g, h}, 1);
    EXPECT_TRUE(isnum(global(0), 55)) << global(0).type;
    ended();

    // A call of a function the script does not have fails with 61.
    code d;
    d.num(1).op(TK_SCRIPTCALL).byte(1).byte(0).byte(5).op(TK_S_RESULT).op(TK_S_ASSIGN).byte(0).byte(0).op(TK_S_END);
    runscript(d, {}, 1);
    EXPECT_TRUE(iserr(global(0), 61));
    // An unknown variable gives 60.
    code v;
    v.op(TK_SCRIPTVAR).byte(0).byte(9).op(TK_S_ASSIGN).byte(0).byte(0).op(TK_S_END);
    runscript(v, {}, 1);
    EXPECT_TRUE(iserr(global(0), 60));
}

TEST_F(ScriptOpTest, StackExhaustionReturnsError21) {
    // f0(x) = f0(x + 1): recursion until no room is left.
    code c;
    c.num(0).op(TK_SCRIPTCALL).byte(1).byte(0).byte(0).op(TK_S_RESULT).op(TK_S_ASSIGN).byte(0).byte(0);
    c.num(5).op(TK_S_ASSIGN).byte(0).byte(1).op(TK_S_END);
    u32 f0 = c.here();
    c.op(TK_S_ENTRY).byte(1).byte(2);
    c.op(TK_SCRIPTVAR).byte(3).byte(1).k(TK_ADDK, 1).op(TK_SCRIPTCALL).byte(1).byte(0).byte(0);
    c.op(TK_S_RESULT).op(TK_S_RETURN);
    sccheckstack(65);
    vssetmax(3000);
    runscript(c, {f0}, 2);
    EXPECT_TRUE(iserr(global(0), 21));
    EXPECT_TRUE(isnum(global(1), 5));  // the caller went on
    ended();
    reset_errors();
}

TEST_F(ScriptOpTest, AbortEndsTheRun) {
    // An endless loop polled by the conditional jump.
    code c;
    u32 top = c.here();
    c.num(1);
    u32 exit = c.jump(TK_S_JUMPFALSE);
    c.num(1).num(2).op(TK_SCRIPTCALL).byte(2).byte(0).byte(0).op(TK_S_RESULT).op(TK_S_DROP);
    u32 back = c.jump(TK_JUMP);
    c.patch(back, top);
    c.land(exit);
    c.op(TK_S_END);
    u32 f0 = c.here();
    c.op(TK_S_ENTRY).byte(2).byte(0).op(TK_S_RETURN0);
    loop_test_abort_after(50);
    runscript(c, {f0}, 0);
    ended();
    EXPECT_EQ(curvalue, scstack);
    EXPECT_EQ(curequ, rec.saved);
}

TEST_F(ScriptOpTest, CommandsRunAndShowTheirErrors) {
    code c;
    // Each length counts its own field: the timer command (group 31, one
    // argument: start the stopwatch), then the quit command (group 4) in the
    // long form.
    ostimerstart = 0;
    c.op(TK_S_CMD).byte(3).byte(31).byte(0x00);
    c.op(TK_S_LONGCMD).w16(4).byte(4).byte(1);
    c.op(TK_S_END);
    runscript(c, {}, 0);
    EXPECT_NE(ostimerstart, 0);
    EXPECT_EQ(maccdone, 1) << "the quit asks the main loop to end";
    maccdone = 0;
    EXPECT_EQ(loop_test_updates(), 2);
    ended();
}

}  // namespace
