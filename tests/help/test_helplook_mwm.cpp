// Help windows of the running program under mwm, read off the screen: the
// related-topics pop-down shows its titles whole, closed and open, and a bullet
// paragraph's mark reads as a bullet, apart from its words and centred on
// their letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "controls/ct_shot.h"
#include "help_util.h"
#include "support/sheet_lines.h"
#include "support/xharness.h"

namespace {

using ctshot::area;
using ctshot::grab;
using ctshot::shot;

class MwmHelpLook : public SheetLinesTest {
protected:
    // A help window opened by the line, in front and painted.
    unsigned long helpwindow(const std::string &line, const std::vector<unsigned long> &known) {
        if (!ask(line)) return 0;
        unsigned long h = vxt::wait_newest(d, known, 20);
        if (!h) return 0;
        vxt::click(d, h, 700, 200);  // raised by a click on its text
        vxt::pause_ms(300);
        return h;
    }
    // The bar's separator: the first column dark down the whole window
    // after its frame's.
    static int separator(const shot &s) {
        for (int x = 4; x < s.w; x++)
            if (ctshot::dark(s, {x, 0, x, s.h - 1}) > s.h * 9 / 10) return x;
        return -1;
    }
};

// The longest run of dark pixels in row y from x 2 (inside the frame) to x2.
int run_in_row(const shot &s, int y, int x2) {
    int best = 0, n = 0;
    for (int x = 2; x <= x2; x++) {
        n = ctshot::isdark(s.at(x, y)) ? n + 1 : 0;
        best = std::max(best, n);
    }
    return best;
}

// The ink inside the bar's first framed box (the pop-down's closed box),
// its frame left out: rows crossed by a long line and columns dark from
// its top to its bottom are the frame's.
long first_box_ink(const shot &s, int sep) {
    int y = 2;
    while (y < 100 && run_in_row(s, y, sep - 1) < 40) y++;
    while (y < 100 && run_in_row(s, y, sep - 1) >= 40) y++;
    const int top = y;
    while (y < 150 && run_in_row(s, y, sep - 1) < 40) y++;
    const int bottom = y - 1;
    if (bottom <= top) return -1;
    auto side = [&](int x) { return ctshot::dark(s, {x, top, x, bottom}) == bottom - top + 1; };
    int left = 2;
    while (left < sep && !side(left)) left++;
    while (left < sep && side(left)) left++;
    int right = sep - 1;
    while (right > left && !side(right)) right--;
    while (right > left && side(right)) right--;
    return ctshot::dark(s, {left, top, right, bottom});
}

// The manual's topics in their order: id, title and related ids.
struct topic {
    std::string id, title;
    std::vector<std::string> related;
};
std::vector<topic> manual() {
    std::vector<std::filesystem::path> files;
    for (auto &e : std::filesystem::directory_iterator(help_test::env("VX_SOURCE_DIR") + "/data/help"))
        if (e.path().extension() == ".txt") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<topic> all;
    std::regex heading("^=+ \\[([^\\]]+)\\] (.*)$"), see("^\\.see (.*)$"), id("[^, ]+");
    for (auto &f : files) {
        std::ifstream in(f);
        std::smatch m;
        for (std::string l; std::getline(in, l);) {
            if (std::regex_match(l, m, heading)) {
                all.push_back({m[1], m[2], {}});
            } else if (!all.empty() && all.back().related.empty() && std::regex_match(l, m, see)) {
                std::string ids = m[1];
                for (std::sregex_iterator i(ids.begin(), ids.end(), id), e; i != e; ++i)
                    all.back().related.push_back(i->str());
            }
        }
    }
    return all;
}

// The pop-down of related topics, closed, shows its first title with all
// its ink, and open, its further titles: as much as each title drawn on a
// row of a wide list, in the same face.
TEST_F(MwmHelpLook, TheRelatedTitlesShowWhole) {
    const std::vector<topic> all = manual();
    auto find = [&](const std::string &id) {
        for (size_t k = 0; k < all.size(); k++)
            if (all[k].id == id) return k;
        return all.size();
    };
    auto title = [&](const std::string &id) { return find(id) < all.size() ? all[find(id)].title : std::string(); };
    // Topics whose first related title the closed box used to cut; the
    // first one's list, opened, shows its longest title on a further row.
    const std::vector<std::string> ids = {"formats", "windows", "printing"};
    std::vector<std::string> rows;
    for (const std::string &id : ids) {
        ASSERT_LT(find(id), all.size()) << id;
        ASSERT_FALSE(all[find(id)].related.empty()) << id;
        rows.push_back(title(all[find(id)].related[0]));
    }
    const std::vector<std::string> &further = all[find(ids[0])].related;
    for (size_t k = 1; k < further.size(); k++) rows.push_back(title(further[k]));
    std::vector<std::string> lines = {"dialog make titled \"Texts\", (0, 0) (14000, 4000)",
                                      "control add listbox \"\", \"-\" within (0, 0) (14000, 4000)"};
    for (const std::string &r : rows) {
        ASSERT_FALSE(r.empty());
        lines.push_back("control listbox additems \"" + r + "\"");
    }
    lines.push_back("run dialog");
    ASSERT_TRUE(runlines(lines));
    unsigned long ref = dialog("Texts");
    ASSERT_NE(ref, 0u) << p.stderr_text();
    std::vector<long> want(rows.size());
    {
        const int n = int(rows.size());
        shot s;
        ASSERT_TRUE(until([&] {
            s = grab(d, ref);
            return s.w > 0 && ctshot::dark(s, {2, 2 + 17 * n, s.w - 3, 18 + 17 * n}) > 0;
        }));
        for (int r = 1; r <= n; r++) want[size_t(r - 1)] = ctshot::dark(s, {2, 2 + 17 * r, s.w - 3, 18 + 17 * r});
    }
    ASSERT_TRUE(vxt::send_delete(d, ref));
    ASSERT_TRUE(gone(ref));

    const unsigned long bar = vxt::wait_window(d, "Vorlex", 5);
    for (size_t k = 0; k < ids.size(); k++) {
        SCOPED_TRACE(ids[k] + ": " + rows[k]);
        unsigned long h = helpwindow("help topic " + std::to_string(find(ids[k]) + 1) + ", \"VrlxHelp\"", {w, bar});
        ASSERT_NE(h, 0u) << p.stderr_text();
        long ink = -1;
        int sep = -1;
        until([&] {
            shot s = grab(d, h);
            sep = s.w ? separator(s) : -1;
            ink = sep > 0 ? first_box_ink(s, sep) : -1;
            return std::abs(ink - want[k]) <= 3;
        });
        EXPECT_NEAR(ink, want[k], 3) << "the related topic's title is cut";
        if (k == 0) {
            // Held open (the pointer pressed on the closed box) over the
            // window's top: the list's sides are the columns dark down its
            // middle rows, its titles the bands of rows with ink and no long
            // line between them; the first, highlighted, is not read.
            shot s0 = grab(d, h);
            int top = 2;
            while (top < 100 && run_in_row(s0, top, sep - 1) < 40) top++;
            ASSERT_TRUE(vxt::press(d, h, 40, top + 15));
            const int n = int(further.size());
            shot s;
            int left = 2, right = 2;
            std::vector<std::pair<int, int>> bands;
            until([&] {
                s = grab(d, h);
                auto side = [&](int x) { return ctshot::dark(s, {x, top + 30, x, top + 60}) == 31; };
                left = 2;
                while (left < s.w / 2 && !side(left)) left++;
                while (left < s.w / 2 && side(left)) left++;
                right = left;
                while (right < s.w / 2 && !side(right)) right++;
                bands.clear();
                for (int y = top; y < top + 40 * n && y < s.h; y++) {
                    bool ink = ctshot::dark(s, {left, y, right - 1, y}) > 0 && run_in_row(s, y, right - 1) < 40;
                    if (ink && (bands.empty() || bands.back().second != y - 1)) bands.push_back({y, y});
                    else if (ink) bands.back().second = y;
                }
                return int(bands.size()) >= n;
            });
            ASSERT_GE(int(bands.size()), n);
            for (int r = 1; r < n; r++) {
                SCOPED_TRACE(rows[ids.size() + size_t(r - 1)]);
                EXPECT_NEAR(ctshot::dark(s, {left, bands[size_t(r)].first, right - 1, bands[size_t(r)].second}),
                            want[ids.size() + size_t(r - 1)], 3)
                    << "a title of the open list is cut";
            }
            // Released beside the list: the earlier choice stays.
            ASSERT_TRUE(vxt::move(d, h, 900, top + 15));
            vxt::pause_ms(200);
            ASSERT_TRUE(vxt::release(d));
            vxt::pause_ms(300);
        }
        ASSERT_TRUE(vxt::send_delete(d, h));
        ASSERT_TRUE(gone(h));
    }
}

// Bullet paragraphs of a help file, the words set in the fixed face (as the
// command topics list their forms) and in the text face: the mark is a
// blot of at least 4 x 4 pixels, at least 4 pixels clear of its first word,
// and its middle at the middle of the words' letters (letters without
// ascenders or descenders: their ink is the small letters' band).
TEST_F(MwmHelpLook, BulletsStandApartCentredOnTheirWords) {
    help_test::TempDir tmp;
    help_test::Compiled c =
        help_test::compile(tmp, {{"a.txt", "= [b] Bullets\n* {f new commas}\n* some more names\n"}}, "Bullets");
    ASSERT_EQ(c.status, 0) << c.err;
    const unsigned long bar = vxt::wait_window(d, "Vorlex", 5);
    unsigned long h = helpwindow("+help file \"" + c.file + "\"", {w, bar});
    ASSERT_NE(h, 0u) << p.stderr_text();
    shot s;
    int sep = -1;
    // The text's rows: bands of rows with ink right of the bar (the title,
    // then the two bullet lines).
    std::vector<std::pair<int, int>> bands;
    ASSERT_TRUE(until([&] {
        s = grab(d, h);
        sep = s.w ? separator(s) : -1;
        bands.clear();
        if (sep < 0) return false;
        for (int y = 2; y < s.h - 2; y++) {
            bool ink = ctshot::dark(s, {sep + 2, y, s.w - 40, y}) > 0;
            if (ink && (bands.empty() || bands.back().second != y - 1)) bands.push_back({y, y});
            else if (ink) bands.back().second = y;
        }
        return bands.size() >= 3;
    }));
    ASSERT_EQ(bands.size(), 3u);
    for (int k = 1; k <= 2; k++) {
        SCOPED_TRACE(k == 1 ? "fixed face" : "text face");
        const int y1 = bands[size_t(k)].first, y2 = bands[size_t(k)].second;
        auto inkcol = [&](int x) { return ctshot::dark(s, {x, y1, x, y2}) > 0; };
        int x = sep + 2;
        while (x < s.w - 40 && !inkcol(x)) x++;
        const int bx1 = x;
        while (x < s.w - 40 && inkcol(x)) x++;
        const int bx2 = x - 1;
        while (x < s.w - 40 && !inkcol(x)) x++;
        const int tx1 = x;
        // The rows of the mark's ink and of the words' ink.
        auto rows = [&](int xa, int xb, int *top, int *bottom) {
            *top = -1;
            for (int y = y1; y <= y2; y++)
                if (ctshot::dark(s, {xa, y, xb, y}) > 0) {
                    if (*top < 0) *top = y;
                    *bottom = y;
                }
        };
        int by1 = 0, by2 = 0, ty1 = 0, ty2 = 0;
        rows(bx1, bx2, &by1, &by2);
        rows(tx1, s.w - 40, &ty1, &ty2);
        EXPECT_GE(bx2 - bx1 + 1, 4) << "the mark is a speck";
        EXPECT_GE(by2 - by1 + 1, 4) << "the mark is a speck";
        EXPECT_GE(tx1 - bx2 - 1, 4) << "the mark touches its word";
        EXPECT_LE(std::abs((by1 + by2) - (ty1 + ty2)), 3)
            << "the mark's rows " << by1 << "-" << by2 << ", the letters' " << ty1 << "-" << ty2;
    }
}

}  // namespace
