// Charts in the running program, read off its window: one chart made by
// command lines and turned through every type, each drawing a picture of
// its own kind; a 3-D value axis picked by a click shows the knobs its
// pick by command line shows; with -mono only black and white, the series
// still told apart; the labels of a small surface chart stay clear of each
// other.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/pstest.h"
#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

// A window on the fixture's screen (100 dpi, default sizes): columns of
// 104 pixels from x 97, rows of 21 or 22 pixels from y 78.
int colx(int c) { return 97 + c * 104; }            // column c from 0 (A)
int rowy(int r) { return 78 + (r - 1) * 87 / 4; }  // row r from 1

struct area {
    int x1, y1, x2, y2;
    int w() const { return x2 - x1 + 1; }
    int h() const { return y2 - y1 + 1; }
};

// The pixels of an area of a window as 0xRRGGBB, row by row.
struct shot {
    area a{};
    std::vector<unsigned long> px;
    bool ok() const { return !px.empty(); }
    unsigned long at(int x, int y) const { return px[size_t(y - a.y1) * size_t(a.w()) + size_t(x - a.x1)]; }
};

shot grab(const std::string &d, unsigned long win, area r) {
    shot s;
    Display *x = XOpenDisplay(d.c_str());
    if (!x) return s;
    if (XImage *im = XGetImage(x, Window(win), r.x1, r.y1, unsigned(r.w()), unsigned(r.h()), AllPlanes, ZPixmap)) {
        s.a = r;
        s.px.resize(size_t(r.w()) * size_t(r.h()));
        for (int y = 0; y < r.h(); y++)
            for (int i = 0; i < r.w(); i++) s.px[size_t(y) * size_t(r.w()) + size_t(i)] = XGetPixel(im, i, y) & 0xFFFFFF;
        XDestroyImage(im);
    }
    XCloseDisplay(x);
    return s;
}

int ch(unsigned long c, int i) { return int(c >> (16 - 8 * i) & 255); }
bool saturated(unsigned long c) {
    int r = ch(c, 0), g = ch(c, 1), b = ch(c, 2);
    return std::max({r, g, b}) - std::min({r, g, b}) > 80;
}

// With VX_CHART_DUMP naming a folder, the shot is kept there as name.ppm.
void dump(const shot &s, const std::string &name) {
    const char *dir = getenv("VX_CHART_DUMP");
    if (!dir) return;
    std::ofstream o(std::string(dir) + "/" + name + ".ppm");
    o << "P6 " << s.a.w() << " " << s.a.h() << " 255\n";
    for (unsigned long c : s.px) o << char(c >> 16) << char(c >> 8) << char(c);
}

long differing(const shot &a, const shot &b) {
    if (a.px.size() != b.px.size() || !a.ok()) return -1;
    long n = 0;
    for (size_t i = 0; i < a.px.size(); i++) n += a.px[i] != b.px[i];
    return n;
}
long pixels_where(const shot &s, const std::function<bool(unsigned long)> &f) {
    long n = 0;
    for (unsigned long c : s.px) n += f(c);
    return n;
}

class WinChartScreen : public ProgramWindowTest {
protected:
    // The chart's cells F2..K18, and a margin for its knobs.
    const area box{colx(5) - 4, rowy(2) - 4, colx(11) + 3, rowy(19) + 3};

