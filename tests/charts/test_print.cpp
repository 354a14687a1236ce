// Charts printed: the same chart drawn on an X pixmap and into PostScript
// (rendered by Ghostscript at the screen's resolution) agrees at probe
// points within a pixel.
#include "graphics/xport.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "charts/bar_runs.h"
#include "charts/charts.h"
#include "charts/scale.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "graphics/ps.h"
#include "graphics/psprinter.h"
#include "graphics/pstest.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "support/tools.h"

namespace {

std::string &printed = pst::printed();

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

// A bar chart in world twips at 100 dpi.
graf *bar_graf;
void barworld() {
    DSetViewport(rctg{0, 0, 299, 299});
    DSetWorld(rctg{0, 0, s16(299 * 1440 / 100), s16(299 * 1440 / 100)}, 0);
    DSetWorldOn();
}
// A bar chart of the cells that barscene draws: no labels, no legend, a
// white data area and no grid, on a 3-inch square.
void plainbars(graf *bars, blk cells) {
    grafcreate(bars, &cells);
    bars->data = cells;
    bars->collabels = bars->rowlabels = blk{BLK_NONE, 0, 0, 0};
    bars->legend.position = TB_HIDDEN;
    bars->databrush.color = drsetpattern(bars->databrush.color, 0);                       // a white data area
    bars->axes[AX_VALUE].majorpen.color = drsetpattern(bars->axes[AX_VALUE].majorpen.color, 0);  // no blue grid
    bars->chartrect = rctg{0, 0, 4300, 4300};
    bar_graf = bars;
}
u16 barscene(wind *, u32 *) {
    barworld();
    grafrender(bar_graf);
    DSetWorldOff();
    return 0;
}

// A chart in world twips on 5 x 3.6 inches, at 100 dpi or at widedpi.
int widedpi = 100;
void wideworld() {
    DSetViewport(rctg{0, 0, s16(360 * widedpi / 100 - 1), s16(500 * widedpi / 100 - 1)});
    DSetWorld(rctg{0, 0, s16(359 * 1440 / 100), s16(499 * 1440 / 100)}, 0);
    DSetWorldOn();
}
u16 widescene(wind *, u32 *) {
    wideworld();
    grafrender(bar_graf);
    DSetWorldOff();
    return 0;
}

// A chart of the type over the block, legend hidden, laid out in the
// 300-pixel world of the bar scene, which draws it.
void worldchart(graf *g, s16 type, blk data, u8 mode) {
    grafcreate(g, &data);
    g->graftype = type;
    g->data = data;
    g->seriesmode = mode;
    g->collabels = g->rowlabels = blk{BLK_NONE, 0, 0, 0};
    g->legend.position = TB_HIDDEN;
    g->chartrect = rctg{0, 0, 4300, 4300};
    bar_graf = g;
    barworld();
    graflayout(g);
}

class WinPrint : public MainSheetTest {
protected:
    pst::testprinter prt;
    wind pw{};
    u8 data[1034] = {};
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    graf small{}, failed{};

