// The window command on sheet windows: zoom, parts shown, arranging.
#include <gtest/gtest.h>

#include <string>

#include "engine/formula_util.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

// Fixture that compiles a typed command line and runs it against real sheet windows. The windows
// form one list, with pwin and psswin held at the first one made, so that is the window a test's
// commands act on.
class ViewCommand : public FormulaTest {
protected:
    std::vector<sswin *> made;
    // The windows are freed and the globals cleared before the base fixture tears down, so neither
    // pwin nor psswin is left pointing at a freed window.
    void TearDown() override {
        for (sswin *w : made) ssfree_window(w);
        pwin = nullptr;
        psswin = nullptr;
        FormulaTest::TearDown();
    }
    sswin *win(wsrec *s) {
        sswin *w = sheetwindow(s);
        w->w.winclass = WCLASS_DOC;
        sslinkwindow(w);
        // New windows go to the end of the list, so a later call to win() does not change which
        // window is in front.
        if (!made.empty()) made.back()->w.next = &w->w;
        made.push_back(w);
        pwin = &made.front()->w;
        psswin = made.front();
        return w;
    }
    // Compiles the line and runs the window command; -1 when it does not compile.
    static int run(const std::string &line) {
        u16 len = compcmdline(line.c_str());
        if (!len) return -1;
        // The bound marks the end of the compiled bytes and must stay alive during the call. The
        // command itself gets the buffer from its second byte on.
        cmdbound b(cmdbuf + len);
        return sswininfo(cmdbuf + 1);
    }
};

TEST_F(ViewCommand, ZoomClampedOnTheSheetsWindowsOnly) {
    sswin *a = win(ws), *b = win(ws);
    wsrec *other = sheet("Other");
    sswin *c = win(other);
    struct {
        const char *arg;
        // Zoom is typed as a factor and stored as a whole percentage kept within 24 to 400: 1.234
        // gives 123, while 0.1 would be 10 and becomes 24. The 1e300 cases need the limits to hold
        // even for values no integer can contain.
        int zoom;
    } cases[] = {{"0.1", 24}, {"5", 400}, {"1.234", 123}, {"1e300", 400}, {"-1e300", 24}, {"1", 100}};
    for (auto &k : cases) {
        EXPECT_EQ(run(std::string("window zoom ") + k.arg), 1) << k.arg;
        EXPECT_EQ(a->view[15], k.zoom) << k.arg;
        EXPECT_EQ(b->view[15], k.zoom) << k.arg;
        EXPECT_EQ(c->view[15], 100) << k.arg;
    }
    EXPECT_EQ(ws->modified, 1);
    // A value that cannot be read changes nothing.
    std::vector<u8> cut = {0};
    cmdbound g(cut.data() + cut.size());
    EXPECT_EQ(sswininfo(cut.data()), 0);
    EXPECT_EQ(a->view[15], 100);
}

TEST_F(ViewCommand, PartsShownAndHidden) {
    sswin *a = win(ws);
    a->view[12] = 0;
    EXPECT_EQ(run("window hide grid"), 1);
    EXPECT_EQ(a->view[12], VF_NOGRID);
    EXPECT_EQ(run("window show grid"), 1);
    EXPECT_EQ(a->view[12], 0);
    // The two title bits go as one.
    EXPECT_EQ(run("window hide titlerows"), 1);
    EXPECT_EQ(a->view[12], VF_NOTITLEROWS | VF_NOTITLECOLS);
    EXPECT_EQ(run("window show titlecolumns"), 1);
    EXPECT_EQ(a->view[12], 0);
    // A bit above 15 does nothing.
    std::vector<u8> bytes = {5, 0, 200};
    {
        cmdbound g(bytes.data() + bytes.size());
        EXPECT_EQ(sswininfo(bytes.data()), 1);
    }
    EXPECT_EQ(a->view[12], 0);
    // Here the bit number itself is missing, which gives 0, unlike the out-of-range bit above,
    // which is accepted and ignored.
    std::vector<u8> cut = {5, 0};
    cmdbound g(cut.data() + cut.size());
    EXPECT_EQ(sswininfo(cut.data()), 0);
}

TEST_F(ViewCommand, ArrangingWithOnlyDialogsDoesNothing) {
    wind dialog{};
    dialog.winkind = WKIND_DIALOG;
    pwin = &dialog;
    EXPECT_EQ(run("window arrange"), 1);
    // The dialog lives on the stack, so pwin must let go of it before the test returns. The empty
    // list is then tried too.
    pwin = nullptr;
    EXPECT_EQ(run("window arrange"), 1);
}

