// The statement compiler and the runner: what scripts do, the code they
// compile to, their errors with lines, and their symbols.
#include <cstring>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/parse.h"
#include "engine/valstack.h"
#include "engine/entry.h"
#include "lib/messages.h"
#include "script/script.h"
#include "script_fixture.h"
#include "support/resets.h"
#include "vxtokens.h"

namespace {

class StatementTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        eval_reset();
        script_reset();
        reset_controls_state();
        www = ws;
    }
    void TearDown() override {
        script_reset();
        eval_reset();
        ScriptTest::TearDown();
    }
    // Compiles the source into a fresh record holding one use.
    scriptrec *comp(const std::string &src) {
        reset_errors();
        return scload(nullptr, SCF_NODUP | SCF_USE, src.c_str(), nullptr, nullptr);
    }
    // (code, line) of a failing compilation, or (0, 0).
    std::pair<int, int> fails(const std::string &src) {
        scriptrec *s = comp(src);
        if (s) return {0, 0};
        return {p_err, sclinenr};
    }
    // Runs the script from its start; the value of global 0.
    double run(scriptrec *s) {
        sccheckstack(65);
        if (!curvalue) curvalue = scstack;
        valrec *base = curvalue;
        EXPECT_EQ(scexecute(s, 0, 1, 0), 1) << S(scerrstr);
        EXPECT_EQ(curvalue, base);
        EXPECT_EQ(curscrun, nullptr);
        EXPECT_EQ(curscstack, nullptr);
        valrec *g = scglobal(s, 0);
        return g && g->type == VT_NUMBER ? g->v.num : -1e300;
    }
    std::vector<u8> code(const scriptrec *s) { return std::vector<u8>(s->code, s->code + s->codesize); }
};

// ---- What scripts do -----------------------------------------------------------

TEST_F(StatementTest, RunSemantics) {
    struct row {
        const char *src;
        double r;
    } rows[] = {
        // Conditionals.
        {"define r, x\rx = 2\rif x = 1\r r = 10\relseif x = 2\r r = 20\relse\r r = 30\rend if", 20},
        {"define r, x\rx = 5\rif x = 1\r r = 10\relseif x = 2\r r = 20\relse\r r = 30\rend if", 30},
        {"define r, x\rx = 1\rif x = 1\r r = 10\relseif x = 2\r r = 20\relse\r r = 30\rend if", 10},
        {"define r\rif 0\r r = 1\rend if\rr = r + 4", 4},
        // Loops with a test.
        {"define r, i\ri = 0\rwhile i < 5\r i = i + 1\r r = r + i\rend while", 15},
        // Counted loops: positive, negative and default steps; a limit
        // changed in the body holds for the next test.
        {"define r, i\rfor i = 1 to 4 step 1\r r = r + i\rend for", 10},
        {"define r, i\rfor i = 10 to 1 step -3\r r = r + i\rend for", 22},
        {"define r, i\rfor i = 1 to 4\r r = r + i\rend for", 10},
        {"define r, i, n\rn = 10\rfor i = 1 to n\r n = 3\r r = r + 1\rend for", 3},
        {"define r, i\rfor i = 5 to 1\r r = r + 1\rend for\rr = r + i", 5},
        // Selections with and without a selector, and with no clause matching.
        {"define r, x\rx = 3\rswitch x\rcase 1\r r = 1\rcase 3\r r = 3\rotherwise\r r = 9\rend switch", 3},
        {"define r, x\rx = 4\rswitch x\rcase 1\r r = 1\rcase 3\r r = 3\rotherwise\r r = 9\rend switch", 9},
        {"define r, x\rx = 4\rswitch\rcase x > 5\r r = 1\rcase x > 2\r r = 2\rend switch", 2},
        {"define r, x\rx = 7\rswitch x\rcase 1\r r = 1\rend switch\rr = r + 100", 100},
        {"define r, x\rx = 7\rswitch\rcase x = 1\r r = 1\rend switch\rr = r + 100", 100},
        // Exit and continue across nesting.
        {"define r, i, j\rfor i = 1 to 3\r j = 0\r while 1\r  j = j + 1\r  if j > 2\r   exit while\r  end if\r"
         "  if j = 1\r   continue while\r  end if\r  r = r + 1\r end while\r if i = 2\r  continue for\r end if\r"
         " r = r + 10\rend for",
         23},
        {"define r, i\rfor i = 1 to 9\r switch i\r case 3\r  exit for\r end switch\r r = r + 1\rend for", 2},
        {"define r, i\rfor i = 1 to 9\r switch i\r case 3\r  exit switch\r  r = 100\r end switch\r r = r + 1\rend for", 9},
        {"define r\rr = 1\rexit all\rr = 2", 1},
        // Return from inside a counted loop and a selection; recursion.
        // (The main code is what precedes the first function.)
        {"define r\rr = f(4)\rfunction f(n)\r define i\r for i = 1 to 10\r  switch i\r  case n\r"
         "   return i * 100\r  end switch\r end for\r return 0\rend function",
         400},
        {"define r\rr = fac(6)\rfunction fac(n)\r if n <= 1\r  return 1\r end if\r return n * fac(n - 1)\r"
         "end function",
         720},
        {"define r\rr = 5\rcall f(1, 2)\rr = r + 1\rfunction f(a, b)\r exit function\r r = 0\rend function", 6},
        {"define r\rlet r = 2 + 3", 5},
        // A local shadows a global.
        {"define r, x\rx = 1\rr = f() + x\rfunction f()\r define x\r x = 7\r return x\rend function", 8},
    };
    for (auto &t : rows) {
        scriptrec *s = comp(t.src);
        ASSERT_TRUE(s) << t.src << ": " << p_err << " line " << sclinenr;
        // The result lives in the first variable declared.
        valrec *r = scglobal(s, 0);
        ASSERT_TRUE(r);
        run(s);
        EXPECT_EQ(r->type, VT_NUMBER) << t.src;
        EXPECT_EQ(r->v.num, t.r) << t.src;
        scfree(&s);
    }
}

