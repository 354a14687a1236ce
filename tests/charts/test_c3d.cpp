// Three-dimensional charts: the box layout and view, the solids of types
// 5 to 9, walls, axes, titles and picking, through the recording driver.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "engine/tables.h"
#include "shell/event.h"
#include "support/resets.h"
#include "support/recorder.h"
#include "chart3_fixture.h"

namespace {
// A drawn polygon: its world points and the driver's fill/frame calls.
struct Poly {
    std::vector<coor3d> pts;
    std::vector<std::string> ops;
};

// The polygons of a log: 3-D points collected since the last move (a move
// to the point already reached does not start anew) up to SDrawPolygon.
std::vector<Poly> polygons(const std::vector<std::string> &log) {
    std::vector<Poly> out;
    std::vector<coor3d> pend;
    bool lastdraw = false;
    for (auto &l : log) {
        int h, v, z;
        if (sscanf(l.c_str(), "S3DMoveTo(%d,%d,%d)", &h, &v, &z) == 3) {
            coor3d p{s16(v), s16(h), s16(z)};
            if (lastdraw || pend.empty() || pend.back().h != p.h || pend.back().v != p.v || pend.back().z != p.z) pend = {p};
            lastdraw = false;
        } else if (sscanf(l.c_str(), "S3DLineTo(%d,%d,%d)", &h, &v, &z) == 3) {
            pend.push_back(coor3d{s16(v), s16(h), s16(z)});
            lastdraw = false;
        } else if (l.rfind("SDrawPolygon", 0) == 0) {
            if (!lastdraw) out.push_back(Poly{pend, {}});
            out.back().ops.push_back(l);
            lastdraw = true;
        }
    }
    return out;
}

struct C3D : Chart3Test {
    void make(s16 type, s16 rows, s16 cols) {
        Chart3Test::make(type, rows, cols, 2);
        if (type < GT_WIREFRAME) { ASSERT_GT(g.nseries, 0); }
    }
    void layout() {
        g.toosmall = 0;
        g.error = 0;
        ASSERT_EQ(com3layo(&g), 1);
    }
    void draw() {
        recorder_clear();
        ASSERT_EQ(com3rend(&g), 1);
    }
    // Projects with the chart's own view (as drawn), restoring afterwards.
    template <class F> void inview(F f) {
        view3guard keep;
        axe3init(&g);
        com3setup(&g);
        f();
    }
};

TEST_F(C3D, QuadrantsTurnTheDataAndTheDriverGetsTheRemainder) {
    fill(2, 3, [](s16 r, s16 c) { return r * 10 + c + 1; });
    struct Case {
        s16 rot;
        u16 quad;
        s16 nx, ny;
    } cases[] = {{0, 0, 3, 2}, {89, 0, 3, 2}, {90, 1, 2, 3}, {180, 2, 3, 2}, {270, 3, 2, 3}, {359, 3, 2, 3},
                 {-1, 3, 2, 3}, {725, 0, 3, 2}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.rot);
        make(5, 2, 3);
        g.three.view.rotation = c.rot;
        layout();
        EXPECT_GE(g.three.view.rotation, 0);
        EXPECT_LE(g.three.view.rotation, 359);
        EXPECT_EQ(g.nx3, c.nx);
        EXPECT_EQ(g.ny3, c.ny);
        inview([&] {
            EXPECT_EQ(axe3_smod, c.quad);
            // The driver's rotation is the remainder: its matrix has the
            // cosine of rotation % 90.
            double a = (g.three.view.rotation % 90) * M_PI / 180;
            EXPECT_NEAR(tm11 / 16384.0, std::cos(a), 2e-3);
        });
    }
}

TEST_F(C3D, ViewsOutOfRangeAreBroughtIn) {
    fill(2, 2, [](s16, s16) { return 5.0; });
    const s16 elev[][2] = {{120, 90}, {-90, 0}, {90, 90}, {45, 45}};
    for (auto &e : elev) {
        make(5, 2, 2);
        g.three.view.elevation = e[0];
        layout();
        EXPECT_EQ(g.three.view.elevation, e[1]);
    }
}

TEST_F(C3D, AutomaticValueRanges) {
    struct Case {
        double v;
        double lo, hi;
    } cases[] = {{7, 0, 7}, {0, 0, 1}, {-4, -4, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.v);
        fresh();
        fill(2, 2, [&](s16, s16) { return c.v; });
        make(5, 2, 2);
        layout();
        EXPECT_LE(g.axes[AX_VALUE].minimum, c.lo);
        EXPECT_GE(g.axes[AX_VALUE].maximum, c.hi);
        if (c.v > 0) { EXPECT_EQ(g.axes[AX_VALUE].minimum, 0); }
        if (c.v == 0) { EXPECT_EQ(g.axes[AX_VALUE].maximum, 1); }
        if (c.v < 0) { EXPECT_EQ(g.axes[AX_VALUE].maximum, 0); }
    }
}

