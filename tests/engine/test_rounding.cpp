// Rounding to d decimals against Python's decimal module: ROUND, FIXED and
// the Fixed and Currency formats round the value as its 15 significant
// digits show it, half away from zero, and ROUND gives the double nearest
// the rounded number. The table: random values of every size and sign,
// decimals a few digits long with a half at their end (1.005, 2.675),
// sums that miss their decimal (0.1 + 0.2), each with every d from -5 to 10.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fn_math.h"
#include "engine/fn_text.h"
#include "lib/numfmt.h"

namespace {

std::vector<double> table_values() {
    std::vector<double> v = {0.1 + 0.2, 1.005, 2.675, 1.115, 0.285, 1.45, 2.5, -2.5, 1234.5, 0.5, 0.05, 0.015,
                             1e15 + 0.3, 123456789.125, 9.995, 99999.995, -0.125, 0.7 * 3, 1.1 * 1.1, 4.35 * 100,
                             24350.0 - 611.37, 1e-7, 5e-6, 0.000049999, 1.0 / 3, 2.0 / 3, 8.0, 0.0};
    std::mt19937_64 g(20261217);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 200; i++) {  // a few decimals with a half at the end, or close to one
        const int places = int(g() % 7);
        const double whole = double(g() % 100000) / std::pow(10, double(g() % 4));
        double x = whole + (double(g() % 1000) + 0.5) / std::pow(10, places + 3);
        if (g() % 3 == 0) x = std::nextafter(x, g() % 2 ? 1e300 : 0);
        v.push_back(g() % 2 ? -x : x);
    }
    for (int i = 0; i < 200; i++) {  // any double from 1e-8 to 1e14
        const double x = std::pow(10, -8 + 22 * u(g)) * (1 + u(g));
        v.push_back(g() % 2 ? -x : x);
    }
    return v;
}

struct expected {
    double round;
    std::string fixed;
};

// Python's answers, one per value and d.
std::vector<expected> reference(const std::vector<double> &vals) {
    char dir[] = "/tmp/vxroundXXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
    {
        std::ofstream f(in);
        char b[64];
        for (double x : vals)
            for (int d = -5; d <= 10; d++) {
                snprintf(b, sizeof b, "%a %d\n", x, d);
                f << b;
            }
    }
    const char *src = getenv("VX_SOURCE_DIR");
    const std::string cmd = "python3 '" + std::string(src ? src : ".") + "/tests/engine/roundref.py' < '" + in +
                            "' > '" + out + "'";
    std::vector<expected> r;
    if (system(cmd.c_str()) == 0) {
        std::ifstream f(out);
        std::string hx, text;
        while (f >> hx >> text) r.push_back({strtod(hx.c_str(), nullptr), text});
    }
    system(("rm -rf '" + std::string(dir) + "'").c_str());
    return r;
}

std::string text(const uchar *t) { return std::string(reinterpret_cast<const char *>(t + 1), t[0]); }

}  // namespace

TEST(Rounding, TableAgainstPythonDecimal) {
    const std::vector<double> vals = table_values();
    const std::vector<expected> want = reference(vals);
    ASSERT_EQ(want.size(), vals.size() * 16) << "python3 and tests/engine/roundref.py are needed";
    int bad = 0;
    size_t i = 0;
    for (double x : vals)
        for (int d = -5; d <= 10; d++, i++) {
            const expected &e = want[i];
            char what[96];
            snprintf(what, sizeof what, "x = %.17g (%a), d = %d", x, x, d);
            const double r = fm_round(x, d);
            if (!(r == e.round) && bad++ < 20) ADD_FAILURE() << "ROUND " << what << ": " << r << " not " << e.round;
            // The formats show 14 significant digits of values that need
            // more, and 1E+15 and up in the scientific kind.
            if (std::fabs(x) >= 1e15 || std::floor(std::log10(std::fabs(x))) + 1 + d >= 14) continue;
            uchar t[LSTR_BUF + 1];
            ft_fixed(x, d, t);
            if (text(t) != e.fixed && bad++ < 20) ADD_FAILURE() << "FIXED " << what << ": " << text(t) << " not " << e.fixed;
            if (d >= 0 && x >= 0) {  // the Currency format's digits are the same
                const double v = x;
                nformat(&v, t, fmt_make(FK_CURRENCY, u16(d)), nullptr);
                if (text(t) != "$" + e.fixed && bad++ < 20)
                    ADD_FAILURE() << "Currency " << what << ": " << text(t) << " not $" << e.fixed;
            }
        }
    EXPECT_EQ(bad, 0);
}

// The faults seen by hand, and what must stay: 16 decimals at most, halves
// away from zero, the value of a number that needs no rounding unchanged.
TEST(Rounding, SeenByHand) {
    EXPECT_EQ(fm_round(0.1 + 0.2, 1), 0.3);
    EXPECT_EQ(fm_round(1.005, 2), 1.01);
    EXPECT_EQ(fm_round(-1.005, 2), -1.01);
    EXPECT_EQ(fm_round(1234.5, -2), 1200.0);
    EXPECT_EQ(fm_round(-0.4, 0), 0.0);
    EXPECT_FALSE(std::signbit(fm_round(-0.4, 0)));
    EXPECT_EQ(fm_round(0.1 + 0.2, 40), 0.3);
    EXPECT_EQ(fm_round(5e-324, 2), 0.0);
    EXPECT_EQ(fm_round(1.7976931348623157e308, 2), 1.79769313486232e308);
    EXPECT_TRUE(std::isinf(fm_round(INFINITY, 2)));
    EXPECT_EQ(fm_round(123.25, NAN), 123.0);
    uchar t[LSTR_BUF + 1];
    ft_fixed(1.005, 2, t);
    EXPECT_EQ(text(t), "1.01");
}
