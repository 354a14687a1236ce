// The event loop with a bare window and a scroll bar, in this process on
// the fixture's server, driven by real input through XTEST.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include <chrono>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "lib/messages.h"
#include "shell/event.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "support/scwin_util.h"
#include "support/xharness.h"
#include "toolkit_util.h"

namespace {

struct barcall {
    int reason, pixel;
};

// The test window: a shell with a bare drawing area and a vertical bar.
struct testwindow {
    Widget shell = nullptr, area = nullptr, bar = nullptr;
    wind w{};
    std::vector<XEvent> delivered;   // key and button events the area got
    std::vector<barcall> calls;      // the bar's callbacks
};
testwindow *tw = nullptr;

void record_event(Widget, XtPointer, XEvent *e, Boolean *) { tw->delivered.push_back(*e); }
void record_bar(Widget, XtPointer, XtPointer data) {
    auto *cb = static_cast<XmScrollBarCallbackStruct *>(data);
    tw->calls.push_back({cb->reason, cb->pixel});
}
int idle_calls = 0;
void count_idle(wind *) { idle_calls++; }

// Sets the flag after the time: the end of a bounded main-style loop.
void set_done(XtPointer flag, XtIntervalId *) { *static_cast<u16 *>(flag) = 1; }

using tk::run_for;

// The abort clock of the tests that set it.
long fake_ms = 5000;

class WinLoop : public ::testing::Test {
 protected:
    std::string d;
    void SetUp() override {
        ASSERT_TRUE(tk::started());
        d = vxt::fixture_display();
        if (!tw) make_window();
        ASSERT_NE(tw, nullptr);
        tw->delivered.clear();
        tw->calls.clear();
        reset_event_state();
        pwin = nullptr;
        curwin = nullptr;
        dialog_win = 0;
        // Nothing left over from an earlier test.
        XSync(display, False);
        XEvent e;
        while (XCheckMaskEvent(display, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, &e)) {
        }
    }
    void TearDown() override {
        reset_event_state();
        pwin = nullptr;
        curwin = nullptr;
        dialog_win = 0;
    }
    void make_window() {
        tw = new testwindow;
        tw->shell = XtVaAppCreateShell("looptest", "Vorlex", topLevelShellWidgetClass, display, XmNtitle,
                                       "Loop test", XmNgeometry, "300x200+100+100", nullptr);
        Widget form = XmCreateForm(tw->shell, (char *)"form", nullptr, 0);
        tw->bar = XtVaCreateManagedWidget("bar", xmScrollBarWidgetClass, form, XmNorientation, XmVERTICAL,
                                          XmNwidth, 20, XmNminimum, 0, XmNmaximum, 100, XmNsliderSize, 10,
                                          XmNvalue, 0, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                                          XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
        tw->area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, form, XmNwidth, 280, XmNheight, 200,
                                           XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNrightAttachment,
                                           XmATTACH_WIDGET, XmNrightWidget, tw->bar, nullptr);
        XtManageChild(form);
        XtAddEventHandler(tw->area, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, False,
                          record_event, nullptr);
        for (const char *cb : {XmNincrementCallback, XmNdecrementCallback, XmNvalueChangedCallback,
                               XmNdragCallback, XmNpageIncrementCallback, XmNpageDecrementCallback})
            XtAddCallback(tw->bar, cb, record_bar, nullptr);
        XtRealizeWidget(tw->shell);
        XFlush(display);
        ASSERT_NE(vxt::wait_window(d, "Loop test", 20), 0u);
        modalloop(nullptr, nullptr, -1);
        tw->w.port.drawable = XtWindow(tw->area);
        tw->w.shellw = tw->shell;
    }
    // A point of the bar in its own pixels.
    bool bar_point(int x, int y) { return vxt::press(d, XtWindow(tw->bar), x, y); }
    int bar_height() {
        Dimension h = 0;
        XtVaGetValues(tw->bar, XmNheight, &h, nullptr);
        return h;
    }
    // Waits until the server delivered the events and the loop saw them.
    void settle() {
        XSync(display, False);
        run_for(150);
    }
    std::vector<KeySym> queued_presses() {
        std::vector<KeySym> out;
        XSync(display, False);
        vxt::pause_ms(100);
        XEvent e;
        while (XCheckMaskEvent(display, KeyPressMask, &e)) {
            out.push_back(XLookupKeysym(&e.xkey, 0));
        }
        return out;
    }
    // The abort key honoured, the abort clock the test's, the queue empty.
    void ready_to_abort() {
        abort_clock = [] { return fake_ms; };
        ASSERT_TRUE(vxt::move(d, XtWindow(tw->area), 60, 60));
        modalloop(nullptr, nullptr, -1);
        curwin = &tw->w;
        allowabort = 1;
        EXPECT_EQ(WNAbort(), 0);
    }
    // WNIsKey once a press arrived, within two seconds.
    static u16 iskey_soon() {
        u16 seen = 0;
        for (int i = 0; i < 100 && !seen; i++) {
            seen = WNIsKey();
            if (!seen) vxt::pause_ms(20);
        }
        return seen;
    }
    // Key presses queued, none taken.
    static int queued_count() {
        int n = 0;
        XEvent e;
        XCheckIfEvent(
            display, &e,
            [](Display *, XEvent *ev, XPointer arg) {
                if (ev->type == KeyPress) ++*reinterpret_cast<int *>(arg);
                return False;
            },
            reinterpret_cast<XPointer>(&n));
        return n;
    }
    int count(int reason, int pixel) {
        int n = 0;
        for (auto &c : tw->calls)
            if (c.reason == reason && c.pixel == pixel) n++;
        return n;
    }
};

TEST_F(WinLoop, FlushReturnsAtOnce) {
    auto t0 = std::chrono::steady_clock::now();
    modalloop(nullptr, nullptr, -1);
    WNUpdateWindows();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

int exposures_seen = 0;
void count_expose(Widget, XtPointer, XEvent *e, Boolean *) {
    if (e->type == Expose) exposures_seen++;
}

// A flush waits for the server only when it was sent something since it
// last answered: the exposure that a request causes is painted before the
// flush returns, even when the server is slow to get to it, and a flush
// with nothing sent since makes no round trip.
TEST_F(WinLoop, AFlushWaitsForTheServerOnlyWhenRequestsWentOut) {
    XtAddEventHandler(tw->area, ExposureMask, False, count_expose, nullptr);
    const Window win = XtWindow(tw->area);
    Pixmap big = XCreatePixmap(display, win, 2048, 2048, DefaultDepth(display, scr));
    GC gc = XCreateGC(display, big, 0, nullptr);
    XSetFunction(display, gc, GXxor);
    WNUpdateWindows();
    exposures_seen = 0;
    // Work that keeps the server busy, then the request that exposes the
    // area: its exposure cannot be on the way before the work is done.
    for (int i = 0; i < 40; i++) XFillRectangle(display, big, gc, 0, 0, 2048, 2048);
    XClearArea(display, win, 0, 0, 0, 0, True);
    const unsigned long cleared = NextRequest(display) - 1;
    WNUpdateWindows();
    EXPECT_GE(LastKnownRequestProcessed(display), cleared);
    EXPECT_GE(exposures_seen, 1);

    // Nothing sent since: no request, so no round trip.
    const unsigned long next = NextRequest(display);
    WNUpdateWindows();
    modalloop(nullptr, nullptr, -1);
    EXPECT_EQ(NextRequest(display), next);

    XFreeGC(display, gc);
    XFreePixmap(display, big);
    XtRemoveEventHandler(tw->area, ExposureMask, False, count_expose, nullptr);
    WNUpdateWindows();
}

// A clock that runs ten times as fast as the wall clock's tenths: each
// reading advances it by a tenth of a second, so a wait of 2 s ends after
// about twenty passes.
time_t fake_now = 0;
int fake_reads = 0;
time_t fast_clock() { return fake_now + (fake_reads++) / 10; }
// A clock that stands still (the wait can only end by a press).
time_t still_clock() { return fake_now; }

TEST_F(WinLoop, TimedWaitEndsAtItsDeadlineOrAtAPress) {
    // Pending events that are no presses make each pass of a wait sleep a
    // second; start from an empty queue.
    XSync(display, True);
    fake_now = 1000000;
    fake_reads = 0;
    loop_clock = fast_clock;
    modalloop(nullptr, nullptr, fake_now + 2);
    EXPECT_GE(fake_reads, 20);
    EXPECT_LT(fake_reads, 40);

    // A key press ends a wait that would not end otherwise; it reaches no
    // window.
    loop_clock = still_clock;
    ASSERT_TRUE(vxt::move(d, XtWindow(tw->area), 50, 50));
    modalloop(nullptr, nullptr, -1);
    tw->delivered.clear();
    ASSERT_TRUE(vxt::key(d, "a"));
    modalloop(nullptr, nullptr, fake_now + 100000);
    for (auto &e : tw->delivered) EXPECT_NE(e.type, KeyPress);
}

// With nothing due an idle loop sleeps until input or its due time: a
// second runs a few passes, not one every 55 ms, and a key sent meanwhile
// wakes it at once (delivered within the run).
TEST_F(WinLoop, AnIdleLoopSleepsUntilInput) {
    ASSERT_TRUE(vxt::move(d, XtWindow(tw->area), 50, 50));
    run_for(200);
    tw->delivered.clear();
    XtAppAddTimeOut(ap_context, 300, [](XtPointer dpy, XtIntervalId *) {
        vxt::key(*static_cast<std::string *>(dpy), "a");
    }, &d);
    const u32 before = idle_count;
    run_for(1200);
    bool pressed = false;
    for (auto &e : tw->delivered) pressed = pressed || e.type == KeyPress;
    EXPECT_TRUE(pressed);
    EXPECT_LE(idle_count - before, 8u);
}

TEST_F(WinLoop, IsKeySeesAQueuedPressAndRemovesNothing) {
    ASSERT_TRUE(vxt::move(d, XtWindow(tw->area), 40, 40));
    modalloop(nullptr, nullptr, -1);
    EXPECT_EQ(WNIsKey(), 0);
    ASSERT_TRUE(vxt::key(d, "b"));
    EXPECT_EQ(iskey_soon(), 1);
    EXPECT_EQ(WNIsKey(), 1);
    EXPECT_EQ(queued_presses(), (std::vector<KeySym>{XK_b}));
}

TEST_F(WinLoop, ControlPeriodAbortsAndDropsTheKeysUpToItsRelease) {
    ASSERT_TRUE(vxt::move(d, XtWindow(tw->area), 60, 60));
    modalloop(nullptr, nullptr, -1);
    curwin = &tw->w;
    allowabort = 1;
    ASSERT_TRUE(vxt::keydown(d, "ctrl+period"));
    ASSERT_TRUE(vxt::type(d, "xy"));
    ASSERT_TRUE(vxt::keyup(d, "period"));
    ASSERT_TRUE(vxt::keyup(d, "ctrl"));
    ASSERT_TRUE(vxt::key(d, "z"));
    u16 aborted = 0;
    for (int i = 0; i < 100 && !aborted; i++) {
        aborted = WNAbort();
        if (!aborted) vxt::pause_ms(20);
    }
    ASSERT_EQ(aborted, 1);
    EXPECT_EQ(doabort, 1);
    XSync(display, False);
    vxt::pause_ms(100);
    modalloop(nullptr, nullptr, -1);
    // The keys are dropped once an abort: the passes of nested loops that
    // follow before the top level clears doabort (a flush inside the
    // aborted command) keep the keys typed after the release.
    ASSERT_TRUE(vxt::key(d, "q"));
    XSync(display, False);
    vxt::pause_ms(100);
    modalloop(nullptr, nullptr, -1);
    EXPECT_EQ(doabort, 1);
    EXPECT_EQ(queued_presses(), (std::vector<KeySym>{XK_z, XK_q}));
}

// The queue is looked through at most once in 20 ms of the abort clock:
// the calls between answer from doabort alone, so that long queues of
// typed keys are not walked on every call, and the key is seen at the
// first call after the interval.
TEST_F(WinLoop, TheAbortKeyIsLookedForAtABoundedRate) {
    ready_to_abort();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vxt::key(d, "ctrl+period"));
    // Waits for the press without a look of WNIsKey's.
    bool queued = false;
    for (int i = 0; i < 100 && !queued; i++) {
        XSync(display, False);
        queued = queued_count() > 0;
        if (!queued) vxt::pause_ms(20);
    }
    ASSERT_TRUE(queued);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(WNAbort(), 0) << "call " << i;
    fake_ms += 19;
    EXPECT_EQ(WNAbort(), 0);
    EXPECT_EQ(loop_test_abort_polls(), 1);
    fake_ms += 1;
    EXPECT_EQ(WNAbort(), 1);
    EXPECT_EQ(loop_test_abort_polls(), 2);
}

// A look of WNIsKey that saw the abort key among the presses: the next
// WNAbort takes it at once, so that a recalculation that a press stopped
// knows whether it was the abort key. A look that saw other keys only
// leaves the interval as it was.
TEST_F(WinLoop, TheAbortKeyThatIsKeySawIsTakenAtOnce) {
    ready_to_abort();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vxt::key(d, "b"));
    ASSERT_EQ(iskey_soon(), 1);
    EXPECT_EQ(WNAbort(), 0);
    EXPECT_EQ(loop_test_abort_polls(), 1);
    ASSERT_TRUE(vxt::key(d, "ctrl+period"));
    bool seen = false;
    for (int i = 0; i < 100 && !seen; i++) {
        XSync(display, False);
        // b, Control and period.
        seen = queued_count() >= 3 && WNIsKey();
        if (!seen) vxt::pause_ms(20);
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(WNAbort(), 1);
    EXPECT_EQ(loop_test_abort_polls(), 2);
    EXPECT_EQ(queued_presses(), (std::vector<KeySym>{XK_b, XK_Control_L}));
}

TEST_F(WinLoop, HeldArrowRepeatsThroughTheLoop) {
    XtVaSetValues(tw->bar, XmNvalue, 0, nullptr);
    int h = bar_height();
    ASSERT_TRUE(bar_point(10, h - 8));  // the down arrow
    run_for(1500);
    ASSERT_TRUE(vxt::release(d));
    settle();
    // A repeat every fourth idle pass of about 55 ms: some, not a flood.
    int repeats = count(XmCR_INCREMENT, 20000);
    EXPECT_GE(repeats, 2);
    EXPECT_LE(repeats, 12);
    EXPECT_EQ(scroll_incr_down, 0);
}

TEST_F(WinLoop, ArrowAtTheEndStillGivesOneIncrement) {
    XtVaSetValues(tw->bar, XmNvalue, 90, nullptr);
    int h = bar_height();
    ASSERT_TRUE(bar_point(10, h - 8));
    ASSERT_TRUE(vxt::release(d));
    settle();
    EXPECT_EQ(count(XmCR_INCREMENT, 20000), 1);
}

TEST_F(WinLoop, SliderReleasedInPlace) {
    XtVaSetValues(tw->bar, XmNvalue, 40, nullptr);
    int h = bar_height();
    // The slider's middle: arrows of the bar's width at both ends.
    int arrow = 20, trough = h - 2 * arrow;
    int y = arrow + trough * 45 / 100;
    ASSERT_TRUE(bar_point(10, y));
    ASSERT_TRUE(vxt::release(d));
    settle();
    EXPECT_EQ(count(XmCR_VALUE_CHANGED, 10000), 1);
}

TEST_F(WinLoop, ModalStateBeepsAtPressesOutsideTheDialog) {
    wind dialog{};
    dialog.port.drawable = XtWindow(tw->bar);  // the "dialog" is the bar's window
    dialog_win = 1;
    std::string before = tk::trace_text();
    ASSERT_TRUE(vxt::click(d, XtWindow(tw->area), 30, 30));
    XSync(display, False);
    u16 done = 0;
    XtAppAddTimeOut(ap_context, 300, set_done, &done);
    modalloop(&dialog, &done, 0);
    std::string after = tk::trace_text().substr(before.size());
    EXPECT_NE(after.find("beep\n"), std::string::npos);
    for (auto &e : tw->delivered) EXPECT_NE(e.type, ButtonPress);
    dialog_win = 0;
}

TEST_F(WinLoop, IdleSlotRunsAndErrorsWaitForTheButton) {
    tw->w.funcs.idle = count_idle;
    pwin = &tw->w;
    idle_calls = 0;
    run_for(300);
    EXPECT_GT(idle_calls, 0);
    pwin = nullptr;
    tw->w.funcs.idle = nullptr;

    // A pending error is shown by the idle work only while no button is
    // held.
    reset_errors();
    serrorc("pending", 5);
    misdown = 1;
    Idle_proc();
    EXPECT_NE(cerror, 0);
    EXPECT_NE(lasterror, errcount);
    misdown = 0;
    Idle_proc();
    EXPECT_EQ(cerror, 0);
    EXPECT_EQ(lasterror, errcount);
    reset_errors();
}

}  // namespace
