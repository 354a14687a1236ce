// The PostScript driver without a display: exact output lines, the print
// files and command (through a fake command that records its arguments),
// the print job, and Ghostscript reading what the job writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/dialog.h"
#include "graphics/ps.h"
#include "pstest.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "support/tools.h"

namespace {

using pst::run;
using pst::slurp;

// Overlapping matches count too, because the search goes on one character after each hit: "aaa"
// holds "aa" twice.
int count(const std::string &s, const std::string &part) {
    int n = 0;
    for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) n++;
    return n;
}

// Ends with a null pointer, as does each other font list given to the printer here. The gaps
// matter to StyleFaces: Palatino has no bold face and Courier has no styled face at all, so the
// style fallbacks are exercised.
const char *resident[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                          "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                          "Palatino-Roman", "Palatino-Italic", "Courier", "Symbol", nullptr};
// Without Symbol the driver cannot switch fonts for a special character, and PSRenderText has to
// write a substitute code in the current font.
const char *nosymbol[] = {"Helvetica", "Times-Roman", nullptr};

// Length-prefixed text: the first byte is the length in octal, 011 being the 9 letters of
// Helvetica and 014 the 12 characters of Times-Italic. Changing a name means changing that byte.
uchar famhelv[] = "\011Helvetica";
uchar famtimes[] = "\014Times-Italic";

// Gives each test a freshly reset driver, a private folder as TMPDIR, a colour printer with the
// resident fonts and a Letter port at 300 dpi. Driver calls write into the buffer behind
// drvr_prbuf, and a test reads it back with take(). The driver's state lives in globals, so SetUp
// must set them and TearDown must let go of those that point into the fixture.
class PS : public ::testing::Test {
protected:
    std::vector<char> buf;
    wind w{};
    prtinfo printer{};
    std::string tmp;

    void SetUp() override {
        // The message texts and the command file are loaded once for the whole program. The flag
        // stays false when VORLEX is unset or loadcmds gives 0, so the next test tries again.
        static bool loaded = false;
        if (!loaded) {
            if (const char *home = getenv("VORLEX")) {
                vorlex_dir = home;
                read_messages();
                std::string path = std::string(home) + "/.vorlex_cmds";
                uchar name[LSTR_BUF];
                name[0] = u8(path.size());
                memcpy(name + 1, path.data(), path.size() + 1);
                loaded = loadcmds(name) != 0;
            }
        }
        graphics_reset();
        ps_reset();
        reset_errors();
        // mkdtemp writes the final name over the X characters, so this has to be a local array and
        // not a string literal.
        char t[] = "/tmp/vxpsXXXXXX";
        ASSERT_TRUE(mkdtemp(t));
        tmp = t;
        setenv("TMPDIR", tmp.c_str(), 1);
        buf.assign(PS_BUFSIZE, 0);
        drvr_prbuf = buf.data();
        printer.name = const_cast<char *>("lp");
        printer.flags = PRT_COLOUR;
        printer.fonts = const_cast<char **>(resident);
        printer_table = &printer;
        tot_printers = 1;
        printer_ind = 0;
        override_color = 0;
        // Letter at 300 dpi with quarter-inch margins.
        const s32 info[8] = {0, 0, 3299, 2549, 75, 75, 3224, 2474};
        // Both edges are inclusive, so the printable area is 2474 - 75 + 1 = 2400 dots wide and
        // 3224 - 75 + 1 = 3150 high. The first test expects exactly this port size.
        memcpy(ps_prinfo, info, sizeof info);
        // Points per printer dot, 0.24. Sizes in points are divided by it, which is why 10-point
        // text appears below as 10 / 0.24 = 41.667.
        printscalefactor = 72.0 / 300;
        w.port.dpix = w.port.dpiy = 300;
        // Comes after the printer, the page rectangle and the scale, which describe the page the
        // port is made for. The length is set to 0 last, so that a test's first take() holds only
        // what the test itself wrote.
        PSInitPort(&w);
        ps_page_reset();
        drvr_prlen = 0;
    }
    void TearDown() override {
        // The buffer and the printer record are members of the fixture and die with it, so the
        // globals must not keep pointing at them after the test.
        drvr_prbuf = nullptr;
        printer_table = nullptr;
        tot_printers = 0;
        printscalefactor = 1.0;
        DInstallDriver(&screen_driver);
        graphics_reset();
        ps_reset();
        strcpy(pr_cmd, "lpr");
        pr_printeropt[0] = pr_copiesopt[0] = print_name[0] = print_copies[0] = 0;
        ps_run_command = default_run;
        // A test that ends early at a failed ASSERT skips its own cleanup, so the abort counter is
        // switched off here as well.
        loop_test_abort_after(-1);
        run("rm -rf '" + tmp + "'");
        unsetenv("TMPDIR");
    }
    // Returns the output since the last call and empties the buffer, so each expectation covers
    // only the calls made in between. Calls whose result is dropped just clear away setup output.
    std::string take() {
        std::string s(drvr_prbuf, drvr_prlen);
        drvr_prlen = 0;
        return s;
    }
    static s32 (*default_run)(char *const argv[]);
    void grey() { printer.flags = 0; }
    // The width is in twips, 1440 to the inch, so at 300 dpi the dots are twips * 300 / 1440: 15
    // gives 3, the default 20 gives 4 and 24 gives 5.
    void pen(u8 pattern, s16 twips = 20, drcolor c = 0) { SSetPen(drsetpattern(c, pattern), whitergb, twips); }
    void brush(u8 pattern, drcolor c = 0) { SSetBrush(drsetpattern(c, pattern), whitergb); }
};
s32 (*PS::default_run)(char *const argv[]) = ps_run_command;

// ---- Port, buffer, files and command -----------------------------------------

TEST_F(PS, PortInstallsTheDriverAndTakesThePrintableArea) {
    EXPECT_EQ(curwin, &w);
    EXPECT_EQ(SSetPort, PSSetPort);
    EXPECT_EQ(SDrawRect, PSDrawRect);
    EXPECT_EQ(SSetBrush, PSSetBrush);
    EXPECT_EQ(w.port.width, 2400);
    EXPECT_EQ(w.port.height, 3150);
    EXPECT_EQ(w.port.cliprect.width, 2400);
    EXPECT_EQ(w.port.portrect.bottom, 3149);
    EXPECT_EQ(w.port.zoom, 100);
    EXPECT_EQ(w.port.zdpix, 300);
}

TEST_F(PS, TheFlushRuleAndItsReserve) {
    ASSERT_TRUE(create_printfile());
    std::string name(reinterpret_cast<char *>(printfile + 1));
    // The length is set by hand, since the rule looks only at the count. 6660 + 6 = 6666 still
    // fits and leaves the buffer alone, while 6660 + 7 = 6667 writes it out first. The file
    // therefore ends with 6660 + 3 = 6663 bytes once "abc" has followed.
    drvr_prlen = 6660;
    prCheckLen(6);
    EXPECT_EQ(drvr_prlen, 6660u);
    prCheckLen(7);
    EXPECT_EQ(drvr_prlen, 0u);
    prCheckLen(10000);  // an empty buffer is written as nothing
    EXPECT_EQ(drvr_prlen, 0u);
    ps_put("abc");
    prCheckLen(10000);
    EXPECT_EQ(drvr_prlen, 0u);
    FLFreeFCB(&printfcb);
    EXPECT_EQ(slurp(name).size(), 6663u);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(name.rfind(tmp + "/Vorlex", 0), 0u) << name;
    EXPECT_EQ(remove_printfile(), 0);
    EXPECT_NE(access(name.c_str(), F_OK), 0);
    // No buffer, no writes.
    drvr_prbuf = nullptr;
    drvr_prlen = 9999;
    prCheckLen(10000);
    EXPECT_EQ(drvr_prlen, 9999u);
    drvr_prlen = 0;
}

// The print file is named after the job, and the file printer keeps it
// in the home folder under that name, numbered when taken, never over an
// earlier file, and says where it went in a notice.
TEST_F(PS, TheFilePrinterNamesThePrintFileAfterTheSheet) {
    // The folder and the extension are dropped, and so is a leading dash, which a command could
    // read as an option. Other unusual characters each become one underscore, so "a;b$(c)" turns
    // into "a_b__c_". An empty name falls back to Vorlex.
    const struct {
        const char *job, *want;
    } names[] = {{"budget.wkv", "budget"},  {"Q3 plan.wkv", "Q3 plan"}, {"", "Vorlex"},
                 {"-rf.wkv", "rf"},         {"a;b$(c).wkv", "a_b__c_"}, {"/x/y/na\xe9ve.wkv", "na_ve"},
                 {"notes", "notes"},        {"..", "_"}};
    for (const auto &n : names) EXPECT_EQ(ps_job_file_name(n.job), n.want) << n.job;

    const std::string home = tmp + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const char *keephome = getenv("HOME");
    const std::string oldhome = keephome ? keephome : "";
    setenv("HOME", home.c_str(), 1);
    // Takes the name budget-1.ps in advance. The first job gets the plain name, and the second has
    // to step over 1 and use 2, leaving this file's content as it was.
    std::ofstream(home + "/budget-1.ps") << "mine";
    strcpy(pr_cmd, (std::string(getenv("VORLEX")) + "/vxprint").c_str());
    strcpy(pr_printeropt, "-P");
    strcpy(pr_copiesopt, "-#");
    strcpy(print_name, "-Pfile");
    strcpy(print_copies, "-#1");
    ps_job_name = "budget.wkv";
    dgclearlog();
    const char *want[] = {"budget.ps", "budget-2.ps", "budget-3.ps"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(create_printfile());
        const std::string name(reinterpret_cast<char *>(printfile + 1));
        EXPECT_EQ(name.substr(name.rfind('/')), "/budget");
        // ps_put takes a format, so the doubled percent sign comes out as a single one in the
        // file.
        ps_put("%%!PS job %d\n", i);
        // More than the buffer can ever hold, so whatever is waiting is written to the file now.
        // Without this the file would still be empty when it is sent.
        prCheckLen(10000);
        FLClose(&printfcb);
        FLFreeFCB(&printfcb);
        EXPECT_EQ(send_to_printer(), 1);
        remove_printfile();
        EXPECT_EQ(slurp(home + "/" + want[i]), "%!PS job " + std::to_string(i) + "\n");
        ASSERT_EQ(dglogcount(), u16(i + 1));
        const dganswerlog *e = dglogentry(u16(i));
        EXPECT_TRUE(e->notice);
        const std::string text(reinterpret_cast<const char *>(e->text + 1), e->text[0]);
        EXPECT_NE(text.find(home + "/" + want[i]), std::string::npos) << text;
    }
    EXPECT_EQ(slurp(home + "/budget-1.ps"), "mine");
    // Nothing is left in the folder of print files but the home folder.
    EXPECT_EQ(run("ls -A '" + tmp + "'"), "home\n");
    ps_job_name.clear();
    setenv("HOME", oldhome.c_str(), 1);
    dgclearlog();
}

TEST_F(PS, PrintFilesGoToTmpWhenTheDirectoryNameIsTooLong) {
    setenv("TMPDIR", ("/" + std::string(250, 'x')).c_str(), 1);
    ASSERT_TRUE(create_printfile());
    std::string name(reinterpret_cast<char *>(printfile + 1));
    EXPECT_EQ(name.rfind("/tmp/Vorlex", 0), 0u) << name;
    FLFreeFCB(&printfcb);
    remove_printfile();
    // A folder name that fits but does not exist is not replaced by /tmp: no file is made and the
    // result is 0.
    setenv("TMPDIR", (tmp + "/missing").c_str(), 1);
    EXPECT_EQ(create_printfile(), 0);
}

TEST_F(PS, TheCommandsWords) {
    strcpy(reinterpret_cast<char *>(printfile + 1), "/tmp/Vorlexabc");
    // Each row gives the four printer texts and the words expected from them. An empty option text
    // drops its word even when the name or the count is filled in. The twenty-word command is cut
    // to 14 words, losing its printer and copies too, so that the file name still comes last. An
    // option ending in a blank, "-d ", becomes a word of its own, and an empty command yields no
    // words.
    struct row {
        const char *cmd, *popt, *copt, *name, *copies;
        std::vector<std::string> want;
    } rows[] = {
        {"lpr -h", "-P", "-#", "-Pps2", "-#2", {"lpr", "-h", "-Pps2", "-#2", "/tmp/Vorlexabc"}},
        {"lpr\t-h", "", "-#", "-Pps2", "-#2", {"lpr", "-h", "-#2", "/tmp/Vorlexabc"}},
        {"lpr -h", "-P", "", "-Pps2", "-#2", {"lpr", "-h", "-Pps2", "/tmp/Vorlexabc"}},
        {"a b c d e f g h i j k l m n o p q r s t", "-P", "-#", "-Pps2", "-#2",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "/tmp/Vorlexabc"}},
        // A printer's name is one word, blanks and all.
        {"lpr", "-P", "", "-Poffice queue", "", {"lpr", "-Poffice queue", "/tmp/Vorlexabc"}},
        {"lp", "-d ", "", "-d office\tqueue", "", {"lp", "-d", "office\tqueue", "/tmp/Vorlexabc"}},
        {"", "-P", "-#", "-Pps2", "-#2", {}},
    };
    for (const row &r : rows) {
        strcpy(pr_cmd, r.cmd);
        strcpy(pr_printeropt, r.popt);
        strcpy(pr_copiesopt, r.copt);
        strcpy(print_name, r.name);
        strcpy(print_copies, r.copies);
        char words[16][1024];
        s32 n = ps_command_words(words);
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, r.want) << r.cmd;
    }
    EXPECT_STREQ(pr_cmd, "");  // the texts themselves stay as they were
}

