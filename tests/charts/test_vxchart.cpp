// The headless chart driver: each option and a bad line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charts/bar_runs.h"
#include "charts/cross_marks.h"
#include "charts/label_marks.h"
#include "graphics/pstest.h"
#include "sheetwin/print_util.h"
#include "support/tools.h"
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
    // 8000 x 5000 twips on whole pixels at 100 dpi: 556 x 347, the twips of
    // those pixels, as the sheet window lays a chart object of that size out
    EXPECT_EQ(f["chart"], "0 0 4997 8006");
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
        {"A1\t3\nchart A1..A1\noption 0 0 chart fly\n", "line 3: not a chart or set command line"},
        {"A1\t3\nchart A1..A1\noption 0 0 recalc\n", "line 3: not a chart or set command line"},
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

// Every type laid out and printed headless, with the printer's metrics:
// Ghostscript finds the title, tick labels (the 3-D ones too), category
// labels and legend on the page, and ink inside the plot; the dump gives
// the 3-D box and the levels.
// Value labels set by series options show on paper: the first series'
// values, which no tick label of 0, 5, 10 and 15 spells, are words of the
// page (Ghostscript's text output).
TEST(VxChart, SeriesOptionsShowOnPaper) {
    char dir[] = "/tmp/vxchartlabXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    result r = run("A1\tx\nB1\tNorth\nC1\tSouth\nA2\tJan\nB2\t11\nC2\t13\nA3\tFeb\nB3\t14\nC3\t9\n"
                   "chart A1..C3\noption 4 1 chart series labels 64\noption 4 1 chart series labelflags 1\n",
                   "--ps " + d + "/l.ps", "env -u DISPLAY");
    ASSERT_EQ(r.status, 0) << r.err;
    pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -sOutputFile=" + d + "/l.txt " + d +
             "/l.ps 2>/dev/null");
    const std::string words = pst::slurp(d + "/l.txt");
    pst::run("rm -rf " + d);
    EXPECT_NE(words.find("10.00"), std::string::npos) << "no tick labels: " << words;
    EXPECT_NE(words.find("11.00"), std::string::npos) << "no value label: " << words;
    EXPECT_NE(words.find("13.00"), std::string::npos) << "no value label: " << words;
    EXPECT_EQ(words.find("14.00"), std::string::npos) << "a label of the second series: " << words;
}

// Value labels beyond bars narrower than they are leave every bar whole in
// vxchart's pixmap: the height of each bar read off the picture (inside
// the data rectangle of the dump) shows its value.
TEST(WinVxChart, ValueLabelsLeaveEveryBarWhole) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    char dir[] = "/tmp/vxchartbarsXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    std::string in = "A1\tx\nB1\tNorth\nC1\tSouth\nD1\tEast\nA2\tJan\nB2\t11\nC2\t13\nD2\t8\n"
                     "A3\tFeb\nB3\t14\nC3\t9\nD3\t12\nA4\tMar\nB4\t7\nC4\t12\nD4\t10\nchart A1..D4\n";
    for (int s = 1; s <= 3; ++s)
        in += "option 4 " + std::to_string(s) + " chart series labels 64\noption 4 " + std::to_string(s) +
              " chart series labelflags 1\n";
    result r = run(in, "--dump --ppm " + d + "/b.ppm", "DISPLAY=" + display);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ppm = pst::slurp(d + "/b.ppm");
    pst::run("rm -rf " + d);
    int w = 0, h = 0, n = 0;
    ASSERT_EQ(sscanf(ppm.c_str(), "P6\n%d %d\n255\n%n", &w, &h, &n), 2);
    ASSERT_EQ(ppm.size(), size_t(n) + size_t(w) * size_t(h) * 3);
    std::istringstream rect(fields(r.out)["data"]);
    int top = 0, left = 0, bottom = 0, right = 0;
    rect >> top >> left >> bottom >> right;
    const int x0 = left * 100 / 1440 + 2, y0 = h - bottom * 100 / 1440 + 2;
    barruns::picture pic{right * 100 / 1440 - x0 - 2, h - top * 100 / 1440 - y0 - 2, [&](int x, int y) {
                             const unsigned char *c =
                                 reinterpret_cast<const unsigned char *>(ppm.data()) + n + (size_t(y0 + y) * w + x0 + x) * 3;
                             return long(c[0]) << 16 | long(c[1]) << 8 | c[2];
                         }};
    const int base = barruns::baserow(pic, 9);
    ASSERT_GT(base, 0);
    EXPECT_EQ(barruns::against(barruns::runs(pic, base), {11, 14, 7, 13, 9, 12, 8, 12, 10}, 2), "");
}

