// SYLK import and export: the records' cases, the escapes, the questions
// and a self round trip.
#include <cstring>

#include "engine/recalc.h"
#include "f2_util.h"
#include "files/foreignfmt.h"
#include "files/filenotes.h"
#include "files/sylk.h"
#include "lib/messages.h"
#include "sheetwin/sheetwin.h"
#include "support/scwin_util.h"

namespace {

std::string out;
u16 capture(const u8 *b, u32 n) {
    out.append(reinterpret_cast<const char *>(b), n);
    return 1;
}
int failafter = -1;
u16 failing(const u8 *b, u32 n) {
    if (failafter == 0) return 0;
    if (failafter > 0) failafter--;
    return capture(b, n);
}

std::vector<std::string> splitlines(const std::string &s) {
    std::vector<std::string> l;
    size_t a = 0;
    while (a < s.size()) {
        size_t b = s.find('\n', a);
        if (b == std::string::npos) b = s.size();
        l.push_back(s.substr(a, b - a));
        a = b + 1;
    }
    return l;
}

}  // namespace

class SylkTest : public F2Test {
protected:
    u16 read(const std::string &text) {
        clearfilenotes();
        feed::settext(text);
        www = ws;
        rrr = ccc = 0;
        return ssrdsylk(feed::read);
    }
    std::string write() {
        out.clear();
        www = ws;
        EXPECT_TRUE(sswsylk(capture)) << "error " << cerror;
        return out;
    }
    u16 colwidth(s16 c) {
        for (s16 i = 1; i < ws->ncolsz; i++)
            if (ws->colsz[i].last >= s16(c)) return ws->colsz[i].twips;
        return 0;
    }
    u16 rowheight(s16 r) {
        for (s16 i = 1; i < ws->nrowsz; i++)
            if (ws->rowsz[i].last >= s16(r)) return ws->rowsz[i].twips;
        return 0;
    }
    void recalc() {
        if (ws->ordstale) ssbuildorder(ws);
        ssrecalc(ws, nullptr);
    }
    const stylerec &style(s16 r, s16 c) {
        getcell(ws, r, c);
        return ws->styles[aitem.style];
    }
};

TEST_F(SylkTest, ReadsValuesTextsAndFormulas) {
    ASSERT_TRUE(read("ID;PWXL;N;E\nC;Y1;X1;K\"a;;b\"\nC;Y2;X1;K12.5\nC;X2;K\"x\";ERC[-1]*2\n"
                     "C;Y3;X1;KTRUE\nC;X2;K\"in\"side\"\nE\n"));
    EXPECT_EQ(val(0, 0), "a;b");
    EXPECT_EQ(val(1, 0), "12.5");
    EXPECT_EQ(ftext(1, 1), "A2*2");
    EXPECT_EQ(val(2, 0), "1");
    EXPECT_EQ(val(2, 1), "in\"side");  // inner quotes stay
    EXPECT_EQ(ws->refstyle, RS_R1C1);
    EXPECT_EQ(ws->autocalc, 1);
    EXPECT_EQ(ws->protect, 0);  // the ID record's N no longer protects
    recalc();
    EXPECT_EQ(val(1, 1), "25");
}

// The A1 formulas of a writer that marks them by its ID record alone are
// read as A1 ("C2:C4" a block, ";" between arguments); a formula that still
// does not compile never costs its cell the value the file gives, and the
// count says what was kept, in the singular for one.
TEST_F(SylkTest, A1FormulasOfTheirWritersAndTheValuesOfUnreadOnes) {
    answers({2});
    ASSERT_TRUE(read("ID;PCALCOOO32\nC;X2;Y2;K1\nC;X2;Y3;K2\nC;X3;Y2;K0.5;EB2*2\n"
                     "C;X3;Y3;K3;ESUM(B2:B3)\nC;X3;Y4;K\"yes\";EIF(B2>0;;\"yes\";;\"no\")\n"
                     "C;X4;Y2;K2;E$B$2+B3\nC;X4;Y3;K6;ENOSUCH(B2:B3)\nC;X4;Y4;K\"t;;u\";EFOO(1)\nE\n"));
    EXPECT_EQ(ftext(1, 2), "B2*2");
    EXPECT_EQ(ftext(2, 2), "SUM(B2..B3)");
    EXPECT_EQ(ftext(3, 2), "IF(B2>0,\"yes\",\"no\")");
    EXPECT_EQ(ftext(1, 3), "$B$2+B3");
    recalc();
    EXPECT_EQ(val(1, 2), "2");
    EXPECT_EQ(val(2, 2), "3");
    EXPECT_EQ(val(3, 2), "yes");
    EXPECT_EQ(val(1, 3), "3");
    EXPECT_EQ(val(2, 3), "6");  // the value the file gives, not the formula's text
    EXPECT_EQ(val(3, 3), "t;u");
    EXPECT_EQ(cerror, TXT_FMLCOUNT);
    EXPECT_EQ(S(scerrstr), "2 formulas could not be read: their cells keep the values the file gives");
    // Other writers' R1C1 formulas are read as before; one kept as text
    // and one value, each in the singular.
    wsrec *w2 = sheet("Two");
    ws = w2;
    answers({2});
    reset_errors();
    ASSERT_TRUE(read("ID;PGnumeric;N;E\nC;Y1;X1;K3\nC;Y1;X2;K6;ERC[-1]*2\nC;Y2;X1;EFOO(1)\nC;Y2;X2;K4;EBAR(2)\nE\n"));
    EXPECT_EQ(ftext(0, 1), "A1*2");
    EXPECT_EQ(val(1, 0), "FOO(1)");
    EXPECT_EQ(val(1, 1), "4");
    EXPECT_EQ(S(scerrstr), "1 formula was kept as text. 1 formula could not be read: its cell keeps the value the "
                           "file gives");
}

