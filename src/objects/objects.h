// Graphic objects: the object record as the lower layers see it and the
// object services they call.
#pragma once
#include "engine/blk.h"
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"
#include "shell/page.h"

struct ctrl;
struct graf;
struct wsrec;
struct mkblk;
struct sswin;
struct ctrl;

// Object kinds (chkind); the lazy clear sets bit 15.
enum {
    CHK_CONTROL = 2, CHK_FIELD = 3, CHK_CHART = 4, CHK_LINE = 5, CHK_ARC = 6, CHK_OVAL = 7, CHK_RECT = 8,
    CHK_POLYGON = 9, CHK_PICTURE = 10, CHK_GROUP = 11,
    CHK_CLEARED = 0x8000,
};
enum { CHF_LOCKED = 0x8000 };


// A graphic object; the part after the header depends on chkind.
struct chart {
    uchar name[16];   // length-prefixed, at most 15 characters
    u32 id;
    u8 topfrac, bottomfrac, leftfrac, rightfrac;  // in 1/255 of the cell
    blk anchor;
    u16 chkind;
    u16 flags;
    u16 mark;
    chart *next;      // towards the back
    union {
        ctrl *control;          // kinds 2, 3
        struct {
            u16 piece;          // chpiece
            graf *g;
        } chgraf;               // kind 4
        struct {
            brush fill;
            pen line;
            u16 arrowsize;
            u16 flags;          // bits 0-1; bits 6-7 the arrowhead style
        } chline;               // kind 5
        struct {
            brush fill;
            pen line;
            coor centre;
            u16 start;          // angles
            u16 extent;
        } charc;                // kind 6
        struct {
            brush fill;
            pen line;
        } choval;               // kind 7
        border chrect;          // kind 8
        struct {
            brush fill;
            pen line;
            u16 flags;
            u16 arrowsize;
            s16 npoints;
            coor *points;
        } chpoly;               // kind 9
        picture pict;           // kind 10: the window layer's picture
        chart *members;         // kind 11
    } k;
};

// One layout entry: where an object shows in one pane of a sheet window.
struct grlay {
    rctg pix;        // pixel rectangle from the anchor in this pane
    rctg paint;      // grown by the margin, clipped to the pane
    chart *obj;      // the top-level object
    mkblk *sel;      // the selection entry naming the object, or null
    u16 pane;        // 0 main pane, 1-3 the title panes
    grlay *next;
};

// A template of the kind table: the object new objects are copied from.
struct deflistent {
    chart *tmpl;
    u32 size;
};
extern deflistent deflist[11];
extern chart *icon0poly, *icon1poly, *graphpoly;
extern const coor icon0segs[13], icon1segs[5], graphsegs[12], polysegs[5];

// The rectangles of the control last hit in control mode (pixel, paint).
// Selection marks are drawn while the window layer's paintselecton is on.
extern rctg chctrlrect[2];
// The state of this layer back to its start (tests): templates unfilled.
void objects_reset();

// Memory size of an object of the kind: header and kind part.
u32 chsize(u16 kind);
// Gives every graf of the list (groups included) a file number counted
// down from *counter as i16 (65535 is -1, then -2, ...) and clears its copy
// link; a graf shared by several objects gets one number, at its first
// owner in list order.
void chnumbergraphs(chart *list, u16 *counter);
// The charts' series follow a sort of the sheet's lines (see seriessorted).
void chsorted(chart *list, bool rows, s32 first, s32 a1, s32 a2, const u16 *from, s32 n);

// ---- Records, copies, coordinates -------------------------------------------

