// The formula parser: byte vectors, errors, layout bytes, precedence, other
// sheets and imported script names.
#include <cstring>

#include "engine/bytecode.h"
#include "engine/extref.h"
#include "engine/plaincell.h"
#include "engine/valstack.h"
#include "parse_util.h"

// f64 bytes from tests/engine/f64bytes.py (Python's struct).
#define F1 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F
// The eight bytes of each constant stand lowest first, as the parser writes them: 2.0 is
// 0x4000000000000000, so the 0x40 comes last.
#define F2 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40
#define F3 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40
#define F05 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F
// 0.01 has no exact binary form. These are the bytes of the nearest double, 0x3F847AE147AE147B,
// and "1%" has to give exactly them.
#define F001 0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F

namespace {

// One row of the byte table: the formula, whether blanks, parentheses and comments are kept as
// layout bytes, and the complete code including the closing 0xFF.
struct vec {
    const char *text;
    bool layout;
    bytes want;
};

}  // namespace

// Operands come before their operator. A cell is an opcode, then row and column as 16-bit values,
// low byte first, counted from zero. Relative parts are distances from B2, so A1 gives -1 and -1
// (FF FF FF FF) and c4 gives +2 and +1. A $ on the column adds 1 to the opcode, a $ on the row
// adds 2. A range has one flag byte with two such bits for each corner, then both rows, then both
// columns.
TEST_F(ParseTest, ByteVectorsInB2) {
    // The jumps in IF count from their own two-byte field. In IF(1,2,3) the first field is at
    // offset 10 and holds 14, which leads to 24, the start of the constant 3. The second is at 22
    // and holds 12, which leads to 34, just behind the IF token 0x8E.
    const vec table[] = {
        {"A1", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"$A$1", false, {0x03, 0x00, 0x00, 0x00, 0x00, 0xFF}},
        {"A$1", false, {0x02, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
        {"$A1", false, {0x01, 0xFF, 0xFF, 0x00, 0x00, 0xFF}},
        {"c4", false, {0x00, 0x02, 0x00, 0x01, 0x00, 0xFF}},
        {"R1C1", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"A1..$B$3", false, {0x08, 0x0C, 0xFF, 0xFF, 0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0xFF}},
        {"A1..A1", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"$A$1..A1", false, {0x08, 0x03, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
        {"1+2*3", false, {0x18, F1, 0x18, F2, 0x2C, F3, 0x2E, 0xFF}},
        {"A1+2", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A, F2, 0xFF}},
        {"A1-2", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2B, F2, 0xFF}},
        {"A1*2", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, F2, 0xFF}},
        {"A1/2", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2D, F2, 0xFF}},
        // A tighter operator or a postfix unit takes the constant back.
        {"2*3^2", false, {0x18, F2, 0x18, F3, 0x18, F2, 0x34, 0x30, 0xFF}},
        {"2*3 IN", false, {0x18, F2, 0x18, F3, 0x3F, 0x30, 0xFF}},
        {"1-2-3", false, {0x18, F1, 0x2B, F2, 0x2B, F3, 0xFF}},
        {"50%", false, {0x18, F05, 0xFF}},
        {"1%", false, {0x18, F001, 0xFF}},
        {"\"a\"\"b\"", false, {0x19, 0x03, 'a', '"', 'b', 0xFF}},
        {"+A1", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"-A1", false, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x32, 0xFF}},
        {"IF(1,2,3)", false, {0x18, F1, 0x1C, 0x0E, 0x00, 0x18, F2, 0x1D, 0x0C, 0x00, 0x18, F3, 0x8E, 0xFF}},
        // Token 300 and 415 as 254 and the token - 256.
        {"AXISMINOR()", false, {0xFE, 0x2C, 0xFF}},
        {"version()", false, {0xFE, 0x9F, 0xFF}},
        {"SUM(1,2)", false, {0x18, F1, 0x18, F2, 0xA7, 0x02, 0xFF}},
        {"ROWS(A1)", false, {0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xD1, 0xFF}},  // argument in reference mode
        {"PI()", false, {0x4E, 0xFF}},
        {"GOALSEEK(1,2,A1*2)", false,
         {0x18, F1, 0x18, F2, 0x1E, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, F2, 0x9C, 0xFF}},
        // Layout mode.
        {"A1 + $B$1", true, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x03, 0x00, 0x00, 0x01, 0x00, 0x1F, 0x2E, 0xFF}},
        {"(1)", true, {0x18, F1, 0x25, 0xFF}},
        {" (1 )", true, {0x1F, 0x26, 0x18, F1, 0x1F, 0x27, 0xFF}},
        {"(1)", false, {0x18, F1, 0xFF}},
        {"1 +  2", true, {0x18, F1, 0x1F, 0x2A, F2, 0x28, 0x21, 0x02, 0xFF}},
        {"PI ( )", true, {0x4E, 0x28, 0x1F, 0x29, 0x1F, 0xFF}},
        {"\n\n A1", true, {0x22, 0x02, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"\nA1 ", true, {0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0xFF}},
        {"1{c}", true, {0x18, F1, 0x23, 0x03, 0x00, '{', 'c', '}', 0xFF}},
        {"1{c}", false, {0x18, F1, 0xFF}},
    };
    // Both sides are compared as hex text, so a failure prints readable bytes, along with the
    // formula and the parser's error code.
    for (const vec &v : table) {
        bytes got = P(v.text, v.layout);
        EXPECT_EQ(hex(got), hex(v.want)) << v.text << " (p_err " << p_err << ")";
    }
}

