// Without a display: the 3-D projection, the 3-D pen slots, the scale of
// 3-D text, its bitmap helpers, and the space borders take.
#include <gtest/gtest.h>
// after gtest, whose names the X macros would hit
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/xdraw.h"
#include "shell/wind.h"
#include "support/recorder.h"

namespace {
struct Drawing : ::testing::Test {
    wind w{};
    void SetUp() override {
        graphics_reset();
        w.port.dpix = w.port.dpiy = 100;
        DInitPort(&w);
    }
    void TearDown() override { graphics_reset(); }
    // A 300 x 100 viewport over a flat 2-D frame for which 3-D text is
    // measured one world unit a pixel (12 points x 72 = 864).
    void frame() {
        DSetViewport(rctg{0, 0, 99, 299});
        DSetWorld(rctg{0, 0, 100, 5980}, 0);
        D3DSetScale();
    }
};

coor3d proj(coor3d p) {
    D3DWorldToProj(&p);
    return p;
}
}  // namespace

TEST_F(Drawing, PerspectiveSwitchesAndIdentity) {
    coor3d lo{0, 0, 0}, hi{100, 200, 50};
    view3d parallel{0, 90, 50, 50, 1001}, near{0, 90, 50, 50, 1000};
    DSetViewport(rctg{0, 0, 99, 199});
    D3DSetWorld(&lo, &hi, &parallel, 0);
    EXPECT_EQ(pflg, 0);
    EXPECT_EQ(pcen[0], 0);
    EXPECT_EQ(pcen[1], 0);
    // rotation 0, elevation 90: the identity with depth z
    coor3d p = proj(coor3d{7, 11, 13});
    EXPECT_EQ(p.v, 7);
    EXPECT_EQ(p.h, 11);
    EXPECT_EQ(p.z, 13);
    EXPECT_EQ(DQryWorldOn(), 1);
    rctg wr;
    DQryWorld(&wr);
    EXPECT_EQ(wr.top, 0);
    EXPECT_EQ(wr.left, 0);
    EXPECT_EQ(wr.bottom, 100);
    EXPECT_EQ(wr.right, 200);

    D3DSetWorld(&lo, &hi, &near, 0);
    EXPECT_EQ(pflg, 1);
    EXPECT_EQ(pcen[1], 100);  // half way across h
    EXPECT_EQ(pcen[0], 50);
    EXPECT_EQ(pdis, 50 + 500);  // nearest depth plus ten times the box's depth

    // a flat box never gets perspective
    coor3d flat{100, 200, 0};
    view3d strong{30, 30, 50, 50, 0};
    coor3d top{0, 0, 0};
    view3d above{0, 90, 50, 50, 400};
    D3DSetWorld(&top, &flat, &above, 0);
    EXPECT_EQ(pflg, 0);
    (void)strong;

    // rotation 90 turns the floor: h' = -v
    view3d turned{90, 90, 50, 50, 2000};
    D3DSetWorld(&lo, &hi, &turned, 0);
    p = proj(coor3d{7, 11, 13});
    EXPECT_EQ(p.h, -7);
    EXPECT_EQ(p.v, 11);
    EXPECT_EQ(p.z, 13);
}

TEST_F(Drawing, ViewPointsAndThePenSlots) {
    coor3d lo{0, 0, 0}, hi{99, 199, 10};
    view3d v{0, 90, 50, 50, 1001};
    DSetViewport(rctg{0, 0, 99, 199});
    D3DSetWorld(&lo, &hi, &v, 0);
    coor3d p{20, 30, 5};
    D3DWorldToView(&p);
    EXPECT_EQ(p.h, w2vx(30));
    EXPECT_EQ(p.v, w2vy(20));
    EXPECT_EQ(p.z, 5);  // left alone

    D3DMoveTo(mkcoor(30, 20), 5);
    EXPECT_EQ(w.port.penh, w2vx(30));
    EXPECT_EQ(w.port.penv, w2vy(20));
    // inside an open polygon both slots only add points
    DOpenPolygon();
    S3DMoveTo(mkcoor(10, 10), 0);
    S3DLineTo(mkcoor(50, 40), 0);
    DClosePolygon();
    ASSERT_EQ(polycount, 2u);
    EXPECT_EQ(polyaction[0], 0);
    EXPECT_EQ(polyaction[1], 1);
    EXPECT_EQ(polypoints[1].x, w2vx(50));
    EXPECT_EQ(polypoints[1].y, w2vy(40));
    EXPECT_EQ(w.port.penh, w2vx(30));  // the pen stayed
    DKillPolygon();
}