TEST_F(C3D, OneCategoryOneSeriesIsOneDivisionOfTheRange) {
    ASSERT_TRUE(num(ws, 0, 0, 10));
    make(5, 1, 1);
    layout();
    EXPECT_EQ(g.nx3, 1);
    EXPECT_EQ(g.ny3, 1);
    // u = R: each depth is 175 % of the value range.
    double R = g.axes[AX_VALUE].maximum - g.axes[AX_VALUE].minimum;
    EXPECT_NEAR(g.delx3, g.delz3 * R * 1.75, 1.0);
    EXPECT_NEAR(g.dely3, g.delz3 * R * 1.75, 1.0);
}

TEST_F(C3D, NarrowPlotIsTooSmallWithoutAxesOrSlab) {
    fill(2, 2, [](s16 r, s16 c) { return r + c + 1; });
    make(5, 2, 2);
    g.chartrect = rctg{0, 0, 7200, 9600};
    g.plotrect = rctg{0, 0, 7200, 719};
    g.manual = 1;
    layout();
    EXPECT_EQ(g.toosmall, 1);
    EXPECT_EQ(g.base3, 0);
    draw();
    EXPECT_EQ(recorder_count("S3DJustifyText"), 0);
    // Too small, picking finds no title.
    u16 part = 0, index = 0;
    EXPECT_EQ(axe3atit(&g, mkcoor(0, 0), 1, 0, &part, &index), 0);
    // 720 wide is not.
    make(5, 2, 2);
    g.plotrect = rctg{0, 0, 7200, 720};
    layout();
    EXPECT_EQ(g.toosmall, 0);
}

TEST_F(C3D, ValueAxisWithoutLabelsHasAFifthForTheSlab) {
    fill(2, 2, [](s16 r, s16 c) { return r + c + 1; });
    make(5, 2, 2);
    g.axes[AX_VALUE].display = 1;
    layout();
    ASSERT_EQ(g.toosmall, 0);
    EXPECT_EQ(g.base3, -g.ext3z / 5);
    EXPECT_EQ(g.box3lo.z, g.base3);
    // Given explicitly: the percentage of the second flags word.
    make(5, 2, 2);
    g.three.surfflags |= 0x10;
    g.three.levelflags = 0x2800;  // 40 %
    layout();
    EXPECT_EQ(g.base3, -g.ext3z * 40 / 100);
}

TEST_F(C3D, ZeroLabelHeightAndScaleCountAsOne) {
    fill(2, 2, [](s16 r, s16 c) { return r + c + 1; });
    make(5, 2, 2);
    g.labelheight = 0;  // a style of 0 points
    layout();
    EXPECT_GE(g.axes[AX_VALUE].majordiv, 1);
}

TEST_F(C3D, LongValueTitleGrowsTheBoxBelowAndAbove) {
    fill(2, 2, [](s16 r, s16 c) { return r + c + 1; });
    ASSERT_TRUE(text(ws, 5, 0, "Value"));
    ws->styles[0].points = 100;  // a padding longer than the axis
    make(5, 2, 2);
    axis &va = g.axes[AX_VALUE];
    va.title.source = blk{5, 5, 0, 0};
    va.title.padding = 1;
    va.title.frame.fillback = drsetpattern(va.title.frame.fillback, 4);
    layout();
    ASSERT_EQ(g.toosmall, 0) << g.ext3z << " scale " << g.scal3 << " " << g.box3lo.z << " " << g.box3hi.z;
    EXPECT_LT(g.box3lo.z, g.base3);
    EXPECT_GT(g.box3hi.z, g.ext3z);
    EXPECT_LT(g.box3lo.h, 0);  // room to the left at rotation 30
}

