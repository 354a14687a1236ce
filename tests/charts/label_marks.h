// Value labels read off a picture of a bar chart: the bars (boxes of one
// fill colour), the label ink (dark pixels inside the plot that are not a
// bar's outline, an axis or a frame line), grouped into labels, and each
// label set against the bar it stands by.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "charts/bar_runs.h"

namespace labelmarks {

struct box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int cx() const { return (left + right) / 2; }
    bool meets(const box &o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
};

// The boxes of the 4-connected regions of pixels that pass, in the area.
template <class Pass>
std::vector<box> regions(const barruns::picture &p, const box &area, Pass pass) {
    std::vector<box> out;
    int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    if (w <= 0 || h <= 0) return out;
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> stack;
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x) {
            size_t i = size_t(y - area.top) * size_t(w) + size_t(x - area.left);
            if (seen[i] || !pass(x, y)) continue;
            box b{x, y, x, y};
            seen[i] = 1;
            stack.push_back({x, y});
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                b.left = std::min(b.left, cx), b.right = std::max(b.right, cx);
                b.top = std::min(b.top, cy), b.bottom = std::max(b.bottom, cy);
                const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < area.left || nx[k] > area.right || ny[k] < area.top || ny[k] > area.bottom) continue;
                    size_t j = size_t(ny[k] - area.top) * size_t(w) + size_t(nx[k] - area.left);
                    if (seen[j] || !pass(nx[k], ny[k])) continue;
                    seen[j] = 1;
                    stack.push_back({nx[k], ny[k]});
                }
            }
            out.push_back(b);
        }
    return out;
}

inline bool fill(long c) {
    char k = barruns::kind(c);
    return k == 'r' || k == 'b' || k == 'y';
}

// The bars in the area: fill regions 3 pixels wide and high or more, full
// along their middle row and column (a grid line crossing another is not).
inline std::vector<box> bars(const barruns::picture &p, const box &area) {
    std::vector<box> out;
    for (char want : {'r', 'b', 'y'})
        for (const box &b : regions(p, area, [&](int x, int y) { return barruns::kind(p.at(x, y)) == want; })) {
            if (b.right - b.left < 2 || b.bottom - b.top < 2) continue;
            int across = 0, down = 0, my = (b.top + b.bottom) / 2;
            for (int x = b.left; x <= b.right; ++x) across += barruns::kind(p.at(x, my)) == want;
            for (int y = b.top; y <= b.bottom; ++y) down += barruns::kind(p.at(b.cx(), y)) == want;
            if (across * 5 >= (b.right - b.left + 1) * 4 && down * 5 >= (b.bottom - b.top + 1) * 4) out.push_back(b);
        }
    std::sort(out.begin(), out.end(), [](const box &a, const box &b) { return a.left < b.left; });
    return out;
}

// The labels in the area: dark pixels off every bar and its outline and
// off straight runs of 12 pixels or more (axis, frame and grid lines),
// joined across gaps of up to 4 pixels between letters.
inline std::vector<box> labels(const barruns::picture &p, const box &area, const std::vector<box> &bars) {
    auto dark = [&](int x, int y) { return barruns::kind(p.at(x, y)) == 'k'; };
    auto run = [&](int x, int y, int dx, int dy) {
        int n = 1;
        for (int s : {1, -1})
            for (int k = 1; k < 12 && dark(x + s * k * dx, y + s * k * dy); ++k) ++n;
        return n;
    };
    // rows of a frame line (a dark run of 30 pixels or more somewhere):
    // their pieces between labels are line too
    std::vector<char> framerow(size_t(p.h > 0 ? p.h : 0), 0);
    for (int y = area.top; y <= area.bottom && y < p.h; ++y)
        for (int x = area.left, n = 0; x <= area.right && !framerow[size_t(y)]; ++x)
            if ((n = dark(x, y) ? n + 1 : 0) >= 30) framerow[size_t(y)] = 1;
    auto ink = [&](int x, int y) {
        if (!dark(x, y)) return false;
        if (y >= 0 && y < p.h && framerow[size_t(y)] && run(x, y, 1, 0) >= 6) return false;
        for (const box &b : bars)
            if (b.left - 2 <= x && x <= b.right + 2 && b.top - 2 <= y && y <= b.bottom + 2) return false;
        return run(x, y, 1, 0) < 12 && run(x, y, 0, 1) < 12;
    };
    std::vector<box> parts = regions(p, area, ink);
    // letters of one label: boxes level with each other and at most 2 apart
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < parts.size() && !joined; ++i)
            for (size_t j = i + 1; j < parts.size() && !joined; ++j) {
                box a = parts[i], b = parts[j];
                box grown{a.left - 5, a.top - 1, a.right + 5, a.bottom + 1};
                if (!grown.meets(b)) continue;
                parts[i] = box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                               std::max(a.bottom, b.bottom)};
                parts.erase(parts.begin() + std::ptrdiff_t(j));
                joined = true;
            }
    }
    std::vector<box> out;
    for (const box &b : parts)
        if (b.right - b.left >= 3 && b.bottom - b.top >= 4) out.push_back(b);  // not a stray dot
    return out;
}

// The plot of the chart on the picture: right of the value axis (the first
// long dark column left of the bars) and above the bars' feet.
inline box plotof(const barruns::picture &pic, const std::vector<box> &bars) {
    box b{bars.front().left, bars.front().top, bars.front().right, bars.front().bottom};
    for (const box &r : bars)
        b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right), std::max(b.bottom, r.bottom)};
    int axis = b.left - 1;
    auto column = [&](int x) {
        int n = 0;
        for (int y = b.bottom - 30; y <= b.bottom; ++y) n += barruns::kind(pic.at(x, y)) == 'k';
        return n;
    };
    while (axis > 0 && column(axis) < 25) --axis;
    return {axis + 3, std::max(b.top - 30, 0), b.right + 30, b.bottom - 2};
}

// Empty when every label stands next to its own bar: its middle over a
// bar, its foot at most `gap` pixels above that bar's top, and it meets no
// other bar; else what is wrong. `least`: labels that must be there.
inline std::string beside(const std::vector<box> &bars, const std::vector<box> &labels, int gap, size_t least) {
    std::string bad;
    auto where = [](const box &b) {
        return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
               std::to_string(b.bottom) + ")";
    };
    for (const box &l : labels) {
        const box *own = nullptr;
        for (const box &b : bars)
            if (b.left - 1 <= l.cx() && l.cx() <= b.right + 1 && l.bottom < b.top && b.top - l.bottom <= gap) own = &b;
        if (!own) {
            bad += " label " + where(l) + " stands by no bar of its own;";
            continue;
        }
        for (const box &b : bars)
            if (&b != own && l.meets(b)) bad += " label " + where(l) + " covers the bar " + where(b) + ";";
    }
    if (labels.size() < least)
        bad += " " + std::to_string(labels.size()) + " labels for at least " + std::to_string(least) + ";";
    return bad;
}

}  // namespace labelmarks
