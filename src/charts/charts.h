// Charts: the chart record and its parts as the lower layers read them,
// and the chart services they call.
#pragma once
#include <vector>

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

// Most divisions an axis draws: major divisions, and minor divisions in
// each major one (the command and the file reader keep to them).
enum { AX_MAXMAJOR = 1000, AX_MAXMINOR = 100 };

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
    u8 display;      // 0 hidden, 1 line and title, 2 labels, 3 labels turned
    u8 tickstyle;
    // Not stored: set by the layout.
    fontrec labelfont;  // font of value labels (not owned)
    clstr labelcustom;  // their custom format (not owned)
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
    // Not stored: the grid of pies (or high-low sub-plots) of the layout.
    s16 columns, rows;
    s16 titleoffset;     // from a pie's centre up to the bottom of its title
    s16 largestexplode;  // percent, of the shown series
    s16 titleheight;     // largest ascent of the titles
    double largestweight;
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
    // High-low sub-plots: the largest distances between a cell's edges and
    // its data rectangle's (lower, left, upper, right), and whether any
    // sub-plot turned its category labels.
    s16 hlmargin[4];
    u16 hlturned;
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

// A colour count that overrides the current port's for new charts and
// series (tests); 0 after charts_reset: the port's (grafcolors).
extern u16 graf_colors;
u16 grafcolors();

void grafcreate(graf *g, const blk *source);
u16 seriesall(graf *g, s16 count);
void seriesadd(graf *g);
void seriesdel(graf *g);
// Series options follow their lines through count lines inserted (> 0)
// or deleted (< 0) at line `at` of the sheet, by rows or by columns.
void seriesfollow(graf *g, bool rows, s32 at, s32 count);
// The same through a sort of lines first.. by rows or by columns, across
// across1..across2: the line now at first + p was at first + from[p].
void seriessorted(graf *g, bool rows, s32 first, s32 across1, s32 across2, const u16 *from, s32 n);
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
// The series and point of grid cell (a, b); true for the first cell of a series' walk.
bool com3cell(s16 a, s16 b, s32 *ser, s32 *pt);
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

// ---- Two-dimensional axes and value labels (axes.cpp) ---------------------------------

void axeslayo(graf *g);
void axesrend(graf *g);
void axesbord(graf *g);
s16 axislayo(graf *g, s16 axis);
void axisrend(graf *g, s16 axis);
void axistsiz(graf *g, s16 axis);
void axisfrmt(graf *g, s16 axis);
double axisposi(axis *a, s16 tick);
void axislabl(graf *g, axis *a, s16 tick, grstyle *style, lstr out);
u16 axislsiz(graf *g, axis *a);
s16 axisloff(axis *a);
void hashlayo(graf *g, axis *a);
void hashrend(graf *g, axis *a, s16 tick);
// The title rectangle of a displayed axis placed as drawn; 0 without text.
u16 axistitle(graf *g, s16 axis, rctg *out);
void serilabl(graf *g, s16 series, double *value, double total, lstr out);
void lablsize(graf *g, gsize *out, clstr text);
u16 lablrend(graf *g, coor at, u16 flags, clstr text, coor pick, s16 mode, s16 knob);
// The device rectangles of the value label lablrend would draw at the point:
// its frame (the text's own when it has none) and its text, ascent and
// descent high. World mapping is left as it was.
void lablboxes(graf *g, coor at, u16 flags, clstr text, rctg *frame, rctg *textbox);
// lablrend's modes for a label whose device rectangles are given (as
// lablboxes gives them); the frame's fill lies behind the text alone.
u16 lablrendbox(graf *g, const rctg &frame, const rctg &textbox, clstr text, coor pick, s16 mode, s16 knob);

// ---- Legend entries (legend.cpp) ----------------------------------------------------

u16 seritext(graf *g, legd *l, s16 entry, lstr out, grstyle *style, u16 setfont);
void contscal(graf *g, axis *a, coor topleft, coor bottomright);
// For picking: the 1-based series (or level) of the list entry under a
// world point, 0 for none; the key centre of a listed series' entry.
s32 legendentry(graf *g, coor p);
u16 legendkey(graf *g, s16 index, coor *out);

