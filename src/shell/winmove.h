// Moving, sizing and zooming windows, and the configure reports that tell
// the program of the user's moves and resizes.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct wind;
union _XEvent;
struct _WidgetRec;

enum { WN_ZOOMED = 0x8000 };  // WN_ICONIC: shell/window.h

// Resizes w: for a document window the size includes the frame. Sizes of
// 0 or below become 60.
void WNSizeWindow(wind *w, coor size);
// Moves and raises w: the frame's position relative to the desk for a
// document window, to the screen for a dialog.
void WNMoveWindow(wind *w, coor position);
// how 1 maximise to the desk, 2 iconify, anything else restore.
void WNZoomWindow(wind *w, s16 how);
// w's frame position and inner size in twips (bottom and right hold the
// height and the width); the two top bits of *state become its zoomed and
// iconic state, the others are kept.
void WNGetWindowLocSize(wind *w, rctg *out, u16 *state);

// A configure report that reached widget of w (from the event dispatch).
void doConfigureEvent(wind *w, struct _WidgetRec *widget, union _XEvent *event);
