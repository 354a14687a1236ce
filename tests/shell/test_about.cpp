// The About box of the real program, opened by the window manager's
// message: one box for two quick requests, redrawn whole when exposed
// again, closed by a key; its lines centred and clear of the logo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/ct_shot.h"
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

// Under the window manager: the version lines (under the logo) share one
// axis and the credit lines (right of it) another, each line's ink centred
// on its group's within 2 pixels; no text comes within 6 pixels of the box
// of the logo's green triangle.
TEST(MwmAbout, LinesCentredOnOneAxisClearOfTheTriangle) {
    const std::string d = vxt::fixture_display();
    program p;
    unsigned long bar = vxt::start_menubar(p);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::send_motif_message(d, bar, 1));
    unsigned long box = vxt::wait_window(d, "About Vorlex", 20);
    ASSERT_NE(box, 0u) << p.stderr_text();
    auto black = [](unsigned long px) { return px == 0; };
    auto green = [](unsigned long px) {
        int r = int(px >> 16) & 0xFF, g = int(px >> 8) & 0xFF, b = int(px) & 0xFF;
        return g > r + 40 && g > b + 40;
    };
    // Drawn once the last credit line (baseline 210) has its ink.
    ctshot::shot s;
    for (int i = 0; i < 50; i++) {
        s = ctshot::grab(d, box);
        bool done = false;
        for (int y = 202; s.w >= 500 && s.h >= 235 && y < 210 && !done; y++)
            for (int x = 200; x < 496 && !done; x++) done = black(s.at(x, y));
        if (done) break;
        vxt::pause_ms(100);
    }
    ASSERT_GE(s.w, 500);
    ASSERT_GE(s.h, 235);
    // The triangle's box.
    int gx1 = s.w, gy1 = s.h, gx2 = -1, gy2 = -1;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++)
            if (green(s.at(x, y))) gx1 = std::min(gx1, x), gy1 = std::min(gy1, y), gx2 = std::max(gx2, x), gy2 = std::max(gy2, y);
    ASSERT_GE(gx2, gx1) << "no logo";
    long near = 0;
    for (int y = 4; y < s.h - 4; y++)
        for (int x = 4; x < s.w - 4; x++)
            near += black(s.at(x, y)) && x >= gx1 - 6 && x <= gx2 + 6 && y >= gy1 - 6 && y <= gy2 + 6;
    EXPECT_EQ(near, 0) << "text touches the triangle (" << gx1 << "," << gy1 << ")-(" << gx2 << "," << gy2 << ")";
    // Twice the middle of a line's ink in the rows above its baseline, from
    // x1 to x2; -1 when it has none.
    auto middle = [&](int base, int rows, int x1, int x2) {
        int first = -1, last = -1;
        for (int x = x1; x <= x2; x++)
            for (int y = base - rows; y < base; y++)
                if (black(s.at(x, y))) {
                    if (first < 0) first = x;
                    last = x;
                }
        return first < 0 ? -1 : first + last;
    };
    struct group {
        const char *what;
        bool version;  // left of x 180, beside the lower credit lines
        std::vector<int> bases;
        int rows;
    };
    const group groups[] = {{"version", true, {170, 185, 200}, 10},
                            {"credits", false, {30, 55, 80, 105, 150, 165, 180, 195, 210}, 8}};
    for (const group &g : groups) {
        SCOPED_TRACE(g.what);
        std::vector<int> mids;
        for (int base : g.bases) {
            int x1 = !g.version && base >= 150 ? 180 : 4, x2 = g.version ? 179 : s.w - 5;
            int m = middle(base, g.rows, x1, x2);
            EXPECT_GE(m, 0) << "no line at " << base;
            mids.push_back(m);
        }
        auto [lo, hi] = std::minmax_element(mids.begin(), mids.end());
        EXPECT_LE(*hi - *lo, 4) << "the lines' middles lie from x " << *lo / 2 << " to " << *hi / 2;
    }
    ASSERT_TRUE(vxt::click(d, box, 250, 120));
    for (int i = 0; i < 40 && vxt::viewable(d, box); i++) vxt::pause_ms(100);
    EXPECT_FALSE(vxt::viewable(d, box)) << "a click does not close the box";
    p.signal(SIGTERM);
    p.wait(20);
}

}  // namespace
