// The bars of a document window on the fixture's server: the callback's
// reasons reach the window's scroll and scroll-bar slots.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <string>
#include <vector>

#include "shell/event.h"
#include "shell/scrollbar.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

using vxt::testkind_lines;

namespace {

class WinBars : public ::testing::Test {
 protected:
    std::string d;
    vxt::testwin t;
    Widget vb = nullptr, hb = nullptr;
    void SetUp() override {
        ASSERT_TRUE(tk::drawing_ready());
        d = vxt::fixture_display();
        reset_event_state();
        dialog_win = 0;
        t.name = "S";
        ASSERT_TRUE(tk::open_test_window(t, "Bars", rctg{100, 100, 400, 500}));
        vb = static_cast<Widget>(t.w.vsb);
        hb = static_cast<Widget>(t.w.hsb);
        ASSERT_NE(vb, nullptr);
        ASSERT_NE(hb, nullptr);
        settle();
        vxt::testkind_clear();
    }
    void TearDown() override {
        WNCloseWindow(&t.w);
        reset_event_state();
        dialog_win = 0;
    }
    void settle() {
        XSync(display, False);
        tk::run_for(200);
    }
    // Gives the bar a scale: slider of `slider` pixels at `value`.
    void scale(Widget bar, int slider, int value) {
        int trough = bar_trough(bar);
        XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, trough, XmNsliderSize, slider, XmNvalue, value,
                      XmNpageIncrement, slider, nullptr);
        if (bar == vb)
            t.w.vsbrange = s16(trough - slider);
        else
            t.w.hsbrange = s16(trough - slider);
    }
    // Points along the bar in its own pixels: the trough starts after the
    // arrow, which is as long as the bar is thick.
    struct geom {
        int thick, length, arrow, inset;
    };
    geom bar_geom(Widget bar) {
        Dimension w = 0, h = 0, sh = 0, hl = 0;
        unsigned char o = 0;
        XtVaGetValues(bar, XmNwidth, &w, XmNheight, &h, XmNshadowThickness, &sh, XmNhighlightThickness, &hl,
                      XmNorientation, &o, nullptr);
        int inset = sh + hl;
        int thick = o == XmVERTICAL ? w : h, length = o == XmVERTICAL ? h : w;
        return {thick, length, thick - 2 * inset, inset};
    }
    bool press_along(Widget bar, int along) {
        geom g = bar_geom(bar);
        bool vertical = bar == vb;
        int x = vertical ? g.thick / 2 : along, y = vertical ? along : g.thick / 2;
        return vxt::press(d, XtWindow(bar), x, y);
    }
    bool click_along(Widget bar, int along) {
        if (!press_along(bar, along)) return false;
        return vxt::release(d);
    }
    std::vector<std::string> scrolls() { return testkind_lines(" scroll "); }
    std::vector<std::string> barcalls() { return testkind_lines(" scrollbar "); }
};

TEST_F(WinBars, TroughAndArrowsGiveTheScrollCodes) {
    for (Widget bar : {vb, hb}) {
        bool vertical = bar == vb;
        scale(bar, 40, 60);
        geom g = bar_geom(bar);
        int trough0 = g.inset + g.arrow;
        int trough = bar_trough(bar);
        vxt::testkind_clear();
        ASSERT_TRUE(click_along(bar, trough0 + trough - 5));  // below (right of) the slider
        settle();
        ASSERT_TRUE(click_along(bar, trough0 + 5));  // above (left of) it
        settle();
        ASSERT_TRUE(click_along(bar, g.length - g.inset - g.arrow / 2));  // the increment arrow
        settle();
        ASSERT_TRUE(click_along(bar, g.inset + g.arrow / 2));  // the decrement arrow
        settle();
        std::vector<std::string> want = vertical
                                            ? std::vector<std::string>{"S scroll 7 0", "S scroll 5 0",
                                                                       "S scroll 3 0", "S scroll 1 0"}
                                            : std::vector<std::string>{"S scroll 8 0", "S scroll 6 0",
                                                                       "S scroll 4 0", "S scroll 2 0"};
        // The loop's repeat may add an arrow call at the release; the first
        // of each kind is what the click gave.
        std::vector<std::string> got = scrolls();
        std::vector<std::string> firsts;
        for (auto &s : got)
            if (firsts.empty() || firsts.back() != s) firsts.push_back(s);
        EXPECT_EQ(firsts, want) << (vertical ? "vertical" : "horizontal");
    }
}

