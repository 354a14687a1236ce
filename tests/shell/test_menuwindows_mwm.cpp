// The items of the standard menus whose effect is a window, a dialog, a
// file or the program's end, chosen with the pointer from the running
// program's menu bar under the window manager, one program for them all,
// in the order of their rows in the table of effects
// (tests/objects/menuwalk_effects.txt, the rows marked "window:"). Each
// row's steps say what to prepare, what must come on the screen, what to
// answer and what must have changed; see step() for the steps.
#include <gtest/gtest.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/menu_harness.h"
#include "support/effects_table.h"
#include "support/xharness.h"

namespace {

// The fonts of cells and of help topic titles with the default resources.
const char *const CELL_FONT = "-*-helvetica-medium-r-normal--*-120-100-100-*-*-*-*";
const char *const TOPIC_FONT = "-*-helvetica-bold-r-normal--*-140-*-*-*-*-*-*";

// A1 "Hello", B1 10; A2..A4 3, 1, 2; B2..B4 4, 5, 6.
const char *const SHEET = "Hello\t10\n3\t4\n1\t5\n2\t6\n";

struct geom {
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false, iconic = false;
};

// Windows read here may go at any time: their errors are no failure.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

class MwmMenuWindows : public vxmenu::MenuProgramTest {
protected:
    void SetUp() override {
        MenuProgramTest::SetUp();
        XSetErrorHandler(ignore_errors);
    }
    unsigned long current = 0;      // the window of the last window= step
    size_t tracefrom = 0;           // trace lines before the item was chosen
    std::map<std::string, geom> kept;
    int solidbefore = 0;            // solid lines across the cells before the choice
    std::vector<unsigned long> known;  // the windows shown before the choice
    long corner = -1;                  // ink at a cell's corner, kept by mark=

    // True once the program ended (its status kept).
    bool ended() {
        int st = 0;
        if (p.pid > 0 && waitpid(p.pid, &st, WNOHANG) == p.pid) {
            p.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            p.pid = -1;
        }
        return p.pid <= 0;
    }
    // The ids of the mapped windows.
    std::vector<unsigned long> shown() {
        vxt::runresult r = vxt::run({"xdotool", "search", "--onlyvisible", "--name", "."}, {{"DISPLAY", d}}, 10);
        std::vector<unsigned long> out;
        std::istringstream s(r.out);
        for (std::string l; std::getline(s, l);) out.push_back(std::stoul(l));
        return out;
    }
    // A command line typed into the sheet's edit bar after a click on the
    // window's title bar (the selection stays).
    void typed(const std::string &line) {
        click(win, 60, -10);
        const size_t before = p.trace_lines().size();
        vxt::type(d, line);
        vxt::key(d, "ctrl+Return");
        EXPECT_TRUE(waitfor([&] { return p.trace_lines().size() > before; })) << line;
    }

