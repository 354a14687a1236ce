// Objects of the running program under mwm after grouping and ungrouping
// by pointer and keys: the sheet window, read off the screen, equals its
// fresh repaint (every X window exposed), so no knob of the gone group is
// left between its members.
#include <gtest/gtest.h>

#include <string>

#include "controls/ct_shot.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::shot;

class MwmObjRepaint : public SheetLinesTest {};

TEST_F(MwmObjRepaint, NoKnobStaysAfterUngroup) {
    ASSERT_TRUE(runlines({"object add rectangle B4..C8", "object add oval F4..G8"}));
    // The rectangle clicked, the oval Control-clicked (their middles).
    vxt::pause_ms(500);
    ASSERT_TRUE(vxt::click(d, w, 300, 200));
    ASSERT_TRUE(vxt::keydown(d, "ctrl"));
    ASSERT_TRUE(vxt::click(d, w, 720, 198));
    ASSERT_TRUE(vxt::keyup(d, "ctrl"));
    ASSERT_TRUE(ask("object group on"));
    ASSERT_TRUE(ask("object group off"));
    // A click on a cell below them.
    ASSERT_TRUE(vxt::click(d, w, 460, 400));
    const shot now = vxt::settled(d, w);
    EXPECT_EQ(vxt::stale(d, w, {45, 80, now.w - 20, now.h - 20}), 0) << "knobs of the group are left";
}

}  // namespace
