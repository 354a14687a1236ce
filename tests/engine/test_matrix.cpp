// The matrix command through compiled command lines: the operations' cases,
// their errors, and the peer values.
#include <cmath>

#include "analysis_util.h"
#include "engine/matrix.h"
#include "engine/tables.h"

namespace {

using Matrix = AnalysisTest;

// The tolerance is relative for large values and absolute for small ones: a wanted 1000 allows
// 1e-6, a wanted 0.5 allows 1e-9. A NaN result fails, since it compares false with any limit.
void near(double got, double want, const std::string &what) {
    EXPECT_LE(std::fabs(got - want), 1e-9 * std::max(1.0, std::fabs(want))) << what << ": " << got << " vs " << want;
}

TEST_F(Matrix, CasesOfTheOperations) {
    // One run of the command. The source is marked first and the blocks of more after it, in
    // order; err is 0 for success, and for a refusal want is not looked at.
    struct Case {
        const char *what;
        std::vector<std::vector<double>> src;  // at A1
        std::vector<blk> more;                 // blocks marked after the source
        const char *line;
        s16 err;
        std::vector<std::vector<double>> want;  // at the last marked block's first cell
    };
    // The first determinant is 1*4 - 2*3 = -2. The solve cases take the last column as the
    // right-hand side: 2x + y = 5 and x + 3y = 10 give 1 and 3. The product starts with 1*7 + 2*9
    // + 3*11 = 58; a destination of one cell grows to the size of the result, while a marked 3 x 3
    // block does not fit a 2 x 2 result and is refused.
    const std::vector<Case> cases = {
        {"determinant 2x2", {{1, 2}, {3, 4}}, {b(5, 5, 5, 5)}, "matrix determinant", 0, {{-2}}},
        {"determinant of 3x2 uses 2x2", {{1, 2}, {3, 4}, {9, 9}}, {b(5, 5, 5, 5)}, "matrix determinant", 0, {{-2}}},
        {"determinant with a zero row", {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}, {b(5, 5, 5, 5)}, "matrix determinant", 0, {{0}}},
        {"determinant 1x1", {{7.5}}, {b(5, 5, 5, 5)}, "matrix determinant", 0, {{7.5}}},
        {"determinant odd permutation", {{0, 1}, {1, 0}}, {b(5, 5, 5, 5)}, "matrix determinant", 0, {{-1}}},
        {"inverse", {{4, 7}, {2, 6}}, {b(5, 5, 5, 5)}, "matrix invert", 0, {{0.6, -0.7}, {-0.2, 0.4}}},
        {"inverse of zeros", {{0, 0}, {0, 0}}, {b(5, 5, 5, 5)}, "matrix invert", 1018, {}},
        {"inverse singular", {{1, 2}, {2, 4}}, {b(5, 5, 5, 5)}, "matrix invert", 1018, {}},
        {"solve", {{2, 1, 5}, {1, 3, 10}}, {b(5, 5, 5, 5)}, "matrix solve", 0, {{1}, {3}}},
        {"solve into a row", {{2, 1, 5}, {1, 3, 10}}, {b(5, 5, 5, 6)}, "matrix solve", 0, {{1, 3}}},
        {"solve of a square block", {{2, 1}, {1, 3}}, {b(5, 5, 5, 5)}, "matrix solve", 1019, {}},
        {"solve singular", {{1, 2, 3}, {2, 4, 6}}, {b(5, 5, 5, 5)}, "matrix solve", 1017, {}},
        {"product into one cell", {{1, 2, 3}, {4, 5, 6}}, {b(3, 0, 5, 1), b(8, 8, 8, 8)}, "matrix multiply", 0,
         {{58, 64}, {139, 154}}},
        {"product into 3x3", {{1, 2, 3}, {4, 5, 6}}, {b(3, 0, 5, 1), b(8, 8, 10, 10)}, "matrix multiply", 1021, {}},
        {"product overlapping", {{1, 2}, {3, 4}}, {b(0, 0, 1, 1), b(1, 1, 1, 1)}, "matrix multiply", 1005, {}},
        {"overlap", {{1, 2}, {3, 4}}, {b(1, 1, 1, 1)}, "matrix invert", 1005, {}},
        {"one block", {{1, 2}, {3, 4}}, {}, "matrix determinant", 1016, {}},
        {"four blocks: the first two", {{1, 2}, {3, 4}}, {b(5, 5, 5, 5), b(7, 7, 7, 7), b(9, 9, 9, 9)},
         "matrix determinant", 0, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fresh();
        for (size_t i = 0; i < k.src.size(); i++)
            for (size_t j = 0; j < k.src[i].size(); j++) num(ws, s16(i), s16(j), k.src[i][j]);
        // Searching back from position 0 matches only at the start, so this is a prefix test. The
        // product cases get a 3 x 2 second factor in rows 3 to 5, where their second block marks
        // it.
        if (std::string(k.what).rfind("product", 0) == 0)
            nums(3, 0, {{7, 8}, {9, 10}, {11, 12}});
        // The block is measured by the first row of src, so src must not be empty and its rows
        // must be equally long.
        std::vector<blk> marks{b(0, 0, s16(k.src.size() - 1), s16(k.src[0].size() - 1))};
        marks.insert(marks.end(), k.more.begin(), k.more.end());
        // The order of marking gives the blocks their roles, so the source is selected first and
        // the others are added one by one.
        select({marks[0]});
        for (size_t i = 1; i < marks.size(); i++) addblk(psswin, marks[i]);
        std::string before = dump();
        EXPECT_EQ(cmd(k.line), k.err);
        if (k.err) {
            EXPECT_EQ(dump(), before) << "nothing written";
            continue;
        }
        const blk &d = std::string(k.what).rfind("four", 0) == 0 ? marks[1] : marks.back();
        // This case has no wanted table, so it checks its own cells: the determinant goes to the
        // second block, and the third must stay empty.
        if (std::string(k.what).rfind("four", 0) == 0) {
            EXPECT_EQ(at(5, 5), -2);
            EXPECT_TRUE(empty(7, 7));
            continue;
        }
        for (size_t i = 0; i < k.want.size(); i++)
            for (size_t j = 0; j < k.want[i].size(); j++) {
                s16 r = s16(d.r1 + i), c = s16(d.c1 + j);
                near(at(r, c), k.want[i][j], "cell");
                // getcell leaves the cell in the global aitem, so the format has to be read before
                // another cell is fetched.
                getcell(ws, r, c);
                EXPECT_EQ(aitem.fmt, 0x0012);
            }
        expectok(ws);
    }
}

TEST_F(Matrix, PeerValues) {
    const auto &in = peertable(false), &out = peertable(true);
    ASSERT_FALSE(out.empty()) << "peer table missing";
    for (int n : {4, 6}) {
        SCOPED_TRACE(n);
        std::string N = std::to_string(n);
        const peermat &a = in.at("A" + N), &bv = in.at("b" + N), &q = in.at("Q" + N);
        fresh();
        place(a, 0, 0);
        // The right-hand side stands in the column just after A, so a block one column wider than
        // A is the whole input of the solve.
        for (int i = 0; i < n; i++) num(ws, s16(i), s16(n), bv.at(i, 0));
        place(q, 10, 0);
        const blk A = b(0, 0, s16(n - 1), s16(n - 1));
        // Results start at rows 20, 30, 40 and 50. With n at most 6 they meet neither each other
        // nor the inputs, so A can be used again for each operation.
        select({A, b(20, 0, 20, 0)});
        ASSERT_EQ(cmd("matrix determinant"), 0);
        near(at(20, 0), out.at("det" + N).at(0, 0), "determinant");
        select({A, b(30, 0, 30, 0)});
        ASSERT_EQ(cmd("matrix invert"), 0);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) near(at(s16(30 + i), s16(j)), out.at("inv" + N).at(i, j), "inverse");
        select({b(0, 0, s16(n - 1), s16(n)), b(40, 0, 40, 0)});
        ASSERT_EQ(cmd("matrix solve"), 0);
        for (int i = 0; i < n; i++) near(at(s16(40 + i), 0), out.at("solve" + N).at(i, 0), "solve");
        // An n x n block times the n x 3 block at row 10 gives n rows and 3 columns, written from
        // row 50.
        select({A, b(10, 0, s16(10 + n - 1), 2), b(50, 0, 50, 0)});
        ASSERT_EQ(cmd("matrix multiply"), 0);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < 3; j++) near(at(s16(50 + i), s16(j)), out.at("mul" + N).at(i, j), "product");
        // The transpose writes over its own block, so it comes after the product has used that
        // block. It moves values without arithmetic, which is why the comparison below is exact.
        select(b(10, 0, s16(10 + n - 1), 2));
        ASSERT_EQ(cmd("matrix transpose"), 0);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < n; j++) EXPECT_EQ(at(s16(10 + i), s16(j)), out.at("tr" + N).at(i, j));
        expectok(ws);
    }
}