// Grouped bars narrower than their labels, the labels beyond them: on the
// screen (vxchart's pixmap) and on paper (Ghostscript at 100 dpi) each
// label that is drawn stands next to its own bar, its middle over it and
// its foot just above its top, and covers no other bar; those of the
// tallest bar of each group are drawn. Wide enough, every label stands.
TEST(WinVxChart, ValueLabelsStandByTheirOwnBars) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    ASSERT_TRUE(vxt::have_ghostscript());
    char dir[] = "/tmp/vxchartbesideXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    std::string cells = "A1\tx\nB1\tNorth\nC1\tSouth\nD1\tEast\nA2\tJan\nB2\t11\nC2\t13\nD2\t8\n"
                        "A3\tFeb\nB3\t14\nC3\t9\nD3\t12\nA4\tMar\nB4\t7\nC4\t12\nD4\t10\nchart A1..D4\n"
                        "option 0 0 chart legend position 5\n";
    for (int s = 1; s <= 3; ++s)
        cells += "option 4 " + std::to_string(s) + " chart series labels 64\noption 4 " + std::to_string(s) +
                 " chart series labelflags 1\n";
    struct row {
        const char *size;
        size_t least;
    };
    for (const row &c : {row{"4800 3600", 3}, row{"12000 5000", 9}})
        for (bool paper : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.size << (paper ? " paper" : " screen"));
            const std::string in = cells + "size " + c.size + "\n";
            result r = paper ? run(in, "--dump --ps " + d + "/b.ps", "env -u DISPLAY")
                             : run(in, "--dump --ppm " + d + "/b.ppm", "DISPLAY=" + display);
            ASSERT_EQ(r.status, 0) << r.err;
            int cw = 0, chh = 0;
            sscanf(c.size, "%d %d", &cw, &chh);
            if (paper)
                pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -r100 -g" + std::to_string(cw * 100 / 1440 + 1) + "x" +
                         std::to_string(chh * 100 / 1440 + 1) + " -sDEVICE=ppmraw -sOutputFile=" + d + "/b.ppm " + d +
                         "/b.ps 2>/dev/null");
            const pst::image im = pst::read_ppm(d + "/b.ppm");
            ASSERT_GT(im.w, 0);
            barruns::picture pic{im.w, im.h, [&](int x, int y) { return im.at(x, y); }};
            const labelmarks::box all{0, 0, im.w - 1, im.h - 1};
            const std::vector<labelmarks::box> bars = labelmarks::bars(pic, all);
            ASSERT_EQ(bars.size(), 9u);
            const labelmarks::box plot = labelmarks::plotof(pic, bars);
            EXPECT_EQ(labelmarks::beside(bars, labelmarks::labels(pic, plot, bars), 12, c.least), "");
        }
    pst::run("rm -rf " + d);
}

// The level legend of a surface or a wire frame is measured on the labels
// the box scales after it: one layout of a new chart is what a third one
// gives, for a scale on each side, a list of contour levels and a manual
// value axis.
TEST(WinVxChart, ALevelLegendIsLaidOutOnceForAll) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    std::string cells;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            cells += std::string(1, char('A' + c)) + std::to_string(r + 1) + "\t" +
                     std::to_string(5 + (r * 7 + c * 5) % 21) + "\n";
    cells += "chart A1..D5\nsize 8582 5962\n";
    const char *const kinds[] = {
        "chart type 20",
        "chart type 20\noption 0 0 chart legend position 0",
        "chart type 20\noption 0 0 chart options surface bands off\noption 0 0 chart options surface contours "
        "on\noption 0 0 chart legend position 2",
        "chart type 20\noption 6 2 chart axis manual 0, 40, 4, 1",
        "chart type 18\noption 0 0 chart options surface floorbands on\noption 0 0 chart legend position 3",
    };
    for (const char *k : kinds) {
        SCOPED_TRACE(k);
        const std::string in = cells + "option 0 0 " + k + "\n";
        const std::string env = "DISPLAY=" + display;
        result once = run(in, "--dump", env), thrice = run(in, "--dump --time 3", env);
        ASSERT_EQ(once.status, 0) << once.err;
        ASSERT_EQ(thrice.status, 0) << thrice.err;
        auto f = fields(once.out);
        ASSERT_TRUE(f["legend.keykind"] == "5" || f["legend.keykind"] == "6") << f["legend.keykind"];
        EXPECT_EQ(once.out, thrice.out);
    }
}

