// Printer descriptions: the installed file, a table of sources the reader
// takes or refuses, and the choice of a printer by name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "controls/dialog.h"
#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"

namespace {
// A clstr holds its length in byte 0 and its text from byte 1, so the std::string is built from an
// explicit length instead of looking for a terminator.
std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

// Gives each test an empty temporary folder with launch and home folders inside, and points the
// reader's global folders at them. A test can thus plant a printer.info in either place, or in
// neither, so that the installation's file is read.
struct Printer : ::testing::Test {
    std::string dir, launch, home;
    const char *saved_vorlex = nullptr;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/vxprtXXXXXX";
        dir = mkdtemp(tmpl);
        launch = dir + "/launch";
        home = dir + "/home";
        mkdir(launch.c_str(), 0755);
        mkdir(home.c_str(), 0755);
        saved_vorlex = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_NE(vorlex_dir, nullptr);
        ASSERT_EQ(read_messages(), 1);
        // Both globals borrow the characters of the fixture's strings. The strings must stay
        // unchanged while a test runs, and TearDown nulls the pointers before the strings are
        // destroyed.
        launch_dir = launch.c_str();
        home_dir = home.c_str();
    }
    void TearDown() override {
        free_printer_info();
        fl_reset();
        launch_dir = home_dir = nullptr;
        vorlex_dir = saved_vorlex;
        std::string cmd = "rm -rf " + dir;
        (void)system(cmd.c_str());
    }
    // Writes printer.info into the home directory (or the launch directory).
    void write(const std::string &text, bool inlaunch = false) {
        std::string path = (inlaunch ? launch : home) + "/printer.info";
        // The temporary stream closes at the end of this statement, so the text is complete on
        // disk before the mode is set and before the reader opens the file.
        std::ofstream(path) << text;
        chmod(path.c_str(), 0644);
    }
};

// The three lines a description starts with. The COMMAND line is 14 characters long with its
// newline, so tests that supply a COMMAND of their own append HEAD from position 14.
const char *const HEAD = "COMMAND \"lpr\"\nCOPIES \"-#\"\nDESTINATION \"-P\"\n";
}  // namespace

// A start-folder copy asks first: refused, its command never runs and the
// installation's file is read; allowed, it is read; allowed but damaged,
// it is passed over for the installation's.
TEST_F(Printer, AStartFolderCopyIsReadOnlyWhenAllowed) {
    // Run by a shell, this command would create the file PWNED, because ${IFS} expands to blank
    // space between touch and the path. The absence of that file at the end shows that the command
    // never ran.
    const std::string planted = "/bin/sh -c touch${IFS}" + dir + "/PWNED";
    write("COMMAND \"" + planted + "\"\nCOPIES \"-#\"\nDESTINATION \"-P\"\n"
          "NUMBER PRINTERS 1\nDEFINE MONOCHROME PRINTER NAME \"planted\"\nNUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n",
          true);
    const std::string installed = std::string(getenv("VORLEX")) + "/vxprint";
    // Static because the lambda below has to convert to a plain function pointer and so can't
    // capture a local.
    static std::string ran;
    s32 (*keep)(char *const[]) = ps_run_command;
    ps_run_command = [](char *const argv[]) -> s32 {
        ran = argv[0];
        return 0;
    };
    // The log counts the questions asked. From 0 it has to reach 1 for the first read, stay at 1
    // for the repeated read, and reach 2 and 3 for the two changed copies.
    dgclearlog();
    // Answer 2 refuses the copy and answer 1 allows it. The answer is queued before the read
    // because the question comes up inside ReadPrinterInfo.
    dgqueueanswer(2);
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(dglogcount(), 1);
    EXPECT_EQ(std::string(pr_cmd), installed);
    ASSERT_TRUE(create_printfile());
    FLFreeFCB(&printfcb);
    // Emptied so that the value checked below can come from this send alone. Checking the program
    // handed to the runner goes further than checking pr_cmd, which is just the stored text.
    ran.clear();
    EXPECT_EQ(send_to_printer(), 1);
    EXPECT_EQ(ran, installed);
    remove_printfile();
    // Read again: the answer holds, nothing is asked.
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(dglogcount(), 1);
    // The first printer's name tells which file was read: "file" is the installation's, "planted"
    // would be the copy's.
    EXPECT_STREQ(printer_table[0].name, "file");
    ps_run_command = keep;
    // A changed copy asks again; allowed, it is read.
    write(std::string(HEAD) + "NUMBER PRINTERS 1\nDEFINE MONOCHROME PRINTER NAME \"lp two\"\n"
          "NUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n", true);
    dgqueueanswer(1);
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(dglogcount(), 2);
    EXPECT_STREQ(printer_table[0].name, "lp two");
    // Damaged, the allowed copy gives way to the installation's.
    write(std::string(HEAD) + "NUMBER PRINTERS 2\n", true);
    // The copy promises two printers and defines none. Permission alone is therefore not enough:
    // the read still returns 1, but with the installation's table.
    dgqueueanswer(1);
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(dglogcount(), 3);
    EXPECT_STREQ(printer_table[0].name, "file");
    struct stat st;
    EXPECT_NE(stat((dir + "/PWNED").c_str(), &st), 0);
    dgclearlog();
}

