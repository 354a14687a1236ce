// The running program under mwm, driven by real input: where the keyboard
// goes after a scroll-bar click and after Escape in a file dialog, Alt
// with a menu's mnemonic, a message box above its window, the grey of
// dimmed menu items and the file dialogs' colours, the menus while a help
// window is in front, and text through the X clipboard as UTF-8 both ways.
// In the test process: the window widgets compress pointer motion.
#include <gtest/gtest.h>
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

namespace {

// Waits until done() holds, up to ten seconds.
template <class F> bool waitfor(F done) {
    for (int i = 0; i < 100; i++) {
        if (done()) return true;
        vxt::pause_ms(100);
    }
    return false;
}

struct pixelcount {
    long black = 0, grey = 0, other = 0;
};

class MwmFocus : public ::testing::Test {
protected:
    std::string d;
    vxt::program p;
    Display *x = nullptr;
    unsigned long sheet = 0, strip = 0;
    int width = 0, height = 0;

    void SetUp() override {
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
        p.wm = true;
        ASSERT_TRUE(p.start());
        sheet = vxt::wait_window(d, "Worksheet", 30);
        ASSERT_NE(sheet, 0u) << p.stderr_text();
        strip = vxt::wait_window(d, "Vorlex", 10);
        ASSERT_NE(strip, 0u);
        x = XOpenDisplay(d.c_str());
        ASSERT_NE(x, nullptr);
        XWindowAttributes a;
        XGetWindowAttributes(x, Window(sheet), &a);
        width = a.width;
        height = a.height;
        vxt::pause_ms(300);
        click(400, 400);  // a cell: the window takes the keyboard
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        p.signal(SIGTERM);
        p.wait(20);
    }
    void click(int cx, int cy, unsigned long win = 0) {
        vxt::click(d, win ? win : sheet, cx, cy);
        vxt::pause_ms(200);
    }
    // The window that has the keyboard is the sheet or one inside it.
    bool sheet_has_keyboard() {
        Window f;
        int revert;
        XGetInputFocus(x, &f, &revert);
        for (Window w = f; w && w != PointerRoot;) {
            if (w == Window(sheet)) return true;
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x, w, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
            if (parent == root) return false;
            w = parent;
        }
        return false;
    }
    // Pixels of the window's rectangle by colour: black, mid-grey, others.
    pixelcount pixels(unsigned long win, int x1, int y1, int x2, int y2) {
        pixelcount c;
        XImage *im = XGetImage(x, Window(win), x1, y1, unsigned(x2 - x1 + 1), unsigned(y2 - y1 + 1), AllPlanes, ZPixmap);
        if (!im) return c;
        for (int yy = 0; yy <= y2 - y1; yy++)
            for (int xx = 0; xx <= x2 - x1; xx++) {
                unsigned long v = XGetPixel(im, xx, yy);
                int r = int((v >> 16) & 255), g = int((v >> 8) & 255), b = int(v & 255);
                if (r < 48 && g < 48 && b < 48) c.black++;
                else if (r > 96 && r < 160 && g > 96 && g < 160 && b > 96 && b < 160) c.grey++;
                else c.other++;
            }
        XDestroyImage(im);
        return c;
    }
    // Dark pixels of the edit bar's text area.
    long editbar_ink() { return pixels(sheet, 230, 3, 600, 26).black; }
    // The trace holds the entry of text into a cell.
    bool entered(const std::string &text) const {
        for (auto &l : p.trace_lines())
            if (l.rfind("command\tput \"" + text + "\", ", 0) == 0) return true;
        return false;
    }
    // The open menu pane: a mapped override-redirect window of the root.
    Window pane() {
        Window found = 0;
        waitfor([&] {
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n);
            for (unsigned i = 0; i < n; i++) {
                XWindowAttributes a;
                if (XGetWindowAttributes(x, kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
                    a.width > 100 && a.width < 500 && a.height > 100)
                    found = kids[i];
            }
            if (kids) XFree(kids);
            return found != 0;
        });
        return found;
    }
    std::string trace() const {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    }
    // A mapped top-level window titled name (its client window), 0 when none.
    unsigned long titled(const std::string &name, double seconds = 10) { return vxt::wait_window(d, name, seconds); }
    // The frame (child of the root) that holds the window.
    Window frame_of(Window w) {
        for (;;) {
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x, w, &root, &parent, &kids, &n)) return 0;
            if (kids) XFree(kids);
            if (parent == root) return w;
            w = parent;
        }
    }
    // The place of the frame in the root's stacking order (0 the lowest).
    int stacking(Window w) {
        Window f = frame_of(w), root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n)) return -1;
        int at = -1;
        for (unsigned i = 0; i < n; i++)
            if (kids[i] == f) at = int(i);
        if (kids) XFree(kids);
        return at;
    }
};

