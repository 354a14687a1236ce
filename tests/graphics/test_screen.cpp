// The screen driver on a real X server: off-screen ports on pixmaps read
// back pixel by pixel, and the requests sent counted with XNextRequest.
#include "xport.h"

#include <unistd.h>

#include <X11/Xatom.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "support/xharness.h"

namespace {
const long WHITE = 0xFFFFFF, BLACK = 0x000000;

struct Screen : ::testing::Test {
    const char *saved = nullptr;
    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        ASSERT_TRUE(gx::open());
    }
    void TearDown() override {
        gx::close();
        vorlex_dir = saved;
    }
    // Twips for a pen of n pixels at the port's resolution.
    static s16 px(int n) { return s16(n * 1440 / curwin->port.zdpix); }
};

using WinPorts = Screen;
using WinColors = Screen;
using WinFonts = Screen;
using WinShapes = Screen;
using WinClip = Screen;
}  // namespace

// ---- Ports -------------------------------------------------------------------------

TEST_F(WinPorts, SwitchingPorts) {
    gx::pixport a, b;
    SSetPort(nullptr);
    EXPECT_EQ(curwin, &zerowind);
    SSetPort(&a.w);
    unsigned long n = gx::requests();
    SSetPort(&a.w);  // the same port again sends nothing
    EXPECT_EQ(gx::requests(), n);
    DSetBrush(redrgb, whitergb);
    DSetFillGC(GXcopy);
    unsigned long k = gx::requests();
    DSetBrush(redrgb, whitergb);
    DSetFillGC(GXcopy);
    EXPECT_EQ(gx::requests(), k);  // a repeated brush sends nothing

    // A, B, A: the brush set on A again is applied, though A remembers it
    DFillRectangle(rctg{0, 0, 9, 9});
    SSetPort(&b.w);
    DSetBrush(bluergb, whitergb);
    DFillRectangle(rctg{0, 0, 9, 9});
    SSetPort(&a.w);
    DSetBrush(redrgb, whitergb);
    DFillRectangle(rctg{10, 10, 19, 19});
    EXPECT_EQ(a.at(15, 15), 0xFF0000);
    EXPECT_EQ(b.at(5, 5), 0x0000FF);

    // and the pen
    DSetPen(greenrgb, whitergb, px(1));
    DDrawLine(mkcoor(0, 30), mkcoor(20, 30));
    SSetPort(&b.w);
    DSetPen(bluergb, whitergb, px(3));
    DDrawLine(mkcoor(0, 30), mkcoor(20, 30));
    SSetPort(&a.w);
    DSetPen(greenrgb, whitergb, px(1));
    DDrawLine(mkcoor(0, 40), mkcoor(20, 40));
    EXPECT_EQ(a.at(10, 40), 0x00FF00);
    EXPECT_EQ(a.at(10, 41), WHITE);  // one pixel wide again, not three
}

TEST_F(WinPorts, InitialisingAWindowPort) {
    Window win = XCreateSimpleWindow(display, rootwin, 10, 20, 120, 80, 0, 0, 0);
    wind w{};
    w.port.drawable = win;
    DInitPort(&w);
    EXPECT_EQ(w.port.zoom, 100);
    EXPECT_EQ(w.port.zdpix, screen_xperinch);
    EXPECT_EQ(w.port.zdpiy, screen_yperinch);
    EXPECT_EQ(w.port.winx, 10);
    EXPECT_EQ(w.port.winy, 20);
    EXPECT_EQ(w.port.width, 120);
    EXPECT_EQ(w.port.height, 80);
    EXPECT_EQ(w.port.portrect.bottom, 79);
    EXPECT_EQ(w.port.portrect.right, 119);
    XRectangle box;
    XClipBox(reinterpret_cast<Region>(w.port.cliprgn), &box);
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.width, 120);
    EXPECT_EQ(box.height, 80);
    EXPECT_EQ(w.port.colorflag, 1);

    // the cursor: shape 5 twice asks X once
    unsigned long n = gx::requests();
    WNSetCursor(5);
    EXPECT_EQ(gx::requests(), n + 1);
    WNSetCursor(5);
    EXPECT_EQ(gx::requests(), n + 1);
    EXPECT_EQ(curcursor, 5);
    WNSetCursor(12);  // only remembered
    EXPECT_EQ(curcursor, 12);
    DKillPort(&w);
    XDestroyWindow(display, win);
}