// The shipped file names its print command without a folder: it runs from
// the installation found at run time, so a moved installation still prints.
TEST_F(Printer, APlainCommandRunsFromTheInstallation) {
    const std::string moved = dir + "/moved";
    const std::string from = getenv("VORLEX");
    // Copies just the description and the print program, so a command path that ends in the new
    // folder can't have come from the old one.
    ASSERT_EQ(system(("mkdir '" + moved + "' && cp '" + from + "/printer.info' '" + from + "/vxprint' '" + moved +
                      "/'").c_str()),
              0);
    vorlex_dir = moved.c_str();
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(std::string(pr_cmd), moved + "/vxprint");
    EXPECT_EQ(access(pr_cmd, X_OK), 0);
    // The folder is put before vxprint and its options are kept. A plain lpr, which the moved
    // folder doesn't hold, stays as written, and so does a command that already has a folder.
    const struct {
        std::string cmd, want;
    } rows[] = {{"vxprint -x", moved + "/vxprint -x"}, {"lpr -h", "lpr -h"}, {"/bin/vxprint", "/bin/vxprint"}};
    for (const auto &r : rows) {
        write("COMMAND \"" + r.cmd + "\"\nCOPIES \"-#\"\nDESTINATION \"-P\"\nNUMBER PRINTERS 1\n"
              "DEFINE MONOCHROME PRINTER NAME \"p\"\nNUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n");
        fl_reset();
        ASSERT_EQ(ReadPrinterInfo(), 1) << r.cmd;
        EXPECT_EQ(std::string(pr_cmd), r.want);
    }
}

// The installation's file: its print command vxprint beside it, and two
// printers alike but for their names, the file printer first.
TEST_F(Printer, InstalledFileReads) {
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(std::string(pr_cmd), std::string(getenv("VORLEX")) + "/vxprint");
    EXPECT_EQ(access(pr_cmd, X_OK), 0);
    EXPECT_STREQ(pr_copiesopt, "-#");
    EXPECT_STREQ(pr_printeropt, "-P");
    ASSERT_EQ(tot_printers, 2);
    EXPECT_STREQ(printer_table[0].name, "file");
    EXPECT_STREQ(printer_table[1].name, "lp");
    for (s16 i = 0; i < tot_printers; i++) {
        const prtinfo &p = printer_table[i];
        SCOPED_TRACE(p.name);
        // Compared for equality, so any further flag bit would fail the test too.
        EXPECT_EQ(p.flags, PRT_COLOUR);
        int fonts = 0;
        bool symbol = false, schoolbook = false;
        // The font list is an array of pointers closed by a null entry, while the font mappings
        // below form a linked list that ends with a null next.
        for (char **f = p.fonts; *f; f++, fonts++) {
            symbol = symbol || strcmp(*f, "Symbol") == 0;
            // Compares the 16 letters of the family name, so a style suffix after it doesn't
            // matter.
            schoolbook = schoolbook || strncmp(*f, "NewCenturySchlbk", 16) == 0;
        }
        EXPECT_EQ(fonts, 17);
        EXPECT_TRUE(symbol);
        EXPECT_TRUE(schoolbook);
        int maps = 0;
        for (prfontmap *m = p.fontmap; m; m = m->next) maps++;
        EXPECT_EQ(maps, 4);
        EXPECT_EQ(str(p.fontmap->screen), "courier");
        EXPECT_EQ(str(p.fontmap->printer), "Courier");
    }
}