// The A1 formulas take the argument corrections of the R1C1 ones; those
// whose meaning differs here keep the file's values.
TEST_F(SylkTest, A1FormulasMeanWhatTheyMeantThere) {
    answers({2});
    ASSERT_TRUE(read("ID;PCALCOOO32\nC;X1;Y1;K\"HELLO world\"\nC;X2;Y1;K10\nC;X3;Y1;K20\nC;X4;Y1;K30\n"
                     "C;X1;Y2;K\"ELL\";EMID(A1;;2;;3)\nC;X2;Y2;K\"xyLLO world\";EREPLACE(A1;;1;;2;;\"xy\")\n"
                     "C;X3;Y2;K\"b\";ECHOOSE(2;;\"a\";;\"b\")\nC;X4;Y2;K10;EVLOOKUP(20;;B1:D1;;1)\n"
                     "C;X1;Y3;K1.176;EMOD(-2.824;;2)\nC;X2;Y3;K3;ECOUNT(A1:D1)\nC;X3;Y3;K-3;EINT(-2.5)\n"
                     "C;X4;Y3;K20;EHLOOKUP(20;;B1:D1;;1)\nE\n"));
    recalc();
    const char *want[3][4] = {{"", "", "", ""}, {"ELL", "xyLLO world", "b", "10"}, {"1.176", "3", "-3", "20"}};
    for (s16 c = 0; c < 4; c++) {
        EXPECT_EQ(val(1, c), want[1][c]) << c;
        EXPECT_EQ(val(2, c), want[2][c]) << c;
    }
    EXPECT_EQ(ftext(1, 0), "MID(A1,2-1,3)");
    EXPECT_EQ(ftext(2, 3), "HLOOKUP(20,B1..D1,1-1)");
    EXPECT_EQ(S(scerrstr), "3 formulas could not be read: their cells keep the values the file gives");
}

TEST_F(SylkTest, BoundsByTheirLetters) {
    ASSERT_TRUE(read("ID;P\nB;X5;Y3\nC;K7\nE\n"));
    EXPECT_EQ(val(2, 4), "7");  // row 3, column 5: the last cell
    ASSERT_TRUE(read("ID;P\nB;Y0;X2\nC;Y1;X1;K8\nB;Y40000;X1\nE\n"));  // out of range: skipped
    EXPECT_EQ(val(0, 0), "8");
}

TEST_F(SylkTest, WidthsHeightsAndOptions) {
    ASSERT_TRUE(read("ID;P\nB;Y4;X5\nF;W2 4 12\nF;M300;R3\nO;L;M\nC;Y1;X1;K1\nE\n"));
    EXPECT_EQ(colwidth(0), 1480);
    for (s16 c = 1; c <= 3; c++) EXPECT_EQ(colwidth(c), 1728) << c;
    EXPECT_EQ(colwidth(4), 1480);
    EXPECT_EQ(rowheight(2), 280);
    EXPECT_EQ(ws->refstyle, RS_A1);
    EXPECT_EQ(ws->autocalc, 0);
    // "O;L;L" is A1 style too, not a style 2.
    wsrec *w2 = sheet("Two");
    ws = w2;
    ASSERT_TRUE(read("ID;P\nO;L;L\nE\n"));
    EXPECT_EQ(w2->refstyle, RS_A1);
}

TEST_F(SylkTest, WithoutBoundsWidthsReachTheUsedColumns) {
    ASSERT_TRUE(read("ID;P\nF;W6 6 20\nF;M400;R9\nC;Y9;X6;K1\nE\n"));
    EXPECT_EQ(colwidth(5), 2880);
    EXPECT_EQ(rowheight(8), 380);
}

