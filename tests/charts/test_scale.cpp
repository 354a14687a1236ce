// Axis scaling and value transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"

namespace {
// autoscal takes the chart for its type and its error code and an axis to rewrite in place, so
// each test gets a fresh chart over a 6 x 6 block. value() returns a reference, and changes made
// through it reach g itself.
struct Scale : ::testing::Test {
    graf g{};
    void SetUp() override {
        charts_reset();
        blk b{0, 5, 0, 5};
        grafcreate(&g, &b);
    }
    void TearDown() override { charts_reset(); }
    axis &value() { return g.axes[AX_VALUE]; }
};

struct LinCase {
    s16 type;
    double lo, hi;
    s16 divs;
    double wantlo, wanthi;
    s16 wantdivs;
    u16 wantfmt;
};

TEST_F(Scale, AutomaticLinearCases) {
    const LinCase cases[] = {
        {GT_BAR, 0, 47, 10, 0, 50, 10, 16},
        {GT_BAR, 0, 0.37, 5, 0, 0.4, 4, 17},         // step 10 used: one decimal
        {GT_XYLINE, -5, -0.5, 5, -6, 2, 4, 16},      // unit 1 gives 6 intervals
        {GT_BAR, 47, 0, 10, 0, 50, 10, 16},          // swapped
        {GT_BAR, 0, 0, 10, 0, 1, 10, 17},            // both 0: maximum 1
        {GT_BAR, 20, 30, 5, 0, 30, 3, 16},           // widened to include 0
        {GT_XYSCATTER, 20, 30, 5, 20, 30, 5, 16},    // XY keeps its range
        {GT_BAR, -3, 4, 1, -5, 5, 2, 16},            // one division across 0 becomes 2
        {GT_BAR, 0, 1, 0, 0, 1, 1, 16},              // 0 divisions raised to 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " /" << c.divs);
        // autoscal writes its results over its inputs, so every field is set again for each row.
        // Otherwise a row would start from the rounded range of the one before. The label format
        // goes back to 0 because one already set can be kept.
        g.graftype = c.type;
        g.error = 0;
        axis &a = value();
        a.minimum = c.lo;
        a.maximum = c.hi;
        a.majordiv = c.divs;
        a.labelformat = 0;
        autoscal(&g, &a);
        EXPECT_EQ(g.error, 0);
        // Bounds such as 0.4 have no exact binary form, hence the tolerance. In that row 4
        // divisions of 0.1 cover 0.37, and the format 17 is 16 | 1, one decimal.
        EXPECT_NEAR(a.minimum, c.wantlo, 1e-9);
        EXPECT_NEAR(a.maximum, c.wanthi, 1e-9);
        EXPECT_EQ(a.majordiv, c.wantdivs);
        EXPECT_EQ(a.minordiv, 5);
        EXPECT_EQ(a.labelformat, c.wantfmt);
    }
}

// The same range and divisions give format 17 in the table above, so an unchanged 0x22 shows that
// the format was left alone.
TEST_F(Scale, NonGeneralLabelFormatIsKept) {
    axis &a = value();
    a.maximum = 0.37;
    a.majordiv = 5;
    a.labelformat = 0x22; // currency, 2 decimals
    autoscal(&g, &a);
    EXPECT_EQ(a.labelformat, 0x22);
}

// The steps share one axis and each changes just a few fields, so what an earlier step left behind
// is part of the next one's input. The error is set to 0 by hand in between because autoscal does
// not do it.
TEST_F(Scale, ManualScaleErrorsAndLaterChecksWin) {
    axis &a = value();
    a.manual = 1;
    a.minimum = a.maximum = 10;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, GE_MANUALRANGE);
    EXPECT_EQ(a.minimum, 10);
    g.error = 0;
    // The maximum is still 10, so the range is valid again and the 0 divisions are the one fault
    // left.
    a.minimum = 0;
    a.majordiv = 0;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, GE_MANUALDIVS);
    EXPECT_EQ(a.majordiv, 0); // nothing changed
    g.error = 0;
    a.majordiv = 2;
    // Equal bounds alone would give GE_MANUALRANGE. A logarithmic minimum of 0 is a fault as well,
    // and its code is the one that remains.
    a.minimum = a.maximum = 0;
    a.scale = SCALE_LOG;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, GE_LOGMIN); // over 1503
    g.error = 0;
    a.minimum = 1;
    a.maximum = 5;
    // The range 1 to 5 is valid for a logarithm, but log 1 is 0, so base 1 cannot divide the range
    // into powers.
    a.logbase = 1;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, GE_LOGBASE);
    g.error = 0;
    a.scale = SCALE_PERCENT;
    a.minimum = -1;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, GE_PERCENTMIN);
    // The axis is valid now, 0 to 5 in 2 divisions, so a code planted beforehand must survive the
    // call. A caller that wants to know about one call has to clear the error first.
    g.error = 1234;
    a.minimum = 0;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, 1234); // never cleared
}

