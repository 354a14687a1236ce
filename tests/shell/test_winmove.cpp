// Moving, sizing, maximising and iconifying a document window under mwm,
// with xwininfo and xdotool as the peers.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "shell/event.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

using vxt::testkind_lines;

namespace {

// A value of -1 means not read. info() also gives -1 for a label that is missing from xwininfo's
// output.
struct geom {
    int x = -1, y = -1, width = -1, height = -1;
};

// Opens one test window, "M", on a desk of known bounds for each test. The tests change it through
// the WN calls or xdotool, let the event loop settle, then compare the recorded slot lines with
// what X reports.
class MwmMove : public ::testing::Test {
 protected:
    std::string d;
    vxt::testwin t;
    Window sw = 0;
    rctg saved_desk{};
    void SetUp() override {
        ASSERT_TRUE(tk::drawing_ready());
        d = vxt::fixture_display();
        ASSERT_EQ(mwm_running, 1);
        reset_event_state();
        // deskrctg is global, so TearDown has to put it back for the tests that follow.
        saved_desk = deskrctg;
        // The order is top, left, bottom, right. With top 40 and left 10, desk and root
        // coordinates differ, so a position left unconverted misses its expected value.
        deskrctg = rctg{40, 10, 1000, 1260};
        t.name = "M";
        ASSERT_TRUE(tk::open_test_window(t, "Move", rctg{200, 200, 400, 500}));
        sw = XtWindow(static_cast<Widget>(t.w.shellw));
        settle(800);
    }
    void TearDown() override {
        WNCloseWindow(&t.w);
        deskrctg = saved_desk;
        reset_event_state();
    }
    // XSync only makes the server process our requests. mwm answers later from its own process, so
    // the event loop must also run for a while before anything is checked.
    void settle(int ms = 600) {
        XSync(display, False);
        tk::run_for(ms);
    }
    // The window manager's frame: the shell's ancestor below the root.
    Window frame_of(Window w) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        // Climbs one parent per query until the next one up is the root. A window whose parent is
        // already the root is returned itself, and a failed query returns the last window reached.
        for (;;) {
            if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return w;
            // Xlib allocates a new child list on each query, so it is freed on every step.
            if (kids) XFree(kids);
            if (!parent || parent == root) return w;
            w = parent;
        }
    }
    // xwininfo's view of the shell or of its frame (outer corners).
    geom info(bool frame) {
        // xwininfo has its own connection to the server, so our buffered requests must be carried
        // out before it looks.
        XSync(display, False);
        Window id = frame ? frame_of(sw) : sw;
        std::vector<std::string> argv = {"xwininfo", "-id", std::to_string(id)};
        vxt::runresult r = vxt::run(argv, {{"DISPLAY", d}}, 20);
        geom g;
        // Reads the number after the first occurrence of the label. atoi skips the blanks between
        // them and stops at the first character that is no digit.
        auto field = [&](const char *name) {
            size_t at = r.out.find(name);
            return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + std::string(name).size());
        };
        g.x = field("Absolute upper-left X:");
        g.y = field("Absolute upper-left Y:");
        g.width = field("Width:");
        g.height = field("Height:");
        return g;
    }
    std::vector<std::string> lines(const char *word) { return testkind_lines(word); }
    static std::string pt(int h, int v) { return std::to_string(h) + "," + std::to_string(v); }
};

TEST_F(MwmMove, FirstReportCallsNothingAndAUserMoveCallsTheSlotOnce) {
    EXPECT_TRUE(lines(" move ").empty());
    EXPECT_GT(Title_Frame_Border, 0);
    // The check above covers the reports from opening the window. From here only the user's move
    // may add a line.
    vxt::testkind_clear();
    vxt::runresult r = vxt::run({"xdotool", "windowmove", std::to_string(sw), "300", "250"}, {{"DISPLAY", d}}, 20);
    ASSERT_EQ(r.status, 0) << r.err;
    settle(1000);
    geom f = info(true);
    std::vector<std::string> moves = lines(" move ");
    ASSERT_EQ(moves.size(), 1u);
    // The slot gets the frame's corner relative to the desk. A frame at 300,250 is reported as "M
    // move 290,210".
    EXPECT_EQ(moves[0], "M move " + pt(f.x - deskrctg.left, f.y - deskrctg.top));
}

