// Controls on a sheet of the running program, one of each of the fifteen
// kinds, changed by real X input: each shows its new state on the screen at
// once, with the program's default resources and with -mono.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "ct_shot.h"
#include "support/program_fixture.h"
#include "support/xharness.h"

#ifdef VX_HAVE_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

namespace {

// A new window on the fixture's screen (100 dpi, default sizes): columns
// of 104 pixels from x 97, rows of 21 or 22 pixels from y 78.
int colx(int c) { return 97 + c * 104; }        // column c from 0 (A)
int rowy(int r) { return 78 + (r - 1) * 87 / 4; }  // row r from 1

using ctshot::area;
using ctshot::changed;
using ctshot::dark;
using ctshot::grab;
using ctshot::shot;

// One control: the command lines that make and set it up (on the selected
// object), the input that changes it and where the change shows.
struct kind {
    const char *name;
    std::vector<std::string> make;
    int px, py;       // the point the input goes to
    bool hold;        // pressed and read while held (released afterwards)
    const char *typed;  // typed after the click, or null
    area watch;       // where the screen must change
    // Kinds without a state of their own (an icon button's content is its
    // script's, a text button is static text) change by these command
    // lines, typed while the new control is selected, instead of a click.
    std::vector<std::string> change = {};
};

// The running program's fixture, started here on a new sheet with each
// set of resources.
class WinSheetControls : public ProgramWindowTest, public ::testing::WithParamInterface<const char *> {
protected:
    // Runs a command line typed into the edit bar.
    bool command(const std::string &line) {
        return vxt::type(d, line) && vxt::key(d, "ctrl+Return") && p.wait_trace("command\t" + line, 20);
    }
    // Waits until the area differs from the shot; the last shot taken.
    shot until_changed(const shot &before, area r, long *n) {
        shot now;
        for (int i = 0; i < 50; i++) {
            now = grab(d, win);
            *n = changed(before, now, r);
            if (*n > 0) break;
            vxt::pause_ms(100);
        }
        return now;
    }
};

TEST_P(WinSheetControls, EveryKindShowsItsNewStateAtOnce) {
    const std::string res = GetParam();
    if (!res.empty()) p.args = {res};
    ASSERT_TRUE(p.start());
    win = vxt::wait_window(d, "Worksheet", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::move(d, win, 600, 600));
    vxt::pause_ms(200);

    const int B = 1, E = 4, H = 7;
    auto cells = [](int c1, int r1, int c2, int r2) { return area{colx(c1), rowy(r1), colx(c2 + 1) - 1, rowy(r2 + 1) - 1}; };
    // The field goes last: a new field takes the keys typed after it.
    const std::vector<kind> kinds = {
        {"check", {"control add check \"One\", \"Two\" at B2..C4"}, colx(2) + 54, rowy(2) + 17, false, nullptr,
         {colx(2) + 46, rowy(2) + 9, colx(2) + 66, rowy(2) + 27}},
        {"radio", {"control add radio \"Left\", \"Right\" at E2..F4"}, colx(5) + 36, rowy(2) + 17, false, nullptr,
         {colx(5) + 28, rowy(2) + 7, colx(5) + 51, rowy(2) + 28}},
        {"button", {"control add button \"Go\" at H2..H3"}, colx(H) + 51, rowy(2) + 23, true, nullptr, cells(H, 2, H, 3)},
        {"scrollbar", {"control add scrollbar at E6..F6", "control range 0, 100", "control linestep 10"}, colx(6) - 12, rowy(6) + 12, false,
         nullptr, cells(E, 6, 5, 6)},
        {"slidebar", {"control add slidebar at H6..I7", "control sliderange 0, 100"}, colx(H) + 150, rowy(6) + 23, false,
         nullptr, cells(H, 6, 8, 7)},
        {"numberwheel", {"control add numberwheel at B9..C10", "control wheelrange 0, 10", "control wheelvalue 5"},
         colx(3) - 11, rowy(9) + 10, false, nullptr, {colx(B), rowy(9), colx(3) - 30, rowy(11) - 1}},
        {"listbox", {"control add listbox \"\", \"a\", \"b\", \"c\" at E9..F13"}, colx(E) + 10, rowy(9) + 28, false,
         nullptr, cells(E, 9, 5, 13)},
        {"colorpicker", {"control add colorpicker at H9..I12"}, colx(8) + 3, rowy(10) + 19, false, nullptr,
         cells(H, 9, 8, 12)},
        {"popdown", {"control add popdown \"Red\", \"Green\", \"Blue\" at B15..C16"}, colx(B) + 22, rowy(15) + 22, true,
         nullptr, cells(B, 15, 2, 17)},
        {"iconbutton", {"control add iconbutton at E15..E16"}, 0, 0, false, nullptr, cells(E, 15, E, 16),
         {"control title \"Icon\""}},
        {"textbutton", {"control add textbutton \"Press me\" at H15..I16"}, 0, 0, false, nullptr, cells(H, 15, 8, 16),
         {"control buttontext vertical"}},
        {"patternpicker", {"control add patternpicker at B18..D20"}, colx(B) + 92, rowy(19) + 15, false, nullptr,
         cells(B, 18, 3, 20)},
        {"linepicker", {"control add linepicker 20, 40, 80 at E18..F22"}, colx(5) + 6, rowy(19) + 36, false, nullptr,
         cells(E, 18, 5, 22)},
        {"symbolpicker", {"control add symbolpicker at H18..I20"}, colx(H) + 40, rowy(19) + 30, false, nullptr,
         cells(H, 18, 8, 20)},
        {"field", {"control add field at B6..C7"}, colx(2) - 12, rowy(6) + 23, false, "hello", cells(B, 6, 2, 7)},
    };
    auto deselect = [&] {
        // A click on an empty cell drops the selection (and its knobs).
        vxt::click(d, win, colx(0) + 50, rowy(30));
        vxt::pause_ms(500);
    };
    for (const kind &k : kinds) {
        // A control changed by commands is made the only selected one.
        if (!k.change.empty()) deselect();
        for (const std::string &line : k.make) ASSERT_TRUE(command(line)) << k.name << "\n" << trace();
        if (k.change.empty()) continue;
        SCOPED_TRACE(k.name);
        vxt::pause_ms(300);
        shot before = grab(d, win);
        for (const std::string &line : k.change) ASSERT_TRUE(command(line)) << k.name << "\n" << trace();
        long n = 0;
        until_changed(before, k.watch, &n);
        EXPECT_GT(n, 0) << "no change on the screen";
    }
    deselect();

    for (const kind &k : kinds) {
        if (!k.change.empty()) continue;
        SCOPED_TRACE(k.name);
        shot before = grab(d, win);
        ASSERT_GT(before.w, 0);
        long n = 0;
        if (k.hold) {
            ASSERT_TRUE(vxt::press(d, win, k.px, k.py));
            shot held = until_changed(before, k.watch, &n);
            ASSERT_TRUE(vxt::release(d));
            EXPECT_GT(n, 0) << "no change while held";
            (void)held;
        } else {
            ASSERT_TRUE(vxt::click(d, win, k.px, k.py));
            if (k.typed) ASSERT_TRUE(vxt::type(d, k.typed));
            shot after = until_changed(before, k.watch, &n);
            EXPECT_GT(n, 0) << "no change on the screen";
            if (std::string(k.name) == "check") {
                // The checked box is darker than the empty one.
                EXPECT_GT(ctshot::dark(after, k.watch), ctshot::dark(before, k.watch) + 10);
            }
            if (std::string(k.name) == "radio") {
                // The mark moved from Left to Right: Right's diamond
                // darkened, Left's lightened.
                area left{colx(E) + 7, rowy(2) + 7, colx(E) + 29, rowy(2) + 28};
                EXPECT_GT(ctshot::dark(after, k.watch), ctshot::dark(before, k.watch) + 10);
                EXPECT_LT(ctshot::dark(after, left), ctshot::dark(before, left) - 10);
            }
        }
        vxt::pause_ms(300);
    }
}

INSTANTIATE_TEST_SUITE_P(Win, WinSheetControls, ::testing::Values("", "-mono"),
                         [](const auto &i) { return std::string(*i.param ? "Mono" : "Defaults"); });

// The pointer's shape as the screen shows it (size, hot spot and pixels);
// "" when it cannot be read.
std::string pointer_shape(const std::string &d) {
    std::string shape;
#ifdef VX_HAVE_XFIXES
    Display *x = XOpenDisplay(d.c_str());
    if (!x) return shape;
    int ev, er;
    if (XFixesQueryExtension(x, &ev, &er))
        if (XFixesCursorImage *im = XFixesGetCursorImage(x)) {
            shape = std::to_string(im->width) + "x" + std::to_string(im->height) + "+" + std::to_string(im->xhot) +
                    "+" + std::to_string(im->yhot) + ":";
            for (int i = 0; i < im->width * im->height; i++) shape += std::to_string(im->pixels[i] & 0xFFFFFFFF) + ",";
            XFree(im);
        }
    XCloseDisplay(x);
#else
    (void)d;
#endif
    return shape;
}

// A modeless dialog of the running program, changed by command lines typed
// in the worksheet, by keys and by presses: each change shows at once.
TEST(WinDialogControls, ItemCommandsDimmingWheelsAndPressesShowAtOnce) {
    const std::string d = vxt::fixture_display();
    ASSERT_FALSE(d.empty());
    vxt::program p;
    ASSERT_TRUE(p.start());
    struct stop {
        vxt::program &p;
        ~stop() {
            p.signal(SIGTERM);
            p.wait(20);
        }
    } stopper{p};
    auto trace = [&] {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    };
    unsigned long win = vxt::wait_window(d, "Worksheet", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    // Keys go where the pointer is: typed lines over the worksheet.
    auto command = [&](const std::string &line) {
        return vxt::move(d, win, 300, 300) && vxt::type(d, line) && vxt::key(d, "ctrl+Return") &&
               p.wait_trace("command\t" + line, 20);
    };
    // The dialog at 600, 400 on the screen, 500 x 400 pixels (100 dpi).
    const std::vector<std::string> build = {
        "dialog make titled \"Probe\", (8640, 5760) (15840, 11520)",
        "control add listbox \"\", \"a\", \"b\", \"c\", \"d\" within (200, 200) (2600, 2200)",
        "control add check \"One\", \"Two\" within (3000, 200) (5600, 1000)",
        "control add radio \"Left\", \"Right\" within (3000, 1200) (5600, 2000)",
        "control add field within (200, 2600) (2600, 3000)",
        "control add numberwheel within (3000, 2600) (5600, 3000)",
        "control wheelrange 0, 10",
        "control wheelvalue 5",
        "control add field within (200, 3400) (5600, 5400)",
        "control scroller on",
        // The texts drawn whole, for their widths.
        "control add listbox \"\", \"-\", \"One\", \"Two\", \"Left\", \"Right\", \"Bravo\" within (5800, 200) (7150, 3000)",
        "run dialog",
    };
    for (const std::string &line : build) ASSERT_TRUE(command(line)) << line << "\n" << trace();
    unsigned long dlg = vxt::wait_window(d, "Probe", 20);
    ASSERT_NE(dlg, 0u) << p.stderr_text();

    // Where the controls show, in the dialog's pixels.
    auto listrow = [](int k) { return area{16, 16 + 17 * k, 179, 32 + 17 * k}; };  // k from 0
    const area one{216, 22, 230, 36}, two{333, 22, 347, 36}, right{313, 91, 331, 109};
    const area field{16, 183, 179, 206}, wheel{211, 185, 370, 205}, big{16, 238, 360, 373};
    const area framed{12, 179, 183, 210};  // the small field with its frame, which the veil greys
    enum { darker, lighter, changes, back };
    struct change {
        const char *what;
        std::vector<std::string> lines;
        area at;
        int becomes;  // back: as before the change above
    };
    const change changes_[] = {
        {"relabel", {"dialog controls 1", "control relabel 2, \"Bravo\""}, listrow(1), darker},
        {"list selectitems", {"control selectitems 3"}, listrow(2), darker},
        {"list deselectitems", {"control deselectitems 3"}, listrow(2), lighter},
        {"check selectitems", {"dialog controls 2", "control selectitems 1, 2"}, {one.x1, one.y1, two.x2, two.y2}, darker},
        {"check greyitems", {"control greyitems 2"}, two, lighter},
        {"check deselectitems", {"control deselectitems 1"}, one, lighter},
        {"radio selectitems", {"dialog controls 3", "control selectitems 2"}, right, darker},
        {"dim", {"dialog controls 4", "control dim"}, framed, changes},
        {"undim", {"control undim"}, framed, back},
    };
    shot last;
    for (const change &c : changes_) {
        SCOPED_TRACE(c.what);
        shot before = grab(d, dlg);
        ASSERT_GT(before.w, 0);
        for (const std::string &line : c.lines) ASSERT_TRUE(command(line)) << trace();
        auto shows = [&](const shot &now) {
            switch (c.becomes) {
            case darker: return dark(now, c.at) > dark(before, c.at) + 10;
            case lighter: return dark(now, c.at) < dark(before, c.at) - 10;
            case changes: return changed(before, now, c.at) > 0;
            default: return changed(last, now, c.at) == 0;
            }
        };
        bool seen = false;
        for (int i = 0; i < 50 && !seen; i++) {
            seen = shows(grab(d, dlg));
            if (!seen) vxt::pause_ms(100);
        }
        EXPECT_TRUE(seen) << "not shown on the screen";
        last = before;
    }

    // The items' texts show whole, the relabelled one too.
    {
        const shot s = grab(d, dlg);
        const struct {
            const char *text;
            area at;
        } texts[] = {{"One", {232, 20, 331, 40}},   {"Two", {349, 20, 388, 40}},  {"Left", {236, 88, 311, 112}},
                     {"Right", {332, 88, 388, 112}}, {"Bravo", listrow(1)}};
        for (int k = 0; k < 5; k++) {
            int whole = ctshot::inkwidth(s, {405, 16 + 17 * (k + 1), 494, 32 + 17 * (k + 1)});
            EXPECT_GT(whole, 0) << texts[k].text;
            EXPECT_NEAR(ctshot::inkwidth(s, texts[k].at), whole, 1) << "\"" << texts[k].text << "\" is not whole";
        }
    }

    // Waits until the area of the dialog shows what the test asks.
    auto until = [&](const std::function<bool(const shot &)> &test) {
        for (int i = 0; i < 50; i++) {
            if (test(grab(d, dlg))) return true;
            vxt::pause_ms(100);
        }
        return false;
    };
    // Tab from the field into the wheel selects the wheel's text; typed,
    // it replaces it, and Tab out clamps the wheel to its range.
    auto into_wheel = [&] {
        EXPECT_TRUE(vxt::click(d, dlg, 250, 195));  // the wheel's caret: nothing selected
        EXPECT_TRUE(vxt::click(d, dlg, 100, 195));
        shot before = grab(d, dlg);
        EXPECT_TRUE(vxt::key(d, "Tab"));
        EXPECT_TRUE(until([&](const shot &s) { return dark(s, wheel) > dark(before, wheel) + 200; }))
            << "the wheel's text is not selected";
    };
    into_wheel();
    shot before = grab(d, dlg);
    ASSERT_TRUE(vxt::type(d, "10"));
    ASSERT_TRUE(until([&](const shot &s) { return changed(before, s, wheel) > 0; }));
    ASSERT_TRUE(vxt::key(d, "Tab"));
    ASSERT_TRUE(until([&](const shot &s) { return dark(s, wheel) < dark(before, wheel) - 200; }));
    vxt::pause_ms(300);
    const shot ten = grab(d, dlg);
    into_wheel();
    ASSERT_TRUE(vxt::type(d, "99"));
    ASSERT_TRUE(vxt::key(d, "Tab"));
    EXPECT_TRUE(until([&](const shot &s) { return changed(ten, s, wheel) == 0; })) << "99 is not shown as 10";

    // A press on the big field's scroll bar leaves the keyboard with the
    // small field: the key typed after it shows there.
    ASSERT_TRUE(vxt::click(d, dlg, 100, 195));
    before = grab(d, dlg);
    ASSERT_TRUE(vxt::click(d, dlg, 377, 300));
    ASSERT_TRUE(vxt::type(d, "x"));
    EXPECT_TRUE(until([&](const shot &s) { return dark(s, field) > dark(before, field) + 10; }))
        << "the typed key is not in the field";
    EXPECT_EQ(changed(before, grab(d, dlg), big), 0) << "the key went to the field of the scroll bar";

    // The pointer: a hand over the list's items, the arrow over its empty
    // rows as over the dialog's background.
    const std::string bg = [&] {
        vxt::move(d, dlg, 450, 380);
        std::string a, b = pointer_shape(d);
        for (int i = 0; i < 20 && a != b; i++) {
            vxt::pause_ms(100);
            a = b;
            b = pointer_shape(d);
        }
        return b;
    }();
    ASSERT_FALSE(bg.empty()) << "the pointer's shape cannot be read (XFixes: libxfixes-dev)";
    auto pointer_until = [&](int x, int y, bool same) {
        vxt::move(d, dlg, x, y);
        for (int i = 0; i < 50; i++) {
            vxt::move(d, dlg, x + i % 2, y);
            if ((pointer_shape(d) == bg) == same) return true;
            vxt::pause_ms(100);
        }
        return false;
    };
    EXPECT_TRUE(pointer_until(60, 24, false)) << "no hand over an item";
    EXPECT_TRUE(pointer_until(60, 130, true)) << "a hand over the empty rows";
}

}  // namespace