TEST_F(Matrix, TransposeMovesCellsWhole) {
    // 2 x 5 at B2: row 1 numbers, row 2 a text, a formula and gaps.
    nums(1, 1, {{1, 2, 3, 4, 5}});
    ASSERT_TRUE(text(ws, 2, 1, "long text beyond seven"));
    // In D3 this reads the cell one row up and two columns left. The transpose puts the formula in
    // C4, where the same offsets give A3.
    ASSERT_TRUE(put(2, 3, "B2+100"));
    num(ws, 0, 0, 9);
    select(b(1, 1, 2, 5));
    ASSERT_EQ(cmd("matrix transpose"), 0);
    // Now 5 x 2 at B2.
    for (int i = 0; i < 5; i++) EXPECT_EQ(at(s16(1 + i), 1), i + 1);
    // Row offset 1 and column offset 0 in the block change places, so the text from B3 lands in
    // C2.
    EXPECT_EQ(shown(1, 2), "long text beyond seven");
    EXPECT_EQ(ftext(3, 2), "A3+100");  // relative references now point elsewhere
    // Columns 3 to 5 belonged to the wide block but not to the tall one, so the cells left behind
    // must have been cleared.
    for (int c = 3; c <= 5; c++) EXPECT_TRUE(empty(1, s16(c)));
    for (int c = 3; c <= 5; c++) EXPECT_TRUE(empty(2, s16(c)));
    EXPECT_TRUE(ws->ordstale);
    EXPECT_TRUE(ws->calcall);
    expectok(ws);
    // And back.
    select(b(1, 1, 5, 2));
    ASSERT_EQ(cmd("matrix transpose"), 0);
    EXPECT_EQ(at(1, 5), 5);
    EXPECT_EQ(shown(2, 1), "long text beyond seven");
    // The second transpose brings the formula back to D3, where its unchanged offsets read B2
    // again.
    EXPECT_EQ(ftext(2, 3), "B2+100");
    expectok(ws);
}

