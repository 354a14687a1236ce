// Quitting with a changed script window, all with the pointer: the text
// thrown away by No is not compiled, so its errors are not shown.
#include <gtest/gtest.h>

#include <string>

#include "support/xharness.h"

namespace {

TEST(MwmScriptQuit, NoThrowsTheTextAwayWithoutCompilingIt) {
    vxt::program p;
    unsigned long bar = vxt::start_menubar(p);
    ASSERT_NE(bar, 0u) << p.stderr_text();
    const std::string d = vxt::fixture_display();
    // File > New Script.
    ASSERT_TRUE(vxt::click(d, bar, 30, 18));
    vxt::pause_ms(700);
    ASSERT_TRUE(vxt::click(d, bar, 70, 73));
    unsigned long w = vxt::wait_window(d, "Script", 20);
    ASSERT_NE(w, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::move(d, w, 150, 150));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::type(d, "put 5, A20X"));  // a syntax error
    vxt::pause_ms(300);
    // File > Quit asks about the script; No is clicked.
    ASSERT_TRUE(vxt::click(d, bar, 30, 18));
    vxt::pause_ms(700);
    ASSERT_TRUE(vxt::click(d, bar, 50, 390));
    unsigned long ask = vxt::wait_window(d, "Save Changes", 20);
    ASSERT_NE(ask, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::comes_to_show(d, ask, "Save the changes to \"Script\"?", vxt::box_font));
    ASSERT_TRUE(vxt::click(d, ask, 204, 63));
    // No box follows (the syntax error was one), and the quit goes on.
    EXPECT_EQ(vxt::wait_newest(d, {bar, w, ask}, 3), 0u) << "a box after No";
    EXPECT_EQ(p.wait(20), 0) << p.stderr_text();
}

}  // namespace
