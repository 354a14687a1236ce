// Screen and print agree: one object of each kind drawn by the screen
// driver into a pixmap and by the PostScript driver, whose page
// Ghostscript renders; at 100 and 200 dots per inch.
#include "graphics/xport.h"

#include <array>
#include <fstream>
#include <functional>

#include "graphics/ps.h"
#include "graphics/psprinter.h"
#include "graphics/pstest.h"
#include "lib/messages.h"
#include "obj_fixture.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "support/tools.h"

namespace {

using pst::image;
// A pixel is a long with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. A channel
// counts as off below 96, and as on above 160 except in green().
bool red(long c) { return (c >> 16 & 255) > 160 && (c >> 8 & 255) < 96 && (c & 255) < 96; }
bool blue(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) < 96 && (c & 255) > 160; }
// The limit is 100 here because the test draws its line with a green of 160, which "above 160"
// would reject.
bool green(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) > 100 && (c & 255) < 96; }
bool magenta(long c) { return (c >> 16 & 255) > 160 && (c >> 8 & 255) < 96 && (c & 255) > 160; }
bool cyan(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) > 160 && (c & 255) > 160; }

// PSPrint takes page() as a plain function, so the window and the scale reach it through these
// globals, set before any drawing.
sswin *g_win;  // the window whose layout the page draws
int g_scale = 1;

// Draws every layout entry, its rectangles scaled.
u16 page(wind *, u32 *) {
    for (grlay *l = g_win->objlayout; l; l = l->next) {
        // Both rectangles grow by the same factor, so one layout made for 400 by 400 pixels fills
        // 800 by 800 at scale 2 without another grlayout().
        rctg r[2] = {l->pix, l->paint};
        for (rctg &q : r) q = rctg{s16(q.top * g_scale), s16(q.left * g_scale), s16(q.bottom * g_scale),
                                   s16(q.right * g_scale)};
        chartrend(l->obj, r);
    }
    return 0;
}

}  // namespace

