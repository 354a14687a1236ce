// Surfaces, wire frames and contour charts: cells and triangles, level
// bands and contour lines, smoothing, and the contour map, through the
// recording driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "charts/surface.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "support/recorder.h"
#include "chart3_fixture.h"

namespace {
struct Pt {
    int h, v, z;
    bool operator<(const Pt &o) const { return std::tie(h, v, z) < std::tie(o.h, o.v, o.z); }
    bool operator==(const Pt &o) const { return h == o.h && v == o.v && z == o.z; }
};
// Polygons of the log: the 3-D points since the last move up to a fill
// or frame (a move after a drawing starts anew).
std::vector<std::vector<Pt>> polys3(const std::vector<std::string> &log) {
    std::vector<std::vector<Pt>> out;
    std::vector<Pt> pend;
    bool drawn = false;
    for (auto &l : log) {
        Pt p;
        if (sscanf(l.c_str(), "S3DMoveTo(%d,%d,%d)", &p.h, &p.v, &p.z) == 3) {
            pend = {p};
            drawn = false;
        } else if (sscanf(l.c_str(), "S3DLineTo(%d,%d,%d)", &p.h, &p.v, &p.z) == 3) {
            pend.push_back(p);
            drawn = false;
        } else if (l.rfind("SDrawPolygon", 0) == 0) {
            if (!drawn) out.push_back(pend);
            drawn = true;
        }
    }
    return out;
}
// 3-D segments drawn as lines outside polygons (moves and lines).
std::vector<std::pair<Pt, Pt>> segments3(const std::vector<std::string> &log) {
    std::vector<std::pair<Pt, Pt>> out;
    Pt at{0, 0, 0};
    for (auto &l : log) {
        Pt p;
        if (sscanf(l.c_str(), "S3DMoveTo(%d,%d,%d)", &p.h, &p.v, &p.z) == 3) {
            at = p;
        } else if (sscanf(l.c_str(), "S3DLineTo(%d,%d,%d)", &p.h, &p.v, &p.z) == 3) {
            out.push_back({at, p});
            at = p;
        }
    }
    return out;
}

struct Surf : Chart3Test {
    void make(s16 type, s16 rows, s16 cols) {
        Chart3Test::make(type, rows, cols, 1);
        g.three.meshpen = pen{mkdrcolor(0, 0, 0, 1), whitergb, 15};
    }
    void layout() {
        g.toosmall = 0;
        g.error = 0;
        if (g.graftype == GT_CONTOUR)
            contlayo(&g);
        else if (g.graftype == GT_WIREFRAME)
            wirelayo(&g);
        else
            surflayo(&g);
    }
    void draw() {
        recorder_clear();
        if (g.graftype == GT_CONTOUR)
            contrend(&g);
        else if (g.graftype == GT_WIREFRAME)
            wirerend(&g);
        else
            surfrend(&g);
    }
    // The triangles filled in the last drawing (3 corners each).
    std::vector<std::vector<Pt>> triangles() {
        std::vector<std::vector<Pt>> t;
        for (auto &p : polys3(recorder_log()))
            if (p.size() == 4 && p[0] == p[3]) t.push_back(p);
        return t;
    }
    // Only fill, no box, mesh or levels: the triangles alone.
    void plain() {
        g.three.surfflags = 1;
        g.three.levelflags = 0;
    }
};

TEST_F(Surf, TwoByTwoIsOneCellAndOneRowIsAnError) {
    fill(2, 2, [](s16 r, s16 c) { return r * 2 + c; });
    make(GT_SURFACE, 2, 2);
    plain();
    layout();
    ASSERT_EQ(g.error, 0);
    draw();
    EXPECT_EQ(triangles().size(), 2u);
    fresh();
    fill(1, 4, [](s16, s16 c) { return c; });
    make(GT_SURFACE, 1, 4);
    layout();
    EXPECT_EQ(g.error, GE_NODATA);
    make(GT_CONTOUR, 1, 4);
    layout();
    EXPECT_EQ(g.error, GE_NODATA);
}

TEST_F(Surf, TextAndEmptyCellsStandAtZeroAndManualLimitsFlatten) {
    fill(3, 3, [](s16 r, s16 c) { return (r == 1 && c == 1) || (r == 2 && c == 2) ? NAN : (r == 0 && c == 0 ? 500.0 : 5.0); });
    ASSERT_TRUE(text(ws, 2, 2, "x"));
    make(GT_SURFACE, 3, 3);
    plain();
    manual(2, 10, 4);
    layout();
    ASSERT_EQ(g.error, 0);
    view3guard keep;
    axe3init(&g);
    // Quadrant 0: grid (r, c) is cell (r, c).
    EXPECT_EQ(elevdata(1, 1), tranaxs2(0.0));
    EXPECT_EQ(elevdata(2, 2), tranaxs2(0.0));
    coor3d p = gridraw(0, 0), q;
    clipelev(&p, &q, 0);
    EXPECT_EQ(q.z, g.ext3z);  // 500 above the top flattens there
    p = gridraw(1, 1);
    clipelev(&p, &q, 0);
    EXPECT_EQ(q.z, 0);  // 0 below the minimum flattens at 0
    clipelev(&p, &q, 1);
    EXPECT_EQ(q.z, -1);
}

TEST_F(Surf, BaseFacesAndSkippedTriangles) {
    fill(4, 4, [](s16 r, s16 c) { return ((r * 5 + c * 3) % 7) * 1.0; });
    g.three.view = view3d{30, 30, 50, 50, 400};
    struct Case {
        u16 flags;
        bool skips, basefaces;
    } cases[] = {{8, false, false}, {1 | 8, true, true}, {1, false, false}};
    size_t all = 0;
    for (auto &c : cases) {
        SCOPED_TRACE(c.flags);
        make(GT_SURFACE, 4, 4);
        g.three.view = view3d{30, 60, 50, 50, 400};
        g.three.surfflags = c.flags;
        g.three.levelflags = 0;
        g.three.base = brush{mkdrcolor(90, 90, 90, 1), whitergb};
        layout();
        draw();
        size_t tris = triangles().size();
        if (c.flags == 1) all = tris;
        int shaded = 0;
        auto &log = recorder_log();
        for (size_t i = 0; i + 1 < log.size(); i++) shaded += log[i].rfind("SSetBrush", 0) == 0 && log[i + 1] == "SDrawPolygon(3,0)";
        // Base faces: polygons opened by a projected move.
        int faces = 0;
        for (auto &l : log) faces += l.rfind("SMoveTo", 0) == 0;
        EXPECT_EQ(faces > 0, c.basefaces);
        if (c.flags == 8) { EXPECT_EQ(tris, 0u); }  // without fill nothing is filled
    }
    EXPECT_EQ(all, 18u);  // 9 cells, 2 triangles each, none skipped without base
}

TEST_F(Surf, BaseWithFillLeavesOutTheMeshOfCellsFacingAway) {
    // A ridge seen from low: the cells of its far slope face away.
    fill(3, 3, [](s16 r, s16) { return r == 1 ? 10.0 : 0.0; });
    size_t mesh[2] = {0, 0}, tris[2] = {0, 0};
    for (int base = 0; base < 2; base++) {
        make(GT_SURFACE, 3, 3);
        g.three.view = view3d{10, 5, 50, 50, 1001};
        g.three.surfflags = u16(1 | 2 | (base ? 8 : 0));
        g.three.levelflags = 0;
        layout();
        draw();
        bool meshpen = false;
        for (auto &l : recorder_log()) {
            if (l.rfind("SSetPen", 0) == 0) meshpen = l.find(",15)") != std::string::npos;
            mesh[base] += meshpen && l.rfind("S3DLineTo", 0) == 0;
        }
        tris[base] = triangles().size();
    }
    EXPECT_EQ(tris[0], 8u);  // shaded, not skipped
    EXPECT_LT(tris[1], 8u);
    EXPECT_LT(mesh[1], mesh[0]);
}

TEST_F(Surf, FloorOnlyWithTheBoxAndNotUnderAFilledBase) {
    fill(3, 3, [](s16 r, s16 c) { return r + c; });
    struct Case {
        u16 flags, levels;
        u8 basepat;
        bool rect, fill, pass;
    } cases[] = {
        {4 | 1, 0, 1, true, true, false},        // box: the floor rectangle filled
        {4 | 1, 2, 1, true, false, true},        // floor bands: no fill under them
        {4 | 1, 0, 0, true, false, false},       // base brush of pattern 0: not filled
        {4 | 1 | 8, 2 | 8, 1, false, false, false},  // base with fill: no floor at all
        {1, 2 | 8, 1, false, false, false},      // no box: no floor
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.levels << " " << int(c.basepat));
        make(GT_SURFACE, 3, 3);
        g.three.surfflags = c.flags;
        g.three.levelflags = c.levels;
        g.three.base = brush{mkdrcolor(200, 200, 0, c.basepat), whitergb};
        layout();
        ASSERT_EQ(g.error, 0);
        draw();
        // The floor rectangle lies at base3 over the whole box.
        bool rect = false, filled = false;
        for (auto &p : polys3(recorder_log()))
            if (p.size() == 5 && p[0].z == g.base3 && p[2].h == g.ext3x && p[2].v == g.ext3y) filled = true;
        // Its back edge along x = ext3x at the slab's bottom: no axis runs there.
        for (auto &s : segments3(recorder_log()))
            if (s.first.z == g.base3 && s.second.z == g.base3 && s.first.h == g.ext3x && s.second.h == g.ext3x &&
                s.first.v == 0 && s.second.v == g.ext3y)
                rect = true;
        EXPECT_EQ(rect, c.rect);
        EXPECT_EQ(filled, c.fill);
    }
}

