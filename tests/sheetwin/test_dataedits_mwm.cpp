// Edits that must not change data the user did not change, in the running
// program under the window manager, driven with the pointer and the keys:
// a no-op edit in the edit bar of every date and time format in every date
// order, the undo and redo of a move, and Save As from a second window of
// a sheet.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "made_sheets.h"
#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

// The default window at 100 dpi: the edit bar's text line, cells of 104 x
// 21 or 22 pixels from the first column and row.
constexpr int FIELD_X = 460, FIELD_Y = 15, FIRST_COL_X = 97, COL_W = 104, HEADING_Y = 67;
int cellx(int c) { return FIRST_COL_X + c * COL_W + COL_W / 2; }
int celly(int r) { return HEADING_Y + r * 87 / 4; }  // r counts from 1

class MwmDataEdits : public ProgramWindowTest {
protected:
    int shots = 0;

    // vxcalc of the installation tree on the entries, with the options;
    // its output.
    std::string vxcalc(const std::string &entries, const std::vector<std::string> &options) {
        return run_vxcalc(dir, entries, options);
    }
    // Starts the program under mwm on the sheet file and takes the focus.
    void open(const std::string &name, const std::string &bytes) {
        p.wm = true;
        start_on(name, bytes);
        if (HasFatalFailure()) return;
        ASSERT_NE(vxt::wait_window(d, "Vorlex", 30), 0u);
        cellclick(8, 20);
        vxt::pause_ms(300);
    }
    void cellclick(int c, int r) {
        vxt::click(d, win, cellx(c), celly(r));
        vxt::pause_ms(100);
    }
    void keys(const std::vector<std::string> &k) {
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
        argv.insert(argv.end(), k.begin(), k.end());
        vxt::run(argv, {{"DISPLAY", d}}, 20);
    }
    // The window's box as a PNG file, remembered to be taken again.
    std::map<std::string, std::vector<int>> boxes;
    std::string grab_box(int x1, int y1, int x2, int y2) {
        int x = 0, y = 0;
        EXPECT_TRUE(vxt::window_origin(d, win, &x, &y));
        std::string f = dir + "/shot" + std::to_string(shots++) + ".png";
        EXPECT_TRUE(vxt::screenshot(d, x + x1, y + y1, x2 - x1 + 1, y2 - y1 + 1, f));
        boxes[f] = {x1, y1, x2, y2};
        return f;
    }
    // Waits until the box of the earlier grab looks like it again.
    bool looks_again(const std::string &earlier) {
        const std::vector<int> &b = boxes.at(earlier);
        return waitfor([&] { return vxt::compare_images(grab_box(b[0], b[1], b[2], b[3]), earlier) == 0; }, 50);
    }
    std::string cellbox(int c, int r) {
        return grab_box(cellx(c) - COL_W / 2 + 3, celly(r) - 8, cellx(c) + COL_W / 2 - 3, celly(r) + 8);
    }
    long cellink(int c, int r) {
        return dark(cellx(c) - COL_W / 2 + 3, celly(r) - 8, cellx(c) + COL_W / 2 - 3, celly(r) + 8);
    }
};

// The value and format of every cell in vxcalc's --cellinfo lines.
std::map<std::string, std::string> valuesof(const std::string &out) {
    std::map<std::string, std::string> cells;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const size_t fmt = line.find("\tformat=");
        const size_t formula = line.find('\t', line.find('\t', tab + 1) + 1);
        cells[line.substr(0, tab)] = line.substr(tab + 1, formula - tab - 1) + line.substr(fmt, 13);
    }
    return cells;
}