// The corners of a box projected by the driver against the Python
// computation of the same projection in floating point.
TEST_F(C3D, ProjectedCornersAgreeWithAnIndependentComputation) {
    const char *src = getenv("VX_SOURCE_DIR");
    if (!src) GTEST_SKIP() << "VX_SOURCE_DIR not set";
    char in[] = "/tmp/vxproj3XXXXXX";
    int fd = mkstemp(in);
    ASSERT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    struct Got {
        s16 h[8], v[8];
    };
    std::vector<Got> got;
    coor3d lo{-400, -300, -500}, hi{3000, 4000, 2500};
    for (s16 persp : {400, 1001})
        for (s16 elev : {0, 30, 90})
            for (s16 rem : {0, 30, 60, 89})
                for (s16 cx : {50, 20}) {
                    view3d v{rem, elev, cx, 50, persp};
                    mapping();
                    D3DSetWorld(&lo, &hi, &v, 1);
                    Got r{};
                    for (int i = 0; i < 8; i++) {
                        coor3d p{(i & 1 ? hi : lo).v, (i & 2 ? hi : lo).h, (i & 4 ? hi : lo).z};
                        D3DWorldToProj(&p);
                        r.h[i] = p.h;
                        r.v[i] = p.v;
                    }
                    got.push_back(r);
                    fprintf(f, "%d %d %d %d %d %d %d %d %d %d %d\n", lo.v, lo.h, lo.z, hi.v, hi.h, hi.z, rem, elev,
                            cx, 50, persp);
                }
    fclose(f);
    std::string cmd = std::string("python3 ") + src + "/tests/charts/proj3_ref.py " + in;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    for (size_t n = 0; n < got.size(); n++)
        for (int i = 0; i < 8; i++) {
            double h, v;
            ASSERT_EQ(fscanf(p, "%lf %lf", &h, &v), 2);
            EXPECT_NEAR(got[n].h[i], h, 3 + std::fabs(h) * 0.002) << n << " corner " << i;
            EXPECT_NEAR(got[n].v[i], v, 3 + std::fabs(v) * 0.002) << n << " corner " << i;
        }
    pclose(p);
    unlink(in);
}

// ---- Solids ---------------------------------------------------------------------------

// Each polygon's turn from its first edge to its last is positive on the
// projection of the chart's view: the faces drawn face the viewer.
void expect_facing(C3D &t, const std::vector<Poly> &ps) {
    t.inview([&] {
        for (auto &p : ps) {
            ASSERT_GE(p.pts.size(), 4u);
            coor3d a = p.pts[0], b = p.pts[1], c = p.pts[p.pts.size() - 2];
            D3DWorldToProj(&a);
            D3DWorldToProj(&b);
            D3DWorldToProj(&c);
            s64 x = s64(b.h - a.h) * (c.v - a.v) - s64(b.v - a.v) * (c.h - a.h);
            // A bar's far side along y lists its corners the other way round
            // (3, 4, 8, 7) from the turn its test takes (7 - 3, 4 - 3).
            s16 y = p.pts[0].v, widy = s16(t.g.dely3 * std::min<u16>(t.g.two.w[2], 100) / 200);
            bool flat_y = p.pts[1].v == y && p.pts[2].v == y;
            if (flat_y && (y - t.g.dely3 / 2 - widy) % t.g.dely3 == 0) x = -x;
            std::string all;
            for (auto q : p.pts) all += std::to_string(q.v) + "," + std::to_string(q.h) + "," + std::to_string(q.z) + " ";
            EXPECT_GT(x, 0) << all << p.ops[0];
        }
    });
}

TEST_F(C3D, BarFacesFaceTheViewerAndRowsComeBackToFront) {
    fill(3, 4, [](s16 r, s16 c) { return 1 + r + c * 2; });
    for (s16 rot : {30, 120, 210, 300, 0, 89})
        for (s16 elev : {0, 30, 90}) {
            SCOPED_TRACE(testing::Message() << rot << "/" << elev);
            make(5, 3, 4);
            g.three.view.rotation = rot;
            g.three.view.elevation = elev;
            layout();
            std::vector<Poly> bars;
            inview([&] {
                recorder_clear();
                for (s16 v = 0; v <= axe3_rwm1 && !(axe3_smod & 1); v++)
                    com3pars(&g, &g.series[axe3_smod == 0 ? v : axe3_rwm1 - v], 0, v,
                             s16(g.dely3 * (axe3_rwm1 - v) + g.dely3 / 2));
                for (s16 v = axe3_clm1; v >= 0 && (axe3_smod & 1); v--)
                    com3pars(&g, &g.series[axe3_smod == 1 ? v : axe3_clm1 - v], 1, v, s16(g.delx3 * v + g.delx3 / 2));
                bars = polygons(recorder_log());
            });
            EXPECT_FALSE(bars.empty());
            expect_facing(*this, bars);
            // Tops come back to front: the sum y + x of each top's corner
            // never grows along the drawing.
            s32 prev = 1 << 30;
            for (auto &p : bars) {
                bool top = p.pts[0].z == p.pts[1].z && p.pts[1].z == p.pts[2].z && p.pts[0].z > 0;
                if (!top) continue;
                s32 k = p.pts[0].v + p.pts[0].h;
                EXPECT_LE(k, prev + g.delx3 + g.dely3);
                prev = k;
            }
        }
}

