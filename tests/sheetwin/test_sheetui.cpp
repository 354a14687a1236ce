// A sheet window of the running program driven by real X events: entries
// typed into the edit bar, pointing at cells, a command line, the delete
// key, cursor keys and Shift+click, a function template, frozen titles,
// heading clicks and a drag, the navigator and a column-size drag.
// Values come back through the clipboard (Control+C, then xclip), the
// recorded lines through the trace, and the repainted screen as pixels.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

// Where things lie in a new window on the fixture's screen (100 dpi,
// default sizes): rows of 300 twips and columns of 1480 twips with their
// grid lines, behind the tool column and under the edit bar.
constexpr int HEADING_Y = 67;    // the middle of the column headings
constexpr int FIRST_COL_X = 97;  // the first pixel of column A
constexpr int COL_W = 104;       // a column's pixels with its grid line
constexpr int REFBOX_X1 = 46, REFBOX_Y1 = 8, REFBOX_X2 = 186, REFBOX_Y2 = 24;  // inside the reference box
// The navigator's triangles.
constexpr int NAV_X = 21, NAV_UP_Y = 20, NAV_DOWN_Y = 37, NAV_RIGHT_X = 30, NAV_Y = 28;

// The middle of cell (column c from 0, row r from 1).
int cellx(int c) { return FIRST_COL_X + c * COL_W + COL_W / 2; }
int celly(int r) { return HEADING_Y + r * 87 / 4; }  // rows of 21 or 22 pixels

class WinSheetProgram : public ProgramWindowTest {
protected:
    int copies = 0;

    // Opens the text file (tab-separated cells) in the program's window.
    void open(const std::string &name, const std::string &cells) {
        start_on(name, cells);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(vxt::move(d, win, 600, 600));
        vxt::pause_ms(200);
    }
    void click(int x, int y, const char *mods = nullptr) {
        if (mods) vxt::keydown(d, mods);
        vxt::click(d, win, x, y);
        if (mods) vxt::keyup(d, mods);
        vxt::pause_ms(100);
    }
    void cellclick(int c, int r, const char *mods = nullptr) { click(cellx(c), celly(r), mods); }
    // Copies the selection and reads the clipboard until it holds want
    // (up to a few seconds); what it held last.
    std::string copied(const std::string &want) {
        vxt::key(d, "ctrl+c");
        EXPECT_TRUE(traced("command\tcopy", size_t(++copies))) << trace();
        std::string got;
        waitfor([&] {
            got = vxt::run({"xclip", "-o", "-selection", "clipboard"}, {{"DISPLAY", d}}, 5).out;
            return got == want;
        });
        return got;
    }
};

// A1:A10 hold 1..10, B1 2, B2 4, F1 9.
// Written with two decimals, as the cells show them: numbers keep the form
// they were read in.
const char *const BOOK = "1.00\t2.00\t\t\t\t9.00\n2.00\t4.00\n3.00\n4.00\n5.00\n6.00\n7.00\n8.00\n9.00\n10.00\n";

