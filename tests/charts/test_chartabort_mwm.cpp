// The abort key in a long drawing, read off the screen of the running
// program under mwm: a surface over a square block of irregular values
// (sines and noise) takes seconds to draw; Control+period while it draws
// leaves it unfinished, and the program answers the next key well before
// the drawing would have ended. The same for the making of a contour over
// the block.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "controls/ct_shot.h"
#include "support/busywatch.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::shot;

// Window pixels of the default layout (100 dpi): the cells start here.
constexpr int FIRST_COL_X = 97, COL_W = 104, HEADING_Y = 67, ROW_H = 22;

// The block's side, and the 3-D bars' series and categories: the
// sanitizer build draws each quad and bar slower, and its whole drawings
// still take seconds (about ten times the abort's answer).
#if defined(__SANITIZE_ADDRESS__)
constexpr int SIDE = 800, BARS = 360;
#else
constexpr int SIDE = 1300, BARS = 500;
#endif

std::string colname(int i) {
    std::string s;
    for (i++; i; i = (i - 1) / 26) s.insert(s.begin(), char('A' + (i - 1) % 26));
    return s;
}

class MwmChartAbort : public SheetLinesTest {
protected:
    std::string file;

    void SetUp() override {
        char tmpl[] = "/tmp/vxchabortXXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        const std::string dir = tmpl;
        std::string entries;
        std::mt19937 rnd(7);
        std::uniform_real_distribution<double> noise(-20, 20);
        std::vector<std::string> cols;
        for (int c = 0; c < SIDE; c++) cols.push_back(colname(c));
        for (int r = 1; r <= SIDE; r++)
            for (int c = 0; c < SIDE; c++) {
                char v[32];
                std::snprintf(v, sizeof v, "%.3f", std::sin(r * 0.037) * std::cos(c * 0.05) * 100 + noise(rnd));
                entries += cols[size_t(c)] + std::to_string(r) + "\t" + v + "\n";
            }
        std::ofstream(dir + "/entries.txt") << entries;
        file = dir + "/surface.wkv";
        vxt::runresult made = vxt::run(
            {std::string(getenv("VORLEX")) + "/vxcalc", "--quiet", "--save", "native", file, dir + "/entries.txt"},
            {}, 300);
        ASSERT_EQ(made.status, 0) << made.err;
        p.wm = true;
        p.args = {file};
        ASSERT_TRUE(p.start());
        d = vxt::fixture_display();
        w = vxt::wait_window(d, "surface.wkv", 120);
        ASSERT_NE(w, 0u) << p.stderr_text();
        ASSERT_TRUE(p.wait_trace("command\topen \"" + file + "\"", 120));
    }

    // The pixels of the window's rectangle.
    std::vector<unsigned long> pixels(int x0, int y0, int x1, int y1) {
        const shot s = ctshot::grab(d, w);
        std::vector<unsigned long> out;
        for (int y = y0; y < y1 && y < s.h; y++)
            for (int x = x0; x < x1 && x < s.w; x++) out.push_back(s.at(x, y));
        return out;
    }
    // The chart on C4..K32, and cells A1..A3 where the cursor goes (a
    // paint that meets the chart draws it again).
    std::vector<unsigned long> chart() {
        return pixels(FIRST_COL_X + 2 * COL_W, HEADING_Y + 3 * ROW_H, FIRST_COL_X + 11 * COL_W,
                      HEADING_Y + 32 * ROW_H);
    }
    // The inside of a contour's data area on C4..K32, clear of the knobs a
    // selected chart shows on its frames.
    std::vector<unsigned long> map() {
        return pixels(FIRST_COL_X + 3 * COL_W, HEADING_Y + 6 * ROW_H, FIRST_COL_X + 9 * COL_W + 20,
                      HEADING_Y + 27 * ROW_H);
    }
    std::vector<unsigned long> cursor() {
        return pixels(FIRST_COL_X, HEADING_Y, FIRST_COL_X + COL_W, HEADING_Y + 3 * ROW_H);
    }
    // A command line typed and run: the time it was sent.
    long long typed(const std::string &line) {
        focus(w);
        vxt::type(d, line);
        const long long t0 = vxt::steady_ms();
        vxt::key(d, "ctrl+Return");
        return t0;
    }
    // The front window drawn again.
    long long repaint() { return typed("repaint front"); }
    void abortdrawing(int type, int side, const std::string &option = "");
    // Once the program has worked 300 ms at what it was asked, Control+period
    // and Down: it goes idle well before the whole time, with the cursor
    // moved and the chart (the contour's map) unlike the whole drawing.
    void abortandkey(const vxt::busywatch &busy, long long whole, const std::vector<unsigned long> &at_a1,
                     bool contour, const std::vector<unsigned long> &full);
};

