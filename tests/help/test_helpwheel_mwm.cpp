// The wheel over a help topic under mwm: a notch down moves the text up on
// screen, a notch back up shows it as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "controls/ct_shot.h"
#include "help_util.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::grab;
using ctshot::shot;

// The number of the manual's topic with the id, counting from 1; 0 when
// there is none.
int topic_number(const std::string &want) {
    std::vector<std::filesystem::path> files;
    for (auto &e : std::filesystem::directory_iterator(help_test::env("VX_SOURCE_DIR") + "/data/help"))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::regex heading("^=+ \\[([^\\]]+)\\] .*$");
    int n = 0;
    for (auto &f : files) {
        std::ifstream in(f);
        std::smatch m;
        for (std::string l; std::getline(in, l);) {
            if (!std::regex_match(l, m, heading)) continue;
            ++n;
            if (m[1] == want) return n;
        }
    }
    return 0;
}

class MwmHelpWheel : public SheetLinesTest {};

TEST_F(MwmHelpWheel, TheWheelScrollsTheTopic) {
    const int n = topic_number("control-cmd");  // a topic far longer than the window
    ASSERT_GT(n, 0);
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 5);
    ASSERT_TRUE(ask("help topic " + std::to_string(n) + ", \"VrlxHelp\""));
    const unsigned long h = vxt::wait_newest(d, {w, bar}, 20);
    ASSERT_NE(h, 0u) << p.stderr_text();
    vxt::click(d, h, 700, 200);  // raised by a click on its text
    const shot before = vxt::settled(d, h);
    ASSERT_GT(before.w, 400);
    // The text, right of the button bar and left of the scroll bar.
    const ctshot::area text{before.w / 2 - 150, 0, before.w - 40, before.h - 1};
    ASSERT_GT(ctshot::dark(before, text), 0) << "no text shown";
    ASSERT_TRUE(vxt::wheel(d, h, before.w / 2, before.h / 2, 5));
    long moved = 0;
    until([&] {
        moved = ctshot::changed(before, grab(d, h), text);
        return moved > 0;
    });
    EXPECT_GT(moved, 0) << "the text did not move";
    ASSERT_TRUE(vxt::wheel(d, h, before.w / 2, before.h / 2, 4));
    long left = -1;
    until([&] {
        left = ctshot::changed(before, grab(d, h), text);
        return left == 0;
    });
    EXPECT_EQ(left, 0) << "a notch back up did not show the text as it was";
}

}  // namespace
