// Windows of the recording kind, made and closed in this process on the
// fixture's server: creation (xprop and xwininfo as peers), activation,
// closing, painting, and keys and mouse through XTEST.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/menubar.h"
#include "shell/paint.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "support/scwin_util.h"
#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

using vxt::testkind_lines;
using vxt::testwin;
using lines = std::vector<std::string>;

namespace {

// The answer comes from the toolkit helper. SetUp asserts it, so a failed start-up skips the test
// body before it touches the display.
bool started() { return tk::program_started(); }

// Sets the flag after the time.
void set_done(XtPointer flag, XtIntervalId *) { *static_cast<u16 *>(flag) = 1; }

// Runs the loop for about ms milliseconds.
void pump(int ms) {
    // Flushes the requests made so far and waits for the server to work through them, so the
    // events they caused are already queued when the loop starts.
    XSync(display, False);
    u16 done = 0;
    // A zeroed wind that belongs to no window on the list. The loop runs against it and the done
    // flag, which the timer sets to 1 through the pointer it was given.
    wind modal{};
    XtAppAddTimeOut(ap_context, unsigned(ms), set_done, &done);
    modalloop(&modal, &done, 0);
}

// The value of a property as xprop prints it.
std::string xprop(unsigned long win, const std::string &prop) {
    // xprop is a separate client, so it reads what really reached the server and not what the
    // toolkit holds in this process.
    return vxt::run({"xprop", "-id", std::to_string(win), prop}, {{"DISPLAY", vxt::fixture_display()}}, 20).out;
}

// The outer window of the shell widget, which carries the name, the hints and the close message.
// It is not the same as w.port.drawable, the inner window that is painted and that takes keys and
// clicks.
Window shell_window(const wind &w) { return XtWindow(static_cast<Widget>(w.shellw)); }

// The result is built in a buffer the caller supplies; the callers here pass LSTR_BUF bytes.
lstr L(const char *s, uchar *buf) { return c2pcopy(s, buf); }

// Shared ground for the window tests. Windows are made through the helpers, their slots write
// lines into a log read with testkind_lines, and beeps and commands go to the program's trace. The
// window list, the modal count and the button state are global to the process, so SetUp and
// TearDown put them back around each test.
class WinWindow : public ::testing::Test {
 protected:
    std::string d;
    // Owns the records. Each is allocated on its own because the window list points into them:
    // growing the vector must not move a wind that is still linked.
    std::vector<std::unique_ptr<testwin>> made;
    // Offset into the trace text where the current test's part begins. The trace only grows, so a
    // test moves this mark forward where it would clear the other log.
    size_t trace_mark = 0;

