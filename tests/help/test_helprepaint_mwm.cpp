// A help window under mwm after a change of topic by its buttons: Next,
// a Topics choice, and Next to a topic whose related titles are wider.
// The window, read off the screen, equals the program's fresh repaint of
// it (every X window exposed), so no pixel of the old topic or of the
// old button bar is left.
#include <gtest/gtest.h>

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

class MwmHelpRepaint : public SheetLinesTest {
protected:
    shot settled(unsigned long h) { return vxt::settled(d, h); }
    // The pixels that differ from the window's fresh repaint.
    long stale(unsigned long h) { return vxt::stale(d, h, {0, 0, 1 << 14, 1 << 14}); }
    // The bar's separator: the first column dark down the whole window.
    static int separator(const shot &s) {
        for (int x = 4; x < s.w; x++)
            if (ctshot::dark(s, {x, 0, x, s.h - 1}) > s.h * 9 / 10) return x;
        return -1;
    }
    // The middles of the bar's framed boxes, top to bottom: between the
    // bands of rows crossed by a long dark line left of the separator.
    static std::vector<int> boxes(const shot &s, int sep) {
        std::vector<std::pair<int, int>> bands;
        for (int y = 2; y < s.h - 2; y++) {
            int best = 0, n = 0;
            for (int x = 2; x < sep; x++) {
                n = ctshot::isdark(s.at(x, y)) ? n + 1 : 0;
                best = std::max(best, n);
            }
            if (best < 40) continue;
            if (!bands.empty() && bands.back().second >= y - 2) bands.back().second = y;
            else bands.push_back({y, y});
        }
        std::vector<int> mid;
        for (size_t k = 0; k + 1 < bands.size(); k += 2) mid.push_back((bands[k].second + bands[k + 1].first) / 2);
        return mid;
    }
};

TEST_F(MwmHelpRepaint, TopicChangesRepaintTheWindowWhole) {
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 5);
    ASSERT_TRUE(ask("help topic 1, \"VrlxHelp\""));
    unsigned long h = vxt::wait_newest(d, {w, bar}, 20);
    ASSERT_NE(h, 0u) << p.stderr_text();
    vxt::click(d, h, 700, 200);
    shot s = settled(h);
    const int sep = separator(s);
    ASSERT_GT(sep, 0);
    std::vector<int> mid = boxes(s, sep);
    ASSERT_GE(mid.size(), 5u) << "the pop-down and four buttons";
    const int x = sep / 2;
    // Next, twice: the bar narrows, then widens, with the first related
    // title of each topic.
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("Next " + std::to_string(k + 1));
        ASSERT_TRUE(vxt::click(d, h, k ? separator(settled(h)) / 2 : x, mid[1]));
        EXPECT_EQ(stale(h), 0) << "pixels of the old topic are left";
        mid = boxes(settled(h), separator(settled(h)));
        ASSERT_GE(mid.size(), 5u);
    }
    // Topics starts at the topic shown: OK at once keeps the window.
    auto topics = [&] {
        EXPECT_TRUE(vxt::click(d, h, separator(settled(h)) / 2, mid[3]));
        unsigned long t = dialog("Topics");
        EXPECT_NE(t, 0u);
        return t;
    };
    const shot before = settled(h);
    unsigned long t = topics();
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(gone(t));
    EXPECT_EQ(ctshot::changed(before, settled(h), {0, 0, before.w - 1, before.h - 1}), 0)
        << "the Topics list did not start at the topic shown";
    // A topic a row further down the list, then OK by Return.
    t = topics();
    ASSERT_NE(t, 0u);
    ASSERT_TRUE(vxt::click(d, t, 60, 22 + 17));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(gone(t));
    EXPECT_NE(ctshot::changed(before, settled(h), {0, 0, before.w - 1, before.h - 1}), 0) << "no topic chosen";
    EXPECT_EQ(stale(h), 0) << "pixels of the old topic are left after Topics";
}

}  // namespace
