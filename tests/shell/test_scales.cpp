// The scroll-bar scales as pure functions of the owners' numbers.
#include <gtest/gtest.h>

#include "shell/scrollbar.h"

namespace {

TEST(SheetScale, SliderIsThePartInViewAtLeastEleven) {
    struct row {
        s32 trough, first, last, extent, slider, range;
    } rows[] = {
        {300, 0, 39, 200, 58, 242},   // 300 x 39 / 200, truncated
        {40, 0, 39, 200, 11, 29},     // 7 is raised to 11
        {300, 0, 39, 0, 60, 240},     // no extent yet: a fifth
        {300, 0, 500, 200, 300, 0},   // all in view: the whole trough
        {5, 0, 39, 200, 5, 0},        // a trough shorter than 11 holds the slider
    };
    for (const row &r : rows) {
        sbset s = sheet_scale(r.trough, {r.first, r.last, r.extent});
        EXPECT_EQ(s.slider, r.slider) << r.trough << " " << r.extent;
        EXPECT_EQ(s.range, r.range) << r.trough << " " << r.extent;
        EXPECT_EQ(s.maximum, r.trough);
        EXPECT_EQ(s.value, 0);
    }
}

TEST(SheetScale, PositionsSitInTheTroughAndTheEndOfTheSheetAtItsEnd) {
    // Vertical: a short slider gets the page increment 1.
    sbset s = sheet_vpos(300, {0, 39, 200}, 100);
    EXPECT_EQ(s.slider, 58);
    EXPECT_EQ(s.page, 58);
    EXPECT_EQ(s.value, 100);
    s = sheet_vpos(300, {0, 39, 200}, 1000);
    EXPECT_EQ(s.value, 242);
    s = sheet_vpos(40, {0, 39, 200}, 3);
    EXPECT_EQ(s.slider, 11);
    EXPECT_EQ(s.page, 1);
    // The last row of the sheet in view: the end, whatever was asked.
    s = sheet_vpos(300, {32700, 32767, 32767}, 0);
    EXPECT_EQ(s.value, 300 - s.slider);
    // No extent: fraction 0, slider 11.
    EXPECT_EQ(sheet_vpos(300, {0, 39, 0}, 0).slider, 11);

    // Horizontal: moved takes the position (cut to the range); unmoved
    // keeps the present value, or 0 when it lies beyond the new range.
    s = sheet_hpos(200, {0, 10, 100}, 50, 7, true);
    EXPECT_EQ(s.slider, 20);
    EXPECT_EQ(s.value, 50);
    EXPECT_EQ(sheet_hpos(200, {0, 10, 100}, 500, 7, true).value, 180);
    EXPECT_EQ(sheet_hpos(200, {0, 10, 100}, 50, 7, false).value, 7);
    EXPECT_EQ(sheet_hpos(200, {0, 10, 100}, 50, 190, false).value, 0);
}

TEST(EditScale, TextsThatFitFillTheTrough) {
    // 20 lines of 12 pixels in view, one line of text: the whole trough.
    sbedit e;
    e.top = 0, e.bottom = 240, e.lineheight = 12, e.lines = 1;
    sbset s = edit_vscale(200, e);
    EXPECT_EQ(s.slider, 200);
    EXPECT_EQ(s.range, 0);
    // 100 lines, the 50th first: total 119.
    e.lines = 100, e.first = 50;
    s = edit_vscale(200, e);
    EXPECT_EQ(s.slider, 200 * 20 / 119);
    EXPECT_EQ(s.value, 200 * 50 / 119);
    EXPECT_EQ(s.incr, (200 - s.slider) / 119 > 0 ? (200 - s.slider) / 119 : 1);
    EXPECT_EQ(s.page, (200 - s.slider) * 20 / 119);
    // A first line above 0 never shows as 0.
    e.lines = 10000, e.first = 1;
    s = edit_vscale(200, e);
    EXPECT_EQ(s.value, 1);
    EXPECT_EQ(s.slider, 11);
    // A trough of 10 pixels or less: the slider fills it.
    EXPECT_EQ(edit_vscale(8, e).slider, 8);
}

TEST(EditScale, ZeroCountsDivideByNothing) {
    // A window lower than one line, and a text of no lines.
    sbedit e;
    e.top = 0, e.bottom = 5, e.lineheight = 12, e.lines = 1;
    sbset s = edit_vscale(200, e);
    EXPECT_GE(s.slider, 1);
    EXPECT_LE(s.slider, 200);
    e.lines = 0;
    EXPECT_GE(edit_vscale(200, e).slider, 1);
    e.lineheight = 0;
    EXPECT_GE(edit_vscale(200, e).slider, 1);
    // A trough of 0 still gives a slider of 1 pixel in a bar of 1.
    s = edit_vscale(0, e);
    EXPECT_EQ(s.slider, 1);
    EXPECT_EQ(s.maximum, 1);

    // Horizontal: a text width of 0 is all in view.
    sbedit h;
    h.left = 4, h.right = 300, h.textwidth = 0;
    s = edit_hscale(200, h, 0);
    EXPECT_EQ(s.slider, 200);
    EXPECT_EQ(s.range, 0);
}

TEST(EditScale, Horizontal) {
    sbedit h;
    h.left = 10, h.right = 110, h.textwidth = 400;  // a quarter in view
    sbset s = edit_hscale(200, h, 0);
    EXPECT_EQ(s.slider, 50);
    EXPECT_EQ(s.page, 37);  // 150 x 0.25
    EXPECT_EQ(edit_hscale(200, h, 190).value, 150);
    // Scrolled sideways, a value of 0 shows as 1.
    h.sideways = true;
    EXPECT_EQ(edit_hscale(200, h, 0).value, 1);
    // No view edges: fraction 0, slider 11.
    h.left = 0;
    EXPECT_EQ(edit_hscale(200, h, 0).slider, 11);
}

TEST(HelpScale, HundredLinesInATwentyLineView) {
    sbhelp h{12, 0, 240, 100};
    sbset s = help_scale(200, h, 0);
    EXPECT_EQ(s.slider, 26);  // 200 x 16 / 119
    EXPECT_EQ(s.page, int((200 - 26) * 0.16));
    EXPECT_EQ(s.incr, 1);     // 174 / 100
    EXPECT_EQ(s.value, 0);
    // A position that reaches the trough shortens the slider.
    s = help_scale(200, h, 180);
    EXPECT_EQ(s.slider, 19);
    EXPECT_EQ(s.value, 180);
    // No lines laid out: 12 pixels a line.
    EXPECT_EQ(help_scale(200, {0, 0, 240, 100}, 0).slider, 26);
}

TEST(HelpScale, EmptyPagesAndTinyViewsDivideByNothing) {
    struct row {
        sbhelp h;
        s32 trough, position;
    } rows[] = {
        {{12, 0, 240, 0}, 200, 1},    // an empty page
        {{12, 0, 0, 0}, 200, 1},      // no view either
        {{12, 0, 24, 1}, 200, 0},     // fewer than four lines in view
        {{12, 0, 240, 100}, 200, 199},  // the position at the end
        {{12, 0, 240, 100}, 0, 5},    // no trough
    };
    for (const row &r : rows) {
        sbset s = help_scale(r.trough, r.h, r.position);
        EXPECT_GE(s.slider, 1);
        EXPECT_LE(s.slider, s.maximum);
        EXPECT_GE(s.incr, 1);
        EXPECT_GE(s.page, 1);
        EXPECT_LE(s.value, s.range);
    }
}

}  // namespace