    void SetUp() override {
        ASSERT_TRUE(started());
        d = vxt::fixture_display();
        reset_window_state();
        reset_dispatch_state();
        vxt::testkind_clear();
        misdown = 0;
        trace_mark = tk::trace_text().size();
    }
    // Closes from the front until the list is empty, then runs what the closes left queued. All of
    // this happens while the records in made still exist, since they are destroyed with the
    // fixture object afterwards.
    void TearDown() override {
        while (pwin) WNCloseWindow(pwin);
        dialog_win = 0;
        do_my_events();
        reset_window_state();
        misdown = 0;
        vxt::testkind_clear();
    }
    // Makes a named record without a window, for tests that call a creating function themselves.
    // The pointer stays owned by made.
    testwin *rec(const std::string &name) {
        made.push_back(std::make_unique<testwin>());
        made.back()->name = name;
        return made.back().get();
    }
    // The rectangle runs top, left, bottom, right with the last two inclusive, so the default is
    // 200 rows by 300 columns with its corner at x 100, y 100. The check is an EXPECT because a
    // fatal assertion cannot return from a function that yields a value.
    testwin *doc(const std::string &name, rctg r = {100, 100, 299, 399}, s16 kind = 0, u16 flags = 0) {
        testwin *t = rec(name);
        uchar buf[LSTR_BUF];
        EXPECT_EQ(WNCreateDocWindow(&t->w, &r, L(name.c_str(), buf), &vxt::test_funcs, kind, flags), 1);
        return t;
    }
    // A null title is handed on as null, so the buffer is filled only when there is text to
    // convert.
    testwin *modal(const std::string &name, const char *title = "Modal") {
        testwin *t = rec(name);
        rctg r{300, 300, 399, 499};
        uchar buf[LSTR_BUF];
        EXPECT_EQ(WNCreateDialogWindow(&t->w, &r, title ? L(title, buf) : nullptr, &vxt::test_funcs), 1);
        return t;
    }
    // The trace lines written since the test began.
    lines trace() {
        std::string t = tk::trace_text().substr(trace_mark);
        lines out;
        size_t p = 0;
        while (p < t.size()) {
            size_t e = t.find('\n', p);
            // A last line without a newline runs to the end of the text. With "beep" and a
            // newline, e is 4 and p becomes 5, the size, so the final newline adds no empty entry.
            if (e == std::string::npos) e = t.size();
            out.push_back(t.substr(p, e - p));
            p = e + 1;
        }
        return out;
    }
    // Runs the queued slots first, then gives the server 150 ms to deliver exposures and pointer
    // events. Tests call it before clearing the log, so the first paint does not mix with what
    // they measure.
    void settle() {
        do_my_events();
        pump(150);
    }
};

// ---- Creation ---------------------------------------------------------------------

TEST_F(WinWindow, ASmallDocumentWindowIsSixtyBySixtyWithItsHints) {
    // Asks for 20 by 20, rows 120 to 139 and columns 140 to 159. The size is raised to 60 each way
    // while the corner stays, and the hint prints x before y: 140, 120.
    testwin *t = doc("Small", rctg{120, 140, 139, 159});
    std::string info = vxt::run({"xwininfo", "-id", std::to_string(shell_window(t->w))}, {{"DISPLAY", d}}).out;
    EXPECT_NE(info.find("Width: 60"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 60"), std::string::npos) << info;
    std::string hints = xprop(shell_window(t->w), "WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("minimum size: 60 by 60"), std::string::npos) << hints;
    EXPECT_NE(hints.find("location: 140, 120"), std::string::npos) << hints;
    EXPECT_EQ(t->w.winclass, WCLASS_DOC);
    EXPECT_EQ(pwin, &t->w);
}

// Each row pairs a window kind with the scroll bars and the icon it must get. The bars are checked
// twice, by widget name and by the wind's own fields, so the two cannot drift apart.
TEST_F(WinWindow, WidgetsAndIconsByKind) {
    struct row {
        s16 kind;
        bool vbar, hbar;
        unsigned long icon;
    } rows[] = {{0, true, true, SS_icon}, {3, false, false, CB_icon}, {4, true, false, HP_icon},
                {7, true, true, SC_icon}, {5, true, true, 0}};
    for (const row &r : rows) {
        testwin *t = doc("Kind" + std::to_string(r.kind), rctg{100, 100, 199, 299}, r.kind);
        Widget sh = static_cast<Widget>(t->w.shellw);
        EXPECT_NE(XtNameToWidget(sh, "main1"), nullptr);
        EXPECT_NE(XtNameToWidget(sh, "main1.workwidget"), nullptr);
        EXPECT_EQ(XtNameToWidget(sh, "main1.vscrollbar") != nullptr, r.vbar) << r.kind;
        EXPECT_EQ(XtNameToWidget(sh, "main1.hscrollbar") != nullptr, r.hbar) << r.kind;
        EXPECT_EQ(t->w.vsb != nullptr, r.vbar);
        EXPECT_EQ(t->w.hsb != nullptr, r.hbar);
        XWMHints *h = XGetWMHints(display, shell_window(t->w));
        ASSERT_NE(h, nullptr);
        // The pixmap field means something only when its flag is set, so a hint without the flag
        // counts as 0. That is what the row for kind 5 expects.
        EXPECT_EQ((h->flags & IconPixmapHint) ? h->icon_pixmap : 0, r.icon) << r.kind;
        EXPECT_TRUE(h->flags & InputHint);
        EXPECT_TRUE(h->input);
        XFree(h);
        WNCloseWindow(&t->w);
    }
}

// A clock that advances 100 ms at each reading.
u64 fake_ms = 0;
int fake_reads = 0;
// Time passes only when it is read, so a wait on this clock ends after a fixed number of reads
// however fast the machine is, and the read count shows whether any waiting was done.
u64 counting_clock() {
    fake_reads++;
    return fake_ms += 100;
}

TEST_F(WinWindow, IconifiedOrOffScreenWindowsAreMadeWithoutWaiting) {
    // With this clock in place, a read count still at 0 after a creation proves that it did not
    // wait for an exposure.
    window_clock_ms = counting_clock;
    fake_reads = 0;
    testwin *a = doc("Iconic", rctg{100, 100, 199, 299}, 0, WN_ICONIC);
    EXPECT_EQ(fake_reads, 0);
    testwin *b = doc("Away", rctg{3000, 3000, 3099, 3199});
    EXPECT_EQ(fake_reads, 0);
    EXPECT_EQ(pwin, &b->w);
    EXPECT_EQ(a->w.next, nullptr);
    // A window that is never exposed: the wait gives up after 2 s.
    Window never = XCreateSimpleWindow(display, Window(rootwin), 0, 0, 10, 10, 0, 0, 0);
    EXPECT_EQ(WNWaitForExpose(never), 0);
    // Two seconds at 100 ms a reading make 20 reads. The upper bound of 22 leaves room for the
    // readings at the start and end of the wait.
    EXPECT_GE(fake_reads, 20);
    EXPECT_LE(fake_reads, 22);
    XDestroyWindow(display, never);
}

// An empty title and a null one look the same to the window manager, "Dialog", but the wind keeps
// them apart: a string of length 0 against a null pointer. The modeless window must leave the
// modal count at the 1 the first dialog gave it.
TEST_F(WinWindow, DialogsWithoutATitleShowTheirMessages) {
    uchar empty[1] = {0};
    testwin *m = rec("M");
    rctg r{300, 300, 399, 499};
    ASSERT_EQ(WNCreateDialogWindow(&m->w, &r, empty, &vxt::test_funcs), 1);
    EXPECT_EQ(dialog_win, 1);
    ASSERT_NE(m->w.title, nullptr);
    EXPECT_EQ(m->w.title[0], 0);
    EXPECT_NE(xprop(shell_window(m->w), "WM_NAME").find("\"Dialog\""), std::string::npos);
    testwin *n = rec("N");
    ASSERT_EQ(WNCreateModelessWindow(&n->w, &r, nullptr, &vxt::test_funcs), 1);
    EXPECT_EQ(n->w.title, nullptr);
    EXPECT_EQ(n->w.winclass, WCLASS_MODELESS);
    EXPECT_EQ(n->w.winkind, WKIND_MODELESS);
    EXPECT_EQ(dialog_win, 1);
    EXPECT_NE(xprop(shell_window(n->w), "WM_NAME").find("\"Dialog\""), std::string::npos);
    Widget board = XtNameToWidget(static_cast<Widget>(n->w.shellw), "dialog");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(XtWindow(board), Window(n->w.port.drawable));
}

TEST_F(WinWindow, FrameSizesAreZeroWithoutAWindowManager) {
    doc("Framed");
    // With Border_Set at 1 the zeros below are a measured result and not sizes still to be taken.
    EXPECT_EQ(Border_Set, 1);
    EXPECT_EQ(Frame_Border, 0);
    EXPECT_EQ(Title_Frame_Border, 0);
}

// The first rectangle has 32767 + 32768 + 1 = 65536 rows, more than 16 bits can hold; the second
// has 100 - 300 + 1 = -199. Both must still give a window the server accepts, at least 60 each
// way.
TEST_F(WinWindow, HugeOrReversedRectanglesStayInRange) {
    testwin *a = doc("Huge", rctg{-32768, -32768, 32767, 32767});
    testwin *b = doc("Reversed", rctg{300, 300, 100, 100});
    // An X error raised by a bad size would arrive during this round trip, before the attributes
    // are read.
    XSync(display, False);
    for (testwin *t : {a, b}) {
        XWindowAttributes wa;
        ASSERT_TRUE(XGetWindowAttributes(display, shell_window(t->w), &wa));
        EXPECT_GE(wa.width, 60);
        EXPECT_GE(wa.height, 60);
    }
    settle();
}

// ---- Activation ---------------------------------------------------------------------

TEST_F(WinWindow, ActivationTable) {
    // In the log lines the first number is the slot's active argument and the second its drop
    // argument. Creating and closing only queue the calls, so do_my_events has to run before the
    // log is read.
    testwin *a = doc("A");
    do_my_events();
    EXPECT_EQ(testkind_lines(" activate "), lines{"A activate 1 1"});
    vxt::testkind_clear();

    testwin *b = doc("B");  // over a document window
    do_my_events();
    EXPECT_EQ(testkind_lines(" activate "), (lines{"A activate 0 1", "B activate 1 1"}));
    EXPECT_EQ(maccfocus, &b->w);
    vxt::testkind_clear();

    testwin *m = modal("M");  // the window below is not told
    do_my_events();
    // The new dialog gets both calls itself, off and then on, and B hears nothing, although B was
    // the front window.
    EXPECT_EQ(testkind_lines(" activate "), (lines{"M activate 0 0", "M activate 1 0"}));
    vxt::testkind_clear();

    testwin *c = doc("C");  // over a modal dialog
    do_my_events();
    EXPECT_EQ(testkind_lines(" activate "), (lines{"M activate 0 0", "C activate 1 1"}));
    vxt::testkind_clear();

    // The closed window gets no deactivation of its own; only the dialog that comes to the front
    // again is told.
    WNCloseWindow(&c->w);  // closed while a modal dialog is counted
    do_my_events();
    EXPECT_EQ(testkind_lines(" activate "), lines{"M activate 1 0"});
    vxt::testkind_clear();

    WNCloseWindow(&m->w);  // the modal dialog itself, counted at its close
    EXPECT_EQ(dialog_win, 0);
    do_my_events();
    // The window uncovered by a modal dialog gets 0 as its second number, while A below, uncovered
    // by a document window, gets 1.
    EXPECT_EQ(testkind_lines(" activate "), lines{"B activate 1 0"});
    vxt::testkind_clear();

    WNCloseWindow(&b->w);  // no modal dialog counted
    do_my_events();
    EXPECT_EQ(testkind_lines(" activate "), lines{"A activate 1 1"});
    vxt::testkind_clear();

    // Columns 500 to 799 lie clear of A's 100 to 399, so the pointer can later enter E without
    // crossing a window on top of it.
    testwin *e = doc("E", rctg{100, 500, 299, 799});
    do_my_events();
    vxt::testkind_clear();
    // No do_my_events follows: this call runs the slots before it returns, unlike creating and
    // closing.
    WNSetActiveWindow(&a->w);
    EXPECT_EQ(testkind_lines(" activate "), (lines{"E activate 0 1", "A activate 1 1"}));
    EXPECT_EQ(pwin, &a->w);
    vxt::testkind_clear();
    // The front window again: no slot.
    WNSetActiveWindow(&a->w);
    EXPECT_TRUE(testkind_lines(" activate ").empty());
    set_active = 0;

    // Enter (no window manager): the pointer into E.
    ASSERT_TRUE(vxt::move(d, e->w.port.drawable, 20, 20));
    pump(200);
    EXPECT_EQ(testkind_lines(" activate "), (lines{"A activate 0 1", "E activate 1 1"}));
    EXPECT_EQ(pwin, &e->w);
}

TEST_F(WinWindow, SetActiveWindowUnderAModalDialogChangesNothing) {
    testwin *a = doc("A");
    doc("B");
    modal("M");
    do_my_events();
    vxt::testkind_clear();
    XSync(display, False);
    // The server lists the root's children from bottom to top, so equal vectors mean that no
    // window was raised or lowered. The list is Xlib's and is freed once copied.
    auto stacking = [&] {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(display, Window(rootwin), &root, &parent, &kids, &n);
        std::vector<Window> out(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    };
    auto before = stacking();
    WNSetActiveWindow(&a->w);
    XSync(display, False);
    EXPECT_EQ(stacking(), before);
    EXPECT_TRUE(vxt::testkind_log().empty());
    EXPECT_EQ(set_active, 0);
}

TEST_F(WinWindow, IgnoreFocusLeavesThePointer) {
    testwin *a = doc("A", rctg{100, 100, 199, 299});
    doc("B", rctg{400, 400, 499, 599});
    ASSERT_TRUE(vxt::move(d, shell_window(a->w), 30, 30));
    XSync(display, False);
    std::string before = vxt::run({"xdotool", "getmouselocation"}, {{"DISPLAY", d}}).out;
    WNSetActiveWindow(&a->w);
    XSync(display, False);
    // Only the first 12 characters are compared. For a position such as "x:130 y:130 " that is
    // both coordinates, without the screen and window that xdotool prints after them.
    EXPECT_EQ(vxt::run({"xdotool", "getmouselocation"}, {{"DISPLAY", d}}).out.substr(0, 12), before.substr(0, 12));
}

TEST_F(WinWindow, ExplicitFocusGivesTheKeyboardFocus) {
    testwin *a = doc("A");
    doc("B");
    XSync(display, False);
    u16 saved = focustype;
    focustype = 1;
    WNSetActiveWindow(&a->w);
    XSync(display, False);
    Window f;
    int revert;
    XGetInputFocus(display, &f, &revert);
    EXPECT_EQ(f, Window(a->w.port.drawable));
    focustype = saved;
    // Gives the keyboard back to whichever window the pointer is in. The key tests rely on that,
    // and the focus belongs to the server, so it would outlast this test.
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

void dialog_from_slot(wind *w, s16 active, s16 drop);
testwin *slot_dialog = nullptr;
// Starts at 9, which is neither success nor refusal, so a 0 afterwards shows that the slot really
// ran and the creation was refused.
u16 slot_result = 9;
// An activate slot that tries to open a modal dialog before passing the call on. A slot has no
// argument for a test's own data, so the record and the result travel through the two globals
// above.
void dialog_from_slot(wind *w, s16 active, s16 drop) {
    rctg r{10, 10, 50, 50};
    slot_result = WNCreateDialogWindow(&slot_dialog->w, &r, nullptr, &vxt::test_funcs);
    WNActivateWindow(w, active, drop);
}

TEST_F(WinWindow, AModalDialogCannotBeMadeInsideAnActivateSlot) {
    testwin *a = rec("A");
    slot_dialog = rec("D");
    // A copy of the function table with one slot changed, so the shared table stays as the other
    // tests expect it.
    docfuncs f = vxt::test_funcs;
    f.activate = dialog_from_slot;
    rctg r{100, 100, 199, 199};
    ASSERT_EQ(WNCreateDocWindow(&a->w, &r, nullptr, &f, 0, 0), 1);
    do_my_events();
    EXPECT_EQ(slot_result, 0);
    EXPECT_EQ(dialog_win, 0);
    // A refused creation leaves nothing behind: no shell, no modal count and no entry in the
    // window list.
    EXPECT_EQ(slot_dialog->w.shellw, nullptr);
    EXPECT_EQ(pwin, &a->w);
    EXPECT_EQ(a->w.next, nullptr);
}

TEST_F(WinWindow, QuitMakesTheMainLoopAskApquit) {
    maccdone = 0;
    askquit = 1;  // close without asking
    WNQuit();
    EXPECT_EQ(maccdone, 1);
    EXPECT_EQ(doabort, 1);
    doc("Q", rctg{100, 100, 299, 399}, WKIND_HELP);
    // The loop is entered with maccdone already 1, so it goes straight to the quitting step.
    modalloop(nullptr, &maccdone, 0);  // apquit closes the window and the loop returns
    EXPECT_EQ(pwin, nullptr);
    maccdone = 0;
    askquit = 0;
}

// ---- Closing ------------------------------------------------------------------------

TEST_F(WinWindow, ClosingClearsTheFocusTheMenuWindowAndTheButton) {
    testwin *a = doc("A");
    testwin *b = doc("B");
    do_my_events();
    // Leaves C's activation in the queue on purpose. The close must remove it, or the next
    // do_my_events would call a slot of a window that is gone.
    testwin *c = doc("C");  // its activation stays queued
    WNCloseWindow(&c->w);
    do_my_events();
    EXPECT_TRUE(testkind_lines("C activate").empty());
    EXPECT_EQ(pwin, &b->w);
    SSetPort(&b->w);
    // The menu window and the button flag are set by hand to point at B, so that the close has
    // something to clear.
    save_window = b->w.port.drawable;
    misdown = 1;
    EXPECT_EQ(maccfocus, &b->w);
    WNCloseWindow(&b->w);
    EXPECT_NE(maccfocus, &b->w);  // the close's flush activated A
    EXPECT_EQ(save_window, 0u);
    EXPECT_EQ(misdown, 0);
    EXPECT_EQ(b->w.port.drawable, 0u);
    EXPECT_EQ(b->w.title, nullptr);
    EXPECT_EQ(pwin, &a->w);
    EXPECT_EQ(a->w.next, nullptr);
    // The last window closes: with no bar shown, message 169 runs. (The
    // start-up script shows the standard bar; it is taken down here.)
    mnbar *shown = maccmenubar;
    // Hiding the bar for one call makes A's close count as the end of the program; the pointer is
    // put back right after.
    maccmenubar = nullptr;
    WNCloseWindow(&a->w);
    maccmenubar = shown;
    EXPECT_EQ(curwin, &zerowind);
    lines t = trace();
    EXPECT_NE(std::find(t.begin(), t.end(), "command\tquit"), t.end());
    // The quit command ran for real: the loop is told to stop. Undo that
    // for the tests that follow.
    maccdone = 0;
    reset_event_state();
}

TEST_F(WinWindow, TheWindowManagersCloseCallsTheCloseSlot) {
    testwin *a = doc("A");
    testwin *b = doc("B");
    settle();
    vxt::testkind_clear();
    // A is behind B here, so the message must reach A's own slot and not that of the front window.
    ASSERT_TRUE(vxt::send_delete(d, shell_window(a->w)));
    pump(200);
    EXPECT_EQ(testkind_lines(" close"), lines{"A close"});
    EXPECT_EQ(pwin, &b->w);
    // Not while a modal dialog is up; nor the top-level window's.
    modal("M");
    vxt::testkind_clear();
    // Zeroed first, so that a 1 after the pump could only come from the two close messages sent
    // below.
    maccdone = 0;
    ASSERT_TRUE(vxt::send_delete(d, shell_window(b->w)));
    ASSERT_TRUE(vxt::send_delete(d, top_level_window));
    pump(200);
    EXPECT_TRUE(testkind_lines(" close").empty());
    EXPECT_EQ(maccdone, 0);
}

TEST_F(WinWindow, RenamingSetsTheNameAndIconNameInLatin1) {
    testwin *a = doc("A");
    uchar buf[LSTR_BUF];
    // "Café" in the internal set (e acute 0x8E).
    const uchar name[] = {5, 'C', 'a', 'f', 0x8E, '!'};
    WNChangeWindowName(&a->w, name);
    ASSERT_NE(a->w.title, nullptr);
    EXPECT_EQ(a->w.title[0], 5);
    XSync(display, False);
    char *got = nullptr;
    ASSERT_TRUE(XFetchName(display, shell_window(a->w), &got));
    // Internal code 0x8E must reach the server as 0xE9, the Latin-1 e acute. The length stays 5,
    // because the conversion is byte for byte.
    EXPECT_EQ(std::string(got), "Caf\xE9!");
    XFree(got);
    char *icon = nullptr;
    ASSERT_TRUE(XGetIconName(display, shell_window(a->w), &icon));
    EXPECT_EQ(std::string(icon), "Caf\xE9!");
    XFree(icon);
    // A copy that cannot be made leaves the name.
    vxfailalloc(0);
    WNChangeWindowName(&a->w, L("Other", buf));
    // Ends the forced allocation failure before anything else in the test needs memory.
    vxfailalloc(-1);
    EXPECT_EQ(a->w.title[0], 5);
}

// ---- Painting -----------------------------------------------------------------------

struct screenpt {
    int x, y;
};
// Screen position of the drawing window's corner. Pixels are read in screen coordinates, while the
// rectangles of a paint count from this corner.
screenpt origin_of(const wind &w) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, Window(w.port.drawable), Window(rootwin), 0, 0, &x, &y, &child);
    return {x, y};
}

TEST_F(WinWindow, ThreeInvalidationsPaintOnlyTheirRectangles) {
    testwin *a = doc("Paint", rctg{100, 100, 299, 399});
    settle();
    vxt::testkind_clear();
    // The fill word has blue in the bits where the value read back by pixel has red, so this blue
    // is checked as 0x0000FF.
    a->fill = 0x01FF0000u;  // blue from now on
    // An invalidation names no window; it applies to the current port, which therefore has to be
    // set first.
    SSetPort(&a->w);
    WNInvalidateRectangle(rctg{10, 10, 29, 29});
    WNInvalidateRectangle(rctg{10, 100, 29, 119});
    WNInvalidateRectangle(rctg{80, 50, 99, 69});
    settle();
    // One update with the box around all three: columns 10 to 119 and rows 10 to 99. The log
    // prints x before y, the reverse of the rectangle's order.
    EXPECT_EQ(testkind_lines(" update "), lines{"Paint update 10,10 119,99"});
    XSync(display, False);
    screenpt o = origin_of(a->w);
    EXPECT_EQ(vxt::pixel(d, o.x + 20, o.y + 20), 0x0000FF);
    EXPECT_EQ(vxt::pixel(d, o.x + 110, o.y + 20), 0x0000FF);
    EXPECT_EQ(vxt::pixel(d, o.x + 60, o.y + 90), 0x0000FF);
    // Inside the box, outside the three: still the red of the first paint.
    EXPECT_EQ(vxt::pixel(d, o.x + 60, o.y + 20), 0xFF0000);
    EXPECT_EQ(vxt::pixel(d, o.x + 20, o.y + 90), 0xFF0000);
    // One pixel past the first rectangle, whose last row and column are 29.
    EXPECT_EQ(vxt::pixel(d, o.x + 30, o.y + 30), 0xFF0000);
    // Painted: nothing is waiting any more.
    EXPECT_EQ(WNIntInvalidateRectangle(rctg{10, 10, 29, 29}), 0);
}

TEST_F(WinWindow, AnExposurePaintsThePendingInvalidationsToo) {
    testwin *a = doc("Expose", rctg{100, 100, 299, 399});
    settle();
    vxt::testkind_clear();
    SSetPort(&a->w);
    WNInvalidateRectangle(rctg{10, 10, 19, 19});
    // The last argument asks the server to send an exposure for the cleared area, columns and rows
    // 100 to 109.
    XClearArea(display, Window(a->w.port.drawable), 100, 100, 10, 10, True);
    XSync(display, False);
    modalloop(nullptr, nullptr, -1);
    lines u = testkind_lines(" update ");
    ASSERT_EQ(u.size(), 2u);
    // The box joins the invalidated 10 to 19 with the exposed 100 to 109. The update still queued
    // for the invalidation then finds nothing left to paint, hence the empty second line.
    EXPECT_EQ(u[0], "Expose update 10,10 109,109");
    EXPECT_TRUE(vxt::empty_update(u[1])) << u[1];
}

// Builds an exposure of 5 by 5 pixels without the server, so a test can fix the exact order of the
// queue.
XEvent expose(Window w, int x, int y) {
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.display = display;
    e.xexpose.window = w;
    e.xexpose.x = x;
    e.xexpose.y = y;
    e.xexpose.width = 5;
    e.xexpose.height = 5;
    return e;
}

TEST_F(WinWindow, ExposuresAfterAConfigureNotificationWait) {
    testwin *a = doc("Merge", rctg{100, 100, 299, 399});
    settle();
    vxt::testkind_clear();
    Window xw = Window(a->w.port.drawable);
    XEvent cfg{};
    cfg.xconfigure.type = ConfigureNotify;
    cfg.xconfigure.display = display;
    cfg.xconfigure.window = xw;
    cfg.xconfigure.event = xw;
    // Queue: E1, E2, configure, E3 (put back in reverse order).
    XEvent e3 = expose(xw, 100, 100), e2 = expose(xw, 40, 40), e1 = expose(xw, 20, 20);
    // XPutBackEvent pushes onto the head of the queue, so the last one put back is read first.
    XPutBackEvent(display, &e3);
    XPutBackEvent(display, &cfg);
    XPutBackEvent(display, &e2);
    XPutBackEvent(display, &e1);
    XEvent first = expose(xw, 10, 10);
    doExposeEvent(&a->w, &first);
    // The boxes at 10, 20 and 40 are merged, and 40 + 5 - 1 gives 44. The one at 100 stays out
    // because it lies behind the configure notification, and merging past that would mix positions
    // from before and after a change.
    EXPECT_EQ(testkind_lines(" update "), lines{"Merge update 10,10 44,44"});
    // The configure notification and the late exposure are still queued.
    XEvent next;
    // Reading the two events proves they were left in order, and also takes them off the queue
    // before other tests run.
    XNextEvent(display, &next);
    EXPECT_EQ(next.type, ConfigureNotify);
    XNextEvent(display, &next);
    EXPECT_EQ(next.type, Expose);
    EXPECT_EQ(next.xexpose.x, 100);
}

// ---- Keys and mouse -----------------------------------------------------------------

time_t still_clock() { return 1000; }

// Adds one painted document window with the pointer resting at 50,50 inside it, so that keys sent
// to the server reach it. Both logs are started afresh afterwards, which keeps the set-up's own
// events out of the results.
class WinInput : public WinWindow {
 protected:
    testwin *a = nullptr;
    void SetUp() override {
        WinWindow::SetUp();
        a = doc("Keys", rctg{100, 100, 299, 399});
        settle();
        ASSERT_TRUE(vxt::move(d, a->w.port.drawable, 50, 50));
        settle();
        vxt::testkind_clear();
        trace_mark = tk::trace_text().size();
    }
    // Clears the log before sending, so the result holds the character lines of this key alone. A
    // key that goes to another slot gives an empty result.
    lines keys(const std::string &k) {
        vxt::testkind_clear();
        EXPECT_TRUE(vxt::key(d, k));
        pump(250);
        return testkind_lines(" charkey ");
    }
};

TEST_F(WinInput, CharacterAndSpecialKeys) {
    EXPECT_EQ(keys("Return"), lines{"Keys charkey 13 0"});
    EXPECT_EQ(keys("KP_Enter"), lines{"Keys charkey 10 0"});
    EXPECT_EQ(keys("shift+a"), lines{"Keys charkey 65 2"});
    EXPECT_EQ(keys("Delete"), lines{"Keys charkey 127 0"});
    vxt::testkind_clear();
    // An arrow key goes to the movekey slot, so the keys helper, which filters on charkey, cannot
    // be used here.
    ASSERT_TRUE(vxt::key(d, "Down"));
    pump(250);
    EXPECT_EQ(testkind_lines(" movekey "), lines{"Keys movekey 3 0"});
}

TEST_F(WinInput, FunctionKeysAndCommands) {
    ASSERT_TRUE(vxt::key(d, "F5"));
    pump(250);
    EXPECT_EQ(trace(), lines{"beep"});
    trace_mark = tk::trace_text().size();
    // Ctrl+End first: the help window F1 opens may come up under the
    // pointer and take the keys that follow.
    ASSERT_TRUE(vxt::key(d, "ctrl+End"));
    ASSERT_TRUE(vxt::key(d, "F1"));
    // Waits for both commands to be traced, at most 100 times 50 ms, about five seconds, and stops
    // as soon as they are there.
    for (int i = 0; i < 100 && trace().size() < 2; i++) pump(50);
    EXPECT_EQ(trace(), (lines{"command\tselect last cell", "command\thelp file \"VrlxHelp\""}));
    // With a modal dialog counted, F1 does nothing (the key is the dialog's).
    trace_mark = tk::trace_text().size();
    // Only the count is raised and no dialog is made. The key event is then built by hand and
    // given straight to the handler, so neither focus nor the queue plays a part.
    dialog_win = 1;
    SSetPort(&a->w);
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = display;
    e.xkey.window = Window(a->w.port.drawable);
    e.xkey.keycode = XKeysymToKeycode(display, XK_F1);
    Process_Event(static_cast<Widget>(XtWindowToWidget(display, Window(a->w.port.drawable))), nullptr, &e, nullptr);
    dialog_win = 0;
    EXPECT_TRUE(trace().empty());
}

TEST_F(WinInput, DeleteIsBackSpaceWithoutABackSpaceKey) {
    int bs = XKeysymToKeycode(display, XK_BackSpace);
    ASSERT_GT(bs, 0);
    std::string k = std::to_string(bs);
    ASSERT_EQ(vxt::run({"xmodmap", "-e", "keycode " + k + " ="}, {{"DISPLAY", d}}).status, 0);
    // Gives the loop time to receive the server's notice of the new key map, from which
    // hasBackSpaceKey is worked out again.
    pump(300);
    EXPECT_EQ(hasBackSpaceKey, 0);
    EXPECT_EQ(keys("Delete"), lines{"Keys charkey 8 0"});
    // The key map belongs to the server, not to this process, so the key has to be given back for
    // the tests that follow.
    ASSERT_EQ(vxt::run({"xmodmap", "-e", "keycode " + k + " = BackSpace"}, {{"DISPLAY", d}}).status, 0);
    pump(300);
    EXPECT_EQ(hasBackSpaceKey, bs);
    EXPECT_EQ(keys("Delete"), lines{"Keys charkey 127 0"});
}

TEST_F(WinInput, AKeyWhileTheButtonIsHeldBeepsAndIsLost) {
    // No held-button repeats here (their own test has them): the last move
    // is the pointer's.
    u32 freq = idle_freq;
    // The delay before repeats is counted in idle passes, three quarters of this rate: 750 passes
    // here, against 6 at the rate of 8 used in the repeat test.
    idle_freq = 1000;
    ASSERT_TRUE(vxt::press(d, a->w.port.drawable, 50, 50));
    pump(150);
    ASSERT_TRUE(vxt::key(d, "x"));
    pump(150);
    ASSERT_TRUE(vxt::move(d, a->w.port.drawable, 60, 55));
    pump(150);
    ASSERT_TRUE(vxt::release(d));
    pump(150);
    EXPECT_TRUE(testkind_lines(" charkey ").empty());
    EXPECT_EQ(trace(), lines{"beep"});
    lines m = testkind_lines(" mousemove ");
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), "Keys mousemove 60,55 64");
    lines up = testkind_lines(" mouseup ");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0], "Keys mouseup 60,55 0");  // 15 pixels away: no click
    idle_freq = freq;
}

