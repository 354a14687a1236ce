// Stand-in for the script layer's later services (script windows, learn
// mode, printing, script commands): records what it
// is asked and answers plainly.
#include "standin/script.h"

#include <cstring>

#include "controls/controls.h"
#include "lib/ustr.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/decode.h"
#include "script/script.h"
#include "script/scwin.h"
#include "shell/wind.h"
#include "standin/record.h"

struct scwin {
    wind w;
    wsrec *owner;
    u16 changed;
    ctrl field;
};

STANDIN_LOG(script)

namespace {
std::vector<scwin *> g_wins;
}  // namespace

scriptrec *sss = nullptr;
scwin *learnwind = nullptr;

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

void standin_script_reset() {
    g_calls.clear();
    for (scwin *s : g_wins) {
        for (wind **pp = &pwin; *pp; pp = &(*pp)->next) {
            if (*pp == &s->w) {
                *pp = s->w.next;
                break;
            }
        }
        if (curwin == &s->w) SSetPort(nullptr);  // no drawing into a freed window
        delete s;
    }
    g_wins.clear();
    sss = nullptr;
    learnwind = nullptr;
    standin_script_codepos(nullptr);
}

wsrec *scwinowner(scwin *w) { return w ? w->owner : nullptr; }
u16 scwinchanged(scwin *w) { return w ? w->changed : 0; }

ctrl *scwinfield(scwin *w) { return w ? &w->field : nullptr; }
void scsetscroll(scwin *) { NOTE(scsetscroll); }
void sceveryinstance(ctdrawfn, ctrl *) { NOTE(sceveryinstance); }
void sclearntext(const char *line, u16) { NOTEA(sclearntext, line ? line : "null"); }
void scclose(wind *w) {
    NOTE(scclose);
    WNCloseWindow(w);
}

u16 scprint(u8 *args) { NOTEA(scprint, standin_hex(args)); return 1; }
namespace {
u8 *g_codepos = nullptr;
}
void standin_script_codepos(u8 *pos) { g_codepos = pos; }
u16 sssccmd(u8 *args, s16 kind, u8 **codepos) {
    NOTEA(sssccmd, n(kind) + "," + standin_hex(args));
    // Attaching a script while dialogs are selected goes to their controls
    // (the dialog script library hands its answers back this way).
    u8 *c = args;
    u8 sub = 0;
    if (SelectDialogs && args && clipraw(&c, &sub) && sub == 3) return ctscript(&c);
    if (g_codepos && codepos) *codepos = g_codepos;
    return 1;
}

// No script editor yet: its bars have nothing to scale.
u16 scwin_scroll_view(wind *, sbedit *) { return 0; }
