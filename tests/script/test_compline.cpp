// The command-line compiler: argument encodings, the walk of the grammar,
// its failures and the code pieces of commands.
#include "script/compline.h"

#include "engine/bytecode.h"
#include "script_fixture.h"
#include "script/script.h"
#include "support/scwin_util.h"
#include "vxtokens.h"

namespace {

using CompileTest = ScriptTest;

// The message box command takes one argument: each row is its encoding.
TEST_F(CompileTest, ArgumentsAreEncodedByWhatTheyAre) {
    ASSERT_TRUE(num(ws, 0, 0, 4));
    const struct {
        const char *line, *bytes;
    } rows[] = {
        {"message 5", "23 85"},
        {"message 0", "23 80"},
        {"message 7", "23 87"},
        {"message 8", "23 02 08 00"},
        {"message -1", "23 02 FF FF"},
        {"message 2+3", "23 85"},            // constant, folded
        {"message 32767", "23 02 FF 7F"},
        {"message -32768", "23 02 00 80"},
        {"message 2.5", "23 03 00 00 00 00 00 00 04 40"},
        {"message 40000", "23 03 00 00 00 00 00 88 E3 40"},
        {"message \"ab\"", "23 00 02 61 62"},
        {"message \"\"", "23 00 00"},
        {"message \"a\"\"b\"", "23 00 03 61 22 62"},
        {"message A1", "23 01 07 00 00 00 00 00 FF"},  // a cell: code, evaluated when run
    };
    for (auto &r : rows) EXPECT_EQ(compile(r.line), r.bytes) << r.line;
}

TEST_F(CompileTest, LongCodeTakesTheWideLength) {
    // A sum of 60 cells: 300 bytes of code and more.
    std::string f = "message A1";
    for (int i = 2; i <= 60; i++) f += "+A" + std::to_string(i);
    ASSERT_NE(compcmdline(f.c_str()), 0) << p_err;
    ASSERT_EQ(cmdbuf[1], 0x01);
    ASSERT_EQ(cmdbuf[2], 0xFF);
    u16 m = u16(cmdbuf[3] | (cmdbuf[4] << 8));
    u16 n = compcmdline(f.c_str());
    EXPECT_EQ(u32(n), 1u + 1u + m);  // the group byte, 0x01, then m counting 0xFF and itself
    EXPECT_GT(m, 300);
    EXPECT_EQ(cmdbuf[n - 1], 0xFF);  // the code's end byte closes the command
}

TEST_F(CompileTest, PairsListsAndKeywords) {
    const struct {
        const char *line, *bytes;
    } rows[] = {
        // A pair: flag 0 absolute, 1 relative, then its two values.
        {"window move (1,2)", "1A 02 00 81 82"},
        {"window move +(1,2)", "1A 02 01 81 82"},
        {"desk (0,0) (100,200)", "25 00 80 80 00 02 64 00 02 C8 00"},
        // A list: 1 before each item, 0 after the last.
        {"object add polygon A1, B2",
         "15 00 09 00 01 01 07 00 00 00 00 00 FF 01 01 07 00 01 00 01 00 FF 00"},
        {"object add polygon closed A1", "15 00 09 01 01 01 07 00 00 00 00 00 FF 00"},
        // A keyword beats the argument beside it.
        {"run dialog", "1D 03"},
        {"run \"dialog\"", "22 00 06 64 69 61 6C 6F 67"},
        // Keywords in any case.
        {"PASTE Values", "06 02 01"},
        {"paste", "06 02 00"},
    };
    for (auto &r : rows) EXPECT_EQ(compile(r.line), r.bytes) << r.line;
}

TEST_F(CompileTest, FailuresSetTheirCodes) {
    const struct {
        const char *line;
        u16 code;
        const char *tok;  // the word left in token for code 4
    } rows[] = {
        {"frobnicate 1", 4, "frobnicate"},
        {"sheet protect maybe", 4, "maybe"},
        {"window move 1,2)", 1, nullptr},
        {"window move (1,2", 2, nullptr},
        {"window move (1)", 3, nullptr},
        {"message", 4, nullptr},
        {"message )", 4, nullptr},
    };
    for (auto &r : rows) {
        EXPECT_EQ(compile(r.line), "error " + std::to_string(r.code)) << r.line;
        if (r.tok) { EXPECT_STREQ(token, r.tok) << r.line; }
    }
}

TEST_F(CompileTest, TheCommandBufferGrowsToItsCapAndStops) {
    // A list of long texts, each 200 characters.
    std::string item = "\"" + std::string(200, 'x') + "\"";
    auto line = [&](int items) {
        std::string l = "repaint objects " + item;
        for (int i = 1; i < items; i++) l += "," + item;
        return l;
    };
    u16 n = compcmdline(line(100).c_str());
    ASSERT_NE(n, 0) << p_err;
    EXPECT_EQ(n, 2u + 100 * 203 + 1);
    EXPECT_EQ(compile(line(200).c_str()), "error 11");
}

// c_line stores a command after 253 with a length counting itself up to 254
// bytes, else after 243 with a two-byte length; the evaluator hands each
// over whole and goes on after it.
TEST_F(CompileTest, PiecesOfCommandsCountTheirLength) {
    for (int len : {254, 255}) {
        // The message command with a text of len - 3 characters: group, 0x00, n.
        std::string line = "message \"" + std::string(size_t(len - 3), 'm') + "\"";
        // Compiled as a script: the piece, then the final 252.
        scriptrec rec{};
        rec.source = const_cast<char *>(line.c_str());
        rec.srclen = u32(line.size() + 1);
        ASSERT_EQ(sccomp(&rec), 1) << p_err;
        std::vector<u8> piece(rec.code, rec.code + rec.modoff - 1);
        if_free(&rec.code);
        if (len == 254) {
            ASSERT_EQ(piece.size(), 256u);
            EXPECT_EQ(piece[0], TK_S_CMD);
            EXPECT_EQ(piece[1], 255);
        } else {
            ASSERT_EQ(piece.size(), 258u);
            EXPECT_EQ(piece[0], TK_S_LONGCMD);
            EXPECT_EQ(piece[1] | (piece[2] << 8), 257);
        }
        EXPECT_EQ(ssopsize(piece.data(), u32(piece.size())), piece.size());
        EXPECT_EQ(codelength(piece.data(), u32(piece.size())), 0u);  // no end byte yet
        // Run it inside a script: the box shows all the text, then the
        // number after the command is the result.
        piece.push_back(TK_NUMBER);
        u8 f[8];
        wrf64(f, 42);
        piece.insert(piece.end(), f, f + 8);
        piece.push_back(TK_END);
        EXPECT_EQ(codelength(piece.data(), u32(piece.size())), piece.size());
        valrec *r = sseval(piece.data());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, VT_NUMBER);
        EXPECT_EQ(r->v.num, 42);
        ASSERT_FALSE(box_log().empty());
        EXPECT_EQ(box_log().back().text, std::string(size_t(len - 3), 'm'));
    }
}

// An option that could follow a complete command leaves the next line's
// first word unread.
TEST_F(CompileTest, AnOptionLeavesTheNextLineAlone) {
    EXPECT_EQ(compile("quit\rundo"), "04 00");
    EXPECT_EQ(reinterpret_cast<const char *>(estring), std::string("\rundo"));
    EXPECT_EQ(compile("quit now\rundo"), "04 01");
    EXPECT_EQ(reinterpret_cast<const char *>(estring), std::string("\rundo"));
}

}  // namespace
