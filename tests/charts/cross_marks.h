// Cross markers read off a picture of a line chart: the plot's ends (its
// long blue grid lines), the blue crosses on it with the length of each
// diagonal arm, and whether those at the plot's ends are whole.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "charts/bar_runs.h"

namespace crossmarks {

using lookup = std::function<long(int, int)>;  // 0xRRGGBB, white outside

inline bool blue(long c) { return barruns::kind(c) == 'b'; }

// The plot's left and right ends on a picture: where its long blue grid
// lines (at least `least` pixels) start and end; {-1, -1} when none.
inline std::pair<int, int> gridends(const lookup &at, int w, int h, int least) {
    int left = -1, right = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            int x1 = x;
            while (x1 < w && blue(at(x1, y))) ++x1;
            if (x1 - x >= least) {
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x1 - 1);
            }
            x = x1 + 1;
        }
    return {left, right};
}

// A blue cross marker on a picture at `scale` pixels per screen pixel: its
// middle and how far blue runs out along each diagonal arm.
struct cross {
    int x, y;
    int arms[4];
};

// The blue crosses: points with blue along all four diagonals from 2 to 5
// screen pixels out (where neither the series' line nor a grid line runs),
// those within 4 screen pixels of each other taken as one at their middle;
// left to right, in the columns from x1 to x2.
inline std::vector<cross> crosses(const lookup &at, int x1, int x2, int h, int scale) {
    const int dx[4] = {-1, 1, -1, 1}, dy[4] = {-1, -1, 1, 1};
    std::vector<std::vector<std::pair<int, int>>> groups;
    for (int y = 0; y < h; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (!blue(at(x, y))) continue;
            int arms = 0;
            for (int a = 0; a < 4; ++a) {
                int n = 0;
                for (int k = 2 * scale; k <= 5 * scale; ++k) n += blue(at(x + dx[a] * k, y + dy[a] * k));
                arms += n * 4 >= 3 * (3 * scale + 1);
            }
            if (arms < 4) continue;
            auto g = std::find_if(groups.begin(), groups.end(), [&](const auto &pts) {
                return std::abs(pts.front().first - x) <= 4 * scale && std::abs(pts.front().second - y) <= 4 * scale;
            });
            if (g == groups.end()) groups.push_back({{x, y}});
            else g->push_back({x, y});
        }
    std::vector<cross> out;
    for (const auto &pts : groups) {
        long sx = 0, sy = 0;
        for (auto [x, y] : pts) sx += x, sy += y;
        cross c{int(sx / long(pts.size())), int(sy / long(pts.size())), {}};
        // each arm as far as blue goes, a pixel aside allowed, two misses end it
        for (int a = 0; a < 4; ++a) {
            int miss = 0, k = 1;
            for (; k <= 16 * scale && miss < 2; ++k) {
                const int x = c.x + dx[a] * k, y = c.y + dy[a] * k;
                miss = blue(at(x, y)) || blue(at(x - 1, y)) || blue(at(x + 1, y)) ? 0 : miss + 1;
            }
            c.arms[a] = k - 1 - miss;
        }
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](const cross &a, const cross &b) { return a.x < b.x; });
    return out;
}

// Empty when the plot on the picture shows three crosses, the first on the
// plot's left end, the last on its right end, each with the arms of the
// middle one (a screen pixel less at most); else what is wrong. The legend
// right of the plot, whose key shows a cross too, is left out.
inline std::string wholemarks(const lookup &at, int w, int h, int scale) {
    const auto [left, right] = gridends(at, w, h, 150 * scale);
    if (left < 0) return "no plot";
    const std::vector<cross> got = crosses(at, left - 8 * scale, right + 8 * scale, h, scale);
    std::string bad;
    auto where = [](const cross &c) {
        return "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ") arms " + std::to_string(c.arms[0]) + " " +
               std::to_string(c.arms[1]) + " " + std::to_string(c.arms[2]) + " " + std::to_string(c.arms[3]);
    };
    for (const cross &c : got) bad += " " + where(c) + ";";
    if (got.size() != 3) return std::to_string(got.size()) + " whole markers:" + bad;
    const std::string found = bad;
    bad.clear();
    if (std::abs(got[0].x - left) > 3 * scale)
        bad += " the first marker is not on the plot's left end " + std::to_string(left) + ";";
    if (std::abs(got[2].x - right) > 3 * scale)
        bad += " the last marker is not on the plot's right end " + std::to_string(right) + ";";
    for (const cross &c : {got[0], got[2]})
        for (int a = 0; a < 4; ++a)
            if (c.arms[a] < got[1].arms[a] - scale)
                bad += " the marker " + where(c) + " is cut against " + where(got[1]) + ";";
    return bad.empty() ? bad : bad + " markers:" + found;
}

}  // namespace crossmarks
