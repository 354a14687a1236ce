// mkscript: compiles a script source into a script file (signature, header,
// code, source), as the open command runs it. Usage: mkscript SOURCE OUT
// (VORLEX names the tree that holds the commands file).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/parser.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "shell/appinit.h"

int main(int argc, char **argv) {
    const char *home = getenv("VORLEX");
    if (argc != 3 || !home) {
        fprintf(stderr, "usage: VORLEX=dir mkscript SOURCE OUT\n");
        return 2;
    }
    uchar name[LSTR_BUF];
    std::string cmds = std::string(home) + "/.vorlex_cmds";
    if (cmds.size() > LSTR_MAX || !loadcmds(c2pcopy(cmds.c_str(), name))) {
        fprintf(stderr, "mkscript: cannot load %s\n", cmds.c_str());
        return 1;
    }
    if (loadwordlists() < 0) return 1;
    std::ifstream in(argv[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    scriptrec *s = text.empty() ? nullptr : scload(nullptr, SCF_NODUP | SCF_USE, text.c_str(), nullptr, nullptr);
    if (!s) {
        fprintf(stderr, "%s: does not compile\n", argv[1]);
        return 1;
    }
    std::string out = std::string(argv[2]) + ".new";
    FILE *f = fopen(out.c_str(), "wb");
    bool ok = f && fwrite("VRLXVXSC0110", 1, 12, f) == 12 &&
              scwrite(s, scwriter([f](const void *p, u32 n) -> u16 { return fwrite(p, 1, n, f) == n; }));
    if (f && fclose(f) != 0) ok = false;
    scfree(&s);
    if (!ok || std::rename(out.c_str(), argv[2]) != 0) {
        fprintf(stderr, "mkscript: cannot write %s\n", argv[2]);
        std::remove(out.c_str());
        return 1;
    }
    return 0;
}
