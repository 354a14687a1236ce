// The running program under the window manager, driven by real X events
// and read off the screen: the edit bar after a menu closed over it, in a
// window opened from a file, after zooms and after an undo; the tool
// column and the mouse after the tool command and a click on an icon; the
// Undo item right after an entry; the save dialog's height; where a new
// window of the sheet goes; a click on a chart; objects after End and Home.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

// Where things lie in a window (default sizes, 100 dpi): the edit bar's
// text line, the reference box, the tool icons (36 pixels apart), cells
// of 104 x 21 or 22 pixels from the first column and row.
struct box {
    int x1, y1, x2, y2;
};
constexpr box FIELD{222, 6, 700, 24};
constexpr box REFBOX{46, 8, 186, 24};
constexpr box EDITBAR{0, 0, 1200, 54};
constexpr int FIRST_COL_X = 97, COL_W = 104, HEADING_Y = 67;
box toolicon(int i) { return box{6, 58 + 36 * i, 36, 88 + 36 * i}; }
int cellx(int c) { return FIRST_COL_X + c * COL_W + COL_W / 2; }
int celly(int r) { return HEADING_Y + r * 87 / 4; }
// The menu bar's strip: the middle of a list's title.
constexpr int EDIT_TITLE_X = 68, FILE_TITLE_X = 25, TITLE_Y = 18;

class MwmSheetScreen : public ProgramWindowTest {
protected:
    unsigned long strip = 0;
    int shots = 0;

    // Opens the text file (tab-separated cells) in the program's window.
    void open(const std::string &name, const std::string &cells) {
        p.wm = true;
        start_on(name, cells);
        if (HasFatalFailure()) return;
        strip = vxt::wait_window(d, "Vorlex", 30);
        ASSERT_NE(strip, 0u);
        // The window has the focus once a click in it took.
        click(cellx(8), celly(20));
        vxt::pause_ms(300);
    }
    void click(int x, int y, unsigned long on = 0) {
        vxt::click(d, on ? on : win, x, y);
        vxt::pause_ms(100);
    }
    void cellclick(int c, int r) { click(cellx(c), celly(r)); }
    // Runs a command line typed into the edit bar.
    void command(const std::string &line) {
        const size_t before = p.trace_lines().size();
        vxt::type(d, line);
        vxt::key(d, "ctrl+Return");
        EXPECT_TRUE(waitfor([&] { return p.trace_lines().size() > before; })) << line;
        vxt::pause_ms(300);
    }
    // The box of window w (default the sheet window) as a PNG file.
    std::string grab(box b, unsigned long w = 0) {
        int x = 0, y = 0;
        EXPECT_TRUE(vxt::window_origin(d, w ? w : win, &x, &y));
        std::string f = dir + "/shot" + std::to_string(shots++) + ".png";
        EXPECT_TRUE(vxt::screenshot(d, x + b.x1, y + b.y1, b.x2 - b.x1 + 1, b.y2 - b.y1 + 1, f));
        return f;
    }
    // Waits until the box looks like the image (or, unlike, until it looks
    // different); whether it came.
    bool looks(box b, const std::string &image, bool like = true, int tenths = 50) {
        return waitfor([&] { return (vxt::compare_images(grab(b), image) == 0) == like; }, tenths);
    }
    // Pixels darker than mid-grey in the sheet window's box.
    long dark(box b) { return ProgramWindowTest::dark(b.x1, b.y1, b.x2, b.y2); }
    // The window's size, and the corner of the window manager's frame
    // around it (the child of the root that holds it).
    bool geometry(unsigned long w, int *width, int *height, int *fx = nullptr, int *fy = nullptr) {
        Display *x = XOpenDisplay(d.c_str());
        if (!x) return false;
        XWindowAttributes a{};
        bool ok = XGetWindowAttributes(x, Window(w), &a);
        *width = a.width;
        *height = a.height;
        Window at = Window(w), root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        while (ok && XQueryTree(x, at, &root, &parent, &kids, &n)) {
            if (kids) XFree(kids);
            if (parent == root) break;
            at = parent;
        }
        if (fx && fy && ok) {
            XWindowAttributes f{};
            ok = XGetWindowAttributes(x, at, &f);
            *fx = f.x;
            *fy = f.y;
        }
        XCloseDisplay(x);
        return ok;
    }
    // The newest mapped window whose name begins with prefix, or 0.
    unsigned long named(const std::string &prefix) {
        vxt::runresult r = vxt::run({"xdotool", "search", "--onlyvisible", "--name", "^" + prefix}, {{"DISPLAY", d}}, 10);
        unsigned long last = 0;
        size_t at = 0;
        while (at < r.out.size()) {
            size_t end = r.out.find('\n', at);
            if (end == std::string::npos) end = r.out.size();
            if (end > at) last = std::stoul(r.out.substr(at, end - at));
            at = end + 1;
        }
        return last;
    }
};

