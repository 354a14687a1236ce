// Sheets made outside the running program for its window tests: vxcalc of
// the installation tree run on cell entries and command lines, and the
// bytes of the files it saves.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/xharness.h"

inline std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// vxcalc on the entries (written to entries.txt in dir) with the options;
// its output.
inline std::string run_vxcalc(const std::string &dir, const std::string &entries,
                              const std::vector<std::string> &options) {
    const std::string in = dir + "/entries.txt";
    std::ofstream(in) << entries;
    std::vector<std::string> argv = {std::string(getenv("VORLEX")) + "/vxcalc"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(in);
    vxt::runresult r = vxt::run(argv, {}, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}
