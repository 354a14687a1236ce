// Stand-in for the parts of the application shell that are not built yet
// (page records, the menu bar, quick keys, the About box, the
// clipboard, external functions): records what it is asked and answers
// plainly.
#include "standin/shell.h"

#include "engine/valstack.h"
#include "lib/ustr.h"
#include "shell/about.h"
#include "shell/menubar.h"
#include "shell/page.h"
#include "shell/paint.h"
#include "shell/quickkeys.h"
#include "shell/wind.h"
#include "shell/xclip.h"
#include "shell/window.h"
#include "shell/xfcn.h"
#include "standin/record.h"

STANDIN_LOG(shell)

mnbar *maccmenubar = nullptr;

namespace {
std::vector<s32> g_pids;  // the providers' process ids
}

void standin_shell_reset() {
    g_calls.clear();
    reset_window_state();
    g_pids.clear();
}

void WNFreePage(prpage *p) {
    NOTE(WNFreePage);
    if (p) if_free(&p->pgdata);
}

// No provider is started: every call gives the call error.
void xfcnexec(valrec *, u16 count, valrec *result, clstr, clstr) {
    NOTEA(xfcnexec, n(count));
    set_perr(result, EV_CALL);
}
u16 xfcninit() {
    NOTE(xfcninit);
    return 1;
}
void xfcnexit() { NOTE(xfcnexit); }
void remove_external(s32 pid) { NOTEA(remove_external, n(pid)); }
void standin_shell_provider_pids(const std::vector<s32> &pids) { g_pids = pids; }
u16 xfcnpids(s32 *pids, u16 max) {
    u16 n = 0;
    for (s32 p : g_pids)
        if (n < max) pids[n++] = p;
    return n;
}

u16 init_strings() {
    NOTE(init_strings);
    return 1;
}
void AboutBox() { NOTE(AboutBox); }

u16 MNBarChanged(mnbar *) { return 0; }
u16 MNUpdateBar(mnbar *) {
    NOTE(MNUpdateBar);
    return 1;
}
void MNDestroyDeferred() {}

// The event loop's watch (force 0) on every pass is not noted.
void CBUpdateClipboard(s16 force) {
    if (force) NOTEA(CBUpdateClipboard, n(force));
}
void selection_clear_event(union _XEvent *) { NOTE(selection_clear_event); }

void CBShowClipboard() { NOTE(CBShowClipboard); }

// No quick keys yet: no key is taken.
u16 isQuickKey(wind *, unsigned long, union _XEvent *) { return 0; }
