// The unparser: texts of hand-made and parsed code, parentheses, reference
// styles, separators, and round trips over a corpus of formulas.
#include <cstdlib>
#include <fstream>
#include <regex>

#include "engine/bytecode.h"
#include "engine/valstack.h"
#include "engine/verify.h"
#include "lib/numfmt.h"
#include "parse_util.h"

namespace {

// The corpus lines, with "\n" turned into line ends.
std::vector<std::string> corpus() {
    std::vector<std::string> out;
    // Without the variable the path starts at the current directory, so the tests then have to be
    // run from the top of the source tree.
    const char *src = getenv("VX_SOURCE_DIR");
    std::string path = std::string(src ? src : ".") + "/tests/engine/formulas.txt";
    std::ifstream in(path);
    // An ASSERT cannot be used in a function that returns a value. A missing file is therefore
    // reported here and an empty list returned.
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string t;
        for (size_t i = 0; i < line.size(); i++) {
            // Only a backslash followed by n is replaced; any other backslash stays as it is. The
            // extra step of i passes over the n.
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                t += '\n';
                i++;
            } else {
                t += line[i];
            }
        }
        out.push_back(t);
    }
    return out;
}

// The text without its string constants and comments.
std::string bare(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '"') {
            // A doubled quote inside a string is passed over as a pair, and a single one ends the
            // string. For "a""b" the loop stops at the last quote, and the whole constant becomes
            // an empty pair of quotes. A comment in braces, by contrast, leaves nothing behind.
            for (i++; i < s.size(); i++)
                if (s[i] == '"' && !(i + 1 < s.size() && s[i + 1] == '"')) break;
                else if (s[i] == '"') i++;
            out += "\"\"";
        } else if (s[i] == '{') {
            while (i < s.size() && s[i] != '}') i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// The corpus formulas refer to sheets and names by name, so corpus_setup() has to run before any
// of them is parsed. The argument separator is global state shared with other tests, which is why
// TearDown restores it.
class UnparseTest : public ParseTest {
protected:
    wsrec *data = nullptr;
    // The sheets, names and cell the corpus was written for.
    void corpus_setup() {
        data = sheet("Data");
        ASSERT_TRUE(sheet("Budget 2024") && sheet("1990") && sheet("Q&A's"));
        // Rate is defined twice with different targets, here as $B$2 and below, once the current
        // sheet has been set, as $C$3.
        ASSERT_TRUE(ssaddname(L("Rate"), L("$B$2")));
        www = ws;
        ASSERT_TRUE(ssaddname(L("Total"), L("B2..C9")));
        ASSERT_TRUE(ssaddname(L("Rate"), L("$C$3")));
        // A name spelled like the operator NOT, so that the two can be confused if either
        // direction is careless.
        ASSERT_TRUE(ssaddname(L("NOT"), L("D4")));
        at(4, 2);  // C5
    }
    void TearDown() override {
        arg_separator = ',';
        // The name in the token table is changed in place and would otherwise carry over into
        // later tests. The variable and the table have to be restored together.
        if (const tokdef *d = gettok(OP_ARGSEP)) d->name[0] = ',';
        ParseTest::TearDown();
    }
    // The separator is kept in two places, the variable and the name of its token, and both have
    // to agree for parsing and unparsing to match.
    void separator(char c) {
        arg_separator = u8(c);
        gettok(OP_ARGSEP)->name[0] = c;
    }
};

// Layout code records blanks and typed parentheses, so the text has to come back character for
// character.
TEST_F(UnparseTest, LayoutCodeGivesTheTypedTextBack) {
    corpus_setup();
    std::vector<std::string> lines = corpus();
    // Keeps the test from passing on a missing or shortened corpus, where the loop would have
    // little or nothing to check.
    ASSERT_GT(lines.size(), 150u);
    for (const std::string &t : lines) {
        bytes b = P(t.c_str(), true);
        ASSERT_FALSE(b.empty()) << "[" << t << "] p_err " << p_err;
        EXPECT_FALSE(parse_leftover()) << t;
        EXPECT_EQ(U(ws, b), t) << hex(b);
    }
}

// Plain code drops the layout, so its text may differ from what was typed. The code is compared
// instead: parsing the shown text has to give the same bytes again.
TEST_F(UnparseTest, PlainCodeSurvivesUnparseAndParse) {
    corpus_setup();
    for (const std::string &t : corpus()) {
        bytes b = P(t.c_str());
        ASSERT_FALSE(b.empty()) << t << " p_err " << p_err;
        std::string text = U(ws, b);
        bytes again = P(text.c_str());
        EXPECT_EQ(hex(again), hex(b)) << t << " -> " << text;
    }
}

// What the parser writes, plain and in layout mode, passes the check that
// code read from files must pass.
TEST_F(UnparseTest, CorpusCodePassesTheFileCheck) {
    corpus_setup();
    for (const std::string &t : corpus())
        for (bool layout : {false, true}) {
            bytes b = P(t.c_str(), layout);
            ASSERT_FALSE(b.empty()) << t << " p_err " << p_err;
            EXPECT_TRUE(ssverifyformula(b.data(), u32(b.size()))) << t << (layout ? " (layout): " : ": ") << hex(b);
        }
}

TEST_F(UnparseTest, R1C1ShowsEveryReferenceInR1C1) {
    corpus_setup();
    // Matches a cell such as B2 or $B$2 that stands by itself. A following parenthesis rules out
    // function names ending in digits. R1C1 does not match either: R1 is followed by a letter, and
    // C1 is preceded by a digit.
    std::regex a1cell("(^|[^A-Za-z0-9_$.#%\\[\\]])\\$?[A-Za-z]{1,4}\\$?[0-9]+(?![A-Za-z0-9($])");
    int withrefs = 0;
    for (const std::string &t : corpus()) {
        bytes b = P(t.c_str());
        ASSERT_FALSE(b.empty()) << t;
        std::string a1 = U(ws, b);
        ws->refstyle = RS_R1C1;
        std::string rc = U(ws, b);
        // Set back before the text is parsed again below, so the parser has to understand R1C1
        // references even while the sheet shows A1 style.
        ws->refstyle = RS_A1;
        EXPECT_FALSE(std::regex_search(bare(rc), a1cell)) << t << " -> " << rc;
        // Only formulas that show a cell in A1 style must look different in R1C1. They are counted
        // so that the check cannot pass without having met any.
        if (std::regex_search(bare(a1), a1cell)) {
            withrefs++;
            EXPECT_NE(rc, a1) << t;
        }
        EXPECT_EQ(hex(P(rc.c_str())), hex(b)) << t << " -> " << rc;
    }
    EXPECT_GT(withrefs, 100);
}

TEST_F(UnparseTest, SemicolonAsArgumentSeparator) {
    corpus_setup();
    std::vector<std::pair<bytes, std::string>> codes;
    // All codes are made while the comma is still the separator, since the corpus is written with
    // commas. Only then is the separator switched, and the same codes have to appear with
    // semicolons.
    for (const std::string &t : corpus()) codes.push_back({P(t.c_str()), t});
    separator(';');
    int calls = 0;
    for (auto &[b, t] : codes) {
        std::string text = U(ws, b);
        // Strings and comments may contain commas of their own, so they are removed before the
        // search.
        EXPECT_EQ(bare(text).find(','), std::string::npos) << text;
        calls += bare(text).find(';') != std::string::npos;
        EXPECT_EQ(hex(P(text.c_str())), hex(b)) << t << " -> " << text;
    }
    EXPECT_GT(calls, 30);
    EXPECT_EQ(PU("SUM(1;2)"), "SUM(1;2)");
    EXPECT_EQ(PU("IF(A1; 1;2)", true), "IF(A1; 1;2)");
    // The comma is no longer accepted between arguments: the parse yields no code and sets p_err
    // to 2.
    EXPECT_TRUE(P("SUM(1,2)").empty());
    EXPECT_EQ(p_err, 2);
}

TEST_F(UnparseTest, ParenthesesWhereNoLayoutShowsThem) {
    corpus_setup();
    // Parentheses must appear only where the meaning needs them. The power operator groups from
    // the left, so (2^3)^2 loses its pair and 2^(3^2) keeps it. The sign binds tighter than the
    // power, so (-2)^2 becomes -2^2 while -(2^2) stays.
    struct { const char *typed, *shown; } table[] = {
        {"(1+2)*3", "(1+2)*3"},
        {"-(A1+B1)", "-(A1+B1)"},
        {"1-(2-3)", "1-(2-3)"},
        {"(1-2)-3", "1-2-3"},
        {"(A1-B1)-C1", "A1-B1-C1"},
        {"A1-(B1-C1)", "A1-(B1-C1)"},
        {"2^(-1)", "2^-1"},
        {"(-2)^2", "-2^2"},
        {"-(2^2)", "-(2^2)"},
        {"(2^3)^2", "2^3^2"},
        {"2^(3^2)", "2^(3^2)"},
        {"(NOT A1)=1", "(NOT A1)=1"},
        {"NOT (A1=1)", "NOT A1=1"},
        {"NOT (A1 AND B1)", "NOT(A1 AND B1)"},
        {"(NOT A1) AND B1", "NOT A1 AND B1"},
        {"(NOT A1)*2", "(NOT A1)*2"},
        {"A1=(NOT B1)", "A1=(NOT B1)"},
        {"1+(NOT 2)", "1+(NOT 2)"},
        {"NOT (-A1)", "NOT-A1"},
        {"-(NOT A1)", "-(NOT A1)"},
        {"(A1+1)/2", "(A1+1)/2"},
        {"1/(A1*2)", "1/(A1*2)"},
        {"(A1 IN)*2", "A1 IN*2"},
        {"(-A1) IN", "(-A1)IN"},
        {"2*(3 IN)", "2*3 IN"},
        {"(A1 AND B1) OR C1", "A1 AND B1 OR C1"},
        {"A1 AND (B1 OR C1)", "A1 AND(B1 OR C1)"},
        {"(A1&B1)=C1", "A1&B1=C1"},
        {"A1&(B1=C1)", "A1&(B1=C1)"},
        {"SUM((A1+B1))", "SUM(A1+B1)"},
        {"A1 + $B$1", "A1+$B$1"},
        {"SUM(A1 ,  B1)", "SUM(A1,B1)"},
    };
    for (auto &t : table) EXPECT_EQ(PU(t.typed), t.shown) << t.typed;
}

TEST_F(UnparseTest, ReferencesFollowTheCell) {
    // Relative references are stored as distances from the cell, so the same bytes give a
    // different text at each position below, while parts marked with a dollar sign stay fixed.
    bytes b = P("A1+$B$1+A$1+Data2:A1");  // Data2 is no open sheet: a script global
    ASSERT_FALSE(b.empty()) << p_err;
    at(2, 1);  // one row down
    EXPECT_EQ(U(ws, b), "A2+$B$1+A$1+Data2:A1");
    at(1, 3);  // two columns right
    EXPECT_EQ(U(ws, b), "C1+$B$1+C$1+Data2:A1");
    // A relative reference above row 0 wraps to the last row.
    at(0, 0);
    // The code points one row up and one column left. From index 0 both become -1 and wrap to
    // 32767, the last row and column, shown as row 32768 and column AVLH.
    EXPECT_EQ(U(ws, b).substr(0, 10), "AVLH32768+");
    ws->refstyle = RS_R1C1;
    at(1, 1);
    EXPECT_EQ(U(ws, b), "R1C1+$R1$C2+$R1C1+Data2:A1");
}

TEST_F(UnparseTest, HandMadeCode) {
    wsrec *data = sheet("My Data");
    www = ws;
    // Makes the entry for the other sheet that the code with sheet number 0 refers to. The code
    // with number 9 has no such entry and shows as unknown.
    ASSERT_TRUE(ssgetextwsnr(ws, L("My Data")));
    // These codes are written by hand to reach cases that typed formulas do not: missing names and
    // sheets, missing operands, and code that ends too early. The unparser has to return some text
    // for each of them and must not read beyond the end.
    struct { bytes code; const char *want; } table[] = {
        {{0xFF}, ""},
        {{OP_OPAQUE, 4, 1, 2, 3, 0xFF}, "#UNKNOWN"},
        {{OP_OPAQUE, 4, 1, 2, 3, OP_NUMBER, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, OP_ADD, 0xFF}, "#UNKNOWN+1"},
        {{OP_NAME, 7, 0, 0xFF}, "#UNKNOWN"},                       // no such name
        {{OP_XCELL + 3, 9, 0, 0, 0, 0, 0xFF}, "#UNKNOWN"},         // no such sheet entry
        {{OP_XCELL + 3, 0, 0, 0, 0, 0, 0xFF}, "'My Data:$A$1'"},
        {{OP_STRING, 2, '"', '"', 0xFF}, "\"\"\"\"\"\""},
        {{OP_BLANKS, 3, OP_NUMBER, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xFF}, "   1"},
        {{OP_NUMBER, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, OP_VERBATIM, 3, 0, '{', 'x', '}', 0xFF}, "1{x}"},
        {{OP_NUMBER, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, OP_PARENS, 0xFF}, "(1)"},
        // Cut short: no end byte, an operand past the end.
        {{OP_NUMBER, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "1"},
        {{OP_NUMBER, 0, 0, 0}, ""},
        {{OP_ADD, OP_ADD, 0xFF}, "++"},  // no operands: nothing breaks
        {{OP_VERBATIM, 0xFF, 0xFF, 'x'}, ""},
    };
    for (auto &t : table) EXPECT_EQ(U(ws, t.code), t.want) << hex(t.code);
    (void)data;
}

TEST_F(UnparseTest, LongTextsGrowAndCallersCut) {
    std::string longname(200, 'x');
    // The length stays at 200, and the blank makes quotes necessary around the reference.
    longname.replace(0, 4, "Big ");
    wsrec *big = sheet(longname.c_str());
    www = ws;
    ASSERT_TRUE(big);
    // Total exists in both sheets, so the text has to name the long sheet to reach the other one.
    ASSERT_TRUE(ssaddname(L("Total"), L("A1")));
    www = big;
    ASSERT_TRUE(ssaddname(L("Total"), L("A1")));
    www = ws;
    std::string text = "'" + longname + ":A1..B2'+'" + longname + ":Total'";
    bytes b = P(text.c_str());
    ASSERT_FALSE(b.empty()) << p_err;
    EXPECT_EQ(U(ws, b), text);
    u16 idx = 0;
    ASSERT_TRUE(ssformalloc(ws, b.data(), s16(b.size()), &idx, u8(parseflags)));
    char small[6];
    // Six bytes hold five characters and the closing zero. The result counts what was written, not
    // the full length of 418.
    EXPECT_EQ(ssunparse(ws, idx, small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), text.substr(0, 5));
    std::vector<char> room(1000);
    EXPECT_EQ(ssunparse(ws, idx, room.data(), u32(room.size())), text.size());
    EXPECT_EQ(std::string(room.data()), text);
    EXPECT_EQ(ssunparsestr(ws, idx), text);
    // No formula is stored under the next index, which gives an empty text and no failure.
    EXPECT_EQ(ssunparsestr(ws, u16(idx + 1)), "");
    // No cell was given this formula, so the test has to release it itself.
    ssformfree(ws, idx);
}

TEST_F(UnparseTest, EveryFunctionRoundTrips) {
    // Each built-in function called with its fewest (and for lists one
    // more) arguments, typed with blanks after the separators.
    int n = 0;
    for (u16 t = 73; t < CMD_NTOKENS; t++) {
        const tokdef *d = gettok(t);
        if (!d || !d->name[0] || d->tclass < TC_FUNC0 || d->tclass > TC_FUNCN) continue;
        // At most two calls per function: one with the fewest arguments and, where allowed, one
        // with a single argument more.
        for (u16 k = d->minargs; k <= d->maxargs && k <= d->minargs + 1; k++) {
            std::string text = std::string(d->name) + "(";
            // The arguments are A1, B1, C1 and so on, separated by a comma and a blank, so two of
            // them give "A1, B1".
            for (u16 i = 0; i < k; i++) text += (i ? ", " : "") + std::string(1, char('A' + i)) + "1";
            text += ")";
            bytes b = P(text.c_str(), true);
            ASSERT_FALSE(b.empty()) << text << " p_err " << p_err;
            EXPECT_EQ(U(ws, b), text);
            bytes plain = P(text.c_str());
            EXPECT_EQ(hex(P(U(ws, plain).c_str())), hex(plain)) << text;
            n++;
        }
    }
    EXPECT_GT(n, 330);
}

TEST_F(UnparseTest, EveryOperatorPairRoundTrips) {
    std::vector<std::string> bin, pre, post;
    for (u16 t = 36; t <= 72; t++) {
        const tokdef *d = gettok(t);
        if (!d->name[0]) continue;
        if (d->tclass == TC_BINARY) bin.push_back(d->name);
        // The prefix plus is left out of the list, so the combinations below do not cover it.
        if (d->tclass == TC_UNARY && t != OP_PLUS) pre.push_back(d->name);
        if (d->tclass == TC_POSTFIX) post.push_back(d->name);
    }
    ASSERT_GE(bin.size(), 14u);
    int n = 0;
    // Each text is tested twice: with layout the same text has to come back, and without it the
    // same code. An ASSERT that fails here leaves only the lambda, so the remaining combinations
    // still run.
    auto check = [&](const std::string &text) {
        bytes lay = P(text.c_str(), true);
        ASSERT_FALSE(lay.empty()) << text << " p_err " << p_err;
        EXPECT_EQ(U(ws, lay), text);
        bytes plain = P(text.c_str());
        std::string shown = U(ws, plain);
        EXPECT_EQ(hex(P(shown.c_str())), hex(plain)) << text << " -> " << shown;
        n++;
    };
    // With at least 14 binary operators this makes 14 * 14 * 4 = 784 texts or more. Each pair is
    // tried without parentheses and grouped both ways, so that every order of priorities occurs.
    for (auto &a : bin)
        for (auto &b : bin) {
            check("A1 " + a + " B1 " + b + " C1");
            check("(A1 " + a + " B1) " + b + " C1");
            check("A1 " + a + " (B1 " + b + " C1)");
            check("A1 " + a + " 2 " + b + " 3");
        }
    for (auto &u : pre)
        for (auto &b : bin) {
            check(u + " A1 " + b + " B1");
            check(u + " (A1 " + b + " B1)");
            check("(" + u + " A1) " + b + " B1");
        }
    for (auto &p : post)
        for (auto &b : bin) {
            check("A1 " + p + " " + b + " 2");
            check("A1 " + b + " 2 " + p);
            check("(A1 " + b + " 2) " + p);
        }
    EXPECT_GT(n, 800);
}

TEST_F(UnparseTest, NumbersAsGeneralText) {
    // The code holds the value and not the typed digits, so 50% comes back as 0.5 and 1e3 as 1000.
    struct { const char *typed, *shown; } table[] = {
        {"1.50", "1.5"}, {"50%", "0.5"}, {"1e3", "1000"}, {".5", "0.5"}, {"A1*0.001", "A1*0.001"},
    };
    for (auto &t : table) EXPECT_EQ(PU(t.typed), t.shown) << t.typed;
    // A decimal comma is read and shown.
    decimal_separator = ',';
    // With a decimal comma the arguments need another separator: 1,5 is now one number. TearDown
    // restores the separator but not the decimal sign, so that is reset at the end of the test.
    separator(';');
    EXPECT_EQ(PU("SUM(1,5; 2)"), "SUM(1,5;2)");
    decimal_separator = '.';
}

namespace {

// A number's formula text is the shortest that reads back to the same
// double, so the shown formula entered again gives the same code.
TEST_F(UnparseTest, NumbersKeepEveryBitThroughTheirText) {
    // 4.9E-324 is the smallest positive double, for which one digit is enough, hence 5E-324.
    // 0.30000000000000004 needs all its digits, because 0.3 is a different double.
    const struct {
        const char *typed, *shown;
    } cases[] = {
        {"0.30000000000000004*1", "0.30000000000000004*1"},
        {"123456789012345678", "1.2345678901234568E+17"},
        {"0.1+0.2", "0.1+0.2"},
        {"999999999999999", "999999999999999"},
        {"1.7976931348623157E+308", "1.7976931348623157E+308"},
        {"4.9E-324", "5E-324"},
    };
    for (const auto &c : cases) {
        bytes b = P(c.typed);
        ASSERT_FALSE(b.empty()) << c.typed;
        std::string t = U(ws, b);
        EXPECT_EQ(t, c.shown) << c.typed;
        EXPECT_EQ(P(t.c_str()), b) << c.typed;
    }
}

}  // namespace
