// Copied objects of the running program under mwm: the X clipboard offers
// a picture (read with xclip), and Edit > Show Clipboard's viewer shows it,
// read off the screen.
#include <gtest/gtest.h>
// after gtest
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/ct_shot.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::shot;

// The largest window without windows of its own inside win: a document
// window's drawing area inside its shell.
unsigned long drawing_area(const std::string &d, unsigned long win) {
    Display *x = XOpenDisplay(d.c_str());
    if (!x) return 0;
    unsigned long best = 0;
    long most = 0;
    std::vector<Window> todo{Window(win)};
    while (!todo.empty()) {
        Window at = todo.back(), root, parent, *kids = nullptr;
        todo.pop_back();
        unsigned n = 0;
        if (!XQueryTree(x, at, &root, &parent, &kids, &n)) continue;
        bool leaf = true;
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x, kids[i], &a) || a.map_state != IsViewable) continue;
            todo.push_back(kids[i]);
            leaf = false;
        }
        if (kids) XFree(kids);
        XWindowAttributes a;
        if (leaf && at != Window(win) && XGetWindowAttributes(x, at, &a) && long(a.width) * a.height > most) {
            most = long(a.width) * a.height;
            best = at;
        }
    }
    XCloseDisplay(x);
    return best;
}

class MwmClipView : public SheetLinesTest {
protected:
    // What the clipboard's owner offers, one target a line.
    std::string targets() {
        return vxt::run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}, {{"DISPLAY", d}}, 10).out;
    }
    static bool offers(const std::string &list, const std::string &target) {
        return ("\n" + list + "\n").find("\n" + target + "\n") != std::string::npos;
    }
    // The viewer opened by the command, settled.
    shot viewer() {
        EXPECT_TRUE(ask("clipboard"));
        unsigned long v = vxt::wait_window(d, "Clipboard", 20);
        EXPECT_NE(v, 0u);
        if (!v) return shot{};
        vxt::pause_ms(500);
        const unsigned long area = drawing_area(d, v);
        EXPECT_NE(area, 0u);
        return area ? vxt::settled(d, area) : shot{};
    }
};

// The box of the dark pixels in the area.
struct box {
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
};
box darkbox(const shot &s, ctshot::area r) {
    box b;
    for (int y = std::max(0, r.y1); y <= std::min(s.h - 1, r.y2); y++)
        for (int x = std::max(0, r.x1); x <= std::min(s.w - 1, r.x2); x++) {
            if (!ctshot::isdark(s.at(x, y))) continue;
            if (b.x1 < 0 || x < b.x1) b.x1 = x;
            if (x > b.x2) b.x2 = x;
            if (b.y1 < 0) b.y1 = y;
            b.y2 = y;
        }
    return b;
}

// Dark pixels along a row or a column of the box.
long darkrow(const shot &s, int y, int x1, int x2) { return ctshot::dark(s, {x1, y, x2, y}); }
long darkcol(const shot &s, int x, int y1, int y2) { return ctshot::dark(s, {x, y1, x, y2}); }

long ofcolour(const shot &s, unsigned long rgb) { return long(std::count(s.px.begin(), s.px.end(), rgb)); }

TEST_F(MwmClipView, ACopiedPictureShowsInTheViewer) {
    const std::string gif = p.launch + "/a.gif";
    // 60 x 40 red with a blue square inside.
    ASSERT_EQ(vxt::run({"convert", "-size", "60x40", "xc:#FF0000", "-fill", "#0000FF", "-draw",
                        "rectangle 10,10 29,29", "GIF87:" + gif})
                  .status,
              0);
    ASSERT_TRUE(runlines({"insert picture \"" + gif + "\", E3..E7"}));
    const shot sheet = vxt::settled(d, w);
    const long red = ofcolour(sheet, 0xFF0000), blue = ofcolour(sheet, 0x0000FF);
    ASSERT_GT(red, 2000);
    ASSERT_GT(blue, 500);
    ASSERT_TRUE(vxt::key(d, "ctrl+c"));
    vxt::pause_ms(500);
    const std::string t = targets();
    EXPECT_TRUE(offers(t, "PIXMAP")) << t;
    EXPECT_FALSE(offers(t, "STRING")) << t;
    // The viewer shows the picture as the sheet does, its corner at (10, 10).
    const shot v = viewer();
    ASSERT_GT(v.w, 100);
    EXPECT_NEAR(double(ofcolour(v, 0xFF0000)), double(red), red * 0.1);
    EXPECT_NEAR(double(ofcolour(v, 0x0000FF)), double(blue), blue * 0.1);
    EXPECT_EQ(v.at(11, 11), 0xFF0000u);
    EXPECT_NE(v.at(8, 8), 0xFF0000u);
}

TEST_F(MwmClipView, ACopiedRectangleShowsAllFourEdges) {
    // The new rectangle is selected beside the cursor's cell; a click on
    // it keeps that selection.
    ASSERT_TRUE(runlines({"object add rectangle B4..C8"}));
    vxt::pause_ms(500);
    ASSERT_TRUE(vxt::click(d, w, 300, 200));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::key(d, "ctrl+c"));
    vxt::pause_ms(500);
    const std::string t = targets();
    EXPECT_TRUE(offers(t, "PIXMAP")) << t;
    EXPECT_FALSE(offers(t, "STRING")) << t;
    const auto text = vxt::run({"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}, {{"DISPLAY", d}}, 10);
    EXPECT_NE(text.status, 0) << "a text of " << text.out.size() << " bytes";
    // The viewer: a frame of the same size, each edge a whole line.
    const shot v = viewer();
    const box b = darkbox(v, {0, 0, v.w - 1, v.h - 1});
    ASSERT_GE(b.x1, 0) << "the viewer is blank";
    const int fw = b.x2 - b.x1 + 1, fh = b.y2 - b.y1 + 1;
    EXPECT_NEAR(b.x1, 10, 2);
    EXPECT_NEAR(b.y1, 10, 2);
    // B4..C8: two columns of 103 pixels and five rows of 21.
    EXPECT_NEAR(fw, 206, 6);
    EXPECT_NEAR(fh, 105, 6);
    EXPECT_GE(darkrow(v, b.y1, b.x1, b.x2), fw - 2) << "top";
    EXPECT_GE(darkrow(v, b.y2, b.x1, b.x2), fw - 2) << "bottom";
    EXPECT_GE(darkcol(v, b.x1, b.y1, b.y2), fh - 2) << "left";
    EXPECT_GE(darkcol(v, b.x2, b.y1, b.y2), fh - 2) << "right";
}

}  // namespace
