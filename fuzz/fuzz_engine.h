// Shared set-up of the engine fuzz targets: the installed commands file and
// one sheet with a current cell.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"

inline wsrec *fuzz_sheet() {
    static wsrec *ws = nullptr;
    if (ws) return ws;
    const char *home = getenv("VORLEX");
    if (!home) abort();
    std::string path = std::string(home) + "/.vorlex_cmds";
    uchar name[LSTR_BUF];
    name[0] = uchar(path.size());
    memcpy(name + 1, path.data(), path.size());
    if (!loadcmds(name)) abort();
    engine_reset();
    uchar sn[] = {5, 'F', 'u', 'z', 'z', '1', 0};
    if (!ssnewws(sn, 1, &ws, 0) || !ws) abort();
    www = ws;
    return ws;
}
