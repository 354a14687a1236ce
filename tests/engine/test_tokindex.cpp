// The index of the token names: every name of the commands file is found
// through it as a walk of the table finds it, in any case, with the case
// maps of every country, and the argument separator keeps its renaming.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/parse.h"
#include "engine/parser.h"
#include "lib/chars.h"
#include "lib/cmdfile.h"
#include "vxtokens.h"
#include "engine_fixture.h"

namespace {

// The lowest token of [from, to] whose name equals the text through c_upper:
// the walk the parser did before.
u16 walk(const std::string &text, u16 from, u16 to) {
    for (u32 t = from; t <= to; t++) {
        const tokdef *d = gettok(u16(t));
        if (!d || !d->name || !d->name[0] || t == 36) continue;
        const uchar *a = reinterpret_cast<const uchar *>(text.c_str());
        const uchar *b = reinterpret_cast<const uchar *>(d->name);
        while (*a && *b && c_upper[*a] == c_upper[*b]) a++, b++;
        if (!*a && !*b) return u16(t);
    }
    return 0;
}

class TokenIndex : public EngineTest {
protected:
    void TearDown() override {
        chars_reset();
        EngineTest::TearDown();
    }
    // The texts to look up: each name, in lower case, cut short, made
    // longer, and with every letter replaced by each character whose upper
    // case is that letter under the current case map.
    static std::vector<std::string> texts() {
        std::vector<std::string> out = {"", " ", "(", "<", "<>", ">=", "=<", "zz", "SUMM", "\xA7"};
        for (u32 t = 0; t < thecmd.ntoks; t++) {
            const tokdef *d = gettok(u16(t));
            if (!d || !d->name || !d->name[0]) continue;
            std::string n = d->name, low;
            for (char c : n) low.push_back(char(c_lower[uchar(c)]));
            out.push_back(n);
            out.push_back(low);
            out.push_back(n + "X");
            out.push_back(n.substr(0, n.size() - 1));
            for (size_t i = 0; i < n.size(); i++)
                for (int c = 128; c < 256; c++)
                    if (c_upper[c] == c_upper[uchar(n[i])]) {
                        std::string v = n;
                        v[i] = char(c);
                        out.push_back(v);
                    }
        }
        return out;
    }
    static void sameaswalk() {
        const u16 last = u16(thecmd.ntoks - 1);
        const u16 ranges[][2] = {{0, last}, {37, 72}, {73, CMD_NTOKENS - 1}, {40, 40}, {100, 200}};
        for (const std::string &x : texts())
            for (const auto &r : ranges)
                ASSERT_EQ(findtokname(x.c_str(), r[0], r[1]), walk(x, r[0], r[1]))
                    << "'" << x << "' in " << r[0] << "-" << r[1];
    }
};

TEST_F(TokenIndex, EveryNameIsFoundAsTheWalkFindsIt) {
    ASSERT_GT(thecmd.ntoks, 400);
    u32 named = 0;
    for (u32 t = 0; t < thecmd.ntoks; t++) {
        const tokdef *d = gettok(u16(t));
        if (!d || !d->name || !d->name[0] || t == 36) continue;
        named++;
        EXPECT_EQ(findtokname(d->name, u16(t), u16(t)), t) << d->name;
    }
    EXPECT_GT(named, 300u);
    sameaswalk();
}

TEST_F(TokenIndex, CaseMapsOfEveryCountryFindTheSameTokens) {
    for (u16 country : {1, 2, 4, 6}) {
        SCOPED_TRACE("country " + std::to_string(country));
        chars_reset();
        intlinit(country);
        sameaswalk();
    }
}

// The parser's operators and functions go through the index; the
// argument separator, renamed in place, still splits arguments.
TEST_F(TokenIndex, ParserFindsOperatorsFunctionsAndTheRenamedSeparator) {
    wsrec *ws = sheet("Main");
    www = ws;
    rrr = ccc = 0;
    struct {
        const char *text;
        std::vector<u8> has;  // opcodes the code holds
    } cases[] = {
        {"sum(A1,B1)-C1", {TK_SUM, TK_SUB}},
        {"-A1<>B1", {TK_NEG, TK_NE}},
        {"Average(A1,B1)>=C1", {TK_AVERAGE, TK_GE}},
        {"A1^-B1 and not C1+-A2", {TK_POW, TK_NEG, TK_AND, TK_NOT, TK_ADD}},
        {"-A1-B1", {TK_NEG, TK_SUB}},
    };
    for (const auto &k : cases) {
        p_err = 0;
        u16 n = ssparser(k.text);
        ASSERT_TRUE(n && !p_err) << k.text;
        std::vector<u8> code(tokbuf, tokbuf + n);
        for (u8 op : k.has)
            EXPECT_NE(std::find(code.begin(), code.end(), op), code.end()) << k.text << " lacks " << int(op);
    }
    tokdef *sep = const_cast<tokdef *>(gettok(36));
    ASSERT_TRUE(sep && sep->name && sep->name[0] == ',');
    sep->name[0] = ';';
    p_err = 0;
    u16 n = ssparser("SUM(A1;B1)");
    sep->name[0] = ',';
    EXPECT_TRUE(n && !p_err);
}

}  // namespace
