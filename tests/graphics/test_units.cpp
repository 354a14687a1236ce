// Twips and pixels, the world mapping, zoom and scaled sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/graphics.h"
#include "shell/startup.h"
#include "shell/wind.h"

namespace {
// Checks the driver's conversions between twips, pixels and world units, which read their scale
// from the current port and from globals such as vpwid and wdwid. The fixture makes a 96 dpi port
// current, so an inch is 96 pixels or 1440 twips in the expected numbers. Mapping tests set a
// viewport, then a world, and read the result back through the w2v and v2w functions or their D
// counterparts. Because this state is global, graphics_reset runs before and after every test.
struct Units : ::testing::Test {
    wind port{};
    void SetUp() override {
        graphics_reset();
        // Set before DInitPort, which gives a port without a resolution that of the screen, as
        // InitPortDefaults shows.
        port.port.dpix = port.port.dpiy = 96;
        DInitPort(&port);
    }
    void TearDown() override { graphics_reset(); }
};
}  // namespace

TEST_F(Units, TwipsAndPixels) {
    struct {
        s16 (*f)(s16, s16);
        s16 a, b, want;
    } const cases[] = {
        {t2s, 1, 72, 1},      {t2s, -1, 72, -1},   {t2s, 0, 96, 0},     {t2s, 720, 96, 48},  {t2s, 10, 72, 1},
        {t2s, -10, 72, -1},   {t2s, 1440, 96, 96}, {t2s, 30, 96, 2},    {t2s, -30, 96, -2},  {s2t, 3, 96, 45},
        {s2t, 1, 96, 15},     {s2t, 1, 72, 20},    {s2t, -1, 96, -15},  {s2t, 0, 96, 0},     {d2t, 96, 1, 15},
        {t2d, 96, 720, 48},   {d2t, 72, 1, 20},
        // a resolution of 0 or less converts to 0 instead of dividing by it
        {s2t, 5, 0, 0},       {s2t, 5, -96, 0},    {d2t, 0, 7, 0},
    };
    // 720 twips at 96 dpi are 720 * 96 / 1440 = 48 pixels. A single twip at 72 dpi is 0.05 pixel
    // yet gives 1, so a small size does not vanish. t2s and s2t take the resolution second, d2t
    // and t2d take it first.
    for (auto &c : cases) EXPECT_EQ(c.f(c.a, c.b), c.want) << c.a << " " << c.b;
}

TEST_F(Units, Extents) {
    EXPECT_EQ(ldif(0, 10, 1), 10);
    EXPECT_EQ(ldif(5, 5, 1), 1);
    EXPECT_EQ(ldif(5, 5, 2), 2);
    EXPECT_EQ(ldif(5, 6, 2), 2);
    // A reversed pair lands one beyond the plain difference: 0 - 10 - 1 = -11. The third argument
    // is the least extent for the pairs in order above.
    EXPECT_EQ(ldif(10, 0, 1), -11);
    EXPECT_EQ(ldif(-32768, 32767, 1), 32767);  // saturates instead of wrapping
}

