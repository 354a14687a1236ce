// Series from the chart's blocks, the blocks it refers to, and the cell
// accessors over a sheet.
#include <gtest/gtest.h>

#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"

namespace {
// The chart owns its series table, so it is freed before the engine is taken down. The cell
// accessors get no sheet argument; tests put theirs in clippictws, and it is cleared so that it
// does not outlast the sheet.
struct Series : EngineTest {
    graf g{};
    void SetUp() override {
        EngineTest::SetUp();
        charts_reset();
    }
    void TearDown() override {
        if_free(&g.series);
        clippictws = nullptr;
        charts_reset();
        EngineTest::TearDown();
    }
    void make(s16 type, u8 mode, blk data) {
        // The old table has to go first, because the assignment below overwrites the only pointer
        // to it.
        if_free(&g.series);
        g = graf{};
        g.graftype = type;
        grafcreate(&g, &data);
        // Mode and blocks are set after grafcreate so that the test's values stand. Without label
        // blocks, only the data block decides how the chart is read.
        g.seriesmode = mode;
        g.data = data;
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
    }
};

// ranges is the number of cell ranges one series needs: 2 for XY types, 3 for high-low, otherwise
// 1. first and second are the ranges expected for series 0.
struct ParseCase {
    s16 type;
    u8 mode;
    blk data;
    bool rows;
    s16 points, series, ranges;
    blk first, second;
};

// Mode 1 lets grafpars choose the orientation, 2 forces series in rows and 3 in columns. Columns
// that do not fill a whole series are dropped: 5 columns at 2 per XY series give 2 series. The
// last case has 32768 rows, but its point count stops at 32767, the largest 16-bit value.
TEST_F(Series, OrientationCountsAndRanges) {
    const blk none{BLK_NONE, 0, 0, 0};
    const ParseCase cases[] = {
        {GT_BAR, 1, {2, 2, 1, 6}, true, 6, 1, 1, {2, 2, 1, 6}, none},          // one row: one series
        {GT_PIE, 1, {2, 2, 1, 6}, false, 1, 6, 1, {2, 2, 1, 1}, none},         // as a pie: columns
        {GT_BAR, 3, {0, 3, 0, 2}, false, 4, 3, 1, {0, 3, 0, 0}, none},
        {GT_XYSCATTER, 1, {0, 9, 0, 4}, false, 10, 2, 2, {0, 9, 0, 0}, {0, 9, 1, 1}},  // 5 columns: 2 series
        {GT_XYLINE, 2, {0, 3, 0, 9}, true, 10, 2, 2, {0, 0, 0, 9}, {1, 1, 0, 9}},
        {GT_HIGHLOW, 1, {0, 4, 0, 5}, false, 5, 2, 3, {0, 4, 0, 0}, {0, 4, 1, 1}},
        {GT_LINE, 3, {0, 32767, 0, 0}, false, 32767, 1, 1, {0, 32767, 0, 0}, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << int(c.mode));
        make(c.type, c.mode, c.data);
        ASSERT_EQ(grafpars(&g), 1);
        // grafpars records the orientation it settled on as bit 16 of the mode.
        EXPECT_EQ((g.seriesmode & 16) != 0, c.rows);
        EXPECT_EQ(g.npoints, c.points);
        EXPECT_EQ(g.ranges, c.ranges);
        EXPECT_EQ(g.nseries, c.series);
        ASSERT_GE(g.seriescap, c.series);
        const seri &s = g.series[0];
        EXPECT_EQ(std::memcmp(&s.range1, &c.first, sizeof(blk)), 0);
        // When there is no second range only its first row is compared, as the other fields then
        // carry no meaning.
        EXPECT_EQ(s.range2.r1, c.second.r1);
        if (c.second.r1 != BLK_NONE) { EXPECT_EQ(std::memcmp(&s.range2, &c.second, sizeof(blk)), 0); }
        if (c.ranges < 3) { EXPECT_EQ(s.range3.r1, BLK_NONE); }
    }
}

// 1000 rows ask for 1000 series, which is refused. Even then the count must not exceed the
// capacity, or a later loop over the series would leave the table.
TEST_F(Series, TooManySeriesFailAndKeepTheCount) {
    make(GT_BAR, 2, blk{0, 999, 0, 3});
    EXPECT_EQ(grafpars(&g), 0);
    EXPECT_EQ(g.error, GE_SERIESMEM);
    EXPECT_LE(g.nseries, g.seriescap);
}

// For a grid type grafpars takes the count from the table as it stands and does not enlarge it: 41
// rows give 0 series until seriesall makes room for 5.
TEST_F(Series, GridTypesNeverCountPastTheirTable) {
    make(GT_WIREFRAME, 1, blk{0, 40, 0, 30});
    ASSERT_EQ(grafpars(&g), 1);
    EXPECT_EQ(g.npoints, 31);
    EXPECT_EQ(g.nseries, 0);
    ASSERT_EQ(seriesall(&g, 5), 1);
    ASSERT_EQ(grafpars(&g), 1);
    EXPECT_EQ(g.nseries, 5);
}

// In mode 0 grafpars derives nothing and only checks that each series has the ranges its type
// needs. A bar needs the first, XY the second too, and high-low all three.
TEST_F(Series, ExplicitSeriesNeedTheirRanges) {
    make(GT_XYSCATTER, 0, blk{0, 3, 0, 3});
    ASSERT_EQ(seriesall(&g, 2), 1);
    g.nseries = 2;
    for (int i = 0; i < 2; ++i) g.series[i].range1 = blk{0, 3, s16(i), s16(i)}, g.series[i].range2 = blk{BLK_NONE, 0, 0, 0};
    EXPECT_EQ(grafpars(&g), 0);
    EXPECT_EQ(g.error, GE_NORANGE);
    g.error = 0;
    g.series[0].range2 = g.series[1].range2 = blk{0, 3, 3, 3};
    EXPECT_EQ(grafpars(&g), 1);
    EXPECT_EQ(g.nseries, 2); // untouched
    // One series without its third range is enough to fail the high-low chart, while the same
    // table passes as a bar chart below.
    g.series[1].range3 = blk{BLK_NONE, 0, 0, 0};
    g.graftype = GT_HIGHLOW;
    EXPECT_EQ(grafpars(&g), 0);
    g.error = 0;
    g.graftype = GT_BAR;
    EXPECT_EQ(grafpars(&g), 1);
}

// Stacking 0 leaves the choice to the type, so layer and step charts stack and bars do not. 1
// stacks a line chart too, and other values such as 2 and 9 turn stacking off.
TEST_F(Series, StackingByType) {
    const struct { s16 type; u8 stacking; u16 want; } rows[] = {
        {GT_BAR, 0, 0}, {GT_LAYER, 0, 1}, {GT_STEP, 0, 1}, {GT_LINE, 1, 1}, {GT_LAYER, 2, 0}, {GT_LAYER, 9, 0},
    };
    for (const auto &r : rows) {
        make(r.type, 1, blk{0, 1, 0, 1});
        g.stacking = r.stacking;
        grafpars(&g);
        EXPECT_EQ(g.two.w[5], r.want) << r.type << " " << int(r.stacking);
    }
}

// The walk takes a plain function without a context argument, so the callback has to collect its
// blocks in a variable outside the test.
std::vector<blk> visited;
u16 record(blk *b) {
    visited.push_back(*b);
    return 0;
}

// Each number is its row times 10 plus its column, so a value read back tells which cell it came
// from: 13 is row 1, column 3.
TEST_F(Series, NamesAndTheReferenceWalk) {
    wsrec *ws = sheet();
    clippictws = ws;
    // Names in column 0, values in columns 1-3 of rows 1-2; high-low names in row 0.
    ASSERT_TRUE(text(ws, 1, 0, "north"));
    ASSERT_TRUE(text(ws, 2, 0, "south"));
    for (s16 r = 1; r <= 2; ++r)
        for (s16 c = 1; c <= 3; ++c) ASSERT_TRUE(num(ws, r, c, r * 10 + c));
    make(GT_BAR, 2, blk{1, 2, 1, 3});
    g.rowlabels = blk{1, 2, 0, 0};
    ASSERT_EQ(grafpars(&g), 1);
    // -3 is a marker and not a row: seriesref then finds the name next to the series' own range
    // instead of in a block of names.
    EXPECT_EQ(g.seriesnames.r1, -3);
    blk n;
    ASSERT_EQ(seriesref(&g, 1, &n), 1);
    EXPECT_EQ(n.r1, 2);
    EXPECT_EQ(n.c1, 0); // left of a one-row range
    uchar t[LSTR_BUF];
    grstyle st{};
    ASSERT_EQ(graftext(&n, 0, t, &st), 1);
    EXPECT_EQ(S(t), "south");

    double v = -1;
    // The index counts along the range, across a row or down a column. Index 2 from column 1 of
    // row 1 is 13, and index 1 from row 1 of column 2 is 22.
    EXPECT_EQ(grafvalu(&g.series[0].range1, 2, &v), 1);
    EXPECT_EQ(v, 13);
    blk col{1, 2, 2, 2};
    EXPECT_EQ(grafvalu(&col, 1, &v), 1);
    EXPECT_EQ(v, 22);
    blk empty{5, 5, 5, 9};
    // A cell without a number gives 0 as the result and also sets the value to 0, so the 22 from
    // the call before does not linger.
    EXPECT_EQ(grafvalu(&empty, 0, &v), 0);
    EXPECT_EQ(v, 0);
    blk text1{1, 1, 0, 3};
    EXPECT_EQ(grafvalu(&text1, 0, &v), 0); // a text is no number
    EXPECT_EQ(graftext(&empty, 0, t, &st), 0);
    blk nob{BLK_NONE, 0, 0, 0};
    EXPECT_EQ(grafvalu(&nob, 0, &v), 0);
    EXPECT_EQ(graftext(&nob, 0, t, &st), 0);

    // Explicit names: one name per series along a row or down a column.
    g.seriesnames = blk{1, 2, 0, 0};
    ASSERT_EQ(seriesref(&g, 1, &n), 1);
    EXPECT_EQ(n.r1, 2);
    g.seriesnames = blk{BLK_NONE, 0, 0, 0};
    EXPECT_EQ(seriesref(&g, 0, &n), 0);

    // High-low takes its name from the third range when it holds text.
    ASSERT_TRUE(text(ws, 0, 3, "close"));
    // Three columns make one high-low series whose third range is column 3, so its name is looked
    // up in row 0 of that column.
    make(GT_HIGHLOW, 3, blk{1, 2, 1, 3});
    ASSERT_EQ(grafpars(&g), 1);
    g.seriesnames.r1 = -3;
    ASSERT_EQ(seriesref(&g, 0, &n), 1);
    EXPECT_EQ(n.r1, 0);
    EXPECT_EQ(n.c1, 3);

    // The walk: automatic series visit only the source after the titles.
    visited.clear();
    g.axes[AX_VALUE].display = 0;
    EXPECT_EQ(grafref(&g, record), 0);
    ASSERT_EQ(visited.size(), 2u + 3u + 1u);
    EXPECT_EQ(visited.back().r1, 1);
    EXPECT_EQ(visited.back().c2, 3);
    // Explicit: ranges 3, 2, 1 per high-low series, names as copies.
    g.seriesmode = 0;
    g.seriesnames.r1 = -3;
    visited.clear();
    EXPECT_EQ(grafref(&g, record), 0);
    // The first 5 visits are the same as before. The name cell then comes at index 7 and the three
    // ranges at 8 to 10, in reverse order.
    ASSERT_EQ(visited.size(), 2u + 3u + 2u + 1u + 3u);
    EXPECT_EQ(visited[7].r1, 0); // the name cell above the third range
    EXPECT_EQ(visited[8].c1, 3);
    EXPECT_EQ(visited[9].c1, 2);
    EXPECT_EQ(visited[10].c1, 1);

    // The engine's row insert moves the chart's blocks through the walk.
    std::vector<blk> moved;
    // A lambda with captures cannot become a plain function pointer. A static variable needs no
    // capture, so it can lead the callback to the local vector.
    static std::vector<blk> *pm;
    pm = &moved;
    grafref(&g, [](blk *b) -> u16 {
        // Markers such as -3 are negative and must not be shifted like rows. The callback gets the
        // chart's own ranges by pointer, so its changes remain in the series.
        if (b->r1 >= 0) b->r1 = s16(b->r1 + 1), b->r2 = s16(b->r2 + 1);
        pm->push_back(*b);
        return 0;
    });
    EXPECT_EQ(g.series[0].range3.r1, 2);
    EXPECT_EQ(g.series[0].range1.r2, 3);
    clippictws = nullptr;
}
} // namespace

