// The chart record: defaults, series table growth, inserts and deletes.
#include <gtest/gtest.h>

#include <cstring>

#include "charts/charts.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"

namespace {
// Fixture around one chart record whose series table is freed with if_free. The chart module is
// reset before and after each test, so defaults changed by one test do not reach the next.
struct Record : ::testing::Test {
    graf g{};
    void SetUp() override { charts_reset(); }
    void TearDown() override {
        // Switches the forced allocation failure off first, so that nothing in the clean-up or in
        // later tests runs with it still armed.
        vxfailalloc(-1);
        if_free(&g.series);
        charts_reset();
    }
    // Builds a fresh record for a given colour count. The count is set before grafcreate because
    // the defaults depend on it, and the old table is freed before g is overwritten, which would
    // otherwise lose the only pointer to it. That makes repeated calls within a test possible.
    void make(u16 colors, s16 type = GT_BAR) {
        graf_colors = colors;
        if_free(&g.series);
        g = graf{};
        g.graftype = type;
        blk b{1, 4, 2, 6};
        grafcreate(&g, &b);
    }
};

TEST_F(Record, DefaultsByColours) {
    struct Row {
        u16 colors;
        drcolor major, minor, floor, base, baseback;
    };
    // The two-colour row below takes its expected floor and base from this record's own frame, so
    // the record must exist before the table is filled. The values are copied into the row and
    // outlast the later calls of make.
    make(2);
    const Row rows[] = {
        {2, drsetpattern(blackrgb, 1), drsetpattern(blackrgb, 0), g.frame.fill, g.frame.fill, g.frame.fillback},
        {8, drsetpattern(bluergb, 1), drsetpattern(yellowrgb, 0), yellowrgb, drsetpattern(blackrgb, 4), 0},
        {16, drsetpattern(bluergb, 1), drsetpattern(yellowrgb, 0), yellowrgb, greyrgb, blackrgb},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.colors);
        make(r.colors);
        EXPECT_EQ(g.source.r1, 1);
        EXPECT_EQ(g.source.c2, 6);
        EXPECT_EQ(g.title.source.r1, BLK_NONE);
        EXPECT_EQ(g.title.padding, 2);
        EXPECT_EQ(g.title.position, TB_CENTRED);
        EXPECT_EQ(g.title2.position, TB_RIGHT);
        EXPECT_EQ(drpattern(g.valuelabel.frame.color), 0);
        EXPECT_EQ(g.pieweights.r1, BLK_NONE);
        EXPECT_EQ(g.seriesnames.r1, BLK_NONE);
        EXPECT_EQ(g.margin, 240);
        EXPECT_EQ(g.seriesmode, 1);
        EXPECT_EQ(g.legend.position, 1);
        for (int i = 0; i < 4; ++i) {
            const axis &a = g.axes[i];
            EXPECT_EQ(a.logbase, 10.0);
            EXPECT_EQ(a.title.angle, i == AX_VALUE ? 1 : 0);
            EXPECT_EQ(a.title.position, TB_LEFT);
            EXPECT_EQ(a.axispen.width, 5);
            // The second value axis has the same major pen colour as the other three, but with
            // pattern 0.
            EXPECT_EQ(a.majorpen.color, i == AX_VALUE2 ? drsetpattern(r.major, 0) : r.major);
            EXPECT_EQ(a.minorpen.color, r.minor);
            EXPECT_EQ(a.minorpen.width, 0);
            EXPECT_EQ(a.ticklength, 180);
            EXPECT_EQ(a.majordiv, 10);
            EXPECT_EQ(a.minordiv, 5);
            EXPECT_EQ(a.role, 2);
            EXPECT_EQ(a.display, 2);
            EXPECT_EQ(a.tickstyle, 3);
        }
        EXPECT_EQ(g.pie.titles, 1);
        EXPECT_EQ(g.pie.weighting, 1);
        EXPECT_EQ(g.two.w[2], 60);
        EXPECT_EQ(g.three.surfflags, 15);
        EXPECT_EQ(g.three.levelflags, 0x3201);
        EXPECT_EQ(g.three.catprop, 175);
        EXPECT_EQ(g.three.view.rotation, defview3d.rotation);
        EXPECT_EQ(g.three.floor.color, r.floor);
        EXPECT_EQ(g.three.base.color, r.base);
        EXPECT_EQ(g.three.base.back, r.baseback);
        // Creation leaves the series table unallocated; seriesall builds it on demand.
        EXPECT_EQ(g.series, nullptr);
    }
}

