// The Open and Save dialogs of the running program under the window
// manager, driven with the pointer and read from the server: they keep
// their width, their Files list sharing it, whatever the user does in them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

struct box {
    unsigned long w = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

int ignore_errors(Display *, XErrorEvent *) { return 0; }

class MwmFileDialogs : public ProgramWindowTest {
protected:
    Display *x = nullptr;

    void SetUp() override {
        ProgramWindowTest::SetUp();
        if (HasFatalFailure()) return;
        x = XOpenDisplay(d.c_str());
        ASSERT_NE(x, nullptr);
        XSetErrorHandler(ignore_errors);
        p.wm = true;
        start_on("s.txt", "Hello\n");
        if (HasFatalFailure()) return;
        for (const char *f : {"a.wkv", "b.wkv", "c.dif"}) std::ofstream(p.launch + "/" + f) << "x";
        mkdir((p.launch + "/folder").c_str(), 0700);
        vxt::click(d, win, 300, 300);
        vxt::pause_ms(300);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        ProgramWindowTest::TearDown();
    }

    std::vector<unsigned long> children(unsigned long w) {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        std::vector<unsigned long> out;
        if (XQueryTree(x, Window(w), &root, &parent, &kids, &n)) {
            out.assign(kids, kids + n);
            if (kids) XFree(kids);
        }
        return out;
    }
    // The window's rectangle on the root window.
    box geometry(unsigned long w) {
        box b{w};
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, Window(w), &a)) return b;
        Window child;
        XTranslateCoordinates(x, Window(w), DefaultRootWindow(x), 0, 0, &b.x, &b.y, &child);
        b.width = a.width;
        b.height = a.height;
        return b;
    }
    bool mapped(unsigned long w) {
        XWindowAttributes a;
        return XGetWindowAttributes(x, Window(w), &a) && a.map_state == IsViewable;
    }
    // The file selection box inside the dialog's shell.
    unsigned long selection_box(unsigned long shell) {
        std::vector<unsigned long> k = children(shell);
        return k.empty() ? 0 : k.front();
    }
    // The box's parts with windows, top to bottom: the lists' scrolled
    // windows (which hold windows of their own) and the rest.
    void parts(unsigned long fsb, std::vector<box> *lists, std::vector<box> *plain) {
        for (unsigned long c : children(fsb)) {
            if (!mapped(c)) continue;
            (children(c).empty() ? plain : lists)->push_back(geometry(c));
        }
        auto order = [](const box &a, const box &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
        std::sort(lists->begin(), lists->end(), order);
        std::sort(plain->begin(), plain->end(), order);
    }
    // The dialog's width and its Files list's (the rightmost list's) width.
    std::pair<int, int> widths(unsigned long shell) {
        std::vector<box> lists, plain;
        parts(selection_box(shell), &lists, &plain);
        if (lists.size() < 2) return {geometry(shell).width, 0};
        return {geometry(shell).width, lists[1].width};
    }
    std::vector<box> lists_of(unsigned long shell) {
        std::vector<box> lists, plain;
        parts(selection_box(shell), &lists, &plain);
        return lists;
    }
    std::vector<box> plain_of(unsigned long shell) {
        std::vector<box> lists, plain;
        parts(selection_box(shell), &lists, &plain);
        return plain;
    }
    void click_at(int rx, int ry) {
        vxt::click(d, DefaultRootWindow(x), rx, ry);
        vxt::pause_ms(200);
    }
    // Double-clicks the first item of the Directories list: the folder
    // itself, listed again.
    void list_again(unsigned long shell) {
        std::vector<box> lists = lists_of(shell);
        ASSERT_GE(lists.size(), 2u);
        const box &dirs = lists[0];
        vxt::run({"xdotool", "mousemove", std::to_string(dirs.x + 30), std::to_string(dirs.y + 8), "click",
                  "--repeat", "2", "--delay", "80", "1"},
                 {{"DISPLAY", d}}, 10);
        vxt::pause_ms(600);
    }
    // Waits until the dialog's width and its Files list's width are again
    // those given (three seconds, for a late layout), and says what they are.
    // Waits until the dialog's width and its Files list's width have been
    // the same for half a second, its Files list at least two fifths of
    // it (five seconds at most), and says what they are.
    std::pair<int, int> steady(unsigned long shell) {
        std::pair<int, int> now = widths(shell);
        for (int same = 0, i = 0; i < 50 && (same < 5 || now.second < now.first * 2 / 5); i++) {
            vxt::pause_ms(100);
            const std::pair<int, int> next = widths(shell);
            same = next == now ? same + 1 : 0;
            now = next;
        }
        return now;
    }
    // The Files list may differ from what is wanted by the pixel the two
    // lists' halves round to.
    static bool same(std::pair<int, int> now, std::pair<int, int> want) {
        return now.first == want.first && std::abs(now.second - want.second) <= 2;
    }
    std::pair<int, int> settled(unsigned long shell, std::pair<int, int> want) {
        std::pair<int, int> now = widths(shell);
        for (int i = 0; i < 30 && !same(now, want); i++) {
            vxt::pause_ms(100);
            now = widths(shell);
        }
        return now;
    }
    // Expects the widths after an action to be those the dialog opened with.
    void kept(unsigned long shell, std::pair<int, int> want, const char *after) {
        const std::pair<int, int> now = settled(shell, want);
        EXPECT_TRUE(same(now, want)) << "after " << after << ": dialog " << now.first << " (was " << want.first
                                     << "), Files list " << now.second << " (was " << want.second << ")";
    }
};

