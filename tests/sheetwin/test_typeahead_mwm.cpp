// Typing ahead: generated sequences of keys, clicks, drags and a menu
// choice sent to the running program four ways (one at a time, each
// settled; in one XTEST batch; 80 ms apart while the program is stopped;
// half a millisecond apart with no wait) must leave the same cells and the
// same trace. Also with a sheet of 100,000 formulas recalculating while
// the keys arrive, and command lines typed behind window changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sheetwin/made_sheets.h"
#include "support/busywatch.h"
#include "support/program_fixture.h"
#include "support/xharness.h"
#include "support/xtestlib.h"

namespace {

// Window pixels of the default layout (100 dpi): the cells start here.
constexpr int FIRST_COL_X = 97, COL_W = 104, HEADING_Y = 67, ROW_H = 22;
constexpr int EDIT_TITLE_X = 68, TITLE_Y = 18;

// One thing the user does: a key (an X keysym name, with "ctrl+", "alt+" or
// "shift+" in front), a click or a drag at window pixels, or the first
// item of the Edit menu chosen with the pointer.
struct step {
    enum kind_t { KEY, CLICK, SHIFTCLICK, DRAG, MENU, ITEM } kind = KEY;
    std::string key;
    int x = 0, y = 0, x2 = 0, y2 = 0;
};
using sequence = std::vector<step>;

std::string show(const step &s) {
    switch (s.kind) {
    case step::KEY: return s.key;
    case step::CLICK: return "click(" + std::to_string(s.x) + "," + std::to_string(s.y) + ")";
    case step::SHIFTCLICK: return "shift+click(" + std::to_string(s.x) + "," + std::to_string(s.y) + ")";
    case step::DRAG:
        return "drag(" + std::to_string(s.x) + "," + std::to_string(s.y) + "->" + std::to_string(s.x2) + "," +
               std::to_string(s.y2) + ")";
    case step::MENU: return s.key == "now" ? "menu(Edit>Undo, typing on)" : "menu(Edit>Undo)";
    case step::ITEM: return "item";
    }
    return "?";
}

std::string show(const sequence &q) {
    std::string t;
    for (const step &s : q) t += (t.empty() ? "" : " ") + show(s);
    return t;
}

// The keys that type the text.
void typed(sequence &q, const std::string &text) {
    for (char c : text) {
        step s;
        s.key = std::string(1, c);
        q.push_back(s);
    }
}

void keyed(sequence &q, const std::string &k) {
    step s;
    s.key = k;
    q.push_back(s);
}

// Generated sequences: digits, words, formulas, every movement key, Tab,
// Return, Escape, BackSpace, Control+Return command lines and quick keys;
// with pointer, clicks on cells, a drag and a menu choice. Each ends with
// a key that ends an entry, so that what it typed is entered or dropped.
struct generator {
    std::mt19937 rnd;
    // Where a formula goes, and the key that ends one before a pointer
    // step: drawn apart, so that every other draw, and every sequence
    // without a formula, stays what it was before formulas were placed.
    std::mt19937 place;
    explicit generator(unsigned seed) : rnd(seed), place(seed ^ 0x5bd1e995u) {}
    int pick(int n) { return int(rnd() % unsigned(n)); }
    std::string cell() { return std::string(1, char('A' + pick(6))) + std::to_string(1 + pick(14)); }
    std::string number() {
        const char *const n[] = {"7", "21", "41", "-3", "2.5", "1000", "0"};
        return n[pick(7)];
    }
    // Entries: numbers, words and formulas. Half the formulas go on a cell
    // that a command line selects and name only cells of the rows above
    // it, so that no formula depends on itself, not even through others:
    // no entry puts up a circular reference's box, whose value would be an
    // artefact of how many passes the recalculation got. The other half
    // are typed wherever the cursor is and name no cell. Entries typed one
    // behind another without a key between can still be refused (the text
    // no longer reads), and a refused entry's box comes up. True when the
    // entry is a formula; *placed counts the steps of the command line.
    bool entry(sequence &q, int *placed) {
        switch (pick(5)) {
        case 0:
        case 1:
        case 2: {
            const char *const w[] = {"abc", "Net", "x y", "Q1"};
            typed(q, pick(3) ? number() : w[pick(4)]);
            if (pick(4) == 0) {
                keyed(q, "BackSpace");
                typed(q, "5");
            }
            return false;
        }
        case 3: {
            const int row = oncell(q, placed);
            typed(q, "=" + operand(row) + (pick(2) ? "+" : "*") + number());
            return true;
        }
        default: {
            const int row = oncell(q, placed);
            typed(q, "=sum(" + operand(row) + (row ? ".." : ",") + operand(row) + ")");
            return true;
        }
        }
    }
    // For half the formulas, the cursor on a cell of rows 2 to 14 by a
    // command line: its row; else 0.
    int oncell(sequence &q, int *placed) {
        if (place() % 2) return 0;
        const int row = 2 + int(place() % 13);
        const size_t had = q.size();
        keyed(q, "Escape");
        typed(q, "select cell " + std::string(1, char('A' + place() % 6)) + std::to_string(row));
        keyed(q, "ctrl+Return");
        *placed += int(q.size() - had);
        return row;
    }
    // A cell of the rows above the row, or with row 0 a number; from the
    // draws of a cell.
    std::string operand(int row) {
        if (!row) return std::to_string(pick(6) * 14 + pick(14));
        return std::string(1, char('A' + pick(6))) + std::to_string(1 + pick(14) % (row - 1));
    }
    void move(sequence &q) {
        const char *const m[] = {"Up",   "Down",      "Left",       "Right",     "Up",   "Down",
                                 "Next", "Prior",     "ctrl+Right", "ctrl+Down", "Home", "Tab",
                                 "Tab",  "shift+Tab", "Return",     "shift+Return", "KP_Enter"};
        keyed(q, m[pick(17)]);
    }
    step point(bool pointer) {
        step s;
        s.kind = step::CLICK;
        s.x = FIRST_COL_X + 10 + pick(5 * COL_W);
        s.y = HEADING_Y + ROW_H + 4 + pick(12 * ROW_H);
        (void)pointer;
        return s;
    }
    // A key that ends an entry, drawn from the draws given.
    static void end(sequence &q, std::mt19937 &from) {
        const char *const e[] = {"Return", "Tab", "Down", "Up", "Right", "Next"};
        keyed(q, e[from() % 6]);
    }
    sequence make(int length, bool pointer) {
        sequence q;
        int clicks = 0;
        // The steps that place formulas and end them before a pointer step,
        // which the length leaves out.
        int placed = 0;
        // A formula is in the field: a click or drag on a cell would point
        // at it, and might name the formula's own cell.
        bool formula = false;
        while (int(q.size()) - placed < length) {
            const int what = pick(pointer ? 16 : 13);
            if (what < 4) formula = entry(q, &placed) || formula;
            else if (what < 9) {
                move(q);
                formula = false;
            } else if (what == 9) {
                keyed(q, "Escape");
                formula = false;
            } else if (what == 10) {
                formula = false;
                // A command line in an empty field.
                const char *const c[] = {"select cell ", "put 5, ", "put \"t\", "};
                keyed(q, "Escape");
                typed(q, c[pick(3)] + cell());
                keyed(q, "ctrl+Return");
            } else if (what == 11) {
                const char *const k[] = {"ctrl+a", "ctrl+c", "Delete"};
                keyed(q, k[pick(3)]);
            } else if (what == 12) {
                keyed(q, "End");
            } else if (clicks < 1) {
                // One pointer action a sequence, so that no two clicks make
                // a double click in one way of sending and not in another.
                clicks++;
                if (formula) {
                    end(q, place);
                    placed++;
                }
                formula = false;
                step s = point(pointer);
                const int how = pick(4);
                if (how == 1) s.kind = step::SHIFTCLICK;
                if (how == 2) {
                    s.kind = step::DRAG;
                    step e = point(pointer);
                    s.x2 = e.x;
                    s.y2 = e.y;
                }
                if (how == 3) s.kind = step::MENU;
                q.push_back(s);
            }
        }
        end(q, rnd);
        return q;
    }
};

// FAST: half a millisecond apart with no wait, as keys typed on while the
// program works come between its steps.
enum way { ALONE, BATCH, STOPPED, FAST };
const char *wayname(way w) {
    return w == ALONE ? "one at a time" : w == BATCH ? "in one batch" : w == STOPPED ? "while stopped" : "typed fast";
}

class MwmTypeAhead : public ProgramWindowTest {
protected:
    Display *x = nullptr;
    xtest xt;
    unsigned long strip = 0;
    int ox = 0, oy = 0;