// Click into the edit bar, a blank, BackSpace, Return: for every date and
// time format in every date order, the cell keeps its value bit for bit,
// its format and its look.
TEST_F(MwmDataEdits, ANoOpEditKeepsEveryDateAndTime) {
    const char *const values[] = {"45657", "45657+3781525/8640000", "3781500/8640000"};
    const char *const formats[] = {"date 1", "date 2", "date 3", "date 4", "date 5",
                                   "time 1", "time 2", "time 3", "time 4"};
    const int rows = 3, cols = 9;
    std::string in;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) in += std::string(1, char('A' + c)) + std::to_string(r + 1) + "\t=" + values[r] + "\n";
    in += "!select blocks A1..I3\n!clear formulas\n";
    for (int c = 0; c < cols; c++) {
        const std::string col(1, char('A' + c));
        in += "!select blocks " + col + "1.." + col + "3\n!set format " + formats[c] + "\n";
    }
    const std::string made = dir + "/made.wkv";
    const std::map<std::string, std::string> want = valuesof(vxcalc(in, {"--cellinfo", "--save", "native", made}));
    ASSERT_EQ(want.size(), size_t(rows * cols));
    open("dates.wkv", slurp(made));
    const std::string look = grab_box(FIRST_COL_X + 2, celly(1) - 9, FIRST_COL_X + cols * COL_W - 2, celly(rows) + 9);
    int n = 0;
    for (const char *order : {"dmy", "ymd", "mdy"}) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(command(std::string("international dateorder ") + order)) << trace();
        // The block selected: each Return steps down its columns.
        cellclick(0, 1);
        vxt::keydown(d, "shift");
        cellclick(cols - 1, rows);
        vxt::keyup(d, "shift");
        vxt::pause_ms(200);
        // Each click is one click: the next comes only after the server's
        // multi-click time (200 ms) is past, or the edit bar would take it
        // as a double or triple click and select a word or the whole line.
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        for (int i = 0; i < rows * cols; i++) {
            const auto since = std::chrono::steady_clock::now() - last;
            const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
            if (ms < 300) vxt::pause_ms(300 - ms);
            vxt::click(d, win, FIELD_X, FIELD_Y);
            last = std::chrono::steady_clock::now();
            keys({"space", "BackSpace", "Return"});
        }
        const std::string saved = dir + "/after" + std::to_string(n++) + ".wkv";
        ASSERT_TRUE(command("save into native \"" + saved + "\"")) << trace();
        ASSERT_TRUE(waitfor([&] {
            struct stat st;
            return stat(saved.c_str(), &st) == 0 && st.st_size > 0;
        }));
        vxt::pause_ms(300);
        const std::map<std::string, std::string> got = valuesof(vxcalc("", {"--open", saved, "--cellinfo"}));
        EXPECT_EQ(got, want);
        cellclick(8, 20);  // the selection's frame off the cells
        EXPECT_TRUE(looks_again(look)) << "the cells look as before";
    }
}

// Cut A1 (referred to by B1 and, absolutely, by D1), paste at C1, Undo:
// A1 holds its number again and the formulas refer to it; Redo moves it
// to C1 again, the formulas following.
TEST_F(MwmDataEdits, UndoAndRedoOfAMove) {
    const std::string made = dir + "/made.wkv";
    vxcalc("A1\t4\nB1\t=A1+1\nD1\t=$A$1*2\n", {"--save", "native", made});
    open("move.wkv", slurp(made));
    cellclick(1, 1);
    ASSERT_TRUE(waitfor([&] { return cellink(0, 1) > 0 && cellink(1, 1) > 0 && cellink(3, 1) > 0; }));
    const std::string a1 = cellbox(0, 1), b1 = cellbox(1, 1), d1 = cellbox(3, 1);
    cellclick(0, 1);
    vxt::key(d, "ctrl+x");
    ASSERT_TRUE(traced("command\tcut")) << trace();
    cellclick(2, 1);
    vxt::key(d, "ctrl+v");
    ASSERT_TRUE(traced("command\tpaste")) << trace();
    ASSERT_TRUE(waitfor([&] { return cellink(0, 1) == 0 && cellink(2, 1) > 0; }));
    vxt::key(d, "ctrl+z");
    ASSERT_TRUE(traced("command\tundo")) << trace();
    EXPECT_TRUE(waitfor([&] { return cellink(2, 1) == 0; })) << "C1 is empty again";
    EXPECT_TRUE(looks_again(a1)) << "A1 holds its number";
    EXPECT_TRUE(looks_again(b1)) << "B1 is 5";
    EXPECT_TRUE(looks_again(d1)) << "D1 is 8";
    vxt::key(d, "ctrl+z");
    ASSERT_TRUE(traced("command\tundo", 2)) << trace();
    EXPECT_TRUE(waitfor([&] { return cellink(0, 1) == 0 && cellink(2, 1) > 0; })) << "moved again";
    EXPECT_TRUE(looks_again(b1)) << "B1 follows the move";
    EXPECT_TRUE(looks_again(d1)) << "D1 follows the move";
    // What the formulas hold now, as saved.
    const std::string saved = dir + "/moved.wkv";
    ASSERT_TRUE(command("save into native \"" + saved + "\"")) << trace();
    vxt::pause_ms(500);
    const std::string out = vxcalc("", {"--open", saved});
    EXPECT_NE(out.find("B1\tnumber\t5\t=C1+1"), std::string::npos) << out;
    EXPECT_NE(out.find("D1\tnumber\t8\t=$C$1*2"), std::string::npos) << out;
    EXPECT_EQ(out.find("A1\t"), std::string::npos) << out;
}

