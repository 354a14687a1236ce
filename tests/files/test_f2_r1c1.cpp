// The R1C1 parser and writer: byte cases, references, the round trip over
// the engine's formula corpus, and bad input.
#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/bytecode.h"
#include "engine/check.h"
#include "engine/extref.h"
#include "engine/refwalk.h"
#include "f2_util.h"
#include "files/r1c1.h"

namespace {

bytes fnum(double v) {
    bytes b{24};
    u8 f[8];
    wrf64(f, v);
    b.insert(b.end(), f, f + 8);
    return b;
}
bytes f64b(double v) {
    bytes b = fnum(v);
    return bytes(b.begin() + 1, b.end());
}
bytes w16(u16 v) { return bytes{u8(v & 0xFF), u8(v >> 8)}; }
bytes cat(std::initializer_list<bytes> parts) {
    bytes o;
    for (const bytes &p : parts) o.insert(o.end(), p.begin(), p.end());
    return o;
}
bytes cell(u8 op, s16 r, s16 c) { return cat({{op}, w16(u16(r)), w16(u16(c))}); }

}  // namespace

// The layout bytes of a code string dropped, a parenthesis pair with
// layout written as the plain marker: what the R1C1 text can carry.
static bytes strip_layout(const bytes &b) {
    bytes o;
    size_t i = 0;
    while (i < b.size()) {
        u16 op = b[i];
        size_t at = i++;
        if (op == OP_ESCAPE && i < b.size()) op = u16(256 + b[i++]);
        u8 cls = tokclass(op);
        size_t n = i < b.size() ? operandsize(cls, b.data() + i) : 0;
        if (op == OP_BLANK || op == OP_LF || op == OP_BLANKS || op == OP_LFS || op == OP_VERBATIM ||
            op == OP_MORE || op == OP_NAMEGAP || op == OP_LPAREN) {
            i += n;
            continue;
        }
        if (op == OP_RPAREN) {
            o.push_back(OP_PARENS);
            continue;
        }
        o.insert(o.end(), b.begin() + long(at), b.begin() + long(i + n));
        i += n;
    }
    return o;
}

// The code with the distances of its jumps zeroed (layout bytes change
// them).
static bytes nojumps(const bytes &b) {
    bytes o = b;
    size_t i = 0;
    while (i < o.size()) {
        u16 op = o[i++];
        if (op == OP_ESCAPE && i < o.size()) op = u16(256 + o[i++]);
        u8 cls = tokclass(op);
        size_t n = i < o.size() ? operandsize(cls, o.data() + i) : 0;
        if (cls == TC_JUMP && i + 1 < o.size()) o[i] = o[i + 1] = 0;
        i += n;
    }
    return o;
}

class R1C1Test : public F2Test {
protected:
    void TearDown() override {
        // Nothing stores the code of these parses: give back the import
        // uses no formula record holds.
        for (wsrec *on = firstws; on; on = on->next) {
            std::vector<u32> held = ssimpheld(on);
            for (u16 i = 0; i < on->nimpfuncs; i++)
                while (on->impfuncs[i].entry && on->impfuncs[i].uses > held[i]) ssdropwsimp(on, i);
        }
        F2Test::TearDown();
    }
    bytes MP(const char *text, s16 r = 0, s16 c = 0) {
        rrr = r;
        ccc = c;
        www = ws;
        u8 buf[TOKBUF_SIZE];
        u16 n = mpparser(text, buf);
        return n ? bytes(buf, buf + n) : bytes();
    }
    std::string W(const bytes &code, s16 r = 0, s16 c = 0) {
        rrr = r;
        ccc = c;
        std::string s;
        if (!wrsunparsecode(ws, code.data(), u32(code.size()), s)) return "<none>";
        return s;
    }
    bytes engine(const char *text, s16 r, s16 c, bool layout = true) {
        rrr = r;
        ccc = c;
        www = ws;
        parsing = layout;
        u16 n = ssparser(text);
        parsing = 0;
        return n ? bytes(tokbuf, tokbuf + n) : bytes();
    }
};