// Each limit is tested from both sides: 30 parentheses, 30 arguments, 255 characters of text and
// 32 minus signs pass, and one more of each is refused with the code in the table.
TEST_F(ParseTest, ErrorCodes) {
    std::string open31(31, '('), close31(31, ')'), open30(30, '('), close30(30, ')');
    std::string deep31 = open31 + "1" + close31, deep30 = open30 + "1" + close30;
    std::string text255 = "\"" + std::string(255, 'x') + "\"", text256 = "\"" + std::string(256, 'x') + "\"";
    std::string sum30 = "SUM(1";
    // "SUM(1" already has one argument, so 29 more make 30. The 31-argument text must be copied
    // from it before the closing parenthesis is added.
    for (int i = 0; i < 29; i++) sum30 += ",1";
    std::string sum31 = sum30 + ",1)";
    sum30 += ")";
    std::string minus32(32, '-'), minus33(33, '-');
    struct { std::string text; u16 err; } table[] = {
        {"A1+", 4},
        {"", 4},
        {"*2", 4},
        {"1+*2", 4},
        {"SUM(1", 2},
        {"(1+2", 2},
        {"SUM(1,)", 4},
        {"IF(1,2)", 3},
        {"IF(1,2,3,4)", 3},
        {"SUM()", 3},
        {"PI(1)", 3},
        {sum31, 3},
        {sum30, 0},
        {deep31, 11},
        {deep30, 0},
        {"SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM(SUM("
         "SUM(SUM(SUM(SUM(SUM(SUM(1)))))))))))))))))))))))))))))))", 11},
        {text256, 4},
        {text255, 0},
        {"\"open", 4},
        {"1+NOT 2", 4},
        {"SUM", 4},
        {"NoSuchName", 4},
        {"GOALSEEK(1,2,GOALSEEK(1,2,3))", 11},
        {"GOALSEEK(GOALSEEK(1,2,3),2,3)", 0},
        {minus32 + "1", 0},
        {minus33 + "1", 11},
        {"'Unclosed:A1", 4},
        {"IN", 4},
    };
    for (auto &t : table) {
        // 99 is in no row of the table, so a parse that left p_err alone would fail, also in the
        // rows that expect 0.
        p_err = 99;
        u16 n = ssparser(t.text.c_str());
        EXPECT_EQ(p_err, t.err) << t.text;
        // The returned length and p_err must agree: a length of zero exactly when there is an
        // error.
        EXPECT_EQ(n != 0, t.err == 0) << t.text;
    }
}

TEST_F(ParseTest, TheBufferIsNeverOverrun) {
    // A comment of thousands of characters in layout mode: error 11.
    std::string text = "1+{" + std::string(5000, 'c') + "}2";
    // The comment would be copied into the code in layout mode, so its 5000 characters have to be
    // checked against the buffer before they are written.
    EXPECT_EQ(P(text.c_str(), true).size(), 0u);
    EXPECT_EQ(p_err, 11);
    // Output just short of the limit: many additions of a cell.
    std::string sum = "A1";
    // 401 cells of 5 bytes, 400 adds and the end byte would need 2406 bytes, well above the 1224
    // that the last case below fills.
    for (int i = 0; i < 400; i++) sum += "+A1";
    EXPECT_TRUE(P(sum.c_str()).empty());
    EXPECT_EQ(p_err, 11);
    // Code of exactly the limit fits: 204 cells of 5 bytes, 203 adds, end.
    sum = "A1";
    // len counts the code without its end byte. Each "+A1" costs 6 bytes, a cell and an add, and
    // the extra 1 in the loop condition keeps room for the end byte.
    u32 len = 5;
    while (len + 6 + 1 <= TOKBUF_LIMIT) {
        sum += "+A1";
        len += 6;
    }
    bytes b = P(sum.c_str());
    ASSERT_FALSE(b.empty()) << p_err;
    EXPECT_LE(b.size(), size_t(TOKBUF_LIMIT));
    // A long run of blanks in layout mode takes a few bytes only.
    text = std::string(3000, ' ') + "1";
    b = P(text.c_str(), true);
    ASSERT_FALSE(b.empty()) << p_err;
    // Turning the code back into text must restore all 3000 blanks, which shows that the short
    // form loses nothing.
    EXPECT_EQ(U(ws, b), text);
}

