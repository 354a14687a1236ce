// The real program from the installation tree: its window, its ends, the
// files named on its command line, and every fatal start-up failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/xharness.h"

namespace fs = std::filesystem;
using vxt::program;

namespace {

const char *const usage_lines =
    "Usage: %s [options] [file ...]\n"
    "  -countryCode n  -fontSize n  -dpix n  -dpiy n  -mono  -initColors  -noBlink\n"
    "  -armColor c  -bottomShadowColor c  -topShadowColor c  -selectColor c\n"
    "  -rationalWindowSize  -noOptimize  -recalcOnOpen  -noStartupSheet\n";

// The program prints its own path in the usage, so the expected text is built from exe(). It is
// compared whole: a change to the program's options must be made in usage_lines too.
std::string usage_for(const std::string &exe) {
    std::string u = usage_lines;
    u.replace(u.find("%s"), 2, exe);
    return u;
}

std::string exe() { return std::string(getenv("VORLEX")) + "/vorlex"; }

// Starts the program and waits for its window "Vorlex".
unsigned long start_and_wait(program &p) {
    // 0 stands both for a program that did not start and for a window that did not appear in time,
    // so callers check for it before they use the window.
    if (!p.start()) return 0;
    return vxt::wait_window(p.display.empty() ? vxt::fixture_display() : p.display, "Vorlex", 30);
}

// Answers the box of each file that could not be opened, in order: each is
// the program's newest window, shows its file's name, and goes with Return
// (the pointer in it, as the fixture's server has no window manager). No
// other box follows the last.
void answer_missing(unsigned long bar, const std::vector<std::string> &names) {
    const std::string d = vxt::fixture_display();
    // The windows already known: wait_newest is asked for one outside this list, so the main
    // window and the boxes answered earlier are not taken for the next box.
    std::vector<unsigned long> seen{bar};
    for (auto &name : names) {
        unsigned long box = vxt::wait_newest(d, seen, 30);
        // A failed ASSERT leaves this function alone; the calling test still goes on to close the
        // program.
        ASSERT_NE(box, 0u) << "no box for " << name;
        seen.push_back(box);
        EXPECT_TRUE(vxt::comes_to_show(d, box, name, vxt::box_font)) << "the box does not name " << name;
        ASSERT_TRUE(vxt::move(d, box, 20, 20));
        ASSERT_TRUE(vxt::key(d, "Return"));
        // The box may go a while after the key, so it is polled up to 300 times with 50 ms
        // between, about 15 seconds, before the check.
        for (int i = 0; i < 300 && vxt::viewable(d, box); i++) vxt::pause_ms(50);
        ASSERT_FALSE(vxt::viewable(d, box)) << "Return left the box of " << name;
    }
    if (!names.empty()) EXPECT_EQ(vxt::wait_newest(d, seen, 1), 0u) << "a box too many";
}

std::vector<std::string> commands(const program &p) {
    std::vector<std::string> out;
    // rfind at position 0 tests the start of the line alone. The 8 characters cut off are
    // "command" and its tab, which leaves the command's text.
    for (auto &l : p.trace_lines())
        if (l.rfind("command\t", 0) == 0) out.push_back(l.substr(8));
    return out;
}

}  // namespace

// ---- Failures that need no display ---------------------------------------------

class StartupFailure : public ::testing::Test {
 protected:
    std::string copy;
    // Clears up after a test that an ASSERT ended early; a test that finished its loop has already
    // emptied copy.
    void TearDown() override {
        if (!copy.empty()) fs::remove_all(copy);
    }
    // A copy of the installation with its message file made unusable.
    std::string broken_installation(const std::string &how) {
        char tmpl[] = "/tmp/vxinst.XXXXXX";
        if (!mkdtemp(tmpl)) return "";
        // Set before the files are copied, so that TearDown can remove a half-filled directory
        // too. Subdirectories of the installation are not copied.
        copy = tmpl;
        for (auto &e : fs::directory_iterator(getenv("VORLEX")))
            if (e.is_regular_file()) fs::copy_file(e.path(), copy + "/" + e.path().filename().string());
        std::string msgs = copy + "/.vorlex_msgs";
        if (how == "missing") {
            fs::remove(msgs);
        } else if (how == "unreadable") {
            // A directory in its place cannot be read, even by root.
            fs::remove(msgs);
            fs::create_directory(msgs);
        } else if (how == "truncated") {
            fs::resize_file(msgs, fs::file_size(msgs) / 2);
        }
        return copy;
    }
};

