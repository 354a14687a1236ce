// Scroll bars of document windows: the scales of worksheet, script and help
// windows, and the bars' callback.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct wind;
struct _WidgetRec;

// ---- What a bar is set to ---------------------------------------------------------

// Every bar runs from 0 to its trough length (maximum); the value is a pixel
// offset from the trough's start, at most maximum - slider.
struct sbset {
    s32 maximum = 1, slider = 1, value = 0, page = 1, incr = 1;
    s32 range = 0;  // maximum - slider: 0 = the bar does nothing
};

// ---- The owners' numbers ----------------------------------------------------------

// One direction of a worksheet window: first and last row (column) in view
// and the sheet's scroll extent in that direction.
struct sbsheet {
    s32 first = 0, last = 0, extent = 0;
};
// A script editor's text: its view (pixels), line height, number of lines,
// first line in view, the text's width and whether it is scrolled sideways.
struct sbedit {
    s32 top = 0, bottom = 0, left = 0, right = 0;
    s32 lineheight = 0, lines = 0, first = 0;
    s32 textwidth = 0;
    bool sideways = false;
};
// A help window: the height of its last laid-out line (0 none), its port's
// top and bottom, the number of laid-out lines.
struct sbhelp {
    s32 lastheight = 0, top = 0, bottom = 0, count = 0;
};

// ---- The scales (pure) ------------------------------------------------------------

// A worksheet bar after creation or a resize.
sbset sheet_scale(s32 trough, const sbsheet &v);
// A worksheet bar set to a position (a last row of 32767 puts the vertical
// slider at the end). The horizontal bar takes the position when it moved
// (differs from the last one given), else keeps its present value.
sbset sheet_vpos(s32 trough, const sbsheet &v, s32 position);
sbset sheet_hpos(s32 trough, const sbsheet &v, s32 position, s32 present, bool moved);
sbset edit_vscale(s32 trough, const sbedit &e);
sbset edit_hscale(s32 trough, const sbedit &e, s32 value);
sbset help_scale(s32 trough, const sbhelp &h, s32 position);

// ---- The bars of windows ----------------------------------------------------------

// The callback of every bar (all eight reasons).
void scrollCB(struct _WidgetRec *bar, void *client, void *call);
// Scales w's bars after its creation, and after a resize.
void scale_scroll_bars(wind *w);
void size_scroll_bars(wind *w);
// Rescales w's bars and sets their positions: horizontal in the high half,
// vertical in the low half, in trough pixels.
void WNSetScrollPos(wind *w, coor position);
// A script editor's bars (position: the horizontal bar's value).
void SCscale_vsb(wind *w);
void SCscale_hsb(wind *w, s32 value);
// A help window's bar.
void HPSetScrollPos(wind *w, s16 position);
// The trough length of a bar in pixels (the length its slider moves in).
s32 bar_trough(struct _WidgetRec *bar);
