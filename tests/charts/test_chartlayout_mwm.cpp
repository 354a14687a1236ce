// One layout for the screen, vxchart's pixmap and vxchart's page: a table
// of chart types and the options of the menus' chart items, each drawn by
// the running program under mwm (one run for all of them) on a chart of
// 8549 x 5928 twips (four cells), and by vxchart with the same cells, options
// and size (its pixmap and its page in runs of their own, with the display
// at hand). The screen's chart and vxchart's pixmap are the same pixels;
// the page, rendered by Ghostscript at the screen's 100 dpi, has the
// screen's colours (the bands of contours and surfaces, bars, lines,
// markers) where the screen has them, and each of its texts (tick labels,
// levels, legend, titles) shows on the screen where the page
// has it. Texts that the data may cross (value labels, the rings' labels
// of polar charts) are looked for by their strokes alone; outlines are
// thicker on paper.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controls/ct_shot.h"
#include "graphics/pstest.h"
#include "support/fresh_paint.h"
#include "support/sheet_lines.h"
#include "support/tools.h"
#include "support/xharness.h"

namespace {

using ctshot::shot;

// One option: the chart part and index vxchart's option line names, and
// the chart command line.
struct option {
    int part, index;
    std::string line;
};
struct chartcase {
    const char *name;
    int type;
    std::vector<option> options;
    const char *select = nullptr;  // cells selected for an option taking them
    const char *block = "A1..E6";  // the chart's cells
    // Texts that the data or the axis may touch or cross (value labels,
    // polar rings' labels): the text's own strokes are looked for, most of
    // them black, not the blank around them.
    bool crossed = false;
    // The share of a colour's pixels that may differ between the screen and
    // the page: outlines are thicker on paper, which tells most in small
    // shapes (the 3-D pies).
    int share = 50;
};

const chartcase cases[] = {
    {"bar", 0, {}},
    {"bar title left legend bottom", 0, {{0, 0, "chart title position 0"}, {0, 0, "chart legend position 2"}}},
    {"bar title right legend top stacked percent",
     0,
     {{0, 0, "chart title position 1"},
      {0, 0, "chart legend position 3"},
      {0, 0, "chart options stacking 1"},
      {6, 2, "chart axis scale percent"}}},
    {"bar plot area colour and pen, second title",
     0,
     {{0, 0, "chart databrush colour 16770760"},
      {0, 0, "chart databrush pattern 1"},
      {0, 0, "chart datapen thickness 60"},
      {0, 0, "chart subtitle cells"}},
     "A6"},
    {"bar series hidden, value axis manual",
     0,
     {{4, 2, "chart series state 0"}, {6, 2, "chart axis manual 0, 40, 4, 1"}}},
    {"horizontal bar", 0, {{0, 0, "chart options horizontal 1"}}},
    {"line smooth legend left", 1, {{4, 1, "chart series smoothing 1"}, {0, 0, "chart legend position 0"}}},
    {"line title hidden", 1, {{0, 0, "chart title position 5"}}},
    {"layer not stacked", 2, {{0, 0, "chart options stacking 2"}}},
    {"step axis line only, legend hidden", 3, {{6, 0, "chart axis display 1"}, {0, 0, "chart legend position 5"}}},
    {"combination series as line", 4, {{4, 2, "chart series kind 1"}}},
    {"3-D bar floor colour", 5, {{0, 0, "chart floorbrush colour 16744448"}, {0, 0, "chart floorpen thickness 40"}}},
    {"3-D line", 6, {}},
    {"3-D layer shading", 7, {{0, 0, "chart shading strength 50"}}},
    {"3-D step value axis hidden", 8, {{6, 2, "chart axis display 0"}}},
    {"3-D combination", 9, {}},
    {"high-low", 12, {}},
    {"XY line logarithmic", 14, {{6, 2, "chart axis scale logarithmic"}}},
    {"XY scatter markers", 16, {}},
    {"wire frame", 18, {}},
    {"contour bands", 19, {}},
    {"contour legend bottom", 19, {{0, 0, "chart legend position 2"}}},
    {"contour of numbers", 19, {}, nullptr, "G1..K6"},
    {"surface", 20, {}},
    {"surface contour lines, legend bottom",
     20,
     {{0, 0, "chart options surface bands off"},
      {0, 0, "chart options surface contours on"},
      {0, 0, "chart legend position 2"}}},
    {"wire frame floor bands, legend left",
     18,
     {{0, 0, "chart options surface floorbands on"}, {0, 0, "chart legend position 0"}}},
    {"pie", 10, {}},
    {"pie exploded", 10, {{4, 1, "chart series explode 25"}}},
    {"3-D pie", 11, {}, nullptr, "A1..E6", false, 10},
    {"polar", 17, {}, nullptr, "A1..E6", true},
    {"bar second value axis", 0, {{4, 2, "chart series valueaxis 1"}}},
    {"bar value labels beyond",
     0,
     {{4, 1, "chart series labels 64"}, {4, 1, "chart series labelflags 1"}},
     nullptr,
     "A1..E6",
     true},
    {"line value labels in the middle",
     1,
     {{4, 2, "chart series labels 32"}, {4, 2, "chart series labelflags 1"}},
     nullptr,
     "A1..E6",
     true},
};

// The sheet: a title corner, four series of five quarters at A1..E6.
const char *const cells[][5] = {
    {"Sales", "north", "south", "east", "west"},
    {"q1", "9", "23", "7", "13"},
    {"q2", "20", "19", "20", "25"},
    {"q3", "11", "8", "20", "6"},
    {"q4", "18", "24", "5", "19"},
    {"q5", "12", "23", "8", "15"},
};
std::string ref(int r, int c) { return std::string(1, char('A' + c)) + std::to_string(r + 1); }
// Numbers only at G1..K6, without labels.
std::string number(int r, int c) { return std::to_string(9 + (r * 3 + c * 2) % 17); }

// vxchart's lines of a case.
std::string vxinput(const chartcase &k, const std::string &size) {
    std::string in;
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 5; c++)
            in += ref(r, c) + "\t" + cells[r][c] + "\n" + ref(r, c + 6) + "\t" + number(r, c) + "\n";
    in += std::string("chart ") + k.block + "\nsize " + size + "\n";
    if (k.select) in += std::string("select ") + k.select + "\n";
    in += "option 0 0 chart type " + std::to_string(k.type) + "\n";
    for (const option &o : k.options)
        in += "option " + std::to_string(o.part) + " " + std::to_string(o.index) + " " + o.line + "\n";
    return in;
}