// A run of blanks is 0x21 with a one-byte count, a run of line ends is 0x22 with a count, and a
// single one has its own code without a count (0x1F and 0x20). A longer run therefore needs
// several pieces, and the unparser has to add them up again.
TEST_F(ParseTest, LayoutCountsAboveAByteAreSplit) {
    std::string text = std::string(300, ' ') + "1";
    bytes b = P(text.c_str(), true);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(hex(bytes(b.begin(), b.begin() + 4)), "21 FF 21 2D");  // 255 + 45 blanks
    EXPECT_EQ(U(ws, b), text);
    // 256 is the smallest count that does not fit a byte. The rest is one line end, so the second
    // piece is the single code 0x20 and not 22 01.
    text = std::string(256, '\n') + "1";
    b = P(text.c_str(), true);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(hex(bytes(b.begin(), b.begin() + 3)), "22 FF 20");  // 255 + 1 line ends
    EXPECT_EQ(U(ws, b), text);
}

// The parser keeps its state in globals. The first three formulas break off inside parentheses, IF
// and GOALSEEK, then the globals are set to bad values by hand. The next parse must reset them
// itself, since no caller does it.
TEST_F(ParseTest, EveryParseStartsClean) {
    EXPECT_TRUE(P("((((((((1").empty());
    EXPECT_TRUE(P("IF(1,2").empty());
    EXPECT_TRUE(P("GOALSEEK(1,2,").empty());
    // Leftovers of an aborted parse or of a caller.
    naming = 1;
    rcflag = 1;
    in_goal = 1;
    nobinaryops = 0;
    // 29 is one below the 30 nested parentheses that ErrorCodes accepts, so a level carried over
    // would leave almost no room.
    p_level = 29;
    p_err = 7;
    parseflags = 0xFF;
    bytes b = P("A1+GOALSEEK(1,2,3)");
    EXPECT_FALSE(b.empty()) << p_err;
    EXPECT_EQ(b[0], 0x00);  // relative, not a reference-mode cell
    EXPECT_EQ(p_level, 0);
    EXPECT_EQ(in_goal, 0);
    // All eight bits were set before the call. Only the one that this formula sets itself may
    // remain.
    EXPECT_EQ(parseflags, 0x04);
}

// The order of the operators shows in the code, because an operator is written once its operands
// are complete. Unary minus binds tighter than ^, NOT looser than the comparisons, & tighter than
// =, and AND and OR share one level. Equal levels group from the left, also for ^: 2^3^2 is
// (2^3)^2.
TEST_F(ParseTest, PrecedenceOfTheCommandsFile) {
    struct { const char *text; bytes want; } table[] = {
        {"2*-3", {0x18, F2, 0x18, F3, 0x32, 0x30, 0xFF}},
        {"2^-1", {0x18, F2, 0x18, F1, 0x32, 0x34, 0xFF}},
        {"-2^2", {0x18, F2, 0x32, 0x18, F2, 0x34, 0xFF}},  // (-2)^2
        {"A1 AND NOT B1", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x38, 0x36, 0xFF}},
        {"NOT A1=1", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x18, F1, 0x39, 0x38, 0xFF}},  // NOT (A1=1)
        {"1&2=3", {0x18, F1, 0x18, F2, 0x35, 0x18, F3, 0x39, 0xFF}},
        {"1 OR 2 AND 3", {0x18, F1, 0x18, F2, 0x37, 0x18, F3, 0x36, 0xFF}},  // left to right
        {"2^3^2", {0x18, F2, 0x18, F3, 0x34, 0x18, F2, 0x34, 0xFF}},
        {"1<=2<>3", {0x18, F1, 0x18, F2, 0x3D, 0x18, F3, 0x3E, 0xFF}},
    };
    for (auto &t : table) EXPECT_EQ(hex(P(t.text)), hex(t.want)) << t.text;
}

// The flags are collected over the whole formula and start from zero with each parse, so the 0x05
// of the second formula must not show up in the third.
TEST_F(ParseTest, FlagsOfTheTokensRead) {
    P("1+2");
    EXPECT_EQ(parseflags, 0);
    P("A1+RAND()");
    EXPECT_EQ(parseflags, 0x05);
    P("SUM(1)");
    EXPECT_EQ(parseflags, 0x08);
}

