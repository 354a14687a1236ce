// The caret, exclusive-or drawing, rectangle copies and greying on a
// document window of the fixture's server; pixels read back from the server.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "lib/spline.h"
#include "shell/event.h"
#include "shell/invert.h"
#include "shell/paint.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "support/recorder.h"
#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

using vxt::testkind_lines;

namespace {

s64 fake_second = 0;
s64 fake_clock() { return fake_second; }

class WinInvert : public ::testing::Test {
 protected:
    std::string d;
    vxt::testwin t;
    Window xw = 0;
    void SetUp() override {
        ASSERT_TRUE(tk::drawing_ready());
        d = vxt::fixture_display();
        reset_event_state();
        dialog_win = 0;
        t.name = "I";
        t.fill = mkdrcolor(255, 255, 255, 1);  // painted white
        ASSERT_TRUE(tk::open_test_window(t, "Invert", rctg{120, 120, 420, 520}));
        xw = Window(t.w.port.drawable);
        modalloop(nullptr, nullptr, -1);
        flush();
        SSetPort(&t.w);
        vxt::testkind_clear();
        caret_clock = fake_clock;
        blink = Blinkflag;
    }
    u16 blink = 1;
    void TearDown() override {
        caret_clock = [] { return s64(time(nullptr)); };
        Blinkflag = blink;
        maccfocus = nullptr;
        WNCloseWindow(&t.w);
        reset_event_state();
    }
    void flush() {
        XSync(display, False);
        modalloop(nullptr, nullptr, -1);
        XSync(display, False);
    }
    // The window's pixels (0xRRGGBB) in a box.
    std::vector<unsigned long> pixels(int x, int y, int w, int h) {
        XSync(display, False);
        std::vector<unsigned long> out;
        XImage *img = XGetImage(display, xw, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!img) return out;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) out.push_back(XGetPixel(img, i, j) & 0xFFFFFF);
        XDestroyImage(img);
        return out;
    }
    unsigned long at(int x, int y) { return pixels(x, y, 1, 1).at(0); }
    // Fills a box of the window with a solid colour through the driver.
    void fill(rctg r, drcolor c) {
        SSetPort(&t.w);
        SSetBrush(c, whitergb);
        SDrawRect(&r, GXcopy, 0);
        XSync(display, False);
    }
    // The screen region of the window's box, as a PNG.
    std::string shot(const std::string &name) {
        int ox = 0, oy = 0;
        EXPECT_TRUE(vxt::window_origin(d, xw, &ox, &oy));
        std::string f = "/tmp/vxinv_" + std::to_string(getpid()) + "_" + name + ".png";
        EXPECT_TRUE(vxt::screenshot(d, ox, oy, 200, 150, f));
        return f;
    }
};

TEST_F(WinInvert, DrawingTwiceLeavesTheWindowAsItWas) {
    fill(rctg{0, 0, 149, 199}, mkdrcolor(40, 90, 160, 1));
    fill(rctg{30, 30, 80, 120}, mkdrcolor(220, 200, 10, 1));
    std::string before = shot("before");
    for (int pass = 0; pass < 2; pass++) {
        EXPECT_EQ(WNInvertFrameRectangle(rctg{10, 10, 60, 90}), 1);
        EXPECT_EQ(WNInvertFillRectangle(rctg{20, 100, 70, 160}), 1);
        EXPECT_EQ(WNInvertArc(rctg{40, 20, 120, 140}, 0, 2700), 1);
        SMoveTo(mkcoor(5, 140));
        EXPECT_EQ(WNInvertTo(mkcoor(190, 10)), 1);
        spl::reset();
        for (coor p : {mkcoor(10, 10), mkcoor(60, 100), mkcoor(120, 20), mkcoor(180, 130), mkcoor(190, 40)})
            EXPECT_EQ(WNInvertSpline(p), 1);
    }
    XSync(display, False);
    // Once drawn, the window differs; twice, it is back.
    std::string after = shot("after");
    EXPECT_EQ(vxt::compare_images(before, after), 0);
    WNInvertFillRectangle(rctg{20, 100, 70, 160});
    XSync(display, False);
    std::string once = shot("once");
    EXPECT_GT(vxt::compare_images(before, once), 1000);
    for (auto &f : {before, after, once}) unlink(f.c_str());
}