// The program's command lines of a case: the chart made anew on B8..C9 and
// named "C", each option given to its part picked by name, the chart left
// unselected (no knobs).
std::vector<std::string> programlines(const chartcase &k, bool first) {
    std::vector<std::string> l;
    if (!first) l = {"pick named \"C\"", "clear"};
    l.push_back(std::string("object add chart B8..C9, ") + k.block);
    l.push_back("object label \"C\"");
    l.push_back("chart type " + std::to_string(k.type));
    for (const option &o : k.options) {
        std::string pick = "pick named \"C\"";
        if (o.part == 6) pick += " part 6 index " + std::to_string(o.index + 1);  // axes count from 1
        if (o.part == 4) pick += " part 4 index " + std::to_string(o.index);
        if (k.select) {
            l.push_back(std::string("select blocks ") + k.select);
            pick = "pick add" + pick.substr(4);
        }
        l.push_back(pick);
        l.push_back(o.line);
    }
    l.push_back("select blocks A1");
    return l;
}

shot readppm(const std::string &path) {
    shot s;
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int v[3] = {0, 0, 0};
    if (!(f >> magic) || magic != "P6") return s;
    for (int &k : v) {
        while (f >> std::ws && f.peek() == '#') f.ignore(1 << 20, '\n');  // Ghostscript's comment
        if (!(f >> k)) return s;
    }
    const int w = v[0], h = v[1];
    if (w <= 0 || h <= 0) return s;
    f.get();
    std::vector<unsigned char> b(size_t(w) * size_t(h) * 3);
    if (!f.read(reinterpret_cast<char *>(b.data()), std::streamsize(b.size()))) return s;
    s.w = w, s.h = h;
    s.px.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < s.px.size(); i++) s.px[i] = (b[3 * i] << 16) | (b[3 * i + 1] << 8) | b[3 * i + 2];
    return s;
}

