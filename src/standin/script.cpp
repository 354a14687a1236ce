// Stand-in for the script layer: records what it is asked and answers
// plainly.
#include "standin/script.h"

#include <algorithm>

#include "engine/parse.h"
#include "engine/parser.h"
#include "lib/messages.h"
#include "script/command.h"
#include "script/errors.h"
#include "script/script.h"
#include "script/scwin.h"
#include "shell/wind.h"
#include "standin/record.h"

struct scwin {
    wind w;
    wsrec *owner;
    u16 changed;
};

struct scriptrec {
    u16 uses;
};

namespace {
standin_log g_calls;
std::vector<scwin *> g_wins;
std::vector<scriptrec *> g_scripts;
std::string n(long v) { return std::to_string(v); }
}  // namespace

sswin *curw = nullptr;

const std::vector<std::string> &standin_script_calls() { return g_calls.calls; }
int standin_script_count(const std::string &name) { return g_calls.count(name); }

scwin *standin_scwin_make(wsrec *owner, u16 changed) {
    scwin *s = new scwin{};
    s->w.winkind = WKIND_SCRIPT;
    s->w.winclass = WCLASS_DOC;
    s->owner = owner;
    s->changed = changed;
    s->w.next = pwin;
    pwin = &s->w;
    g_wins.push_back(s);
    return s;
}

scriptrec *standin_script_make(u16 uses) {
    scriptrec *s = new scriptrec{uses};
    g_scripts.push_back(s);
    return s;
}

u16 standin_script_uses(scriptrec *s) {
    return std::find(g_scripts.begin(), g_scripts.end(), s) != g_scripts.end() ? s->uses : 0;
}

void standin_script_reset() {
    g_calls.calls.clear();
    for (scwin *s : g_wins) {
        for (wind **pp = &pwin; *pp; pp = &(*pp)->next) {
            if (*pp == &s->w) {
                *pp = s->w.next;
                break;
            }
        }
        delete s;
    }
    g_wins.clear();
    for (scriptrec *s : g_scripts) delete s;
    g_scripts.clear();
    curw = nullptr;
}

void scfree(scriptrec **slot) {
    g_calls.note("scfree");
    if (!slot || !*slot) return;
    scriptrec *s = *slot;
    *slot = nullptr;
    auto it = std::find(g_scripts.begin(), g_scripts.end(), s);
    if (it == g_scripts.end()) return;
    if (s->uses > 0) s->uses--;
    if (s->uses == 0) {
        g_scripts.erase(it);
        delete s;
    }
}

u16 scmessage(scriptrec *, u16 number, rctg *) {
    g_calls.note("scmessage", n(number));
    return 1;
}

void ssdebug(u16 position) {
    g_calls.note("ssdebug", n(position) + "," + n(p_err));
    error(p_err ? p_err : 4);
}

// The compiler's hooks for script names: no symbols are known, so every
// name is left to the parser.
u16 sccvtdata() {
    g_calls.note("sccvtdata", token);
    return 0;
}

u16 sccvtfunc() {
    g_calls.note("sccvtfunc", token);
    return 0;
}

void setp_err(u16 code) {
    if (!p_err) p_err = code;
}

wsrec *scwinowner(scwin *w) { return w ? w->owner : nullptr; }
u16 scwinchanged(scwin *w) { return w ? w->changed : 0; }
