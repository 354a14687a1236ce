// Window tests' looks at a window's pixels: a shot of the whole window,
// the pixels that changed between two shots, the dark ones, and the ink's
// extent in a rectangle.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ctshot {

struct area {
    int x1, y1, x2, y2;
};

// The window's pixels as 0xRRGGBB, row by row.
struct shot {
    int w = 0, h = 0;
    std::vector<unsigned long> px;
    unsigned long at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

inline shot grab(const std::string &d, unsigned long win) {
    shot s;
    Display *x = XOpenDisplay(d.c_str());
    if (!x) return s;
    XWindowAttributes a;
    if (XGetWindowAttributes(x, Window(win), &a)) {
        XImage *im = XGetImage(x, Window(win), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (im) {
            s.w = a.width;
            s.h = a.height;
            s.px.resize(size_t(s.w) * size_t(s.h));
            for (int y = 0; y < s.h; y++)
                for (int xx = 0; xx < s.w; xx++)
                    // TrueColor 24 bits: the pixel is the colour.
                    s.px[size_t(y) * size_t(s.w) + size_t(xx)] = XGetPixel(im, xx, y) & 0xFFFFFF;
            XDestroyImage(im);
        }
    }
    XCloseDisplay(x);
    return s;
}

inline bool isdark(unsigned long p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128; }

// Pixels of the area that differ between the two shots; -1 when they
// cannot be compared.
inline long changed(const shot &a, const shot &b, area r) {
    if (a.w != b.w || a.h != b.h || !a.w) return -1;
    long n = 0;
    for (int y = std::max(0, r.y1); y <= std::min(a.h - 1, r.y2); y++)
        for (int x = std::max(0, r.x1); x <= std::min(a.w - 1, r.x2); x++) n += a.at(x, y) != b.at(x, y);
    return n;
}

// Pixels of the area darker than mid-grey.
inline long dark(const shot &s, area r) {
    long n = 0;
    for (int y = std::max(0, r.y1); y <= std::min(s.h - 1, r.y2); y++)
        for (int x = std::max(0, r.x1); x <= std::min(s.w - 1, r.x2); x++) n += isdark(s.at(x, y));
    return n;
}

// The width of the dark pixels' columns in the area, from the first to
// the last; 0 when it holds none.
inline int inkwidth(const shot &s, area r) {
    int first = -1, last = -1;
    for (int x = std::max(0, r.x1); x <= std::min(s.w - 1, r.x2); x++)
        for (int y = std::max(0, r.y1); y <= std::min(s.h - 1, r.y2); y++)
            if (isdark(s.at(x, y))) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

}  // namespace ctshot