// The pixels of the shot at (x, y) .. as big as the other that differ from
// the other's.
long differing(const shot &screen, int x, int y, const shot &other) {
    if (x < 0 || y < 0 || x + other.w > screen.w || y + other.h > screen.h) return -1;
    long n = 0;
    for (int j = 0; j < other.h; j++)
        for (int i = 0; i < other.w; i++) n += screen.at(x + i, y + j) != other.at(i, j);
    return n;
}

shot crop(const shot &s, int x, int y, int w, int h) {
    shot c;
    c.w = w, c.h = h;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) c.px.push_back(x + i < s.w && y + j < s.h ? s.at(x + i, y + j) : 0xFFFFFF);
    return c;
}

// Colours of a chart other than white and black, with their pixel counts.
std::map<unsigned long, long> colours(const shot &s) {
    std::map<unsigned long, long> n;
    for (unsigned long c : s.px)
        if (c != 0xFFFFFF && c != 0) n[c]++;
    return n;
}

// The pixels of colour c in a that have none of that colour within two
// pixels in b.
long unmatched(const shot &a, const shot &b, unsigned long c) {
    long n = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            if (a.at(x, y) != c) continue;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; dy++)
                for (int dx = -2; dx <= 2 && !near; dx++) {
                    int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < b.w && v < b.h && b.at(u, v) == c;
                }
            n += !near;
        }
    return n;
}

// A text of the page: its characters, font, size and the left, right and
// baseline of its box (pixels at 100 dpi).
struct pagetext {
    std::string text, font;
    double size;
    int x0, x1, y;
};

std::string unescape(std::string s) {
    const std::pair<const char *, const char *> ents[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (auto [e, c] : ents)
        for (size_t at; (at = s.find(e)) != std::string::npos;) s.replace(at, strlen(e), c);
    return s;
}

// The horizontal texts of Ghostscript's text output of a page.
std::vector<pagetext> pagetexts(const std::string &xml) {
    std::vector<pagetext> out;
    static const std::regex span(
        "<span bbox=\"(-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)\" font=\"([^\"]*)\" "
        "size=\"([0-9.]+)\">"),
        ch("<char bbox=\"[^\"]*\" c=\"([^\"]*)\"/>");
    std::istringstream in(xml);
    std::string line;
    pagetext *cur = nullptr;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, span)) {
            int x0 = std::stoi(m[1]), y0 = std::stoi(m[2]), x1 = std::stoi(m[3]), y1 = std::stoi(m[4]);
            cur = nullptr;
            if (y0 != y1 || x1 <= x0) continue;  // turned text
            out.push_back({"", m[5], std::stod(m[6]), x0, x1, y0});
            cur = &out.back();
        } else if (cur && std::regex_search(line, m, ch)) {
            cur->text += unescape(m[1]);
        } else if (line.find("</span>") != std::string::npos) {
            cur = nullptr;
        }
    }
    while (!out.empty() && out.back().text.empty()) out.pop_back();
    return out;
}