TEST_F(Surf, WireFramesKeepTheirFlagsAndDrawEveryMeshSegmentOnce) {
    fill(4, 5, [](s16 r, s16 c) { return (r * 3 + c) % 4; });
    for (u16 steps : {0, 2}) {
        SCOPED_TRACE(steps);
        make(GT_WIREFRAME, 4, 5);
        g.three.surfflags = 4 | 1 | 8;
        g.three.levelflags = steps ? 4 : 0;  // surface lines go through the pass
        g.three.smoothsteps = steps;
        layout();
        EXPECT_EQ(g.three.surfflags, 4 | 1 | 8);
        EXPECT_EQ(g.graftype, GT_WIREFRAME);
        draw();
        EXPECT_EQ(g.three.surfflags, 4 | 1 | 8);
        EXPECT_EQ(g.graftype, GT_WIREFRAME);
        // Mesh segments after the mesh pen (width 15): each once, and as
        // many as the grid has edges.
        std::map<std::pair<Pt, Pt>, int> seen;
        bool meshpen = false;
        Pt at{0, 0, 0};
        for (auto &l : recorder_log()) {
            Pt p;
            if (l.rfind("SSetPen", 0) == 0) meshpen = l.find(",15)") != std::string::npos;
            if (sscanf(l.c_str(), "S3DMoveTo(%d,%d,%d)", &p.h, &p.v, &p.z) == 3) at = p;
            if (sscanf(l.c_str(), "S3DLineTo(%d,%d,%d)", &p.h, &p.v, &p.z) == 3) {
                if (meshpen && (at.h != p.h || at.v != p.v)) seen[{std::min(at, p), std::max(at, p)}]++;
                at = p;
            }
        }
        s32 rows = 4, cols = 5, s = steps ? steps : 1;
        s32 R = (rows - 1) * s, K = (cols - 1) * s;
        // Floor-plane and box lines are drawn with other pens; the mesh
        // alone: (R + 1) K + (K + 1) R edges.
        EXPECT_EQ(seen.size(), size_t((R + 1) * K + (K + 1) * R));
        for (auto &e : seen) EXPECT_EQ(e.second, 1);
    }
    // A mesh pen of width 0: every mesh line goes under a pen that draws nothing.
    make(GT_WIREFRAME, 4, 5);
    g.three.surfflags = 4;
    g.three.meshpen.width = 0;
    layout();
    draw();
    int widths = 0;
    for (auto &l : recorder_log()) widths += l == "SSetPen(0x01000000,0x01FFFFFF,15)";
    EXPECT_EQ(widths, 0);
}

