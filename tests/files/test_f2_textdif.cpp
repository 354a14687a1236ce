// Tab-separated text and DIF: the readers' and writers' cases, the open
// of each kind, the decimal separator, and failed exports that leave the
// old file as it was.
#include <signal.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/resource.h>

#include "engine/recalc.h"
#include "f2_util.h"
#include "files/filenotes.h"
#include "files/sylk.h"
#include "files/files.h"
#include "files/textfile.h"
#include "files_fixture.h"

// Drives the tab-separated text, DIF and SYLK readers and writers, and checks the cells, files and
// messages they leave. Imports are fed from strings in memory through feed::read, while exports
// and opens go through files made with path(). The code under test works on globals: www, rrr and
// ccc give the sheet and cursor, and cerror, scerrstr, errcount and filenotes take the outcome. A
// test therefore points www at its sheet before an export and clears old errors before checking
// for new ones. Several tests export, open the result as a second sheet and compare the cells.
class TextDifTest : public FilesTest {
protected:
    wsrec *ws = nullptr;
    void SetUp() override {
        FilesTest::SetUp();
        // A static local, so the word lists load once per process; later tests only check the
        // remembered result.
        static bool words = loadwordlists() >= 0;
        ASSERT_TRUE(words);
        ws = sheet("Main");
    }
    void TearDown() override {
        // Some tests switch this global to a comma. Putting it back here also covers a test that
        // an ASSERT ended early.
        decimal_separator = '.';
        FilesTest::TearDown();
    }
    std::string val(wsrec *w, s16 r, s16 c) { return cellval(w, r, c); }
    std::string val(s16 r, s16 c) { return val(ws, r, c); }
    // Hides the base class's text(), which enters a cell, so tests that want that one must write
    // FilesTest::text. Notes are cleared here but errors are not: a caller that checks cerror or
    // errcount calls reset_errors() first.
    u16 text(const std::string &t, s16 r = 0, s16 c = 0) {
        clearfilenotes();
        feed::settext(t);
        www = ws;
        rrr = r;
        ccc = c;
        return ssrdascii(feed::read);
    }
    // Unlike text(), this also resets the errors, so cerror afterwards belongs to this read alone.
    u16 dif(const std::string &t, s16 r = 0, s16 c = 0) {
        feed::settext(t);
        www = ws;
        rrr = r;
        ccc = c;
        reset_errors();
        clearfilenotes();
        return ssrddif(feed::read);
    }
    std::string file(const std::string &p) {
        Bytes b = readbytes(p);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(TextDifTest, TextImportCases) {
    std::string longf(300, 'x');
    // The second line is a field of 300 characters, of which the cell keeps the first 255. A
    // string here carries its length in one leading byte, which can count no further.
    ASSERT_TRUE(text("a\t\tb\n" + longf + "\nc\t\n=A1+1\n12.5\n1/5/1990\n"));
    EXPECT_EQ(val(0, 0), "a");
    EXPECT_EQ(val(0, 1), "");
    EXPECT_EQ(val(0, 2), "b");
    EXPECT_EQ(val(1, 0), std::string(255, 'x'));
    EXPECT_EQ(val(2, 0), "c");
    EXPECT_EQ(val(2, 1), "");
    EXPECT_EQ(val(3, 0), "=A1+1");  // a leading "=" stays text
    EXPECT_EQ(val(4, 0), "12.5");
    // getcell() loads the cell into the global aitem, which the next two checks read.
    getcell(ws, 5, 0);
    EXPECT_EQ(cellkind(&aitem), CK_NUMBER);  // a date as a date
    EXPECT_GE(fmt_kind(aitem.fmt), FK_DATE);
    // From the cursor on.
    ASSERT_TRUE(text("p\tq", 10, 3));
    EXPECT_EQ(val(10, 3), "p");
    EXPECT_EQ(val(10, 4), "q");
}

TEST_F(TextDifTest, TextPastTheSheetIsReportedOnce) {
    reset_errors();
    // Rows count from 0, so 1, 2 and 3 land in rows 32765 to 32767. The 4 would need row 32768,
    // which is A32769 as the sheet names it. The 5 falls outside too, yet errcount stays at 1.
    ASSERT_TRUE(text("1\n2\n3\n4\n5\n", 32765, 0));
    EXPECT_EQ(val(32765, 0), "1");
    EXPECT_EQ(val(32767, 0), "3");
    EXPECT_EQ(cerror, TXT_OUTSIDE);
    EXPECT_EQ(S(scerrstr), "Cells outside the sheet's 32768 rows and columns were left out, the first at A32769 of the "
                           "file");
    EXPECT_EQ(errcount, 1);
    reset_errors();
    clearfilenotes();
    // The same edge across columns: a and b fill 32766 and 32767, and c would need column 32768,
    // whose letters are AVLI.
    ASSERT_TRUE(text("a\tb\tc", 0, 32766));
    EXPECT_EQ(val(0, 32766), "a");
    EXPECT_EQ(val(0, 32767), "b");
    EXPECT_EQ(cerror, TXT_OUTSIDE);
    EXPECT_EQ(S(scerrstr), "Cells outside the sheet's 32768 rows and columns were left out, the first at AVLI1 of the "
                           "file");
}

TEST_F(TextDifTest, TextExportOfC5) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(FilesTest::text(ws, 4, 2, "end"));
    www = ws;
    L n(path("t.txt").c_str());
    ASSERT_TRUE(sswrascii(n));
    std::string f = file(path("t.txt"));
    std::vector<std::string> lines;
    size_t a = 0;
    while (a < f.size()) {
        size_t b = f.find('\n', a);
        lines.push_back(f.substr(a, b - a));
        a = b + 1;
    }
    // Each row ends at its last cell that shows something.
    ASSERT_EQ(lines.size(), 5u);
    // Only the fifth line has tabs, two of them, for the empty A5 and B5 before C5. The first line
    // is not padded out to column C although the sheet reaches that far.
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), i == 4 ? 2 : 0) << i;
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[4], "\t\tend");
    EXPECT_EQ(lines[0].substr(0, 4), "1.00");
}

