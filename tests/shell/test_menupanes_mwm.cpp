// Menus of the menu-bar window under mwm, opened with the pointer: the
// window menu names the About box as it is titled, and a pane leaves room
// between its longest texts and its border.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "controls/ct_shot.h"
#include "support/xharness.h"

namespace {

TEST(MwmMenuPanes, AboutItemAndRoomBesideTheTexts) {
    vxt::program p;
    unsigned long bar = vxt::start_menubar(p);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    const std::string d = vxt::fixture_display();
    // The window menu holds the item "About Vorlex" (the words, not a
    // name joined by "_"), as the manager reads it from the window.
    vxt::runresult menu = vxt::run({"xprop", "-id", std::to_string(bar), "_MOTIF_WM_MENU"}, {{"DISPLAY", d}}, 10);
    EXPECT_NE(menu.out.find("\\\"About Vorlex\\\" f.send_msg 1"), std::string::npos) << menu.out;
    // File opened: every text (the accelerators and dimmed items too)
    // stands clear of the pane's right border.
    ASSERT_TRUE(vxt::click(d, bar, 30, 18));
    vxt::pause_ms(800);
    Display *x = XOpenDisplay(d.c_str());
    ASSERT_TRUE(x);
    unsigned long root = RootWindow(x, DefaultScreen(x));
    XCloseDisplay(x);
    int bx = 0, by = 0;
    ASSERT_TRUE(vxt::window_origin(d, bar, &bx, &by));
    const ctshot::shot s = ctshot::grab(d, root);
    ASSERT_GT(s.w, 0);
    const int y1 = by + 60, y2 = by + 360;  // the items' rows
    auto ink = [&](int c) {  // pixels of the column that are not the white face
        int n = 0;
        for (int y = y1; y <= y2; y++) n += s.at(c, y) != 0xFFFFFF;
        return n;
    };
    // From the black desk right of the pane (400 pixels right of the
    // bar's left), leftwards past the pane's border to its white face, then
    // on to the last ink of a text.
    int c = bx + 400;
    ASSERT_GT(ink(c), (y2 - y1) / 2) << "the desk is not beside the pane";
    while (c > bx && ink(c) > (y2 - y1) / 2) c--;
    ASSERT_GT(c, bx + 60) << "no pane";
    const int border = c + 1;
    int last = c;
    while (last > bx && ink(last) == 0) last--;
    EXPECT_GE(c - last, 4) << "a text touches the border (border at " << border << ", ink at " << last << ")";
    vxt::key(d, "Escape");
    p.signal(SIGTERM);
    p.wait(20);
}

}  // namespace
