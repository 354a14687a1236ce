// Controls made by their bare command lines, typed in the edit bar of the
// running program under mwm: each is drawn whole, a scroll bar with its
// track and thumb, a number wheel with its value.
#include <gtest/gtest.h>

#include <string>

#include "ct_shot.h"
#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

// A new window (100 dpi, default sizes): columns of 104 pixels from x 97,
// rows of 21 or 22 pixels from y 78.
int colx(int c) { return 97 + c * 104; }
int rowy(int r) { return 78 + (r - 1) * 87 / 4; }

class MwmBareControls : public ProgramWindowTest {
protected:
    bool command(const std::string &line) {
        return vxt::type(d, line) && vxt::key(d, "ctrl+Return") && p.wait_trace("command\t" + line, 20);
    }
};

TEST_F(MwmBareControls, ScrollBarAndWheelAreDrawnWhole) {
    p.wm = true;
    ASSERT_TRUE(p.start());
    win = vxt::wait_window(d, "Worksheet", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::move(d, win, 600, 600));
    vxt::pause_ms(300);
    ASSERT_TRUE(command("control add scrollbar at E6..F6")) << trace();
    ASSERT_TRUE(command("control add numberwheel at B9..C10")) << trace();
    // A click on an empty cell drops the selection and its knobs.
    ASSERT_TRUE(vxt::click(d, win, colx(0) + 50, rowy(30)));
    vxt::pause_ms(600);
    const ctshot::shot s = ctshot::grab(d, win);
    ASSERT_GT(s.w, 0);
    auto size = [](ctshot::area a) { return long(a.x2 - a.x1 + 1) * (a.y2 - a.y1 + 1); };
    // The scroll bar: the thumb at the start of the track, then the track.
    const ctshot::area thumb{colx(4) + 24, rowy(6) + 7, colx(4) + 36, rowy(6) + 14};
    const ctshot::area track{colx(4) + 60, rowy(6) + 7, colx(6) - 40, rowy(6) + 14};
    EXPECT_GT(ctshot::dark(s, thumb), size(thumb) / 3) << "no thumb";
    EXPECT_LT(ctshot::dark(s, track), size(track) / 5) << "no track beside the thumb";
    // The wheel's field shows its value, 0, at its right end: the digit's
    // ink besides the field's frame (15 pixels of the area).
    const ctshot::area value{colx(2) + 50, rowy(9) + 16, colx(2) + 76, rowy(9) + 30};
    EXPECT_GE(ctshot::dark(s, value), 15 + 15) << "the wheel shows no value";
}

}  // namespace
