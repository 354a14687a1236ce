// High-low, pie, three-dimensional pie and polar charts through the
// recording driver.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "lib/marker.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "chart_fixture.h"
#include "support/recorder.h"

namespace {

const blk none{BLK_NONE, 0, 0, 0};
const double NA = __builtin_nan("");

std::vector<std::vector<int>> parsed(const std::string &slot) {
    std::vector<std::vector<int>> v;
    for (const auto &l : recorder_log()) {
        if (l.rfind(slot + "(", 0) != 0) continue;
        std::vector<int> n;
        const char *p = l.c_str() + slot.size() + 1;
        while (*p && *p != ')') {
            char *e;
            long x = strtol(p, &e, 10);
            if (e == p) break;
            n.push_back(int(x));
            p = *e == ',' ? e + 1 : e;
        }
        v.push_back(n);
    }
    return v;
}

class Charts3 : public ChartTest {
protected:
    void make(s16 type, blk data, u8 mode = 1, rctg where = rctg{0, 0, 9000, 9000}) {
        ChartTest::make(type, data, mode, where);
    }
};

// ---- Pies ----------------------------------------------------------------------------------

TEST_F(Charts3, SliceEdgesSortsAndGaps) {
    // one pie (a column of series values as a row: series are columns)
    cells({{1, 1, 1}});
    make(GT_PIE, blk{0, 0, 0, 2});
    draw();
    auto pies = parsed("SDrawPie");
    ASSERT_EQ(pies.size(), 3u);
    EXPECT_EQ(pies[0][4], 0);
    EXPECT_EQ(pies[0][5], 1200);
    EXPECT_EQ(pies[1][4], 1200);
    EXPECT_EQ(pies[2][4], 2400);
    EXPECT_EQ(pies[2][4] + pies[2][5], 3600);
    // sorts: 1 ascending, 2 descending; negative and empty values make no slice
    cells({{2, -4, 1, NA}}, 1);
    for (u8 sort : {u8(1), u8(2)}) {
        make(GT_PIE, blk{1, 1, 0, 3});
        g.pie.sort = sort;
        draw();
        pies = parsed("SDrawPie");
        ASSERT_EQ(pies.size(), 2u) << int(sort);
        EXPECT_EQ(pies[0][5], sort == 1 ? 1200 : 2400);  // the smaller (larger) first
    }
    // a hidden series leaves its gap
    make(GT_PIE, blk{0, 0, 0, 2});
    graflayout(&g);
    g.series[1].state = 0;
    recorder_clear();
    grafrender(&g);
    pies = parsed("SDrawPie");
    ASSERT_EQ(pies.size(), 2u);
    EXPECT_EQ(pies[1][4], 2400);
    // one slice: a whole oval
    cells({{5}}, 2);
    make(GT_PIE, blk{2, 2, 0, 0});
    draw();
    EXPECT_EQ(int(parsed("SDrawPie").size()), 0);
    EXPECT_EQ(int(parsed("SDrawOval").size()), 1);
}

TEST_F(Charts3, WeightsAndStartAngles) {
    // two pies of totals 10 and 40 weighted by total: a quarter radius
    cells({{4, 16}, {6, 24}});
    make(GT_PIE, blk{0, 1, 0, 1}, 2);  // series are rows: points are the columns
    g.pie.weighting = 1;
    draw();
    auto ovals = parsed("SDrawPie");
    ASSERT_EQ(ovals.size(), 4u);
    s32 r0 = (ovals[0][3] - ovals[0][1]) / 2, r1 = (ovals[2][3] - ovals[2][1]) / 2;
    EXPECT_NEAR(double(r0) / r1, 0.25, 0.01);
    // weight cell of -5 weighs 1
    num(ws, 5, 0, -5);
    EXPECT_EQ(piewght(&g, 0, 10), 10);
    g.pie.weighting = 2;
    g.pieweights = blk{5, 5, 0, 1};
    EXPECT_EQ(piewght(&g, 0, 10), 1);
    // all empty pies weighted by total: radius 0, no division
    make(GT_PIE, blk{10, 11, 0, 1}, 2);
    g.pie.weighting = 1;
    graflayout(&g);
    EXPECT_EQ(g.error, 0);
    EXPECT_EQ(g.pie.largestweight, 0);
    recorder_clear();
    grafrender(&g);
    EXPECT_EQ(int(parsed("SDrawPie").size()) + int(parsed("SDrawOval").size()), 0);
    // start -30 is stored as 330
    make(GT_PIE, blk{0, 1, 0, 1}, 2);
    g.pie.start = -30;
    graflayout(&g);
    EXPECT_EQ(g.pie.start, 330);
}

TEST_F(Charts3, OffsetsAgainstAnIndependentComputation) {
    for (u16 mode = 0; mode <= 4; ++mode)
        for (s16 angle = -400; angle <= 760; angle += 7) {
            s16 dx, dy;
            u16 al = pieoffs(mode, angle, 35, 1000, 20, 240, &dx, &dy);
            double d = mode == 0 ? 240 : (mode == 2 || mode == 4) ? 666 + 200 : 1000 + 200 + 240;
            double a = std::fmod(std::fmod(double(angle), 360) + 360, 360) * M_PI / 180;
            double ex = std::cos(a) * d, ey = std::sin(a) * d;
            if (mode >= 3) ey *= std::sin(35 * M_PI / 180);
            EXPECT_NEAR(dx, ex, 3) << mode << " " << angle;
            EXPECT_NEAR(dy, ey, 3) << mode << " " << angle;
            int o = int(((int(std::fmod(std::fmod(double(angle), 360) + 360, 360)) + 22) % 360) / 45);
            const u16 want[8] = {4, 0, 1, 2, 6, 10, 9, 8};
            EXPECT_EQ(al, (mode == 2 || mode == 4) ? 5 : want[o]) << mode << " " << angle;
        }
    // an outside label at 180 degrees: right edge at its point, centred
    s16 dx, dy;
    EXPECT_EQ(pieoffs(1, 180, 90, 1000, 0, 100, &dx, &dy), 6);
    EXPECT_EQ(dx, -1100);
    EXPECT_EQ(dy, 0);
}

TEST_F(Charts3, LabelsAreSharesAndPickAsValueLabels) {
    cells({{1, 3}});
    // no labels: the radius the plot allows
    make(GT_PIE, blk{0, 0, 0, 1});
    draw();
    s32 bare = g.pie.radius;
    // percentages inside, framed: shares of the pie's total
    for (int i = 0; i < 2; ++i) g.series[i].labelflags = 0x10 | 2;
    g.valuelabel.fill = drsetpattern(g.valuelabel.fill, 1);
    draw();
    auto texts = [] {
        std::vector<std::string> v;
        for (const auto &l : recorder_log())
            if (l.rfind("SJustifyText(", 0) == 0) v.push_back(l);
        return v;
    };
    auto in = texts();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_NE(in[0].find("\"25%\""), std::string::npos) << in[0];
    EXPECT_NE(in[1].find("\"75%\""), std::string::npos) << in[1];
    EXPECT_EQ(g.pie.radius, bare);
    // a pick on a label's text is the value labels, one beside it is not; knobs show them
    for (int i = 0; i < 2; ++i) {
        int x, y;
        ASSERT_EQ(sscanf(in[size_t(i)].c_str(), "SJustifyText(%d,%d", &x, &y), 2);
        u16 part = 0, index = 99;
        coor at = mkcoor(v2wx(s16(x)), v2wy(s16(y)));  // the text's corner inside the label's box
        ASSERT_EQ(pickgraf(&g, at, &part, &index), 1);
        EXPECT_EQ(part, GP_VALUELABELS) << i;
        recorder_clear();
        slctgraf(&g, GP_VALUELABELS, s16(i), 1);
        EXPECT_FALSE(parsed("SDrawOval").empty()) << i;
    }
    u16 part = 0, index = 0;
    const rctg &ip = g.innerplot;
    pickgraf(&g, mkcoor(s16((s32(ip.left) + ip.right) / 2), s16((s32(ip.top) + ip.bottom) / 2 - 100)), &part, &index);
    EXPECT_NE(part, GP_VALUELABELS);
    // (outside labels shrinking the radius need real text metrics: see the printed pies)
}

TEST_F(Charts3, SevenPiesInThreeColumns) {
    std::vector<std::vector<double>> rows(2, std::vector<double>(7, 1));
    cells(rows);
    make(GT_PIE, blk{0, 1, 0, 6}, 2, rctg{0, 0, 9000, 13000});
    g.pie.titles = 0;
    graflayout(&g);
    g.pie.columns = 3;  // as a narrower plot would give
    g.pie.rows = 3;
    recorder_clear();
    grafrender(&g);
    std::vector<s32> centres;
    for (const auto &p : parsed("SDrawPie")) centres.push_back((p[1] + p[3]) / 2);
    ASSERT_EQ(centres.size(), 14u);
    // the seventh pie stands under the middle column
    EXPECT_NEAR(centres[12], centres[2], 1);
}

TEST_F(Charts3, UntitledPiesShowTheirNumber) {
    cells({{1, 2}, {3, 4}});
    make(GT_PIE, blk{0, 1, 0, 1}, 2);
    draw();
    std::vector<std::string> texts;
    for (const auto &l : recorder_log())
        if (l.rfind("SJustifyText(", 0) == 0) texts.push_back(l);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("\"1\""), std::string::npos);
    EXPECT_NE(texts[1].find("\"2\""), std::string::npos);
}

