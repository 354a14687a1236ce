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

// Memory size of an object of the kind: header and kind part.
u32 chsize(u16 kind);
// Gives every graf of the list (groups included) a file number counted
// down from *counter as i16 (65535 is -1, then -2, ...); a graf shared by
// several objects gets one number, at its first owner in list order.
void chnumbergraphs(chart *list, u16 *counter);


void chinit();
s16 chcmd(u8 *args);
u16 ssslctgraph(u8 *args);
u16 chset(u8 *args);
// fractions: top, bottom, left, right; source gives the kind's fields.
u16 chcreate(blk *anchor, u8 *fractions, s16 kind, chart *source, s16 quiet);
u16 chcopy(u16 srow, u16 scol, wsrec *src, mkblk *srcsel, u16 drow, u16 dcol, wsrec *dst, mkblk *dstsel);
void chlistfree(chart *obj);
void chfree(wsrec *ws);
void *chgetgrafelt(s16 part);  // 0 graf, 4 seri, 6 axis
// Finds the label blocks of a chart record from its source block (the
// chart layout's label detection without laying out).
void chgrlabels(graf *g);
void grknobs(s16 show, s16 forget);
void grlinkmkblks();
void invalcharts(s16 whole);
void ssgrlayout(wsrec *ws);
// Lays out the objects of curw per pane.
void grlayout();
// Paints curw's laid-out objects over its painted area (or the one given),
// then the selection knobs.
void grpaint(chart *only);
// Draws tool icon tool inside the rectangle.
void chbutton(s16 tool, coor topleft, coor bottomright);
// Hit test of a polygon of n device points: near a segment, or, filled
// and closed, inside it.
u16 onpoly(const coor *pts, s16 n, u16 smooth, u16 fill, u16 closed, coor pt);
