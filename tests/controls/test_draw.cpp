// Script drawing through the recording driver: the default world of a
// paint handler, relative points, the 2-D windows and 3-D boxes, the mode
// of each shape, sub-views, clips and text measures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/engine_fixture.h"
#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "support/recorder.h"

namespace {

using Log = std::vector<std::string>;

// Runs drawing script lines against a recording driver and checks the calls that reach it,
// together with the drawing state they leave. The fixture resets the controls and installs the
// recorder before a test. Most tests then open a drawing area with drawinit, standing in for a
// paint handler, while one paints a real icon button. Script coordinates are scaled to a world
// whose longer side is 7500 units, so in the default view of a square area 0.5 becomes 3750. The
// drawing state persists between calls to the helper, so the order of commands within a test
// matters.
class Drawing : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        controls_reset();
        recorder_install();
    }
    void TearDown() override {
        // Runs even when a test never called drawinit or has already called drawfini, so drawfini
        // must accept having nothing to end.
        drawfini();
        controls_reset();
        graphics_reset();
        EngineTest::TearDown();
    }
    // Runs command lines; the driver calls they made, set-up calls left out.
    static Log draw(std::initializer_list<const char *> lines) {
        // Empties the log but not the totals behind recorder_count, which keep running across
        // calls.
        recorder_clear();
        // A drawing command that is ignored still has to return success; tests of ignored commands
        // rely on this and look for an empty log.
        for (const char *l : lines) EXPECT_TRUE(sscommand(l)) << l;
        Log out;
        for (auto &s : recorder_log())
            if (s.rfind("SSetPort", 0) != 0) out.push_back(s);
        return out;
    }
    static drawinfo state() {
        // A snapshot: later commands do not alter it, so tests fetch it again after a change.
        drawinfo d{};
        drawstate(&d);
        return d;
    }
    // A world point on the device.
    static std::pair<int, int> device(int h, int v) {
        coor p = mkcoor(s16(h), s16(v));
        // World mapping has to be on before the point is converted.
        DSetWorldOn();
        DWorldToViewport(&p);
        return {coor_h(p), coor_v(p)};
    }
};

std::vector<rctg> g_painted;
void notepaint(ctresp *r) {
    // Keeps the rectangle reported with event 5, against which the test compares the corners of
    // the world.
    if (r->event == 5) g_painted.push_back(r->r);
}

TEST_F(Drawing, AnIconButtonsPaintHandlerSpansTheButton) {
    ctrl *c = CTAddIconButton();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(scgetscript(nullptr, 0x0051, "on PAINT\rdraw moveto (0, 0)\rdraw lineto (1, 1)\rend PAINT", nullptr,
                          &c->script),
              1);
    c->callback = notepaint;
    g_painted.clear();
    recorder_clear();
    rctg place[2] = {{10, 20, 50, 120}, {0, 0, 99, 199}};
    CTPaint(c, place);
    ASSERT_EQ(g_painted.size(), 1u);
    rctg r = g_painted[0];
    Log l = recorder_log();
    // Log positions, -1 when absent; the two asserts below thus prove that both calls were made,
    // the move before the line.
    int mv = -1, ln = -1;
    for (size_t i = 0; i < l.size(); i++) {
        if (l[i] == "SMoveTo(0,0)") mv = int(i);
        if (l[i] == "SLineTo(7500,7500)") ln = int(i);
    }
    ASSERT_GE(mv, 0);
    ASSERT_GT(ln, mv);
    // World v grows upwards while device v grows downwards, so the origin lands at the bottom
    // left.
    EXPECT_EQ(device(0, 0), std::make_pair(int(r.left), int(r.bottom)));
    EXPECT_EQ(device(7500, 7500), std::make_pair(int(r.right), int(r.top)));
    EXPECT_EQ(inpaint, 0);
    EXPECT_EQ(state().good, 0);
    CTRemove(nullptr, c);
}

TEST_F(Drawing, NothingDrawsOutsideAPaintHandler) {
    EXPECT_EQ(draw({"draw moveto (0, 0)", "draw lineto (1, 1)"}), Log{});
}

