// Charts: the chart record and its parts as the lower layers read them,
// and the chart services they call.
#pragma once
#include "engine/blk.h"
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"

// A few lines of text from cells, framed, horizontal or turned.
struct textblk {
    border frame;
    blk source;      // r1 = -2: none
    u16 angle;       // 0 horizontal, other values turned 90 degrees
    u8 padding;      // padding divisor; 0: 20 twips
    u8 position;     // 0 left, 1 right, 4 centred, 5 hidden
    rctg r;          // placed by the layout
};
enum { TB_LEFT = 0, TB_RIGHT = 1, TB_CENTRED = 4, TB_HIDDEN = 5 };

struct axis {
    double minimum, maximum, logbase;
    textblk title;
    pen axispen, majorpen, minorpen;
    u16 labelformat;
    u16 labelheight;
    u16 ticklength;
    s16 majordiv, minordiv;
    u8 position;
    u8 use;          // in use
    u8 role;         // 0 series, 1 category, 2 value
    u8 scale;        // 0 to 2
    u8 manual;
    u8 display;      // the byte after manual (0 or 1)
    u8 tickstyle;
};

// A series (fields the lower layers read).
struct seri {
    u16 kind;
    u16 smoothing;
    u16 explode;     // percent
    u8 state;        // 0 hidden
    u8 valueaxis;    // 1 or 2
};

// Codes of selected chart parts carried by a selection node of kind 4.
enum { GP_SERIES = 4, GP_AXIS = 6 };
typedef u16 grafpart;

// The chart record (head part and the fields the lower layers read).
struct graf {
    textblk title;
    textblk title2;
    border frame;
    border plot;
    border valuelabel;
    brush databrush;
    pen datapen;
    blk source, data, collabels, rowlabels, catlabels, pieweights, seriesnames;
    u16 manual;      // 0 automatic layout
    u16 margin;
    u16 error;
    s16 graftype;
    u16 reserved;
    s16 npoints;
    s16 ranges;
    s16 nseries;
    u16 vlpadding;
    u16 stamp;
    u8 stacking;     // 0 to 2
    u8 seriesmode;
    u8 legendkind;   // 0 none
    u8 legendpos;
    u16 hbars;       // horizontal bars of the two-dimensional part
    u16 surfflags;   // three-dimensional surface flags
    u16 flags2, flags3;
    view3d view;
    axis axes[4];    // category, series (depth), value, second value
    seri *series;    // index from 1
    s16 seriescap;
};

// Visitor of grafref: a cell block of the chart; non-zero stops the walk.
typedef u16 (*grafvisitor)(blk *b);

u16 grafcmd(u8 *args);
u16 grafref(graf *g, grafvisitor visit);
