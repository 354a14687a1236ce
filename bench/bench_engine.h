// Shared set-up of the engine benchmarks: the installed commands file
// (VORLEX names the installation tree) and a fresh engine with one sheet.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"

// True once the commands file is loaded; the first failure is reported
// under the benchmark program's name.
inline bool bench_loaded(const char *program) {
    static int ok = -1;
    if (ok < 0) {
        const char *home = getenv("VORLEX");
        std::string path = std::string(home ? home : ".") + "/.vorlex_cmds";
        uchar name[LSTR_BUF];
        c2pcopy(path.c_str(), name);
        ok = loadcmds(name) ? 1 : 0;
        if (!ok) fprintf(stderr, "%s: cannot load %s\n", program, path.c_str());
    }
    return ok == 1;
}

// The window's selection becomes the block; the current cell its corner.
inline void bench_select(sswin *w, blk b) {
    free_mkblks(&w->sel);
    mk_set_cells(&w->sel, MK_CELLS, b);
    rrr = b.r1;
    ccc = b.c1;
}

// A fresh engine with one current sheet.
inline wsrec *bench_sheet() {
    engine_reset();
    wsrec *ws = nullptr;
    ssnewws(reinterpret_cast<const uchar *>("\x06Sheet1"), 1, &ws, 0);
    www = ws;
    return ws;
}