TEST_F(WinInput, DoubleClicksAndOtherButtons) {
    ASSERT_EQ(vxt::run({"xdotool", "click", "--repeat", "2", "--delay", "50", "1"}, {{"DISPLAY", d}}).status, 0);
    pump(200);
    EXPECT_EQ(testkind_lines(" mousedown "), (lines{"Keys mousedown 50,50 0", "Keys mousedown 50,50 4"}));
    vxt::testkind_clear();
    // Keeps the next pair's first click from being taken as the second half of a double click with
    // the one before.
    vxt::pause_ms(400);
    ASSERT_EQ(vxt::run({"xdotool", "click", "--repeat", "2", "--delay", "1000", "1"}, {{"DISPLAY", d}}).status, 0);
    pump(200);
    // Clicks a second apart are two single ones, so the second line ends in 0 and not in the 4 of
    // a double click.
    EXPECT_EQ(testkind_lines(" mousedown "), (lines{"Keys mousedown 50,50 0", "Keys mousedown 50,50 0"}));
    vxt::testkind_clear();
    ASSERT_EQ(vxt::run({"xdotool", "click", "2", "click", "3"}, {{"DISPLAY", d}}).status, 0);
    pump(200);
    EXPECT_TRUE(testkind_lines(" mouse").empty());
    EXPECT_EQ(misdown, 0);
}