    void SetUp() override {
        MainSheetTest::SetUp();
        ASSERT_TRUE(vxt::have_ghostscript());
        ASSERT_TRUE(prt.install());
        clippictws = ws;
        charts_reset();
        for (s16 r = 0; r < 3; ++r) num(ws, r, 0, r + 1);
        // a chart too small for its plot: a blue rectangle framed red
        blk data3{0, 2, 0, 0};
        grafcreate(&small, &data3);
        small.graftype = 21;  // no plot contents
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
        prt.remove();
        clippictws = nullptr;
        MainSheetTest::TearDown();
    }
    // The page of w x h points at 100 dpi, printed at dpi and rendered at 100.
    // With renderdpi, the page of w x h pixels at that resolution.
    image print(int w, int h, pspagefunc f = scene, int dpi = 100, int renderdpi = 0) {
        data[2] = 1;
        data[4] = u8(dpi & 255);
        data[5] = u8(dpi >> 8);
        const s32 W = renderdpi ? w : w * dpi / 100, H = renderdpi ? h : h * dpi / 100;
        const s32 info[8] = {0, 0, H - 1, W - 1, 0, 0, H - 1, W - 1};
        memcpy(ps_prinfo, info, sizeof info);
        lastPage = 1;
        PSPrint(&pw, f, 0, &page, 1);
        lastPage = 32767;
        std::string err;
        image im;
        im.w = w;
        im.h = h;
        im.px = renderdpi ? pst::render(printed, renderdpi, w, h, &err).px : pst::render_ppm(printed, w, h, &err);
        EXPECT_EQ(err, "");
        EXPECT_EQ(int(im.px.size()), w * h);
        return im;
    }
    image screen(int w, int h, pspagefunc f = scene, int dpi = 0) {
        gx::pixport p(w, h);
        if (dpi) p.w.port.dpix = p.w.port.dpiy = p.w.port.zdpix = p.w.port.zdpiy = s16(dpi);
        p.w.port.portrect = rctg{0, 0, s16(h - 1), s16(w - 1)};
        u32 n = 1;
        f(&p.w, &n);
        XSync(display, False);
        image im;
        im.w = w;
        im.h = h;
        XImage *x = XGetImage(display, p.pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        std::map<unsigned long, long> seen;  // one query a pixel value
        for (int y = 0; y < h; y++)
            for (int i = 0; i < w; i++) {
                XColor c{};
                c.pixel = XGetPixel(x, i, y);
                auto at = seen.find(c.pixel);
                if (at == seen.end()) {
                    XQueryColor(display, colormap, &c);
                    at = seen.emplace(c.pixel, long(((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8))).first;
                }
                im.px.push_back(at->second);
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

TEST_F(WinPrint, BarsAgreeAtTheirCorners) {
    for (s16 r = 0; r < 2; ++r)
        for (s16 c = 2; c < 5; ++c) num(ws, r, c, (r + 1) * (c - 1));
    graf bars{};
    plainbars(&bars, blk{0, 1, 2, 4});
    barworld();
    graflayout(&bars);
    ASSERT_EQ(bars.error, 0);
    ASSERT_EQ(bars.toosmall, 0);
    traninit(&bars, 0);
    s32 boff = tranaxs0(60 * 0.005 / 3) - tranaxs0(0);
    DSetWorldOff();
    image a = screen(300, 300, barscene), b = print(300, 300, barscene);
    // each bar: ink of its series colour inside, near its four corners
    for (s32 s = 0; s < 2; ++s)
        for (s32 p = 0; p < 3; ++p) {
            SCOPED_TRACE(testing::Message() << "series " << s << " point " << p);
            barworld();
            s32 c = tranaxs0(p + (s + 1) / 3.0);
            s16 x0 = w2vx(s16(c - boff)), x1 = w2vx(s16(c + boff));
            s16 y0 = w2vy(tranaxs1(0)), y1 = w2vy(tranaxs1((s + 1) * (p + 1)));
            DSetWorldOff();
            auto ink = s == 0 ? red : blue;
            for (const image *im : {&a, &b}) {
                SCOPED_TRACE(im == &a ? "screen" : "print");
                int xs[2] = {std::min(x0, x1) + 2, std::max(x0, x1) - 2}, ys[2] = {std::min(y0, y1) + 2, std::max(y0, y1) - 2};
                for (int x : xs)
                    for (int y : ys) EXPECT_TRUE(ink(im->at(x, y))) << x << "," << y;
                EXPECT_FALSE(ink(im->at(std::max(x0, x1) + 3, (y0 + y1) / 2))) << [&] {
                    std::string row;
                    for (int x = std::min(x0, x1) - 5; x < std::max(x0, x1) + 8; ++x)
                        row += red(im->at(x, (y0 + y1) / 2)) ? 'r' : blue(im->at(x, (y0 + y1) / 2)) ? 'b' : '.';
                    return row + " x0 " + std::to_string(x0) + " x1 " + std::to_string(x1);
                }();
            }
        }
    if_free(&bars.series);
}

// Value labels of every placement leave the data in sight, on the screen
// and on paper: the top edge of every bar (or stacked segment; the right
// edge of horizontal bars) shows its own colour just inside it, and each
// point of a line keeps its colour. Three series of three values on a
// 3-inch chart, with labels wider than the bars.
TEST_F(WinPrint, ValueLabelsLeaveTheDataInSight) {
    const double v[3][3] = {{11, 14, 7}, {13, 9, 12}, {8, 12, 10}};  // a row a series
    for (s16 r = 0; r < 3; ++r)
        for (s16 c = 0; c < 3; ++c) num(ws, s16(60 + r), c, v[r][c]);
    const u32 colours[] = {mkdrcolor(255, 0, 0, 1), mkdrcolor(0, 0, 255, 1), mkdrcolor(255, 255, 0, 1)};
    const struct {
        const char *name;
        s16 type;
        u8 place;
        bool stacked, horizontal;
    } rows[] = {
        {"bars, beyond", GT_BAR, 0x40, false, false},       {"bars, centred", GT_BAR, 0x20, false, false},
        {"bars, at the base", GT_BAR, 0x10, false, false},  {"stacked bars, beyond", GT_BAR, 0x40, true, false},
        {"stacked bars, centred", GT_BAR, 0x20, true, false}, {"horizontal bars, beyond", GT_BAR, 0x40, false, true},
        {"line, beyond", GT_LINE, 0x40, false, false},      {"line, centred", GT_LINE, 0x20, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        graf ch{};
        worldchart(&ch, row.type, blk{60, 62, 0, 2}, 2);
        ch.stacking = row.stacked ? 1 : 2;
        ch.two.w[3] = row.horizontal;
        for (s32 i = 0; i < 3; ++i) {
            ch.series[i].fill.color = colours[i];
            ch.series[i].line = pen{colours[i], whitergb, 30};
            ch.series[i].labelflags = u8(row.place | 1);
        }
        barworld();
        graflayout(&ch);
        ASSERT_EQ(ch.error, 0);
        ASSERT_EQ(ch.toosmall, 0);
        traninit(&ch, 0);
        // each bar's (or point's) across and end coordinates on the screen:
        // across from lo to hi, its end at the value
        struct mark {
            int lo, hi, end, foot;  // foot: of a segment on another, else -1
            char colour;
        };
        std::vector<mark> marks;
        const double slot = 1.0 / (ch.two.w[1] + 1);
        const s32 half = tranaxs0(ch.two.w[2] * 0.005 / (ch.two.w[1] + 1)) - tranaxs0(0);
        for (s16 p = 0; p < 3; ++p) {
            double sum = 0;
            for (s16 s = 0; s < 3; ++s) {
                sum = row.stacked ? sum + v[s][p] : v[s][p];
                const char colour = "rby"[s];
                if (row.type == GT_LINE) {
                    s16 x = w2vx(tranaxs0(p)), y = w2vy(tranaxs1(v[s][p]));
                    marks.push_back({x, x, y, -1, colour});
                    continue;
                }
                const s32 c = tranaxs0(p + (row.stacked ? 1 : s + 1) * slot);
                const s16 end = tranaxs1(sum), foot = tranaxs1(sum - v[s][p]);
                // a segment on another, whose foot the label below it must leave
                // (a centred label stands in its own segment)
                const bool on = row.stacked && s > 0 && row.place == 0x40;
                if (row.horizontal)
                    marks.push_back({w2vy(s16(c + half)), w2vy(s16(c - half)), w2vx(end), on ? w2vx(foot) : -1, colour});
                else
                    marks.push_back({w2vx(s16(c - half)), w2vx(s16(c + half)), w2vy(end), on ? w2vy(foot) : -1, colour});
            }
        }
        DSetWorldOff();
        const image a = screen(300, 300, barscene), b = print(300, 300, barscene);
        for (const image *im : {&a, &b}) {
            SCOPED_TRACE(im == &a ? "screen" : "paper");
            for (size_t k = 0; k < marks.size(); ++k) {
                const mark &m = marks[k];
                SCOPED_TRACE(testing::Message() << "point " << k / 3 << " of series " << k % 3);
                if (row.type == GT_LINE) {
                    bool seen = false;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx) seen |= barruns::kind(im->at(m.lo + dx, m.end + dy)) == m.colour;
                    EXPECT_TRUE(seen) << "the point is hidden";
                    continue;
                }
                // the bands 2 to 4 pixels inside the end and 6 to 10 inside
                // the foot, 2 pixels in from the sides
                for (int edge : {m.end, m.foot}) {
                    if (edge < 0) continue;
                    const int in = edge == m.end ? 1 : -1;
                    std::string band;
                    for (int d = in > 0 ? 2 : 6; d <= (in > 0 ? 4 : 10); ++d)
                        for (int q = std::min(m.lo, m.hi) + 2; q <= std::max(m.lo, m.hi) - 2; ++q)
                            band += barruns::kind(row.horizontal ? im->at(edge - in * d, q) : im->at(q, edge + in * d));
                    EXPECT_EQ(band, std::string(band.size(), m.colour))
                        << "the " << (edge == m.end ? "end" : "foot") << " of the bar is covered";
                }
            }
        }
        if_free(&ch.series);
    }
}

// The error text of a chart narrower than it wraps inside the chart's
// frame, on the screen and on paper: its ink keeps clear of the frame on
// both sides, at three widths.
TEST_F(WinPrint, TheErrorTextWrapsInsideTheChart) {
    for (s16 width : {2600, 3000, 4000}) {
        SCOPED_TRACE(testing::Message() << width << " twips wide");
        failed.chartrect = rctg{0, 0, 2000, width};
        barworld();
        graflayout(&failed);
        ASSERT_EQ(failed.error, GE_NODATA);
        rctg r = failed.chartrect;
        w2vrctg(&r);
        DSetWorldOff();
        scene_graf[0] = scene_graf[1] = &failed;
        auto scene = [](wind *, u32 *) -> u16 {
            barworld();
            grafrender(scene_graf[0]);
            DSetWorldOff();
            return 0;
        };
        const image a = screen(300, 300, scene), b = print(300, 300, scene);
        for (const image *im : {&a, &b}) {
            SCOPED_TRACE(im == &a ? "screen" : "paper");
            // dark ink between the frame's rows; none in the 4 pixels inside
            // each side of the frame (which is 8 pixels deep)
            int text = 0, edges = 0;
            for (int y = r.top + (r.bottom - r.top) / 5; y < r.bottom - (r.bottom - r.top) / 5; ++y)
                for (int x = r.left + 9; x < r.right - 9; ++x)
                    if (dark(im->at(x, y))) (x < r.left + 13 || x >= r.right - 13 ? edges : text)++;
            EXPECT_GT(text, 50);
            EXPECT_EQ(edges, 0) << "the text runs into the frame";
        }
    }
}

TEST_F(WinPrint, PieSlicesAgreeAtTheirAngles) {
    // one pie: a red quarter from 0 to 90 degrees, the rest blue
    num(ws, 10, 0, 1);
    num(ws, 10, 1, 3);
    graf pie{};
    worldchart(&pie, GT_PIE, blk{10, 10, 0, 1}, 1);
    ASSERT_EQ(pie.error, 0);
    ASSERT_EQ(pie.series[0].fill.color & 0xFFFFFF, redrgb & 0xFFFFFF);
    const rctg &in = pie.innerplot;
    s32 cx = (s32(in.left) + in.right) / 2, cy = (s32(in.top) + in.bottom) / 2, r = pie.pie.radius;
    ASSERT_GT(r, 400);
    auto at = [&](double deg, double frac, s16 *x, s16 *y) {
        barworld();
        *x = w2vx(s16(cx + std::cos(deg * M_PI / 180) * r * frac));
        *y = w2vy(s16(cy + std::sin(deg * M_PI / 180) * r * frac));
        DSetWorldOff();
    };
    DSetWorldOff();
    image a = screen(300, 300, barscene), b = print(300, 300, barscene);
    for (const image *im : {&a, &b}) {
        SCOPED_TRACE(im == &a ? "screen" : "print");
        const struct {
            double deg;
            bool isred;
        } probes[] = {{45, true}, {5, true}, {85, true}, {95, false}, {200, false}, {355, false}};
        for (const auto &p : probes) {
            s16 x, y;
            at(p.deg, 0.6, &x, &y);
            EXPECT_EQ(red(im->at(x, y)), p.isred) << p.deg;
            EXPECT_EQ(blue(im->at(x, y)), !p.isred) << p.deg;
        }
        // nothing outside the rim
        s16 x, y;
        at(45, 1.2, &x, &y);
        EXPECT_FALSE(red(im->at(x, y)) || blue(im->at(x, y)));
    }
    if_free(&pie.series);
}

// Where the screen shows a saturated colour, the paper shows a colour close
// to it within a pixel, and the other way round: a share of the coloured
// pixels that find no match.
double mismatch(const image &a, const image &b, int *coloured) {
    auto sat = [](long c) {
        int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
        return std::max({r, g, b}) - std::min({r, g, b}) > 100;
    };
    auto near = [](long c, long d) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(c >> (8 * k) & 255) - int(d >> (8 * k) & 255)) > 70) return false;
        return true;
    };
    int n = 0, bad = 0;
    for (const auto &[p, q] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (int y = 1; y + 1 < p->h; ++y)
            for (int x = 1; x + 1 < p->w; ++x) {
                long c = p->at(x, y);
                if (!sat(c)) continue;
                ++n;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx) found = near(c, q->at(x + dx, y + dy));
                bad += !found;
            }
    *coloured = n;
    return n ? double(bad) / n : 1;
}

struct picture {
    const char *name;
    s16 type;
    std::vector<std::vector<double>> cells;
    u8 mode;
    void (*setup)(graf *);
};

TEST_F(WinPrint, PiePolarAndHighLowPicturesAgreeOnPaper) {
    const picture pictures[] = {
        {"pie, labels inside", GT_PIE, {{1, 2, 3, 4}}, 1,
         [](graf *g) {
             for (int i = 0; i < 4; ++i) g->series[i].labelflags = 0x10 | 2;
         }},
        {"pie, labels outside", GT_PIE, {{1, 2, 3, 4}}, 1,
         [](graf *g) {
             for (int i = 0; i < 4; ++i) g->series[i].labelflags = 0x40 | 1;
         }},
        {"pie, exploded", GT_PIE, {{1, 2, 3, 4}}, 1, [](graf *g) { g->series[2].explode = 30; }},
        {"pie, sorted", GT_PIE, {{3, 1, 4, 2}}, 1, [](graf *g) { g->pie.sort = 1; }},
        {"pies, weighted", GT_PIE, {{1, 2}, {4, 8}}, 1, [](graf *g) { g->pie.weighting = 1; }},
        {"3-D pie, elevation 0", GT_PIE3D, {{1, 2, 3}}, 1, [](graf *g) { g->three.view.elevation = 0; }},
        {"3-D pie, elevation 30", GT_PIE3D, {{1, 2, 3}}, 1,
         [](graf *g) {
             g->three.view.elevation = 30;
             g->series[1].explode = 25;
         }},
        {"3-D pie, elevation 90", GT_PIE3D, {{1, 2, 3}}, 1, [](graf *g) { g->three.view.elevation = 90; }},
        {"polar, linear", GT_POLAR, {{1, 0}, {3, 1}, {2, 2.5}, {4, 4}, {2.5, 5.5}}, 3, nullptr},
        {"polar, logarithmic", GT_POLAR, {{1, 0}, {30, 1}, {200, 2.5}, {4, 4}, {60, 5.5}}, 3,
         [](graf *g) { g->axes[AX_VALUE].scale = SCALE_LOG; }},
        {"high-low, 1 series", GT_HIGHLOW, {{5, 1, 3}, {6, 2, 4}, {4, 1, 2}}, 3, nullptr},
        {"high-low, 5 series", GT_HIGHLOW,
         {{5, 1, 3, 5, 1, 3, 5, 1, 3, 5, 1, 3, 5, 1, 3}, {6, 2, 4, 6, 2, 4, 6, 2, 4, 6, 2, 4, 6, 2, 4}}, 3, nullptr},
    };
    const u32 colours[] = {mkdrcolor(255, 0, 0, 1), mkdrcolor(0, 0, 255, 1), mkdrcolor(0, 200, 0, 1),
                           mkdrcolor(255, 0, 255, 1), mkdrcolor(0, 200, 200, 1)};
    s16 row = 20;  // each picture's cells in rows of their own
    for (const picture &pc : pictures) {
        SCOPED_TRACE(pc.name);
        for (size_t r = 0; r < pc.cells.size(); ++r)
            for (size_t c = 0; c < pc.cells[r].size(); ++c) num(ws, s16(row + r), s16(c), pc.cells[r][c]);
        graf ch{};
        blk data{row, s16(row + pc.cells.size() - 1), 0, s16(pc.cells[0].size() - 1)};
        row = s16(row + pc.cells.size());
        worldchart(&ch, pc.type, data, pc.mode);
        ASSERT_EQ(ch.error, 0);
        for (s32 i = 0; i < std::min<s32>(ch.nseries, ch.seriescap); ++i) {
            ch.series[i].fill.color = colours[i % 5];
            ch.series[i].line = pen{colours[i % 5], whitergb, 30};
        }
        s32 bare = ch.pie.radius;
        if (pc.setup) pc.setup(&ch);
        graflayout(&ch);
        ASSERT_EQ(ch.error, 0);
        if (pc.setup && ch.series[0].labelflags & 0x40) { EXPECT_LT(ch.pie.radius, bare); }  // room for outside labels
        DSetWorldOff();
        image a = screen(300, 300, barscene), b = print(300, 300, barscene);
        int coloured = 0;
        EXPECT_LT(mismatch(a, b, &coloured), 0.03);
        EXPECT_GT(coloured, 300);
        // rings of a polar chart: the axis pen crosses the ray to the right at each ring radius
        if (pc.type == GT_POLAR) {
            barworld();
            loadpole(&ch);
            s32 R = graf_trn0.length, cx = (s32(ch.innerplot.left) + ch.innerplot.right) / 2,
                cy = (s32(ch.innerplot.top) + ch.innerplot.bottom) / 2;
            s16 major = std::max<s16>(ch.axes[AX_VALUE].majordiv, 1);
            std::vector<std::pair<s16, s16>> rings;
            for (s32 i = 1; i <= major; ++i) {
                s32 ri = s32(std::trunc(double(i) * R / major + 0.5));
                rings.push_back({w2vx(s16(cx + ri)), w2vy(s16(cy))});
            }
            DSetWorldOff();
            for (const image *im : {&a, &b})
                for (auto [x, y] : rings) {
                    bool ring = false;
                    for (int dx = -1; dx <= 1; ++dx)
                        for (int dy = -2; dy <= 2; ++dy) ring |= dark(im->at(x + dx, y + dy));
                    EXPECT_TRUE(ring) << (im == &a ? "screen " : "print ") << x << "," << y;
                }
        }
        if_free(&ch.series);
    }
}

// Every type 0-20 of one labelled block, legend shown, with its tick,
// category and (on 3-D charts) projected axis labels: the coloured parts
// agree within a pixel, and the dark ink (axes, frames and text) lies in
// the same places: most dark pixels of each side have dark within two
// pixels on the other, and the dark ink spans the same box. The 3-D types,
// whose labels are drawn through the projection, print alike at the
// program's 72 dpi, at 100 and at 300.
TEST_F(WinPrint, EveryTypeAgreesOnScreenAndPaper) {
    const char *labels[] = {"north", "south", "east"};
    for (s16 c = 0; c < 3; ++c) ASSERT_TRUE(text(ws, 40, s16(c + 1), labels[c]));
    for (s16 r = 0; r < 4; ++r) {
        ASSERT_TRUE(text(ws, s16(41 + r), 0, ("q" + std::to_string(r + 1)).c_str()));
        for (s16 c = 0; c < 3; ++c) num(ws, s16(41 + r), s16(c + 1), 1 + (r * 3 + c * 5) % 7);
    }
    const u32 colours[] = {mkdrcolor(255, 0, 0, 1), mkdrcolor(0, 0, 255, 1), mkdrcolor(0, 200, 0, 1),
                           mkdrcolor(255, 0, 255, 1)};
    auto darkbox = [](const image &im) {
        int b[4] = {im.w, im.h, -1, -1};
        for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x)
                if (dark(im.at(x, y))) b[0] = std::min(b[0], x), b[1] = std::min(b[1], y), b[2] = std::max(b[2], x),
                                       b[3] = std::max(b[3], y);
        return std::vector<int>(b, b + 4);
    };
    auto darkmatch = [](const image &p, const image &q, int *n) {
        int found = 0;
        *n = 0;
        for (int y = 2; y + 2 < p.h; ++y)
            for (int x = 2; x + 2 < p.w; ++x) {
                if (!dark(p.at(x, y))) continue;
                ++*n;
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy)
                    for (int dx = -2; dx <= 2 && !near; ++dx) near = dark(q.at(x + dx, y + dy));
                found += near;
            }
        return *n ? double(found) / *n : 0;
    };
    for (s16 type = 0; type <= 20; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        graf ch{};
        worldchart(&ch, type, blk{41, 44, 1, 3}, 2);
        ch.collabels = blk{40, 40, 1, 3};
        ch.rowlabels = blk{41, 44, 0, 0};
        ch.legend.position = 1;
        ch.chartrect = rctg{0, 0, 5170, 7180};
        wideworld();
        graflayout(&ch);
        ASSERT_EQ(ch.toosmall, 0);
        ASSERT_EQ(ch.error, 0);
        for (s32 i = 0; i < std::min<s32>(ch.nseries, ch.seriescap); ++i) {
            ch.series[i].fill.color = colours[i % 4];
            ch.series[i].line = pen{colours[i % 4], whitergb, 30};
        }
        DSetWorldOff();
        image a = screen(500, 360, widescene);
        const bool three = (type >= 5 && type <= 9) || type == GT_WIREFRAME || type == 20;
        for (int dpi : {100, 72, 300}) {
            if (dpi != 100 && !three) continue;
            SCOPED_TRACE(testing::Message() << dpi << " dpi");
            widedpi = dpi;
            image b = print(500, 360, widescene, dpi);
            widedpi = 100;
            int coloured = 0;
            double miss = mismatch(a, b, &coloured);
            if (coloured > 200) { EXPECT_LT(miss, 0.05) << coloured; }
            int na = 0, nb = 0;
            double ab = darkmatch(a, b, &na), ba = darkmatch(b, a, &nb);
            EXPECT_GT(na, 200);
            EXPECT_GT(nb, 200);
            EXPECT_GT(ab, 0.97) << na;
            EXPECT_GT(ba, 0.97) << nb;
            auto boxa = darkbox(a), boxb = darkbox(b);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(boxa[size_t(k)], boxb[size_t(k)], 3) << k;
        }
        if_free(&ch.series);
    }
}

// Bars framed with pens of one to several printer dots: at 200 dots per
// inch the outline on paper is as wide as on a screen of that resolution,
// within a pixel, on the left and the right edge of a bar and along its top.
TEST_F(WinPrint, BarOutlinesAreAsWideOnPaperAsOnTheScreen) {
    for (s16 c = 2; c < 5; ++c) num(ws, 0, c, c);
    graf bars{};
    plainbars(&bars, blk{0, 0, 2, 4});
    barworld();
    graflayout(&bars);
    ASSERT_EQ(bars.error, 0);
    DSetWorldOff();
    const int dpi = 200, W = 600, H = 600;
    auto scene200 = [](wind *, u32 *) -> u16 {
        DSetViewport(rctg{0, 0, 599, 599});
        DSetWorld(rctg{0, 0, s16(299 * 1440 / 100), s16(299 * 1440 / 100)}, 0);
        DSetWorldOn();
        grafrender(bar_graf);
        DSetWorldOff();
        return 0;
    };
    for (s16 twips : {7, 15, 30, 45, 60}) {
        SCOPED_TRACE(testing::Message() << twips << " twips");
        bars.series[0].fill.color = mkdrcolor(255, 0, 0, 1);
        bars.series[0].outline = pen{mkdrcolor(0, 0, 0, 1), whitergb, twips};
        const image a = screen(W, H, scene200, dpi), b = print(W, H, scene200, dpi, dpi);
        // The bars: red boxes; each edge's outline measured from outside.
        ASSERT_EQ(int(b.px.size()), W * H);
        for (int p = 0; p < 3; ++p) {
            barworld();
            traninit(&bars, 0);
            const s32 c = tranaxs0(p + 0.5);
            const int x = w2vx(s16(c)) * 2, ytop = w2vy(tranaxs1(p + 2)) * 2, ybase = w2vy(tranaxs1(0)) * 2;
            DSetWorldOff();
            const int ymid = (ytop + ybase) / 2;
            SCOPED_TRACE(testing::Message() << "bar " << p);
            // From the bar's middle outwards to its left and right edge, and up to its top.
            auto edges = [&](const image &im) {
                EXPECT_TRUE(red(im.at(x, ymid))) << (&im == &a ? "screen" : "paper");
                int l = 0, r = 0, t = 0, xl = x, xr = x, yt = ymid;
                while (xl > 0 && red(im.at(xl, ymid))) xl--;
                while (xr < W && red(im.at(xr, ymid))) xr++;
                while (yt > 0 && red(im.at(x, yt))) yt--;
                for (; l < 40 && dark(im.at(xl - l, ymid)); l++) {}
                for (; r < 40 && dark(im.at(xr + r, ymid)); r++) {}
                for (; t < 40 && dark(im.at(x, yt - t)); t++) {}
                // widths, then the outer edges
                return std::array<int, 6>{l, r, t, xl - l + 1, xr + r - 1, yt - t + 1};
            };
            const auto sa = edges(a), sb = edges(b);
            // The tallest bar's top lies on the plot's frame.
            for (int k = 0; k < (p == 2 ? 2 : 3); ++k) {
                SCOPED_TRACE(testing::Message() << "edge " << k << ": screen " << sa[size_t(k)] << " wide from "
                                                << sa[size_t(k + 3)] << ", paper " << sb[size_t(k)] << " from "
                                                << sb[size_t(k + 3)]);
                EXPECT_GE(sa[size_t(k)], 1);
                EXPECT_NEAR(sa[size_t(k)], sb[size_t(k)], 1);
                EXPECT_LT(sb[size_t(k)], 2 * sa[size_t(k)]) << "twice as heavy";
                EXPECT_NEAR(sa[size_t(k + 3)], sb[size_t(k + 3)], 1);
            }
        }
    }
    if_free(&bars.series);
}

}  // namespace

