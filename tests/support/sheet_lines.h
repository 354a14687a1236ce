// The running program under mwm, driven through its sheet's edit bar:
// command lines typed and run, files of lines run as scripts, windows
// focused and waited for.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/xharness.h"

class SheetLinesTest : public ::testing::Test {
protected:
    vxt::program p;
    std::string d;
    unsigned long w = 0;  // the sheet's window
    int scripts = 0;

    void SetUp() override {
        p.wm = true;
        ASSERT_TRUE(p.start());
        d = vxt::fixture_display();
        w = vxt::wait_window(d, "Worksheet", 30);
        ASSERT_NE(w, 0u) << p.stderr_text();
    }
    void TearDown() override {
        p.signal(SIGTERM);
        p.wait(20);
    }
    // Waits up to five seconds until the test holds.
    static bool until(const std::function<bool()> &test) {
        for (int i = 0; i < 50; i++) {
            if (test()) return true;
            vxt::pause_ms(100);
        }
        return test();
    }
    void focus(unsigned long win) {
        vxt::run({"xdotool", "windowactivate", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::run({"xdotool", "windowfocus", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::move(d, win, 5, 5);
        vxt::pause_ms(300);
    }
    // A command line typed into the sheet's edit bar and run.
    bool ask(const std::string &line) {
        focus(w);
        return vxt::type(d, line) && vxt::key(d, "ctrl+Return");
    }
    // The lines run as a script file of the launch folder.
    bool runlines(const std::vector<std::string> &lines) {
        std::string f = p.launch + "/lines" + std::to_string(++scripts) + ".scv";
        {
            std::ofstream out(f);
            for (const std::string &l : lines) out << l << "\r";
        }
        return ask("script load \"" + f + "\"");
    }
    bool gone(unsigned long win) {
        return until([&] { return !vxt::viewable(d, win); });
    }
    // A dialog up: its window, focused.
    unsigned long dialog(const char *title) {
        unsigned long dlg = vxt::wait_window(d, title, 20);
        if (dlg) focus(dlg);
        return dlg;
    }
};