TEST_F(StatementTest, HandlerEntries) {
    // The main code is what precedes the first function or handler.
    scriptrec *s = comp("define r\rr = 1\rfunction f()\r return 3\rend function\ron IDLE\r r = f() + 6\rend IDLE\r"
                        "on ERROR\r r = -1\rend ERROR\rr = 2");
    ASSERT_TRUE(s) << p_err;
    EXPECT_EQ(run(s), 1);
    // Each entry is the offset of its 246.
    ASSERT_NE(s->handlers[SCH_IDLE], 0u);
    EXPECT_EQ(s->code[s->handlers[SCH_IDLE]], TK_S_ENTRY);
    EXPECT_EQ(s->code[s->handlers[SCH_ERROR]], TK_S_ENTRY);
    EXPECT_EQ(s->handlers[0], 0u);
    EXPECT_EQ(scmessage(s, SCH_IDLE, nullptr), 1);
    EXPECT_EQ(scglobal(s, 0)->v.num, 9);
    EXPECT_EQ(s->uses, 1);
    // No handler runs inside itself.
    s->busy[SCH_IDLE] = 1;
    scglobal(s, 0)->v.num = 0;
    EXPECT_EQ(scmessage(s, SCH_IDLE, nullptr), 0);
    EXPECT_EQ(scglobal(s, 0)->v.num, 0);
    EXPECT_EQ(schandlerfree(s, SCH_IDLE), 0);
    s->busy[SCH_IDLE] = 0;
    EXPECT_EQ(schandlerfree(s, SCH_IDLE), 1);
    EXPECT_EQ(schandlerfree(s, SCH_RECALC), 0);
    // Without a handler 4, choosing runs the main code.
    EXPECT_EQ(scmessage(s, SCH_CHOOSE, nullptr), 1);
    EXPECT_EQ(scglobal(s, 0)->v.num, 1);
    // The rectangle is the handler's while it runs, and restored after.
    rctg box{1, 2, 3, 4};
    scmessage(s, 0, &box);
    EXPECT_EQ(mouserctg, nullptr);
}

TEST_F(StatementTest, AnErrorHandlerTakesTheErrorAndNoBoxShows) {
    scriptrec *s = comp("define r\rrun \"bogus\"\rr = r + 1\ron ERROR\r r = 5\rend ERROR");
    ASSERT_TRUE(s) << p_err;
    reset_errors();
    sccheckstack(65);
    curvalue = scstack;
    EXPECT_EQ(scexecute(s, 0, 1, 0), 0);  // the command's error was counted
    EXPECT_EQ(scglobal(s, 0)->v.num, 6);
    EXPECT_EQ(box_count(true), 0);
    // Without a handler the box shows.
    scriptrec *t = comp("run \"bogus\"");
    ASSERT_TRUE(t);
    scexecute(t, 0, 1, 0);
    EXPECT_EQ(box_count(true), 1);
}

