/*
 * Checks integer geometry on 16-bit rectangles and on points packed into one 32-bit word, then
 * grid layouts and a colour comparison. Each test builds its inputs as locals and shares nothing
 * with the others, so their order does not matter. Rectangle initializers run top, left, bottom,
 * right, while mkcoor takes the horizontal value before the vertical one, so the two orders are
 * opposite. The layout calls hand back columns, rows and, for brickfit, packed gaps through
 * pointers.
 */
#include <gtest/gtest.h>

#include "lib/geom.h"

TEST(Geom, PointInRectangleIncludesEdges) {
    rctg r{10, 20, 30, 40};
    EXPECT_EQ(ptinrctg(mkcoor(40, 30), &r), 1);   // bottom-right corner
    EXPECT_EQ(ptinrctg(mkcoor(41, 30), &r), 0);
    EXPECT_EQ(ptinrctg(mkcoor(40, 31), &r), 0);
    EXPECT_EQ(ptinrctg(mkcoor(20, 10), &r), 1);
    EXPECT_EQ(ptinrctg(mkcoor(19, 10), &r), 0);
    EXPECT_EQ(coorinrctg(mkcoor(40, 30), mkcoor(20, 10), mkcoor(40, 30)), 1);
    // Only the horizontal part is out of range: 15 lies between 10 and 30, but -1 is left of 0.
    EXPECT_EQ(coorinrctg(mkcoor(-1, 15), mkcoor(0, 10), mkcoor(40, 30)), 0);
}

TEST(Geom, CoorPacksVerticalLowHorizontalHigh) {
    coor c = mkcoor(-3, 7);
    // In 16 bits -3 is 0xFFFD. coor_h has to sign-extend the high half, or it would give 65533.
    EXPECT_EQ(c, 0xFFFD0007u);
    EXPECT_EQ(coor_h(c), -3);
    EXPECT_EQ(coor_v(c), 7);
}

TEST(Geom, IntersectionSharingOnlyAnEdge) {
    rctg a{0, 0, 10, 10}, b{0, 10, 10, 20}, c{};
    // Edges count as inside, so touching at horizontal 10 is a hit of zero width.
    EXPECT_EQ(intrctg(&a, &b, &c), 1);
    EXPECT_EQ(c.left, 10);
    EXPECT_EQ(c.right, 10);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.bottom, 10);

    rctg d{0, 11, 10, 20};
    // The larger left is 11 and the smaller right is 10; left has passed right, so the answer is
    // 0.
    EXPECT_EQ(intrctg(&a, &d, &c), 0);
    EXPECT_EQ(c.left, 11);  // written in any case
    EXPECT_EQ(c.right, 10);

    // the result may be one of the inputs
    rctg e{5, 5, 15, 15};
    EXPECT_EQ(intrctg(&a, &e, &a), 1);
    EXPECT_EQ(a.top, 5);
    EXPECT_EQ(a.left, 5);
    EXPECT_EQ(a.bottom, 10);
    EXPECT_EQ(a.right, 10);
}

TEST(Geom, OffsetMovesInPlace) {
    rctg r{1, 2, 3, 4};
    EXPECT_EQ(offsetrctg(&r, mkcoor(10, -1)), &r);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(r.right, 14);
}

TEST(Geom, ClampsTo16Bits) {
    lrctg l{40000, -40000, 32767, -32768};
    rctg r{};
    lrctg2rctg(&l, &r);
    EXPECT_EQ(r.top, 32767);
    EXPECT_EQ(r.left, -32768);
    EXPECT_EQ(r.bottom, 32767);
    EXPECT_EQ(r.right, -32768);
    s32 v = 32768;
    s16 s = 0;
    // 32768 is one past the limit; keeping just the low 16 bits would turn it into -32768.
    lsclr2sclr(&v, &s);
    EXPECT_EQ(s, 32767);
    v = -123;
    lsclr2sclr(&v, &s);
    EXPECT_EQ(s, -123);
}

TEST(Geom, QuadPick) {
    coor a = mkcoor(0, 0), b = mkcoor(100, 100);
    // The answers are 1 right, 2 top, 3 left, 4 bottom and 0 outside. Ties on a diagonal are
    // fixed: the top-left corner goes left, the top-right one to the top, both bottom ones to the
    // bottom.
    struct {
        s16 h, v;
        u16 want;
    } cases[] = {
        {95, 50, 1}, {50, 5, 2}, {5, 50, 3}, {50, 95, 4}, {50, 50, 4},  // centre goes to the bottom
        {101, 50, 0}, {50, -1, 0},                                      // outside
        {0, 0, 3}, {100, 0, 2}, {0, 100, 4}, {100, 100, 4},             // corners (on diagonals)
    };
    for (auto &c : cases) EXPECT_EQ(quadpick(a, b, mkcoor(c.h, c.v)), c.want) << c.h << "," << c.v;

    // a wide rectangle takes the other branch
    coor wb = mkcoor(200, 100);
    EXPECT_EQ(quadpick(a, wb, mkcoor(190, 50)), 1);
    EXPECT_EQ(quadpick(a, wb, mkcoor(100, 5)), 2);
    EXPECT_EQ(quadpick(a, wb, mkcoor(10, 50)), 3);
    EXPECT_EQ(quadpick(a, wb, mkcoor(100, 95)), 4);
    // flat rectangles
    EXPECT_EQ(quadpick(a, mkcoor(0, 100), mkcoor(0, 50)), 0);
    EXPECT_EQ(quadpick(a, mkcoor(100, 0), mkcoor(50, 0)), 0);
}

