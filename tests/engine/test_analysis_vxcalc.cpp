// The analysis commands as vxcalc command lines: one run per group.
#include <map>

#include "engine_fixture.h"
#include "vxcalc_util.h"

namespace {

// Feeds vxcalc a script of tab-separated cell entries and command lines starting with "!", then
// compares the cells parsed from its output with the expected ones.
TEST(AnalysisVxcalc, OneRunPerGroup) {
    struct {
        const char *what;
        const char *input;
        std::map<std::string, std::string> want;
    } cases[] = {
        {"recalculation", "A1\t2\nB1\t=A1*3\n!recalc auto off\n!recalc order rows\n!recalc\n",
         {{"A1", "number 2 "}, {"B1", "number 6 =A1*3"}}},
        {"what-if table",
         "A2\t1\nA3\t2\nB1\t=C1*10\n!select blocks A1..B3\n!table range\n!select blocks C1\n!table input1\n!table\n",
         {{"A2", "number 1 "}, {"A3", "number 2 "}, {"B1", "number 0 =C1*10"}, {"B2", "number 10 "},
          {"B3", "number 20 "}}},
        {"database",
         "A1\tName\nA2\tapple\nA3\tberry\nC1\tName\nC2\tb*\nE1\tName\n"
         "!select blocks A1..A3\n!data database\n!select blocks C1..C2\n!data criteria\n"
         "!select blocks E1\n!data extract\n",
         {{"A1", "text Name "}, {"A2", "text apple "}, {"A3", "text berry "}, {"C1", "text Name "},
          {"C2", "text b* "}, {"E1", "text Name "}, {"E2", "text berry "}}},
        {"matrix", "A1\t2\nB1\t1\nA2\t0\nB2\t5\n!select blocks A1..B2, D1\n!matrix determinant\n",
         {{"A1", "number 2 "}, {"B1", "number 1 "}, {"A2", "number 0 "}, {"B2", "number 5 "},
          {"D1", "number 10 "}}},
    };
    // Expected numbers: with A1 = 2, B1 gives 2*3 = 6; the table puts 1 and 2 into C1 for 10 and
    // 20, while B1 itself shows 0 as C1 is empty; the determinant is 2*5 - 1*0 = 10.
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::string out, why;
        // A failed run ends the whole test, so the cases after it are not tried.
        ASSERT_TRUE(vxcalc::run(k.input, &out, &why)) << why;
        std::map<std::string, std::string> got;
        for (auto &[ref, c] : vxcalc::parse(out)) got[ref] = vxcalc::show(c);
        // Whole maps are compared, so an unexpected extra cell fails as surely as a missing one.
        EXPECT_EQ(got, k.want) << out;
    }
}

}  // namespace
