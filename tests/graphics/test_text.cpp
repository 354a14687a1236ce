// Text, borders, pictures and 3-D text drawn by the screen driver into
// pixmap ports, read back and probed: positions, colours and ink boxes.
#include "xport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>

#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "support/resets.h"
#include "support/xharness.h"

namespace {
const long WHITE = 0xFFFFFF, BLACK = 0x000000;

struct Drawn : ::testing::Test {
    const char *saved = nullptr;
    s32 colors = 0;
    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        ASSERT_TRUE(gx::open("", colors));
        inittransbuf();
    }
    void TearDown() override {
        vxfailalloc(-1);
        gx::close();
        vorlex_dir = saved;
    }
};
struct MonoDrawn : Drawn {
    MonoDrawn() { colors = 2; }
};

using WinText = Drawn;
using WinTextMono = MonoDrawn;
using WinBorders = Drawn;
using WinBordersMono = MonoDrawn;
using WinPictures = Drawn;
using Win3DText = Drawn;

// Every pixel of a port read once.
struct shot {
    int w = 0, h = 0;
    std::vector<long> px;
    explicit shot(gx::pixport &p) : w(p.width), h(p.height), px(size_t(w * h)) {
        XImage *im = XGetImage(display, p.pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) px[size_t(y * w + x)] = long(XGetPixel(im, x, y) & 0xFFFFFF);
        XDestroyImage(im);
    }
    long at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? WHITE : px[size_t(y * w + x)]; }
    // Ink box {left, top, right, bottom} of the pixels that pass; all -1 when none.
    std::array<int, 4> box(const std::function<bool(long)> &ink = [](long c) { return c != WHITE; }) const {
        std::array<int, 4> b{-1, -1, -1, -1};
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (ink(at(x, y))) {
                    if (b[0] < 0 || x < b[0]) b[0] = x;
                    if (b[1] < 0 || y < b[1]) b[1] = y;
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], y);
                }
        return b;
    }
    std::set<std::pair<int, int>> pixels(long colour) const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (at(x, y) == colour) s.insert({x, y});
        return s;
    }
    int count() const {
        int n = 0;
        for (long c : px) n += c != WHITE;
        return n;
    }
};

std::array<int, 4> shifted(std::array<int, 4> b, int dx, int dy) { return {b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy}; }

uchar helv[] = "\x09helvetica";

void font(int points, int style = 0, drcolor c = blackrgb) {
    fontrec f{c, u8(points), u8(style), helv};
    SSetFont(&f);
}

XFontStruct *xf() { return curxfont(); }
int width_of(const char *s) { return XTextWidth(xf(), s, int(strlen(s))); }
}  // namespace

// ---- Text -----------------------------------------------------------------------------

// Widths are measured once per text and font: each font of a walk through
// families, sizes and styles, back and forth, and again after the fonts
// were released and loaded anew, gives the server's width of every text,
// never the width another font gave it.
TEST_F(WinText, MeasuredWidthsFollowTheFont) {
    gx::pixport p(200, 60);
    uchar times[] = "\x05" "times", courier[] = "\x07" "courier";
    const struct {
        uchar *family;
        int points, style;
    } fonts[] = {{helv, 10, 0}, {times, 14, 1}, {courier, 12, 0}, {helv, 18, 2}, {helv, 10, 0}, {times, 14, 1}};
    const char *const texts[] = {"12345", "t42", "Hello world", "W", "a text longer than a slot of the cache holds"};
    std::set<int> widths;
    for (int round = 0; round < 2; round++) {
        for (auto &f : fonts) {
            fontrec r{blackrgb, u8(f.points), u8(f.style), f.family};
            SSetFont(&r);
            ASSERT_NE(xf(), nullptr);
            for (const char *t : texts) {
                uchar l[LSTR_BUF];
                c2pcopy(t, l);
                SCOPED_TRACE(std::string(t) + " at " + std::to_string(f.points));
                EXPECT_EQ(DQryTextLength(l), width_of(t));
                DMoveTo(mkcoor(0, 30));
                DDrawString(l);
                EXPECT_EQ(p.w.port.penh, width_of(t));
                widths.insert(width_of(t));
            }
        }
        drfontsfree();  // the next round loads every font again
        SSetPort(nullptr);
        SSetPort(&p.w);
    }
    EXPECT_GT(widths.size(), 10u) << "the fonts differ in width";
}