TEST_F(SylkTest, FormatsFontsAndStyles) {
    ASSERT_TRUE(read("ID;P\nP;PGeneral\nP;P0.00\nP;P[Red]#,##0.00;;[Blue]-#,##0.00\n"
                     "P;FTimes;M240;SB\nP;Ehelvetica;M200;SU;L5\n"
                     "F;P2;F$2R;SDM2;X1;Y1\nC;K-3\nF;SM1;X2;Y1\nC;K1\nF;P1;FF3L;STBLR;X3;Y1\nC;K2\nE\n"));
    const stylerec &a = style(0, 0);
    EXPECT_TRUE(a.fstyle & FONT_BOLD);
    EXPECT_TRUE(a.fstyle & FONT_UNDERLINE);
    EXPECT_EQ(S(a.fontname), "helvetica");
    EXPECT_EQ(a.textcolour, redrgb);
    EXPECT_EQ(a.negcolour, bluergb);
    getcell(ws, 0, 0);
    EXPECT_EQ(fmt_kind(aitem.fmt), FK_CUSTOM);
    EXPECT_EQ(aitem.fmt & FMT_ALIGN, 0x3000);
    const stylerec &b = style(0, 1);
    EXPECT_EQ(S(b.fontname), "Times");
    EXPECT_EQ(b.points, 12);
    EXPECT_FALSE(b.fstyle & FONT_BOLD);  // bold only from the cell's D
    getcell(ws, 0, 2);
    EXPECT_EQ(aitem.marks & CM_BORDERS, CM_BORDERS);
    EXPECT_EQ(fmt_kind(aitem.fmt), FK_FIXED);  // this program's own picture 1 with the F field
    EXPECT_EQ(fmt_decimals(aitem.fmt), 3);
    EXPECT_EQ(aitem.fmt & FMT_ALIGN, 0x1000);
    // A damaged font record costs that record, with a notice: the fonts
    // after it keep their numbers, the cells their values.
    wsrec *w2 = sheet("Two");
    ws = w2;
    clearfilenotes();
    ASSERT_TRUE(read("ID;P\nP;FTimes;P1\nP;FCourier;M200\nF;SM2;X1;Y1\nC;K7\nE\n"));
    EXPECT_EQ(val(0, 0), "7");
    EXPECT_EQ(S(style(0, 0).fontname), "Courier");
    ASSERT_EQ(filenotes.size(), 1u);
    EXPECT_EQ(filenotes[0].code, TXT_BADFMTREC);
}

// Gnumeric's pictures: sections separated by a single ";", and General.
TEST_F(SylkTest, PeerPicturesOpenWhole) {
    auto shown = [&](s16 r, s16 c) {
        uchar buf[LSTR_BUF + 1];
        format_item(ws, u16(ws->view[VIEW_FLAGS]), buf, r, c, 10);
        return S(buf);
    };
    ASSERT_TRUE(read("ID;PGnumeric;N;E\nP;PGeneral\nP;P0.00;-0.00\nP;P#,##0.00;[Red]-#,##0.00\nP;ESans;M200\n"
                     "F;P0;SM1;Y1;X1\nC;K3.14159\nF;P1;SM1;Y2;X1\nC;K-1.5\nF;P2;SM1;Y3;X1\nC;K-1234.5\nE\n"));
    getcell(ws, 0, 0);
    EXPECT_EQ(fmt_kind(aitem.fmt), FK_GENERAL);
    EXPECT_EQ(shown(0, 0), "3.14159");
    getcell(ws, 1, 0);
    EXPECT_EQ(fmt_kind(aitem.fmt), FK_CUSTOM);
    EXPECT_EQ(shown(1, 0), "-1.50");
    EXPECT_EQ(shown(2, 0), "-1,234.50");
    EXPECT_EQ(style(2, 0).negcolour, redrgb);
}

TEST_F(SylkTest, ThousandsSwitch) {
    ASSERT_TRUE(read("ID;P\nF;K\nF;P0;FG0G;X1;Y1\nC;K1000\nE\n"));
    getcell(ws, 0, 0);
    EXPECT_TRUE(aitem.fmt & FMT_THOUSANDS);
}

TEST_F(SylkTest, LocksAndHidden) {
    ASSERT_TRUE(read("ID;PWXL;N\nC;Y1;X1;K1;P;H\nC;Y2;X1;K2;N\nC;Y3;X1;K3\nC;Y4;X1;P\nE\n"));
    getcell(ws, 0, 0);
    EXPECT_TRUE(aitem.flags & CF_LOCKED);
    EXPECT_TRUE(aitem.fmt & FMT_HIDDEN);
    getcell(ws, 1, 0);
    EXPECT_FALSE(aitem.flags & CF_LOCKED);
    getcell(ws, 2, 0);
    EXPECT_FALSE(aitem.flags & CF_LOCKED);
    getcell(ws, 3, 0);
    EXPECT_TRUE(aitem.flags & CF_LOCKED);
    // Without N in the ID record, P marks nothing.
    wsrec *w2 = sheet("Two");
    ws = w2;
    ASSERT_TRUE(read("ID;PWXL\nC;Y1;X1;K1;P\nE\n"));
    getcell(ws, 0, 0);
    EXPECT_FALSE(aitem.flags & CF_LOCKED);
}

