// Helpers of the PostScript driver tests: files and commands as text.
#pragma once
#include <cstdio>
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

// Renders PostScript text with Ghostscript at 100 dpi on a w x h page:
// the pixels as 0xRRGGBB, rows top down, and Ghostscript's messages.
inline std::vector<long> render_ppm(const std::string &ps, int w, int h, std::string *messages) {
    std::vector<long> px;
    char dir[] = "/tmp/vxpsXXXXXX";
    if (!mkdtemp(dir)) return px;
    std::string d(dir);
    std::ofstream(d + "/p.ps") << ps;
    *messages = run("gs -dSAFER -dBATCH -dNOPAUSE -q -r100 -g" + std::to_string(w) + "x" + std::to_string(h) +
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

}  // namespace pst