    void TearDown() override {
        if (x) XCloseDisplay(x);
        x = nullptr;
        ProgramWindowTest::TearDown();
    }

    void open(const std::string &name, const std::string &bytes, bool textfile) {
        if (x) XCloseDisplay(x);
        x = nullptr;
        if (p.pid > 0) {
            p.signal(SIGTERM);
            p.wait(20);
            // The server drops the windows of a program gone once it has
            // seen it go (a while on a loaded machine): until then a window
            // of the same name may be the old program's.
            for (unsigned long old : {win, strip})
                for (int i = 0; old && i < 2000 && vxt::viewable(d, old); i++) vxt::pause_ms(5);
        }
        p = vxt::program{};
        p.wm = true;
        if (textfile) {
            start_on(name, bytes);
        } else {
            std::ofstream(dir + "/" + name) << bytes;
            p.args = {dir + "/" + name};
            ASSERT_TRUE(p.start());
            win = vxt::wait_window(d, name, 120);
            ASSERT_NE(win, 0u) << p.stderr_text();
            ASSERT_TRUE(p.wait_trace("command\topen \"" + dir + "/" + name + "\"", 120)) << trace();
        }
        if (HasFatalFailure()) return;
        strip = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(strip, 0u);
        x = XOpenDisplay(d.c_str());
        ASSERT_NE(x, nullptr);
        ASSERT_TRUE(xt.load()) << "libXtst.so.6";
        ASSERT_TRUE(vxt::window_origin(d, win, &ox, &oy));
        // The window has the keyboard once a click in it took; the cursor
        // back on A1.
        vxt::click(d, win, FIRST_COL_X + 8 * COL_W / 2, HEADING_Y + 20 * ROW_H);
        settle();
        send({keyed1("Home")}, ALONE);
    }
    // The bytes of the native sheet that vxcalc saves of the entries.
    std::string native(const std::string &entries, const std::string &name) {
        const std::string made = dir + "/" + name;
        run_vxcalc(dir, entries, {"--quiet", "--save", "native", made});
        return slurp(made);
    }
    // The same of the entries `head` and 100,000 formulas on A1
    // (K2000..T11999), whose recalculation takes a while.
    std::string busysheet(const std::string &head) {
        std::string entries = head;
        for (int r = 2000; r < 12000; r++)
            for (int c = 0; c < 10; c++)
                entries += std::string(1, char('K' + c)) + std::to_string(r) + "\t=$A$1+" + std::to_string(c) + "\n";
        return native(entries, "big.wkv");
    }
    // The cursor on A1, by a command line.
    void to_a1() {
        sequence go;
        keyed(go, "Escape");
        typed(go, "select cell A1");
        keyed(go, "ctrl+Return");
        send(go, ALONE);
        settle(20);
    }
    static step keyed1(const std::string &k) {
        step s;
        s.key = k;
        return s;
    }

