// The fixture of the clipboard, clear, fill and undo tests: a sheet shown
// in the current sheet window, the selection set by blocks, and the
// commands run as the dispatcher runs them (the undo record dropped first,
// undo kind 3 after a clear).
#pragma once
#include "objects/objects.h"
#include <vector>

#include "dump_util.h"
#include "engine/clear.h"
#include "engine/clip.h"
#include "engine/fill.h"
#include "engine/region.h"
#include "engine/undo.h"
#include "script/command.h"
#include "script/compline.h"
#include "engine/parse.h"
#include "formula_util.h"
#include "lib/dates.h"
#include "shell/appinit.h"
#include "support/window_util.h"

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
        for (sswin *w : windows) ssfree_window(w);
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

    // A command line compiled and run through the dispatcher.
    static u16 line(const char *text) {
        p_err = 0;
        u16 n = compcmdline(text);
        EXPECT_NE(n, 0) << text << ": parse error " << p_err;
        if (!n) return 0;
        std::vector<u8> cmd(cmdbuf, cmdbuf + n);
        return sscmd(cmd.data(), n);
    }
    // Compiled bytes that no line gives: the group byte, then raw bytes.
    static u16 run(std::initializer_list<u8> bytes) {
        std::vector<u8> b(bytes);
        return sscmd(b.data(), u16(b.size()));
    }
    static u16 cut() { return line("cut"); }
    static u16 copy() { return line("copy"); }
    static u16 paste(u8 type = 0) {
        static const char *const lines[] = {"paste", "paste values", "paste add", "paste subtract",
                                            "paste multiply", "paste divide", "paste attributes"};
        return type <= 6 ? line(lines[type]) : run({6, 2, type});
    }
    static u16 clear() { return line("clear"); }
    // The dispatcher answers 0 for clear special; the handler's own answer
    // is checked after the same steps.
    static u16 clearspecial(u8 type) {
        sskillundo();
        return ssclearspecial(type);
    }
    static u16 fill() { return line("fill"); }
    static u16 undocmd() { return line("undo"); }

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