TEST_F(StatementTest, AScriptThatIsNotReadyRunsNothing) {
    scriptrec *s = scload(nullptr, SCF_NODUP | SCF_USE | SCF_NOCOMPILE, "define r\rr = 7", nullptr, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->code, nullptr);
    EXPECT_EQ(scexecute(s, 0, 1, 0), 0);
    EXPECT_EQ(s->uses, 1);
    EXPECT_EQ(curscrun, nullptr);
    // scrun compiles it first.
    EXPECT_EQ(scrun(s), 1);
    EXPECT_EQ(scglobal(s, 0)->v.num, 7);
    // A script that does not compile is never ready.
    scriptrec *t = scload(nullptr, SCF_NODUP | SCF_USE | SCF_NOCOMPILE, "end", nullptr, nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(scrun(t), 0);
    EXPECT_EQ(t->code, nullptr);
    EXPECT_EQ(t->uses, 1);
}

TEST_F(StatementTest, ARunInsideARunningEvaluationContinuesTheCaller) {
    uchar name[LSTR_BUF];
    c2pcopy("Lib", name);
    scriptrec *lib = scload(name, SCF_LIST | SCF_USE, "function f(x)\r return x * 10\rend function", nullptr, nullptr);
    ASSERT_TRUE(lib) << p_err;
    scriptrec *s = comp("define r\rr = lib:f(2) + 1");
    ASSERT_TRUE(s);
    EXPECT_EQ(run(s), 21);
    EXPECT_EQ(lib->uses, 1);
    EXPECT_EQ(exec_mode, 0);
}

// ---- Code ---------------------------------------------------------------------

TEST_F(StatementTest, ByteGoldens) {
    scriptrec *s = comp("");
    ASSERT_TRUE(s);
    EXPECT_EQ(hex(code(s)), "FC");
    EXPECT_EQ(s->modoff, 1u);
    EXPECT_EQ(s->impoff, 1u);
    EXPECT_EQ(s->expoff, 1u);
    for (u32 h : s->handlers) EXPECT_EQ(h, 0u);
    // A script that begins with a function begins with 252; the function
    // is 246 .. 251; its export names its offset.
    s = comp("function f()\rend function");
    ASSERT_TRUE(s);
    EXPECT_EQ(hex(code(s)), "FC F6 00 00 FB FC 03 01 00 66 01 00 00 00");
    EXPECT_EQ(s->nfunctions, 1);
    EXPECT_EQ(s->nexports, 1);
    // Modules, imports and exports of a small script.
    s = comp("define v\rv = Lib:w + LIB:g(1)\rfunction h(a, b)\r define c\r return a\rend function");
    ASSERT_TRUE(s) << p_err;
    EXPECT_EQ(s->nmodules, 1);  // module names differing in case share one
    EXPECT_EQ(s->nimports, 2);
    EXPECT_EQ(s->nglobals, 1);
    EXPECT_EQ(hex(std::vector<u8>(s->code + s->modoff, s->code + s->impoff)), "03 4C 69 62");
    EXPECT_EQ(hex(std::vector<u8>(s->code + s->impoff, s->code + s->expoff)), "00 02 00 77 00 03 01 01 67");
    u32 h = 0;
    while (s->code[h] != TK_S_ENTRY) h += ssopsize(s->code + h, s->codesize - h);
    EXPECT_EQ(hex(std::vector<u8>(s->code + h, s->code + h + 3)), "F6 02 01");
    char hh[16];
    std::snprintf(hh, sizeof hh, "%02X", h);
    EXPECT_EQ(hex(std::vector<u8>(s->code + s->expoff, s->code + s->codesize)),
              std::string("02 00 76 00 03 01 02 68 ") + hh + " 00 00 00");
    // The main code: 26 import 0, 27 with import 1, 46, 244 global 0.
    EXPECT_EQ(hex(std::vector<u8>(s->code, s->code + 3)), "1A 01 00");
}

// ---- Errors --------------------------------------------------------------------

TEST_F(StatementTest, ErrorsAndTheirLines) {
    std::string locals254 = "function f()\r define ", locals255;
    for (int i = 0; i < 254; i++) locals254 += (i ? ", v" : "v") + std::to_string(i);
    locals255 = locals254 + ", w\rend function";
    locals254 += "\rend function";
    std::string exports255, exports256;
    for (int i = 0; i < 255; i++) exports255 += "define g" + std::to_string(i) + "\r";
    exports256 = exports255 + "define last";
    std::string longjump = "define r\rwhile r < 1\r";
    for (int i = 0; i < 2500; i++) longjump += " r = r + 1\r";
    longjump += "end while";
    std::string imports = "define r\r";
    for (int i = 0; i < 257; i++) imports += "r = m:v" + std::to_string(i) + "\r";
    std::string modules = "define r\r";
    for (int i = 0; i < 257; i++) modules += "r = m" + std::to_string(i) + ":v\r";
    struct row {
        std::string src;
        int code, line;
    } rows[] = {
        {"define r\rr = f(1, 2)\r\rfunction f(a, b, c)\rend function", 3, 4},
        {"\r{a comment}\r\r  @@", 4, 4},
        {"define 1x", 4, 1},
        {"define r\rr = ", 4, 2},
        {"define r\rwhile r\r define q\rend while", 4, 3},
        {"define r\r{c}\r  else", 4, 3},  // else outside a conditional
        {"elseif 1", 4, 1},
        {"to", 4, 1},
        {"define r\rif 1\r r = 1\relse\r r = 2", 27, 4},
        {"if 1\rend while", 27, 1},
        {"if 1\relse\relse\rend if", 28, 3},
        {"while 1\rend if", 29, 1},
        {"\rcontinue while", 31, 2},
        {"define i\rwhile 1\r continue for\rend while", 31, 3},
        {"define i\rfor i = 1 to 2\rend while", 37, 2},
        {"if 1\rfunction f()\rend function\rend if", 40, 2},
        {locals254, 0, 0},
        {locals255, 41, 2},
        {"function f()\rend if", 42, 1},
        {"return 1", 43, 1},
        {"exit function", 43, 1},
        {"exit while", 48, 1},
        {"on IDLE\r exit ERROR\rend IDLE", 48, 2},
        {"if 1\ron IDLE\rend IDLE\rend if", 49, 2},
        {"on BOGUS\rend BOGUS", 49, 1},
        {"\rend", 50, 2},
        {"on IDLE\rend ERROR", 50, 2},
        {"on IDLE\rend IDLE\ron IDLE\rend IDLE", 51, 3},
        {"switch 1\rcase 1\rend while", 52, 2},
        {"define r\rswitch 1\rr = 2\rend switch", 53, 3},
        {"otherwise", 54, 1},
        {"switch 1\rotherwise\rcase 1\rend switch", 54, 3},
        {"case 1", 55, 1},
        {"define i\rfor i 1 to 2\rend for", 56, 2},
        {"define i\rfor i = 1 till 2\rend for", 57, 2},
        {exports255, 0, 0},
        {exports256, 58, 256},
        {"function f\rend function", 59, 1},
        {"define x\rdefine x", 63, 2},
        {"define f\rfunction f()\rend function", 63, 2},
        {"function f(a, a)\rend function", 63, 1},
        {"define r\rr = (1", 2, 2},
        {longjump, 11, 2503},  // found where the loop ends
        {imports, 1191, 258},
        {modules, 1191, 258},
    };
    for (auto &t : rows) {
        auto got = fails(t.src);
        EXPECT_EQ(got.first, t.code) << t.src.substr(0, 80);
        EXPECT_EQ(got.second, t.line) << t.src.substr(0, 80);
        if (t.code && t.line) {
            EXPECT_EQ(S(scerrstr).rfind("Line " + std::to_string(t.line) + ": ", 0), 0u) << S(scerrstr);
        }
    }
    // An undefined function: text 100 with its name, code 47, no line.
    EXPECT_EQ(fails("define r\rr = g(1)"), std::make_pair(47, 0));
    EXPECT_EQ(S(scerrstr), "Function g is used but never defined");
    EXPECT_EQ(cerror, 100);
}

TEST_F(StatementTest, Symbols) {
    // An undeclared variable reads as a reference.
    uchar t[LSTR_BUF];
    c2pcopy("5", t);
    valrec five{};
    pushdouble(&five, 5);
    ASSERT_EQ(ssenter(packrc(1, 1), packrc(1, 1), ws, &five, nullptr, nullptr), 1);
    scriptrec *s = comp("define r\rr = b2");
    ASSERT_TRUE(s) << p_err;
    EXPECT_EQ(run(s), 5);
    // A variable before its declaration is no variable.
    EXPECT_EQ(fails("q = 1\rdefine q").first, 4);
}

}  // namespace
