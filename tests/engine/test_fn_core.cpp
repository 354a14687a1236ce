// The computational cores of the built-in functions, without an evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/fn_date.h"
#include "engine/fn_finance.h"
#include "engine/fn_math.h"
#include "engine/fn_random.h"
#include "engine/fn_stat.h"
#include "engine/fn_text.h"
#include "lib/dates.h"
#include "lstr_util.h"

namespace {

// Takes one accumulator through the sequence each statistic needs: clear it with the statistic's
// code, feed the values one by one, then finish. An empty list goes straight from clear to finish,
// which is how the cases without values are made.
fnres stat_over(u16 stat, std::initializer_list<double> xs) {
    statacc a;
    stat_clear(&a, stat);
    for (double x : xs) stat_number(&a, x);
    return stat_finish(&a);
}

}  // namespace

TEST(FnStat, EqualValuesHaveNoSpreadAtAll) {
    // the textbook formula gives a tiny negative variance here
    for (u16 s : {ST_STDEVP, ST_STDEV, ST_VARP, ST_VAR}) {
        // The comparison is exact on purpose: a residue just below zero would also turn the two
        // deviations into NaN at the square root.
        fnres r = stat_over(s, {0.1, 0.1, 0.1});
        EXPECT_EQ(r.err, 0) << s;
        EXPECT_EQ(r.v, 0.0) << s;
    }
    // The squares here are near 1e18, where neighbouring doubles lie 128 apart, so subtracting one
    // large sum from another would leave nothing but rounding noise.
    fnres big = stat_over(ST_VAR, {1e9 + 0.1, 1e9 + 0.1, 1e9 + 0.1, 1e9 + 0.1});
    EXPECT_EQ(big.v, 0.0);
}

TEST(FnStat, ResultsAndTooFewValues) {
    // The mean is 40 / 8 = 5 and the squared deviations add up to 32. The sample variance divides
    // by 7; the population deviation below takes the root of 32 / 8 = 4.
    EXPECT_DOUBLE_EQ(stat_over(ST_VAR, {2, 4, 4, 4, 5, 5, 7, 9}).v, 32.0 / 7);
    EXPECT_DOUBLE_EQ(stat_over(ST_STDEVP, {2, 4, 4, 4, 5, 5, 7, 9}).v, 2.0);
    EXPECT_DOUBLE_EQ(stat_over(ST_SUMSQ, {1, 2, 3}).v, 14.0);
    // A sample statistic divides by n - 1, which is 0 for one value, so it needs two. The
    // population form divides by n and gives 0 for a single value.
    EXPECT_EQ(stat_over(ST_STDEV, {5}).err, EV_FEW);
    fnres p = stat_over(ST_STDEVP, {5});
    EXPECT_EQ(p.err, 0);
    EXPECT_EQ(p.v, 0.0);
    EXPECT_EQ(stat_over(ST_AVERAGE, {}).err, EV_FEW);
    EXPECT_EQ(stat_over(ST_VARP, {}).err, EV_FEW);
    EXPECT_EQ(stat_over(ST_MAX, {}).v, 0.0);
    // With negative values only, a maximum that started from 0 instead of the first value would
    // wrongly give 0. The minimum of positive values has the same trap.
    EXPECT_EQ(stat_over(ST_MAX, {-3, -1, -2}).v, -1.0);
    EXPECT_EQ(stat_over(ST_MIN, {3, 1, 2}).v, 1.0);
}