TEST_F(Charts3, ManySeriesAllocateTheOrder) {
    std::vector<std::vector<double>> rows(1, std::vector<double>(33, 1));
    cells(rows);
    make(GT_PIE, blk{0, 0, 0, 32});
    graflayout(&g);
    ASSERT_EQ(g.error, 0);
    vxfailalloc(0);
    recorder_clear();
    grafrender(&g);
    vxfailalloc(-1);
    EXPECT_EQ(g.error, GE_WORKMEM);
}

TEST_F(Charts3, ThreeDimensionalPies) {
    cells({{200, 160}});
    for (s16 elev : {s16(90), s16(0), s16(30)}) {
        SCOPED_TRACE(elev);
        make(GT_PIE3D, blk{0, 0, 0, 1});
        g.three.view.elevation = elev;
        draw();
        s32 r = g.pie.radius;
        s32 t = s32((s64(icos(elev)) * (r / 10)) >> 14), ry = s32((s64(isin(elev)) * r) >> 14);
        EXPECT_EQ(pie_tovl.bottom - pie_tovl.top, 2 * ry);
        EXPECT_EQ(pie_tovl.top - pie_bovl.top, 2 * t);
        if (elev == 90) {
            EXPECT_EQ(t, 0);
        }
        if (elev == 0) {
            EXPECT_EQ(2 * t, 2 * (r / 10));
        }
        // slices 0-200 and 200-360: two polygons of top faces (arcs) then faces
        EXPECT_GT(int(parsed("SDrawPolygon").size()), 2);
    }
    // one series: disc and front wall
    cells({{5}}, 1);
    make(GT_PIE3D, blk{1, 1, 0, 0});
    draw();
    EXPECT_EQ(int(parsed("SDrawPolygon").size()), 3);  // the disc, the wall shaded and framed
}

