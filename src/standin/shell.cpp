// Stand-in for the parts of the application shell that are not built yet
// (the menu bar, quick keys, the About box): records what it is asked and
// answers plainly.
#include "standin/shell.h"

#include "shell/about.h"
#include "shell/menubar.h"
#include "shell/quickkeys.h"
#include "shell/wind.h"
#include "shell/window.h"
#include "standin/record.h"

STANDIN_LOG(shell)

mnbar *maccmenubar = nullptr;

void standin_shell_reset() {
    g_calls.clear();
    reset_window_state();
}

u16 init_strings() {
    NOTE(init_strings);
    return 1;
}
void AboutBox() { NOTE(AboutBox); }

u16 MNBarChanged(mnbar *) { return 0; }
u16 MNShowBar(mnbar *) {
    NOTE(MNShowBar);
    return 1;
}
u16 MNUpdateBar(mnbar *) {
    NOTE(MNUpdateBar);
    return 1;
}
void MNDestroyDeferred() {}

// No quick keys yet: no key is taken.
u16 isQuickKey(wind *, unsigned long, union _XEvent *) { return 0; }