// File > Save As... in the window titled "budget.wkv:2" proposes the
// sheet's own file, in its own folder; OK saves into it and writes no other
// file.
TEST_F(MwmDataEdits, SaveAsFromASecondWindowProposesTheSheetsFile) {
    const std::string made = dir + "/made.wkv";
    vxcalc("A1\t42\n", {"--save", "native", made});
    open("budget.wkv", slurp(made));
    ASSERT_TRUE(command("new window")) << trace();
    unsigned long second = vxt::wait_window(d, "budget.wkv:2", 20);
    ASSERT_NE(second, 0u) << trace();
    vxt::pause_ms(500);
    unsigned long bar = vxt::wait_window(d, "Vorlex", 10);
    vxt::click(d, bar, 25, 17);
    vxt::pause_ms(500);
    vxt::click(d, bar, 60, 203);  // "Save As..."
    unsigned long save = vxt::wait_window(d, "Save Worksheet", 20);
    ASSERT_NE(save, 0u) << trace();
    vxt::pause_ms(500);
    vxt::key(d, "Return");
    // The dialog lists the folder of the sheet's own file and proposes that
    // file: it asks before replacing it, and OK, chosen with the pointer,
    // saves into it.
    unsigned long ask = vxt::wait_newest(d, {win, second, bar, save}, 20);
    ASSERT_NE(ask, 0u) << trace();
    vxt::click(d, ask, 114, 67);  // OK, the left of the box's two buttons
    const std::string want = dir + "/budget.wkv";
    EXPECT_TRUE(traced("command\tsave into native \"" + want + "\"")) << trace();
    struct stat st;
    EXPECT_NE(stat((p.launch + "/budget.wkv").c_str(), &st), 0) << "no second file in the launch folder";
    EXPECT_NE(stat((p.launch + "/budget.wkv:2.wkv").c_str(), &st), 0);
    EXPECT_NE(vxt::wait_window(d, "budget.wkv:2", 5), 0u) << "the window keeps its title";
}

}  // namespace

// Format > Pen on a filled sheet repaints the whole window: it looks as a
// fresh repaint of it does (the window unmapped and mapped again).
TEST_F(MwmDataEdits, APenWidthRepaintsTheWholeWindow) {
    std::string cells;
    for (int r = 1; r <= 12; r++) cells += "Item " + std::to_string(r) + "\t" + std::to_string(r * 7) + "\n";
    cells += "Sum\t=SUM(B1..B12)\n";
    open("pen.txt", cells);
    cellclick(1, 5);
    for (const char *width : {"60", "30", "5"}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(command(std::string("set pen thickness ") + width)) << trace();
        vxt::pause_ms(800);
        const std::string changed = grab_box(2, HEADING_Y - 12, 700, celly(16));
        vxt::run({"xdotool", "windowunmap", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::run({"xdotool", "windowmap", "--sync", std::to_string(win)}, {{"DISPLAY", d}}, 10);
        vxt::pause_ms(800);
        EXPECT_TRUE(looks_again(changed)) << "the window differs from a fresh repaint";
    }
}

// The dialogs start at the current values: Other Zoom... is titled "Zoom"
// and shows the zoom, Colour > Other... the cell's colour, Find... the
// text looked for last.
TEST_F(MwmDataEdits, DialogsStartAtTheCurrentValues) {
    open("start.txt", "Rent\t700\nSum\t=B1\n");
    auto ask = [&](const std::string &line, const std::string &title) {
        vxt::type(d, line);
        vxt::key(d, "ctrl+Return");
        unsigned long w = vxt::wait_window(d, title, 10);
        EXPECT_NE(w, 0u) << title << "\n" << trace();
        vxt::pause_ms(500);
        return w;
    };
    auto leave = [&](unsigned long w, const char *key) {
        int tries = 0;
        EXPECT_TRUE(waitfor([&] {
            if (tries++ % 10 == 0) vxt::key(d, key);
            return !vxt::viewable(d, w);
        }));
        cellclick(8, 20);
    };
    ASSERT_TRUE(command("window zoom 1.2")) << trace();
    unsigned long w = ask("call DG:DGZoom()", "Zoom");
    EXPECT_TRUE(vxt::comes_to_show(d, w, "120", vxt::message_font)) << "the zoom in percent";
    leave(w, "Escape");
    ASSERT_TRUE(command("window zoom 1")) << trace();

    cellclick(0, 1);
    ASSERT_TRUE(command("set font colour 1968840")) << trace();
    w = ask("call DG:DGFontColour()", "Colour");
    for (const char *part : {"200", "10", "30"}) EXPECT_TRUE(vxt::comes_to_show(d, w, part, vxt::message_font)) << part;
    leave(w, "Escape");

    cellclick(0, 1);
    w = ask("call DG:DGFind()", "Find");
    vxt::type(d, "Sum");
    leave(w, "Return");
    w = ask("call DG:DGFind()", "Find");
    EXPECT_TRUE(vxt::comes_to_show(d, w, "Sum", vxt::message_font)) << "the last text looked for";
    leave(w, "Escape");
}