class WinObjPrint : public ObjTest {
protected:
    pst::testprinter prt;
    wind pw{};
    u8 data[1034] = {};
    prpage pg{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const char *saved = nullptr;

    void SetUp() override {
        ObjTest::SetUp();
        // The directory is a global of the program; TearDown puts the old pointer back so that
        // later tests do not see this one.
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        read_messages();
        ASSERT_TRUE(prt.install());
        blackrgb = mkdrcolor(0, 0, 0, 1);
        whitergb = mkdrcolor(255, 255, 255, 1);
        g_win = w;
    }
    void TearDown() override {
        prt.remove();
        vorlex_dir = saved;
        ObjTest::TearDown();
    }
    image screen(int wd, int ht, int dpi) {
        gx::pixport p(wd, ht);
        p.w.port.dpix = p.w.port.dpiy = p.w.port.zdpix = p.w.port.zdpiy = s16(dpi);
        // The rectangle includes its last row and column: a side of 400 pixels runs from 0 to 399.
        p.w.port.portrect = rctg{0, 0, s16(ht - 1), s16(wd - 1)};
        u32 n = 1;
        page(&p.w, &n);
        // The server has to finish the queued drawing before the pixmap is read.
        XSync(display, False);
        return gx::grab(p);
    }
    image print(int wd, int ht, int dpi) {
        data[2] = 1;
        // The resolution is stored low byte first: 200 gives 200 and 0.
        data[4] = u8(dpi & 255);
        data[5] = u8(dpi >> 8);
        const s32 info[8] = {0, 0, ht - 1, wd - 1, 0, 0, ht - 1, wd - 1};
        memcpy(ps_prinfo, info, sizeof info);
        lastPage = 1;
        // The output buffer outlives a call; without this the second scale would render the first
        // page too.
        pst::printed().clear();
        PSPrint(&pw, page, 0, &pg, 1);
        lastPage = 32767;
        image im = pst::render(pst::printed(), dpi, wd, ht);
        // EXPECT, not ASSERT, since a function that returns a value cannot hold a fatal assertion.
        EXPECT_EQ(int(im.px.size()), wd * ht);
        return im;
    }
};

TEST_F(WinObjPrint, ScreenAndPrintAgreeAtBothResolutions) {
    ASSERT_TRUE(vxt::have_ghostscript());
    // Title panes frozen: the rectangle lies across the title rows and the
    // scrolling rows and shows in both panes.
    w->panes[PANE_SCROLL] = sspane{rctg{s16(ry(3)), 0, 400, 400}, blk{3, 100, 0, 100}};
    w->panes[PANE_TITLEROWS] = sspane{rctg{0, 0, s16(ry(3) - 1), 400}, blk{0, 2, 0, 100}};
    chart *rect = front(obj(CHK_RECT, blk{1, 6, 0, 1}));
    rect->k.chrect.fill = mkdrcolor(255, 0, 0, 1);
    rect->k.chrect.frame.width = 0;
    // Each object gets an ink of its own, so the bounding box of a colour measures exactly one
    // object.
    rect->k.chrect.fillback = 0xFFFFFF;  // no frame
    chart *oval = front(obj(CHK_OVAL, blk{8, 12, 2, 3}));
    oval->k.choval.fill = brush{drsetpattern(WHITE, 0), WHITE};
    oval->k.choval.line = pen{mkdrcolor(0, 0, 255, 1), WHITE, 45};
    chart *line = front(obj(CHK_LINE, blk{13, 16, 0, 2}));
    line->k.chline.line = pen{mkdrcolor(0, 160, 0, 1), WHITE, 30};
    chart *poly = front(obj(CHK_POLYGON, blk{1, 6, 2, 3}));
    // Points are fractions of the object's box, 0 to 16383, across and then down: this is a
    // triangle with a flat top and its tip at the bottom middle.
    points(poly, {mkcoor(0, 0), mkcoor(16383, 0), mkcoor(8191, 16383)});
    poly->k.chpoly.flags = 1;
    poly->k.chpoly.fill = brush{mkdrcolor(255, 0, 255, 1), WHITE};
    poly->k.chpoly.line = pen{drsetpattern(BLACK, 0), WHITE, 0};
    chart *arc = front(obj(CHK_ARC, blk{8, 12, 0, 1}));
    arc->k.charc.fill = brush{mkdrcolor(0, 255, 255, 1), WHITE};
    arc->k.charc.line = pen{drsetpattern(BLACK, 0), WHITE, 0};
    // Has to follow the last change to the objects and panes, as page() draws only what the layout
    // holds.
    grlayout();
    ASSERT_NE(entry(rect, PANE_TITLEROWS), nullptr);
    ASSERT_NE(entry(rect, 0), nullptr);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        g_scale = scale;
        int wd = 400 * scale, ht = 400 * scale;
        image a = screen(wd, ht, 100 * scale);
        image b = print(wd, ht, 100 * scale);
        for (auto ink : {red, blue, green, magenta, cyan}) {
            auto sa = a.box(ink), sb = b.box(ink);
            ASSERT_GE(sa[0], 0);
            ASSERT_GE(sb[0], 0);
            // The tolerance grows with the resolution: 2 pixels at 100 dots per inch and 4 at 200
            // are the same distance on paper.
            for (int i = 0; i < 4; i++) EXPECT_NEAR(sa[size_t(i)], sb[size_t(i)], 2 * scale) << i;
        }
        // the oval is hollow on both
        int mx = (cx(2) + cx(3)) / 2 * scale, my = (ry(8) + ry(12)) / 2 * scale;
        // The bounding boxes would agree for a filled oval as well, so the middle pixel is tested
        // by itself.
        EXPECT_FALSE(blue(a.at(mx, my)) || blue(b.at(mx, my)));
    }
}
