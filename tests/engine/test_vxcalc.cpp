// The headless driver vxcalc: entries in, cells out, with each option.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each test writes entries to a file in its own temporary directory, starts vxcalc through the
// shell and compares the exit status, standard output and standard error with fixed expectations.
// The fixture's run does this for most tests and returns the three in a result; the test of
// statuses builds its own shell lines because it needs other inputs, outputs and environments.
// Across the tests, status 0 means cells were listed, 2 that the input could not be used, and 1
// that an option, the output or the commands file was at fault.
struct result {
    int status = -1;
    std::string out, err;
};

class VxcalcTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // The directory named here holds the program and, as a later test shows, its commands
        // file; it must be set before the tests are started.
        const char *home = getenv("VORLEX");
        ASSERT_TRUE(home) << "VORLEX is not set";
        exe = std::string(home) + "/vxcalc";
        ASSERT_EQ(access(exe.c_str(), X_OK), 0) << exe;
        // mkdtemp writes the final name over the six X, so this has to be a writable array.
        char tmpl[] = "/tmp/vxcalc_testXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the files go first. A test that puts anything
        // else in dir must remove it itself.
        for (const char *f : {"/in.txt", "/out.txt", "/err.txt"}) unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    static std::string slurp(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Runs vxcalc on the input (a file argument) with the options.
    result run(const std::string &input, const std::string &opts = "") {
        // The stream is a temporary: it is closed, and the text written out, at the end of this
        // statement, before the command starts.
        std::ofstream(dir + "/in.txt", std::ios::binary) << input;
        // The paths are quoted, but opts is not, so that the shell splits it into separate words.
        std::string cmd = "'" + exe + "' " + opts + " '" + dir + "/in.txt' >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
        result r;
        int st = system(cmd.c_str());
        // A run ended by a signal becomes -1, which matches none of the expected statuses.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = slurp(dir + "/out.txt");
        r.err = slurp(dir + "/err.txt");
        return r;
    }
    std::string exe;
};

TEST_F(VxcalcTest, EntriesGiveCellsInRowOrder) {
    // The entries come out of order, and B2 precedes the A1 it uses. The last line ends in CR LF,
    // and the CR must not become part of the formula.
    result r = run(
        "# a comment, then a blank line\n"
        "\n"
        "B2\t=A1*2\n"
        "A1\t12.5\n"
        "A2\thello\n"
        "C1\t=A2&\" w\xc3\xb6rld\"\n"
        "A3\t=1/0\n"
        "A4\t=NA()\n"
        "B1\t3/4/1996\n"
        "B3\t10:30\n"
        "B4\t=SUM(A1..B2)\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Cells are listed row by row, with an empty last field where no formula was typed. The date
    // reads month first, so 3/4/1996 is 4 March, day 35128, and 10:30 is 10.5 / 24 = 0.4375. B4
    // adds 12.5 + 35128 + 25 and counts the text in A2 as 0, giving 35165.5.
    EXPECT_EQ(r.out,
              "A1\tnumber\t12.5\t\n"
              "B1\tnumber\t35128\t\n"
              "C1\ttext\thello w\xc3\xb6rld\t=A2&\" w\xc3\xb6rld\"\n"
              "A2\ttext\thello\t\n"
              "B2\tnumber\t25\t=A1*2\n"
              "A3\terror\t9\t=1/0\n"
              "B3\tnumber\t0.4375\t\n"
              "A4\terror\t65535\t=NA()\n"
              "B4\tnumber\t35165.5\t=SUM(A1..B2)\n");
}

// Entries are numbers as the edit bar takes them: only texts that start
// with a digit, the decimal separator or a sign.
TEST_F(VxcalcTest, EntriesAreNumbersAsInTheEditBar) {
    result r = run("A1\te5\nA2\tE10\nA3\t+5\nA4\t.5\nA5\t-2e3\nA6\t1e5\nA7\tinf\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Numbers are listed by value and not as typed: +5 loses its sign and -2e3 becomes -2000.
    EXPECT_EQ(r.out,
              "A1\ttext\te5\t\n"
              "A2\ttext\tE10\t\n"
              "A3\tnumber\t5\t\n"
              "A4\tnumber\t0.5\t\n"
              "A5\tnumber\t-2000\t\n"
              "A6\tnumber\t100000\t\n"
              "A7\ttext\tinf\t\n");
}

TEST_F(VxcalcTest, OrderOptionsChangeWhatOnePassSees) {
    // A2 needs B1 (later in column order); A3 needs A4 (later in both).
    std::string in = "C1\t1\nA2\t=B1+1\nB1\t=C1*5\nA3\t=A4+1\nA4\t=C1*3\n";
    // With every dependency met, B1 is 5, A2 is 6, A4 is 3 and A3 is 4. Row order has B1 ready
    // before A2, but A3 still sees A4 as 0 and gives 1. Column order finishes column A before B1,
    // so A2 gives 1 as well.
    struct {
        const char *opt;
        const char *a2, *a3;
    } cases[] = {
        {"", "6", "4"},
        {"--order natural", "6", "4"},
        {"--order row", "6", "1"},
        {"--order column", "1", "1"},
    };
    for (auto &c : cases) {
        result r = run(in, c.opt);
        ASSERT_EQ(r.status, 0) << c.opt << r.err;
        // The tab after the value closes the field, so that an expected 1 cannot match a longer
        // number such as 12.
        EXPECT_NE(r.out.find(std::string("A2\tnumber\t") + c.a2 + "\t"), std::string::npos) << c.opt << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string("A3\tnumber\t") + c.a3 + "\t"), std::string::npos) << c.opt << "\n" << r.out;
    }
    EXPECT_EQ(run(in, "--order sideways").status, 1);
}