// Whether the text shows in black on the shot in the server's font of the
// page's font and size, its origin within a few pixels of the page's.
bool showsnear(Display *x, const shot &s, const pagetext &t, bool crossed) {
    const bool bold = t.font.find("Bold") != std::string::npos;
    char pattern[200];
    snprintf(pattern, sizeof pattern, "-*-helvetica-%s-r-normal--*-%d-100-100-*-*-*-*", bold ? "bold" : "medium",
             int(t.size * 10 + 0.5));
    XFontStruct *fs = XLoadQueryFont(x, pattern);
    if (!fs) return false;
    const int w = XTextWidth(fs, t.text.data(), int(t.text.size())) + 4, h = fs->ascent + fs->descent + 4;
    const int scr = DefaultScreen(x);
    Pixmap pm = XCreatePixmap(x, RootWindow(x, scr), unsigned(w), unsigned(h), unsigned(DefaultDepth(x, scr)));
    GC gc = XCreateGC(x, pm, 0, nullptr);
    XSetForeground(x, gc, WhitePixel(x, scr));
    XFillRectangle(x, pm, gc, 0, 0, unsigned(w), unsigned(h));
    XSetForeground(x, gc, BlackPixel(x, scr));
    XSetFont(x, gc, fs->fid);
    XDrawString(x, pm, gc, 2, 2 + fs->ascent, t.text.data(), int(t.text.size()));
    XImage *im = XGetImage(x, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    std::vector<std::pair<int, int>> ink, blank;  // offsets from the origin
    for (int j = 0; im && j < h; j++)
        for (int i = 0; i < w; i++)
            ((XGetPixel(im, i, j) & 0xFFFFFF) == 0 ? ink : blank).push_back({i - 2, j - 2 - fs->ascent});
    if (im) XDestroyImage(im);
    XFreeGC(x, gc);
    XFreePixmap(x, pm);
    XFreeFont(x, fs);
    if (ink.empty()) return false;
    // Centred and right-aligned texts start where their widths differ.
    const int slack = std::max(4, (t.x1 - t.x0) / 6);
    for (int oy = t.y - 3; oy <= t.y + 3; oy++)
        for (int ox = t.x0 - slack; ox <= t.x0 + slack; ox++) {
            bool ok = true;
            size_t black = 0;
            for (auto [dx, dy] : ink) {
                int u = ox + dx, v = oy + dy;
                const bool on = u >= 0 && v >= 0 && u < s.w && v < s.h && s.at(u, v) == 0;
                black += on;
                if (!on && !crossed) {
                    ok = false;
                    break;
                }
            }
            if (crossed) {
                if (black * 10 >= ink.size() * 9) return true;
                continue;
            }
            for (size_t i = 0; ok && i < blank.size(); i++) {
                int u = ox + blank[i].first, v = oy + blank[i].second;
                if (u >= 0 && v >= 0 && u < s.w && v < s.h && s.at(u, v) == 0) ok = false;
            }
            if (ok) return true;
        }
    return false;
}

class MwmChartLayout : public SheetLinesTest {};

TEST_F(MwmChartLayout, TheScreenVxchartsPixmapAndItsPageShowOneLayout) {
    ASSERT_TRUE(vxt::have_ghostscript());
    char tmp[] = "/tmp/chartlayoutXXXXXX";
    ASSERT_TRUE(mkdtemp(tmp));
    const std::string dir = tmp;
    const std::string vx = std::string(getenv("VORLEX") ? getenv("VORLEX") : ".") + "/vxchart";
    const size_t n = std::size(cases);

    // The program: the cells, columns B and C 8549 twips wide and rows 8
    // and 9 5928 high, and the cases' charts on them one after the other.
    std::vector<std::string> setup;
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 5; c++) {
            const std::string v = cells[r][c];
            const bool text = !isdigit(static_cast<unsigned char>(v[0]));
            setup.push_back("put " + (text ? "\"" + v + "\"" : v) + ", " + ref(r, c));
            setup.push_back("put " + number(r, c) + ", " + ref(r, c + 6));
        }
    setup.push_back("width range B1..B1, 4275");
    setup.push_back("width range C1..C1, 4274");
    setup.push_back("height range A8..A8, 2964");
    setup.push_back("height range A9..A9, 2964");
    ASSERT_TRUE(runlines(setup));
    Display *x = XOpenDisplay(d.c_str());
    ASSERT_NE(x, nullptr);
    shot last = vxt::settled(d, w);
    std::vector<std::string> texts(n);
    int bx = 0, by = 0;
    for (size_t i = 0; i < n; i++) {
        const chartcase &k = cases[i];
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(runlines(programlines(k, i == 0)));
        // The chart once it has changed and stopped changing.
        shot now = ctshot::grab(d, w);
        for (int t = 0; t < 100 && ctshot::changed(last, now, {190, 215, 830, 680}) == 0; t++) {
            vxt::pause_ms(100);
            now = ctshot::grab(d, w);
        }
        now = vxt::settled(d, w);
        last = now;
        if (i == 0) {  // the chart's frame, from B8's corner
            int right = 830, bottom = 680;
            for (bx = 185; bx < 400 && now.at(bx, 430) != 0; bx++) {}
            while (right > 600 && now.at(right, 430) != 0) right--;
            for (by = 210; by < 400 && now.at(bx + 3, by) != 0; by++) {}
            while (bottom > 450 && now.at(bx + 3, bottom) != 0) bottom--;
            const std::string size =
                std::to_string(((right - bx) * 144 + 5) / 10) + " " + std::to_string(((bottom - by) * 144 + 5) / 10);
            // vxchart, once the first chart shows: a pixmap and, in a run of
            // its own, a page of each case at the size of the screen's chart
            // (its pixels' twips; the window's pixels of the cells hold their
            // grid lines too); Ghostscript renders every page and gives its
            // texts.
            std::string pages;
            for (size_t j = 0; j < n; j++) {
                const std::string base = dir + "/" + std::to_string(j);
                std::ofstream(base + ".txt") << vxinput(cases[j], size);
                for (const char *kind : {"ppm", "ps"}) {
                    vxt::runresult r = vxt::run({vx, std::string("--") + kind, base + "." + kind, base + ".txt"},
                                                {{"DISPLAY", d}}, 30);
                    ASSERT_EQ(r.status, 0) << cases[j].name << ": " << r.err;
                }
                pages += " " + base + ".ps";
            }
            const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r100 ";
            ASSERT_EQ(std::system((gs + "-sDEVICE=ppmraw -sOutputFile=" + dir + "/page%d.ppm" + pages).c_str()), 0);
            for (size_t j = 0; j < n; j++) {
                std::string t = dir + "/text" + std::to_string(j) + ".xml";
                ASSERT_EQ(std::system((gs + "-sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=" + t + " " + dir + "/" +
                                       std::to_string(j) + ".ps")
                                          .c_str()),
                          0);
                texts[j] = pst::slurp(t);
            }
        }
        const shot pix = readppm(dir + "/" + std::to_string(i) + ".ppm");
        const shot page = readppm(dir + "/page" + std::to_string(i + 1) + ".ppm");
        ASSERT_GT(pix.w, 500);
        // The page's box is in whole points.
        ASSERT_LE(std::abs(page.w - pix.w), 2);
        ASSERT_LE(std::abs(page.h - pix.h), 2);

        // The same pixels.
        EXPECT_EQ(differing(now, bx, by, pix), 0)
            << "pixels of the screen's chart at " << bx << ", " << by << " that vxchart's pixmap draws otherwise";
        const shot screen = crop(now, bx, by, std::min(pix.w, page.w), std::min(pix.h, page.h));

        // The page's colours where the screen has them: the same set (the
        // bands), each at the same places.
        const shot paper = crop(page, 0, 0, screen.w, screen.h);
        auto onscreen = colours(screen), onpage = colours(paper);
        std::set<unsigned long> a, b;
        for (auto [c, count] : onscreen)
            if (count >= 12) a.insert(c);
        for (auto [c, count] : onpage)
            if (count >= 12) b.insert(c);
        EXPECT_EQ(a, b) << "colours (bands, series) of the screen and of the page differ";
        for (unsigned long c : a) {
            if (!b.count(c)) continue;
            long lost = unmatched(screen, paper, c), added = unmatched(paper, screen, c);
            EXPECT_LE(lost + added, 20 + (onscreen[c] + onpage[c]) / k.share)
                << std::hex << "colour " << c << std::dec << ": " << lost << " of " << onscreen[c]
                << " screen pixels not on the page, " << added << " of " << onpage[c]
                << " page pixels not on the screen";
        }
        // Each text of the page on the screen, where the page has it.
        const std::vector<pagetext> words = pagetexts(texts[i]);
        EXPECT_FALSE(words.empty()) << "no text on the page";
        for (const pagetext &t : words)
            EXPECT_TRUE(showsnear(x, screen, t, k.crossed))
                << "\"" << t.text << "\" (" << t.font << " " << t.size << ") at " << t.x0 << ".." << t.x1 << ", " << t.y
                << " on the page is not there on the screen";
        if (getenv("VX_CHART_DUMP")) {
            std::ofstream o(std::string(getenv("VX_CHART_DUMP")) + "/screen" + std::to_string(i) + ".ppm");
            o << "P6 " << screen.w << " " << screen.h << " 255\n";
            for (unsigned long c : screen.px) o << char(c >> 16) << char(c >> 8) << char(c);
        }
    }
    XCloseDisplay(x);
    if (!HasFailure()) pst::run("rm -rf " + dir);
}

}  // namespace
