// Lotus WKS and WK1: the reader, the formula conversions and the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../fuzz/f3_records.h"
#include "engine/extref.h"
#include "files/f2_util.h"
#include "files/filenotes.h"
#include "files/lotus.h"
#include "files/sylk.h"
#include "lib/messages.h"
#include "lib/xlate.h"
#include "support/resets.h"

using namespace f3;

namespace {

std::string op(int t) { return std::string(1, char(t)); }

// Fixture for the reader, the formula conversion and the writer. It works on the current sheet ws.
// A test that needs a clean start assigns ws a new sheet before its next read, since read fills
// whatever ws points to.
class LotusTest : public F2Test {
protected:
    // Points www at ws and clears the error state first, so an lerror checked afterwards was set
    // by this read.
    u16 read(const std::string &file) {
        www = ws;
        reset_errors();
        return ssrdlotusbytes(reinterpret_cast<const u8 *>(file.data()), u32(file.size()));
    }
    static std::string sheetof(const std::string &records) { return lbof() + records + leof(); }
    // Static because sink is a plain function without an object and can reach only static data.
    // The bytes outlive a test, so write empties it first.
    static std::string out;
    static u16 sink(const u8 *b, u32 n) {
        out.append(reinterpret_cast<const char *>(b), n);
        return 1;
    }
    // Returns the bytes and leaves the writer's own result in lastresult. Check lastresult before
    // looking at the bytes, since a refused export returns 0 there.
    std::string write(s16 kind) {
        out.clear();
        www = ws;
        reset_errors();
        lastresult = sswlotus(kind, sink);
        return out;
    }
    u16 lastresult = 0;
    // The bodies of the records of this type, in file order.
    static std::vector<std::string> records(const std::string &f, unsigned type) {
        std::vector<std::string> r;
        size_t p = 0;
        // Each record is a little-endian type word, a length word and a body. The bytes 0D 00 07
        // 00 announce type 0x0D with 7 bytes, so the next header lies 11 bytes on. Fewer than 4
        // bytes left end the walk, and substr shortens a body that runs past the end.
        while (p + 4 <= f.size()) {
            const unsigned t = u8(f[p]) | (u8(f[p + 1]) << 8), n = u8(f[p + 2]) | (u8(f[p + 3]) << 8);
            if (t == type) r.push_back(f.substr(p + 4, n));
            p += 4 + n;
        }
        return r;
    }
    static std::string hex(const std::string &s) { return hexdump(reinterpret_cast<const u8 *>(s.data()), s.size()); }
    std::string infix(const std::string &code, s16 r, s16 c) {
        std::string t;
        www = ws;
        return infix_formula(reinterpret_cast<const u8 *>(code.data()), u32(code.size()), r, c, &t) ? t : "<none>";
    }
};
std::string LotusTest::out;

TEST_F(LotusTest, BofVersions) {
    for (unsigned v : {0x0404u, 0x0405u, 0x0406u}) {
        ws = sheet(("V" + std::to_string(v)).c_str());
        EXPECT_EQ(read(lbof(v) + linteger(0, 0, 1) + leof()), 1) << v;
    }
    ws = sheet("Bad1");
    EXPECT_EQ(read(lbof(0x0407) + leof()), 0);
    EXPECT_EQ(lerror, TXT_LOTUSDAMAGED);
    ws = sheet("Bad2");
    // 0x0406 is accepted above, so what is refused here is the body of four bytes; the writer's
    // own record has just the two version bytes.
    EXPECT_EQ(read(rec(0, u16le(0x0406) + u16le(0)) + leof()), 0);
    EXPECT_EQ(lerror, TXT_LOTUSDAMAGED);
}

TEST_F(LotusTest, ReferenceWordsAndFormatBytes) {
    // With the top bit set the word is an offset from the cell and wraps at the sheet's size: 5 +
    // 0xFF = 260, less 256, is 4. In the last case 1 + 0x1FFF = 8192 wraps to row 0. Without the
    // top bit the word is the position itself, whatever the cell.
    EXPECT_EQ(cvt_reference(0x8001, 256, 5), 6);
    EXPECT_EQ(cvt_reference(0x80FF, 256, 5), 4);
    EXPECT_EQ(cvt_reference(0x0003, 256, 5), 3);
    EXPECT_EQ(cvt_reference(0x9FFF, 8192, 1), 0);
    struct row {
        u8 f;
        u16 code;
    };
    // The low digit of a numeric format is its decimals and is carried over, as in 0x43 to 0x0313.
    // From 0x70 on, the low digit picks a special format instead, so 0x72 becomes 0x0050 with no
    // decimals.
    const row rows[] = {{0xF6, 0x0800}, {0x22, 0x0322}, {0x72, 0x0050}, {0x02, 0x0012}, {0x15, 0x0045},
                        {0x32, 0x0032}, {0x43, 0x0313}, {0x71, 0x0000}, {0x7B, 0x00C0}, {0x7C, 0x00D0}};
    for (const row &r : rows) EXPECT_EQ(lotusfmtcode_raw(r.f), r.code) << int(r.f);
    // General shows 15 significant digits here.
    EXPECT_EQ(lotusfmtcode(0x71), 0x000F);
    // The 15 digits are added to the hidden format too, and its 0x0800 flag stays. The fixed
    // format below keeps its own 2 decimals.
    EXPECT_EQ(lotusfmtcode(0xF6), 0x080F);
    EXPECT_EQ(lotusfmtcode(0x02), 0x0012);
    // One byte sets two things: its top bit makes the cell locked, and the remaining 0x76 makes it
    // hidden with the general kind.
    ASSERT_EQ(read(sheetof(lnumber(0, 0, 1, 0xF6))), 1);
    getcell(ws, 0, 0);
    EXPECT_TRUE(aitem.flags & CF_LOCKED);
    EXPECT_TRUE(aitem.fmt & FMT_HIDDEN);
    EXPECT_EQ(aitem.fmt & FMT_KIND, 0);
}

TEST_F(LotusTest, InfixCases) {
    struct row {
        std::string code;
        s16 r, c;
        const char *text;
    };
    // The codes are postfix and 0x03 ends them. A reference has its column word first, so lref(0,
    // 1) is $A$2. In the first row the cell is at 1,1 and both words mean one back, which gives
    // A1. Parentheses come from precedence, and a stored 0x04 doesn't double them. Unary minus
    // binds tighter than the power, so only the negated power needs them. The range with its
    // corners crossed comes out ordered as $A$1..$B$4.
    const row rows[] = {
        {lint(1) + lref(0x80FF, 0x9FFF) + op(0x09) + op(3), 1, 1, "1+A1"},
        {lint(1) + lint(2) + op(0x09) + lint(3) + op(0x0B) + op(3), 0, 0, "(1+2)*3"},
        {lint(1) + lint(2) + op(0x09) + op(0x04) + lint(3) + op(0x0B) + op(3), 0, 0, "(1+2)*3"},
        {lint(8) + lint(2) + lint(1) + op(0x0A) + op(0x0A) + op(3), 0, 0, "8-(2-1)"},
        {lref(0, 0) + lint(1) + op(0x13) + lref(0, 1) + lint(2) + op(0x13) + op(0x14) + op(3), 5, 5,
         "$A$1>1 AND $A$2>2"},
        {lref(0, 0) + lint(1) + lref(0, 1) + op(0x14) + op(0x13) + op(3), 5, 5, "$A$1>(1 AND $A$2)"},
        {lref(0, 0) + op(0x16) + op(3), 0, 3, "NOT($A$1)"},
        {char(0x06) + std::string("a\"b") + '\0' + op(3), 0, 0, "\"a\"\"b\""},
        {lref(0, 0) + lref(0, 2) + op(0x18) + op(3), 0, 4, "$A$1&$A$3"},
        {lint(1) + lint(2) + lint(3) + op(0x50) + char(3) + op(3), 0, 4, "SUM(1,2,3)"},
        {lref(0, 0) + op(0x08) + lint(2) + op(0x0D) + op(3), 0, 4, "-$A$1^2"},
        {lref(0, 0) + lint(2) + op(0x0D) + op(0x08) + op(3), 0, 4, "-($A$1^2)"},
        {char(0x02) + u16le(1) + u16le(3) + u16le(0) + u16le(0) + op(0x50) + char(1) + op(3), 0, 4,
         "SUM($A$1..$B$4)"},
        // Refused: CALL, CLEAN, no end, a stray opcode, too few operands.
        {lint(1) + op(0x72) + op(3), 0, 0, "<none>"},
        {lref(0, 0) + op(0x6E) + op(3), 0, 0, "<none>"},
        {lint(1), 0, 0, "<none>"},
        {lint(1) + op(0x07) + op(3), 0, 0, "<none>"},
        {lint(1) + op(0x09) + op(3), 0, 0, "<none>"},
    };
    for (const row &r : rows) EXPECT_EQ(infix(r.code, r.r, r.c), r.text) << hex(r.code);
    // 98 operands at once are converted; 99 are refused.
    auto many = [](int n) {
        // The constants all wait on the operand stack until the single SUM takes them, so n is
        // also the greatest depth reached. The byte after 0x50 is the argument count.
        std::string c;
        for (int i = 0; i < n; i++) c += lint(1);
        c += op(0x50) + char(n) + op(3);
        return c;
    };
    EXPECT_NE(infix(many(98), 0, 0), "<none>");
    EXPECT_EQ(infix(many(99), 0, 0), "<none>");
}

TEST_F(LotusTest, LabelsWidthsAndNames) {
    std::string r = lrange(0, 0, 3, 3);
    // The default column width, 9 characters, is the word at offset 6 of this 32-byte body.
    r += rec(0x0007, std::string(4, '\0') + char(0x71) + '\0' + u16le(9) + std::string(24, '\0'));
    // A width for column 300 doesn't fail the read, whereas a cell in column 256 does (see
    // DamagedFiles).
    r += rec(0x0008, u16le(2) + char(9)) + rec(0x0008, u16le(300) + char(20));
    // The record helpers take column then row, while val and getcell take row then column. The
    // first character sets the alignment and is dropped, except the backslash, which stays in the
    // text.
    r += llabel(0, 0, "\\-=") + llabel(1, 0, "^mid") + llabel(2, 0, "\"right") + llabel(3, 0, "'caf\x82");
    r += lname("SALES 94", 0, 1, 1, 2);
    r += lformula(0, 3, char(0x02) + u16le(0) + u16le(1) + u16le(1) + u16le(2) + op(0x50) + char(1) + op(3));
    ASSERT_EQ(read(sheetof(r)), 1);
    EXPECT_EQ(val(0, 0), "\\-=");
    getcell(ws, 0, 1);
    EXPECT_EQ(aitem.fmt & FMT_ALIGN, 0x2000);
    EXPECT_EQ(val(0, 1), "mid");
    getcell(ws, 0, 2);
    EXPECT_EQ(aitem.fmt & FMT_ALIGN, 0x3000);
    // Texts are in code page 850, as the peers read them.
    std::string cafe = "caf\xE9";
    ec2wc(reinterpret_cast<uchar *>(&cafe[0]), 4);
    EXPECT_EQ(val(0, 3), cafe);
    // 9 characters: 1298 twips as the default, 1296 for column C's own.
    EXPECT_EQ(ws->colsz[1].twips, 1298);
    // An entry holds the last column it covers. This one ends at B, so the next, ending at 2,
    // covers column C alone.
    EXPECT_EQ(ws->colsz[1].last, 1);
    EXPECT_EQ(ws->colsz[2].twips, 1296);
    EXPECT_EQ(ws->colsz[2].last, 2);
    // Names are counted strings: the length byte, the characters and a closing zero. The blank in
    // the file's name has become an underscore.
    uchar nm[] = {8, 'S', 'A', 'L', 'E', 'S', '_', '9', '4', 0};
    const s16 k = find_name(nm, ws);
    ASSERT_GE(k, 0);
    // cvtname leaves the block in cvtref, so it has to succeed before the two checks that follow.
    ASSERT_GE(cvtname(ws, u16(k)), 0);
    EXPECT_EQ(cvtref.b.r1, 1);
    EXPECT_EQ(cvtref.b.c2, 1);
    // A block equal to a name's is written as the name.
    EXPECT_EQ(ftext(3, 0), "SUM(SALES_94)");
}

TEST_F(LotusTest, NameQuestions) {
    // The dialog script library answers the name question.
    dg_answers("DGAskText", {"\"Nice\""}, "0");
    // 94th starts with a digit and is not accepted as a name, which brings the question; the
    // scripted answer is then defined in its place.
    ASSERT_EQ(read(sheetof(lname("94th", 0, 0, 0, 0))), 1);
    popval = valrec{};
    EXPECT_EQ(dg_asked_now(), 1);
    uchar nm[] = {4, 'N', 'i', 'c', 'e', 0};
    EXPECT_GE(find_name(nm, ws), 0);
    // A refusal (no text) ends the import.
    ws = sheet("Refused");
    EXPECT_EQ(read(sheetof(lname("9x", 0, 0, 0, 0))), 0);
}

TEST_F(LotusTest, FormulasThatCannotBeCarried) {
    // CALL and CLEAN have no conversion, so these three cells can only keep the value stored in
    // their records.
    std::string r = lformula(0, 0, lint(1) + op(0x72) + op(3), 42);
    r += lformula(0, 1, lint(1) + op(0x72) + op(3), 7);
    r += lformula(0, 2, lref(0, 0) + op(0x6E) + op(3), std::nan(""));
    // Three answers are queued, so a question for each formula would also pass the read; the count
    // checked below shows that just one was asked.
    answers({1, 1, 1});  // one question for the file
    ASSERT_EQ(read(sheetof(r)), 1);
    EXPECT_EQ(dg_asked_now(), 1);
    EXPECT_EQ(val(0, 0), "42");
    EXPECT_EQ(val(1, 0), "7");
    EXPECT_EQ(val(2, 0), "#err");  // the file's value: not a number, Lotus's ERR
    // The read succeeds and still leaves a message behind, so lerror alone doesn't tell that an
    // import failed.
    EXPECT_EQ(lerror, TXT_FMLCOUNT);
    // scerrstr is a counted string with its length in the first byte.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(scerrstr + 1), scerrstr[0]),
              "3 formulas could not be read: their cells keep the values the file gives");
    // Stopping at the question ends the import.
    answers({0});
    ws = sheet("Stop");
    EXPECT_EQ(read(sheetof(lformula(0, 0, lint(1) + op(0x72) + op(3)))), 0);
}

