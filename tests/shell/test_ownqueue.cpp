// The own event queue and the rectangle operations, without a server: the
// regions are the client's, and the recording driver takes the drawing.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "lib/ustr.h"
#include "shell/paint.h"
#include "shell/window.h"
#include "support/recorder.h"
#include "support/testkind.h"

using vxt::testkind_lines;
using vxt::testwin;

namespace {

class OwnQueue : public ::testing::Test {
 protected:
    testwin a, b;
    void SetUp() override {
        recorder_install();
        reset_window_state();
        vxt::testkind_clear();
        for (testwin *t : {&a, &b}) {
            t->w.funcs = vxt::test_funcs;
            t->w.updrgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
            t->w.paintrgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
            t->w.port.portrect = rctg{0, 0, 99, 199};
            t->w.port.drawable = 1;  // a port, though nothing is drawn on a server
        }
        a.name = "A";
        b.name = "B";
        SSetPort(&a.w);
    }
    void TearDown() override {
        reset_window_state();
        for (testwin *t : {&a, &b}) {
            XDestroyRegion(reinterpret_cast<Region>(t->w.updrgn));
            XDestroyRegion(reinterpret_cast<Region>(t->w.paintrgn));
            if (t->w.port.cliprgn) XDestroyRegion(reinterpret_cast<Region>(t->w.port.cliprgn));
        }
        graphics_reset();
    }
};

TEST_F(OwnQueue, InvalidationsGiveOneUpdateWithTheirBoundingBox) {
    WNInvalidateRectangle(rctg{10, 10, 19, 29});
    WNInvalidateRectangle(rctg{50, 40, 59, 49});
    WNInvalidateRectangle(rctg{30, 5, 34, 8});
    EXPECT_EQ(ownqueue_count(), 1u);
    recorder_clear();
    do_my_events();
    EXPECT_EQ(testkind_lines(" update "), std::vector<std::string>{"A update 5,10 49,59"});
    EXPECT_EQ(a.w.updpending, 0);
    EXPECT_TRUE(XEmptyRegion(reinterpret_cast<Region>(a.w.updrgn)));
    // While the slot ran, the clip was the three rectangles exactly.
    EXPECT_EQ(recorder_count("SSaveClip"), 1);
    EXPECT_EQ(recorder_count("SRestoreClip"), 1);
    // Nothing is pending after the pass.
    EXPECT_FALSE(WNIntInvalidateRectangle(rctg{10, 10, 19, 29}));
}

TEST_F(OwnQueue, ReversedCornersAndThePortOrigin) {
    a.w.port.originh = 100;
    a.w.port.originv = 50;
    WNInvalidateRectangle(rctg{19, 29, 10, 10});  // bottom above top, right left of left
    EXPECT_TRUE(WNIntInvalidateRectangle(rctg{19, 29, 10, 10}));
    EXPECT_TRUE(WNIntInvalidateRectangle(rctg{15, 15, 15, 15}));
    EXPECT_FALSE(WNIntInvalidateRectangle(rctg{0, 0, 5, 5}));
    EXPECT_FALSE(WNIntInvalidateRectangle(rctg{20, 10, 25, 29}));
    do_my_events();
    EXPECT_EQ(testkind_lines(" update "), std::vector<std::string>{"A update 110,60 129,69"});
}

TEST_F(OwnQueue, ActivationsRunInOrderAndAClosedWindowsAreVoided) {
    queue_activation(&a.w, 0, 1);
    queue_activation(&b.w, 1, 1);
    queue_activation(&a.w, 1, 0);
    EXPECT_EQ(ownqueue_count(), 3u);
    flushWindowQ(&a.w);
    do_my_events();
    EXPECT_EQ(vxt::testkind_log(), std::vector<std::string>{"B activate 1 1"});
    EXPECT_EQ(ownqueue_count(), 0u);
    // The ring only grows to the most entries queued at once.
    u32 ring = ownqueue_ring();
    queue_activation(&a.w, 1, 1);
    do_my_events();
    EXPECT_EQ(ownqueue_ring(), ring);
}

TEST_F(OwnQueue, AWindowWithoutAnActivateSlotQueuesNoActivation) {
    b.w.funcs = vxt::test_funcs_without_activate();
    queue_activation(&b.w, 1, 1);
    EXPECT_EQ(ownqueue_count(), 0u);
}

TEST_F(OwnQueue, AnUpdateSlotThatInvalidatesIsRunInTheSamePass) {
    queue_activation(&a.w, 1, 1);
    SSetPort(&b.w);
    WNInvalidateRectangle(rctg{0, 0, 0, 0});
    do_my_events();
    EXPECT_EQ(vxt::testkind_log(), (std::vector<std::string>{"A activate 1 1", "B update 0,0 0,0"}));
}

TEST_F(OwnQueue, AnEmptyRegionGivesAnEmptyBox) {
    WNInvalidateRectangle(rctg{10, 10, 19, 29});
    // Painted by something else (an exposure) before the entry runs.
    doZORPaint(&a.w);
    do_my_events();
    auto u = testkind_lines(" update ");
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0], "A update 10,10 29,19");
    EXPECT_TRUE(vxt::empty_update(u[1])) << u[1];
}

TEST_F(OwnQueue, VisibleRectangle) {
    struct row {
        rctg in;
        u16 result;
        rctg out;
    } rows[] = {
        {{10, 10, 20, 20}, 1, {10, 10, 20, 20}},          // inside: unchanged
        {{50, 180, 60, 219}, 1, {50, 180, 60, 199}},      // half outside
        {{-10, -10, 9, 9}, 1, {0, 0, 9, 9}},
        {{200, 10, 220, 20}, 0, {200, 10, 220, 20}},      // outside: unchanged
        {{-32768, -32768, 32767, 32767}, 1, {0, 0, 99, 199}},
    };
    for (const row &r : rows) {
        rctg x = r.in;
        EXPECT_EQ(WNIntVisRectangle(&x), r.result) << r.in.top << "," << r.in.left;
        EXPECT_EQ(x.top, r.out.top);
        EXPECT_EQ(x.left, r.out.left);
        EXPECT_EQ(x.bottom, r.out.bottom);
        EXPECT_EQ(x.right, r.out.right);
    }
}

TEST_F(OwnQueue, AFailedAllocationLeavesTheRectangleForTheNextInvalidation) {
    // Every entry of the ring in use, so the next one must be allocated.
    u32 ring = ownqueue_ring();
    for (u32 i = 0; i < ring; i++) queue_activation(&b.w, 1, 1);
    vxfailalloc(0);
    WNInvalidateRectangle(rctg{10, 10, 19, 19});
    vxfailalloc(-1);
    EXPECT_EQ(ownqueue_count(), ring);
    flushWindowQ(&b.w);
    EXPECT_EQ(a.w.updpending, 0);
    EXPECT_TRUE(WNIntInvalidateRectangle(rctg{10, 10, 19, 19}));
    WNInvalidateRectangle(rctg{30, 30, 39, 39});
    do_my_events();
    EXPECT_EQ(testkind_lines(" update "), std::vector<std::string>{"A update 10,10 39,39"});
}

TEST_F(OwnQueue, TenThousandRectanglesQueueOneEntry) {
    for (int i = 0; i < 10000; i++) {
        s16 t = s16(i % 90), l = s16((i * 7) % 190);
        WNInvalidateRectangle(rctg{t, l, s16(t + 3), s16(l + 3)});
    }
    EXPECT_EQ(ownqueue_count(), 1u);
    do_my_events();
    EXPECT_EQ(testkind_lines(" update ").size(), 1u);
}

}  // namespace
