// Help viewer: the services the lower layers call.
#pragma once
#include "lib/vxtypes.h"

struct docfuncs;

// A laid-out line of a help topic (16 bytes).
struct hlpline {
    u8 data[14];
    s16 height;
};

// Help window record: the fields the window's scroll bar reads.
struct hlprec {
    hlpline *lines;
    s16 nlines;
};

u16 helpcmd(u8 *args);
u16 hpdocommand(clstr command);
extern docfuncs hpfuncs;

// The numbers a help window's bar is scaled by; 0 when there is nothing to
// scale.
struct wind;
struct sbhelp;
u16 hpwin_scroll_view(wind *w, sbhelp *h);