TEST_F(Surf, RotationTwoHundredIsRotationTwentyOverTheTurnedBlock) {
    auto value = [](s16 r, s16 c) { return double((r * 7 + c * 5) % 9); };
    fill(3, 4, value);
    make(GT_SURFACE, 3, 4);
    plain();
    g.three.view.rotation = 200;
    layout();
    draw();
    auto turned = polys3(recorder_log());
    fresh();
    fill(3, 4, [&](s16 r, s16 c) { return value(s16(2 - r), s16(3 - c)); });
    make(GT_SURFACE, 3, 4);
    plain();
    g.three.view.rotation = 20;
    layout();
    draw();
    auto straight = polys3(recorder_log());
    EXPECT_EQ(turned, straight);
    EXPECT_FALSE(straight.empty());
}

// ---- Bands and lines on hand-made triangles ---------------------------------------------

struct Levels : Surf {
    s16 levels[260];
    s16 n = 10, L = 100;
    void SetUp() override {
        Surf::SetUp();
        make(GT_SURFACE, 2, 2);
        seriesall(&g, 12);
        for (s16 k = 0; k < 12; k++) g.series[k].line = pen{mkdrcolor(0, 0, 0, 1), whitergb, s16(100 + k)};
        coor3d lo{0, 0, 0}, hi{1000, 1000, 1000};
        view3d side{0, 0, 50, 50, 1001};  // projected h = x, v = z
        D3DSetWorld(&lo, &hi, &side, 0);
        graf_trn2 = trn{0, 0, 1, 0, L, 0};
        for (s16 i = 0; i <= n + 1; i++) levels[i] = s16(i * L / n);
        spass = surfpass{};
        spass.rmax = n;
        spass.rmn1 = s16(n - 1);
        lists();
    }
    coor3d pts[64];
    s16 rng[64];
    void lists() {
        spass.ipnt = pts;
        spass.irng = rng;
        spass.icnt = 0;
        spass.imax = 63;
        spass.grown = 0;
    }
    void TearDown() override {
        if (spass.grown) {
            vxfree(spass.ipnt);
            vxfree(spass.irng);
        }
        spass = surfpass{};
        Surf::TearDown();
    }
    void tri(coor3d a, coor3d b, coor3d c, u16 mode) {
        s16 ka = bandof(levels, 10, n, a.z, mode), kb = bandof(levels, 10, n, b.z, mode),
            kc = bandof(levels, 10, n, c.z, mode);
        coor3d t[3] = {a, b, c};
        s16 k[3] = {ka, kb, kc};
        ASSERT_TRUE(trioutline(levels, mode, t, k));
        s16 imin = std::min({bandof(levels, 10, n, std::clamp<s16>(a.z, 0, L), 0),
                             bandof(levels, 10, n, std::clamp<s16>(b.z, 0, L), 0),
                             bandof(levels, 10, n, std::clamp<s16>(c.z, 0, L), 0)});
        s16 imax = std::max({bandof(levels, 10, n, std::clamp<s16>(a.z, 0, L), 0),
                             bandof(levels, 10, n, std::clamp<s16>(b.z, 0, L), 0),
                             bandof(levels, 10, n, std::clamp<s16>(c.z, 0, L), 0)});
        recorder_clear();
        contdraw(&g, mode, imin, imax);
    }
};

