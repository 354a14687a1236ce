// The About box, opened from the window manager's window menu.
#pragma once
#include "lib/vxtypes.h"

// Shows the box and returns when it is closed; a request while it is up
// does nothing.
void AboutVorlex();
void AboutBox();
// Times the box was drawn (tests).
u32 about_draw_count();