// An independent model of the three-dimensional pie: each slice is cut by the
// cells [0,90) right, [90,270) left, [270,450) right and, past a full turn,
// [450,630) left and [630,720) right again (turned back by 360); the pieces
// are ordered from the back and drawn as the back slice (both faces), the
// front slice (none), left pieces (end face) and right pieces (start face).
struct mpiece {
    int series, start, sedge, end, eedge, key, middle;
};
struct drawn {
    int a1, extent, frames, cx, cy;
    bool operator==(const drawn &o) const {
        // the model's sines are exact, the drawing's 14-bit: a unit apart at most
        return a1 == o.a1 && extent == o.extent && frames == o.frames && std::abs(cx - o.cx) <= 1 &&
               std::abs(cy - o.cy) <= 1;
    }
};
std::ostream &operator<<(std::ostream &o, const drawn &d) {
    return o << "{" << d.a1 << "," << d.extent << " f" << d.frames << " @" << d.cx << "," << d.cy << "}";
}

std::vector<drawn> modelpie(const std::vector<double> &v, const std::vector<int> &hidden, const std::vector<int> &explode,
                            int start, int elev, const rctg &tovl) {
    double total = 0;
    for (double x : v)
        if (x > 0) total += x;
    std::vector<mpiece> left, right;
    int a = start;
    double sum = 0;
    for (int k = 0; k < int(v.size()); ++k) {
        if (!(v[size_t(k)] > 0)) continue;
        sum += v[size_t(k)];
        int ext = int(std::trunc(sum * 360 / total + 0.5)) + start - a;
        int s = ((a % 360) + 360) % 360, e = s + ext, mid = s + ext / 2;
        a += ext;
        if (!ext) continue;
        const int lo[] = {0, 90, 270, 450, 630}, hi[] = {90, 270, 450, 630, 720};
        for (int c = 0; c < 5; ++c) {
            if (hi[c] <= s || lo[c] > e) continue;
            int ps = std::max(s, lo[c]), pe = std::min(e, hi[c]), turn = c >= 3 ? 360 : 0;
            mpiece p{k, ps - turn, ps == s, pe - turn, e < hi[c], 0, mid};
            int m = (p.start + p.end) / 2;
            if (c == 1 || c == 3)
                p.key = m, left.push_back(p);
            else
                p.key = c == 0 ? m : m - 360, right.push_back(p);
            if (e < hi[c]) break;
        }
    }
    std::stable_sort(left.begin(), left.end(), [](auto &x, auto &y) { return x.key < y.key; });
    std::stable_sort(right.begin(), right.end(), [](auto &x, auto &y) { return x.key > y.key; });
    for (auto &p : right) {
        int s = p.start % 360, e = p.end % 360;
        if (e < s) s -= 360;
        if (s > 180) s -= 360, e -= 360;
        p.start = s, p.end = e;
    }
    int L = int(left.size()) - 1, R = int(right.size()) - 1, n = std::max(L, R);
    bool backjoin = L > 0 && R > 0 && left[0].series == right[0].series;
    bool frontjoin = L >= 0 && R >= 0 && left.back().series == right.back().series;
    std::vector<std::pair<mpiece, int>> order;
    for (int i = 0; i <= n; ++i) {
        if (i == 0 && backjoin) {
            mpiece j = right[0];
            j.end = left[0].end, j.eedge = left[0].eedge, j.middle = left[0].middle;
            order.push_back({j, 3});
        } else if (i == n && frontjoin) {
            mpiece j = left[size_t(L)];
            j.end = right[size_t(R)].end + 360, j.eedge = right[size_t(R)].eedge;
            order.push_back({j, 0});
        } else {
            if (i <= L && !(i == L && frontjoin)) order.push_back({left[size_t(i)], 2});
            if (i <= R && !(i == R && frontjoin)) order.push_back({right[size_t(i)], 1});
        }
    }
    std::vector<drawn> out;
    int r2 = tovl.right - tovl.left, cx = (tovl.left + tovl.right) / 2, cy = (tovl.top + tovl.bottom) / 2;
    for (auto &[p, faces] : order) {
        if (std::count(hidden.begin(), hidden.end(), p.series)) continue;
        int frames = 0;
        if (p.end - p.start == 180 && p.start >= -89 && p.start <= 89 && p.sedge && p.eedge)
            frames = 1;
        else
            frames = (p.sedge && (faces & 1)) + (p.eedge && (faces & 2));
        if (p.start < 0) ++frames;
        if (p.end > 180) ++frames;
        int dx = 0, dy = 0, e = std::max(explode[size_t(p.series)], 0);
        if (e) {
            int d = e * r2 / 200, m = ((p.middle % 360) + 360) % 360;
            double rad = m * M_PI / 180, el = elev * M_PI / 180;
            dx = int(std::floor(std::cos(rad) * d + 1e-9));
            dy = int(std::floor(std::sin(el) * std::floor(d * std::sin(rad) + 1e-9) + 1e-9));
        }
        out.push_back(drawn{p.start * 10, (p.end - p.start) * 10, frames, cx + dx, cy + dy});
    }
    return out;
}