TEST_F(VxcalcTest, EachRecalculatesAfterEveryEntry) {
    // A cycle grows by one step at every recalculation: once at the end,
    // or after each of the four entries (and not again at the end).
    std::string in = "A1\t=B1+1\nB1\t=A1+1\nC1\t1\nC2\t2\n";
    result once = run(in), each = run(in, "--each");
    ASSERT_EQ(once.status, 0);
    ASSERT_EQ(each.status, 0);
    // B1 is worked out first, as A1 needs it: it sees A1 as 0 and becomes 1, then A1 becomes 2.
    EXPECT_NE(once.out.find("A1\tnumber\t2\t"), std::string::npos) << once.out;
    // After the first entry A1 is 1. The next three recalculations each set B1 to A1 + 1 and A1 to
    // B1 + 1: 2 and 3, 4 and 5, 6 and 7. One more at the end would give 9.
    EXPECT_NE(each.out.find("A1\tnumber\t7\t=B1+1\n"), std::string::npos) << each.out;
    EXPECT_NE(each.out.find("B1\tnumber\t6\t=A1+1\n"), std::string::npos) << each.out;
}

TEST_F(VxcalcTest, UnknownOptionShowsTheUsage) {
    result r = run("A1\t1\n", "--bogus");
    EXPECT_EQ(r.status, 1);
    // The usage goes to standard error, so a caller reading the cells gets none of it.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("REF<TAB>number|text|error<TAB>value<TAB>formula"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--each"), std::string::npos) << r.err;
}

TEST_F(VxcalcTest, R1C1ShowAndTime) {
    result r = run("R1C1\t0.25\nR2C1\t=R1C1*4\nR1C2\t=SUM(R1C1..R2C1)\n", "--r1c1 --show");
    ASSERT_EQ(r.status, 0) << r.err;
    // The option --show adds a fifth field. It follows the cell's format, two decimals here, while
    // the value field stays plain: 1 against 1.00.
    EXPECT_EQ(r.out,
              "R1C1\tnumber\t0.25\t\t0.25\n"
              "R1C2\tnumber\t1.25\t=SUM(R1C1..R2C1)\t1.25\n"
              "R2C1\tnumber\t1\t=R1C1*4\t1.00\n");
    r = run("A1\t1e300\nA2\t=A1*1e300\nA3\t=NA()\nA4\t=1/0\nA5\ttext\n", "--show --time");
    ASSERT_EQ(r.status, 0) << r.err;
    // The product overflows to infinity. The value field says so, while the shown field gives a
    // number at the top of the double range.
    EXPECT_NE(r.out.find("A2\tnumber\tinf\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t1.7e+308\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t#N/A\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\t#ERR 9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A5\ttext\ttext\t\ttext\n"), std::string::npos) << r.out;
    // Timing goes to standard error only.
    EXPECT_NE(r.err.find("enter "), std::string::npos);
    EXPECT_NE(r.err.find("order "), std::string::npos);
    EXPECT_NE(r.err.find("replay "), std::string::npos);
}

// The shown field is the text a sheet window shows: General cells with the
// window's 10 digits, whatever digit count the cell keeps.
TEST_F(VxcalcTest, ShowGivesTheWindowsText) {
    // Lines that start with "!" are commands applied to the sheet, and they affect the cells
    // selected before them.
    result r = run("A1\t1.25\nA2\t12345.678\nA3\t=2/3\nA4\t7\n"
                   "!select blocks A1..A3\n!set format general\n!select blocks A2\n!set format decimals 2\n",
                   "--show");
    ASSERT_EQ(r.status, 0) << r.err;
    // A3 shows ten digits though its value keeps all sixteen. A2 stays at 12345.678 because the
    // decimals setting does not touch a General cell, and A4, which was never selected, keeps the
    // two decimals of the default format.
    EXPECT_EQ(r.out,
              "A1\tnumber\t1.25\t\t1.25\n"
              "A2\tnumber\t12345.678\t\t12345.678\n"
              "A3\tnumber\t0.6666666666666666\t=2/3\t0.6666666667\n"
              "A4\tnumber\t7\t\t7.00\n");
}