// Runs each source text through the reader and compares the result with want: 1 for taken, 0 for
// refused. The taken texts all define a single printer "lp two", so one set of checks serves them
// all.
TEST_F(Printer, SourcesTakenAndRefused) {
    // Two lines, the count and the definition. The "missing printer" row cuts off the first at its
    // newline and puts the definition under a count of 2.
    const std::string one = "NUMBER PRINTERS 1\nDEFINE MONOCHROME PRINTER NAME \"lp two\"\n";
    struct {
        const char *what;
        std::string text;
        u16 want;
    } const cases[] = {
        {"plain", std::string(HEAD) + one + "NUMBER FONTS 1\nNAME \"Times-Roman\"\nNUMBER MAPPED FONTS 1\n"
                                            "MAP FAMILY \"times\" TO \"Times\"\n", 1},
        {"mixed case, comments, blank lines",
         "{ head }\n\n  command \"lpr -h\"\n{x}\nCoPiEs \"-#\" {y}\ndestination \"-P\"\n"
         "  { comment {nested} }  \nnumber PRINTERS 1\ndefine color Printer name \"lp two\"\n"
         "\n{only a comment}\nNumber fonts 0\nnumber mapped fonts 0\n", 1},
        {"counts of 0", std::string(HEAD) + one + "NUMBER FONTS 0\nNUMBER MAPPED FONTS 0\ntrailing junk\n", 1},
        {"printer count 0", std::string(HEAD) + "NUMBER PRINTERS 0\n", 0},
        {"printer count negative", std::string(HEAD) + "NUMBER PRINTERS -2\n", 0},
        {"wrong keyword", std::string(HEAD) + "NUMBER PRINTER 1\n", 0},
        {"missing printer", std::string(HEAD) + "NUMBER PRINTERS 2\n" + one.substr(one.find('\n') + 1) +
                                "NUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n", 0},
        {"missing font line", std::string(HEAD) + one + "NUMBER FONTS 2\nNAME \"Times-Roman\"\n", 0},
        {"quote never closed", "COMMAND \"lpr\n" + std::string(HEAD).substr(14) + one, 0},
        {"line ends where a value is due", "COMMAND\n" + std::string(HEAD).substr(14) + one, 0},
        {"line ends where a keyword is due", std::string(HEAD) + "NUMBER\n", 0},
        {"value over 1023 characters", "COMMAND \"" + std::string(1024, 'x') + "\"\n" +
                                           std::string(HEAD).substr(14) + one +
                                           "NUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n", 0},
        {"mapping without TO", std::string(HEAD) + one + "NUMBER FONTS 0\nNUMBER MAPPED FONTS 1\n"
                                                          "MAP FAMILY \"times\" \"Times\"\n", 0},
        {"empty file", "", 0},
    };
    // The order of the rows matters: a refused text follows a taken one, so a null table shows
    // that the earlier table was dropped and not merely that none was built.
    for (auto &c : cases) {
        write(c.text);
        EXPECT_EQ(ReadPrinterInfo(), c.want) << c.what;
        if (c.want) {
            EXPECT_EQ(tot_printers, 1) << c.what;
            EXPECT_STREQ(printer_table[0].name, "lp two") << c.what;
        } else {
            // a refused file leaves no table behind
            EXPECT_EQ(printer_table, nullptr) << c.what;
            EXPECT_EQ(tot_printers, 0) << c.what;
        }
    }
    // The loop checks just the count and the name. The mixed-case row and then the plain row are
    // read again to look at the values inside the table.
    write(cases[1].text);
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_STREQ(pr_cmd, "lpr -h");  // quoted values keep case and blanks
    EXPECT_EQ(printer_table[0].flags, PRT_COLOUR);
    // A font count of 0 still gives a list, holding just its null end, whereas a mapping count of
    // 0 gives a null pointer.
    EXPECT_EQ(printer_table[0].fonts[0], nullptr);
    EXPECT_EQ(printer_table[0].fontmap, nullptr);
    write(cases[0].text);
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(printer_table[0].flags, 0);
    EXPECT_STREQ(printer_table[0].fonts[0], "Times-Roman");
}

