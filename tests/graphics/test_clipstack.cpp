// The clip stack: nine nested saves, restores into the saving port, and
// restores without a save. Regions are client-side, so no display is needed.
#include <gtest/gtest.h>
// after gtest, whose names the X macros would hit
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "lib/messages.h"
#include "shell/wind.h"

namespace {
struct ClipStack : ::testing::Test {
    wind a{}, b{};
    const char *saved = nullptr;
    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        graphics_reset();
        DInitPort(&b);
        PictClipRectangle(xrect{0, 0, 50, 50});
        DInitPort(&a);
        PictClipRectangle(xrect{0, 0, 100, 100});
    }
    void TearDown() override {
        DKillPort(&a);
        DKillPort(&b);
        graphics_reset();
        vorlex_dir = saved;
    }
    static XRectangle box(wind &w) {
        XRectangle r{};
        XClipBox(reinterpret_cast<Region>(w.port.cliprgn), &r);
        return r;
    }
};
}  // namespace

TEST_F(ClipStack, NineSavesAndNineRestores) {
    // level k narrows the clip to start at k, k
    testing::internal::CaptureStderr();
    for (s16 k = 1; k <= 9; k++) {
        EXPECT_EQ(SSaveClip(), k <= 8 ? 1 : 0) << k;
        SIntClipRect(rctg{k, k, 99, 99});
        EXPECT_EQ(box(a).x, k);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Vorlex: clip region stack fault at depth 8\n");
    EXPECT_EQ(clipcnt, 8);

    testing::internal::CaptureStderr();
    // the refused ninth save's restore only uncounts: level 9's narrowing
    // stays until the eighth restore takes back what save 8 kept
    EXPECT_EQ(SRestoreClip(), 1);
    EXPECT_EQ(box(a).x, 9);
    for (s16 k = 8; k >= 1; k--) {
        EXPECT_EQ(SRestoreClip(), 1) << k;
        EXPECT_EQ(box(a).x, k - 1) << "restore " << k;
    }
    EXPECT_EQ(box(a).width, 100);
    EXPECT_EQ(clipcnt, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // one more restore has no save
    testing::internal::CaptureStderr();
    EXPECT_EQ(SRestoreClip(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vorlex: clip region stack fault at depth 0\n");
}

TEST_F(ClipStack, RestoreGoesBackIntoTheSavingPort) {
    SSaveClip();
    SIntClipRect(rctg{10, 10, 20, 20});
    EXPECT_EQ(box(a).width, 11);
    SSetPort(&b);
    SIntClipRect(rctg{0, 0, 9, 9});
    EXPECT_EQ(SRestoreClip(), 1);
    EXPECT_EQ(box(a).width, 100);  // A has its region again
    EXPECT_EQ(box(b).width, 10);   // B is left as it was
    EXPECT_EQ(curwin, &b);
}

TEST_F(ClipStack, ExcludingAndRoundRectangles) {
    SExcClipRect(rctg{0, 0, 99, 49});
    XRectangle r = box(a);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.width, 50);
    SExcClipRoundRect(rctg{0, 0, 99, 99});  // the screen leaves it alone
    EXPECT_EQ(box(a).width, 50);
    // origin and world mapping apply to the rectangle
    DSetOrigin(mkcoor(60, 0));
    SIntClipRect(rctg{0, 0, 99, 9});
    r = box(a);
    EXPECT_EQ(r.x, 60);
    EXPECT_EQ(r.width, 10);
}