TEST_F(WinInput, HeldButtonRepeatsByIdlePasses) {
    ASSERT_TRUE(vxt::press(d, a->w.port.drawable, 50, 50));
    pump(150);
    ASSERT_EQ(misdown, 1);
    // The loop stays out of it: idle passes are counted here, on a clock
    // that stands still so that the idle rate stays as set.
    reset_event_state();
    loop_clock = still_clock;
    // Set again after the reset, so that the idle passes below find the button held.
    misdown = 1;
    vxt::testkind_clear();
    idle_freq = 8;  // passes a second
    int first = -1;
    // Sixteen passes at 8 a second stand for two seconds. The first move comes at pass 8 * 3 / 4 =
    // 6 and the others every 8 / 4 = 2 passes.
    for (int i = 1; i <= 16; i++) {
        Idle_proc();
        if (first < 0 && !testkind_lines(" mousemove ").empty()) first = i;
    }
    EXPECT_EQ(first, 6);  // three quarters of a second
    lines m = testkind_lines(" mousemove ");
    EXPECT_EQ(m.size(), 6u);  // then four a second: passes 6, 8, 10, 12, 14, 16
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), "Keys mousemove 50,50 96");
    reset_event_state();
    ASSERT_TRUE(vxt::release(d));
    pump(150);
}