// Bounds move outwards to whole powers of the base, and the major divisions count the powers
// between them. 3 to 4000 becomes 10^0 to 10^4, 4 divisions. The minor divisions are the base less
// 1: 9 here, 2 for base 3 below.
TEST_F(Scale, LogarithmicScales) {
    axis &a = value();
    a.scale = SCALE_LOG;
    a.minimum = 3;
    a.maximum = 4000;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, 0);
    EXPECT_DOUBLE_EQ(a.minimum, 1);
    EXPECT_DOUBLE_EQ(a.maximum, 10000);
    EXPECT_EQ(a.majordiv, 4);
    EXPECT_EQ(a.minordiv, 9);
    EXPECT_EQ(a.labelformat, 16);

    // The reference cannot be bound anew: this copies the second value axis's record over the
    // first one, and the calls below still work on the first.
    a = g.axes[AX_VALUE2];
    a.scale = SCALE_LOG;
    a.minimum = 0.002;
    a.maximum = 0.5;
    autoscal(&g, &a);
    // 0.002 goes down to 10^-3 and 0.5 up to 10^0, so there are 3 divisions and the labels need 3
    // decimals.
    EXPECT_NEAR(a.minimum, 0.001, 1e-15);
    EXPECT_DOUBLE_EQ(a.maximum, 1);
    EXPECT_EQ(a.majordiv, 3);
    EXPECT_EQ(a.labelformat, 16 | 3);

    a.labelformat = 0;
    a.logbase = 3;
    // 9 is already 3^2, so rounding outwards would leave no span. Dividing the minimum by the base
    // gives 3 to 9, one division.
    a.minimum = a.maximum = 9; // equal: minimum / base
    autoscal(&g, &a);
    EXPECT_DOUBLE_EQ(a.minimum, 3);
    EXPECT_DOUBLE_EQ(a.maximum, 9);
    EXPECT_EQ(a.majordiv, 1);
    EXPECT_EQ(a.minordiv, 2);
    EXPECT_EQ(a.labelformat, 21);

    a.minimum = 1e-300; // bounds kept inside 16 bits
    a.maximum = 1e300;
    // With a base this close to 1 the exponents reach about 6.9e9 on either side, far outside the
    // 16-bit division count. A count that wrapped could turn out negative.
    a.logbase = 1.0000001;
    autoscal(&g, &a);
    EXPECT_EQ(g.error, 0);
    EXPECT_GE(a.majordiv, 0);
}

