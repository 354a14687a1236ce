// The chosen tool of the tool column, chosen with the pointer: its icon
// stays readable on the dark pressed face (white ink on black).
#include <gtest/gtest.h>
// After the test framework (X11 defines None).
#include <X11/Xutil.h>

#include "support/program_fixture.h"

namespace {

class MwmToolIcons : public ProgramWindowTest {};

TEST_F(MwmToolIcons, TheChosenToolShowsItsIconInWhite) {
    p.wm = true;
    start_on("t.txt", "A1\t1\n");
    ASSERT_TRUE(vxt::move(d, win, 600, 600));
    vxt::pause_ms(300);
    // Icons of 35 pixels one above the other, the first from y 56, over
    // x 3 to 38 (a new window, default resources).
    const struct {
        const char *name;
        int index;
    } tools[] = {{"select", 1}, {"line", 5}, {"browse", 0}};
    for (const auto &t : tools) {
        const int cx = 21, cy = 56 + 36 * t.index + 17;
        ASSERT_TRUE(vxt::click(d, win, cx, cy)) << t.name;
        vxt::pause_ms(600);
        // Inside the bevel: the dark face and the icon's light lines.
        const int x1 = cx - 10, y1 = cy - 10, x2 = cx + 10, y2 = cy + 10;
        const long all = long(x2 - x1 + 1) * (y2 - y1 + 1), black = dark(x1, y1, x2, y2);
        EXPECT_GT(black, all / 2) << t.name << ": the face is not the pressed one";
        EXPECT_GE(all - black, 15) << t.name << ": the icon disappears on the pressed face";
    }
}

}  // namespace