    // $DIR: the scratch folder; $HOME: the program's home folder; $START:
    // the folder it was started in.
    std::string sub(std::string s) const {
        for (auto [k, v] : {std::pair<std::string, std::string>{"$DIR", dir}, {"$HOME", p.home}, {"$START", p.launch}})
            for (size_t at; (at = s.find(k)) != std::string::npos;) s.replace(at, k.size(), v);
        return s;
    }
    geom geometry(unsigned long w) {
        geom g;
        XWindowAttributes a{};
        if (!w || !XGetWindowAttributes(x, Window(w), &a)) return g;
        Window child = 0;
        XTranslateCoordinates(x, Window(w), a.root, 0, 0, &g.x, &g.y, &child);
        g.w = a.width;
        g.h = a.height;
        g.viewable = a.map_state == IsViewable;
        Atom state = XInternAtom(x, "WM_STATE", False), type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(x, Window(w), state, 0, 2, False, state, &type, &format, &n, &left, &data) == Success &&
            data && n >= 1)
            g.iconic = reinterpret_cast<long *>(data)[0] == IconicState;
        if (data) XFree(data);
        return g;
    }
    // The client window of that name, shown or iconified.
    unsigned long anywindow(const std::string &name) {
        vxt::runresult r = vxt::run({"xdotool", "search", "--name", "^" + name + "$"}, {{"DISPLAY", d}}, 10);
        std::istringstream s(r.out);
        for (std::string l; std::getline(s, l);) {
            const unsigned long w = std::stoul(l);
            char *got = nullptr;
            if (XFetchName(x, Window(w), &got) && got) {
                const bool same = name == got;
                XFree(got);
                if (same) return w;
            }
        }
        return 0;
    }
    // Columns (or rows) of the sheet's cells dark from end to end: the
    // lines between panes (the grid is dotted).
    int solidlines() {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(x, Window(win), &a)) return -1;
        const vxmenu::box cells{60, 80, a.width - 30, a.height - 30};
        int width = 0, n = 0;
        auto px = pixels(win, cells, &width);
        if (!width) return -1;
        const int height = int(px.size()) / width;
        for (int c = 0; c < width; c++) {
            int dark = 0;
            for (int r = 0; r < height; r++) dark += inked(px[size_t(r * width + c)]);
            n += dark > height * 95 / 100;
        }
        for (int r = 0; r < height; r++) {
            int dark = 0;
            for (int c = 0; c < width; c++) dark += inked(px[size_t(r * width + c)]);
            n += dark > width * 95 / 100;
        }
        return n;
    }
    // Clicks the label (of a button) where the window shows it.
    bool button(unsigned long w, const std::string &label) {
        int bx = 0, by = 0;
        if (!waitfor([&] {
                return vxt::text_at(d, w, label, vxt::message_font, &bx, &by) ||
                       vxt::text_at(d, w, label, vxt::box_font, &bx, &by);
            }, 50))
            return false;
        click(w, bx, by);
        return true;
    }
    bool traced_since(const std::string &line) {
        return waitfor([&] {
            auto l = p.trace_lines();
            for (size_t i = tracefrom; i < l.size(); i++)
                if (l[i] == line) return true;
            return false;
        });
    }
    bool exists(const std::string &f) {
        struct stat st{};
        return stat(sub(f).c_str(), &st) == 0;
    }
    std::string head(const std::string &f, size_t n) {
        std::ifstream in(sub(f), std::ios::binary);
        std::string s(n, '\0');
        in.read(s.data(), std::streamsize(n));
        s.resize(size_t(in.gcount()));
        return s;
    }
    // The window's top-level ancestor (its window manager frame), 0 when gone.
    unsigned long frame(unsigned long w) {
        Window at = Window(w), root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        while (at && XQueryTree(x, at, &root, &parent, &kids, &n)) {
            if (kids) XFree(kids);
            if (parent == root) return at;
            at = parent;
        }
        return 0;
    }
    // True when the keyboard's focus is in the window of that name.
    bool focused(const std::string &name) {
        Window f = 0, root = 0, parent = 0, *kids = nullptr;
        int revert = 0;
        unsigned n = 0;
        const unsigned long w = anywindow(name);
        XGetInputFocus(x, &f, &revert);
        for (; w && f > PointerRoot; f = parent) {
            if (f == Window(w)) return true;
            if (!XQueryTree(x, f, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
        }
        return false;
    }
    // The stacking place of the window's frame among the root's children
    // (higher is nearer the front), -1 when it is not there.
    int stacked(unsigned long w) {
        const unsigned long fr = frame(w);
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        int at = -1;
        if (fr && XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n))
            for (unsigned i = 0; i < n; i++)
                if (kids[i] == Window(fr)) at = int(i);
        if (kids) XFree(kids);
        return at;
    }
    // Two kept geometries tile: side by side or one above the other,
    // neither covering the other.
    static bool apart(const geom &a, const geom &b) {
        return a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
    }

    // One step of a row: what it does or checks, false when it failed.
    bool step(const std::string &k, const std::string &raw) {
        const std::string v = sub(raw);
        if (k == "window") {  // a window of that title comes; the next steps act on it
            if (!waitfor([&] { return (current = window_named(v)) != 0; })) return false;
            vxt::pause_ms(300);
            return true;
        }
        if (k == "shows") {  // in a dialog's face or a message box's
            return waitfor([&] {
                return vxt::shows_text(d, current, v, vxt::message_font) || vxt::shows_text(d, current, v, vxt::box_font);
            }, 50);
        }
        if (k == "topic") return vxt::comes_to_show(d, current, v, TOPIC_FONT);  // a help topic's title
        if (k == "sheet") return vxt::comes_to_show(d, win, v, CELL_FONT);      // a cell's text
        if (k == "cells") return vxt::comes_to_show(d, current, v, CELL_FONT);  // in the current window
        if (k == "nosheet") {
            vxt::pause_ms(300);
            return !vxt::shows_text(d, win, v, CELL_FONT);
        }
        if (k == "key") return vxt::key(d, v);
        if (k == "type") return vxt::type(d, v);
        if (k == "button") return button(current, v);  // a push button of the current window
        if (k == "command") {
            typed(v);
            return true;
        }
        if (k == "click") {  // a click on the middle of the sheet's cell (column, row from 0: "1,2" is B3)
            const vxmenu::box b = vxmenu::cell(std::stoi(v), std::stoi(v.substr(v.find(',') + 1)));
            click(win, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
            return true;
        }
        if (k == "newest") {  // the program's newest window (its title is no help)
            current = vxt::wait_newest(d, known, 10);
            vxt::pause_ms(300);
            return current != 0;
        }
        if (k == "script") {  // "name text": a compiled script file of the scratch folder (or at that path)
            const size_t blank = v.find(' ');
            const std::string f = v.substr(0, blank);
            return vxt::compile_script(v.substr(blank + 1), f.find('/') == std::string::npos ? dir + "/" + f : f);
        }
        if (k == "unsaved") {  // every question about unsaved changes answered so, until the end
            for (int i = 0; i < 10; i++) {
                unsigned long q = 0;
                if (!waitfor([&] { return (q = window_named("Save Changes")) || ended(); }, 50)) return false;
                if (!q) return true;
                vxt::pause_ms(300);
                current = q;
                if (!button(q, v)) return false;
                waitfor([&] { return window_named("Save Changes") != q; });
            }
            return false;
        }
        if (k == "close") {  // the window manager's close
            const unsigned long w = window_named(v);
            return w && vxt::send_delete(d, w) && waitfor([&] { return window_named(v) == 0; });
        }
        if (k == "delete") {  // the window manager's close, answered by the next steps
            const unsigned long w = window_named(v);
            return w && vxt::send_delete(d, w);
        }
        if (k == "gone") return waitfor([&] { return window_named(v) == 0; });
        if (k == "shut") return waitfor([&] { return !vxt::viewable(d, current); });  // the current window, by its kind
        if (k == "trace") return traced_since("command\t" + v);  // the line the item ran
        if (k == "beep") return traced_since("beep");
        if (k == "file") {  // a file of that name or pattern
            return waitfor([&] {
                glob_t g{};
                const bool found = glob(v.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0;
                globfree(&g);
                return found;
            });
        }
        if (k == "nofile") return !exists(v);
        if (k == "native") return waitfor([&] { return head(v, 4) == "VRLX"; });  // a native sheet file
        if (k == "holds") {  // PATH,TEXT: a file that is not native and holds the text
            const size_t comma = v.find(',');
            const std::string f = v.substr(0, comma), text = v.substr(comma + 1);
            return waitfor([&] {
                const std::string all = head(f, 1 << 20);
                return all.compare(0, 4, "VRLX") != 0 && all.find(text) != std::string::npos;
            });
        }
        if (k == "sheetwin") {  // the sheet's window is now the one of that title
            win = anywindow(v);
            return win != 0;
        }
        if (k == "keep") {  // remembers where the window is
            kept[v] = geometry(anywindow(v));
            return kept[v].w > 0;
        }
        if (k == "same") {  // back where it was kept
            return waitfor([&] {
                geom g = geometry(anywindow(v)), o = kept[v];
                return g.viewable && g.x == o.x && g.y == o.y && g.w == o.w && g.h == o.h;
            });
        }
        if (k == "moved") {  // elsewhere or in another size than kept
            return waitfor([&] {
                geom g = geometry(anywindow(v)), o = kept[v];
                return g.viewable && (g.x != o.x || g.y != o.y || g.w != o.w || g.h != o.h);
            });
        }
        if (k == "iconic") {
            return waitfor([&] {
                geom g = geometry(anywindow(v));
                return g.iconic && !g.viewable;
            });
        }
        if (k == "tiled") {  // "A,B": both shown, neither covering the other
            const size_t comma = v.find(',');
            return waitfor([&] {
                geom a = geometry(anywindow(v.substr(0, comma))), b = geometry(anywindow(v.substr(comma + 1)));
                return a.viewable && b.viewable && apart(a, b);
            });
        }
        if (k == "within") {  // "name WxH": the window lies within W by H pixels from the screen's corner
            const size_t blank = v.rfind(' '), by = v.rfind('x');
            const int w = std::stoi(v.substr(blank + 1, by - blank - 1)), h = std::stoi(v.substr(by + 1));
            return waitfor([&] {
                geom g = geometry(anywindow(v.substr(0, blank)));
                return g.viewable && g.x + g.w <= w && g.y + g.h <= h;
            });
        }
        if (k == "fills") {  // "name WxH": at least that large
            const size_t blank = v.rfind(' '), by = v.rfind('x');
            const int w = std::stoi(v.substr(blank + 1, by - blank - 1)), h = std::stoi(v.substr(by + 1));
            return waitfor([&] {
                geom g = geometry(anywindow(v.substr(0, blank)));
                return g.viewable && g.w >= w && g.h >= h;
            });
        }
        if (k == "below") {  // "name Y": the window's top at Y pixels or lower
            const size_t blank = v.rfind(' ');
            return waitfor([&] {
                geom g = geometry(anywindow(v.substr(0, blank)));
                return g.viewable && g.y >= std::stoi(v.substr(blank + 1));
            });
        }
        if (k == "focus") return waitfor([&] { return focused(v); });  // the window of that name has the keyboard
        if (k == "above") {  // "A,B": A's frame is in front of B's
            const size_t comma = v.find(',');
            return waitfor([&] {
                const int a = stacked(anywindow(v.substr(0, comma))), b = stacked(anywindow(v.substr(comma + 1)));
                return a >= 0 && b >= 0 && a > b;
            });
        }
        if (k == "mark" || k == "marked") {  // "c,r": ink at the top left corner of the cell, kept, or grown since
            const int c = std::stoi(v), r = std::stoi(v.substr(v.find(',') + 1));
            const int cx = vxmenu::FIRST_COL_X + c * vxmenu::COL_W, cy = vxmenu::cell(c, r).y1 - 3;
            const vxmenu::box b{cx - 8, cy - 8, cx + 8, cy + 8};
            if (k == "mark") return (corner = ink(b)) >= 0;
            return waitfor([&] { return ink(b) > corner + 8; });
        }
        if (k == "panes") return waitfor([&] { return solidlines() >= solidbefore + std::stoi(v); });
        if (k == "exit") return (ended() ? p.status : p.wait(30)) == std::stoi(v);
        ADD_FAILURE() << "no step " << k;
        return false;
    }
};

TEST_F(MwmMenuWindows, EveryWindowItemDoesWhatItsRowSays) {
    const std::map<std::string, vxeffects::row> table = vxeffects::table();
    // The window rows in the order of the file; the program's end last.
    std::vector<std::pair<int, std::string>> order;
    for (const auto &[name, row] : table) {
        if (row.window.empty()) continue;
        bool ends = false;
        for (const auto &c : row.checks) ends |= c.first == "exit";
        order.push_back({row.line + (ends ? 100000 : 0), name});
    }
    std::sort(order.begin(), order.end());
    ASSERT_GE(order.size(), 40u);
    ASSERT_NO_FATAL_FAILURE(startwith("menus.txt", SHEET));
    auto isstep = [](const std::string &c) {
        size_t i = 0;
        while (i < c.size() && c[i] >= 'a' && c[i] <= 'z') i++;
        return i > 0 && i < c.size() && c[i] == '=';
    };
    for (const auto &[line, name] : order) {
        SCOPED_TRACE(name);
        const vxeffects::row &row = table.at(name);
        const size_t slash = name.find('/');
        ASSERT_NE(slash, std::string::npos);
        ASSERT_TRUE(waitfor([&] { return panes().empty(); })) << "a menu is still posted";
        current = 0;
        for (const std::string &c : row.prep) {
            if (!isstep(c)) {
                typed(sub(c));
                continue;
            }
            const size_t eq = c.find('=');
            EXPECT_TRUE(step(c.substr(0, eq), c.substr(eq + 1))) << "preparing: " << c << "\n" << trace();
        }
        tracefrom = p.trace_lines().size();
        known = shown();
        solidbefore = solidlines();
        // A list that no title of the bar opens is reached through the items
        // that open it (Scripts through Script > Loaded Scripts).
        std::vector<std::string> path{name.substr(0, slash), name.substr(slash + 1)};
        for (bool up = true; up && std::find(bar.titles.begin(), bar.titles.end(), path[0]) == bar.titles.end();) {
            up = false;
            for (const auto &[item, list] : bar.submenu)
                if (list == path[0]) {
                    const size_t s = item.find('/');
                    path[0] = item.substr(s + 1);
                    path.insert(path.begin(), item.substr(0, s));
                    up = true;
                    break;
                }
        }
        choose(path);
        for (const auto &[k, v] : row.checks) {
            const bool ok = step(k, v);
            EXPECT_TRUE(ok) << k << "=" << v << "\nwindows: " << [&] {
                std::string s;
                for (auto &n : names()) s += "\"" + n + "\" ";
                return s;
            }() << "\n" << trace();
            if (!ok) break;
        }
        if (HasFatalFailure()) return;
    }
}

}  // namespace