TEST_F(WinSheetProgram, EntriesPointingCommandLinesAndSelections) {
    open("book.txt", BOOK);
    // The new window shows the current cell's reference.
    EXPECT_TRUE(waitfor([&] { return dark(REFBOX_X1, REFBOX_Y1, REFBOX_X2, REFBOX_Y2) > 0; }));

    // A number and a word, each ended with Return, are recorded as command
    // lines with the cell, and the cells hold them.
    cellclick(2, 1);
    vxt::type(d, "12");
    vxt::key(d, "Return");
    EXPECT_TRUE(traced("command\tput 12, C1")) << trace();
    vxt::key(d, "Up");  // Return moved the cursor down
    EXPECT_EQ(copied("12.00\n"), "12.00\n");
    vxt::key(d, "Right");
    vxt::type(d, "say \"hi\"");
    vxt::key(d, "Return");
    EXPECT_TRUE(traced("command\tput \"say \"\"hi\"\"\", D1")) << trace();
    vxt::key(d, "Up");
    EXPECT_EQ(copied("say \"hi\"\n"), "say \"hi\"\n");

    // Pointing after "=": a click on B1, then one on B2, gives =B1+B2.
    cellclick(4, 1);
    vxt::type(d, "=");
    cellclick(1, 1);
    cellclick(1, 2);
    vxt::key(d, "Return");
    EXPECT_TRUE(traced("command\tput \"=B1+B2\", E1")) << trace();
    vxt::key(d, "Up");
    EXPECT_EQ(copied("6.00\n"), "6.00\n");

    // Control+Return runs the typed line as a command.
    vxt::type(d, "put 7, F5");
    vxt::key(d, "ctrl+Return");
    EXPECT_TRUE(traced("command\tput 7, F5")) << trace();
    cellclick(5, 5);
    EXPECT_EQ(copied("7.00\n"), "7.00\n");
    // BackSpace outside the field clears the cell.
    vxt::key(d, "BackSpace");
    EXPECT_TRUE(traced("command\tclear")) << trace();
    EXPECT_EQ(copied("\n"), "\n");

    // Cursor keys move a single cell, also with Shift; Shift+click extends
    // the selection from the cursor.
    cellclick(0, 3);
    vxt::key(d, "Down");
    vxt::key(d, "shift+Down");
    EXPECT_EQ(copied("5.00\n"), "5.00\n");
    cellclick(1, 6, "shift");
    EXPECT_EQ(copied("5.00\n6.00\n"), "5.00\n6.00\n");
    // A plain click starts again; Shift+click from there takes the block.
    cellclick(0, 1);
    cellclick(1, 2, "shift");
    EXPECT_EQ(copied("1.00\t2.00\n2.00\t4.00\n"), "1.00\t2.00\n2.00\t4.00\n");

    // A function template typed into the edit line selects its argument
    // names: what is typed next replaces them.
    cellclick(6, 1);
    vxt::type(d, "window type \"sum(first, last)\"");
    vxt::key(d, "ctrl+Return");
    EXPECT_TRUE(traced("command\twindow type \"sum(first, last)\"")) << trace();
    vxt::type(d, "A1..A3");
    vxt::key(d, "Return");
    EXPECT_TRUE(traced("command\tput \"=sum(A1..A3)\", G1")) << trace();

    // Freezing the titles at B3:D5 leaves E6 as the cursor and the first
    // scrolled cell: Up and Left stay there.
    cellclick(1, 3);
    cellclick(3, 5, "shift");
    vxt::type(d, "window freeze");
    vxt::key(d, "ctrl+Return");
    EXPECT_TRUE(traced("command\twindow freeze")) << trace();
    vxt::key(d, "Up");
    vxt::key(d, "Left");
    vxt::type(d, "1");
    vxt::key(d, "Return");
    EXPECT_TRUE(traced("command\tput 1, E6")) << trace();
}

