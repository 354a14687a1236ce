// Two-dimensional charts through the recording driver: axes, bars, lines,
// layers, steps, XY series, legends, picking and knobs.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "lib/marker.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/window.h"
#include "chart_fixture.h"
#include "support/recorder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const blk none{BLK_NONE, 0, 0, 0};

std::vector<std::string> calls(const std::string &slot) {
    std::vector<std::string> v;
    for (const auto &l : recorder_log())
        if (l.rfind(slot + "(", 0) == 0) v.push_back(l.substr(slot.size() + 1, l.size() - slot.size() - 2));
    return v;
}
std::string rect(s32 t, s32 l, s32 b, s32 r, int f, int g) {
    char s[96];
    snprintf(s, sizeof s, "%d,%d,%d,%d,%d,%d", t, l, b, r, f, g);
    return s;
}

class Charts2D : public ChartTest {
protected:
    void make(s16 type, blk data, rctg where = rctg{0, 0, 6000, 9000}) { ChartTest::make(type, data, 1, where); }
    void draw() {
        ChartTest::draw();
        traninit(&g, 0);
    }
};

const double NA = __builtin_nan("");

// Every type saves the clip as often as it restores it, with a legend and
// titles too: a chart printed inside a page's clip never restores the clip
// of the page (and so never draws outside its cells).
TEST_F(Charts2D, EveryTypeRestoresTheClipsItSaves) {
    cells({{1, 2, 3, 4}, {3, 4, 2, 1}, {5, 6, 4, 2}, {2, 5, 3, 1}});
    for (s16 type = 0; type <= 21; ++type) {
        SCOPED_TRACE(type);
        ChartTest::make(type, blk{0, 3, 0, 3}, 2, rctg{0, 0, 6000, 9000});
        g.legend.position = 1;
        graflayout(&g);
        recorder_clear();
        grafrender(&g);
        long saves = 0, restores = 0, depth = 0, lowest = 0;
        for (const std::string &l : recorder_log()) {
            if (l.rfind("SSaveClip(", 0) == 0) saves++, depth++;
            if (l.rfind("SRestoreClip(", 0) == 0) restores++, depth--;
            lowest = std::min(lowest, depth);
        }
        EXPECT_EQ(saves, restores);
        EXPECT_EQ(lowest, 0);
    }
}

TEST_F(Charts2D, BarsSideBySideAndStacked) {
    cells({{1, 2}, {3, 4}, {5, 6}});
    make(GT_BAR, blk{0, 2, 0, 1});
    draw();
    EXPECT_EQ(g.two.w[1], 3);
    EXPECT_EQ(g.axes[AX_CATEGORY].use, 2);
    EXPECT_EQ(g.axes[AX_CATEGORY].majordiv, 2);
    s32 boff = tranaxs0(60 * 0.005 / 4) - tranaxs0(0);
    std::set<std::string> want, got;
    for (s32 s = 0; s < 3; ++s)
        for (s32 p = 0; p < 2; ++p) {
            s32 c = tranaxs0(p + (s + 1) * 0.25);
            want.insert(rect(tranaxs1(0), c - boff, tranaxs1(1 + 2 * s + p), c + boff, 3, 3));
        }
    for (const auto &r : calls("SDrawRect"))
        if (r.size() > 4 && r.substr(r.size() - 4) == ",3,3") got.insert(r);
    for (const auto &w : want) EXPECT_TRUE(got.count(w)) << w;
    // the bars are 0.15 of a category wide
    EXPECT_NEAR(double(2 * boff) / (tranaxs0(1) - tranaxs0(0)), 0.15, 0.01);
}