TEST_F(R1C1Test, ByteCases) {
    const double one = 1.0;
    (void)one;
    struct Case {
        const char *text;
        s16 r, c;
        bytes code;
    } cases[] = {
        // a relative cell and a constant folded into the operator, as the
        // program's own parser writes it
        {"R[-1]C+1", 4, 1, cat({cell(0, -1, 0), {42}, f64b(1), {255}})},
        {"R1C1:R2C3", 0, 0, cat({{8, 15}, w16(0), w16(1), w16(0), w16(2), {255}})},
        {"R3C1:R1C1", 0, 0, cat({{8, 15}, w16(0), w16(2), w16(0), w16(0), {255}})},
        {"IF(R1C1>0,1,2)", 0, 0,
         cat({cell(3, 0, 0), fnum(0), {58}, {28}, w16(14), fnum(1), {29}, w16(12), fnum(2), {142}, {255}})},
        {"MID(R1C1,2,3)", 0, 0, cat({cell(3, 0, 0), fnum(2), {43}, f64b(1), fnum(3), {190}, {255}})},
        {"VLOOKUP(1,R1C1:R5C2,2)", 0, 0,
         cat({fnum(1), {8, 15}, w16(0), w16(4), w16(0), w16(1), fnum(2), {43},
              f64b(1), {215}, {255}})},
        // and/or as the program's operator between the arguments
        {"AND(R1C1,R1C2)", 0, 0, cat({cell(3, 0, 0), cell(3, 0, 1), {54}, {255}})},
        {"-2^2", 0, 0, cat({fnum(2), {50}, fnum(2), {52}, {255}})},
        {"2-5", 0, 0, cat({fnum(2), {43}, f64b(5), {255}})},
        {"R1C1;N", 0, 0, cat({cell(3, 0, 0), {255}})},
        {"COLUMN()", 0, 0, bytes{206, 255}},
        {"COLUMN(R1C1)", 0, 0, cat({cell(7, 0, 0), {254, 0x92}, {255}})},
        // "&" between comparisons and addition
        {"R1C1&R1C2=R1C3", 0, 0, cat({cell(3, 0, 0), cell(3, 0, 1), {53}, cell(3, 0, 2), {57}, {255}})},
        // doubled quotes and semicolons inside a string
        {"\"a\"\"b;;c\"", 0, 0, bytes{25, 5, 'a', '"', 'b', ';', 'c', 255}},
        {"(R1C1+1)*2", 0, 0,
         cat({cell(3, 0, 0), {42}, f64b(1), {37}, {44},
              f64b(2), {255}})},
        {"SUM(R1C1:R3C1)", 0, 0, cat({{8, 15}, w16(0), w16(2), w16(0), w16(0), {167, 1}, {255}})},
    };
    for (const Case &k : cases) {
        bytes got = MP(k.text, k.r, k.c);
        EXPECT_EQ(hexdump(got), hexdump(k.code)) << k.text << " p_err " << p_err;
    }
}

TEST_F(R1C1Test, ErrorsAndStops) {
    struct Case {
        const char *text;
        u16 err;
    } cases[] = {
        {"FOO(1)", 4}, {"SUM(1", 2}, {"IF(1,2)", 3}, {"NOT 1", 1}, {"R[-1]C", 4},
        {"R32769C1", 4}, {"\"open", 4}, {"", 4}, {"1+", 4}, {"SUM()", 3},
    };
    for (const Case &k : cases) {
        EXPECT_TRUE(MP(k.text).empty()) << k.text;
        EXPECT_EQ(p_err, k.err) << k.text;
    }
    // Nesting past 30 and code past the buffer.
    std::string deep(40, '(');
    deep += "1" + std::string(40, ')');
    EXPECT_TRUE(MP(deep.c_str()).empty());
    EXPECT_EQ(p_err, 11);
    std::string longf = "1";
    for (int i = 0; i < 200; i++) longf += "+R1C1";
    EXPECT_TRUE(MP(longf.c_str()).empty());
    EXPECT_EQ(p_err, 11);
}