// A percent axis takes the largest of 1, 2, 4, 5, 10 and 20 that does not exceed the request, so
// each step is a whole number of percent: 9 gives 5, 19 gives 10 and 50 gives 20.
TEST_F(Scale, PercentDivisions) {
    const s16 in[] = {1, 2, 3, 4, 5, 9, 10, 19, 20, 50};
    const s16 out[] = {1, 2, 2, 4, 5, 5, 10, 10, 20, 20};
    for (size_t i = 0; i < std::size(in); ++i) {
        axis &a = value();
        a.scale = SCALE_PERCENT;
        a.minimum = 0;
        a.maximum = 1;
        a.majordiv = in[i];
        autoscal(&g, &a);
        EXPECT_EQ(a.majordiv, out[i]) << in[i];
        EXPECT_EQ(a.labelformat, 48);
        EXPECT_DOUBLE_EQ(a.maximum, 1);
    }
}

// There is nothing to compare here: converting a double to an integer type that cannot hold it is
// undefined in C++, and the calls only have to get through without that.
TEST_F(Scale, NonFiniteAndZeroSpansSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double los[] = {nan, 0, -inf, 1e308};
    const double his[] = {nan, inf, inf, 1e308};
    for (size_t i = 0; i < std::size(los); ++i) {
        axis &a = value();
        a.manual = 0;
        a.scale = SCALE_LINEAR;
        a.minimum = los[i];
        a.maximum = his[i];
        a.majordiv = 10;
        // An XY chart does not widen its range to include 0, so the pair of 1e308 goes in as a
        // zero span.
        g.graftype = GT_XYLINE;
        autoscal(&g, &a); // under the sanitizers: no undefined conversion
        autolin(&g, &a);
        a.scale = SCALE_LOG;
        a.minimum = 1;
        a.maximum = his[i];
        autolog(&g, &a);
    }
}

// Categories run from 500 to 10500 and both value axes from 1000 to 5000. The value 50 of 0 to 100
// lands at 1000 + 4000 / 2 = 3000. So does 100 on the logarithmic axis, being 2 of its 4 powers.
TEST_F(Scale, TransformsMapAndClamp) {
    g.datarect = rctg{1000, 500, 5000, 10500};
    g.npoints = 11;
    g.nseries = 3;
    axis &c = g.axes[AX_CATEGORY];
    c.use = 1;
    c.role = 1;
    c.position = 2;
    axis &v = value();
    v.use = 1;
    v.position = 0;
    v.minimum = 0;
    v.maximum = 100;
    axis &v2 = g.axes[AX_VALUE2];
    v2.use = 1;
    v2.position = 1;
    v2.scale = SCALE_LOG;
    v2.minimum = 1;
    v2.maximum = 10000;
    traninit(&g, 1);
    // 11 points are numbered 0 to 10 and leave 10 intervals of 1000 each.
    EXPECT_EQ(tranaxs0(0), 500);
    EXPECT_EQ(tranaxs0(10), 10500);
    EXPECT_EQ(tranaxs0(5), 5500);
    EXPECT_EQ(tranaxs1(50), 3000);
    // Results are held to the 16-bit limits instead of wrapping round, and a NaN goes to the axis
    // origin.
    EXPECT_EQ(tranaxs1(1e9), 32767);
    EXPECT_EQ(tranaxs1(-1e9), -32768);
    EXPECT_EQ(tranaxs1(std::nan("")), 1000);
    EXPECT_EQ(tranaxs2(100), 3000);
    EXPECT_EQ(tranaxs2(0), 1000);  // at or below 0: the origin
    EXPECT_EQ(tranaxs2(-5), 1000);

    c.use = 2; // labels between ticks: 11 positions
    tranload(&g, &c, &graf_trn0, 1);
    EXPECT_EQ(tranaxs0(11), 10500);
    g.graftype = GT_HIGHLOW;
    tranload(&g, &c, &graf_trn0, 1);
    // High-low charts keep one free position at each end, so the axis runs from -1 to 11.
    EXPECT_EQ(tranaxs0(-1), 500);
    EXPECT_EQ(tranaxs0(11), 10500);
    g.graftype = GT_SURFACE;
    // Rows 2 to 6 are 5 rows, so the last index on the series axis is 4.
    g.data = blk{2, 6, 1, 9};
    c.role = 0; // series axis: rows - 1
    tranload(&g, &c, &graf_trn0, 1);
    EXPECT_EQ(tranaxs0(4), 10500);

    // A zero span is repaired in the axis; one at or below 0 stays 0 wide.
    v.minimum = v.maximum = 0;
    tranload(&g, &v, &graf_trn1, 1);
    EXPECT_EQ(v.minimum, 0);
    EXPECT_EQ(v.maximum, 0);
    EXPECT_EQ(tranaxs1(0), 1000); // 0/0 at the origin
    EXPECT_EQ(tranaxs1(1), 32767);
    // tranload writes its repair into the axis it is given: 5 to 5 becomes a range from 0, and the
    // caller's record changes.
    v.minimum = v.maximum = 5;
    tranload(&g, &v, &graf_trn1, 1);
    EXPECT_EQ(v.minimum, 0);

    axis unused{};
    trn before = graf_trn1;
    tranload(&g, &unused, &graf_trn1, 1);
    EXPECT_EQ(std::memcmp(&before, &graf_trn1, sizeof before), 0);
}
} // namespace