// The longest value accepted. The table above has the other side of the limit, where 1024
// characters are refused.
TEST_F(Printer, ValueOf1023CharactersIsTaken) {
    write("COMMAND \"" + std::string(1023, 'c') + "\"\n" + std::string(HEAD).substr(14) +
          "NUMBER PRINTERS 1\nDEFINE COLOR PRINTER NAME \"a\"\nNUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n");
    ASSERT_EQ(ReadPrinterInfo(), 1);
    EXPECT_EQ(strlen(pr_cmd), 1023u);
}

// Two names differ in case alone, and "Office" stands before "office". A comparison that ignored
// case would return 1 for "office" instead of 2.
TEST_F(Printer, ChoosingByName) {
    write(std::string(HEAD) +
          "NUMBER PRINTERS 3\n"
          "DEFINE COLOR PRINTER NAME \"lp\"\nNUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n"
          "DEFINE MONOCHROME PRINTER NAME \"Office\"\nNUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n"
          "DEFINE COLOR PRINTER NAME \"office\"\nNUMBER FONTS 0\nNUMBER MAPPED FONTS 0\n");
    ASSERT_EQ(ReadPrinterInfo(), 1);
    ASSERT_EQ(tot_printers, 3);
    EXPECT_EQ(printer_index("office"), 2);  // exact, case counts
    // The lookup also records its result in printer_ind, so calling it changes the current
    // printer.
    EXPECT_EQ(printer_ind, 2);
    EXPECT_EQ(printer_index("Office"), 1);
    // An unknown name, an empty one and null all give 0, the first printer, so a result of 0
    // doesn't prove that the name was found.
    EXPECT_EQ(printer_index("nowhere"), 0);
    EXPECT_EQ(printer_index(""), 0);
    EXPECT_EQ(printer_index(nullptr), 0);
}

// The description has several fonts and a mapping, so that a failure can strike at different
// stages of building the table.
TEST_F(Printer, FailedAllocationFreesWhatWasBuilt) {
    write(std::string(HEAD) + "NUMBER PRINTERS 1\nDEFINE COLOR PRINTER NAME \"lp\"\nNUMBER FONTS 3\n"
                              "NAME \"a\"\nNAME \"b\"\nNAME \"c\"\nNUMBER MAPPED FONTS 1\n"
                              "MAP FAMILY \"x\" TO \"y\"\n");
    // Moves the failing allocation one further each time. The first successful read ends the loop,
    // as the failure point then lies beyond what the read needs; 40 is just an upper bound.
    for (int after = 0; after < 40; after++) {
        vxfailalloc(after);
        u16 r = ReadPrinterInfo();
        // Switched off before the result is looked at, so that the final read below runs with
        // normal allocation.
        vxfailalloc(-1);
        if (r == 1) break;
        EXPECT_EQ(printer_table, nullptr) << after;
    }
    // A last read without failures shows that the aborted ones left the reader usable.
    EXPECT_EQ(ReadPrinterInfo(), 1);
}
