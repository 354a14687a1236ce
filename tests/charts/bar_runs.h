// Bars read off a picture: the height of each bar, and the heights set
// against the values they show.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace barruns {

// A picture as a pixel accessor (0xRRGGBB) over w x h.
struct picture {
    int w = 0, h = 0;
    std::function<long(int, int)> at;
};

// 'r', 'b' or 'y' for a bar's fill (red, blue, yellow), 'k' for an outline
// or text, '.' for anything else.
inline char kind(long c) {
    int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
    if (r > 160 && g < 96 && b < 96) return 'r';
    if (b > 160 && r < 96 && g < 96) return 'b';
    if (r > 160 && g > 160 && b < 96) return 'y';
    if (r < 96 && g < 96 && b < 96) return 'k';
    return '.';
}

// The heights of the bars, left to right, from the row base (just above
// their foot) up to where their colour ends, in the column where it ends
// first (the inner columns, an outline pixel off each side): a bar whose
// top is partly covered shows the lower height.
inline std::vector<int> runs(const picture &p, int base) {
    std::vector<int> out;
    int x = 0;
    while (x < p.w) {
        char c = kind(p.at(x, base));
        int x1 = x + 1;
        while (x1 < p.w && kind(p.at(x1, base)) == c) ++x1;
        if ((c == 'r' || c == 'b' || c == 'y') && x1 - x >= 4) {  // narrower: a grid line
            int least = base + 1;
            for (int q = x + 1; q < x1 - 1; ++q) {
                int y = base;
                while (y >= 0 && kind(p.at(q, y)) == c) --y;
                least = std::min(least, base - y);
            }
            out.push_back(least + 2);  // from the foot
        }
        x = x1;
    }
    return out;
}

// The bar row: the lowest row of the picture that crosses n bar fills (4
// pixels or wider), less two pixels.
inline int baserow(const picture &p, int n) {
    for (int y = p.h - 1; y >= 0; --y) {
        int count = 0;
        for (int x = 0; x < p.w;) {
            char k = kind(p.at(x, y));
            int x1 = x + 1;
            while (x1 < p.w && kind(p.at(x1, y)) == k) ++x1;
            if ((k == 'r' || k == 'b' || k == 'y') && x1 - x >= 4) ++count;
            x = x1;
        }
        if (count >= n) return y - 2;
    }
    return -1;
}

// Empty when the heights show the values to within tol pixels on one
// scale (fitted to all of them); else what differs.
inline std::string against(const std::vector<int> &got, const std::vector<double> &values, double tol) {
    std::string all;
    for (int g : got) all += " " + std::to_string(g);
    if (got.size() != values.size()) return "runs" + all + ": " + std::to_string(got.size()) + " for " +
                                             std::to_string(values.size()) + " values";
    double gv = 0, vv = 0;
    for (size_t i = 0; i < got.size(); ++i) gv += got[i] * values[i], vv += values[i] * values[i];
    double scale = vv ? gv / vv : 0;
    std::string bad;
    for (size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i] - scale * values[i]) > tol)
            bad += " value " + std::to_string(values[i]) + " shows " + std::to_string(got[i]) + " pixels for " +
                   std::to_string(scale * values[i]) + ";";
    return bad.empty() ? "" : "runs" + all + ":" + bad;
}

}  // namespace barruns
