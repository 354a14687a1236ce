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
#include "support/xharness.h"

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

class WinSheetControls : public ::testing::TestWithParam<const char *> {
protected:
    std::string d, dir;
    vxt::program p;
    unsigned long win = 0;

    void SetUp() override {
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
    }
    void TearDown() override {
        p.signal(SIGTERM);
        p.wait(20);
    }
    std::string trace() const {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    }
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
                EXPECT_GT(dark(after, k.watch), dark(before, k.watch) + 10);
            }
            if (std::string(k.name) == "radio") {
                // The mark moved from Left to Right: Right's diamond
                // darkened, Left's lightened.
                area left{colx(E) + 7, rowy(2) + 7, colx(E) + 29, rowy(2) + 28};
                EXPECT_GT(dark(after, k.watch), dark(before, k.watch) + 10);
                EXPECT_LT(dark(after, left), dark(before, left) - 10);
            }
        }
        vxt::pause_ms(300);
    }
}

INSTANTIATE_TEST_SUITE_P(Win, WinSheetControls, ::testing::Values("", "-mono"),
                         [](const auto &i) { return std::string(*i.param ? "Mono" : "Defaults"); });

}  // namespace
