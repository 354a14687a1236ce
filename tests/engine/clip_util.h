// The fixture of the clipboard, clear, fill and undo tests: a sheet shown
// in the current sheet window, the selection set by blocks, and the
// commands run as the dispatcher runs them (the undo record dropped first,
// undo kind 3 after a clear).
#pragma once
#include <vector>

#include "dump_util.h"
#include "engine/clear.h"
#include "engine/clip.h"
#include "engine/fill.h"
#include "engine/region.h"
#include "engine/undo.h"
#include "script/command.h"
#include "formula_util.h"
#include "lib/dates.h"
#include "shell/appinit.h"
#include "window_util.h"

class ClipTest : public FormulaTest {
protected:
    sswin *win = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        if (!monthname[1]) {
            ASSERT_EQ(loadwordlists(), 1);
        }
        win = show(ws);
    }
    void TearDown() override {
        FormulaTest::TearDown();  // the checks run while the windows still exist
        for (sswin *w : windows) {
            free_mkblks(&w->sel);
            vxfree(w);
        }
        windows.clear();
        psswin = nullptr;
    }
    std::vector<sswin *> windows;
    // A window on the sheet, made current and front.
    sswin *show(wsrec *on) {
        sswin *w = sheetwindow(on, blk{0, 0, 0, 0});
        windows.push_back(w);
        use(w);
        return w;
    }
    void use(sswin *w) {
        psswin = w;
        pwin = &w->w;
        www = w->ws;
    }
    // The selection becomes the blocks; the current cell their first corner.
    void select(std::initializer_list<blk> blocks) {
        free_mkblks(&psswin->sel);
        for (const blk &b : blocks) addblk(psswin, b);
        psswin->cursel = &psswin->sel;
        rrr = blocks.begin()->r1;
        ccc = blocks.begin()->c1;
    }
    void select(blk b) { select({b}); }
    static blk cell(s16 r, s16 c) { return blk{r, r, c, c}; }

    // The commands run through the dispatcher, as compiled bytes: the group
    // byte, then raw argument bytes.
    static u16 run(std::initializer_list<u8> bytes) {
        std::vector<u8> b(bytes);
        return sscmd(b.data(), u16(b.size()));
    }
    static u16 clipcmd(u8 a) { return run({6, a}); }
    static u16 clipcmd(u8 a, u8 b) { return run({6, a, b}); }
    static u16 cut() { return clipcmd(0); }
    static u16 copy() { return clipcmd(1); }
    static u16 paste(u8 type = 0) { return clipcmd(2, type); }
    static u16 clear() { return run({7}); }
    // The dispatcher answers 0 for clear special: the handler is called as
    // it calls it, after the record is dropped.
    static u16 clearspecial(u8 type) {
        sskillundo();
        return ssclearspecial(type);
    }
    static u16 fill() { return run({24, 0}); }
    static u16 undocmd() { return run({5}); }

    // The text of (r, c): "" when empty, the number, or the text.
    static std::string shown(wsrec *on, s16 r, s16 c) {
        getcell(on, r, c);
        if (cellkind(&aitem) == CK_NUMBER) {
            char b[40];
            snprintf(b, sizeof b, "%g", aitem.v.num);
            return b;
        }
        if (const uchar *t = celltext(&aitem)) return S(t);
        return "";
    }
    std::string shown(s16 r, s16 c) { return shown(ws, r, c); }
    std::string dump() { return sheetdump(ws); }
};