TEST_F(StartupFailure, EnvironmentAndMessageFile) {
    const struct {
        const char *broken;  // the message file's fault, or null
        std::map<std::string, std::optional<std::string>> env;
        std::string message;
    } cases[] = {
        {nullptr, {{"VORLEX", std::nullopt}}, "Unable to get value for environment variable 'VORLEX'\n"},
        {"missing", {}, "Unable to read VORLEX messages\n"},
        {"unreadable", {}, "Unable to read VORLEX messages\n"},
        {"truncated", {}, "Unable to read VORLEX messages\n"},
        {nullptr, {{"HOME", std::nullopt}}, "Unable to get value for environment variable 'HOME'\n"},
        {nullptr, {{"DISPLAY", std::nullopt}}, "Vorlex: unable to open the display\n"},
        {nullptr, {{"DISPLAY", ":59999"}}, "Vorlex: unable to open the display\n"},
    };
    for (auto &c : cases) {
        program p;
        // With no server to reach, the messages about VORLEX, its message file and HOME also show
        // that these are checked before the display is opened.
        p.display = ":59999";  // no such server
        p.env = c.env;
        // This must follow the assignment of env, which replaces the whole map.
        if (c.broken) p.env["VORLEX"] = broken_installation(c.broken);
        ASSERT_TRUE(p.start());
        EXPECT_EQ(p.wait(60), 1) << c.message;
        EXPECT_EQ(p.stderr_text(), c.message);
        // Each broken case makes a directory of its own and copy holds one path, so the old one is
        // removed before the next call overwrites its name.
        if (!copy.empty()) {
            fs::remove_all(copy);
            copy.clear();
        }
    }
}

// ---- With the fixture's server ---------------------------------------------------

TEST(WinProgram, WindowClassTitleAndClose) {
    program p;
    p.args = {"-xrm", "Vorlex.title: Sums"};
    ASSERT_TRUE(p.start());
    unsigned long w = vxt::wait_window(vxt::fixture_display(), "Sums", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    auto cls = vxt::window_class(vxt::fixture_display(), w);
    EXPECT_EQ(cls.first, "Vorlex");
    ASSERT_TRUE(vxt::send_delete(vxt::fixture_display(), w));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}

TEST(WinProgram, TerminationSignalsEndWithStatusOne) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        program p;
        ASSERT_NE(start_and_wait(p), 0u) << p.stderr_text();
        p.signal(sig);
        EXPECT_EQ(p.wait(60), 1) << "signal " << sig;
        EXPECT_EQ(p.stderr_text(), "");
    }
}

TEST(WinProgram, InterruptIsIgnored) {
    program p;
    unsigned long w = start_and_wait(p);
    ASSERT_NE(w, 0u);
    p.signal(SIGINT);
    // Gives the signal time to end the program if it were not ignored. The window must still be
    // there afterwards, and an ordinary close must still give status 0.
    vxt::pause_ms(500);
    ASSERT_NE(vxt::wait_window(vxt::fixture_display(), "Vorlex", 1), 0u) << "still running";
    ASSERT_TRUE(vxt::send_delete(vxt::fixture_display(), w));
    EXPECT_EQ(p.wait(60), 0);
}