void MwmChartAbort::abortandkey(const vxt::busywatch &busy, long long whole, const std::vector<unsigned long> &at_a1,
                                bool contour, const std::vector<unsigned long> &full) {
    ASSERT_TRUE(busy.worked(300 * 1000 * 1000LL, 60)) << "the drawing did not begin";
    const long long t_abort = vxt::steady_ms();
    ASSERT_TRUE(vxt::key(d, "ctrl+period"));
    ASSERT_TRUE(vxt::key(d, "Down"));
    const long long answered = busy.rest(t_abort, 500, 600);
    ASSERT_GE(answered, 0);
    std::printf("the abort key to idle: %lld ms\n", answered);
    EXPECT_TRUE(cursor() != at_a1) << "the key after the abort key was not answered";
    EXPECT_TRUE((contour ? map() : chart()) != full) << "the chart was drawn to its end";
    EXPECT_LT(answered * 3, whole) << "the program went idle no sooner than the drawing would have ended";
}

// The chart of the type over the block's first side x side cells: drawn
// whole, timed, then again with Control+period once it draws and a key
// after it.
void MwmChartAbort::abortdrawing(int type, int side, const std::string &option) {
    const std::string block = "A1.." + colname(side - 1) + std::to_string(side);
    const vxt::busywatch busy(p.pid);
    const long long made = vxt::steady_ms();
    std::vector<std::string> make = {"object add chart C4..K32, " + block, "chart type " + std::to_string(type)};
    if (!option.empty()) make.push_back(option);
    make.push_back("select blocks A1");
    ASSERT_TRUE(runlines(make));
    ASSERT_GE(busy.rest(made, 500, 600), 0) << "the chart did not end";
    // The whole drawing, timed.
    long long t0 = repaint();
    ASSERT_TRUE(p.wait_trace("command\trepaint front", 600));
    const long long whole = busy.rest(t0, 500, 600);
    ASSERT_GE(whole, 0);
    const std::vector<unsigned long> full = chart(), at_a1 = cursor();
    std::printf("the whole drawing: %lld ms\n", whole);

    // Drawn again, with the abort key once it draws, then a key.
    repaint();
    abortandkey(busy, whole, at_a1, false, full);
    if (HasFatalFailure()) return;

    // Drawn again without the key: the whole chart as before.
    t0 = repaint();
    ASSERT_GE(busy.rest(t0, 500, 600), 0);
    EXPECT_TRUE(chart() == full) << "a drawing to its end differs from the first";
}

TEST_F(MwmChartAbort, ControlPeriodLeavesASurfaceUnfinishedAndTheNextKeyIsAnswered) { abortdrawing(20, SIDE); }

// A wire frame with contour lines is drawn cell by cell, a line per
// triangle (without them its plain mesh takes under a second).
TEST_F(MwmChartAbort, ControlPeriodLeavesAWireFrameWithContourLinesUnfinished) {
    abortdrawing(18, SIDE, "chart options surface contours on");
}

// Bars of BARS series in BARS categories.
TEST_F(MwmChartAbort, ControlPeriodLeavesThreeDimensionalBarsUnfinished) { abortdrawing(5, BARS); }

// A contour over the block is made (laid out and drawn) from a wire frame
// by its type line; Control+period while it is made leaves it unfinished,
// and a later drawing is whole.
TEST_F(MwmChartAbort, ControlPeriodEndsTheMakingOfAContourAndALaterDrawingIsWhole) {
    const std::string block = "A1.." + colname(SIDE - 1) + std::to_string(SIDE);
    const vxt::busywatch busy(p.pid);
    long long t0 = vxt::steady_ms();
    ASSERT_TRUE(runlines({"object add chart C4..K32, " + block}));
    ASSERT_GE(busy.rest(t0, 500, 600), 0) << "the wire frame did not end";
    // Made whole, timed.
    t0 = typed("chart type 19");
    const long long whole = busy.rest(t0, 500, 600);
    ASSERT_GE(whole, 0);
    const std::vector<unsigned long> full = map(), at_a1 = cursor();
    std::printf("the contour made whole: %lld ms\n", whole);

    // Back to a wire frame, then made again with the abort key once the
    // program has worked at it, and a key after it (the chart stays
    // selected, so the cursor's move paints no part of it).
    t0 = typed("chart type 18");
    ASSERT_GE(busy.rest(t0, 500, 600), 0);
    ASSERT_TRUE(map() != full);
    typed("chart type 19");
    abortandkey(busy, whole, at_a1, true, full);
    if (HasFatalFailure()) return;

    // Drawn again without the key: the contour as made whole.
    t0 = repaint();
    ASSERT_GE(busy.rest(t0, 500, 600), 0);
    EXPECT_TRUE(map() == full) << "a drawing to its end differs from the contour made whole";
}

}  // namespace
