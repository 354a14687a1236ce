// Bold chosen while the sheet is zoomed, in the running program under the
// window manager: the size picked from Format > Size with the pointer, Bold
// set by its quick key and taken off again from Format > Style with the
// pointer, at several zooms and sizes. Each cell is read off the screen
// in the server's face of its weight at the nearest size the family has.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "made_sheets.h"
#include "shell/menu_harness.h"
#include "support/xharness.h"

namespace {

// The sizes of the server's Helvetica at the screen's 100 dpi, ascending.
std::vector<int> helvetica_sizes(Display *x) {
    std::vector<int> sizes;
    int n = 0;
    char **names = XListFonts(x, "-adobe-helvetica-*-r-normal--*-*-100-100-p-*-iso8859-1", 1000, &n);
    for (int i = 0; i < n; i++) {
        const char *at = names[i];
        for (int dash = 0; dash < 8 && at; dash++) at = std::strchr(at, '-') ? std::strchr(at, '-') + 1 : nullptr;
        const int pt = at ? std::atoi(at) / 10 : 0;
        if (pt && std::find(sizes.begin(), sizes.end(), pt) == sizes.end()) sizes.push_back(pt);
    }
    if (names) XFreeFontNames(names);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

int nearest(const std::vector<int> &sizes, int want) {
    int best = sizes.front();
    for (int s : sizes)
        if (std::abs(s - want) < std::abs(best - want)) best = s;
    return best;
}

std::string face(bool bold, int points) {
    return "-adobe-helvetica-" + std::string(bold ? "bold" : "medium") + "-r-normal--*-" + std::to_string(points * 10) +
           "-100-100-p-*-iso8859-1";
}

class MwmBoldZoom : public vxmenu::MenuProgramTest {};

TEST_F(MwmBoldZoom, BoldSetAtAZoomIsDrawnBold) {
    const std::vector<int> sizes = helvetica_sizes(x);
    ASSERT_GE(sizes.size(), 4u);
    struct step {
        int zoom, points;
        const char *text;
    };
    // Size 14 at 120 % first, as met by hand; then other zooms and sizes.
    const step steps[] = {{120, 14, "SUM"}, {80, 14, "TAX"}, {150, 12, "FEE"}, {200, 10, "DUE"}};
    // Each cell a formula of the text in lower case, so that the edit bar
    // never shows the cell's text; rows tall enough for the largest face.
    std::string in;
    for (size_t i = 0; i < std::size(steps); i++) {
        std::string lower = steps[i].text;
        for (char &c : lower) c = char(c - 'A' + 'a');
        in += "A" + std::to_string(i + 1) + "\t=UPPER(\"" + lower + "\")\n";
    }
    in += "!select blocks A1..A" + std::to_string(std::size(steps)) + "\n!height 640\n!select blocks A1..A1\n";
    const std::string made = dir + "/made.wkv";
    run_vxcalc(dir, in, {"--save", "native", made});
    ASSERT_NO_FATAL_FAILURE(startwith("faces.wkv", slurp(made)));
    std::string wrong;
    auto note = [&](const std::string &what) { wrong += " " + what + ";"; };
    for (size_t i = 0; i < std::size(steps); i++) {
        const step &s = steps[i];
        const std::string at = "at " + std::to_string(s.zoom) + "%, " + std::to_string(s.points) + " pt";
        SCOPED_TRACE(s.text + (" " + at));
        command("window zoom " + std::to_string(s.zoom / 100.0));
        const std::string cell = "A" + std::to_string(i + 1);
        command("select blocks " + cell + ".." + cell);
        ASSERT_NO_FATAL_FAILURE(choose({"Format", "Size", std::to_string(s.points)}));
        ASSERT_TRUE(p.wait_trace("command\tset font size " + std::to_string(s.points))) << trace();
        const int pt = nearest(sizes, (s.points * s.zoom + 50) / 100);
        // Plain at first, in the plain face of the zoomed size.
        if (!vxt::comes_to_show(d, win, s.text, face(false, pt), 10)) note(s.text + (" plain " + at));
        // Bold by the quick key, the pointer still over the sheet.
        vxt::move(d, win, 700, 600);
        const size_t bolds = count("command\tset font style \"B\"");
        vxt::key(d, "ctrl+b");
        ASSERT_TRUE(traced("command\tset font style \"B\"", bolds + 1)) << trace();
        const bool bold = vxt::comes_to_show(d, win, s.text, face(true, pt), 10);
        if (!bold || vxt::shows_text(d, win, s.text, face(false, pt))) note(s.text + (" bold " + at));
        // Bold taken off from the menu: the plain face again.
        ASSERT_NO_FATAL_FAILURE(choose({"Format", "Style", "Bold"}));
        ASSERT_TRUE(p.wait_trace("command\tset font style \"b\"")) << trace();
        const bool plain = vxt::comes_to_show(d, win, s.text, face(false, pt), 10);
        if (!plain || vxt::shows_text(d, win, s.text, face(true, pt))) note(s.text + (" unbold " + at));
        // Bold again, left on: the next zoom repaints it.
        vxt::move(d, win, 700, 600);
        vxt::key(d, "ctrl+b");
        ASSERT_TRUE(traced("command\tset font style \"B\"", bolds + 2)) << trace();
    }
    // Every cell bold at the last zoom, each in its own size.
    const int last = steps[std::size(steps) - 1].zoom;
    for (const step &s : steps) {
        const int pt = nearest(sizes, (s.points * last + 50) / 100);
        if (!vxt::comes_to_show(d, win, s.text, face(true, pt), 10))
            note(s.text + (" bold at " + std::to_string(last)) + "% at the end");
    }
    EXPECT_EQ(wrong, "") << "cells not in the face of their weight and zoomed size";
}

}  // namespace