// A1 "Hello world", B1 2, A2 3, B2 4.
const char *const BOOK = "Hello world\t2\n3\t4\n";

// The edit bar shows the current cell's contents in a window opened from
// a file, is painted in its place after a menu covered it, follows the
// cell clicked after zooms, and shows the restored contents after an undo.
TEST_F(MwmSheetScreen, TheEditBarShowsTheCurrentCell) {
    open("book.txt", BOOK);
    cellclick(0, 1);
    ASSERT_TRUE(waitfor([&] { return dark(FIELD) > 0; })) << "the field shows A1";
    const std::string a1 = grab(FIELD), bar = grab(EDITBAR);
    cellclick(2, 1);
    EXPECT_TRUE(waitfor([&] { return dark(FIELD) == 0; })) << "C1 is empty";
    cellclick(1, 2);
    EXPECT_TRUE(looks(FIELD, a1, false));
    const std::string b2 = grab(FIELD);
    cellclick(4, 16);
    EXPECT_TRUE(waitfor([&] { return dark(FIELD) == 0; }));
    const std::string e16 = grab(REFBOX);
    cellclick(0, 1);
    ASSERT_TRUE(looks(FIELD, a1));

    // The Edit menu opens over the edit bar; once it closed, the bar is as
    // it was.
    click(EDIT_TITLE_X, TITLE_Y, strip);
    EXPECT_TRUE(looks(EDITBAR, bar, false)) << "the menu covers the bar";
    vxt::key(d, "Escape");
    EXPECT_TRUE(looks(EDITBAR, bar)) << "repainted in place";

    // At 200 percent the cell B2 shows where it is drawn (headings and
    // cells twice as large), at 50 percent E16 (half as large).
    cellclick(8, 20);
    command("window zoom 2");
    click(460, 164);
    EXPECT_TRUE(looks(FIELD, b2)) << "B2 at 200 percent";
    command("window zoom 0.5");
    click(304, 237);
    EXPECT_TRUE(looks(REFBOX, e16)) << "E16 at 50 percent";
    EXPECT_EQ(dark(FIELD), 0);
    command("window zoom 1");
    cellclick(0, 1);
    EXPECT_TRUE(looks(FIELD, a1));

    // An entry over A1 and its undo: the field shows A1's text again.
    vxt::type(d, "new");
    vxt::key(d, "Return");
    ASSERT_TRUE(traced("command\tput \"new\", A1")) << trace();
    EXPECT_TRUE(looks(FIELD, a1, false));
    vxt::key(d, "ctrl+z");
    ASSERT_TRUE(traced("command\tundo")) << trace();
    EXPECT_TRUE(looks(FIELD, a1)) << "the restored text";
}

// The tool command presses the oval icon and a drag draws an oval; a click
// on an icon changes the tool and the icon shown pressed.
TEST_F(MwmSheetScreen, OneCurrentToolForTheIconsAndTheMouse) {
    open("tools.txt", BOOK);
    const std::string pointer = grab(toolicon(0)), oval = grab(toolicon(7)), rect = grab(toolicon(2));
    command("window tool 7");
    EXPECT_TRUE(looks(toolicon(7), oval, false)) << "the oval icon is pressed";
    EXPECT_TRUE(looks(toolicon(0), pointer, false)) << "the pointer icon is raised";
    const std::string raised = grab(toolicon(0));
    // A drag over the cells draws an oval, and the pointer comes back.
    const size_t before = p.trace_lines().size();
    vxt::press(d, win, cellx(2), celly(5));
    for (int i = 1; i <= 5; i++) vxt::move(d, win, cellx(2) + 30 * i, celly(5) + 15 * i);
    vxt::release(d);
    ASSERT_TRUE(waitfor([&] {
        auto l = p.trace_lines();
        return l.size() > before && l.back().find("oval") != std::string::npos;
    })) << trace();
    EXPECT_TRUE(looks(toolicon(7), oval)) << "raised again";
    EXPECT_TRUE(looks(toolicon(0), pointer)) << "the pointer tool is back";
    // A click on the rectangle icon presses it and raises the pointer.
    click(20, (toolicon(2).y1 + toolicon(2).y2) / 2);
    EXPECT_TRUE(looks(toolicon(2), rect, false));
    EXPECT_TRUE(looks(toolicon(0), raised));
}

