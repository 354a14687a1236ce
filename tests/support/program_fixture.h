// The running program on a text file of cells, on the fixture's screen:
// a scratch folder for the file, the program started on it and ended
// without the closing questions, its window, the trace, and dark pixels
// read off the window.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "support/xharness.h"

class ProgramWindowTest : public ::testing::Test {
protected:
    std::string d, dir;
    vxt::program p;
    unsigned long win = 0;

    void SetUp() override {
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
        char tmpl[] = "/tmp/vxprogramXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        // The sheets were changed: ended without the closing questions.
        p.signal(SIGTERM);
        p.wait(20);
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str())) {}
    }
    // Starts the program on the text file (tab-separated cells) and waits
    // for its window and the file's opening in the trace.
    void start_on(const std::string &name, const std::string &cells) {
        std::ofstream(dir + "/" + name) << cells;
        p.args = {dir + "/" + name};
        ASSERT_TRUE(p.start());
        win = vxt::wait_window(d, name, 30);
        ASSERT_NE(win, 0u) << p.stderr_text();
        ASSERT_TRUE(p.wait_trace("command\topen \"" + dir + "/" + name + "\"")) << trace();
    }
    std::string trace() const {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    }
    size_t count(const std::string &line) const {
        auto l = p.trace_lines();
        return size_t(std::count(l.begin(), l.end(), line));
    }
    // Waits until the trace holds the line n times.
    bool traced(const std::string &line, size_t n = 1) const {
        return waitfor([&] { return count(line) >= n; });
    }
    // Runs a command line typed into the edit bar (the pointer in the
    // sheet); true once the trace holds it once more.
    bool command(const std::string &line) {
        auto times = [&] {
            auto l = p.trace_lines();
            return std::count(l.begin(), l.end(), "command\t" + line);
        };
        auto before = times();
        if (!vxt::type(d, line) || !vxt::key(d, "ctrl+Return")) return false;
        for (int i = 0; i < 200; i++) {
            if (times() > before) return true;
            vxt::pause_ms(100);
        }
        return false;
    }
    // Waits until done() holds, up to tenths of a second (ten seconds).
    template <class F>
    static bool waitfor(F done, int tenths = 100) {
        for (int i = 0; i < tenths; i++) {
            if (done()) return true;
            vxt::pause_ms(100);
        }
        return false;
    }
    // Pixels darker than mid-grey in the window's rectangle.
    long dark(int x1, int y1, int x2, int y2) {
        Display *x = XOpenDisplay(d.c_str());
        if (!x) return -1;
        XImage *im = XGetImage(x, Window(win), x1, y1, unsigned(x2 - x1 + 1), unsigned(y2 - y1 + 1), AllPlanes, ZPixmap);
        long n = 0;
        if (im) {
            XWindowAttributes a;
            XGetWindowAttributes(x, Window(win), &a);
            std::map<unsigned long, bool> darkness;  // by pixel value: one query a colour
            for (int yy = 0; yy <= y2 - y1; yy++)
                for (int xx = 0; xx <= x2 - x1; xx++) {
                    XColor c{};
                    c.pixel = XGetPixel(im, xx, yy);
                    auto at = darkness.find(c.pixel);
                    if (at == darkness.end()) {
                        XQueryColor(x, a.colormap, &c);
                        at = darkness.emplace(c.pixel, (c.red >> 8) + (c.green >> 8) + (c.blue >> 8) < 3 * 128).first;
                    }
                    n += at->second;
                }
            XDestroyImage(im);
        }
        XCloseDisplay(x);
        return n;
    }
};
