// Exact driver calls, through the recording driver: segment arcs, pie
// frames, shades, relative lines, the convenience operations; and the
// polygon buffer itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "shell/wind.h"
#include "support/recorder.h"

namespace {
using Log = std::vector<std::string>;

struct Recorded : ::testing::Test {
    void SetUp() override {
        InitDefaults(1280, 1024);  // the standard colours
        recorder_install();
    }
    void TearDown() override {
        vxfailalloc(-1);
        reset_errors();
        graphics_reset();
    }
    static int lines() {
        int n = 0;
        for (auto &l : recorder_log()) n += l.rfind("SLineTo(", 0) == 0;
        return n;
    }
};
}  // namespace

TEST_F(Recorded, SegmentArcs) {
    rctg r{0, 0, 200, 200};  // centre (100, 100), radius 100
    DSegmentArc(r, 0, 900, 0);
    const Log &l = recorder_log();
    ASSERT_EQ(l.size(), 46u);  // start, 2, 4, ..., 88 degrees, end at 90
    EXPECT_EQ(l[0], "SMoveTo(200,100)");
    EXPECT_EQ(l[1], "SLineTo(200,97)");   // 2 degrees
    EXPECT_EQ(l[22], "SLineTo(172,31)");  // 44 degrees
    EXPECT_EQ(l.back(), "SLineTo(100,0)");

    recorder_clear();
    DSegmentArc(r, -50, 100, 1);  // -50 is 355 degrees; connect draws a line
    ASSERT_GE(recorder_log().size(), 2u);
    EXPECT_EQ(recorder_log()[0], "SLineTo(199,109)");
    EXPECT_EQ(recorder_log().back(), "SLineTo(199,92)");  // ends at 365, that is 5 degrees
    recorder_clear();
    DSegmentArc(r, 0, -900, 0);  // clockwise through -2 ... -88 to -90
    EXPECT_EQ(recorder_log().size(), 46u);
    EXPECT_EQ(recorder_log().back(), "SLineTo(100,200)");

    recorder_clear();
    DSegmentArc(r, 450, 0, 0);  // extent 0: the start point alone
    EXPECT_EQ(recorder_log(), (Log{"SMoveTo(170,30)"}));
}

TEST_F(Recorded, PieFrameIsACollectedPolygon) {
    DSetPen(blackrgb, whitergb, 15);
    recorder_clear();
    rctg r{10, 20, 50, 80};
    EXPECT_EQ(DDrawPie(&r, 0, 900, 0, 3, 1), 1);
    EXPECT_EQ(recorder_log(), (Log{"SMoveTo(50,30)", "SSegmentArc(10,20,50,80,0,900,1)", "SLineTo(50,30)",
                                   "SDrawPolygon(0,3)"}));
    EXPECT_EQ(polycount, 0u);  // emptied again
    EXPECT_EQ(linecap, 3);     // caps and joins come back
    EXPECT_EQ(DDrawPie(&r, 0, 0, 0, 3, 1), 0);
}

TEST_F(Recorded, ShadesBlendTheBrush) {
    DSetBrush(blackrgb, whitergb);
    recorder_clear();
    DShadeRectangle(rctg{0, 0, 9, 9}, 128);
    DShadeRectangle(rctg{0, 0, 9, 9}, 64);
    EXPECT_EQ(DShadeRectangle(rctg{0, 0, 9, 9}, 0), 0);
    DShadeRectangle(rctg{0, 0, 9, 9}, 255);
    EXPECT_EQ(recorder_log(), (Log{"SSetBrush(0x017F7F7F,0x01FFFFFF)", "SDrawRect(0,0,9,9,3,0)",
                                   "SSetBrush(0x01000000,0x01FFFFFF)", "SSetBrush(0x01BFBFBF,0x01FFFFFF)",
                                   "SDrawRect(0,0,9,9,3,0)", "SSetBrush(0x01000000,0x01FFFFFF)",
                                   "SDrawRect(0,0,9,9,3,0)"}));
    recorder_clear();
    // towards two colours with the strength in the second one's pattern byte
    DShadePolygon(mkdrcolor(200, 100, 0, 1), mkdrcolor(255, 0, 0, 128));
    EXPECT_EQ(recorder_log(), (Log{"SSetBrush(0x01003264,0x80000080)", "SDrawPolygon(3,0)",
                                   "SSetBrush(0x01000000,0x01FFFFFF)"}));
}

TEST_F(Recorded, ConvenienceOperationsGoThroughTheSlots) {
    rctg r{1, 2, 3, 4};
    DFrameRectangle(r);
    DFillRectangle(r);
    DPaintRectangle(r);
    DFrameRoundRectangle(r);
    DFillRoundRectangle(r);
    DPaintRoundRectangle(r);
    DFrameOval(r);
    DFillOval(r);
    DPaintOval(r);
    DFramePie(r, 10, 20);
    DFillPie(r, 10, 20);
    DPaintPie(r, 10, 20);
    DFramePolygon();
    DFillPolygon();
    DPaintPolygon();
    DDrawLine(mkcoor(5, 6), mkcoor(7, 8));
    DSetStdPen(mkdrcolor(1, 2, 3, 7));
    DSetStdBrush(mkdrcolor(1, 2, 3, 0));
    EXPECT_EQ(recorder_log(),
              (Log{"SDrawRect(1,2,3,4,0,3)", "SDrawRect(1,2,3,4,3,0)", "SDrawRect(1,2,3,4,3,3)",
                   "SDrawRoundRect(1,2,3,4,0,3)", "SDrawRoundRect(1,2,3,4,3,0)", "SDrawRoundRect(1,2,3,4,3,3)",
                   "SDrawOval(1,2,3,4,0,3)", "SDrawOval(1,2,3,4,3,0)", "SDrawOval(1,2,3,4,3,3)",
                   "SDrawPie(1,2,3,4,10,20,0,3,1)", "SDrawPie(1,2,3,4,10,20,3,0,1)", "SDrawPie(1,2,3,4,10,20,3,3,1)",
                   "SDrawPolygon(0,3)", "SDrawPolygon(3,0)", "SDrawPolygon(3,3)", "SMoveTo(5,6)", "SLineTo(7,8)",
                   "SSetPen(0x01030201,0x01FFFFFF,5)", "SSetBrush(0x01030201,0x01FFFFFF)"}));
}