// Right after an entry the opened Edit menu offers Undo: choosing it
// undoes the entry.
TEST_F(MwmSheetScreen, UndoIsOfferedInTheEditMenuAfterAnEntry) {
    open("undo.txt", BOOK);
    cellclick(0, 1);
    ASSERT_TRUE(waitfor([&] { return dark(FIELD) > 0; }));
    const std::string a1 = grab(FIELD);
    vxt::type(d, "new");
    vxt::key(d, "Return");
    ASSERT_TRUE(traced("command\tput \"new\", A1")) << trace();
    click(EDIT_TITLE_X, TITLE_Y, strip);
    vxt::pause_ms(500);
    // Undo is the list's first item, just under the strip.
    int sw = 0, sh = 0;
    ASSERT_TRUE(geometry(strip, &sw, &sh));
    click(EDIT_TITLE_X + 10, sh + 14, strip);
    EXPECT_TRUE(traced("command\tundo")) << trace();
    EXPECT_TRUE(looks(FIELD, a1)) << "A1 holds its text again";
}

// The save dialog keeps its height over three openings.
TEST_F(MwmSheetScreen, TheSaveDialogKeepsItsSize) {
    open("sized.txt", BOOK);
    int heights[3] = {}, width = 0;
    for (int i = 0; i < 3; i++) {
        vxt::type(d, "save as");
        vxt::key(d, "ctrl+Return");
        unsigned long dlg = 0;
        ASSERT_TRUE(waitfor([&] { return (dlg = named("Save Worksheet")) != 0; })) << i;
        vxt::pause_ms(500);
        ASSERT_TRUE(geometry(dlg, &width, &heights[i]));
        // Escape cancels once the dialog has the keyboard.
        int tries = 0;
        ASSERT_TRUE(waitfor([&] {
            if (tries++ % 10 == 0) vxt::key(d, "Escape");
            return named("Save Worksheet") == 0;
        })) << i;
        cellclick(8, 20);
        vxt::pause_ms(200);
    }
    EXPECT_GT(heights[0], 300);
    EXPECT_EQ(heights[1], heights[0]);
    EXPECT_EQ(heights[2], heights[0]);
}

// A click on a chart selects it alone: the cells selected before are
// dropped, so Clear takes the chart away and leaves its data.
TEST_F(MwmSheetScreen, AClickOnAChartDropsTheCells) {
    open("chart.txt", BOOK);
    const box area{420, 240, 760, 420};
    const std::string empty = grab(area);
    cellclick(0, 1);
    ASSERT_TRUE(waitfor([&] { return dark(FIELD) > 0; }));
    const std::string a1 = grab(FIELD);
    command("window tool 4");
    const size_t before = p.trace_lines().size();
    vxt::press(d, win, 500, 300);
    for (int i = 1; i <= 5; i++) vxt::move(d, win, 500 + 40 * i, 300 + 20 * i);
    vxt::release(d);
    ASSERT_TRUE(waitfor([&] {
        auto l = p.trace_lines();
        return l.size() > before && l.back().find("chart") != std::string::npos;
    })) << trace();
    EXPECT_TRUE(looks(area, empty, false)) << "the chart is drawn";
    // The cells A1 and then the chart.
    cellclick(0, 1);
    vxt::pause_ms(300);
    click(600, 360);
    vxt::pause_ms(300);
    command("clear");
    EXPECT_TRUE(looks(area, empty)) << "the chart and its handles are gone";
    cellclick(2, 1);
    cellclick(0, 1);
    EXPECT_TRUE(looks(FIELD, a1)) << "A1 keeps its text";
}