TEST_F(SylkTest, SharedCopies) {
    ASSERT_TRUE(read("ID;P\nC;Y1;X1;K1\nC;Y1;X2;K2;ERC[-1]*2\nC;Y2;X2;S;R1;C2\n"
                     "C;Y3;X2;S;R3;C2\nC;Y4;X2;S;R40000;C2\nE\n"));
    EXPECT_EQ(ftext(1, 1), "A2*2");  // moved with the copy
    recalc();
    EXPECT_EQ(val(1, 1), "0");
    EXPECT_EQ(ftext(2, 1), "");      // a copy of itself is skipped
    EXPECT_EQ(val(3, 1), "");        // a source outside the sheet too
}

TEST_F(SylkTest, NamesAndOutOfRangeNumbers) {
    ASSERT_TRUE(read("ID;P\nNN;NTotal;ER1C1:R3C2\nNN;Nwhole;EC3:C5\nNN;N1bad;ER1C1\nNN;Nx.y;ER2C2\n"
                     "C;Y40000;X1;K9\nC;Y1;X0;K9\nE\n"));
    EXPECT_GE(find_name(L("Total"), ws), 0);
    EXPECT_GE(find_name(L("whole"), ws), 0);
    EXPECT_LT(find_name(L("1bad"), ws), 0);
    EXPECT_GE(find_name(L("x_y"), ws), 0);
    // A cell outside the sheet is left out, and the first is named.
    EXPECT_EQ(val(0, 0), "");
    EXPECT_EQ(cerror, TXT_OUTSIDE);
    // Named as the sheet names cells: R1C1 style without an O record.
    EXPECT_EQ(S(scerrstr), "Cells outside the sheet's 32768 rows and columns were left out, the first at R40000C1 of "
                           "the file");
}

// The sheet of an external reference is a file name and keeps its dots;
// a name keeps reading its dots as "_", before and after the "!".
TEST_F(SylkTest, ExternalSheetKeepsItsDots) {
    ASSERT_TRUE(read("ID;PWXL;N;E\nNN;Nx.y;ER2C2\nC;Y1;X1;K0;Ebig.wkv!R1C1+1\nC;Y2;X1;K0;Ebig.wkv!R2C3:R4C3\n"
                     "C;Y3;X1;K0;Ex.y*2\nC;Y4;X1;K0;Ebig.wkv!x.y\nE\n"));
    EXPECT_NE(ftext(0, 0).find("big.wkv"), std::string::npos) << ftext(0, 0);
    EXPECT_EQ(ftext(0, 0).find("big_wkv"), std::string::npos) << ftext(0, 0);
    EXPECT_NE(ftext(1, 0).find("big.wkv"), std::string::npos) << ftext(1, 0);
    EXPECT_EQ(ftext(2, 0), "x_y*2");
    EXPECT_NE(ftext(3, 0).find("big.wkv"), std::string::npos) << ftext(3, 0);
    EXPECT_NE(ftext(3, 0).find("x_y"), std::string::npos) << ftext(3, 0);
    // and back out to SYLK with the same sheet
    const std::string back = write();
    EXPECT_NE(back.find("big.wkv!R1C1+1"), std::string::npos) << back;
}

// One question for the file, whatever the answer that goes on.
TEST_F(SylkTest, FormulaQuestionAskedOncePerFile) {
    answers({1, 1, 1});
    ASSERT_TRUE(read("ID;P\nC;Y1;X1;EFOO(1)\nC;Y2;X1;EBAR(2);N\nC;Y3;X1;EBAZ(3)\nC;Y4;X1;E1+1\nE\n"));
    EXPECT_EQ(dg_asked_now(), 1);
    EXPECT_EQ(val(0, 0), "FOO(1)");
    EXPECT_EQ(val(1, 0), "BAR(2)");
    EXPECT_EQ(val(2, 0), "BAZ(3)");
    EXPECT_EQ(ftext(3, 0), "1+1");
    EXPECT_EQ(cerror, TXT_FMLCOUNT);
    EXPECT_EQ(S(scerrstr), "3 formulas were kept as text");
    // Cancel (0) ends the import.
    wsrec *w2 = sheet("Two");
    ws = w2;
    answers({0});
    reset_errors();
    EXPECT_FALSE(read("ID;P\nC;Y1;X1;EFOO(1)\nE\n"));
}

TEST_F(SylkTest, EscapesAllRoundTrip) {
    // 160 is ESC "Nx"; an unknown sequence leaves the placeholder.
    ASSERT_TRUE(read("ID;P\nC;Y1;X1;K\"a\x1bNxb\x1bZqc\"\nE\n"));
    EXPECT_EQ(val(0, 0), "a\xA0" "b\xF0" "c");
    // All 128 characters, written and read back.
    wsrec *w2 = sheet("Two");
    ws = w2;
    for (int c = 128; c < 256; c++) {
        char t[4] = {'x', char(c), 'y', 0};
        ASSERT_TRUE(text(ws, s16(c - 128), 0, t));
    }
    std::string f = write();
    for (unsigned char ch : f) EXPECT_LT(ch, 128) << "a byte of 128 or more in the file";
    EXPECT_NE(f.find("\x1bNx"), std::string::npos);
    wsrec *w3 = sheet("Three");
    ws = w3;
    ASSERT_TRUE(read(f));
    for (int c = 128; c < 256; c++) EXPECT_EQ(val(s16(c - 128), 0), std::string("x") + char(c) + "y") << c;
}

