// Value labels in the running program under mwm, read off the screen: a
// bar chart of three series, each with its values beyond its bars, shows
// every bar whole (its height, read from the pixels, is its value's); the
// chart is small, so that the labels are wider than the bars. Each label
// drawn stands next to its own bar, on a chart picked with the pointer.
#include <gtest/gtest.h>

#include <string>

#include "charts/bar_runs.h"
#include "charts/label_marks.h"
#include "controls/ct_shot.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

class MwmValueLabels : public SheetLinesTest {};

TEST_F(MwmValueLabels, BarsBesideLabelsShowTheirWholeHeight) {
    ASSERT_TRUE(runlines({"put \"x\", A1", "put \"North\", B1", "put \"South\", C1", "put \"East\", D1",
                          "put \"Jan\", A2", "put 11, B2", "put 13, C2", "put 8, D2", "put \"Feb\", A3", "put 14, B3",
                          "put 9, C3", "put 12, D3", "put \"Mar\", A4", "put 7, B4", "put 12, C4", "put 10, D4",
                          "object add chart E2..H12, A1..D4", "object label \"C\"", "pick named \"C\"",
                          "chart legend position 5", "pick named \"C\" part 4", "chart series labels 64",
                          "chart series labelflags 1"}));
    barruns::picture pic;
    std::string got;
    const std::vector<double> values{11, 14, 7, 13, 9, 12, 8, 12, 10};
    // the drawing settles: the last reading is checked
    until([&] {
        const ctshot::shot s = vxt::settled(d, w);
        pic = barruns::picture{s.w, s.h, [s](int x, int y) { return long(s.at(x, y)); }};
        const int base = barruns::baserow(pic, 9);
        got = base > 0 ? barruns::against(barruns::runs(pic, base), values, 2) : "no bars";
        return got.empty();
    });
    EXPECT_EQ(got, "");
}

// Grouped bars, each series' labels beyond its bars set after the chart is
// picked by a click: every label on the screen stands next to its own bar
// and covers no other; the tallest bar of each group keeps its label.
TEST_F(MwmValueLabels, EachLabelStandsNextToItsOwnBar) {
    ASSERT_TRUE(runlines({"put \"x\", A1", "put \"North\", B1", "put \"South\", C1", "put \"East\", D1",
                          "put \"Jan\", A2", "put 11, B2", "put 13, C2", "put 8, D2", "put \"Feb\", A3", "put 14, B3",
                          "put 9, C3", "put 12, D3", "put \"Mar\", A4", "put 7, B4", "put 12, C4", "put 10, D4",
                          "object add chart E2..H12, A1..D4", "object label \"C\"", "chart legend position 5"}));
    barruns::picture pic;
    std::vector<labelmarks::box> bars;
    ASSERT_TRUE(until([&] {
        const ctshot::shot s = vxt::settled(d, w);
        pic = barruns::picture{s.w, s.h, [s](int x, int y) {
                                   return x < 0 || y < 0 || x >= s.w || y >= s.h ? 0xFFFFFFL : long(s.at(x, y));
                               }};
        bars = labelmarks::bars(pic, {0, 0, s.w - 1, s.h - 1});
        return bars.size() == 9;
    })) << bars.size() << " bars";
    const labelmarks::box plot = labelmarks::plotof(pic, bars);
    // the chart picked by the pointer, in its frame above the plot
    ASSERT_TRUE(vxt::click(d, w, (plot.left + plot.right) / 2, std::max(plot.top - 20, 5)));
    ASSERT_TRUE(ask("pick named \"C\" part 4"));
    ASSERT_TRUE(ask("chart series labels 64"));
    ASSERT_TRUE(ask("chart series labelflags 1"));
    std::string got;
    until([&] {
        const ctshot::shot s = vxt::settled(d, w);
        pic = barruns::picture{s.w, s.h, [s](int x, int y) {
                                   return x < 0 || y < 0 || x >= s.w || y >= s.h ? 0xFFFFFFL : long(s.at(x, y));
                               }};
        bars = labelmarks::bars(pic, {0, 0, s.w - 1, s.h - 1});
        if (bars.size() != 9) return false;
        got = labelmarks::beside(bars, labelmarks::labels(pic, labelmarks::plotof(pic, bars), bars), 12, 3);
        return got.empty();
    });
    EXPECT_EQ(got, "");
}

}  // namespace