TEST_F(Levels, BandIndexesStayInTheTable) {
    EXPECT_EQ(bandof(levels, 10, n, 0, 0), 0);
    EXPECT_EQ(bandof(levels, 10, n, 9, 0), 0);
    EXPECT_EQ(bandof(levels, 10, n, 10, 0), 1);
    EXPECT_EQ(bandof(levels, 10, n, 100, 0), 9);   // the top belongs to band n - 1
    EXPECT_EQ(bandof(levels, 10, n, 101, 1), 10);  // extended above the scale
    EXPECT_EQ(bandof(levels, 10, n, -1, 1), -1);
    // More levels than height units (h = 0): the largest level not above z.
    s16 many[300];
    for (s16 i = 0; i <= 201; i++) many[i] = s16(i * 50 / 200);
    for (s16 z : {0, 1, 25, 49, 50, 51}) {
        s16 k = bandof(many, 0, 200, z, 1);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 201);
        EXPECT_LE(many[k], z);
        if (k < 201) { EXPECT_GT(many[k + 1], z); }
    }
}

TEST_F(Levels, BandsAndCrossings) {
    // One band: a single polygon.
    tri(coor3d{0, 0, 12}, coor3d{0, 100, 15}, coor3d{0, 50, 18}, 0);
    EXPECT_EQ(recorder_count("SDrawPolygon"), 1);
    // Bands 0 to 3: four polygons, one per band.
    tri(coor3d{0, 0, 5}, coor3d{0, 100, 35}, coor3d{0, 50, 20}, 0);
    EXPECT_EQ(recorder_count("SDrawPolygon"), 5);
    // (0, 0) to (3, 10) crosses level 5 at x 1 (15 div 10), not 2.
    s16 lv[4] = {0, 5, 10, 15};
    coor3d a{0, 0, 0}, b{0, 3, 10};
    spass.icnt = 0;
    ASSERT_TRUE(contintp(lv, 1, &a, 0, &b, 2));
    ASSERT_GE(spass.icnt, 2);
    EXPECT_EQ(spass.ipnt[0].h, 0);  // the start lies on level 0
    EXPECT_EQ(spass.ipnt[1].h, 1);
    EXPECT_EQ(spass.ipnt[1].v, 5);
}

TEST_F(Levels, AnEdgeAlongALevelIsItsContour) {
    tri(coor3d{0, 0, 30}, coor3d{0, 100, 30}, coor3d{0, 50, 80}, 1);
    // Level 3's pen (width 103) draws from one corner to the other.
    auto &log = recorder_log();
    auto it = std::find(log.begin(), log.end(), "SSetPen(0x01000000,0x01FFFFFF,103)");
    bool drawn = false;
    for (; it != log.end(); ++it)
        if (it->rfind("SLineTo", 0) == 0) {
            drawn = true;
            break;
        }
    EXPECT_TRUE(drawn);
}

TEST_F(Levels, FlattenedPointsTakeTheFloorWhileCrossingsComeFromHeights) {
    spass.proj = 1;
    spass.minz = -40;
    coor3d a{0, 0, 0}, b{0, 100, 100};
    spass.icnt = 0;
    ASSERT_TRUE(contintp(levels, 0, &a, 0, &b, 9));
    ASSERT_EQ(spass.icnt, 10);  // the start and 9 crossings
    for (s32 i = 0; i < spass.icnt; i++) {
        EXPECT_EQ(spass.ipnt[i].v, -40) << i;  // projected z: the floor
        if (i) { EXPECT_EQ(spass.ipnt[i].h, i * 10) << i; }
    }
}

TEST_F(Levels, ATriangleAboveTheScaleDrawsNoLine) {
    tri(coor3d{0, 0, 150}, coor3d{0, 100, 160}, coor3d{0, 50, 170}, 1);
    EXPECT_EQ(recorder_count("SLineTo"), 0);
}

// A triangle crossing 30 levels needs at most 3 + 2 x 30 points: the
// stack lists hold it without an allocation.
TEST_F(Levels, ThirtyLevelsAllocateNothing) {
    n = 40;
    L = 400;
    for (s16 i = 0; i <= n + 1; i++) levels[i] = s16(i * L / n);
    spass.rmax = n;
    spass.growths = 0;
    for (u16 mode : {0, 1}) {
        coor3d a{0, 0, 5}, b{0, 100, 305}, c{0, 50, 150};
        s16 ka = bandof(levels, 10, n, a.z, mode), kb = bandof(levels, 10, n, b.z, mode),
            kc = bandof(levels, 10, n, c.z, mode);
        coor3d t[3] = {a, b, c};
        s16 k[3] = {ka, kb, kc};
        ASSERT_TRUE(trioutline(levels, mode, t, k));
        EXPECT_LE(spass.icnt, 64);
    }
    EXPECT_EQ(spass.growths, 0);
    EXPECT_EQ(spass.grown, 0);
}