void chinit();
s16 chcmd(u8 *args);
// Adds one object from the add command's bytes (the kind byte first).
u16 chaddchart(u8 *bytes);
u16 ssslctgraph(u8 *args);
u16 chset(u8 *args);
// fractions: top, bottom, left, right; source gives the kind's fields.
u16 chcreate(blk *anchor, u8 *fractions, s16 kind, chart *source, s16 quiet);
u16 grcreate(blk *data, blk *anchor, u8 *fractions);
// The tool's icon; white: its pen white (on a dark pressed face).
void chbutton(s16 tool, coor topleft, coor bottomright, u16 white = 0);
u16 chcopy(u16 srow, u16 scol, wsrec *src, mkblk *srcsel, u16 drow, u16 dcol, wsrec *dst, mkblk *dstsel);
u16 chdupchart(chart *obj, u32 *counter, chart **link);
graf *grafdup(graf *g);
void chlistfree(chart *obj);
void chfree(wsrec *ws);
// 1 when the list (groups searched) holds a chart object showing g.
u16 chfindgraf(chart *list, graf *g);
void *chgetgrafelt(s16 part);  // 0 graf, 4 seri, 6 axis

s16 chrel2pix(s16 lo, s16 hi, s16 rel);
s16 chpix2rel(s16 lo, s16 hi, s16 p);
s32 cvt(s32 a, s32 b, s32 c);
// A member's anchor (top, bottom, left, right in 0..16383) inside a group
// rectangle.
void chfixgroup(const rctg *group, const blk *member, rctg *out);
void sspix2blk(coor topleft, coor bottomright, blk *b, u8 *fractions);
void chfixcblk(blk *b, u8 *fractions);
s16 sscol2twips(s16 col, u8 fraction);
s16 ssrow2twips(s16 row, u8 fraction);
void sstwips2col(s16 twips, s16 *col, u8 *fraction);
void sstwips2row(s16 twips, s16 *row, u8 *fraction);
void ssoffsetcol(s16 col, u8 fraction, s16 twips, s16 *outcol, u8 *outfraction);
void ssoffsetrow(s16 row, u8 fraction, s16 twips, s16 *outrow, u8 *outfraction);
u16 rcgt(s16 rowa, u8 fra, s16 rowb, u8 frb);

// ---- The object command's pieces ------------------------------------------------

// The target placement in pixels, the pixel box of the selected unlocked
// objects, and per axis the scale and fixed point (with a scale of exactly
// 1 the shift); 0 when nothing is selected.
u16 xform_matrix(blk *target, u8 *fractions, rctg *source, rctg *targetpix, double *xscale, double *yscale,
                 double *xorigin, double *yorigin);
s16 distort(double scale, double origin, s16 x);
// The box of an arc of the ellipse from s to e (tenths of degrees), and
// the ellipse's centre.
rctg chfindextent(const rctg &ellipse, s32 s, s32 e, coor *centre);
u16 chchangeangles(chart *arc, s16 start, s16 extent);
void chmanuallayout(s16 manual);
void chgr2manual(chart *whole);
void chgr2auto(graf *g);
u16 grafpiece(graf *g, s16 piece);
// Drops the selection entries of g's objects in every window of the sheet.
void unselect1(graf *g);
// Selects every object of g again in the windows unselect1 remembered.
void select1(graf *g);
// Removes a selection entry of w; the entry now at its place (the embedded
// first entry refilled) or the next one.
mkblk *mbgoway(sswin *w, mkblk *entry);
void chtofront();
void chtoback();
void chgroup();
void chungroup();
chart *chmakegroup(chart *members, s16 locked);
void settempbits(chart *list, mkblk *selection);
void fixrelloc(chart *member, rctg group);
void wirearound(chart *obj);
void chunlock(chart *obj);

// ---- Chart objects, attributes, select graphics ----------------------------------

// Set when an attribute was applied to anything.
extern u16 need_inval;
u16 setone(chart *obj, u8 *args, mkblk *entry);
// The set command's arguments applied to a part of the chart (its pens,
// brushes, frames, fonts, a series' marker, the 3-D view).
u16 setgraf(graf *g, u16 part, s16 index, u8 *args);
void findthem(chart *obj, graf *g, rctg *parent, s16 *legends, s16 *plots);
void setsize(chart *obj, rctg *out, rctg *parent);
s16 typecell(wsrec *ws, s16 row, s16 col);
void chwldcoor(coor *out, coor topleft, coor bottomright, coor p);
u16 chpickgraf(graf *g, coor p, s16 piece, u16 *part, u16 *index);
u16 gringraf(grlay *l, coor p);
// The piece showing a select-graphics part code (0-7), -1 for none.
s16 thegrtyp(s16 code);