TEST_F(WinPorts, APortWithoutDrawableSendsNothing) {
    wind w{};
    DInitPort(&w);
    DSetPen(blackrgb, whitergb, 15);
    DSetBrush(blackrgb, whitergb);
    unsigned long n = gx::requests();
    DPaintRectangle(rctg{0, 0, 10, 10});
    DPaintOval(rctg{0, 0, 10, 10});
    DDrawLine(mkcoor(0, 0), mkcoor(5, 5));
    DFillLine(mkcoor(0, 0), mkcoor(0, 5), 1);
    DOpenPolygon();
    DMoveTo(mkcoor(0, 0));
    DLineTo(mkcoor(5, 5));
    DClosePolygon();
    DPaintPolygon();
    DKillPolygon();
    EXPECT_EQ(gx::requests(), n);
    DKillPort(&w);
}

// ---- Colours -----------------------------------------------------------------------

TEST_F(WinColors, PatternsFillAsTheirRows) {
    gx::pixport p(8 * 39, 8);
    // grey under pattern 0, which draws nothing
    DSetBrush(mkdrcolor(128, 128, 128, 1), whitergb);
    DFillRectangle(rctg{0, 0, 7, 7});
    for (int k = 0; k < 39; k++) {
        DSetBrush(mkdrcolor(0, 0, 0, u8(k)), mkdrcolor(255, 255, 255, 1));
        DFillRectangle(rctg{0, s16(8 * k), 7, s16(8 * k + 7)});
    }
    for (int k = 0; k < 39; k++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                long want;
                if (k == 0)
                    want = 0x808080;
                else if (k == 1)
                    want = BLACK;
                else if (k == 20)
                    want = WHITE;
                else
                    want = (StdPat[k][y] >> x) & 1 ? BLACK : WHITE;
                ASSERT_EQ(p.at(8 * k + x, y), want) << "pattern " << k << " at " << x << "," << y;
            }
}

TEST_F(WinColors, PatternAboveTheTableAndNothingPens) {
    gx::pixport p;
    DSetBrush(mkdrcolor(255, 0, 0, 59), mkdrcolor(0, 0, 255, 1));  // 59 is 20: the background
    DFillRectangle(rctg{0, 0, 9, 9});
    EXPECT_EQ(p.at(5, 5), 0x0000FF);
    DSetPen(blackrgb, whitergb, 0);  // width 0: no line
    DDrawLine(mkcoor(0, 20), mkcoor(30, 20));
    DFrameRectangle(rctg{20, 0, 30, 30});
    EXPECT_EQ(p.at(10, 20), WHITE);
    EXPECT_EQ(p.at(0, 25), WHITE);
}

TEST_F(WinColors, CacheKeepsTheRestWhenTheHeadGoes) {
    gr_color_reset();  // an empty cache: the start-up colours are forgotten
    u32 a = mapColor(mkdrcolor(10, 20, 30, 1)), b = mapColor(mkdrcolor(40, 50, 60, 1));
    mapColor(mkdrcolor(70, 80, 90, 1));
    EXPECT_EQ(used_colors, 3);
    DFreeColor(mkdrcolor(10, 20, 30, 1));
    EXPECT_EQ(used_colors, 2);
    ASSERT_NE(colorCache, nullptr);
    EXPECT_EQ(colorCache->color.red, 40 << 8);
    EXPECT_EQ(mapColor(mkdrcolor(40, 50, 60, 1)), b);
    EXPECT_EQ(colorCache->refs, 2u);
    DFreeColor(mkdrcolor(40, 50, 60, 1));
    EXPECT_EQ(used_colors, 2);  // one reference left
    DFreeColor(mkdrcolor(1, 1, 1, 1));  // not cached: ignored
    EXPECT_EQ(used_colors, 2);
    (void)a;
}

TEST_F(WinColors, ShadesAndPixels) {
    u8 out[4] = {};
    DShadowColor(mkdrcolor(50, 150, 250, 1), 1, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 48);
    EXPECT_EQ(out[2], 148);
    DShadowColor(mkdrcolor(50, 150, 250, 1), 0, out);
    EXPECT_EQ(out[0], 152);
    EXPECT_EQ(out[1], 252);
    EXPECT_EQ(out[2], 255);
    DShadowColor(background, 1, out);  // the dialog background takes the shades chosen at start-up
    EXPECT_EQ(out[0], u8(bottomShadowColor));
    EXPECT_EQ(out[0], 102);
    DShadowColor(background, 0, out);
    EXPECT_EQ(out[0], u8(topShadowColor));
    xcolor c{};
    c.pixel = mapColor(mkdrcolor(12, 34, 56, 1));
    DRGBForPixel(&c);
    EXPECT_EQ(c.green, 34 << 8);
}