TEST_F(LotusTest, DamagedFiles) {
    // The limits are 256 columns and 8192 rows, so column 256 and row 8192 are the first ones
    // outside. Other cases are bodies too short for their type, a formula that claims 40 code
    // bytes but has 4, a file without an end record, an overlong label, and a last record that
    // announces 7 bytes and holds 1.
    const std::string files[] = {
        sheetof(linteger(0, 8192, 1)),
        sheetof(linteger(256, 0, 1)),
        sheetof(lrange(0, 0, 3, 9000)),
        sheetof(rec(0x000D, std::string(3, '\0'))),
        sheetof(rec(0x000B, std::string(20, '\0'))),
        sheetof(rec(0x0010, lhead(0x71, 0, 0) + f64le(0) + u16le(40) + lint(1) + op(3))),
        lbof() + linteger(0, 0, 1),
        lbof() + rec(0x000F, std::string(2000, 'x')) + leof(),
        lbof() + std::string("\x0D\x00\x07\x00\x71", 5),
    };
    int k = 0;
    for (const std::string &f : files) {
        ws = sheet(("D" + std::to_string(k++)).c_str());
        // Only the first 40 bytes are shown, as one of the files carries a 2000-byte label.
        EXPECT_EQ(read(f), 0) << hex(f.substr(0, 40));
        EXPECT_EQ(lerror, TXT_LOTUSDAMAGED);
    }
    // A password-protected file.
    ws = sheet("Pw");
    EXPECT_EQ(read(sheetof(rec(0x004B, u16le(1)))), 0);
    // Protection has a message of its own, distinct from damage.
    EXPECT_EQ(lerror, TXT_LOTUS_PASSWORD);
}