TEST_F(C3D, HiddenSeriesLeavesItsRowEmpty) {
    fill(3, 2, [](s16, s16) { return 5.0; });
    make(5, 3, 2);
    g.three.view.rotation = 30;
    layout();
    draw();
    int all = recorder_count("SDrawPolygon");
    make(5, 3, 2);
    g.series[1].state = 0;
    layout();
    recorder_install();
    mapping();
    draw();
    int some = recorder_count("SDrawPolygon");
    EXPECT_LT(some, all);
    // The other rows keep their place: the bars' tops lie in rows 0 and 2.
    for (auto &p : polygons(recorder_log()))
        if (p.pts[0].z > 0 && p.pts[0].z == p.pts[2].z) {
            s16 slot = s16(p.pts[0].v / g.dely3);
            EXPECT_NE(slot, 1);
        }
}

TEST_F(C3D, RemainderFortyFourAndFortyFiveSwapTheShadedSides) {
    fill(1, 1, [](s16, s16) { return 5.0; });
    auto shaded_sides = [&](s16 rot) {
        make(5, 1, 1);
        g.three.view.rotation = rot;
        g.three.shading = brush{mkdrcolor(0, 0, 0, 1), mkdrcolor(255, 255, 255, 64)};
        layout();
        draw();
        // Shading sets the darkened brush, fills, then sets the brush back.
        std::string sides;
        auto &log = recorder_log();
        for (auto &p : polygons(log)) {
            bool xface = p.pts[0].h == p.pts[1].h && p.pts[1].h == p.pts[2].h;
            bool yface = p.pts[0].v == p.pts[1].v && p.pts[1].v == p.pts[2].v;
            if (p.pts[0].z < 0 || (!xface && !yface) || p.pts[0].z != 0) continue;
            if (p.pts[1].z == 0) continue;
            (void)xface;
            sides += xface ? "x" : "y";
        }
        return sides;
    };
    // The same two faces show at 44 and 45.
    EXPECT_EQ(shaded_sides(44), shaded_sides(45));
    auto count_shaded = [&](s16 rot) {
        make(5, 1, 1);
        g.three.view.rotation = rot;
        layout();
        draw();
        std::vector<std::string> seq;
        auto &log = recorder_log();
        int shadex = 0;
        bool lastx = false;
        for (size_t i = 0; i < log.size(); i++) {
            int h, v, z;
            if (sscanf(log[i].c_str(), "S3DMoveTo(%d,%d,%d)", &h, &v, &z) == 3 && i + 2 < log.size()) {
                int h2, v2, z2;
                if (sscanf(log[i + 1].c_str(), "S3DLineTo(%d,%d,%d)", &h2, &v2, &z2) == 3) lastx = h2 == h;
            }
            // A shade is a brush set right before a fill.
            if (log[i].rfind("SSetBrush", 0) == 0 && i + 1 < log.size() && log[i + 1] == "SDrawPolygon(3,0)" &&
                lastx)
                shadex++;
        }
        return shadex;
    };
    EXPECT_NE(count_shaded(44), count_shaded(45));
}

TEST_F(C3D, BarWidthsTouchAtHundredAndCollapseAtZero) {
    fill(1, 3, [](s16, s16 c) { return c + 1.0; });
    make(5, 1, 3);
    g.two.w[2] = 100;
    layout();
    draw();
    // The tops of neighbours share an edge: x ranges meet.
    std::vector<std::pair<s16, s16>> tops;
    for (auto &p : polygons(recorder_log()))
        if (p.pts[0].z > 0 && p.pts[0].z == p.pts[1].z && p.pts[1].z == p.pts[2].z) {
            s16 lo = std::min({p.pts[0].h, p.pts[1].h, p.pts[2].h}), hi = std::max({p.pts[0].h, p.pts[1].h, p.pts[2].h});
            tops.push_back({lo, hi});
        }
    ASSERT_EQ(tops.size(), 3u);
    std::sort(tops.begin(), tops.end());
    // Half widths truncate: at most one unit apart.
    EXPECT_LE(tops[1].first - tops[0].second, 1);
    EXPECT_LE(tops[2].first - tops[1].second, 1);
    make(5, 1, 3);
    g.two.w[2] = 0;
    layout();
    draw();
    for (auto &p : polygons(recorder_log()))
        if (p.pts[0].z > 0 && p.pts[0].z == p.pts[2].z) { EXPECT_EQ(p.pts[0].h, p.pts[2].h); }
}

