// The command dispatcher: where each group goes for each front window.
#include <functional>

#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/eval.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "engine/undo.h"
#include "lib/numfmt.h"
#include "script_fixture.h"
#include "script/errors.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "support/scwin_util.h"
#include "support/resets.h"
#include "vxtokens.h"

namespace {

enum front { SHEET, SCRIPT, HELP, NONE };
enum : int { DIALOGS = 1, DRAWING = 2, EDITBAR = 4, SELECTION = 8 };

class DispatchTest : public ScriptTest {
protected:
    sswin *sw = nullptr;
    wind helpw{};
    void SetUp() override {
        ScriptTest::SetUp();
        sw = new sswin{};
        sw->w.winkind = WKIND_SHEET;
        sw->ws = ws;
    }
    void TearDown() override {
        SelectDialogs = nullptr;
        inpaint = 0;
        psswin = nullptr;
        pwin = nullptr;
        scwin_fakes_free();
        SSetPort(nullptr);  // the window commands draw into these windows
        delete sw;
        ScriptTest::TearDown();
    }
    // The windows and state for a row.
    void place(front f, int flags) {
        scwin_fakes_free();
        pwin = nullptr;
        psswin = nullptr;
        sw->editfield.k.field.flags = (flags & EDITBAR) ? EDF_ACTIVE : 0;
        sw->sel = mkblk{};
        if (flags & SELECTION) mk_set_cells(&sw->sel, MK_CELLS, blk{0, 0, 0, 0});
        if (f == SHEET || f == SCRIPT) {
            pwin = &sw->w;
            psswin = sw;
        }
        if (f == SCRIPT) scwin_fake(ws, 0);
        if (f == HELP) {
            helpw = wind{};
            helpw.winkind = WKIND_HELP;
            pwin = &helpw;
        }
        static dlgrec nodialog{};  // selected but in no dialog list: changes nothing
        static dlgsel selected{&nodialog, nullptr};
        SelectDialogs = (flags & DIALOGS) ? &selected : nullptr;
        inpaint = (flags & DRAWING) ? 1 : 0;
        www = ws;
    }
    static void clearlogs() {
        reset_sheetwin_state();
        reset_controls_state();
        reset_window_state();
    }
    u16 run(front f, int flags, const std::string &bytes) {
        place(f, flags);
        clearlogs();
        place(f, flags);  // the resets above clear the shell's window list
        std::vector<u8> c = unhex(bytes);
        return sscmd(c.data(), u16(c.size()));
    }
};

TEST_F(DispatchTest, GroupsGoToTheirOwnersByTheFrontWindow) {
    const struct {
        front f;
        int flags;
        const char *cmd;
        u16 result;
    } rows[] = {
        {SHEET, 0, "00 01 00 01 61", 0},  // a script window needs the window system
        {NONE, 0, "00 01 00 01 61", 0},
        {SHEET, 0, "02 02 01", 1},
        {NONE, 0, "02 02 01", 0},
        {SHEET, 0, "03 00", 1},  // the print dialog cannot be shown here
        {SCRIPT, 0, "03 03", 0},  // script printing: sub-code 3 does nothing
        {HELP, 0, "03 00", 0},
        {SHEET, 0, "05", 1},  // no undo record: nothing to do
        {SCRIPT, 0, "05", 0},
        {HELP, 0, "06 03", 1},  // the clipboard viewer (no display here)
        {NONE, 0, "06 03", 1},
        {SHEET, 0, "06 01", 0},  // a copy of nothing selected
        // The test's fields are empty records, which the edit layer refuses.
        {SHEET, EDITBAR, "06 01", 0},
        {SHEET, EDITBAR, "06 02 00", 0},
        {SHEET, EDITBAR, "06 02 01", 0},
        {SCRIPT, 0, "06 00", 0},
        {HELP, 0, "06 00", 0},
        {SHEET, 0, "07", 1},  // clear: the selection moves
        {SHEET, EDITBAR, "07", 1},
        {SCRIPT, 0, "07", 1},
        {HELP, 0, "07", 0},
        {SHEET, SELECTION, "08 00 07", 1},  // select nothing: accepted
        {SCRIPT, 0, "08 00 09 00 01 61", 0},  // no window "a"
        {SHEET, SELECTION, "09 01 06", 1},  // drops the selection to the cursor first
        {SCRIPT, 0, "09 01 06", 0},
        {SHEET, 0, "0A", 0},
        {NONE, 0, "0C", 0},
        {SCRIPT, 0, "0D", 0},
        {SHEET, 0, "0E 00 00 04 24 41 24 31 00 01 61", 1},
        {HELP, 0, "0E 00 00 04 24 41 24 31 00 01 61", 0},
        {SHEET, 0, "0F 00 00 85", 1},
        {SHEET, EDITBAR, "0F 00 00 85", 1},
        {SHEET, DIALOGS, "0F 00 00 85", 1},  // the dialogs' set
        {SHEET, DRAWING, "0F 00 00 85", 1},  // script drawing (real)
        {SCRIPT, 0, "0F 03 02 8C", 0},
        {NONE, 0, "0F 08", 1},  // the application defaults: sub-code 8 changes nothing
        {HELP, 0, "0F 03 02 8C", 0},
        {SHEET, 0, "10 00", 1},  // recalculates the sheet
        {SHEET, SELECTION, "11 02", 1},
        {SHEET, 0, "12 00", 1},  // error 1031, repaint (queued for the sheet)
        {SHEET, 0, "13 02", 0},  // no database: error 1006
        {SHEET, 0, "14 06 00", 1},  // transposes the selected cell
        {SCRIPT, 0, "14 06 00", 0},
        {SHEET, 0, "15 01 85", 1},
        {NONE, DRAWING, "15 07 00 85", 1},
        {NONE, DRAWING, "15 01 85", 0},
        {SHEET, 0, "16 00 03", 0},  // the chart options: nothing selected
        {SCRIPT, 0, "17 85 00 02 41 31", 1},
        {NONE, 0, "17 85 00 02 41 31", 0},
        {SHEET, 0, "18 02", 0},
        {SHEET, SELECTION, "18 00", 1},
        {SHEET, 0, "19 00 00 85", 1},  // the heading row: 5 twips
        {SHEET, 0, "1A 00 82", 1},  // zoom: view saved, breaks measured
        {HELP, 0, "1A 00 82", 0},
        {HELP, 0, "1A 07", 1},  // arranging runs outside sheet windows
        {HELP, 0, "1A 09 03", 1},
        {HELP, 0, "1B 01", 1},  // the repaint command: every window invalidated
        {NONE, 0, "1C 02 00 00", 1},  // the menu command: find bar
        {NONE, 0, "1D 03", 1},  // the dialog command (real)
        {HELP, DIALOGS, "1E 68", 1},  // the control command
        {SHEET, 0, "1E 68", 1},
        {SCRIPT, 0, "1E 68", 1},
        {HELP, 0, "1E 68", 0},
        {NONE, 0, "1F 00", 1},  // the stopwatch starts
        {SHEET, 0, "21 05", 0},  // compile: no script window
        {NONE, 0, "22 00 00", 0},  // no front script
        // The line fails to compile.
        {NONE, 0, "22 00 01 61", 0},
        {NONE, 0, "23 00 01 61", 1},  // a notice (real; answered headless)
        {NONE, 0, "24 0F", 1},  // script drawing (real; no handler runs)
        {NONE, 0, "26 07 00 01 2C", 1},
        {NONE, 0, "27 00 00 01 61", 1},  // the bell
        {SHEET, 0, "28", 0},
        {SHEET, 0, "FF 01", 0},
    };
    for (auto &r : rows) {
        u16 got = run(r.f, r.flags, r.cmd);
        EXPECT_EQ(got, r.result) << r.cmd << " front " << r.f << " flags " << r.flags;
    }
    run(HELP, 0, "1A 09 03");
    EXPECT_EQ(automove, 3);
}

TEST_F(DispatchTest, UndoIsDroppedBeforeSheetCommands) {
    for (int g = 0; g <= 39; g++) {
        place(SHEET, SELECTION);
        undo = UNDO_INSERT;
        undoblk.ws = ws->serial;
        u8 c[] = {u8(g), 0x07};  // the "nothing" sub-code where there is one
        if (g == 4 || g == 12 || g == 13 || g == 11 || g == 24 || g == 20 || g == 34 || g == 8) c[1] = 0x00;
        if (g == 12 || g == 13 || g == 11 || g == 24 || g == 34 || g == 8 || g == 9 || g == 6 || g == 7) continue;
        sscmd(c, 2);
        bool dropped = undo == UNDO_NONE;
        EXPECT_EQ(dropped, g < 28 && g != 5) << "group " << g;
        undo = UNDO_NONE;
    }
    // Dropping a clear makes it final, which marks the order stale; a save
    // keeps the flag it had before the drop.
    for (u8 g : {2, 1}) {
        place(SHEET, SELECTION);
        ASSERT_TRUE(num(ws, 0, 0, 5));
        getcell(ws, 0, 0);
        apitem->flags |= CF_CLEARED;
        ws->ordstale = 0;
        undo = UNDO_CLEAR;
        undoblk.ws = ws->serial;
        mk_set_cells(&undomkblk, MK_CELLS, blk{0, 0, 0, 0});
        u8 c[] = {g, 2};
        sscmd(c, 2);
        EXPECT_EQ(undo, UNDO_NONE);
        EXPECT_EQ(ws->ordstale, g == 1 ? 0 : 1) << "group " << int(g);
    }
}

TEST_F(DispatchTest, SelectionsThatEndEmptyRecordAnError) {
    const struct {
        const char *cmd;
        int flags;
        bool error;
    } rows[] = {
        {"08 01 02 00", 0, true},  {"08 01 02 03", SELECTION, true}, {"08 01 07", 0, false},
        {"08 01 0A 00 02 41 31", 0, false},  // sub-codes above 6 are not checked
        {"08 01 00", SELECTION, false},     {"09 01 06", 0, true},
        {"09 01 06", SELECTION, true},  // picking all of no objects drops the cells: nothing is left
    };
    for (auto &r : rows) {
        reset_errors();
        run(SHEET, r.flags, r.cmd);
        EXPECT_EQ(lerror == ERR_NOSELECTION, r.error) << r.cmd;
    }
    reset_errors();
    run(SCRIPT, 0, "08 01 00");
    EXPECT_EQ(errcount, 0u);
}

TEST_F(DispatchTest, QuitClearAndCopyDoWhatTheDispatcherOwns) {
    EXPECT_EQ(run(NONE, 0, "04 01"), 0);
    EXPECT_EQ(askquit, 1);
    EXPECT_EQ(maccdone, 1) << "the main loop is asked to end";
    maccdone = 0;
    // A clear that succeeds starts undo record 3.
    ASSERT_TRUE(num(ws, 0, 0, 5));
    run(SHEET, SELECTION, "07");
    EXPECT_EQ(undo, UNDO_CLEAR);
    EXPECT_EQ(ssundo(), 1);  // A1 holds 5 again
    sskillundo();
    // Copy right of one selected block keeps it for undo first (record 4).
    ASSERT_TRUE(num(ws, 0, 1, 6));
    sw->sel = mkblk{};
    place(SHEET, 0);
    mk_set_cells(&sw->sel, MK_CELLS, blk{0, 0, 0, 1});
    u8 right[] = {11, 0};
    EXPECT_EQ(sscmd(right, 2), 1);
    EXPECT_EQ(undo, UNDO_RIGHT);
    sskillundo();
    // Copy between two blocks given by text.
    std::vector<u8> c = unhex("0B 02 00 02 41 31 00 02 43 31");
    place(SHEET, 0);
    EXPECT_EQ(sscmd(c.data(), u16(c.size())), 1);
    getcell(ws, 0, 2);
    EXPECT_EQ(apitem->v.num, 5);
}

TEST_F(DispatchTest, RunMessageAndDesk) {
    // A message box shows the decoded text; a failed decoding shows none.
    run(NONE, 0, "23 00 02 68 69");
    ASSERT_EQ(box_log().size(), 1u);
    EXPECT_EQ(box_log()[0].text, "hi");
    EXPECT_EQ(run(NONE, 0, "23 00 05 68"), 0);
    EXPECT_EQ(box_log().size(), 0u);
    // The desk rectangle in twips becomes pixels at each axis's resolution.
    for (int xres : {100, 75}) {
        place(NONE, 0);
        screen_xperinch = xres;
        screen_yperinch = 96;
        std::vector<u8> c = unhex("25 00 02 A0 05 02 D0 02 00 02 40 0B 02 A0 05");  // (1440,720) (2880,1440)
        ASSERT_EQ(sscmd(c.data(), u16(c.size())), 1);
        EXPECT_EQ(deskrctg.left, xres);
        EXPECT_EQ(deskrctg.right, 2 * xres);
        EXPECT_EQ(deskrctg.top, 48);
        EXPECT_EQ(deskrctg.bottom, 96);
    }
}

TEST_F(DispatchTest, TheCodePositionIsRestoredOrHandedBack) {
    const u8 here[] = {1, 2, 3};
    curequ = here;
    run(SHEET, 0, "00 03 00 01 61");
    EXPECT_EQ(curequ, here);
    run(NONE, 0, "21 05");
    EXPECT_EQ(curequ, here);
}

TEST_F(DispatchTest, NestingStopsAtItsLimit) {
    // Cell A1 holds a command line that runs A1 again, one level deeper.
    uchar t[LSTR_BUF];
    c2pcopy("run A1", t);
    ASSERT_EQ(ssenter(packrc(0, 0), packrc(0, 0), ws, nullptr, t, nullptr), 1);
    place(NONE, 0);
    www = ws;
    reset_errors();
    EXPECT_EQ(sscommand("run A1"), 0);
    EXPECT_EQ(lerror, ERR_CMDDEEP);
    EXPECT_EQ(cmddepth, 0);
    EXPECT_EQ(cmdend, nullptr);
    EXPECT_EQ(curscrun, nullptr);
}

}  // namespace