TEST_F(LotusTest, WriterCases) {
    // 12 goes out as an integer record. 12.5 has a fraction and 40000 is above 32767, the largest
    // signed 16-bit value, so both need number records.
    ASSERT_TRUE(type(0, 0, "12"));
    ASSERT_TRUE(type(1, 0, "12.5"));
    ASSERT_TRUE(type(2, 0, "40000"));
    ASSERT_TRUE(type(0, 1, "=A1+1"));
    ASSERT_TRUE(type(1, 1, "=SUM(A1..A3)"));
    ASSERT_TRUE(type(2, 1, "=A1>1 AND A2>2"));
    ASSERT_TRUE(type(0, 2, "abc"));
    getcell(ws, 0, 2);
    // apitem points at the cell that getcell has just loaded, so getcell must come directly before
    // the change.
    apitem->fmt = u16((apitem->fmt & ~FMT_ALIGN) | 0x2000);
    apitem->flags |= CF_LOCKED;
    ASSERT_TRUE(type(1, 2, "=C1&\"x\""));
    ASSERT_TRUE(type(2, 2, "33000"));
    getcell(ws, 2, 2);
    apitem->fmt = u16((apitem->fmt & ~FMT_KIND) | (12 << 4));
    // The formula records carry values, so the sheet is recalculated before it is written.
    ws->calcpend = 1;
    chk_recalc();
    const std::string f = write(1);
    ASSERT_EQ(lastresult, 1);
    EXPECT_EQ(hex(records(f, 0)[0]), "06 04");
    const auto ints = records(f, 0x000D), nums = records(f, 0x000E);
    ASSERT_GE(ints.size(), 1u);
    getcell(ws, 0, 0);
    const u8 fb = make_format(aitem.fmt, aitem.flags, 1);
    // The body is the format byte, the column word, the row word and the value 12 as 0C 00. The
    // format byte is computed from the cell, so the check doesn't depend on the default format.
    EXPECT_EQ(hex(ints[0]), hex(std::string(1, char(fb)) + std::string("\0\0\0\0\x0C\0", 6)));
    ASSERT_EQ(nums.size(), 3u);
    EXPECT_EQ(hex(nums[0].substr(1, 4)), "00 00 01 00");
    EXPECT_EQ(hex(nums[1].substr(1, 4)), "00 00 02 00");
    const auto fm = records(f, 0x0010);
    ASSERT_EQ(fm.size(), 4u);
    // The code starts after 1 format byte, 4 of position and 8 of value; its length word, 0A 00,
    // counts the 10 bytes behind it. B1 refers to A1 as one column back, 0x80FF, in the same row,
    // 0x8000. The checks below start at 15 to skip the length.
    EXPECT_EQ(hex(fm[0].substr(13)), "0A 00 01 FF 80 00 80 05 01 00 09 03");
    // Cells go out row by row: B2's sum, C2's "&", then B3's AND.
    EXPECT_EQ(hex(fm[1].substr(15)), "02 FF 80 FF 9F FF 80 01 80 50 01 03");
    EXPECT_EQ(hex(fm[2].substr(15)), "01 00 80 FF 9F 06 78 00 18 03");
    EXPECT_EQ(hex(fm[3].substr(15)), "01 FF 80 FE 9F 05 01 00 13 01 FF 80 FF 9F 05 02 00 13 14 03");
    // The text value follows in its own record; the value field is zero.
    EXPECT_EQ(hex(fm[2].substr(5, 8)), "00 00 00 00 00 00 00 00");
    ASSERT_EQ(records(f, 0x0033).size(), 1u);
    const auto labels = records(f, 0x000F);
    ASSERT_EQ(labels.size(), 1u);
    // The centred alignment turns into the prefix ^ (5E), and the lock sets the top bit of the
    // format byte FF.
    EXPECT_EQ(hex(labels[0]), "FF 02 00 00 00 5E 61 62 63 00");
    EXPECT_EQ(u8(nums[2][0]), 0x7B);
    // WKS: the time is general, the "&" formula has no form and goes out
    // as its value, a label, without a question.
    const std::string w = write(0);
    ASSERT_EQ(lastresult, 1);
    EXPECT_EQ(lerror, TXT_FMLVALUESOUT);
    EXPECT_EQ(dg_asked_now(), 0);
    EXPECT_EQ(hex(records(w, 0)[0]), "04 04");
    EXPECT_EQ(u8(records(w, 0x000E)[2][0]), 0x71);
    // Three formulas stay, and the fourth shows up as the second label.
    EXPECT_EQ(records(w, 0x0010).size(), 3u);
    EXPECT_EQ(records(w, 0x000F).size(), 2u);
    EXPECT_EQ(make_format(0x50, 0, 1), 0x72);
    // Format 0x312 alone would be 0x42; the lock adds 0x80.
    EXPECT_EQ(make_format(0x312, CF_LOCKED, 1), 0xC2);
}