    // The program on a sheet of four series of four quarters, a chart of
    // them made and named "C" by command lines.
    void start(const std::vector<std::string> &args,
               const std::string &cells = "Sales\tnorth\tsouth\teast\nq1\t3\t5\t2\nq2\t4\t7\t3\nq3\t6\t8\t1\nq4\t5\t6\t4\n",
               const std::string &block = "A1..D5", const std::string &before = "") {
        const std::string name = "sales.txt";
        std::ofstream(dir + "/" + name) << cells;
        p.args = args;
        p.args.push_back(dir + "/" + name);
        ASSERT_TRUE(p.start());
        win = vxt::wait_window(d, name, 30);
        ASSERT_NE(win, 0u) << p.stderr_text();
        ASSERT_TRUE(p.wait_trace("command\topen \"" + dir + "/" + name + "\"")) << trace();
        ASSERT_TRUE(vxt::move(d, win, colx(1), rowy(30)));
        vxt::pause_ms(200);
        for (size_t at = 0, end; at < before.size(); at = end + 1) {
            end = before.find(';', at);
            if (end == std::string::npos) end = before.size();
            ASSERT_TRUE(command(before.substr(at, end - at))) << trace();
        }
        shot before_chart = grab(d, win, box);
        ASSERT_TRUE(command("object add chart F2..K18, " + block));
        ASSERT_TRUE(command("object label \"C\""));
        settled(before_chart);
    }
    // The chart's area once it differs from the shot and has stopped
    // changing, up to a deadline; *changed false when it never differed.
    shot settled(const shot &before, bool *changed = nullptr) {
        shot now = grab(d, win, box), last;
        bool moved = differing(before, now) != 0;
        for (int i = 0; i < 60 && !moved; i++) {
            vxt::pause_ms(100);
            now = grab(d, win, box);
            moved = differing(before, now) != 0;
        }
        for (int i = 0; i < 20; i++) {
            vxt::pause_ms(150);
            last = now;
            now = grab(d, win, box);
            if (differing(last, now) == 0) break;
        }
        if (changed) *changed = moved;
        return now;
    }
    // The pictures of types 0-20 turned to in turn by command lines; the
    // second series is drawn as a line by the combination types.
    std::vector<shot> everytype() {
        std::vector<shot> shots(21);
        shot last = grab(d, win, box);
        EXPECT_TRUE(command("pick named \"C\" part 4 index 2"));
        EXPECT_TRUE(command("chart series kind 1"));
        for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0}) {
            SCOPED_TRACE(type);
            EXPECT_TRUE(command("chart type " + std::to_string(type))) << trace();
            bool changed = false;
            last = settled(last, &changed);
            EXPECT_TRUE(changed) << "drawn as the type before";
            shots[size_t(type)] = last;
            dump(last, "t" + std::to_string(type));
        }
        return shots;
    }
    void stop() {
        p.signal(SIGTERM);
        p.wait(20);
        p = vxt::program{};
    }
};

// Each series' ink: the pixels of each saturated colour that shows in a
// 3 x 3 block, for colours with at least 200 such pixels.
std::map<unsigned long, std::vector<std::pair<int, int>>> inks(const shot &s) {
    std::map<unsigned long, std::vector<std::pair<int, int>>> m;
    for (int y = s.a.y1 + 1; y < s.a.y2; y++)
        for (int x = s.a.x1 + 1; x < s.a.x2; x++) {
            unsigned long c = s.at(x, y);
            if (!saturated(c)) continue;
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; dy++)
                for (int dx = -1; dx <= 1 && inside; dx++) inside = s.at(x + dx, y + dy) == c;
            if (inside) m[c].push_back({x, y});
        }
    for (auto i = m.begin(); i != m.end();) i = i->second.size() < 200 ? m.erase(i) : std::next(i);
    return m;
}