TEST(Geom, BrickfitExample) {
    s16 cols = -1, rows = -1;
    coor gaps = 0;
    brickfit(400, 200, 100, 20, 6, &cols, &rows, &gaps, 0);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 3);
    // Gaps lie between items, with none at the outer edges: (400 - 2 * 100) / 1 = 200 across and
    // (200 - 3 * 20) / 2 = 70 down.
    EXPECT_EQ(coor_h(gaps), 200);
    EXPECT_EQ(coor_v(gaps), 70);
}

TEST(Geom, BrickfitNarrowAndSquarish) {
    s16 cols, rows;
    coor gaps;
    // narrower than two items: one column
    brickfit(150, 200, 100, 20, 5, &cols, &rows, &gaps, 0);
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(rows, 5);
    // A single column has no neighbour, so its gap is 0 and not a division by columns minus one.
    EXPECT_EQ(coor_h(gaps), 0);
    EXPECT_EQ(coor_v(gaps), (200 - 100) / 4);
    // lower than two items: one row
    brickfit(400, 30, 50, 20, 3, &cols, &rows, &gaps, 0);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(coor_h(gaps), (400 - 150) / 2);
    EXPECT_EQ(coor_v(gaps), 0);
    // squarish: at most round(sqrt(5)) = 2 columns and rows; 2 x 2 < 5
    brickfit(1000, 1000, 10, 10, 5, &cols, &rows, &gaps, 1);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 3);
    // more items than fit: keep the column limit
    brickfit(400, 100, 100, 20, 30, &cols, &rows, &gaps, 0);
    // 400 / 100 gives 4 columns, and 30 items then need 8 rows, 160 high in a space of 100.
    EXPECT_EQ(cols, 4);
    EXPECT_EQ(rows, 8);
}

TEST(Geom, TilefitExamples) {
    s16 cols = -1, rows = -1;
    tilefit(200, 200, 0, 0, 4, &cols, &rows);
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 2);
    tilefit(200, 200, 0, 0, 1, &cols, &rows);
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(rows, 1);
    tilefit(2, 2, 0, 0, 5, &cols, &rows);  // too small for any tile
    EXPECT_EQ(cols, 5);
    EXPECT_EQ(rows, 1);
    tilefit(500, 100, 1, 1, 5, &cols, &rows);  // a wide desk: one row
    EXPECT_EQ(cols, 5);
    EXPECT_EQ(rows, 1);
    tilefit(100, 100, 10, 10, 4, &cols, &rows);  // gaps: 2 x 2 of 45
    EXPECT_EQ(cols, 2);
    EXPECT_EQ(rows, 2);
}

TEST(Geom, ZeroSizesAndCountsNeverDivideByZero) {
    s16 cols, rows;
    coor gaps;
    // With zero item sizes just the lower bound matters here, not a particular layout.
    brickfit(400, 200, 0, 0, 6, &cols, &rows, &gaps, 0);
    EXPECT_GE(cols, 1);
    EXPECT_GE(rows, 1);
    brickfit(400, 200, 100, 20, 0, &cols, &rows, &gaps, 0);
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(gaps, 0u);
    brickfit(0, 0, 0, 0, 0, &cols, &rows, &gaps, 1);
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(rows, 1);
    brickfit(400, 200, -5, 20, 3, &cols, &rows, &gaps, 1);
    EXPECT_GE(cols, 1);
    brickfit(32767, 32767, 1, 1, 32767, &cols, &rows, &gaps, 0);
    EXPECT_GE(cols, 1);
    EXPECT_GE(rows, 1);
    tilefit(0, 0, 0, 0, 0, &cols, &rows);
    EXPECT_EQ(cols, 1);
    EXPECT_EQ(rows, 1);
    tilefit(0, 0, 0, 0, 3, &cols, &rows);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(rows, 1);
}

TEST(Geom, RgbcmpIgnoresPattern) {
    EXPECT_EQ(rgbcmp(0x01112233, 0x14112233), 1);
    EXPECT_EQ(rgbcmp(0x01112233, 0x01112234), 0);
    // The difference sits in the byte right below the ignored top one, so all 24 low bits must
    // take part.
    EXPECT_EQ(rgbcmp(0x01002233, 0x01102233), 0);
}
