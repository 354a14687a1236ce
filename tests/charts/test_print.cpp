// Charts printed: the same chart drawn on an X pixmap and into PostScript
// (rendered by Ghostscript at the screen's resolution) agrees at probe
// points within a pixel.
#include "graphics/xport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "graphics/ps.h"
#include "graphics/pstest.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/startup.h"

namespace {

std::string printed;
s32 (*const default_run)(char *const argv[]) = ps_run_command;
s32 keep_file(char *const argv[]) {
    int n = 0;
    while (argv[n]) n++;
    printed = pst::slurp(argv[n - 1]);
    return 0;
}

struct image {
    int w = 0, h = 0;
    std::vector<long> px;
    long at(int x, int y) const { return px[size_t(y * w + x)]; }
};
bool red(long c) { return (c >> 16 & 255) > 160 && (c >> 8 & 255) < 96 && (c & 255) < 96; }
bool blue(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) < 96 && (c & 255) > 160; }
bool dark(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) < 96 && (c & 255) < 96; }

graf *scene_graf[2];

// Draws the scene's charts in device units.
u16 scene(wind *, u32 *) {
    for (graf *g : scene_graf) grafrender(g);
    return 0;
}

class WinPrint : public MainSheetTest {
protected:
    std::vector<char> buf;
    prtinfo printer{};
    wind pw{};
    u8 data[1034] = {};
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    graf small{}, failed{};

    void SetUp() override {
        MainSheetTest::SetUp();
        if (system("gs -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
        ASSERT_TRUE(gx::open());
        ps_reset();
        buf.assign(PS_BUFSIZE, 0);
        drvr_prbuf = buf.data();
        static const char *fonts[] = {"Helvetica", nullptr};
        printer.name = const_cast<char *>("lp");
        printer.flags = PRT_COLOUR;
        printer.fonts = const_cast<char **>(fonts);
        printer_table = &printer;
        tot_printers = 1;
        printer_ind = 0;
        ps_run_command = keep_file;
        clippictws = ws;
        charts_reset();
        for (s16 r = 0; r < 3; ++r) num(ws, r, 0, r + 1);
        // a chart too small for its plot: a blue rectangle framed red
        blk data3{0, 2, 0, 0};
        grafcreate(&small, &data3);
        small.data = data3;
        small.collabels = small.rowlabels = blk{BLK_NONE, 0, 0, 0};
        small.frame.fill = mkdrcolor(0, 0, 255, 1);
        small.frame.fillback = mkdrcolor(255, 255, 255, BORDER_FRAME_SINGLE);
        small.frame.frame = pen{mkdrcolor(255, 0, 0, 1), whitergb, 30};
        small.plot.fill = drsetpattern(small.plot.fill, 0);  // the plot covers the whole chart
        small.chartrect = rctg{20, 20, 100, 180};
        graflayout(&small);
        ASSERT_EQ(small.toosmall, 1);
        // a chart in error: the framed text
        blk one{0, 0, 0, 0};
        grafcreate(&failed, &one);
        failed.graftype = GT_LINE;
        failed.data = one;
        failed.collabels = failed.rowlabels = small.collabels;
        failed.chartrect = rctg{130, 20, 260, 280};
        graflayout(&failed);
        ASSERT_EQ(failed.error, GE_NODATA);
        scene_graf[0] = &small;
        scene_graf[1] = &failed;
    }
    void TearDown() override {
        if_free(&small.series);
        if_free(&failed.series);
        drvr_prbuf = nullptr;
        printer_table = nullptr;
        tot_printers = 0;
        ps_run_command = default_run;
        DInstallDriver(&screen_driver);
        ps_reset();
        gx::close();
        clippictws = nullptr;
        MainSheetTest::TearDown();
    }
    image print(int w, int h) {
        data[2] = 1;
        data[4] = 100;
        const s32 info[8] = {0, 0, h - 1, w - 1, 0, 0, h - 1, w - 1};
        memcpy(ps_prinfo, info, sizeof info);
        lastPage = 1;
        PSPrint(&pw, scene, 0, &page, 1);
        lastPage = 32767;
        std::string err;
        image im;
        im.w = w;
        im.h = h;
        im.px = pst::render_ppm(printed, w, h, &err);
        EXPECT_EQ(err, "");
        EXPECT_EQ(int(im.px.size()), w * h);
        return im;
    }
    image screen(int w, int h) {
        gx::pixport p(w, h);
        p.w.port.portrect = rctg{0, 0, s16(h - 1), s16(w - 1)};
        u32 n = 1;
        scene(&p.w, &n);
        XSync(display, False);
        image im;
        im.w = w;
        im.h = h;
        XImage *x = XGetImage(display, p.pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        for (int y = 0; y < h; y++)
            for (int i = 0; i < w; i++) {
                XColor c{};
                c.pixel = XGetPixel(x, i, y);
                XQueryColor(display, colormap, &c);
                im.px.push_back(long(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8)));
            }
        XDestroyImage(x);
        return im;
    }
};

TEST_F(WinPrint, ScreenAndPrintAgreeAtProbes) {
    image a = screen(300, 300), b = print(300, 300);
    ASSERT_EQ(a.px.size(), b.px.size());
    // the too-small chart: blue inside, red along its frame
    for (const image *im : {&a, &b}) {
        SCOPED_TRACE(im == &a ? "screen" : "print");
        EXPECT_TRUE(blue(im->at(100, 60)));
        bool edge = false;
        for (int y = 18; y <= 22; ++y) edge = edge || red(im->at(100, y));
        EXPECT_TRUE(edge);
        EXPECT_FALSE(red(im->at(100, 40)) || blue(im->at(100, 10)));
        // the error chart: ink of its text near the centre, nothing in
        // the corners inside its frame
        int ink = 0;
        for (int y = 185; y < 205; ++y)
            for (int x = 110; x < 190; ++x) ink += dark(im->at(x, y));
        EXPECT_GT(ink, 10);
        EXPECT_FALSE(dark(im->at(40, 150)));
    }
}

}  // namespace
