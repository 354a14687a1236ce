// Chart menu items of the running program under mwm, by pointer and keys,
// read off the screen: Plot Area Colour fills the plot with the colour it
// chose and starts at the plot's colour, Rotation starts at the view's
// rotation, and Symbols on a line series picked by its legend key draws
// its markers whole at its points on the plot's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "controls/ct_shot.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::grab;
using ctshot::shot;

class MwmChartItems : public SheetLinesTest {
protected:
    void SetUp() override {
        SheetLinesTest::SetUp();
        ASSERT_TRUE(runlines({"put 3, B1", "put 5, B2", "put 4, B3", "put 6, B4", "put 6, C1", "put 2, C2",
                              "put 7, C3", "put 3, C4", "object add chart E2..K18, B1..C4",
                              "object label \"C\"", "chart type 1", "pick named \"C\""}));
        vxt::pause_ms(500);
    }
    // Pixels of the colour inside the plot area.
    long plotpixels(unsigned long rgb) {
        shot s = vxt::settled(d, w);
        long n = 0;
        for (int y = plot.y1; y <= plot.y2 && y < s.h; y++)
            for (int x = plot.x1; x <= plot.x2 && x < s.w; x++) n += s.at(x, y) == rgb;
        return n;
    }
    // The chart's plot area (its frame left out) on the sheet's window.
    const ctshot::area plot{600, 150, 1110, 395};
    // The middles of the blue crosses left of the legend: blue ink along
    // each of the four diagonal arms, 2 to 5 pixels out.
    static std::vector<std::pair<int, int>> crosses(const shot &s) {
        auto blue = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= s.w || y >= s.h) return false;
            const unsigned long c = s.at(x, y);
            return (c & 255) > 160 && (c >> 16 & 255) < 96 && (c >> 8 & 255) < 96;
        };
        std::vector<std::pair<int, int>> out;
        for (int y = 110; y < 460 && y < s.h; ++y)
            for (int x = 540; x < 1140 && x < s.w; ++x) {
                int arms = 0;
                for (int dx : {-1, 1})
                    for (int dy : {-1, 1}) {
                        int n = 0;
                        for (int k = 2; k <= 5; ++k) n += blue(x + dx * k, y + dy * k);
                        arms += n >= 3;
                    }
                if (arms < 4) continue;
                bool near = false;
                for (auto &[ox, oy] : out) near = near || (std::abs(ox - x) <= 4 && std::abs(oy - y) <= 4);
                if (!near) out.push_back({x, y});
            }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Red 200, green 232 (blue stays 255) typed into the colour dialog, OK by
// Return: the plot shows that colour; the dialog asked again starts at it,
// so Return keeps it.
TEST_F(MwmChartItems, PlotAreaColourFillsAndStartsAtThePlotsColour) {
    const unsigned long chosen = 0xC8E8FF;
    EXPECT_EQ(plotpixels(chosen), 0);
    ASSERT_TRUE(ask("call DG:DGPlotColour()"));
    unsigned long dlg = dialog("Colour");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::type(d, "200"));
    ASSERT_TRUE(vxt::key(d, "Tab"));
    ASSERT_TRUE(vxt::type(d, "232"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(gone(dlg));
    const long area = long(plot.x2 - plot.x1 + 1) * (plot.y2 - plot.y1 + 1);
    EXPECT_GT(plotpixels(chosen), area / 2) << "the plot area is not filled with the chosen colour";
    ASSERT_TRUE(ask("call DG:DGPlotColour()"));
    dlg = dialog("Colour");
    ASSERT_NE(dlg, 0u);
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(gone(dlg));
    EXPECT_GT(plotpixels(chosen), area / 2) << "the dialog did not start at the plot's colour";
}

// The rotation question's field (14-430 x 76-104 pixels) starts at the
// view's rotation.
TEST_F(MwmChartItems, RotationStartsAtTheViewsRotation) {
    ASSERT_TRUE(ask("set view rotation 30"));
    ASSERT_TRUE(ask("call DG:DGRotation()"));
    unsigned long dlg = dialog("Rotation");
    ASSERT_NE(dlg, 0u) << p.stderr_text();
    EXPECT_TRUE(until([&] { return ctshot::dark(grab(d, dlg), {20, 80, 424, 100}) > 10; }))
        << "the rotation field is empty";
    ASSERT_TRUE(vxt::key(d, "Escape"));
    ASSERT_TRUE(gone(dlg));
}

// The second series (blue) picked by a click on its legend key, then the
// Symbols item's command: its markers (crosses) stand whole at its two
// points, on the plot's left and right edges. A marker is found by its
// shape: blue ink along all four diagonal arms of a cross around its
// middle (neither the line nor a grid line runs there).
TEST_F(MwmChartItems, SymbolsOnASeriesPickedByItsLegendKey) {
    ASSERT_TRUE(vxt::click(d, w, 1180, 240));
    const shot before = vxt::settled(d, w);
    EXPECT_EQ(crosses(before).size(), 0u) << "markers before Symbols";
    ASSERT_TRUE(ask("set symbol shape 1"));
    std::vector<std::pair<int, int>> got;
    until([&] {
        got = crosses(vxt::settled(d, w));
        return got.size() == 2;
    });
    ASSERT_EQ(got.size(), 2u) << "markers found whole";
    // on the value axis (the first long dark column of the plot) and far right of it
    const shot s = vxt::settled(d, w);
    int axis = plot.x1 - 12;
    auto column = [&](int x) {
        int n = 0;
        for (int y = plot.y1; y <= plot.y2; ++y) n += ctshot::isdark(s.at(x, y));
        return n;
    };
    while (axis < plot.x2 && column(axis) < 150) ++axis;
    EXPECT_LE(std::abs(got[0].first - axis), 2) << "the first marker is not on the plot's left edge";
    EXPECT_GT(got[1].first, axis + 400) << "the second marker is not at the plot's right edge";
    EXPECT_LT(got[0].second, got[1].second) << "the markers stand at 5 and 2";
}

}  // namespace