// Each cell is written as the sheet shows it, through its format; General
// cells with 15 significant digits whatever their own digit count.
TEST_F(TextDifTest, TextExportFormatsCellsAsTheSheetShowsThem) {
    const struct {
        u16 fmt;
        double v;
        const char *text;
    } rows[] = {
        {0x0000, 1.25, "1.25"},          {0x0002, 12345.678, "12345.678"},
        {0x000A, 1.0 / 3, "0.33333333333333"}, {0x0000, 0, "0"},
        {0x0012, 1.5, "1.50"},           {0x0212, -1234.5, "-1,234.50"},
        {0x0412, 0, ""},                 {0x0031, 0.25, "25.0%"},
    };
    s16 r = 0;
    for (const auto &k : rows) {
        ASSERT_TRUE(num(ws, r, 0, k.v));
        // getcell() points apitem at the cell just entered, so the format set through it must
        // follow at once, before another cell is fetched.
        getcell(ws, r, 0);
        apitem->fmt = k.fmt;
        r++;
    }
    www = ws;
    L n(path("g.txt").c_str());
    ASSERT_TRUE(sswrascii(n));
    std::string want;
    for (const auto &k : rows) want += std::string(k.text) + "\n";
    EXPECT_EQ(file(path("g.txt")), want);

    // Numbers from another program's SYLK file come out as it showed them.
    std::string s = "ID;PWXL;N\nC;Y1;X1;K1.25\nC;Y2;X1;K12345.678\nE\n";
    writebytes(path("other.slk"), Bytes(s.begin(), s.end()));
    wsrec *k = open(path("other.slk"));
    ASSERT_TRUE(k) << cerror;
    www = k;
    L m(path("other.txt").c_str());
    ASSERT_TRUE(sswrascii(m));
    EXPECT_EQ(file(path("other.txt")), "1.25\n12345.678\n");
}

TEST_F(TextDifTest, DifImportCases) {
    const std::string head = "TABLE\n0,1\n\"\"\nVECTORS\n0,3\n\"\"\nTUPLES\n0,2\n\"\"\nDATA\n0,0\n\"\"\n";
    // Covers the looser forms the reader accepts: a number with a plus sign and exponent (+1.5E+03
    // gives 1500), a text without quotes, and a quote inside a text, where only the outer pair is
    // dropped.
    ASSERT_TRUE(dif(head + "-1,0\nBOT\n0,1\nV\n0,2\nV\n1,0\n\"x\"\n-1,0\nBOT\n0,+1.5E+03\nV\n1,0\nplain\n1,0\n\"a\"b\"\n"
                           "-1,0\nEOD\n"));
    EXPECT_EQ(val(0, 0), "1");
    EXPECT_EQ(val(0, 2), "x");
    EXPECT_EQ(val(1, 0), "1500");
    EXPECT_EQ(val(1, 1), "plain");
    EXPECT_EQ(val(1, 2), "a\"b");
    // A short tuple goes on with the next one.
    wsrec *w2 = sheet("Two");
    ws = w2;
    // The header promises three values a tuple but the first has two. The next BOT still starts a
    // new row, so the 3 lands in A2 and not in C1.
    ASSERT_TRUE(dif(head + "-1,0\nBOT\n0,1\nV\n0,2\nV\n-1,0\nBOT\n0,3\nV\n-1,0\nEOD\n"));
    EXPECT_EQ(val(0, 1), "2");
    EXPECT_EQ(val(1, 0), "3");
    // The header with VECTORS and TUPLES swapped, as one peer writes it.
    wsrec *w3 = sheet("Three");
    ws = w3;
    ASSERT_TRUE(dif("TABLE\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nDATA\n0,0\n\"\"\n"
                    "-1,0\nBOT\n0,7\nV\n1,0\n\"y\"\n-1,0\nEOD\n"));
    EXPECT_EQ(val(0, 0), "7");
    EXPECT_EQ(val(0, 1), "y");
}