TEST_F(WinText, PenAndCounts) {
    gx::pixport p(200, 60);
    font(12);
    DMoveTo(mkcoor(10, 30));
    EXPECT_EQ(SStringDraw(reinterpret_cast<const u8 *>("Hello"), 0), 1);
    EXPECT_EQ(p.w.port.penh, 10);
    EXPECT_EQ(shot(p).count(), 0);  // a count of 0 draws nothing
    uchar hello[] = "\x05Hello";
    EXPECT_EQ(DDrawString(hello), 1);
    EXPECT_EQ(p.w.port.penh, 10 + width_of("Hello"));
    EXPECT_EQ(p.w.port.penv, 30);
    auto b = shot(p).box();
    EXPECT_GE(b[0], 10);
    EXPECT_LE(b[0], 12);
    EXPECT_EQ(b[3], 29);  // no descenders: the ink ends on the row above the baseline
    EXPECT_EQ(DDrawChar('!'), 1);
    EXPECT_EQ(p.w.port.penh, 10 + width_of("Hello!"));
    EXPECT_EQ(DDrawTextLen(mkcoor(0, 0), nullptr, 3), 0);
    DDrawText(mkcoor(100, 50), hello);
    EXPECT_EQ(p.w.port.penh, 100 + width_of("Hello"));
}

TEST_F(WinText, JustifyFlagsPlaceTheInkBox) {
    font(12);
    uchar hello[] = "\x05Hello";
    std::array<int, 4> plain;
    {
        gx::pixport p(200, 100);
        font(12);
        DJustifyText(mkcoor(100, 50), hello, 0);
        plain = shot(p).box();
    }
    s16 A = curwin->port.ascent, LH = curwin->port.lineheight;
    int W = width_of("Hello");
    struct {
        u16 flags;
        int dx, dy;
    } const cases[] = {
        {1, -(W >> 1), 0}, {2, -W, 0}, {4, 0, A >> 1}, {8, 0, A}, {32, 0, -(LH >> 1) + A}, {2 | 8, -W, A}, {1 | 4, -(W >> 1), A >> 1},
    };
    for (auto &c : cases) {
        gx::pixport p(200, 100);
        font(12);
        DMoveTo(mkcoor(3, 3));
        EXPECT_EQ(DJustifyText(mkcoor(100, 50), hello, c.flags), 1);
        EXPECT_EQ(shot(p).box(), shifted(plain, c.dx, c.dy)) << c.flags;
        EXPECT_EQ(p.w.port.penh, 3 + W);  // the pen advances from where it was
    }
    // 2 | 8: the end at the point, hanging below it
    gx::pixport p(200, 100);
    font(12);
    DJustifyText(mkcoor(100, 50), hello, 2 | 8);
    auto b = shot(p).box();
    EXPECT_LE(b[2], 100);
    EXPECT_GE(b[1], 50);
}