// An escape or a byte of the external set decodes wherever it lies in a
// line, whatever the line's length: before, across and after each run of
// eight plain bytes, and at the line's end.
TEST_F(SylkTest, EscapesAndOutsideBytesDecodeAtEveryPlaceOfTheLine) {
    for (int before = 0; before <= 20; before++)
        for (int after : {0, 1, 3, 7, 8, 9, 17}) {
            const std::string a(size_t(before), 'a'), b(size_t(after), 'b');
            for (const auto &[raw, want] : {std::pair<std::string, std::string>{"\x1bNx", "\xA0"}, {"\xe9", "\x8e"}}) {
                ASSERT_TRUE(read("ID;P\nC;Y1;X1;K\"" + a + raw + b + "\"\nE\n"));
                EXPECT_EQ(val(0, 0), a + want + b) << before << " " << after;
            }
        }
}

// Rows made while reading have room for the columns the bounds record
// gives; after the import each holds just its cells, with their values and
// formats, also a row wider than that room and one that starts to the right.
TEST_F(SylkTest, RowsKeepNoRoomPastTheirCellsAfterTheImport) {
    std::string f = "ID;P\nB;Y4;X10\n";
    const int widths[] = {3, 10, 1, 0};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < widths[r]; c++)
            f += "F;P0;FF2G;Y" + std::to_string(r + 1) + ";X" + std::to_string(c + 1) + "\nC;K" + std::to_string(r * 100 + c) + "\n";
    for (int c = 40; c < 60; c++) f += "C;Y4;X" + std::to_string(c) + ";K" + std::to_string(c) + "\n";
    f += "E\n";
    ASSERT_TRUE(read(f));
    const int spans[] = {3, 10, 1, 20};
    for (s16 r = 0; r < 4; r++) {
        const rowrec *rp = ws->rowtab[r];
        ASSERT_NE(rp, nullptr) << r;
        EXPECT_EQ(rp->c2 - rp->c1 + 1, spans[r]) << r;
        // The allocator may hand a block up to one slot larger than asked
        // (its rounding, and a remainder too small to split off), whatever
        // the heap held before; the room read before the import was 10.
        EXPECT_GE(rowslots(rp), spans[r]) << r;
        EXPECT_LE(rowslots(rp), spans[r] + 1) << r;
    }
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < widths[r]; c++) {
            EXPECT_EQ(val(s16(r), s16(c)), std::to_string(r * 100 + c)) << r << " " << c;
            getcell(ws, s16(r), s16(c));
            EXPECT_EQ(fmt_kind(aitem.fmt), FK_FIXED) << r << " " << c;
        }
    EXPECT_EQ(val(3, 58), "59");
    EXPECT_EQ(ws->rowtab[3]->c1, 39);
}

TEST_F(SylkTest, PlainBytesAreTheExternalSetAndTheDefaultWidthCounts) {
    ASSERT_TRUE(read("ID;P\nF;DG0G8\nF;W3 3 20\nC;Y1;X1;K\"caf\xe9\"\nC;Y1;X4;K1\nE\n"));
    EXPECT_EQ(val(0, 0), "caf\x8e");  // Latin-1 e acute
    EXPECT_EQ(colwidth(0), 1152);
    EXPECT_EQ(colwidth(2), 2880);
    EXPECT_EQ(colwidth(3), 1152);
}

TEST_F(SylkTest, ExactFileOfOneValue) {
    ASSERT_TRUE(num(ws, 0, 0, 5));
    std::vector<std::string> l = splitlines(write());
    std::vector<std::string> want = {"ID;PVrlx;N", "P;PGeneral", "P;P0.00", "P;P$0.00;;\\-$0.00", "P;P0.00%",
                                     "P;P0.00E+00", "P;Pd\\-mmm\\-yy", "P;Pd\\-mmm", "P;Pmmm\\-yy", "P;Pmm\\-dd\\-yy",
                                     "P;Pmm\\-dd", "P;Phh\\:mm\\:ss\\ AM/PM", "P;Phh\\:mm\\ AM/PM", "P;Phh\\:mm\\:ss",
                                     "P;Phh\\:mm", "P;FGeneva;M200", "P;FGeneva;M200;SB", "P;FGeneva;M200;SI",
                                     "P;FGeneva;M200;SBI"};
    ASSERT_GE(l.size(), want.size() + 7);
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(l[i], want[i]);
    size_t k = want.size();
    EXPECT_EQ(l[k].substr(0, 3), "P;E");  // the default style's font
    EXPECT_EQ(l[k + 1], "B;Y1;X1");
    EXPECT_EQ(l[k + 2], "O;L");  // this sheet is A1 style
    EXPECT_EQ(l[k + 3], "F;DG2G10");  // values shown
    EXPECT_EQ(l[k + 4], "F;W1 256 10");
    EXPECT_EQ(l[k + 5], "F;M320;R1");
    EXPECT_EQ(l[k + 6], "F;P1;FF2G;SM5");
    EXPECT_EQ(l[k + 7], "C;Y1;X1;K5");  // every C record names its place
    EXPECT_EQ(l[k + 8], "E");
    EXPECT_EQ(l.size(), k + 9);
}