TEST_F(LotusTest, SizeQuestionAndNames) {
    ASSERT_TRUE(type(0, 0, "1"));
    ASSERT_TRUE(type(0, 300, "2"));
    // Column 300 doesn't fit into the file's 256. Answer 1 writes the part that fits: the range
    // ends at column FF and the cell outside is left out. Answer 2 gives up the export.
    queue_box_answers({1});
    std::string f = write(1);
    ASSERT_EQ(lastresult, 1);
    EXPECT_EQ(hex(records(f, 6)[0]), "00 00 00 00 FF 00 00 00");
    EXPECT_EQ(records(f, 0x000D).size(), 1u);
    queue_box_answers({2});
    f = write(1);
    EXPECT_EQ(lastresult, 0);
    // Giving up is the user's choice, so it isn't reported as a failed export.
    EXPECT_NE(lerror, TXT_EXPORTFAIL);

    ws = sheet("Names");
    ASSERT_TRUE(type(0, 0, "1"));
    ASSERT_TRUE(type(1, 1, "1"));
    www = ws;
    uchar longname[] = {20, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                        'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 0};
    uchar ref[] = {10, '$', 'A', '$', '1', '.', '.', '$', 'B', '$', '2', 0};
    ASSERT_TRUE(ssaddname(longname, ref));
    answers({1});
    f = write(1);
    ASSERT_EQ(lastresult, 1);
    const auto names = records(f, 0x0047);
    ASSERT_EQ(names.size(), 1u);
    // The name field has 16 bytes with its closing zero, so 15 of the 20 letters remain.
    EXPECT_EQ(names[0].substr(0, 16), std::string("ABCDEFGHIJKLMNO") + '\0');
    // A refusal at the name question ends the export.
    answers({0});
    f = write(1);
    EXPECT_EQ(lastresult, 0);
}

// Our own files read back: every format kind and every Lotus function.
TEST_F(LotusTest, SelfRoundTrip) {
    const char *formulas[] = {
        "=A1+B1*2-C1/4^2", "=-A1", "=IF(A1>1,2,3)", "=A1=1 OR A1<>2", "=NOT A1", "=A1<=2 AND A1>=1",
        "=SUM(A1..B2)", "=AVERAGE(A1,B1)", "=COUNT(A1..A3)", "=MIN(A1,2)", "=MAX(A1,2)", "=STDEVP(A1..A2)",
        "=VARP(A1..A2)", "=CHOOSE(1,A1,B1)", "=ABS(A1)", "=INT(A1)", "=SQRT(A1)", "=LOG10(A1)", "=LN(A1)",
        "=PI()", "=SIN(A1)", "=COS(A1)", "=TAN(A1)", "=ATAN2(A1,B1)", "=ATAN(A1)", "=ASIN(A1)", "=ACOS(A1)",
        "=EXP(A1)", "=MOD(A1,2)", "=ISNA(A1)", "=ISERR(A1)", "=FALSE()", "=TRUE()", "=RAND()",
        "=DATE(90,1,2)", "=NOW()", "=PMT(A1,B1,C1)", "=PV(A1,B1,C1)", "=FV(A1,B1,C1)", "=DAY(A1)",
        "=MONTH(A1)", "=YEAR(A1)", "=ROUND(A1,2)", "=TIME(1,2,3)", "=HOUR(A1)", "=MINUTE(A1)", "=SECOND(A1)",
        "=ISNUMBER(A1)", "=ISTEXT(A1)", "=LEN(C1)", "=VALUE(C1)", "=FIXED(A1,2)", "=MID(C1,1,2)",
        "=CHAR(65)", "=CODE(C1)", "=FIND(\"a\",C1,0)", "=DATEVALUE(C1)", "=TIMEVALUE(C1)",
        "=VLOOKUP(1,A1..B2,1)", "=NPV(A1,B1..B2)", "=IRR(A1,B1..B2)", "=HLOOKUP(1,A1..B2,1)",
        "=DSUM(A1..B2,0,A1..B2)", "=INDEX(A1..B2,0,0)", "=COLUMNS(A1..B2)", "=ROWS(A1..B2)", "=REPT(C1,2)",
        "=UPPER(C1)", "=LOWER(C1)", "=LEFT(C1,1)", "=RIGHT(C1,1)", "=REPLACE(C1,0,1,\"x\")", "=PROPER(C1)",
        "=TRIM(C1)", "=EXACT(C1,C1)", "=T(C1)", "=N(A1)", "=RATE(A1,B1,C1)", "=SLN(1,2,3)", "=SYD(1,2,3,4)",
        "=DDB(1,2,3,4)", "=C1&\"!\"", "=ERR()", "=NA()",
    };
    ASSERT_TRUE(type(0, 0, "1"));
    ASSERT_TRUE(type(0, 1, "2"));
    ASSERT_TRUE(type(0, 2, "abc"));
    // Formulas fill column D from row 1 on, so row i holds formulas[i - 1]. After the loop r is
    // the first free row, where the format cells start in column A. The checks after reading back
    // rely on both.
    s16 r = 1;
    for (const char *f : formulas) ASSERT_TRUE(type(r++, 3, f)) << f;
    for (int k = 0; k < 14; k++) {
        ASSERT_TRUE(type(s16(r + k), 0, "3.25"));
        getcell(ws, s16(r + k), 0);
        // The kind sits in the four bits above the digits: k = 3 gives 0x32, kind 3 with 2
        // decimals.
        apitem->fmt = u16((k << 4) | 2);
    }
    answers({2});
    const std::string f = write(1);
    ASSERT_EQ(lastresult, 1);
    EXPECT_EQ(records(f, 0x000F).size(), 1u) << "only the text cell is a label";
    wsrec *first = ws;
    ws = sheet("Back");
    ASSERT_EQ(read(f), 1);
    for (s16 i = 1; i < r; i++) {
        // The original text is taken from the first sheet on each turn and copied into a string
        // before ftext reads the same cell of the new sheet. rrr and ccc are set to the formula's
        // own cell before it is turned back into text.
        www = first;
        const std::string a = [&] {
            getcell(first, i, 3);
            rrr = i;
            ccc = 3;
            return ssunparsestr(first, aitem.formula);
        }();
        // Layout aside: the file's parentheses are kept as typed ones.
        auto bare = [](std::string t) {
            // With the parentheses gone, this compares functions, operands and their order;
            // grouping is tested in InfixCases.
            std::string o;
            for (char ch : t)
                if (ch != '(' && ch != ')' && ch != ' ') o += ch;
            return o;
        };
        EXPECT_EQ(bare(ftext(i, 3)), bare(a)) << formulas[i - 1];
    }
    static const u16 kinds[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int k = 0; k < 14; k++) {
        getcell(ws, s16(r + k), 0);
        const u16 kind = (aitem.fmt & FMT_KIND) >> 4;
        // M/D/YYYY goes out as Lotus's two-digit-year date, which reads
        // back as the custom M/D/YY.
        const u16 want = kinds[k] == 8 ? 14 : kinds[k];
        if (k == 0) EXPECT_EQ(kind, 0);
        else if (k <= 4) EXPECT_EQ(kind, want == 4 ? 4 : want) << k;
        else EXPECT_EQ(kind, want) << k;
    }
}

}  // namespace