TEST_F(Units, IsotropicWorld) {
    DSetViewport(rctg{0, 0, 99, 199});
    // The viewport spans 199 by 99 pixels between its edges, so at equal scales a world 1000 high
    // must be 1000 * 199 / 99 = 2010 wide. The extra 1010 is split evenly, 505 on each side.
    DSetWorld(rctg{0, 0, 1000, 1000}, 1);
    rctg w;
    DQryWorld(&w);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.left, -505);
    EXPECT_EQ(w.bottom, 1000);
    EXPECT_EQ(w.right, 1505);
    EXPECT_EQ(DQryWorldOn(), 1);
    EXPECT_EQ(w2vx(-505), 0);
    EXPECT_EQ(w2vx(1505), 199);
    // World v grows upward and pixel v downward, so world top 0 falls on the last pixel row. For
    // the point below, v is 99 - 49.5, which comes out as 49, and h is 1005 * 199 / 2010 = 99.5,
    // which comes out as 100.
    EXPECT_EQ(w2vy(0), 99);
    EXPECT_EQ(w2vy(1000), 0);
    coor p = mkcoor(500, 500);
    DWorldToViewport(&p);
    EXPECT_EQ(coor_h(p), 100);
    EXPECT_EQ(coor_v(p), 49);
    DViewportToWorld(&p);  // a pixel is about ten world units here
    EXPECT_EQ(coor_h(p), 505);
    EXPECT_EQ(coor_v(p), 505);

    // the taller world widens vertically
    DSetViewport(rctg{0, 0, 199, 99});
    DSetWorld(rctg{0, 0, 1000, 1000}, 1);
    DQryWorld(&w);
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.right, 1000);
    EXPECT_EQ(w.top, -505);
    EXPECT_EQ(w.bottom, 1505);
}

TEST_F(Units, DegenerateWorldsAndViewports) {
    DSetViewport(rctg{10, 20, 10, 20});  // right equals left
    EXPECT_EQ(vpwid, 1);
    EXPECT_EQ(vphgt, 1);
    DSetWorld(rctg{0, 5, 0, 5}, 0);  // zero width: extent 2, no division by 0
    EXPECT_EQ(wdwid, 2);
    EXPECT_EQ(wdhgt, 2);
    rctg w;
    DQryWorld(&w);
    EXPECT_EQ(w.left, 5);
    EXPECT_EQ(w2vx(5), 20);
    // isotropic on a port without a resolution stays finite
    port.port.zdpix = port.port.zdpiy = 0;
    DSetViewport(rctg{0, 0, 99, 199});
    // The same -505 as in IsotropicWorld at 96 by 96 dpi: a missing resolution counts as square
    // pixels.
    DSetWorld(rctg{0, 0, 1000, 1000}, 1);
    DQryWorld(&w);
    EXPECT_EQ(w.left, -505);
}

TEST_F(Units, Sizes) {
    // viewport 10 pixels for 1000 world units: sizes shrink
    DSetViewport(rctg{0, 0, 10, 10});
    DSetWorld(rctg{0, 0, 1000, 1000}, 0);
    EXPECT_EQ(w2vwidth(0), 0);
    EXPECT_EQ(w2vwidth(-1), 1);  // never zero, whatever the sign
    EXPECT_EQ(w2vwidth(1000), 10);
    EXPECT_EQ(w2vheight(500), 5);
    EXPECT_EQ(v2wwidth(1), 100);
    EXPECT_EQ(v2wheight(2), 200);
    EXPECT_EQ(DWToVWidth(300), 3);
    // off: twips at the zoomed resolution, but DVTo* still map
    SSetWorldOff();
    EXPECT_EQ(DWToVWidth(720), 48);
    EXPECT_EQ(DWToVHeight(1440), 96);
    EXPECT_EQ(DVToWWidth(1), 100);
    EXPECT_EQ(DVToWHeight(3), 300);

    rctg r{0, 0, 1000, 500};  // w2vrctg does nothing while off
    w2vrctg(&r);
    EXPECT_EQ(r.bottom, 1000);
    // Turns the mapping back on with the world set earlier; no new DSetWorld is needed.
    SSetWorldOn();
    w2vrctg(&r);
    EXPECT_EQ(r.top, 0);  // old bottom 1000 is pixel 0
    EXPECT_EQ(r.bottom, 10);
    EXPECT_EQ(r.right, 5);
    xrect x;
    r = rctg{0, 0, 1000, 500};
    // The edges 0 to 5 and 0 to 10 are inclusive, while an X rectangle counts pixels, hence 6 and
    // 11.
    DMapRect(&r, &x);
    EXPECT_EQ(x.x, 0);
    EXPECT_EQ(x.y, 0);
    EXPECT_EQ(x.width, 6);
    EXPECT_EQ(x.height, 11);
}