TEST_F(Charts2D, StacksGrowBothWaysAndHiddenSeriesLift) {
    cells({{5}, {-3}, {4}});
    make(GT_BAR, blk{0, 2, 0, 0});
    g.stacking = 1;
    draw();
    EXPECT_EQ(g.two.w[1], 1);
    std::vector<std::string> bars = calls("SDrawRect");
    auto has = [&](double lo, double hi) {
        s16 a = tranaxs1(lo), b = tranaxs1(hi);
        for (const auto &r : bars) {
            int t, l, bo, ri, f, k;
            if (sscanf(r.c_str(), "%d,%d,%d,%d,%d,%d", &t, &l, &bo, &ri, &f, &k) == 6 && f == 3 && k == 3 &&
                t == std::min(a, b) && bo == std::max(a, b))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(0, 5));
    EXPECT_TRUE(has(-3, 0));
    EXPECT_TRUE(has(5, 9));
    // hidden, the first still lifts the third
    g.series[0].state = 0;
    recorder_clear();
    grafrender(&g);
    bars = calls("SDrawRect");
    EXPECT_FALSE(has(0, 5));
    EXPECT_TRUE(has(5, 9));
}

TEST_F(Charts2D, HorizontalBarsStayClearedByOtherTypes) {
    cells({{1, 2}});
    make(GT_LINE, blk{0, 0, 0, 1});
    g.two.w[3] = 1;
    graflayout(&g);
    EXPECT_EQ(g.two.w[3], 0);
    g.graftype = GT_BAR;
    graflayout(&g);
    EXPECT_EQ(g.two.w[3], 0);
    EXPECT_EQ(g.axes[AX_CATEGORY].position, 2);
    g.two.w[3] = 1;
    graflayout(&g);
    EXPECT_EQ(g.axes[AX_CATEGORY].position, 0);
    EXPECT_EQ(g.axes[AX_VALUE].position, 2);
}

TEST_F(Charts2D, LineGapsMakeADotAndAPolyline) {
    cells({{1, NA, 3, 4}});
    make(GT_LINE, blk{0, 0, 0, 3});
    draw();
    EXPECT_EQ(g.axes[AX_CATEGORY].use, 1);
    EXPECT_EQ(g.axes[AX_CATEGORY].majordiv, 3);
    auto pt = [&](s32 p, double v) {
        return std::to_string(tranaxs0(p)) + "," + std::to_string(tranaxs1(v));
    };
    const auto &log = recorder_log();
    auto find = [&](const std::string &a, const std::string &b) {
        for (size_t i = 0; i + 1 < log.size(); ++i)
            if (log[i] == a && log[i + 1] == b) return true;
        return false;
    };
    EXPECT_TRUE(find("SMoveTo(" + pt(0, 1) + ")", "SLineTo(" + pt(0, 1) + ")"));  // the dot
    EXPECT_TRUE(std::find(log.begin(), log.end(), "SLineTo(" + pt(3, 4) + ")") != log.end());
    // smoothed: more pieces, through the same ends
    size_t straight = calls("SLineTo").size();
    g.series[0].smoothing = 1;
    recorder_clear();
    grafrender(&g);
    EXPECT_GT(calls("SLineTo").size(), straight + 8);
}

TEST_F(Charts2D, ZeroLineAndInnerGridLines) {
    cells({{-10, 30}, {0, 30}});
    for (double lo : {-10.0, 0.0}) {
        SCOPED_TRACE(lo);
        s16 row = lo < 0 ? 0 : 1;
        make(GT_BAR, blk{row, row, 0, 1});
        g.datapen.color = drsetpattern(g.datapen.color, 0);
        g.axes[AX_CATEGORY].display = 0;
        g.axes[AX_VALUE].manual = 1;
        g.axes[AX_VALUE].minimum = lo;
        g.axes[AX_VALUE].maximum = 30;
        g.axes[AX_VALUE].majordiv = 4;
        g.axes[AX_VALUE].minordiv = 1;
        draw();
        s16 zero = tranaxs1(0);
        std::string across = std::to_string(g.datarect.right) + "," + std::to_string(zero);
        bool zeroline = false;
        const auto &log = recorder_log();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == "SLineTo(" + across + ")" &&
                i > 0 && log[i - 1] == "SMoveTo(" + std::to_string(g.datarect.left) + "," + std::to_string(zero) + ")")
                zeroline = true;
        // with lo 0 the only line at 0 is the data edge, drawn as an axis edge vertical
        EXPECT_EQ(zeroline, lo < 0);
        // major grid lines: the 3 inner ticks only
        int grid = 0;
        for (size_t i = 1; i < log.size(); ++i)
            if (log[i].rfind("SLineTo(" + std::to_string(g.datarect.right) + ",", 0) == 0 &&
                log[i - 1].rfind("SMoveTo(" + std::to_string(g.datarect.left) + ",", 0) == 0)
                grid++;
        EXPECT_EQ(grid, lo < 0 ? 3 + 1 : 3);
    }
}