// The Open dialog keeps the width it opens with, its Files list sharing
// it with the Directories list, when All files is switched on and when
// the folder is listed again; the Save dialog when a format is chosen and
// when the folder is listed again.
TEST_F(MwmFileDialogs, TheDialogsKeepTheirWidthAndTheFilesListItsShare) {
    vxt::key(d, "ctrl+o");
    unsigned long dlg = vxt::wait_window(d, "Open Worksheet", 20);
    ASSERT_NE(dlg, 0u) << trace();
    const std::pair<int, int> open = steady(dlg);
    EXPECT_GE(open.first, 400);
    EXPECT_GE(open.second, open.first * 2 / 5) << "the Files list is " << open.second << " of " << open.first;
    {
        std::vector<box> plain = plain_of(dlg);
        ASSERT_GE(plain.size(), 3u);  // filter, All files, selection
        const box &all = plain[1];
        click_at(all.x + 10, all.y + all.height / 2);
        kept(dlg, open, "All files");
    }
    list_again(dlg);
    kept(dlg, open, "listing the folder again");
    vxt::key(d, "Escape");
    ASSERT_TRUE(waitfor([&] { return !mapped(dlg); }, 50));

    vxt::click(d, win, 300, 300);
    vxt::pause_ms(300);
    ASSERT_TRUE(command("save as")) << trace();
    dlg = vxt::wait_window(d, "Save Worksheet", 20);
    ASSERT_NE(dlg, 0u) << trace();
    const std::pair<int, int> save = steady(dlg);
    EXPECT_GE(save.first, 400);
    EXPECT_GE(save.second, save.first * 2 / 5) << "the Files list is " << save.second << " of " << save.first;
    {
        std::vector<box> plain = plain_of(dlg);
        ASSERT_GE(plain.size(), 3u);  // filter, the format menu, selection
        const box &menu = plain[1];
        std::vector<unsigned long> before;
        for (unsigned long t : children(DefaultRootWindow(x)))
            if (mapped(t)) before.push_back(t);
        click_at(menu.x + menu.width / 2, menu.y + menu.height / 2);
        // The format menu: a window on the root shown now, its buttons top
        // to bottom.
        unsigned long pane = 0;
        waitfor([&] {
            for (unsigned long t : children(DefaultRootWindow(x)))
                if (mapped(t) && std::find(before.begin(), before.end(), t) == before.end()) pane = t;
            return pane != 0;
        }, 30);
        ASSERT_NE(pane, 0u) << "no format menu";
        std::vector<box> items;
        std::vector<unsigned long> level = children(pane);
        while (level.size() == 1) level = children(level[0]);
        for (unsigned long b : level)
            if (mapped(b)) items.push_back(geometry(b));
        std::sort(items.begin(), items.end(), [](const box &a, const box &b) { return a.y < b.y; });
        ASSERT_GE(items.size(), 2u);
        click_at(items[1].x + items[1].width / 2, items[1].y + items[1].height / 2);  // DIF
        kept(dlg, save, "choosing a format");
    }
    list_again(dlg);
    kept(dlg, save, "listing the folder again");
    vxt::key(d, "Escape");
    EXPECT_TRUE(waitfor([&] { return !mapped(dlg); }, 50));
}

}  // namespace

namespace {
// The window's frame: its ancestor among the root window's children.
unsigned long frame_of(Display *x, unsigned long w) {
    Window root = DefaultRootWindow(x), at = Window(w);
    for (;;) {
        Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x, at, &r, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root) return at;
        at = parent;
    }
}
bool inside(Display *x, unsigned long w, unsigned long top) {
    for (unsigned long at = w; at && at != DefaultRootWindow(x);) {
        if (at == top) return true;
        Window r, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(x, Window(at), &r, &parent, &kids, &n)) return false;
        if (kids) XFree(kids);
        at = parent;
    }
    return false;
}
}  // namespace