namespace {
// Random ranges against the Python re-computation of the same steps.
TEST(ScaleRandom, AgreesWithAnIndependentComputation) {
    const char *src = getenv("VX_SOURCE_DIR");
    if (!src) GTEST_SKIP() << "VX_SOURCE_DIR not set";
    char in[] = "/tmp/vxautolinXXXXXX";
    int fd = mkstemp(in);
    ASSERT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    struct Case {
        double lo, hi;
        s16 divs;
    };
    std::vector<Case> cases;
    u32 seed = 12345;
    // The fixed seed gives the same cases on every run. The low bits of such a generator repeat
    // after short periods, so they are shifted out.
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 4000; ++i) {
        // The scale runs from 1e-8 to 1e8. The cast comes before the subtraction because an
        // unsigned value would wrap below 0.
        double scale = std::pow(10.0, int(rnd() % 17) - 8);
        double a = (double(rnd() % 2000001) - 1000000) / 1000000 * scale;
        double b = (double(rnd() % 2000001) - 1000000) / 1000000 * scale;
        // Every fifth case has a narrow span of at most 9.9 percent of the scale, and now and then
        // an empty one.
        if (i % 5 == 0) b = a + scale * 1e-3 * double(rnd() % 100);
        s16 d = s16(rnd() % 25);
        cases.push_back({a, b, d});
        // 17 significant digits carry a double through text unchanged, which the exact comparisons
        // below depend on.
        fprintf(f, "%.17g %.17g %d\n", a, b, d);
    }
    // Closing the file writes out what is still buffered, so the script started next can read
    // every case.
    fclose(f);
    std::string cmd = std::string("python3 ") + src + "/tests/charts/autolin_ref.py " + in;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    graf g{};
    grafcreate(&g, nullptr);
    int n = 0;
    for (const auto &c : cases) {
        double lo, hi;
        int divs, decimals;
        // Answers are matched to cases by position alone, so one short read would shift all later
        // ones; the loop stops there.
        ASSERT_EQ(fscanf(p, "%lf %lf %d %d", &lo, &hi, &divs, &decimals), 4) << n;
        axis a = g.axes[AX_VALUE];
        a.minimum = c.lo;
        a.maximum = c.hi;
        a.majordiv = c.divs;
        autoscal(&g, &a);
        SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " " << c.divs);
        EXPECT_EQ(a.minimum, lo);
        EXPECT_EQ(a.maximum, hi);
        EXPECT_EQ(a.majordiv, divs);
        EXPECT_EQ(a.labelformat, 16 | decimals);
        ++n;
    }
    pclose(p);
    unlink(in);
    // One check after the loop covers all cases, since autoscal does not clear an earlier error.
    EXPECT_EQ(g.error, 0);
}
} // namespace
