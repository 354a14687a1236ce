// Reference text.
#include <random>

#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "engine_fixture.h"

using RefTest = EngineTest;

// Expected rows and columns are zero-based, so "R2C3" gives row 1 and column 2. AVLH counts as
// 1*17576 + 22*676 + 12*26 + 8 = 32768, hence index 32767, and AVLI is one column too far.
TEST_F(RefTest, CellsAndBlocks) {
    wsrec *ws = sheet();
    // A single cell carries its marks in both corners' bits.
    struct { const char *text; bool ok; s16 r1 = 0, r2 = 0, c1 = 0, c2 = 0; u16 abs = 0; } table[] = {
        {"A1", true, 0, 0, 0, 0, 0},
        {"a1", true, 0, 0, 0, 0, 0},
        {"$A$1", true, 0, 0, 0, 0, 15},
        {"$A1", true, 0, 0, 0, 0, ABS_C1 | ABS_C2},
        {"A$1", true, 0, 0, 0, 0, ABS_R1 | ABS_R2},
        {"R1C1", true, 0, 0, 0, 0, 0},
        {"r1c1", true, 0, 0, 0, 0, 0},
        {"R2C3", true, 1, 1, 2, 2, 0},
        {"$R2$C3", true, 1, 1, 2, 2, 15},
        {"R2$C3", true, 1, 1, 2, 2, ABS_C1 | ABS_C2},
        {"Z1", true, 0, 0, 25, 25, 0},
        {"AA10", true, 9, 9, 26, 26, 0},
        {"AVLH32768", true, 32767, 32767, 32767, 32767, 0},
        {"R32768C32768", true, 32767, 32767, 32767, 32767, 0},
        {"B2..A1", true, 1, 0, 1, 0, 0},
        {"$A$1..B3", true, 0, 2, 0, 1, ABS_R1 | ABS_C1},
        {"A1..$B$3", true, 0, 2, 0, 1, ABS_R2 | ABS_C2},
        {"R1C1..R3C2", true, 0, 2, 0, 1, 0},
        {"AVLI1", false},
        {"A0", false},
        {"A32769", false},
        {"A65537", false},   // never wraps back to A1
        {"A99999999", false},
        {"R0C1", false},
        {"R1C0", false},
        {"R32769C1", false},
        {"", false},
        {"1A", false},
        {"A1B", false},
        {"A1..", false},
        {"A1..B2..C3", false},
        {"A1:B2", false},    // no sheet named A1
        {"A", false},
        {"$", false},
        {"R1C", false},
        {"A1 ", false},
    };
    for (auto &t : table) {
        blk b{};
        wsrec *on = nullptr;
        u16 ok = cvttorc(&b, &on, t.text);
        EXPECT_EQ(ok != 0, t.ok) << t.text;
        // For a refused text just the return value counts. Testing ok as well keeps one wrong
        // result from setting off a string of corner mismatches.
        if (!t.ok || !ok) continue;
        EXPECT_EQ(on, ws) << t.text;
        // Corners come back in the order written, not sorted: "B2..A1" gives r1 = 1 and r2 = 0.
        EXPECT_EQ(b.r1, t.r1) << t.text;
        EXPECT_EQ(b.r2, t.r2) << t.text;
        EXPECT_EQ(b.c1, t.c1) << t.text;
        EXPECT_EQ(b.c2, t.c2) << t.text;
        // refabs is a global that describes the latest conversion, so it has to be read before the
        // next cvttorc.
        EXPECT_EQ(refabs, t.abs) << t.text;
    }
}

TEST_F(RefTest, APartLongerThan255CharactersFails) {
    sheet();
    std::string t = "A" + std::string(300, '1');
    blk b;
    wsrec *on;
    EXPECT_FALSE(cvttorc(&b, &on, t.c_str()));
    // Without digits this text has the form of a name, while the one above starts like a cell.
    std::string n(300, 'x');
    EXPECT_FALSE(cvttorc(&b, &on, n.c_str()));
}

