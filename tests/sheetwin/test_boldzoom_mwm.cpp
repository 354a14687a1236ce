// Bold chosen while the sheet is zoomed, in the running program under the
// window manager: the size picked from Format > Size with the pointer, Bold
// set by its quick key and taken off again from Format > Style with the
// pointer, at several zooms and sizes. Each cell is read off the screen
// in the server's face of its weight at the nearest size the family has.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

namespace {

// A font folder put first in the server's path for the test's time: its
// fonts.dir lists faces whose files are not there, so that the server
// lists them but cannot open them.
class unopenable_faces {
    Display *x;
    std::vector<std::string> keep;

public:
    unopenable_faces(Display *display, const std::string &folder, const std::vector<std::string> &names) : x(display) {
        mkdir(folder.c_str(), 0755);
        std::ofstream dirfile(folder + "/fonts.dir");
        dirfile << names.size() << "\n";
        for (size_t i = 0; i < names.size(); i++) dirfile << "gone" << i << ".pcf.gz " << names[i] << "\n";
        dirfile.close();
        int n = 0;
        char **path = XGetFontPath(x, &n);
        for (int i = 0; i < n; i++) keep.push_back(path[i]);
        if (path) XFreeFontPath(path);
        std::vector<std::string> with = keep;
        with.insert(with.begin(), folder);
        set(with);
    }
    ~unopenable_faces() { set(keep); }
    void set(const std::vector<std::string> &dirs) {
        std::vector<char *> p;
        for (const std::string &s : dirs) p.push_back(const_cast<char *>(s.c_str()));
        XSetFontPath(x, p.data(), int(p.size()));
        XSync(x, False);
    }
};

// A size of the family that the server lists in both weights and cannot
// open, met at 120 % by a 14-point cell: the cell is drawn in the face of
// its weight at the nearest size that opens, as the zoom goes there and
// back, with Bold set from the menu by the pointer and taken off by its key.
TEST_F(MwmBoldZoom, AFaceTheServerListsButCannotOpenGivesTheNearestThatOpens) {
    const std::vector<int> sizes = helvetica_sizes(x);
    ASSERT_GE(sizes.size(), 4u);
    const int zoomed = (14 * 120 + 50) / 100;
    ASSERT_EQ(std::find(sizes.begin(), sizes.end(), zoomed), sizes.end());
    const int pt = nearest(sizes, zoomed), plain = nearest(sizes, 14);
    auto listed = [&](bool bold) {
        return "-adobe-helvetica-" + std::string(bold ? "bold" : "medium") + "-r-normal--24-" +
               std::to_string(zoomed * 10) + "-100-100-p-130-iso8859-1";
    };
    unopenable_faces gone(x, dir + "/fonts", {listed(true), listed(false)});
    for (bool bold : {true, false}) {
        int n = 0;
        char **l = XListFonts(x, listed(bold).c_str(), 1, &n);
        if (l) XFreeFontNames(l);
        ASSERT_EQ(n, 1) << "the server does not list " << listed(bold);
        XFontStruct *f = XLoadQueryFont(x, listed(bold).c_str());
        if (f) XFreeFont(x, f);
        ASSERT_EQ(f, nullptr) << "the server opens " << listed(bold);
    }
    const std::string made = dir + "/made.wkv";
    run_vxcalc(dir, "A1\t=UPPER(\"sum\")\n!select blocks A1..A1\n!height 640\n", {"--save", "native", made});
    ASSERT_NO_FATAL_FAILURE(startwith("faces.wkv", slurp(made)));
    command("window zoom 1.2");
    command("select blocks A1..A1");
    ASSERT_NO_FATAL_FAILURE(choose({"Format", "Size", "14"}));
    ASSERT_TRUE(p.wait_trace("command\tset font size 14")) << trace();
    std::string wrong;
    auto check = [&](bool bold, int points, const std::string &when) {
        const bool right = vxt::comes_to_show(d, win, "SUM", face(bold, points), 10);
        if (!right || vxt::shows_text(d, win, "SUM", face(!bold, points))) wrong += " " + when + ";";
    };
    check(false, pt, "plain at 120 %");
    ASSERT_NO_FATAL_FAILURE(choose({"Format", "Style", "Bold"}));
    ASSERT_TRUE(p.wait_trace("command\tset font style \"B\"")) << trace();
    check(true, pt, "bold at 120 %");
    command("window zoom 1");
    check(true, plain, "bold at 100 %");
    command("window zoom 1.2");
    check(true, pt, "bold at 120 % again");
    // Bold off by its key, the pointer over the sheet, the selection kept.
    vxt::move(d, win, 700, 600);
    command("select blocks A1..A1");
    const size_t plains = count("command\tset font style \"b\"");
    vxt::key(d, "ctrl+b");
    ASSERT_TRUE(traced("command\tset font style \"b\"", plains + 1)) << trace();
    check(false, pt, "bold taken off at 120 %");
    EXPECT_EQ(wrong, "") << "the cell is not in the face of its weight at the nearest size the server opens";
}

}  // namespace