TEST_F(Levels, GrowingTheListsOnceAndFailingToGrow) {
    n = 60;
    L = 600;
    for (s16 i = 0; i <= n + 1; i++) levels[i] = s16(i * L / n);
    spass.rmax = n;
    spass.growths = 0;
    coor3d a{0, 0, 0}, b{0, 600, 600};
    spass.icnt = 0;
    ASSERT_TRUE(contintp(levels, 0, &a, 0, &b, 59));  // 60 points
    ASSERT_TRUE(contintp(levels, 0, &b, 59, &a, 0));  // 120: grown once
    EXPECT_EQ(spass.growths, 1);
    EXPECT_EQ(spass.imax, 127);
    // A failed growth gives 0 and keeps the lists.
    spass.icnt = 128;
    vxfailalloc(0);
    EXPECT_FALSE(contintp(levels, 0, &a, 0, &b, 2));
    EXPECT_EQ(spass.imax, 127);
}

// 1502 from a surface whose triangles cross more levels than the stack
// lists hold, with one allocation made to fail: that cell is left out, the
// others drawn, and the error stays.
TEST_F(Surf, AFailedGrowthLeavesTheCellOutAndSetsTheError) {
    fill(2, 3, [](s16 r, s16 c) { return c == 2 ? (r ? 200.0 : 0.0) : (r + c) * 1.0; });
    make(GT_SURFACE, 2, 3);
    g.three.surfflags = 1;
    g.three.levelflags = 1;
    manual(0, 200, 100);
    layout();
    ASSERT_EQ(g.error, 0);
    int before = recorder_count("SDrawPolygon");
    draw();
    int full = recorder_count("SDrawPolygon") - before;
    vxfailalloc(0);
    before = recorder_count("SDrawPolygon");
    draw();
    EXPECT_EQ(g.error, GE_WORKMEM);
    int part = recorder_count("SDrawPolygon") - before;
    EXPECT_LT(part, full);
    EXPECT_GT(part, 0);
}

// On random grids the contour segments of every level equal those of an
// independent marching-triangles computation.
TEST_F(Surf, ContourLinesAgreeWithMarchingTriangles) {
    const char *src = getenv("VX_SOURCE_DIR");
    if (!src) GTEST_SKIP() << "VX_SOURCE_DIR not set";
    u32 seed = 4242;
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        fresh();
        s16 rows = s16(2 + rnd() % 5), cols = s16(2 + rnd() % 5);
        std::vector<std::vector<int>> v(rows, std::vector<int>(cols));
        for (auto &row : v)
            for (auto &x : row) x = int(rnd() % 120) - 10;
        fill(rows, cols, [&](s16 r, s16 c) { return double(v[r][c]); });
        make(GT_CONTOUR, rows, cols);
        g.three.levelflags = 8;  // lines only
        manual(0, 100, 10);
        layout();
        ASSERT_EQ(g.error, 0);
        seriesall(&g, 12);
        for (s16 k = 0; k < 12; k++) g.series[k].line = pen{mkdrcolor(0, 0, 0, 1), whitergb, s16(100 + k)};
        draw();
        std::vector<std::string> got;
        int level = -1;
        std::vector<std::pair<int, int>> line;
        auto flush = [&] {
            if (level >= 0 && line.size() >= 2) {
                std::sort(line.begin(), line.end());
                std::string s = std::to_string(level);
                for (auto &p : line) s += " " + std::to_string(p.first) + " " + std::to_string(p.second);
                got.push_back(s);
            }
            line.clear();
        };
        for (auto &l : recorder_log()) {
            int a, b, c;
            if (sscanf(l.c_str(), "SSetPen(%x,%x,%d)", &a, &b, &c) == 3) {
                flush();
                level = c >= 100 ? c - 100 : -1;
            } else if (sscanf(l.c_str(), "SMoveTo(%d,%d)", &a, &b) == 2) {
                flush();
                line.push_back({a, b});
            } else if (sscanf(l.c_str(), "SLineTo(%d,%d)", &a, &b) == 2) {
                line.push_back({a, b});
            }
        }
        flush();
        std::sort(got.begin(), got.end());
        // The same grid for the reference, in box units (value x 100).
        char in[] = "/tmp/vxcontXXXXXX";
        int fd = mkstemp(in);
        ASSERT_GE(fd, 0);
        FILE *f = fdopen(fd, "w");
        fprintf(f, "%d %d %d %d %d %d\n", rows - 1, cols - 1, 10, 10000, 10000 / (cols - 1), 10000 / (rows - 1));
        for (auto &row : v) {
            for (int x : row) fprintf(f, "%d ", x * 100);
            fprintf(f, "\n");
        }
        fclose(f);
        std::string cmd = std::string("python3 ") + src + "/tests/charts/contour_ref.py < " + in;
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::vector<std::string> want;
        char buf[4096];
        while (fgets(buf, sizeof buf, p)) {
            std::string s(buf);
            while (!s.empty() && s.back() == '\n') s.pop_back();
            if (s == "end") break;
            if (!s.empty()) want.push_back(s);
        }
        pclose(p);
        unlink(in);
        EXPECT_EQ(got, want);
        EXPECT_FALSE(want.empty());
    }
}