TEST_F(Drawing, RelativePointsCarryAcrossSubCommands) {
    ASSERT_EQ(drawinit(mkcoor(0, 0), mkcoor(100, 100)), 1);
    // Each offset counts from the point before it, and a rectangle leaves its second corner as the
    // current point. The line ends at (0.625, 0.75), the rectangle runs from there to (0.75,
    // 0.875), and the last offset returns to (0, 0). Halves are cut off: 0.625 x 7500 = 4687.5
    // gives 4687.
    EXPECT_EQ(draw({"draw moveto (0.5, 0.5)", "draw lineto +(0.125, 0.25)",
                    "draw rectangle frame +(0, 0) +(0.125, 0.125)", "draw lineto +(-0.75, -0.875)"}),
              (Log{"SMoveTo(3750,3750)", "SLineTo(4687,5625)", "SDrawRect(5625,4687,6562,5625,0,3)",
                   "SLineTo(0,0)"}));
}

TEST_F(Drawing, WindowsKeepSquaresSquareOrFillEachAxis) {
    ASSERT_EQ(drawinit(mkcoor(0, 0), mkcoor(200, 100)), 1);
    draw({"draw window (0, 0) (10, 10)"});
    drawinfo d = state();
    EXPECT_DOUBLE_EQ(d.scly, 375);  // the y range fills the height
    EXPECT_DOUBLE_EQ(d.sclx, 375);
    // At 375 units to one, the 7500 wide world shows 20 script units; the 10 left over are split,
    // 5 on each side.
    EXPECT_DOUBLE_EQ(d.minx, -5);  // the x range is centred
    EXPECT_DOUBLE_EQ(d.miny, 0);
    rctg w{};
    DQryWorld(&w);
    EXPECT_EQ(w.right, 7500);
    EXPECT_EQ(w.bottom, 3750);
    EXPECT_EQ(draw({"draw moveto (0, 0)", "draw lineto (10, 10)"}), (Log{"SMoveTo(1875,0)", "SLineTo(5625,3750)"}));
    // A zero range would divide by zero: refused, the window stays.
    draw({"draw stretched (0, 0) (0, 10)", "draw window (1, 1) (5, 1)"});
    EXPECT_DOUBLE_EQ(state().sclx, 375);
    EXPECT_DOUBLE_EQ(state().minx, -5);
    // Stretched: each axis fills the world, a reversed axis is negative.
    draw({"draw stretched (0, 10) (4, 0)"});
    EXPECT_DOUBLE_EQ(state().sclx, 1875);
    EXPECT_DOUBLE_EQ(state().scly, -750);
    // Measured from the window's first corner: 2 x 1875 = 3750 across, and (5 - 10) x -750 = 3750
    // up.
    EXPECT_EQ(draw({"draw lineto (2, 5)"}), Log{"SLineTo(3750,3750)"});
}

