// The running program while its print command runs: the windows stay
// painted, and the abort key ends the wait and the command.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/xharness.h"

namespace {

std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Covers the window's area with a black window of the test's own and takes
// it away again: the program has to paint what it uncovers.
void cover(const std::string &d, unsigned long win) {
    Display *dpy = XOpenDisplay(d.c_str());
    ASSERT_TRUE(dpy);
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::window_origin(d, win, &x, &y));
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
    Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, 400, 300, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    vxt::pause_ms(300);
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

class MwmPrintWait : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/vxprwaitXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str())) {}
    }
};

TEST_F(MwmPrintWait, TheWindowRepaintsAndTheAbortKeyEndsASlowPrintCommand) {
    const std::string d = vxt::fixture_display();
    ASSERT_FALSE(d.empty());
    const std::string home = dir + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    // The installation's printers, printing through a command that sleeps
    // for 30 seconds.
    const std::string slow = dir + "/slowlpr";
    std::ofstream(slow) << "#!/bin/sh\necho $$ > '" << dir << "/pid'\nsleep 30\n";
    chmod(slow.c_str(), 0755);
    std::string info = slurp(std::string(getenv("VORLEX")) + "/printer.info");
    const size_t q1 = info.find("COMMAND \""), q2 = info.find('"', q1 + 9);
    ASSERT_NE(q1, std::string::npos);
    info = info.substr(0, q1 + 9) + slow + info.substr(q2);
    std::ofstream(home + "/printer.info") << info;
    chmod((home + "/printer.info").c_str(), 0644);
    std::ofstream(dir + "/cells.txt") << "1\t2\t3\n4\t5\t6\n";

    vxt::program p;
    p.wm = true;
    p.env["HOME"] = home;
    p.args = {dir + "/cells.txt"};
    ASSERT_TRUE(p.start());
    unsigned long win = vxt::wait_window(d, "cells.txt", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    vxt::pause_ms(800);
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::window_origin(d, win, &x, &y));
    const std::string before = dir + "/before.png", during = dir + "/during.png";
    ASSERT_TRUE(vxt::screenshot(d, x, y, 400, 300, before));

    // A command line typed into the sheet prints it.
    ASSERT_TRUE(vxt::move(d, win, 300, 250));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::type(d, "print now"));
    ASSERT_TRUE(vxt::key(d, "ctrl+Return"));
    bool running = false;
    for (int i = 0; i < 100 && !running; i++, vxt::pause_ms(100)) running = !slurp(dir + "/pid").empty();
    ASSERT_TRUE(running) << p.stderr_text();
    const pid_t cmd = pid_t(atol(slurp(dir + "/pid").c_str()));
    ASSERT_GT(cmd, 0);
    vxt::pause_ms(500);

    // Uncovered while the command runs, the window paints itself again.
    cover(d, win);
    vxt::pause_ms(700);
    ASSERT_TRUE(vxt::screenshot(d, x, y, 400, 300, during));
    EXPECT_LT(vxt::compare_images(before, during), 200) << "not repainted while the print command runs";
    EXPECT_EQ(kill(cmd, 0), 0);  // still printing

    // The abort key ends the wait and the command.
    ASSERT_TRUE(vxt::key(d, "ctrl+period"));
    bool gone = false;
    for (int i = 0; i < 50 && !gone; i++, vxt::pause_ms(100)) {
        std::string st = slurp("/proc/" + std::to_string(cmd) + "/stat");
        const size_t close = st.rfind(')');
        gone = st.empty() || (close != std::string::npos && close + 2 < st.size() && st[close + 2] == 'Z');
    }
    EXPECT_TRUE(gone) << p.stderr_text();
    // The program takes keys again at once.
    ASSERT_TRUE(vxt::type(d, "5"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    bool entered = false;
    for (int i = 0; i < 50 && !entered; i++, vxt::pause_ms(100))
        for (const std::string &l : p.trace_lines()) entered = entered || l.rfind("command\tput 5, ", 0) == 0;
    EXPECT_TRUE(entered) << slurp(p.trace);
    p.signal(SIGTERM);
    p.wait(20);
}

}  // namespace