TEST_F(Charts2D, LabelOffsetsByTickStyle) {
    axis a{};
    a.labelheight = 200;
    a.use = 1;
    const struct {
        u8 style;
        u16 length;
        s16 want;
    } cases[] = {{3, 180, 280}, {3, 181, 280}, {1, 180, 100}, {2, 180, 190}, {0, 180, 100}};
    for (const auto &c : cases) {
        a.tickstyle = c.style;
        a.ticklength = c.length;
        EXPECT_EQ(axisloff(&a), c.want) << int(c.style) << " " << c.length;
    }
    a.use = 2;
    a.tickstyle = 3;
    EXPECT_EQ(axisloff(&a), 100);  // labels between ticks
    a.labelheight = 0;             // a style of 0 points
    EXPECT_EQ(axisloff(&a), 0);
}

TEST_F(Charts2D, LayersStepsAndCombinationKinds) {
    // a one-point run in the middle draws a vertical line; at the end nothing
    cells({{1, NA, 5, NA, 2, 3, NA, 7}});
    make(GT_LAYER, blk{0, 0, 0, 7});
    draw();
    EXPECT_EQ(int(calls("SDrawPolygon").size()), 3);  // 1, the lone 5 and the run 2, 3; not the 7 at the end
    // steps: overlapping neighbours share the outer parts of their edge
    cells({{2, 6, 4}}, 2);
    make(GT_STEP, blk{2, 2, 0, 2});
    graflayout(&g);
    g.series[0].fill.color = drsetpattern(g.series[0].fill.color, 0);
    draw();
    EXPECT_GE(int(calls("SLineTo").size()), 10);
    // combination: kinds 0-3 draw, other kinds nothing
    cells({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, 3);
    make(GT_COMBINATION, blk{3, 7, 0, 1});
    graflayout(&g);
    ASSERT_GE(g.seriescap, 5);
    for (s16 i = 0; i < 5; ++i) g.series[i].kind = i == 4 ? 9 : i;
    draw();
    EXPECT_GT(int(calls("SDrawRect").size()), 0);
    EXPECT_GT(int(calls("SDrawPolygon").size()), 0);
}

TEST_F(Charts2D, WorkBuffersAllocateOnlyPastTheirFixedSize) {
    // 15 series x 20 points = 300 entries; 16 x 16 = 256 fit
    std::vector<std::vector<double>> rows(16, std::vector<double>(20, 1));
    cells(rows);
    make(GT_LINE, blk{0, 14, 0, 19});
    graflayout(&g);
    ASSERT_EQ(g.error, 0);
    vxfailalloc(0);
    grafrender(&g);
    EXPECT_EQ(g.error, GE_WORKMEM);
    vxfailalloc(-1);
    make(GT_LINE, blk{0, 15, 0, 15});
    graflayout(&g);
    vxfailalloc(0);
    grafrender(&g);
    EXPECT_EQ(g.error, 0);
    vxfailalloc(-1);
}

TEST_F(Charts2D, AnAbortStillDrawsTheDataEdges) {
    cells({{1, 2}, {3, 4}});
    make(GT_BAR, blk{0, 1, 0, 1});
    graflayout(&g);
    loop_test_abort_after(0);
    recorder_clear();
    grafrender(&g);
    loop_test_abort_after(-1);
    for (const auto &r : calls("SDrawRect")) EXPECT_EQ(r.find(",3,3"), std::string::npos) << r;  // no bars
    EXPECT_GT(int(calls("SLineTo").size()), 0);  // axis lines
}

TEST_F(Charts2D, XYSeriesSkipTextAndScaleOnTheirAxis) {
    cells({{1, 10, 0, 0}, {3, NA, 0, 0}, {2, 30, 0, 0}});
    text(ws, 1, 1, "x");
    make(GT_XYLINE, blk{0, 2, 0, 3});
    g.seriesmode = 3;
    draw();
    EXPECT_EQ(g.axes[AX_CATEGORY].position, 2);
    EXPECT_EQ(g.axes[AX_CATEGORY].role, 2);
    EXPECT_EQ(g.axes[AX_VALUE].use, 1);
    // the text breaks the line: two dots, no segment between them
    auto p = [&](double x, double y) { return std::to_string(tranaxs0(x)) + "," + std::to_string(tranaxs1(y)); };
    auto lines = calls("SLineTo");
    EXPECT_NE(std::find(lines.begin(), lines.end(), p(1, 10)), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), p(2, 30)), lines.end());
    EXPECT_EQ(int(calls("SDrawOval").size()), 0);  // shape 0: no markers
    // value axis 2 of a series scales on the right
    g.series[0].valueaxis = 2;
    graflayout(&g);
    EXPECT_EQ(g.axes[AX_VALUE2].use, 1);
    EXPECT_EQ(g.axes[AX_VALUE2].position, 1);
    // hidden series widen the ranges all the same
    g.series[0].state = 0;
    graflayout(&g);
    EXPECT_EQ(g.axes[AX_VALUE2].use, 1);
}