TEST_F(SylkTest, WriterRecords) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(text(ws, 0, 1, "a;b"));
    std::string f = write();
    EXPECT_NE(f.find("\nB;Y1;X2\n"), std::string::npos);
    EXPECT_NE(f.find(";SM5;X1\nC;Y1;X1;K1\n"), std::string::npos) << f;
    EXPECT_NE(f.find(";SM5;X2\nC;X2;K\"a;;b\"\n"), std::string::npos) << f;
    // Locked and hidden; currency with 2 decimals, right aligned.
    getcell(ws, 0, 0);
    apitem->flags |= CF_LOCKED;
    apitem->fmt = u16(fmt_make(FK_CURRENCY, 2) | 0x3000 | FMT_HIDDEN);
    f = write();
    EXPECT_NE(f.find("F;P2;F$2R;SM5;X1\nC;Y1;X1;K1;P;H\n"), std::string::npos) << f;
    // A style font: helvetica, 12 points, bold, blue.
    stylerec p{};
    p.pattern = ws->styles[0].pattern;
    p.textcolour = bluergb;
    p.negcolour = redrgb;
    L helv("helvetica");
    p.fontname = helv;
    p.points = 12;
    p.fstyle = FONT_BOLD;
    u16 idx;
    ASSERT_TRUE(ssstylealloc(ws, &p, &idx));
    getcell(ws, 0, 1);
    ssstylefree(ws, apitem->style);
    apitem->style = idx;
    f = write();
    EXPECT_NE(f.find("\nP;Ehelvetica;M240;SB;L5\n"), std::string::npos) << f;
    EXPECT_NE(f.find("F;P1;FF2G;SDM6;X2\n"), std::string::npos) << f;
}

TEST_F(SylkTest, SizeQuestion) {
    ASSERT_TRUE(num(ws, LASTRC, 0, 1));
    ASSERT_TRUE(num(ws, 0, 0, 2));
    queue_box_answers({1});
    std::string f = write();
    EXPECT_NE(f.find("\nB;Y32767;X1\n"), std::string::npos) << f.substr(0, 900);
    EXPECT_EQ(f.find("C;K1\n"), std::string::npos);  // the cell beyond is cut
    ASSERT_FALSE(box_log().empty());
    // Cancel: no file, no error 1072.
    queue_box_answers({2});
    reset_errors();
    out.clear();
    www = ws;
    EXPECT_FALSE(sswsylk(capture));
    EXPECT_NE(cerror, TXT_EXPORTFAIL);
}

// A formula without an R1C1 form keeps its value: a K field and no E
// field, counted in the notice; the writer asks nothing (the save's
// question before it named them).
TEST_F(SylkTest, FormulasWithoutAFormKeepTheirValues) {
    ASSERT_TRUE(type(0, 0, "=1+2"));
    ASSERT_TRUE(type(0, 1, "=PMT(1,2,3)&\"a;b\""));
    ASSERT_TRUE(type(0, 2, "=A1 MILS"));
    ASSERT_TRUE(type(0, 3, "=A1&\";\""));
    ASSERT_TRUE(type(0, 4, "=PMT(0.01,36,-1000)"));
    recalc();
    getcell(ws, 0, 4);
    const double pmt = aitem.v.num;
    reset_errors();
    std::string f = write();
    EXPECT_NE(f.find(";E1+2\n"), std::string::npos) << f;
    EXPECT_NE(f.find("C;X2;K\"2.0769230769231a;;b\"\n"), std::string::npos) << f;
    EXPECT_EQ(f.find("PMT"), std::string::npos) << f;
    EXPECT_NE(f.find(";ERC[-3]&\";;\"\n"), std::string::npos) << f;
    EXPECT_EQ(dg_asked_now(), 0);
    EXPECT_EQ(cerror, TXT_FMLVALUESOUT);
    // Read back: the values, without formulas.
    wsrec *w2 = sheet("Two");
    ws = w2;
    ASSERT_TRUE(read(f));
    EXPECT_EQ(val(0, 1), "2.0769230769231a;b");
    getcell(ws, 0, 4);
    EXPECT_FALSE(aitem.flags & CF_FORMULA);
    EXPECT_DOUBLE_EQ(aitem.v.num, pmt);
    EXPECT_EQ(ftext(0, 3), "A1&\";\"");
    // A failing write stops with error 1072.
    ws = w2;
    reset_errors();
    failafter = 3;
    www = ws;
    EXPECT_FALSE(sswsylk(failing));
    failafter = -1;
    EXPECT_EQ(cerror, TXT_EXPORTFAIL);
}

