// The window command on sheet windows: zoom, parts shown, arranging.
#include <gtest/gtest.h>

#include <string>

#include "engine/formula_util.h"
#include "script/command.h"
#include "script/compline.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

class ViewCommand : public FormulaTest {
protected:
    std::vector<sswin *> made;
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
    std::vector<u8> cut = {5, 0};
    cmdbound g(cut.data() + cut.size());
    EXPECT_EQ(sswininfo(cut.data()), 0);
}

TEST_F(ViewCommand, ArrangingWithOnlyDialogsDoesNothing) {
    wind dialog{};
    dialog.winkind = WKIND_DIALOG;
    pwin = &dialog;
    EXPECT_EQ(run("window arrange"), 1);
    pwin = nullptr;
    EXPECT_EQ(run("window arrange"), 1);
}

}  // namespace
