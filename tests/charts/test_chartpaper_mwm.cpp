// Charts made with the pointer in the running program under mwm, read off
// the screen and off the paper: the markers that Chart > Series > Symbols
// gives a line series stand whole at the points on the plot's left and
// right edges as at a point inside, on the screen and on the page printed
// from File > Print... (rendered by Ghostscript); and a 3-D bar chart shows
// its value labels, each over its own bar, read as the server draws the
// texts, and prints the same labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "charts/bar_runs.h"
#include "charts/cross_marks.h"
#include "charts/label_marks.h"
#include "controls/ct_shot.h"
#include "graphics/pstest.h"
#include "sheetwin/print_util.h"
#include "shell/menu_harness.h"
#include "support/fresh_paint.h"
#include "support/tools.h"
#include "support/xharness.h"

namespace {

// The value labels' face with the default resources.
const char *const LABEL_FONT = "-*-helvetica-medium-r-normal--*-120-100-100-*-*-*-*";

using crossmarks::crosses;
using crossmarks::lookup;
using crossmarks::wholemarks;

class MwmChartPaper : public vxmenu::MenuProgramTest {
protected:
    ctshot::shot now() { return vxt::settled(d, win); }
    static lookup of(const ctshot::shot &s) {
        return [s](int x, int y) { return x < 0 || y < 0 || x >= s.w || y >= s.h ? 0xFFFFFFL : long(s.at(x, y)); };
    }
    // Picks the chart (on A6..F24) with a click in its frame.
    void pickchart() {
        click(win, 300, 200);
        vxt::pause_ms(300);
    }
    // Clicks the legend key of the series in the colour: the fill of that
    // colour furthest right (the legend stands right of the plot).
    void pickseries(char colour) {
        labelmarks::box key{-1, 0, -1, 0};
        const bool found = waitfor([&] {
            const ctshot::shot s = now();
            const barruns::picture pic{s.w, s.h, of(s)};
            key = labelmarks::box{-1, 0, -1, 0};
            for (const labelmarks::box &b : labelmarks::regions(pic, {0, 0, s.w - 1, s.h - 1}, [&](int x, int y) {
                     return barruns::kind(pic.at(x, y)) == colour;
                 }))
                if (b.right - b.left >= 6 && b.right - b.left <= 30 && b.bottom - b.top <= 30 && b.left > key.left)
                    key = b;
            return key.left >= 0;
        }, 30);
        ASSERT_TRUE(found) << "no legend key of colour " << colour;
        click(win, key.cx(), (key.top + key.bottom) / 2);
        vxt::pause_ms(300);
    }
    // File > Print... with the pointer, OK in the page set-up and Print for
    // the first printer ("file", which keeps the job in the home folder):
    // the print file, its notice closed.
    std::string print() {
        const std::vector<std::string> before = prt::jobs(p.home);
        choose({"File", "Print..."});
        for (auto [title, x, y] : {std::tuple{"Page Set-up", 312, 334}, std::tuple{"Print", 276, 259}}) {
            const unsigned long dlg = vxt::wait_window(d, title, 20);
            EXPECT_NE(dlg, 0u) << title << "\n" << trace();
            if (!dlg) return "";
            vxt::pause_ms(200);
            click(dlg, x, y);
        }
        std::string job;
        EXPECT_TRUE(waitfor([&] { return !(job = prt::newjob(p.home, before)).empty(); }))
            << "no print file\n" << trace() << p.stderr_text();
        const unsigned long box = vxt::wait_newest(d, {strip, win}, 20);
        if (box) {
            vxt::move(d, box, 30, 30);
            vxt::pause_ms(200);
            vxt::key(d, "Return");
            waitfor([&] { return !vxt::viewable(d, box); });
        }
        return job;
    }
};

// A line chart of four series over three categories, the chart picked with
// the pointer and made a line chart from Chart > Type, the second (blue)
// series picked by its legend key and given Symbols from Chart > Series:
// its crosses at 4, 5 and 4 stand whole at the plot's left end, inside and
// at its right end, on the screen and on the page (rendered at 200 dpi,
// two pixels a screen pixel).
TEST_F(MwmChartPaper, SymbolsStandWholeAtThePlotsEdgesOnScreenAndPaper) {
    ASSERT_TRUE(vxt::have_ghostscript());
    ASSERT_NO_FATAL_FAILURE(startwith("marks.txt", "\t1\t2\t1\n\t4\t5\t4\n\t2\t1\t2\n\t6\t7\t6\n"));
    command("object add chart A6..F24, B1..D4");
    ASSERT_NO_FATAL_FAILURE(pickchart());
    ASSERT_NO_FATAL_FAILURE(choose({"Chart", "Type", "Line"}));
    ASSERT_TRUE(traced("command\tchart type 1")) << trace();
    const ctshot::shot before = now();
    ASSERT_EQ(crosses(of(before), 0, before.w - 1, before.h, 1).size(), 0u) << "markers before Symbols";
    ASSERT_NO_FATAL_FAILURE(pickseries('b'));
    ASSERT_NO_FATAL_FAILURE(choose({"Chart", "Series", "Symbols"}));
    ASSERT_TRUE(traced("command\tset symbol shape 1")) << trace();
    std::string screen;
    waitfor([&] {
        const ctshot::shot s = now();
        return (screen = wholemarks(of(s), s.w, s.h, 1)).empty();
    }, 30);
    EXPECT_EQ(screen, "") << "on the screen";

    const std::string job = print();
    ASSERT_NE(job, "");
    const pst::image page = pst::render_page(job, 1, 200, 1700, 2200);
    ASSERT_GT(page.w, 0) << "Ghostscript rendered nothing";
    const lookup at = [&page](int x, int y) { return page.at(x, y); };
    EXPECT_EQ(wholemarks(at, page.w, page.h, 2), "") << "on paper";
}

// A bar chart of two series (Jan red, Feb blue) over North and South,
// each series picked by its legend key and given Value Labels Beyond from
// Chart > Series (the items are dimmed on 3-D bar charts), then made a 3-D
// bar chart from Chart > Type. Each label on the screen is its value as the
// server draws it in the labels' face, inside the chart; straight below its
// middle, within 30 pixels, the top of a bar of its own series begins (4
// pixels of its colour, so no grid line), and of a series' two labels the
// North one stands left of the South one. The front row's labels (Feb,
// with no bar in front of them) are there. The page printed from the
// window shows the same labels.
TEST_F(MwmChartPaper, ThreeDBarsShowTheirValueLabelsOverTheirOwnBars) {
    ASSERT_TRUE(vxt::have_ghostscript());
    ASSERT_NO_FATAL_FAILURE(startwith("bars.txt", "x\tNorth\tSouth\nJan\t11\t13\nFeb\t14\t9\n"));
    command("object add chart A6..F24, A1..C3");
    ASSERT_NO_FATAL_FAILURE(pickchart());
    for (char colour : {'r', 'b'}) {
        ASSERT_NO_FATAL_FAILURE(pickseries(colour));
        ASSERT_NO_FATAL_FAILURE(choose({"Chart", "Series", "Value Labels Beyond"}));
    }
    ASSERT_TRUE(traced("command\tcall DG:DGValueLabels(64)", 2)) << trace();
    ASSERT_NO_FATAL_FAILURE(choose({"Chart", "Type", "3-D Bar"}));
    ASSERT_TRUE(traced("command\tchart type 5")) << trace();

    // The chart's cells A6..F24.
    const vxmenu::box chart{vxmenu::FIRST_COL_X, vxmenu::cell(0, 5).y1 - 3, vxmenu::FIRST_COL_X + 6 * vxmenu::COL_W,
                            vxmenu::cell(0, 23).y2 + 3};
    struct label {
        const char *text;
        char colour;
        int category;  // 0 North, 1 South
        bool front;
    };
    const label labels[] = {{"11", 'r', 0, false}, {"13", 'r', 1, false}, {"14", 'b', 0, true}, {"9", 'b', 1, true}};
    std::string bad, shown;
    waitfor([&] {
        const ctshot::shot s = now();
        bad.clear();
        shown.clear();
        int found = 0;
        std::map<char, std::map<int, int>> middles;  // colour, category: x
        for (const label &l : labels) {
            int x = 0, y = 0;
            if (!vxt::text_within(d, win, l.text, LABEL_FONT, chart.x1, chart.y1, chart.x2, chart.y2, &x, &y)) {
                if (l.front) bad += std::string(" the front label ") + l.text + " is not shown;";
                continue;
            }
            ++found;
            middles[l.colour][l.category] = x;
            const std::string at = std::string(" ") + l.text + " at " + std::to_string(x) + "," + std::to_string(y);
            shown += at;
            int top = y + 1, run = 0;
            for (; top <= y + 30 + 4 && run < 4; ++top)
                run = barruns::kind(long(s.at(x, top))) == l.colour ? run + 1 : 0;
            if (run < 4) bad += at + " stands over no bar of its own;";
        }
        for (auto &[colour, at] : middles)
            if (at.size() == 2 && at[0] >= at[1])
                bad += std::string(" the labels of series ") + colour + " change places;";
        if (found < 3) bad += " " + std::to_string(found) + " labels shown;";
        return bad.empty();
    }, 30);
    EXPECT_EQ(bad, "") << "shown:" << shown;

    // Printed from File > Print...: the chart's part of the page (below
    // the top of row 6 and right of its heading, as the page's texts give
    // them) holds the labels that the screen shows, and no other.
    const std::string job = print();
    ASSERT_NE(job, "");
    const std::vector<prt::span> texts = prt::spans(job);
    const auto row6 = std::min_element(texts.begin(), texts.end(), [](const prt::span &a, const prt::span &b) {
        return (a.text == "6" ? a.left : 1 << 20) < (b.text == "6" ? b.left : 1 << 20);
    });
    ASSERT_TRUE(row6 != texts.end() && row6->text == "6") << "no heading of row 6 on the page";
    std::map<std::string, int> onpage;
    for (const prt::span &t : texts)
        if (t.top >= row6->top && t.left > row6->right) onpage[t.text]++;
    std::string differ;
    for (const label &l : labels) {
        const int want = shown.find(std::string(" ") + l.text + " at ") != std::string::npos ? 1 : 0;
        if (onpage[l.text] != want)
            differ += std::string(" ") + l.text + " " + std::to_string(onpage[l.text]) + " times on the page, " +
                      std::to_string(want) + " on the screen;";
    }
    EXPECT_EQ(differ, "");
}

}  // namespace