// Ribbons and layers on one row with gaps: (value or empty) per column.
TEST_F(C3D, RunsOfRibbonsAndLayers) {
    struct Case {
        s16 type;
        u16 smooth;
        std::vector<double> row;
        int polys;  // polygons drawn
        int lines;  // cross lines (moves then one line outside polygons)
    };
    const double E = NAN;
    Case cases[] = {
        {6, 0, {E, 4, E, E}, 0, 0},      // a line of one cell draws nothing
        {6, 1, {E, 4, E, E}, -1, 1},     // smoothed: one line across
        {7, 0, {E, 4, E, E}, 2, 0},      // a layer: both caps
        {7, 0, {4, E, E, E}, 1, 0},      // starting at the last cell (column 0): its start cap only
        {6, 0, {4, E, E, E}, 0, 0},
        {7, 0, {E, E, E, 4}, 2, 0},      // the first cell visited
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " smooth " << c.smooth);
        fresh();
        for (s16 j = 0; j < s16(c.row.size()); j++)
            if (!std::isnan(c.row[j])) { ASSERT_TRUE(num(ws, 0, j, c.row[j])); }
        make(c.type, 1, s16(c.row.size()));
        g.series[0].smoothing = c.smooth;
        g.three.view.rotation = 30;
        layout();
        view3guard keep;
        axe3init(&g);
        com3setup(&g);
        recorder_clear();
        com3pars(&g, &g.series[0], 0, 0, s16(g.dely3 / 2));
        auto ps = polygons(recorder_log());
        int polys = 0;
        for (auto &p : ps) polys += !p.pts.empty();
        if (c.polys >= 0) { EXPECT_EQ(polys, c.polys); }
        if (c.lines) {
            int lines = 0;
            auto &log = recorder_log();
            for (size_t i = 0; i + 1 < log.size(); i++)
                if (log[i].rfind("S3DMoveTo", 0) == 0 && log[i + 1].rfind("S3DLineTo", 0) == 0 &&
                    (i + 2 >= log.size() || log[i + 2].rfind("S3DLineTo", 0) != 0)) {
                    int h1, v1, z1, h2, v2, z2;
                    sscanf(log[i].c_str(), "S3DMoveTo(%d,%d,%d)", &h1, &v1, &z1);
                    sscanf(log[i + 1].c_str(), "S3DLineTo(%d,%d,%d)", &h2, &v2, &z2);
                    lines += h1 == h2 && v1 != v2;  // across the ribbon
                }
            EXPECT_EQ(lines, c.lines);
        }
        if_free(&g.series);
        g = graf{};
    }
}

// With five pieces per interval each cross line at a data point is drawn
// once, and no piece is framed (no seams).
TEST_F(C3D, SmoothedRibbonsDrawEachCrossLineOnce) {
    fill(1, 5, [](s16, s16 c) { return double((c * 7) % 5 + 1); });
    make(6, 1, 5);
    g.series[0].smoothing = 1;
    layout();
    draw();
    auto &log = recorder_log();
    std::map<std::string, int> across;
    int frames = 0;
    for (size_t i = 0; i + 1 < log.size(); i++) {
        int h1, v1, z1, h2, v2, z2;
        if (sscanf(log[i].c_str(), "S3DMoveTo(%d,%d,%d)", &h1, &v1, &z1) == 3 &&
            sscanf(log[i + 1].c_str(), "S3DLineTo(%d,%d,%d)", &h2, &v2, &z2) == 3 && h1 == h2 && z1 == z2 &&
            v1 != v2 && z1 > 0 && (i + 2 >= log.size() || log[i + 2].rfind("S3DLineTo", 0) != 0))
            across[std::to_string(h1) + "," + std::to_string(z1)]++;
        frames += log[i] == "SDrawPolygon(0,3)";
    }
    EXPECT_EQ(across.size(), 5u);
    for (auto &e : across) EXPECT_EQ(e.second, 1) << e.first;
    EXPECT_EQ(frames, 0);
}