TEST_F(SylkTest, SelfRoundTrip) {
    ASSERT_TRUE(num(ws, 0, 0, 1.25));
    ASSERT_TRUE(text(ws, 1, 0, "text"));
    ASSERT_TRUE(type(2, 0, "=A1*2"));
    // every built-in kind
    for (u16 k = 0; k <= 13; k++) {
        ASSERT_TRUE(num(ws, s16(k), 2, 32878.5));
        getcell(ws, s16(k), 2);
        apitem->fmt = fmt_make(k, 3);
    }
    // a custom format with colours
    uchar code[LSTR_BUF + 1];
    memcpy(code, L("#,##0.00;(#,##0.00)"), 20);
    ASSERT_EQ(custom_parse(code), -1);
    stylerec p{};
    p.pattern = ws->styles[0].pattern;
    p.textcolour = greenrgb;
    p.negcolour = redrgb;
    L courier("Courier");
    p.fontname = courier;
    p.points = 14;
    p.fstyle = FONT_ITALIC;
    p.fmttext = code;
    u16 idx;
    ASSERT_TRUE(ssstylealloc(ws, &p, &idx));
    ASSERT_TRUE(num(ws, 0, 3, -5));
    getcell(ws, 0, 3);
    ssstylefree(ws, apitem->style);
    apitem->style = idx;
    apitem->fmt = fmt_make(FK_CUSTOM, 2);
    apitem->marks = CM_TOP | CM_LEFT;
    apitem->flags |= CF_LOCKED;
    getcell(ws, 1, 0);
    apitem->fmt |= FMT_HIDDEN;
    ASSERT_TRUE(ssaddname(L("Block"), L("$A$1..$B$3")));
    ASSERT_TRUE(ssaddname(L("Cols"), L("$C$1..$D$32768")));
    ws->colsz[1].last = 2;
    sizerun extra[3] = {ws->colsz[0], {2, 2000}, {32767, 1480}};
    vxfree(ws->colsz);
    ws->colsz = static_cast<sizerun *>(alloc(sizeof extra));
    memcpy(ws->colsz, extra, sizeof extra);
    ws->ncolsz = 3;
    recalc();
    wsrec *orig = ws;
    std::string f = write();

    wsrec *w2 = sheet("Two");
    ws = w2;
    ASSERT_TRUE(read(f));
    EXPECT_EQ(val(0, 0), "1.25");
    EXPECT_EQ(val(1, 0), "text");
    EXPECT_EQ(ftext(2, 0), "A1*2");
    for (u16 k = 0; k <= 13; k++) {
        getcell(orig, s16(k), 2);
        const u16 want = aitem.fmt;
        getcell(w2, s16(k), 2);
        uchar a[LSTR_BUF], b[LSTR_BUF];
        double v = 32878.5;
        const stylerec &sa = orig->styles[0];
        nformat(&v, a, want, nullptr);
        nformat(&v, b, aitem.fmt, w2->styles[aitem.style].fmttext);
        EXPECT_EQ(aitem.fmt & (FMT_KIND | FMT_DECIMALS), want & (FMT_KIND | FMT_DECIMALS)) << "kind " << k;
        if (k >= FK_DATE) { EXPECT_EQ(S(b), S(a)) << "kind " << k; }
        (void)sa;
    }
    const stylerec &s = style(0, 3);
    EXPECT_EQ(S(s.fontname), "Courier");
    EXPECT_EQ(s.points, 14);
    EXPECT_TRUE(s.fstyle & FONT_ITALIC);
    EXPECT_EQ(s.textcolour, greenrgb);
    EXPECT_EQ(s.negcolour, redrgb);
    getcell(w2, 0, 3);
    EXPECT_EQ(aitem.marks & CM_BORDERS, CM_TOP | CM_LEFT);
    EXPECT_TRUE(aitem.flags & CF_LOCKED);
    uchar shown[LSTR_BUF];
    double v = -1234.5;
    nformat(&v, shown, aitem.fmt, s.fmttext);
    EXPECT_EQ(S(shown), "(1,234.50)");
    getcell(w2, 1, 0);
    EXPECT_TRUE(aitem.fmt & FMT_HIDDEN);
    EXPECT_GE(find_name(L("Block"), w2), 0);
    EXPECT_GE(find_name(L("Cols"), w2), 0);
    EXPECT_EQ(colwidth(0), 1872);  // 2000 twips are 13 characters
    EXPECT_EQ(colwidth(2), 1872);
    EXPECT_EQ(colwidth(3), 1440);
    EXPECT_EQ(rowheight(0), 300);
}

