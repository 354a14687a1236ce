// The table of what each item of the standard menu bar does
// (tests/objects/menuwalk_effects.txt), a row per item: "list/item", a tab,
// the command lines that prepare it ("|" between them, "-" none), a tab,
// and its checks, each "probe=expected" separated by ";". A row whose
// checks begin "window:" is checked in the running program: the words up
// to the first ";" say why, then its steps follow, each "step=argument".
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vxeffects {

struct row {
    std::vector<std::string> prep;  // command lines (or steps) run first
    std::vector<std::pair<std::string, std::string>> checks;
    std::string window;  // why the running program checks it; "" for the others
    int line = 0;        // in the file, for the order of the window rows
};

inline std::string trim(std::string t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
}

// "a=b" as (a, b), split at the first "=" of a window step and at the
// last of a probe (whose expected text holds none).
inline bool splitcheck(const std::string &c, bool first, std::pair<std::string, std::string> *out) {
    const size_t eq = first ? c.find('=') : c.rfind('=');
    if (eq == std::string::npos) return false;
    *out = {trim(c.substr(0, eq)), trim(c.substr(eq + 1))};
    return true;
}

inline std::map<std::string, row> table() {
    std::map<std::string, row> t;
    const char *src = getenv("VX_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tests/objects/menuwalk_effects.txt");
    EXPECT_TRUE(in) << "no table of effects";
    int n = 0;
    for (std::string l; std::getline(in, l);) {
        n++;
        if (l.empty() || l[0] == '#') continue;
        size_t tab = l.find('\t');
        EXPECT_NE(tab, std::string::npos) << l;
        if (tab == std::string::npos) continue;
        std::string name = l.substr(0, tab), rest = trim(l.substr(tab + 1));
        EXPECT_FALSE(t.count(name)) << name << " has two rows";
        row &r = t[name];
        r.line = n;
        if (size_t tab2 = rest.find('\t'); tab2 != std::string::npos) {
            std::stringstream ps(trim(rest.substr(0, tab2)));
            for (std::string c; std::getline(ps, c, '|');)
                if (trim(c) != "-") r.prep.push_back(trim(c));
            rest = trim(rest.substr(tab2 + 1));
        }
        const bool window = rest.rfind("window:", 0) == 0;
        std::stringstream ss(window ? rest.substr(7) : rest);
        bool first = true;
        for (std::string c; std::getline(ss, c, ';'); first = false) {
            c = trim(c);
            if (window && first) {
                r.window = c.empty() ? "-" : c;
                continue;
            }
            std::pair<std::string, std::string> check;
            EXPECT_TRUE(splitcheck(c, window, &check)) << name << ": " << c;
            if (!check.first.empty()) r.checks.push_back(check);
        }
        EXPECT_FALSE(r.checks.empty()) << name << " names no effect";
    }
    return t;
}

}  // namespace vxeffects
