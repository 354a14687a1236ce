// Keys typed the moment a window manager gives a new dialog the keyboard.
// The test is the window manager here: on the dialog's map request it
// shows the dialog, gives its shell the keyboard and types at once, in one
// burst of requests, before the program has seen the dialog exposed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>

#include "support/program_fixture.h"
#include "support/xharness.h"
#include "support/xtestlib.h"

namespace {

int ignore_errors(Display *, XErrorEvent *) { return 0; }

// The next map request on the root, within ms; 0 when none came.
Window next_map_request(Display *x, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        while (XPending(x)) {
            XEvent e;
            XNextEvent(x, &e);
            if (e.type == MapRequest) return e.xmaprequest.window;
        }
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, 20);
    }
    return 0;
}

class WinDialogKeys : public ProgramWindowTest {
protected:
    // The program on a small sheet, the pointer over it, and the test's own
    // connection (errors ignored: the windows it acts on may be gone).
    void start_as_wm(xtest &xt, Display **x) {
        start_on("keys.txt", "1\t2\n");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(vxt::move(d, win, 600, 600));
        ASSERT_TRUE(xt.load());
        *x = XOpenDisplay(d.c_str());
        ASSERT_NE(*x, nullptr);
        XSetErrorHandler(ignore_errors);
    }
    // Ctrl+F with the test as the window manager: the Find dialog's map
    // request, not yet granted (0 when none came).
    Window ask_find(Display *x) {
        XSelectInput(x, DefaultRootWindow(x), SubstructureRedirectMask);
        XSync(x, False);
        if (!vxt::key(d, "ctrl+f")) return 0;
        return next_map_request(x, 10000);
    }
};

// Escape closes the dialog and the entry typed behind it goes to the cell,
// with the pointer over the sheet:
// - typed while the program is stopped, as the dialog gets the keyboard
//   (before it has seen the dialog exposed; the keys were lost when the
//   dialog's shell took no keys until after its first exposure);
// - typed once the dialog is up, at its shell (they were beeped away when
//   no window manager of the program's kind ran).
TEST_F(WinDialogKeys, KeysTypedAtTheDialogAsItGetsTheKeyboardReachIt) {
    xtest xt;
    Display *x = nullptr;
    start_as_wm(xt, &x);
    ASSERT_FALSE(HasFatalFailure());
    const Window root = DefaultRootWindow(x);
    size_t puts = 0;
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "typed as the dialog shows" : "typed once it is up");
        const Window dialog = ask_find(x);
        ASSERT_NE(dialog, 0u) << "no find dialog asked to be shown";
        if (stopped) p.signal(SIGSTOP);
        XMapWindow(x, dialog);
        if (!stopped) {
            XSync(x, False);
            vxt::pause_ms(500);
        }
        XSetInputFocus(x, dialog, RevertToParent, CurrentTime);
        for (KeySym k : {KeySym(XK_Escape), KeySym(XK_2), KeySym(XK_4), KeySym(XK_Return)}) {
            const KeyCode c = XKeysymToKeycode(x, k);
            xt.key(x, c, True, 0);
            xt.key(x, c, False, 0);
        }
        XSelectInput(x, root, NoEventMask);
        XSync(x, False);
        if (stopped) p.signal(SIGCONT);
        const bool entered = waitfor([&] {
            size_t n = 0;
            for (const std::string &l : p.trace_lines()) n += l.rfind("command\tput 24, ", 0) == 0;
            return n > puts;
        });
        EXPECT_TRUE(entered) << trace();
        puts++;
        XWindowAttributes a{};
        EXPECT_FALSE(XGetWindowAttributes(x, dialog, &a) && a.map_state == IsViewable) << "the dialog is still up";
        if (HasFailure()) break;
    }
    XCloseDisplay(x);
}


// Keys typed while the window manager has not yet shown the dialog go to
// the window in front at the server; the dialog takes them as typed ahead
// of it, and the Escape among them closes it: what follows is the sheet's.
TEST_F(WinDialogKeys, KeysTypedBeforeTheDialogShowsAreTheDialogsUntilItCloses) {
    xtest xt;
    Display *x = nullptr;
    start_as_wm(xt, &x);
    ASSERT_FALSE(HasFatalFailure());
    const Window root = DefaultRootWindow(x);
    const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L), ctrl = XKeysymToKeycode(x, XK_Control_L);
    auto type = [&](const std::string &text) {
        for (char ch : text) {
            KeySym k = ch == ' ' ? XK_space : ch == '\n' ? XK_Return : ch == '\e' ? XK_Escape : KeySym(ch);
            const bool up = ch >= 'A' && ch <= 'Z';
            if (up) k = KeySym(ch - 'A' + 'a');
            if (up) xt.key(x, shift, True, 0);
            const KeyCode c = XKeysymToKeycode(x, k);
            xt.key(x, c, True, 0);
            xt.key(x, c, False, 0);
            if (up) xt.key(x, shift, False, 0);
        }
    };
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round ? "the program stopped meanwhile" : "the program running");
        const Window dialog = ask_find(x);
        ASSERT_NE(dialog, 0u) << "no find dialog asked to be shown";
        if (round) p.signal(SIGSTOP);
        type("\eselect cell B" + std::to_string(3 + round));
        xt.key(x, ctrl, True, 0);
        type("\n");
        xt.key(x, ctrl, False, 0);
        type(std::to_string(91 + round) + "\n");
        XSync(x, False);
        vxt::pause_ms(200);
        XMapWindow(x, dialog);
        XSetInputFocus(x, dialog, RevertToParent, CurrentTime);
        XSelectInput(x, root, NoEventMask);
        XSync(x, False);
        if (round) p.signal(SIGCONT);
        const std::string want = "command\tput " + std::to_string(91 + round) + ", B" + std::to_string(3 + round);
        const bool entered = waitfor([&] {
            for (const std::string &l : p.trace_lines())
                if (l == want) return true;
            return false;
        });
        EXPECT_TRUE(entered) << trace();
        if (HasFailure()) break;
    }
    XCloseDisplay(x);
}

}  // namespace
