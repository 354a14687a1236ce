// The running program under the window manager driven through its menu
// bar with the pointer: the bar as the start-up script builds it, the
// titles found in the bar's strip and the items in the posted menu, text
// lines and ink read off the screen, and the windows by name.
#pragma once
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_fixture.h"
#include "support/xharness.h"

namespace vxmenu {

// The standard bar as the start-up script builds it: each list's item
// labels (without "~") in order, the submenu an item opens, and the
// titles of the bar.
struct barfile {
    std::vector<std::string> titles;
    std::map<std::string, std::vector<std::string>> items;
    std::map<std::string, std::string> submenu;  // "list/item" -> list
};

inline std::string bare(const std::string &s) {
    std::string out;
    for (char c : s)
        if (c != '~') out += c;
    return out;
}
// The quoted text after word in the line, "" when none.
inline std::string quoted(const std::string &l, const std::string &word) {
    size_t at = l.find(word + " \"");
    if (at == std::string::npos) return "";
    std::string out;
    for (size_t i = at + word.size() + 2; i < l.size(); i++) {
        if (l[i] == '"') {
            if (i + 1 < l.size() && l[i + 1] == '"') {
                out += '"';
                i++;
                continue;
            }
            break;
        }
        out += l[i];
    }
    return out;
}
inline barfile readbar() {
    barfile b;
    const char *home = getenv("VORLEX");
    std::ifstream in(std::string(home ? home : ".") + "/VXScript");
    std::string l, list;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.rfind("menu list ", 0) == 0) {
            std::string t = quoted(l, "list");
            list = bare(t);
            b.items[list];
            if (t.find('~') != std::string::npos) b.titles.push_back(list);
        } else if (l.rfind("menu item ", 0) == 0 && !list.empty()) {
            std::string t = bare(quoted(l, "item"));
            b.items[list].push_back(t);
            if (std::string s = quoted(l, "submenu"); !s.empty()) b.submenu[list + "/" + t] = s;
        }
    }
    return b;
}

struct box {
    int x1, y1, x2, y2;
};
// Cells of the sheet window (default sizes, 100 dpi): 104 pixels wide from
// the first column's left edge, rows 21 or 22 high; the inside of the cell
// in column c and row r (both from 0).
constexpr int FIRST_COL_X = 97, COL_W = 104, HEADING_Y = 67;
inline box cell(int c, int r) {
    const int mid = HEADING_Y + (r + 1) * 87 / 4;
    return box{FIRST_COL_X + c * COL_W + 3, mid - 8, FIRST_COL_X + (c + 1) * COL_W - 4, mid + 8};
}

// Runs of indices whose count is non-zero, runs closer than gap joined.
inline std::vector<std::pair<int, int>> runs(const std::vector<int> &n, int gap) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < int(n.size()); i++) {
        if (!n[i]) continue;
        if (!out.empty() && i - out.back().second <= gap) out.back().second = i;
        else out.push_back({i, i});
    }
    return out;
}

class MenuProgramTest : public ProgramWindowTest {
protected:
    Display *x = nullptr;
    unsigned long strip = 0;
    barfile bar = readbar();
    int shots = 0;