// A name is coded as its number in the sheet's name table, two bytes with the low byte first:
// Total was added first and is 0, Rate is 1. Case does not matter when a name is looked up. In
// reference mode the opcode is 0x0A instead of 0x09, just as a cell has 0x04 instead of 0x00.
TEST_F(ParseTest, NamesAndReferenceMode) {
    ASSERT_TRUE(ssaddname(L("Total"), L("B2..C9")));
    ASSERT_TRUE(ssaddname(L("Rate"), L("$C$3")));
    EXPECT_EQ(hex(P("rate")), "09 01 00 FF");
    EXPECT_EQ(hex(P("Total*2")), "09 00 00 2C 00 00 00 00 00 00 00 40 FF");
    EXPECT_EQ(hex(P("ROWS(Total)")), "0A 00 00 D1 FF");
    // ssparseref starts the whole text in reference mode, where ROWS only does so for its
    // argument. It leaves the code in tokbuf and returns the length, so the bytes must be read
    // before the next parse.
    u16 n = ssparseref("A1");
    EXPECT_EQ(hex(bytes(tokbuf, tokbuf + n)), "04 FF FF FF FF FF");
    n = ssparseref("Rate+1");
    EXPECT_EQ(hex(bytes(tokbuf, tokbuf + n)), "0A 01 00 2A 00 00 00 00 00 00 F0 3F FF");
    // Names keep their blanks in layout mode like every operand.
    bytes b = P(" Rate +  Total", true);
    // Layout bytes stand before the token they belong to, in code order. The two blanks after the
    // + belong to Total (21 02), and the blank before the + comes later, next to the add (1F 2E),
    // because the add is written after its right operand.
    EXPECT_EQ(hex(b), "1F 09 01 00 21 02 09 00 00 1F 2E FF");
    EXPECT_EQ(U(ws, b), " Rate +  Total");
}

// The byte after the opcode is the sheet's slot in the table of the sheet that holds the formula.
// A name on the other sheet is stored as its text with a length (04 "Rate") and not as a number.
TEST_F(ParseTest, OtherSheetsGoThroughTheExternalSheetTable) {
    wsrec *data = sheet("Data");
    ASSERT_TRUE(data);
    // ssaddname adds to the sheet in www, so www is switched to Data for Rate and back again
    // before the formulas are parsed.
    www = ws;
    ASSERT_TRUE(ssaddname(L("Total"), L("A1")));
    www = data;
    ASSERT_TRUE(ssaddname(L("Rate"), L("$B$2")));
    www = ws;
    struct { const char *text; const char *want; } table[] = {
        {"Data:A1", "0B 00 FF FF FF FF FF"},
        {"data:$A$1", "0E 00 00 00 00 00 FF"},
        {"Data:$A$1..$B$2", "13 00 0F 00 00 01 00 00 00 01 00 FF"},
        {"Data:Rate", "14 00 04 52 61 74 65 FF"},
        {"ROWS(Data:A1)", "0F 00 FF FF FF FF D1 FF"},
        {"ROWS(Data:Rate)", "15 00 04 52 61 74 65 D1 FF"},
    };
    for (auto &t : table) {
        bytes b = P(t.text);
        EXPECT_EQ(hex(b), t.want) << t.text;
        // Bit 0 must be set for each formula that reads another sheet, also when the reference is
        // an argument of ROWS.
        EXPECT_EQ(parseflags & 1, 1) << t.text;
    }
    // Six formulas and two spellings of the sheet name share one slot, since the lookup ignores
    // case and reuses what it finds.
    ASSERT_EQ(ws->nextws, 1);
    EXPECT_EQ(S(ws->extws[0].name), "Data");
    EXPECT_EQ(ws->extws[0].ws, data);
    // A sheet that is not open is no reference (the text names an
    // imported script global); Main's own prefix is.
    EXPECT_EQ(hex(P("Gone:A1")), "1A 02 00 FF");
    EXPECT_EQ(hex(P("Main:A1")), "00 FF FF FF FF FF");
    // The prefix of the formula's own sheet is dropped and gives a plain cell, and the unknown
    // sheet became an import, so neither took a slot.
    EXPECT_EQ(ws->nextws, 1);
}

// The slot number is one byte in the code, so 256 slots, 0 to 255, are all that can be addressed.
// A further sheet must fail with error 21 and leave the table as it was.
TEST_F(ParseTest, The257thExternalSheetIsRefused) {
    wsrec *data = sheet("Data");
    www = ws;
    char name[16];
    for (int i = 0; i < 256; i++) {
        snprintf(name, sizeof name, "S%d", i);
        ASSERT_TRUE(ssgetextwsnr(ws, L(name)));
    }
    EXPECT_TRUE(P("Data:A1").empty());
    EXPECT_EQ(p_err, 21);
    EXPECT_EQ(ws->nextws, 256);
    // A sheet already in the table still works.
    ws->extws[255].ws = nullptr;
    restralloc(&ws->extws[255].name, L("Data"));
    EXPECT_EQ(hex(P("Data:A1")), "0B FF FF FF FF FF FF");
    (void)data;
}