// Scatter markers on the edges of the data rectangle are drawn whole, on
// the screen (vxchart's pixmap) and on paper (rendered by Ghostscript at
// 100 dpi): the points at its lower left and upper right corners show
// marker ink outside it too.
TEST(WinVxChart, ScatterMarkersOnThePlotsEdgeAreWhole) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    ASSERT_TRUE(vxt::have_ghostscript());
    char dir[] = "/tmp/vxchartxyXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    const std::string in = "A1\t0\nA2\t1\nA3\t2\nA4\t3\nB1\t0\nB2\t5\nB3\t2\nB4\t8\nchart A1..B4\n"
                           "option 0 0 chart type 16\n";
    for (bool paper : {false, true}) {
        SCOPED_TRACE(paper ? "paper" : "screen");
        result r = paper ? run(in, "--dump --ps " + d + "/x.ps", "env -u DISPLAY")
                         : run(in, "--dump --ppm " + d + "/x.ppm", "DISPLAY=" + display);
        ASSERT_EQ(r.status, 0) << r.err;
        if (paper)
            pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -r100 -g501x301 -sDEVICE=ppmraw -sOutputFile=" + d + "/x.ppm " +
                     d + "/x.ps 2>/dev/null");
        const pst::image im = pst::read_ppm(d + "/x.ppm");
        ASSERT_GT(im.w, 0);
        std::istringstream rect(fields(r.out)["data"]);
        int top = 0, left = 0, bottom = 0, right = 0;
        rect >> top >> left >> bottom >> right;
        const int x0 = left * 100 / 1440, x1 = right * 100 / 1440, y0 = im.h - bottom * 100 / 1440,
                  y1 = im.h - top * 100 / 1440;
        // marker ink in the 6 pixels beyond each corner, outside the rectangle
        auto ink = [&](int xa, int xb, int ya, int yb) {
            int n = 0;
            for (int y = std::max(ya, 0); y <= std::min(yb, im.h - 1); ++y)
                for (int x = std::max(xa, 0); x <= std::min(xb, im.w - 1); ++x)
                    n += barruns::kind(im.at(x, y)) == 'r';
            return n;
        };
        EXPECT_GT(ink(x0 - 8, x0 - 2, y1 + 2, y1 + 8), 0) << "the marker at the lower left is cut";
        EXPECT_GT(ink(x1 + 2, x1 + 8, y0 - 8, y0 - 2), 0) << "the marker at the upper right is cut";
    }
    pst::run("rm -rf " + d);
}

// Line markers set by a set command line (as Series > Symbols sets them)
// on a line chart of four series over three categories: the second
// (blue) series' crosses stand whole at the plot's left end, inside and at
// its right end, in the pixmap (with the display) and on the page, with and
// without it (rendered by Ghostscript at 200 dpi, two pixels a screen
// pixel).
TEST(WinVxChart, LineMarkersStandWholeAtThePlotsEdges) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    ASSERT_TRUE(vxt::have_ghostscript());
    char dir[] = "/tmp/vxchartmkXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    const std::string in = "A1\t1\nB1\t2\nC1\t1\nA2\t4\nB2\t5\nC2\t4\nA3\t2\nB3\t1\nC3\t2\nA4\t6\nB4\t7\nC4\t6\n"
                           "chart A1..C4\noption 0 0 chart type 1\noption 4 2 set symbol shape 1\nsize 9000 6000\n";
    for (const std::string &how : {std::string("pixmap"), std::string("page"), std::string("page without display")}) {
        SCOPED_TRACE(how);
        const bool page = how != "pixmap";
        result r = run(in, page ? "--ps " + d + "/m.ps" : "--ppm " + d + "/m.ppm",
                       how == "page without display" ? "env -u DISPLAY" : "DISPLAY=" + display);
        ASSERT_EQ(r.status, 0) << r.err;
        // the chart's 625 x 416 pixels
        const pst::image im = page ? pst::render(pst::slurp(d + "/m.ps"), 200, 1252, 834) : pst::read_ppm(d + "/m.ppm");
        ASSERT_GT(im.w, 0);
        const crossmarks::lookup at = [&im](int x, int y) { return im.at(x, y); };
        EXPECT_EQ(crossmarks::wholemarks(at, im.w, im.h, page ? 2 : 1), "");
    }
    pst::run("rm -rf " + d);
}