TEST_F(WinColors, ContextValuesGoOncePerChange) {
    gx::pixport p(400, 400);
    DSetPen(blackrgb, whitergb, px(1));
    DSetBrush(mkdrcolor(0, 0, 255, 1), whitergb);
    gc_changes = 0;
    unsigned long n = gx::requests();
    for (int i = 0; i < 1000; i++) {
        s16 r = s16(i / 40 * 10), c = s16(i % 40 * 10);
        DFillRectangle(rctg{r, c, s16(r + 9), s16(c + 9)});
        DFrameRectangle(rctg{r, c, s16(r + 9), s16(c + 9)});
    }
    EXPECT_EQ(gc_changes, 2u);  // one load of each context
    // 2000 drawing requests, two context changes and their clips
    EXPECT_LE(gx::requests() - n, 2000u + 4u);
    EXPECT_EQ(p.at(5, 5), 0x0000FF);
    EXPECT_EQ(p.at(0, 0), BLACK);
}

TEST_F(WinColors, ContextLoadersSendOnlyChanges) {
    gx::pixport p;
    auto flush = [] {
        XFlushGC(display, reinterpret_cast<GC>(gcinvert));
        XFlushGC(display, reinterpret_cast<GC>(gcstring));
    };
    DSetInvertGC(1);
    DSetTextGC();
    flush();
    unsigned long n = gx::requests();
    DSetInvertGC(1);
    DSetTextGC();
    flush();
    EXPECT_EQ(gx::requests(), n);
    DSetInvertGC(0);  // a new line style
    flush();
    EXPECT_EQ(gx::requests(), n + 1);
    DGCRegionChanged();  // every context's clip is reloaded once
    n = gx::requests();
    DSetInvertGC(0);
    DSetTextGC();
    EXPECT_EQ(gx::requests(), n + 2);
    DSetInvertGC(0);
    DSetTextGC();
    flush();
    EXPECT_EQ(gx::requests(), n + 2);
}

