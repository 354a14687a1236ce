// vxscriptcheck: runs the start-up script headless and compiles every menu
// item's command line; the build fails on the first line that does not
// compile. Usage: vxscriptcheck SCRIPT STAMP (VORLEX names the tree that
// holds the commands file).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/engine.h"
#include "engine/parser.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/compline.h"
#include "script/menu.h"
#include "script/script.h"
#include "shell/appinit.h"

namespace {

std::string str(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : ""; }

}  // namespace

int main(int argc, char **argv) {
    const char *home = getenv("VORLEX");
    if (argc != 3 || !home) {
        fprintf(stderr, "usage: VORLEX=dir vxscriptcheck SCRIPT STAMP\n");
        return 2;
    }
    uchar name[LSTR_BUF];
    std::string cmds = std::string(home) + "/.vorlex_cmds";
    if (cmds.size() > LSTR_MAX || !loadcmds(c2pcopy(cmds.c_str(), name))) {
        fprintf(stderr, "vxscriptcheck: cannot load %s\n", cmds.c_str());
        return 1;
    }
    if (loadwordlists() < 0) return 1;
    wsrec *ws = nullptr;
    if (!ssnewws(reinterpret_cast<const uchar *>("\x06Sheet1"), 1, &ws, 0) || !ws) return 1;
    www = ws;
    std::ifstream in(argv[1]);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.empty()) {
        fprintf(stderr, "%s: empty or unreadable\n", argv[1]);
        return 1;
    }
    scriptrec *s = scload(nullptr, SCF_NODUP | SCF_USE, text.c_str(), nullptr, nullptr);
    if (!s || scrun(s) != 1) {
        fprintf(stderr, "%s: does not run: %s (error %d)\n", argv[1], str(scerrstr).c_str(), int(lerror));
        menu_reset();
        script_reset();
        engine_reset();
        return 1;
    }
    int bad = 0, lines = 0;
    for (mnbar *b = firstbar; b; b = b->next)
        for (u16 i = 0; i < b->count; i++)
            for (u16 j = 0; j < b->lists[i].count; j++) {
                const mnitem &it = b->lists[i].items[j];
                if (!it.text || (it.flags & MI_SUBMENU)) continue;
                for (clstr line : {clstr(it.command), clstr(it.tcommand)}) {
                    if (!line) continue;
                    std::string c = str(line);
                    p_err = 0;
                    lines++;
                    if (compcmdline(c.c_str())) continue;
                    fprintf(stderr, "%s: item \"%s\": \"%s\" does not compile (error %d)\n", argv[1],
                            str(it.text).c_str(), c.c_str(), int(p_err));
                    bad++;
                }
            }
    menu_reset();
    script_reset();
    engine_reset();
    if (bad) return 1;
    FILE *f = fopen(argv[2], "w");
    if (!f) return 1;
    fprintf(f, "%d command lines compiled\n", lines);
    fclose(f);
    return 0;
}
