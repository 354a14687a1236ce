// Series options in the running program under mwm, read off the screen: a
// series of a combination chart picked by a click on its legend key, drawn as
// a line stays a line, and the only one, through a row inserted above it
// inside the chart's block, that row deleted (both picked by a click on
// the row's header) and a sort of the series' rows. Its values are the
// largest, so its line runs above every bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "charts/bar_runs.h"
#include "charts/label_marks.h"
#include "controls/ct_shot.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using labelmarks::box;

class MwmSeriesOptions : public SheetLinesTest {
protected:
    barruns::picture pic;
    // The window's picture once it has settled.
    void look() {
        const ctshot::shot s = vxt::settled(d, w);
        pic = barruns::picture{s.w, s.h, [s](int x, int y) {
                                   return x < 0 || y < 0 || x >= s.w || y >= s.h ? 0xFFFFFFL : long(s.at(x, y));
                               }};
    }
    // Regions of one series colour in the chart's plot (columns F to I),
    // or in its legend (J and right).
    std::vector<box> inks(char colour, bool legend = false) {
        return labelmarks::regions(pic, legend ? box{1030, 60, pic.w - 1, pic.h - 1} : box{600, 60, 1020, pic.h - 1},
                                   [&](int x, int y) { return barruns::kind(pic.at(x, y)) == colour; });
    }
    static bool line(const box &b) { return b.right - b.left >= 60 && b.bottom - b.top <= 8; }
    // Empty when the series of that colour is drawn as one line above
    // every bar, and no bar has its colour; else what is seen.
    std::string lineontop(char colour) {
        const std::vector<box> bars = labelmarks::bars(pic, {600, 60, 1020, pic.h - 1});
        int lines = 0, linebottom = -1, bartop = 1 << 20, own = 0;
        for (const box &b : bars) {
            if (line(b)) continue;
            bartop = std::min(bartop, b.top);
            own += barruns::kind(pic.at(b.cx(), (b.top + b.bottom) / 2)) == colour;
        }
        for (const box &b : inks(colour))
            if (line(b)) ++lines, linebottom = std::max(linebottom, b.bottom);
        if (own == 0 && lines == 1 && linebottom < bartop && bars.size() >= 7) return "";
        return std::to_string(bars.size()) + " bars, " + std::to_string(own) + " of the line's colour, " +
               std::to_string(lines) + " lines" + (lines && linebottom >= bartop ? ", below the top of a bar" : "");
    }
    std::string until_line(char colour) {
        std::string got;
        until([&] {
            look();
            got = lineontop(colour);
            return got.empty();
        });
        return got;
    }
    // A click on the header of sheet row r.
    bool header(int r) { return vxt::click(d, w, 60, 78 + (r - 1) * 87 / 4 + 10); }
    // The chart of three series over Feb, Jan and Mar, and Feb's series
    // (its bars red), picked by a click on its legend key, drawn as a line.
    void febasline(char *feb) {
        ASSERT_TRUE(runlines({"put \"x\", A1", "put \"North\", B1", "put \"South\", C1", "put \"East\", D1",
                              "put \"Feb\", A2", "put 18, B2", "put 18, C2", "put 18, D2", "put \"Jan\", A3", "put 5, B3",
                              "put 6, C3", "put 4, D3", "put \"Mar\", A4", "put 8, B4", "put 7, C4", "put 9, D4",
                              "object add chart F2..J18, A1..D4", "object label \"C\"", "chart type 4",
                              "pick named \"C\""}));
        // The first bar of the first group is Feb's (red); its legend key is
        // clicked.
        std::vector<box> bars;
        ASSERT_TRUE(until([&] {
            look();
            bars = labelmarks::bars(pic, {600, 60, 1020, pic.h - 1});
            return bars.size() == 9;
        })) << bars.size() << " bars";
        *feb = barruns::kind(pic.at(bars[0].cx(), (bars[0].top + bars[0].bottom) / 2));
        ASSERT_EQ(*feb, 'r');
        const std::vector<box> key = inks(*feb, true);
        ASSERT_EQ(key.size(), 1u);
        ASSERT_TRUE(vxt::click(d, w, key[0].cx(), (key[0].top + key[0].bottom) / 2));
        ASSERT_TRUE(ask("chart series kind 1"));
        EXPECT_EQ(until_line(*feb), "") << "drawn as a line";
    }
};

TEST_F(MwmSeriesOptions, DrawAsLineFollowsItsSeries) {
    char feb = 0;
    ASSERT_NO_FATAL_FAILURE(febasline(&feb));

    // a row inserted above Feb's, inside the block, with the smallest values
    ASSERT_TRUE(header(2));
    ASSERT_TRUE(ask("insert"));
    ASSERT_TRUE(runlines({"put \"New\", A2", "put 1, B2", "put 1, C2", "put 1, D2", "pick named \"C\""}));
    EXPECT_EQ(until_line(feb), "") << "after the insert";

    // that row deleted again
    ASSERT_TRUE(header(2));
    ASSERT_TRUE(ask("delete"));
    EXPECT_EQ(until_line(feb), "") << "after the delete";

    // the rows sorted by North, ascending: Feb last
    ASSERT_TRUE(ask("select blocks A2..D4"));
    ASSERT_TRUE(ask("sort range"));
    ASSERT_TRUE(ask("select blocks B2"));
    ASSERT_TRUE(ask("sort keys"));
    ASSERT_TRUE(ask("sort"));
    EXPECT_EQ(until_line(feb), "") << "after the sort";
}

// Drawn as a line, saved, and the file opened again in a window of its
// own: the same series is the line, and the only one.
TEST_F(MwmSeriesOptions, DrawAsLineSurvivesSaveAndReopen) {
    char feb = 0;
    ASSERT_NO_FATAL_FAILURE(febasline(&feb));

    const std::string saved = p.launch + "/series.wkv";
    ASSERT_TRUE(ask("save into native \"" + saved + "\""));
    ASSERT_TRUE(p.wait_trace("command\tsave into native \"" + saved + "\"")) << p.stderr_text();
    // A copy of the file opened in a window of its own.
    const std::string copy = p.launch + "/reopened.wkv";
    ASSERT_EQ(system(("cp '" + saved + "' '" + copy + "'").c_str()), 0);
    ASSERT_TRUE(ask("open \"" + copy + "\""));
    w = vxt::wait_window(d, "reopened.wkv", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    EXPECT_EQ(until_line(feb), "") << "after reopening";
}

}  // namespace
