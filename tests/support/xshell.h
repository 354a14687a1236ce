// A toolkit connection with an unmapped, realized application shell, and
// the display globals the start-up would set: enough for the X clipboard
// (tests, benchmarks, helper processes on other servers).
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#include "graphics/graphics.h"
#include "shell/resources.h"
#include "shell/startup.h"

namespace vxt {

// Opens disp (null: DISPLAY) under a new application context; false when
// the server cannot be reached.
inline bool open_clip_shell(const char *disp) {
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    int argc = 0;
    Display *dp = XtOpenDisplay(app, disp, "vorlex", "Vorlex", nullptr, 0, &argc, nullptr);
    if (!dp) return false;
    display = dp;
    ap_context = app;
    scr = DefaultScreen(dp);
    rootwin = RootWindow(dp, scr);
    colormap = DefaultColormap(dp, scr);
    displayplane = u16(DefaultDepth(dp, scr));
    total_colors = u32(DefaultVisual(dp, scr)->map_entries);
    XA_CLIPBOARD = XInternAtom(dp, "CLIPBOARD", False);
    XA_TIMESTAMP = XInternAtom(dp, "TIMESTAMP", False);
    Arg a[2];
    XtSetArg(a[0], XtNwidth, 10);
    XtSetArg(a[1], XtNheight, 10);
    top_level = XtAppCreateShell("vorlex", "Vorlex", applicationShellWidgetClass, dp, a, 2);
    XtSetMappedWhenManaged(top_level, False);
    XtRealizeWidget(top_level);
    top_level_window = XtWindow(top_level);
    return top_level_window != 0;
}

}  // namespace vxt
