// Writes the seed files of the native reader's fuzz target: a sample sheet
// saved plain and scrambled, and its first-version form.
//   mknativeseeds OUTDIR   (VORLEX names the installation tree)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../fuzz/native_seeds.h"
#include "engine/engine.h"
#include "lib/cmdfile.h"

int main(int argc, char **argv) {
    const char *home = getenv("VORLEX");
    if (argc != 2 || !home) {
        fprintf(stderr, "usage: VORLEX=DIR mknativeseeds OUTDIR\n");
        return 1;
    }
    std::string cmds = std::string(home) + "/.vorlex_cmds";
    uchar name[LSTR_BUF + 1];
    seeds::lcopy(name, cmds.c_str());
    if (!loadcmds(name)) {
        fprintf(stderr, "mknativeseeds: cannot load %s\n", cmds.c_str());
        return 1;
    }
    std::string dir = argv[1];
    wsrec *ws = seeds::sample("Seed");
    if (!ws || seeds::save(ws, dir + "/native-plain.vxs").empty()) return 1;
    ws->scramble = 1;
    if (seeds::save(ws, dir + "/native-scrambled.vxs").empty()) return 1;
    free_ws(ws, 1);
    ws = seeds::sample("Old");
    seeds::bytes old = seeds::firstversion(ws);
    free_ws(ws, 1);
    FILE *f = fopen((dir + "/native-first.vxs").c_str(), "wb");
    if (!f || fwrite(old.data(), 1, old.size(), f) != old.size()) return 1;
    fclose(f);
    engine_reset();
    return 0;
}
