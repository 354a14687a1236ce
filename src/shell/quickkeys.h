// Quick keys: the menu items' keyboard shortcuts.
#pragma once
#include "lib/vxtypes.h"

// Loads the label words of the quick keys (messages 35 to 42). 0 when out
// of memory.
u16 init_strings();