// Every type 0-20 in the program's window with its default resources,
// then started with -mono: each type draws a picture of its own kind, no
// two alike but the two types that draw only the frame, titles and
// legend; in black and white no colour shows, and the series of bars,
// layers and pies keep patterns of their own.
TEST_F(WinChartScreen, EveryTypeInColourAndInBlackAndWhite) {
    enum look { AREAS, LINES, NOTHING };
    const look looks[21] = {AREAS, LINES, AREAS, AREAS, AREAS,  // bar, line, layer, step, combination
                            AREAS, AREAS, AREAS, AREAS, AREAS,  // the same in 3-D
                            AREAS, AREAS, LINES, NOTHING,       // pie, 3-D pie, high-low, 13
                            LINES, NOTHING, LINES, LINES,       // XY line, 15, scatter, polar
                            LINES, AREAS, AREAS};               // wire frame, contour, surface
    ASSERT_NO_FATAL_FAILURE(start({}));
    std::vector<shot> colour = everytype();
    stop();
    ASSERT_NO_FATAL_FAILURE(start({"-mono"}));
    std::vector<shot> mono = everytype();
    const long all = long(box.w()) * box.h();
    for (int t = 0; t <= 20; t++) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(colour[size_t(t)].ok() && mono[size_t(t)].ok());
        // coloured ink: the legend's keys alone, lines, or filled areas
        long ink = pixels_where(colour[size_t(t)], saturated);
        switch (looks[t]) {
        case NOTHING: EXPECT_LT(ink, all / 500) << ink; break;
        case LINES: EXPECT_TRUE(ink > all / 500 && ink < all / 20) << ink; break;
        case AREAS: EXPECT_GT(ink, all / 20) << ink; break;
        }
        EXPECT_EQ(pixels_where(mono[size_t(t)], [](unsigned long c) { return c != 0 && c != 0xFFFFFF; }), 0);
        for (int u = t + 1; u <= 20; u++) {
            bool same = looks[t] == NOTHING && looks[u] == NOTHING;
            for (const auto *v : {&colour, &mono}) {
                long n = differing((*v)[size_t(t)], (*v)[size_t(u)]);
                if (same)
                    EXPECT_EQ(n, 0) << "type " << u;
                else
                    EXPECT_GT(n, all / 200) << "drawn like type " << u;
            }
        }
    }
    // in black and white, where the colour picture shows a series' ink, the
    // pattern there (black pixels by their place in an 8 x 8 tile) is that
    // series' own
    for (int t : {0, 2, 10}) {
        SCOPED_TRACE(t);
        auto ink = inks(colour[size_t(t)]);
        EXPECT_EQ(ink.size(), 4u);
        std::vector<std::vector<double>> tiles;
        for (const auto &[c, at] : ink) {
            std::vector<double> black(64), n(64);
            for (auto [x, y] : at) {
                size_t k = size_t((y & 7) * 8 + (x & 7));
                n[k]++;
                black[k] += mono[size_t(t)].at(x, y) == 0;
            }
            for (size_t k = 0; k < 64; k++) black[k] = n[k] ? black[k] / n[k] : 0;
            tiles.push_back(black);
        }
        for (size_t i = 0; i < tiles.size(); i++)
            for (size_t j = i + 1; j < tiles.size(); j++) {
                double d = 0;
                for (size_t k = 0; k < 64; k++) d += std::abs(tiles[i][k] - tiles[j][k]);
                EXPECT_GE(d, 4) << "series " << i << " and " << j << " look alike";
            }
    }
}

// A click on the drawn value axis of a 3-D chart (and of a bar chart)
// selects the axis: the window shows what picking it by a command line
// shows. The axis is found on the screen: the pixels that change when the
// picked axis gets another pen colour.
TEST_F(WinChartScreen, AClickOnAnAxisPicksIt) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    shot last = grab(d, win, box);
    int colour = 2;
    for (int type : {5, 6, 7, 8, 9, 18, 20, 0}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(command("pick named \"C\""));
        last = settled(last);
        ASSERT_TRUE(command("chart type " + std::to_string(type)));
        last = settled(last);
        ASSERT_TRUE(command("pick named \"C\" part 6 index 3"));
        shot picked = settled(last);
        ASSERT_TRUE(command("set pen colour " + std::to_string(colour++))) << trace();
        shot inked = settled(picked);
        // the axis line: the column of most changed pixels, at its middle
        std::vector<int> cols(size_t(box.w()));
        for (int y = box.y1; y <= box.y2; y++)
            for (int x = box.x1; x <= box.x2; x++) cols[size_t(x - box.x1)] += picked.at(x, y) != inked.at(x, y);
        int ax = box.x1 + int(std::max_element(cols.begin(), cols.end()) - cols.begin());
        std::vector<int> ys;
        for (int y = box.y1; y <= box.y2; y++)
            if (picked.at(ax, y) != inked.at(ax, y)) ys.push_back(y);
        ASSERT_GT(ys.size(), 20u) << "no axis line recoloured";
        // a click on an empty cell drops the selection and its knobs
        ASSERT_TRUE(vxt::click(d, win, colx(1), rowy(30)));
        shot none = settled(inked);
        ASSERT_GT(differing(none, inked), 0);
        ASSERT_TRUE(vxt::click(d, win, ax, ys[ys.size() / 2]));
        bool changed = false;
        last = settled(none, &changed);
        EXPECT_TRUE(changed) << "nothing selected at " << ax << "," << ys[ys.size() / 2];
        EXPECT_LE(differing(last, inked), 4) << "not the axis' knobs";
    }
}