TEST_F(ParseTest, ImportedScriptNames) {
    // A global, a call, and calls with other argument counts.
    EXPECT_EQ(hex(P("lib:x")), "1A 02 00 FF");
    // Three calls give two items: an item is told apart by file, name and number of arguments,
    // without regard to case. lib:f(1) and lib:f(2) share one, and LIB:F(1,2) gets its own.
    bytes b = P("lib:f(1)+lib:f(2)+LIB:F(1,2)");
    ASSERT_FALSE(b.empty()) << p_err;
    ASSERT_EQ(ws->nimpfiles, 1);
    EXPECT_EQ(S(ws->impfiles[0].name), "lib");
    ASSERT_EQ(ws->nimpfuncs, 3);
    // The length in the second byte counts what follows it. For x that is the kind and the letter,
    // 2 bytes. A call also stores its number of arguments, which makes 3.
    const u8 *x = sswsimpitem(ws, 0), *f1 = sswsimpitem(ws, 1), *f2 = sswsimpitem(ws, 2);
    ASSERT_TRUE(x && f1 && f2);
    EXPECT_EQ(hex(bytes(x, x + 4)), "00 02 00 78");            // file 0, length 2, global, "x"
    EXPECT_EQ(hex(bytes(f1, f1 + 5)), "00 03 01 01 66");       // a call with one argument
    EXPECT_EQ(hex(bytes(f2, f2 + 5)), "00 03 01 02 46");       // with two, as first typed
    // Every mention in a formula counts as one use, so the two calls with one argument in the same
    // formula count twice.
    EXPECT_EQ(ws->impfuncs[1].uses, 2);
    EXPECT_EQ(ws->impfuncs[2].uses, 1);
    EXPECT_EQ(hex(P("lib:f(1)")), "18 00 00 00 00 00 00 F0 3F 1B 01 02 01 F9 FF");
    // Layout bytes come after the 249: blanks before ")" (40), then between
    // the name and "(" (41).
    b = P("lib:f (1 )", true);
    EXPECT_EQ(hex(b), "18 00 00 00 00 00 00 F0 3F 1B 01 02 01 F9 28 1F 29 1F FF");
    EXPECT_EQ(U(ws, b), "lib:f (1 )");
    // A failed parse gives back the uses it took.
    u16 before = ws->impfuncs[1].uses;
    EXPECT_TRUE(P("lib:f(1)+").empty());
    EXPECT_EQ(ws->impfuncs[1].uses, before);
    // A quoted name with two colons is an import too.
    b = P("'my lib:a:b'(1)");
    ASSERT_FALSE(b.empty()) << p_err;
    EXPECT_EQ(U(ws, b), "'my lib:a:b'(1)");
}

// Item numbers are one byte too, so the table ends at 256 items. The refusal has its own error,
// 1194, and adds nothing to the table.
TEST_F(ParseTest, The257thImportedItemIsRefused) {
    u8 item[8];
    for (int i = 0; i < 256; i++) {
        // The item begins with its length here, without the file number: the kind byte plus the
        // name, so "v255" gives 5. The 0 in item[1] marks a global. The longest name with its
        // terminating zero takes 5 of the 6 bytes behind the two header bytes.
        item[0] = u8(1 + snprintf(reinterpret_cast<char *>(item + 2), 6, "v%d", i));
        item[1] = 0;
        ASSERT_TRUE(ssgetwsimpnr(ws, L("lib"), item)) << i;
    }
    EXPECT_TRUE(P("lib:fresh").empty());
    EXPECT_EQ(p_err, 1194);
    EXPECT_EQ(ws->nimpfuncs, 256);
    // A freed slot is used again.
    ssdropwsimp(ws, 7);
    EXPECT_EQ(hex(P("lib:fresh")), "1A 02 07 FF");
}

// The quotes enclose the sheet and the reference together, and a quote inside the name is doubled.
// Slots are given out in order of first use, hence 0, 1 and 2. The unparser has to put back both
// the quotes and the doubling.
TEST_F(ParseTest, QuotedSheetNamesAndNames) {
    wsrec *odd = sheet("Budget 2024");
    wsrec *num = sheet("1990");
    wsrec *amp = sheet("Q&A's");
    www = ws;
    ASSERT_TRUE(odd && num && amp);
    struct { const char *text; u8 op; u8 idx; } table[] = {
        {"'Budget 2024:A1'", 0x0B, 0},
        {"'1990:A1..B2'", 0x13, 1},
        {"'Q&A''s:$A$1'", 0x0E, 2},
    };
    for (auto &t : table) {
        bytes b = P(t.text);
        ASSERT_GE(b.size(), 2u) << t.text << " p_err " << p_err;
        EXPECT_EQ(b[0], t.op) << t.text;
        EXPECT_EQ(b[1], t.idx) << t.text;
        EXPECT_EQ(U(ws, b), t.text);
    }
}