TEST_F(WinInput, BehindAModalDialogPressesBeepAndExposuresPaint) {
    testwin *m = modal("M");
    settle();
    vxt::testkind_clear();
    trace_mark = tk::trace_text().size();
    // The point lies above the dialog, which starts at row 300, so the press does land on A; it is
    // the modal count that turns it away, not a window on top.
    ASSERT_TRUE(vxt::click(d, a->w.port.drawable, 20, 20));
    pump(200);
    EXPECT_TRUE(testkind_lines(" mouse").empty());
    lines t = trace();
    EXPECT_GE(std::count(t.begin(), t.end(), "beep"), 1);
    // Input is refused behind a dialog but painting must go on, or A would keep a hole where
    // something had covered it.
    XClearArea(display, Window(a->w.port.drawable), 0, 0, 10, 10, True);
    pump(200);
    EXPECT_EQ(testkind_lines("Keys update "), lines{"Keys update 0,0 9,9"});
    WNCloseWindow(&m->w);
}

TEST_F(WinInput, EventsOfOtherWindowsAreIgnored) {
    Window other = XCreateSimpleWindow(display, Window(rootwin), 0, 0, 10, 10, 0, 0, 0);
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.display = display;
    e.xbutton.window = other;
    e.xbutton.button = 1;
    Widget area = XtWindowToWidget(display, Window(a->w.port.drawable));
    ASSERT_NE(area, nullptr);
    // A left press that would start a mouse action if it were for a document. The handler is
    // called directly, and the event's window belongs to none of the winds, so nothing may be
    // logged and the button must stay up.
    Process_Event(top_level, nullptr, &e, nullptr);
    EXPECT_TRUE(testkind_lines(" mouse").empty());
    EXPECT_EQ(misdown, 0);
    XDestroyWindow(display, other);
}