TEST_F(WinText, DrawnStylesAtTheirOffsets) {
    const char *s = "Hello";
    uchar hello[] = "\x05Hello";
    font(24);
    ASSERT_EQ(loaded_points, 24);
    int W = width_of(s), L = xf()->min_bounds.lbearing, D = xf()->max_bounds.descent;
    int d = 24 / 10;  // shadow offset at the pen
    std::set<std::pair<int, int>> plain;
    std::array<int, 4> pbox;
    {
        gx::pixport p(200, 80);
        DMoveTo(mkcoor(20, 40));
        DDrawString(hello);
        shot sh(p);
        plain = sh.pixels(BLACK);
        pbox = sh.box();
    }
    {   // shadow: grey copy d to the right, the text d higher
        gx::pixport p(200, 80);
        font(24, FONT_SHADOW);
        DMoveTo(mkcoor(20, 40));
        DDrawString(hello);
        shot sh(p);
        EXPECT_EQ(sh.box([](long c) { return c == BLACK; }), shifted(pbox, 0, -d));
        auto grey = sh.box([](long c) { return c == 0x999999; });
        EXPECT_EQ(grey[2], pbox[2] + d);
        EXPECT_EQ(grey[3], pbox[3]);
    }
    {   // underline, alone and with shadow
        gx::pixport p(200, 80);
        font(24, FONT_UNDERLINE);
        DMoveTo(mkcoor(20, 40));
        DDrawString(hello);
        shot sh(p);
        int row = 40 + D - 1;
        for (int x = 20 + L + 1; x < 20 + W; x++) EXPECT_EQ(sh.at(x, row), BLACK) << x;
        EXPECT_EQ(sh.at(20 + W + 2, row), WHITE);
    }
    {
        gx::pixport p(200, 80);
        font(24, FONT_UNDERLINE | FONT_SHADOW);
        DMoveTo(mkcoor(20, 40));
        DDrawString(hello);
        shot sh(p);
        int row = 40 + D - 1;
        EXPECT_EQ(sh.at(20 + W / 2, row), 0x999999);
        EXPECT_EQ(sh.at(20 + W / 2, row - d), BLACK);
    }
    {   // double underline: two lines two line widths apart
        gx::pixport p(200, 80);
        font(24, FONT_DOUBLEUNDERLINE);
        DMoveTo(mkcoor(20, 40));
        DDrawString(hello);
        shot sh(p);
        for (int row : {40 + d - 1, 40 + d + 1})
            for (int x = 20 + L + 1; x < 20 + W; x++) EXPECT_EQ(sh.at(x, row), BLACK) << x << "," << row;
        EXPECT_EQ(sh.at(20 + W / 2, 40 + d), WHITE);
    }
    {   // outline: 2e wider and taller, the centre knocked out
        gx::pixport p(200, 80);
        font(24, FONT_OUTLINE);
        int e = 24 / 18;
        EXPECT_EQ(DQryTextLength(hello), W + 2 * e);
        EXPECT_EQ(DQryAscent(), curwin->port.ascent + 2 * e);
        DMoveTo(mkcoor(20, 40));
        DDrawString(hello);
        EXPECT_EQ(p.w.port.penh, 20 + W);
        shot sh(p);
        EXPECT_EQ(sh.box(), (std::array<int, 4>{pbox[0], pbox[1] - 2 * e, pbox[2] + 2 * e, pbox[3]}));
        for (auto [x, y] : plain) EXPECT_EQ(sh.at(x + e, y - e), WHITE) << x << "," << y;
    }
}

TEST_F(WinTextMono, ShadowThroughPatternFour) {
    gx::pixport p(200, 80);
    EXPECT_EQ(p.w.port.colorflag, 0);
    uchar hello[] = "\x05Hello";
    font(24);
    DMoveTo(mkcoor(20, 40));
    DDrawString(hello);
    auto plain = shot(p).pixels(BLACK);
    gx::pixport q(200, 80);
    font(24, FONT_SHADOW);
    DMoveTo(mkcoor(20, 40));
    DDrawString(hello);
    shot sh(q);
    int d = 24 / 10, stippled = 0;
    std::set<std::pair<int, int>> text;
    for (auto [x, y] : plain) text.insert({x, y - d});
    for (auto pt : sh.pixels(BLACK)) {
        if (text.count(pt)) continue;
        EXPECT_EQ((pt.first + pt.second) % 2, 1) << pt.first << "," << pt.second;  // pattern 4's set bits
        stippled++;
    }
    EXPECT_GT(stippled, 10);
    // the shadow's own ink is a subset of the shifted text
    for (auto pt : sh.pixels(BLACK))
        if (!text.count(pt)) {
            EXPECT_TRUE(plain.count({pt.first - d, pt.second}));
        }
}

