// The functions against tables made offline by independent implementations:
// a peer spreadsheet's values (peer/peer.tsv, made by peer/make_peer.py) and
// Python's calendar (peer/dates.tsv, made by peer/make_dates.py).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/fn_date.h"
#include "engine/parse.h"
#include "engine/valstack.h"
#include "engine_fixture.h"
#include "formula_util.h"
#include "lib/dates.h"

namespace {

// The evaluator's table takes the functions through a weak reference, which
// alone does not bring them out of the library: this reference does.
[[gnu::used]] void (*const keep_functions)(evalfndef *) = register_builtin_functions;

// Builds the path from VX_SOURCE_DIR, or from the current directory when it is not set, so the
// tests can run from outside the source tree.
std::string peerfile(const char *name) {
    const char *src = getenv("VX_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/engine/peer/" + name;
}

class FnPeer : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        www = sheet("Peer");
    }
    // The value stack is emptied before the base class takes the engine down, the reverse of the
    // order in SetUp.
    void TearDown() override {
        valstack_reset();
        EngineTest::TearDown();
    }
    // Evaluates one formula and accepts nothing but a number. On failure it returns false with the
    // reason in why and leaves out untouched, so callers must assert the result before they read
    // their uninitialised variable.
    bool eval(const std::string &f, double *out, std::string *why) {
        // Both globals are set afresh each time, so no formula depends on what an earlier one left
        // in them.
        rrr = 0;
        ccc = 0;
        const valrec *r = evalformula(f.c_str(), why);
        if (!r) return false;
        // A text or an error value is a completed evaluation too, but reading its number field
        // would give a meaningless figure.
        if (r->type != VT_NUMBER) {
            *why = "type " + std::to_string(r->type) + (r->type == VT_ERROR ? " error " + std::to_string(r->v.err) : "");
            return false;
        }
        *out = r->v.num;
        return true;
    }
};

}  // namespace

TEST_F(FnPeer, AgreesWithThePeerSpreadsheet) {
    std::ifstream in(peerfile("peer.tsv"));
    ASSERT_TRUE(in) << "peer table missing";
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        std::string f = line.substr(0, tab);
        double want = std::strtod(line.c_str() + tab + 1, nullptr), got;
        std::string why;
        ASSERT_TRUE(eval(f, &got, &why)) << f << ": " << why;
        // The tolerance is relative: an expected 1000 allows 1e-9. For an expected 0 it would
        // vanish, so it has a floor, tiny enough to demand practically 0.
        double tol = std::fabs(want) * 1e-12;
        if (tol < 1e-300) tol = 1e-300;
        EXPECT_NEAR(got, want, tol) << f;
        n++;
    }
    // An empty or truncated table would otherwise pass without testing much.
    EXPECT_GT(n, 300);
}

TEST(FnDates, AgreeWithPythonAcrossTheValidYears) {
    std::ifstream in(peerfile("dates.tsv"));
    ASSERT_TRUE(in) << "date table missing";
    dates_reset();
    std::string kind;
    int years = 0, moves = 0;
    while (in >> kind) {
        // A Y record holds a year, the serial of its 1 January and a leap flag; any other kind is
        // read as a month move with start, months and target.
        if (kind == "Y") {
            int y, leap;
            long jan1;
            in >> y >> jan1 >> leap;
            years++;
            // every day of the year: its serial, and the serial split again
            long s = jan1;
            for (int m = 1; m <= 12; m++) {
                // February's length comes from the table's flag, so the leap year rule is checked
                // against Python and not against the engine itself.
                int len = m == 2 ? 28 + leap : day_table[m];
                // The serial runs on through all twelve months, so a gap or a repeated day at a
                // month's end shows up at once.
                for (int d = 1; d <= len; d++, s++) {
                    fnres r = fd_date(y, m, d);
                    ASSERT_EQ(r.err, 0) << y << "-" << m << "-" << d;
                    ASSERT_EQ(r.v, double(s)) << y << "-" << m << "-" << d;
                    double v = double(s);
                    // The split date is returned in the globals yr, mo and dy, so it must be
                    // compared before another call can change them.
                    days_to_mmddyy(&v);
                    ASSERT_TRUE(yr == y && mo == m && dy == d) << s;
                }
                // One day past the end must be refused, not carried into the next month.
                EXPECT_EQ(fd_date(y, m, len + 1).err, EV_DATE) << y << "-" << m;
            }
        } else {
            long from, to;
            int months;
            in >> from >> months >> to;
            moves++;
            fnres r = fd_addmonths(double(from), s16(months));
            ASSERT_EQ(r.err, 0) << from << " + " << months;
            EXPECT_EQ(r.v, double(to)) << from << " + " << months;
        }
    }
    // The years 100 to 2999, both included.
    EXPECT_EQ(years, 2900);
    EXPECT_GT(moves, 2000);
}

// Cases where a plain formula loses digits, against Python's math,
// statistics and datetime (peer/numbers.tsv, made by peer/make_numbers.py):
// each within the line's allowance in units of the last place.
TEST_F(FnPeer, AgreesWithPythonWhereDigitsAreEasilyLost) {
    std::ifstream in(peerfile("numbers.tsv"));
    ASSERT_TRUE(in) << "number table missing";
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string f, want_text, ulps_text;
        // Unlike the peer table, this one has no skipped lines: each must hold a formula, a value
        // and an allowance, separated by tabs.
        ASSERT_TRUE(std::getline(fields, f, '\t') && std::getline(fields, want_text, '\t') &&
                    std::getline(fields, ulps_text))
            << line;
        double want = std::strtod(want_text.c_str(), nullptr), ulps = std::strtod(ulps_text.c_str(), nullptr), got;
        std::string why;
        ASSERT_TRUE(eval(f, &got, &why)) << f << ": " << why;
        // For infinity the spacing below would be infinity minus infinity, a NaN, and the
        // comparison would fail even for a correct result.
        if (std::isinf(want)) {
            EXPECT_EQ(got, want) << f;
        } else {
            // The gap to the next larger double: for 1 it is about 2.2e-16, so an allowance of 2
            // accepts an error of 4.4e-16.
            double ulp = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
            EXPECT_LE(std::fabs(got - want), ulps * ulp) << f << " gives " << got << ", wants " << want;
        }
        n++;
    }
    EXPECT_GT(n, 300);
}