TEST_F(RefTest, SheetPrefixesAndNames) {
    wsrec *main = sheet("Main");
    wsrec *sales = sheet("Sales");
    wsrec *data = sheet("Data");
    // ssaddname adds to the current sheet, so www decides who owns Total. It goes back to Main
    // below so that the bare "Total" is looked up there and fails.
    www = data;
    ASSERT_TRUE(ssaddname(L("Total"), L("B2..C9")));
    www = main;
    blk b;
    wsrec *on;
    ASSERT_TRUE(cvttorc(&b, &on, "sales:A1"));
    EXPECT_EQ(on, sales);
    EXPECT_EQ(b.r1, 0);
    ASSERT_TRUE(cvttorc(&b, &on, "SALES:$B$3..C4"));
    EXPECT_EQ(on, sales);
    EXPECT_EQ(refabs, ABS_R1 | ABS_C1);
    EXPECT_FALSE(cvttorc(&b, &on, "Nowhere:A1"));

    // A name is found only as the last part, on its own sheet.
    ASSERT_TRUE(cvttorc(&b, &on, "Data:Total"));
    EXPECT_EQ(on, data);
    // B2..C9 in zero-based terms: rows 1 to 8, columns 1 to 2.
    EXPECT_EQ(b.r1, 1);
    EXPECT_EQ(b.r2, 8);
    EXPECT_EQ(b.c2, 2);
    EXPECT_FALSE(cvttorc(&b, &on, "Total"));       // not a name of Main
    EXPECT_FALSE(cvttorc(&b, &on, "Data:Total..A1"));
    getting_token = 1;
    ASSERT_TRUE(cvttorc(&b, &on, "data:TOTAL"));
    // Total is the first name on Data, so its slot is 0.
    EXPECT_EQ(p_isname, 0);
    EXPECT_EQ(b.r2, 0);  // while scanning: the slot, no evaluation
    // The flag is global; left at 1, later lookups would go on yielding slots instead of blocks.
    getting_token = 0;

    // With the sheet closed the same text is no reference.
    free_ws(sales, 1);
    EXPECT_FALSE(cvttorc(&b, &on, "Sales:A1"));
}

TEST_F(RefTest, NamesOnOtherSheetsInNameDefinitions) {
    wsrec *data = sheet("Data");
    wsrec *user = sheet("User");
    www = data;
    ASSERT_TRUE(ssaddname(L("Rate"), L("$C$3")));
    www = user;
    ASSERT_TRUE(ssaddname(L("TheRate"), L("Data:Rate")));
    ASSERT_TRUE(ssaddname(L("Far"), L("data:A1..B2")));
    EXPECT_EQ(user->nextws, 1);  // one entry for both spellings
    EXPECT_FALSE(ssaddname(L("Self"), L("User:TheRate")));  // a name of the same sheet
    blk b;
    wsrec *on;
    // The lookup starts on User, the current sheet, and follows TheRate to Data:Rate to $C$3. The
    // sheet handed back is the one where the chain ends.
    ASSERT_TRUE(cvttorc(&b, &on, "TheRate"));
    EXPECT_EQ(on, data);
    EXPECT_EQ(b.r1, 2);
    EXPECT_EQ(b.c1, 2);
    ASSERT_TRUE(cvttorc(&b, &on, "Far"));
    EXPECT_EQ(on, data);
    EXPECT_EQ(b.c2, 1);
}

TEST_F(RefTest, NumbersSaturate) {
    struct { const char *s; u16 v; size_t used; } table[] = {
        {"1", 1, 1}, {"32768", 32768, 5}, {"32769", 0, 5}, {"65537", 0, 5},
        {"0001", 1, 4}, {"12x", 12, 2}, {"x", 0, 0}, {"4294967297", 0, 10},
    };
    for (auto &t : table) {
        // 77 is no expected result, so a 0 in the table shows that mygetnum stored it, also when
        // there is no digit.
        u16 v = 77;
        const uchar *s = reinterpret_cast<const uchar *>(t.s);
        const uchar *end = mygetnum(s, u16(strlen(t.s)), &v);
        EXPECT_EQ(v, t.v) << t.s;
        // Digits are consumed even past the limit: "65537" gives 0 but uses 5 characters. Cut to
        // 16 bits it would have passed for 1, as would 4294967297 cut to 32.
        EXPECT_EQ(size_t(end - s), t.used) << t.s;
    }
}

