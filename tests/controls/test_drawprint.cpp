// One paint handler, two drivers: an icon button whose script draws a red
// square paints it on the screen and on paper (Ghostscript renders the
// page) in the same place, at 100 and 200 dots per inch.
#include "graphics/xport.h"

#include "controls/controls.h"
#include "graphics/ps.h"
#include "graphics/psprinter.h"
#include "graphics/pstest.h"
#include "lib/messages.h"
#include "script/script.h"
#include "shell/startup.h"
#include "support/tools.h"

namespace {

using pst::image;
bool red(long c) { return (c >> 16 & 255) > 160 && (c >> 8 & 255) < 96 && (c & 255) < 96; }

ctrl *g_button;
int g_scale = 1;

// The button at (40, 30)-(240, 130) pixels of 100 dpi, scaled.
u16 page(wind *, u32 *) {
    s16 k = s16(g_scale);
    rctg place[2] = {{s16(30 * k), s16(40 * k), s16(130 * k), s16(240 * k)}, {0, 0, s16(300 * k - 1), s16(300 * k - 1)}};
    CTPaint(g_button, place);
    return 0;
}

}  // namespace

class WinDrawPrint : public ::testing::Test {
protected:
    pst::testprinter prt;
    const char *saved = nullptr;

    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        ASSERT_TRUE(prt.install());
        controls_reset();
        blackrgb = mkdrcolor(0, 0, 0, 1);
        whitergb = mkdrcolor(255, 255, 255, 1);
        g_button = CTAddIconButton();
        ASSERT_NE(g_button, nullptr);
        g_button->frame.fill = whitergb;
        g_button->frame.fillback = 0xFFFFFF;  // no frame
        g_button->flags &= u8(~(CTF_NAME | CTF_TITLE));
        ASSERT_EQ(scgetscript(nullptr, 0x0051,
                              "on PAINT\rset brush colour 255\rset brush pattern 1\rdraw rectangle fill (0.25, 0.25) (0.75, 0.75)\rend PAINT",
                              nullptr, &g_button->script),
                  1);
    }
    void TearDown() override {
        CTRemove(nullptr, g_button);
        prt.remove();
        controls_reset();
        vorlex_dir = saved;
    }
};

TEST_F(WinDrawPrint, TheSameHandlerDrawsTheSameSquareOnPaper) {
    ASSERT_TRUE(vxt::have_ghostscript());
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        g_scale = scale;
        image a = prt.screen(page, 300 * scale, 300 * scale, 100 * scale);
        image b = prt.page(page, 300 * scale, 300 * scale, 100 * scale);
        auto sa = a.box(red), sb = b.box(red);
        ASSERT_GE(sa[0], 0);
        ASSERT_GE(sb[0], 0);
        // A quarter in from each side of the button's rectangle.
        EXPECT_NEAR(sa[0], 90 * scale, 2 * scale);
        EXPECT_NEAR(sa[2], 190 * scale, 2 * scale);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(sa[size_t(i)], sb[size_t(i)], 2 * scale) << i;
    }
}