TEST_F(Charts2D, ScatterShapesByIndex) {
    std::vector<std::vector<double>> rows(2, std::vector<double>(36, NA));
    rows[0][34] = 1;
    rows[0][35] = 2;  // series 17: columns 34, 35
    cells(rows);
    make(GT_XYSCATTER, blk{0, 1, 0, 35});
    g.seriesmode = 3;
    draw();
    EXPECT_EQ(symbshape(&symb), 3);
}

TEST_F(Charts2D, LegendListsAndWraps) {
    // combination: every second series listed
    std::vector<std::vector<double>> rows(12, std::vector<double>(3, 1));
    cells(rows);
    make(GT_COMBINATION, blk{0, 5, 0, 2});
    g.legend.position = 1;
    graflayout(&g);
    EXPECT_EQ(g.legend.entries, 3);
    EXPECT_EQ(g.legend.keykind, 3);
    // 12 entries at the right of a low chart: columns, rows at least half a key apart
    make(GT_BAR, blk{0, 11, 0, 2}, rctg{0, 0, 1800, 20000});
    g.legend.position = 1;
    g.labelstyle.font.size = 10;
    graflayout(&g);
    EXPECT_EQ(g.legend.entries, 12);
    s32 k = g.legend.keyheight;
    ASSERT_GT(k, 0);
    EXPECT_GT(g.legend.columns, 1);
    s32 rowsn = g.legend.rows;
    s32 H = s32(g.legend.inner.bottom) - g.legend.inner.top;
    if (rowsn > 1) {
        EXPECT_GE((H - k * rowsn) / (rowsn - 1), k / 2);
    }
    // 3 entries in a tall chart: one key apart, centred
    make(GT_BAR, blk{0, 2, 0, 2}, rctg{0, 0, 20000, 9000});
    g.legend.position = 1;
    graflayout(&g);
    EXPECT_EQ(g.legend.rows, 3);
    EXPECT_EQ(g.legend.columns, 1);
    EXPECT_EQ(s16(g.legend.rowstep), 2 * s32(g.legend.keyheight));
    s32 mid = (s32(g.legend.inner.top) + g.legend.inner.bottom) / 2;
    EXPECT_NEAR((s32(g.plotrect.top) + g.plotrect.bottom) / 2, mid, k);
    // bottom list: the plot's lower edge moves above it
    make(GT_BAR, blk{0, 2, 0, 2});
    g.legend.position = 2;
    graflayout(&g);
    EXPECT_GT(g.plotrect.top, g.legend.r.bottom);
    // a position other than 0-3 lays out nothing
    make(GT_BAR, blk{0, 2, 0, 2});
    g.legend.position = 7;
    graflayout(&g);
    EXPECT_EQ(g.legend.entries, 0);
}