namespace {
using ChartTexts = EngineTest;
TEST_F(ChartTexts, EveryChartErrorHasItsText) {
    // The upper bound is written out, so an error code added after 1510 is not covered until it is
    // raised.
    for (u16 n = GE_NODATA; n <= 1510; ++n) EXPECT_GT(getmess(n)[0], 0) << n;
}
} // namespace

namespace {
using Access3D = Series;
// A 3 x 4 block: row i, column j holds i * 10 + j; the second value
// transform maps v to 10 v.
TEST_F(Access3D, EachQuadrantReadsItsCell) {
    wsrec *ws = sheet();
    clippictws = ws;
    // The block starts at row 5, column 2, so a reader that forgets the offset finds other cells
    // than the expected ones.
    for (s16 i = 0; i < 3; ++i)
        for (s16 j = 0; j < 4; ++j) ASSERT_TRUE(num(ws, s16(i + 5), s16(j + 2), i * 10 + j));
    make(GT_BAR + 5, 2, blk{5, 7, 2, 5});
    ASSERT_EQ(grafpars(&g), 1);
    ASSERT_EQ(g.nseries, 3);
    graf_trn2 = trn{0, 0, 100, 0, 1000, 1};
    axe3_seri = g.series;
    axe3_nseri = g.nseries;
    for (u16 mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        axe3_smod = mode;
        bool bymode02 = mode == 0 || mode == 2;
        // The two limits are the last grid indexes. In modes 1 and 3 the grid is turned, so the 3
        // rows and 4 columns change places.
        s16 r = bymode02 ? 2 : 3, c = bymode02 ? 3 : 2;
        axe3_rwm1 = r;
        axe3_clm1 = c;
        for (s16 o = 0; o <= (bymode02 ? r : c); ++o)
            for (s16 in = 0; in <= (bymode02 ? c : r); ++in) {
                s16 a = bymode02 ? o : in, b = bymode02 ? s16(c - in) : o;
                // These formulas undo the rotation. In mode 1 the grid point (1, 2) is series 2,
                // point 3 - 1 = 2, so the cell holds 22 and the height is 220. In mode 2 the point
                // (0, 0) is the opposite corner, 23.
                s32 ser = mode == 0 ? a : mode == 1 ? b : mode == 2 ? r - a : c - b;
                s32 pt = mode == 0 ? b : mode == 1 ? r - a : mode == 2 ? c - b : a;
                s16 y = -1;
                ASSERT_EQ(com3data(a, b, &y), 1) << a << "," << b;
                EXPECT_EQ(y, (ser * 10 + pt) * 10) << a << "," << b;
            }
    }
    // Limited to 0 .. the length; an empty cell leaves out alone.
    graf_trn2.range = 1;
    axe3_smod = 0;
    axe3_rwm1 = 2;
    axe3_clm1 = 3;
    s16 y = -1;
    // With a range of 1 the cell's 23 lies far above the top, so the height stops at the axis
    // length of 1000.
    ASSERT_EQ(com3data(2, 3, &y), 1);
    EXPECT_EQ(y, 1000);
    axe3_nseri = 0; // series past the table read nothing
    y = -1;
    EXPECT_EQ(com3data(0, 3, &y), 0);
    EXPECT_EQ(y, -1);

    graf_trn2.range = 100;
    // elevdata reads straight from this block and not from the series table, but turns its indexes
    // the same way: mode 2 at (0, 0) is row 2, column 3.
    axe3_data = blk{5, 7, 2, 5};
    const struct { u16 mode; s16 a, b, ro, co; } cells[] = {
        {0, 1, 2, 1, 2}, {1, 1, 2, 2, 1}, {2, 0, 0, 2, 3}, {3, 1, 0, 2, 1},
    };
    for (const auto &e : cells) {
        axe3_smod = e.mode;
        axe3_rwm1 = 2;
        axe3_clm1 = 3;
        if (e.mode == 1) axe3_rwm1 = 2;
        if (e.mode == 3) axe3_clm1 = 2;
        EXPECT_EQ(elevdata(e.a, e.b), (e.ro * 10 + e.co) * 10) << e.mode;
    }
    axe3_data = blk{20, 20, 20, 20}; // empty: 0 transformed
    // com3data reports a missing value, whereas elevdata has only its result to give and puts an
    // empty cell at the height of 0.
    EXPECT_EQ(elevdata(0, 0), 0);
}
} // namespace

