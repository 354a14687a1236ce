// Files as the world's programs write them, opened by vxcalc: SYLK's
// character escapes, error values in every format, long lines and the
// program's own saves of errors and infinity.
#include <iconv.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files_fixture.h"

namespace {

class DialectTest : public FilesTest {
protected:
    std::string out, err;
    int run(const std::string &args, const std::string &input = "") {
        const std::string in = path("in.txt"), o = path("out.txt"), e = path("err.txt");
        writebytes(in, Bytes(input.begin(), input.end()));
        const std::string exe = std::string(getenv("VX_BINARY_DIR")) + "/vorlex/vxcalc";
        const std::string cmd = "'" + exe + "' " + args + " < '" + in + "' > '" + o + "' 2> '" + e + "'";
        const int st = system(cmd.c_str());
        Bytes ob = readbytes(o), eb = readbytes(e);
        out.assign(ob.begin(), ob.end());
        err.assign(eb.begin(), eb.end());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // Opens the bytes as the named file: the cell lines (reference, kind,
    // value), the notes on standard error, the status.
    int open(const char *name, const std::string &bytes, const std::string &more = "--no-recalc") {
        writebytes(path(name), Bytes(bytes.begin(), bytes.end()));
        const int st = run("--open '" + path(name) + "' " + more);
        std::string cells;
        size_t a = 0;
        while (a < out.size()) {
            size_t b = out.find('\n', a);
            if (b == std::string::npos) b = out.size();
            std::string l = out.substr(a, b - a);
            size_t t = l.find('\t');
            t = l.find('\t', t + 1);
            t = l.find('\t', t + 1);
            cells += l.substr(0, t) + "\n";
            a = b + 1;
        }
        out = cells;
        return st;
    }
};

const std::string ESC = "\x1b";

std::string sylk(const std::string &cells) { return "ID;PWXL;N;E\r\n" + cells + "E\r\n"; }

// The bytes through iconv; false when it cannot convert them all.
bool iconvert(const char *to, const char *from, const std::string &in, std::string *out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    std::string o(4 * in.size() + 4, '\0');
    char *ip = const_cast<char *>(in.data()), *op = &o[0];
    size_t il = in.size(), ol = o.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || il) return false;
    o.resize(o.size() - ol);
    *out = o;
    return true;
}

}  // namespace

// Every escape form of the writers: the table's, "N" with an accent and a
// letter, "N" with one character, the two-character code form. The closing
// quote and the cell after it always stay; what is not known, or a letter
// the internal set lacks, is the placeholder (U+F8FF here), counted; a
// line break is a blank, counted.
TEST_F(DialectTest, SylkEscapesNeverCostACellOrALetter) {
    const struct {
        std::string k;     // the K field's text between its quotes
        std::string want;  // the cell, as vxcalc writes it (UTF-8)
    } cases[] = {
        {"caf" + ESC + "NBe", "caf\u00e9"},
        {ESC + "NHA" + ESC + "NJA" + ESC + "NKc", "\u00c4\u00c5\u00e7"},
        {"end" + ESC + "NP", "end\u00af"},     // "N" and an upper-case letter before the closing quote
        {"e" + ESC + "NA", "e`"},               // an accent alone before the quote
        {"euro pound tm micro " + ESC + "N#" + ESC + "N5", "euro pound tm micro \u00a3\u00b5"},
        {ESC + "N!" + ESC + "N'" + ESC + "N(" + ESC + "NQ" + ESC + "NR" + ESC + "NS", "\u00a1\u00a7\u00a4\u00ac\u00ae\u00a9"},
        {ESC + "Na" + ESC + "Nq" + ESC + "Ny" + ESC + "N{" + ESC + "Nj" + ESC + "Nz", "\u00c6\u00e6\u00f8\u00df\u0152\u0153"},
        {ESC + "Nx" + ESC + "NJ " + ESC + "NB ", "\u2020\u00b0\u00b4"},  // this program's own forms
        {ESC + "NC " + ESC + "NO ", "\u02c6\u02c7"},                     // accents with a blank
        {"a" + ESC + "*2b" + ESC + "/?", "a\u00a2b\u02c7"},              // 32 + code / 16, 48 + code % 16
        {ESC + "#;x", ";x"},                                              // a ";" of the text, not a field end
        {"two" + ESC + " :lines", "two lines"},
        {"cr" + ESC + " =lf", "cr lf"},
        {"x" + ESC + "ZZy", "x\uf8ffy"},
        {"x" + ESC + "NBs", "x\uf8ff"},  // s acute: not in the internal set
        {"x" + ESC + "NI", "x\uf8ff"},
        {"trail" + ESC, "trail\uf8ff"},
    };
    std::string f, want;
    int row = 1;
    for (const auto &c : cases) {
        f += "C;Y" + std::to_string(row) + ";X1;K\"" + c.k + "\"\r\nC;X2;K" + std::to_string(row) + "\r\n";
        want += "R" + std::to_string(row) + "C1\ttext\t" + c.want + "\nR" + std::to_string(row) + "C2\tnumber\t" +
                std::to_string(row) + "\n";
        row++;
    }
    EXPECT_EQ(open("esc.slk", sylk(f)), 5);
    EXPECT_EQ(out, want);
    EXPECT_EQ(err, "1140\t3 texts held character escapes of a form this version does not know: they show as a "
                   "placeholder, the first in R14C1\n"
                   "1141\t2 texts held line breaks or other control characters: they were read as blanks, the first in R12C1\n"
                   "1174\t1 texts held characters that the sheet's character set lacks: they show as a placeholder, the "
                   "first in R15C1\n");
    // An unclosed text whose fields go on in the next line decodes that
    // line too.
    EXPECT_EQ(open("cont.slk", sylk("C;Y1;X1;K\"open\r\n;K\"caf" + ESC + "NBe\"\r\n")), 0) << err;
    EXPECT_EQ(out, "R1C1\ttext\tcaf\u00e9\n");
}