// ---- Smoothing ------------------------------------------------------------------------------

TEST_F(Surf, OneStepGivesTheSplineValuesNotTheData) {
    // A 3 x 3 grid with one peak; s = 1 makes every cell one sub-cell
    // whose corners are (e(r-1) + 4 e(r) + e(r+1)) / 6 in each direction.
    fill(3, 3, [](s16 r, s16 c) { return r == 1 && c == 1 ? 60.0 : 0.0; });
    make(GT_SURFACE, 3, 3);
    plain();
    g.three.smoothsteps = 1;
    manual(0, 60, 6);
    layout();
    view3guard keep;
    axe3init(&g);
    double e11 = elevdata(1, 1);
    std::set<int> heights;
    recorder_clear();
    spass = surfpass{};
    spass.clip = 1;
    spass.rmax = 6;
    s16 lv[8];
    for (int i = 0; i < 8; i++) lv[i] = s16(i * graf_trn2.length / 6);
    coor3d pts[64];
    s16 rng[64];
    spass.ipnt = pts, spass.irng = rng, spass.imax = 63;
    surfspln(&g, lv, s16(graf_trn2.length / 6), 0);
    for (auto &t : triangles())
        for (auto &p : t) heights.insert(p.z);
    // The peak at the grid point (1, 1): 16/36 of it.
    EXPECT_TRUE(heights.count(int(e11 * 16 / 36))) << e11;
    EXPECT_FALSE(heights.count(int(e11)));
}

TEST_F(Surf, SubCellsPitchesAndTruncation) {
    fill(2, 2, [](s16 r, s16 c) { return r * 3 + c; });
    for (u16 s : {3, 7, 60}) {
        SCOPED_TRACE(s);
        make(GT_SURFACE, 2, 2);
        plain();
        g.three.smoothsteps = s;
        layout();
        draw();
        u16 eff = std::min<u16>(s, 50);
        EXPECT_EQ(triangles().size(), size_t(2 * eff * eff));  // steps above 50 count as 50
    }
    // Pitch 100, s = 3: rows at 0, 33, 66, 100 from the far edge.
    std::set<int> ys;
    make(GT_SURFACE, 2, 2);
    plain();
    g.three.smoothsteps = 3;
    layout();
    view3guard keep;
    axe3init(&g);
    axe3_dely = 100;
    axe3_delx = 100;
    recorder_clear();
    spass = surfpass{};
    spass.clip = 1;
    spass.rmax = 1;
    s16 lv[3] = {0, graf_trn2.length > 0 ? s16(graf_trn2.length) : s16(1), 32767};
    coor3d pts[64];
    s16 rng[64];
    spass.ipnt = pts, spass.irng = rng, spass.imax = 63;
    surfspln(&g, lv, lv[1], 0);
    for (auto &t : triangles())
        for (auto &p : t) ys.insert(100 - p.v);
    EXPECT_EQ(ys, (std::set<int>{0, 33, 66, 100}));
}