// ---- Picking and knobs (pick.cpp) ----------------------------------------------------

u16 pickgraf(graf *g, coor p, u16 *part, u16 *index);
u16 picklegd(graf *g, coor p, u16 *part, u16 *index);
u16 pickplot(graf *g, coor p, u16 *part, u16 *index);
u16 picksubp(graf *g, coor p, u16 *part, u16 *index);
u16 pickrctg(coor topleft, coor bottomright, coor p);
s16 pickvect(coor a, coor b, coor p);
s16 pickcoor(coor a, coor b);
void slctgraf(graf *g, s16 part, s16 index, u16 show);
void slctseri(graf *g, s16 index, u16 show);
void slctaxis(graf *g, s16 axis, u16 show);
void slctatit(graf *g, s16 axis, u16 show);
void slctrctg(coor topleft, coor bottomright, u16 show);
void slctcoor(coor p, u16 show, u16 world);

// ---- Bar, line, layer, step and combination charts (comb.cpp) -------------------------

// A line through points in order: runs of points with values drawn as
// polylines (1 step) or splines with tripled ends, a lone point as a dot.
struct linerun {
    s16 steps;
    bool open = false;
    coor last = 0;
    void point(bool has, bool lastpoint, coor c);
};
// The inner plot rectangle: the plot inset by its border and the margin
// when the border has a frame or a fill.
rctg plotinset(graf *g);

void comblayo(graf *g);
void combrend(graf *g);
u16 pickslab(graf *g, coor pick, u16 mode, u16 knob);

// ---- XY charts (cart.cpp) -------------------------------------------------------------

void cartlayo(graf *g);
void cartrend(graf *g);

// ---- Pie charts (pies.cpp) ---------------------------------------------------------------

// The slice order of the pie being drawn (null after a failed allocation),
// its oval and a scratch oval (the lower one of a three-dimensional pie).
extern s16 *pie_indx;
extern rctg pie_tovl, pie_bovl;
void pieslayo(graf *g);
u16 piesrend(graf *g, coor pick, u16 mode, u16 knob);
// piesrend in drawing mode: the type drawing of types 10 and 11.
void piesdraw(graf *g);
u16 pierend(graf *g, coor centre, s16 point, lstr text, coor pick, s16 mode, s16 knob);
double piesort(graf *g, s16 point, s16 *buffer);
double piewght(graf *g, s16 point, double total);
u16 slicvalu(const blk *range, s16 point, double *value);
// A slice of a pie: its series, start angle and extent in whole degrees.
struct pieslice {
    s16 series, start, extent;
};
// The slices of point p in the order piesort left in pie_indx.
std::vector<pieslice> pieslices(graf *g, s16 p, double total);
void indxfree(graf *g, u16 lists);
u16 pieoffs(u16 mode, s16 angle, s16 elevation, s16 radius, s16 explode, s16 margin, s16 *dx, s16 *dy);
// One three-dimensional pie (pie3d.cpp), and the freeing of its piece
// lists when they were allocated (more than 32 series).
void pie3_freelists();
u16 pie3rend(graf *g, coor centre, s16 point, lstr text, coor pick, s16 mode, s16 knob);

// ---- High-low charts (hilo.cpp) -------------------------------------------------------------

// The current sub-plot cell.
extern rctg subp_pwnd;
void hilolayo(graf *g);
void hilorend(graf *g);
void subppwnd(graf *g, s16 series);
void hilorang(seri *s, s16 points, double *max, double *min);

// ---- Polar charts (polar.cpp) ----------------------------------------------------------------

void polelayo(graf *g);
void polerend(graf *g);
u16 polelabl(graf *g, coor pick, u16 mode, u16 knob);
void loadpole(graf *g);
void tranpole(double *r, s16 degrees, coor *out);
void splinepole(double *r, double *theta, s16 steps);
void poleaxes(graf *g);
void polecirc(s16 radius);
// Whole degrees 0-359 of an angle in radians, halves away from zero.
s16 poledegrees(double theta);
