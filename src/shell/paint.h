// The program's own event queue, the caret and the X clipboard as the
// event loop drives them.
#pragma once
#include "lib/vxtypes.h"

union _XEvent;

// Runs the program's own event queue (activations and repaints).
void do_my_events();
// True when the own queue holds events.
bool my_events_pending();
// Brings the front window's caret on the screen up to date: blinks it
// when due; off 1 (or a caret not shown) erases it.
void domaccaret(u16 off);
// The X clipboard's answer to losing the selection.
void selection_clear_event(union _XEvent *event);