TEST_F(RefTest, ColumnLetters) {
    struct { u16 index; u16 letters; const char *out; } table[] = {
        {0, 1, "A"}, {25, 1, "Z"}, {26, 1, "AA"}, {51, 1, "AZ"}, {701, 1, "ZZ"}, {702, 1, "AAA"},
        {32767, 1, "AVLH"}, {0, 0, "1"}, {32767, 0, "32768"}, {32768, 1, "A"},  // low 15 bits
    };
    for (auto &t : table) {
        char buf[8];
        // The index is zero-based and the text one-based. Letters have no zero digit, so AAA (702)
        // follows ZZ (701). The result is the length without the end byte.
        u16 n = ssrcnrtoa(buf, t.index, t.letters);
        EXPECT_STREQ(buf, t.out);
        EXPECT_EQ(n, strlen(t.out));
    }
}

TEST_F(RefTest, WritingCellsAndBlocks) {
    wsrec *ws = sheet();
    uchar out[BLKNAME_BUF];
    struct { s16 r1; u16 r2; s16 c1, c2; u16 abs; s16 style; const char *want; } table[] = {
        {0, 0, 0, 0, 15, 1, "$A$1"},          // same cell, same marks: one cell
        {0, 0, 0, 0, 0, 1, "A1"},
        {0, 0, 0, 0, 5, 1, "A$1"},
        {0, 0, 0, 0, 7, 1, "$A$1..A$1"},      // marks differ
        {0, 0, 0, 0, 3, 1, "$A$1..A1"},
        {0, 2, 0, 1, 0, 0, "R1C1..R3C2"},
        {0, 2, 0, 1, 1 | 8, 0, "$R1C1..R3$C2"},
        {4, 9, 27, 27, 0, 1, "AB5..AB10"},
        {-1, 0xFFFF, 0, 0, 0, 1, "A32768"},        // wraps through the low 15 bits
    };
    for (auto &t : table) {
        // Mark bits from the lowest up are r1, c1, r2, c2. So 7 marks both parts of the first
        // corner but just the row of the second: "$A$1..A$1".
        ssmakeblk(out, t.r1, t.r2, t.c1, t.c2, t.abs, t.style);
        EXPECT_EQ(S(out), t.want);
        // The text has its length in the first byte and a zero after its last character.
        EXPECT_EQ(out[1 + out[0]], 0);
    }
    ws->refstyle = RS_R1C1;
    // RS_SHEET takes the style from the current sheet, set to R1C1 just above.
    ssmakecell(out, 4, 2, 0, RS_SHEET);
    EXPECT_EQ(S(out), "R5C3");
    ssmakecell(out, 32767, 32767, 3, RS_SHEET);
    EXPECT_EQ(S(out), "$R32768$C32768");
}

TEST_F(RefTest, RoundTripInBothStyles) {
    sheet();
    // A fixed seed makes a failing case come up again on the next run.
    std::mt19937 rng(20240);
    std::uniform_int_distribution<int> pos(0, 32767), bits(0, 3);
    for (int i = 0; i < 4000; i++) {
        // The first four rounds take the corners of the sheet: (0,0), (32767,0), (0,32767) and
        // (32767,32767).
        s16 r = s16(i < 4 ? (i & 1) * 32767 : pos(rng));
        s16 c = s16(i < 4 ? (i >> 1) * 32767 : pos(rng));
        s16 abs = s16(bits(rng));
        s16 style = s16(i & 1);
        uchar name[CELLNAME_BUF];
        ssmakecell(name, r, c, abs, style);
        blk b;
        wsrec *on;
        // name + 1 skips the length byte; the zero at the end makes the rest a C string. The
        // reader is not told which style was written.
        ASSERT_TRUE(cvttorc(&b, &on, reinterpret_cast<const char *>(name + 1))) << S(name);
        EXPECT_EQ(b.r1, r) << S(name);
        EXPECT_EQ(b.c1, c) << S(name);
        EXPECT_EQ(b.r2, r);
        EXPECT_EQ(b.c2, c);
        // ssmakecell takes two mark bits, but reading a cell sets them for both corners: 2 comes
        // back as 2 | 8 = 10.
        EXPECT_EQ(refabs, u16(abs | (abs << 2))) << S(name);
    }
}