TEST(WinProgram, CommandLineFilesEachOpenTheirOwnName) {
    // A file name becomes one quoted argument with its own quotes doubled, so the "; quit" inside
    // the second case's name stays part of the name and no second command is traced. The -x that
    // follows a file name opens nothing and does not end the program, unlike the leading -x in
    // UsageAndBadOptionValues. With no arguments the start-up script is opened; -noStartupSheet
    // prevents that.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> opened;
        std::vector<std::string> missing;  // each file's box names it
    } cases[] = {
        {{"a.wkv", "-x", "b c.wkv", "d\"e.wkv"},
         {"open \"a.wkv\"", "open \"b c.wkv\"", "open \"d\"\"e.wkv\""},
         {"a.wkv", "b c.wkv", "d\"e.wkv"}},
        {{"x\" ; quit \".wkv"}, {"open \"x\"\" ; quit \"\".wkv\""}, {"x\" ; quit \".wkv"}},
        {{}, {"open \"Startup.scv\""}, {}},
        {{"-noStartupSheet"}, {}, {}},
    };
    for (auto &c : cases) {
        program p;
        p.args = c.args;
        unsigned long w = start_and_wait(p);
        ASSERT_NE(w, 0u) << p.stderr_text();
        // The files are opened after the top-level window is mapped, with
        // message boxes on: none of them exists.
        answer_missing(w, c.missing);
        // Commands are traced in the order of the files, so once the last expected line is there
        // the full list can be compared. Where none is expected there is no line to wait for.
        if (!c.opened.empty()) p.wait_trace("command\t" + c.opened.back(), 20);
        EXPECT_EQ(commands(p), c.opened);
        vxt::send_delete(vxt::fixture_display(), w);
        EXPECT_EQ(p.wait(60), 0);
    }
}