// The error text of a line chart of one column stays inside charts
// narrower than it in vxchart's pixmap: it wraps, so its ink keeps clear
// of the chart's frame on both sides.
TEST(WinVxChart, TheErrorTextWrapsInsideTheChart) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    char dir[] = "/tmp/vxcharterrXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    const std::string in = "A1\t1\nA2\t2\nA3\t3\nA4\t4\nA5\t5\nA6\t6\nchart A1..A6\noption 0 0 chart type 1\n";
    for (const char *size : {"2600 2000", "3000 2400", "4000 3000"}) {
        SCOPED_TRACE(size);
        result r = run(in + "size " + size + "\n", "--dump --ppm " + d + "/e.ppm", "DISPLAY=" + display);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(fields(r.out)["error"], "1500");
        const pst::image im = pst::read_ppm(d + "/e.ppm");
        const int w = im.w, h = im.h;
        ASSERT_GT(w, 100);
        // dark ink of the text between the frame's rows; none in the 4
        // pixels inside each side of the frame (which is 8 pixels deep)
        int text = 0, edges = 0;
        for (int y = h / 5; y < h * 4 / 5; ++y)
            for (int x = 9; x < w - 9; ++x)
                if (barruns::kind(im.at(x, y)) == 'k') (x < 13 || x >= w - 13 ? edges : text)++;
        EXPECT_GT(text, 50);
        EXPECT_EQ(edges, 0) << "the text runs into the frame";
    }
    pst::run("rm -rf " + d);
}

// The cells of four regions in five quarters, charted as A1..E6.
const char *const sales =
    "A1\tSales\nB1\tnorth\nC1\tsouth\nD1\teast\nE1\twest\nA2\tq1\nB2\t9\nC2\t23\nD2\t7\nE2\t13\n"
    "A3\tq2\nB3\t20\nC3\t19\nD3\t20\nE3\t25\nA4\tq3\nB4\t11\nC4\t8\nD4\t20\nE4\t6\n"
    "A5\tq4\nB5\t18\nC5\t24\nD5\t5\nE5\t19\nA6\tq5\nB6\t12\nC6\t23\nD6\t8\nE6\t15\nchart A1..E6\n";

// A 3-D bar chart on paper, with and without the display, prints every
// value label from 0 up, the 0 beside the floor label at the box's corner
// (Ghostscript's texts of the page).
TEST(WinVxChart, ThreeDBarsPrintTheirZeroLabel) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    ASSERT_TRUE(vxt::have_ghostscript());
    char dir[] = "/tmp/vxchart3dXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    for (const char *size : {"6000 4000", "7000 5000", "8549 5928"})
        for (const std::string &env : {std::string("env -u DISPLAY"), "DISPLAY=" + display}) {
            SCOPED_TRACE(testing::Message() << size << ", " << env);
            result r = run(std::string(sales) + "option 0 0 chart type 5\nsize " + size + "\n",
                           "--dump --ps " + d + "/b.ps", env);
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(fields(r.out)["toosmall"], "0");
            std::vector<double> values;
            std::string all;
            for (const prt::span &t : prt::spans(d + "/b.ps"))
                if (t.text.size() > 3 && t.text.compare(t.text.size() - 3, 3, ".00") == 0) {
                    values.push_back(std::stod(t.text));
                    all += " " + t.text;
                }
            std::sort(values.begin(), values.end());
            ASSERT_GE(values.size(), 3u) << "value labels:" << all;
            EXPECT_EQ(values[0], 0) << "value labels:" << all;
            for (size_t i = 1; i < values.size(); ++i)
                EXPECT_EQ(values[i], i * values[1]) << "value labels:" << all;
        }
    pst::run("rm -rf " + d);
}