TEST_F(Record, SeriesTableLimitsAndFailedAllocation) {
    make(16);
    EXPECT_EQ(seriesall(&g, 3), 1);
    EXPECT_EQ(g.seriescap, 3);
    // Asking for the capacity already held must neither move nor rebuild the table, so pointers
    // into it stay valid.
    seri *t = g.series;
    EXPECT_EQ(seriesall(&g, 3), 1);
    EXPECT_EQ(g.series, t);
    // A growth that fails reports GE_SERIESMEM and leaves the old table and its capacity usable.
    vxfailalloc(0);
    EXPECT_EQ(seriesall(&g, 5), 0);
    EXPECT_EQ(g.error, GE_SERIESMEM);
    EXPECT_EQ(g.series, t);
    EXPECT_EQ(g.seriescap, 3);
    vxfailalloc(-1);
    // The error is cleared by hand so that the check after the oversized request sees a newly set
    // one.
    g.error = 0;
    EXPECT_EQ(seriesall(&g, MAXSERIES), 1);
    EXPECT_EQ(g.seriescap, MAXSERIES);
    // Slots count from one: index 818, the last of the 819 entries, holds slot 819.
    EXPECT_EQ(g.series[818].slot, 819);
    vxfailalloc(0); // 820 must fail before any allocation
    EXPECT_EQ(seriesall(&g, MAXSERIES + 1), 0);
    EXPECT_EQ(g.error, GE_SERIESMEM);
    EXPECT_EQ(g.seriescap, MAXSERIES);
    vxfailalloc(-1);
}

TEST_F(Record, SeriesColoursAndStates) {
    make(8);
    ASSERT_EQ(seriesall(&g, 15), 1);
    EXPECT_EQ(g.series[0].fill.color, redrgb);
    EXPECT_EQ(g.series[6].fill.color, blackrgb);
    // With 8 colours the seven base colours repeat in pattern 4 from index 7, and index 14 is back
    // at plain red.
    EXPECT_EQ(g.series[7].fill.color, drsetpattern(redrgb, 4));
    EXPECT_EQ(g.series[14].fill.color, redrgb);
    const seri &s = g.series[1];
    EXPECT_EQ(s.fill.back, whitergb);
    EXPECT_EQ(s.line.color, bluergb);
    EXPECT_EQ(s.line.width, 40);
    EXPECT_EQ(s.outline.width, 5);
    EXPECT_EQ(s.mark.width, 20);
    EXPECT_EQ(s.mark.size, 240);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.valueaxis, 1);
    EXPECT_EQ(s.slot, 2);

    make(16);
    ASSERT_EQ(seriesall(&g, 8), 1);
    EXPECT_EQ(g.series[6].fill.color, greyrgb);
    // The mask clears the lowest bit of each colour byte so that the shift cannot spill into the
    // byte below: a component of 255 becomes 254, then 127. The top byte is carried over
    // unchanged.
    drcolor half = ((redrgb & 0x00FEFEFE) >> 1) | (redrgb & 0xFF000000);
    EXPECT_EQ(g.series[7].fill.color, half);

    make(2);
    ASSERT_EQ(seriesall(&g, 7), 1);
    // Two colours leave only patterns to tell series apart. There are six, so the seventh series
    // starts again with pattern 1.
    const u8 pats[] = {1, 23, 2, 4, 3, 22, 1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(g.series[i].fill.color, drsetpattern(blackrgb, pats[i]));
        EXPECT_EQ(g.series[i].fill.back, whitergb);
    }

    make(16, GT_COMBINATION);
    ASSERT_EQ(seriesall(&g, 4), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.series[i].state, i % 2 ? 2 : 1);
}