// The pieces of the log: a move to the centre, the top face's arc joined and
// filled; then every shaded face or wall is framed once.
std::vector<drawn> loggedpie() {
    std::vector<drawn> out;
    const auto &log = recorder_log();
    for (size_t i = 1; i < log.size(); ++i) {
        int t, l, b, r, a, e, j, x, y;
        if (i + 1 < log.size() &&
            sscanf(log[i].c_str(), "SSegmentArc(%d,%d,%d,%d,%d,%d,%d)", &t, &l, &b, &r, &a, &e, &j) == 7 && j == 1 &&
            log[i + 1] == "SDrawPolygon(3,0)" && sscanf(log[i - 1].c_str(), "SMoveTo(%d,%d)", &x, &y) == 2)
            out.push_back(drawn{a, e, 0, x, y});
        else if (log[i] == "SDrawPolygon(0,3)" && !out.empty())
            ++out.back().frames;
    }
    return out;
}

TEST_F(Charts3, ThreeDimensionalPiesAgainstAModelOfTheCut) {
    // the fixed cases first, then random slice sets
    struct pcase {
        std::vector<double> v;
        int start, elev;
        std::vector<int> hidden, explode;
    };
    std::vector<pcase> cases = {
        {{200, 160}, 0, 30, {}, {0, 0}},             // 0-200 both faces, 200-360 none
        {{180, 90, 90}, 0, 30, {}, {0, 0, 0}},       // a half from 0: one face polygon
        {{1, 1, 1, 1}, 45, 60, {2}, {0, 0, 0, 0}},   // a hidden slice leaves its gap
        {{1, 2, 3}, 10, 45, {}, {0, 25, 0}},         // an exploded slice
        {{90, 180, 90}, 90, 20, {}, {0, 0, 0}},      // slice edges on the cuts
    };
    unsigned seed = 12345;
    auto rnd = [&](int n) { return int((seed = seed * 1103515245u + 12345u) >> 16) % n; };
    for (int k = 0; k < 60; ++k) {
        pcase c;
        int n = 2 + rnd(9);
        for (int i = 0; i < n; ++i) {
            c.v.push_back(rnd(5) == 0 && i + 1 < n ? 0 : 1 + rnd(40));  // empty cells inside the block
            c.explode.push_back(rnd(4) == 0 ? rnd(60) - 10 : 0);
            if (rnd(6) == 0) c.hidden.push_back(i);
        }
        c.start = rnd(720) - 360, c.elev = rnd(91);
        cases.push_back(c);
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        const pcase &c = cases[k];
        SCOPED_TRACE("case " + std::to_string(k));
        std::vector<std::vector<double>> row(1);
        for (double x : c.v) row[0].push_back(x ? x : NA);
        cells(row, s16(k));  // a row of its own for each case
        make(GT_PIE3D, blk{s16(k), s16(k), 0, s16(c.v.size() - 1)});
        g.pie.start = s16(((c.start % 360) + 360) % 360);
        g.three.view.elevation = s16(c.elev);
        graflayout(&g);
        ASSERT_EQ(size_t(g.nseries), c.v.size());
        for (size_t i = 0; i < c.v.size(); ++i) {
            g.series[i].labelflags = 0;
            g.series[i].explode = s16(c.explode[i]);
            g.series[i].state = std::count(c.hidden.begin(), c.hidden.end(), int(i)) ? 0 : 1;
        }
        draw();
        EXPECT_EQ(loggedpie(), modelpie(c.v, c.hidden, c.explode, g.pie.start, c.elev, pie_tovl));
    }
}

