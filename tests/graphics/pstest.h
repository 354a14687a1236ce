// Helpers of the PostScript driver tests: files and commands as text.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// The last print file, as the fake print command below saw it.
inline std::string &printed() {
    static std::string s;
    return s;
}
// A print command for the driver's run hook: keeps the file (its last
// argument) in printed().
inline int32_t keep_print(char *const argv[]) {
    int n = 0;
    while (argv[n]) n++;
    printed() = slurp(argv[n - 1]);
    return 0;
}

// Pixels as 0xRRGGBB, rows top down; white outside.
struct image {
    int w = 0, h = 0;
    std::vector<long> px;
    long at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0xFFFFFF : px[size_t(y * w + x)]; }
    // Ink box {left, top, right, bottom} of the pixels that pass; all -1 when none.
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

// A binary PPM file's pixels (Ghostscript's comment lines skipped).
inline image read_ppm(const std::string &path) {
    image im;
    std::ifstream in(path, std::ios::binary);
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
    im.w = words.size() == 4 ? std::stoi(words[1]) : 0;
    im.h = words.size() == 4 ? std::stoi(words[2]) : 0;
    for (int i = 0; i < im.w * im.h && in; i++) {
        unsigned char c[3];
        in.read(reinterpret_cast<char *>(c), 3);
        im.px.push_back(long(c[0]) << 16 | long(c[1]) << 8 | c[2]);
    }
    return im;
}

// A print file rendered by Ghostscript at dpi into w x h pixels; err gets
// what Ghostscript said.
inline image render(const std::string &ps, int dpi, int w, int h, std::string *err = nullptr) {
    image im;
    char dir[] = "/tmp/vxpsrXXXXXX";
    if (!mkdtemp(dir)) return im;
    std::string d(dir);
    std::ofstream(d + "/p.ps") << ps;
    std::string said = run("gs -dSAFER -dBATCH -dNOPAUSE -q -r" + std::to_string(dpi) + " -g" + std::to_string(w) +
                           "x" + std::to_string(h) + " -sDEVICE=ppmraw -sOutputFile=" + d + "/p.ppm " + d +
                           "/p.ps 2>&1");
    if (err) *err = said;
    im = read_ppm(d + "/p.ppm");
    run("rm -rf " + d);
    return im;
}

// Page n (from 1) of a print file on disk, rendered as render does.
inline image render_page(const std::string &file, int n, int dpi, int w, int h) {
    char dir[] = "/tmp/vxpsrXXXXXX";
    if (!mkdtemp(dir)) return image{};
    std::string d(dir);
    run("gs -dSAFER -dBATCH -dNOPAUSE -q -r" + std::to_string(dpi) + " -g" + std::to_string(w) + "x" +
        std::to_string(h) + " -sDEVICE=ppmraw -dFirstPage=" + std::to_string(n) + " -dLastPage=" +
        std::to_string(n) + " -sOutputFile=" + d + "/p.ppm '" + file + "' 2>&1");
    image im = read_ppm(d + "/p.ppm");
    run("rm -rf " + d);
    return im;
}

// The pixels alone, rendered at 100 dpi.
inline std::vector<long> render_ppm(const std::string &ps, int w, int h, std::string *messages) {
    return render(ps, 100, w, h, messages).px;
}

}  // namespace pst
