// BIFF 2 import and the decoder of its parsed expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../fuzz/f3_records.h"
#include "engine/extref.h"
#include "files/biff.h"
#include "files/filenotes.h"
#include "files/f2_util.h"
#include "lib/messages.h"
#include "lib/xlate.h"

using namespace f3;

namespace {

class BiffTest : public F2Test {
protected:
    // Reads the file bytes into the sheet; the result of the reader.
    u16 read(const std::string &file) {
        www = ws;
        reset_errors();
        return ssrdbiffbytes(reinterpret_cast<const u8 *>(file.data()), u32(file.size()));
    }
    // A worksheet file of these records.
    static std::string sheetof(const std::string &records) { return bof() + records + eof(); }
    struct decoded {
        std::string text;
        u16 un, isref, arr, tbl;
    };
    decoded decode(const std::string &code, const std::string &extra = "") {
        www = ws;
        biffnametab = nullptr;
        con_fl = 0;
        decoded d;
        const u16 n = unparseb(reinterpret_cast<const u8 *>(code.data()), u16(code.size()),
                               reinterpret_cast<const u8 *>(extra.data()), u32(extra.size()), &d.un, &d.isref,
                               &d.arr, &d.tbl);
        d.text.assign(destbuf, n);
        return d;
    }
};

std::string op(int t) { return std::string(1, char(t)); }

TEST_F(BiffTest, DecoderCases) {
    struct row {
        std::string code;
        const char *text;
        bool untranslatable;
    };
    const std::string A1 = tref(0, 0, true, true), B1 = tref(0, 1, true, true);
    const row rows[] = {
        {tint(1) + tint(2) + tint(3) + op(0x05) + op(0x03), "1+2*3", false},
        // No tParen: the precedence brings the parentheses.
        {tint(1) + tint(2) + op(0x03) + tint(3) + op(0x05), "(1+2)*3", false},
        {tint(1) + tint(2) + op(0x03) + op(0x15) + tint(3) + op(0x05), "(1+2)*3", false},
        {tint(8) + tint(2) + tint(1) + op(0x04) + op(0x04), "8-(2-1)", false},
        {A1 + tint(1) + op(0x0D) + B1 + tint(2) + op(0x0D) + op(0x0B), "A1>1=(B1>2)", false},
        {A1 + tint(3) + tint(2) + tfunc(31), "MID(A1,2,2)", false},
        {A1 + B1 + tint(2) + tfunc(31), "MID(A1,B1 - 1,2)", false},
        {A1 + B1 + tfuncvar(2, 124), "(FIND(A1,B1,0) + 1)", false},
        {A1 + B1 + tint(3) + tfuncvar(3, 124), "(FIND(A1,B1,2) + 1)", false},
        {A1 + B1 + tref(0, 2, true, true) + tfuncvar(3, 56), "PV(-(C1),A1,B1)", false},
        {A1 + tfuncvar(1, 14), "FORMAT(A1,530)", false},
        {A1 + tint(20) + tfuncvar(2, 14), "FORMAT(A1,543)", false},
        {A1 + tnum(-2) + tfuncvar(2, 13), "FORMAT(ROUND(A1,-2),800)", false},
        {A1 + B1 + tfuncvar(2, 36), "(A1) AND (B1)", false},
        {A1 + B1 + tref(0, 2, true, true) + tfuncvar(3, 37), "(A1) OR ((B1) OR (C1))", false},
        {tarea(0, 1, 0, 0) + B1 + tfuncvar(2, 36), "AND($A$1..$A$2,B1)", true},
        {tstr("say \"hi\""), "\"say \"\"hi\"\"\"", false},
        {A1 + tfunc(190), "NOT ISTEXT(A1)", false},
        {A1 + op(0x13) + tint(2) + op(0x07), "-A1^2", false},
        {A1 + tint(2) + op(0x07) + op(0x13), "-(A1^2)", false},
        {A1 + op(0x14), "A1%", false},
        {std::string("\x1C\x2A", 2), "NA()", false},
        {std::string("\x1C\x07", 2), "ERR()", false},
        {A1 + tint(2) + tfuncvar(2, 1), "IF(A1,2,\" \")", false},
        {A1 + tfuncvar(1, 109), "LOG(A1,10)", false},
        // Malformed streams: the stack, the attribute skip, the tables.
        {op(0x03), "", true},
        {tint(1) + std::string("\x19\x04\x09", 3), "1", true},
        {std::string("\x23\x01\x00\x00\x00\x00\x00\x00", 8), "", true},
        {tint(1) + op(0x18) + tint(2), "1", true},
        {tint(1) + op(0x30), "1", true},
        {std::string("\x1A\x00\x00\x00\x00\x05\x00\x00", 8) + A1, "", true},
        {std::string("\x17\x09" "abc", 5), "", true},
        // Function 255: named by the text below its arguments.
        {tstr("MYFUNC") + A1 + tfuncvar(2, 255), "MYFUNC(A1)", false},
    };
    for (const row &r : rows) {
        decoded d = decode(r.code);
        EXPECT_EQ(d.text, r.text) << hexdump(reinterpret_cast<const u8 *>(r.code.data()), r.code.size());
        EXPECT_EQ(d.un != 0, r.untranslatable) << r.text;
    }
    // One reference is a reference; with tParen it is not.
    EXPECT_EQ(decode(tarea(0, 1, 0, 0)).isref, 1);
    EXPECT_EQ(decode(tarea(0, 1, 0, 0) + op(0x15)).isref, 0);
    // tExp and tTbl.
    decoded e = decode(std::string("\x01\x00\x00\x00", 4));
    EXPECT_TRUE(e.arr && e.un);
    EXPECT_TRUE(decode(std::string("\x02\x00\x00\x00", 4)).tbl);
}

TEST_F(BiffTest, ArrayConstants) {
    const std::string code = std::string("\x20", 1) + std::string(6, '\0');
    std::string extra = std::string("\x02\x02\x00", 3) + '\x01' + f64le(1.5) + '\x02' + f3::lstr("ab") + '\x04' +
                        '\x01' + std::string(7, '\0') + '\x01' + f64le(4);
    decoded d = decode(code, extra);
    EXPECT_EQ(d.text, "{1.5,ab;TRUE,4}");
    EXPECT_TRUE(d.un);
    // An error value, or data cut short, leaves no text of its own.
    extra = std::string("\x01\x01\x00", 3) + '\x10' + std::string(8, '\0');
    EXPECT_EQ(decode(code, extra).text, "");
    EXPECT_EQ(decode(code, std::string("\x01\x01\x00\x01", 4)).text, "");
}

// Every function row: a program function decodes to a call that parses,
// unless its own rule keeps it as text; a missing one stays text.
TEST_F(BiffTest, EveryFunctionRow) {
    const std::string A1 = tref(0, 0, true, true);
    int parsed = 0;
    for (unsigned i = 0; i < BIFF_NFUNCS; i++) {
        const biffunc &f = functab[i];
        if (f.token == 256) continue;
        unsigned n = f.args;
        if (!n) {
            const tokdef *t = f.token < 256 ? gettok(u16(f.token)) : nullptr;
            n = t ? t->minargs : 1;
            if (f.token == 258 || f.token == 260) n = 1;
            if (f.token == 259) n = 2;
            if (f.token == 134) n = 2;
            if (f.token == 130) n = 4;
            if (f.token == 54 || f.token == 55) n = 2;
        }
        std::string code;
        for (unsigned k = 0; k < n; k++) code += A1;
        code += f.args ? tfunc(i) : tfuncvar(n, i);
        decoded d = decode(code);
        if (f.token > 260) {
            EXPECT_TRUE(d.un) << i;
            EXPECT_NE(d.text.find(bifffuncname(f.token)), std::string::npos) << i;
            continue;
        }
        if (d.un) {
            const u32 t = f.token;
            // Their own rule, an argument count the program refuses, or no
            // function of the program (NAMES).
            const bool own = t == 233 || t == 210 || t == 214 || t == 177 || t == 189 || t == 127 || t == 207 ||
                             t == 206 || t == 9;
            EXPECT_TRUE(own) << "row " << i << " " << d.text;
            continue;
        }
        www = ws;
        rrr = 5;
        ccc = 5;
        u16 len = ssparser(d.text.c_str());
        EXPECT_TRUE(len && !parse_leftover()) << "row " << i << ": " << d.text;
        parsed++;
    }
    EXPECT_GT(parsed, 90);
    // A missing function in a file becomes a prefixed text.
    ASSERT_TRUE(read(sheetof(f3::formula(0, 0, A1 + tfunc(48 /* TEXT */) + char(0)) +
                             f3::formula(1, 0, A1 + tfunc(105 /* ISREF */)))));
    const std::string pre = std::string(cgetmess(TXT_BIFF_FMLPREFIX)).substr(0, 4);
    EXPECT_EQ(val(1, 0), pre + "ISREF(A1)");
}

TEST_F(BiffTest, DocumentKindsAndRefusals) {
    struct row {
        std::string file;
        u16 err;
    };
    const row rows[] = {
        {bof(0x20) + eof(), TXT_BIFF_CHART},
        {bof(0x40) + eof(), TXT_BIFF_MACRO},
        {bof(0x100) + eof(), TXT_BIFF_OTHER},
        {sheetof(rec(0x002F, u16le(1))), TXT_BIFF_ENCRYPTED},
        {sheetof(rec(0x0012, u16le(1)) + rec(0x0013, u16le(0x1234))), TXT_BIFF_PWSHEET},
        {sheetof(rec(0x0019, u16le(1)) + rec(0x0013, u16le(0x1234))), TXT_BIFF_PWWINDOW},
        // Damaged files: cut records, lengths past the file, rows past the sheet,
        // no end record.
        {sheetof(integer(40000, 0, 1)), TXT_BIFFDAMAGED},
        {sheetof(dimensions(0, 40000, 0, 2)), TXT_BIFFDAMAGED},
        {sheetof(rec(0x0004, head(0, 0) + std::string("\x09" "abc", 4))), TXT_BIFFDAMAGED},
        {sheetof(rec(0x0018, std::string("\0\0\0\x09\x00", 5) + "Ab")), TXT_BIFFDAMAGED},
        {sheetof(rec(0x001B, u16le(5) + u16le(1))), TXT_BIFFDAMAGED},
        {sheetof(rec(0x001E, std::string("\x09" "0.0", 4))), TXT_BIFFDAMAGED},
        {sheetof(rec(0x0031, u16le(200) + u16le(0) + std::string("\x20" "Arial", 6))), TXT_BIFFDAMAGED},
        {bof() + integer(0, 0, 1), TXT_BIFFDAMAGED},
        {bof() + integer(0, 0, 1) + std::string("\x02\x00\x20\x00\x00", 5), TXT_BIFFDAMAGED},
    };
    int k = 0;
    for (const row &r : rows) {
        ws = sheet(("Refused" + std::to_string(k++)).c_str());
        EXPECT_EQ(read(r.file), 0) << hexdump(reinterpret_cast<const u8 *>(r.file.data()), r.file.size());
        EXPECT_EQ(lerror, s16(r.err));
    }
    // A password with neither protection is read.
    ws = sheet("Open");
    EXPECT_EQ(read(sheetof(rec(0x0013, u16le(0x1234)) + integer(0, 0, 1))), 1);
}

TEST_F(BiffTest, CellsAndAttributes) {
    std::string r = formatcount(20);
    for (int i = 0; i < 20; i++) r += format(i == 12 ? "m/d/yy" : "General");
    r += rec(0x0022, u16le(1));                                    // 1904
    r += number(0, 0, 0, 12) + number(0, 1, 0, 0);                 // date 12, general
    r += label(1, 0, "seven77") + label(1, 1, "eight888");
    r += boolerr(2, 0, 7, 1) + boolerr(2, 1, 1, 0);
    std::string longtext;
    for (int i = 0; i < 80; i++) longtext += "A1+";
    r += f3::formula(3, 0, tarea(0, 1, 0, 0) + tarea(0, 1, 0, 0) + op(0x0F));  // intersection: kept as text
    r += rec(0x0026, f64le(0.75)) + rec(0x0027, f64le(1.5));
    r += number(4, 0, 5, 2, 0x80 | 0x40 | 0x08 | 2);  // shaded, bottom and left border, centred
    ASSERT_EQ(read(sheetof(r)), 1);
    EXPECT_EQ(val(0, 0), "1462");
    EXPECT_EQ(val(0, 1), "0");
    getcell(ws, 1, 0);
    EXPECT_EQ(cellkind(&aitem), CK_STEXT);
    getcell(ws, 1, 1);
    EXPECT_EQ(cellkind(&aitem), CK_LTEXT);
    getcell(ws, 2, 0);
    EXPECT_EQ(cellkind(&aitem), CK_ERROR);  // an error cell is the error
    EXPECT_EQ(val(2, 1), "1");
    const std::string pre = std::string(cgetmess(TXT_BIFF_FMLPREFIX)).substr(0, 4);
    EXPECT_EQ(val(3, 0).substr(0, 4), pre);
    EXPECT_EQ(ws->page.margins[1], 54);
    EXPECT_EQ(ws->page.margins[3], 108);
    getcell(ws, 4, 0);
    EXPECT_EQ(aitem.marks & CM_BORDERS, CM_BOTTOM | CM_LEFT);
    EXPECT_EQ(aitem.fmt & 0x3000, 0x2000);
    EXPECT_EQ(aitem.fmt & 0xFF, 0x12);
    EXPECT_EQ(ws->styles[aitem.style].pattern.color >> 24, 22u);

    // A formula kept as text: 4 prefix characters and 250 of its text.
    ws = sheet("Long");
    std::string code;
    for (int i = 0; i < 5; i++) code += tstr(std::string(40, '"')) + (i ? op(0x0F) : "");
    ASSERT_EQ(read(sheetof(f3::formula(0, 0, code))), 1);
    EXPECT_EQ(val(0, 0).size(), 254u);
}

TEST_F(BiffTest, WidthsHeaderFooterNamesAndFormats) {
    std::string r = dimensions(0, 10, 0, 2);
    r += rec(0x0024, std::string("\x02\x03", 2) + u16le(2560));
    r += rec(0x0024, std::string("\x01\x01", 2) + u16le(512));  // out of order: ignored
    r += rec(0x0014, f3::lstr("Head")) + rec(0x0015, f3::lstr("Foot"));
    r += name("Rate", tint(5)) + name("Cells", tarea(0, 1, 0, 1)) + name("B2", tarea(0, 0, 0, 0));
    r += format("\"x\"0") + formatcount(1) + format("\\$0");
    r += number(9, 0, 1, 0) + number(9, 1, 2, 1);
    ASSERT_EQ(read(sheetof(r)), 1);
    const u16 stdw = ws->colsz[ws->ncolsz - 1].twips;
    ASSERT_EQ(ws->ncolsz, 4);
    EXPECT_EQ(ws->colsz[1].last, 1);
    EXPECT_EQ(ws->colsz[1].twips, stdw);
    EXPECT_EQ(ws->colsz[2].last, 3);
    EXPECT_EQ(ws->colsz[2].twips, 1280);
    EXPECT_EQ(val(10, 0), "Head");
    EXPECT_EQ(val(11, 0), "Foot");
    EXPECT_EQ(ws->header.source.r1, 10);
    EXPECT_EQ(ws->footer.source.r1, 11);
    // The constant name and the reference name the program refuses are
    // listed below the footer; the block name is defined.
    EXPECT_EQ(val(12, 0), "Rate:5");
    EXPECT_EQ(val(13, 0), "B2:$A$1");
    uchar cells[] = {5, 'C', 'e', 'l', 'l', 's', 0};
    EXPECT_GE(find_name(cells, ws), 0);
    // A picture before FORMATCOUNT keeps its quotes: the user's format.
    getcell(ws, 9, 1);
    EXPECT_EQ(aitem.fmt & FMT_KIND, 0xE0);
}

TEST_F(BiffTest, WindowAndPageBreaks) {
    std::string r = dimensions(0, 2, 0, 2) + number(0, 0, 0) + number(1, 1, 3);
    // WINDOW2: formulas not shown, no grid, headings, zeros hidden, top
    // row 1, left column 1, the colour of its own.
    r += rec(0x003E, std::string("\x00\x00\x01\x00\x00", 5) + u16le(1) + u16le(1) + std::string("\x00\x10\x20\x30", 4));
    r += rec(0x001B, u16le(2) + u16le(5) + u16le(9)) + rec(0x001A, u16le(1) + u16le(3));
    ASSERT_EQ(read(sheetof(r)), 1);
    EXPECT_EQ(ws->view[VIEW_FLAGS], 0x0804 | 0x0100 | 0x0020);
    EXPECT_EQ(ws->view[8], 1);
    EXPECT_EQ(ws->view[9], 1);
    getcell(ws, 0, 0);
    EXPECT_TRUE(aitem.fmt & FMT_ZEROBLANK);
    getcell(ws, 1, 1);
    EXPECT_TRUE(aitem.fmt & FMT_ZEROBLANK);
    EXPECT_EQ(ws->gridpen.color & 0xFFFFFF, 0x302010u);
    ASSERT_EQ(ws->nbrks, 2);
    // Each half sorted on its own: the empty column half comes first.
    EXPECT_EQ(ws->brks[0].last, 4);
    EXPECT_EQ(ws->brks[0].size, 0xFFFE);
    EXPECT_EQ(ws->brks[1].last, 8);
    EXPECT_EQ(ws->brks[1].size, 2);
}

TEST_F(BiffTest, FontsAndTextsByCodePage) {
    std::string r = font(200, 0, "Helv") + font(240, 1 | 2, "Tms") + rec(0x0045, u16le(2));
    r += label(0, 0, "caf\xE9") + rec(0x0004, head(0, 1, 0, 0x40, 0) + f3::lstr("bold"));
    r += f3::formula(1, 0, tstr("caf\xE9")) + rec(0x0014, f3::lstr("caf\xE9"));
    ASSERT_EQ(read(sheetof(r)), 1);
    std::string cafe = "caf\xE9";
    ec2wc(reinterpret_cast<uchar *>(&cafe[0]), 4);
    EXPECT_EQ(val(0, 0), cafe);
    EXPECT_EQ(ftext(1, 0), "\"" + cafe + "\"");
    EXPECT_EQ(val(2, 0), cafe);  // the page header
    getcell(ws, 0, 1);
    const stylerec &s = ws->styles[aitem.style];
    EXPECT_EQ(s.points, 12);
    EXPECT_EQ(s.fstyle, FONT_BOLD | FONT_ITALIC);
    EXPECT_EQ(s.textcolour, redrgb);
    EXPECT_EQ(S(ws->styles[0].fontname), "Helv");
    // Code page 0x8000: the bytes as they are.
    ws = sheet("Mac");
    ASSERT_EQ(read(sheetof(rec(0x0042, u16le(0x8000)) + label(0, 0, "caf\x8E"))), 1);
    EXPECT_EQ(val(0, 0), "caf\x8E");
}

TEST_F(BiffTest, FormulasEnteredAndRecalculated) {
    const std::string A1 = tref(0, 0, true, true), A2 = tref(1, 0, true, true);
    std::string r = number(0, 0, 4) + number(1, 0, 6);
    r += f3::formula(2, 0, A1 + A2 + op(0x03) + tint(2) + op(0x06), 0, 1);
    r += f3::formula(3, 0, tarea(0, 2, 0, 0) + tfuncvar(1, 4));
    r += f3::formula(4, 0, tstr("x") + tstr("y") + op(0x08));
    // What-if table formulas enter their cached values; a text comes in
    // the STRING record after them.
    const std::string ttbl("\x02\x00\x00\x00", 4);
    r += f3::formula(5, 0, ttbl, 9.5);
    r += rec(0x0006, head(5, 1) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + char(0) +
                         char(4) + ttbl);
    r += rec(0x0007, f3::lstr("tab"));
    r += rec(0x0007, f3::lstr("ignored"));
    r = rec(0x000F, std::string(1, '\0')) + r;  // R1C1 style: the formulas are read all the same
    ASSERT_EQ(read(sheetof(r)), 1);
    EXPECT_EQ(ws->refstyle, RS_R1C1);
    EXPECT_EQ(val(5, 0), "9.5");
    EXPECT_EQ(val(5, 1), "tab");
    EXPECT_EQ(ftext(2, 0), "(A1+A2)/2");
    ws->calcpend = 1;
    www = ws;
    chk_recalc();
    EXPECT_EQ(val(2, 0), "5");
    EXPECT_EQ(val(3, 0), "15");
    EXPECT_EQ(val(4, 0), "xy");
}

}  // namespace
