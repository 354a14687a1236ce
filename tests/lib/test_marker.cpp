/*
 * Draws markers with symbol() while the recorder logs the drawing calls as text, then compares
 * that log with sequences worked out by hand. The fixture installs the recorder before each test,
 * and a test that draws more than once clears the log in between, because it accumulates. World
 * mode is global state, so the test that turns it on also checks that drawing leaves it on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/marker.h"
#include "support/recorder.h"

namespace {
using Log = std::vector<std::string>;

// Size 480 and width 60 twips at 96 dpi: half size 16, half pen 2, arms 14.
// Centre (100, 50).
const Log DIAG = {"SMoveTo(90,40)", "SLineTo(110,60)", "SMoveTo(90,60)", "SLineTo(110,40)"};
const Log CROSS = {"SMoveTo(86,50)", "SLineTo(114,50)", "SMoveTo(100,36)", "SLineTo(100,64)"};
const Log CIRCLE = {"SDrawOval(34,84,66,116,0,3)"};
const Log SQUARE = {"SDrawRect(34,84,66,116,0,3)"};
const Log TRIUP = {"SMoveTo(100,33)", "SLineTo(86,58)", "SLineTo(114,58)", "SLineTo(100,33)"};
const Log TRIDOWN = {"SMoveTo(100,66)", "SLineTo(86,41)", "SLineTo(114,41)", "SLineTo(100,66)"};
const Log DIAMOND = {"SMoveTo(100,36)", "SLineTo(114,50)", "SLineTo(100,64)", "SLineTo(86,50)", "SLineTo(100,36)"};
const Log FULLDIAG = {"SMoveTo(86,36)", "SLineTo(114,64)", "SMoveTo(86,64)", "SLineTo(114,36)"};

// Puts the pen call in front, then joins the parts in the order given, so the expected order of
// the shapes within a combined marker matters.
Log cat(std::initializer_list<Log> parts) {
    Log out = {"SSetPen(0x01332211,0x00000000,60)"};
    for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The shape number is packed into the colour, yet the expected pen is 0x01332211 for each shape
// drawn: symbol() must keep the shape out of the pen colour.
symbrec marker(u8 shape, s16 width = 60, s16 size = 480) { return symbrec{mkdrcolor(0x11, 0x22, 0x33, shape), width, size}; }

struct Marker : ::testing::Test {
    void SetUp() override { recorder_install(); }
};
}  // namespace

TEST_F(Marker, EveryShape) {
    // Indexed by shape number; entry 0 is only a filler, as the loop starts at 1.
    const Log shapes[16] = {
        {},
        cat({DIAG}),
        cat({CROSS}),
        cat({CIRCLE}),
        cat({SQUARE}),
        cat({TRIUP}),
        cat({TRIDOWN}),
        cat({DIAMOND}),
        cat({TRIUP, TRIDOWN}),
        cat({DIAG, CROSS}),
        cat({DIAG, CIRCLE}),
        cat({CROSS, CIRCLE}),
        cat({SQUARE, FULLDIAG}),
        cat({CROSS, SQUARE}),
        cat({DIAG, DIAMOND}),
        cat({CROSS, DIAMOND}),
    };
    for (u8 s = 1; s <= 15; s++) {
        recorder_clear();
        symbrec m = marker(s);
        EXPECT_EQ(symbol(&m, mkcoor(100, 50)), 1);
        EXPECT_EQ(recorder_log(), shapes[s]) << "shape " << int(s);
    }
}

TEST_F(Marker, ShapeNumbersWrapAndZeroDrawsNothing) {
    // 16 and 31 both fold to 1: (16 - 1) mod 15 + 1 = 1 and (31 - 1) mod 15 + 1 = 1.
    symbrec m1 = marker(1), m16 = marker(16), m31 = marker(31), m0 = marker(0);
    symbol(&m1, mkcoor(100, 50));
    Log one = recorder_log();
    recorder_clear();
    symbol(&m16, mkcoor(100, 50));
    EXPECT_EQ(recorder_log(), one);
    recorder_clear();
    symbol(&m31, mkcoor(100, 50));
    EXPECT_EQ(recorder_log(), one);

    recorder_clear();
    EXPECT_EQ(symbol(&m0, mkcoor(100, 50)), 0);
    EXPECT_TRUE(recorder_log().empty());
    symbrec m255 = marker(255);  // (255 - 1) mod 15 + 1 = 15
    symbrec m15 = marker(15);
    recorder_clear();
    symbol(&m255, mkcoor(100, 50));
    Log a = recorder_log();
    recorder_clear();
    symbol(&m15, mkcoor(100, 50));
    EXPECT_EQ(recorder_log(), a);
}

TEST_F(Marker, WideLineShrinksCrossesButNotTheFrame) {
    // Both size and pen are 32 pixels here, so the arms are 16 - 16 = 0 and the cross strokes
    // collapse to the centre, while the oval keeps its full half size of 16.
    symbrec m = marker(11, 480, 480);  // circle and upright cross; arms 0
    symbol(&m, mkcoor(100, 50));
    Log want = {"SSetPen(0x01332211,0x00000000,480)",
                "SMoveTo(100,50)",
                "SLineTo(100,50)",
                "SMoveTo(100,50)",
                "SLineTo(100,50)",
                "SDrawOval(34,84,66,116,0,3)"};
    EXPECT_EQ(recorder_log(), want);
}

TEST_F(Marker, WorldModeMapsOnlyTheCentre) {
    // world 0..1000 both ways onto a 200 x 100 pixel viewport: world (500,
    // 500) is pixel (100, 50); a world size of 480 would be 96 pixels wide.
    DSetViewport(rctg{0, 0, 100, 200});
    DSetWorld(rctg{0, 0, 1000, 1000}, 0);
    // Drops whatever the setup logged, so that only the calls made by symbol() are compared.
    recorder_clear();
    symbrec m = marker(3);
    EXPECT_EQ(symbol(&m, mkcoor(500, 500)), 1);
    Log want = {"SSetWorldOff()", "SSetPen(0x01332211,0x00000000,60)", "SDrawOval(34,84,66,116,0,3)",
                "SSetWorldOn()"};
    EXPECT_EQ(recorder_log(), want);
    EXPECT_EQ(worldon, 1);
}

TEST_F(Marker, DefaultMarker) {
    EXPECT_EQ(symbshape(&defsymbol), 0);
    EXPECT_EQ(defsymbol.color & 0xFFFFFF, 0u);
    EXPECT_EQ(defsymbol.width, 20);
    EXPECT_EQ(defsymbol.size, 240);
    EXPECT_EQ(symbol(&defsymbol, mkcoor(0, 0)), 0);
}