TEST_F(PS, PeriodWithACommaCountry) {
    // PostScript accepts only a period in numbers, so %z must write one even when the user's
    // decimal separator is a comma. The setting is put back before the check so that it cannot
    // leak into other tests.
    u8 keep = decimal_separator;
    decimal_separator = ',';
    ps_put("%.3z", 0.5);
    decimal_separator = keep;
    EXPECT_EQ(take(), "0.500");
}

// The fake print command: records its arguments and the file's mode, copies the file.
std::string fake_command(const std::string &dir, int status = 0) {
    std::string path = dir + "/fakelpr";
    std::ofstream f(path);
    // The script counts the files already named copy and uses that number for the next, so
    // successive jobs leave copy0, copy1 and so on. The empty loop leaves the last argument in
    // $last, which relies on the print file being the final word. The copy is made before the
    // exit, so a failing status leaves one as well.
    f << "#!/bin/sh\n"
         "n=$(ls '"
      << dir << "' | grep -c '^copy')\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << dir << "/args'\n"
      << "for last in \"$@\"; do :; done\n"
      << "stat -c %a \"$last\" >> '" << dir << "/modes'\n"
      << "cp \"$last\" '" << dir << "/copy'$n\n"
      << "exit " << status << "\n";
    // Closed so that the whole script is on disk before it is made executable and run.
    f.close();
    chmod(path.c_str(), 0755);
    return path;
}

TEST_F(PS, TheCommandRunsWithItsWordsAndTheFileIsPrivate) {
    std::string cmd = fake_command(tmp);
    strcpy(pr_cmd, (cmd + " -h").c_str());
    strcpy(pr_printeropt, "-P");
    strcpy(pr_copiesopt, "-#");
    strcpy(print_name, "-Pps2");
    strcpy(print_copies, "-#2");
    ASSERT_TRUE(create_printfile());
    std::string name(reinterpret_cast<char *>(printfile + 1));
    FLFreeFCB(&printfcb);
    EXPECT_EQ(send_to_printer(), 1);
    // The order is fixed: the command's own arguments, then the printer, the copies and the file
    // name.
    EXPECT_EQ(slurp(tmp + "/args"), "-h\n-Pps2\n-#2\n" + name + "\n");
    EXPECT_EQ(slurp(tmp + "/modes"), "600\n");
    EXPECT_EQ(cerror, 0);
    remove_printfile();
}

TEST_F(PS, FailuresOfTheCommandAreRecorded) {
    ASSERT_TRUE(create_printfile());
    FLFreeFCB(&printfcb);
    strcpy(pr_cmd, fake_command(tmp, 3).c_str());
    EXPECT_EQ(send_to_printer(), 0);
    EXPECT_EQ(cerror, PS_TEXT_STATUS);
    EXPECT_STREQ(reinterpret_cast<char *>(scerrstr + 1), "The print command ended with status 3");
    reset_errors();
    // A program that cannot be started and a command made only of blanks end with the same error,
    // unlike a program that ran and returned a bad status.
    strcpy(pr_cmd, "/nonexistent/vorlex-lpr");
    EXPECT_EQ(send_to_printer(), 0);
    EXPECT_EQ(cerror, 90);
    reset_errors();
    strcpy(pr_cmd, " ");
    EXPECT_EQ(send_to_printer(), 0);
    EXPECT_EQ(cerror, 90);
    remove_printfile();
}

