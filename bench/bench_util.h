// Shared set-up of the benchmarks: the installation's commands file.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/cmdfile.h"
#include "lib/ustr.h"

// Loads the commands file of the installation that VORLEX names, once;
// true when it is loaded. Reports a failure under the program's name.
inline bool bench_loaded(const char *who) {
    static int ok = -1;
    if (ok < 0) {
        const char *home = getenv("VORLEX");
        std::string path = std::string(home ? home : ".") + "/.vorlex_cmds";
        uchar name[LSTR_BUF];
        c2pcopy(path.c_str(), name);
        ok = loadcmds(name) ? 1 : 0;
        if (!ok) fprintf(stderr, "%s: cannot load %s\n", who, path.c_str());
    }
    return ok == 1;
}