// End shows the sheet's last cell alone: nothing of the objects at the
// top is drawn beyond it; Home brings them back in place.
TEST_F(MwmSheetScreen, EndAndHomeKeepTheObjectsInPlace) {
    open("end.txt", BOOK);
    const box cells{100, 80, 1150, 800}, beyond{210, 110, 1150, 800};
    const std::string plain = grab(cells);
    command("object add oval B2..D8");
    command("object add chart F3..J14, A1..A3");
    ASSERT_TRUE(looks(cells, plain, false)) << trace();
    const std::string drawn = grab(cells);
    vxt::key(d, "End");
    EXPECT_TRUE(waitfor([&] { return dark(beyond) == 0; })) << "drawn beyond the last cell";
    vxt::key(d, "Home");
    EXPECT_TRUE(looks(cells, drawn)) << "the objects come back in place";
}

// A new window of the sheet steps past the first by the window manager's
// frame and title borders.
TEST_F(MwmSheetScreen, ANewWindowCascades) {
    open("cascade.txt", BOOK);
    command("new window");
    unsigned long second = 0;
    ASSERT_TRUE(waitfor([&] { return (second = named("cascade.txt:2")) != 0; })) << trace();
    unsigned long first = named("cascade.txt:1");
    ASSERT_NE(first, 0u);
    vxt::pause_ms(500);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, f1x = 0, f1y = 0, f2x = 0, f2y = 0, w = 0, h = 0;
    ASSERT_TRUE(vxt::window_origin(d, first, &x1, &y1));
    ASSERT_TRUE(vxt::window_origin(d, second, &x2, &y2));
    ASSERT_TRUE(geometry(first, &w, &h, &f1x, &f1y));
    ASSERT_TRUE(geometry(second, &w, &h, &f2x, &f2y));
    const int frame = x1 - f1x, title = y1 - f1y;
    EXPECT_GT(frame, 0);
    EXPECT_GT(title, frame);
    EXPECT_EQ(x2 - x1, frame);
    EXPECT_EQ(y2 - y1, title);
    EXPECT_EQ(f2x - f1x, frame);
    EXPECT_EQ(f2y - f1y, title);
}

// Cursor keys queued while the program is stopped settle on the screen
// that the same keys sent one at a time leave, pixel for pixel: cells,
// headings, the cursor frame, the edit bar and the scroll bars.
TEST_F(MwmSheetScreen, QueuedKeysSettleOnTheScreenOfTheSameKeysSentSlowly) {
    std::string cells;
    for (int r = 1; r <= 400; r++) {
        for (int c = 0; c < 14; c++) {
            if (c) cells += '\t';
            cells += c % 4 == 1 ? "t" + std::to_string(r * 3 + c) : std::to_string(r * 31 + c * 17);
        }
        if (r % 9 == 0) cells += "\ta longer text that spills";
        cells += '\n';
    }
    const std::vector<std::string> keys = {"Next", "Next", "Next", "Next", "Down", "Down", "Right", "Right",
                                           "Right", "shift+Down", "shift+Right", "Prior", "Next", "Left"};
    // The whole window once two looks in a row agree.
    auto settled = [&] {
        int w = 0, h = 0;
        EXPECT_TRUE(geometry(win, &w, &h));
        const box all{0, 0, w - 1, h - 1};
        std::string last = grab(all);
        for (int i = 0; i < 50; i++) {
            vxt::pause_ms(200);
            std::string next = grab(all);
            if (vxt::compare_images(last, next) == 0) return next;
            last = next;
        }
        ADD_FAILURE() << "the window did not settle";
        return last;
    };
    open("burst.txt", cells);
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "0"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    p.signal(SIGSTOP);  // the keys wait in its queue
    ASSERT_EQ(vxt::run(argv, {{"DISPLAY", d}}).status, 0);
    vxt::pause_ms(200);
    p.signal(SIGCONT);
    const std::string queued = settled();
    p.signal(SIGTERM);
    p.wait(20);

    p = vxt::program{};
    open("burst.txt", cells);
    for (const std::string &k : keys) {
        ASSERT_TRUE(vxt::key(d, k));
        vxt::pause_ms(200);
    }
    EXPECT_EQ(vxt::compare_images(queued, settled()), 0);
}

}  // namespace