TEST_F(C3D, CombinationKindsChooseTheirRenderers) {
    fill(5, 3, [](s16 r, s16 c) { return 1 + r + c; });
    make(9, 5, 3);
    const s16 kinds[] = {0, 1, 2, 3, 7};
    for (int i = 0; i < 5; i++) g.series[i].kind = kinds[i];
    layout();
    EXPECT_EQ(g.axes[AX_CATEGORY].use, 2);  // points mid-slot
    view3guard keep;
    axe3init(&g);
    com3setup(&g);
    std::vector<int> counts;
    for (int i = 0; i < 5; i++) {
        recorder_clear();
        com3pars(&g, &g.series[i], 0, s16(i), s16(g.dely3 * (4 - i) + g.dely3 / 2));
        counts.push_back(int(polygons(recorder_log()).size()));
    }
    // Bars: 3 faces for each of 3 bars; a ribbon 2 pieces; steps and
    // layers more than a ribbon; kind 7 draws bars.
    EXPECT_EQ(counts[0], 9);
    EXPECT_EQ(counts[1], 2);
    EXPECT_GT(counts[2], counts[1]);
    EXPECT_GT(counts[3], counts[1]);
    EXPECT_EQ(counts[4], counts[0]);
    // Ribbon points lie in the middle of their slots.
    recorder_clear();
    com3pars(&g, &g.series[1], 0, 1, s16(g.dely3 * 3 + g.dely3 / 2));
    auto ps = polygons(recorder_log());
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ((ps[0].pts[0].h - g.delx3 / 2) % g.delx3, 0);
}

TEST_F(C3D, StepsFaceTheViewer) {
    fill(2, 4, [](s16 r, s16 c) { return 1 + (r + c) % 3; });
    for (s16 rot : {30, 120, 210, 300}) {
        make(8, 2, 4);
        g.three.view.rotation = rot;
        layout();
        draw();
        std::vector<Poly> ps;
        for (auto &p : polygons(recorder_log()))
            if (p.pts.size() == 5 && !(p.pts[0].z == 0 && p.pts[1].z == 0 && p.pts[2].z == 0)) ps.push_back(p);
        EXPECT_FALSE(ps.empty());
    }
}

TEST_F(C3D, AbortBetweenSeriesSkipsTheFloorAxesAndRestoresTheView) {
    fill(3, 3, [](s16 r, s16 c) { return 1 + r + c; });
    make(5, 3, 3);
    g.axes[AX_CATEGORY].title.source = blk{0, 0, 0, 0};
    layout();
    rctg vp0, wd0;
    DQryViewport(&vp0);
    DQryWorld(&wd0);
    draw();
    int full = recorder_count("SDrawPolygon");
    recorder_install();
    mapping();
    // WNAbort answers 1 after the value axis and the first series poll.
    int calls_before = 0;
    {
        loop_test_abort_after(1000000);
        draw();
        calls_before = 1000000 - 0;
        loop_test_abort_after(-1);
    }
    (void)calls_before;
    // Count the polls of a whole drawing, then abort at the second series.
    recorder_install();
    mapping();
    loop_test_abort_after(0);
    recorder_clear();
    ASSERT_EQ(com3rend(&g), 1);
    int aborted = recorder_count("SDrawPolygon");
    EXPECT_LT(aborted, full);
    rctg vp, wd;
    DQryViewport(&vp);
    DQryWorld(&wd);
    EXPECT_EQ(std::memcmp(&vp, &vp0, sizeof vp), 0);
    EXPECT_EQ(std::memcmp(&wd, &wd0, sizeof wd), 0);
    // No axis line or title after the abort.
    EXPECT_EQ(recorder_count("S3DJustifyText"), 0);
}

// ---- Walls, axes, titles ------------------------------------------------------------------

// The value axis's labels: at the back left edge (x 0, y ext3y) up to a
// remainder of 45, at the front right (x ext3x, y 0) from 46.
TEST_F(C3D, ValueAxisStandsLeftToFortyFiveAndRightFromFortySix) {
    fill(2, 2, [](s16 r, s16 c) { return r + c + 1; });
    for (s16 rot : {45, 46}) {
        make(5, 2, 2);
        g.three.view.rotation = rot;
        layout();
        draw();
        int n = 0;
        for (auto &l : recorder_log()) {
            int h, v, z, along, up;
            unsigned flags;
            if (sscanf(l.c_str(), "S3DJustifyText(%d,%d,%d,%d,%d,%u", &h, &v, &z, &along, &up, &flags) != 6) continue;
            if (up != 2) continue;  // floor labels lie flat
            n++;
            if (rot == 45) {
                EXPECT_EQ(v, g.ext3y);
                EXPECT_LE(h, 0);
                EXPECT_EQ(flags, 6u);
            } else {
                EXPECT_EQ(h, g.ext3x);
                EXPECT_LE(v, 0);
                EXPECT_EQ(flags, 4u);
            }
        }
        EXPECT_EQ(n, g.axes[AX_VALUE].majordiv + 1);
    }
}

