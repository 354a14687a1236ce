// The event loop's services to the lower layers: flushing pending
// painting, peeking for user input, and the last mouse position.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

// Processes pending exposures, configure reports and own events at once,
// so that every window is up to date.
void WNUpdateWindows();
// 1 when a key press or a button press is among the events already
// queued (nothing is removed), else 0.
u16 WNIsKey();

// Position of the last button or motion event, in window pixels.
extern coor mousecoor;