// ---- Under mwm ------------------------------------------------------------------------

class MwmWindow : public WinWindow {};

TEST_F(MwmWindow, FrameSizesAreMeasuredOnceAndFocusActivates) {
    // Fatal, because the frame sizes checked below exist only when mwm has put frames around the
    // windows.
    ASSERT_EQ(mwm_running, 1);
    testwin *a = doc("A", rctg{100, 100, 299, 399});
    ASSERT_EQ(Border_Set, 1);
    s32 fb = Frame_Border, tb = Title_Frame_Border;
    EXPECT_GT(fb, 0);
    // The top edge holds the title as well as the border, so it must be the larger of the two.
    EXPECT_GT(tb, fb);
    std::printf("frame sizes under mwm: %d, %d\n", fb, tb);
    testwin *b = doc("B", rctg{100, 500, 299, 799});
    // A second window must leave both sizes as they were measured with the first.
    EXPECT_EQ(Frame_Border, fb);
    EXPECT_EQ(Title_Frame_Border, tb);
    settle();
    vxt::testkind_clear();
    // mwm gives A the focus on a click; the focus-in activates it.
    ASSERT_TRUE(vxt::click(d, a->w.port.drawable, 30, 30));
    // Focus comes by way of the window manager, another process, so the test polls for up to about
    // two seconds and does not count on a fixed delay.
    for (int i = 0; i < 20 && pwin != &a->w; i++) pump(100);
    EXPECT_EQ(testkind_lines(" activate "), (lines{"B activate 0 1", "A activate 1 1"}));
    EXPECT_EQ(pwin, &a->w);
    EXPECT_EQ(b->w.next, nullptr);
}

}  // namespace