// comes above the Open dialog, owned by it and titled like it, with the
// keyboard; Return closes it and the dialog stays.
TEST_F(MwmFileDialogs, TheMissingFileBoxComesAboveTheDialogWithTheKeyboard) {
    vxt::key(d, "ctrl+o");
    unsigned long dlg = vxt::wait_window(d, "Open Worksheet", 20);
    ASSERT_NE(dlg, 0u) << trace();
    std::vector<box> plain;
    waitfor([&] { return (plain = plain_of(dlg)).size() >= 3; }, 30);
    ASSERT_GE(plain.size(), 3u);  // filter, All files, selection
    const box &sel = plain[2];
    click_at(sel.x + sel.width / 2, sel.y + sel.height / 2);
    vxt::key(d, "End");
    vxt::key(d, "shift+Home");
    vxt::type(d, p.launch + "/missing.wkv");
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 10);
    vxt::key(d, "Return");
    unsigned long msg = vxt::wait_newest(d, {bar, win, dlg}, 20);
    ASSERT_NE(msg, 0u) << trace();
    ASSERT_TRUE(waitfor([&] { return mapped(msg); }, 30));
    // It bears the dialog's title, not the folder warnings' "Directory".
    char *name = nullptr;
    XFetchName(x, Window(msg), &name);
    EXPECT_EQ(std::string(name ? name : ""), "Open Worksheet");
    if (name) XFree(name);

    // A click on the dialog beside the box leaves the box above it.
    {
        box g = geometry(dlg), b = geometry(msg);
        int cx = g.x + 8, cy = g.y + 8;
        for (auto [px, py] : {std::pair{g.x + 8, g.y + 8}, {g.x + g.width - 8, g.y + 8}, {g.x + 8, g.y + g.height - 8},
                               {g.x + g.width - 8, g.y + g.height - 8}})
            if (px < b.x || px >= b.x + b.width || py < b.y || py >= b.y + b.height) {
                cx = px;
                cy = py;
                break;
            }
        click_at(cx, cy);
        vxt::pause_ms(300);
    }
    Window owner = 0;
    XGetTransientForHint(x, Window(msg), &owner);
    EXPECT_EQ(owner, Window(dlg)) << "the box is transient for another window";
    // Its frame above the dialog's in the root window's stacking order
    // (children come bottom to top).
    std::vector<unsigned long> order = children(DefaultRootWindow(x));
    auto at = [&](unsigned long w) { return std::find(order.begin(), order.end(), frame_of(x, w)) - order.begin(); };
    EXPECT_GT(at(msg), at(dlg)) << "the box lies under the dialog";
    Window focus = 0;
    int revert = 0;
    bool keyboard = waitfor([&] {
        XGetInputFocus(x, &focus, &revert);
        return inside(x, focus, msg);
    }, 30);
    EXPECT_TRUE(keyboard) << "the keyboard is in window " << focus;

    vxt::key(d, "Return");
    EXPECT_TRUE(waitfor([&] { return !mapped(msg); }, 30)) << "Return left the box up";
    EXPECT_TRUE(mapped(dlg));
    // The keyboard is back in the dialog: Escape closes it.
    keyboard = waitfor([&] {
        XGetInputFocus(x, &focus, &revert);
        return inside(x, focus, dlg);
    }, 30);
    EXPECT_TRUE(keyboard) << "after the box the keyboard is in window " << focus;
    vxt::key(d, "Escape");
    EXPECT_TRUE(waitfor([&] { return !mapped(dlg); }, 50));
}

namespace {
class MwmSaveFolder : public ProgramWindowTest {};
}  // namespace

// Started in one folder on a sheet of another ("../other/budget.txt"), Save
// As proposes the sheet's own folder: the name field shows it, and Return
// writes the sheet there and nothing into the start folder.
TEST_F(MwmSaveFolder, SaveAsProposesTheSheetsOwnFolder) {
    p.wm = true;
    mkdir((dir + "/launch").c_str(), 0700);
    mkdir((dir + "/other").c_str(), 0700);
    std::ofstream(dir + "/other/budget.txt") << "Rent\t900\n";
    p.start_in = dir + "/launch";
    p.args = {"../other/budget.txt"};
    ASSERT_TRUE(p.start());
    win = vxt::wait_window(d, "budget.txt", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    vxt::click(d, win, 300, 300);
    vxt::pause_ms(300);
    ASSERT_TRUE(command("save as")) << trace();
    const unsigned long dlg = vxt::wait_window(d, "Save Worksheet", 20);
    ASSERT_NE(dlg, 0u) << trace();
    EXPECT_TRUE(vxt::comes_to_show(d, dlg, dir + "/other/budget.wkv", vxt::box_font))
        << "the name field does not propose " << dir << "/other/budget.wkv";
    // The pointer in the dialog, Return takes the name.
    ASSERT_TRUE(vxt::move(d, dlg, 40, 40));
    vxt::pause_ms(200);
    ASSERT_TRUE(vxt::key(d, "Return"));
    struct stat st {};
    EXPECT_TRUE(waitfor([&] { return stat((dir + "/other/budget.wkv").c_str(), &st) == 0 && st.st_size > 0; }))
        << trace();
    EXPECT_NE(stat((dir + "/launch/budget.wkv").c_str(), &st), 0) << "a second file in the start folder";
}