// ---- Layout and drawing --------------------------------------------------------

void grlayout();
void layone(chart *obj, u16 pane);
// Finds the label blocks of a chart record from its source block (the
// chart layout's label detection without laying out).
void chgrlabels(graf *g);
void ssgrlayout(wsrec *ws);
// Frees a window's layout list (the window is being freed).
void grlayfree(sswin *w);
void grlinkmkblks();
void chartrend(chart *obj, rctg *rects);
// Maps world twips onto a chart object's local pixel rectangle (0, 0 to
// its size) as drawing it does, laying the chart out first when the sheet
// changed since its last layout; the world rectangle.
rctg chgrplace(chart *obj, const rctg *local);
// The ellipse of an arc drawn in r.
void charc2ellipse(const chart *arc, const rctg *r, rctg *out);
s16 modcoor(s16 i, s16 n, u16 closed);
void chdrawarrow(s16 size, coor from, coor to);
// Current arrow size of script drawing (twips).
extern s16 drawarrow;
void grpaint(chart *only);
void grknobs(s16 show, s16 forget);
void grsomeknobs(grlay *l, s16 show);
void chgrinvalknobs(rctg pix, rctg clip, graf *g, s16 piece, s16 show);
// The piece a chart part belongs to.
s16 chunk_in(s16 part);
void invalcharts(s16 whole);
// Lays a chart object (isobject 1) out in the world rectangle tl..br.
void chgrlayout(void *what, coor tl, coor br, s16 isobject);

// ---- Hit testing, selection ------------------------------------------------------

void *grischart(coor p, s16 controlsonly);
void checkone(grlay *l, coor p, s16 mode, void **result);
void chongroup(grlay *l, coor p, s16 mode, void **result);
u16 chonbutn(grlay *l, coor p);
u16 chonrect(grlay *l, coor p);
u16 chonline(coor start, coor end, coor p);
u16 chonoval(grlay *l, coor p);
u16 chonellipse(coor topleft, coor bottomright, coor p, s16 penpix);
u16 chinellipse(coor topleft, coor bottomright, coor p);
u16 chonarc(grlay *l, coor p);
s16 cheangle(coor topleft, coor bottomright, coor p);
u16 chonpoly(grlay *l, coor p);
// Hit test of a polygon of n device points: near a segment, or, filled
// and closed, inside it.
u16 onpoly(const coor *pts, s16 n, u16 smooth, u16 fill, u16 closed, coor pt);
u16 plyonline(const rctg *r, coor a, coor b, coor p);
// ring: four spline control points in pixels.
u16 chonseg(const coor *ring, coor p);
s16 chintsct(const coor *ring, coor p);
s16 chuintsct(coor a, coor b, coor p);
rctg *grfindctrl(ctrl *c);
// 1 when the control can have the window's keys: the edit field, or a
// control of a live object of the sheet that the window shows.
u16 grctrlshown(sswin *w, const ctrl *c);
rctg *chgrpctloc(chart *group, const rctg *pix, const rctg *paint, ctrl *c);
u16 grfindobject(ctrl *c);
void grselo(chart *obj);
u16 grextent(mkblk *sel, rctg *out, s16 withlocked);
u16 grfindchart(chart *obj, rctg *out);
u16 chwhereinbounds(chart *obj, rctg *out);

// ---- The mouse on objects ---------------------------------------------------------

