// XTEST through the library that xdotool links, loaded at run time: keys
// and clicks sent on a connection of the test's own, in order with its
// other requests.
#pragma once
#include <dlfcn.h>

#include <X11/Xlib.h>

struct xtest {
    int (*key)(Display *, unsigned, int, unsigned long) = nullptr;
    int (*button)(Display *, unsigned, int, unsigned long) = nullptr;
    int (*motion)(Display *, int, int, int, unsigned long) = nullptr;
    bool load() {
        void *h = dlopen("libXtst.so.6", RTLD_NOW);
        if (!h) return false;
        key = reinterpret_cast<decltype(key)>(dlsym(h, "XTestFakeKeyEvent"));
        button = reinterpret_cast<decltype(button)>(dlsym(h, "XTestFakeButtonEvent"));
        motion = reinterpret_cast<decltype(motion)>(dlsym(h, "XTestFakeMotionEvent"));
        return key && button && motion;
    }
};