// Sub-cell corners against a plain evaluation of the bicubic B-spline,
// and the base faces' edges on the smoothed surface.
TEST_F(Surf, SubCellCornersAreTheBicubicSplineAndTheBaseMeetsThem) {
    auto value = [](s16 r, s16 c) { return double((r * 13 + c * 7) % 10) * 10; };
    fill(4, 4, value);
    make(GT_SURFACE, 4, 4);
    g.three.surfflags = 1 | 8;
    g.three.levelflags = 0;
    g.three.smoothsteps = 4;
    manual(0, 100, 10);
    g.three.view = view3d{30, 30, 50, 50, 1001};
    layout();
    ASSERT_EQ(g.error, 0);
    draw();
    std::vector<std::vector<double>> E(4, std::vector<double>(4));
    s32 R = 3, K = 3, s = 4;
    {
        view3guard keep;
        axe3init(&g);
        for (s16 r = 0; r <= R; r++)
            for (s16 c = 0; c <= K; c++) E[r][c] = elevdata(r, c);
    }
    auto B = [](double t, double p0, double p1, double p2, double p3) {
        double a = (-p0 + 3 * p1 - 3 * p2 + p3) / 6, b = (3 * p0 - 6 * p1 + 3 * p2) / 6, c = (3 * p2 - 3 * p0) / 6,
               d = (p0 + 4 * p1 + p2) / 6;
        return ((a * t + b) * t + c) * t + d;
    };
    auto e = [&](s32 r, s32 c) { return E[std::clamp<s32>(r, 0, R)][std::clamp<s32>(c, 0, K)]; };
    // The height at grid cell (r, c), row step i, column step j.
    auto surface = [&](s32 r, s32 c, s32 i, s32 j) {
        double cols[4];
        for (int k = 0; k < 4; k++) {
            s32 cj = c + 1 - k;
            cols[k] = B(double(i) / s, e(r - 2, cj), e(r - 1, cj), e(r, cj), e(r + 1, cj));
        }
        return B(double(j) / s, cols[0], cols[1], cols[2], cols[3]);
    };
    std::map<std::pair<int, int>, int> drawn;  // (y, x) -> z of the triangles' corners
    for (auto &t : triangles())
        for (auto &p : t) drawn[{p.v, p.h}] = p.z;
    int checked = 0;
    for (s32 r = 1; r <= R; r++)
        for (s32 c = K; c >= 1; c--)
            for (s32 i = 0; i <= s; i++)
                for (s32 j = 0; j <= s; j++) {
                    int y = g.dely3 * (R - r + 1) - (g.dely3 * i) / s, x = g.delx3 * c - (g.delx3 * j) / s;
                    auto it = drawn.find({y, x});
                    if (it == drawn.end()) continue;  // culled by the base
                    double want = std::clamp(surface(r, c, i, j), 0.0, double(g.ext3z));
                    EXPECT_NEAR(it->second, want, 1.0) << r << "," << c << " " << i << "," << j;
                    checked++;
                }
    EXPECT_GT(checked, 20);
    // The base faces' edges (lines after the projected b corner) meet the
    // surface's edge heights.
    int edges = 0;
    for (auto &sg : segments3(recorder_log())) {
        auto it = drawn.find({sg.second.v, sg.second.h});
        if (it != drawn.end() && (sg.second.h == 0 || sg.second.v == 0)) {
            EXPECT_NEAR(sg.second.z, it->second, 1);
            edges++;
        }
    }
    EXPECT_GT(edges, 0);
}

// ---- Contour charts --------------------------------------------------------------------------

TEST_F(Surf, ContourLayoutAxesAndLevels) {
    fill(3, 3, [](s16 r, s16 c) { return r * 3 + c; });
    make(GT_CONTOUR, 3, 3);
    axis &va = g.axes[AX_VALUE];
    va.manual = 1;
    va.minimum = -5;
    va.maximum = 50;
    va.majordiv = 50;
    layout();
    EXPECT_EQ(va.majordiv, 50);
    EXPECT_EQ(va.minimum, -5);
    EXPECT_GE(g.seriescap, 51);
    va.majordiv = 120;
    layout();
    EXPECT_EQ(va.majordiv, 16);
    EXPECT_EQ(va.minimum, 0);
    EXPECT_EQ(va.maximum, 8);
}

TEST_F(Surf, ContourMapFacesTheSheetAndRestoresTheRecord) {
    fill(3, 4, [](s16 r, s16 c) { return r * 4 + c; });
    make(GT_CONTOUR, 3, 4);
    g.three.view = view3d{77, 12, 30, 60, 222};
    g.three.levelflags = 0;  // neither floor bit: bands
    g.datarect = rctg{1000, 2000, 5000, 8000};
    layout();
    ASSERT_EQ(g.error, 0);
    graf before = g;
    draw();
    EXPECT_EQ(std::memcmp(&before.three, &g.three, sizeof g.three), 0);
    EXPECT_EQ(std::memcmp(&before.box3lo, &g.box3lo, sizeof g.box3lo), 0);
    EXPECT_EQ(std::memcmp(&before.box3hi, &g.box3hi, sizeof g.box3hi), 0);
    EXPECT_EQ(before.ext3x, g.ext3x);
    EXPECT_EQ(before.base3, g.base3);
    EXPECT_EQ(before.scal3, g.scal3);
    EXPECT_EQ(g.graftype, GT_CONTOUR);
    // Bands were drawn, from the projected points (SMoveTo/SLineTo).
    EXPECT_GT(recorder_count("SDrawPolygon"), 0);
    // The grid's first row lies along the top (largest projected y), its
    // first column along the left: the lowest values are at the top left.
    {
        view3guard keep;
        coor3d lo{0, 0, 0}, hi{10000, 10000, 10000};
        view3d top{0, 90, 50, 50, 1001};
        D3DSetWorld(&lo, &hi, &top, 0);
        coor3d first{s16((10000 / 2) * 2), 0, 0}, last{0, s16((10000 / 3) * 3), 0};
        D3DWorldToProj(&first);
        D3DWorldToProj(&last);
        EXPECT_GT(first.v, last.v);
        EXPECT_LT(first.h, last.h);
    }
}