TEST_F(TextDifTest, DifMalformedIsCalledDamaged) {
    const std::string head = "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n";
    // The second entry stops inside the header's first topic, and the third has a VECTORS pair
    // without its comma. The null pointer ends the loop below, so new cases go before it.
    const char *bad[] = {
        "",
        "TABLE\n0,1\n",
        "TABLE\n0,1\n\"\"\nVECTORS\n01\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nEOD\n",
        nullptr,
    };
    for (const char **b = bad; *b; b++) {
        EXPECT_FALSE(dif(*b)) << *b;
        EXPECT_EQ(cerror, TXT_DIFDAMAGED) << *b;
    }
    // The header is sound here and the data is at fault: a number without its V line, no closing
    // EOD, a pair that is not numeric, and a -1,0 followed by neither BOT nor EOD.
    for (const char *tail : {"-1,0\nBOT\n0,1\n", "-1,0\nBOT\n0,1\nV\n", "-1,0\nBOT\nxx\nV\n-1,0\nEOD\n",
                             "-1,0\nBOT\n-1,0\nMORE\n"}) {
        EXPECT_FALSE(dif(head + tail)) << tail;
        EXPECT_EQ(cerror, TXT_DIFDAMAGED) << tail;
    }
    EXPECT_EQ(S(scerrstr), "The DIF file is damaged: its header or data items are not in DIF form");
}

// Counts past the sheet's edge only size it: the tuples that fit are read,
// and the first item left out is named.
TEST_F(TextDifTest, DifPastTheSheetIsReadUpToItsEdge) {
    clearfilenotes();
    reset_errors();
    // Both counts are far beyond the sheet, but the only value fits in A1, so nothing is left out
    // and no error is raised.
    ASSERT_TRUE(dif("TABLE\n0,1\n\"\"\nVECTORS\n0,99999\n\"\"\nTUPLES\n0,99999999\n\"\"\nDATA\n0,0\n\"\"\n"
                    "-1,0\nBOT\n0,1\nV\n-1,0\nEOD\n"));
    EXPECT_EQ(val(0, 0), "1");
    EXPECT_EQ(cerror, 0);
    wsrec *w2 = sheet("Edge");
    ws = w2;
    std::string f = "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,4\n\"\"\nDATA\n0,0\n\"\"\n";
    // Read from row 32766 on, tuples 1 and 2 fill the last two rows. Tuple 3 is the first left
    // out, hence A32769 in the message.
    for (int i = 1; i <= 4; i++) f += "-1,0\nBOT\n0," + std::to_string(i) + "\nV\n";
    f += "-1,0\nEOD\n";
    ASSERT_TRUE(dif(f, 32766, 0));
    EXPECT_EQ(val(32767, 0), "2");
    EXPECT_EQ(cerror, TXT_OUTSIDE);
    EXPECT_EQ(S(scerrstr), "Cells outside the sheet's 32768 rows and columns were left out, the first at A32769 of the "
                           "file");
}

