// The X clipboard services the command dispatcher calls.
#pragma once
#include "lib/vxtypes.h"

// Shows the clipboard viewer window.
void CBShowClipboard();
// Takes the X clipboard's contents over when another client owns it
// (force 1: ask even when nothing changed).
void CBUpdateClipboard(s16 force);
