// The display of the screen driver benchmarks: DISPLAY opened once, the
// display resources the start-up would make, and the driver started.
#pragma once
#include <X11/Xlib.h>

#include <cstdio>

#include "graphics/graphics.h"
#include "graphics/xdisplay.h"
#include "shell/wind.h"
#include "lib/xlate.h"
#include "shell/resources.h"

// 1 when the driver runs on DISPLAY; with resources, also the colours and
// font tables (needed for text). Reports under the name who.
inline bool bench_display(const char *who, bool resources) {
    static int ok = -1;
    if (ok >= 0) return ok == 1;
    display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "%s: no X server in DISPLAY\n", who);
        ok = 0;
        return false;
    }
    scr = DefaultScreen(display);
    rootwin = RootWindow(display, scr);
    displayplane = DefaultDepth(display, scr);
    colormap = DefaultColormap(display, scr);
    total_colors = DefaultVisual(display, scr)->map_entries;
    screen_dpix = screen_dpiy = screen_xperinch = screen_yperinch = 100;
    if (resources) {
        foreground_string = "black";
        background_string = "grey75";
        topShadowColor_string = "grey90";
        bottomShadowColor_string = "grey40";
        selectColor_string = "black";
        armColor_string = "grey60";
        if (!InitColors() || !InitFonts()) {
            fprintf(stderr, "%s: no colours or fonts on the display\n", who);
            ok = 0;
            return false;
        }
        InitDefaults(DisplayWidth(display, scr), DisplayHeight(display, scr));
        inittransbuf();
    }
    drinit();
    ok = 1;
    return true;
}

// A port on a fresh 1000 x 800 pixmap, current while it lives.
struct benchport {
    Pixmap pm;
    wind w{};
    benchport() : pm(XCreatePixmap(display, rootwin, 1000, 800, unsigned(displayplane))) {
        w.port.drawable = pm;
        DInitPort(&w);
    }
    ~benchport() {
        DKillPort(&w);
        XFreePixmap(display, pm);
    }
};