    // Processor time so far (ns) of a process, and its state letter.
    static long long runtime(pid_t pid) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
        long long t = -1;
        f >> t;
        return t;
    }
    static char state(pid_t pid) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t at = s.rfind(')');
        return at != std::string::npos && at + 2 < s.size() ? s[at + 2] : '?';
    }
    char state() const { return state(p.pid); }
    // The X server that draws for the program and the window manager that
    // hands the keyboard around, from the fixture's files (0: none).
    pid_t server = 0, manager = 0;
    bool fixture_read = false;
    void read_fixture() {
        if (fixture_read) return;
        fixture_read = true;
        const std::string dir = getenv("VX_XDIR") ? getenv("VX_XDIR") : "";
        std::ifstream(dir + "/xvfb.pid") >> server;
        std::ifstream(dir + "/mwm.pid") >> manager;
    }
    // The processor time of the program, the server and the window manager
    // together; whether all three sleep. One that waits for a processor
    // (a loaded machine) is not asleep: it still has work.
    long long runtime() {
        read_fixture();
        long long t = runtime(p.pid);
        for (pid_t q : {server, manager})
            if (q > 0) t += runtime(q);
        return t;
    }
    bool asleep() {
        read_fixture();
        if (state() != 'S') return false;
        for (pid_t q : {server, manager})
            if (q > 0 && state(q) != 'S') return false;
        return true;
    }
    // Waits until the program has handled what the server gave it: it, the
    // server and the window manager asleep, none using processor time for
    // a while. Gives up after 10 s of the test's own time.
    void settle(int quiet_ms = 5) {
        if (x) XSync(x, False);
        long long last = runtime();
        int still = 0;
        for (int i = 0; i < 10000 && still < quiet_ms; i++) {
            usleep(1000);
            const long long now = runtime();
            if (now == last && asleep()) still++;
            else still = 0;
            last = now;
        }
    }
    // Stops the program and waits until it has stopped (a loaded machine
    // may take a while to stop a process that waits for a processor).
    void stop() {
        p.signal(SIGSTOP);
        for (int i = 0; i < 10000 && state() != 'T'; i++) usleep(1000);
        ASSERT_EQ(state(), 'T') << "the program did not stop";
    }

    unsigned keycode(KeySym ks, bool *shift) {
        const KeyCode kc = XKeysymToKeycode(x, ks);
        *shift = kc && XkbKeycodeToKeysym(x, kc, 0, 0) != ks && XkbKeycodeToKeysym(x, kc, 0, 1) == ks;
        return kc;
    }
    // The X events of one step, flushed at once.
    void events(const step &s) {
        if (s.kind == step::KEY) {
            std::string k = s.key;
            std::vector<unsigned> mods;
            for (;;) {
                if (k.rfind("ctrl+", 0) == 0 && k.size() > 5) {
                    mods.push_back(XKeysymToKeycode(x, XK_Control_L));
                    k = k.substr(5);
                } else if (k.rfind("shift+", 0) == 0 && k.size() > 6) {
                    mods.push_back(XKeysymToKeycode(x, XK_Shift_L));
                    k = k.substr(6);
                } else if (k.rfind("alt+", 0) == 0 && k.size() > 4) {
                    mods.push_back(XKeysymToKeycode(x, XK_Alt_L));
                    k = k.substr(4);
                } else {
                    break;
                }
            }
            KeySym ks = k.size() == 1 ? KeySym((unsigned char)k[0]) : XStringToKeysym(k.c_str());
            if (k == " ") ks = XK_space;
            bool shift = false;
            const unsigned kc = keycode(ks, &shift);
            ASSERT_NE(kc, 0u) << k;
            if (shift) mods.push_back(XKeysymToKeycode(x, XK_Shift_L));
            for (unsigned m : mods) xt.key(x, m, True, 0);
            xt.key(x, kc, True, 0);
            xt.key(x, kc, False, 0);
            for (auto m = mods.rbegin(); m != mods.rend(); ++m) xt.key(x, *m, False, 0);
        } else {
            const unsigned shiftkc = XKeysymToKeycode(x, XK_Shift_L);
            const int px = s.kind == step::MENU ? EDIT_TITLE_X : s.x, py = s.kind == step::MENU ? TITLE_Y : s.y;
            int bx = ox, by = oy;
            if (s.kind == step::MENU) vxt::window_origin(d, strip, &bx, &by);
            if (s.kind == step::ITEM) bx = by = 0;
            if (s.kind == step::SHIFTCLICK) xt.key(x, shiftkc, True, 0);
            xt.motion(x, -1, bx + px, by + py, 0);
            xt.button(x, 1, True, 0);
            if (s.kind == step::DRAG) {
                xt.motion(x, -1, bx + (px + s.x2) / 2, by + (py + s.y2) / 2, 0);
                xt.motion(x, -1, bx + s.x2, by + s.y2, 0);
            }
            xt.button(x, 1, False, 0);
            if (s.kind == step::SHIFTCLICK) xt.key(x, shiftkc, False, 0);
        }
    }

    // The pixels of the rectangle of the sheet's window.
    std::string pixels(int px, int py, int w, int h) {
        XSync(x, False);
        XImage *im = XGetImage(x, win, px, py, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!im) return "";
        std::string out;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) out += std::to_string(XGetPixel(im, i, j)) + ",";
        XDestroyImage(im);
        return out;
    }
    // The window's vertical scroll bar (narrow and tall, inside it), or 0;
    // its size in *w, *h and its place in the window in *bx, *by.
    Window vbar(int *bx, int *by, int *w, int *h) {
        std::vector<Window> todo{win};
        while (!todo.empty()) {
            Window at = todo.back();
            todo.pop_back();
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x, at, &root, &parent, &kids, &n)) continue;
            for (unsigned k = 0; k < n; k++) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(x, kids[k], &a) && a.map_state == IsViewable && a.width >= 10 &&
                    a.width <= 30 && a.height > 300) {
                    Window child;
                    XTranslateCoordinates(x, kids[k], win, 0, 0, bx, by, &child);
                    *w = a.width;
                    *h = a.height;
                    const Window found = kids[k];
                    XFree(kids);
                    return found;
                }
                todo.push_back(kids[k]);
            }
            if (kids) XFree(kids);
        }
        return 0;
    }

    // The slider of the vertical bar at (bx, by), bw by bh in the window:
    // its first and last pixel row, the longest run down the bar's middle
    // of another colour than the trough's (the commonest), arrows left out.
    std::pair<int, int> slider(int bx, int by, int bw, int bh) {
        XSync(x, False);
        const int top = by + bw, n = bh - 2 * bw;
        XImage *im = n > 0 ? XGetImage(x, win, bx + bw / 2, top, 1, unsigned(n), AllPlanes, ZPixmap) : nullptr;
        if (!im) return {0, -1};
        std::vector<unsigned long> col(static_cast<size_t>(n));
        for (int j = 0; j < n; j++) col[size_t(j)] = XGetPixel(im, 0, j);
        XDestroyImage(im);
        std::map<unsigned long, int> seen;
        for (unsigned long c : col) seen[c]++;
        const unsigned long trough =
            std::max_element(seen.begin(), seen.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
        std::pair<int, int> best{0, -1};
        for (int j = 0; j < n;) {
            if (col[size_t(j)] == trough) {
                j++;
                continue;
            }
            int e = j;
            while (e + 1 < n && col[size_t(e + 1)] != trough) e++;
            if (e - j > best.second - best.first) best = {top + j, top + e};
            j = e + 1;
        }
        return best;
    }

    // The client window inside a top-level one (it has a class), or 0.
    Window client(Window w) {
        XClassHint h{};
        if (XGetClassHint(x, w, &h)) {
            if (h.res_class) XFree(h.res_class);
            if (h.res_name) XFree(h.res_name);
            return w;
        }
        Window root = 0, parent = 0, *kids = nullptr, found = 0;
        unsigned n = 0;
        if (XQueryTree(x, w, &root, &parent, &kids, &n)) {
            for (unsigned k = 0; k < n && !found; k++) found = client(kids[k]);
            if (kids) XFree(kids);
        }
        return found;
    }
    // Whether a window of the program's other than the sheet and the strip
    // shows (a message box or dialog), wherever it is in the stack.
    bool boxup() {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        bool up = false;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n)) return false;
        for (unsigned k = 0; k < n && !up; k++) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(x, kids[k], &a) || a.override_redirect || a.map_state != IsViewable) continue;
            const Window c = client(kids[k]);
            up = c && c != win && c != strip;
        }
        if (kids) XFree(kids);
        return up;
    }
    // The pull-down of the Edit menu: its window once it shows (within 20 s:
    // a loaded machine may take seconds), or 0. A message box up (a refused entry's) refuses the click on the title
    // with a beep, as it refuses every press outside it: then 0 at once,
    // *refused set.
    Window menupane(bool *refused) {
        *refused = false;
        for (int i = 0; i < 400; i++) {
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            Window found = 0;
            if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &kids, &n)) {
                for (unsigned k = 0; k < n && !found; k++) {
                    XWindowAttributes a{};
                    if (XGetWindowAttributes(x, kids[k], &a) && a.override_redirect && a.map_state == IsViewable &&
                        a.width > 60 && a.height > 100)
                        found = kids[k];
                }
                if (kids) XFree(kids);
            }
            if (found) return found;
            if (boxup()) {
                *refused = true;
                return 0;
            }
            vxt::pause_ms(50);
        }
        return 0;
    }

    // Sends the steps the way given. A menu choice is a title click sent
    // with the steps before it; the item is clicked once the pull-down
    // shows (nobody clicks an item before it is there), and the steps
    // after it go as another part: once the menu has closed, or (key "now")
    // with the item's click, as a user types on right behind the choice.
    void send(const sequence &q, way how) {
        size_t from = 0;
        while (from < q.size()) {
            size_t to = from;
            while (to < q.size() && q[to].kind != step::MENU) to++;
            const bool menu = to < q.size();
            if (menu) to++;
            part(q, from, to, how);
            if (HasFatalFailure()) return;
            if (menu) {
                bool refused = false;
                const Window pane = menupane(&refused);
                if (refused) {
                    // No item to choose: the steps after it meet the box.
                    from = to;
                    continue;
                }
                ASSERT_NE(pane, 0u) << "the Edit menu did not show";
                int px = 0, py = 0;
                Window child;
                XTranslateCoordinates(x, pane, DefaultRootWindow(x), 0, 0, &px, &py, &child);
                step item;
                item.kind = step::ITEM;
                item.x = px + 20;  // "Undo", the first item
                item.y = py + 14;
                if (q[to - 1].key == "now") {
                    sequence rest{item};
                    rest.insert(rest.end(), q.begin() + long(to), q.end());
                    send(rest, how);
                    return;
                }
                events(item);
                XFlush(x);
                // The next keys are typed once the menu has closed: until
                // then it holds the keyboard.
                for (int i = 0; i < 2000; i++) {
                    XWindowAttributes a{};
                    if (!XGetWindowAttributes(x, pane, &a) || a.map_state != IsViewable) break;
                    vxt::pause_ms(10);
                }
                settle(20);
            }
            from = to;
        }
    }
    void part(const sequence &q, size_t from, size_t to, way how) {
        if (how == STOPPED) {
            stop();
            if (HasFatalFailure()) return;
        }
        // A batch reaches the server in one write, so that the program
        // finds it queued whole.
        for (size_t i = from; i < to; i++) {
            events(q[i]);
            if (HasFatalFailure()) return;
            if (how != BATCH) XFlush(x);
            if (how == ALONE) settle();
            if (how == FAST) usleep(500);
            if (how == STOPPED) {
                XSync(x, False);
                vxt::pause_ms(80);
            }
        }
        XSync(x, False);
        if (how == STOPPED) p.signal(SIGCONT);
        settle();
    }

    void sent_ways(const std::vector<sequence> &qs, std::initializer_list<way> ways);

    // Runs the sequences the way given from a fresh program on the sheet:
    // the trace lines each left, and the cells saved after the first
    // `cut` sequences and after all.
    struct outcome {
        std::vector<std::vector<std::string>> lines;
        std::string cells_cut, cells_all;
    };
    outcome run(const std::string &name, const std::string &bytes, bool textfile, const std::vector<sequence> &qs,
                way how, size_t cut, const sequence &before = {}) {
        outcome o;
        open(name, bytes, textfile);
        if (HasFatalFailure()) return o;
        size_t seen = p.trace_lines().size();
        for (size_t i = 0; i < qs.size(); i++) {
            sequence q = before;
            q.insert(q.end(), qs[i].begin(), qs[i].end());
            send(q, how);
            if (HasFatalFailure()) return o;
            if (getenv("VX_TYPEAHEAD_SHOTS"))
                vxt::screenshot(d, 0, 0, 1280, 1024, std::string(getenv("VX_TYPEAHEAD_SHOTS")) + "/" +
                                                         std::to_string(int(how)) + "_" + std::to_string(i) + ".png");
            if (getenv("VX_TYPEAHEAD_ONLY") && i + 1 >= size_t(atoi(getenv("VX_TYPEAHEAD_ONLY")))) break;
            std::vector<std::string> all = p.trace_lines();
            o.lines.emplace_back(all.begin() + long(std::min(seen, all.size())), all.end());
            seen = all.size();
            if (i + 1 == cut) o.cells_cut = cells(name + ".cut");
            if (i + 1 == qs.size() && qs.size() != cut) o.cells_all = cells(name + ".all");
        }
        return o;
    }
    // The cells as the program saves them, read back by vxcalc.
    std::string cells(const std::string &tag) {
        // One name in every run, so that the traces agree.
        const std::string saved = dir + "/" + tag + ".wkv";
        unlink(saved.c_str());
        sequence q;
        keyed(q, "Escape");
        typed(q, "save into native \"" + saved + "\"");
        keyed(q, "ctrl+Return");
        send(q, BATCH);
        if (!p.wait_trace("command\tsave into native \"" + saved + "\"", 20)) {
            // Whether the program still runs, and where the keyboard is.
            Window f = 0;
            int revert = 0;
            XGetInputFocus(x, &f, &revert);
            ADD_FAILURE() << "not saved; the program's state " << state() << ", the focus on window " << f
                          << " (the sheet's " << win << ")\n" << p.stderr_text();
            return "";
        }
        EXPECT_TRUE(waitfor([&] {
            std::ifstream f(saved);
            return f.good() && f.peek() != EOF;
        }));
        settle();
        vxt::runresult r = vxt::run({std::string(getenv("VORLEX")) + "/vxcalc", "--open", saved}, {}, 120);
        EXPECT_EQ(r.status, 0) << r.err;
        // The saving command itself differs by its file name.
        return r.out;
    }

    // The lines of two cell listings that differ, or "" when they agree.
    static std::string celldiff(const std::string &a, const std::string &b) {
        if (a == b) return "";
        std::istringstream x(a), y(b);
        std::string l, out;
        std::set<std::string> la, lb;
        while (std::getline(x, l)) la.insert(l);
        while (std::getline(y, l)) lb.insert(l);
        for (const std::string &v : la)
            if (!lb.count(v)) out += "  - " + v + "\n";
        for (const std::string &v : lb)
            if (!la.count(v)) out += "  + " + v + "\n";
        return out;
    }
    // base: the number of the first sequence given.
    static void same(const outcome &ref, const outcome &got, const std::vector<sequence> &qs, way how,
                     size_t base = 0) {
        // The lines in order: a line that a slow command writes while the
        // next sequence is sent keeps its place. The first difference is
        // shown with the sequence that holds it one at a time.
        const size_t n = std::min(ref.lines.size(), got.lines.size());
        std::vector<std::string> a, b;
        std::vector<size_t> of;
        for (size_t i = 0; i < n; i++) {
            for (auto &l : ref.lines[i]) {
                a.push_back(l);
                of.push_back(i);
            }
            b.insert(b.end(), got.lines[i].begin(), got.lines[i].end());
        }
        if (a == b) return;
        size_t k = 0;
        while (k < a.size() && k < b.size() && a[k] == b[k]) k++;
        const size_t i = k < of.size() ? of[k] : n - 1;
        // The lines around the first that differs.
        auto around = [k](const std::vector<std::string> &v) {
            std::string t;
            for (size_t j = k > 3 ? k - 3 : 0; j < v.size() && j < k + 3; j++)
                t += (j == k ? "> " : "  ") + v[j] + "\n";
            return t;
        };
        ADD_FAILURE() << "sequence " << base + i << " sent " << wayname(how) << ": " << show(qs[i])
                      << "\none at a time:\n" << around(a) << wayname(how) << ":\n" << around(b);
    }
};