TEST_F(Charts2D, LevelScaleAndItsSwatches) {
    cells({{1, 2}, {3, 4}});
    make(GT_CONTOUR, blk{0, 1, 0, 1});
    g.legend.position = 2;
    g.labelstyle.font.size = 0;  // a style of 0 points: no division by zero
    g.axes[AX_VALUE].use = 1;
    g.axes[AX_VALUE].manual = 1;
    g.axes[AX_VALUE].minimum = 0;
    g.axes[AX_VALUE].maximum = 40;
    g.axes[AX_VALUE].majordiv = 4;
    g.axes[AX_VALUE].minordiv = 1;
    g.plotrect = g.chartrect;
    legdlayo(&g);
    EXPECT_EQ(g.legend.keykind, LEGEND_LEVELS1);
    recorder_clear();
    legdrend(&g);
    EXPECT_GE(g.seriescap, 5);
    int swatches = 0;
    for (const auto &r : calls("SDrawRect")) {
        int t, l, b, ri, f, k;
        if (sscanf(r.c_str(), "%d,%d,%d,%d,%d,%d", &t, &l, &b, &ri, &f, &k) == 6 && f == 3 && k == 0 &&
            b - t == g.legend.keywidth && t == g.legend.inner.bottom - g.legend.keywidth)
            swatches++;
    }
    EXPECT_EQ(swatches, 4);
    // the table cannot grow: nothing read past it, and the chart shows 1501
    if_free(&g.series);
    g.seriescap = 0;
    vxfailalloc(0);
    legdrend(&g);
    vxfailalloc(-1);
    EXPECT_EQ(g.error, GE_SERIESMEM);
}

TEST(ChartPick, DistanceToSegments) {
    const struct {
        coor a, b, p;
        s16 want;
    } cases[] = {
        {mkcoor(10, 0), mkcoor(10, 100), mkcoor(14, 50), 4},    // vertical
        {mkcoor(10, 100), mkcoor(10, 0), mkcoor(13, 120), 20},  // beyond the end
        {mkcoor(0, 5), mkcoor(100, 5), mkcoor(50, 2), 3},       // horizontal
        {mkcoor(100, 5), mkcoor(0, 5), mkcoor(-7, 5), 7},
        {mkcoor(0, 0), mkcoor(100, 100), mkcoor(0, 100), 70},   // slanted
        {mkcoor(0, 0), mkcoor(100, 100), mkcoor(-10, -20), 20}, // before the first end
        {mkcoor(100, 100), mkcoor(0, 0), mkcoor(130, 110), 30},
    };
    for (const auto &c : cases) EXPECT_EQ(pickvect(c.a, c.b, c.p), c.want) << coor_h(c.p) << "," << coor_v(c.p);
    EXPECT_EQ(pickcoor(mkcoor(0, 0), mkcoor(-3, 9)), 9);
    EXPECT_EQ(pickrctg(mkcoor(0, 10), mkcoor(10, 0), mkcoor(10, 10)), 1);
    EXPECT_EQ(pickrctg(mkcoor(0, 10), mkcoor(10, 0), mkcoor(11, 10)), 0);
}