// ---- High-low --------------------------------------------------------------------------------

TEST_F(Charts3, HighLowGridBarsAndTicks) {
    // 5 series of (high, low, close) columns over 3 points
    std::vector<std::vector<double>> rows = {{5, 1, 6, 1, 5, 3, 1, 2, NA, 1, 1, 1, 2, 3, 4},
                                             {4, 2, 3, 2, 4, 3, 1, 2, 3, 1, 1, 1, 2, 3, 4},
                                             {3, 1, 2, 1, 3, 2, NA, 2, 2, 1, 1, 1, 2, 3, 4}};
    cells(rows);
    make(GT_HIGHLOW, blk{0, 2, 0, 14}, 3, rctg{0, 0, 12000, 16000});
    graflayout(&g);
    ASSERT_EQ(g.error, 0);
    ASSERT_EQ(g.nseries, 5);
    EXPECT_EQ(g.pie.columns, 3);
    EXPECT_EQ(g.pie.rows, 2);
    subppwnd(&g, 0);
    rctg first = subp_pwnd;
    subppwnd(&g, 1);
    s32 xdel = subp_pwnd.left - first.left;
    subppwnd(&g, 3);
    EXPECT_EQ(subp_pwnd.left - first.left, xdel / 2);  // the last row shifted by half a cell
    recorder_clear();
    grafrender(&g);
    EXPECT_GT(int(parsed("SLineTo").size()), 0);
    // one series: never a title
    make(GT_HIGHLOW, blk{0, 2, 0, 2}, 3);
    graflayout(&g);
    EXPECT_EQ(g.pie.titleheight, 0);
    // reversed extremes draw the same bar; a close above both lengthens it
    seri s{};
    s.range1 = blk{0, 2, 0, 0};
    s.range2 = blk{0, 2, 1, 1};
    s.range3 = blk{0, 2, 2, 2};
    double mx = 0, mn = 0;
    hilorang(&s, 3, &mx, &mn);
    EXPECT_EQ(mx, 6);  // the close above 5 and 1
    EXPECT_EQ(mn, 1);
    // type 13 draws nothing in the plot
    make(13, blk{0, 2, 0, 14}, 3);
    graflayout(&g);
    recorder_clear();
    grafrender(&g);
    EXPECT_EQ(int(parsed("SLineTo").size()), 0);
}