// The sheet of 100,000 formulas gets an entry of its own.
class MwmTypeAheadBusy : public MwmTypeAhead {};

// The seed of the generated sequences: VX_TYPEAHEAD_SEED, or one that
// every run repeats.
unsigned seed() {
    if (const char *s = getenv("VX_TYPEAHEAD_SEED")) return unsigned(strtoul(s, nullptr, 10));
    return 42;
}

// A sheet of numbers and texts, so that the edit bar has something to
// load wherever the cursor goes near the top.
std::string smallsheet() {
    std::string t;
    for (int r = 1; r <= 40; r++) {
        for (int c = 0; c < 8; c++) {
            if (c) t += '\t';
            t += (r + c) % 3 == 0 ? "t" + std::to_string(r * 10 + c) : std::to_string(r * 7 + c);
        }
        t += '\n';
    }
    return t;
}

// The 200 sequences of the seed: the first 12 with pointer (clicks, a
// drag or a menu choice), the other 188 keys alone.
std::vector<sequence> sequences(unsigned s) {
    generator g(s);
    std::vector<sequence> qs;
    for (int i = 0; i < 12; i++) qs.push_back(g.make(2 + g.pick(4), true));
    // VX_TYPEAHEAD_STEPS=a-b: the other sequences take a to b steps.
    int lo = 1, hi = 3;
    if (const char *r = getenv("VX_TYPEAHEAD_STEPS")) std::sscanf(r, "%d-%d", &lo, &hi);
    if (hi < lo) hi = lo;
    for (int i = 12; i < 200; i++) qs.push_back(g.make(lo + g.pick(hi - lo + 1), false));
    // VX_TYPEAHEAD_SEQS="Down 4 1 Next|Escape Right": these sequences
    // after the first 12 instead (a key name or one character a word,
    // "space" for a space), to repeat a difference found.
    if (const char *given = getenv("VX_TYPEAHEAD_SEQS")) {
        qs.resize(12);
        std::stringstream all(given);
        std::string one, w;
        while (std::getline(all, one, '|')) {
            sequence q;
            std::istringstream words(one);
            while (words >> w) keyed(q, w == "space" ? " " : w);
            qs.push_back(q);
        }
    }
    if (getenv("VX_TYPEAHEAD_SHOW"))
        for (size_t i = 0; i < qs.size(); i++) std::printf("%zu: %s\n", i, show(qs[i]).c_str());
    return qs;
}

// The first 12 sequences, sent every way.
TEST_F(MwmTypeAhead, SequencesSentEveryWayLeaveTheSameCellsAndTrace) {
    const unsigned s = seed();
    std::printf("typing-ahead seed %u (VX_TYPEAHEAD_SEED=%u repeats it)\n", s, s);
    RecordProperty("seed", std::to_string(s));
    const std::vector<sequence> all = sequences(s);
    const std::vector<sequence> qs(all.begin(), all.begin() + 12);
    const std::string sheet = smallsheet();
    const outcome alone = run("ahead.txt", sheet, true, qs, ALONE, qs.size());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(alone.cells_cut, "");
    for (way how : {BATCH, STOPPED, FAST}) {
        const outcome got = run("ahead.txt", sheet, true, qs, how, qs.size());
        ASSERT_FALSE(HasFatalFailure());
        same(alone, got, qs, how);
        EXPECT_EQ(celldiff(alone.cells_cut, got.cells_cut), "") << "after the first 12 sent " << wayname(how);
    }
}