TEST_F(WinText, TurnedText) {
    font(12);
    uchar hello[] = "\x05Hello";
    gx::pixport flat(200, 200);
    DJustifyText(mkcoor(50, 50), hello, 0);
    auto fb = shot(flat).box();
    int dir, fa, fd;
    XCharStruct all{};
    XTextExtents(xf(), "Hello", 5, &dir, &fa, &fd, &all);
    int w = all.rbearing + all.lbearing + 1, A = fa;
    // angle 45 draws nothing and gives 0
    {
        gx::pixport p(200, 200);
        DMoveTo(mkcoor(7, 9));
        EXPECT_EQ(DRotateText(mkcoor(100, 150), hello, 0, 45, 0), 0);
        EXPECT_EQ(DRotateText(mkcoor(100, 150), hello, 0, 90, 10), 0);
        EXPECT_EQ(shot(p).count(), 0);
        EXPECT_EQ(p.w.port.penh, 7);
    }
    struct {
        u16 flags;
        int dv, dh;
    } const cases[] = {{0, 0, 0}, {1, w / 2, 0}, {2, w, 0}, {4, 0, A / 2}, {8, 0, A}};
    for (auto &c : cases) {
        gx::pixport p(200, 200);
        EXPECT_EQ(DRotateText(mkcoor(100, 150), hello, c.flags, 90, 0), 1);
        int ph = 100 + c.dh, pv = 150 + c.dv;
        // the flat box turned a quarter counter-clockwise about the point
        std::array<int, 4> want{ph + (fb[1] - 50), pv - 1 - (fb[2] - 50), ph + (fb[3] - 50), pv - 1 - (fb[0] - 50)};
        EXPECT_EQ(shot(p).box(), want) << c.flags;
    }
}

TEST_F(WinText, AccentedCharacterSameGlyphThreeWays) {
    font(18);
    const u8 eacute = 0x8E;  // e acute in the internal set
    uchar text[] = {1, eacute, 0};
    gx::pixport a(120, 120), b(120, 120), c(120, 120), x(120, 120);
    SSetPort(&a.w);
    DMoveTo(mkcoor(30, 60));
    SStringDraw(&eacute, 1);
    SSetPort(&b.w);
    DJustifyText(mkcoor(30, 60), text, 0);
    SSetPort(&c.w);
    DRotateText(mkcoor(30, 60), text, 0, 90, 0);
    GC gc = XCreateGC(display, x.pm, 0, nullptr);
    XSetFont(display, gc, xf()->fid);
    XDrawString(display, x.pm, gc, 30, 60, "\xE9", 1);
    XFreeGC(display, gc);
    auto sa = shot(a).pixels(BLACK), sb = shot(b).pixels(BLACK), sc = shot(c).pixels(BLACK), sx = shot(x).pixels(BLACK);
    ASSERT_GT(sa.size(), 10u);
    EXPECT_EQ(sa, sx);
    EXPECT_EQ(sa, sb);
    // turned back: (X, Y) on the screen came from (30 + (59 - Y), 60 + (X - 30))
    std::set<std::pair<int, int>> back;
    for (auto [X, Y] : sc) back.insert({30 + (59 - Y), 60 + (X - 30)});
    EXPECT_EQ(back, sa);
}

TEST_F(WinText, BadInputDrawsNothing) {
    gx::pixport p(100, 40);
    font(12);
    DMoveTo(mkcoor(5, 20));
    // a text longer than the translation buffer, which cannot grow
    freetransbuf();
    ASSERT_EQ(inittransbuf(), 1);
    std::vector<u8> longtext(300, 'x');
    vxfailalloc(0);
    EXPECT_EQ(SStringDraw(longtext.data(), 300), 0);
    vxfailalloc(-1);
    EXPECT_EQ(p.w.port.penh, 5);
    // a turned text whose image cannot be made
    uchar hello[] = "\x05Hello";
    vxfailalloc(0);
    EXPECT_EQ(DRotateText(mkcoor(50, 30), hello, 0, 90, 0), 0);
    vxfailalloc(-1);
    EXPECT_EQ(shot(p).count(), 0);
    EXPECT_EQ(p.w.port.penh, 5);
    EXPECT_EQ(curwin->port.curfont.size, 12);
    EXPECT_EQ(DQryWorldOn(), 0);
    // a work pixmap beyond what X can make
    cerror = 0;
    EXPECT_EQ(DGetPixmap(40000, 10), 0);
    EXPECT_EQ(cerror, 21);
    cerror = 0;
    EXPECT_EQ(DGetPixmap(300, 60), 1);
    EXPECT_EQ(work_width, 300);
    EXPECT_EQ(work_height, 60);
    EXPECT_EQ(DGetPixmap(10, 100), 1);  // grows to the larger size on each axis
    EXPECT_EQ(work_width, 300);
    EXPECT_EQ(work_height, 100);
}