// A 3-D bar chart with value labels beyond its bars prints them, with and
// without the display: values that no axis label shows (none a multiple
// of 5) are on the page, each at most once per bar, and no two overlap.
TEST(WinVxChart, ThreeDBarsPrintTheirValueLabels) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    ASSERT_TRUE(vxt::have_ghostscript());
    char dir[] = "/tmp/vxchart3dlXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    std::string in = std::string(sales) + "option 0 0 chart type 5\nsize 10000 7000\n";
    for (int s = 1; s <= 5; ++s)
        in += "option 4 " + std::to_string(s) + " chart series labels 64\noption 4 " + std::to_string(s) +
              " chart series labelflags 1\n";
    for (const std::string &env : {std::string("env -u DISPLAY"), "DISPLAY=" + display}) {
        SCOPED_TRACE(env);
        result r = run(in, "--ps " + d + "/b.ps", env);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<prt::span> labels;
        std::string all;
        for (const prt::span &t : prt::spans(d + "/b.ps"))
            if (t.text.size() > 3 && t.text.compare(t.text.size() - 3, 3, ".00") == 0 && std::stoi(t.text) % 5) {
                labels.push_back(t);
                all += " " + t.text;
            }
        EXPECT_GE(labels.size(), 4u) << "value labels:" << all;
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const prt::span &a = labels[i], &b = labels[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                    << a.text << " and " << b.text << " overlap";
            }
    }
    pst::run("rm -rf " + d);
}

// Category labels of line and contour charts stand as they do on the
// screen (vxchart's pixmap with the display, whose layout is the
// program's) on paper without the display: horizontal where they fit,
// turned upright where they do not, at widths of either kind. Ghostscript
// gives the page's texts: a horizontal one runs along its baseline, an
// upright one up the page.
TEST(WinVxChart, CategoryLabelsStandOnPaperAsOnTheScreen) {
    const std::string display = vxt::fixture_display();
    ASSERT_FALSE(display.empty()) << "no X fixture";
    ASSERT_TRUE(vxt::have_ghostscript());
    char dir[] = "/tmp/vxchartcatXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    int turned = 0, level = 0;
    for (int type : {1, 19})
        for (const char *size : {"5000 4000", "6000 4000", "7000 4000"}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << size);
            const std::string in = std::string(sales) + "option 0 0 chart type " + std::to_string(type) + "\nsize " +
                                   size + "\n";
            result screen = run(in, "--dump --ppm " + d + "/c.ppm", "DISPLAY=" + display);
            ASSERT_EQ(screen.status, 0) << screen.err;
            ASSERT_EQ(fields(screen.out)["toosmall"], "0");
            const bool upright = fields(screen.out)["axis.0.display"] == "3";
            (upright ? turned : level)++;
            result paper = run(in, "--ps " + d + "/c.ps", "env -u DISPLAY");
            ASSERT_EQ(paper.status, 0) << paper.err;
            int seen = 0;
            for (const prt::span &t : prt::spans(d + "/c.ps"))
                for (const char *name : {"north", "south", "east", "west"})
                    if (t.text == name) {
                        seen++;
                        const bool across = t.top == t.bottom && t.right > t.left;
                        const bool up = t.left == t.right && t.top != t.bottom;
                        EXPECT_TRUE(upright ? up : across)
                            << name << " at " << t.left << " " << t.top << " " << t.right << " " << t.bottom
                            << (upright ? ": upright on the screen" : ": horizontal on the screen");
                    }
            EXPECT_EQ(seen, 4) << "category labels on the page";
        }
    // both kinds were seen on the screen
    EXPECT_GT(turned, 0);
    EXPECT_GT(level, 0);
    pst::run("rm -rf " + d);
}

