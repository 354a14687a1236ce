// Charts: the chart record and its parts as the lower layers read them,
// and the chart services they call.
#pragma once
#include "engine/blk.h"
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"

// Text style of the chart accessors: a font, the cell's format code and
// its custom format text (not owned).
struct grstyle {
    fontrec font;
    u16 fmt;
    clstr fmttext;
};
typedef grstyle cellstyle;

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
    // Not stored: placed by the layout.
    rctg r;          // the legend rectangle
    rctg inner;      // inside its frame and padding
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
    // Not stored: results of the last layout.
    graf *copylink;  // the copy made of this record while objects are copied
    rctg chartrect;  // the rectangle the chart is laid out in
    u16 toosmall;    // 1: plot narrower or lower than 720 twips
    rctg plotrect;   // inside margin, titles and legend
    rctg innerplot;  // the plot inset by its border and the margin
    rctg datarect;   // inside the axes and their labels
    cellstyle labelstyle; // style of the data block's first cell
    s16 labelheight;      // ascent of its font in world units
    // Not stored: the three-dimensional box of the last layout (world
    // units; points y, x, z).
    coor3d box3lo, box3hi; // box and label room
    s32 scal3;             // text scale the layout settled on
    s16 ext3y, ext3x, ext3z;
    s16 base3;             // bottom of the base slab (0 or below)
    s16 delx3, dely3;      // one division along x and y, at least 1
    double delz3;          // world units per value unit
    s16 nx3, ny3;          // divisions along x and y
};

// Chart types (graftype).
enum {
    GT_BAR = 0, GT_LINE = 1, GT_LAYER = 2, GT_STEP = 3, GT_COMBINATION = 4, GT_PIE = 10, GT_PIE3D = 11,
    GT_HIGHLOW = 12, GT_XYLINE = 14, GT_XYSCATTER = 16, GT_POLAR = 17, GT_WIREFRAME = 18, GT_CONTOUR = 19,
    GT_SURFACE = 20, GT_LAST = 20,
};
// Axis scales.
enum { SCALE_LINEAR = 0, SCALE_PERCENT = 1, SCALE_LOG = 2 };
// Chart errors (texts of the commands file).
enum {
    GE_NODATA = 1500, GE_SERIESMEM = 1501, GE_WORKMEM = 1502, GE_MANUALRANGE = 1503, GE_MANUALDIVS = 1504,
    GE_LOGMIN = 1505, GE_LOGBASE = 1506, GE_PERCENTMIN = 1507, GE_NORANGE = 1508,
};
// The most series records a chart holds (the stored form's limit).
enum { MAXSERIES = 819 };

// Part codes (grafpart).
enum {
    GP_FRAME = 0, GP_TITLE = 1, GP_TITLE2 = 2, GP_LEGEND = 3, GP_PLOT = 5, GP_AXISTITLE = 7, GP_VALUELABELS = 8,
};

// A measured size: height, then width.
struct gsize {
    s16 height, width;
};

// Visitor of grafref: a cell block of the chart; non-zero stops the walk.
typedef u16 (*grafvisitor)(blk *b);

// Shows (1) or erases (0) the knobs of a selected chart part.
void slctgraf(graf *g, s16 part, s16 index, u16 show);
u16 grafref(graf *g, grafvisitor visit);

// ---- Record (record.cpp) ---------------------------------------------------------

// Colours of the port new charts are made for; the window layer sets it
// from its window's colour count. 16 after charts_reset.
extern u16 graf_colors;

void grafcreate(graf *g, const blk *source);
u16 seriesall(graf *g, s16 count);
void seriesadd(graf *g);
void seriesdel(graf *g);
void defcolor(s16 index, brush *out, u16 few);
u16 crossprod(s16 a, s16 b, s16 c, s16 d);
// The module's state back to its start (transforms, colours).
void charts_reset();

// ---- Series (series.cpp) ---------------------------------------------------------

u16 grafpars(graf *g);
u16 seriesref(graf *g, s16 series, blk *out);
// The index-th number of a one-row or one-column range (0.0 and 0 when
// it is not a number or there is no range).
s16 grafvalu(const blk *range, s16 index, double *out);
// The formatted text and style of the index-th cell; 0 for none or empty.
u16 graftext(const blk *range, s16 index, lstr out, grstyle *style);
void grafstyle(const blk *range, s16 index, grstyle *out);
// The ascent of the index-th cell's font (made current) when it holds a
// value, else the chart's default label height.
s16 fontsize(graf *g, const blk *range, s16 index);
// The data block's first cell gives the default label style and height.
void grafsinit(graf *g);
// Ranges per series by type.
s16 grafranges(s16 type);

// ---- Three-dimensional value access (series.cpp) ---------------------------------

// Set by the three-dimensional layout: the quadrant of the view's rotation
// (0-3), the series table and its count, the last row and column index of
// the drawing grid, and the range being read.
extern u16 axe3_smod;
extern seri *axe3_seri;
extern s16 axe3_nseri;
extern s16 axe3_rwm1, axe3_clm1;
extern blk axe3_data;
// The value of grid place (a, b) through the second value transform,
// limited to 0 .. its length; 0 for an empty cell (out unchanged).
s16 com3data(s16 a, s16 b, s16 *out);
// The value of cell (a, b) of axe3_data through the transform, unlimited.
s16 elevdata(s16 a, s16 b);

// ---- Layout and drawing (layout.cpp) ----------------------------------------------

// Lays the chart out in its chart rectangle (world twips, mapping on).
void graflayout(graf *g);
// Draws the laid-out chart through the current port.
void grafrender(graf *g);
// Draws the chart's error text in a frame.
void grafmess(graf *g);
// A type's layout or drawing; the tables are indexed by graftype 0-20.
typedef void (*graftypefn)(graf *g);
extern const graftypefn graf_layouts[GT_LAST + 1];
extern const graftypefn graf_renders[GT_LAST + 1];
// 1 when the rectangle is narrower or lower than 720 twips.
u16 grafsmall(const rctg &r);

// ---- Legend (legend.cpp) ---------------------------------------------------------

void legdlayo(graf *g);
void legdrend(graf *g);

// ---- Text blocks (textblk.cpp) -----------------------------------------------------

// 1 when the border is drawn and counted: a style byte or a fill pattern.
u16 textframed(const border *b);
u16 textsize(textblk *b, gsize *out);
u16 textrend(textblk *b);
void tblkrend(textblk *b);

// ---- Options (options.cpp) ----------------------------------------------------------

u16 grafcmd(u8 *args);
u16 grafopts(graf *g, s16 part, s16 index, u8 *args);
void checkpars(graf *g);
void grafgetset(graf *g, u16 part, s16 index, pen **p, brush **b, border **bd, fontrec **f, drcolor **c,
                marker **m, view3d **v);
// Set by grafopts, taken by grafcmd's selection fix-up.
extern u16 addseries, delseries;
// ---- Services of the two-dimensional axes the box uses -------------------------

// The label height of an axis (twips, stored in the axis).
void axistsiz(graf *g, s16 axis);
// The value at tick i (from 0 at the minimum).
double axisposi(axis *a, s16 tick);
// The label text and style of tick i.
void axislabl(graf *g, axis *a, s16 tick, cellstyle *out, lstr text);
// Distance from an axis line to its labels (twips).
s16 axisloff(axis *a);
// One selection knob at a point in world (world 1) or device units.
void slctcoor(coor p, u16 show, u16 world);
