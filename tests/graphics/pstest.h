// Helpers of the PostScript driver tests: files and commands as text.
#pragma once
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace pst