TEST_F(MwmMove, ProgramMovesCallNoSlotAndPlaceTheFrame) {
    vxt::testkind_clear();
    // The position counts from the desk's corner and places the frame, not the shell: 10 + 150 and
    // 40 + 120 put it at 160,160.
    WNMoveWindow(&t.w, mkcoor(150, 120));
    settle(1000);
    EXPECT_TRUE(lines(" move ").empty());
    geom f = info(true);
    EXPECT_EQ(f.x, deskrctg.left + 150);
    EXPECT_EQ(f.y, deskrctg.top + 120);
    EXPECT_EQ(t.w.echo & 1, 0);
    // Positions beyond 16 bits are cut before they reach X.
    WNMoveWindow(&t.w, mkcoor(-32768, -32768));
    settle(500);
    // The extreme position is not measured. What counts is that an ordinary move still lands
    // afterwards, at x = 10 + 100 = 110.
    WNMoveWindow(&t.w, mkcoor(100, 100));
    settle(800);
    f = info(true);
    EXPECT_EQ(f.x, deskrctg.left + 100);
}

TEST_F(MwmMove, UserResizeAndProgramSizes) {
    vxt::testkind_clear();
    vxt::runresult r = vxt::run({"xdotool", "windowsize", std::to_string(sw), "420", "310"}, {{"DISPLAY", d}}, 20);
    ASSERT_EQ(r.status, 0) << r.err;
    settle(1000);
    std::vector<std::string> sizes = lines(" size ");
    ASSERT_FALSE(sizes.empty());
    // "M size " is 7 characters long, and the rest is the packed size as one decimal number.
    // xdotool sets the inside, while the slot reports the size with the frame around it.
    u32 c = u32(std::stoul(sizes.back().substr(7)));
    EXPECT_EQ(coor_h(c), 420 + 2 * Frame_Border);
    EXPECT_EQ(coor_v(c), 310 + Frame_Border + Title_Frame_Border);

    // The size it has: not one request to the server.
    XSync(display, False);
    // XNextRequest is the serial number of the next request, so an unchanged value proves that
    // nothing was queued. XSync is itself a request and has to come before this reading.
    unsigned long before = XNextRequest(display);
    WNSizeWindow(&t.w, c);
    EXPECT_EQ(XNextRequest(display), before);

    // 30 x 30 (and 0 or less) is raised to 60 x 60 inside the frame.
    vxt::testkind_clear();
    WNSizeWindow(&t.w, mkcoor(s16(30 + 2 * Frame_Border), s16(30 + Frame_Border + Title_Frame_Border)));
    settle(1000);
    geom g = info(false);
    // mwm keeps the title bar's buttons: the width may stay a little wider.
    EXPECT_GE(g.width, 60);
    EXPECT_LT(g.width, 90);
    EXPECT_EQ(g.height, 60);
    EXPECT_TRUE(lines(" size ").empty());
    // Leaves the minimum first, so that the next call has to shrink the window again to pass.
    WNSizeWindow(&t.w, mkcoor(200, 200));
    settle(600);
    WNSizeWindow(&t.w, mkcoor(0, -5));
    settle(1000);
    g = info(false);
    EXPECT_LT(g.width, 90);
    EXPECT_EQ(g.height, 60);
}

TEST_F(MwmMove, MaximiseFillsTheDeskAndRestoreBringsTheGeometryBack) {
    WNMoveWindow(&t.w, mkcoor(100, 80));
    // WNSizeWindow takes outer sizes, so adding the borders gives 320 x 240 inside.
    WNSizeWindow(&t.w, mkcoor(s16(320 + 2 * Frame_Border), s16(240 + Frame_Border + Title_Frame_Border)));
    settle(1000);
    geom before = info(true), inner = info(false);
    // The second argument chooses the action: 1 maximises, 0 restores and 2 iconifies.
    WNZoomWindow(&t.w, 1);
    settle(1000);
    geom f = info(true);
    EXPECT_EQ(f.x, deskrctg.left);
    EXPECT_EQ(f.y, deskrctg.top);
    geom i = info(false);
    // The desk's right and bottom edges are inclusive, hence the + 1: 1260 - 10 + 1 = 1251 wide
    // and 1000 - 40 + 1 = 961 high. The shell gets this size, not its frame.
    EXPECT_EQ(i.width, deskrctg.right - deskrctg.left + 1);
    EXPECT_EQ(i.height, deskrctg.bottom - deskrctg.top + 1);
    WNZoomWindow(&t.w, 0);
    settle(1000);
    geom back = info(true), iback = info(false);
    EXPECT_EQ(back.x, before.x);
    EXPECT_EQ(back.y, before.y);
    EXPECT_EQ(iback.width, inner.width);
    EXPECT_EQ(iback.height, inner.height);
    // A zero here marks that no geometry is saved, which the second restore below relies on.
    EXPECT_EQ(t.w.zoomrect[3], 0);
    // No saved geometry: restoring changes nothing.
    WNZoomWindow(&t.w, 0);
    settle(500);
    geom again = info(true);
    EXPECT_EQ(again.x, before.x);
    EXPECT_EQ(info(false).width, inner.width);
}