TEST_F(Units, ZoomAndScaledSizes) {
    DSetScaleFactor(150);
    EXPECT_EQ(port.port.zdpix, 144);
    EXPECT_EQ(port.port.zdpiy, 144);
    // At zoom 150 a zero size comes out as 1, but at zoom 100 below it stays 0.
    EXPECT_EQ(scaleit(0), 1);
    EXPECT_EQ(scaleit(10), 15);
    DSetScaleFactor(75);
    EXPECT_EQ(port.port.zdpix, 72);
    DSetScaleFactor(0);  // 0 is taken as 100
    EXPECT_EQ(port.port.zoom, 100);
    EXPECT_EQ(port.port.zdpix, 96);
    EXPECT_EQ(scaleit(0), 0);
    EXPECT_EQ(scaleit(7), 7);
    // scaleit divides by this factor: 3 * 300 / 72 = 12.5, cut to 12. It is a global, so it goes
    // back to 1.0 before the next checks.
    printscalefactor = 72.0 / 300;
    EXPECT_EQ(scaleit(3), 12);
    printscalefactor = 1.0;
    u16 dev[4];
    port.port.width = 200;
    port.port.height = 100;
    DQryDevice(dev);
    EXPECT_EQ(dev[0], 100);
    EXPECT_EQ(dev[1], 200);
    EXPECT_EQ(dev[2], 96);
    EXPECT_EQ(dev[3], 96);
}

// Fractions are cut toward zero and large values stop at the limits of s16. NaN needs a case of
// its own, since converting it or an out-of-range double to an integer is undefined in C++.
TEST_F(Units, RealsBecomeCoordinatesThroughOneConversion) {
    EXPECT_EQ(realcoord(12.9), 12);
    EXPECT_EQ(realcoord(-12.9), -12);
    EXPECT_EQ(realcoord(1e12), 32767);
    EXPECT_EQ(realcoord(-1e12), -32768);
    EXPECT_EQ(realcoord(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(realcoord(std::numeric_limits<double>::infinity()), 32767);
}

TEST_F(Units, InitPortDefaults) {
    wind w{};
    DInitPort(&w);
    EXPECT_EQ(curwin, &w);
    EXPECT_EQ(w.port.zoom, 100);
    EXPECT_EQ(w.port.dpix, screen_xperinch);
    EXPECT_EQ(w.port.zdpix, screen_xperinch);
    EXPECT_EQ(w.port.curpen.color, 0xFFFFFFFFu);
    SSetPort(nullptr);
    EXPECT_EQ(curwin, &zerowind);
    // killing a port that is not current keeps the current one
    DInitPort(&port);
    DKillPort(&w);
    EXPECT_EQ(curwin, &port);
    // Killing the current port falls back to zerowind, so curwin does not keep pointing at a dead
    // port.
    DKillPort(&port);
    EXPECT_EQ(curwin, &zerowind);
}

TEST_F(Units, OriginMovesTheCarets) {
    port.caret = rctg{10, 20, 30, 40};
    port.caretat = rctg{1, 2, 3, 4};
    // The origin moves by the given amounts rather than to them, and both caret rectangles shift
    // the opposite way: top 10 - 10 = 0, left 20 - 5 = 15. The second call undoes the first.
    DSetOrigin(mkcoor(5, 10));
    EXPECT_EQ(port.port.originh, 5);
    EXPECT_EQ(port.port.originv, 10);
    EXPECT_EQ(port.caret.top, 0);
    EXPECT_EQ(port.caret.left, 15);
    DSetOrigin(mkcoor(-5, -10));
    EXPECT_EQ(port.port.originh, 0);
    EXPECT_EQ(port.port.originv, 0);
    EXPECT_EQ(port.caret.top, 10);
    EXPECT_EQ(port.caret.right, 40);
    EXPECT_EQ(port.caretat.bottom, 3);
    EXPECT_EQ(port.caretat.left, 2);
}
