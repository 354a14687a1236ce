// The cells' faces at every zoom in the running program under the window
// manager: each cell is drawn in the server's font of its weight and its
// zoomed size, glyph for glyph, whether the zoom comes from the menu's
// command or from the Zoom dialog, plain and bold cells of each size
// painted one after the other in the same repaint.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "made_sheets.h"
#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

// The dark pixels of a rectangle, row by row.
struct mask {
    int w = 0, h = 0;
    std::vector<char> on;
    bool at(int x, int y) const { return on[size_t(y) * size_t(w) + size_t(x)] != 0; }
};

// Whether the small mask lies somewhere in the large one, pixel for pixel.
bool contains(const mask &big, const mask &small) {
    if (small.w == 0) return false;
    for (int y = 0; y + small.h <= big.h; y++)
        for (int x = 0; x + small.w <= big.w; x++) {
            bool same = true;
            for (int j = 0; j < small.h && same; j++)
                for (int i = 0; i < small.w && same; i++) same = big.at(x + i, y + j) == small.at(i, j);
            if (same) return true;
        }
    return false;
}

// The nearest size of the ascending list, the first on ties.
int nearest(const std::vector<int> &sizes, int want) {
    int best = sizes.front();
    for (int s : sizes)
        if (std::abs(s - want) < std::abs(best - want)) best = s;
    return best;
}

// A row of the sheet: a plain text and a bold one, both of the row's size.
struct sizerow {
    int points;
    std::string plain, bold;
};
const sizerow rows[] = {{10, "Rent10", "Sum10"}, {12, "Rent12", "Sum12"}, {14, "Rent14", "Sum14"}, {18, "Rent18", "Sum18"}};

class MwmZoomFaces : public ProgramWindowTest {
protected:
    Display *x = nullptr;
    std::vector<int> sizes;  // of the server's Helvetica at 100 dpi

    void SetUp() override {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure()) return;
        x = XOpenDisplay(d.c_str());
        ASSERT_NE(x, nullptr);
        int n = 0;
        char **names = XListFonts(x, "-adobe-helvetica-*-r-normal--*-*-100-100-p-*-iso8859-1", 1000, &n);
        for (int i = 0; i < n; i++) {
            // The point size: field 8, in tenths.
            const char *at = names[i];
            for (int dash = 0; dash < 8 && at; dash++) at = std::strchr(at, '-') ? std::strchr(at, '-') + 1 : nullptr;
            const int pt = at ? std::atoi(at) / 10 : 0;
            if (pt && std::find(sizes.begin(), sizes.end(), pt) == sizes.end()) sizes.push_back(pt);
        }
        if (names) XFreeFontNames(names);
        std::sort(sizes.begin(), sizes.end());
        ASSERT_GE(sizes.size(), 4u);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        ProgramWindowTest::TearDown();
    }
    // The glyphs of the text in the font, cropped to their ink.
    mask glyphs(const std::string &font, const std::string &text) {
        mask m;
        XFontStruct *f = XLoadQueryFont(x, font.c_str());
        EXPECT_NE(f, nullptr) << font;
        if (!f) return m;
        const int W = XTextWidth(f, text.c_str(), int(text.size())) + 20, H = f->ascent + f->descent + 20;
        Pixmap pm = XCreatePixmap(x, DefaultRootWindow(x), unsigned(W), unsigned(H), 1);
        GC gc = XCreateGC(x, pm, 0, nullptr);
        XSetForeground(x, gc, 0);
        XFillRectangle(x, pm, gc, 0, 0, unsigned(W), unsigned(H));
        XSetForeground(x, gc, 1);
        XSetFont(x, gc, f->fid);
        XDrawString(x, pm, gc, 10, 10 + f->ascent, text.c_str(), int(text.size()));
        XImage *im = XGetImage(x, pm, 0, 0, unsigned(W), unsigned(H), 1, XYPixmap);
        int l = W, r = -1, t = H, b = -1;
        for (int j = 0; j < H; j++)
            for (int i = 0; i < W; i++)
                if (XGetPixel(im, i, j)) l = std::min(l, i), r = std::max(r, i), t = std::min(t, j), b = std::max(b, j);
        if (r >= 0) {
            m.w = r - l + 1;
            m.h = b - t + 1;
            for (int j = t; j <= b; j++)
                for (int i = l; i <= r; i++) m.on.push_back(XGetPixel(im, i, j) ? 1 : 0);
        }
        XDestroyImage(im);
        XFreeGC(x, gc);
        XFreePixmap(x, pm);
        XFreeFont(x, f);
        return m;
    }
    // The window's pixels darker than mid-grey.
    mask screen() {
        mask m;
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, Window(win), &a)) return m;
        XImage *im = XGetImage(x, Window(win), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!im) return m;
        m.w = a.width;
        m.h = a.height;
        m.on.resize(size_t(m.w) * size_t(m.h));
        for (int j = 0; j < m.h; j++)
            for (int i = 0; i < m.w; i++) {
                const unsigned long p = XGetPixel(im, i, j);
                m.on[size_t(j) * size_t(m.w) + size_t(i)] = ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) < 3 * 128;
            }
        XDestroyImage(im);
        return m;
    }
    // The cells that the window does not show in the server's font of
    // their weight and zoomed size, waited for while the window paints and
    // looked at once more a little later.
    std::string missing(int percent, const std::string &how) {
        struct want {
            std::string what;
            mask m;
        };
        std::vector<want> wants;
        for (const sizerow &r : rows) {
            const std::string pt = std::to_string(nearest(sizes, (r.points * percent + 50) / 100) * 10);
            for (bool bold : {false, true})
                wants.push_back({std::to_string(r.points) + " pt " + (bold ? "bold" : "plain"),
                                 glyphs("-adobe-helvetica-" + std::string(bold ? "bold" : "medium") + "-r-normal--*-" + pt +
                                            "-100-100-p-*-iso8859-1",
                                        bold ? r.bold : r.plain)});
        }
        std::vector<bool> found;
        auto all = [&] {
            const mask s = screen();
            found.clear();
            for (const want &w : wants) found.push_back(contains(s, w.m));
            return std::count(found.begin(), found.end(), true) == long(wants.size());
        };
        if (waitfor(all, 30)) {
            vxt::pause_ms(300);
            all();
        }
        std::string out;
        for (size_t i = 0; i < wants.size(); i++)
            if (!found[i]) out += " " + wants[i].what + " at " + std::to_string(percent) + "%" + how + ";";
        return out;
    }
};