TEST_F(Charts2D, PicksByPart) {
    cells({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    make(GT_BAR, blk{0, 2, 0, 2});
    g.legend.position = 1;
    g.series = nullptr;
    graflayout(&g);
    g.series[1].state = 1;  // not listed
    graflayout(&g);
    ASSERT_EQ(g.legend.entries, 2);
    u16 part = 99, index = 99;
    // the value axis line (left edge of the data area)
    const rctg &d = g.datarect;
    coor nearaxis = mkcoor(s16(d.left + 2), s16((s32(d.top) + d.bottom) / 2));
    ASSERT_EQ(pickgraf(&g, nearaxis, &part, &index), 1);
    EXPECT_EQ(part, GP_AXIS);
    EXPECT_EQ(index, AX_VALUE);
    // further in: the plot
    coor inside = mkcoor(s16((s32(d.left) + d.right) / 2), s16((s32(d.top) + d.bottom) / 2));
    ASSERT_EQ(pickgraf(&g, inside, &part, &index), 1);
    EXPECT_EQ(part, GP_PLOT);
    // the second listed entry's text is series 3
    const legd &l = g.legend;
    s32 y2 = l.rows > 1 ? s32(l.inner.bottom) - s16(l.rowstep) - l.keyheight / 2 : s16(l.rowstep);
    coor second = mkcoor(s16(s16(l.colstep) + l.keywidth), s16(y2));
    ASSERT_EQ(pickgraf(&g, second, &part, &index), 1);
    EXPECT_EQ(part, GP_SERIES);
    EXPECT_EQ(index, 3);
    // the legend's empty corner
    ASSERT_EQ(pickgraf(&g, mkcoor(l.r.right, l.r.top), &part, &index), 1);
    EXPECT_EQ(part, GP_LEGEND);
    // a title without a source falls through to the frame
    g.title.r = rctg{0, 0, 200, 200};
    ASSERT_EQ(pickgraf(&g, mkcoor(100, 100), &part, &index), 1);
    EXPECT_EQ(part, GP_FRAME);
    // outside the chart, or the chart in error
    EXPECT_EQ(pickgraf(&g, mkcoor(-5, -5), &part, &index), 0);
    g.error = GE_NODATA;
    EXPECT_EQ(pickgraf(&g, inside, &part, &index), 0);
}

TEST_F(Charts2D, KnobsEraseWhatTheyPaint) {
    cells({{1, 2, 3}, {4, 5, 6}});
    make(GT_BAR, blk{0, 1, 0, 2});
    g.legend.position = 1;
    graflayout(&g);
    recorder_port.updpending = 1;  // gather the region, queue nothing
    for (s16 part : {s16(GP_PLOT), s16(GP_LEGEND), s16(GP_SERIES), s16(GP_AXIS)}) {
        SCOPED_TRACE(part);
        s16 index = part == GP_AXIS ? AX_VALUE : 1;
        recorder_clear();
        slctgraf(&g, part, index, 1);
        auto shown = calls("SDrawOval");
        ASSERT_FALSE(shown.empty());
        Region erased = XCreateRegion(), painted = XCreateRegion();
        recorder_port.updrgn = erased;
        slctgraf(&g, part, index, 0);
        recorder_port.updrgn = painted;
        DSetWorldOff();  // the ovals are in device units
        for (const auto &o : shown) {
            int t, l, bo, r, f, k;
            ASSERT_EQ(sscanf(o.c_str(), "%d,%d,%d,%d,%d,%d", &t, &l, &bo, &r, &f, &k), 6);
            WNInvalidateRectangle(rctg{s16(t), s16(l), s16(bo), s16(r)});
        }
        recorder_port.updrgn = nullptr;
        DSetWorldOn();
        EXPECT_FALSE(XEmptyRegion(erased));
        EXPECT_TRUE(XEqualRegion(erased, painted));
        XDestroyRegion(erased);
        XDestroyRegion(painted);
    }
    recorder_port.updpending = 0;
}

}  // namespace
