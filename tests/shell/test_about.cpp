// The About box of the real program, opened by the window manager's
// message: one box for two quick requests, redrawn whole when exposed
// again, closed by a key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/xharness.h"

using vxt::program;

namespace {

int count_windows(const std::string &d, const std::string &name) {
    std::string tree = vxt::run({"xwininfo", "-root", "-tree"}, {{"DISPLAY", d}}, 20).out;
    int n = 0;
    for (size_t p = 0; (p = tree.find("\"" + name + "\"", p)) != std::string::npos; p++) n++;
    return n;
}

TEST(WinAbout, OneBoxRedrawnWholeAndClosedByAKey) {
    std::string d = vxt::fixture_display();
    program p;
    ASSERT_TRUE(p.start());
    unsigned long top = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(top, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::send_motif_message(d, top, 1));
    ASSERT_TRUE(vxt::send_motif_message(d, top, 1));
    unsigned long box = vxt::wait_window(d, "About Vorlex", 20);
    ASSERT_NE(box, 0u) << p.stderr_text();
    vxt::pause_ms(500);
    EXPECT_EQ(count_windows(d, "About Vorlex"), 1);
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::window_origin(d, box, &x, &y));
    std::string dir = p.scratch;
    ASSERT_TRUE(vxt::screenshot(d, x, y, 500, 235, dir + "/first.png"));
    // Covered and shown again: the whole box comes back.
    vxt::run({"xdotool", "windowunmap", "--sync", std::to_string(box)}, {{"DISPLAY", d}}, 20);
    vxt::run({"xdotool", "windowmap", "--sync", std::to_string(box)}, {{"DISPLAY", d}}, 20);
    vxt::pause_ms(500);
    ASSERT_TRUE(vxt::screenshot(d, x, y, 500, 235, dir + "/second.png"));
    EXPECT_EQ(vxt::compare_images(dir + "/first.png", dir + "/second.png"), 0);
    // The logo's light-green top line is drawn.
    EXPECT_EQ(vxt::pixel(d, x + 100, y + 45), 0x009C00);
    ASSERT_TRUE(vxt::move(d, box, 250, 120));
    ASSERT_TRUE(vxt::key(d, "space"));
    for (int i = 0; i < 40 && count_windows(d, "About Vorlex"); i++) vxt::pause_ms(100);
    EXPECT_EQ(count_windows(d, "About Vorlex"), 0);
    ASSERT_TRUE(vxt::send_delete(d, top));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}

}  // namespace
