// The PostScript driver with the screen's fonts: one scene drawn by both
// drivers (Ghostscript renders the print file at the screen's resolution),
// text widths against Ghostscript's, and justified text at the point.
#include "xport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/ps.h"
#include "pstest.h"
#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "support/tools.h"

namespace {

uchar helv[] = "\x09helvetica";
uchar helvps[] = "\x09Helvetica";
const char *fonts[] = {"Helvetica", "Helvetica-Bold", "Symbol", nullptr};
std::string &printed = pst::printed();  // the last print file, as the fake command saw it
s32 (*const default_run)(char *const argv[]) = ps_run_command;

using pst::run;


using pst::image;

bool red(long c) { return (c >> 16 & 255) > 160 && (c >> 8 & 255) < 96 && (c & 255) < 96; }
bool blue(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) < 96 && (c & 255) > 160; }
bool green(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) > 100 && (c & 255) < 96; }

class WinPS : public ::testing::Test {
protected:
    std::vector<char> buf;
    prtinfo printer{};
    prfontmap map{};
    uchar mscreen[16], mprinter[16];
    wind pw{};
    u8 data[1034] = {};
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const char *saved = nullptr;

    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        read_messages();
        ASSERT_TRUE(gx::open());
        ps_reset();
        buf.assign(PS_BUFSIZE, 0);
        drvr_prbuf = buf.data();
        memcpy(mscreen, helv, sizeof helv);
        memcpy(mprinter, helvps, sizeof helvps);
        map = {mscreen, mprinter, nullptr};
        printer.name = const_cast<char *>("lp");
        printer.flags = PRT_COLOUR;
        printer.fonts = const_cast<char **>(fonts);
        printer.fontmap = &map;
        printer_table = &printer;
        tot_printers = 1;
        printer_ind = 0;
        ps_run_command = pst::keep_print;
        printed.clear();
    }
    void TearDown() override {
        drvr_prbuf = nullptr;
        printer_table = nullptr;
        tot_printers = 0;
        ps_run_command = default_run;
        DInstallDriver(&screen_driver);
        ps_reset();
        gx::close();
        vorlex_dir = saved;
    }
    void resolution(int dpi, int w, int h) {
        data[2] = 1;
        data[4] = u8(dpi & 255);
        data[5] = u8(dpi >> 8);
        const s32 info[8] = {0, 0, h - 1, w - 1, 0, 0, h - 1, w - 1};
        memcpy(ps_prinfo, info, sizeof info);
    }
    // Prints one page drawn by f and renders it at 100 dpi.
    image print(u16 (*f)(wind *, u32 *), int w, int h) {
        resolution(100, w, h);
        lastPage = 1;
        PSPrint(&pw, f, 0, &page, 1);
        lastPage = 32767;
        EXPECT_EQ(cerror, 0) << (scerrstr + 1);
        EXPECT_NE(printed, "");
        std::string err;
        image im = pst::render(printed, 100, w, h, &err);
        EXPECT_EQ(err, "");
        EXPECT_EQ(int(im.px.size()), w * h);
        return im;
    }
    image screen(u16 (*f)(wind *, u32 *), int w, int h) {
        gx::pixport p(w, h);
        u32 n = 1;
        f(&p.w, &n);
        XSync(display, False);
        image im = gx::grab(p);
        return im;
    }
};

u16 scene(wind *, u32 *) {
    SSetBrush(mkdrcolor(255, 0, 0, 1), whitergb);
    SSetPen(drsetpattern(blackrgb, 0), whitergb, 0);
    rctg r = {20, 30, 80, 130};
    SDrawRect(&r, 3, 0);
    SSetPen(mkdrcolor(0, 0, 255, 1), whitergb, 43);  // 3 dots at 100 dpi
    SSetBrush(drsetpattern(whitergb, 0), whitergb);
    rctg o = {100, 40, 180, 240};
    SDrawOval(&o, 0, 3);
    SSetPen(mkdrcolor(0, 160, 0, 1), whitergb, 29);  // 2 dots
    SMoveTo(mkcoor(20, 220));
    SLineTo(mkcoor(270, 270));
    return 0;
}

TEST_F(WinPS, BothDriversDrawTheSceneInPlace) {
    ASSERT_TRUE(vxt::have_ghostscript());
    image a = screen(scene, 300, 300);
    image b = print(scene, 300, 300);
    for (auto ink : {red, blue, green}) {
        auto sa = a.box(ink), sb = b.box(ink);
        ASSERT_GE(sa[0], 0);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(sa[size_t(i)], sb[size_t(i)], 1) << i;
    }
    // Probes: inside the bar, the oval's middle (empty) and its left edge.
    EXPECT_TRUE(red(a.at(80, 50)) && red(b.at(80, 50)));
    EXPECT_FALSE(blue(a.at(140, 140)) || blue(b.at(140, 140)));
    EXPECT_TRUE(blue(a.at(41, 140)) && blue(b.at(41, 140)));
}