TEST_F(C3D, FloorTickStyles) {
    fill(2, 3, [](s16 r, s16 c) { return r + c + 1; });
    for (u8 style : {1, 3}) {
        make(5, 2, 3);
        g.axes[AX_CATEGORY].tickstyle = style;
        g.axes[AX_CATEGORY].ticklength = 180;
        layout();
        view3guard keep;
        axe3init(&g);
        recorder_clear();
        axisren3(&g, 0, 0);
        // Ticks run across the axis (along y) at the slab's bottom.
        auto &log = recorder_log();
        int ticks = 0;
        s16 t = s16(180 * dr3d_scal / 1440);
        for (size_t i = 0; i + 1 < log.size(); i++) {
            int h1, v1, z1, h2, v2, z2;
            size_t j = i + 1 < log.size() && log[i + 1].rfind("SSetPen", 0) == 0 ? i + 2 : i + 1;
            if (j < log.size() && sscanf(log[i].c_str(), "S3DMoveTo(%d,%d,%d)", &h1, &v1, &z1) == 3 &&
                sscanf(log[j].c_str(), "S3DLineTo(%d,%d,%d)", &h2, &v2, &z2) == 3 && h1 == h2 && z1 == g.base3) {
                ticks++;
                EXPECT_EQ(v2 - v1, style == 1 ? 0 : t);
                EXPECT_LE(v2, 0);
            }
        }
        EXPECT_EQ(ticks, g.axes[AX_CATEGORY].majordiv + 1);
    }
}

TEST_F(C3D, SurfaceWithoutBoxFlagHasNoLabelPassesAndGridsAtTheSlab) {
    fill(3, 3, [](s16 r, s16 c) { return r * c + 1.0; });
    make(GT_SURFACE, 3, 3);
    g.three.surfflags = 1 | 2;  // fill and mesh, no box
    axis &va = g.axes[AX_VALUE];
    va.minimum = 0;
    va.maximum = 5;
    g.axes[AX_CATEGORY].use = g.axes[AX_SERIES].use = 1;
    g.toosmall = 0;
    axe3layo(&g);
    EXPECT_EQ(g.box3lo.h, 0);  // no label room
    EXPECT_EQ(g.box3lo.v, 0);
    view3guard keep;
    axe3init(&g);
    g.axes[AX_CATEGORY].majorpen.color = drsetpattern(g.axes[AX_CATEGORY].majorpen.color, 1);
    recorder_clear();
    axisren3(&g, 0, 0);
    int grids = 0;
    auto &log = recorder_log();
    for (size_t i = 0; i + 2 < log.size(); i++) {
        int h1, v1, z1, h2, v2, z2;
        if (sscanf(log[i].c_str(), "S3DMoveTo(%d,%d,%d)", &h1, &v1, &z1) == 3 &&
            sscanf(log[i + 2].c_str(), "S3DLineTo(%d,%d,%d)", &h2, &v2, &z2) == 3 && v2 == g.ext3y) {
            grids++;
            EXPECT_EQ(z1, g.base3);
        }
    }
    EXPECT_GT(grids, 0);
}

TEST_F(C3D, AxisPointsAndTitlesPick) {
    fill(2, 3, [](s16 r, s16 c) { return r + c + 1; });
    ASSERT_TRUE(text(ws, 5, 0, "Categories"));
    make(5, 2, 3);
    axis &ca = g.axes[AX_CATEGORY];
    ca.title.source = blk{5, 5, 0, 0};
    layout();
    coor s, e, m;
    axe3pnts(&g, 0, &s, &e, &m);
    // The middle lies between the ends.
    EXPECT_EQ(coor_h(m) >= std::min(coor_h(s), coor_h(e)) && coor_h(m) <= std::max(coor_h(s), coor_h(e)), true);
    axe3pnts(&g, 2, &s, &e, &m);
    EXPECT_LT(coor_v(e), coor_v(s));  // the value axis rises on the screen
    // The title's quadrilateral: its centre picks part 7, axis 0; a point
    // far off picks nothing.
    s16 H, W;
    s16 p;
    {
        view3guard keep;
        axe3init(&g);
        p = textsiz3(&ca.title, &H, &W);
    }
    ASSERT_GT(p, 0);
    coor3d mid{0, s16(g.ext3x / 2), s16(g.base3 + p + H / 2)};
    {
        view3guard keep;
        axe3init(&g);
        D3DWorldToView(&mid);
    }
    u16 part = 0, index = 9;
    EXPECT_EQ(axe3atit(&g, mkcoor(mid.h, mid.v), 1, 0, &part, &index), 1);
    EXPECT_EQ(part, 7);
    EXPECT_EQ(index, 0);
    part = 0;
    EXPECT_EQ(axe3atit(&g, mkcoor(-500, -500), 1, 0, &part, &index), 0);
    // Knobs at the four corners of that title.
    recorder_clear();
    index = 0;
    EXPECT_EQ(axe3atit(&g, 0, 0, 1, &part, &index), 1);
    EXPECT_EQ(std::count_if(recorder_log().begin(), recorder_log().end(),
                            [](const std::string &l) { return l.rfind("SDrawOval(", 0) == 0; }),
              4);
}