TEST_F(WinInvert, FrameCoversTheEdgePixelsAndArcsNeedAnExtent) {
    fill(rctg{0, 0, 149, 199}, mkdrcolor(0, 0, 0, 1));
    // A frame of r's edges: the corners are in, the pixel inside is not
    // (dashes of 2 on, 2 off start at the corner).
    WNInvertFrameRectangle(rctg{10, 10, 20, 30});
    int on = 0;
    for (unsigned long p : pixels(10, 10, 21, 1)) on += p != 0;
    EXPECT_GE(on, 8);   // dashed: about half of the top edge
    EXPECT_LE(on, 13);
    on = 0;
    for (unsigned long p : pixels(10, 20, 21, 1)) on += p != 0;
    EXPECT_GE(on, 8);   // the bottom edge is row 20
    EXPECT_EQ(at(20, 15), 0u);
    EXPECT_EQ(at(31, 10), 0u);
    EXPECT_EQ(at(10, 21), 0u);
    WNInvertFrameRectangle(rctg{10, 10, 20, 30});
    EXPECT_EQ(WNInvertArc(rctg{40, 40, 100, 140}, 0, 0), 0);
    EXPECT_EQ(WNInvertArc(rctg{40, 40, 100, 40}, 0, 900), 0);
    EXPECT_EQ(WNInvertArc(rctg{40, 40, 40, 140}, 0, 900), 0);
    // 3600: the whole oval, its four extreme points.
    EXPECT_EQ(WNInvertArc(rctg{40, 40, 100, 140}, 0, 3600), 1);
    EXPECT_NE(at(40, 70), 0u);
    EXPECT_NE(at(140, 70), 0u);
    EXPECT_NE(at(90, 40), 0u);
    EXPECT_NE(at(90, 100), 0u);
    EXPECT_EQ(at(90, 70), 0u);
}

TEST_F(WinInvert, CopiesMovePixelsOrQueueARepaint) {
    fill(rctg{0, 0, 149, 199}, mkdrcolor(255, 255, 255, 1));
    fill(rctg{10, 10, 29, 29}, mkdrcolor(255, 0, 0, 1));
    WNCopyRectangle(mkcoor(10, 10), mkcoor(29, 29), mkcoor(100, 50), mkcoor(119, 69));
    EXPECT_EQ(at(100, 50), 0xFF0000u);
    EXPECT_EQ(at(119, 69), 0xFF0000u);
    EXPECT_EQ(at(120, 70), 0xFFFFFFu);
    modalloop(nullptr, nullptr, -1);
    EXPECT_TRUE(testkind_lines(" update ").empty());

    // A source reaching beyond the window: nothing is copied, the
    // destination is painted by the update slot instead.
    s16 wide = s16(t.w.port.portrect.right + 50);
    fill(rctg{60, 60, 80, 80}, mkdrcolor(0, 0, 255, 1));
    WNCopyRectangle(mkcoor(60, 60), mkcoor(wide, 80), mkcoor(10, 100), mkcoor(s16(wide - 50), 120));
    XSync(display, False);
    EXPECT_EQ(at(10, 100), 0xFFFFFFu);
    modalloop(nullptr, nullptr, -1);
    std::vector<std::string> updates = testkind_lines(" update ");
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.front().rfind("I update 10,100 ", 0), 0u) << updates.front();
}

TEST_F(WinInvert, GhostLaysWhiteDotsOfPattern23) {
    fill(rctg{0, 0, 149, 199}, mkdrcolor(0, 0, 0, 1));
    WNGhostRectangle(rctg{16, 16, 47, 47});
    std::vector<unsigned long> box = pixels(16, 16, 32, 32);
    int white = 0, black = 0;
    for (unsigned long p : box) (p == 0xFFFFFFu ? white : black)++;
    int bits = 0;
    for (int r = 0; r < 8; r++)
        for (int b = 0; b < 8; b++) bits += (StdPat[23][r] >> b) & 1;
    // The pattern repeats sixteen times over 32 x 32 pixels.
    EXPECT_EQ(white, bits * 16);
    EXPECT_EQ(white + black, 32 * 32);
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    // Outside the rectangle nothing changed.
    EXPECT_EQ(at(15, 15), 0u);
    EXPECT_EQ(at(48, 48), 0u);
}