TEST(WinProgram, UsageAndBadOptionValues) {
    // The numbers fall outside what is taken: 256 against 255 for -fontSize, 32768 against 32767
    // for -dpix, a sign, a fraction, a word, and twenty nines, more than 64 bits hold. These give
    // the usage alone; only the unknown option has a line before it.
    const struct {
        std::vector<std::string> args;
        std::string first;  // the line before the usage
    } cases[] = {
        {{"-x", "a.wkv"}, "Vorlex: unknown option \"-x\"\n"},
        {{"-fontSize", "twelve"}, ""},
        {{"-fontSize", "256"}, ""},
        {{"-fontSize", "-3"}, ""},
        {{"-dpix", "32768"}, ""},
        {{"-dpiy", "1.5"}, ""},
        {{"-countryCode", "99999999999999999999"}, ""},
    };
    for (auto &c : cases) {
        program p;
        p.args = c.args;
        ASSERT_TRUE(p.start());
        EXPECT_EQ(p.wait(60), 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(p.stderr_text(), c.first + usage_for(exe())) << c.args[0] << " " << c.args[1];
    }
    // The largest values fit.
    program ok;
    ok.args = {"-fontSize", "255", "-dpix", "32767", "-countryCode", "0"};
    unsigned long w = start_and_wait(ok);
    ASSERT_NE(w, 0u) << ok.stderr_text();
    vxt::send_delete(vxt::fixture_display(), w);
    EXPECT_EQ(ok.wait(60), 0);
}

TEST(WinProgram, UnknownColourNameIsReportedAndTheProgramRuns) {
    program p;
    p.args = {"-selectColor", "no such colour"};
    unsigned long w = start_and_wait(p);
    ASSERT_NE(w, 0u);
    vxt::send_delete(vxt::fixture_display(), w);
    EXPECT_EQ(p.wait(60), 0);
    // Compared after the program has ended, when all it wrote is there. Unlike a bad number, an
    // unknown colour brings no usage text.
    EXPECT_EQ(p.stderr_text(), "Vorlex: unknown colour name \"no such colour\"\n");
}

TEST(WinProgram, ServerWithoutAdobeFonts) {
    vxt::xserver x;
    // The test runs its own server because the font path is cut down to the misc directory; the
    // fixture's server keeps its fonts for the other tests.
    ASSERT_TRUE(x.start({"-screen", "0", "800x600x24", "-fp", "/usr/share/fonts/X11/misc"}));
    program p;
    p.display = x.display;
    ASSERT_TRUE(p.start());
    EXPECT_EQ(p.wait(60), 1);
    EXPECT_EQ(p.stderr_text(), "Vorlex: no usable X fonts\n");
}

TEST(WinProgram, MissingInstallationFilesEndWithStatusOne) {
    // The commands file and the dialog library: each failure is shown and
    // goes to standard error, and the program ends with status 1.
    for (const char *file : {"DG", ".vorlex_cmds"}) {
        char tmpl[] = "/tmp/vxinst.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // Every regular file but the one under test is copied, so the failure can be laid to that
        // file.
        for (auto &e : fs::directory_iterator(getenv("VORLEX")))
            if (e.is_regular_file() && e.path().filename() != file)
                fs::copy_file(e.path(), std::string(tmpl) + "/" + e.path().filename().string());
        program p;
        p.env["VORLEX"] = tmpl;
        ASSERT_TRUE(p.start());
        EXPECT_EQ(p.wait(60), 1) << file;
        EXPECT_NE(p.stderr_text(), "") << file;
        if (std::string(file) == "DG")
            EXPECT_NE(p.stderr_text().find("DG"), std::string::npos) << p.stderr_text();
        else
            EXPECT_EQ(p.stderr_text(), "Vorlex: unable to read the commands file \".vorlex_cmds\"\n");
        fs::remove_all(tmpl);
    }
}

TEST(WinProgram, LostServerIsAFatalXError) {
    // The server is stopped during the test, so it cannot be the shared one. It goes after the
    // window has appeared, which makes this the loss of a live connection rather than a failure to
    // open the display.
    vxt::xserver x;
    ASSERT_TRUE(x.start(vxt::standard_server_args()));
    program p;
    p.display = x.display;
    ASSERT_NE(start_and_wait(p), 0u) << p.stderr_text();
    x.stop();
    EXPECT_EQ(p.wait(60), 1);
    EXPECT_EQ(p.stderr_text(), "Fatal X error!\n");
}

TEST(WinProgram, UnwritableTraceIsReportedOnce) {
    program p;
    p.env["VORLEX_TRACE"] = "/nonexistent/dir/trace";
    p.args = {"a.wkv", "b.wkv"};  // two command lines that would be traced
    unsigned long w = start_and_wait(p);
    ASSERT_NE(w, 0u) << p.stderr_text();
    answer_missing(w, {"a.wkv", "b.wkv"});
    vxt::send_delete(vxt::fixture_display(), w);
    EXPECT_EQ(p.wait(60), 0);
    // The whole of standard error is compared, so a second report for the second command would
    // fail the test.
    EXPECT_EQ(p.stderr_text(), "Vorlex: unable to write the trace file \"/nonexistent/dir/trace\"\n");
}

// ---- Under mwm ---------------------------------------------------------------------

// The window-manager protocols the shell declares, as xprop shows them.
std::string property(unsigned long w, const char *name) {
    auto r = vxt::run({"xprop", "-id", std::to_string(w), name}, {{"DISPLAY", vxt::fixture_display()}});
    return r.out;
}

TEST(MwmProgram, ProtocolsWindowMenuAndClose) {
    program p;
    p.wm = true;
    unsigned long w = start_and_wait(p);
    ASSERT_NE(w, 0u) << p.stderr_text();
    EXPECT_NE(property(w, "WM_PROTOCOLS").find("WM_DELETE_WINDOW"), std::string::npos);
    EXPECT_NE(property(w, "WM_PROTOCOLS").find("_MOTIF_WM_MESSAGES"), std::string::npos);
    // xprop prints quotes inside a string with backslashes, hence the doubled escapes: the text
    // sought is \"About Vorlex\" f.send_msg 1. That 1 is the message number sent to the window
    // next.
    EXPECT_NE(property(w, "_MOTIF_WM_MENU").find("\\\"About Vorlex\\\" f.send_msg 1"), std::string::npos);
    // The About message opens the box; a click closes it and the program goes on.
    ASSERT_TRUE(vxt::send_motif_message(vxt::fixture_display(), w, 1));
    unsigned long box = vxt::wait_window(vxt::fixture_display(), "About Vorlex", 20);
    ASSERT_NE(box, 0u) << p.stderr_text();
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::click(vxt::fixture_display(), box, 250, 120));
    vxt::pause_ms(300);
    ASSERT_NE(vxt::wait_window(vxt::fixture_display(), "Vorlex", 2), 0u);
    ASSERT_TRUE(vxt::send_delete(vxt::fixture_display(), w));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}
