// Regression and frequency distribution through compiled command lines.
#include <cmath>

#include "analysis_util.h"
#include "engine/matrix.h"

namespace {

using Regress = AnalysisTest;
using Freq = AnalysisTest;

// Stands in the report for a quotient whose divisor is 0: in an exact fit MSE and the standard
// errors are 0, so F and the t values are expected to hold this number.
constexpr double HUGEQ = 1.7E308;

// The tolerance is relative, but the floor of 1 makes it absolute for small numbers: with want
// 0.001 the allowed error is 1e-9, not 1e-12. A NaN fails, since its comparison is false.
void near(double got, double want, const char *what, double rel = 1e-9) {
    EXPECT_LE(std::fabs(got - want), rel * std::max(1.0, std::fabs(want))) << what << ": " << got << " vs " << want;
}

// y in A, x in B (rows 0..3); coefficients at D1, report at F1.
TEST_F(Regress, ExactLineWithReport) {
    // Each row fits y = 2x - 1 exactly, so the residuals are 0.
    nums(0, 0, {{1, 1}, {3, 2}, {5, 3}, {7, 4}});
    // The order of the blocks gives them their parts: data with y in the first column, then the
    // place for the coefficients, then the top left cell of the report.
    select({b(0, 0, 3, 1), b(0, 3, 0, 3), b(0, 5, 0, 5)});
    ASSERT_EQ(cmd("matrix regression 0"), 0);
    near(at(0, 3), -1, "b0");
    near(at(1, 3), 2, "b1");
    // T and L are the report's top row and left column. Rows below the coefficient table move down
    // by one for each of the k regressors, so the SSE row is T + 13 + k, here 14.
    const s16 T = 0, L = 5, k = 1;
    // Compared exactly rather than with near, which would also accept a tiny nonzero SSE; F as
    // HUGEQ goes with an SSE of exactly 0.
    EXPECT_EQ(at(T + 13 + k, L + 2), 0);       // SSE
    EXPECT_EQ(at(T + 13 + k, L + 3), 0);       // MSE
    EXPECT_EQ(at(T + 12 + k, L + 4), HUGEQ);   // F
    EXPECT_EQ(at(T + 19 + k, L + 1), 1);       // R squared
    EXPECT_EQ(at(T + 20 + k, L + 1), 1);       // adjusted
    EXPECT_EQ(at(T + 7, L + 3), 0);            // standard errors
    EXPECT_EQ(at(T + 8, L + 4), HUGEQ);        // t values
    EXPECT_EQ(at(T + 12 + k, L + 1), 1);       // df
    EXPECT_EQ(at(T + 13 + k, L + 1), 2);
    EXPECT_EQ(at(T + 14 + k, L + 1), 3);
    EXPECT_EQ(at(T + 16 + k, L + 1), 4);       // mean of y
    EXPECT_EQ(at(T + 8, L + 1), 2.5);          // mean of x
    // The labels at their places, text 1211 formatted for the unnamed x.
    struct { s16 r, c; u16 text; } labels[] = {
        {0, 2, 1200}, {2, 0, 1201}, {4, 2, 1202}, {4, 4, 1204}, {5, 0, 1205}, {5, 4, 1209}, {7, 0, 1210},
        {9 + k, 2, 1212}, {10 + k, 0, 1214}, {12 + k, 0, 1219}, {14 + k, 0, 1221}, {16 + k, 0, 1222},
        {19 + k, 0, 1225}, {20 + k, 0, 1226},
    };
    for (auto &l : labels) {
        uchar t[LSTR_BUF + 1];
        bufmess(l.text, t);
        EXPECT_EQ(shown(s16(T + l.r), s16(L + l.c)), S(t)) << l.text;
    }
    EXPECT_EQ(shown(T + 8, L), "X1");
    EXPECT_TRUE(empty(T + 2, L + 1));  // y has no name
    // The report block is 6 x (21 + k): nothing written below or right.
    EXPECT_TRUE(empty(T + 22, L));
    expectok(ws);
}

TEST_F(Regress, NamesRowsSkippedAndCoefficientRow) {
    // The names come from a text row at the head of the data. Row 5 has a text for y and row 6 a
    // blank, and counting either would pull the line away from -1 and 2. The coefficient block is
    // one row of two cells, so the coefficients run across instead of down.
    ASSERT_TRUE(text(ws, 0, 0, "Sales"));
    ASSERT_TRUE(text(ws, 0, 1, "Price"));
    nums(1, 0, {{1, 1}, {3, 2}, {5, 3}, {7, 4}});
    ASSERT_TRUE(text(ws, 5, 0, "n/a"));
    num(ws, 5, 1, 100);
    num(ws, 6, 1, 50);  // y blank: skipped
    select({b(0, 0, 6, 1), b(0, 3, 0, 4), b(10, 0, 10, 0)});
    ASSERT_EQ(cmd("matrix regression 0"), 0);
    near(at(0, 3), -1, "b0 across");
    near(at(0, 4), 2, "b1 across");
    EXPECT_EQ(shown(12, 1), "Sales");
    EXPECT_EQ(shown(18, 0), "Price");
}

TEST_F(Regress, Refusals) {
    struct Case {
        const char *what;
        std::vector<std::vector<double>> data;
        bool report;
        s16 err;
        bool coefficients;
    };
    // Three rows less two slopes and the intercept leave 0 degrees of freedom: the coefficients
    // are still written, but the report is refused. Two rows cannot fix three coefficients. A
    // constant regressor repeats the intercept, so it counts as collinear, as do columns that
    // differ only by 1e-14.
    const std::vector<Case> cases = {
        {"residual df 0 with report", {{1, 1, 2}, {2, 3, 1}, {4, 2, 2}}, true, 1026, true},
        {"two rows three columns", {{1, 1, 2}, {2, 3, 1}}, false, 1028, false},
        {"identical regressors", {{1, 1, 1}, {2, 2, 2}, {4, 3, 3}, {5, 7, 7}}, false, 1027, false},
        {"nearly collinear", {{1, 1, 1 + 1e-14}, {2, 2, 2}, {4, 3, 3 - 1e-14}, {5, 7, 7}}, false, 1027, false},
        {"constant regressor", {{1, 1, 3}, {2, 2, 3}, {4, 3, 3}, {5, 7, 3}}, false, 1027, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A new sheet for each case, so that a coefficient left in F1 by an earlier one cannot
        // satisfy the check below.
        fresh();
        for (size_t i = 0; i < k.data.size(); i++)
            for (size_t j = 0; j < k.data[i].size(); j++) num(ws, s16(i), s16(j), k.data[i][j]);
        select({b(0, 0, s16(k.data.size() - 1), 2), b(0, 5, 0, 5)});
        if (k.report) addblk(psswin, b(10, 0, 10, 0));
        EXPECT_EQ(cmd("matrix regression 0"), k.err);
        EXPECT_EQ(isnum(0, 5), k.coefficients);
        EXPECT_TRUE(empty(10, 0));
        expectok(ws);
    }
    // Sixteen columns; a locked report cell on a protected sheet.
    fresh();
    // One row is too few as well, so 1029 instead of 1028 shows that the number of columns is
    // judged first.
    for (s16 j = 0; j < 16; j++) num(ws, 0, j, j);
    select({b(0, 0, 0, 15), b(5, 0, 5, 0)});
    EXPECT_EQ(cmd("matrix regression 0"), 1029);
    nums(10, 0, {{1, 1}, {3, 2}, {5, 4}, {7, 4}});
    ws->protect = 1;
    // With one regressor the report at row 20, column 2 covers rows 20 to 41 and columns 2 to 7,
    // so this locked cell lies inside it. The refusal must come before anything is written, the
    // coefficients included, as the equal dumps show.
    num(ws, 30, 3, 0, CF_LOCKED);
    std::string before = dump();
    select({b(10, 0, 13, 1), b(10, 3, 10, 3), b(20, 2, 20, 2)});
    EXPECT_EQ(cmd("matrix regression 0"), 1020);
    EXPECT_EQ(dump(), before);
}

TEST_F(Regress, PeerLinest) {
    const peermat &d = peertable(false).at("reg"), &l = peertable(true).at("linest");
    place(d, 0, 0);
    select({b(0, 0, s16(d.rows - 1), 3), b(0, 5, 0, 5), b(0, 7, 0, 7)});
    ASSERT_EQ(cmd("matrix regression 0"), 0);
    const s16 L = 7, k = 3;
    // LINEST lists its coefficients backwards, the last regressor first and the intercept last, so
    // coefficient j is found in column k - j: the intercept, j = 0, in column 3.
    for (int j = 0; j <= k; j++) {
        near(at(s16(j), 5), l.at(0, k - j), "coefficient");
        near(at(s16(7 + j), L + 2), l.at(0, k - j), "report coefficient");
        near(at(s16(7 + j), L + 3), l.at(1, k - j), "standard error");
        near(at(s16(7 + j), L + 4), l.at(0, k - j) / l.at(1, k - j), "t");
    }
    const double r2 = l.at(2, 0), sey = l.at(2, 1), F = l.at(3, 0), df = l.at(3, 1), ssr = l.at(4, 0),
                 sse = l.at(4, 1);
    near(at(19 + k, L + 1), r2, "R squared");
    near(at(17 + k, L + 1), sey, "standard error of the estimate");
    near(at(12 + k, L + 4), F, "F");
    EXPECT_EQ(at(13 + k, L + 1), df);
    EXPECT_EQ(at(12 + k, L + 1), k);
    EXPECT_EQ(at(14 + k, L + 1), df + k);
    near(at(12 + k, L + 2), ssr, "SSR");
    near(at(13 + k, L + 2), sse, "SSE");
    near(at(12 + k, L + 3), ssr / k, "MSR");
    near(at(13 + k, L + 3), sse / df, "MSE");
    near(at(14 + k, L + 2), ssr + sse, "SST");
    // The total degrees of freedom are taken as d.rows - 1, which holds only while the peer data
    // has no row that the regression skips.
    near(at(20 + k, L + 1), 1 - (1 - r2) * (d.rows - 1) / df, "adjusted R squared");
    expectok(ws);
}

// Bins in B1.., values in A; counts in C.
TEST_F(Freq, CountsAndKeptFormat) {
    nums(0, 1, {{10}, {20}, {30}});
    nums(0, 0, {{5}, {10}, {15}, {25}, {35}, {40}});
    double justover = std::nextafter(std::nextafter(20.0, 30.0), 30.0);
    num(ws, 6, 0, justover);  // within two bits of 20: in its bin
    ASSERT_TRUE(text(ws, 7, 0, "text"));
    cellrec p = proto(0x0102, 0, 0);  // another format, kept
    getcell(ws, 1, 2);
    ASSERT_TRUE(enter_item(ws, 1, 2, nullptr, &p, EK_NUMBER, 0));
    // Subcommand 1 takes the selection as the values, 2 takes it as the bins, and 0 does the
    // count. The block runs past the last value, so the text and the blanks in it must be passed
    // over.
    select(b(0, 0, 9, 0));
    ASSERT_EQ(cmd("matrix distribution 1"), 0);
    select(b(0, 1, 2, 1));
    ASSERT_EQ(cmd("matrix distribution 2"), 0);
    ASSERT_EQ(cmd("matrix distribution 0"), 0);
    // A bin includes its upper bound: 5 and 10 fall in the first, 15 and the value just over 20 in
    // the second, 25 in the third. One more row than there are bins holds what lies above the
    // last, 35 and 40.
    EXPECT_EQ(at(0, 2), 2);
    EXPECT_EQ(at(1, 2), 2);
    EXPECT_EQ(at(2, 2), 1);
    EXPECT_EQ(at(3, 2), 2);
    getcell(ws, 1, 2);
    EXPECT_EQ(aitem.fmt, 0x0102);
    expectok(ws);
}

TEST_F(Freq, Errors) {
    // The blocks are asked for in turn: 1011 with no values set, then 1012 with values but no
    // bins.
    EXPECT_EQ(cmd("matrix distribution 0"), 1011);
    select(b(0, 0, 3, 0));
    cmd("matrix distribution 1");
    EXPECT_EQ(cmd("matrix distribution 0"), 1012);
    // named is the cell that the message must point at, the first that breaks the rising, gapless
    // single column.
    struct {
        const char *what;
        std::vector<std::pair<blk, double>> cells;
        blk bins;
        const char *named;
    } cases[] = {
        {"not increasing", {{b(0, 5, 0, 5), 10}, {b(1, 5, 1, 5), 10}}, b(0, 5, 1, 5), "F2"},
        {"a gap", {{b(0, 5, 0, 5), 10}, {b(2, 5, 2, 5), 30}}, b(0, 5, 2, 5), "F2"},
        {"two columns", {{b(0, 5, 0, 5), 10}, {b(0, 6, 0, 6), 30}}, b(0, 5, 1, 6), "G1"},
        {"rows past the last stored", {{b(0, 5, 0, 5), 10}}, b(0, 5, 200, 5), "F2"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        for (s16 r = 0; r <= 2; r++)
            for (s16 c = 5; c <= 7; c++) blank_rc(ws, r, c);
        for (auto &[at, v] : k.cells) num(ws, at.r1, at.c1, v);
        select(k.bins);
        cmd("matrix distribution 2");
        std::string before = dump();
        reset_errors();
        line("matrix distribution 0");
        EXPECT_EQ(lerror, 1014);
        EXPECT_NE(S(scerrstr).find(k.named), std::string::npos) << S(scerrstr);
        EXPECT_EQ(dump(), before);
    }
    // The counts need one row more than the bins, and these end on the last row. The cells are
    // blank too, yet 1013 is expected rather than 1014, so the room is checked before the
    // contents.
    select(b(LASTRC - 1, 5, LASTRC, 5));
    cmd("matrix distribution 2");
    EXPECT_EQ(cmd("matrix distribution 0"), 1013);
}

TEST_F(Freq, PeerFrequency) {
    const peermat &v = peertable(false).at("vals"), &bn = peertable(false).at("bins"),
                  &f = peertable(true).at("freq");
    place(v, 0, 0);
    place(bn, 0, 2);
    select(b(0, 0, s16(v.rows - 1), 0));
    cmd("matrix distribution 1");
    select(b(0, 2, s16(bn.rows - 1), 2));
    cmd("matrix distribution 2");
    ASSERT_EQ(cmd("matrix distribution 0"), 0);
    for (int i = 0; i < f.rows; i++) EXPECT_EQ(at(s16(i), 3), f.at(i, 0)) << i;
    // Texts and blanks only: all 0.
    select(b(100, 0, 105, 0));
    // Only the values are chosen anew; the bins stay from the first run, and its counts must be
    // overwritten with zeros.
    ASSERT_TRUE(text(ws, 101, 0, "x"));
    cmd("matrix distribution 1");
    ASSERT_EQ(cmd("matrix distribution 0"), 0);
    for (int i = 0; i < f.rows; i++) EXPECT_EQ(at(s16(i), 3), 0);
}

}  // namespace