TEST_F(MwmMove, IconifyStateAndThePlaceInTwips) {
    rctg r{};
    // Bit 0x8000 must come back cleared and the other bits untouched.
    u16 state = 0x8000 | 0x1234;
    WNGetWindowLocSize(&t.w, &r, &state);
    EXPECT_EQ(state, 0x1234);
    geom f = info(true), i = info(false);
    // top and left give the outer corner, found by taking the borders off the shell's position.
    // bottom and right hold the inner height and width, not edges.
    EXPECT_EQ(r.top, s2t(s16(i.y - Title_Frame_Border), s16(screen_dpiy)));
    EXPECT_EQ(r.left, s2t(s16(i.x - Frame_Border), s16(screen_dpix)));
    EXPECT_EQ(i.x - Frame_Border, f.x);
    EXPECT_EQ(r.bottom, s2t(s16(i.height), s16(screen_dpiy)));
    EXPECT_EQ(r.right, s2t(s16(i.width), s16(screen_dpix)));

    WNZoomWindow(&t.w, 2);
    settle(1000);
    vxt::runresult p = vxt::run({"xprop", "-id", std::to_string(sw), "WM_STATE"}, {{"DISPLAY", d}}, 20);
    EXPECT_NE(p.out.find("Iconic"), std::string::npos) << p.out;
    // Set afresh without 0x4000, so that the bit can only come from the call, which adds it for an
    // iconified window.
    state = 0x1234;
    WNGetWindowLocSize(&t.w, &r, &state);
    EXPECT_EQ(state, 0x4000 | 0x1234);
    // Restoring without a saved geometry de-iconifies.
    WNZoomWindow(&t.w, 0);
    settle(1000);
    state = 0;
    WNGetWindowLocSize(&t.w, &r, &state);
    EXPECT_EQ(state, 0);
}

}  // namespace

namespace {

// Without a window manager: no frame, a user move is never reported, and
// iconifying does nothing.
class WinMove : public ::testing::Test {
 protected:
    std::string d;
    vxt::testwin t;
    Window sw = 0;
    void SetUp() override {
        ASSERT_TRUE(tk::drawing_ready());
        d = vxt::fixture_display();
        // The opposite of what MwmMove needs. Under mwm these tests fail in SetUp instead of being
        // skipped.
        ASSERT_EQ(mwm_running, 0);
        reset_event_state();
        t.name = "N";
        ASSERT_TRUE(tk::open_test_window(t, "NoWm 1", rctg{200, 200, 400, 500}));
        sw = XtWindow(static_cast<Widget>(t.w.shellw));
        settle();
    }
    void TearDown() override {
        WNCloseWindow(&t.w);
        reset_event_state();
    }
    void settle() {
        XSync(display, False);
        tk::run_for(400);
    }
    // Asks the server directly, since there is no frame to look for. Only width and height are
    // passed on.
    void size_of(int *w, int *h) {
        Window root;
        int x, y;
        unsigned ww = 0, hh = 0, b, dd;
        XGetGeometry(display, sw, &root, &x, &y, &ww, &hh, &b, &dd);
        *w = int(ww), *h = int(hh);
    }
};

TEST_F(WinMove, SizesAreRaisedToSixtyAndMovesAreNotReported) {
    EXPECT_EQ(Frame_Border, 0);
    // With no borders the requested size is the inner size, so 30 x 30 goes straight to the
    // minimum of 60 x 60.
    WNSizeWindow(&t.w, mkcoor(30, 30));
    settle();
    int w = 0, h = 0;
    size_of(&w, &h);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 60);
    WNSizeWindow(&t.w, mkcoor(200, 150));
    settle();
    WNSizeWindow(&t.w, mkcoor(0, -4));
    settle();
    size_of(&w, &h);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 60);

    vxt::testkind_clear();
    vxt::runresult r = vxt::run({"xdotool", "windowmove", std::to_string(sw), "300", "250"}, {{"DISPLAY", d}}, 20);
    ASSERT_EQ(r.status, 0) << r.err;
    settle();
    EXPECT_TRUE(testkind_lines(" move ").empty());

    WNZoomWindow(&t.w, 2);
    settle();
    XWindowAttributes a{};
    XGetWindowAttributes(display, sw, &a);
    // IsViewable means that the window and all its ancestors are still mapped.
    EXPECT_EQ(a.map_state, IsViewable);
    u16 state = 0x0007;
    rctg out{};
    WNGetWindowLocSize(&t.w, &out, &state);
    // The low bits pass through and 0x4000 is not added, as the window never became an icon.
    EXPECT_EQ(state, 0x0007);
}

}  // namespace
