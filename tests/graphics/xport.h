// X side of the driver tests: a connection with the display resources the
// start-up would make (colours, stipples, font tables, cursors), the driver
// started on it, and off-screen ports on pixmaps read back with XGetImage.
#pragma once
#include <gtest/gtest.h>
// after gtest, whose names the X macros would hit
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/pstest.h"
#include "graphics/xdisplay.h"
#include "shell/wind.h"

namespace gx {

// Opens the display (the fixture's when name is empty) and starts the
// driver on it. colors > 0 replaces the colour budget (2: the -mono look).
// Font tables come from names, or when empty from the server's listing.
bool open(const std::string &name = "", s32 colors = 0, const std::vector<std::string> *names = nullptr);
// Resets the driver and closes the connection.
void close();

// The names the server lists for the resolution class of the screen.
std::vector<std::string> listed_fonts();
// Replaces the font tables by those of the given names.
void set_font_tables(const std::vector<std::string> &names);
s16 family_index(const std::string &family);

// A port on a pixmap, filled white, made current.
struct pixport {
    wind w{};
    Pixmap pm = 0;
    int width = 0, height = 0;
    explicit pixport(int wd = 64, int ht = 64);
    ~pixport();
    // The pixel as 0xRRGGBB.
    long at(int x, int y);
    // Pixels of one row from x0 to x1 that are not white.
    int inked(int y, int x0, int x1);
};

// The pixport's pixels as 0xRRGGBB.
inline pst::image grab(const pixport &p) {
    pst::image im;
    im.w = p.width, im.h = p.height;
    XImage *x = XGetImage(display, p.pm, 0, 0, unsigned(p.width), unsigned(p.height), AllPlanes, ZPixmap);
    for (int y = 0; y < p.height; y++)
        for (int i = 0; i < p.width; i++) im.px.push_back(long(XGetPixel(x, i, y) & 0xFFFFFF));
    XDestroyImage(x);
    return im;
}

inline unsigned long requests() { return NextRequest(display); }

}  // namespace gx
