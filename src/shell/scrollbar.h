// Scroll bars of document windows.
#pragma once
#include "lib/vxtypes.h"

struct wind;
struct _WidgetRec;

// The scroll bars' callback (all eight reasons).
void scrollCB(struct _WidgetRec *bar, void *client, void *call);
// Fits the bars' ranges and sliders to the window's size.
void scale_scroll_bars(wind *w);