// Every zoom from 80 to 200 percent, through the Zoom dialog and the
// menu's command: each cell in the font of its weight and zoomed size.
TEST_F(MwmZoomFaces, EachCellKeepsItsFaceAtEveryZoom) {
    std::string in;
    for (size_t r = 0; r < std::size(rows); r++) {
        const std::string n = std::to_string(r + 1), size = std::to_string(rows[r].points);
        in += "A" + n + "\t" + rows[r].plain + "\nB" + n + "\t" + rows[r].bold + "\n";
        in += "!select blocks A" + n + "..B" + n + "\n!set font size " + size + "\n";
        in += "!select blocks B" + n + "..B" + n + "\n!set font style \"B\"\n";
    }
    // Rows tall enough for the largest face, clear of the grid lines.
    in += "!select blocks A1..B4\n!height 640\n!select blocks A1..A1\n";
    const std::string made = dir + "/made.wkv";
    run_vxcalc(dir, in, {"--save", "native", made});
    p.wm = true;
    start_on("titles.wkv", slurp(made));
    ASSERT_NE(vxt::wait_window(d, "Vorlex", 30), 0u);
    vxt::click(d, win, 150, 95);  // A1: the keyboard in the window, nothing scrolled
    vxt::pause_ms(300);

    struct zoom {
        int percent;
        bool dialog;  // Other Zoom... rather than the menu's command
    };
    const zoom zooms[] = {{100, false}, {80, true},  {90, true},   {110, true},
                          {120, true},  {150, true}, {175, true},  {200, false}, {120, false}};
    std::string wrong;
    for (const zoom &z : zooms) {
        if (z.dialog) {
            vxt::type(d, "call DG:DGZoom()");
            vxt::key(d, "ctrl+Return");
            unsigned long dlg = vxt::wait_window(d, "Zoom", 10);
            ASSERT_NE(dlg, 0u) << trace();
            vxt::pause_ms(300);
            vxt::key(d, "End");
            for (int i = 0; i < 6; i++) vxt::key(d, "BackSpace");
            vxt::type(d, std::to_string(z.percent));
            vxt::key(d, "Return");
            ASSERT_TRUE(waitfor([&] { return !vxt::viewable(d, dlg); }, 50));
        } else {
            ASSERT_TRUE(command("window zoom " + std::to_string(z.percent / 100.0))) << trace();
        }
        wrong += missing(z.percent, z.dialog ? " (dialog)" : "");
    }
    EXPECT_EQ(wrong, "") << "cells not in the face of their weight and zoomed size";
}

}  // namespace
