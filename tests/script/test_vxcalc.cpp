// vxcalc's command lines: run in order with the entries; failures stop it.
#include "engine/vxcalc_util.h"
#include "script_fixture.h"

namespace {

// Input is one string: tab-separated cell entries and "!" command lines, worked through from top
// to bottom. vxcalc::parse turns the output into cells looked up by name.
TEST(VxcalcCommands, RunInOrderWithTheEntries) {
    std::string out, why;
    // The copy sees A1 as entered before it; B2 reads the copy.
    ASSERT_TRUE(vxcalc::run("A1\t5\n!copy from A1, B1\nA1\t6\nB2\t=B1*2\n", &out, &why)) << why;
    auto cells = vxcalc::parse(out);
    EXPECT_EQ(cells["A1"].value, "6");
    // B1 holds the 5 that A1 had when the copy ran, not a link to A1, so the later 6 does not
    // reach it and B2 is 5*2 = 10.
    EXPECT_EQ(cells["B1"].value, "5");
    EXPECT_EQ(cells["B2"].value, "10");
    // A selection made by a command line is what a later command works on.
    ASSERT_TRUE(vxcalc::run("A1\t3\nB1\t4\n!select blocks A1..B1\n!copy down\n", &out, &why)) << why;
    // The selection is one row high, so copying down has no row to fill. Comparing the whole
    // output also shows that each run starts with an empty sheet: B2 of the run before is gone.
    EXPECT_EQ(out, "A1\tnumber\t3\t\nB1\tnumber\t4\t\n");
    ASSERT_TRUE(vxcalc::run("A1\t3\nA2\t=A1+1\n!select blocks A1..B2\n!copy right\n", &out, &why)) << why;
    cells = vxcalc::parse(out);
    EXPECT_EQ(cells["B1"].value, "3");
    // Copying right fills B from A and shifts the relative reference, so A1 in the formula becomes
    // B1.
    EXPECT_EQ(cells["B2"].formula, "=B1+1");
}

TEST(VxcalcCommands, AFailingLineStopsWithStatusTwo) {
    const struct {
        const char *input, *message;
    } rows[] = {
        {"A1\t5\n!frobnicate 3\nB1\t2\n", "line 2: the command does not compile: Syntax error at \"frobnicate\""},
        {"A1\t5\n\n!copy from 5, B1\n", "line 3: the command failed (error 23)"},
        {"!recalc bogus words\n", "line 1: text after the command: bogus words"},
        {"A1\t1\n!recalc order rows now\n", "line 2: text after the command: now"},
        {"!recalc  \t x\n", "line 1: text after the command: x"},
    };
    for (auto &r : rows) {
        std::string out, why;
        EXPECT_FALSE(vxcalc::run(r.input, &out, &why));
        // Nothing is output, not even the cells entered before the failing line, such as A1 in the
        // first row.
        EXPECT_EQ(out, "") << r.input;
        EXPECT_NE(why.find("vxcalc failed (2)"), std::string::npos) << why;
        EXPECT_NE(why.find(r.message), std::string::npos) << why;
    }
}

// A script function that calls itself without end stops at the call-depth
// limit with its message; one that stops short of the limit runs through.
TEST(VxcalcCommands, EndlessScriptRecursionStopsWithAClearError) {
    char d[] = "/tmp/vxcalc_recurseXXXXXX";
    ASSERT_TRUE(mkdtemp(d));
    const std::string dir = d, endless = dir + "/endless.txt", deep = dir + "/deep.txt";
    // The unnamed stream closes at the end of the statement, so the script is on disk before
    // vxcalc loads it.
    std::ofstream(endless) << "define r\nr = f(1)\nfunction f(n)\n return f(n + 1)\nend function\n";
    // f counts down from 3999 to 0 and adds 1 on each return, so r is 3999, which put writes to
    // A1; B1 then gives 4000.
    std::ofstream(deep) << "define r\nr = f(3999)\nput r, A1\nfunction f(n)\n if n = 0\n  return 0\n end if\n"
                           " return f(n - 1) + 1\nend function\n";
    std::string out, why;
    EXPECT_FALSE(vxcalc::run("A1\t1\n!script load \"" + endless + "\"\nB1\t2\n", &out, &why));
    EXPECT_NE(why.find("vxcalc failed (2)"), std::string::npos) << why;
    EXPECT_NE(why.find("line 2: the command failed (error 1187): Script functions call each other too deeply"),
              std::string::npos)
        << why;
    ASSERT_TRUE(vxcalc::run("!script load \"" + deep + "\"\nB1\t=A1+1\n", &out, &why)) << why;
    EXPECT_NE(out.find("A1\tnumber\t3999"), std::string::npos) << out;
    EXPECT_NE(out.find("B1\tnumber\t4000"), std::string::npos) << out;
    unlink(endless.c_str());
    unlink(deep.c_str());
    rmdir(dir.c_str());
}

TEST(VxcalcCommands, TheTraceHoldsTheCommandLines) {
    tracefile t;
    std::string out, why;
    ASSERT_TRUE(vxcalc::run("A1\t1\n!copy from A1, B1\n!@sheet password 1 \"secret\"\n", &out, &why)) << why;
    // The entry for A1 leaves no line, and the "@" command is traced by its first word alone, so
    // the password stays out of the trace.
    EXPECT_EQ(t.take(), "command\tcopy from A1, B1\ncommand\t@sheet\n");
}

// The attribute inquiries read the selection's attributes, as the menus
// do; an unformatted cell gives the defaults.
TEST(VxcalcCommands, AttributeInquiriesReadTheSelection) {
    const std::string set = "A1\t5\n!select blocks A1\n!set font style \"B\"\n!set font size 20\n!set format decimals 3\n";
    // The answers go to named cells, which leaves the selection where it was for the next inquiry.
    const std::string ask =
        "!put FONTSTYLE(), B1\n!put FONTSIZE(), C1\n!put NUMBERFORMAT(), D1\n!put CUSTOMFORMAT(), E1\n";
    const struct {
        const char *what;
        std::string input;
        std::string style, size, format, custom;
    } rows[] = {
        {"bold, 20 points, 3 decimals", set + ask, "1", "20", "19", ""},
        {"an empty cell: the defaults", set + "!select blocks A3\n" + ask, "0", "12", "18", ""},
        {"a custom format", set + "!set format custom \"0.0#\"\n" + ask, "1", "20", "227", "0.0#"},  // kind 14, 3 decimals kept
    };
    for (const auto &r : rows) {
        std::string out, why;
        ASSERT_TRUE(vxcalc::run(r.input, &out, &why)) << r.what << ": " << why;
        auto cells = vxcalc::parse(out);
        EXPECT_EQ(cells["B1"].value, r.style) << r.what;
        EXPECT_EQ(cells["C1"].value, r.size) << r.what;
        // The number is 16 times the format's kind plus its decimals: 1*16 + 3 = 19, and 14*16 + 3
        // = 227 for the custom format.
        EXPECT_EQ(cells["D1"].value, r.format) << r.what;
        EXPECT_EQ(cells["E1"].value, r.custom) << r.what;
    }
}

}  // namespace
