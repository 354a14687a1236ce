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

// A series marker: colour, line width and size.
struct marker {
    drcolor color;
    u16 width;
    u16 size;
};

// A series.
struct seri {
    brush fill;
    marker mark;
    pen line;
    pen outline;
    blk range1, range2, range3;
    s16 kind;
    s16 slot;
    u16 stacked;
    u16 smoothing;
    s16 explode;     // percent
    u8 state;        // 0 hidden
    u8 valueaxis;    // 1 or 2
    u8 labelflags;
};

// The legend.
struct legd {
    border frame;
    u16 entries, rows, columns;
    u16 keyheight, keywidth, textwidth;
    u16 colstep, rowstep;
    u16 levelscale;
    u8 keykind;      // 5 and 6: levels
    u8 position;
};
enum { LEGEND_LEVELS1 = 5, LEGEND_LEVELS2 = 6 };

// The pie part.
struct pies {
    s16 start;
    s16 radius;
    u16 titles;
    u8 sort;
    u8 weighting;
};

// The two-dimensional part: seven words.
struct comb {
    u16 w[7];
};

// The three-dimensional part.
struct com3 {
    view3d view;
    brush floor, base, shading;
    pen floorpen, meshpen;
    u16 boxreq, basereq, surfflags, levelflags, catprop, serprop, smoothsteps;
};

// Codes of selected chart parts carried by a selection node of kind 4.
enum { GP_SERIES = 4, GP_AXIS = 6 };
typedef u16 grafpart;

// Axis order in graf::axes.
enum { AX_CATEGORY = 0, AX_SERIES = 1, AX_VALUE = 2, AX_VALUE2 = 3 };

// The chart record.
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
    legd legend;
    axis axes[4];    // category, series (depth), value, second value
    pies pie;
    comb two;
    com3 three;
    seri *series;
    s16 seriescap;
    s16 filenr;      // file number of the last save (negative until written)
    u16 owners;      // count of further chart objects that share it
};

// Visitor of grafref: a cell block of the chart; non-zero stops the walk.
typedef u16 (*grafvisitor)(blk *b);

u16 grafcmd(u8 *args);
u16 grafref(graf *g, grafvisitor visit);
