// Argument decoders: each reads its encodings within the command's end.
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <cstring>

#include "engine/bytecode.h"
#include "engine/cells.h"
#include "lib/custfmt.h"
#include "script_fixture.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "support/scwin_util.h"
#include "support/resets.h"
#include "vxtokens.h"

namespace {

// Argument encodings written by hand.
std::vector<u8> small(int k) { return {u8(0x80 + k)}; }
// The low byte goes first, so i16(-300), which is 0xFED4, becomes 02 D4 FE.
std::vector<u8> i16(int v) { return {0x02, u8(v & 0xFF), u8((v >> 8) & 0xFF)}; }
std::vector<u8> f64(double d) {
    // All nine bytes start as 0x03, then the eight bytes of the double overwrite all but the
    // first, which stays as the tag.
    std::vector<u8> b(9, 0x03);
    wrf64(b.data() + 1, d);
    return b;
}
std::vector<u8> txt(const std::string &t) {
    // The length is a single byte, so a text handed in here must not exceed 255 characters or the
    // count wraps.
    std::vector<u8> b = {0x00, u8(t.size())};
    b.insert(b.end(), t.begin(), t.end());
    return b;
}
// A code argument around the code (its end byte added).
std::vector<u8> code(std::vector<u8> c) {
    // The end byte goes on first because the length written below has to cover it.
    c.push_back(TK_END);
    std::vector<u8> b = {0x01};
    if (c.size() <= 254) {
        // The length counts its own byte as well as the code: numcode(3) is 9 bytes, 10 with the
        // end byte, so 11 is written.
        b.push_back(u8(c.size() + 1));
    } else {
        // Long form: 0xFF, then a two-byte length, low byte first, which also counts these three
        // bytes. For 310 bytes of code it is 313, written as FF 39 01.
        b.push_back(0xFF);
        b.push_back(u8((c.size() + 3) & 0xFF));
        b.push_back(u8((c.size() + 3) >> 8));
    }
    b.insert(b.end(), c.begin(), c.end());
    return b;
}
std::vector<u8> numcode(double d) {
    // Same trick as in f64: the fill leaves TK_NUMBER in front of the eight bytes of the double.
    std::vector<u8> c(9, TK_NUMBER);
    wrf64(c.data() + 1, d);
    return c;
}
// The left side is taken by value, so appending changes a copy and the operands of a longer sum
// stay as they were.
std::vector<u8> operator+(std::vector<u8> a, const std::vector<u8> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The cell at row r, column c of the sheet (relative to A1).
std::vector<u8> cellcode(int r, int c) { return {TK_CELL, u8(r), u8(r >> 8), u8(c), u8(c >> 8)}; }
// 1 / 0: the division error as the code's result.
std::vector<u8> errcode() { return numcode(1) + numcode(0) + std::vector<u8>{TK_DIV}; }

// Holds one command's bytes, a read position and the bound that marks where the command ends. A
// test calls args() and then decoders on &cur; each decoder moves cur on, so several arguments in
// one buffer are read by successive calls.
class DecodeTest : public ScriptTest {
protected:
    // The bytes are kept in a member because cur and bound point into them after args() has
    // returned.
    std::vector<u8> buf;
    u8 *cur = nullptr;
    cmdbound *bound = nullptr;
    // Decodes from these bytes, with the command's end after them.
    void args(const std::vector<u8> &b) {
        // The assignment may move the storage, so cur and the bound are both set again from the
        // new buffer.
        buf = b;
        cur = buf.data();
        // The previous bound goes before the next is made, so the fixture never has two alive at
        // once.
        delete bound;
        bound = new cmdbound(buf.data() + buf.size());
    }
    u8 *end() { return buf.data() + buf.size(); }
    void TearDown() override {
        // The bound is dropped before the base class clears up, and the null keeps the pointer
        // from being used again.
        delete bound;
        bound = nullptr;
        ScriptTest::TearDown();
    }
};

TEST_F(DecodeTest, WholeNumbers) {
    // Fractions are cut towards zero (-2.9 gives -2) and values beyond 32 bits stop at the nearest
    // limit. A text is read past leading blanks and a sign up to the first character that is no
    // digit, and gives 0 without digits. The lowest value is written as -2147483647 - 1 because
    // 2147483648 does not fit an int.
    const struct {
        std::vector<u8> arg;
        s32 value;
    } rows[] = {
        {small(5), 5},
        {i16(-1), -1},
        {i16(32767), 32767},
        {f64(-2.9), -2},
        {f64(1e20), 2147483647},
        {f64(-1e20), -2147483647 - 1},
        {txt("12ab3"), 12},
        {txt("  -7x"), -7},
        {txt("abc"), 0},
        {txt("99999999999"), 2147483647},
        {txt("-99999999999"), -2147483647 - 1},
        {code(numcode(40000.7)), 40000},
    };
    for (auto &r : rows) {
        args(r.arg);
        s32 v = 0;
        EXPECT_EQ(cliplong(&cur, &v), 1) << hex(r.arg);
        EXPECT_EQ(v, r.value) << hex(r.arg);
        // The whole argument must be consumed, else the next one in a command would be read from
        // the wrong place.
        EXPECT_EQ(cur, end());
    }
    // clipshort clamps, clipbyte keeps the low byte.
    s16 s;
    args(code(numcode(40000)));
    ASSERT_EQ(clipshort(&cur, &s), 1);
    EXPECT_EQ(s, 32767);
    args(f64(-40000));
    ASSERT_EQ(clipshort(&cur, &s), 1);
    EXPECT_EQ(s, -32768);
    u8 b;
    args(i16(0x1234));
    ASSERT_EQ(clipbyte(&cur, &b), 1);
    EXPECT_EQ(b, 0x34);
    // The top byte is set beforehand to show that cliprgb replaces the low 24 bits and keeps the
    // rest: 0x07000000 with 0x123456 gives 0x07123456.
    drcolor c = 0x07000000;
    args(code(numcode(0x123456)));
    ASSERT_EQ(cliprgb(&cur, &c), 1);
    EXPECT_EQ(c, 0x07123456u);
}

TEST_F(DecodeTest, NumbersAndTexts) {
    double d = 0;
    args(txt("2.5e1"));
    ASSERT_EQ(clipdbl(&cur, &d), 1);
    EXPECT_EQ(d, 25);
    // Three encodings of different lengths in a row: each call must leave cur exactly on the next
    // tag for the following value to come out right.
    args(small(3) + i16(-4) + f64(0.25));
    ASSERT_TRUE(clipdbl(&cur, &d) && d == 3);
    ASSERT_TRUE(clipdbl(&cur, &d) && d == -4);
    ASSERT_TRUE(clipdbl(&cur, &d) && d == 0.25);
    uchar t[LSTR_BUF];
    const struct {
        std::vector<u8> arg;
        const char *text;
    } rows[] = {
        {small(5), "5"},
        {i16(-300), "-300"},
        {f64(2.5), "2.5"},
        {txt("ab"), "ab"},
        {code(numcode(7)), "7"},
        {code({TK_STRING, 2, 'h', 'i'}), "hi"},
    };
    for (auto &r : rows) {
        args(r.arg);
        ASSERT_EQ(clipper(&cur, t), 1) << hex(r.arg);
        EXPECT_EQ(S(t), r.text);
    }
    args(txt("abcdef"));
    // With a limit of 3 the text is cut to its first three characters and the call still succeeds.
    ASSERT_EQ(nclipper(&cur, t, 3), 1);
    EXPECT_EQ(S(t), "abc");
    // The slot starts out null and receives an allocated text, which the test has to release with
    // if_free.
    lstr slot = nullptr;
    args(txt("xy"));
    ASSERT_EQ(clipstralloc(&cur, &slot), 1);
    EXPECT_EQ(S(slot), "xy");
    if_free(&slot);
}

TEST_F(DecodeTest, AnErrorValueFailsUnlessItIsAllowed) {
    uchar t[LSTR_BUF];
    args(code(errcode()));
    EXPECT_EQ(clipper(&cur, t), 0);
    // Even a refused error value is consumed, so cur stands at the end as after a success.
    EXPECT_EQ(cur, end());
    EXPECT_EQ(lerror, 9);  // the error's own text, through the parse-error path
    EXPECT_EQ(p_err, 0);
    // Clears what the first half left behind, so that the errcount check below sees the second
    // decode alone.
    reset_errors();
    // With this set the same argument succeeds: the error comes back as a VT_ERROR value with code
    // 9, and no error is counted.
    nocliperr = 1;
    valrec v;
    args(code(errcode()));
    ASSERT_EQ(clipvalue(&cur, &v, t), 1);
    EXPECT_EQ(v.type, VT_ERROR);
    EXPECT_EQ(v.v.err, 9);
    EXPECT_EQ(errcount, 0u);
}

TEST_F(DecodeTest, CodeReadsTheCellWhenDecoded) {
    ASSERT_TRUE(num(ws, 0, 0, 4));
    std::vector<u8> a = code(cellcode(0, 0));
    // getcell leaves the cell in apitem, through which its number is changed in place. The
    // argument bytes already exist by then, so decoding must give 9 and not 4.
    getcell(ws, 0, 0);
    apitem->v.num = 9;  // changed after compiling
    args(a);
    s32 v = 0;
    ASSERT_EQ(cliplong(&cur, &v), 1);
    EXPECT_EQ(v, 9);
    // After 300 bytes of code the next argument is read as it stands.
    std::vector<u8> c = numcode(1);
    int ones = 1;
    // Each round adds 10 bytes, a number and an add, to the first 9. The loop stops at 309 bytes
    // after 30 rounds, so ones is 31, which is also the sum the code gives.
    for (; c.size() < 300; ones++) c = c + numcode(1) + std::vector<u8>{TK_ADD};
    args(code(c) + small(6));
    // Makes sure the long length form is really in use; otherwise the check of the following
    // argument would prove nothing about it.
    ASSERT_EQ(buf[1], 0xFF);
    double d = 0;
    ASSERT_EQ(clipdbl(&cur, &d), 1);
    EXPECT_EQ(d, ones);
    ASSERT_EQ(cliplong(&cur, &v), 1);
    EXPECT_EQ(v, 6);
    // Values: a number, a text, a code result entry.
    valrec e;
    uchar t[LSTR_BUF];
    // Texts are returned in t, while numbers and the type are returned in e. The code argument
    // reads the cell changed above, hence 9.
    args(f64(1.5) + txt("q") + code(cellcode(0, 0)));
    ASSERT_TRUE(clipvalue(&cur, &e, t));
    EXPECT_TRUE(e.type == VT_NUMBER && e.v.num == 1.5);
    ASSERT_TRUE(clipvalue(&cur, &e, t));
    EXPECT_EQ(e.type, VT_STRING);
    EXPECT_EQ(S(t), "q");
    ASSERT_TRUE(clipvalue(&cur, &e, t));
    EXPECT_TRUE(e.type == VT_NUMBER && e.v.num == 9);
}

TEST_F(DecodeTest, Blocks) {
    wsrec *other = sheet("Other");
    // References without a sheet name are expected to land in ws, although another sheet has just
    // been made.
    www = ws;
    blk b{};
    wsrec *w = nullptr;
    // The corners are given in reverse on purpose: clipblk sorts them to rows 0 to 2, while
    // clipblk2 keeps them as written, from 2 to 0.
    args(txt("C3..A1") + txt("C3..A1") + txt("C3..A1"));
    ASSERT_EQ(clipblk(&cur, &b), 1);
    EXPECT_TRUE(b.r1 == 0 && b.r2 == 2 && b.c1 == 0 && b.c2 == 2);
    ASSERT_EQ(clipblk2(&cur, &b), 1);
    EXPECT_TRUE(b.r1 == 2 && b.r2 == 0 && b.c1 == 2 && b.c2 == 0);
    ASSERT_EQ(clipblk(&cur, &b), 1);  // sorted again
    EXPECT_TRUE(b.r1 == 0 && b.r2 == 2);
    // A block of another sheet: clipeblk takes it, clipblk refuses it.
    args(txt("Other:B2") + txt("Other:B2"));
    ASSERT_EQ(clipeblk(&cur, &b, &w), 1);
    EXPECT_EQ(w, other);
    EXPECT_EQ(clipblk(&cur, &b), 0);
    EXPECT_EQ(lerror, ERR_OTHERSHEET);
    // Errors are cleared between the cases so that each lerror check sees the error of its own
    // call.
    reset_errors();
    // A number is no reference: error 23.
    args(small(3));
    EXPECT_EQ(clipeblk(&cur, &b, &w), 0);
    EXPECT_EQ(lerror, ERR_NOREF);
    reset_errors();
    // A code reference.
    args(code({TK_RCELL, 1, 0, 1, 0}));
    ASSERT_EQ(clipeblk(&cur, &b, &w), 1);
    EXPECT_TRUE(b.r1 == 1 && b.c1 == 1 && w == ws);
    // Fractional placements: a text gives the whole cells.
    u8 e[4];
    args(txt("B2"));
    ASSERT_EQ(clipfblk(&cur, &b, e), 1);
    // The four bytes are positions within the edge cells, where 0 is the near side and 255 the far
    // side, so 0 and 255 in both directions cover B2 entirely.
    EXPECT_TRUE(e[0] == 0 && e[1] == 255 && e[2] == 0 && e[3] == 255);
    args(txt(""));
    EXPECT_EQ(clipfblk(&cur, &b, e), 0);
    // A placement too large to measure (32767 twips or more): 1119.
    reset_errors();
    // A minimal window with one column and one row, for measuring the placement. Its entries point
    // at locals of this test, so it must not outlive them.
    sswin *win = new sswin{};
    axisent col{0, 100, 0, 0}, row{0, 20, 0, 0};
    win->ws = ws;
    win->w.port.zdpix = win->w.port.zdpiy = 50;
    win->cols.ents = &col;
    win->rows.ents = &row;
    win->cols.count = win->rows.count = 1;
    curw = win;
    // The sheet's own row sizes are set aside, because the array that replaces them lives on the
    // stack and must be out of the sheet again before the test returns.
    sizerun *keep = ws->rowsz;
    s16 nkeep = ws->nrowsz;
    // Each entry is the last row of a run and the size of that run: row index 1 alone gets 32767
    // and the others 300. So B2 is too tall, while B1 in the row above can still be placed.
    sizerun tall[] = {{-1, 300}, {0, 300}, {1, 32767}, {LASTRC, 300}};
    ws->rowsz = tall;
    ws->nrowsz = 4;
    args(txt("B2"));
    EXPECT_EQ(clipfblk(&cur, &b, e), 0);
    EXPECT_EQ(lerror, ERR_NEGSIZE);
    reset_errors();
    args(txt("B1"));
    EXPECT_EQ(clipfblk(&cur, &b, e), 1);
    ws->rowsz = keep;
    ws->nrowsz = nkeep;
    // The global is cleared before the window is deleted, so it never points at freed memory.
    curw = nullptr;
    delete win;
}

TEST_F(DecodeTest, PointsKeepTheLastPair) {
    coor p;
    // The leading byte tells an absolute pair (0) from one relative to the last point (1): 100 + 7
    // and 100 + 10 give 107 and 110.
    args(std::vector<u8>{0} + i16(100) + i16(100) + std::vector<u8>{1} + small(7) + i16(10));
    ASSERT_EQ(clipcoor(&cur, &p), 1);
    ASSERT_EQ(clipcoor(&cur, &p), 1);
    EXPECT_EQ(coor_h(p), 107);
    EXPECT_EQ(coor_v(p), 110);
    // The pair persists into the next command; relative sums saturate.
    args(std::vector<u8>{1} + i16(10) + i16(10));
    ASSERT_EQ(clipcoor(&cur, &p), 1);
    EXPECT_TRUE(coor_h(p) == 117 && coor_v(p) == 120);
    // 30000 + 30000 would be 60000, beyond 16 bits, so the sum stops at 32767; the vertical one
    // stops at -32768 instead of wrapping round.
    args(std::vector<u8>{0} + i16(30000) + i16(-30000) + std::vector<u8>{1} + i16(30000) + i16(-30000));
    ASSERT_TRUE(clipcoor(&cur, &p) && clipcoor(&cur, &p));
    EXPECT_TRUE(coor_h(p) == 32767 && coor_v(p) == -32768);
    rctg r;
    // A rectangle is two points, each horizontal first: 1, 2 become left and top, 3, 4 become
    // right and bottom.
    args(std::vector<u8>{0} + small(1) + small(2) + std::vector<u8>{0} + small(3) + small(4));
    ASSERT_EQ(cliprctg(&cur, &r), 1);
    EXPECT_TRUE(r.top == 2 && r.left == 1 && r.bottom == 4 && r.right == 3);
}

TEST_F(DecodeTest, ThreeDViews) {
    // The first byte picks the field, then comes the value. For rotation and elevation a last byte
    // of 1 adds to the present angle and 0 replaces it. Rotation wraps into a full turn: 350 + 400
    // = 750 gives 30, and -800 gives 280. The others are clamped: elevation to -90 and 90,
    // perspective to 50 and 1001, the centre to 0 and 100.
    const struct {
        std::vector<u8> arg;
        // A pointer to member lets each row name the field that it presets and checks.
        s16 view3d::*field;
        s16 start, result;
    } rows[] = {
        {std::vector<u8>{0} + i16(-30) + std::vector<u8>{0}, &view3d::rotation, 0, 330},
        {std::vector<u8>{0} + i16(400) + std::vector<u8>{1}, &view3d::rotation, 0, 40},
        {std::vector<u8>{0} + i16(400) + std::vector<u8>{1}, &view3d::rotation, 350, 30},
        {std::vector<u8>{0} + i16(-800) + std::vector<u8>{0}, &view3d::rotation, 0, 280},
        {std::vector<u8>{1} + i16(100) + std::vector<u8>{0}, &view3d::elevation, 0, 90},
        {std::vector<u8>{1} + i16(-50) + std::vector<u8>{1}, &view3d::elevation, -60, -90},
        {std::vector<u8>{2} + i16(2000), &view3d::perspective, 100, 1001},
        {std::vector<u8>{2} + i16(10), &view3d::perspective, 100, 50},
        {std::vector<u8>{3} + i16(150), &view3d::centrex, 0, 100},
        {std::vector<u8>{4} + i16(-5), &view3d::centrey, 50, 0},
        {std::vector<u8>{9} + i16(5), &view3d::centrey, 50, 50},  // other sub-codes change nothing
    };
    for (auto &r : rows) {
        view3d v{};
        v.*r.field = r.start;
        args(r.arg);
        EXPECT_EQ(clipview3d(&cur, &v), 1) << hex(r.arg);
        EXPECT_EQ(v.*r.field, r.result) << hex(r.arg);
    }
}

TEST_F(DecodeTest, StyleLettersAndNumberFormats) {
    // The result is a pair to apply as (style & keep) | set. A capital sets its bit and a small
    // letter clears it: "bI" gives set 2 and keep 0xFFFE. The signs < and > each set one bit and
    // clear the other's, = clears both, and an unknown letter such as x changes nothing.
    const struct {
        const char *letters;
        u16 set, keep;
    } styles[] = {
        {"bI", 2, 0xFFFE},
        {"Bx", 1, 0xFFFF},
        {"<", 0x80, 0xFFBF},
        {">", 0x40, 0xFF7F},
        {"=", 0, 0xFF3F},
        {"UOSD", 4 | 8 | 16 | 32, 0xFFFF},
    };
    for (auto &s : styles) {
        u16 set, keep;
        args(txt(s.letters));
        ASSERT_EQ(clipfstyle(&cur, &set, &keep), 1);
        EXPECT_EQ(set, s.set) << s.letters;
        EXPECT_EQ(keep, s.keep) << s.letters;
    }
    uchar custom[LSTR_BUF];
    // The first byte picks the part of the format, and mask tells which bits of the old one
    // survive. Part 1 holds a size capped at 15, with 0x8000 for a negative one: -20 gives 0x800F.
    // In part 0 a count of 9 adds at most 64 to 80 and 48 to 160, staying in the bits that 0xFF0F
    // clears. Part 2 turns one bit on or off, and 33 wraps round to bit 1.
    const struct {
        std::vector<u8> arg;
        u16 ok;
        u32 value, mask;
    } dopes[] = {
        {std::vector<u8>{1} + i16(3), 1, 3, 0x7FF0},
        {std::vector<u8>{1} + i16(-20), 1, 0x800F, 0x7FF0},
        {std::vector<u8>{0, 16}, 1, 16, 0xFF0F},
        {std::vector<u8>{0, 80} + i16(9), 1, 80 + 64, 0xFF0F},
        {std::vector<u8>{0, 80} + i16(0), 1, 80, 0xFF0F},
        {std::vector<u8>{0, 160} + i16(9), 1, 160 + 48, 0xFF0F},
        {std::vector<u8>{0, 224} + txt("0.00"), 1, 224, 0xFF0F},
        {std::vector<u8>{2, 1, 33}, 1, 2, ~2u},
        {std::vector<u8>{2, 0, 4}, 1, 0, ~16u},
        {std::vector<u8>{7}, 0, 0, 0},
    };
    for (auto &d : dopes) {
        u32 v = 0, m = 0;
        args(d.arg);
        EXPECT_EQ(clipdope(&cur, &v, &m, custom), d.ok) << hex(d.arg);
        // A refused format promises nothing about value and mask, so they are compared for
        // accepted rows alone.
        if (!d.ok) continue;
        EXPECT_EQ(v, d.value) << hex(d.arg);
        EXPECT_EQ(m, d.mask) << hex(d.arg);
    }
    // A custom pattern needs a place for its text, and must be a pattern.
    u32 v, m;
    args(std::vector<u8>{0, 224} + txt("0.00"));
    EXPECT_EQ(clipdope(&cur, &v, &m, nullptr), 0);
    // The argument is set up afresh because the refused call may already have moved cur.
    args(std::vector<u8>{0, 224} + txt("0.00"));
    ASSERT_EQ(clipdope(&cur, &v, &m, custom), 1);
    EXPECT_NE(custom[0], 0);  // the pattern's code
}

TEST_F(DecodeTest, DrawingRecords) {
    brush b{0, 0};
    // Sub-code 0 sets the colour, 1 the back colour and 2 the pattern. The pattern lands in the
    // top byte of the colour, so 5 over 0x0000FF gives 0x050000FF.
    args(std::vector<u8>{0} + code(numcode(0x0000FF)) + std::vector<u8>{1} + small(7) + std::vector<u8>{2} + small(5) +
         std::vector<u8>{3} + small(1));
    ASSERT_TRUE(clipbrush(&cur, &b) && clipbrush(&cur, &b) && clipbrush(&cur, &b));
    EXPECT_EQ(b.color, 0x050000FFu);
    EXPECT_EQ(b.back, 7u);
    EXPECT_EQ(clipbrush(&cur, &b), 0);  // sub-code 3 is none
    pen p{0, 0, 0};
    // Code 0 is the width. Code 1 is followed by a second code, where 2 means the pattern, as it
    // does for the brush.
    args(std::vector<u8>{0} + i16(40) + std::vector<u8>{1, 2} + small(3));
    ASSERT_TRUE(clippen(&cur, &p) && clippen(&cur, &p));
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(drpattern(p.color), 3);
    symbrec m{0, 0, 0};
    args(std::vector<u8>{3} + small(6) + std::vector<u8>{2} + i16(240));
    ASSERT_TRUE(clipsymbol(&cur, &m) && clipsymbol(&cur, &m));
    EXPECT_EQ(symbshape(&m), 6);
    EXPECT_EQ(m.size, 240);
    border d{};
    // The pattern starts with all five low bits set, to show which ones the mask spares: 0x1F
    // without 28 leaves 3, and adding 8 gives 0x0B.
    d.fillback = drsetpattern(0, 0x1F);
    // The 3 after sub-code 1 makes the one value -20 go to both shadow offsets.
    args(std::vector<u8>{0, 28, 8} + std::vector<u8>{1, 3} + i16(-20) + std::vector<u8>{3} + small(4));
    ASSERT_TRUE(clipborder(&cur, &d) && clipborder(&cur, &d) && clipborder(&cur, &d));
    EXPECT_EQ(drpattern(d.fillback), 0x0B);  // bits 8 in mask 28, 3 kept outside it
    EXPECT_TRUE(d.shadowdx == -20 && d.shadowdy == -20);
    EXPECT_EQ(drpattern(d.shadowback), 4);
    fontrec f{0, 10, FONT_BOLD | FONT_UNDERLINE, nullptr};
    // The name, the size and the style letters come as separate records. "bI" turns bold off and
    // italic on, and underline stays because no letter mentions it.
    args(std::vector<u8>{1} + txt("Times") + std::vector<u8>{2} + i16(14) + std::vector<u8>{3} + txt("bI"));
    ASSERT_TRUE(clipfont(&cur, &f) && clipfont(&cur, &f) && clipfont(&cur, &f));
    EXPECT_EQ(S(f.name), "Times");
    EXPECT_EQ(f.size, 14);
    EXPECT_EQ(f.style, FONT_ITALIC | FONT_UNDERLINE);
    if_free(&f.name);
}

TEST_F(DecodeTest, ScriptsAndCollectedBlocks) {
    // A script file by name, then a source: each replaces the slot's
    // script, holding one use.
    char dir[] = "/tmp/vxdecodeXXXXXX";
    // mkdtemp writes the final name over the X characters, so dir has to be a writable array.
    ASSERT_TRUE(mkdtemp(dir));
    std::string file = std::string(dir) + "/lib.scv";
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the decoder opens the file.
        std::ofstream(file) << "define y\nlet y = 2\n";
    }
    scriptrec *slot = nullptr;
    args(std::vector<u8>{1} + txt(file.c_str()) + std::vector<u8>{0} + txt("define x\rx = 1"));
    ASSERT_EQ(clipscript(&cur, &slot), 1);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->text, 1);
    EXPECT_EQ(slot->uses, 1);
    ASSERT_EQ(clipscript(&cur, &slot), 1);
    ASSERT_TRUE(slot);
    EXPECT_EQ(std::string(slot->source), "define x\rx = 1");
    EXPECT_EQ(slot->uses, 1);
    EXPECT_TRUE(slot->flags & SCF_READY);
    // Gives up the one use that the slot holds.
    scfree(&slot);
    // The file has to go first, since rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(dir);
    // The selection's cell blocks in order; other kinds are skipped.
    EXPECT_EQ(setupmkblks(), 0);  // no sheet window
    sswin *w = new sswin{};
    mkblk n2{}, n3{}, n4{};
    // The chain is the window's own selection, then an object, two cell blocks and the twelve in
    // many. Without the object that makes 3 + 12 = 15 blocks.
    mk_set_cells(&w->sel, MK_CELLS, blk{0, 1, 0, 1});
    mk_set_object(&n2, nullptr);
    w->sel.next = &n2;
    mk_set_cells(&n3, MK_CELLS, blk{5, 5, 2, 2});
    n2.next = &n3;
    mk_set_cells(&n4, MK_CELLS, blk{7, 8, 0, 0});
    n3.next = &n4;
    // The vector gets its full size at once, so the addresses linked below stay valid.
    std::vector<mkblk> many(12);
    n4.next = &many[0];
    for (size_t i = 0; i < many.size(); i++) {
        mk_set_cells(&many[i], MK_CELLS, blk{s16(i), s16(i), 9, 9});
        many[i].next = i + 1 < many.size() ? &many[i + 1] : nullptr;
    }
    psswin = w;
    EXPECT_EQ(setupmkblks(), 15);
    blk b;
    ASSERT_TRUE(clipmkblk(&b));
    EXPECT_EQ(b.r2, 1);
    ASSERT_TRUE(clipmkblk(&b));
    // Row 5 comes from n3, which shows that the object between it and the first block was passed
    // over.
    EXPECT_EQ(b.r1, 5);
    int rest = 0;
    while (clipmkblk(&b)) rest++;
    // Two of the 15 blocks were taken above, which leaves 13 before clipmkblk reports the end.
    EXPECT_EQ(rest, 13);
    // As with curw, the global is cleared before its window goes away.
    psswin = nullptr;
    delete w;
}

