// The program's own event queue, the caret and the X clipboard as the
// event loop drives them.
#pragma once
#include "lib/vxtypes.h"

union _XEvent;

// Runs the program's own event queue (activations and repaints).
void do_my_events();
// Blinks the caret of the front window when due (force 1: now).
void domaccaret(u16 force);
// The X clipboard's answer to losing the selection.
void selection_clear_event(union _XEvent *event);
