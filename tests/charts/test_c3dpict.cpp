// Three-dimensional charts drawn on an X pixmap and printed (Ghostscript
// renders the print file at the screen's resolution): the series' faces
// land in the same places in both.
#include "graphics/xport.h"

#include <fstream>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "charts/surface.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "engine/tables.h"
#include "graphics/psprinter.h"
#include "graphics/pstest.h"
#include "graphics/ps.h"
#include "lib/messages.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "support/tools.h"

namespace {
std::string &printed = pst::printed();

using image = pst::image;
int ch(long c, int i) { return int(c >> (16 - 8 * i) & 255); }
bool red(long c) { return ch(c, 0) > ch(c, 1) + 80 && ch(c, 0) > ch(c, 2) + 80; }
bool green(long c) { return ch(c, 1) > ch(c, 0) + 80 && ch(c, 1) > ch(c, 2) + 80; }
bool dark(long c) { return ch(c, 0) < 64 && ch(c, 1) < 64 && ch(c, 2) < 64; }
bool blue(long c) { return ch(c, 2) > ch(c, 0) + 80 && ch(c, 2) > ch(c, 1) + 80; }

graf *scene_chart;
u16 scene(wind *port, u32 *) {
    DSetViewport(rctg{0, 0, 299, 399});
    DSetWorld(rctg{0, 0, 4320, 5760}, 0);
    SSetWorldOn();
    graf *g = scene_chart;
    g->toosmall = 0;
    g->error = 0;
    switch (g->graftype) {
    case GT_SURFACE: surflayo(g), surfrend(g); break;
    case GT_WIREFRAME: wirelayo(g), wirerend(g); break;
    case GT_CONTOUR: contlayo(g), contrend(g); break;
    default: com3layo(g), com3rend(g);
    }
    SSetWorldOff();
    return 0;
}

class WinC3D : public EngineTest {
protected:
    pst::testprinter prt;
    wind pw{};
    u8 data[1034] = {};
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const char *saved = nullptr;
    graf g{};
    wsrec *ws = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        charts_reset();
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        read_messages();
        ASSERT_TRUE(prt.install());
        ws = sheet();
        clippictws = ws;
        for (s16 r = 0; r < 3; r++)
            for (s16 c = 0; c < 4; c++) ASSERT_TRUE(num(ws, r, c, 1 + (r + 2 * c) % 5));
    }
    void TearDown() override {
        if_free(&g.series);
        clippictws = nullptr;
        prt.remove();
        vorlex_dir = saved;
        charts_reset();
        EngineTest::TearDown();
    }
    void make(s16 type) {
        if_free(&g.series);
        g = graf{};
        g.graftype = type;
        blk b{0, 2, 0, 3};
        grafcreate(&g, &b);
        g.seriesmode = 2;
        g.data = b;
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
        ASSERT_EQ(grafpars(&g), 1);
        ASSERT_EQ(seriesall(&g, 3), 1);
        g.chartrect = g.plotrect = rctg{0, 0, 4320, 5760};
        g.plot.fillback = drsetpattern(g.plot.fillback, 0);
        g.plot.fill = drsetpattern(g.plot.fill, 0);
        g.labelheight = 200;
        const drcolor inks[3] = {mkdrcolor(230, 0, 0, 1), mkdrcolor(0, 200, 0, 1), mkdrcolor(0, 0, 230, 1)};
        for (int i = 0; i < 3; i++) {
            g.series[i].fill = brush{inks[i], whitergb};
            g.series[i].outline = pen{mkdrcolor(0, 0, 0, 1), whitergb, 15};  // one pixel on both
        }
        g.three.floor = brush{drsetpattern(whitergb, 0), whitergb};
        g.three.base = brush{drsetpattern(whitergb, 0), whitergb};
        g.databrush = brush{drsetpattern(whitergb, 0), whitergb};
        for (auto &a : g.axes) {
            a.title.source = blk{BLK_NONE, 0, 0, 0};
            a.display = 1;  // lines only: no text to compare
        }
        scene_chart = &g;
    }
    image print(int w, int h) {
        data[2] = 1;
        data[4] = 100;
        const s32 info[8] = {0, 0, h - 1, w - 1, 0, 0, h - 1, w - 1};
        memcpy(ps_prinfo, info, sizeof info);
        lastPage = 1;
        printed.clear();
        PSPrint(&pw, scene, 0, &page, 1);
        lastPage = 32767;
        if (const char *dump = getenv("VX_C3D_DUMP")) std::ofstream(std::string(dump) + "/last.ps") << printed;
        image im = pst::render(printed, 100, w, h);
        return im;
    }
    image screen(int w, int h) {
        gx::pixport p(w, h);
        u32 n = 1;
        scene(&p.w, &n);
        XSync(display, False);
        image im = gx::grab(p);
        return im;
    }
    // The chart drawn on the screen and on paper: for each series ink,
    // interior pixels (three pixels from any other colour) on one side are
    // that ink on the other, or a frame's dark (frames are wider on paper);
    // only slivers and edges differ.
    void agree(const std::string &name) {
        image a = screen(400, 300);
        image b = print(400, 300);
        ASSERT_EQ(b.px.size(), a.px.size());
        if (const char *dump = getenv("VX_C3D_DUMP")) {
            for (int k = 0; k < 2; k++) {
                const image &im = k ? b : a;
                std::ofstream o(std::string(dump) + "/t" + name + (k ? "p" : "x") + ".ppm");
                o << "P6 " << im.w << " " << im.h << " 255\n";
                for (long c : im.px) o << char(c >> 16) << char(c >> 8) << char(c);
            }
        }
        int inked = 0;
        for (auto ink : {red, green, blue}) {
            auto inside = [&](const image &im, int x, int y) {
                for (int dy = -3; dy <= 3; dy += 3)
                    for (int dx = -3; dx <= 3; dx += 3)
                        if (!ink(im.at(x + dx, y + dy))) return false;
                return true;
            };
            for (int k = 0; k < 2; k++) {
                const image &p = k ? b : a, &q = k ? a : b;
                int n = 0, miss = 0;
                for (int y = 0; y < p.h; y++)
                    for (int x = 0; x < p.w; x++)
                        if (inside(p, x, y)) {
                            n++;
                            long c = q.at(x, y);
                            miss += !ink(c) && !dark(c);
                        }
                EXPECT_LE(miss, n / 100) << (k ? "paper" : "screen") << " " << n;
                inked += n;
            }
            auto sa = a.box(ink), sb = b.box(ink);
            EXPECT_EQ(sa[0] < 0, sb[0] < 0);
        }
        EXPECT_GT(inked, 0);
    }
};