// Error values are errors in every format read, and ISERR and ISNA over
// them say so after the recalculation.
TEST_F(DialectTest, ErrorValuesOfEveryFormatAreErrors) {
    const char *forms[] = {"#N/A", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#NULL!"};
    const char *codes[] = {"65535", "9", "4", "7", "14", "12", "25"};
    std::string f, txt, want, wanttxt;
    for (int i = 0; i < 7; i++) {
        const std::string r = std::to_string(i + 1);
        f += "C;Y" + r + ";X1;K" + forms[i] + "\r\nC;X2;K0;EISERR(RC[-1])\r\n";
        txt += std::string(forms[i]) + "\n";
        want += "R" + r + "C1\terror\t" + codes[i] + "\nR" + r + "C2\tnumber\t" + (i ? "1" : "0") + (i ? "" : "\nR1C3\tnumber\t1") + "\n";
        if (!i) f += "C;X3;K0;EISNA(RC[-2])\r\n";
        wanttxt += "A" + r + "\terror\t" + codes[i] + "\n";
    }
    EXPECT_EQ(open("err.slk", sylk(f), ""), 0) << err;
    EXPECT_EQ(out, want);
    // A formula that cannot be read keeps the file's error value.
    writebytes(path("two"), Bytes{'2', '\n'});
    EXPECT_EQ(open("kept.slk", sylk("C;Y1;X1;K#DIV/0!;ENOSUCHFUNCTION(1)\r\nC;X2;K1;EISERR(RC[-1])\r\n"),
                   "--answers '" + path("two") + "'"), 5);
    EXPECT_EQ(out, "R1C1\terror\t9\nR1C2\tnumber\t1\n");
    // Text files: an error's text is the error.
    EXPECT_EQ(open("errs.txt", txt, ""), 0) << err;
    EXPECT_EQ(out, wanttxt);
    // DIF: the NA and ERROR indicators, and error texts as Gnumeric writes
    // them; TRUE and FALSE are 1 and 0.
    const std::string dif = "TABLE\n0,1\n\"\"\nVECTORS\n0,5\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n"
                            "0,0\nNA\n0,0\nERROR\n1,0\n\"#DIV/0!\"\n0,1\nTRUE\n0,0\nFALSE\n-1,0\nEOD\n";
    EXPECT_EQ(open("err.dif", dif), 0) << err;
    EXPECT_EQ(out, "A1\terror\t65535\nB1\terror\t26\nC1\terror\t9\nD1\tnumber\t1\nE1\tnumber\t0\n");
    // Lotus: numbers that are not finite are ERR (NA for minus infinity).
    auto rec = [](int t, const std::string &b) {
        return std::string{char(t), 0, char(b.size()), char(b.size() >> 8)} + b;
    };
    auto num = [&](int row, const std::string &bytes8) {
        return rec(14, std::string{char(0xFF), 0, 0, char(row), 0} + bytes8);
    };
    const std::string wk1 = rec(0, std::string("\x06\x04", 2)) + num(0, std::string("\0\0\0\0\0\0\xF0\x7F", 8)) +
                            num(1, std::string("\0\0\0\0\0\0\xF0\xFF", 8)) + num(2, std::string("\0\0\0\0\0\0\xF8\x7F", 8)) +
                            num(3, std::string("\0\0\0\0\0\0\xF8\x3F", 8)) + rec(1, "");
    EXPECT_EQ(open("err.wk1", wk1), 0) << err;
    EXPECT_EQ(out, "A1\terror\t26\nA2\terror\t65535\nA3\terror\t26\nA4\tnumber\t1.5\n");
}

// What this program writes for an error or an infinity reads back as an
// error, in every kind it writes.
TEST_F(DialectTest, OwnSavesOfErrorsAndInfinityReadBackAsErrors) {
    const std::string in = "A1\t=1/0\nA2\t=NA()\nA3\t=SQRT(-1)\nA4\t=10^400\nA5\t=A1+1\nA6\t5\n";
    const struct {
        const char *kind, *name;
        std::string want;  // A1..A6 as read back, without formulas
    } cases[] = {
        {"sylk", "o.slk", "A1\terror\t9\nA2\terror\t65535\nA3\terror\t12\nA4\tnumber\tinf\nA5\terror\t5\nA6\tnumber\t5\n"},
        {"dif", "o.dif", "A1\terror\t9\nA2\terror\t65535\nA3\terror\t12\nA4\terror\t12\nA5\terror\t4\nA6\tnumber\t5\n"},
        {"text", "o.txt", "A1\terror\t9\nA2\terror\t65535\nA3\terror\t12\nA4\terror\t12\nA5\terror\t4\nA6\tnumber\t5\n"},
        {"wk1", "o.wk1", "A1\terror\t9\nA2\terror\t65535\nA3\terror\t12\nA4\tnumber\tinf\nA5\terror\t5\nA6\tnumber\t5\n"},
        {"wks", "o.wks", "A1\terror\t9\nA2\terror\t65535\nA3\terror\t12\nA4\tnumber\tinf\nA5\terror\t5\nA6\tnumber\t5\n"},
    };
    // Each save keeps its format: its question is answered 1.
    writebytes(path("keep"), Bytes{'1', '\n', '1', '\n', '1', '\n'});
    const std::string keep = "--answers '" + path("keep") + "' ";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The formulas recalculate on opening where they are kept; the
        // values alone (DIF, text) say the same.
        ASSERT_EQ(run(keep + "--quiet --save " + std::string(c.kind) + " '" + path(c.name) + "'", in), 5) << err;
        EXPECT_EQ(run("--open '" + path(c.name) + "'"), 0) << err;
        std::string cells;
        for (size_t a = 0; a < out.size();) {
            size_t b = out.find('\n', a);
            if (b == std::string::npos) b = out.size();
            std::string l = out.substr(a, b - a);
            cells += l.substr(0, l.rfind('\t')) + "\n";
            a = b + 1;
        }
        EXPECT_EQ(cells, c.want);
    }
    // Error values that are no formulas' results.
    // Formulas saved as text lose their formulas: the save says so (5).
    ASSERT_EQ(run(keep + "--quiet --save wk1 '" + path("v.wk1") + "' --save sylk '" + path("v.slk") + "'",
                  "A1\t=NA()\nA2\t=1/0\n"), 0) << err;
    ASSERT_EQ(run(keep + "--open '" + path("v.slk") + "' --quiet --save text '" + path("v.txt") + "'"), 5) << err;
    ASSERT_EQ(run(keep + "--open '" + path("v.txt") + "' --quiet --save wk1 '" + path("w.wk1") + "' --save dif '" +
                  path("w.dif") + "'"), 0) << err;
    for (const char *f : {"w.wk1", "w.dif"}) {
        const Bytes b = readbytes(path(f));
        EXPECT_EQ(open(f, std::string(b.begin(), b.end())), 0) << f << err;
        EXPECT_EQ(out, std::string("A1\terror\t65535\nA2\terror\t") + (f[2] == 'w' ? "26" : "9") + "\n") << f;
    }
}

