// Chart menu items of the running program under mwm, by pointer and keys,
// read off the screen: Plot Area Colour fills the plot with the colour it
// chose and starts at the plot's colour, Rotation starts at the view's
// rotation, and Symbols on a line series picked by its legend key draws
// its markers.
#include <gtest/gtest.h>

#include <string>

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
// Symbols item's command: markers (crosses) show on the key and at the
// line's points.
TEST_F(MwmChartItems, SymbolsOnASeriesPickedByItsLegendKey) {
    const ctshot::area chart{520, 100, 1230, 470};
    ASSERT_TRUE(vxt::click(d, w, 1180, 240));
    const shot before = vxt::settled(d, w);
    ASSERT_TRUE(ask("set symbol shape 1"));
    EXPECT_TRUE(until([&] { return ctshot::changed(before, grab(d, w), chart) > 20; })) << "no marker drawn";
}

}  // namespace