TEST_F(ViewCommand, FreezingTitlesAtTheSelection) {
    sswin *a = win(ws);
    struct {
        const char *what;
        blk sel;
        // First and last title row, first and last title column, then the first scrolled row and
        // column, all counted from 0. A pair of -2 means no titles in that direction.
        std::vector<int> words;  // view words 4-9
        u16 flags;               // title bits of the view flags
    } cases[] = {
        {"B3:D5", {2, 4, 1, 3}, {2, 4, 1, 3, 5, 4}, 0},
        {"whole rows 3-5", {2, 4, 0, LASTRC}, {2, 4, -2, -2, 5, 0}, VF_NOTITLECOLS},
        {"whole columns B-D", {0, LASTRC, 1, 3}, {-2, -2, 1, 3, 0, 4}, VF_NOTITLEROWS},
        {"the cursor cell D4", {3, 3, 3, 3}, {3, 3, 3, 3, 4, 4}, 0},
    };
    for (auto &k : cases) {
        // Each case starts with no titles, both title bits set and nothing scrolled, so a cleared
        // bit afterwards is the work of the freeze.
        a->view[4] = a->view[5] = a->view[6] = a->view[7] = 0;
        a->view[12] = s16(VF_NOTITLEROWS | VF_NOTITLECOLS);
        a->rows.firstscrolled = a->cols.firstscrolled = 0;
        sslayout(a, LAYOUT_FULL);
        mk_set_cells(&a->sel, MK_CELLS, k.sel);
        EXPECT_EQ(run("window freeze"), 1) << k.what;
        std::vector<int> got(a->view + 4, a->view + 10);
        EXPECT_EQ(got, k.words) << k.what;
        // The cursor (alone selected) is the first scrolled cell.
        EXPECT_EQ(rrr, k.words[4]) << k.what;
        EXPECT_EQ(ccc, k.words[5]) << k.what;
        EXPECT_EQ(selection(a), (std::vector<std::vector<int>>{{1, k.words[4], k.words[4], k.words[5], k.words[5]}}))
            << k.what;
        EXPECT_EQ(u16(a->view[12]) & (VF_NOTITLEROWS | VF_NOTITLECOLS), k.flags) << k.what;
    }
    // Hidden, the former titles scroll into view; shown, they come back.
    mk_set_cells(&a->sel, MK_CELLS, blk{2, 4, 1, 3});
    EXPECT_EQ(run("window freeze"), 1);
    EXPECT_EQ(run("window hide titlerows"), 1);
    // Scrolling now starts at the first title cell, row 2 and column 1, instead of 5 and 4. The
    // column moves as well because both title bits change together.
    EXPECT_EQ(a->view[8], 2);
    EXPECT_EQ(a->view[9], 1);
    EXPECT_EQ(a->rows.nfixed, 1);  // the heading only
    EXPECT_EQ(run("window show titlerows"), 1);
    EXPECT_EQ(a->view[8], 5);
    EXPECT_EQ(a->view[9], 4);
    EXPECT_EQ(a->firstrow, 5);
    // Hiding left the stored title ranges alone, which is what lets showing restore them.
    std::vector<int> words(a->view + 4, a->view + 8);
    EXPECT_EQ(words, (std::vector<int>{2, 4, 1, 3}));
}

TEST_F(ViewCommand, TypedTextSelectsTheArgumentNames) {
    sswin *a = win(ws);
    EXPECT_EQ(run("window type \"sum(first, last)\""), 1);
    edrec &e = a->editfield.k.field;
    // an empty edit line becomes a formula: the text follows its "="
    ASSERT_EQ(e.length, 17);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(e.text), 17), "=sum(first, last)");
    // With the "=" at 0, the opening parenthesis is at 4 and the closing one at 16. The selection
    // from 5 up to but not including 16 covers "first, last".
    EXPECT_EQ(e.selstart, 5);
    EXPECT_EQ(e.selend, 16);
    EXPECT_EQ(run("window type \"+1\""), 1);  // no parentheses: the caret follows the text
    EXPECT_EQ(e.selstart, e.selend);
    std::vector<u8> cut = {8};
    cmdbound g(cut.data() + cut.size());
    EXPECT_EQ(sswininfo(cut.data()), 0);
}

}  // namespace