// Lines of any length the program writes: a SYLK record of 20,643
// characters costs only its letters past 255, and the text save of a row
// of 30 texts of 250 letters opens again.
TEST_F(DialectTest, LongLinesOpen) {
    EXPECT_EQ(open("long.slk", sylk("C;Y1;X1;K\"" + std::string(20643, 'w') + "\"\r\nC;Y2;X1;K7\r\n")), 5);
    EXPECT_EQ(out, "R1C1\ttext\t" + std::string(255, 'w') + "\nR2C1\tnumber\t7\n");
    std::string in;
    for (int c = 0; c < 30; c++) in += "R1C" + std::to_string(c + 1) + "\t" + std::string(250, char('a' + c % 26)) + "\n";
    in += "R2C1\tlast\n";
    ASSERT_EQ(run("--r1c1 --quiet --save text '" + path("row.txt") + "'", in), 0) << err;
    EXPECT_EQ(run("--open '" + path("row.txt") + "' --no-recalc"), 0) << err;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 31) << out.substr(0, 200);
    EXPECT_NE(out.find("AD1\ttext\t" + std::string(250, 'd') + "\t\n"), std::string::npos);
    EXPECT_NE(out.find("A2\ttext\tlast\t\n"), std::string::npos);
}

// File kinds by their structure: DIF only with its TABLE header item in
// DIF form, SYLK only with records after the ID record; all else is text,
// the program's own text saves included.
TEST_F(DialectTest, TextFilesThatStartLikeDifOrSylkAreText) {
    const struct {
        const char *name;
        std::string bytes;
        std::string want;
    } cases[] = {
        {"t1.txt", "Table of costs\t12\nrent\t400\n", "A1\ttext\tTable of costs\nB1\tnumber\t12\nA2\ttext\trent\nB2\tnumber\t400\n"},
        {"t2.txt", "table\n0,1\nplain\n", "A1\ttext\ttable\nA2\ttext\t0,1\nA3\ttext\tplain\n"},
        {"t3.txt", "TABLES\t2\n", "A1\ttext\tTABLES\nB1\tnumber\t2\n"},
        {"s1.txt", "ID;Price;Qty\n1;2;3\n", "A1\ttext\tID;Price;Qty\nA2\ttext\t1;2;3\n"},
        {"s2.txt", "ID;P\nsome words\n", "A1\ttext\tID;P\nA2\ttext\tsome words\n"},
        // The forms themselves.
        {"d.dif", "table\r\n0,1\r\n\"\"\r\nvectors\r\n0,1\r\n\"\"\r\ntuples\r\n0,1\r\n\"\"\r\ndata\r\n0,0\r\n\"\"\r\n"
                  "-1,0\r\nBOT\r\n0,5\r\nV\r\n-1,0\r\nEOD\r\n", "A1\tnumber\t5\n"},
        {"s.slk", "ID;PWXL;N;E\nP;PGeneral\nC;Y1;X1;K5\nE\n", "R1C1\tnumber\t5\n"},
        {"e.slk", "ID;PX\n\nC;Y1;X1;K6\nE\n", "R1C1\tnumber\t6\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(open(c.name, c.bytes), 0) << c.name << err;
        EXPECT_EQ(out, c.want) << c.name;
    }
    // The program's own text save of a sheet whose A1 is "Table of costs"
    // or "ID;P" opens as text.
    for (const char *a1 : {"Table of costs", "ID;P", "table"}) {
        ASSERT_EQ(run("--quiet --save text '" + path("own.txt") + "'", std::string("A1\t") + a1 + "\nA2\t0,1\nA3\t\"q\"\nA4\tvectors\n"), 0)
            << err;
        EXPECT_EQ(run("--open '" + path("own.txt") + "' --no-recalc"), 0) << a1 << err;
        EXPECT_EQ(out.substr(0, out.find('\n')), std::string("A1\ttext\t") + a1 + "\t") << a1;
    }
}

// Dates of a file of the 1904 date system show the dates its writer
// showed, told once; numbers that are no dates stay. BIFF 2 error cells
// are errors and its Booleans 1 and 0.
TEST_F(DialectTest, DatesOf1904AndBiffErrorCells) {
    EXPECT_EQ(open("d.slk", sylk("P;Pyyyy\\-mm\\-dd\r\nO;L;V4\r\nF;P0;FG0G;Y1;X1\r\nC;K1\r\nC;Y2;X1;K1\r\n"), "--show"), 5);
    EXPECT_EQ(out, "A1\tnumber\t1463\nA2\tnumber\t1\n");
    EXPECT_EQ(err, "1142\tThe file counts its dates from 1904: 1 dates were moved to this program's day count, so that "
                   "they show as they did there, the first in A1\n");
    EXPECT_EQ(open("d0.slk", sylk("P;Pyyyy\\-mm\\-dd\r\nO;L;V0\r\nF;P0;FG0G;Y1;X1\r\nC;K1\r\n")), 0) << err;
    EXPECT_EQ(out, "A1\tnumber\t1\n");
    auto rec = [](int t, const std::string &b) {
        return std::string{char(t), 0, char(b.size()), char(b.size() >> 8)} + b;
    };
    std::string biff = rec(9, std::string("\x02\x00\x10\x00", 4)) + rec(0, std::string("\0\0\x09\0\0\0\x01\0", 8));
    const u8 values[][2] = {{1, 0}, {0, 0}, {0x07, 1}, {0x2A, 1}, {0x0F, 1}, {0x17, 1}, {0x1D, 1}, {0x24, 1}, {0x00, 1}};
    for (int i = 0; i < 9; i++)
        biff += rec(5, std::string{char(i), 0, 0, 0, 0, 0, 0, char(values[i][0]), char(values[i][1])});
    biff += rec(10, "");
    EXPECT_EQ(open("e.xls", biff), 0) << err;
    EXPECT_EQ(out, "A1\tnumber\t1\nA2\tnumber\t0\nA3\terror\t9\nA4\terror\t65535\nA5\terror\t4\nA6\terror\t7\n"
                   "A7\terror\t14\nA8\terror\t12\nA9\terror\t25\n");
}

// The functions whose meaning differs elsewhere keep the file's values on
// the R1C1 path too, in another writer's file; this program's own files
// keep their formulas.
TEST_F(DialectTest, FunctionsThatMeanOtherThingsKeepTheFilesValues) {
    writebytes(path("two"), Bytes{'2', '\n'});
    const std::string cells = "C;Y1;X1;K-3\nC;X2;K1;EMOD(RC[-1],2)\nC;Y2;X1;K-2.5\nC;X2;K-3;EINT(RC[-1])\n"
                              "C;Y3;X1;K\"x\"\nC;X2;K1;ECOUNT(R1C1:R3C1)\nC;Y4;X2;K5;ERC[-1]+5\nE\n";
    EXPECT_EQ(open("gn.slk", "ID;PGnumeric;N;E\n" + cells, "--answers '" + path("two") + "'"), 5);
    EXPECT_EQ(out, "R1C1\tnumber\t-3\nR1C2\tnumber\t1\nR2C1\tnumber\t-2.5\nR2C2\tnumber\t-3\nR3C1\ttext\tx\n"
                   "R3C2\tnumber\t1\nR4C2\tnumber\t5\n");
    EXPECT_EQ(err, "1097\t3 formulas could not be read: their cells keep the values the file gives\n");
    EXPECT_EQ(open("own.slk", "ID;PVrlx;N\n" + cells, ""), 0) << err;
    EXPECT_EQ(out, "R1C1\tnumber\t-3\nR1C2\tnumber\t-1\nR2C1\tnumber\t-2.5\nR2C2\tnumber\t-2\nR3C1\ttext\tx\n"
                   "R3C2\tnumber\t3\nR4C2\tnumber\t5\n");
}

namespace {

u16 word16(const Bytes &b, size_t at) { return u16(b[at] | (b[at + 1] << 8)); }

// The code of the FORMULA record of the cell (column, row) in a Lotus file.
Bytes lotuscode(const Bytes &f, u16 col, u16 row) {
    for (size_t at = 0; at + 4 <= f.size();) {
        const u16 type = word16(f, at), len = word16(f, at + 2);
        if (type == 0x10 && at + 4 + len <= f.size() && len >= 15 && word16(f, at + 5) == col && word16(f, at + 7) == row)
            return Bytes(f.begin() + long(at) + 19, f.begin() + long(at) + 4 + len);
        at += 4u + len;
    }
    return {};
}

}  // namespace

// Lotus references both ways: a relative part is its offset modulo the
// format's 256 columns or 8192 rows (0x80FF the column to the left), as
// LibreOffice, Gnumeric (columns) and the reader here take it; an absolute
// part is the number. Each formula opens again as it was.
TEST_F(DialectTest, LotusReferencesInBothDirections) {
    const struct {
        u16 col, row;
        const char *cell, *formula;
        std::vector<u16> words;  // column, row (and the block's second corner)
    } cases[] = {
        {3, 9, "D10", "=C9", {0x80FF, 0x9FFF}},
        {3, 10, "D11", "=E12", {0x8001, 0x8001}},
        {3, 11, "D12", "=A12", {0x80FD, 0x8000}},
        {3, 12, "D13", "=D1", {0x8000, 0x9FF4}},
        {3, 13, "D14", "=$A$1", {0x0000, 0x0000}},
        {3, 14, "D15", "=$B12", {0x0001, 0x9FFD}},
        {3, 15, "D16", "=IV$2", {0x80FC, 0x0001}},
        {3, 16, "D17", "=SUM(B8..F20)", {0x80FE, 0x9FF7, 0x8002, 0x8003}},
        {200, 8000, "GS8001", "=A1", {0x8038, 0x80C0}},
        {201, 8001, "GT8002", "=IV8192", {0x8036, 0x80BE}},
    };
    std::string in;
    for (const auto &c : cases) in += std::string(c.cell) + "\t" + c.formula + "\n";
    for (const char *kind : {"wk1", "wks"}) {
        SCOPED_TRACE(kind);
        const bool wks = kind[2] == 's';
        const std::string f = path(wks ? "refs.wks" : "refs.wk1");
        ASSERT_EQ(run("--quiet --save " + std::string(kind) + " '" + f + "'", wks ? in.substr(0, in.rfind("GS")) : in),
                  0) << err;
        const Bytes b = readbytes(f);
        ASSERT_EQ(run("--open '" + f + "' --no-recalc"), 0) << err;
        for (const auto &c : cases) {
            if (wks && c.row > 2047) continue;
            SCOPED_TRACE(c.cell);
            const Bytes code = lotuscode(b, c.col, c.row);
            ASSERT_GE(code.size(), 1 + 2 * c.words.size());
            EXPECT_EQ(code[0], c.words.size() == 4 ? 0x02 : 0x01);
            for (size_t k = 0; k < c.words.size(); k++)
                EXPECT_EQ(word16(code, 1 + 2 * k), c.words[k]) << "word " << k;
            const std::string line = std::string(c.cell) + "\t";
            const size_t at = out.find("\n" + line), from = at == std::string::npos ? out.find(line) : at + 1;
            ASSERT_NE(from, std::string::npos) << out;
            const std::string l = out.substr(from, out.find('\n', from) - from);
            EXPECT_EQ(l.substr(l.rfind('\t') + 1), c.formula);
        }
    }
}

// A Lotus date in the two-digit-year form shows as both peers show it and
// is written back in that form.
TEST_F(DialectTest, LotusTwoDigitYearDates) {
    auto rec = [](int t, const std::string &b) {
        return std::string{char(t), 0, char(b.size()), char(b.size() >> 8)} + b;
    };
    const double day = 41689;  // 19 February 2014
    std::string v(8, '\0');
    memcpy(&v[0], &day, 8);
    const std::string wk1 = rec(0, std::string("\x06\x04", 2)) + rec(14, std::string("\xF9\0\0\0\0", 5) + v) +
                            rec(14, std::string("\x79\0\0\1\0", 5) + v) + rec(1, "");
    writebytes(path("d.wk1"), Bytes(wk1.begin(), wk1.end()));
    ASSERT_EQ(run("--open '" + path("d.wk1") + "' --show"), 0) << err;
    EXPECT_EQ(out, "A1\tnumber\t41689\t\t2/19/14\nA2\tnumber\t41689\t\t2/19/14\n");
    // Saved again without a question: the form is the file's own.
    ASSERT_EQ(run("--open '" + path("d.wk1") + "' --quiet --save wk1 '" + path("e.wk1") + "'"), 0) << err;
    const Bytes e = readbytes(path("e.wk1"));
    int seen = 0;
    for (size_t at = 0; at + 4 <= e.size(); at += 4u + word16(e, at + 2))
        if (word16(e, at) == 14) {
            EXPECT_EQ(e[at + 4], seen ? 0x79 : 0xF9) << "cell " << seen;
            seen++;
        }
    EXPECT_EQ(seen, 2);
}

// DIF and text have no empty text apart from the empty cell: the peers
// write DIF's empty cell as an empty string and LibreOffice stops reading a
// DIF file at any other form of one. The save names the empty texts first;
// kept, they are written as empty cells, and the cells after them stay.
TEST_F(DialectTest, DifAndTextNameTheirEmptyTexts) {
    const std::string slk = sylk("C;Y1;X1;K\"x\"\r\nC;X2;K\"\"\r\nC;X3;K\"y\"\r\nC;X5;K\"z\"\r\nC;Y2;X1;K\"\"\r\n");
    writebytes(path("e.slk"), Bytes(slk.begin(), slk.end()));
    writebytes(path("keep"), Bytes{'1', '\n'});
    for (const char *kind : {"dif", "text"}) {
        SCOPED_TRACE(kind);
        const std::string f = path(kind[0] == 'd' ? "e.dif" : "e.txt");
        ASSERT_EQ(run("--open '" + path("e.slk") + "' --quiet --save " + kind + " '" + f + "'"), 5) << err;
        EXPECT_NE(err.find("empty texts (saved as empty cells): 2"), std::string::npos) << err;
        ASSERT_EQ(run("--open '" + path("e.slk") + "' --answers '" + path("keep") + "' --quiet --save " + kind + " '" +
                      f + "'"), 5) << err;
        const Bytes b = readbytes(f);
        const std::string t(b.begin(), b.end());
        if (kind[0] == 'd')
            EXPECT_NE(t.find("BOT\n1,0\n\"x\"\n1,0\n\"\"\n1,0\n\"y\"\n1,0\n\"\"\n1,0\n\"z\"\n-1,0\nBOT\n1,0\n\"\"\n"),
                      std::string::npos) << t;
        EXPECT_EQ(open(kind[0] == 'd' ? "e2.dif" : "e2.txt", t), 0) << err;
        EXPECT_EQ(out, "A1\ttext\tx\nC1\ttext\ty\nE1\ttext\tz\n");
    }
    // Without empty texts nothing is asked.
    ASSERT_EQ(run("--quiet --save dif '" + path("f.dif") + "'", "A1\tx\nC1\ty\n"), 0) << err;
}

// Another program's sheet-qualified name in a SYLK formula is its own
// sheet's name: the file's name where the file defines it (NN), else the
// cell keeps the file's value, counted; never another file's name.
TEST_F(DialectTest, SheetQualifiedNamesInSylk) {
    // As ssconvert writes a sheet-scoped name (it writes no NN record).
    const std::string gnumeric = "ID;PGnumeric;N;E\nP;PGeneral\nF;P0;SM1;Y1;X1\nB;Y2;X2;D0 0 1 1\nO;A100 0.001000;L;V0\n"
                                 "C;Y1;X1;K5\nC;X2;K0;ESheet1!rate*2\nC;Y2;X2;K6;Erate+1\nE\n";
    EXPECT_EQ(open("g.slk", gnumeric, ""), 5) << err;
    EXPECT_EQ(out, "A1\tnumber\t5\nB1\tnumber\t0\nB2\tnumber\t6\n");
    EXPECT_NE(err.find("1097\t2 formulas could not be read"), std::string::npos) << err;
    EXPECT_EQ(open("n.slk", sylk("NN;Nrate;ER1C1\r\nC;Y1;X1;K5\r\nC;X2;K0;ESheet1!rate*2\r\nC;Y2;X2;K7;ESheet1!other+1\r\n"), ""),
              5) << err;
    EXPECT_EQ(out, "R1C1\tnumber\t5\nR1C2\tnumber\t10\nR2C2\tnumber\t7\n");
    EXPECT_NE(err.find("1097\t1 formula could not be read"), std::string::npos) << err;
}

// Letters of an 8-bit file that the internal set lacks become the
// placeholder in every reader that takes 8-bit texts, and the open counts
// the texts that hold one and names the first, as it does for UTF-8; a file
// of letters the set holds gives no notice, and they arrive as iconv reads
// them (Windows-1252 for text, DIF, SYLK and BIFF 2; code page 850 for
// Lotus).
TEST_F(DialectTest, LettersThatAnEightBitFileLosesAreTold) {
    auto rec = [](int t, const std::string &b) {
        return std::string{char(t), 0, char(b.size()), char(b.size() >> 8)} + b;
    };
    typedef std::vector<std::vector<std::string>> grid;  // rows of two texts
    auto text = [](const grid &g) {
        std::string f;
        for (const auto &row : g) f += row[0] + "\t" + row[1] + "\n";
        return f;
    };
    auto dif = [](const grid &g) {
        std::string f = "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0," + std::to_string(g.size()) +
                        "\n\"\"\nDATA\n0,0\n\"\"\n";
        for (const auto &row : g) f += "-1,0\nBOT\n1,0\n\"" + row[0] + "\"\n1,0\n\"" + row[1] + "\"\n";
        return f + "-1,0\nEOD\n";
    };
    auto slk = [](const grid &g) {
        std::string f;
        for (size_t r = 0; r < g.size(); r++)
            for (size_t c = 0; c < 2; c++)
                f += "C;Y" + std::to_string(r + 1) + ";X" + std::to_string(c + 1) + ";K\"" + g[r][c] + "\"\r\n";
        return sylk(f);
    };
    auto lotus = [&](const char *bof) {
        return [=](const grid &g) {
            std::string f = rec(0, std::string(bof, 2));
            for (size_t r = 0; r < g.size(); r++)
                for (size_t c = 0; c < 2; c++)
                    f += rec(15, std::string{char(0xFF), char(c), 0, char(r), 0} + "'" + g[r][c] + std::string(1, '\0'));
            return f + rec(1, "");
        };
    };
    auto biff = [&](const grid &g) {
        std::string f = rec(9, std::string("\x02\x00\x10\x00", 4)) +
                        rec(0, std::string{0, 0, char(g.size()), 0, 0, 0, 2, 0});
        for (size_t r = 0; r < g.size(); r++)
            for (size_t c = 0; c < 2; c++)
                f += rec(4, std::string{char(r), 0, char(c), 0, 0, 0, 0, char(g[r][c].size())} + g[r][c]);
        return f + rec(10, "");
    };
    // The euro sign, S and Z with caron, an unused code and one half; in
    // code page 850 the multiplication sign, a shade, one half, the soft
    // hyphen and one quarter.
    const grid lost1252 = {{"plain", "p\x80q"}, {"\x8A\x9E", "x\x81y"}, {"\xBD", "fine"}};
    const grid kept1252 = {{"caf\xE9", "\x93q\x94"}, {"\x85\x99", "\x9C\x8C\x9F"}, {"\x86\x89", "\xC4\xDF"}};
    const grid lost850 = {{"plain", "p\x9Eq"}, {"\xB0\xAB", "x\xF0y"}, {"\xAC", "fine"}};
    const grid kept850 = {{"caf\x82", "\x84\x9B"}, {"\xE1\xB8", "\x9C\xA8"}, {"\x87\x8E", "\xF8"}};
    const struct {
        const char *name, *set;
        std::function<std::string(const grid &)> make;
        bool r1c1;  // cells named R1C1
    } readers[] = {
        {"t.txt", "CP1252", text, false}, {"d.dif", "CP1252", dif, false},       {"s.slk", "CP1252", slk, true},
        {"w.wks", "CP850", lotus("\x04\x04"), false}, {"w.wk1", "CP850", lotus("\x06\x04"), false},
        {"b.xls", "CP1252", biff, false},
    };
    for (const auto &rd : readers) {
        const bool cp850 = std::string(rd.set) == "CP850";
        for (const bool lose : {true, false}) {
            SCOPED_TRACE(std::string(rd.name) + (lose ? " lost" : " kept"));
            const grid &g = cp850 ? (lose ? lost850 : kept850) : (lose ? lost1252 : kept1252);
            std::string want;
            for (size_t r = 0; r < g.size(); r++)
                for (size_t c = 0; c < 2; c++) {
                    std::string cell;
                    for (const char ch : g[r][c]) {
                        // A letter of the set (not an unused code) that iconv's
                        // MACINTOSH holds, but for its euro sign, where the internal
                        // set has the currency sign.
                        std::string u, mac;
                        const bool held = iconvert("UTF-8", rd.set, std::string(1, ch), &u) &&
                                          iconvert("MACINTOSH", rd.set, std::string(1, ch), &mac) &&
                                          !(!cp850 && uchar(ch) == 0x80);
                        ASSERT_EQ(held, !lose || uchar(ch) < 0x80) << int(uchar(ch));
                        cell += held ? u : "\uf8ff";
                    }
                    const std::string ref = rd.r1c1 ? "R" + std::to_string(r + 1) + "C" + std::to_string(c + 1)
                                                    : std::string(1, char('A' + c)) + std::to_string(r + 1);
                    want += ref + "\ttext\t" + cell + "\n";
                }
            EXPECT_EQ(open(rd.name, rd.make(g)), lose ? 5 : 0) << err;
            EXPECT_EQ(out, want);
            EXPECT_EQ(err, lose ? std::string("1174\t4 texts held characters that the sheet's character set lacks: "
                                              "they show as a placeholder, the first in ") +
                                      (rd.r1c1 ? "R1C2" : "B1") + "\n"
                                : "");
        }
    }
    // The same count for UTF-8 files of the line readers.
    const grid utf8 = {{"plain", "p\u20acq"}, {"\u0160\u017d", "x\u0141y"}, {"\u00bd", "fine"}};
    for (const auto &rd : readers) {
        if (!rd.r1c1 && std::string(rd.name) != "t.txt" && std::string(rd.name) != "d.dif") continue;
        SCOPED_TRACE(std::string(rd.name) + " UTF-8");
        EXPECT_EQ(open(rd.name, rd.make(utf8)), 5) << err;
        const std::string a = rd.r1c1 ? "R1C1" : "A1", b = rd.r1c1 ? "R1C2" : "B1", c = rd.r1c1 ? "R2C1" : "A2",
                          d = rd.r1c1 ? "R2C2" : "B2", e = rd.r1c1 ? "R3C1" : "A3", f = rd.r1c1 ? "R3C2" : "B3";
        EXPECT_EQ(out, a + "\ttext\tplain\n" + b + "\ttext\tp\uf8ffq\n" + c + "\ttext\t\uf8ff\uf8ff\n" + d +
                           "\ttext\tx\uf8ffy\n" + e + "\ttext\t\uf8ff\n" + f + "\ttext\tfine\n");
        EXPECT_EQ(err, "1174\t4 texts held characters that the sheet's character set lacks: they show as a "
                       "placeholder, the first in " + b + "\n");
    }
    // A text over lines counts with the first of them; a SYLK text with a
    // letter lost both as a byte and as an escape counts once.
    EXPECT_EQ(open("q.txt", "a\t\"x\x80\ny\"\tb\n"), 5);
    EXPECT_EQ(out, "A1\ttext\ta\nB1\ttext\tx\uf8ff y\nC1\ttext\tb\n");
    EXPECT_NE(err.find("1174\t1 texts held characters that the sheet's character set lacks: they show as a "
                       "placeholder, the first in B1\n"), std::string::npos) << err;
    EXPECT_EQ(open("q.dif", "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\n"
                            "1,0\n\"x\x80\ny\"\n1,0\n\"b\"\n-1,0\nEOD\n"), 5);
    EXPECT_EQ(out, "A1\ttext\tx\uf8ff y\nB1\ttext\tb\n");
    EXPECT_NE(err.find("1174\t1 texts held characters that the sheet's character set lacks: they show as a "
                       "placeholder, the first in A1\n"), std::string::npos) << err;
    EXPECT_EQ(open("q.slk", sylk("C;Y1;X1;K\"\x80" + ESC + "NBs\"\r\nC;X2;K\"" + ESC + "ZZ\"\r\n")), 5);
    EXPECT_EQ(out, "R1C1\ttext\t\uf8ff\uf8ff\nR1C2\ttext\t\uf8ff\n");
    EXPECT_EQ(err, "1140\t1 texts held character escapes of a form this version does not know: they show as a "
                   "placeholder, the first in R1C2\n"
                   "1174\t1 texts held characters that the sheet's character set lacks: they show as a placeholder, "
                   "the first in R1C1\n");
}