// With compiling set, an unknown word is looked up as a script variable and not as a sheet name.
TEST_F(ParseTest, ScriptModeAsksTheCompilersHooks) {
    compiling = 1;
    bytes b = P("A1+x");
    // compiling is cleared right after each parse, so that nothing else in the test runs in script
    // mode.
    compiling = 0;
    EXPECT_TRUE(b.empty());  // no script is being compiled: no variable x
    compiling = 1;
    b = P("A1+Main:B2");
    compiling = 0;
    // References are absolute; one with a sheet is resolved when run.
    EXPECT_EQ(hex(b), "03 00 00 00 00 16 07 4D 61 69 6E 3A 42 32 2E FF");
}

// tokeq compares the global token with a whole word: case is ignored, but neither a longer nor a
// shorter word may match.
TEST_F(ParseTest, TokeqAndTheScanner) {
    strcpy(token, "sum");
    EXPECT_TRUE(tokeq("SUM"));
    EXPECT_FALSE(tokeq("SUMSQ"));
    EXPECT_FALSE(tokeq("SU"));
    // The scanner leaves the text after the formula for the caller.
    EXPECT_FALSE(P("1+2 3").empty());
    // A parse that stops early still succeeds and returns code, so a caller that wants the whole
    // text used must ask parse_leftover. Blanks at the end do not count as leftover, nor does a
    // comment in layout mode.
    EXPECT_TRUE(parse_leftover());
    EXPECT_FALSE(P("1+2  ").empty());
    EXPECT_FALSE(parse_leftover());
    EXPECT_FALSE(P("1+2 {note}", true).empty());
    EXPECT_FALSE(parse_leftover());
}

// The text of a name may only be a single cell or range, also on another sheet. It is always
// stored absolute: b2..c3 becomes rows 1 and 2 and columns 1 and 2 with all four flag bits set.
// Operators, parentheses, constants, names and imports are refused with error 4.
TEST_F(ParseTest, NameDefinitions) {
    wsrec *odd = sheet("Budget 2024");
    www = ws;
    ASSERT_TRUE(odd);
    ASSERT_TRUE(ssaddname(L("Rate"), L("C3")));
    struct { const char *text; const char *want; u16 err; } table[] = {
        {"A1", "07 00 00 00 00 FF", 0},                    // absolute, as a reference
        {"  b2..c3 ", "08 0F 01 00 02 00 01 00 02 00 FF", 0},
        {"'Budget 2024:A1'", "12 00 00 00 00 00 FF", 0},
        {"'Budget 2024:A1..B2'", "13 00 0F 00 00 01 00 00 00 01 00 FF", 0},
        {"Rate", "", 4},                                   // a name of the same sheet
        {"A1+1", "", 4},
        {"A1 IN", "", 4},
        {"(A1)", "", 4},
        {"1", "", 4},
        {"lib:x", "", 4},
        {"", "", 4},
    };
    for (auto &t : table) {
        u16 n = ssparsename(t.text);
        EXPECT_EQ(p_err, t.err) << t.text;
        // tokbuf is only read when a length came back. After an error it may hold the start of a
        // refused definition.
        EXPECT_EQ(hex(n ? bytes(tokbuf, tokbuf + n) : bytes()), t.want) << t.text;
        // The parse switches naming on for itself and must switch it off on failure too, or the
        // next formula would be read as a name definition.
        EXPECT_EQ(naming, 0);
    }
    // The refused import gave its use back.
    ASSERT_EQ(ws->nimpfuncs, 1);
    // lib:x had taken item 0 before it was refused. The table keeps its length of 1, but the slot
    // is empty again.
    EXPECT_EQ(sswsimpitem(ws, 0), nullptr);
}

