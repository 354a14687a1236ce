// The window-test helpers themselves: a private server comes up, answers
// and is stopped by its process id.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "support/xharness.h"
// After the test framework: Xlib's macros would reach into it.
#include <X11/Xlib.h>

TEST(Harness, PrivateServerStartsAndStops) {
    vxt::xserver x;
    ASSERT_TRUE(x.start({"-screen", "0", "320x200x24"}));
    // Kept aside so that the check after stop does not depend on what stop leaves in x.
    pid_t pid = x.pid;
    EXPECT_EQ(vxt::pixel(x.display, 10, 10) >= 0, true);
    auto r = vxt::run({"xdpyinfo"}, {{"DISPLAY", x.display}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("320x200"), std::string::npos);
    x.stop();
    // Signal 0 only asks whether the process exists. A killed child that was not waited for still
    // counts, so stop must also have collected it.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(Harness, RunCollectsStatusOutputAndEnvironment) {
    auto r = vxt::run({"sh", "-c", "echo \"$A\"; echo err >&2; exit 3"}, {{"A", "x y"}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "x y\n");
    EXPECT_EQ(r.err, "err\n");
    // The limit of 0.3 seconds runs out long before the sleep ends, which is reported as status
    // -1.
    auto t = vxt::run({"sleep", "5"}, {}, 0.3);
    EXPECT_EQ(t.status, -1);
}

TEST(Harness, ScreenshotsCompareAndPixels) {
    vxt::xserver x;
    ASSERT_TRUE(x.start({"-screen", "0", "200x100x24"}));
    Display *d = XOpenDisplay(x.display.c_str());
    ASSERT_NE(d, nullptr);
    auto paint_root = [&](const char *colour) {
        XColor c, exact;
        XAllocNamedColor(d, DefaultColormap(d, 0), colour, &c, &exact);
        // Setting the background repaints nothing; the clear does that. The sync waits until the
        // server has done both, since the helpers that read the screen are not on this connection.
        XSetWindowBackground(d, DefaultRootWindow(d), c.pixel);
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
    };
    paint_root("#ff0000");
    EXPECT_EQ(vxt::pixel(x.display, 5, 5), 0xFF0000);
    char tmpl[] = "/tmp/vxshot.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string a = std::string(tmpl) + "/a.png", b = std::string(tmpl) + "/b.png", c = std::string(tmpl) + "/c.png";
    ASSERT_TRUE(vxt::screenshot(x.display, 10, 10, 40, 30, a));
    // Another place on the same plain root: equal content must compare as 0 wherever it was taken.
    ASSERT_TRUE(vxt::screenshot(x.display, 50, 50, 40, 30, b));
    EXPECT_EQ(vxt::compare_images(a, b), 0);
    paint_root("#0000ff");
    ASSERT_TRUE(vxt::screenshot(x.display, 10, 10, 40, 30, c));
    // The result counts differing pixels, so a full change of colour gives all 40 * 30 = 1200.
    EXPECT_EQ(vxt::compare_images(a, c), 40 * 30);
    EXPECT_EQ(vxt::pixel(x.display, 5, 5), 0x0000FF);
    std::filesystem::remove_all(tmpl);
    XCloseDisplay(d);
}
