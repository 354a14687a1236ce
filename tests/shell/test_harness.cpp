// The window-test helpers themselves: a private server comes up, answers
// and is stopped by its process id.
#include <gtest/gtest.h>
#include <signal.h>

#include "support/xharness.h"

TEST(Harness, PrivateServerStartsAndStops) {
    vxt::xserver x;
    ASSERT_TRUE(x.start({"-screen", "0", "320x200x24"}));
    pid_t pid = x.pid;
    EXPECT_EQ(vxt::pixel(x.display, 10, 10) >= 0, true);
    auto r = vxt::run({"xdpyinfo"}, {{"DISPLAY", x.display}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("320x200"), std::string::npos);
    x.stop();
    EXPECT_NE(kill(pid, 0), 0);
}

TEST(Harness, RunCollectsStatusOutputAndEnvironment) {
    auto r = vxt::run({"sh", "-c", "echo \"$A\"; echo err >&2; exit 3"}, {{"A", "x y"}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "x y\n");
    EXPECT_EQ(r.err, "err\n");
    auto t = vxt::run({"sleep", "5"}, {}, 0.3);
    EXPECT_EQ(t.status, -1);
}