// ---- Borders --------------------------------------------------------------------------------

namespace {
border mkborder(int style, drcolor fill, drcolor back, s16 penw, s16 dx = 0, s16 dy = 0, drcolor shadow = 0) {
    border b{};
    b.fill = fill;
    b.fillback = drsetpattern(back, u8(style));
    b.shadow = shadow;
    b.shadowback = whitergb & 0xFFFFFF;
    b.frame = pen{blackrgb, whitergb, penw};
    b.shadowdx = dx;
    b.shadowdy = dy;
    return b;
}
long rgb(drcolor c) { return long(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)); }
}  // namespace

TEST_F(WinBorders, ShadowsLinesAndCorners) {
    const drcolor blue = drsetpattern(bluergb, 1);
    {   // a solid shadow wider than half the rectangle is cut to half, and the band is filled
        gx::pixport p(64, 64);
        border b = mkborder(2, 0, whitergb, 0, 2000, 2000, blue);
        DPaintBorder(&b, rctg{10, 10, 29, 29});
        shot sh(p);
        EXPECT_EQ(sh.at(25, 25), 0x0000FF);
        EXPECT_EQ(sh.at(20, 20), 0x0000FF);
        EXPECT_EQ(sh.at(15, 15), 0x0000FF);  // the band between object and shadow
        EXPECT_EQ(sh.at(11, 11), WHITE);
        EXPECT_EQ(sh.box(), (std::array<int, 4>{10, 10, 29, 29}));
    }
    {   // a shaded shadow under a filled object
        gx::pixport p(64, 64);
        border b = mkborder(4 | 1, drsetpattern(redrgb, 1), whitergb, 15, 150, 150, drsetpattern(blackrgb, 1));
        b.shadowback = mkdrcolor(0, 0, 0, 255);
        DPaintBorder(&b, rctg{10, 10, 49, 49});
        shot sh(p);
        EXPECT_EQ(sh.at(30, 30), 0xFF0000);
        EXPECT_EQ(sh.at(48, 48), BLACK);  // the shadow, 10 pixels down and right
        EXPECT_EQ(sh.at(10, 30), BLACK);  // the frame
        EXPECT_EQ(sh.at(12, 48), WHITE);
    }
    // double frames: the inner line pw + 60 twips in (+100 for kind 16), thicker lines of 40 twips more
    struct {
        int kind;
        std::vector<int> ink;  // columns of ink from the left edge at the middle row
    } const frames[] = {
        {4, {10}}, {8, {10, 15}}, {12, {10, 15, 16, 17, 18}}, {16, {10, 11, 12, 13, 18}},
    };
    for (auto &f : frames) {
        gx::pixport p(64, 64);
        border b = mkborder(f.kind, 0, whitergb, 15);
        DPaintBorder(&b, rctg{10, 10, 59, 59});
        shot sh(p);
        for (int x = 10; x <= 22; x++) {
            bool want = std::find(f.ink.begin(), f.ink.end(), x) != f.ink.end();
            EXPECT_EQ(sh.at(x, 35) == BLACK, want) << f.kind << " at " << x;
        }
    }
    {   // rounded corners
        gx::pixport p(64, 64);
        border b = mkborder(4 | 32, drsetpattern(redrgb, 1), whitergb, 15);
        DPaintBorder(&b, rctg{10, 10, 59, 59});
        shot sh(p);
        EXPECT_EQ(sh.at(10, 10), WHITE);
        EXPECT_EQ(sh.at(35, 10), BLACK);
        EXPECT_EQ(sh.at(10, 35), BLACK);
        EXPECT_EQ(sh.at(35, 35), 0xFF0000);
    }
}