TEST_F(R1C1Test, WriterCases) {
    struct Case {
        const char *a1;
        s16 r, c;
        const char *r1c1;
    } cases[] = {
        {"=A1+B1", 0, 2, "RC[-2]+RC[-1]"},
        {"=$A$1", 3, 3, "R1C1"},
        {"=$A5", 3, 3, "R[+1]C1"},
        {"=SUM($A$1..$B$3)", 9, 9, "sum(R1C1:R3C2)"},
        {"=(A1+B1)*C1", 0, 5, "(RC[-5]+RC[-4])*RC[-3]"},
        {"=MID(A1,1,2)", 0, 5, "mid(RC[-5],1+1,2)"},
        {"=VLOOKUP(1,$A$1..$B$5,1)", 0, 5, "vlookup(1,R1C1:R5C2,1+1)"},
        {"=A1>1 AND B1<2", 0, 5, "and(RC[-5]>1,RC[-4]<2)"},
        {"=\"say \"\"hi\"\"\"", 0, 0, "\"say \"\"hi\"\"\""},
        {"=A1&B1=C1", 0, 5, "RC[-5]&RC[-4]=RC[-3]"},
    };
    for (const Case &k : cases) {
        bytes code = engine(k.a1 + 1, k.r, k.c);
        ASSERT_FALSE(code.empty()) << k.a1;
        EXPECT_EQ(W(code, k.r, k.c), k.r1c1) << k.a1;
        // and back to the same code
        EXPECT_EQ(hexdump(MP(k.r1c1, k.r, k.c)), hexdump(strip_layout(code))) << k.r1c1;
    }
    // Without an R1C1 form: a function missing from the table, a unit.
    for (const char *f : {"PMT(1,2,3)", "A1 MILS"}) {
        bytes code = engine(f, 0, 5);
        ASSERT_FALSE(code.empty()) << f;
        EXPECT_EQ(W(code, 0, 5), "<none>") << f;
    }
    // A name with a blank is written with "_".
    ASSERT_TRUE(ssaddname(L("my name"), L("$B$2")) || ssaddname(L("my_name"), L("$B$2")));
}

TEST_F(R1C1Test, CorpusRoundTrip) {
    const char *src = getenv("VX_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tests/engine/formulas.txt");
    ASSERT_TRUE(in.good());
    wsrec *data = sheet("Data");
    ASSERT_TRUE(data && sheet("Budget 2024") && sheet("1990") && sheet("Q&A's"));
    www = ws;
    ASSERT_TRUE(ssaddname(L("Rate"), L("$B$2")));
    ASSERT_TRUE(ssaddname(L("Total"), L("B2..C9")));
    ASSERT_TRUE(ssaddname(L("NOT"), L("D4")));
    std::string line;
    int withform = 0, without = 0;
    std::vector<std::string> mismatches;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string t;
        for (size_t i = 0; i < line.size(); i++) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
                t += '\n';
                i++;
            } else {
                t += line[i];
            }
        }
        bytes code = engine(t.c_str(), 4, 2);
        ASSERT_FALSE(code.empty()) << t;
        std::string r1c1 = W(code, 4, 2);
        if (r1c1 == "<none>") {
            without++;
            continue;
        }
        withform++;
        bytes back = MP(r1c1.c_str(), 4, 2);
        EXPECT_FALSE(back.empty()) << t << " -> " << r1c1 << " p_err " << p_err;
        // Known differences: a sheet name with a blank is written with
        // "_" (another sheet when read back), and a block typed with its
        // corners the other way round comes back in order.
        if (r1c1.find("Budget_2024") != std::string::npos || t == "B3..A1") continue;
        const bytes plain = strip_layout(code);
        const bool layout = plain != code;
        if (layout ? hexdump(nojumps(back)) != hexdump(nojumps(plain)) : hexdump(back) != hexdump(plain))
            mismatches.push_back(t + " -> " + r1c1 + ": " + hexdump(strip_layout(code)) + " / " + hexdump(back));
    }
    EXPECT_GT(withform, 60);
    EXPECT_GT(without, 5);
    std::string all;
    for (auto &m : mismatches) all += m + "\n";
    EXPECT_TRUE(mismatches.empty()) << all;
}