TEST_F(WinInvert, CaretBlinksWithTheClockSecondOrStaysOn) {
    fill(rctg{0, 0, 149, 199}, mkdrcolor(255, 255, 255, 1));
    pwin = &t.w;
    SSetPort(&t.w);
    uchar family[] = "\x09Helvetica";
    fontrec f{blackrgb, 12, 0, family};
    SSetFont(&f);
    ASSERT_GT(t.w.port.lineheight, 0);
    rctg clip{0, 0, 149, 199};
    ASSERT_EQ(WNSetCaret(&t.w, mkcoor(50, 40), &clip), 1);
    EXPECT_EQ(t.w.caret.left, 50);
    EXPECT_EQ(t.w.caret.right, 50);
    EXPECT_EQ(t.w.caret.top, 40 - t.w.port.ascent);
    EXPECT_EQ(t.w.caret.bottom, 40 - t.w.port.ascent + t.w.port.lineheight - 1);
    WNShowCaret(&t.w);
    EXPECT_EQ(t.w.caretshown, 1);
    Blinkflag = 1;
    fake_second = 1000;
    // Through the loop: the first pass takes the new place, the next draws.
    modalloop(nullptr, nullptr, -1);
    domaccaret(0);
    EXPECT_EQ(t.w.caretdrawn, 1);
    EXPECT_EQ(at(50, 40 - 2), 0u);
    domaccaret(0);
    EXPECT_EQ(t.w.caretdrawn, 1);  // the same second
    fake_second = 1001;
    domaccaret(0);
    EXPECT_EQ(t.w.caretdrawn, 0);
    EXPECT_EQ(at(50, 40 - 2), 0xFFFFFFu);
    fake_second = 1002;
    domaccaret(0);
    EXPECT_EQ(t.w.caretdrawn, 1);

    // Without blinking it stays on.
    Blinkflag = 0;
    for (int s = 0; s < 4; s++) {
        fake_second = 1003 + s;
        domaccaret(0);
        EXPECT_EQ(t.w.caretdrawn, 1);
    }
    EXPECT_EQ(at(50, 40 - 2), 0u);

    // Hiding the focus window's caret erases it at once.
    maccfocus = &t.w;
    WNHideCaret(&t.w);
    EXPECT_EQ(t.w.caretdrawn, 0);
    EXPECT_EQ(at(50, 40 - 2), 0xFFFFFFu);

    // Outside the clip: 0, and the caret is not shown.
    rctg small{0, 0, 20, 20};
    EXPECT_EQ(WNSetCaret(&t.w, mkcoor(50, 40), &small), 0);
    WNShowCaret(&t.w);
    EXPECT_EQ(t.w.caretshown, 0);
}

TEST(InvertSpline, TenLinesASegmentThroughTheSplinePoints) {
    const coor pts[] = {mkcoor(0, 0), mkcoor(100, 0), mkcoor(100, 100), mkcoor(0, 100), mkcoor(50, 50)};
    recorder_install();
    spl::reset();
    for (coor p : pts) splinedraw(10, p);
    std::vector<std::string> want = recorder_log();
    recorder_install();
    spl::reset();
    for (coor p : pts) {
        size_t before = recorder_log().size();
        EXPECT_EQ(WNInvertSpline(p), 1);
        int lines = 0;
        for (size_t i = before; i < recorder_log().size(); i++) lines += recorder_log()[i].rfind("SLineTo", 0) == 0;
        EXPECT_EQ(lines, 10);
    }
    EXPECT_EQ(inv_spline, 0);
    EXPECT_EQ(recorder_log(), want);
    graphics_reset();
}

}  // namespace