TEST_F(Recorded, RelativeLinesInWorldUnits) {
    DSetViewport(rctg{0, 0, 100, 200});
    DSetWorld(rctg{0, 0, 1000, 1000}, 0);  // 5 units a pixel across, 10 down
    recorder_clear();
    recorder_port.port.penh = 10;
    recorder_port.port.penv = 50;
    DLine(mkcoor(100, 100));  // 20 right, 10 up
    EXPECT_EQ(recorder_log(), (Log{"SLineTo(30,40)"}));
    EXPECT_EQ(worldon, 1);
    DMove(mkcoor(-50, 0));  // -9.9 pixels, truncated
    EXPECT_EQ(recorder_port.port.penh, 1);
    EXPECT_EQ(recorder_port.port.penv, 50);
}

TEST_F(Recorded, PolygonBuffer) {
    graphics_reset();  // the screen driver collects
    wind w{};
    w.port.dpix = w.port.dpiy = 96;
    DInitPort(&w);
    DOpenPolygon();
    DMoveTo(mkcoor(1, 1));
    EXPECT_EQ(DDrawPolygon(3, 3), 0);  // one point draws nothing
    DLineTo(mkcoor(1, 1));             // the same point again is not kept
    DLineTo(mkcoor(5, 1));
    DLineTo(mkcoor(5, 1));
    EXPECT_EQ(polycount, 2u);
    EXPECT_EQ(polyaction[0], 0);
    EXPECT_EQ(polyaction[1], 1);
    // grown past 500
    for (s16 i = 0; i < 600; i++) DLineTo(mkcoor(s16(10 + i), 7));
    EXPECT_EQ(polycount, 602u);
    EXPECT_EQ(polylimit, 1000u);
    EXPECT_EQ(polypoints[601].x, 609);
    // a failed growth keeps the points taken and drops only the new one
    while (polycount + 1 < polylimit) DLineTo(mkcoor(s16(polycount), 9));
    u32 before = polycount;
    vxfailalloc(0);
    EXPECT_EQ(DAddPolyPoint(mkcoor(-1, -1), 1), 0);
    vxfailalloc(-1);
    EXPECT_EQ(polycount, before);
    EXPECT_EQ(polypoints[601].x, 609);
    EXPECT_EQ(DAddPolyPoint(mkcoor(-1, -1), 1), 1);
    EXPECT_EQ(polycount, before + 1);
    // the origin is added; closing keeps the points, killing empties
    DClosePolygon();
    EXPECT_EQ(polyon, 0);
    EXPECT_EQ(polycount, before + 1);
    DKillPolygon();
    EXPECT_EQ(polycount, 0u);
    DSetOrigin(mkcoor(3, 4));
    DOpenPolygon();
    DMoveTo(mkcoor(1, 1));
    EXPECT_EQ(polypoints[0].x, 4);
    EXPECT_EQ(polypoints[0].y, 5);
    DKillPolygon();
    DKillPort(&w);
}

TEST_F(Recorded, DegenerateShapesDrawNothing) {
    graphics_reset();
    wind w{};
    DInitPort(&w);
    DSetPen(blackrgb, whitergb, 15);
    DSetBrush(blackrgb, whitergb);
    rctg flat{10, 10, 10, 30};
    EXPECT_EQ(DDrawOval(&flat, 3, 3), 0);
    EXPECT_EQ(DDrawArc(flat, 0, 900), 0);
    rctg r{0, 0, 10, 10};
    EXPECT_EQ(DDrawArc(r, 0, 0), 0);
    EXPECT_EQ(DDrawPie(&r, 0, 0, 3, 0, 1), 0);
    DSetPen(blackrgb, whitergb, 0);  // width 0: no line
    EXPECT_EQ(pen_stipple, 0);
    EXPECT_EQ(DDrawArc(r, 0, 900), 0);
    DSetBrush(mkdrcolor(0, 0, 0, 0), whitergb);  // pattern 0: no fill
    EXPECT_EQ(DDrawRect(&r, 3, 3), 0);
    EXPECT_EQ(DDrawRoundRect(&r, 3, 3), 0);
    DSetBrush(mkdrcolor(0, 0, 0, 59), whitergb);  // 59 is 20
    EXPECT_EQ(brush_stipple, 20);
    DSetPen(blackrgb, whitergb, -30);  // a negative width is as wide as a positive one
    EXPECT_EQ(w.port.penpixels, u32(t2d(w.port.zdpix, 30)));
    EXPECT_GT(w.port.penpixels, 0u);
    DKillPort(&w);
}