    void SetUp() override {
        ProgramWindowTest::SetUp();
        x = XOpenDisplay(d.c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        ProgramWindowTest::TearDown();
    }
    // Starts the program under the window manager on a text file of the
    // scratch folder holding the text.
    void startwith(const std::string &name, const std::string &text) {
        std::ofstream(dir + "/" + name) << text;
        p.wm = true;
        p.args = {dir + "/" + name};
        ASSERT_TRUE(p.start());
        win = vxt::wait_window(d, name, 30);
        ASSERT_NE(win, 0u) << p.stderr_text();
        strip = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(strip, 0u);
        ASSERT_TRUE(p.wait_trace("command\topen \"" + dir + "/" + name + "\"")) << trace();
        vxt::pause_ms(300);
    }
    void click(unsigned long on, int cx, int cy) {
        vxt::click(d, on, cx, cy);
        vxt::pause_ms(100);
    }
    // Runs a command line typed into the edit bar, once a click on an
    // empty cell gave the window the keyboard (unless the window has it and
    // the selection must stay).
    void command(const std::string &line, bool focus = true) {
        if (focus) {
            click(win, 700, 600);
            vxt::pause_ms(200);
        }
        const size_t before = p.trace_lines().size();
        vxt::type(d, line);
        vxt::key(d, "ctrl+Return");
        EXPECT_TRUE(waitfor([&] { return p.trace_lines().size() > before; })) << line;
        vxt::pause_ms(300);
    }

    // ---- The screen ----
    // The window's pixels as 0xRRGGBB, row by row (a 24-bit screen).
    std::vector<unsigned long> pixels(unsigned long w, box b, int *width = nullptr) {
        XSync(x, False);
        std::vector<unsigned long> out;
        XImage *im = XGetImage(x, Window(w), b.x1, b.y1, unsigned(b.x2 - b.x1 + 1), unsigned(b.y2 - b.y1 + 1),
                               AllPlanes, ZPixmap);
        if (!im) return out;
        for (int yy = 0; yy < im->height; yy++)
            for (int xx = 0; xx < im->width; xx++) out.push_back(XGetPixel(im, xx, yy) & 0xFFFFFF);
        if (width) *width = im->width;
        XDestroyImage(im);
        return out;
    }
    static bool inked(unsigned long c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 200; }
    // Pixels other than near-white in the sheet window's box.
    long ink(box b) {
        long n = 0;
        for (unsigned long c : pixels(win, b)) n += inked(c);
        return n;
    }
    // The first and last column with ink in the box, relative to it.
    std::pair<int, int> inkspan(box b) {
        int w = 0, lo = -1, hi = -1;
        auto px = pixels(win, b, &w);
        for (size_t i = 0; w && i < px.size(); i++)
            if (inked(px[i])) {
                int c = int(i % size_t(w));
                if (lo < 0 || c < lo) lo = c;
                hi = std::max(hi, c);
            }
        return {lo, hi};
    }
    // The inked lines of a window's text, across (rows) or along
    // (columns): full-width rules and the frame left out.
    std::vector<std::pair<int, int>> textlines(unsigned long w, bool rows, int gap) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x, Window(w), &a) || a.width < 12 || a.height < 12) return {};
        int width = 0;
        // Across a menu pane, the item's highlight frame (a pane posted by a
        // click may open in keyboard traversal, its first item framed) has
        // its sides past the right end of the item texts: left out, they
        // join no two lines.
        const box inside{4, 4, rows ? a.width - 11 : a.width - 5, a.height - 5};
        auto px = pixels(w, inside, &width);
        if (!width) return {};
        const int height = int(px.size()) / width;
        std::vector<int> n(size_t(rows ? height : width), 0);
        for (int yy = 0; yy < height; yy++)
            for (int xx = 0; xx < width; xx++) n[size_t(rows ? yy : xx)] += inked(px[size_t(yy * width + xx)]);
        const int across = rows ? width : height;
        for (int &v : n)
            if (v > across * 7 / 10) v = 0;  // a rule
        auto r = runs(n, gap);
        for (auto &s : r) s.first += 4, s.second += 4;
        return r;
    }
    // The viewable panes of posted menus (the children of the toolkit's
    // override-redirect menu shells).
    std::set<unsigned long> panes() {
        std::set<unsigned long> out;
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        XSync(x, False);
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n)) return out;
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(x, kids[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
            // Off the screen: the window manager's own.
            if (a.x < 0 || a.y < 0 || a.x >= DisplayWidth(x, DefaultScreen(x)) || a.y >= DisplayHeight(x, DefaultScreen(x)))
                continue;
            Window r2 = 0, p2 = 0, *sub = nullptr;
            unsigned m = 0;
            if (!XQueryTree(x, kids[i], &r2, &p2, &sub, &m)) continue;
            for (unsigned j = 0; j < m; j++) {
                XWindowAttributes b{};
                if (XGetWindowAttributes(x, sub[j], &b) && b.map_state == IsViewable && b.width > 20 && b.height > 20)
                    out.insert(sub[j]);
            }
            if (sub) XFree(sub);
        }
        if (kids) XFree(kids);
        return out;
    }
    // The names of the mapped windows.
    std::set<std::string> names() {
        vxt::runresult r = vxt::run({"xdotool", "search", "--onlyvisible", "--name", ".", "getwindowname", "%@"},
                                    {{"DISPLAY", d}}, 10);
        std::set<std::string> out;
        std::istringstream s(r.out);
        for (std::string l; std::getline(s, l);) out.insert(l);
        return out;
    }
    bool named(const std::string &name) {
        return waitfor([&] { return names().count(name) > 0; });
    }

    // The lowest text line of a dialog (a child window as wide as a text
    // field and one line high), or 0.
    unsigned long lowestfield(unsigned long dialog) {
        unsigned long best = 0;
        int besty = -1;
        std::vector<Window> todo{Window(dialog)};
        while (!todo.empty()) {
            Window w = todo.back(), root = 0, parent = 0, *kids = nullptr;
            todo.pop_back();
            unsigned n = 0;
            if (!XQueryTree(x, w, &root, &parent, &kids, &n)) continue;
            for (unsigned i = 0; i < n; i++) {
                todo.push_back(kids[i]);
                XWindowAttributes a{};
                int rx = 0, ry = 0;
                Window child = 0;
                if (!XGetWindowAttributes(x, kids[i], &a) || a.map_state != IsViewable) continue;
                XTranslateCoordinates(x, kids[i], a.root, 0, 0, &rx, &ry, &child);
                if (a.width > 150 && a.height > 20 && a.height < 45 && ry > besty) best = kids[i], besty = ry;
            }
            if (kids) XFree(kids);
        }
        return best;
    }
    unsigned long window_named(const std::string &name) {
        vxt::runresult r = vxt::run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, {{"DISPLAY", d}}, 10);
        return r.out.empty() ? 0 : std::stoul(r.out);
    }

    // ---- The menus ----
    // Clicks the item of the posted menu list (a pane that came after
    // `before`) with that label; the pane it was in.
    unsigned long pick(const std::string &list, const std::string &label, const std::set<unsigned long> &before) {
        // The generated lists (names, scripts) hold just the one asked for.
        std::vector<std::string> labels = bar.items[list];
        if (labels.empty()) labels = {label};
        // The window list has the windows after its own items.
        const bool more = list == "Window";
        if (more && std::find(labels.begin(), labels.end(), label) == labels.end()) return pickwindow(label, before);
        const auto at = std::find(labels.begin(), labels.end(), label);
        EXPECT_NE(at, labels.end()) << label << " is no item of " << list;
        if (at == labels.end()) return 0;
        unsigned long pane = 0;
        std::vector<std::pair<int, int>> lines;
        const bool posted = waitfor([&] {
            for (unsigned long w : panes())
                if (!before.count(w)) pane = w;
            if (!pane) return false;
            lines = textlines(pane, true, 7);
            return more ? lines.size() >= labels.size() : lines.size() == labels.size();
        });
        EXPECT_TRUE(posted) << list << ": " << lines.size() << " lines for " << labels.size() << " items";
        if (!posted) return 0;
        const auto &line = lines[size_t(at - labels.begin())];
        click(pane, 24, (line.first + line.second) / 2);
        return pane;
    }
    // Clicks the window-list entry with that title where the posted pane
    // (one that came after `before`) shows it in the menus' face.
    unsigned long pickwindow(const std::string &title, const std::set<unsigned long> &before) {
        unsigned long pane = 0;
        int tx = 0, ty = 0;
        const bool found = waitfor([&] {
            for (unsigned long w : panes())
                if (!before.count(w)) pane = w;
            return pane && vxt::text_at(d, pane, title, vxt::box_font, &tx, &ty);
        });
        EXPECT_TRUE(found) << title << " is not in the window list";
        if (!found) return 0;
        click(pane, tx, ty);
        return pane;
    }
    // Clicks the title of the bar; the panes posted before.
    void post(const std::string &title, std::set<unsigned long> *before) {
        ASSERT_TRUE(waitfor([&] { return panes().empty(); })) << "a menu is still posted";
        std::vector<std::pair<int, int>> spans;
        ASSERT_TRUE(waitfor([&] { return (spans = textlines(strip, false, 6)).size() == bar.titles.size(); }))
            << spans.size() << " titles in the strip";
        const auto t = std::find(bar.titles.begin(), bar.titles.end(), title);
        ASSERT_NE(t, bar.titles.end());
        XWindowAttributes a{};
        XGetWindowAttributes(x, Window(strip), &a);
        const auto &span = spans[size_t(t - bar.titles.begin())];
        *before = panes();
        click(strip, (span.first + span.second) / 2, a.height / 2);
    }
    // Chooses list/item/subitem... from the bar with the pointer.
    void choose(const std::vector<std::string> &path) {
        SCOPED_TRACE(path.back());
        std::set<unsigned long> before;
        ASSERT_NO_FATAL_FAILURE(post(path[0], &before));
        std::string list = path[0];
        for (size_t i = 1; i < path.size(); i++) {
            const unsigned long pane = pick(list, path[i], before);
            ASSERT_NE(pane, 0u);
            before.insert(pane);
            if (i + 1 < path.size()) {
                auto s = bar.submenu.find(list + "/" + path[i]);
                ASSERT_NE(s, bar.submenu.end()) << path[i] << " opens no submenu";
                list = s->second;
            }
        }
    }
};

}  // namespace vxmenu