// Plain formulas take a short path in the parser and the unparser. Over a
// table of formulas plain and nearly plain, each path gives what the
// general one gives: the code, the error, the flags and the state the
// scanner leaves; and the text of every code, in both reference styles.
TEST_F(ParseTest, PlainFormulasTakeAShortPathWithTheGeneralResult) {
    // A copy of the result and of the globals a parse leaves behind. The copy is needed because
    // the second parse overwrites the same buffers and variables.
    struct parsestate {
        bytes code;
        u16 err, flags, toknumb, toklevel, nobinary, leftover, abs, after;
        long end, last;
        blk refb, cvtb;
        wsrec *refws, *cvtws;
        u64 num;
        std::string token;
    };
    // Parses once on the chosen path and takes the copy. The switch is set back to 1 at once, so
    // later calls have the short path again.
    auto parse = [&](const char *text, bool plain) {
        parse_plainpath = plain;
        // Both runs start from the same odd number. If only one path stores into curval, the two
        // values differ afterwards.
        curval[0] = -7.5;
        u16 n = ssparser(text);
        parse_plainpath = 1;
        parsestate s{};
        s.code = n ? bytes(tokbuf, tokbuf + n) : bytes();
        s.err = p_err;
        s.flags = parseflags;
        s.toknumb = toknumb;
        s.toklevel = tok_level;
        s.nobinary = nobinaryops;
        s.leftover = n ? parse_leftover() : 0;
        s.abs = refabs;
        s.after = letter_after_digit;
        // The scanner's two positions are kept as distances from the start of the text, which
        // makes a failed comparison readable.
        s.end = estring - reinterpret_cast<const uchar *>(text);
        s.last = lastestring - reinterpret_cast<const uchar *>(text);
        s.refb = ref.b;
        s.refws = ref.ws;
        s.cvtb = cvtref.b;
        s.cvtws = cvtref.ws;
        // The number is compared by its bits, so that 0 and -0 count as different.
        memcpy(&s.num, &curval[0], 8);
        s.token = token;
        return s;
    };
    auto sameblk = [](const blk &a, const blk &b) { return a.r1 == b.r1 && a.r2 == b.r2 && a.c1 == b.c1 && a.c2 == b.c2; };
    struct row {
        const char *text;
        bool plain;  // takes the short path
    };
    // The rows lie close to the border of the short path: one operand, or two with one of + - * /
    // and no blanks. AVLH is column 1*17576 + 22*676 + 12*26 + 8 = 32768, the last one, so AVLI1
    // is out, as is row 32769.
    const row table[] = {
        {"A1+1", true},       {"B3-2.5", true},     {"$A$1*2", true},       {"a1/B$2", true},
        {"$C4+D$5", true},    {"AVLH32768-1", true}, {"A1", true},          {"7", true},
        {"1+A1", true},       {"12.5/4", true},      {"3*2", true},          {"A1+1e5", true},
        {"A01+0", true},      {"z9*z9", true},       {"AB12-$CD$34", true}, {"A1*0.1", true},
        {"A0+1", false},      {"AVLI1+1", false},    {"A32769+1", false},   {"ZZZZZ1+1", false},
        {"A123456+1", false}, {"A1+1%", false},      {"A1+-1", false},      {"A1 +1", false},
        {"A1+ 1", false},     {" A1+1", false},      {"A1+1 ", false},      {"A1+SUM(B1)", false},
        {"SUM(A1)", false},   {"A1:A3", false},      {"A1..B2", false},     {"R1C1+1", false},
        {"A1+B1+C1", false},  {"A1*2+3", false},     {"A1+2*3", false},     {"A1+(1)", false},
        {"A1&B1", false},     {"A1<B1", false},      {"A1+", false},        {"+A1", false},
        {"A1+B", false},      {"A1B1", false},       {"$A1+$1", false},     {"A$1$+1", false},
        {"A1_+1", false},     {"A1+1)", false},      {"A1+1x", false},      {".5+A1", false},
        {"A1+{c}1", false},   {"Rate1+1", false},    {"A1(2)", false},      {"", false},
        {"A1++1", false},     {"1A", false},         {"A1^2", false},       {"-1", false},
    };
    // The same text has other relative distances in each of these cells, so the short path must
    // subtract the current cell as the general one does.
    const s16 cells[][2] = {{1, 1}, {0, 0}, {200, 30}};
    for (int layout = 0; layout < 2; layout++)
    for (const auto &at_ : cells) {
        at(at_[0], at_[1]);
        for (const row &t : table) {
            SCOPED_TRACE(std::string(t.text) + " at " + std::to_string(at_[0]) + "," + std::to_string(at_[1]) +
                         (layout ? ", layout" : ""));
            // The counter shows which path ran. It must stand still for the general run and go up
            // by one for a plain row. Without this check the two results could agree only because
            // the short path was never taken.
            u32 before = parse_plaintaken;
            // ssparser is called directly here, so layout mode has to be set through parsing. It
            // stays on for both runs and is cleared before the unparser is called.
            parsing = u16(layout);
            parsestate g = parse(t.text, false);
            EXPECT_EQ(parse_plaintaken, before);
            parsestate f = parse(t.text, true);
            parsing = 0;
            EXPECT_EQ(parse_plaintaken - before, t.plain ? 1u : 0u);
            EXPECT_EQ(hex(f.code), hex(g.code));
            EXPECT_EQ(f.err, g.err);
            EXPECT_EQ(f.flags, g.flags);
            EXPECT_EQ(f.toknumb, g.toknumb);
            EXPECT_EQ(f.toklevel, g.toklevel);
            EXPECT_EQ(f.nobinary, g.nobinary);
            EXPECT_EQ(f.leftover, g.leftover);
            EXPECT_EQ(f.abs, g.abs);
            EXPECT_EQ(f.after, g.after);
            EXPECT_EQ(f.end, g.end);
            EXPECT_EQ(f.last, g.last);
            EXPECT_TRUE(sameblk(f.refb, g.refb));
            EXPECT_EQ(f.refws, g.refws);
            EXPECT_TRUE(sameblk(f.cvtb, g.cvtb));
            EXPECT_EQ(f.cvtws, g.cvtws);
            EXPECT_EQ(f.num, g.num);
            EXPECT_EQ(f.token, g.token);
            // A formula that failed has no code to turn into text. Skipping here is harmless for
            // refstyle, which is only changed further down.
            if (g.code.empty()) continue;
            // The same code is written as text in both reference styles, first by the general
            // path, then by the short one. The sheet is set back to A1 style afterwards, because
            // the next formulas are typed that way.
            for (u16 style : {u16(RS_A1), u16(RS_R1C1)}) {
                ws->refstyle = style;
                u32 ubefore = unparse_plaintaken;
                unparse_plainpath = 0;
                std::string gu = U(ws, g.code);
                unparse_plainpath = 1;
                EXPECT_EQ(unparse_plaintaken, ubefore);
                EXPECT_EQ(U(ws, g.code), gu) << "style " << style;
                // Some other texts give plain codes too (A1+1%, A1 +1).
                if (t.plain) EXPECT_EQ(unparse_plaintaken - ubefore, 1u) << "style " << style;
            }
            ws->refstyle = RS_A1;
        }
    }
    // Plain cell names read on their short path as the general reader
    // (cvttorc) reads them, out of range and near misses included.
    for (const char *name : {"A1", "$A$1", "a$1", "$b7", "AVLH32768", "AVLI1", "A32769", "A32768", "A0", "ZZZZ1",
                             "ABCDE1", "A123456", "A01", "R1C1", "R2C", "$A1$", "A1B", "1A", "A", "7", "$", "A$",
                             "A1.", "A1:B2", "A1..B2", "AAA99999"}) {
        SCOPED_TRACE(name);
        www = ws;
        rrr = ccc = 0;
        // 9 is a marker: if the short reader left the variable alone and cvttorc wrote it, the
        // comparison below would show it.
        letter_after_digit = 9;
        u16 fast = plaincellname(name, u32(strlen(name)));
        // Saved before cvttorc runs, since its own results are read from the same globals
        // afterwards.
        const blk fb = cvtref.b;
        const wsrec *fws = cvtref.ws;
        const u16 fabs = refabs, fafter = letter_after_digit;
        blk gb{};
        wsrec *gws = nullptr;
        // cvttorc also reads ranges, while the short reader handles single cells only. For a text
        // with ".." or a colon the expected answer is therefore 0, whatever cvttorc says.
        bool plain = !strchr(name, ':') && !strstr(name, "..");
        u16 general = cvttorc(&gb, &gws, name) && plain;
        EXPECT_EQ(fast, general);
        if (!fast || !general) continue;
        EXPECT_TRUE(sameblk(fb, gb));
        EXPECT_EQ(fws, gws);
        EXPECT_EQ(fabs, refabs);
        EXPECT_EQ(fafter, letter_after_digit);
    }
    // Codes no parse makes plain: layout, a cut code, bytes after the end.
    const bytes plainish = P("A1+B1");
    ASSERT_FALSE(plainish.empty());
    // The code has 12 bytes: two cells of 5, the add and the end byte. The cuts from 1 to 11 all
    // lack the end byte, and some stop inside a cell.
    for (size_t cut = 1; cut < plainish.size(); cut++) {
        bytes b(plainish.begin(), plainish.begin() + long(cut));
        unparse_plainpath = 0;
        std::string gu = U(ws, b);
        unparse_plainpath = 1;
        EXPECT_EQ(U(ws, b), gu) << "cut at " << cut;
    }
    for (const char *text : {"A1 + 1", "A1+ B1", "(A1)+1", "A1+1 "}) {
        bytes b = P(text, true);
        ASSERT_FALSE(b.empty()) << text;
        unparse_plainpath = 0;
        std::string gu = U(ws, b);
        unparse_plainpath = 1;
        EXPECT_EQ(U(ws, b), gu) << text;
        // The general text is also checked against the input, so the two paths cannot pass by
        // being wrong in the same way.
        EXPECT_EQ(gu, text);
    }
}