// A click on the scroll bar's trough or a drag of its thumb leaves the
// keyboard with the sheet: typing shows in the edit bar.
TEST_F(MwmFocus, KeysGoToTheSheetAfterAScrollBarClick) {
    const int bar = width - 8;
    click(bar, height / 2);  // the trough below the thumb: a page down
    EXPECT_TRUE(sheet_has_keyboard());
    const long ink = editbar_ink();  // the empty field's own frame and marks
    ASSERT_TRUE(vxt::type(d, "abc"));
    EXPECT_TRUE(waitfor([&] { return editbar_ink() > ink + 20; })) << "typing after the trough click shows nothing";
    ASSERT_TRUE(vxt::key(d, "Return"));
    EXPECT_TRUE(waitfor([&] { return entered("abc"); })) << trace();
    // The thumb dragged down a little; the pointer stays over the bar.
    ASSERT_TRUE(vxt::press(d, sheet, bar, 30));
    ASSERT_TRUE(vxt::move(d, sheet, bar, 60));
    ASSERT_TRUE(vxt::release(d));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::type(d, "de"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    EXPECT_TRUE(waitfor([&] { return entered("de"); })) << "typing after the thumb drag went nowhere: " << trace();
}

// Escape in the Open dialog gives the keyboard back to the sheet: typing
// shows in the edit bar, and Control+Q then ends the program.
TEST_F(MwmFocus, EscapeInTheFileDialogGivesTheKeysBack) {
    ASSERT_TRUE(vxt::key(d, "ctrl+o"));
    unsigned long dlg = titled("Open Worksheet");
    ASSERT_NE(dlg, 0u) << trace();
    vxt::pause_ms(300);
    // The dialog has the program's colours: the menus' white face.
    pixelcount face = pixels(dlg, 2, 2, 20, 20);
    EXPECT_GT(face.other, 0);
    EXPECT_EQ(face.grey, 0) << "the dialog keeps the toolkit's grey";
    ASSERT_TRUE(vxt::key(d, "Escape"));
    EXPECT_TRUE(waitfor([&] { return vxt::wait_window(d, "Open Worksheet", 0.1) == 0; }));
    EXPECT_TRUE(waitfor([&] { return sheet_has_keyboard(); }));
    const long ink = editbar_ink();
    ASSERT_TRUE(vxt::type(d, "xyz"));
    EXPECT_TRUE(waitfor([&] { return editbar_ink() > ink + 20; })) << "typing after Escape shows nothing";
    ASSERT_TRUE(vxt::key(d, "Escape"));
    vxt::pause_ms(200);
    ASSERT_TRUE(vxt::key(d, "ctrl+q"));
    EXPECT_EQ(p.wait(30), 0) << trace();
}

// A message box is transient for the sheet window in front and lies above
// it.
TEST_F(MwmFocus, AMessageBoxIsAboveItsWindow) {
    ASSERT_TRUE(vxt::type(d, "=1+"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    // The box of the formula error: the program's newest top-level window.
    unsigned long box = 0;
    waitfor([&] {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n);
        for (unsigned i = 0; i < n && !box; i++) {
            Window w = kids[i];
            // mwm frames hold the client two levels down; find clients that
            // are transient for something.
            std::vector<Window> todo{w};
            while (!todo.empty() && !box) {
                Window c = todo.back();
                todo.pop_back();
                Window owner = 0;
                XWindowAttributes a;
                if (XGetTransientForHint(x, c, &owner) && XGetWindowAttributes(x, c, &a) && a.map_state == IsViewable &&
                    c != Window(strip))
                    box = c;
                Window r2, p2, *k2 = nullptr;
                unsigned m = 0;
                if (XQueryTree(x, c, &r2, &p2, &k2, &m)) {
                    for (unsigned j = 0; j < m; j++) todo.push_back(k2[j]);
                    if (k2) XFree(k2);
                }
            }
        }
        if (kids) XFree(kids);
        return box != 0;
    });
    ASSERT_NE(box, 0u) << "no box came: " << trace();
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(x, Window(box), &owner));
    EXPECT_EQ(owner, Window(sheet));
    EXPECT_GT(stacking(box), stacking(sheet));
    ASSERT_TRUE(vxt::key(d, "Return"));
}

// Dimmed items are grey, enabled ones black; with a help window in front
// the File items stay enabled and Quit runs.
TEST_F(MwmFocus, DimmedItemsAreGreyAndAHelpWindowLeavesTheMenusOn) {
    // The Edit list right after start: Undo dimmed, Cut enabled (a cell
    // is selected). Rows of about 26 pixels from the pane's top.
    click(53, 12, strip);
    Window edit = pane();
    ASSERT_NE(edit, 0u);
    pixelcount undo = pixels(edit, 15, 4, 75, 22);
    pixelcount cut = pixels(edit, 15, 30, 75, 48);
    EXPECT_EQ(undo.black, 0) << "a dimmed item is drawn in black";
    EXPECT_GT(undo.grey, 20);
    EXPECT_GT(cut.black, 20);
    EXPECT_EQ(cut.grey, 0);
    ASSERT_TRUE(vxt::key(d, "Escape"));
    vxt::pause_ms(300);

    click(400, 400);
    ASSERT_TRUE(vxt::key(d, "F1"));
    ASSERT_NE(titled("Vorlex Help", 20), 0u) << trace();
    vxt::pause_ms(500);
    click(20, 12, strip);  // File
    Window file = pane();
    ASSERT_NE(file, 0u);
    XWindowAttributes a;
    XGetWindowAttributes(x, file, &a);
    // New (the first row) and Quit (the last) are black.
    for (int y : {4, a.height - 24}) {
        pixelcount row = pixels(file, 15, y, 75, y + 18);
        EXPECT_GT(row.black, 20) << y;
        EXPECT_EQ(row.grey, 0) << y;
    }
    // A choice made while the help window is in front shows the help on its
    // command in that window (context help), and a Help item runs its own
    // command, which opens another help window.
    XWindowAttributes hw;
    unsigned long help = titled("Vorlex Help", 1);
    XGetWindowAttributes(x, Window(help), &hw);
    const std::string before = p.scratch + "/help1.png", after = p.scratch + "/help2.png";
    int hx = 0, hy = 0;
    ASSERT_TRUE(vxt::key(d, "Escape"));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::window_origin(d, help, &hx, &hy));
    ASSERT_TRUE(vxt::screenshot(d, hx, hy, hw.width, hw.height, before));
    click(20, 12, strip);
    ASSERT_NE(pane(), 0u);
    ASSERT_TRUE(vxt::key(d, "p"));  // Print...
    EXPECT_TRUE(waitfor([&] {
        vxt::screenshot(d, hx, hy, hw.width, hw.height, after);
        return vxt::compare_images(before, after) > 100;
    })) << "the help window shows the same topic";
    EXPECT_EQ(vxt::wait_window(d, "Vorlex Help1", 0.5), 0u);
    EXPECT_EQ(p.wait(0.5), -1) << "the program ended";  // still running: stopped here
}