TEST_F(WinPS, TextWidthsFollowThePrinterFonts) {
    ASSERT_TRUE(vxt::have_ghostscript());
    resolution(300, 2400, 3000);
    printscalefactor = 72.0 / 300;
    pw.port.dpix = pw.port.dpiy = 300;
    PSInitPort(&pw);
    uchar t[] = "\013Hello World";
    std::string w = run("gs -dSAFER -dBATCH -dNODISPLAY -q -c \"/Helvetica findfont 100 scalefont setfont (Hello World) "
                       "stringwidth pop = quit\"");
    double per_point = atof(w.c_str()) / 100;
    ASSERT_GT(per_point, 1.0);
    for (u8 size : {8, 10, 12, 18, 24}) {
        fontrec f = {blackrgb, size, 0, helv};
        PSSetFont(&f);
        double dots = DQryTextLength(t), want = per_point * size * 300 / 72;
        EXPECT_NEAR(dots / want, 1.0, 0.08) << int(size);
    }
    printscalefactor = 1.0;
}

TEST_F(WinPS, JustifiedAndRotatedTextAtThePoint) {
    resolution(300, 2400, 3000);
    printscalefactor = 72.0 / 300;
    pw.port.dpix = pw.port.dpiy = 300;
    PSInitPort(&pw);
    fontrec f = {blackrgb, 12, 0, helv};
    PSSetFont(&f);
    drvr_prlen = 0;
    uchar t[] = "\005Hello";
    s32 L = DQryTextLength(t);
    ASSERT_GT(L, 0);
    PSJustifyText(mkcoor(1000, 500), t, 3);
    EXPECT_EQ(std::string(drvr_prbuf, drvr_prlen), std::to_string(1000 - L) + " 500 MT\n(Hello) SH\n");
    drvr_prlen = 0;
    PSRotateText(mkcoor(1000, 500), t, 1, 0, 0);
    EXPECT_EQ(std::string(drvr_prbuf, drvr_prlen),
              "GS\n1000 " + std::to_string(500 + (L >> 1)) + " MT\n270 RO\n(Hello) SH\nGR\n");
    drvr_prlen = 0;
    printscalefactor = 1.0;
}

}  // namespace

namespace {
TEST_F(WinPS, ThreeDTextFromAboveLandsWhereFlatTextDoes) {
    resolution(300, 2400, 3000);
    printscalefactor = 72.0 / 300;
    pw.port.dpix = pw.port.dpiy = 300;
    PSInitPort(&pw);
    DSetViewport(rctg{0, 0, 1000, 1000});
    coor3d lo = {0, 0, 0}, hi = {1000, 1000, 1000};
    view3d view = {0, 90, 50, 50, 2000};
    D3DSetWorld(&lo, &hi, &view, 1);
    D3DSetScale();
    fontrec f = {blackrgb, 12, 0, helv};
    D3DSetFont(&f);
    SSetWorldOn();
    drvr_prlen = 0;
    coor3d at = {300, 400, 0};
    uchar t[] = "\005Hello";
    PS3DJustifyText(&at, 0, 1, 0, t);
    std::string out(drvr_prbuf, drvr_prlen);
    coor3d v = at;
    D3DWorldToView(&v);
    int x = -1, y = -1;
    double a = 0, b = 1, c = 1, d = 0;
    ASSERT_EQ(sscanf(out.c_str(), "GS\n%d %d MT\n[%lf %lf %lf %lf", &x, &y, &a, &b, &c, &d), 6) << out;
    EXPECT_NEAR(x, v.h, 1) << out;
    EXPECT_NEAR(y, v.v, 1) << out;
    // Upright and unturned: the matrix is a plain scale.
    EXPECT_NEAR(b, 0, 0.01) << out;
    EXPECT_NEAR(c, 0, 0.01) << out;
    // The 12-point font in points, scaled to 12 points in dots: flat text's size.
    EXPECT_NEAR(a, 300.0 / 72, 0.15) << out;
    EXPECT_NEAR(d, 300.0 / 72, 0.15) << out;
    SSetWorldOff();
    drvr_prlen = 0;
    printscalefactor = 1.0;
}
}  // namespace

namespace {
u16 picture_scene(wind *, u32 *) {
    u8 table[8] = {255, 0, 0, 0, 0, 0, 255, 0};
    u8 pixels[4] = {0, 1, 1, 0};
    pictdata pd = {2, 2, 2, table, pixels, nullptr};
    picture pic = {sizeof pd, &pd, PICT_PIXELS};
    SDrawPicture(&pic, rctg{100, 100, 199, 199});
    return 0;
}

TEST_F(WinPS, PicturesPrintTheirColoursInPlace) {
    ASSERT_TRUE(vxt::have_ghostscript());
    image b = print(picture_scene, 300, 300);
    EXPECT_TRUE(red(b.at(125, 125)));
    EXPECT_TRUE(blue(b.at(175, 125)));
    EXPECT_TRUE(blue(b.at(125, 175)));
    EXPECT_TRUE(red(b.at(175, 175)));
    auto box = b.box([](long c) { return red(c) || blue(c); });
    for (int i = 0; i < 4; i++) EXPECT_NEAR(box[size_t(i)], i < 2 ? 100 : 199, 1) << i;
}
}  // namespace