TEST_F(VxcalcTest, BadLinesStopWithTheirLineNumber) {
    // The faults are a blank in place of the tab, a reference outside the sheet, an unfinished
    // formula, bytes that are not UTF-8 and a stray parenthesis. The second case shows that
    // comment and blank lines count towards the line number.
    struct {
        const char *in;
        const char *line;
    } cases[] = {
        {"A1\t1\nA2 2\n", "line 2:"},
        {"A1\t1\n# x\n\nZZZZZZ1\t2\n", "line 4:"},
        {"A1\t1\nA2\t=A1+\n", "line 2:"},
        {"A1\t\xff\xfe\n", "line 1:"},
        {"A1\t=A1)\n", "line 1:"},
    };
    for (auto &c : cases) {
        result r = run(c.in);
        EXPECT_EQ(r.status, 2) << c.in;
        // Nothing is listed, not even the valid cells entered before the bad line.
        EXPECT_EQ(r.out, "") << c.in;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << c.in << ": " << r.err;
    }
}

}  // namespace

namespace {

// Exit statuses and messages: what went wrong is named, outside text is
// echoed only as a short printable excerpt, and a failure never ends as 0.
TEST_F(VxcalcTest, StatusesAndMessagesNameTheCause) {
    const char *home = getenv("VORLEX");
    std::string in = dir + "/in.txt", out = dir + "/out.txt", err = dir + "/err.txt";
    // Stand as VORLEX directories for single cases, one without a commands file and one with a cut
    // one. The program itself is still started from the real directory.
    std::string empty = dir + "/empty", damaged = dir + "/damaged";
    mkdir(empty.c_str(), 0700);
    mkdir(damaged.c_str(), 0700);
    {
        // Only the first third is kept, so the file exists and begins correctly but breaks off.
        std::string cmds = slurp(std::string(home) + "/.vorlex_cmds");
        std::ofstream(damaged + "/.vorlex_cmds", std::ios::binary) << cmds.substr(0, cmds.size() / 3);
    }
    std::string garbage(100000, '\xC3');
    // Puts changing byte values into the run at every seventh place, with 1 in place of 0 so that
    // no NUL gets in.
    for (size_t i = 0; i < garbage.size(); i += 7) garbage[i] = char(i & 0xFF ? i & 0xFF : 1);
    // Tabs and line feeds are taken out so that the whole run is the reference field of one single
    // line.
    garbage.erase(std::remove(garbage.begin(), garbage.end(), '\t'), garbage.end());
    garbage.erase(std::remove(garbage.begin(), garbage.end(), '\n'), garbage.end());
    struct {
        const char *what;
        std::string input, command;  // command: the shell line; empty runs on in.txt
        // The status is 2 for an unreadable input or a bad line and 1 for a failed output or
        // commands file. The two output cases matter because buffered output may fail only when it
        // is flushed at the end: /dev/full refuses every write, and >&- starts the program with
        // standard output closed.
        int status;
        const char *message;
    } cases[] = {
        {"a directory as the input", "", "'" + exe + "' '" + dir + "' >'" + out + "' 2>'" + err + "'", 2, "cannot read"},
        {"a missing input", "", "'" + exe + "' '" + dir + "/none' >'" + out + "' 2>'" + err + "'", 2, "cannot read"},
        {"a full disk", "A1\t1\n", "'" + exe + "' '" + in + "' >/dev/full 2>'" + err + "'", 1, "cannot write"},
        {"a closed output", "A1\t1\n", "'" + exe + "' '" + in + "' >&- 2>'" + err + "'", 1, "cannot write"},
        {"invalid UTF-8", "A1\t\xff\xfe\n", "", 2, "line 1: the text is not valid UTF-8"},
        {"a text over 255 characters", "A1\t" + std::string(256, 'x') + "\n", "", 2, "line 1: the text is over 255"},
        {"a character the sheet lacks", "A2\t\xe4\xb8\x80\n", "", 2, "line 1: the text has a character the sheet cannot"},
        {"a missing commands file", "A1\t1\n",
         "VORLEX='" + empty + "' '" + exe + "' '" + in + "' >'" + out + "' 2>'" + err + "'", 1, "is missing"},
        {"a damaged commands file", "A1\t1\n",
         "VORLEX='" + damaged + "' '" + exe + "' '" + in + "' >'" + out + "' 2>'" + err + "'", 1, "is damaged"},
        {"a long binary reference", garbage + "\t1\n", "", 2, "line 1: not a cell reference: "},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(in, std::ios::binary) << c.input;
        std::string cmd = c.command.empty() ? "'" + exe + "' '" + in + "' >'" + out + "' 2>'" + err + "'" : c.command;
        int st = system(cmd.c_str());
        // WEXITSTATUS has a meaning only after a normal exit.
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), c.status);
        std::string msg = slurp(err);
        EXPECT_NE(msg.find(c.message), std::string::npos) << msg;
        // Holds even for the reference of nearly 100000 bytes, so the message can quote only a
        // small part of it.
        EXPECT_LT(msg.size(), 200u);
        for (char ch : msg) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(ch);
    }
    // TearDown knows nothing of these two directories, and its rmdir would fail while they are
    // still inside dir.
    unlink((damaged + "/.vorlex_cmds").c_str());
    rmdir(damaged.c_str());
    rmdir(empty.c_str());
}

