// Chart layout and drawing: the plot inside frame, margin and titles, the
// too-small chart, the error text, the type dispatch; text blocks measured
// and drawn with the server's fonts through the recording driver.
#include <algorithm>
#include <map>
#include <string>

#include "charts/charts.h"
#include "charts/scale.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "graphics/xport.h"
#include "lib/cmdfile.h"
#include "shell/resources.h"
#include "support/resets.h"
#include "support/recorder.h"

namespace {

// Checks how a chart's rectangle is divided among frame, margin, titles and plot, and how text
// blocks are measured and drawn. The Layout fixture installs the recording driver, so its tests
// set up a chart, call graflayout, clear the log, call grafrender and then look for exact driver
// calls. WinText instead measures with server fonts in a real pixmap port and swaps in the
// recording driver just around drawing. Both fixtures read their cells from the main sheet through
// clippictws and own the series memory of their chart. Rectangles are written top, left, bottom,
// right, and blocks first row, last row, first column, last column.
const blk none{BLK_NONE, 0, 0, 0};

// True only when a whole recorded line equals the argument, so spacing, hex digits and argument
// order all count. The log is never cleared here; a test calls recorder_clear before the drawing
// it wants to examine, or an earlier call could match.
bool logged(const std::string &line) {
    const auto &l = recorder_log();
    return std::find(l.begin(), l.end(), line) != l.end();
}
// Turns a length-prefixed string into a std::string: the byte at index 0 is the length and the
// text starts at index 1.
std::string str(const uchar *t) { return std::string(reinterpret_cast<const char *>(t + 1), t[0]); }

class Layout : public MainSheetTest {
protected:
    graf g{};
    void SetUp() override {
        MainSheetTest::SetUp();
        charts_reset();
        // Fills A1..C3 with row + column + 1, so the values run from 1 in the first cell to 5 in
        // the last.
        for (s16 r = 0; r < 3; ++r)
            for (s16 c = 0; c < 3; ++c) num(ws, r, c, r + c + 1);
        recorder_install();
        recorder_port.port.portrect = rctg{0, 0, 30000, 30000};
        clippictws = ws;  // the charts' cells
    }
    void TearDown() override {
        // The series memory hangs off g, so it is released before the resets and before the base
        // fixture takes the sheet down.
        if_free(&g.series);
        charts_reset();
        graphics_reset();
        clippictws = nullptr;
        MainSheetTest::TearDown();
    }
    // Starts a fresh chart of the given type over a block of the sheet, and may be called
    // repeatedly in one test. Labels are set to no source, so layouts depend on the numbers and on
    // what the test itself sets. Error, manual and toosmall start from zero again before
    // grafcreate runs.
    void make(s16 type, blk data, rctg where) {
        // Must come before g is overwritten, since the assignment below drops the only pointer the
        // fixture has to the old series.
        if_free(&g.series);
        g = graf{};
        g.graftype = type;
        grafcreate(&g, &data);
        g.data = data;
        g.collabels = g.rowlabels = none;
        g.chartrect = where;
    }
};

TEST_F(Layout, PlotIsTheChartLessFrameAndMargin) {
    // Type 21 is one past the last type with a layout of its own, so nothing but frame and margin
    // can take room once the legend is hidden.
    make(21, blk{0, 2, 0, 2}, rctg{100, 200, 4100, 6200});
    g.legend.position = TB_HIDDEN;
    // The border style sits in the top byte of fillback; the mask keeps the 24 colour bits below
    // it.
    g.frame.fillback = (g.frame.fillback & 0xFFFFFF) | (u32(BORDER_FRAME_DOUBLE) << 24);
    g.frame.frame = pen{blackrgb, whitergb, 45};
    g.margin = 100;
    graflayout(&g);
    ASSERT_EQ(g.error, 0);
    rctg tot{};
    DQryBorderTotal(&g.frame, &tot);
    // Guards the sums below: with a zero border total they would pass even if layout ignored the
    // frame.
    ASSERT_GT(tot.left, 0);
    // Each side loses the border total and then the margin. If the border took 60 at the top, the
    // plot would start at 100 + 60 + 100 = 260.
    EXPECT_EQ(g.plotrect.top, 100 + tot.top + 100);
    EXPECT_EQ(g.plotrect.left, 200 + tot.left + 100);
    EXPECT_EQ(g.plotrect.bottom, 4100 - tot.bottom - 100);
    EXPECT_EQ(g.plotrect.right, 6200 - tot.right - 100);
    EXPECT_EQ(g.toosmall, 0);
    EXPECT_EQ(g.datarect.left, g.plotrect.left);
    EXPECT_EQ(g.innerplot.bottom, g.plotrect.bottom);
    // types without their own layout draw frame and plot border only
    recorder_clear();
    grafrender(&g);
    EXPECT_GT(recorder_count("SDrawRect"), 0);
    EXPECT_EQ(recorder_count("SJustifyText"), 0);
    EXPECT_EQ(recorder_count("SStringDraw"), 0);
}

TEST_F(Layout, TooSmallIsAFilledRectangle) {
    // Runs once without a border and once with a single one; the fill is expected both times, the
    // frame's pen only with the border.
    for (u8 style : {u8(0), u8(BORDER_FRAME_SINGLE)}) {
        SCOPED_TRACE(int(style));
        // 1000 twips less a 240 margin each side: under 720
        make(GT_BAR, blk{0, 2, 0, 2}, rctg{0, 0, 1000, 5000});
        g.frame.fill = mkdrcolor(0, 0, 255, 1);
        g.frame.fillback = (g.frame.fillback & 0xFFFFFF) | (u32(style) << 24);
        g.frame.frame = pen{mkdrcolor(255, 0, 0, 1), whitergb, 15};
        graflayout(&g);
        EXPECT_EQ(g.toosmall, 1);
        // A chart that is too small gives up its margins: plot and data rectangles fall back to
        // the whole chart rectangle.
        EXPECT_EQ(g.plotrect.bottom, 1000);
        EXPECT_EQ(g.plotrect.right, 5000);
        EXPECT_EQ(g.datarect.right, 5000);
        recorder_clear();
        grafrender(&g);
        // The log shows colours with the pattern in the top byte, then blue, green and red, so
        // mkdrcolor(0, 0, 255, 1) appears as 0x01FF0000 and the red pen as 0x010000FF. The second
        // brush argument is formatted from fillback because that value changes with the border
        // style.
        EXPECT_TRUE(logged("SSetBrush(0x01FF0000,0x" +
                           [&] {
                               char b[16];
                               snprintf(b, sizeof b, "%08X", g.frame.fillback);
                               return std::string(b);
                           }() +
                           ")"));
        EXPECT_TRUE(logged("SDrawRect(0,0,1000,5000,3,0)"));
        EXPECT_EQ(logged("SSetPen(0x010000FF,0x01FFFFFF,15)"), style != 0);
    }
}

TEST_F(Layout, ErrorsShowTheirTextCentredInAFrame) {
    // a line over one number: 1500
    make(GT_LINE, blk{0, 0, 0, 0}, rctg{0, 0, 3000, 6000});
    graflayout(&g);
    ASSERT_EQ(g.error, GE_NODATA);
    recorder_clear();
    grafrender(&g);
    std::string text = str(getmess(GE_NODATA));
    ASSERT_NE(text, "");
    // The point is logged x first: half of the width 6000 and half of the height 3000.
    EXPECT_TRUE(logged("SJustifyText(3000,1500,\"" + text + "\",5)")) << recorder_log().back();
    EXPECT_GT(recorder_count("SSetFont"), 0);
    // a one-point bar draws
    make(GT_BAR, blk{0, 0, 0, 0}, rctg{0, 0, 3000, 6000});
    graflayout(&g);
    EXPECT_EQ(g.error, 0);
    // a manual layout draws no frame and its error in the plot rectangle
    make(GT_LINE, blk{0, 0, 0, 0}, rctg{0, 0, 3000, 6000});
    g.manual = 1;
    g.plotrect = rctg{1000, 2000, 1400, 2400};
    graflayout(&g);
    recorder_clear();
    grafrender(&g);
    // The centre now comes from the plot rectangle: (2000 + 2400) / 2 = 2200 across and (1000 +
    // 1400) / 2 = 1200 down.
    EXPECT_TRUE(logged("SJustifyText(2200,1200,\"" + text + "\",5)"));
    // the error clears with the next good layout
    make(GT_LINE, blk{0, 2, 0, 2}, rctg{0, 0, 3000, 6000});
    // make has just zeroed the chart, so an old error is planted by hand to show that layout
    // itself clears it.
    g.error = GE_WORKMEM;
    graflayout(&g);
    EXPECT_EQ(g.error, 0);
}

TEST_F(Layout, TypesOutsideTheTablesDrawNoPlotContents) {
    // Covers a negative type, the first value past the table, one well beyond it and the largest
    // s16, so both ends of the range check are exercised.
    for (s16 type : {s16(-7), s16(21), s16(250), s16(32767)}) {
        SCOPED_TRACE(type);
        make(type, blk{0, 2, 0, 2}, rctg{0, 0, 3000, 6000});
        g.legend.position = TB_HIDDEN;
        graflayout(&g);
        EXPECT_EQ(g.error, 0);
        // No room is set aside for axes, so the data area reaches the plot's right edge.
        EXPECT_EQ(g.datarect.right, g.plotrect.right);
        recorder_clear();
        grafrender(&g);
        EXPECT_EQ(recorder_count("SMoveTo"), 0);
        EXPECT_EQ(recorder_count("SJustifyText"), 0);
    }
}

TEST_F(Layout, LayoutCarriesOutPendingSeriesAndLimitsBars) {
    make(5, blk{0, 2, 0, 2}, rctg{0, 0, 3000, 6000});
    g.two.w[2] = 180;
    g.three.view.elevation = -20;
    graflayout(&g);
    // Layout writes the limited values back into the chart: 180 comes down to 100, and an
    // elevation of -20 is raised to 0.
    EXPECT_EQ(g.two.w[2], 100);
    EXPECT_EQ(g.three.view.elevation, 0);
    make(GT_BAR, blk{0, 2, 0, 2}, rctg{0, 0, 3000, 6000});
    g.seriesmode = 0;
    // The series array must exist before its entries are filled in below, hence the assertion; the
    // count is then set by hand.
    ASSERT_EQ(seriesall(&g, 3), 1);
    g.nseries = 3;
    for (s16 i = 0; i < 3; ++i) g.series[i].range1 = blk{i, i, 0, 2};
    // The states are requests that layout carries out. The series start on rows 0, 1 and 2;
    // afterwards there are still three, but the first now reads row 1 and the last row 2.
    g.series[0].state = 3;
    g.series[2].state = 4;
    graflayout(&g);
    EXPECT_EQ(g.nseries, 3);
    EXPECT_EQ(g.series[0].range1.r1, 1);
    EXPECT_EQ(g.series[2].range1.r1, 2);
}

// ---- Text blocks with real fonts ---------------------------------------------------

class WinText : public MainSheetTest {
protected:
    gx::pixport *port = nullptr;
    std::map<std::pair<int, int>, std::string> cells;
    graf g{};
    void SetUp() override {
        MainSheetTest::SetUp();
        ASSERT_TRUE(gx::open());
        port = new gx::pixport(600, 400);
        // Edges are inclusive, so a port 600 wide and 400 high ends at 599 and 399.
        port->w.port.portrect = rctg{0, 0, 399, 599};
        clippictws = ws;
        charts_reset();
    }
    void TearDown() override {
        if_free(&g.series);
        // A test that stops at a failed assertion may leave the recording driver installed, so the
        // screen driver is put back here. The port is then deleted while the graphics connection
        // is still open.
        DInstallDriver(&screen_driver);
        delete port;
        gx::close();
        clippictws = nullptr;
        charts_reset();
        MainSheetTest::TearDown();
    }
    void put(s16 r, s16 c, const char *t, u16 align = 0) {
        text(ws, r, c, t);
        cells[{r, c}] = t;
        if (align) {
            getcell(ws, r, c);
            // Alignment occupies bits 12 and 13 of the cell format: 2 becomes 0x2000 and 3 becomes
            // 0x3000. With 0 this step is skipped and the format stays as the text call left it.
            apitem->fmt = u16((apitem->fmt & ~0x3000) | (align << 12));
        }
    }
    // Builds a centred block with no border style and fill pattern 0, so its measured size is text
    // plus padding. The padding is the font height divided by the divisor, half the height by
    // default; tests use 0 as a special case.
    textblk block(blk src, u8 divisor = 2) {
        textblk t{};
        t.frame = defbgborder;
        t.frame.fillback &= 0x00FFFFFF;
        t.frame.fill = drsetpattern(t.frame.fill, 0);
        t.source = src;
        t.padding = divisor;
        t.position = TB_CENTRED;
        return t;
    }
    // Device metrics of the sheet's default font.
    struct metrics {
        s16 ascent, descent, leading, height, pad;
    };
    // Selects the font of cell A1 as a side effect, since the metric queries answer for the
    // current font. The pad follows the default divisor of 2: a 12 point font is 240 twips, 20
    // pixels at 120 dpi, giving a pad of 10.
    metrics fontmetrics() {
        grstyle st{};
        uchar t[LSTR_BUF];
        blk b{0, 0, 0, 0};
        grgettext(&b, 0, 0, t, &st);
        DSetFont(&st.font);
        return metrics{DQryAscent(), DQryDescent(), DQryLeading(), DQryHeight(),
                       s16(u16(t2d(port->w.port.zdpiy, s16(st.font.size * 20))) / 2)};
    }
};

TEST_F(WinText, LinesByShapeOfTheSource) {
    put(0, 0, "Alpha");
    put(0, 1, "Be");
    put(0, 2, "Gamma ray");
    put(1, 0, "x");
    put(2, 0, "y");
    put(3, 0, "zz");
    metrics m = fontmetrics();
    s16 line = s16(m.descent + m.leading + m.ascent);
    textblk one = block(blk{0, 0, 0, 0});
    gsize s1{};
    ASSERT_EQ(textsize(&one, &s1), 1);
    struct Case {
        blk src;
        // A single row gives a line per column, a single column a line per row, and the 2 x 3
        // block three lines, one for each column of its first row.
        s16 lines;
    } cases[] = {{{0, 0, 0, 2}, 3}, {{0, 3, 0, 0}, 4}, {{0, 1, 0, 2}, 3}};
    for (const auto &c : cases) {
        textblk t = block(c.src);
        gsize sz{};
        ASSERT_EQ(textsize(&t, &sz), 1);
        // Comparing against the one-line block cancels the padding, so each further line must add
        // exactly one descent, leading and ascent.
        EXPECT_EQ(sz.height, s1.height + (c.lines - 1) * line) << c.src.r2 << "," << c.src.c2;
    }
    // along the first row of a 2 x 3 block: the longest is "Gamma ray"
    textblk t = block(blk{0, 1, 0, 2});
    gsize sz{};
    textsize(&t, &sz);
    L gamma("Gamma ray");
    EXPECT_EQ(sz.width, DQryTextLength(gamma.b) + 2 * m.pad);
    // all empty: nothing, no room
    textblk e = block(blk{10, 12, 5, 5});
    EXPECT_EQ(textsize(&e, &sz), 0);
    EXPECT_EQ(sz.height, 0);
    EXPECT_EQ(sz.width, 0);
    // hidden and sourceless blocks measure nothing
    e = block(blk{0, 0, 0, 2});
    e.position = TB_HIDDEN;
    EXPECT_EQ(textsize(&e, &sz), 0);
    EXPECT_EQ(textsize(nullptr, &sz), 0);
}

TEST_F(WinText, PaddingDivisorZeroAndTurnedBlocks) {
    put(0, 0, "Title");
    put(1, 0, "Second longer line");
    metrics m = fontmetrics();
    s16 pad20 = t2d(port->w.port.zdpix, 20);
    textblk a = block(blk{0, 0, 0, 0}, 0), b = block(blk{0, 0, 0, 0}, 255);
    gsize sa{}, sb{};
    textsize(&a, &sa);
    textsize(&b, &sb);
    // Divisor 0 measures one 20-twip step larger than divisor 255 in each direction, not two.
    EXPECT_EQ(sa.width - sb.width, pad20);
    EXPECT_EQ(sa.height - sb.height, pad20);
    // drawing insets 20 twips on each side: the first line's baseline
    a.r = rctg{100, 50, s16(100 + sa.height), s16(50 + sa.width)};
    // Installed only after measuring, which needs the screen driver's fonts; it is swapped back
    // before the next blocks are measured.
    DInstallDriver(&recording_driver);
    recorder_clear();
    EXPECT_EQ(textrend(&a), 1);
    EXPECT_TRUE(logged("SMoveTo(" + std::to_string(50 + pad20) + "," + std::to_string(100 + pad20 + m.ascent) + ")"))
        << recorder_log().size();
    DInstallDriver(&screen_driver);
    // a turned title of two lines is two line heights wide
    textblk flat = block(blk{0, 1, 0, 0}), turned = block(blk{0, 1, 0, 0});
    turned.angle = 90;
    gsize sf{}, st{};
    textsize(&flat, &sf);
    textsize(&turned, &st);
    // Turning by 90 degrees swaps the two measurements, padding included.
    EXPECT_EQ(st.width, sf.height);
    EXPECT_EQ(st.height, sf.width);
    // The last line adds only its ascent: descent and leading are counted between lines, not below
    // the final one.
    EXPECT_EQ(sf.height - 2 * m.pad, m.ascent + m.descent + m.leading + m.ascent);
}

TEST_F(WinText, AlignmentFramesAndWorldUnits) {
    put(0, 0, "left");
    put(1, 0, "right", 3);
    put(2, 0, "mid", 2);
    metrics m = fontmetrics();
    textblk t = block(blk{0, 2, 0, 0});
    t.frame = defbgborder;
    t.frame.fillback = (t.frame.fillback & 0xFFFFFF) | (u32(BORDER_FRAME_SINGLE) << 24);
    t.frame.frame = pen{blackrgb, whitergb, 30};
    gsize sz{};
    ASSERT_EQ(textsize(&t, &sz), 1);
    rctg tot{};
    DQryBorderTotal(&t.frame, &tot);
    // The block is 40 pixels wider than it needs, so the right and centred lines have to follow
    // the rectangle rather than the text's own width.
    t.r = rctg{20, 30, s16(20 + sz.height), s16(30 + sz.width + 40)};
    DInstallDriver(&recording_driver);
    recorder_clear();
    textrend(&t);
    s16 right = s16(t.r.right - tot.right - m.pad);
    s16 mid = s16((t.r.left + tot.left + m.pad + right) / 2);
    s16 b1 = s16(20 + tot.top + m.pad + m.ascent);
    s16 b2 = s16(b1 + m.descent + m.leading + m.ascent);
    s16 b3 = s16(b2 + m.descent + m.leading + m.ascent);
    // The left line is placed with a move to its start, while the other two go through
    // SJustifyText, anchored at the right inner edge and at the middle between the inner edges.
    EXPECT_TRUE(logged("SMoveTo(" + std::to_string(30 + tot.left + m.pad) + "," + std::to_string(b1) + ")"));
    EXPECT_TRUE(logged("SJustifyText(" + std::to_string(right) + "," + std::to_string(b2) + ",\"right\",2)"));
    EXPECT_TRUE(logged("SJustifyText(" + std::to_string(mid) + "," + std::to_string(b3) + ",\"mid\",1)"));
    DInstallDriver(&screen_driver);
    // world units: twips at the port's resolution give the same pixels
    DSetViewport(rctg{0, 0, 399, 599});
    // Gives the world the viewport's size in twips, 1440 to the inch: at 100 dpi, 599 pixels
    // become 8625. Sizes measured in it are converted back with t2d and may differ by one pixel
    // from rounding.
    DSetWorld(rctg{0, 0, s16(399 * 1440 / port->w.port.zdpiy), s16(599 * 1440 / port->w.port.zdpix)}, 0);
    DSetWorldOn();
    gsize w{};
    textsize(&t, &w);
    DSetWorldOff();
    EXPECT_NEAR(t2d(port->w.port.zdpix, w.width), sz.width, 1);
    EXPECT_NEAR(t2d(port->w.port.zdpiy, w.height), sz.height, 1);
}

TEST_F(WinText, ChartTitlesTakeTheirRoom) {
    put(5, 0, "Main");
    put(6, 0, "Sub");
    for (s16 r = 0; r < 3; ++r) num(ws, r, 3, r);
    blk data{0, 2, 3, 3};
    grafcreate(&g, &data);
    g.data = data;
    g.collabels = g.rowlabels = none;
    g.title.source = blk{5, 5, 0, 0};
    g.title2.source = blk{6, 6, 0, 0};
    g.chartrect = rctg{0, 0, 3000, 5000};  // device units here
    g.margin = 10;
    g.frame.fillback &= 0x00FFFFFF;
    g.frame.fill = drsetpattern(g.frame.fill, 0);
    // All the frames are without border or fill, so heights and margins alone decide the positions
    // checked below.
    g.title.frame = g.title2.frame = g.frame;
    const struct {
        u8 pos;
        bool left, right, centred;
    } cases[] = {{0, true, false, false}, {1, false, true, false}, {4, false, false, true}, {7, false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.pos));
        g.title.position = c.pos;
        // Reset for every case because layout overwrites the rectangle. Position 7 must keep the
        // stored left edge of 123, while top and bottom are still computed.
        g.title.r = rctg{0, 123, 0, 140};
        g.title2.position = 4;
        graflayout(&g);
        ASSERT_EQ(g.toosmall, 0);
        gsize s1{}, s2{};
        textsize(&g.title, &s1);
        textsize(&g.title2, &s2);
        EXPECT_EQ(g.title.r.bottom, 3000 - 10);
        EXPECT_EQ(g.title.r.top, 3000 - 10 - s1.height);
        EXPECT_EQ(g.plotrect.bottom, g.title.r.top - 10);
        EXPECT_EQ(g.title2.r.top, 10);
        // The second title stays at the top in every case, with one margin above and one below it:
        // a height of 20 would start the plot at 40.
        EXPECT_EQ(g.plotrect.top, 10 + s2.height + 10);
        // The right margin edge is 5000 - 10 = 4990. A title 100 wide would start at 10, at 4890
        // or, centred, at (10 + 4990 - 100) / 2 = 2450.
        s16 want = c.left ? 10 : c.right ? s16(4990 - s1.width) : c.centred ? s16((10 + 4990 - s1.width) / 2) : 123;
        EXPECT_EQ(g.title.r.left, want);
    }
}

}  // namespace