// The other 188, in two entries of their own (94 each): one at a time,
// in batches and typed fast.
class MwmTypeAheadMany : public MwmTypeAhead {
protected:
    void sent_ways_from(size_t from, size_t to) {
        const unsigned s = seed();
        std::printf("typing-ahead seed %u (VX_TYPEAHEAD_SEED=%u repeats it)\n", s, s);
        RecordProperty("seed", std::to_string(s));
        const std::vector<sequence> all = sequences(s);
        to = std::min(to, all.size());
        if (from >= to) return;
        const std::vector<sequence> qs(all.begin() + long(from), all.begin() + long(to));
        const std::string sheet = smallsheet();
        const outcome alone = run("ahead.txt", sheet, true, qs, ALONE, qs.size());
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_NE(alone.cells_cut, "");
        for (way how : {BATCH, FAST}) {
            const outcome got = run("ahead.txt", sheet, true, qs, how, qs.size());
            ASSERT_FALSE(HasFatalFailure());
            same(alone, got, qs, how, from);
            EXPECT_EQ(celldiff(alone.cells_cut, got.cells_cut), "")
                << "after sequences " << from << " to " << to - 1 << " sent " << wayname(how);
        }
    }
};
class MwmTypeAheadMore : public MwmTypeAheadMany {};

TEST_F(MwmTypeAheadMany, SequencesSentOneAtATimeInBatchesAndFastLeaveTheSameCellsAndTrace) { sent_ways_from(12, 106); }

TEST_F(MwmTypeAheadMore, SequencesSentOneAtATimeInBatchesAndFastLeaveTheSameCellsAndTrace) { sent_ways_from(106, 200); }

// The same with a sheet of 100,000 formulas: each sequence comes right
// behind a recalculation command, so the keys arrive while it runs.
TEST_F(MwmTypeAheadBusy, SequencesBehindARecalculationLeaveTheSameCellsAndTrace) {
    const unsigned s = seed() + 1;
    std::printf("typing-ahead seed %u (VX_TYPEAHEAD_SEED=%u repeats it)\n", s, s - 1);
    generator g(s);
    std::vector<sequence> qs;
    for (int i = 0; i < 6; i++) qs.push_back(g.make(3 + g.pick(4), i % 2 == 1));
    if (getenv("VX_TYPEAHEAD_SHOW"))
        for (size_t i = 0; i < qs.size(); i++) std::printf("%zu: %s\n", i, show(qs[i]).c_str());
    const std::string bytes = busysheet("A1\t3\n");
    ASSERT_FALSE(bytes.empty());
    sequence recalc;
    keyed(recalc, "Escape");
    typed(recalc, "recalc");
    keyed(recalc, "ctrl+Return");

    const outcome alone = run("busy.wkv", bytes, false, qs, ALONE, qs.size(), recalc);
    ASSERT_FALSE(HasFatalFailure());
    for (way how : {BATCH, STOPPED, FAST}) {
        const outcome got = run("busy.wkv", bytes, false, qs, how, qs.size(), recalc);
        ASSERT_FALSE(HasFatalFailure());
        same(alone, got, qs, how);
        EXPECT_EQ(celldiff(alone.cells_cut, got.cells_cut), "") << wayname(how);
        EXPECT_NE(alone.cells_cut, "");
    }
}

// The two ways of seeing the fault, as a user types: digits right
// behind a cursor key come into the cell the key reached.
TEST_F(MwmTypeAhead, DigitsBehindACursorKeyAreEntered) {
    open("digits.txt", smallsheet(), true);
    ASSERT_FALSE(HasFatalFailure());
    for (way how : {BATCH, STOPPED}) {
        SCOPED_TRACE(wayname(how));
        for (const char *k : {"Up", "Down", "Left", "Right", "Next"}) {
            SCOPED_TRACE(k);
            sequence q;
            keyed(q, "Down");
            keyed(q, "Down");
            keyed(q, "Right");
            keyed(q, k);
            typed(q, "41");
            send(q, how);
            sequence r;
            keyed(r, "Return");
            send(r, ALONE);
            const auto l = p.trace_lines();
            ASSERT_FALSE(l.empty());
            EXPECT_EQ(l.back().rfind("command\tput 41, ", 0), 0u) << trace();
        }
    }
}

// Keys typed while a message box opens or closes: the keys typed ahead of
// the box reach it, and those behind the Escape that closes it (which the
// server gave the box) reach the sheet, as they do typed one at a time.
TEST_F(MwmTypeAhead, KeysTypedAheadOfAMessageBoxGoWhereTheyGoTypedOneAtATime) {
    open("box.txt", smallsheet(), true);
    ASSERT_FALSE(HasFatalFailure());
    // Whether the keyboard is in the sheet's window (or one inside it).
    auto insheet = [&] {
        Window f = 0;
        int how = 0;
        XGetInputFocus(x, &f, &how);
        for (int i = 0; f && f != PointerRoot && i < 50; i++) {
            if (f == win) return true;
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x, f, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
            if (parent == root) return false;
            f = parent;
        }
        return false;
    };
    ASSERT_TRUE(waitfor(insheet));
    int round = 0;
    // ahead: the keys that raise the box go in the same batch as the rest;
    // else the box shows before the rest are typed.
    for (bool ahead : {false, true})
        for (way how : {BATCH, STOPPED}) {
            SCOPED_TRACE(wayname(how));
            SCOPED_TRACE(ahead ? "typed ahead of the box" : "typed at the box");
            round++;
            // A circular formula puts up the message box.
            sequence q;
            keyed(q, "Escape");
            typed(q, "select cell A1");
            keyed(q, "ctrl+Return");
            typed(q, "=A1+" + std::to_string(round));
            keyed(q, "Return");
            sequence r;
            keyed(r, "Escape");
            keyed(r, "Right");
            typed(r, "4" + std::to_string(round));
            keyed(r, "Return");
            if (ahead) {
                q.insert(q.end(), r.begin(), r.end());
                send(q, how);
            } else {
                send(q, ALONE);
                ASSERT_TRUE(waitfor([&] { return !insheet(); })) << "no message box";
                send(r, how);
            }
            // The entry's recalculation finds the circle again: the entry is
            // traced once its box is closed.
            const std::string put = "command\tput 4" + std::to_string(round) + ", B2";
            EXPECT_TRUE(waitfor([&] { return count(put) || !insheet(); })) << trace();
            if (!insheet()) send({keyed1("Escape")}, ALONE);
            ASSERT_TRUE(waitfor(insheet));
            EXPECT_TRUE(traced(put)) << trace();
        }
}

// Command lines and entries typed right behind what changes the window:
// a zoom, a font size, a menu choice made with the pointer, a dialog that
// opens and closes, another command line. Each sequence a list of words:
// a key name, a text to type after a quote, "menu" or "menu-now" (the Edit
// menu's first item chosen with the pointer; with "now" the keys after it
// come right behind the choice).
class MwmTypeAheadCommands : public MwmTypeAhead {};
class MwmTypeAheadFast : public MwmTypeAhead {};

sequence words(const std::vector<std::string> &ws) {
    sequence q;
    for (const std::string &w : ws) {
        if (w[0] == '"' && w.size() > 1) {
            typed(q, w.substr(1));
        } else if (w.rfind("menu", 0) == 0) {
            step s;
            s.kind = step::MENU;
            if (w == "menu-now") s.key = "now";
            q.push_back(s);
        } else {
            keyed(q, w);
        }
    }
    return q;
}

