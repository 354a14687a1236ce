// Objects and charts made headless: vxcalc runs the object and chart
// command lines of the program on its sheet and the chart inquiries read
// the result back; a line that makes nothing fails with status 2.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct result {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

result vxcalc(const std::string &input) {
    char dir[] = "/tmp/vxobjXXXXXX";
    result r;
    if (!mkdtemp(dir)) return r;
    std::string d(dir);
    std::ofstream(d + "/in.txt") << input;
    std::string home = getenv("VORLEX") ? getenv("VORLEX") : ".";
    std::string cmd = home + "/vxcalc " + d + "/in.txt >" + d + "/out 2>" + d + "/err";
    int st = system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(d + "/out");
    r.err = slurp(d + "/err");
    std::string rm = "rm -rf " + d;
    if (system(rm.c_str()) != 0) r.status = -1;
    return r;
}

// The value vxcalc prints for a cell, or "" when the cell is not listed.
std::string value(const std::string &out, const std::string &ref) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(ref + "\t", 0) != 0) continue;
        size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        return line.substr(b + 1, c - b - 1);
    }
    return "";
}

const char *const block =
    "A1\tnorth\nB1\tsouth\nA2\t1\nB2\t4\nA3\t2\nB3\t5\nA4\t3\nB4\t6\n";

TEST(Headless, ChartLinesMakeAndChangeCharts) {
    struct Case {
        const char *lines;  // after the chart is made (and selected)
        const char *formula, *want;
    };
    const Case cases[] = {
        {"", "=CHARTTYPE()", "0"},
        {"!chart type 19\n", "=CHARTTYPE()", "19"},
        {"!chart type 20\n", "=CHARTTYPE()", "20"},
        {"!chart options pieweights block A2..A4\n", "=PIEWEIGHTING()", "2"},
        {"!chart options pieweights block A2..A4\n", "=ROWS(PIEWEIGHTBLOCK())", "3"},
        {"!chart options pieweights 0\n", "=PIEWEIGHTING()", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        std::string in = std::string(block) + "!object add chart E2..J15, A1..B4\n" + c.lines + "D1\t" + c.formula +
                         "\n";
        result r = vxcalc(in);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(value(r.out, "D1"), c.want) << r.out;
    }
    // the other kinds are made too: each new object is selected, so the
    // chart command after an oval fails
    result r = vxcalc(std::string(block) + "!object add oval E2..G6\n!object add rectangle E8..G9\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = vxcalc(std::string(block) + "!object add oval E2..G6\n!chart type 3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 10"), std::string::npos) << r.err;
}

}  // namespace