namespace {

// The sheet as the import left it: every row's span and cells (a long
// text by its letters), the counts, the styles' uses and the entry state.
std::string sheetstate(wsrec *ws) {
    std::string s = "rows " + std::to_string(ws->lastrow) + " cells " + std::to_string(ws->ncells) + " stale " +
                    std::to_string(ws->ordstale) + " styles";
    for (u16 i = 0; i < ws->nstyles; i++) s += " " + std::to_string(ws->styles[i].uses);
    for (s32 r = 0; r <= ws->lastrow; r++) {
        const rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        s += "\n" + std::to_string(r) + " " + std::to_string(rp->c1) + "-" + std::to_string(rp->c2) + ":";
        for (s32 c = rp->c1; c <= rp->c2; c++) {
            cellrec cell = *const_cast<rowrec *>(rp)->cell(s16(c));
            if (cellkind(&cell) == CK_LTEXT) {
                s += " [" + std::string(reinterpret_cast<const char *>(cell.v.ltext + 1), cell.v.ltext[0]) + "]";
                cell.v.ltext = nullptr;
            }
            s += " " + hexdump(reinterpret_cast<const u8 *>(&cell), sizeof cell);
        }
    }
    cellrec e = eitem;
    if (cellkind(&e) == CK_LTEXT) e.v.ltext = nullptr;
    s += "\nentry " + std::to_string(ec1) + "-" + std::to_string(ec2) + " " +
         hexdump(reinterpret_cast<const u8 *>(&e), sizeof e);
    return s;
}

}  // namespace

// A value into a cell of attributes only is entered the quick way; the
// sheet ends as the general entry leaves it, also when memory runs out:
// numbers and texts under formats, locks and hidden marks, long texts,
// escapes, errors, formulas, values entered again, cells without
// attributes, and the corpus of other programs' files.
TEST_F(SylkTest, QuickEntryLeavesTheSheetOfTheGeneralEntry) {
    std::string mixed = "ID;PWXL;N;E\nP;PGeneral\nP;P0.00\nP;Pm/d/yy\nB;Y40;X8\n";
    const char *values[] = {"0", "-1", "11.25", "1E+15", "9007199254740993", "TRUE", "#DIV/0!", "\"a\"", "\"\"",
                            "\"a;;b\"", "\"a text longer than the short form holds\"", "\"\x1bNAe\"", "\"1234567\"",
                            "\"12345678\""};
    const char *formats[] = {"F;P0;FG0G", "F;P1;FF2G", "F;P2;FD0G;SDB", "F;FF3R;SM1", "F;F$2C"};
    const char *cells[] = {"", ";P", ";N", ";H", ";P;H"};
    int r = 1;
    for (const char *v : values) {
        for (int k = 0; k < 5; k++) {
            mixed += std::string(formats[k]) + ";Y" + std::to_string(r) + ";X" + std::to_string(k + 1) + "\n";
            mixed += "C" + std::string(cells[(r + k) % 5]) + ";K" + v + "\n";
        }
        mixed += "C;X7;K" + std::string(v) + "\n";  // no attributes first
        mixed += "F;FG0G;X8\nC;X8;K1\nC;X8;K" + std::string(v) + "\n";  // entered again
        r++;
    }
    mixed += "F;FG0G;Y" + std::to_string(r) + ";X1\nC;K2;ER1C1+1\nF;FG0G;X2\nC;S;R" + std::to_string(r) + ";C1\n";
    mixed += "F;FG0G;X3\nC;K\"cut\n\"\n";
    // Last, a value entered again, then one into a cell of attributes.
    mixed += "C;Y3;X8;K7\nF;FG0G;Y3;X6\nC;K3\nE\n";
    std::vector<std::string> files = {mixed};
    const std::string corpus = std::string(getenv("VX_SOURCE_DIR")) + "/tests/files/dialects/corpus/";
    for (const char *name : {"dates1900.gnumeric.slk", "dates1900.libreoffice.slk"}) {
        FILE *f = fopen((corpus + name).c_str(), "rb");
        ASSERT_NE(f, nullptr) << name;
        std::string t;
        for (int ch; (ch = fgetc(f)) != EOF;) t += char(ch);
        fclose(f);
        files.push_back(t);
    }
    auto readinto = [&](const std::string &text, bool quick, s32 failafter, std::string *state) {
        wsrec *s = sheet(quick ? "Quick" : "General");
        answers({1, 1, 1});
        sylkquickentry = quick;
        clearfilenotes();
        feed::settext(text);
        www = s;
        rrr = ccc = 0;
        vxfailalloc(failafter);
        const u16 ok = ssrdsylk(feed::read);
        vxfailalloc(-1);
        sylkquickentry = true;
        *state = sheetstate(s);
        free_ws(s, 1);
        www = ws;
        return ok;
    };
    for (size_t i = 0; i < files.size(); i++) {
        std::string general, quick;
        const u16 a = readinto(files[i], false, -1, &general), b = readinto(files[i], true, -1, &quick);
        EXPECT_EQ(a, 1u) << i;
        EXPECT_EQ(b, a) << i;
        EXPECT_EQ(quick, general) << "file " << i;
    }
    // Memory running out at each allocation of the import in turn.
    int failures = 0;
    for (s32 n = 0; n < 400; n++) {
        std::string general, quick;
        const u16 a = readinto(mixed, false, n, &general), b = readinto(mixed, true, n, &quick);
        ASSERT_EQ(b, a) << n;
        ASSERT_EQ(quick, general) << "failing after " << n;
        if (!a) failures++;
    }
    EXPECT_GT(failures, 30);
}