// The sequences: each a list of words (above).
std::vector<sequence> command_sequences() {
    return {
        words({"Escape", "\"window zoom 1.2", "ctrl+Return", "\"set font size 14", "ctrl+Return", "Down", "\"41",
               "Return"}),
        words({"Escape", "\"window zoom 1", "ctrl+Return", "\"7", "Return", "\"set font size 10", "ctrl+Return",
               "\"8", "Tab"}),
        words({"\"5", "Return", "menu-now", "\"window zoom 1.5", "ctrl+Return", "\"62", "Return"}),
        words({"\"6", "Return", "menu-now", "\"33", "Return"}),
        words({"ctrl+f", "Escape", "\"24", "Return"}),
        words({"ctrl+f", "Escape", "\"select cell B3", "ctrl+Return", "\"91", "Return"}),
        words({"Escape", "\"window zoom 2", "ctrl+Return", "Next", "\"17", "Return", "Escape", "\"window zoom 1",
               "ctrl+Return"}),
        words({"\"put 5, C3", "ctrl+Return", "\"x y", "Return", "\"put 6, C4", "ctrl+Return", "\"=C3+C4",
               "Return"}),
        // A message box up (a circular entry), then the keys that close it
        // and a command line right behind them, typed at the box.
        words({"Escape", "\"select cell D2", "ctrl+Return", "\"=D2+1", "Return"}),
        words({"Escape", "\"select cell E3", "ctrl+Return", "\"77", "Return"}),
        words({"Escape", "\"select cell D4", "ctrl+Return", "\"=D4*2", "Tab"}),
        words({"Escape", "\"put 8, E5", "ctrl+Return", "Down", "\"12", "Return"}),
        // Seed 707's sequences 127-129 at 4-7 steps: a circular sum puts up
        // the box, keys are typed at it, Shift+Return closes it and the
        // entry behind comes right after (its "2" was lost one at a time).
        words({"Escape", "\"select cell C13", "ctrl+Return", "\"=sum(E12..B14)", "Next"}),
        words({"\"Net", "ctrl+Right", "End", "Down"}),
        words({"shift+Return", "\"2.5=A1*0", "Return"}),
        // The find dialog up, then closed and a command line typed.
        words({"ctrl+f"}),
        words({"Escape", "\"select cell F6", "ctrl+Return", "\"31", "Return"}),
        words({"ctrl+f"}),
        words({"Escape", "\"put 3, F7", "ctrl+Return", "\"44", "Return"}),
        words({"ctrl+f"}),
        words({"Escape", "\"window zoom 1.1", "ctrl+Return", "\"55", "Return"}),
        words({"ctrl+f"}),
        words({"Escape", "\"window zoom 1", "ctrl+Return", "\"66", "Return"}),
        // A refused entry and a refused command line show their box once
        // the keys before are handled; the keys typed behind them meet the
        // box, not the field that still holds the refused text.
        words({"Escape", "\"select cell F3", "ctrl+Return", "\"=F4+7Net", "Return", "\"41", "Return", "Escape"}),
        words({"Escape", "\"=F4+7Net", "Tab", "Escape", "\"select cell F7", "ctrl+Return", "Return"}),
        words({"Escape", "\"select cell F8", "ctrl+Return", "\"52", "Return"}),
        // A circular entry's box up, a menu chosen with the pointer: the box
        // refuses the click with a beep, as it refuses every press outside
        // it; the keys behind meet the box, Return closes it.
        words({"Escape", "\"select cell D9", "ctrl+Return", "\"=D9+1", "Return", "menu", "\"3", "Return", "\"27",
               "Return"}),
        words({"Escape", "\"select cell D11", "ctrl+Return", "\"=D11*3", "Tab", "menu-now", "Return", "\"28",
               "Return"}),
    };
}

// Sent one at a time and in the ways given: the same cells and trace.
void MwmTypeAhead::sent_ways(const std::vector<sequence> &qs, std::initializer_list<way> ways) {
    const std::string sheet = smallsheet();
    const outcome alone = run("ahead.txt", sheet, true, qs, ALONE, qs.size());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(alone.cells_cut, "");
    for (way how : ways) {
        const outcome got = run("ahead.txt", sheet, true, qs, how, qs.size());
        ASSERT_FALSE(HasFatalFailure());
        same(alone, got, qs, how);
        EXPECT_EQ(celldiff(alone.cells_cut, got.cells_cut), "") << "sent " << wayname(how);
    }
}

TEST_F(MwmTypeAheadCommands, CommandLinesAndEntriesTypedBehindWindowChangesKeepEveryKey) {
    sent_ways(command_sequences(), {BATCH, STOPPED});
}

// The same typed fast: the keys behind a closing box or dialog come while
// it goes, before the window manager has handed the keyboard on. Whether a
// key meets that moment is the window manager's timing: three rounds. The
// find dialog opened and closed in one burst meets the moment the window
// manager gives the new dialog the keyboard.
TEST_F(MwmTypeAheadFast, CommandLinesAndEntriesTypedFastBehindWindowChangesKeepEveryKey) {
    sent_ways(command_sequences(), {FAST, FAST, FAST});
}

// The find dialog opened and closed in one burst, again and again: the
// keys typed while it shows, and behind it, are kept.
TEST_F(MwmTypeAheadFast, TheFindDialogOpenedAndClosedInOneBurstKeepsTheKeysBehindIt) {
    std::vector<sequence> bursts;
    for (const sequence &q : command_sequences())
        if (q.size() > 1 && show(q[0]) == "ctrl+f") bursts.push_back(q);
    ASSERT_EQ(bursts.size(), 2u);
    std::vector<sequence> qs;
    for (int i = 0; i < 3; i++) qs.insert(qs.end(), bursts.begin(), bursts.end());
    sent_ways(qs, {FAST, FAST, FAST, FAST, FAST});
}

// Menu accelerators, entries and command lines typed right behind what
// changes the window in front: a new sheet, a sheet closed (by a command
// line and by its accelerator), a new sheet opened and closed in one
// burst, the Find dialog closed. The keys behind act on the window in
// front as they do typed one at a time: the cells of the second sheet are
// saved after sequence 3, those of the first sheet at the end.
class MwmTypeAheadWindows : public MwmTypeAhead {
protected:
    // The sequences sent each way given against one at a time, on a fresh
    // program each: the traces, the cells of the sheet in front after the
    // first `cut` sequences (a new one; 0: none), and those at the end.
    void against_alone(const std::string &name, const std::vector<sequence> &qs, size_t cut,
                       std::initializer_list<way> ways) {
        const std::string sheet = smallsheet();
        const outcome alone = run(name, sheet, true, qs, ALONE, cut);
        ASSERT_FALSE(HasFatalFailure());
        if (cut) {
            EXPECT_NE(alone.cells_cut, "");
        }
        EXPECT_NE(alone.cells_all, "");
        if (getenv("VX_TYPEAHEAD_SHOW")) std::printf("%s\n--\n%s\n", alone.cells_cut.c_str(), trace().c_str());
        for (way how : ways) {
            const outcome got = run(name, sheet, true, qs, how, cut);
            ASSERT_FALSE(HasFatalFailure());
            same(alone, got, qs, how);
            EXPECT_EQ(celldiff(alone.cells_cut, got.cells_cut), "") << "the new sheet, sent " << wayname(how);
            EXPECT_EQ(celldiff(alone.cells_all, got.cells_all), "") << "the first sheet, sent " << wayname(how);
        }
    }
};

std::vector<sequence> window_sequences() {
    return {
        words({"ctrl+n", "\"41", "Return", "ctrl+b", "\"=A1*2", "Return"}),
        words({"ctrl+n", "\"52", "Return", "ctrl+z", "\"63", "Tab"}),
        words({"Escape", "\"close discard", "ctrl+Return", "\"7", "Return", "ctrl+b", "ctrl+z", "\"8", "Return"}),
        words({"ctrl+n", "ctrl+w", "\"9", "Return", "ctrl+a", "ctrl+b"}),
        words({"Escape", "\"close discard", "ctrl+Return", "\"13", "Return", "ctrl+z", "\"14", "Return"}),
        words({"ctrl+f", "Escape", "ctrl+b", "\"15", "Return", "ctrl+z", "\"16", "Return"}),
        words({"ctrl+n", "ctrl+w", "\"17", "Return", "ctrl+b"}),
    };
}