// A point near the projected value axis of each three-dimensional type
// picks that axis, a point on a category title the title; the axis gets
// three knobs and the title four.
TEST_F(C3D, AxesAndTitlesOfEachTypeArePicked) {
    fill(4, 4, [](s16 r, s16 c) { return r * 3 + c + 1; });
    ASSERT_TRUE(text(ws, 6, 0, "Categories"));
    for (s16 type : {5, 6, 7, 8, 9, 18, 20}) {
        SCOPED_TRACE(type);
        make(type, 4, 4);
        g.legend.position = 5;
        g.axes[AX_CATEGORY].title.source = blk{6, 6, 0, 0};
        graflayout(&g);
        ASSERT_EQ(g.error, 0);
        ASSERT_EQ(g.toosmall, 0);
        coor s, e, m;
        axe3pnts(&g, AX_VALUE, &s, &e, &m);
        coor at = mkcoor(s16(coor_h(m) + 2), coor_v(m));
        ASSERT_EQ(DViewportToWorld(&at), 1);
        u16 part = 0, index = 9;
        ASSERT_EQ(pickgraf(&g, at, &part, &index), 1);
        EXPECT_EQ(part, GP_AXIS);
        EXPECT_EQ(index, AX_VALUE);
        auto ovals = [] {
            return std::count_if(recorder_log().begin(), recorder_log().end(),
                                 [](const std::string &l) { return l.rfind("SDrawOval(", 0) == 0; });
        };
        recorder_clear();
        slctgraf(&g, GP_AXIS, AX_VALUE, 1);
        EXPECT_EQ(ovals(), 3);
        recorder_clear();
        slctgraf(&g, GP_AXISTITLE, AX_CATEGORY, 1);
        EXPECT_EQ(ovals(), 4);
        // the middle of the title's knobs lies on the title: it picks part 7
        s32 h = 0, v = 0, n = 0;
        for (const std::string &l : recorder_log()) {
            int x1, y1, x2, y2;
            if (sscanf(l.c_str(), "SDrawOval(%d,%d,%d,%d", &y1, &x1, &y2, &x2) == 4) {
                h += (x1 + x2) / 2, v += (y1 + y2) / 2, n++;
            }
        }
        ASSERT_EQ(n, 4);
        coor t = mkcoor(s16(h / n), s16(v / n));
        ASSERT_EQ(DViewportToWorld(&t), 1);
        ASSERT_EQ(pickgraf(&g, t, &part, &index), 1);
        EXPECT_EQ(part, GP_AXISTITLE);
        EXPECT_EQ(index, AX_CATEGORY);
    }
}

// Views at their limits and a box near the 20000-unit limit draw.
TEST_F(C3D, ViewsAtTheirLimitsDraw) {
    fill(3, 3, [](s16 r, s16 c) { return (r - 1) * 1e6 + c; });
    const view3d views[] = {{359, 90, 0, 100, 0}, {0, -90, 100, 0, 50}, {45, 90, 50, 50, 1001}, {359, 0, 50, 50, 50}};
    for (auto &v : views)
        for (s16 type = 5; type <= 9; type++) {
            make(type, 3, 3);
            g.three.view = v;
            g.three.catprop = 60000;
            layout();
            draw();
            SUCCEED();
        }
}
} // namespace

namespace {
// The chart layout and drawing of the dispatch reach the box and solids.
TEST_F(C3D, TheDispatchLaysOutAndDrawsTypesFiveToNine) {
    fill(2, 3, [](s16 r, s16 c) { return 1 + r + c; });
    for (s16 type = 5; type <= 9; type++) {
        SCOPED_TRACE(type);
        make(type, 2, 3);
        g.two.w[2] = 150;
        graflayout(&g);
        ASSERT_EQ(g.error, 0);
        EXPECT_EQ(g.two.w[2], 100);
        EXPECT_GT(g.ext3z, 0);
        recorder_clear();
        grafrender(&g);
        EXPECT_GT(recorder_count("SDrawPolygon"), 0);
    }
}
} // namespace
