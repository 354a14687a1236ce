// The dialog library in the running program, driven by real X events: the
// Find key asks for the text and moves the cursor to the next cell that
// holds it; cancelled, it moves nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/xharness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

TEST(WinDialogLibrary, FindKeyAsksThenMovesTheCursor) {
    // A sheet holding "Pineapple" in A3, made by the converter.
    char dir[] = "/tmp/vxdgwinXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string book = std::string(dir) + "/book.vxs", input = std::string(dir) + "/in.txt";
    std::ofstream(input) << "A3\tPineapple\n";
    const char *home = getenv("VORLEX");
    ASSERT_NE(home, nullptr);
    vxt::runresult made = vxt::run({std::string(home) + "/vxcalc", "--quiet", "--save", "native", book, input});
    ASSERT_EQ(made.status, 0) << made.err;

    vxt::program p;
    p.args = {book};
    ASSERT_TRUE(p.start());
    const std::string d = vxt::fixture_display();
    auto trace = [&] {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    };
    unsigned long w = vxt::wait_window(d, "book.vxs", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::move(d, w, 300, 300));
    vxt::pause_ms(300);
    // An entry goes to the cursor's cell and is recorded with its reference.
    auto enter = [&](const std::string &text, const std::string &cell) {
        vxt::type(d, text);
        vxt::key(d, "Return");
        return p.wait_trace("command\tput \"" + text + "\", " + cell, 20);
    };
    auto top = [&] {
        for (int i = 0; i < 4; i++) vxt::key(d, "Up");
    };

    // The Find key's dialog, "apple" typed, ended by the key; the pointer
    // back over the sheet.
    auto find = [&](const char *end) {
        if (!vxt::key(d, "Find")) return false;
        unsigned long dlg = vxt::wait_window(d, "Find", 20);
        if (!dlg || !vxt::move(d, dlg, 100, 20)) return false;
        vxt::pause_ms(300);
        bool ok = vxt::type(d, "apple") && vxt::key(d, end);
        vxt::pause_ms(300);
        ok = vxt::move(d, w, 300, 300) && ok;
        vxt::pause_ms(200);
        return ok;
    };

    // Found: the cursor goes to A3, where the next entry lands.
    ASSERT_TRUE(find("Return")) << p.stderr_text() << trace();
    EXPECT_TRUE(enter("x", "A3")) << trace();
    top();
    vxt::key(d, "Down");
    vxt::key(d, "Down");
    ASSERT_TRUE(enter("Pineapple", "A3")) << trace();  // back, for the next search
    top();

    // Cancelled: the cursor stays at A1.
    ASSERT_TRUE(find("Escape")) << trace();
    EXPECT_TRUE(enter("y", "A1")) << trace();

    // Quit without the save question (the edit bar's text as a command).
    ASSERT_TRUE(vxt::type(d, "quit now"));
    ASSERT_TRUE(vxt::key(d, "ctrl+Return"));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
    std::string rm = std::string("rm -rf '") + dir + "'";
    if (system(rm.c_str())) {}
}

}  // namespace

