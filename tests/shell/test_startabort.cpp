// The abort key during start-up: a script named on the command line that
// never ends stops at Control+period, and the program goes on to its loop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/xharness.h"

namespace fs = std::filesystem;

TEST(WinStartAbort, ControlPeriodEndsAnEndlessStartUpScript) {
    const std::string d = vxt::fixture_display();
    char tmpl[] = "/tmp/vxstartabortXXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    const std::string script = dir + "/loop.scv";
    ASSERT_TRUE(vxt::compile_script("define i\ni = 0\nwhile 1\ni = i + 1\nend while\n", script));
    for (bool abort : {false, true}) {
        vxt::program p;
        p.args = {script};
        ASSERT_TRUE(p.start());
        ASSERT_TRUE(p.wait_trace("command\topen \"" + script + "\"", 30)) << p.stderr_text();
        unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(bar, 0u) << p.stderr_text();
        if (!abort) {
            // The script runs: the close the window manager asks for waits.
            ASSERT_TRUE(vxt::send_delete(d, bar));
            EXPECT_EQ(p.wait(1), -1) << "the start-up script ended by itself";
            continue;
        }
        ASSERT_TRUE(vxt::move(d, bar, 10, 10));
        ASSERT_TRUE(vxt::key(d, "ctrl+period"));
        // The script has ended: the loop answers the close.
        ASSERT_TRUE(vxt::send_delete(d, bar));
        EXPECT_EQ(p.wait(20), 0) << p.stderr_text();
    }
    fs::remove_all(dir);
}
