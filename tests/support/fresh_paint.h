// A window painted afresh: every one of its X windows cleared with
// exposures, as when it is covered and uncovered, so that a shot taken
// before can be held against the program's own repaint of the same state.
#pragma once
#include <X11/Xlib.h>

#include <string>

#include "controls/ct_shot.h"
#include "support/xharness.h"

namespace vxt {

inline void expose_tree(Display *x, Window w) {
    XClearArea(x, w, 0, 0, 0, 0, True);
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(x, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; i++) expose_tree(x, kids[i]);
        if (kids) XFree(kids);
    }
}

// Asks the program to repaint the whole window; false without a display.
inline bool expose_all(const std::string &display, unsigned long win) {
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return false;
    expose_tree(x, Window(win));
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

// The window once two shots a moment apart agree (at most some 4.5 s).
inline ctshot::shot settled(const std::string &display, unsigned long win) {
    ctshot::shot a = ctshot::grab(display, win), b;
    for (int i = 0; i < 30; i++) {
        pause_ms(150);
        b = ctshot::grab(display, win);
        if (ctshot::changed(a, b, {0, 0, b.w - 1, b.h - 1}) == 0) return b;
        a = b;
    }
    return b;
}

// The pixels of the area that differ from the window's fresh repaint;
// -1 when the shots cannot be compared.
inline long stale(const std::string &display, unsigned long win, ctshot::area r) {
    ctshot::shot now = settled(display, win);
    if (!expose_all(display, win)) return -1;
    return ctshot::changed(now, settled(display, win), r);
}

}  // namespace vxt