TEST_F(WinSheetProgram, HeadingsDragNavigatorAndColumnWidth) {
    open("book.txt", BOOK);
    // A click on a column's heading selects the column; one on the heading
    // corner all cells; a drag from A1 to B2 the block.
    click(cellx(1), HEADING_Y);
    EXPECT_EQ(copied("2.00\n4.00\n"), "2.00\n4.00\n");
    click(FIRST_COL_X - 30, HEADING_Y);
    std::string all = "1.00\t2.00\t\t\t\t9.00\n2.00\t4.00\n";
    for (int r = 3; r <= 10; r++) all += std::to_string(r) + ".00\n";
    EXPECT_EQ(copied(all), all);
    ASSERT_TRUE(vxt::press(d, win, cellx(0), celly(1)));
    vxt::pause_ms(50);
    vxt::move(d, win, cellx(1) - 20, celly(1) + 10);
    vxt::pause_ms(50);
    vxt::move(d, win, cellx(1), celly(2));
    vxt::pause_ms(50);
    vxt::release(d);
    EXPECT_EQ(copied("1.00\t2.00\n2.00\t4.00\n"), "1.00\t2.00\n2.00\t4.00\n");
    cellclick(0, 1);

    // Down from A1 goes to the end of the filled cells, on to the last row,
    // up again to the last stored row and then to the top of the filled
    // cells (the window scrolls back to row 1).
    click(NAV_X, NAV_DOWN_Y);
    EXPECT_EQ(copied("10.00\n"), "10.00\n");
    click(NAV_X, NAV_DOWN_Y);
    click(NAV_X, NAV_UP_Y);
    EXPECT_EQ(copied("10.00\n"), "10.00\n");
    click(NAV_X, NAV_UP_Y);
    EXPECT_EQ(copied("1.00\n"), "1.00\n");
    // Right from an empty cell goes to the first filled cell.
    cellclick(2, 1);
    click(NAV_RIGHT_X, NAV_Y);
    EXPECT_EQ(copied("9.00\n"), "9.00\n");

    // Dragging the boundary after column A 50 pixels to the right widens A:
    // the point that lay in B1 lies in A1 then, and the headings move.
    const int at = FIRST_COL_X + COL_W + 20, boundary = FIRST_COL_X + COL_W - 1;
    click(at, celly(1));
    EXPECT_EQ(copied("2.00\n"), "2.00\n");
    ASSERT_GT(dark(boundary, HEADING_Y - 6, boundary, HEADING_Y + 6), 10);
    ASSERT_TRUE(vxt::move(d, win, boundary, HEADING_Y));
    vxt::pause_ms(100);
    ASSERT_TRUE(vxt::press(d, win, boundary, HEADING_Y));
    vxt::pause_ms(100);
    vxt::move(d, win, boundary + 25, HEADING_Y);
    vxt::pause_ms(50);
    vxt::move(d, win, boundary + 50, HEADING_Y);
    vxt::pause_ms(50);
    vxt::release(d);
    // (103 + 50) pixels at 100 dpi.
    EXPECT_TRUE(traced("command\twidth range A1, 2203")) << trace();
    EXPECT_TRUE(waitfor([&] {
        return dark(boundary, HEADING_Y - 6, boundary, HEADING_Y + 6) < 3 &&
               dark(boundary + 50, HEADING_Y - 6, boundary + 50, HEADING_Y + 6) > 10;
    }));
    click(at, celly(1));
    EXPECT_EQ(copied("1.00\n"), "1.00\n");
}

}  // namespace

// Page Down moves the cursor by a page with the view: the reference box
// changes and what is typed next goes to the cell the box names, not to
// the cell the cursor left.
TEST_F(WinSheetProgram, PageDownTakesTheCursorAlong) {
    open("book.txt", BOOK);
    cellclick(1, 3);
    ASSERT_TRUE(waitfor([&] { return dark(REFBOX_X1, REFBOX_Y1, REFBOX_X2, REFBOX_Y2) > 0; }));
    const long before = dark(REFBOX_X1, REFBOX_Y1, REFBOX_X2, REFBOX_Y2);
    vxt::key(d, "Next");
    vxt::pause_ms(200);
    vxt::type(d, "5");
    vxt::key(d, "Return");
    std::string put;
    ASSERT_TRUE(waitfor([&] {
        for (auto &l : p.trace_lines())
            if (l.rfind("command\tput 5, B", 0) == 0) put = l;
        return !put.empty();
    })) << trace();
    const int row = std::atoi(put.c_str() + std::string("command\tput 5, B").size());
    EXPECT_GT(row, 20) << put;
    EXPECT_NE(dark(REFBOX_X1, REFBOX_Y1, REFBOX_X2, REFBOX_Y2), before);
}

// After Freeze Titles at A3 (row 3 and column A are titles) a drag that
// starts in the title column selects the cells it went over.
TEST_F(WinSheetProgram, ADragFromTheTitleColumnSelectsItsCells) {
    open("book.txt", BOOK);
    cellclick(0, 3);
    vxt::type(d, "window freeze");
    vxt::key(d, "ctrl+Return");
    ASSERT_TRUE(traced("command\twindow freeze")) << trace();
    vxt::pause_ms(200);
    // Row 3 now shows first, rows 4, 5 and 6 below it.
    ASSERT_TRUE(vxt::press(d, win, cellx(0), celly(3)));
    vxt::pause_ms(50);
    vxt::move(d, win, cellx(1) - 20, celly(3) + 10);
    vxt::pause_ms(50);
    vxt::move(d, win, cellx(1), celly(4));
    vxt::pause_ms(50);
    vxt::release(d);
    EXPECT_EQ(copied("5.00\n6.00\n"), "5.00\n6.00\n");
}