TEST_F(Drawing, ShapesActOnlyInTheirMode) {
    ASSERT_EQ(drawinit(mkcoor(0, 0), mkcoor(100, 100)), 1);
    EXPECT_EQ(draw({"draw moveto3d (0, 0, 0)", "draw lineto3d (1, 1, 1)", "draw spline3d (1, 1, 1)"}), Log{});
    draw({"draw box (0, 0, 0) (2, 1, 1)"});
    drawinfo d = state();
    EXPECT_EQ(d.dims, 1);
    EXPECT_DOUBLE_EQ(d.sclx, 3750);  // 100 x 7500 / (100 x 2)
    EXPECT_EQ(d.maxi.h, 7500);
    EXPECT_EQ(d.maxi.v, 3750);
    EXPECT_EQ(d.maxi.z, 3750);
    EXPECT_EQ(draw({"draw lineto (1, 1)", "draw rectangle fill (0, 0) (1, 1)", "draw oval frame (0, 0) (1, 1)",
                    "draw symbol (0, 0)", "draw arrow (0, 0) (1, 1)", "draw pie fill (0, 0) (1, 1), 0, 90"}),
              Log{});
    Log l = draw({"draw lineto3d (1, 1, 1)"});
    // The total includes the lineto3d tried earlier in 2-D mode, so 1 shows that the earlier one
    // never reached the driver.
    EXPECT_EQ(recorder_count("S3DLineTo"), 1);
    // A box with no range at all is a unit cube around the point.
    draw({"draw stretchedbox (2, 2, 2) (2, 2, 2)"});
    d = state();
    // The empty range at 2 widens by half a unit either way, from 1.5 to 2.5, which gives a scale
    // of 7500 without dividing by zero.
    EXPECT_DOUBLE_EQ(d.minx, 1.5);
    EXPECT_DOUBLE_EQ(d.minz, 1.5);
    EXPECT_DOUBLE_EQ(d.sclz, 7500);
    EXPECT_EQ(d.sqar, 0);
    // A sub-view goes back to the default 2-D world.
    draw({"draw viewport (0, 0) (0.5, 0.5)"});
    d = state();
    EXPECT_EQ(d.dims, 0);
    EXPECT_EQ(d.view.left, 0);
    EXPECT_EQ(d.view.right, 50);
    // Script v 0 is the bottom edge, so the lower half of the area is device rows 50 to 100.
    EXPECT_EQ(d.view.top, 50);
    EXPECT_EQ(d.view.bottom, 100);
    // An empty one keeps the viewport.
    draw({"draw viewport (0.5, 0.5) (0.5, 1)"});
    EXPECT_EQ(state().view.right, 50);
    // Drawn again because the view is back in 2-D; the driver receives the angles times ten.
    EXPECT_EQ(draw({"draw segment frame (0, 0) (1, 1), 10, 45"}), Log{"SSegmentArc(0,0,7500,7500,100,450,1)"});
}

TEST_F(Drawing, ClipsLeftSavedAreRestored) {
    ASSERT_EQ(drawinit(mkcoor(0, 0), mkcoor(100, 100)), 1);
    draw({"draw clip (0, 0) (1, 1)"});  // no saved clip: ignored
    EXPECT_EQ(recorder_count("SIntClipRect"), 0);
    for (int i = 0; i < 7; i++) draw({"draw saveclip"});
    // Saves beyond the fifth are not counted.
    EXPECT_EQ(state().saveclipcount, 5);
    draw({"draw restoreclip", "draw clip (0, 0) (0.5, 0.5)", "draw unclip (0, 0) (0.1, 0.1)"});
    EXPECT_EQ(recorder_count("SIntClipRect"), 1);
    EXPECT_EQ(recorder_count("SExcClipRect"), 1);
    recorder_clear();
    drawfini();
    // One restore came from the script, leaving four of the five saves for drawfini to undo.
    EXPECT_EQ(recorder_count("SRestoreClip"), 1 + 4);  // counted since the driver came
    EXPECT_EQ(state().saveclipcount, 0);
}

TEST_F(Drawing, TextMeasuresInScriptUnits) {
    ASSERT_EQ(drawinit(mkcoor(0, 0), mkcoor(100, 100)), 1);
    static const uchar t[] = "\x05" "Total";
    double w = 0, h = 0;
    // Both axes are reversed, giving scales of 7500 / -2 = -3750 and 7500 / -4 = -1875; the
    // measures must still come out positive.
    draw({"draw stretched (0, 4) (-2, 0)"});
    DSetWorldOn();
    double len = DQryTextLength(t), height = DQryHeight();
    drawtextlength(t, &w);
    drawtextheight(&h);
    EXPECT_DOUBLE_EQ(w, std::abs(len / -3750.0));
    EXPECT_DOUBLE_EQ(h, std::abs(height / -1875.0));
    EXPECT_GE(w, 0);
    EXPECT_GE(h, 0);
}

TEST_F(Drawing, UnreadablePointsDrawNothing) {
    ASSERT_EQ(drawinit(mkcoor(0, 0), mkcoor(100, 100)), 1);
    recorder_clear();
    // Called directly because the draw helper would also require the command to succeed.
    sscommand("draw lineto (1, sqrt(-1))");
    sscommand("draw rectangle frame (0, 0) (1, sqrt(-1))");
    EXPECT_EQ(recorder_count("SLineTo"), 0);
    EXPECT_EQ(recorder_count("SDrawRect"), 0);
}

}  // namespace