// Alt with a list's mnemonic, typed in the sheet, opens that list where a
// click on its title opens it; the keys go on in the list, and the letter's
// release (after Alt's) does not choose an item of the same letter.
TEST_F(MwmFocus, AltWithAMnemonicOpensItsList) {
    ASSERT_TRUE(vxt::type(d, "abc"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(waitfor([&] { return entered("abc"); })) << trace();
    ASSERT_TRUE(vxt::key(d, "Up"));
    struct place {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const place &) const = default;
    };
    auto where = [&](Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(x, w, &a);
        return place{a.x, a.y, a.width, a.height};
    };
    auto closed = [&] {
        return waitfor([&] {
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            bool open = false;
            XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n);
            for (unsigned i = 0; i < n; i++) {
                XWindowAttributes a;
                if (XGetWindowAttributes(x, kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
                    a.width > 100 && a.height > 100)
                    open = true;
            }
            if (kids) XFree(kids);
            return !open;
        });
    };
    click(20, 12, strip);  // File by the mouse
    Window byclick = pane();
    ASSERT_NE(byclick, 0u);
    const place file = where(byclick);
    ASSERT_TRUE(vxt::key(d, "Escape"));
    ASSERT_TRUE(closed());
    click(400, 400);

    ASSERT_TRUE(vxt::key(d, "alt+f"));
    Window bykey = pane();
    ASSERT_NE(bykey, 0u) << "Alt+F opened no list";
    EXPECT_EQ(where(bykey), file);
    EXPECT_GT(pixels(bykey, 15, 4, 75, 22).black, 20);  // New
    ASSERT_TRUE(vxt::key(d, "Escape"));
    ASSERT_TRUE(closed());
    EXPECT_TRUE(waitfor([&] { return sheet_has_keyboard(); }));

    // Edit holds Clear, whose mnemonic is also E.
    ASSERT_TRUE(vxt::key(d, "alt+e"));
    Window edit = pane();
    ASSERT_NE(edit, 0u) << "Alt+E opened no list";
    EXPECT_GT(where(edit).x, file.x);
    vxt::pause_ms(300);
    EXPECT_EQ(trace().find("command\tclear"), std::string::npos) << trace();
    ASSERT_TRUE(vxt::key(d, "Return"));  // the first item, Undo
    EXPECT_TRUE(waitfor([&] { return trace().find("command\tundo") != std::string::npos; })) << trace();
    ASSERT_TRUE(closed());
    EXPECT_TRUE(waitfor([&] { return sheet_has_keyboard(); }));
    ASSERT_TRUE(vxt::type(d, "de"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    EXPECT_TRUE(waitfor([&] { return entered("de"); })) << "typing after the choice went nowhere: " << trace();
}

// Text that xclip offers only as UTF8_STRING pastes, translated to the
// internal set (the euro sign, which it lacks, as the placeholder, told in
// a box, and as 164 back out); a copy offers UTF8_STRING besides STRING.
TEST_F(MwmFocus, Utf8TextThroughTheClipboardBothWays) {
    const std::string dir = p.scratch;
    {
        FILE *f = fopen((dir + "/in").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("caf\xC3\xA9 \xE2\x82\xAC", f);
        fclose(f);
    }
    ASSERT_EQ(vxt::run({"sh", "-c", "xclip -selection clipboard -t UTF8_STRING -i " + dir + "/in"}, {{"DISPLAY", d}}, 10)
                  .status,
              0);
    vxt::pause_ms(300);
    // Into the current cell: the text shows there, and a box tells of the
    // euro sign, which the internal set lacks; OK closes it.
    const long empty = pixels(sheet, 250, 392, 550, 408).black;
    ASSERT_TRUE(vxt::key(d, "ctrl+v"));
    const unsigned long box = vxt::wait_newest(d, {sheet, strip}, 10);
    ASSERT_NE(box, 0u) << trace();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "1 texts held characters that the sheet's character set lacks: they show as",
                                   vxt::box_font));
    ASSERT_TRUE(vxt::key(d, "Return"));
    EXPECT_TRUE(waitfor([&] { return !vxt::viewable(d, box); }));
    EXPECT_TRUE(waitfor([&] { return pixels(sheet, 250, 392, 550, 408).black > empty + 30; })) << trace();
    // The cell copied: UTF-8 and ISO 8859-1 forms of the same text.
    ASSERT_TRUE(vxt::key(d, "ctrl+c"));
    std::string utf8, latin1, targets;
    waitfor([&] {
        utf8 = vxt::run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, {{"DISPLAY", d}}, 5).out;
        return utf8.rfind("caf", 0) == 0;
    });
    latin1 = vxt::run({"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}, {{"DISPLAY", d}}, 5).out;
    targets = vxt::run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, {{"DISPLAY", d}}, 5).out;
    EXPECT_EQ(utf8, "caf\xC3\xA9 \xC2\xA4\n");
    EXPECT_EQ(latin1, "caf\xE9 \xA4\n");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);
}

// ---- In the test process ------------------------------------------------------------

// A run of motion events queued before the loop looks reaches the window
// as far fewer mouse moves, the last at the last position.
TEST(WinCompress, MotionIsCompressed) {
    ASSERT_TRUE(tk::program_started());
    vxt::testwin t;
    ASSERT_TRUE(tk::open_test_window(t, "Compress", rctg{100, 100, 400, 500}));
    const std::string d = vxt::fixture_display();
    vxt::testkind_clear();
    std::string moves;
    for (int i = 0; i < 30; i++) moves += " mousemove --window " + std::to_string(t.w.port.drawable) + " " +
                                           std::to_string(20 + 5 * i) + " 50";
    ASSERT_EQ(vxt::run({"sh", "-c", "xdotool" + moves}, {{"DISPLAY", d}}, 20).status, 0);
    XSync(display, False);
    tk::run_for(300);
    auto lines = vxt::testkind_lines(" mousemove ");
    EXPECT_GE(lines.size(), 1u);
    EXPECT_LT(lines.size(), 10u);
    if (!lines.empty()) {
        EXPECT_NE(lines.back().find("165,50"), std::string::npos) << lines.back();
    }
    WNCloseWindow(&t.w);
    tk::run_for(100);
}

}  // namespace