#include "engine/tables.h"
#include "lib/numfmt.h"
#include "support/recorder.h"
namespace {
using Fonts = Series;
TEST_F(Fonts, ValueCellsMakeTheirFontCurrent) {
    recorder_install();
    wsrec *ws = sheet();
    clippictws = ws;
    ASSERT_TRUE(num(ws, 0, 0, 1));
    make(GT_BAR, 1, blk{0, 0, 0, 2});
    recorder_port.port.ascent = 12;
    grafsinit(&g);
    EXPECT_EQ(g.labelstyle.fmt, defdope);
    EXPECT_EQ(g.labelstyle.font.size, ws->styles[0].points);
    EXPECT_EQ(g.labelheight, DQryAscent());
    // 77 differs from the font's ascent of 12, so the result shows which way fontsize went: a cell
    // with a value gives the ascent, an empty cell or a missing block the label height.
    g.labelheight = 77;
    blk row{0, 0, 0, 2};
    EXPECT_EQ(fontsize(&g, &row, 0), DQryAscent());
    EXPECT_EQ(fontsize(&g, &row, 1), 77); // empty
    blk nob{BLK_NONE, 0, 0, 0};
    EXPECT_EQ(fontsize(&g, &nob, 0), 77);
    graphics_reset();
}
} // namespace