// Selecting, knobs and their drags; mods and chflags: bit 0 Control, 1
// Shift, 2 double click, 3 triple click, 4 click (released without moving),
// 5 not moved, 6 button held.
grlay *grsel1(coor p);
void grselbx(coor topleft, coor bottomright);
void grconstrain(coor *p);
u16 rangep(s32 lo, s32 v, s32 hi);
mkblk *grinknob(coor p);
u16 grinlineknob(mkblk *entry, coor p);
u16 grinpolyknob(mkblk *entry, coor p);
s16 nearby(s16 lo, s16 p, s16 hi);
s16 faraway(s16 lo, s16 p, s16 hi);
// An edge e scaled about base so that ref goes to p (degenerate: only the
// far edge moves, by p - ref).
s16 newknob(s16 e, s16 p, s16 base, s16 ref, u16 degenerate, u16 far);
s16 grnewknobx(s16 x, s16 edge, s16 far);
s16 grnewknoby(s16 y, s16 edge, s16 far);
void limone(s16 *low, s16 *high, s16 held, s16 base, s16 ref, s16 offset, s16 sheetlow, s16 sheethigh, s16 boxlow,
            s16 boxhigh);
void Limit_Knob(s16 hheld, s16 vheld);
void grlimknob(coor *p);
s16 grstartknobbing(coor p, mkblk *entry);
void grmoveknob(coor p, s16 snap);
void chknobup(coor p);
// Runs the resize (mode 0) or move (1) command onto the placement.
void chrelocate(blk b, u8 *fractions, s16 mode);
void chfixlinecorner(s16 flags, rctg *r);
s16 chstartlineknobbing(coor p, mkblk *entry);
void chknoblineup(coor p);
s16 chstartplyknobbing(grlay *l);
void rubrSpline(coor p);
void offrubrspline();
void RubrPnobUp(coor p);
u16 chdelpolyknob(grlay *l);
u16 chaddplypt(coor p, grlay *l);
u16 chaddpt(chart *polygon, s16 h, s16 v, s16 after);
u16 RubberRect(rctg *r);
u16 RectOffen();
void RigidRect(coor topleft, coor bottomright, coor grab);
void MoveRig(coor p);

// Creating shapes.
void chrubberlimits(coor p);
void chmakecmd(u8 *buf, coor topleft, coor bottomright);
void rubitcmd();
void RubrBoxSt(coor p, s16 snap);
void RubrBoxMv(coor p, s16 snap, s16 clamp);
void RubrLnSt(coor p, s16 snap);
void RubrLnRaw(coor p);
void RubrLnMv(coor p, s16 snap);
void RubrLnEnd();
void RubrLnUp(coor p, s16 snap);
void RubrArcSt(coor p, s16 snap);
void RubrArcMv(coor p, s16 snap);
void RubrArcUp(coor p, s16 snap);
void UserArc(coor press, coor current, s16 state);
s16 UserLoc(coor press, coor current, s16 state, rctg *ellipse);
void RubrOvalSt(coor p, s16 snap);
void RubrOvalMv(coor p, s16 snap);
void RubrOvalUp(coor p, s16 snap);
void UserOval(coor a, coor b);
u16 RubrPlySt(coor p, s16 snap);
u16 RubrPlyPt(coor p);
void chbadpolyzap();
u16 strrecat(char **text, const char *piece);

// The tracking state machine the sheet window's mouse handlers and movement
// keys call first: 1 when the object layer took the event.
u16 chmdown(sswin *w, coor p, u16 mods);
u16 chmmove(sswin *w, coor p, u16 mods);
u16 chmup(sswin *w, coor p, u16 mods);
u16 chmovekey(sswin *w, s16 key, u16 mods);
u16 chtoolarea(sswin *w, coor p);
void choldtool(sswin *w);
u16 chweezcreating(sswin *w, coor p);
u16 chweezbrowsing(sswin *w, coor p);
u16 chweezknobbing(sswin *w, coor p, s16 testonly);
u16 chweezgrafing(sswin *w, coor p);
u16 chweezdragging(sswin *w, coor p);
u16 chweezboxing(sswin *w, coor p);
s16 whichcursor(s16 t);
u16 grmmove(coor p);
u16 grmup(coor p);
void chdragup(coor p);