namespace {
const long MIXED = -2;  // both black and white along the row
struct probe {
    int x, y;
    long want;
};
struct kindcase {
    int style;
    std::vector<probe> probes;
};
// Each style painted on {10, 10, 29, 49} with a face of the background colour.
void paint_and_probe(const std::vector<kindcase> &cases) {
    const drcolor face = drsetpattern(background, 1);
    for (auto &c : cases) {
        gx::pixport p(64, 40);
        border b = mkborder(c.style, face, background, 15);
        DPaintBorder(&b, rctg{10, 10, 29, 49});
        shot sh(p);
        for (auto &pr : c.probes) {
            if (pr.want != MIXED) {
                EXPECT_EQ(sh.at(pr.x, pr.y), pr.want) << c.style << " at " << pr.x << "," << pr.y;
                continue;
            }
            int white = 0, black = 0;
            for (int x = 14; x < 44; x++) (sh.at(x, pr.y) == WHITE ? white : black)++;
            EXPECT_GT(white, 5) << c.style;
            EXPECT_GT(black, 5) << c.style;
        }
    }
}
}  // namespace

TEST_F(WinBorders, ThreeDimensionalKinds) {
    const long light = rgb(topShadowColor), dark = rgb(bottomShadowColor), arm = rgb(armColor), f = rgb(background);
    paint_and_probe({
        {20, {{30, 10, light}, {10, 20, light}, {49, 20, dark}, {30, 29, dark}, {30, 20, f}, {30, 12, f}}},  // raised
        {20 | 64, {{30, 10, dark}, {10, 20, dark}, {49, 20, light}, {30, 29, light}, {30, 20, arm}}},    // pressed
        {20 | 128,  // default: the face 4 units smaller
         {{30, 10, dark}, {10, 20, dark}, {49, 20, light}, {30, 29, light}, {30, 14, light}, {30, 20, f}, {45, 20, dark}}},
        {24, {{30, 10, dark}, {10, 20, dark}, {49, 20, light}, {30, 29, light}, {30, 20, f}}},  // sunken
        {28,  // etched
         {{30, 10, dark}, {30, 11, light}, {30, 28, dark}, {30, 29, light}, {48, 20, dark}, {49, 20, light}, {30, 20, f}}},
    });
}

TEST_F(WinBordersMono, ThreeDimensionalKinds) {
    // dark is black, light white through pattern 4 on black; grey75 is white
    paint_and_probe({
        {20, {{30, 20, WHITE}, {49, 20, BLACK}, {0, 10, MIXED}}},
        {20 | 64, {{30, 20, BLACK}, {12, 20, WHITE}, {30, 10, BLACK}}},  // a pressed face: black in a white frame
        {24, {{30, 10, BLACK}, {10, 20, BLACK}, {30, 20, WHITE}}},
        {28, {{30, 10, BLACK}, {48, 20, BLACK}, {30, 20, WHITE}}},
    });
}

// ---- Pictures ---------------------------------------------------------------------------------

namespace {
struct testpicture {
    pictdata body{};
    picture pic{};
    testpicture(int w, int h) {
        XImage *im = XCreateImage(display, DefaultVisual(display, scr), unsigned(displayplane), ZPixmap, 0, nullptr,
                                  unsigned(w), unsigned(h), 32, 0);
        im->data = static_cast<char *>(calloc(size_t(im->bytes_per_line) * size_t(h), 1));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) XPutPixel(im, x, y, colour(x, y));
        body.width = u16(w);
        body.height = u16(h);
        body.image = im;
        pic.kind = PICT_PIXELS;
        pic.size = 6;
        pic.data = &body;
    }
    ~testpicture() { DFreeImage(body.image); }
    static unsigned long colour(int x, int y) { return (unsigned long)(0x100000 * (x + 1) + 0x20 * (y + 1) + 0x0800 * x); }
};
}  // namespace