// The magenta labels in the area of a picture (at gives a pixel as
// 0xRRGGBB): clusters of magenta ink at most 3 pixels apart, none with
// black ink in its box. The number of clusters.
size_t expect_magenta_clear(const std::function<unsigned long(int, int)> &at, area r, bool whole) {
    std::vector<std::pair<int, int>> ink;
    for (int y = r.y1; y <= r.y2; y++)
        for (int x = r.x1; x <= r.x2; x++)
            if (at(x, y) == 0xFF00FF) ink.push_back({x, y});
    std::vector<area> labels;
    std::vector<bool> taken(ink.size());
    for (size_t i = 0; i < ink.size(); i++) {
        if (taken[i]) continue;
        taken[i] = true;
        area a{ink[i].first, ink[i].second, ink[i].first, ink[i].second};
        std::vector<size_t> todo{i};
        while (!todo.empty()) {
            auto [x, y] = ink[todo.back()];
            todo.pop_back();
            for (size_t j = 0; j < ink.size(); j++)
                if (!taken[j] && std::abs(ink[j].first - x) <= 3 && std::abs(ink[j].second - y) <= 3) {
                    taken[j] = true;
                    todo.push_back(j);
                    a = {std::min(a.x1, ink[j].first), std::min(a.y1, ink[j].second), std::max(a.x2, ink[j].first),
                         std::max(a.y2, ink[j].second)};
                }
        }
        labels.push_back(a);
    }
    for (const area &a : labels) {
        SCOPED_TRACE(std::to_string(a.x1) + "," + std::to_string(a.y1) + " .. " + std::to_string(a.x2) + "," +
                     std::to_string(a.y2));
        // a whole label (not one cut at the paper's edge) is a word
        if (whole) EXPECT_TRUE(a.w() > 10 && a.h() > 5 && a.h() < 40) << "one label";
        long black = 0;
        for (int y = a.y1; y <= a.y2; y++)
            for (int x = a.x1; x <= a.x2; x++) black += at(x, y) == 0;
        EXPECT_EQ(black, 0) << "another label's ink over a month's";
    }
    return labels.size();
}

// A surface chart of a small block of three months in two regions, at
// the size the other tests use: the labels of the value axis and of the
// floor axis meeting at the back corner do not cover each other. The
// months' cells are magenta, so their labels are told apart from the black
// value labels: no black label ink lies in the box of a month's ink. On
// paper (the page printed to the printer "file", rendered at 100 dpi, with
// a second such chart that the page holds whole) the same.
TEST_F(WinChartScreen, SurfaceLabelsDoNotCoverEachOther) {
    ASSERT_NO_FATAL_FAILURE(start({}, "\tNorth\tSouth\nJan\t3\t5\nFeb\t4\t7\nMar\t6\t8\n", "A1..C4",
                                  "select cell A2;set font colour 16711935;select cell A3;set font colour 16711935;"
                                  "select cell A4;set font colour 16711935"));
    shot last = grab(d, win, box);
    ASSERT_TRUE(command("chart type 20"));
    last = settled(last);
    dump(last, "surface");
    EXPECT_EQ(expect_magenta_clear([&](int x, int y) { return last.at(x, y); }, box, true), 3u) << "Jan, Feb and Mar";

    ASSERT_TRUE(command("object add chart A6..E22, A1..C4"));
    ASSERT_TRUE(command("chart type 20"));
    ASSERT_TRUE(command("print now"));
    std::string job;
    ASSERT_TRUE(waitfor([&] {
        if (DIR *dd = opendir(p.home.c_str())) {
            while (dirent *e = readdir(dd)) {
                std::string n = e->d_name;
                if (n.size() > 3 && n.compare(n.size() - 3, 3, ".ps") == 0) job = p.home + "/" + n;
            }
            closedir(dd);
        }
        return !job.empty() && pst::slurp(job).find("%%Pages:") != std::string::npos;
    })) << "no print file in the home folder\n" << trace();
    const pst::image pg = pst::render_page(job, 1, 100, 850, 1100);
    ASSERT_EQ(pg.w, 850);
    // the three cells, the second chart's three labels and what the page
    // holds of the first chart
    EXPECT_GE(expect_magenta_clear([&](int x, int y) { return (unsigned long)pg.at(x, y); }, area{0, 0, 849, 1099}, false),
              6u);
}

}  // namespace