TEST_F(Drawing, EyeOnTheFrontFaceGivesFinitePoints) {
    coor3d lo{0, 0, 0}, hi{100, 100, 100};
    view3d v{30, 30, 50, 50, 0};
    DSetViewport(rctg{0, 0, 99, 99});
    D3DSetWorld(&lo, &hi, &v, 1);
    ASSERT_EQ(pflg, 1);
    // the nearest corner lies at the eye: projected without the division
    coor3d corners[8];
    for (int i = 0; i < 8; i++) corners[i] = coor3d{s16(i & 1 ? 100 : 0), s16(i & 2 ? 100 : 0), s16(i & 4 ? 100 : 0)};
    int at_eye = 0;
    for (auto c : corners) {
        coor3d q = proj(c);
        EXPECT_GT(q.h, -30000);
        EXPECT_LT(q.h, 30000);
        EXPECT_GT(q.v, -30000);
        EXPECT_LT(q.v, 30000);
        if (q.z >= pdis) at_eye++;
    }
    EXPECT_GE(at_eye, 1);
}

TEST_F(Drawing, ScaleOfAKnownFrame) {
    EXPECT_DOUBLE_EQ(dr3d_wrld, 1.0);
    frame();
    EXPECT_NEAR(dr3d_wrld, 0.72, 1e-9);
    coor3d lo{0, 0, 0}, hi{99, 299, 10};
    view3d v{0, 90, 50, 50, 1001};
    D3DSetWorld(&lo, &hi, &v, 0);
    EXPECT_EQ(dr3d_scal, 72);
    // a world of no width keeps the scale it had
    DSetWorld(rctg{0, 40, 100, 40}, 0);
    D3DSetScale();
    EXPECT_NEAR(dr3d_wrld, 0.72, 1e-9);
    graphics_reset();
    w = wind{};
    w.port.dpix = w.port.dpiy = 100;
    DInitPort(&w);
    DSetWorld(rctg{0, 40, 100, 40}, 0);
    D3DSetScale();
    EXPECT_DOUBLE_EQ(dr3d_wrld, 1.0);
}

TEST(Text3D, SizeChoiceAndMagnification) {
    struct {
        std::vector<s16> sizes;
        s16 target, size, factor;
    } const cases[] = {
        {{10, 12, 14, 18, 24}, 30, 24, 1},  // 24 / 14
        {{8, 24}, 30, 24, 1},               // 24 / 24
        {{6, 12, 24}, 30, 24, 2},           // 24 / 12
        {{8, 10, 12, 14, 18, 24}, 13, 14, 1},
        {{8, 10, 12}, 8, 8, 1},
        {{}, 20, 12, 1},                    // no list: 12 points
    };
    for (auto &c : cases) {
        s16 f = 0;
        EXPECT_EQ(d3d_choose_size(c.sizes.data(), s16(c.sizes.size()), c.target, &f), c.size) << c.target;
        EXPECT_EQ(f, c.factor) << c.target;
    }
}

TEST(Text3D, BitOperationsOnImages) {
    XImage im{};
    im.width = 10;
    im.height = 2;
    im.bitmap_pad = 16;
    im.bytes_per_line = 2;
    im.data = static_cast<char *>(malloc(4));
    const unsigned char rows[4] = {0x01, 0x80, 0xC0, 0x40};
    memcpy(im.data, rows, 4);
    FlipByte(&im);
    const unsigned char *d = reinterpret_cast<unsigned char *>(im.data);
    EXPECT_EQ(d[0], 0x80);
    EXPECT_EQ(d[1], 0x01);
    EXPECT_EQ(d[2], 0x03);
    EXPECT_EQ(d[3], 0x02);
    Flip2Bytes(&im);
    EXPECT_EQ(d[0], 0x01);
    EXPECT_EQ(d[1], 0x80);

    // pixel 0 of row 0 and pixel 1 of row 1 (most significant first), magnified 3 times
    const unsigned char src[4] = {0x80, 0x00, 0x40, 0x00};
    memcpy(im.data, src, 4);
    ASSERT_EQ(scale_3d(&im, 3), 1);
    EXPECT_EQ(im.width, 30);
    EXPECT_EQ(im.height, 6);
    EXPECT_EQ(im.bytes_per_line, 4);  // 30 bits rounded up to the pad of 16
    d = reinterpret_cast<unsigned char *>(im.data);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 30; x++) {
            bool set = d[y * 4 + x / 8] & (0x80 >> (x % 8));
            bool want = (y < 3 && x < 3) || (y >= 3 && x >= 3 && x < 6);
            EXPECT_EQ(set, want) << x << "," << y;
        }
    free(im.data);
}

TEST(Text3D, RunsOfARow) {
    // rows of 20 pixels in 32 bits: a run to the last pixel is not a run
    XImage im{};
    im.width = 20;
    im.height = 3;
    im.bytes_per_line = 4;
    unsigned char rows[12] = {0x0F, 0x00, 0x00, 0x00,   // 4..7
                              0xFF, 0xFF, 0xF0, 0x00,   // 0..19, touches the edge
                              0x80, 0x01, 0xFF, 0x80};  // 0, 15..24: past the width
    im.data = reinterpret_cast<char *>(rows);
    std::vector<std::vector<int>> got;
    auto note = [](s32 r, s32 c0, s32 c1, void *arg) {
        static_cast<std::vector<std::vector<int>> *>(arg)->push_back({r, c0, c1});
    };
    d3d_runs(&im, 8, note, &got);
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{0, 4, 8}, {2, 0, 1}}));
    // 16-bit units read natively: swap the bytes as the driver does first
    got.clear();
    Flip2Bytes(&im);
    d3d_runs(&im, 32, note, &got);
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{0, 4, 8}, {2, 0, 1}}));
    got.clear();
    d3d_runs(&im, 16, note, &got);  // other units: nothing scanned
    EXPECT_TRUE(got.empty());
}

