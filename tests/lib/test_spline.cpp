#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/spline.h"
#include "support/recorder.h"

namespace {
struct Spline : ::testing::Test {
    void SetUp() override {
        spl::reset();
        recorder_install();
    }
    // Loads the first three points, draws with the fourth; the h of every
    // point drawn, from the recorded moves and lines.
    static std::vector<std::string> draw(std::vector<coor> pts, s16 n) {
        for (size_t i = 0; i + 1 < pts.size(); i++) splineload(pts[i]);
        recorder_clear();
        splinedraw(n, pts.back());
        return recorder_log();
    }
};

std::vector<std::string> path(const std::vector<std::pair<int, int>> &pts) {
    std::vector<std::string> out;
    for (size_t i = 0; i < pts.size(); i++)
        out.push_back(std::string(i ? "SLineTo(" : "SMoveTo(") + std::to_string(pts[i].first) + "," +
                      std::to_string(pts[i].second) + ")");
    return out;
}
}  // namespace

TEST_F(Spline, EqualPointsStayPut) {
    coor p = mkcoor(37, -12);
    EXPECT_EQ(draw({p, p, p, p}, 5), path({{37, -12}, {37, -12}, {37, -12}, {37, -12}, {37, -12}, {37, -12}}));
}

TEST_F(Spline, EvenSteps) {
    auto pts = {mkcoor(0, 0), mkcoor(100, 0), mkcoor(200, 0), mkcoor(300, 0)};
    EXPECT_EQ(draw(pts, 4), path({{100, 0}, {125, 0}, {150, 0}, {175, 0}, {200, 0}}));
}

TEST_F(Spline, DifferencesAccumulateBelowTheEndAndTruncate) {
    // thirds accumulate to just below 200; truncation gives 199
    auto pts = {mkcoor(0, 0), mkcoor(100, 0), mkcoor(200, 0), mkcoor(300, 0)};
    EXPECT_EQ(draw(pts, 3), path({{100, 0}, {133, 0}, {166, 0}, {199, 0}}));
}

TEST_F(Spline, CurvedSegmentBothAxes) {
    // h follows 0, 0, 600, 600; v runs straight 0, 100, 200, 300 with n = 6
    // (sixths accumulate just below 150 and 200 in v)
    auto pts = {mkcoor(0, 0), mkcoor(0, 100), mkcoor(600, 200), mkcoor(600, 300)};
    EXPECT_EQ(draw(pts, 6),
              path({{100, 100}, {157, 116}, {225, 133}, {300, 149}, {374, 166}, {442, 183}, {500, 199}}));
}

TEST_F(Spline, OneStepIsAStraightPiece) {
    auto pts = {mkcoor(1, 2), mkcoor(3, 4), mkcoor(5, 6), mkcoor(7, 8)};
    EXPECT_EQ(draw(pts, 1), path({{5, 6}, {7, 8}}));
}

TEST_F(Spline, FifthPointReplacesOldest) {
    // the first point is far away; after four more it no longer counts
    splineload(mkcoor(30000, 30000));
    auto pts = {mkcoor(0, 0), mkcoor(100, 0), mkcoor(200, 0), mkcoor(300, 0)};
    EXPECT_EQ(draw(pts, 4), path({{100, 0}, {125, 0}, {150, 0}, {175, 0}, {200, 0}}));
    EXPECT_EQ(spl::knot, 1);
}

TEST_F(Spline, TruncatesTowardZero) {
    double zx = 0, zy = 0, ax = 2.9, ay = -2.9, bx = -2.9, by = 2.9;
    splinefload(&zx, &zy);
    splinefload(&zx, &zy);
    splinefload(&ax, &ay);
    splinefload(&bx, &by);
    coor c;
    EXPECT_EQ(splinecoor(&c, 1, 0), &c);
    EXPECT_EQ(coor_h(c), 2);
    EXPECT_EQ(coor_v(c), -2);
    splinecoor(&c, 1, 1);
    EXPECT_EQ(coor_h(c), -2);
    EXPECT_EQ(coor_v(c), 2);
}

TEST_F(Spline, CoefficientsAndDifferences) {
    double p0 = 0, p1 = 100, p2 = 200, p3 = 300, a, b, c, d;
    splinecoef(&p0, &p1, &p2, &p3, &a, &b, &c, &d);
    EXPECT_DOUBLE_EQ(a, 0);
    EXPECT_DOUBLE_EQ(b, 0);
    EXPECT_DOUBLE_EQ(c, 100);
    EXPECT_DOUBLE_EQ(d, 100);
    double h = 0.5, h2 = 0.25, h3 = 0.125;
    a = 6, b = 2, c = 1, d = 9;
    splinediff(&h, &h2, &h3, &a, &b, &c, &d);
    EXPECT_DOUBLE_EQ(a, 9);
    EXPECT_DOUBLE_EQ(b, 6 * 0.125 + 2 * 0.25 + 1 * 0.5);
    EXPECT_DOUBLE_EQ(c, 6 * 6 * 0.125 + 2 * 2 * 0.25);
    EXPECT_DOUBLE_EQ(d, 6 * 6 * 0.125);
}

TEST_F(Spline, ThreeDimensional) {
    // z runs 0, 100, 200, 300 (thirds again: 199 at the end)
    coor3d pts[] = {{0, 0, 0}, {0, 0, 100}, {600, 600, 200}, {600, 600, 300}};
    for (int i = 0; i < 3; i++) splineload3D(mkcoor(pts[i].h, pts[i].v), pts[i].z);
    recorder_clear();
    splinedraw3D(3, pts[3]);
    std::vector<std::string> want = {"S3DMoveTo(100,100,100)", "S3DLineTo(225,225,133)", "S3DLineTo(374,374,166)",
                                     "S3DLineTo(500,500,199)"};
    EXPECT_EQ(recorder_log(), want);

    // with one step z comes from the same ring slots as h and v
    coor3d q;
    EXPECT_EQ(splinecoor3D(&q, 1, 0), &q);
    EXPECT_EQ(q.h, 600);
    EXPECT_EQ(q.z, 200);
    splinecoor3D(&q, 1, 1);
    EXPECT_EQ(q.z, 300);
}
