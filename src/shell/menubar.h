// The Motif menu bar that shows the menu bar record of the scripts.
#pragma once
#include "lib/vxtypes.h"

struct mnbar;

// The menu bar record being shown, null until a script shows one.
extern mnbar *maccmenubar;
// 1 when the shown bar has change bits that its widgets must follow.
u16 MNBarChanged(mnbar *bar);
// Makes the bar the displayed one; 0 when building a list failed.
u16 MNShowBar(mnbar *bar);
// Applies the change bits of the shown bar to its widgets. 1.
u16 MNUpdateBar(mnbar *bar);
// Destroys the menu widgets whose destruction was deferred to idle time.
void MNDestroyDeferred();