TEST_F(Charts3, HighLowScalesAndSmallCells) {
    // series 0 spans 1-5, series 1 spans 10-50 (high, low and close columns)
    cells({{5, 1, 3, 50, 10, 30}, {4, 2, 3, 40, 20, 30}});
    // the vertical lines drawn with a pen: lengths, and where they stand
    std::vector<int> xs;
    auto lines = [&](const std::vector<std::string> &pens) {
        std::vector<int> len;
        xs.clear();
        int x0 = 0, y0 = 0;
        bool ours = false;
        for (const auto &l : recorder_log()) {
            int x, y;
            if (l.rfind("SSetPen(", 0) == 0)
                ours = std::any_of(pens.begin(), pens.end(), [&](auto &p) { return l.rfind("SSetPen(" + p, 0) == 0; });
            if (sscanf(l.c_str(), "SMoveTo(%d,%d)", &x, &y) == 2) x0 = x, y0 = y;
            if (ours && sscanf(l.c_str(), "SLineTo(%d,%d)", &x, &y) == 2 && x == x0 && y != y0)
                len.push_back(std::abs(y - y0)), xs.push_back(x);
        }
        return len;
    };
    auto bars = [&] { return lines({"0x0100FF00", "0x01FF00FF"}); };
    auto pens = [&] {
        g.series[0].line.color = mkdrcolor(0, 255, 0, 1);
        g.series[1].line.color = mkdrcolor(255, 0, 255, 1);
    };
    auto firstbars = [&](std::vector<int> v) { return std::pair{v.at(0), v.at(2)}; };  // point 0 of each cell
    // each cell scaled to its own series: the two first bars fill alike
    make(GT_HIGHLOW, blk{0, 1, 0, 5}, 3, rctg{0, 0, 12000, 16000});
    graflayout(&g);
    ASSERT_EQ(g.nseries, 2);
    pens();
    draw();
    auto [a0, a1] = firstbars(bars());
    EXPECT_NEAR(double(a1) / a0, 1.0, 0.35);
    // grid lines of the major pen stand on every point of every cell
    std::vector<int> barx = xs;
    char major[16];
    snprintf(major, sizeof major, "0x%08X", unsigned(g.axes[AX_CATEGORY].majorpen.color));
    lines({major});
    for (int x : barx) EXPECT_TRUE(std::count(xs.begin(), xs.end(), x)) << x;
    // a manual value axis is shared: the second bar is ten times the first
    axis &v = g.axes[AX_VALUE];
    v.manual = 1, v.minimum = 0, v.maximum = 60;
    draw();
    auto [m0, m1] = firstbars(bars());
    EXPECT_NEAR(double(m1) / m0, 10.0, 0.2);
    // cells under 720 twips: bars and ticks only, no titles, labels or axes
    make(GT_HIGHLOW, blk{0, 1, 0, 5}, 3, rctg{0, 0, 1400, 1400});
    graflayout(&g);
    pens();
    draw();
    EXPECT_EQ(g.toosmall, 1);
    EXPECT_TRUE(parsed("SJustifyText").empty());
    EXPECT_EQ(bars().size(), 4u);
}

