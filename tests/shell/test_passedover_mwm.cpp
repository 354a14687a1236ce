// Program files of the start folder that the start-up search passed over,
// in the running program under the window manager: each is named in a box
// once the windows exist, one box a file, and only once; the program goes
// on with its own copies.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

class MwmPassedOver : public ProgramWindowTest {};

// A start script and a printer file in the start folder, neither allowed
// (no one answers the questions at start-up): two boxes, each naming its
// file, each once; then the start-up sheet, under the program's own menus.
TEST_F(MwmPassedOver, EachPassedOverFileIsShownOnceInABox) {
    const std::string vx = std::string(getenv("VORLEX")) + "/VXScript";
    ASSERT_EQ(system(("cp '" + vx + "' '" + dir + "/VXScript'").c_str()), 0);
    std::ofstream(dir + "/printer.info") << "PRINTER \"Mine\"\n";
    p.wm = true;
    p.start_in = dir;
    ASSERT_TRUE(p.start());
    const unsigned long sheet = vxt::wait_window(d, "Worksheet", 40);
    ASSERT_NE(sheet, 0u) << p.stderr_text();
    const unsigned long strip = vxt::wait_window(d, "Vorlex", 20);
    ASSERT_NE(strip, 0u);

    // The order of the search: the printer file first, then the script.
    const std::vector<std::string> names = {"printer.info", "VXScript"};
    std::vector<unsigned long> known = {sheet, strip};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const unsigned long box = vxt::wait_newest(d, known, 20);
        ASSERT_NE(box, 0u) << "no box for " << name << "\n" << p.stderr_text();
        // The box names the file and says it was passed over.
        EXPECT_TRUE(vxt::comes_to_show(d, box, name, vxt::box_font, 10)) << "the box does not name " << name;
        EXPECT_TRUE(vxt::comes_to_show(d, box, "allowed:", vxt::box_font, 5) && vxt::shows_text(d, box, "passed", vxt::box_font))
            << "the box does not say the file was passed over";
        int x = 0, y = 0;
        // Its OK button chosen with the pointer.
        ASSERT_TRUE(vxt::text_at(d, box, "OK", vxt::box_font, &x, &y));
        vxt::click(d, box, x, y);
        ASSERT_TRUE(waitfor([&] { return !vxt::viewable(d, box); })) << "the box stayed";
        known.push_back(box);
    }
    // No third box, and each file was reported once on standard error.
    vxt::pause_ms(1500);
    EXPECT_EQ(vxt::wait_newest(d, known, 1), 0u) << "a box more";
    const std::string err = p.stderr_text();
    for (const std::string &name : names) {
        const std::string line = "/" + name + "\" was not allowed: it is passed over";
        size_t n = 0;
        for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) n++;
        EXPECT_EQ(n, 1u) << name << "\n" << err;
    }
    EXPECT_TRUE(vxt::viewable(d, sheet));
}

}  // namespace