TEST_F(TextDifTest, DifExport) {
    www = ws;
    L n(path("e.dif").c_str());
    // A sheet with no cells still gives a complete DIF file, with one tuple holding one blank
    // text.
    ASSERT_TRUE(sswrdif(n));
    EXPECT_EQ(file(path("e.dif")),
              "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"\"\n-1,0\nEOD\n");
    ASSERT_TRUE(num(ws, 0, 0, 2.5));
    ASSERT_TRUE(FilesTest::text(ws, 0, 1, "caf\x8e"));  // é
    // The cursor goes to A2, where the formula is to stand.
    rrr = 1;
    ccc = 0;
    www = ws;
    ASSERT_TRUE(ssenter(packrc(1, 1), packrc(0, 0), ws, nullptr, nullptr, "=A1*2"));
    // A stale calculation order is rebuilt before the recalculation, so that A2 holds 5 when the
    // export reads it.
    if (ws->ordstale) ssbuildorder(ws);
    ssrecalc(ws, nullptr);
    decimal_separator = ',';
    ASSERT_TRUE(sswrdif(n));
    std::string f = file(path("e.dif"));
    // With a comma as separator the file still has 2.5 with a full stop. The é changes from byte
    // 8E in the sheet to E9 in the file, and comes back as 8E when reopened below.
    EXPECT_NE(f.find("BOT\n0,2.5\nV\n1,0\n\"caf\xe9\"\n"), std::string::npos) << f;
    EXPECT_NE(f.find("BOT\n0,5\nV\n"), std::string::npos) << f;
    // The formula itself when the sheet shows formulas.
    ws->view[VIEW_FLAGS] &= u16(~0x100);
    ASSERT_TRUE(sswrdif(n));
    f = file(path("e.dif"));
    EXPECT_NE(f.find("\"=A1*2\""), std::string::npos) << f;
    // Read back into a new sheet.
    decimal_separator = '.';
    // Shows values again, so the file read back carries 5 for A2 instead of the formula's text.
    ws->view[VIEW_FLAGS] |= 0x100;
    ASSERT_TRUE(sswrdif(n));
    wsrec *back = open(path("e.dif"));
    ASSERT_TRUE(back) << cerror;
    EXPECT_EQ(val(back, 0, 0), "2.5");
    EXPECT_EQ(val(back, 0, 1), "caf\x8e");
    EXPECT_EQ(val(back, 1, 0), "5");
}

// Texts with bytes that would end a line or the file, or start a SYLK
// escape, and infinite numbers: every format's file reads back, the
// bytes as blanks and the numbers as error values, and the save says so.
TEST_F(TextDifTest, ControlCharactersAndInfinityReadBack) {
    // The first text gives its length because a NUL would otherwise end it at "a". The hex escapes
    // stop where they should because h and N are not hex digits.
    const std::string texts[] = {std::string("a\0b", 3), "c\nd", "e\rf", "g\x1Ah", "i\x1BNAj", "k\tl"};
    const struct {
        const char *name;
        u16 (*save)(clstr);
        // A tab separates fields in a text file, so one inside a cell cannot be kept there; SYLK
        // and DIF bring it back unchanged.
        bool tabs;  // tabs go out as blanks
    } formats[] = {
        {"c.slk", [](clstr n) { return sswr123(n, 3); }, false},
        {"c.dif", sswrdif, false},
        {"c.txt", sswrascii, true},
    };
    for (s16 r = 0; r < 6; r++) {
        uchar t[LSTR_BUF];
        // Builds the string with its length in the first byte, which lets the NUL be stored like
        // other characters.
        t[0] = uchar(texts[r].size());
        memcpy(t + 1, texts[r].data(), texts[r].size());
        cellrec p = proto();
        ASSERT_TRUE(enter_item(ws, r, 0, t, &p, EK_TEXT, 0));
    }
    ASSERT_TRUE(num(ws, 6, 0, HUGE_VAL));
    // An ordinary number after the infinite one shows that reading carries on past it.
    ASSERT_TRUE(num(ws, 7, 0, 7));
    for (const auto &f : formats) {
        clearfilenotes();
        www = ws;
        L n(path(f.name).c_str());
        ASSERT_TRUE(f.save(n)) << f.name;
        std::vector<u16> codes;
        for (const filenote &k : filenotes) codes.push_back(k.code);
        // Sorting makes the order of the notes irrelevant, but the expected list must then stand
        // in ascending order of code. Several texts are altered, yet one note of each kind is
        // expected.
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<u16>{TXT_INFINITE, TXT_CTLCHARS})) << f.name;
        wsrec *back = open(path(f.name));
        ASSERT_TRUE(back) << f.name << " " << cerror;
        for (s16 r = 0; r < 6; r++) {
            std::string want = texts[r];
            for (char &ch : want)
                if (ch == 0 || ch == '\n' || ch == '\r' || ch == 26 || ch == 27 || (ch == '\t' && f.tabs)) ch = ' ';
            EXPECT_EQ(val(back, r, 0), want) << f.name << " " << r;
        }
        EXPECT_NE(val(back, 6, 0), "") << f.name;
        EXPECT_EQ(val(back, 7, 0), "7") << f.name;
    }
}

