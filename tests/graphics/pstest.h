// Helpers of the PostScript driver tests: files and commands as text.
#pragma once
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pst {

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The command's standard output (and whatever it sends there).
inline std::string run(const std::string &cmd) {
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
        pclose(p);
    }
    return out;
}

// Renders PostScript text with Ghostscript at 100 dpi (or dpi) on a w x h
// page: the pixels as 0xRRGGBB, rows top down, and Ghostscript's messages.
inline std::vector<long> render_ppm(const std::string &ps, int w, int h, std::string *messages, int dpi = 100) {
    std::vector<long> px;
    char dir[] = "/tmp/vxpsXXXXXX";
    if (!mkdtemp(dir)) return px;
    std::string d(dir);
    std::ofstream(d + "/p.ps") << ps;
    *messages = run("gs -dSAFER -dBATCH -dNOPAUSE -q -r" + std::to_string(dpi) + " -g" + std::to_string(w) + "x" + std::to_string(h) +
                    " -sDEVICE=ppmraw -sOutputFile=" + d + "/p.ppm " + d + "/p.ps 2>&1");
    std::ifstream in(d + "/p.ppm", std::ios::binary);
    // The header's four words, with the comment lines Ghostscript adds.
    std::vector<std::string> words;
    while (words.size() < 4 && in) {
        std::string t;
        in >> t;
        if (!t.empty() && t[0] == '#') {
            std::getline(in, t);
            continue;
        }
        words.push_back(t);
    }
    in.get();
    int W = words.size() == 4 ? std::stoi(words[1]) : 0, H = words.size() == 4 ? std::stoi(words[2]) : 0;
    for (int i = 0; i < W * H && in; i++) {
        unsigned char c[3];
        in.read(reinterpret_cast<char *>(c), 3);
        px.push_back(long(c[0]) << 16 | long(c[1]) << 8 | c[2]);
    }
    run("rm -rf " + d);
    return px;
}

// Pixels as 0xRRGGBB, row by row.
struct image {
    int w = 0, h = 0;
    std::vector<long> px;
    long at(int x, int y) const { return px[size_t(y * w + x)]; }
    // Bounding box {left, top, right, bottom} of the pixels ink picks; all
    // -1 when none.
    std::array<int, 4> box(const std::function<bool(long)> &ink) const {
        std::array<int, 4> b{-1, -1, -1, -1};
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (ink(at(x, y))) {
                    if (b[0] < 0 || x < b[0]) b[0] = x;
                    if (b[1] < 0 || y < b[1]) b[1] = y;
                    b[2] = std::max(b[2], x);
                    b[3] = std::max(b[3], y);
                }
        return b;
    }
};
inline bool red(long c) { return (c >> 16 & 255) > 160 && (c >> 8 & 255) < 96 && (c & 255) < 96; }
inline bool blue(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) < 96 && (c & 255) > 160; }
inline bool green(long c) { return (c >> 16 & 255) < 96 && (c >> 8 & 255) > 100 && (c & 255) < 96; }

}  // namespace pst