// ---- Polar -------------------------------------------------------------------------------------

TEST_F(Charts3, PolarPositionsAndAngles) {
    EXPECT_EQ(poledegrees(-M_PI / 2), 270);
    EXPECT_EQ(poledegrees(7), 41);
    EXPECT_EQ(poledegrees(0), 0);
    cells({{-2, 0}, {2, 0}, {1, 1}});
    make(GT_POLAR, blk{0, 2, 0, 1}, 3);
    draw();
    loadpole(&g);
    double r = -2;
    coor left, right;
    tranpole(&r, 0, &left);
    r = 2;
    tranpole(&r, 0, &right);
    s32 cx = (s32(g.innerplot.left) + g.innerplot.right) >> 1;
    EXPECT_EQ(coor_h(left) - cx, -(coor_h(right) - cx));
    EXPECT_EQ(coor_v(left), coor_v(right));
    // at the minimum radius: the centre
    r = g.axes[AX_VALUE].minimum;
    coor c;
    tranpole(&r, 77, &c);
    EXPECT_EQ(coor_h(c), cx);
    // a logarithmic scale from 0: 1505
    make(GT_POLAR, blk{0, 2, 0, 1}, 3);
    g.axes[AX_VALUE].scale = SCALE_LOG;
    g.axes[AX_VALUE].manual = 1;
    g.axes[AX_VALUE].minimum = 0;
    g.axes[AX_VALUE].maximum = 100;
    graflayout(&g);
    EXPECT_EQ(g.error, GE_LOGMIN);
    // a 0-point label font does not divide by zero
    make(GT_POLAR, blk{0, 2, 0, 1}, 3);
    g.labelstyle.font.size = 0;
    graflayout(&g);
    EXPECT_EQ(g.error, 0);
}

TEST_F(Charts3, PolarSpokesAndMarkers) {
    cells({{1, 0}, {2, 1}, {3, 2}});
    make(GT_POLAR, blk{0, 2, 0, 1}, 3);
    g.axes[AX_VALUE].manual = 1;
    g.axes[AX_VALUE].minimum = 0;
    g.axes[AX_VALUE].maximum = 3;
    g.axes[AX_VALUE].majordiv = 1;
    g.axes[AX_VALUE].minordiv = 1;
    draw();
    size_t lines1 = parsed("SLineTo").size();
    g.axes[AX_VALUE].majordiv = 3;
    recorder_clear();
    grafrender(&g);
    EXPECT_EQ(parsed("SLineTo").size(), lines1 + 8);  // eight spokes with more divisions
    // markers only for a series with a shape
    EXPECT_EQ(int(parsed("SDrawOval").size()) > 0, true);  // rings
    size_t ovals = parsed("SDrawOval").size();
    g.series[0].mark.color = drsetpattern(g.series[0].mark.color, 1);
    recorder_clear();
    grafrender(&g);
    EXPECT_GT(recorder_log().size(), 0u);
    EXPECT_GE(parsed("SDrawOval").size() + parsed("SDrawRect").size() + parsed("SDrawPolygon").size(), ovals);
}

