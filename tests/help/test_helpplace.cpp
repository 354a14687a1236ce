// Where help windows open in the running program: a second window on the
// manual steps past the first, as a second sheet window does.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/xharness.h"

TEST(WinHelpPlace, ASecondHelpWindowStepsPastTheFirst) {
    const std::string d = vxt::fixture_display();
    char tmpl[] = "/tmp/vxhelpplaceXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    const std::string script = dir + "/twice.scv";
    // Help > Windows, twice.
    ASSERT_TRUE(vxt::compile_script("help topic 7, \"VrlxHelp\"\nhelp topic 7, \"VrlxHelp\"\n", script));
    vxt::program p;
    p.args = {script};
    ASSERT_TRUE(p.start());
    unsigned long first = vxt::wait_window(d, "Vorlex Help", 30);
    unsigned long second = vxt::wait_window(d, "Vorlex Help1", 30);
    ASSERT_NE(first, 0u) << p.stderr_text();
    ASSERT_NE(second, 0u) << p.stderr_text();
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(vxt::window_origin(d, first, &x1, &y1));
    ASSERT_TRUE(vxt::window_origin(d, second, &x2, &y2));
    // Right by a ninth of an inch and down by a quarter, as sheet windows
    // cascade without a window manager.
    EXPECT_GT(x2, x1);
    EXPECT_GT(y2, y1);
    EXPECT_LT(x2 - x1, 100);
    EXPECT_LT(y2 - y1, 100);
    p.signal(SIGTERM);
    p.wait(20);
    std::filesystem::remove_all(dir);
}