TEST_F(WinPictures, ScalingAndPlacing) {
    ASSERT_EQ(displayplane, 24);
    {   // twice the size doubles every pixel
        testpicture t(4, 2);
        gx::pixport p(40, 40);
        EXPECT_EQ(SDrawPicture(&t.pic, rctg{10, 10, 13, 17}), 1);
        shot sh(p);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) EXPECT_EQ(sh.at(10 + x, 10 + y), long(testpicture::colour(x / 2, y / 2)));
        EXPECT_EQ(sh.box(), (std::array<int, 4>{10, 10, 17, 13}));
    }
    {   // half keeps every second pixel from the first
        testpicture t(8, 4);
        gx::pixport p(40, 40);
        SDrawPicture(&t.pic, rctg{0, 0, 1, 3});
        shot sh(p);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++) EXPECT_EQ(sh.at(x, y), long(testpicture::colour(2 * x, 2 * y)));
    }
    {   // the preview's box is filled from one pixel in
        testpicture t(5, 5);
        gx::pixport p(120, 70);
        from_page_preview = 1;
        SDrawPicture(&t.pic, rctg{10, 10, 59, 109});
        from_page_preview = 0;
        EXPECT_EQ(shot(p).box(), (std::array<int, 4>{11, 11, 108, 58}));
    }
    {   // other kinds, and a picture without an image, give 0
        testpicture t(2, 2);
        gx::pixport p(20, 20);
        t.pic.kind = 4;
        EXPECT_EQ(SDrawPicture(&t.pic, rctg{0, 0, 9, 9}), 0);
        t.pic.kind = PICT_PIXELS;
        XImage *keep = t.body.image;
        t.body.image = nullptr;
        EXPECT_EQ(SDrawPicture(&t.pic, rctg{0, 0, 9, 9}), 0);
        t.body.image = keep;
        EXPECT_EQ(SDrawPicture(nullptr, rctg{0, 0, 9, 9}), 0);
        EXPECT_EQ(shot(p).count(), 0);
    }
}

TEST_F(WinPictures, ScalingFailureShowsTheNoticeOnceAndDrawsUnscaled) {
    testpicture t(4, 2);
    gx::pixport p(40, 40);
    reset_controls_state();
    vxfailalloc(0);
    EXPECT_EQ(SDrawPicture(&t.pic, rctg{10, 10, 29, 29}), 1);
    vxfailalloc(-1);
    const auto &boxes = box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].notice);
    EXPECT_EQ(boxes[0].text, std::string(getcmessage(170)));
    shot sh(p);
    EXPECT_EQ(sh.box(), (std::array<int, 4>{10, 10, 13, 11}));
    EXPECT_EQ(sh.at(13, 11), long(testpicture::colour(3, 1)));
    reset_controls_state();
}

// ---- 3-D text --------------------------------------------------------------------------------------

namespace {
// The 300 x 100 pixmap as a 3-D world seen from above, one world unit a
// pixel, with 12-point helvetica for 3-D text.
struct scene {
    gx::pixport p{300, 100};
    scene(int persp = 1001) {
        DSetViewport(rctg{0, 0, 99, 299});
        DSetWorld(rctg{0, 0, 100, 5980}, 0);
        D3DSetScale();
        coor3d lo{0, 0, 0}, hi{99, 299, 10};
        view3d v{0, 90, 50, 50, s16(persp)};
        D3DSetWorld(&lo, &hi, &v, 0);
        fontrec f{blackrgb, 12, 0, helv};
        D3DSetFont(&f);
    }
    ~scene() { DSetWorldOff(); }
};
}  // namespace