namespace {

// The dark pixels (below mid-grey) of a window's rectangle; -1 when it
// cannot be read.
long darkpixels(const std::string &d, unsigned long win, int x1, int y1, int x2, int y2) {
    Display *x = XOpenDisplay(d.c_str());
    if (!x) return -1;
    long n = -1;
    XImage *im = XGetImage(x, Window(win), x1, y1, unsigned(x2 - x1 + 1), unsigned(y2 - y1 + 1), AllPlanes, ZPixmap);
    if (im) {
        n = 0;
        for (int yy = 0; yy <= y2 - y1; yy++)
            for (int xx = 0; xx <= x2 - x1; xx++) {
                unsigned long p = XGetPixel(im, xx, yy) & 0xFFFFFF;  // TrueColor 24 bits
                n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128;
            }
        XDestroyImage(im);
    }
    XCloseDisplay(x);
    return n;
}

struct dgcase {
    const char *line;    // the command line that asks
    const char *title;   // the dialog's title
    int minw, minh;      // at least this size
    bool value;          // the answer field shows the current value
};

// Every dialog of the dialog library and the help viewer's Topics and
// Index dialogs, opened in the running program under the window manager:
// titled, of a usable size, showing their current values, and closed by
// Escape; the print dialogs' controls and the help lists answer clicks.
TEST(MwmDialogLibrary, EveryDialogIsTitledSizedAndClosesWithEscape) {
    vxt::program p;
    p.wm = true;
    ASSERT_TRUE(p.start());
    const std::string d = vxt::fixture_display();
    unsigned long w = vxt::wait_window(d, "Worksheet", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    auto focus = [&](unsigned long win) {
        vxt::run({"xdotool", "windowactivate", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::run({"xdotool", "windowfocus", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::move(d, win, 5, 5);
        vxt::pause_ms(300);
    };
    auto gone = [&](const char *title) {
        for (int i = 0; i < 50; i++) {
            if (!vxt::wait_window(d, title, 0.1)) return true;
            vxt::pause_ms(100);
        }
        return false;
    };
    auto size = [&](unsigned long win, int *ww, int *hh) {
        vxt::runresult r = vxt::run({"xwininfo", "-id", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        auto get = [&](const char *key) {
            size_t at = r.out.find(key);
            return at == std::string::npos ? 0 : atoi(r.out.c_str() + at + strlen(key));
        };
        *ww = get("Width:");
        *hh = get("Height:");
    };
    auto ask = [&](const std::string &line) {
        focus(w);
        return vxt::type(d, line) && vxt::key(d, "ctrl+Return");
    };

    const dgcase cases[] = {
        {"call DG:DGFind()", "Find", 400, 180, false},
        {"call DG:DGColumnWidth()", "Column Width", 400, 150, true},
        {"call DG:DGRowHeight()", "Row Height", 400, 150, true},
        {"call DG:DGFontSize()", "Font Size", 400, 150, true},
        {"call DG:DGDefineName()", "Define Name", 400, 150, false},
        {"call DG:DGPutValue()", "Put Value", 400, 150, false},
        {"call DG:DGRename()", "Rename", 400, 150, false},
        {"call DG:DGLoadScript()", "Load Script", 400, 150, false},
        {"call DG:DGRunLine()", "Run Line", 400, 150, false},
        {"call DG:DGEditScript()", "Edit Script", 400, 150, false},
        {"print setup", "Page Set-up", 450, 300, false},
    };
    for (const dgcase &c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(ask(c.line));
        unsigned long dlg = vxt::wait_window(d, c.title, 20);
        ASSERT_NE(dlg, 0u) << p.stderr_text();
        int ww = 0, hh = 0;
        size(dlg, &ww, &hh);
        EXPECT_GE(ww, c.minw);
        EXPECT_GE(hh, c.minh);
        focus(dlg);
        if (c.value) {
            // The answer field (14-430 x 76-104 pixels) holds the value.
            EXPECT_GT(darkpixels(d, dlg, 20, 80, 424, 100), 10);
        }
        if (std::string(c.title) == "Page Set-up") {
            // Landscape (its radio mark at 275 x 85 pixels) gets the
            // mark; a click on Centre on the paper (273 x 189) checks it.
            long before = darkpixels(d, dlg, 269, 79, 281, 91);
            vxt::click(d, dlg, 275, 85);
            vxt::pause_ms(500);
            EXPECT_GT(darkpixels(d, dlg, 269, 79, 281, 91), before + 10);
            long box = darkpixels(d, dlg, 268, 184, 279, 194);
            vxt::click(d, dlg, 273, 189);
            vxt::pause_ms(500);
            EXPECT_GT(darkpixels(d, dlg, 268, 184, 279, 194), box + 10);
        }
        ASSERT_TRUE(vxt::key(d, "Escape"));
        EXPECT_TRUE(gone(c.title));
        // A question asked after another one (Define Name, Put Value) is
        // ended by Escape in the first.
    }

    // The help viewer's Topics and Index lists: an entry clicked and
    // chosen by Return shows that topic in the help window.
    ASSERT_TRUE(ask("+help file \"VrlxHelp\""));
    unsigned long help = vxt::wait_window(d, "Vorlex Help", 20);
    ASSERT_NE(help, 0u);
    for (const char *title : {"Topics", "Index"}) {
        SCOPED_TRACE(title);
        focus(help);
        // The buttons down the left: Topics at y 168, Index at 214.
        long before = darkpixels(d, help, 130, 0, 700, 60);
        ASSERT_TRUE(vxt::click(d, help, 60, std::string(title) == "Topics" ? 168 : 214));
        unsigned long dlg = vxt::wait_window(d, title, 20);
        ASSERT_NE(dlg, 0u) << p.stderr_text();
        int ww = 0, hh = 0;
        size(dlg, &ww, &hh);
        EXPECT_GE(ww, 300);
        EXPECT_GE(hh, 300);
        focus(dlg);
        // The list starts at 14 x 14 pixels; its sixteenth row is chosen.
        ASSERT_TRUE(vxt::click(d, dlg, 120, 14 + 15 * 17 + 8));
        vxt::pause_ms(300);
        ASSERT_TRUE(vxt::key(d, "Return"));
        EXPECT_TRUE(gone(title));
        // The help window shows another topic.
        bool changed = false;
        for (int i = 0; i < 30 && !changed; i++) {
            changed = darkpixels(d, help, 130, 0, 700, 60) != before;
            if (!changed) vxt::pause_ms(100);
        }
        EXPECT_TRUE(changed);
    }
    // Escape closes the Topics dialog without a choice.
    focus(help);
    ASSERT_TRUE(vxt::click(d, help, 60, 168));
    ASSERT_NE(vxt::wait_window(d, "Topics", 20), 0u);
    focus(vxt::wait_window(d, "Topics", 1));
    ASSERT_TRUE(vxt::key(d, "Escape"));
    EXPECT_TRUE(gone("Topics"));

    p.signal(SIGTERM);
    p.wait(20);
}

}  // namespace
