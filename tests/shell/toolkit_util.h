// The program's start-up steps run inside the test process, on the
// fixture's server: the toolkit, the options, the colours and the menu bar,
// once per process.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/graphics.h"
#include "shell/event.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "support/testkind.h"
#include "support/xharness.h"

namespace tk {

// The trace file of this process.
inline std::string &trace_file() {
    static std::string f;
    return f;
}

// 1 when the toolkit runs (started now or before).
inline bool started() {
    static int state = 0;
    if (state) return state == 1;
    state = 2;
    std::string d = vxt::fixture_display();
    if (d.empty()) return false;
    setenv("DISPLAY", d.c_str(), 1);
    char tmpl[] = "/tmp/vxtrace.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    trace_file() = tmpl;
    std::atexit([] { unlink(trace_file().c_str()); });
    setenv("VORLEX_TRACE", tmpl, 1);
    static char a0[] = "test_shell", a1[] = "-xrm", a2[] = "Vorlex.ignoreFocus: True", a3[] = "-dpix", a4[] = "0",
                a5[] = "-noBlink", a6[] = "-noOptimize";
    static char *argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    int argc = 7;
    if (start_handlers() || get_all_envs() || start_toolkit(&argc, argv)) return false;
    state = 1;
    return true;
}

// The toolkit and, once, the driver's fonts, cursors, defaults and
// contexts, for windows that draw in this process.
inline bool drawing_ready() {
    static int state = 0;
    if (!state) {
        state = 2;
        if (!started() || !InitFonts()) return false;
        InitCursors();
        Screen *s = ScreenOfDisplay(display, DefaultScreen(display));
        InitDefaults(WidthOfScreen(s), HeightOfScreen(s));
        drinit();
        state = 1;
    }
    return state == 1;
}

// The toolkit and the program's window-system start-up (wninit: fonts,
// defaults, the commands file and the start-up scripts with their menu
// bar), once per process.
inline bool program_started() {
    static int state = 0;
    if (state) return state == 1;
    state = 2;
    if (!started()) return false;
    static char a0[] = "test_shell";
    static char *argv[] = {a0, nullptr};
    nostartupsheetflag = 1;
    if (!wninit(1, argv)) return false;
    // The strip of this process is not the program the window tests start.
    XtVaSetValues(top_level, XtNtitle, "Shell tests", nullptr);
    XSync(display, False);
    state = 1;
    return true;
}

// Runs the event loop as a modal loop for about ms milliseconds.
inline void run_for(int ms) {
    u16 done = 0;
    wind modal{};
    XtAppAddTimeOut(ap_context, unsigned(ms), [](XtPointer f, XtIntervalId *) { *static_cast<u16 *>(f) = 1; }, &done);
    modalloop(&modal, &done, 0);
}

// Opens a document window of the recording test kind at r and waits until
// it is mapped and its first reports are handled.
inline bool open_test_window(vxt::testwin &t, const std::string &title, rctg r) {
    uchar name[LSTR_BUF];
    name[0] = uchar(std::min<size_t>(title.size(), 255));
    memcpy(name + 1, title.data(), name[0]);
    vxt::testkind_clear();
    if (WNCreateDocWindow(&t.w, &r, name, &vxt::test_funcs, WKIND_SHEET, 0) != 1) return false;
    if (!vxt::wait_window(vxt::fixture_display(), title, 20)) return false;
    XSync(display, False);
    run_for(400);
    return true;
}

inline std::string trace_text() {
    std::ifstream f(trace_file());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs f with standard error going to a file; what it wrote.
template <class F> std::string capture_stderr(F f) {
    char tmpl[] = "/tmp/vxerr.XXXXXX";
    int fd = mkstemp(tmpl);
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(tmpl);
    std::stringstream s;
    s << in.rdbuf();
    close(fd);
    unlink(tmpl);
    return s.str();
}

}  // namespace tk