TEST_F(WinBars, DraggingToTheEndStopsOneShortOfTheRange) {
    scale(vb, 40, 0);
    geom g = bar_geom(vb);
    int trough0 = g.inset + g.arrow;
    ASSERT_TRUE(press_along(vb, trough0 + 20));
    ASSERT_TRUE(vxt::move(d, XtWindow(vb), g.thick / 2, g.length + 200));
    settle();
    ASSERT_TRUE(vxt::release(d));
    settle();
    int limit = bar_trough(vb) - 40 - 1;
    std::vector<std::string> calls = barcalls();
    ASSERT_FALSE(calls.empty());
    bool dragged = false;
    for (auto &c : calls) {
        int h = 0, what = 0, value = 0;
        ASSERT_EQ(sscanf(c.c_str(), "S scrollbar %d %d %d", &h, &what, &value), 3) << c;
        EXPECT_EQ(h, 0);
        EXPECT_LE(value, limit) << c;
        if (what == 0) dragged = true;
    }
    EXPECT_TRUE(dragged);
    EXPECT_EQ(calls.back(), "S scrollbar 0 1 " + std::to_string(limit));
}

TEST_F(WinBars, SliderReleasedInPlaceOrElsewhereUnchanged) {
    scale(vb, 40, 50);
    geom g = bar_geom(vb);
    int mid = g.inset + g.arrow + 50 + 20;
    ASSERT_TRUE(click_along(vb, mid));
    settle();
    // The loop reports the release in place (the toolkit's own report of
    // the unchanged value may follow).
    ASSERT_FALSE(barcalls().empty());
    EXPECT_EQ(barcalls().front(), "S scrollbar 0 2 0");
    // Pressed, moved across the bar (no change of value) and released.
    vxt::testkind_clear();
    ASSERT_TRUE(press_along(vb, mid));
    ASSERT_TRUE(vxt::move(d, XtWindow(vb), g.thick / 2 + 2, mid));
    ASSERT_TRUE(vxt::release(d));
    settle();
    ASSERT_FALSE(barcalls().empty());
    EXPECT_EQ(barcalls().back(), "S scrollbar 0 1 50");
}

TEST_F(WinBars, HeldArrowRepeatsAndAnArrowAtTheEndStillScrolls) {
    scale(vb, 40, 0);
    geom g = bar_geom(vb);
    ASSERT_TRUE(press_along(vb, g.length - g.inset - g.arrow / 2));
    tk::run_for(1500);
    ASSERT_TRUE(vxt::release(d));
    settle();
    size_t held = scrolls().size();
    EXPECT_GE(held, 3u);  // the click and repeats (the loop's and the toolkit's)
    EXPECT_EQ(scroll_incr_down, 0);
    // Nothing more after the release.
    tk::run_for(500);
    EXPECT_EQ(scrolls().size(), held);
    for (auto &s : scrolls()) EXPECT_EQ(s, "S scroll 3 0");

    // At its end, a click on the down arrow scrolls one line at the release.
    int trough = bar_trough(vb);
    scale(vb, 40, trough - 40);
    vxt::testkind_clear();
    ASSERT_TRUE(click_along(vb, g.length - g.inset - g.arrow / 2));
    settle();
    EXPECT_EQ(scrolls(), std::vector<std::string>{"S scroll 3 0"});
}

TEST_F(WinBars, IgnoredInModalStateWithoutRangeOrOwner) {
    geom g = bar_geom(vb);
    int trough0 = g.inset + g.arrow;
    scale(vb, 40, 60);
    dialog_win = 1;
    ASSERT_TRUE(click_along(vb, trough0 + bar_trough(vb) - 5));
    settle();
    dialog_win = 0;
    t.w.vsbrange = 0;
    ASSERT_TRUE(click_along(vb, trough0 + bar_trough(vb) - 5));
    settle();
    EXPECT_TRUE(scrolls().empty());
    // A bar of no listed window.
    XmScrollBarCallbackStruct cb{};
    cb.reason = XmCR_PAGE_INCREMENT;
    scrollCB(reinterpret_cast<struct _WidgetRec *>(XtParent(vb)), nullptr, &cb);
    EXPECT_TRUE(scrolls().empty());
}

}  // namespace