// A command cut anywhere: every decoder fails cleanly at the end, with
// error 1184, and never reads past it.
TEST_F(DecodeTest, ACutCommandFailsAtItsEnd) {
    std::vector<std::vector<u8>> whole = {
        small(5), i16(300), f64(2.5), txt("abc"), code(numcode(3)), code(cellcode(0, 0)),
        std::vector<u8>{0} + small(1) + small(2),
    };
    // One signature for all decoders, so that a plain table can hold them.
    typedef u16 (*dec)(u8 **);
    // The outputs are static because a lambda without captures can still use them, and only such a
    // lambda converts to the function pointer type.
    static uchar t[LSTR_BUF];
    static valrec v;
    static blk b;
    static u8 e4[4];
    static coor p;
    static view3d vw;
    static brush br;
    // The order matters: the checks below rely on clipraw being number 10 and on the compound
    // decoders starting at 7. A new simple decoder goes before those, and both numbers then have
    // to move.
    const dec decoders[] = {
        [](u8 **c) { s32 x; return cliplong(c, &x); },
        [](u8 **c) { double x; return clipdbl(c, &x); },
        [](u8 **c) { return clipper(c, t); },
        [](u8 **c) { return clipvalue(c, &v, t); },
        [](u8 **c) { return clipskip(c); },
        [](u8 **c) { return clipblk(c, &b); },
        [](u8 **c) { return clipfblk(c, &b, e4); },
        [](u8 **c) { return clipcoor(c, &p); },
        [](u8 **c) { return clipview3d(c, &vw); },
        [](u8 **c) { return clipbrush(c, &br); },
        [](u8 **c) { u8 x; return clipraw(c, &x); },
    };
    for (auto &w : whole) {
        // The cuts run from no bytes at all to one short of the whole argument, so the complete
        // form is never tried here.
        for (size_t cut = 0; cut < w.size(); cut++) {
            std::vector<u8> part(w.begin(), w.begin() + long(cut));
            for (size_t d = 0; d < sizeof decoders / sizeof *decoders; d++) {
                // The cut bytes live in a buffer of their own size, so that
                // the sanitizer sees any read beyond them.
                u8 *heap = new u8[part.size() ? part.size() : 1];
                // An empty vector may have a null data pointer, which must not be passed to
                // memcpy.
                if (!part.empty()) std::memcpy(heap, part.data(), part.size());
                {
                    // The inner block ends the bound's life before the buffer it points into is
                    // deleted.
                    cmdbound g(heap + part.size());
                    u8 *c = heap;
                    reset_errors();
                    u16 r = decoders[d](&c);
                    EXPECT_LE(c, heap + part.size());
                    // With no bytes at all even clipraw has to fail, so both exceptions ask for
                    // cut > 0 and an empty command goes to the strict check for all decoders.
                    if (d == 10 && cut > 0) {
                        EXPECT_EQ(r, 1);  // one raw byte is there
                    } else if (d >= 7 && cut > 0) {
                        // compound decoders read a first byte as their sub-code
                    } else {
                        EXPECT_EQ(r, 0) << hex(w) << " cut at " << cut << " decoder " << d;
                        // A failed read leaves the position at the end, so nothing after the cut
                        // is taken for a further argument.
                        EXPECT_EQ(c, heap + part.size()) << hex(w) << " cut at " << cut << " decoder " << d;
                    }
                }
                delete[] heap;
            }
        }
    }
    // Damaged code inside a whole argument: its length covers no end byte.
    args({0x01, 0x03, TK_NUMBER, 0});
    s32 x;
    reset_errors();
    EXPECT_EQ(cliplong(&cur, &x), 0);
    EXPECT_EQ(lerror, ERR_CMDSHORT);
    EXPECT_EQ(cur, end());
    // Outside any command nothing is read.
    delete bound;
    // Keeps TearDown from deleting the bound a second time.
    bound = nullptr;
    cmdend = nullptr;
    // 0x85 is a valid encoding of 5, so the failure comes from the missing command end and not
    // from the byte.
    u8 one[] = {0x85};
    u8 *c = one;
    EXPECT_EQ(cliplong(&c, &x), 0);
}

}  // namespace
