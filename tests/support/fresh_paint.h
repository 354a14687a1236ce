// A window painted afresh: every one of its X windows cleared with
// exposures, as when it is covered and uncovered, so that a shot taken
// before can be held against the program's own repaint of the same state.
#pragma once
#include <X11/Xlib.h>

#include <string>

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

}  // namespace vxt