// One accumulator is used four times, so each block must begin with stat_clear, which drops the
// earlier values and errors and sets the next statistic.
TEST(FnStat, TextsCountAsZeroAndErrorsWinExceptForCount) {
    statacc a;
    stat_clear(&a, ST_AVERAGE);
    stat_number(&a, 2);
    stat_text(&a);
    stat_number(&a, 4);
    // The text adds 0 to the sum and 1 to the count: (2 + 0 + 4) / 3 = 2. Skipping it would give
    // 3.
    EXPECT_EQ(stat_finish(&a).v, 2.0);

    stat_clear(&a, ST_MAX);
    stat_number(&a, -5);
    stat_text(&a);
    EXPECT_EQ(stat_finish(&a).v, 0.0);  // the text is a 0

    stat_clear(&a, ST_SUM);
    stat_number(&a, 1);
    stat_error(&a, 9);
    // The error code that was fed in comes out unchanged, in place of the sum.
    EXPECT_EQ(stat_finish(&a).err, 9);

    stat_clear(&a, ST_COUNT);
    stat_number(&a, 1);
    stat_text(&a);
    stat_error(&a, 9);
    fnres c = stat_finish(&a);
    EXPECT_EQ(c.err, 0);
    // The number, the text and the error count as one each, and the error does not become the
    // result.
    EXPECT_EQ(c.v, 3.0);
}