TEST_F(Surf, ContourOfOneLevelAndOfLinesOnly) {
    fill(2, 2, [](s16 r, s16 c) { return r + c; });
    make(GT_CONTOUR, 2, 2);
    axis &va = g.axes[AX_VALUE];
    layout();
    va.majordiv = 1;
    g.series[0].fill = brush{mkdrcolor(1, 2, 3, 1), whitergb};
    draw();
    auto &log = recorder_log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "SSetBrush(0x01030201,0x01FFFFFF)");
    EXPECT_EQ(log[1].rfind("SDrawRect", 0), 0u);
    // Lines only: the data-area brush first, the lines over it.
    make(GT_CONTOUR, 2, 2);
    g.three.levelflags = 8;
    g.databrush = brush{mkdrcolor(9, 9, 9, 1), whitergb};
    layout();
    draw();
    size_t rect = 0, line = 0;
    for (size_t i = 0; i < recorder_log().size(); i++) {
        if (recorder_log()[i].rfind("SDrawRect", 0) == 0 && !rect) rect = i + 1;
        if (recorder_log()[i].rfind("SLineTo", 0) == 0 && !line) line = i + 1;
    }
    EXPECT_GT(rect, 0u);
    EXPECT_GT(line, rect);
    EXPECT_EQ(g.three.levelflags, 8);
}

TEST_F(Surf, ContourValuesBeyondTheAxisTakeTheOuterBands) {
    fill(2, 2, [](s16 r, s16 c) { return r ? 500.0 : -500.0 + c; });
    make(GT_CONTOUR, 2, 2);
    manual(0, 10, 5);
    g.three.levelflags = 2 | 8;
    layout();
    for (s16 k = 0; k < g.seriescap; k++) {
        g.series[k].fill = brush{mkdrcolor(u8(k), 0, 0, 1), whitergb};
        g.series[k].line = pen{mkdrcolor(0, 0, 0, 1), whitergb, s16(100 + k)};
    }
    draw();
    std::set<std::string> brushes, pens;
    for (auto &l : recorder_log()) {
        if (l.rfind("SSetBrush(0x010000", 0) == 0) brushes.insert(l.substr(10, 10));
        if (l.rfind("SSetPen", 0) == 0 && l.find(",10") != std::string::npos) pens.insert(l);
    }
    EXPECT_TRUE(brushes.count("0x01000000"));  // band 0
    EXPECT_TRUE(brushes.count("0x01000004"));  // band n - 1
    EXPECT_FALSE(brushes.count("0x01000005"));
    EXPECT_TRUE(pens.count("SSetPen(0x01000000,0x01FFFFFF,100)"));  // line 0 along the minimum
}

TEST_F(Surf, SmoothedContoursHaveMoreSegments) {
    fill(3, 3, [](s16 r, s16 c) { return (r * 3 + c) % 5; });
    make(GT_CONTOUR, 3, 3);
    g.three.levelflags = 8;
    layout();
    draw();
    int plain_lines = recorder_count("SLineTo");
    make(GT_CONTOUR, 3, 3);
    g.three.levelflags = 8;
    g.three.smoothsteps = 5;
    layout();
    recorder_install();
    mapping();
    draw();
    EXPECT_GT(recorder_count("SLineTo"), plain_lines);
}

TEST_F(Surf, OptionsFromFilesDrawWithinTheirTables) {
    fill(3, 3, [](s16 r, s16 c) { return r * c * 1e6 - 3; });
    const u16 flags[] = {0, 0xFFFF, 15, 1 | 8, 2 | 4};
    for (s16 type : {GT_SURFACE, GT_WIREFRAME, GT_CONTOUR})
        for (u16 f : flags)
            for (s16 divs : {1, 3000, 32767}) {
                make(type, 3, 3);
                g.three.surfflags = f;
                g.three.levelflags = u16(f ^ 0x3205);
                g.three.smoothsteps = f % 200;
                manual(0, 10, divs);
                layout();
                if (!g.error) draw();
                SUCCEED();
            }
}
} // namespace

namespace {
// The chart layout and drawing of the dispatch reach surfaces, wire frames
// and contour charts.
TEST_F(Surf, TheDispatchLaysOutAndDrawsTypesEighteenToTwenty) {
    recorder_port.port.portrect = rctg{0, 0, 479, 639};
    recorder_port.port.ascent = 12;  // the default label height the layout reads
    fill(3, 3, [](s16 r, s16 c) { return r * c + 1.0; });
    for (s16 type : {GT_WIREFRAME, GT_CONTOUR, GT_SURFACE}) {
        SCOPED_TRACE(type);
        make(type, 3, 3);
        graflayout(&g);
        ASSERT_EQ(g.error, 0);
        recorder_clear();
        int polys = recorder_count("SDrawPolygon"), lines = recorder_count("S3DLineTo");
        grafrender(&g);
        EXPECT_GT(recorder_count("SDrawPolygon") + recorder_count("S3DLineTo"), polys + lines);
        EXPECT_EQ(g.graftype, type);
    }
}
} // namespace

namespace {
// A wire frame's box and base requests fold into the flags it keeps.
TEST_F(Surf, WireFrameRequestsSurviveItsLayout) {
    fill(2, 2, [](s16 r, s16 c) { return r + c; });
    make(GT_WIREFRAME, 2, 2);
    g.three.surfflags = 1;
    g.three.boxreq = 1;
    g.three.basereq = 1;
    layout();
    EXPECT_EQ(g.three.surfflags, 1 | 4 | 8);
    EXPECT_EQ(g.three.boxreq, 0);
    EXPECT_EQ(g.three.basereq, 0);
}
} // namespace
