// The headless chart driver: each option and a bad line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "graphics/pstest.h"
#include "support/xharness.h"

namespace {

std::string tool() { return std::string(getenv("VORLEX") ? getenv("VORLEX") : ".") + "/vxchart"; }

struct result {
    int status = -1;
    std::string out, err;
};

result run(const std::string &input, const std::string &args, const std::string &env = "") {
    char dir[] = "/tmp/vxchartXXXXXX";
    result r;
    if (!mkdtemp(dir)) return r;
    std::string d(dir);
    std::ofstream(d + "/in.txt") << input;
    std::string cmd = env + " " + tool() + " " + args + " " + d + "/in.txt >" + d + "/out 2>" + d + "/err";
    int st = system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = pst::slurp(d + "/out");
    r.err = pst::slurp(d + "/err");
    pst::run("rm -rf " + d);
    return r;
}

std::map<std::string, std::string> fields(const std::string &dump) {
    std::map<std::string, std::string> m;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) m[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return m;
}

const char *input =
    "A1\t3\nA2\t5\nB1\t-2\nB2\t7\nC1\t1\nC2\t4\n"
    "chart A1..C2\n"
    "size 8000 5000\n"
    "option 0 0 chart legend position 2\n"
    "option 6 2 chart axis ticks 1\n";

TEST(VxChart, DumpsTheLayout) {
    result r = run(input, "--dump");
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = fields(r.out);
    EXPECT_EQ(f["chart"], "0 0 5000 8000");
    EXPECT_EQ(f["points"], "3");
    EXPECT_EQ(f["series"], "2");
    EXPECT_EQ(f["series.1.range1"], "1 1 0 2");
    EXPECT_EQ(f["axis.0.use"], "2");
    EXPECT_EQ(f["axis.0.major"], "3");
    EXPECT_EQ(f["axis.2.role"], "2");
    EXPECT_EQ(f["legend.position"], "2");
    EXPECT_EQ(f["legend.entries"], "2");
    EXPECT_EQ(f["error"], "0");
}

TEST(VxChart, PostScriptAndTimes) {
    char path[] = "/tmp/vxchartpsXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    result r = run(input, std::string("--ps ") + path + " --time 2");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ps = pst::slurp(path);
    unlink(path);
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
    EXPECT_NE(ps.find("showpage"), std::string::npos);
    EXPECT_NE(r.err.find("layout "), std::string::npos);
    EXPECT_NE(r.err.find("drawing "), std::string::npos);
    EXPECT_EQ(r.out, "");
}

TEST(VxChart, BadLinesGiveTheirNumber) {
    const struct {
        const char *text, *why;
    } cases[] = {
        {"A1\t3\nchart nowhere\n", "line 2: not a block"},
        {"A1\t3\nchart A1..A1\noption 0 0 chart fly\n", "line 3: not a chart command line"},
        {"option 0 0 chart type 1\n", "line 1: no chart yet"},
        {"A1\t3\nsize 10 10\n", "line 2: not a size"},
        {"A1\t3\nlook\n", "line 2: unknown line"},
        {"A1\n", "line 1: unknown line"},
    };
    for (const auto &c : cases) {
        result r = run(c.text, "--dump");
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.text;
    }
}

TEST(WinVxChart, PixmapReadBack) {
    std::string display = vxt::fixture_display();
    if (display.empty()) GTEST_SKIP() << "no X fixture";
    char path[] = "/tmp/vxchartppmXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    result r = run(input, std::string("--ppm ") + path, "DISPLAY=" + display);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string ppm = pst::slurp(path);
    unlink(path);
    // 8000 x 5000 twips at 100 dpi
    ASSERT_EQ(ppm.rfind("P6\n557 348\n255\n", 0), 0u) << ppm.substr(0, 20);
    size_t inked = 0;
    for (size_t i = 15; i + 2 < ppm.size(); i += 3)
        if (ppm[i] != char(255) || ppm[i + 1] != char(255) || ppm[i + 2] != char(255)) inked++;
    EXPECT_GT(inked, 1000u);
}

}  // namespace