TEST(BorderTotals, TableOfKinds) {
    graphics_reset();
    wind w{};
    w.port.dpix = w.port.dpiy = 72;
    DInitPort(&w);
    auto mk = [](int frame, int shadow, s16 pen, s16 dx, s16 dy) {
        border b{};
        b.fill = whitergb;
        b.fillback = mkdrcolor(255, 255, 255, u8(frame | shadow));
        b.shadow = mkdrcolor(0, 0, 0, 1);
        b.frame = pen ? ::pen{blackrgb, whitergb, pen} : ::pen{};
        b.shadowdx = dx;
        b.shadowdy = dy;
        return b;
    };
    struct {
        border b;
        rctg want;  // top, left, bottom, right
    } const cases[] = {
        {mk(0, 0, 20, 0, 0), {0, 0, 0, 0}},
        {mk(4, 0, 20, 0, 0), {1, 1, 1, 1}},
        {mk(4, 1, 20, 60, -60), {4, 1, 1, 4}},  // shaded shadow: 3 right and 3 top
        {mk(4, 3, 20, -60, 60), {1, 4, 4, 1}},  // space only, the other way
        {mk(8, 0, 20, 0, 0), {4, 4, 4, 4}},     // 2 pw + 40 twips
        {mk(12, 0, 20, 0, 0), {6, 6, 6, 6}},    // 2 pw + 80 twips
        {mk(16, 0, 20, 0, 0), {6, 6, 6, 6}},
        {mk(20, 0, 20, 0, 0), {2, 2, 2, 2}},
        {mk(20 | 128, 0, 20, 0, 0), {6, 6, 6, 6}},  // default button
        {mk(24, 1, 20, 60, 60), {2, 2, 2, 2}},      // no shadow for 20, 24, 28
        {mk(28, 0, 20, 0, 0), {2, 2, 2, 2}},
    };
    for (auto &c : cases) {
        border b = c.b;
        rctg out{};
        DQryBorderTotal(&b, &out);
        EXPECT_EQ(out.top, c.want.top) << int(b.fillback >> 24);
        EXPECT_EQ(out.left, c.want.left) << int(b.fillback >> 24);
        EXPECT_EQ(out.bottom, c.want.bottom) << int(b.fillback >> 24);
        EXPECT_EQ(out.right, c.want.right) << int(b.fillback >> 24);
    }
    // world mapping converts the sizes as world sizes and back, top and bottom swapped
    DSetViewport(rctg{0, 0, 99, 99});
    DSetWorld(rctg{0, 0, 1000, 1000}, 0);
    border b = mk(4, 1, 200, 100, -300);
    rctg out{};
    DQryBorderTotal(&b, &out);
    s16 pw = w2vwidth(200), sy = s16(-w2vheight(-300));
    EXPECT_EQ(out.left, v2wwidth(pw));
    EXPECT_EQ(out.right, v2wwidth(s16(pw + w2vwidth(100))));
    EXPECT_EQ(out.top, v2wheight(pw));                 // the pixel bottom
    EXPECT_EQ(out.bottom, v2wheight(s16(pw + sy)));  // the pixel top, with the shadow
    EXPECT_GT(out.bottom, out.top);
    DSetWorldOff();
    graphics_reset();
}

TEST(BorderSlots, ASolidShadowThroughTheDriverTable) {
    // borders draw only through the slots, so they print as they show
    recorder_install();
    border b{};
    b.fill = whitergb;
    b.fillback = mkdrcolor(255, 255, 255, 4 | 2);
    b.shadow = mkdrcolor(0, 0, 255, 1);
    b.frame = pen{blackrgb, whitergb, 15};  // 1 pixel at 96 dpi
    b.shadowdx = b.shadowdy = 150;          // 10 pixels
    DPaintBorder(&b, rctg{0, 0, 99, 99});
    std::vector<std::string> got;
    for (auto &l : recorder_log())
        for (const char *k : {"SSaveClip", "SRestoreClip", "SExcClipRect", "SDrawRect", "SDrawPolygon"})
            if (l.rfind(k, 0) == 0 && l[strlen(k)] == '(') got.push_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "SSaveClip()", "SExcClipRect(0,0,89,89)", "SDrawRect(10,10,99,99,3,3)",
                       "SExcClipRect(11,11,98,98)", "SDrawPolygon(3,0)", "SRestoreClip()",
                       "SDrawRect(0,0,89,89,3,0)", "SDrawRect(0,0,89,89,0,3)"}));
    EXPECT_EQ(recorder_count("SLineTo"), 4 + 2);  // the band's polygon and the two joining lines
    graphics_reset();
}
