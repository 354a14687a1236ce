// A script whose function calls itself without end, run in the window: a
// message box names the call-depth limit, and the program goes on taking
// commands, keys and clicks.
#include <gtest/gtest.h>
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <string>

#include "support/program_fixture.h"

namespace {

class MwmScriptRecursion : public ProgramWindowTest {};

TEST_F(MwmScriptRecursion, EndlessRecursionShowsTheLimitAndLeavesTheProgramUsable) {
    p.wm = true;
    start_on("book.txt", "1\t2\n");
    std::ofstream(dir + "/endless.txt") << "define r\nr = f(1)\nfunction f(n)\n return f(n + 1)\nend function\n";
    ASSERT_TRUE(vxt::move(d, win, 200, 150));
    ASSERT_TRUE(command("script load \"" + dir + "/endless.txt\"")) << trace();
    unsigned long box = vxt::wait_newest(d, {win}, 20);
    ASSERT_NE(box, 0u) << "no message box; " << p.stderr_text() << trace();
    EXPECT_TRUE(vxt::comes_to_show(d, box, "Script functions call each other too deeply", vxt::box_font))
        << "the box does not name the limit";
    // The box's OK button, by the pointer.
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::text_at(d, box, "OK", vxt::box_font, &x, &y));
    ASSERT_TRUE(vxt::click(d, box, x, y));
    ASSERT_TRUE(waitfor([&] { return !vxt::viewable(d, box); })) << "the box stays";
    // Still usable: the next command line runs and shows its own box,
    // which the keys dismiss.
    ASSERT_TRUE(vxt::move(d, win, 200, 150));
    ASSERT_TRUE(command("message \"Ready\"")) << trace();
    unsigned long ready = vxt::wait_newest(d, {win, box}, 20);
    ASSERT_NE(ready, 0u) << p.stderr_text() << trace();
    EXPECT_TRUE(vxt::comes_to_show(d, ready, "Ready", vxt::box_font));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(waitfor([&] { return !vxt::viewable(d, ready); }));
    EXPECT_EQ(kill(p.pid, 0), 0) << p.stderr_text();
}

}  // namespace