TEST_F(TextDifTest, OpenByKind) {
    writebytes(path("a.txt"), Bytes{'1', '\t', 'x', '\n'});
    wsrec *t = open(path("a.txt"));
    ASSERT_TRUE(t) << cerror;
    EXPECT_EQ(val(t, 0, 1), "x");
    std::string s = "ID;PWXL;N\nC;Y1;X1;K42\nE\n";
    writebytes(path("a.slk"), Bytes(s.begin(), s.end()));
    wsrec *k = open(path("a.slk"));
    ASSERT_TRUE(k) << cerror;
    EXPECT_EQ(val(k, 0, 0), "42");
    // The first topic is in lower case, and the file must still open as DIF.
    std::string d = "table\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n0,3\nV\n-1,0\nEOD\n";
    writebytes(path("a.dif"), Bytes(d.begin(), d.end()));
    wsrec *f = open(path("a.dif"));
    ASSERT_TRUE(f) << cerror;
    EXPECT_EQ(val(f, 0, 0), "3");
    // A NUL in a text line: nothing opened, and the reason named.
    writebytes(path("nul.txt"), Bytes{'a', 0, 'b', '\n'});
    EXPECT_FALSE(open(path("nul.txt")));
    EXPECT_EQ(cerror, TXT_NULCHAR);
    EXPECT_EQ(S(scerrstr), "The file holds a NUL character: it is no text file, nor of a kind this version reads");
    // Binary bytes without a NUL fall to the text reader.
    Bytes bin;
    for (int i = 1; i < 256; i++) bin.push_back(u8(i));
    writebytes(path("bin.dat"), bin);
    EXPECT_TRUE(open(path("bin.dat")));
}

TEST_F(TextDifTest, SylkNumbersUseAFullStopWhateverTheSeparator) {
    ASSERT_TRUE(num(ws, 0, 0, 1.5));
    decimal_separator = ',';
    www = ws;
    L n(path("d.slk").c_str());
    ASSERT_TRUE(sswr123(n, 3));
    // The separator must be unchanged after the save, and again after the open below.
    EXPECT_EQ(decimal_separator, ',');
    std::string f = file(path("d.slk"));
    EXPECT_NE(f.find(";K1.5\n"), std::string::npos);
    wsrec *back = open(path("d.slk"));
    ASSERT_TRUE(back);
    EXPECT_EQ(decimal_separator, ',');
    // Compares the stored number itself, so the separator plays no part in the check.
    getcell(back, 0, 0);
    EXPECT_EQ(aitem.v.num, 1.5);
}

TEST_F(TextDifTest, FailedExportsLeaveTheOldFile) {
    // 400 rows of 26 characters make over 10,000 bytes of text, so an export cannot finish under
    // the 4096-byte limit set below.
    for (s16 r = 0; r < 400; r++) ASSERT_TRUE(FilesTest::text(ws, r, 0, "a long enough line of text"));
    const Bytes old = {'o', 'l', 'd', '\n'};
    struct rlimit keep;
    getrlimit(RLIMIT_FSIZE, &keep);
    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write fails instead and the exporter has to report it.
    signal(SIGXFSZ, SIG_IGN);
    // The numbers only choose the writer here: 1 is DIF, 4 is text and 5 is SYLK.
    for (int kind : {1, 4, 5}) {
        std::string p = path(("old" + std::to_string(kind)).c_str());
        writebytes(p, old);
        struct rlimit small = keep;
        // Only the soft limit is lowered; the hard one stays, so the process may raise it again.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        www = ws;
        reset_errors();
        L n(p.c_str());
        u16 ok = kind == 1 ? sswrdif(n) : kind == 4 ? sswrascii(n) : sswr123(n, 3);
        // Lifted before the checks, so that later writes, the test's own output among them, are
        // not held to the small limit.
        setrlimit(RLIMIT_FSIZE, &keep);
        EXPECT_FALSE(ok) << kind;
        EXPECT_NE(cerror, 0) << kind;
        EXPECT_EQ(readbytes(p), old) << kind;
        // and a good export replaces it
        www = ws;
        EXPECT_TRUE(kind == 1 ? sswrdif(n) : kind == 4 ? sswrascii(n) : sswr123(n, 3)) << kind;
        // A size above 4096 shows that this export got past the point where the first one was
        // stopped.
        EXPECT_GT(readbytes(p).size(), 4096u) << kind;
    }
    signal(SIGXFSZ, SIG_DFL);
}