TEST_F(Win3DText, BoxAxesAndFlags) {
    uchar text[] = "\x05Hello";
    {
        scene s;
        ASSERT_EQ(dr3d_scal, 72);
        EXPECT_EQ(dr3d_fscl, 864);
        coor3d at{50, 40, 0};
        EXPECT_EQ(S3DJustifyText(&at, 3, 1, 0, text), 0);
        EXPECT_EQ(S3DJustifyText(&at, 0, -1, 0, text), 0);
        EXPECT_EQ(shot(s.p).count(), 0);
    }
    // along h with up v: the flat text's box, within 2 pixels, for flags 0, 4 and 6
    for (u16 flags : {0, 4, 6}) {
        std::array<int, 4> flat;
        std::set<std::pair<int, int>> flatink;
        {
            gx::pixport p(300, 100);
            font(12);
            DJustifyText(mkcoor(100, 49), text, flags);
            shot sh(p);
            flat = sh.box();
            flatink = sh.pixels(BLACK);
        }
        scene s;
        coor3d at{50, 100, 0};  // v 50 is pixel row 49
        EXPECT_EQ(S3DJustifyText(&at, 0, 1, flags, text), 1);
        shot sh(s.p);
        auto b = sh.box();
        for (int k = 0; k < 4; k++) EXPECT_NEAR(b[k], flat[k], 2) << "flags " << flags << " side " << k;
        if (flags == 0) {
            size_t same = 0;
            auto ink = sh.box([](long c) { return c != WHITE; });
            (void)ink;
            for (auto pt : flatink) same += sh.at(pt.first, pt.second) != WHITE;
            EXPECT_GT(same * 10, flatink.size() * 6) << same << " of " << flatink.size();
        }
        EXPECT_EQ(curwin->port.curfont.size, 12);
        EXPECT_EQ(DQryWorldOn(), 1);
    }
    {   // along v runs towards smaller v: down the screen from the point
        scene s;
        coor3d at{80, 100, 0};
        EXPECT_EQ(S3DJustifyText(&at, 1, 0, 0, text), 1);
        auto b = shot(s.p).box();
        EXPECT_GT(b[3] - b[1], b[2] - b[0]);  // taller than wide
        EXPECT_NEAR(b[1], w2vy(80), 2);
        EXPECT_GT(b[3], w2vy(80) + 15);
    }
}

TEST_F(Win3DText, ABitmapThatCannotBeMadeDrawsNothing) {
    uchar text[] = "\x05Hello";
    scene s;
    coor3d at{50, 100, 0};
    cerror = 0;
    vxfailalloc(0);
    EXPECT_EQ(S3DJustifyText(&at, 0, 1, 0, text), 0);
    vxfailalloc(-1);
    EXPECT_EQ(cerror, 21);  // reported by the allocator
    cerror = 0;
    EXPECT_EQ(shot(s.p).count(), 0);
    EXPECT_EQ(curwin->port.curfont.size, 12);
    EXPECT_EQ(fontinfo[font_index].sizes[fontsize_ind], 12);
    EXPECT_EQ(DQryWorldOn(), 1);
    // and the next label draws again
    EXPECT_EQ(S3DJustifyText(&at, 0, 1, 0, text), 1);
    EXPECT_GT(shot(s.p).count(), 20);
}

TEST(WinPictures8, OneBytePixelsAreCopiedBytewise) {
    // an 8-bit display: the scaled rows are copied byte by byte
    const char *saved = vorlex_dir;
    vorlex_dir = getenv("VORLEX");
    ASSERT_EQ(read_messages(), 1);
    vxt::xserver x8;
    auto args = vxt::standard_server_args();
    args[2] = "320x200x8";
    ASSERT_TRUE(x8.start(args));
    ASSERT_TRUE(gx::open(x8.display));
    {
        XImage *im = XCreateImage(display, DefaultVisual(display, scr), 8, ZPixmap, 0, nullptr, 3, 2, 8, 0);
        ASSERT_EQ(im->bits_per_pixel, 8);
        im->data = static_cast<char *>(calloc(size_t(im->bytes_per_line) * 2, 1));
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) XPutPixel(im, x, y, unsigned(1 + x + 3 * y));
        pictdata body{};
        body.width = 3;
        body.height = 2;
        body.image = im;
        picture pic{6, &body, PICT_PIXELS};
        gx::pixport p(20, 20);
        EXPECT_EQ(SDrawPicture(&pic, rctg{2, 2, 5, 10}), 1);  // 9 x 4: three times as wide, twice as high
        XImage *got = XGetImage(display, p.pm, 0, 0, 20, 20, AllPlanes, ZPixmap);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 9; x++) EXPECT_EQ(XGetPixel(got, 2 + x, 2 + y), unsigned(1 + x / 3 + 3 * (y / 2))) << x << "," << y;
        EXPECT_NE(XGetPixel(got, 11, 2), 1u + 2);
        XDestroyImage(got);
        DFreeImage(im);
    }
    gx::close();
    x8.stop();
    vorlex_dir = saved;
}