TEST(FnMath, EdgeCases) {
    // The fraction is cut off first, so this is 3! = 6.
    EXPECT_EQ(fm_fact(3.9).v, 6.0);
    EXPECT_EQ(fm_fact(0).v, 1.0);
    EXPECT_EQ(fm_fact(-1).err, EV_DOMAIN);
    // NaN compares false with everything, so a check for x < 0 alone would let it through.
    EXPECT_EQ(fm_fact(NAN).err, EV_DOMAIN);
    // 170! is the largest factorial a double can hold; 171! is about 1.24e309 and overflows to
    // infinity, which is returned as a value.
    EXPECT_TRUE(std::isinf(fm_fact(171).v));
    EXPECT_TRUE(std::isinf(fm_fact(1e300).v));  // stops at 171
    EXPECT_NEAR(fm_fact(170).v, 7.257415615307994e306, 1e293);
    // The cut goes toward zero; a floor would give -3.
    EXPECT_EQ(fm_int(-2.5), -2.0);
    EXPECT_EQ(fm_int(2.5), 2.0);
    // The remainder takes the sign of the dividend: -7 = -2 x 3 - 1. A floored modulo would give
    // 2.
    EXPECT_EQ(fm_mod(-7, 3).v, -1.0);
    EXPECT_EQ(fm_mod(7, 0).err, EV_DOMAIN);
    // Halves round away from zero on both sides, not to the even neighbour, which would give 2 and
    // -2.
    EXPECT_EQ(fm_round(2.5, 0), 3.0);
    EXPECT_EQ(fm_round(-2.5, 0), -3.0);
    // Negative places round to the left of the point: -2 means to whole hundreds.
    EXPECT_EQ(fm_round(1234.5, -2), 1200.0);
    // This power would still fit in a double, whose limit is near 709.78. The function's own bound
    // is lower and lies above 709.7, as the next line shows.
    EXPECT_EQ(fm_exp(709.72683689323).err, EV_DOMAIN);
    EXPECT_EQ(fm_exp(709.7).err, 0);
    EXPECT_EQ(fm_ln(0).err, EV_DOMAIN);
    EXPECT_EQ(fm_log10(-1).err, EV_DOMAIN);
    // The logarithm of the base is the divisor, and for base 1 it is 0.
    EXPECT_EQ(fm_log(8, 1).err, EV_DOMAIN);
    EXPECT_DOUBLE_EQ(fm_log(8, 2).v, 3.0);
    EXPECT_EQ(fm_sqrt(-1e-300).err, EV_DOMAIN);
    EXPECT_EQ(fm_acos(1.0000001).err, EV_DOMAIN);
    EXPECT_EQ(fm_asin(-1).v, -M_PI / 2);
    // The double nearest to pi/2 is not exactly pi/2, so the C tangent there is huge but finite.
    // The pole has to be recognised explicitly.
    EXPECT_EQ(fm_tan(1.5707963267948966).err, EV_DOMAIN);
    EXPECT_EQ(fm_acosh(0.5).err, EV_DOMAIN);
    EXPECT_EQ(fm_atanh(1).err, EV_DOMAIN);
    EXPECT_EQ(fm_atan2(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(fm_atan2(0, 1), M_PI / 2);  // x first, then y
    EXPECT_DOUBLE_EQ(fm_atan2(-1, 0), M_PI);
    // The parts are cut to whole numbers and packed with the first in the lowest byte: 255 + 1 x
    // 256 + 2 x 65536 = 131583.
    EXPECT_EQ(fm_rgb(255.9, 1, 2).v, 255.0 + 256 + 2 * 65536);
    EXPECT_EQ(fm_rgb(256, 0, 0).err, EV_DOMAIN);
    EXPECT_EQ(fm_rgb(0, -1, 0).err, EV_DOMAIN);
    EXPECT_EQ(fm_sign(-0.0), 0.0);
    EXPECT_EQ(fm_sign(-3), -1.0);
}

TEST(FnFinance, ThePartsFigures) {
    // At rate 0 the annuity formula would divide by zero, so the payment is simply 1000 / 10.
    EXPECT_EQ(fin_pmt(1000, 0, 10).v, 100.0);
    EXPECT_EQ(fin_pmt(1000, 0.1, 0).err, EV_DOMAIN);
    // The years 1 to 5 add up to 15, and the first year takes 5/15 of the 900 to be written off.
    EXPECT_EQ(fin_syd(1000, 100, 5, 1).v, 300.0);
    EXPECT_DOUBLE_EQ(fin_ddb(1000, 100, 5, 1).v, 400.0);
    // The book value falls 1000, 600, 360, 216, 129.6. Two fifths of the last would be 51.84, but
    // only 29.6 may go before the salvage value of 100 is reached.
    EXPECT_NEAR(fin_ddb(1000, 100, 5, 5).v, 29.6, 1e-9);  // what is left above the salvage
    fnres irr = fin_irr(0, (const double[]){-100, 110}, 2);
    EXPECT_EQ(irr.err, 0);
    EXPECT_NEAR(irr.v, 0.1, 1e-12);
    // The first flow is already discounted by one period: 110 / 1.1 + 121 / 1.21 = 200.
    EXPECT_DOUBLE_EQ(fin_npv(0.1, (const double[]){110, 121}, 2), 200.0);
    EXPECT_DOUBLE_EQ(fin_fv(100, 0, 10).v, 1000.0);
    EXPECT_DOUBLE_EQ(fin_pv(100, 0, 10).v, 1000.0);
    EXPECT_DOUBLE_EQ(fin_compound(100, 0.1, 2).v, 121.0);
    EXPECT_DOUBLE_EQ(fin_discount(121, 0.1, 2).v, 100.0);
    EXPECT_NEAR(fin_rate(121, 100, 2).v, 0.1, 1e-15);
    EXPECT_NEAR(fin_cterm(0.1, 121, 100).v, 2.0, 1e-14);
    EXPECT_DOUBLE_EQ(fin_sln(1000, 100, 9).v, 100.0);
}

// Each direct formula makes an input whose rate is known, and the iterative solver must find that
// rate again.
TEST(FnFinance, RootsAgreeWithTheDirectFormulas) {
    double p = fin_pmt(10000, 0.01, 36).v;
    fnres r = fin_loanrate(10000, p, 36);
    ASSERT_EQ(r.err, 0);
    EXPECT_NEAR(r.v, 0.01, 1e-10);
    fnres n = fin_loanterm(10000, p, 0.01);
    EXPECT_NEAR(n.v, 36.0, 1e-9);
    double price = fin_bondprice(0.05, 1000, 0.06, 10, 2).v;
    fnres y = fin_bondyield(price, 1000, 0.06, 10, 2);
    ASSERT_EQ(y.err, 0);
    EXPECT_NEAR(y.v, 0.05, 1e-9);
    // a flat cash flow has no rate of return
    EXPECT_EQ(fin_irr(0.1, (const double[]){100, 100}, 2).err, EV_NOROOT);
}

TEST(FnFinance, DomainsGiveErrorsNotNaN) {
    // The calls run while the array is being filled; the loop then only compares error codes, and
    // the text tells which case failed. In the payment below the interest, 1000 at 0.1 costs 100 a
    // period, so paying 50 never reduces the debt.
    struct {
        fnres r;
        const char *what;
    } cases[] = {
        {fin_term(0, 0.1, 1000), "term of a zero payment"},
        {fin_term(-1, 0.1, 1000), "negative payment"},
        {fin_bondprice(0.05, 1000, 0.06, 10, 0.5), "price, half a period a year"},
        {fin_bondyield(950, 1000, 0.06, 10, 0), "yield, no period a year"},
        {fin_ddb(1000, 100, 5, 0.5), "depreciation of year 0"},
        {fin_ddb(1000, 100, 5, 6), "period beyond the life"},
        {fin_ddb(1000, 1100, 5, 1), "salvage above the cost"},
        {fin_syd(-1, -2, 5, 1), "negative cost"},
        {fin_loanterm(1000, 100, 0), "loan term at rate 0"},
        {fin_loanterm(1000, 50, 0.1), "payment below the interest"},
        {fin_cterm(0, 2, 1), "rate 0"},
        {fin_rate(-1, 1, 1), "negative future value"},
        {fin_sln(1, 0, 0), "no life"},
        {fin_loanrate(1000, 100, 0), "no term"},
    };
    for (auto &c : cases) EXPECT_EQ(c.r.err, EV_DOMAIN) << c.what;
    fnres t = fin_term(100, 0.1, 1000);
    EXPECT_EQ(t.err, 0);
    // Payments of 100 at 0.1 reach 1000 when 1.1^n = 2, which gives n = ln 2 / ln 1.1, about 7.27.
    EXPECT_NEAR(t.v, std::log(2.0) / std::log(1.1), 1e-12);
}

TEST(FnFinance, RootFinderStopsAfterTwentyRounds) {
    int calls = 0;
    // The lambda captures nothing, so it converts to a plain function pointer; the call counter
    // travels through the context pointer instead.
    auto f = [](void *c, double, double *out) {
        ++*static_cast<int *>(c);
        *out = 1.0;  // never zero
    };
    double root = -1;
    EXPECT_EQ(findroot_core(0, 1, f, &calls, &root), EV_NOROOT);
    // Twenty rounds and two further calls: a function without a root costs a bounded amount of
    // work.
    EXPECT_EQ(calls, 22);
    // The result is written only on success, so the caller's -1 is still there.
    EXPECT_EQ(root, -1);
}

TEST(FnRandom, SeedOneAndTheDegenerateSeeds) {
    seed = 1;
    // The new state is 8703125, and 8703125 - 8 x 1073823 = 112541.
    EXPECT_EQ(p_random(), 112541.0 / 1073823.0);
    seed = 0;  // would give 0 for ever
    double u = p_random();
    EXPECT_GT(u, 0.0);
    EXPECT_NE(seed, 0u);
    // An odd multiplier maps 2^31 to itself modulo 2^32, so this seed would repeat the same number
    // for ever.
    seed = 0x80000000u;
    EXPECT_GT(p_random(), 0.0);
    EXPECT_NE(seed, 0x80000000u);
    // the state never sits at 0 and the numbers stay in [0, 1)
    seed = 12345;
    for (int i = 0; i < 100000; i++) {
        double x = p_random();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        ASSERT_NE(seed, 0u);
    }
}

TEST(FnRandom, ZeroIsDrawnAgainBeforeTheLogarithm) {
    // a seed whose next number is exactly 0: seed x 8703125 = 1073823 mod 2^32
    u32 inv = 1;  // inverse of 8703125 mod 2^32 by Newton's iteration
    // Unsigned wraparound does the reduction modulo 2^32. Each step doubles the number of correct
    // low bits, and 1 is correct in at least the lowest, so five steps reach 32 bits and the sixth
    // is spare.
    for (int i = 0; i < 6; i++) inv *= 2u - 8703125u * inv;
    seed = 1073823u * inv;
    // Every draw advances the global seed, so it is put back before each of the generators below.
    u32 s0 = seed;
    // Confirms that the constructed seed really yields 0; otherwise the checks that follow would
    // prove nothing.
    EXPECT_EQ(p_random(), 0.0);
    seed = s0;
    double e = rnd_exp(1.0);
    EXPECT_TRUE(std::isfinite(e));
    EXPECT_GT(e, 0.0);
    seed = s0;
    EXPECT_TRUE(std::isfinite(rnd_normal(1.0)));
    seed = 1;
    EXPECT_EQ(rnd_uniform(10.0), 10.0 * 112541.0 / 1073823.0);
}

TEST(FnText, PositionConventions) {
    EXPECT_EQ(ft_find(L("b"), L("abc"), 0).v, 1.0);    // 0-based
    // The search starts at index 2, but the result still counts from the beginning of the text.
    EXPECT_EQ(ft_find(L("b"), L("abcb"), 2).v, 3.0);
    EXPECT_EQ(ft_find(L("x"), L("abc"), 0).err, EV_DOMAIN);
    EXPECT_EQ(ft_find(L("b"), L("abc"), -1).err, EV_DOMAIN);
    EXPECT_EQ(ft_find(L("b"), L("abc"), 99).err, EV_DOMAIN);  // from the end
    EXPECT_EQ(ft_position(L("abc"), L("b"), 1).v, 2.0);  // 1-based
    EXPECT_EQ(ft_position(L("abcb"), L("b"), 3).v, 4.0);
    // Text that is not found gives 0 here, which no 1-based position can be, whereas ft_find
    // reports an error.
    EXPECT_EQ(ft_position(L("abc"), L("x"), 1).v, 0.0);
    EXPECT_EQ(ft_position(L("abc"), L("b"), 4).v, 0.0);
    EXPECT_EQ(ft_position(L("abc"), L("b"), 0).err, EV_DOMAIN);
    EXPECT_EQ(ft_contains(L("abc"), L("B")), 0.0);  // case counts
    EXPECT_EQ(ft_contains(L("abc"), L("")), 0.0);
    EXPECT_EQ(ft_contains(L("abc"), L("bc")), 1.0);
}

TEST(FnText, PiecesAreClampedAndCut) {
    uchar out[LSTR_BUF];
    ft_left(L("hello"), 2, out);
    EXPECT_EQ(S(out), "he");
    ft_left(L("hello"), -3, out);
    EXPECT_EQ(S(out), "");
    ft_right(L("hello"), 9, out);
    EXPECT_EQ(S(out), "hello");
    // The start is 0-based. A start or length past the end is cut without an error, but a negative
    // one is refused.
    EXPECT_EQ(ft_mid(L("hello"), 1, 3, out), 0);
    EXPECT_EQ(S(out), "ell");
    EXPECT_EQ(ft_mid(L("hello"), 9, 3, out), 0);
    EXPECT_EQ(S(out), "");
    EXPECT_EQ(ft_mid(L("hello"), 3, 9, out), 0);
    EXPECT_EQ(S(out), "lo");
    EXPECT_EQ(ft_mid(L("hello"), -1, 1, out), EV_DOMAIN);
    EXPECT_EQ(ft_mid(L("hello"), 1, -1, out), EV_DOMAIN);
    ft_replace(L("hello"), 1, 3, L("ipp"), out);
    EXPECT_EQ(S(out), "hippo");
    // Start and count are both clamped to 0, so nothing is removed and the new text goes in front.
    ft_replace(L("hello"), -2, -1, L(">"), out);
    EXPECT_EQ(S(out), ">hello");
    ft_replace(L("hello"), 99, 1, L("!"), out);
    EXPECT_EQ(S(out), "hello!");
    std::string longs(200, 'x');
    ft_replace(L(longs.c_str()), 100, 0, L(longs.c_str()), out);
    // The first byte holds the length, so the 400 characters are cut to 255.
    EXPECT_EQ(out[0], 255);
    ft_rept(L("ab"), 200, out);
    EXPECT_EQ(out[0], 255);
    ft_rept(L("ab"), -1, out);
    EXPECT_EQ(out[0], 0);
    // results may overwrite their own argument
    L t("abcdef");
    // Source and target are the same buffer, so the old length must be read before the new one is
    // stored over it.
    ft_right(t, 3, t);
    EXPECT_EQ(S(t.b), "def");
    // 321 - 256 = 65, stored as a text of length 1.
    ft_char(321, out);  // low 8 bits
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 65);
    EXPECT_EQ(ft_code(L("")), 0.0);
    EXPECT_EQ(ft_exact(L("Ab"), L("ab")), 0.0);
    EXPECT_EQ(ft_exact(L("ab"), L("ab")), 1.0);
}

TEST(FnDate, MonthsAndYearsStayInTheValidYears) {
    dates_reset();
    // Drops the error code, so it is only fit for dates known to be valid.
    auto ser = [](int y, int m, int d) { return fd_date(y, m, d).v; };
    // The day is cut to the length of the target month, here 29 in a leap year.
    EXPECT_EQ(fd_addmonths(ser(1996, 1, 31), 1).v, ser(1996, 2, 29));
    EXPECT_EQ(fd_addmonths(ser(1996, 1, 15), -1).v, ser(1995, 12, 15));
    EXPECT_EQ(fd_addmonths(ser(1999, 3, 31), -13).v, ser(1998, 2, 28));
    EXPECT_EQ(fd_addmonths(ser(2999, 12, 1), 1).err, EV_DATE);
    EXPECT_EQ(fd_addmonths(ser(100, 1, 1), -1).err, EV_DATE);
    EXPECT_EQ(fd_addyears(ser(2000, 6, 1), 1000).err, EV_DATE);
    // This would be year 99, just below the first valid year 100. It must not be taken for a
    // two-digit year, which fd_date would read as 1999.
    EXPECT_EQ(fd_addyears(ser(2000, 6, 1), -1901).err, EV_DATE);
    EXPECT_EQ(fd_addyears(ser(2000, 6, 1), 999).v, ser(2999, 6, 1));
    EXPECT_EQ(fd_addyears(ser(1996, 2, 29), 1).v, ser(1997, 3, 1));  // the day is not adjusted
    EXPECT_EQ(fd_date(0, 2, 29).err, EV_DATE);  // 1900 has no 29 February
    EXPECT_EQ(fd_date(96, 2, 29).v, ser(1996, 2, 29));
    // Serial 1 is 31 December 1899, so the first day of 1900 is 2.
    EXPECT_EQ(fd_date(1900, 1, 1).v, 2.0);
    EXPECT_EQ(fd_date(3000, 1, 1).err, EV_DATE);
    EXPECT_EQ(fd_date(-1, 1, 1).err, EV_DATE);
    EXPECT_EQ(fd_date(2000, 13, 1).err, EV_DATE);
    EXPECT_EQ(fd_date(2000, 4, 31).err, EV_DATE);
    EXPECT_EQ(fd_time(24, 0, 0).err, EV_TIME);
    EXPECT_EQ(fd_time(12, 0, 0).v, 0.5);
    EXPECT_EQ(fd_addtime(0, 24, 0).v, 0.9999999999999984);
    EXPECT_EQ(fd_addtime(-0.1, 1, 0).err, EV_DOMAIN);
    EXPECT_EQ(fd_daynameindex(1).v, 0.0);  // 31 December 1899, a Sunday
    EXPECT_EQ(fd_daynameindex(0).v, 6.0);
    // The index is (serial - 1) modulo 7 with Sunday as 0. In C++ -2 % 7 is -2, so serials before
    // the epoch must be lifted by 7 to give 5.
    EXPECT_EQ(fd_daynameindex(-1).v, 5.0);  // 29 December 1899, a Friday
    EXPECT_EQ(fd_daynameindex(DATE_MIN).v, 5.0);  // 1 January 100, a Friday
    EXPECT_EQ(fd_daynameindex(DATE_MIN - 1).err, EV_DOMAIN);
    // This serial is 1 January 3000, one day past the last valid date.
    EXPECT_EQ(fd_daynameindex(401769).err, EV_DOMAIN);
}