// A print command that starts a 30-second sleep in its own child and
// writes that child's process id.
std::string sleeping_command(const std::string &dir) {
    std::string path = dir + "/slowlpr";
    std::ofstream f(path);
    // $! is the process id of the sleep, and wait keeps the shell alive for as long as the sleep
    // runs. Ending the shell alone would leave the sleep behind, and that is what the test looks
    // for through this id.
    f << "#!/bin/sh\nsleep 30 &\necho $! > '" << dir << "/sleeper'\nwait\n";
    f.close();
    chmod(path.c_str(), 0755);
    return path;
}

// Gone, or a zombie waiting for its parent to notice.
bool ended(pid_t pid) {
    // Looks up to 60 times, 50 ms apart, so about 3 seconds pass before the process is taken to be
    // still running.
    for (int i = 0; i < 60; i++) {
        std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
        std::string all;
        if (!std::getline(st, all)) return true;
        // The stat line reads like "123 (sleep) Z 1", with the state two characters after the
        // closing bracket. The search runs from the end because the program name may itself
        // contain a bracket.
        size_t close = all.rfind(')');
        if (close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z') return true;
        usleep(50000);
    }
    return false;
}

TEST_F(PS, ALongCommandEndsAtTheAbortKeyOrTheTimeLimit) {
    // Each case leaves only one way to stop. The abort case has a limit of 60 seconds, far beyond
    // the test, and the limit case never aborts. The second text says 0 seconds because 400 ms is
    // shown in whole seconds.
    struct {
        int abort_after;  // WNAbort answers 1 after this many looks; -1 never
        s32 limit_ms;
        u16 stopped;
        s16 code;
        const char *text;
    } cases[] = {
        {5, 60000, 1, PS_TEXT_ABORTED, "Printing was stopped: the print command was ended"},
        {-1, 400, 2, PS_TEXT_TIMEOUT, "The print command did not end within 0 seconds: it was stopped"},
    };
    const s32 keep = ps_time_limit_ms;
    for (auto &c : cases) {
        SCOPED_TRACE(c.code);
        reset_errors();
        // Removes the id left by the previous case, so that the check below cannot pass on a
        // process that ended earlier.
        unlink((tmp + "/sleeper").c_str());
        strcpy(pr_cmd, sleeping_command(tmp).c_str());
        ASSERT_TRUE(create_printfile());
        FLFreeFCB(&printfcb);
        ps_time_limit_ms = c.limit_ms;
        reset_event_state();
        loop_test_abort_after(c.abort_after);
        timespec t0{}, t1{};
        clock_gettime(CLOCK_MONOTONIC, &t0);
        EXPECT_EQ(send_to_printer(), 0);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        // Both globals go back before the checks, because a failed ASSERT leaves the test at once.
        ps_time_limit_ms = keep;
        loop_test_abort_after(-1);
        // Far below the 30 seconds of the sleep, so the command was really cut short and not
        // waited for.
        EXPECT_LT(t1.tv_sec - t0.tv_sec, 5);
        EXPECT_EQ(ps_command_stopped, c.stopped);
        EXPECT_EQ(cerror, c.code);
        EXPECT_STREQ(reinterpret_cast<char *>(scerrstr + 1), c.text);
        // The windows were kept painted while it ran.
        EXPECT_GT(loop_test_updates(), 0);
        // The command's own child went with it.
        pid_t sleeper = 0;
        std::ifstream(tmp + "/sleeper") >> sleeper;
        ASSERT_GT(sleeper, 0);
        EXPECT_TRUE(ended(sleeper));
        remove_printfile();
    }
}

// ---- Lines and shapes -------------------------------------------------------

TEST_F(PS, LinesAndMoves) {
    pen(1);
    PSMoveTo(mkcoor(10, 10));
    EXPECT_EQ(take(), "10 10 MT\n");
    // A line to the current point has no length and writes nothing, not even the pen width. The
    // width only goes out with the first line that is drawn.
    PSLineTo(mkcoor(10, 10));
    EXPECT_EQ(take(), "");
    PSLineTo(mkcoor(20, 30));
    EXPECT_EQ(take(), "4.00 LW\n10 10 20 30 DL\nFL\n");  // pen of 20 twips at 300 dpi: 4 dots
    // With pattern 0 nothing is drawn and the pen does not move either: it stays at 20, 30 and not
    // at the 50, 50 asked for.
    pen(0);
    PSLineTo(mkcoor(50, 50));
    EXPECT_EQ(take(), "");
    EXPECT_EQ(w.port.penh, 20);
    EXPECT_EQ(w.port.penv, 30);
}

TEST_F(PS, LineWidthFollowsThePen) {
    pen(1, 24);  // 5 dots
    PSMoveTo(mkcoor(0, 0));
    take();
    PSLineTo(mkcoor(5, 0));
    EXPECT_EQ(take(), "5.00 LW\n0 0 5 0 DL\nFL\n");
    pen(1, 1);
    // 1 * 300 / 1440 is about 0.2 dots, and the width is kept at 1 so that the thinnest pen still
    // draws.
    EXPECT_EQ(w.port.penpixels, 1u);  // 1 twip at 300 dpi still 1 dot
}

TEST_F(PS, RectanglesFillAndFrame) {
    brush(1);
    pen(1, 15);  // 3 dots
    w.port.originh = 100;
    w.port.originv = 200;
    // A rctg holds top, left, bottom, right, while the output gives x before y. With the origin
    // added, left 10 becomes 110 and top 10 becomes 210.
    rctg r = {10, 10, 20, 20};
    PSDrawRect(&r, 3, 3);
    // The frame covers 110-112 and 118-120 (the stroke 3 dots about 111.5 and 119.5).
    EXPECT_EQ(take(), "110 210 120 220 DR\nFL\n3.00 LW\n111.5 211.5 119.5 219.5 DR\nSP\nFL\n");
}

TEST_F(PS, RoundedCornerIsClamped) {
    brush(1);
    // Two dots wide: a corner of 4 dots is wider than the rectangle, so 1.
    rctg r = {0, 0, 40, 2};
    PSDrawRoundRect(&r, 3, 0);
    // The clamp applies to this shape only: roundx keeps its 4 dots, while the arcs are written
    // with radius 2 / 2 = 1.
    EXPECT_EQ(roundx, 4);
    std::string s = take();
    EXPECT_NE(s.find("NP\n1.000 0.000 MT\n2.000 0.000 2.000 40.000 1.000 AT\n"), std::string::npos) << s;
    // PostScript's arcto leaves four numbers on the stack for each corner. The four corners leave
    // 16, which must be popped or they would pile up with every rounded rectangle.
    EXPECT_NE(s.find("16 {pop} repeat\nCP\nFL\n"), std::string::npos) << s;
}

TEST_F(PS, SegmentArcs) {
    pen(1);
    DOpenPolygon();
    PSSegmentArc(rctg{0, 0, 100, 100}, -900, 4, 0);
    DClosePolygon();
    // Start -90 degrees is 270: the bottom point, and an extent of 4 tenths adds none.
    ASSERT_EQ(polycount, 1u);
    EXPECT_EQ(polypoints[0].x, 50);
    EXPECT_EQ(polypoints[0].y, 99);
    DKillPolygon();
    // Offsets from the centre of a 100-dot box, with y growing downwards, so 90 degrees is -50. At
    // the bottom it is 49 and not 50: 50 + 49 = 99 is the box's last row, as in the polygon point
    // above.
    EXPECT_EQ(xloc(0, 100), 50);
    EXPECT_EQ(yloc(90, 100), -50);
    EXPECT_EQ(yloc(270, 100), 49);
}

TEST_F(PS, ArcsBySign) {
    pen(1, 15);
    // Angles are in tenths of a degree, so 900 is 90 degrees. With y pointing down they are
    // written as 360 minus the angle, giving 360 to 270. The ring's second edge runs back from 270
    // to 360, so that the two edges form one outline. A negative extent gives 360 + 90 = 450 and
    // swaps the two operators.
    PSDrawArc(rctg{0, 0, 99, 99}, 0, 900);
    std::string pos = take();
    EXPECT_NE(pos.find("0 0 1 360.000000 270.000000 AN\n"), std::string::npos) << pos;
    EXPECT_NE(pos.find("0 0 1 270.000000 360.000000 AC\n"), std::string::npos) << pos;
    // The box runs from 0 to 99 inclusive, which makes 100 dots and so a centre and a radius of
    // 50.
    EXPECT_NE(pos.find("GS\nNP\n50.000000 50.000000 TR\n50.000000 50.000000 SL\n"), std::string::npos) << pos;
    PSDrawArc(rctg{0, 0, 99, 99}, 0, -900);
    std::string neg = take();
    EXPECT_NE(neg.find("0 0 1 360.000000 450.000000 AC\n"), std::string::npos) << neg;
    EXPECT_NE(neg.find("0 0 1 450.000000 360.000000 AN\n"), std::string::npos) << neg;
    // A pen as wide as the radius: the pie of the angles.
    pen(1, 300);
    PSDrawArc(rctg{0, 0, 9, 9}, 0, 900);
    std::string pie = take();
    EXPECT_NE(pie.find("0 0 MT\n0 0 1 360.000000 270.000000 AN\nCP\n"), std::string::npos) << pie;
    // A one-dot arc is widened to two, so its radius is 1: a pie too.
    pen(1, 15);
    EXPECT_EQ(PSDrawArc(rctg{0, 0, 0, 0}, 0, 900), 1);
    EXPECT_NE(take().find("1.000000 1.000000 TR\n1.000000 1.000000 SL\n0 0 MT\n"), std::string::npos);
}

TEST_F(PS, OvalsAndWidePens) {
    brush(1);
    pen(1, 15);
    // 20 dots high and 40 wide, so the centre is 20, 10 and the radii are 20 and 10. The scaling
    // by 0.05 and 0.1 undoes them (1 / 20 and 1 / 10) before the fill.
    rctg r = {0, 0, 19, 39};
    PSDrawOval(&r, 3, 3);
    std::string s = take();
    EXPECT_EQ(s.rfind("GS\nNP\n20 10 TR\n20.000000 10.000000 SL\n0 0 1 0 360 AC\n0.050000 0.100000 SL\nFL\nGR\n", 0),
              0u)
        << s;
    // The frame is not stroked. A second, smaller oval of radii 17.25 and 7.25 is added inside the
    // first, and the even-odd fill paints only the ring between them.
    EXPECT_NE(s.find("17.250000 7.250000 SL\n0 0 1 0 360 AC\n"), std::string::npos) << s;
    EXPECT_NE(s.find("EF\nGR\n"), std::string::npos) << s;
    pen(1, 300);  // 60 dots: the oval filled
    PSDrawOval(&r, 0, 3);
    s = take();
    EXPECT_EQ(count(s, "AC"), 1) << s;
    EXPECT_NE(s.find("SL\nFL\nGR\n"), std::string::npos) << s;
    // Only one dot high: the call gives 0 and nothing is written.
    rctg thin = {0, 0, 0, 39};
    EXPECT_EQ(PSDrawOval(&thin, 3, 3), 0);
    EXPECT_EQ(take(), "");
}

TEST_F(PS, PolygonsInPiecesOfFifty) {
    pen(1);
    DOpenPolygon();
    // Point i lies at i, i % 2. A path is stroked after 50 lines and the next one starts at the
    // point where the last ended, so the outline has no gaps. For 120 points the pieces end at
    // points 50, 100 and 119, which makes three strokes.
    for (int i = 0; i < 120; i++) SLineTo(mkcoor(s16(i), s16(i % 2)));
    DClosePolygon();
    PSDrawPolygon(0, 3);
    std::string s = take();
    EXPECT_EQ(count(s, "SP\n"), 3) << s;
    EXPECT_NE(s.find("50 0 LT\nSP\nFL\nNP\n50 0 MT\n51 1 LT\n"), std::string::npos);
    EXPECT_NE(s.find("100 0 LT\nSP\nFL\nNP\n100 0 MT\n"), std::string::npos);
    DKillPolygon();
    EXPECT_EQ(PSDrawPolygon(3, 3), 0);
    EXPECT_EQ(take(), "");
}

TEST_F(PS, PiesFillEvenOddAndFrameClosed) {
    brush(1);
    pen(1);
    rctg r = {0, 0, 100, 100};
    PSDrawPie(&r, 0, 900, 3, 3, 0);
    std::string s = take();
    EXPECT_EQ(s.find("NP\n50 50 MT\n100 50 LT\n"), 0u) << s.substr(0, 80);
    EXPECT_NE(s.find("EF\n"), std::string::npos);
    // The frame ends at the centre again.
    EXPECT_NE(s.find("50 0 LT\n50 50 LT\nSP\nFL\n"), std::string::npos) << s;
    // The pie builds its outline as a polygon, and must not leave polygon recording on for the
    // calls that follow.
    EXPECT_EQ(polyon, 0);
}

// ---- Colours ------------------------------------------------------------------

TEST_F(PS, TheColourDecision) {
    drcolor black = blackrgb, white = whitergb, red = mkdrcolor(255, 0, 0, 1);
    // Each row is a printer kind, a colour, a background and the text expected. Black writes
    // nothing because a page starts in it. Black and white patterns become one grey, written as
    // three parts for a colour printer and as one for a grey one. A coloured pattern writes
    // nothing on a colour printer, as the fill will paint it, and sets a screen on a grey one.
    struct row {
        bool colour;
        drcolor c, b;
        const char *want;
    } rows[] = {
        {true, drsetpattern(black, 1), white, ""},
        {true, red, white, "1.000 0.000 0.000 SC\n"},
        {true, drsetpattern(black, 23), white, "0.749 0.749 0.749 SC\n"},
        {true, drsetpattern(black, 4), white, "0.498 0.498 0.498 SC\n"},
        {false, drsetpattern(black, 4), white, "0.502 SG\n"},
        {true, drsetpattern(white, 3), black, "0.251 0.251 0.251 SC\n"},
        {true, drsetpattern(red, 4), white, ""},
        {false, drsetpattern(red, 4), white, "4 8 1 9.375 SS\n"},
        {false, drsetpattern(red, 43), white, "4 8 1 9.375 SS\n"},
        {true, drsetpattern(red, 20), drsetpattern(mkdrcolor(0, 0, 255, 0), 0), "0.000 0.000 1.000 SC\n"},
    };
    for (const row &r : rows) {
        // The driver remembers the last colour written. Without this a row could come out empty
        // merely because it matched the row before.
        ps_page_reset();
        printer.flags = r.colour ? PRT_COLOUR : 0;
        PSSetColor(r.c, r.b);
        EXPECT_EQ(take(), r.want) << std::hex << r.c;
    }
}

TEST_F(PS, ColoursAreWrittenOnlyOnChange) {
    drcolor grey23 = drsetpattern(blackrgb, 23);
    PSSetColor(grey23, whitergb);
    PSSetColor(grey23, whitergb);
    EXPECT_EQ(take(), "0.749 0.749 0.749 SC\n");
    // A pattern in colour: the fill paints it, then a solid colour is written again.
    drcolor red4 = mkdrcolor(255, 0, 0, 4);
    PSSetColor(red4, whitergb);
    PSFillPattern(red4, whitergb, "CL", "FL");
    EXPECT_EQ(take(), "1.000 0.000 0.000 1.000 1.000 1.000 4 (CL) CF\n");
    PSSetColor(grey23, whitergb);
    EXPECT_EQ(take(), "0.749 0.749 0.749 SC\n");
    // Grey printer: the screen once, DS before the next solid one.
    grey();
    ps_page_reset();
    PSSetColor(red4, whitergb);
    PSSetColor(red4, whitergb);
    PSFillPattern(red4, whitergb, "CL", "FL");
    PSSetColor(mkdrcolor(255, 0, 0, 1), whitergb);
    EXPECT_EQ(take(), "4 8 1 9.375 SS\nFL\nDS\n0.300 SG\n");
    // Black-on-white 4, then red 4: no second screen.
    ps_page_reset();
    PSSetColor(drsetpattern(blackrgb, 4), whitergb);
    PSSetColor(red4, whitergb);
    EXPECT_EQ(take(), "0.502 SG\n");
    // Colour off on a colour printer takes the grey path.
    printer.flags = PRT_COLOUR;
    // Only the user's setting changes here; the printer still says it has colour. Either one alone
    // is enough to give grey output.
    override_color = 1;
    ps_page_reset();
    PSSetColor(red4, whitergb);
    EXPECT_EQ(take(), "4 8 1 9.375 SS\n");
}

TEST_F(PS, AThousandFillsWriteOneColour) {
    brush(1, mkdrcolor(0, 128, 0, 1));
    for (int i = 0; i < 1000; i++) {
        rctg r = {s16(i), 0, s16(i + 1), 10};
        PSDrawRect(&r, 3, 0);
        // No print file is open in this test, so the buffer is emptied by hand at 5000, well
        // before the driver's own limit would try to write it out.
        if (drvr_prlen > 5000) take();
    }
    drvr_prlen = 0;
    // Forgets the colour from the first loop, so the count covers exactly one fresh page: one
    // colour command for a thousand fills.
    ps_page_reset();
    int n = 0;
    for (int i = 0; i < 1000; i++) {
        rctg r = {0, 0, 1, 1};
        PSDrawRect(&r, 3, 0);
        if (drvr_prlen > 5000) n += count(take(), " SC\n");
    }
    EXPECT_EQ(n + count(take(), " SC\n"), 1);
}

// The prolog's patterns (leftmost pixel in the highest bit) against the
// screen's (leftmost in bit 0): the same cells up to phase.
TEST_F(PS, EveryPatternPrintsAsTheScreensCell) {
    std::string prolog;
    {
        ASSERT_TRUE(create_printfile());
        std::string name(reinterpret_cast<char *>(printfile + 1));
        // The prolog comes with a job; one empty page is enough.
        FLFreeFCB(&printfcb);
        remove_printfile();
    }
    u8 data[1034] = {};
    data[0] = 1, data[2] = 1, data[4] = 44, data[5] = 1;  // Letter, portrait, 300 dpi
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    strcpy(pr_cmd, fake_command(tmp).c_str());
    lastPage = 1;
    // A page function that returns 0 at once makes a job of a single empty page, which is enough
    // to get the prolog through the fake command into copy0.
    PSPrint(&w, [](wind *, u32 *) -> u16 { return 0; }, 0, &page, 1);
    lastPage = 32767;
    prolog = slurp(tmp + "/copy0");
    size_t a = prolog.find("/pats [");
    ASSERT_NE(a, std::string::npos);
    std::vector<std::array<u8, 8>> pats;
    for (size_t p = prolog.find('<', a); p != std::string::npos && pats.size() < 40; p = prolog.find('<', p + 1)) {
        std::array<u8, 8> row{};
        // Eight hex pairs with seven blanks between them take 23 characters, the part between the
        // angle brackets.
        std::istringstream in(prolog.substr(p + 1, 23));
        for (int k = 0; k < 8; k++) {
            unsigned v;
            in >> std::hex >> v;
            row[size_t(k)] = u8(v);
        }
        pats.push_back(row);
    }
    ASSERT_EQ(pats.size(), 40u);
    // The bit orders are opposite, so bit 7 - x here corresponds to bit x on the screen. Masking
    // with 7 repeats the cell, which lets the shifted comparison below run past its edge.
    auto pixel_ps = [&](int p, int x, int y) { return (pats[size_t(p)][size_t(y & 7)] >> (7 - (x & 7))) & 1; };
    auto pixel_x = [&](int p, int x, int y) { return (StdPat[p][y & 7] >> (x & 7)) & 1; };
    for (int p = 0; p < 39; p++) {
        bool match = false;
        // Tries all 64 shifts of the 8 by 8 cell, since a pattern that only starts at another
        // pixel looks the same once it is tiled.
        for (int dx = 0; dx < 8 && !match; dx++)
            for (int dy = 0; dy < 8 && !match; dy++) {
                bool all = true;
                for (int y = 0; y < 8 && all; y++)
                    for (int x = 0; x < 8 && all; x++) all = pixel_ps(p, x + dx, y + dy) == pixel_x(p, x, y);
                match = all;
            }
        EXPECT_TRUE(match) << "pattern " << p;
    }
}

// ---- Fonts ----------------------------------------------------------------------

TEST_F(PS, FontsAreReEncodedOncePerPage) {
    fontrec f = {blackrgb, 10, FONT_BOLD, famhelv};
    PSSetFont(&f);
    EXPECT_EQ(take(), "/Helvetica-Bold /Helvetica-Bold-Vorlex RE\n/Helvetica-Bold-Vorlex 41.667 SF\n");
    PSSetFont(&f);
    EXPECT_EQ(take(), "");
    // A page ends with a restore in the PostScript, which undoes the fonts defined on it. The
    // driver has to forget them too, or the next page would select a name that no longer exists.
    ps_page_reset();
    ps_free_page_fonts();
    PSSetFont(&f);
    EXPECT_EQ(take(), "/Helvetica-Bold /Helvetica-Bold-Vorlex RE\n/Helvetica-Bold-Vorlex 41.667 SF\n");
}

TEST_F(PS, StyleFaces) {
    // When the exact face is not in the printer's list, the nearest one is used: bold italic
    // Palatino has only the italic, and Courier stays plain. Names the printer does not have
    // become Helvetica.
    struct row {
        const char *in;
        u8 style;
        const char *want;
    } rows[] = {
        {"Times-Italic", FONT_BOLD, "Times-BoldItalic"},
        {"Helvetica", FONT_BOLD | FONT_ITALIC, "Helvetica-BoldOblique"},
        {"Helvetica-Bold", FONT_ITALIC, "Helvetica-BoldOblique"},
        {"Palatino-Roman", FONT_ITALIC, "Palatino-Italic"},
        {"Palatino-Roman", FONT_BOLD | FONT_ITALIC, "Palatino-Italic"},
        {"Times-Roman", FONT_BOLD | FONT_ITALIC, "Times-BoldItalic"},
        {"Courier", FONT_BOLD | FONT_ITALIC, "Courier"},
        {"Unknown", 0, "Helvetica"},
        {"Bad Name", 0, "Helvetica"},
    };
    for (const row &r : rows) {
        // PSApplyStyles writes the result over its input and the new name can be longer, so it
        // needs a roomy buffer and not the literal.
        char n[1024];
        strcpy(n, r.in);
        PSApplyStyles(n, r.style);
        EXPECT_STREQ(n, r.want) << r.in << " " << int(r.style);
    }
    // With both a bold and an italic face but none that is both, the bold one wins.
    const char *boldonly[] = {"Palatino-Roman", "Palatino-Bold", "Palatino-Italic", nullptr};
    printer.fonts = const_cast<char **>(boldonly);
    char n[1024] = "Palatino-Roman";
    PSApplyStyles(n, FONT_BOLD | FONT_ITALIC);
    EXPECT_STREQ(n, "Palatino-Bold");
    // The position counts from 0: "Times-" is six characters long. A match at the start gives 0,
    // and so does an empty part, so 0 alone does not tell the two apart.
    EXPECT_EQ(PSInstr("Times-Italic", "Italic"), 6);
    EXPECT_EQ(PSInstr("Italic", "Italic"), 0);
    EXPECT_EQ(PSInstr("Times", ""), 0);
    EXPECT_EQ(PSExistingFont(""), 0);
}

TEST_F(PS, OutlineShadowAndZoom) {
    fontrec f = {blackrgb, 10, FONT_OUTLINE, famhelv};
    PSSetFont(&f);
    // The outline face is a changed copy of the font. Its UniqueID is raised by 1 because
    // PostScript caches glyphs by that number and could otherwise show the plain shapes. Only then
    // is the new face re-encoded like any other.
    EXPECT_EQ(take(),
              "/Helvetica /Helvetica-Outline 1000 72 div /Helvetica findfont dup /UniqueID known {/UniqueID get 1 "
              "add} {pop 1} ifelse MOF\n/Helvetica-Outline /Helvetica-Outline-Vorlex RE\n"
              "/Helvetica-Outline-Vorlex 41.667 SF\n");
    EXPECT_EQ(UnderlineType, 4u);
    fontrec s = {blackrgb, 10, FONT_SHADOW | FONT_UNDERLINE, famhelv};
    PSSetFont(&s);
    EXPECT_EQ(IsShadowed, 1);
    EXPECT_EQ(IsUnderlined, 1);
    EXPECT_EQ(UnderlineType, 2u);
    // A shadowed font is set at 95 percent of its size, here about 39.583.
    EXPECT_NEAR(PSfontsize, 41.667 * 0.95, 0.01);
    // The zoom scales the size and the scale factor divides it: 10 * 1.5 / 1.0 = 15.
    w.port.zoom = 150;
    printscalefactor = 1.0;
    fontrec z = {blackrgb, 10, 0, famhelv};
    take();
    PSSetFont(&z);
    EXPECT_EQ(take(), "/Helvetica-Vorlex 15.000 SF\n");  // re-encoded already on this page
}

// A font set again as it stands keeps its size and its printer widths, for
// 2-D text and for 3-D text (sized by the screen's dots).
TEST_F(PS, AFontSetAgainMeasuresAsBefore) {
    fontrec f = {blackrgb, 10, 0, famhelv};
    const uchar north[] = "\005north";
    // 1 stands for 2-D text and 0 for 3-D. In both modes the second PSSetFont finds the font
    // already set and must still leave the size and widths of the first call.
    for (u16 mode : {1, 0}) {
        SCOPED_TRACE(mode ? "2-D text" : "3-D text");
        AdjustMetrics = mode;
        PSSetFont(&f);
        const double size = PSfontsize;
        const s32 wide = ps_metric_width(north);
        ASSERT_GT(wide, 0);
        PSSetFont(&f);
        EXPECT_EQ(PSfontsize, size);
        EXPECT_EQ(ps_metric_width(north), wide);
    }
    AdjustMetrics = 1;
}

// ---- Clip and pictures --------------------------------------------------------

TEST_F(PS, NineSavesStayBalanced) {
    // Only eight saves reach the output. The ninth is counted but not written, and its restore
    // must be left out as well, or a GR would have no GS to match.
    for (int i = 0; i < 9; i++) PSSaveClip();
    for (int i = 0; i < 9; i++) PSRestoreClip();
    std::string s = take();
    EXPECT_EQ(count(s, "GS\n"), 8);
    EXPECT_EQ(count(s, "GR\n"), 8);
    EXPECT_EQ(clipcnt, 0);
    // A further restore without a save writes nothing.
    PSRestoreClip();
    EXPECT_EQ(take(), "");
}

TEST_F(PS, TheFontAfterARestore) {
    fontrec f = {blackrgb, 10, 0, famhelv};
    PSSaveClip();
    PSSetFont(&f);
    take();
    // The font was chosen inside the save, so GR loses it and it has to be selected again. Its
    // re-encoding is not repeated, since a definition outlives the graphics state. With no font
    // set in between, GR stands alone.
    PSRestoreClip();
    EXPECT_EQ(take(), "GR\n/Helvetica-Vorlex 41.667 SF\n");
    PSSaveClip();
    PSRestoreClip();
    EXPECT_EQ(take(), "GS\nGR\n");
}

TEST_F(PS, ClipRectangles) {
    // The edges are inclusive but written as exclusive ones: right 40 becomes 41 and bottom 30
    // becomes 31.
    PSIntClipRectangle(rctg{10, 20, 30, 40});
    EXPECT_EQ(take(), "20 10 41 31 CR\n");
    // Shares nothing with the clip before it. The empty result is written as a single dot in the
    // corner.
    PSIntClipRectangle(rctg{100, 100, 200, 200});
    EXPECT_EQ(take(), "0 0 1 1 CR\n");
    PSExcClipRectangle(rctg{0, 0, 5, 5});
    PSExcClipRoundRectangle(rctg{0, 0, 5, 5});
    EXPECT_EQ(take(), "");
}

TEST_F(PS, PicturesInColourAndGrey) {
    // Four bytes to a colour, with the fourth unused: entry 0 is red and entry 1 blue. The pixels
    // are indexes into this table, so the rows 0 1 and 1 0 become red blue, blue red.
    u8 table[8] = {255, 0, 0, 0, 0, 0, 255, 0};
    u8 pixels[4] = {0, 1, 1, 0};
    pictdata pd = {2, 2, 2, table, pixels, nullptr};
    picture pic = {sizeof pd, &pd, PICT_PIXELS};
    EXPECT_EQ(PSDrawPicture(&pic, rctg{0, 0, 9, 9}), 1);
    std::string s = take();
    EXPECT_NE(s.find("/picstr0 2 string def\n2 2 8 [2 0 0 2 0 2] {currentfile picstr0 readhexstring pop}\n"
                     "false 3\ncolorimage\nff00000000ff0000ffff0000\nIS restore\n"),
              std::string::npos)
        << s;
    EXPECT_EQ(s.find("/IS save def\nDS\n0 9 TR\n10 10 SL\n"), 0u) << s;
    grey();
    EXPECT_EQ(PSDrawPicture(&pic, rctg{0, 0, 9, 9}), 1);
    s = take();
    // Red turns into hex 4c = 76 and blue into 1c = 28, about 0.30 and 0.11 of 255. The string's
    // name now ends in 1 because each picture takes a new number.
    EXPECT_NE(s.find("picstr1 readhexstring pop}\nimage\n4c1c1c4c\nIS restore\n"), std::string::npos) << s;
    // Broken pictures write nothing.
    u8 bad[4] = {0, 1, 2, 0};
    pictdata pb = {2, 2, 2, table, bad, nullptr};
    picture pbad = {sizeof pb, &pb, PICT_PIXELS};
    pictdata pe = {0, 2, 2, nullptr, pixels, nullptr};
    picture pempty = {sizeof pe, &pe, PICT_PIXELS};
    picture other = {0, nullptr, 3};
    EXPECT_EQ(PSDrawPicture(&pbad, rctg{0, 0, 9, 9}), 0);
    EXPECT_EQ(PSDrawPicture(&pempty, rctg{0, 0, 9, 9}), 0);
    EXPECT_EQ(PSDrawPicture(&other, rctg{0, 0, 9, 9}), 0);
    EXPECT_EQ(take(), "");
}

// ---- Text ---------------------------------------------------------------------

TEST_F(PS, StringSyntaxAndSymbolRuns) {
    fontrec f = {blackrgb, 10, 0, famhelv};
    PSSetFont(&f);
    take();
    PSRenderText("(a)");
    EXPECT_EQ(take(), "(\\050a\\051) SH\n");
    // An unescaped bracket would end the string and let "showpage" run as a command. Brackets,
    // percent signs and backslashes are therefore written as octal codes.
    PSRenderText(") showpage (");
    EXPECT_EQ(take(), "(\\051 showpage \\050) SH\n");
    PSRenderText("50%\\");
    EXPECT_EQ(take(), "(50\\045\\134) SH\n");
    // The literal is split because a hex escape would take the F as one more digit.
    PSRenderText("25\xA1" "F");
    EXPECT_EQ(take(),
              "(25) SH\n/Symbol /Symbol-Vorlex RE\n/Symbol-Vorlex 41.667 SF\n(\\260) SH\n"
              "/Helvetica-Vorlex 41.667 SF\n(F) SH\n");
    // Each special character makes its own run: a switch to Symbol, the glyph, and a switch back
    // to the text font. Two of them give two switches each way, and the blanks stay with the
    // Helvetica runs.
    PSRenderText("a \xB1 b \xB2 z");
    std::string s = take();
    EXPECT_EQ(count(s, "/Symbol-Vorlex 41.667 SF\n"), 2) << s;
    EXPECT_EQ(count(s, "/Helvetica-Vorlex 41.667 SF\n"), 2) << s;
    EXPECT_NE(s.find("(\\261) SH\n"), std::string::npos);
    EXPECT_NE(s.find("( z) SH\n"), std::string::npos);
    PSRenderText("\x8A\x01");
    EXPECT_EQ(take(), "(\\325\\250) SH\n");  // a with diaeresis; a control without a glyph
    // With no Symbol font there is no switch. The character becomes code 250, the same substitute
    // that the control character got above.
    printer.fonts = const_cast<char **>(nosymbol);
    PSRenderText("25\xA1" "F");
    EXPECT_EQ(take(), "(25\\250F) SH\n");
}

TEST_F(PS, TextInTheSymbolFontAndShowForms) {
    uchar sym[] = "\006Symbol";
    fontrec f = {blackrgb, 10, 0, sym};
    PSSetFont(&f);
    take();
    // In the Symbol font even plain letters are written as octal codes: a is 141 and b is 142.
    PSRenderText("ab");
    EXPECT_EQ(take(), "(\\141\\142) SH\n");
    fontrec u = {blackrgb, 10, FONT_UNDERLINE | FONT_SHADOW, famhelv};
    PSSetFont(&u);
    take();
    PSImageText("x");
    // 39.583 is the shadowed size, 0.95 * 41.667, and 2.083 is the 5 percent taken off it.
    EXPECT_EQ(take(), "(x) 3.750 2.083 4.167 39.583 1 2 SD\n");
    fontrec v = {blackrgb, 10, FONT_UNDERLINE, famhelv};
    PSSetFont(&v);
    take();
    PSImageText("x");
    EXPECT_EQ(take(), "(x) 3.750 4.167 41.667 1 0 ST\n");
}

TEST_F(PS, TextOperationsWriteAtThePoint) {
    // Text ignores the pattern in its colour: red with pattern 4 is written as solid red, once,
    // and the rotated text after it needs no colour command.
    fontrec f = {mkdrcolor(255, 0, 0, 4), 10, 0, famhelv};
    PSSetFont(&f);
    take();
    w.port.originh = 5;
    uchar t[] = "\002hi";
    PSJustifyText(mkcoor(10, 20), t, 0);
    EXPECT_EQ(take(), "1.000 0.000 0.000 SC\n15 20 MT\n(hi) SH\n");
    PSRotateText(mkcoor(10, 20), t, 0, 0, 0);
    EXPECT_EQ(take(), "GS\n15 20 MT\n270 RO\n(hi) SH\nGR\n");
    w.port.penh = 1;
    w.port.penv = 2;
    // Draws at the pen, 1 plus the origin of 5, and takes its length from the argument, so the z
    // is left out. A length of 0 writes not even the move.
    PSStringDraw(reinterpret_cast<const u8 *>("xyz"), 2);
    EXPECT_EQ(take(), "6 2 MT\n(xy) SH\n");
    PSStringDraw(reinterpret_cast<const u8 *>("xyz"), 0);
    EXPECT_EQ(take(), "");
}

// ---- The print job --------------------------------------------------------------

struct jobrec {
    std::vector<u32> pages;
    u32 stop_after = 0;  // the page that reports no further page (0 never)
};
// The page function gets no argument for data of its own, so it finds the job's record through
// this pointer. PSJob sets it before each test and clears it afterwards.
jobrec *cur_job = nullptr;

// Draws the same text and blue rectangle on every page and notes the page number. Returning 0 says
// that no page follows. The rectangle comes out as "100 300 500 400 DR", which RangesAndStops
// counts to see that each page was really drawn through the PostScript driver.
u16 page_func(wind *, u32 *pageno) {
    cur_job->pages.push_back(*pageno);
    uchar t[16];
    int n = snprintf(reinterpret_cast<char *>(t + 1), 15, "page %u", *pageno);
    t[0] = u8(n);
    fontrec f = {blackrgb, 12, 0, famhelv};
    SSetFont(&f);
    SJustifyText(mkcoor(100, 200), t, 0);
    SSetBrush(mkdrcolor(0, 0, 255, 1), whitergb);
    rctg r = {300, 100, 400, 500};
    SDrawRect(&r, 3, 0);
    return *pageno == cur_job->stop_after ? 0 : 1;
}

// Adds whole print jobs to the fixture: a page record, the job's own record and the fake command
// in place of lpr. A test runs PSPrint and then reads what the command received through copies(),
// while restored() checks that the screen's settings are back.
class PSJob : public PS {
protected:
    u8 data[1034] = {};
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    jobrec job;
    void SetUp() override {
        PS::SetUp();
        data[0] = 1;
        data[2] = 1;
        // The resolution is stored low byte first: 44 + 1 * 256 = 300.
        data[4] = 44, data[5] = 1;  // 300 dpi
        strcpy(pr_cmd, fake_command(tmp).c_str());
        cur_job = &job;
        firstPage = 1;
        lastPage = 32767;
        screen_xperinch = screen_yperinch = 100;
    }
    void TearDown() override {
        cur_job = nullptr;
        lastPage = 32767;
        PS::TearDown();
    }
    // Returns the printed files in job order and stops at the first missing number. A test that
    // prints more than once must delete the old copies first, so that numbering starts again at 0.
    std::vector<std::string> copies() {
        std::vector<std::string> out;
        for (int i = 0;; i++) {
            std::string p = tmp + "/copy" + std::to_string(i);
            if (access(p.c_str(), F_OK) != 0) break;
            out.push_back(slurp(p));
        }
        return out;
    }
    // grep prints 0 when nothing matches, so there is always a number to convert.
    int leftover() { return std::stoi(run("ls '" + tmp + "' | grep -c '^Vorlex'")); }
    // Holds after failed jobs too: the scale factors, the screen resolution that SetUp made 100,
    // and the screen's drawing functions are back, and no print file remains.
    void restored() {
        EXPECT_EQ(printscalefactor, 1.0);
        EXPECT_EQ(printer_factor, 1.0);
        EXPECT_EQ(screen_xperinch, 100);
        EXPECT_EQ(screen_yperinch, 100);
        EXPECT_EQ(SSetPort, DSetPort);
        EXPECT_EQ(SDrawRect, DDrawRect);
        EXPECT_EQ(leftover(), 0);
    }
};

TEST_F(PSJob, FortyPagesMakeThreeFiles) {
    job.stop_after = 40;
    PSPrint(&w, page_func, 0, &page, 1);
    auto c = copies();
    ASSERT_EQ(c.size(), 3u);
    // A file holds at most 15 pages, so 40 pages split into 15, 15 and 10. Each file is a complete
    // document: the second one opens with page 16 marked as its first, and its trailer counts only
    // its own pages.
    EXPECT_EQ(count(c[0], "\n%%Page: "), 15);
    EXPECT_EQ(count(c[2], "\n%%Page: "), 10);
    EXPECT_NE(c[1].find("\n%%Page: 16 1\n"), std::string::npos);
    EXPECT_NE(c[1].find("%%Trailer\n%%Pages: 15\n"), std::string::npos);
    EXPECT_NE(c[2].find("%%Trailer\n%%Pages: 10\n"), std::string::npos);
    for (const std::string &f : c) EXPECT_EQ(f.rfind("%!PS-Adobe-2.0 EPSF-1.2\n", 0), 0u);
    EXPECT_EQ(count(slurp(tmp + "/modes"), "600\n"), 3);
    restored();
}

TEST_F(PSJob, RangesAndStops) {
    // A first page of 0 counts as 1, and a last page before the first still prints that one page.
    // A job that stops at exactly 15 pages must not open a second, empty file.
    struct row {
        u32 first;
        s16 last;
        u32 stop;
        std::vector<u32> want;
        int files;
    } rows[] = {
        {0, 32767, 1, {1}, 1},
        {3, 5, 10, {3, 4, 5}, 1},
        {7, 5, 10, {7}, 1},
        {1, 32767, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
    };
    for (const row &r : rows) {
        run("rm -f '" + tmp + "'/copy*");
        job.pages.clear();
        job.stop_after = r.stop;
        lastPage = r.last;
        PSPrint(&w, page_func, 0, &page, r.first);
        EXPECT_EQ(job.pages, r.want) << r.first;
        auto c = copies();
        ASSERT_EQ(int(c.size()), r.files) << r.first;
        EXPECT_NE(c[0].find("%%Pages: " + std::to_string(r.want.size()) + "\n"), std::string::npos);
        EXPECT_NE(c[0].find("\n%%Page: " + std::to_string(r.want[0]) + " 1\n"), std::string::npos);
        // Each job draws through the PostScript driver, though the port stays current.
        EXPECT_EQ(curwin, &w);
        EXPECT_EQ(count(c[0], "100 300 500 400 DR\n"), int(r.want.size())) << r.first;
        restored();
    }
}

TEST_F(PSJob, AnAbortPrintsThePagesDone) {
    job.stop_after = 0;
    // The abort comes after two looks that answer no, by which time the third page is drawn. The
    // three pages are still sent and not thrown away.
    loop_test_abort_after(2);
    PSPrint(&w, page_func, 0, &page, 1);
    EXPECT_EQ(job.pages.size(), 3u);
    auto c = copies();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NE(c[0].find("%%Pages: 3\n"), std::string::npos);
    restored();
}

TEST_F(PSJob, HeaderAndPageHead) {
    job.stop_after = 1;
    PSPrint(&w, page_func, 0, &page, 1);
    std::string f = copies().at(0);
    // In points: the quarter-inch margins are 18, the right edge is 8.5 * 72 - 18 = 594 and the
    // top is 11 * 72 - 18 = 774.
    EXPECT_NE(f.find("%%BoundingBox: 18 18 594 774\n"), std::string::npos) << f.substr(0, 300);
    EXPECT_NE(f.find("%%Creator: VorlexRT "), std::string::npos);
    EXPECT_NE(f.find("%%CreationDate: "), std::string::npos);
    EXPECT_NE(f.find("%%Pages: (atend)\n%%EndComments\n\n%%BeginProlog\n/AC /arc load def\n"), std::string::npos);
    EXPECT_NE(f.find("GS 4.167 4.167 SL GS flattenpath"), std::string::npos);
    // Dots are scaled to points by 72 / 300 = 0.24. The matrix turns the y axis over, as
    // PostScript counts upwards, and puts the origin 75 dots in and 3300 - 75 = 3225 dots up.
    EXPECT_NE(f.find("1.000 LW\n2 setlinecap\n0.240 0.240 SL\n[1 0 0 -1 75 3225] CN\n"), std::string::npos);
    EXPECT_NE(f.find("bpside mul cvi def /yindex y 1\nadd 2 div bpside mul cvi def xindex yindex BIO"),
              std::string::npos);
    EXPECT_NE(f.find("restore\nshowpage\n\n%%Trailer\n%%Pages: 1\n"), std::string::npos);
    // The For line from the password entry, with and without one.
    static passwd entry{};
    entry.pw_name = const_cast<char *>("ann");
    // Only the part before the comma is used. The line break becomes a blank, because "%%EOF" at
    // the start of a line would read as the end of the document.
    entry.pw_gecos = const_cast<char *>("Ann (Accounts)\n%%EOF,Room 4");
    auto keep = ps_password_entry;
    ps_password_entry = []() -> const passwd * { return &entry; };
    run("rm -f '" + tmp + "'/copy*");
    PSPrint(&w, page_func, 0, &page, 1);
    f = copies().at(0);
    EXPECT_NE(f.find("\n%%For: Ann (Accounts) %%EOF (ann)\n%%BoundingBox: "), std::string::npos) << f.substr(0, 300);
    ps_password_entry = []() -> const passwd * { return nullptr; };
    run("rm -f '" + tmp + "'/copy*");
    PSPrint(&w, page_func, 0, &page, 1);
    f = copies().at(0);
    ps_password_entry = keep;
    EXPECT_EQ(f.find("%%For:"), std::string::npos);
    EXPECT_NE(f.find("%%BoundingBox: 18 18 594 774\n%%Pages: (atend)\n%%EndComments\n"), std::string::npos);
    // Landscape.
    run("rm -f '" + tmp + "'/copy*");
    // Landscape turns the page by 90 degrees, so the border index is used with x and y exchanged.
    data[2] = 2;
    PSPrint(&w, page_func, 0, &page, 1);
    f = copies().at(0);
    EXPECT_NE(f.find("[-1 0 0 1 75 75] CN 90 RO\n"), std::string::npos);
    EXPECT_NE(f.find("yindex xindex BIO"), std::string::npos);
    restored();
}

TEST_F(PSJob, FailuresEndTheJobCleanly) {
    // The command fails: one error, no file left, and the job ends.
    job.stop_after = 0;
    strcpy(pr_cmd, fake_command(tmp, 1).c_str());
    lastPage = 40;
    PSPrint(&w, page_func, 0, &page, 1);
    // Stops after the first file's 15 pages although the range goes on to 40: once a file fails to
    // print, no more are made.
    EXPECT_EQ(job.pages.size(), 15u);
    EXPECT_EQ(cerror, PS_TEXT_STATUS);
    restored();
    // No print file can be made.
    reset_errors();
    job.pages.clear();
    setenv("TMPDIR", (tmp + "/missing").c_str(), 1);
    PSPrint(&w, page_func, 0, &page, 1);
    // The file is opened before the first page is drawn, so the page function is never called.
    EXPECT_TRUE(job.pages.empty());
    setenv("TMPDIR", tmp.c_str(), 1);
    restored();
}

TEST_F(PSJob, AWriteFailureDeletesTheFileUnprinted) {
    // A print file on a full device: /dev/full as the directory is not
    // possible, so the file's descriptor is swapped for one that fails.
    job.stop_after = 0;
    lastPage = 3;
    // Static for the same reason as other page functions here: a lambda without captures has no
    // place to keep a count, and it is set to 0 again before the run.
    static int calls;
    calls = 0;
    auto failing = [](wind *port, u32 *pageno) -> u16 {
        if (++calls == 2) {
            int fd = open("/dev/full", O_WRONLY);
            // The print file's descriptor now leads to /dev/full, where every write fails for lack
            // of space. The driver keeps using the same number and notices only at its next write.
            dup2(fd, printfcb.descriptor);
            close(fd);
        }
        // Repeats the drawing until its output is well past the buffer's size, so that the failing
        // write happens within this page.
        for (int i = 0; i < 400; i++) page_func(port, pageno);
        return 1;
    };
    PSPrint(&w, failing, 0, &page, 1);
    EXPECT_LE(calls, 3);
    // The fake command was never run, so a file that is missing part of its output does not reach
    // the printer.
    EXPECT_TRUE(copies().empty());
    EXPECT_NE(cerror, 0);
    restored();
}

// ---- Ghostscript reads the files ---------------------------------------------------

TEST_F(PSJob, GhostscriptRendersTextsAndInk) {
    ASSERT_TRUE(vxt::have_ghostscript());
    static wind *port;
    port = &w;
    auto scene = [](wind *, u32 *pageno) -> u16 {
        fontrec f = {blackrgb, 12, 0, famhelv};
        SSetFont(&f);
        uchar t1[] = "\020Caf\216 25\241F (x) %";
        SJustifyText(mkcoor(100, 200), t1, 0);
        uchar t2[] = "\014) showpage (";
        SJustifyText(mkcoor(100, 400), t2, 0);
        fontrec g = {blackrgb, 12, FONT_BOLD | FONT_ITALIC | FONT_OUTLINE | FONT_SHADOW | FONT_UNDERLINE, famtimes};
        SSetFont(&g);
        SJustifyText(mkcoor(100, 600), t2, 0);
        SSetBrush(mkdrcolor(255, 0, 0, 9), whitergb);
        SSetPen(mkdrcolor(0, 0, 255, 1), whitergb, 20);
        rctg r = {1000, 1000, 1300, 1600};
        SDrawRect(&r, 3, 3);
        rctg o = {1400, 1000, 1700, 1600};
        SDrawOval(&o, 3, 3);
        SDrawRoundRect(&o, 3, 3);
        SDrawArc(o, 0, 1350);
        SDrawPie(&o, 450, 900, 3, 3, 0);
        // The clip is smaller than the picture drawn inside it, so the picture is cut at dot 1200.
        // The restore lets the 3-D text after it draw unclipped.
        SSaveClip();
        SIntClipRect(rctg{1800, 1000, 2000, 1200});
        u8 table[8] = {255, 0, 0, 0, 0, 0, 255, 0};
        u8 pixels[4] = {0, 1, 1, 0};
        pictdata pd = {2, 2, 2, table, pixels, nullptr};
        picture pic = {sizeof pd, &pd, PICT_PIXELS};
        SDrawPicture(&pic, rctg{1800, 1000, 2100, 1300});
        SRestoreClip();
        coor3d at = {100, 100, 0};
        // An octal escape takes three digits at most, so this is the length 2 followed by the text
        // "3d".
        uchar t3[] = "\0023d";
        S3DJustifyText(&at, 0, 2, 0, t3);
        (void)port;
        return *pageno < 2;
    };
    PSPrint(&w, scene, 0, &page, 1);
    auto c = copies();
    ASSERT_EQ(c.size(), 1u);
    std::ofstream(tmp + "/job.ps") << c[0];
    // The nullpage device draws nothing and -q silences the usual messages, so any output at all
    // is an error in the PostScript.
    std::string err = run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=nullpage '" + tmp + "/job.ps' 2>&1");
    EXPECT_EQ(err, "");
    // txtwrite gives back the text as UTF-8. This shows that the re-encoded fonts map to the right
    // characters, and that the word showpage arrived as text and was not run.
    std::string text = run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -sOutputFile=- '" + tmp + "/job.ps' 2>&1");
    EXPECT_NE(text.find("Caf\xC3\xA9"), std::string::npos) << text;
    EXPECT_NE(text.find("(x) %"), std::string::npos) << text;
    EXPECT_NE(text.find(") showpage ("), std::string::npos) << text;
    EXPECT_NE(text.find("\xC2\xB0"), std::string::npos) << text;  // the degree sign from Symbol
    std::string bbox = run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=bbox '" + tmp + "/job.ps' 2>&1");
    // The rectangle's ink starts at printable left 75 + 1000 dots = 258 points.
    EXPECT_NE(bbox.find("%%BoundingBox:"), std::string::npos) << bbox;
}

}  // namespace
