// Window numbers and titles of a sheet's windows, the placement of new
// windows, and creation that fails part-way.
#include <gtest/gtest.h>

#include <string>

#include "engine/formula_util.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "shell/startup.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

class Placement : public FormulaTest {
protected:
    std::vector<sswin *> made;
    void TearDown() override {
        for (sswin *w : made) ssfree_window(w);
        pwin = nullptr;
        FormulaTest::TearDown();
    }
    // A window of the sheet at the front of the window list.
    sswin *front(wsrec *s, u16 nr) {
        sswin *w = sheetwindow(s);
        w->w.winclass = WCLASS_DOC;
        w->winnr = nr;
        w->w.next = pwin;
        pwin = &w->w;
        made.push_back(w);
        return w;
    }
    static std::string title(sswin *w) {
        uchar t[LSTR_BUF];
        sswinnrtoname(w, t);
        return std::string(reinterpret_cast<char *>(t + 1), t[0]);
    }
    static std::string wtitle(sswin *w) {
        return w->w.title ? std::string(reinterpret_cast<char *>(w->w.title + 1), w->w.title[0]) : "";
    }
};

TEST_F(Placement, NumbersAndTitles) {
    std::string name(reinterpret_cast<char *>(ws->file.basename + 1), ws->file.basename[0]);
    // The first window of a sheet is number 0 with the plain name.
    EXPECT_EQ(sswinnewnr(ws, nullptr), 0);
    sswin *a = front(ws, 0);
    EXPECT_EQ(title(a), name);
    // A second renumbers the first as 1 and takes 2.
    EXPECT_EQ(sswinnewnr(ws, nullptr), 2);
    EXPECT_EQ(a->winnr, 1);
    EXPECT_EQ(wtitle(a), name + ":1");
    // With 1 and 3 open, a new one gets 2; then 4.
    front(ws, 3);
    EXPECT_EQ(sswinnewnr(ws, nullptr), 2);
    front(ws, 2);
    EXPECT_EQ(sswinnewnr(ws, nullptr), 4);
    // Windows of other sheets do not count.
    EXPECT_EQ(sswinnewnr(nullptr, nullptr), 0);
    // Back at one window the plain name returns.
    sschangewinnr(a, 0);
    EXPECT_EQ(wtitle(a), name);
}

TEST_F(Placement, StoredRectangleAndCascade) {
    rctg keepdesk = deskrctg;
    s32 kx = screen_dpix, ky = screen_dpiy;
    u16 kmwm = mwm_running, krat = rational_window_size;
    deskrctg = {20, 10, 619, 809};
    screen_dpix = screen_dpiy = 90;
    mwm_running = 0;
    rational_window_size = 0;
    // Stored: top, left, height, width in twips, from the desk's corner.
    rctg stored{1440, 720, 2880, 1440 * 2}, r{};
    winpos(&stored, &r);
    EXPECT_EQ(r.top, 20 + 90);
    EXPECT_EQ(r.left, 10 + 45);
    EXPECT_EQ(r.bottom, 20 + 90 + 180 - 1);
    EXPECT_EQ(r.right, 10 + 45 + 180 - 1);
    // Without: the desk, cascaded by dpi/9 and dpi/4 past each window at
    // the candidate's corner, until the corner reaches the desk's centre.
    std::vector<rctg> got;
    for (int i = 0; i < 18; i++) {
        winpos(nullptr, &r);
        got.push_back(r);
        sswin *w = front(ws, 0);
        w->w.cfgx = r.left;
        w->w.cfgy = r.top;
        w->w.cfgw = s16(r.right - r.left + 1);
        w->w.cfgh = s16(r.bottom - r.top + 1);
    }
    EXPECT_EQ(got[0].left, 10);
    EXPECT_EQ(got[0].top, 20);
    EXPECT_EQ(got[1].left, 20);
    EXPECT_EQ(got[1].top, 42);
    EXPECT_EQ(got[2].top, 64);
    // A window the size of the desk keeps its far edges on the desk.
    EXPECT_EQ(got[1].right, 809);
    EXPECT_EQ(got[1].bottom, 619);
    // The centre is at y 319: the corner stops at the first step past it
    // (20 + 14 * 22 = 328) and stays there.
    EXPECT_EQ(got.back().top, got[got.size() - 2].top);
    EXPECT_EQ(got.back().top, 328);
    EXPECT_EQ(got[14].top, 328);
    EXPECT_EQ(got[13].top, 306);
    // A quarter of the desk keeps its size as it steps.
    rational_window_size = 1;
    for (sswin *w : made) w->w.cfgx = w->w.cfgy = 10000;
    made.back()->w.cfgx = 10;
    made.back()->w.cfgy = 20;
    winpos(nullptr, &r);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 42);
    EXPECT_EQ(r.right - r.left, 409 - 10);
    EXPECT_EQ(r.bottom - r.top, 319 - 20);
    rational_window_size = 0;
    // Zero borders under the window manager still move a pixel each way.
    mwm_running = 1;
    s32 kf = Frame_Border, kt = Title_Frame_Border;
    Frame_Border = Title_Frame_Border = 0;
    for (sswin *w : made) w->w.cfgx = w->w.cfgy = 10000;
    made.back()->w.cfgx = 10;
    made.back()->w.cfgy = 20;
    winpos(nullptr, &r);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.top, 21);
    Frame_Border = kf;
    Title_Frame_Border = kt;
    deskrctg = keepdesk;
    screen_dpix = kx;
    screen_dpiy = ky;
    mwm_running = kmwm;
    rational_window_size = krat;
}

TEST_F(Placement, FailedCreationGivesNoneAndLeaksNothing) {
    // Every allocation failing in turn, and no window layer to show it:
    // none, nothing linked, the sheet's other windows unchanged.
    sswin *a = front(ws, 0);
    for (s32 k = 0; k < 6; k++) {
        vxfailalloc(k);
        EXPECT_EQ(sswincreate(ws, nullptr, 0), nullptr) << k;
        vxfailalloc(-1);
    }
    EXPECT_EQ(sswincreate(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(firstss, nullptr);
    EXPECT_EQ(a->winnr, 0);
}

}  // namespace