TEST_F(MwmTypeAheadWindows, AcceleratorsAndMenuKeysTypedBehindAWindowChangeActOnTheWindowInFront) {
    against_alone("ahead.txt", window_sequences(), 4, {BATCH, STOPPED, FAST});
}

// A list opened by its mnemonic and the item's key typed right behind it:
// the item is chosen, and the keys behind go where the choice leaves the
// keyboard, as when the list was posted before the item's key came.
TEST_F(MwmTypeAheadWindows, AMenuItemChosenByMnemonicsTypedAheadTakesTheKeysBehind) {
    const std::vector<sequence> qs{
        words({"alt+f", "n", "\"52", "Return", "ctrl+b"}),
        words({"alt+f", "Escape", "\"3", "Return"}),
        words({"Escape", "\"close discard", "ctrl+Return", "\"4", "Return"}),
        words({"alt+f", "e", "Escape", "\"8", "Return"}),
        words({"alt+f", "o", "Escape", "\"9", "Return"}),
    };
    // Typed fast the list is posted before the item's key comes, and the
    // keys behind the choice may still go astray (not yet equal).
    against_alone("mnemonic.txt", qs, 2, {BATCH, STOPPED});
}

// Keys typed ahead of the file dialog reach it once it has the keyboard:
// a name typed into it, and the Escape that closes it; the keys behind go
// to the sheet.
TEST_F(MwmTypeAheadWindows, KeysTypedAheadOfTheFileDialogReachIt) {
    const std::vector<sequence> qs{
        words({"ctrl+o", "Escape", "\"8", "Return"}),
        words({"ctrl+o", "\"zz", "Escape", "\"7", "Tab"}),
    };
    // Typed fast, the keys behind the Escape that ends the dialog may still
    // be lost as it goes (not yet equal).
    against_alone("filedlg.txt", qs, 0, {BATCH, STOPPED});
}

// What the screen shows once queued keys are handled, in entries of their
// own.
class MwmTypeAheadRepaint : public MwmTypeAhead {};
class MwmTypeAheadClick : public MwmTypeAhead {};

// A click between queued cursor keys meets the window as the keys before
// it left it, painted and its scroll bars set: the screen and the trace are
// those of the same keys and click sent one at a time.
TEST_F(MwmTypeAheadClick, AClickBetweenQueuedCursorKeysMeetsTheWindowAsTheKeysLeftIt) {
    struct kase {
        const char *what;
        // 1 on the down arrow of the vertical scroll bar, 2 right below its
        // up arrow (where the slider was before the keys), 3 on the slider
        // where the keys left it, 0 on a cell
        int onbar;
    };
    for (const kase &k : {kase{"a click on a cell", 0}, kase{"a click on the scroll bar's down arrow", 1},
                          kase{"a click on the scroll bar's trough above the slider", 2},
                          kase{"a click on the slider where the keys left it", 3}}) {
        SCOPED_TRACE(k.what);
        const int pages = k.onbar == 3 ? 3 : 2;
        // The slider's middle once the keys are handled, away from every
        // place the slider had before: where a bar left as an earlier key
        // set it is pressed in the trough and pages down.
        int onslider = 0;
        if (k.onbar == 3) {
            open("click.txt", smallsheet(), true);
            ASSERT_FALSE(HasFatalFailure());
            int bx = 0, by = 0, bw = 0, bh = 0;
            ASSERT_NE(vbar(&bx, &by, &bw, &bh), 0u);
            std::vector<std::pair<int, int>> at{slider(bx, by, bw, bh)};
            for (int i = 0; i < pages; i++) {
                send({keyed1("Next")}, ALONE);
                at.push_back(slider(bx, by, bw, bh));
            }
            onslider = (at.back().first + at.back().second) / 2;
            for (size_t i = 0; i + 1 < at.size(); i++)
                ASSERT_TRUE(onslider < at[i].first || onslider > at[i].second)
                    << "the slider after " << i << " keys covers " << onslider;
        }
        std::string screen[2];
        std::vector<std::string> lines[2];
        for (way how : {ALONE, BATCH}) {
            open("click.txt", smallsheet(), true);
            ASSERT_FALSE(HasFatalFailure());
            int bx = 0, by = 0, bw = 0, bh = 0;
            ASSERT_NE(vbar(&bx, &by, &bw, &bh), 0u);
            sequence q;
            for (int i = 0; i < pages; i++) keyed(q, "Next");
            step c;
            c.kind = step::CLICK;
            c.x = k.onbar ? bx + bw / 2 : FIRST_COL_X + COL_W + COL_W / 2;
            c.y = k.onbar == 1   ? by + bh - bw / 2
                  : k.onbar == 2 ? by + bw + 4
                  : k.onbar == 3 ? onslider
                                 : HEADING_Y + 3 * ROW_H + ROW_H / 2;
            q.push_back(c);
            // A key behind the click, so that the keys before it find
            // more queued and leave the window unpainted.
            keyed(q, "Down");
            const size_t seen = p.trace_lines().size();
            send(q, how);
            settle(20);
            XWindowAttributes a{};
            XGetWindowAttributes(x, win, &a);
            screen[how] = pixels(0, 0, a.width, a.height);
            const auto all = p.trace_lines();
            lines[how].assign(all.begin() + long(seen), all.end());
        }
        EXPECT_EQ(lines[BATCH], lines[ALONE]);
        EXPECT_TRUE(screen[BATCH] == screen[ALONE]) << "the screens differ";
    }
}

// A recalculation that queued keys interrupted runs again once they are
// handled: the value of a formula over 100,000 others is right on the
// screen after the queue, with no further entry.
TEST_F(MwmTypeAheadRepaint, ARecalculationThatQueuedKeysStoppedRunsAgainOnceTheyAreHandled) {
    const std::string bytes = busysheet("A1\t3\nB1\t=SUM(K2000..T11999)\n");
    ASSERT_FALSE(bytes.empty());
    // Cell B1 on the screen.
    auto b1 = [&] { return pixels(FIRST_COL_X + COL_W + 2, HEADING_Y + 2, COL_W - 4, ROW_H - 4); };
    int round = 0;
    for (way how : {BATCH, STOPPED}) {
        SCOPED_TRACE(wayname(how));
        round++;
        open("recalc.wkv", bytes, false);
        ASSERT_FALSE(HasFatalFailure());
        to_a1();
        const std::string before = b1();
        // The entry's recalculation meets the keys queued behind it.
        sequence q;
        typed(q, std::to_string(4 + round));
        keyed(q, "Return");
        for (int i = 0; i < 6; i++) keyed(q, i % 2 ? "Up" : "Down");
        send(q, how);
        settle(50);
        const std::string after = b1();
        // A recalculation asked for: the value it shows is the right one.
        sequence r;
        keyed(r, "Escape");
        typed(r, "recalc");
        keyed(r, "ctrl+Return");
        send(r, ALONE);
        ASSERT_TRUE(p.wait_trace("command\trecalc", 60));
        settle(50);
        const std::string right = b1();
        EXPECT_FALSE(right == before) << "the entry did not change B1";
        EXPECT_TRUE(after == right) << "B1 showed a stale value after the queue";
    }
}

}  // namespace