TEST_F(Matrix, RefusalsChangeNothing) {
    nums(0, 0, {{1, 2}, {3, 4}});
    ws->protect = 1;
    num(ws, 5, 5, 0, CF_LOCKED);
    // A 2 x 2 inverse or product has no room when its single destination cell is in the last row
    // or the last column. The transpose at the right edge succeeds, because a 2 x 2 block turns
    // within its own cells.
    struct {
        std::vector<blk> marks;
        const char *line;
        s16 err;
    } cases[] = {
        {{b(0, 0, 1, 1), b(5, 5, 5, 5)}, "matrix invert", 1020},
        {{b(0, 0, 1, 1), b(5, 5, 5, 5)}, "matrix determinant", 1020},
        {{b(0, 0, 1, 1), b(LASTRC, 0, LASTRC, 0)}, "matrix invert", 1004},
        {{b(0, LASTRC - 1, 1, LASTRC)}, "matrix transpose", 0},
        {{b(0, 0, 1, 1), b(0, 0, 1, 1), b(0, LASTRC, 0, LASTRC)}, "matrix multiply", 1004},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.line);
        select({k.marks[0]});
        for (size_t i = 1; i < k.marks.size(); i++) addblk(psswin, k.marks[i]);
        std::string before = dump();
        EXPECT_EQ(cmd(k.line), k.err);
        // The case that succeeds is left out, as the command may then change the sheet.
        if (k.err) { EXPECT_EQ(dump(), before); }
    }
    // A transpose that would pass the last row.
    select(b(LASTRC - 1, 0, LASTRC, 3));
    // Two rows by four columns become four rows by two, and from row 32766 these would reach row
    // 32769.
    EXPECT_EQ(cmd("matrix transpose"), 1033);
    // A whole-sheet source passes the budget of the work area.
    if (u64(32768) * 32768 * 8 > cellbudget()) {
        // The destination is the corner cell just outside the source, so the blocks do not overlap
        // and the size alone decides.
        select({b(0, 0, LASTRC - 1, LASTRC - 1), b(LASTRC, LASTRC, LASTRC, LASTRC)});
        EXPECT_EQ(cmd("matrix determinant"), 21);
    }
    // Unknown operation bytes record error 12.
    reset_errors();
    run({20, 9, 0});
    EXPECT_EQ(lerror, 12);
}

TEST_F(Matrix, TransposeOverBudgetLeavesTheBlock) {
    nums(0, 0, {{1, 2, 3}});
    // The block is one row of 30001 cells, of which three are filled. Turned, it would take 30001
    // rows, which the sheet has, so the edge of the sheet is not what refuses it.
    select(b(0, 0, 0, 30000));
    std::string before = dump();
    // 30001 x 30001 slots would pass the budget of this machine's memory.
    if (u64(30001) * 30001 * 32 > cellbudget()) {
        // 30001 * 30001 * 32 is about 28.8 billion bytes; where the budget is at least that large,
        // the test runs no check.
        EXPECT_EQ(cmd("matrix transpose"), 21);
        EXPECT_EQ(dump(), before);
    }
}

}  // namespace