TEST(VxChart, EveryTypeOnPaperWithThePrintersMetrics) {
    ASSERT_TRUE(vxt::have_ghostscript());
    const std::string cells =
        "A1\tSales\nB1\tnorth\nC1\tsouth\nD1\teast\nA2\tq1\nA3\tq2\nA4\tq3\nA5\tq4\n"
        "B2\t3\nC2\t5\nD2\t2\nB3\t4\nC3\t7\nD3\t3\nB4\t6\nC4\t8\nD4\t1\nB5\t5\nC5\t6\nD5\t4\n"
        "chart A1..D5\n";
    char dir[] = "/tmp/vxchartallXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string d = dir;
    std::vector<std::map<std::string, std::string>> dumps;
    std::string files;
    for (int type = 0; type <= 20; ++type) {
        std::string ps = d + "/" + (type < 10 ? "0" : "") + std::to_string(type) + ".ps";
        result r = run(cells + "option 0 0 chart type " + std::to_string(type) + "\n", "--dump --ps " + ps,
                       "env -u DISPLAY");
        ASSERT_EQ(r.status, 0) << type << ": " << r.err;
        dumps.push_back(fields(r.out));
        files += " " + ps;
    }
    // one Ghostscript run for the words and one for the pixels, a page each
    pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=txtwrite -sOutputFile=" + d + "/w%02d.txt" + files +
             " 2>/dev/null");
    pst::run("gs -dSAFER -dBATCH -dNOPAUSE -q -r100 -g500x300 -sDEVICE=ppmraw -sOutputFile=" + d + "/p%02d.ppm" +
             files + " 2>/dev/null");
    for (int type = 0; type <= 20; ++type) {
        SCOPED_TRACE(type);
        const std::string n = (type + 1 < 10 ? "0" : "") + std::to_string(type + 1);
        const std::string words = pst::slurp(d + "/w" + n + ".txt");
        auto &f = dumps[size_t(type)];
        EXPECT_EQ(f["error"], "0");
        auto has = [&](const std::string &w) { return words.find(w) != std::string::npos; };
        EXPECT_TRUE(has("Sales")) << words;
        bool nothing = type == 13 || type == 15, pie = type == 10 || type == 11;
        if (!nothing && !pie) { EXPECT_TRUE(has(".00")) << "tick labels: " << words; }
        if (type <= 12 || type >= 18) { EXPECT_TRUE(has("q2")) << "categories: " << words; }
        const char *series = type == 12 ? "east" : nothing ? "north" : "south";
        EXPECT_TRUE(has(series)) << "legend: " << words;
        // the title's frame holds its text: wider than four characters' worth
        std::istringstream t(f["title.rect"]);
        int top = 0, left = 0, bottom = 0, right = 0;
        t >> top >> left >> bottom >> right;
        EXPECT_GT(right - left, 400) << f["title.rect"];
        EXPECT_GT(bottom - top, 100) << f["title.rect"];
        bool solid = (type >= 5 && type <= 9) || type == 18 || type == 20;
        EXPECT_EQ(f.count("box.extent"), solid ? 1u : 0u);
        EXPECT_EQ(f.count("level.0"), type >= 18 ? 1u : 0u);
        if (nothing) continue;
        // ink inside the plot rectangle: axes, bars, slices or meshes
        std::ifstream in(d + "/p" + n + ".ppm", std::ios::binary);
        std::vector<std::string> head;  // P6, width, height, depth; Ghostscript adds comments
        while (head.size() < 4 && in) {
            std::string word;
            in >> word;
            if (!word.empty() && word[0] == '#')
                std::getline(in, word);
            else
                head.push_back(word);
        }
        in.get();
        ASSERT_EQ(head.size(), 4u);
        int w = std::stoi(head[1]), h = std::stoi(head[2]);
        std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
        in.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
        ASSERT_EQ(w, 500);
        std::istringstream pr(f["plot"]);
        pr >> top >> left >> bottom >> right;
        int ink = 0, all = 0;
        for (int y = std::max(0, h - bottom * 100 / 1440); y < std::min(h, h - top * 100 / 1440); ++y)
            for (int x = left * 100 / 1440; x < std::min(w, right * 100 / 1440); ++x, ++all) {
                const unsigned char *c = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
                ink += c[0] < 200 || c[1] < 200 || c[2] < 200;
            }
        EXPECT_GT(ink, all / 50) << ink << " of " << all;
    }
    pst::run("rm -rf " + d);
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

// Every type over a block that reaches the grid's last row or its last
// column ends within seconds, with the error the block one short of the
// edge gives: too many categories (1501) for the types whose categories run
// along the block, none for the others. Each run has a deadline, so that a
// loop that never ends fails here instead of holding the suite.
TEST(VxChart, EveryTypeEndsOverABlockToTheGridsEdge) {
    const std::string cells = "A1\t3\nA2\t5\nB1\t-2\nB2\t7\nC1\t1\nC2\t4\n";
    char dir[] = "/tmp/vxchartedgeXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string ps = std::string(dir) + "/edge.ps";
    for (int type = 0; type <= 20; ++type)
        for (const char *edge : {"A1..C32768", "A1..AVLH3"}) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", " << edge);
            const bool rows = std::string(edge).find("32768") != std::string::npos;
            const bool many = type <= 11 ? rows : type <= 17 && !rows;
            result e = run(cells + "chart " + edge + "\noption 0 0 chart type " + std::to_string(type) + "\n",
                           "--dump --ps " + ps, "timeout 30 env -u DISPLAY");
            ASSERT_EQ(e.status, 0) << e.err;
            EXPECT_EQ(fields(e.out)["error"], many ? "1501" : "0");
            EXPECT_GT(pst::slurp(ps).size(), 1000u);
        }
    pst::run(std::string("rm -rf ") + dir);
}