namespace {

// Control+period during a long recalculation ends it: the program goes
// idle with the last formula not computed and answers the next key, and
// only a recalculation asked for computes it. Any other key only pauses
// the recalculation (above).
class MwmAbortRecalc : public MwmTypeAhead {};

// Sums over blocks of 12,000 rows, each block its own (no walk is taken
// over from another): 100,000 of them in the optimised build, 40,000 in
// the sanitizer build, where each takes longer. B1 sums them all, so that
// it is computed last.
std::string abortsheet() {
#if defined(__SANITIZE_ADDRESS__)
    const int n = 40000;
#else
    const int n = 100000;
#endif
    const int blocks = 5, rows = n / blocks, tall = 12000;
    std::string t = "A1\t3\n";
    for (int r = 1; r <= rows + tall; r++)
        for (int g = 0; g < blocks; g++)
            t += std::string(1, char('D' + g)) + std::to_string(r) + "\t" + std::to_string((r * 7 + g) % 97) + "\n";
    for (int i = 0; i < n; i++) {
        const int g = i / rows, s = i % rows + 1;
        t += std::string(1, char('M' + g)) + std::to_string(s) + "\t=$A$1+SUM(D" + std::to_string(s) + ".." +
             std::string(1, char('D' + g)) + std::to_string(s + tall - 1) + ")\n";
    }
    // Each formula gains 1 with A1: B1 shows it at two decimals.
    t += "B1\t=SUM(M1..Q" + std::to_string(rows) + ")/1000000\n";
    return t;
}

TEST_F(MwmAbortRecalc, ControlPeriodEndsARecalculationUntilOneIsAskedFor) {
    const std::string bytes = native(abortsheet(), "long.wkv");
    ASSERT_FALSE(bytes.empty());
    open("long.wkv", bytes, false);
    ASSERT_FALSE(HasFatalFailure());
    const vxt::busywatch busy(p.pid);
    ASSERT_GE(busy.rest(vxt::steady_ms(), 200, 120), 0);
    // B1, and the cells A2..C4 where the cursor goes.
    auto b1 = [&] { return pixels(FIRST_COL_X + COL_W + 2, HEADING_Y + 2, COL_W - 4, ROW_H - 4); };
    auto below = [&] { return pixels(FIRST_COL_X, HEADING_Y + ROW_H, 3 * COL_W, 3 * ROW_H); };
    to_a1();
    const std::string before = b1();
    const std::string cursor_a1 = below();
    // A1, which every formula reads.
    sequence entry;
    keyed(entry, "Escape");
    typed(entry, "put 4, A1");
    keyed(entry, "ctrl+Return");
    for (const step &s : entry) events(s);
    XSync(x, False);
    // The recalculation has begun: the program has used processor time.
    ASSERT_TRUE(busy.worked(300 * 1000 * 1000LL, 10)) << "no recalculation began";
    const long long t_abort = vxt::steady_ms();
    events(keyed1("ctrl+period"));
    XSync(x, False);
    vxt::pause_ms(50);
    events(keyed1("Down"));
    XSync(x, False);
    // It goes idle; under a recalculation that only paused it would run on
    // to the end, B1 then showing the new sum.
    const long long t_idle = busy.rest(t_abort, 300, 600);
    ASSERT_GE(t_idle, 0) << "the program did not go idle";
    EXPECT_TRUE(b1() == before) << "B1 was computed: the recalculation went on after the abort key";
    const std::string cursor_a2 = below();
    EXPECT_TRUE(cursor_a2 != cursor_a1) << "the key after the abort key was not answered";
    // Still held after a while, and after a key that changes nothing.
    events(keyed1("Up"));
    events(keyed1("Down"));
    XSync(x, False);
    ASSERT_GE(busy.rest(vxt::steady_ms(), 300, 600), 0);
    EXPECT_TRUE(b1() == before) << "a key started the recalculation again";
    EXPECT_TRUE(below() == cursor_a2);
    // And after a change that leaves every value as it was: a column's
    // width, right of the cells looked at.
    sequence width;
    keyed(width, "Escape");
    typed(width, "width range H1, 2000");
    keyed(width, "ctrl+Return");
    for (const step &s : width) events(s);
    XSync(x, False);
    ASSERT_TRUE(p.wait_trace("command\twidth range H1, 2000", 60));
    ASSERT_GE(busy.rest(vxt::steady_ms(), 300, 600), 0);
    EXPECT_TRUE(b1() == before) << "a column's width started the recalculation again";
    // The recalculation asked for computes B1 anew.
    sequence r;
    keyed(r, "Escape");
    typed(r, "recalc");
    keyed(r, "ctrl+Return");
    const long long t_recalc = vxt::steady_ms();
    for (const step &s : r) events(s);
    XSync(x, False);
    ASSERT_TRUE(p.wait_trace("command\trecalc", 600));
    const long long t_full = busy.rest(t_recalc, 300, 600);
    ASSERT_GE(t_full, 0);
    EXPECT_TRUE(b1() != before) << "the recalculation asked for did not compute B1";
    std::printf("abort to idle %lld ms, the whole recalculation %lld ms\n", t_idle, t_full);
    EXPECT_LT(t_idle * 3, t_full) << "the abort key was not answered well before the recalculation would end";
}

}  // namespace

namespace {

// With the window manager's keyboard focus following the pointer (its own
// server, "Mwm*keyboardFocusPolicy: pointer"): the user points at a box or
// dialog, closes it with a key and types on at once. The keys behind the
// closing key go where the pointer is once the box is gone, the sheet
// under it, as they do typed one at a time.
class MwmPointerFocus : public MwmTypeAhead {
protected:
    // The box or dialog that shows once the steps are sent: the pointer
    // moved to its middle, as a user does to type into it.
    void point_at_newest(const sequence &opens) {
        send(opens, ALONE);
        const Window box = vxt::wait_newest(d, {win, strip}, 20);
        ASSERT_NE(box, 0u) << "no box came";
        int bx = 0, by = 0;
        ASSERT_TRUE(vxt::window_origin(d, box, &bx, &by));
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(x, box, &a));
        const int px = bx + a.width / 2, py = by + a.height / 2;
        // Once the box is gone, the pointer is over the sheet.
        XWindowAttributes s{};
        ASSERT_TRUE(XGetWindowAttributes(x, win, &s));
        ASSERT_TRUE(px >= ox && py >= oy && px < ox + s.width && py < oy + s.height) << "the box is off the sheet";
        xt.motion(x, -1, px, py, 0);
        settle(20);
    }
};

TEST_F(MwmPointerFocus, KeysTypedBehindTheKeyThatClosesABoxReachTheSheetUnderThePointer) {
    struct kase {
        const char *what;
        std::vector<std::string> opens, closes;
        const char *last;  // the last line one at a time
    };
    const kase cases[] = {
        {"a circular entry's message box closed by Escape",
         {"Escape", "\"select cell A1", "ctrl+Return", "\"=A1+1", "Return"},
         {"Escape", "\"24", "Return"},
         "command\tput 24, A2"},
        {"a circular entry's message box closed by Return",
         {"Escape", "\"select cell B2", "ctrl+Return", "\"=B2*2", "Return"},
         {"Return", "\"31", "Tab"},
         "command\tput 31, B3"},
        {"the find dialog closed by Escape",
         {"ctrl+f"},
         {"Escape", "\"put 7, C3", "ctrl+Return", "\"45", "Return"},
         "command\tput 45, E20"},
    };
    for (const kase &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> lines[4];
        for (way how : {ALONE, BATCH, STOPPED, FAST}) {
            open("pointer.txt", smallsheet(), true);
            ASSERT_FALSE(HasFatalFailure());
            const char *rm = XResourceManagerString(x);
            ASSERT_TRUE(rm && std::string(rm).find("keyboardFocusPolicy:\tpointer") != std::string::npos)
                << "the server's window manager does not give the keyboard to the window under the pointer";
            point_at_newest(words(k.opens));
            ASSERT_FALSE(HasFatalFailure());
            const size_t seen = p.trace_lines().size();
            send(words(k.closes), how);
            settle(50);
            const auto all = p.trace_lines();
            lines[how].assign(all.begin() + long(seen), all.end());
        }
        std::string t;
        for (auto &l : lines[ALONE]) t += l + "\n";
        ASSERT_FALSE(lines[ALONE].empty()) << "one at a time, the keys behind the box did nothing";
        EXPECT_EQ(lines[ALONE].back(), k.last);
        for (way how : {BATCH, STOPPED, FAST})
            EXPECT_EQ(lines[how], lines[ALONE]) << "sent " << wayname(how) << "; one at a time:\n" << t;
    }
}

}  // namespace
