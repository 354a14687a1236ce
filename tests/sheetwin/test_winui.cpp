// Sheet windows on the real window layer: made, titled and numbered,
// painted, scrolled by the bar's arrow and closed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

#include "engine/formula_util.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/paint.h"
#include "shell/startup.h"
#include "shell/toolkit_util.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "sheetwin/sheetwin.h"
#include "support/xharness.h"

namespace {

class WinSheetWindow : public FormulaTest {
protected:
    std::string d;
    void SetUp() override {
        ASSERT_TRUE(tk::program_started());
        d = vxt::fixture_display();
        FormulaTest::SetUp();
    }
    void TearDown() override {
        while (firstss) ssclose(firstss);
        do_my_events();
        FormulaTest::TearDown();
    }
    wsrec *book() {
        wsrec *b = nullptr;
        uchar name[LSTR_BUF];
        EXPECT_TRUE(ssnewws(c2pcopy("Book", name), 1, &b, 0));
        return b;
    }
    std::string title(sswin *w) {
        return w && w->w.title ? std::string(reinterpret_cast<const char *>(w->w.title + 1), w->w.title[0]) : "";
    }
};

TEST_F(WinSheetWindow, MadeNumberedPaintedScrolledAndClosed) {
    wsrec *b = book();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(text(b, 0, 0, "first"));
    const rctg place{720, 720, 4320, 7200};  // top, left, height, width in twips
    sswin *one = sswincreate(b, &place, 0x8000);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->winnr, 0);
    EXPECT_EQ(title(one), "Book");
    unsigned long x1 = vxt::wait_window(d, "Book", 20);
    ASSERT_NE(x1, 0u);
    tk::run_for(300);
    // Painted: column B's letter and the text of A1 leave ink.
    ASSERT_GE(one->rows.count, 3);
    ASSERT_GE(one->cols.count, 3);
    auto ink = [&](const axisent &c, const axisent &r) {
        XSync(display, False);
        XImage *im = XGetImage(display, Drawable(one->w.port.drawable), c.first, r.first, unsigned(c.last - c.first),
                               unsigned(r.last - r.first), AllPlanes, ZPixmap);
        int n = 0;
        for (int y = 0; im && y < r.last - r.first; y++)
            for (int x = 0; x < c.last - c.first; x++) n += (XGetPixel(im, x, y) & 0xFFFFFF) != 0xFFFFFF;
        if (im) XDestroyImage(im);
        return n;
    };
    EXPECT_GT(ink(one->cols.ents[2], one->rows.ents[0]), 0);  // "B"
    EXPECT_GT(ink(one->cols.ents[1], one->rows.ents[1]), 0);  // "first"
    EXPECT_EQ(ink(one->cols.ents[2], one->rows.ents[2]), 0);  // B2 is empty
    // A move of the front window runs its command line, and that line
    // puts the window where the gesture asked (in twips from the desk).
    pwin = &one->w;
    const s16 dx = s16(screen_dpix > 0 ? screen_dpix : 72), dy = s16(screen_dpiy > 0 ? screen_dpiy : 72);
    apmovewindow(&one->w, mkcoor(dx, s16(dy / 2)));
    tk::run_for(300);
    rctg at{};
    u16 state = 0;
    WNGetWindowLocSize(&one->w, &at, &state);
    EXPECT_EQ(at.left, 1440);
    EXPECT_EQ(at.top, 720);
    // A second window renumbers the first.
    sswin *two = sswincreate(b, &place, 0x8000);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(title(one), "Book:1");
    EXPECT_EQ(title(two), "Book:2");
    EXPECT_NE(vxt::wait_window(d, "Book:2", 20), 0u);
    tk::run_for(200);
    // The window layer's scroll slot scrolls it a row.
    ASSERT_NE(two->w.funcs.scroll, nullptr);
    two->w.funcs.scroll(&two->w, 3, 0);
    EXPECT_EQ(two->rows.firstscrolled, 1);
    EXPECT_EQ(two->view[8], 1);
    // Back at one window the plain name returns.
    ssclose(two);
    EXPECT_EQ(title(one), "Book");
    EXPECT_EQ(one->winnr, 0);
    ssclose(one);
    EXPECT_EQ(firstss, nullptr);
}

}  // namespace
