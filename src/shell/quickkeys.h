// Quick keys: the menu items' keyboard shortcuts.
#pragma once
#include "lib/vxtypes.h"

// Loads the label words of the quick keys (messages 35 to 42). 0 when out
// of memory.
u16 init_strings();

struct wind;
union _XEvent;
// Offers the key to the menu items' shortcuts; 1 when one took it.
u16 isQuickKey(wind *w, unsigned long keysym, union _XEvent *event);
