// vxscriptcheck: runs the start-up script headless and compiles every menu
// item's command line; the build fails when a line does not compile or
// calls a library function that is not there. Usage: vxscriptcheck SCRIPT
// STAMP (VORLEX names the tree that holds the commands file and "DG").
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

std::string readfile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A line that calls library functions ("call DG:DGFind()") compiles as a
// script, and every function it calls is in a loaded script. 1, or 0 with
// the reason in why.
bool callsbind(const std::string &line, std::string *why) {
    scriptrec *s = scload(nullptr, SCF_NODUP, line.c_str(), nullptr, nullptr);
    if (!s) {
        *why = "does not compile (error " + std::to_string(lerror) + ")";
        return false;
    }
    bool ok = true;
    for (u16 k = 0; k < s->nimports && ok; k++) {
        scriptrec *bound;
        s32 value;
        clstr module, name;
        if (scgetimport(s, k, &bound, &value, &module, &name)) continue;
        *why = "calls " + str(module) + ":" + str(name) + ", which is not there";
        ok = false;
    }
    scfree(&s);
    return ok;
}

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
    // The dialog library, loaded as at start-up, for the lines that call it.
    std::string dgtext = readfile(std::string(home) + "/DG");
    scriptrec *dg = scload(reinterpret_cast<const uchar *>("\x02" "DG"), SCF_LIST | SCF_USE | SCF_NODUP, dgtext.c_str(),
                           nullptr, nullptr);
    if (!dg) {
        fprintf(stderr, "%s/DG: does not compile (error %d)\n", home, int(lerror));
        return 1;
    }
    std::string text = readfile(argv[1]);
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
                    // As the command entry runs it: without "+" (runs from a
                    // help window too) and "@" (not learned).
                    size_t skip = 0;
                    if (skip < c.size() && c[skip] == '+') skip++;
                    if (skip < c.size() && c[skip] == '@') skip++;
                    c = c.substr(skip);
                    p_err = 0;
                    lines++;
                    std::string why;
                    if (c.compare(0, 5, "call ") == 0 ? callsbind(c, &why) : compcmdline(c.c_str())) continue;
                    if (why.empty()) why = "does not compile (error " + std::to_string(p_err) + ")";
                    fprintf(stderr, "%s: item \"%s\": \"%s\" %s\n", argv[1], str(it.text).c_str(), c.c_str(),
                            why.c_str());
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
