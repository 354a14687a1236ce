// The clipboard sheet.
#pragma once
#include "engine/sheet.h"

extern wsrec *clipws;      // private clipboard sheet "CLIPWS", or null
extern mkblk clip_mkblk;   // blocks and objects on it
extern u32 cutws;          // serial of the sheet the clipboard was cut from
extern wsrec *clippictws;  // sheet read by the chart accessors, or null
extern s16 copytype;

// Frees the clipboard sheet and its list; clears clipws and cutws.
void apkillclipboard();
// Copies the current window's selection into a fresh private sheet stored
// in *slot (the old one freed) and fills the list with the copied blocks.
u16 ssouttows(wsrec **slot, mkblk *list, clstr name);

void clip_reset();