// Tabs, line ends, NUL and backslashes in values and formulas are escaped,
// so every line keeps its four fields.
TEST_F(VxcalcTest, ControlCharactersAreEscaped) {
    // Only the first tab of a line separates the reference from the entry; the second belongs to
    // A1's text.
    result r = run("A1\ta\tb\\c\nA2\t=\"x\\y\"&CHAR(10)&CHAR(13)&CHAR(0)&CHAR(9)\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The formula field is escaped like the value field, so the backslash typed in A2 is doubled
    // in both.
    EXPECT_EQ(r.out,
              "A1\ttext\ta\\tb\\\\c\t\n"
              "A2\ttext\tx\\\\y\\n\\r\\0\\t\t=\"x\\\\y\"&CHAR(10)&CHAR(13)&CHAR(0)&CHAR(9)\n");
}

// Numbers at the edges of the exact integers (2^53) and of the formula
// texts' plain integers (1e15), and cell names with absolute marks, in
// lower case and in R1C1, as the listing writes them back.
TEST_F(VxcalcTest, IntegerEdgesAndCellNamesListAsEntered) {
    // Large values are listed with the shortest digits that read back to the same double, so 2^60
    // ends in 7000 and not 6976. In formula text 999999999999999 stays plain, while
    // 1000000000000000 turns into 1.00E+15. Dollar marks survive inside formulas but not in the
    // name of the cell being entered: $D$7 is listed as D7. ZZ1 is empty and counts as 0, so D7 is
    // 1.
    struct {
        const char *opts, *input, *out;
    } cases[] = {
        {"",
         "A1\t9007199254740991\nA2\t9007199254740992\nA3\t1152921504606846976\nA4\t-4503599627370497\n"
         "A5\t2.5\nA6\t-0.125\nA7\t1e21\nB1\t=A5+999999999999999\nB2\t=A5+1000000000000000\n"
         "B3\t=A5*-2+65536\nB4\t=$A$1+A$2+$A3+a4\nB5\t=A5-0.5\nc6\t=SUM(A5..A6)\n$D$7\t=ZZ1+1\n",
         "A1\tnumber\t9007199254740991\t\n"
         "B1\tnumber\t1000000000000001.5\t=A5+999999999999999\n"
         "A2\tnumber\t9007199254740992\t\n"
         "B2\tnumber\t1000000000000002.5\t=A5+1.00E+15\n"
         "A3\tnumber\t1152921504606847000\t\n"
         "B3\tnumber\t65531\t=A5*-2+65536\n"
         "A4\tnumber\t-4503599627370497\t\n"
         "B4\tnumber\t1166432303488958500\t=$A$1+A$2+$A3+A4\n"
         "A5\tnumber\t2.5\t\n"
         "B5\tnumber\t2\t=A5-0.5\n"
         "A6\tnumber\t-0.125\t\n"
         "C6\tnumber\t2.375\t=SUM(A5..A6)\n"
         "A7\tnumber\t1e+21\t\n"
         "D7\tnumber\t1\t=ZZ1+1\n"},
        {"--r1c1", "R1C1\t3\nR2C1\t=R1C1*2+$R1C1\nR2C2\t=R1$C1+0.5\nR3C3\t=r2c2\n",
         "R1C1\tnumber\t3\t\n"
         "R2C1\tnumber\t9\t=R1C1*2+$R1C1\n"
         "R2C2\tnumber\t3.5\t=R1$C1+0.5\n"
         "R3C3\tnumber\t3.5\t=R2C2\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.input);
        result r = run(c.input, c.opts);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