// Without an override the colour count is the display's: the current
// port's when there is one, else the screen's; no display at all gives the
// colour defaults.
TEST_F(Record, ColoursComeFromTheDisplay) {
    // One display setup and the colour count expected from it; colourport matters only when window
    // is set.
    struct Display {
        u32 total;
        u16 plane;
        bool window, colourport;
        u16 want;
    };
    const Display cases[] = {
        {0, 0, false, false, 16},     // headless
        {2, 8, false, false, 2},      // -mono
        {8, 3, false, false, 8},      // an 8-colour screen
        {256, 8, false, false, 256},  // a colour screen
        {256, 1, false, false, 2},    // one plane
        {256, 8, true, true, 256},    // the current window's port
        {256, 8, true, false, 2},     // a port that draws black and white
    };
    // These globals outlive the test, and curwin will point at a local wind, so all three are
    // saved here and put back at the end.
    const u32 keeptotal = total_colors;
    const u16 keepplane = displayplane;
    wind *keepwin = curwin;
    wind w{};
    for (const Display &c : cases) {
        SCOPED_TRACE(c.total);
        total_colors = c.total;
        displayplane = c.plane;
        w.port.colorflag = c.colourport ? 1 : 0;
        curwin = c.window ? &w : nullptr;
        // Zero means no override, so grafcolors has to ask the display. It stays zero for the
        // records created after the loop.
        graf_colors = 0;
        EXPECT_EQ(grafcolors(), c.want);
    }
    // -mono: North and South are told apart by their patterns, and the
    // 3-D floor copies the frame's fill
    total_colors = 2;
    displayplane = 8;
    // The last case left curwin on a black and white port, which would force two colours in the
    // 8-colour part too.
    curwin = nullptr;
    if_free(&g.series);
    g = graf{};
    blk b{1, 4, 2, 6};
    grafcreate(&g, &b);
    ASSERT_EQ(seriesall(&g, 2), 1);
    EXPECT_EQ(g.series[0].fill.color, drsetpattern(blackrgb, 1));
    EXPECT_EQ(g.series[1].fill.color, drsetpattern(blackrgb, 23));
    EXPECT_EQ(g.three.floor.color, g.frame.fill);
    // 8 colours: the few-colour series and the grey-patterned base
    total_colors = 8;
    displayplane = 3;
    if_free(&g.series);
    g = graf{};
    grafcreate(&g, &b);
    ASSERT_EQ(seriesall(&g, 8), 1);
    EXPECT_EQ(g.series[7].fill.color, drsetpattern(redrgb, 4));
    EXPECT_EQ(g.three.base.color, drsetpattern(blackrgb, 4));
    total_colors = keeptotal;
    displayplane = keepplane;
    curwin = keepwin;
}

TEST_F(Record, PendingInsertsAndDeletes) {
    make(16);
    ASSERT_EQ(seriesall(&g, 5), 1);
    g.nseries = 5;
    // Each series gets a distinct explode value, 0 to 40, to show where it ends up after entries
    // move.
    for (int i = 0; i < 5; ++i) g.series[i].explode = s16(i * 10);
    // State 3 marks a series for deletion. Removing indexes 1 and 2 closes the gap, so 30 and 40
    // move down to them, while the capacity stays 5.
    g.series[1].state = 3;
    g.series[2].state = 3;
    seriesdel(&g);
    EXPECT_EQ(g.nseries, 3);
    EXPECT_EQ(g.series[1].explode, 30);
    EXPECT_EQ(g.series[2].explode, 40);
    EXPECT_EQ(g.seriescap, 5);

    // State 4 asks for a new series in front of this one. The old entry moves to index 1 with its
    // slot 77, both end in state 2, and the capacity grows from 5 to 6 although only three entries
    // were in use.
    g.series[0].state = 4;
    g.series[0].slot = 77;
    seriesadd(&g);
    EXPECT_EQ(g.seriescap, 6);
    EXPECT_EQ(g.nseries, 4);
    EXPECT_EQ(g.series[0].state, 2);
    EXPECT_EQ(g.series[1].slot, 77);
    EXPECT_EQ(g.series[1].state, 2);
    EXPECT_EQ(g.series[2].explode, 30);

    g.series[2].state = 4;
    vxfailalloc(0); // a failed allocation drops the insert
    seriesadd(&g);
    vxfailalloc(-1);
    EXPECT_EQ(g.seriescap, 6);
    // The mark is cleared even though nothing was inserted, so the request is not tried again
    // later.
    EXPECT_EQ(g.series[2].state, 2);

    g.nseries = 99; // limited to the capacity first
    seriesdel(&g);
    EXPECT_EQ(g.nseries, 6);
}

TEST_F(Record, InsertAtTheLimitIsDropped) {
    make(16);
    ASSERT_EQ(seriesall(&g, MAXSERIES), 1);
    g.nseries = MAXSERIES;
    // The table is already full, so one more series would pass MAXSERIES; the count stays and the
    // mark goes back to 2.
    g.series[5].state = 4;
    seriesadd(&g);
    EXPECT_EQ(g.seriescap, MAXSERIES);
    EXPECT_EQ(g.nseries, MAXSERIES);
    EXPECT_EQ(g.series[5].state, 2);
}

// The result is 1 when a*d - b*c is positive and 0 when it is zero or negative, taking the
// arguments as a, b, c, d; parallel vectors such as (2, 3) and (4, 6) give 12 - 12 = 0.
TEST(RecordMath, CrossProductIn32Bits) {
    EXPECT_EQ(crossprod(1, 0, 0, 1), 1);
    EXPECT_EQ(crossprod(0, 1, 1, 0), 0);
    EXPECT_EQ(crossprod(2, 3, 4, 6), 0);
    EXPECT_EQ(crossprod(30000, -30000, 30000, 30000), 1); // 1.8e9 overflows 16 bits
    // The products are 1073741824 and 1073676289, so the sign hangs on a difference of only 65535.
    EXPECT_EQ(crossprod(-32768, 32767, 32767, -32768), 1);
}
} // namespace
