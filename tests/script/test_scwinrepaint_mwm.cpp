// A script window of the running program under mwm, by pointer and keys:
// after a delete of many selected lines the window, read off the screen,
// equals its fresh repaint (every X window exposed); Ctrl+End goes to the
// end of the text as Ctrl+Home goes to its start.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "controls/ct_shot.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::grab;
using ctshot::shot;

class MwmScriptRepaint : public SheetLinesTest {
protected:
    // A script window on twenty lines, in front.
    unsigned long twenty() {
        const std::string f = p.launch + "/twenty.vxs";
        {
            std::ofstream out(f, std::ios::binary);
            for (int i = 1; i <= 20; i++) out << "x = " << i * 1111 << "\r";
        }
        const unsigned long bar = vxt::wait_window(d, "Vorlex", 5);
        if (!ask("script edit \"" + f + "\"")) return 0;
        unsigned long s = vxt::wait_newest(d, {w, bar}, 20);
        if (s) focus(s);
        return s;
    }
};

// Lines of 18 pixels from y 5: line 1 clicked at its start, Shift-click
// at the end of line 19, BackSpace.
TEST_F(MwmScriptRepaint, ADeleteOfManyLinesRepaintsTheWindow) {
    unsigned long s = twenty();
    ASSERT_NE(s, 0u) << p.stderr_text();
    const shot before = vxt::settled(d, s);
    ASSERT_TRUE(vxt::click(d, s, 17, 14));
    ASSERT_TRUE(vxt::keydown(d, "shift"));
    ASSERT_TRUE(vxt::click(d, s, 120, 338));
    ASSERT_TRUE(vxt::keyup(d, "shift"));
    ASSERT_TRUE(vxt::key(d, "BackSpace"));
    const shot after = vxt::settled(d, s);
    EXPECT_GT(ctshot::changed(before, after, {0, 0, after.w - 1, after.h - 1}), 1000) << "nothing deleted";
    EXPECT_EQ(vxt::stale(d, s, {20, 0, after.w - 20, after.h - 20}), 0) << "deleted lines are still drawn";
}

// Ctrl+Home, Ctrl+End, then a typed 9: it shows on the empty line after
// the last (line 21), and the first line keeps its pixels.
TEST_F(MwmScriptRepaint, CtrlEndGoesToTheEndOfTheText) {
    unsigned long s = twenty();
    ASSERT_NE(s, 0u) << p.stderr_text();
    const shot before = vxt::settled(d, s);
    ASSERT_TRUE(vxt::key(d, "ctrl+Home"));
    ASSERT_TRUE(vxt::key(d, "ctrl+End"));
    ASSERT_TRUE(vxt::type(d, "9"));
    const ctshot::area last{8, 366, 60, 382}, first{8, 6, 200, 22};
    EXPECT_TRUE(until([&] { return ctshot::dark(grab(d, s), last) > 5; })) << "the 9 is not after the last line";
    EXPECT_EQ(ctshot::changed(before, vxt::settled(d, s), first), 0) << "the first line changed";
}

}  // namespace
