// Quick keys: the menu items' keyboard shortcuts.
#pragma once
#include "lib/vxtypes.h"

// Loads the label words of the quick keys (messages 35 to 42). 0 when out
// of memory.
u16 init_strings();

struct wind;
struct mnlist;
struct mnitem;
union __XmStringRec;
union _XEvent;
// Offers the key to the menu items' shortcuts; 1 when one took it.
u16 isQuickKey(wind *w, unsigned long keysym, union _XEvent *event);
// The quick-key code of a keysym with an event's modifier state; 0 when
// the keysym is no quick key.
u16 quickkeycode(unsigned long keysym, unsigned state);
// The enabled item of the shown bar with the code, and its list; 1 when
// found.
u16 getCommand(u16 code, mnlist **list, mnitem **item);
// The accelerator text (acc, 64 bytes) and label of an item's quick key;
// 0 when it cannot be shown. May rewrite the code (a plain key becomes a
// Control key; BackSpace becomes Delete without a BackSpace key).
u16 appendQuickKey(u16 *code, __XmStringRec **label, char *acc);
// The same with the label as text (tests and the builder).
u16 quickkeytexts(u16 *code, char *label, char *acc);
// The X keysym name of a character (8, 9, 10, 13, 27, 127 the control
// keys' names; others Latin-1 keysyms); null when it has none.
const char *lookupKeysymName(u16 c);