TEST(WinMono, MonochromeThresholds) {
    const char *saved = vorlex_dir;
    vorlex_dir = getenv("VORLEX");
    ASSERT_EQ(read_messages(), 1);
    ASSERT_TRUE(gx::open("", 2));
    {
    gx::pixport p;
    EXPECT_EQ(p.w.port.colorflag, 0);
    struct {
        u8 r, g, b;
        long want;
    } const cases[] = {
        {0x81, 0x81, 0x81, WHITE}, {0x7F, 0x7F, 0x7F, BLACK}, {255, 0, 0, BLACK}, {0, 255, 0, WHITE}, {0, 0, 255, BLACK},
    };
    for (auto &c : cases) {
        xcolor x{};
        x.red = u16(c.r << 8);
        x.green = u16(c.g << 8);
        x.blue = u16(c.b << 8);
        GetColor(&x);
        EXPECT_EQ(x.red, c.want == WHITE ? 0xFF00 : 0) << int(c.r) << "," << int(c.g);
        DSetBrush(mkdrcolor(c.r, c.g, c.b, 1), whitergb);
        DFillRectangle(rctg{0, 0, 9, 9});
        EXPECT_EQ(p.at(4, 4), c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    EXPECT_EQ(colorCache, nullptr);  // nothing allocated
    }
    gx::close();
    vorlex_dir = saved;
}

TEST(WinPseudo, FullColourMap) {
    const char *saved = vorlex_dir;
    vorlex_dir = getenv("VORLEX");
    ASSERT_EQ(read_messages(), 1);
    vxt::xserver x8;
    auto args = vxt::standard_server_args();
    args[2] = "320x200x8";
    ASSERT_TRUE(x8.start(args));
    ASSERT_TRUE(gx::open(x8.display));
    ASSERT_EQ(DefaultVisual(display, scr)->c_class, PseudoColor);
    EXPECT_EQ(total_colors, 256);
    {
    gx::pixport p;
    testing::internal::CaptureStderr();
    // distinct colours until the map is full, then some more
    int i = 0;
    for (; i < 600; i++) {
        xcolor c{};
        c.red = u16((i * 37 % 256) << 8);
        c.green = u16((i * 91 % 256) << 8);
        c.blue = u16(i << 6);
        unsigned long before = gx::requests();
        GetColor(&c);
        if (gx::requests() - before > 1) break;  // the failure read the colour map
    }
    ASSERT_LT(i, 600);
    // the nearest colour of the map won: ask for pure red, get the closest entry
    std::vector<XColor> all(256);
    for (int k = 0; k < 256; k++) all[size_t(k)].pixel = unsigned(k);
    XQueryColors(display, colormap, all.data(), 256);
    xcolor want{};
    want.red = 0xFF00;
    unsigned long before = gx::requests();
    GetColor(&want);
    EXPECT_EQ(gx::requests() - before, 1u);  // the next failure reads no colour map
    int best = 0, bestd = 1 << 30;
    for (int k = 0; k < 256; k++) {
        int d = std::max({std::abs(int(all[size_t(k)].red) - 0xFF00), int(all[size_t(k)].green),
                          int(all[size_t(k)].blue)});
        if (d < bestd) {
            bestd = d;
            best = k;
        }
    }
    EXPECT_EQ(want.pixel, u32(best));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vorlex: the colour map is full, using the closest colours\n");
    // a full map never fails a request: the brush still paints
    DSetBrush(mkdrcolor(1, 2, 3, 1), whitergb);
    EXPECT_EQ(DFillRectangle(rctg{0, 0, 9, 9}), 1);
    }
    gx::close();
    x8.stop();
    vorlex_dir = saved;
}

// ---- Shapes ------------------------------------------------------------------------

TEST_F(WinShapes, FramesBarsAndOvals) {
    gx::pixport p;
    DSetPen(blackrgb, whitergb, px(3));
    ASSERT_EQ(p.w.port.penpixels, 3u);
    DFrameRectangle(rctg{10, 10, 20, 20});
    struct {
        int x, y;
        long want;
    } const frame[] = {{10, 10, BLACK}, {20, 20, BLACK}, {12, 15, BLACK}, {18, 15, BLACK}, {13, 13, WHITE},
                       {17, 17, WHITE}, {9, 9, WHITE},   {21, 21, WHITE},  {21, 15, WHITE}, {15, 9, WHITE}};
    for (auto &c : frame) EXPECT_EQ(p.at(c.x, c.y), c.want) << c.x << "," << c.y;

    gx::pixport q;
    DSetPen(blackrgb, whitergb, px(2));
    DFillLine(mkcoor(5, 10), mkcoor(5, 20), 1);
    for (int y = 8; y <= 22; y++)
        for (int x = 3; x <= 8; x++)
            EXPECT_EQ(q.at(x, y), x >= 5 && x <= 6 && y >= 10 && y <= 20 ? BLACK : WHITE) << x << "," << y;

    gx::pixport o;
    DSetPen(blackrgb, whitergb, px(3));
    DFrameOval(rctg{0, 0, 4, 4});  // too small for a ring: filled
    EXPECT_EQ(o.at(2, 2), BLACK);
    DFrameOval(rctg{20, 20, 50, 50});  // a ring
    EXPECT_EQ(o.at(35, 35), WHITE);
    EXPECT_EQ(o.at(21, 35), BLACK);
}

TEST_F(WinShapes, ShadedFills) {
    gx::pixport p;
    DSetBrush(blackrgb, whitergb);
    DShadeRectangle(rctg{0, 0, 9, 9}, 128);
    DShadeRectangle(rctg{10, 0, 19, 9}, 64);
    EXPECT_EQ(p.at(5, 5), 0x7F7F7F);
    EXPECT_EQ(p.at(5, 15), 0xBFBFBF);
    DFillRectangle(rctg{20, 0, 29, 9});  // the brush came back
    EXPECT_EQ(p.at(5, 25), BLACK);
}

TEST_F(WinShapes, RoundRectangles) {
    gx::pixport p(120, 60);
    DSetBrush(blackrgb, whitergb);
    DSetPen(blackrgb, whitergb, 0);
    outborder = 0;  // a corner of 40 x 40
    roundx = roundy = 40;
    DFillRoundRectangle(rctg{5, 5, 54, 24});    // 20 wide: narrower than its corner
    DFillRoundRectangle(rctg{5, 40, 54, 109});  // 70 wide: a straight top of 30
    outborder = 1;
    int narrow = p.inked(5, 5, 24), wide = p.inked(5, 40, 109);
    EXPECT_LT(narrow, 10);  // no straight top: only the crown of the curve
    EXPECT_GE(wide, 30);
    EXPECT_EQ(p.at(15, 30), BLACK);
    EXPECT_EQ(p.at(5, 5), WHITE);  // corners stay open

    // the corner rule: half the smaller side, at most 3/8 inch, even
    rctg r{0, 0, 9, 99};
    DRoundSize(&r);
    EXPECT_EQ(roundx, 4);
    EXPECT_EQ(roundy, 4);
    r = rctg{0, 0, 199, 199};
    DRoundSize(&r);
    EXPECT_EQ(roundx, 36);  // 3/8 of 100 dpi is 37, made even
}

TEST_F(WinShapes, PolygonsAndPies) {
    gx::pixport p;
    DSetBrush(blackrgb, whitergb);
    DSetPen(blackrgb, whitergb, 0);
    DOpenPolygon();
    DMoveTo(mkcoor(10, 10));
    DLineTo(mkcoor(40, 10));
    DLineTo(mkcoor(40, 40));
    DLineTo(mkcoor(10, 40));
    DClosePolygon();
    unsigned long n = gx::requests();
    DFillPolygon();
    EXPECT_GT(gx::requests(), n);
    DKillPolygon();
    EXPECT_EQ(p.at(25, 25), BLACK);
    EXPECT_EQ(p.at(45, 25), WHITE);
    // a pie of the lower right quarter, frame through the polygon buffer
    gx::pixport q;
    DSetPen(blackrgb, whitergb, px(1));
    DSetBrush(mkdrcolor(255, 0, 0, 1), whitergb);
    DPaintPie(rctg{0, 0, 60, 60}, 2700, 900);
    EXPECT_EQ(q.at(45, 45), 0xFF0000);
    EXPECT_EQ(q.at(15, 15), WHITE);
    EXPECT_EQ(q.at(30, 45), BLACK);  // the frame's edge down from the centre

    // an X arc: the upper right quarter, nothing at nine o'clock
    gx::pixport a;
    DSetPen(blackrgb, whitergb, px(1));
    EXPECT_EQ(DDrawArc(rctg{0, 0, 40, 40}, 0, 900), 1);
    EXPECT_EQ(a.at(20, 0), BLACK);
    EXPECT_GT(a.inked(19, 35, 41) + a.inked(20, 35, 41), 0);  // three o'clock
    EXPECT_EQ(a.inked(20, 0, 10), 0);
    EXPECT_EQ(a.inked(40, 0, 41), 0);
}

// ---- Fonts -------------------------------------------------------------------------

TEST_F(WinFonts, TablesAndSizes) {
    EXPECT_EQ(fonts_count, 96);
    EXPECT_EQ(total_fonts, 4);
    s16 h = gx::family_index("helvetica");
    ASSERT_GE(h, 0);
    s16 sizes[32];
    uchar name[] = "\x09helvetica";
    fontrec f{blackrgb, 10, 0, name};
    s16 n = getFontSizes(&f, sizes);
    EXPECT_EQ(std::vector<s16>(sizes, sizes + n), (std::vector<s16>{8, 10, 12, 14, 18, 24}));

    gx::pixport p;
    DSetScaleFactor(150);
    DSetFont(&f);
    EXPECT_EQ(font_index, h);
    EXPECT_EQ(fontinfo[h].sizes[fontsize_ind], 14);  // 15 asked, 14 nearest
    DSetScaleFactor(100);
    f.size = 11;
    DSetFont(&f);
    EXPECT_EQ(fontinfo[h].sizes[fontsize_ind], 10);  // between 10 and 12: the first
    f.size = 200;
    DSetFont(&f);
    EXPECT_EQ(fontinfo[h].sizes[fontsize_ind], 24);  // beyond the range: the end
    f.size = 1;
    DSetFont(&f);
    EXPECT_EQ(fontinfo[h].sizes[fontsize_ind], 8);
    uchar unknown[] = "\x07nowhere";
    fontrec g{blackrgb, 12, 0, unknown};
    DSetFont(&g);
    EXPECT_EQ(font_index, 0);  // an unknown family is the first
}

TEST_F(WinFonts, AliasesAndMetrics) {
    gx::pixport p;
    // an alias beats a listed family of the same name
    uchar from[] = "\x05TIMES", to[] = "\x09helvetica";
    fontmap m{from, to, nullptr};
    first_fontmap = &m;
    uchar times[] = "\x05times";
    fontrec f{blackrgb, 12, 0, times};
    DSetFont(&f);
    EXPECT_EQ(font_index, gx::family_index("helvetica"));

    XFlushGC(display, reinterpret_cast<GC>(gcstring));
    XFontStruct *x = XQueryFont(display, XGContextFromGC(reinterpret_cast<GC>(gcstring)));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(DQryHeight(), x->max_bounds.ascent + x->max_bounds.descent);
    EXPECT_EQ(DQryAscent(), x->max_bounds.ascent);
    EXPECT_EQ(DQryDescent(), x->max_bounds.descent);
    EXPECT_EQ(DQryLeading(), 1);
    EXPECT_EQ(p.w.port.widest, x->max_bounds.rbearing - x->min_bounds.lbearing);
    uchar hello[] = "\x05Hello";
    EXPECT_EQ(DQryTextLength(hello), XTextWidth(x, "Hello", 5));
    EXPECT_EQ(DQryCharWidth('W'), XTextWidth(x, "W", 1));
    uchar empty[] = "";
    EXPECT_EQ(DQryTextLength(empty), 0);
    EXPECT_EQ(DQryTextLength(nullptr), 0);
    // outline and shadow extras at 12 points: outline 1 on each side, shadow 1
    f.style = FONT_OUTLINE | FONT_SHADOW;
    DSetFont(&f);
    EXPECT_EQ(DQryTextLength(empty), 3);
    EXPECT_EQ(DQryTextLength(hello), XTextWidth(x, "Hello", 5) + 3);
    EXPECT_EQ(DQryAscent(), x->max_bounds.ascent + 3);
    XFreeFontInfo(nullptr, x, 1);
    first_fontmap = nullptr;
}

TEST_F(WinFonts, RepeatedAndCachedRequests) {
    gx::pixport p;
    uchar name[] = "\x07" "courier";
    fontrec a{blackrgb, 12, 0, name}, b{blackrgb, 14, 0, name};
    DSetFont(&a);
    unsigned long n = gx::requests();
    DSetFont(&a);
    EXPECT_EQ(gx::requests(), n);  // the same request: no X work
    DSetFont(&b);
    s32 idx;
    XFontStruct *fa = nullptr;
    ASSERT_EQ(Check_if_Loaded("-adobe-courier-medium-r-normal--17-120-100-100-m-100-iso8859-1", &idx), 1);
    (void)fa;
    n = gx::requests();
    DSetFont(&a);  // cached: one change of the text context, no load
    EXPECT_LE(gx::requests() - n, 1u);
    EXPECT_EQ(fonts_listind, idx);

    // A, B, A: the font on A is applied again
    gx::pixport q;
    DSetFont(&b);
    SSetPort(&p.w);
    n = gx::requests();
    DSetFont(&a);
    EXPECT_EQ(gx::requests(), n + 2);  // the text context's clip, then its font
    EXPECT_EQ(fonts_listind, idx);
}

namespace {
// The face the current font is, by the name the server gives it: its
// weight and its size in points.
std::string loaded_face() {
    XFontStruct *f = curxfont();
    unsigned long atom = 0;
    if (!f || !XGetFontProperty(f, XA_FONT, &atom)) return "none";
    char *n = XGetAtomName(display, Atom(atom));
    std::string name = n ? n : "";
    if (n) XFree(n);
    std::vector<std::string> field;
    for (size_t at = 0, e; at <= name.size(); at = e + 1) {
        e = name.find('-', at);
        if (e == std::string::npos) e = name.size();
        field.push_back(name.substr(at, e - at));
    }
    if (field.size() <= 8) return name;
    for (char &c : field[3]) c = char(std::tolower(static_cast<unsigned char>(c)));
    return field[3] + " " + std::to_string(std::atoi(field[8].c_str()) / 10);
}
}  // namespace

// A cell's request on a zoomed port is met in the face of its weight when
// something else loaded a face since (the printer's metrics choose and load
// one as the screen does), also when the next request changes only the
// size; and when the server lists a face it cannot open, the nearest size
// that opens in the same weight stands for it, never another weight.
TEST_F(WinFonts, FacesByWeightAfterOtherLoadsAndUnopenedFaces) {
    uchar helv[] = "\x09helvetica";
    struct step {
        int zoom, points, style;
        const char *face;  // weight and size loaded
    };
    struct sequence {
        const char *what;
        std::vector<std::string> extra;  // names listed beyond the server's own
        std::function<void()> between;   // after the first step
        std::vector<step> steps;
    };
    const auto printer_loads_plain = [&] {
        setFontName(helv);
        setFontSize(10);
        setFontStyle(0);
        setXFont(nullptr);
    };
    const std::string bold17 = "-adobe-helvetica-bold-r-normal--24-170-100-100-p-130-iso8859-1",
                      medium17 = "-adobe-helvetica-medium-r-normal--24-170-100-100-p-130-iso8859-1";
    const sequence sequences[] = {
        {"a plain face loaded between two bold requests",
         {},
         printer_loads_plain,
         {{120, 14, FONT_BOLD, "bold 18"}, {120, 14, FONT_BOLD, "bold 18"}, {100, 14, FONT_BOLD, "bold 14"},
          {120, 14, FONT_BOLD, "bold 18"}}},
        {"a bold face loaded between two plain requests",
         {},
         [&] {
             setFontName(helv);
             setFontSize(24);
             setFontStyle(FONT_BOLD);
             setXFont(nullptr);
         },
         {{120, 14, 0, "medium 18"}, {120, 14, 0, "medium 18"}, {200, 14, 0, "medium 24"}}},
        {"17 points listed in both weights but not opened",
         {bold17, medium17},
         [] {},
         {{120, 14, 0, "medium 18"}, {120, 14, FONT_BOLD, "bold 18"}, {100, 14, FONT_BOLD, "bold 14"},
          {120, 14, FONT_BOLD, "bold 18"}, {120, 14, 0, "medium 18"}}},
    };
    for (const sequence &q : sequences) {
        SCOPED_TRACE(q.what);
        std::vector<std::string> names = gx::listed_fonts();
        names.insert(names.begin(), q.extra.begin(), q.extra.end());
        gx::set_font_tables(names);
        gr_font_reset();
        gx::pixport p;
        // A face loaded first, as at start-up.
        uchar cour[] = "\x07" "courier";
        fontrec first{blackrgb, 12, 0, cour};
        DSetFont(&first);
        std::string got;
        for (size_t i = 0; i < q.steps.size(); i++) {
            const step &s = q.steps[i];
            DSetScaleFactor(s16(s.zoom));
            fontrec f{blackrgb, u8(s.points), u8(s.style), helv};
            DSetFont(&f);
            got += loaded_face() + ";";
            if (i == 0) q.between();
        }
        std::string want;
        for (const step &s : q.steps) want += std::string(s.face) + ";";
        EXPECT_EQ(got, want);
    }
}

TEST_F(WinFonts, BitmapTextSizesAndColours) {
    gx::pixport p;
    uchar name[] = "\x09helvetica";
    fontrec f{blackrgb, 12, 0, name};
    DSetFont(&f);
    DSetScaleFactor(150);
    readSizeFont(10, gcstring);  // scaled to 15, the nearest is 14
    EXPECT_EQ(p.w.port.fontscaled, 15);
    EXPECT_EQ(fontinfo[font_index].sizes[fontsize_ind], 14);
    unsigned long n = gx::requests();
    readSizeFont(10, gcstring);  // unchanged: nothing
    EXPECT_EQ(gx::requests(), n);
    changecolor(redrgb, gcstring);
    EXPECT_EQ(p.w.port.curfont.color, redrgb);
    n = gx::requests();
    changecolor(redrgb, gcstring);
    EXPECT_EQ(gx::requests(), n);
    DSetScaleFactor(100);
}

TEST_F(WinFonts, AFamilyWithFewerSizes) {
    // courier only at 8 points
    std::vector<std::string> trimmed;
    for (auto &s : gx::listed_fonts())
        if (s.find("-courier-") == std::string::npos || s.find("-80-100-100-") != std::string::npos)
            trimmed.push_back(s);
    gx::set_font_tables(trimmed);
    s16 c = gx::family_index("courier");
    ASSERT_GE(c, 0);
    ASSERT_EQ(fontinfo[c].nsizes, 1);
    gx::pixport p;
    uchar helvetica[] = "\x09helvetica", courier[] = "\x07" "courier";
    fontrec h{blackrgb, 24, 0, helvetica}, k{blackrgb, 24, 0, courier};
    DSetFont(&h);
    EXPECT_EQ(fontsize_ind, 5);
    DSetFont(&k);  // the same size in a family that has one size
    EXPECT_EQ(font_index, c);
    EXPECT_EQ(fontsize_ind, 0);
    EXPECT_EQ(loaded_points, 8);
}

TEST_F(WinFonts, StylesWithoutFaces) {
    // times without bold faces
    std::vector<std::string> trimmed;
    for (auto &s : gx::listed_fonts())
        if (s.find("-times-bold-") == std::string::npos) trimmed.push_back(s);
    gx::set_font_tables(trimmed);
    s16 t = gx::family_index("times");
    ASSERT_GE(t, 0);
    EXPECT_EQ(fontinfo[t].styles, 2);
    gx::pixport p;
    uchar times[] = "\x05times";
    fontrec f{blackrgb, 12, FONT_ITALIC, times};
    DSetFont(&f);
    u32 italic = u32(static_cast<XFontStruct *>(xwinfonts)->fid);
    // bold alone: the bit drops and the regular face is chosen
    f.style = FONT_BOLD | FONT_UNDERLINE;
    DSetFont(&f);
    EXPECT_EQ(fontstyle, FONT_UNDERLINE);
    EXPECT_EQ(font_index, t);
    EXPECT_NE(u32(static_cast<XFontStruct *>(xwinfonts)->fid), italic);
    f.style = FONT_ITALIC;
    DSetFont(&f);
    EXPECT_EQ(u32(static_cast<XFontStruct *>(xwinfonts)->fid), italic);
    // bold italic: no such face, the old font stays
    f.style = FONT_BOLD | FONT_ITALIC;
    DSetFont(&f);
    EXPECT_EQ(u32(static_cast<XFontStruct *>(xwinfonts)->fid), italic);
    EXPECT_EQ(fontstyle, FONT_ITALIC);
    // The same style in a family that has the faces: bold again, after a
    // bold request the family without them drew in its regular face.
    uchar helvetica[] = "\x09helvetica";
    f.style = FONT_BOLD | FONT_UNDERLINE;
    DSetFont(&f);
    ASSERT_EQ(fontstyle, FONT_UNDERLINE);
    fontrec h{blackrgb, 12, FONT_BOLD | FONT_UNDERLINE, helvetica};
    DSetFont(&h);
    EXPECT_EQ(fontstyle, FONT_BOLD | FONT_UNDERLINE);
    ASSERT_NE(curxfontname(), nullptr);
    EXPECT_NE(std::string(curxfontname()).find("-helvetica-bold-r-"), std::string::npos) << curxfontname();
}

TEST_F(WinFonts, NoLoadableFontEndsTheProgram) {
    std::string d = vxt::fixture_display();
    EXPECT_EXIT(
        {
            display = nullptr;  // the parent's connection stays untouched
            std::vector<std::string> none = {"-adobe-nosuch-medium-r-normal--17-120-100-100-p-0-iso8859-1"};
            gx::open(d, 0, &none);
        },
        ::testing::ExitedWithCode(1), "Vorlex: no usable X fonts");
}

// ---- Clipping ----------------------------------------------------------------------

TEST_F(WinClip, DrawingFollowsTheStack) {
    gx::pixport p;
    DSetBrush(blackrgb, whitergb);
    SSaveClip();
    SIntClipRect(rctg{10, 10, 19, 19});
    DFillRectangle(rctg{0, 0, 63, 63});
    EXPECT_EQ(p.at(15, 15), BLACK);
    EXPECT_EQ(p.at(25, 25), WHITE);
    SSaveClip();
    SExcClipRect(rctg{10, 10, 14, 14});
    DSetBrush(mkdrcolor(255, 0, 0, 1), whitergb);
    DFillRectangle(rctg{0, 0, 63, 63});
    EXPECT_EQ(p.at(12, 12), BLACK);
    EXPECT_EQ(p.at(17, 17), 0xFF0000);
    SRestoreClip();
    DSetBrush(mkdrcolor(0, 0, 255, 1), whitergb);
    DFillRectangle(rctg{0, 0, 63, 63});
    EXPECT_EQ(p.at(12, 12), 0x0000FF);
    EXPECT_EQ(p.at(25, 25), WHITE);
    SRestoreClip();
    DFillRectangle(rctg{0, 0, 63, 63});
    EXPECT_EQ(p.at(25, 25), 0x0000FF);
    // one rectangle for the general context only
    MY_NEW_CLIP(&p.w, xrect{0, 0, 5, 5});
    XRectangle box;
    XClipBox(reinterpret_cast<Region>(p.w.port.cliprgn), &box);
    EXPECT_EQ(box.width, 64);
}