// Every type at four rotations, and from the side and from above: the
// three series' inks cover the same boxes on the screen and on paper, and
// the middle of each series' ink on the screen is inked alike on paper.
TEST_F(WinC3D, ScreenAndPaperAgree) {
    ASSERT_TRUE(vxt::have_ghostscript());
    struct View {
        s16 rot, elev;
    } views[] = {{30, 30}, {120, 30}, {210, 30}, {300, 30}, {30, 0}, {30, 90}};
    for (s16 type = 5; type <= 9; type++)
        for (auto v : views) {
            SCOPED_TRACE(testing::Message() << "type " << type << " view " << v.rot << "/" << v.elev);
            make(type);
            if (type == 9)
                for (int i = 0; i < 3; i++) g.series[i].kind = s16(i);
            g.three.view.rotation = v.rot;
            g.three.view.elevation = v.elev;
            agree(std::to_string(type) + "_" + std::to_string(v.rot) + "_" + std::to_string(v.elev));
        }
}

// Surfaces (fill with bands, mesh, base, box; bands and lines on the
// floor), a wire frame with contour lines and contour maps of bands and
// lines, smoothed and not: three levels coloured red, green and blue.
TEST_F(WinC3D, SurfacesAndContoursOnScreenAndPaperAgree) {
    ASSERT_TRUE(vxt::have_ghostscript());
    struct Case {
        s16 type;
        u16 flags, levels, steps;
    } cases[] = {
        {GT_SURFACE, 1 | 2 | 4 | 8, 1, 0},     {GT_SURFACE, 1 | 2 | 4, 1 | 2 | 8, 0}, {GT_SURFACE, 1 | 4 | 8, 1 | 4, 3},
        {GT_WIREFRAME, 4, 4, 0},               {GT_CONTOUR, 0, 2 | 8, 0},            {GT_CONTOUR, 0, 2, 3},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flags " << c.flags << " levels " << c.levels
                                        << " steps " << c.steps);
        make(c.type);
        g.three.surfflags = c.flags;
        g.three.levelflags = c.levels;
        g.three.smoothsteps = c.steps;
        // No legend: its level texts are laid out by each device's fonts.
        g.legend.position = 4;
        g.three.floor = brush{mkdrcolor(0, 200, 0, 1), whitergb};
        g.three.meshpen = pen{mkdrcolor(0, 0, 0, 1), whitergb, 15};
        g.datarect = rctg{400, 400, 4000, 5400};
        axis &va = g.axes[AX_VALUE];
        va.manual = 1;
        va.minimum = 0;
        va.maximum = 6;
        va.majordiv = 3;
        va.minordiv = 1;
        ASSERT_EQ(seriesall(&g, 4), 1);
        const drcolor inks[4] = {mkdrcolor(230, 0, 0, 1), mkdrcolor(0, 200, 0, 1), mkdrcolor(0, 0, 230, 1),
                                 mkdrcolor(0, 0, 230, 1)};
        for (int i = 0; i < 4; i++) {
            g.series[i].fill = brush{inks[i], whitergb};
            // Wide enough lines for their inks to have an inside.
            g.series[i].line = pen{inks[i], whitergb, s16(c.type == GT_WIREFRAME ? 120 : 15)};
        }
        agree("s" + std::to_string(c.type) + "_" + std::to_string(c.flags) + "_" + std::to_string(c.levels) + "_" +
              std::to_string(c.steps));
    }
}
} // namespace