TEST_F(Charts3, SmoothedSeriesFollowsTheBSplineInRadiusAndAngle) {
    // one series of (r, theta) points, smoothed: each segment is the uniform
    // cubic B-spline of the four newest ring points, the first point counted
    // three times and the last twice more at the end
    const std::vector<std::pair<double, double>> pts = {{1, 0}, {3, 0.8}, {2, 2.1}, {4, 3.0}, {2.5, 4.4}, {3.5, 5.9}};
    std::vector<std::vector<double>> rows;
    for (auto [r, t] : pts) rows.push_back({r, t});
    cells(rows);
    make(GT_POLAR, blk{0, s16(pts.size() - 1), 0, 1}, 3);
    graflayout(&g);
    ASSERT_EQ(g.error, 0);
    ASSERT_EQ(g.nseries, 1);
    g.series[0].smoothing = 1;
    g.series[0].mark.color = drsetpattern(g.series[0].mark.color, 0);
    draw();
    loadpole(&g);
    std::vector<std::pair<double, double>> ring = {pts[0], pts[0], pts[0]};
    std::vector<std::pair<int, int>> want;
    auto segment = [&](std::pair<double, double> q) {
        ring.push_back(q);
        auto [p0, p1, p2, p3] = std::tuple{ring[ring.size() - 4], ring[ring.size() - 3], ring[ring.size() - 2], ring.back()};
        for (int k = 0; k <= 10; ++k) {
            double u = k / 10.0, b0 = (1 - u) * (1 - u) * (1 - u) / 6, b1 = (3 * u * u * u - 6 * u * u + 4) / 6,
                   b2 = (-3 * u * u * u + 3 * u * u + 3 * u + 1) / 6, b3 = u * u * u / 6;
            double r = b0 * p0.first + b1 * p1.first + b2 * p2.first + b3 * p3.first;
            double t = b0 * p0.second + b1 * p1.second + b2 * p2.second + b3 * p3.second;
            int deg = int(std::lround(t * 180 / M_PI)) % 360;  // whole degrees, half away from zero
            coor c;
            tranpole(&r, s16(deg), &c);
            want.push_back({coor_h(c), coor_v(c)});
        }
    };
    for (size_t i = 1; i < pts.size(); ++i) segment(pts[i]);
    segment(pts.back());
    segment(pts.back());
    // the series' moves and lines: the ones after the last ring of the axes
    std::vector<std::pair<int, int>> got;
    for (const auto &l : recorder_log()) {
        int x, y;
        if (l.rfind("SIntClipRect(", 0) == 0) got.clear();
        if (sscanf(l.c_str(), "SMoveTo(%d,%d)", &x, &y) == 2 || sscanf(l.c_str(), "SLineTo(%d,%d)", &x, &y) == 2)
            got.push_back({x, y});
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 2) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 2) << i;
    }
}

TEST_F(Charts3, RingLabelsOnTheDiagonal) {
    cells({{1, 0}, {2, 1}, {3, 2}});
    make(GT_POLAR, blk{0, 2, 0, 1}, 3);
    axis &a = g.axes[AX_VALUE];
    a.manual = 1, a.minimum = 0, a.maximum = 3, a.majordiv = 3, a.minordiv = 1;
    g.valuelabel.fill = drsetpattern(g.valuelabel.fill, 0);  // unframed labels: the text at the point
    g.valuelabel.fillback &= 0x00FFFFFF;
    draw();
    loadpole(&g);
    s32 R = graf_trn0.length, w = g.axes[AX_CATEGORY].axispen.width;
    s32 cx = (s32(g.innerplot.left) + g.innerplot.right) >> 1, cy = (s32(g.innerplot.top) + g.innerplot.bottom) >> 1;
    auto texts = parsed("SJustifyText");
    ASSERT_GE(texts.size(), 4u);  // rings 0-3, drawn last
    texts.erase(texts.begin(), texts.end() - 4);
    for (s32 i = 0; i <= 3; ++i) {
        s32 ri = s32(std::trunc(double(i) * R / 3 + 0.5)), d = s32(ri * 0.707 + 0.5);
        EXPECT_EQ(texts[size_t(i)][0], cx + d + w) << i;
        EXPECT_EQ(texts[size_t(i)][1], cy + d + w) << i;
    }
    // the lines are clipped to the inner plot, the rings are not
    const auto &log = recorder_log();
    auto clip = std::find_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("SIntClipRect(", 0) == 0; });
    ASSERT_NE(clip, log.end());
    auto firstoval = std::find_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("SDrawOval(", 0) == 0; });
    EXPECT_LT(firstoval - log.begin(), clip - log.begin());
}

}  // namespace
