// Graphics output and printing: drawing records, the driver table, units,
// colours, and the print entry points the lower layers call.
#pragma once
#include "lib/geom.h"
#include "lib/vxtypes.h"

struct wind;     // window record (its first part is the drawing port)
struct picture;  // picture handle
struct prpage;   // page set-up record
struct _XImage;  // Xlib image
struct _XRegion; // Xlib region
struct _XGC;     // Xlib graphics context

// ---- Records ---------------------------------------------------------------

// Colour word: byte 0 red, 1 green, 2 blue, 3 pattern index (0 none,
// 1 solid, 20 solid background, others a stipple of StdPat).
typedef u32 drcolor;

inline drcolor mkdrcolor(u8 r, u8 g, u8 b, u8 pattern) {
    return u32(r) | (u32(g) << 8) | (u32(b) << 16) | (u32(pattern) << 24);
}
inline u8 drpattern(drcolor c) { return u8(c >> 24); }
inline drcolor drsetpattern(drcolor c, u8 p) { return (c & 0x00FFFFFF) | (u32(p) << 24); }

struct pen {
    drcolor color;  // pattern in the top byte; 0 = no line
    drcolor back;
    s16 width;      // twips; 0 = no line
};

struct brush {
    drcolor color;
    drcolor back;
};

// Frame style of text blocks, chart parts, page borders, controls, dialogs.
struct border {
    drcolor fill;       // interior fill; pattern byte 0 = no fill
    drcolor fillback;   // fill background; its top byte is the style byte
    drcolor shadow;     // shadow fill; pattern byte 0 = no shadow
    drcolor shadowback; // shadow background; top byte the strength 0..255
    pen frame;          // frame pen; colour pattern byte 0 = no frame
    s16 shadowdx;       // twips, negative to the left
    s16 shadowdy;       // twips, negative upwards
};
// Style byte (top byte of fillback): bits 0-1 the shadow kind, bits 2-4
// (value & 28) the frame kind.
enum {
    BORDER_SHADOW_MASK = 3, BORDER_FRAME_MASK = 28,
    BORDER_SHADOW_NONE = 0, BORDER_SHADOW_SHADED = 1, BORDER_SHADOW_SOLID = 2, BORDER_SHADOW_SPACE = 3,
    BORDER_FRAME_NONE = 0, BORDER_FRAME_SINGLE = 4, BORDER_FRAME_DOUBLE = 8, BORDER_FRAME_THICKINNER = 12,
    BORDER_FRAME_THICKOUTER = 16, BORDER_FRAME_BUTTON = 20, BORDER_FRAME_SUNKEN = 24, BORDER_FRAME_ETCHED = 28,
};

// Font request: colour, points, style bits, family name (owned, lstr).
struct fontrec {
    drcolor color;
    u8 size;
    u8 style;
    lstr name;
};
enum {
    FONT_BOLD = 1, FONT_ITALIC = 2, FONT_UNDERLINE = 4, FONT_OUTLINE = 8, FONT_SHADOW = 16,
    FONT_DOUBLEUNDERLINE = 32,
};

// A 3-D point: v (second floor axis, the low half of a coor), h, z (up).
struct coor3d {
    s16 v, h, z;
};
// A 3-D view: rotation and elevation in degrees, centre x and y percent,
// perspective percent (above 1000 none).
struct view3d {
    s16 rotation, elevation, centrex, centrey, perspective;
};

// An X rectangle: corner, width, height (device pixels).
struct xrect {
    s16 x, y;
    u16 width, height;
};

// An X colour record: pixel, 16-bit components, flags.
struct xcolor {
    u32 pixel;
    u16 red, green, blue;
    u8 flags;
};

// A node of the reference-counted colour cache.
struct colornode {
    xcolor color;
    u32 refs;
    colornode *next;
};

// A printer of the printer descriptions.
struct prfontmap {
    lstr screen;  // screen family name
    lstr printer; // printer font name
    prfontmap *next;
};
struct prtinfo {
    char *name;     // NUL-ended, owned
    u8 flags;       // bit 0: colour printer
    char **fonts;   // resident fonts, ended by a null entry
    u32 unused;
    prfontmap *fontmap;
};
enum { PRT_COLOUR = 1 };

// ---- Shared state ------------------------------------------------------------

extern drcolor redrgb, greenrgb, bluergb, cyanrgb, magentargb, yellowrgb, blackrgb, whitergb, greyrgb;
extern void *appl_font;           // toolkit font list for menu labels
extern unsigned long Stip[39];    // stipple pixmaps by pattern number
extern const u8 StdPat[39][8];    // the 8 x 8 fill patterns by pattern number, rows top first
extern colornode *colorCache;
extern u16 used_colors;
extern void *xwinfonts;           // the loaded X font
extern struct _XRegion *null_region, *rect1_region, *rect2_region;
extern struct _XGC *gcontext;
extern u16 optimize_gcs;
extern u16 from_page_preview;     // drawing for the print preview
extern u16 NoImage;               // measuring pass: no images
extern u16 override_color;        // colour printing switched off
extern prtinfo *printer_table;
extern s16 tot_printers;
extern s16 printer_ind;
extern wind *curwin;              // the current port
extern u16 worldon;               // 1 while coordinates are world units
extern u16 curcursor;             // pointer shape last chosen

// ---- The driver table -----------------------------------------------------
// Every painter draws through these; a driver installs all 28 at once.
// Results: 1 done, 0 nothing drawn or refused. fillop/frameop are X raster
// functions (3 copy, 6 xor, 7 or, 10 invert; 0 skips that part). Angles in
// tenths of a degree counter-clockwise from three o'clock.

extern u16 (*SSetPort)(wind *port);
extern u16 (*SLineTo)(coor p);
extern u16 (*SMoveTo)(coor p);
extern u16 (*S3DLineTo)(coor p, s16 z);
extern u16 (*SSegmentArc)(rctg r, s16 start, s16 extent, u16 connect);
extern u16 (*S3DJustifyText)(coor3d *at, s16 along, s16 up, u16 flags, clstr text);
extern u16 (*SJustifyText)(coor p, clstr text, u16 flags);
extern u16 (*SRotateText)(coor p, clstr text, u16 flags, s16 angle, s16 angle2);
extern u16 (*SStringDraw)(const u8 *chars, s16 count);
extern u16 (*SDrawRect)(rctg *r, u32 fillop, u32 frameop);
extern u16 (*SDrawPolygon)(u32 fillop, u32 frameop);
extern u16 (*SDrawRoundRect)(rctg *r, u32 fillop, u32 frameop);
extern u16 (*SDrawPie)(rctg *r, s16 start, s16 extent, u32 fillop, u32 frameop, u16 last);
extern u16 (*SDrawOval)(rctg *r, u32 fillop, u32 frameop);
extern u16 (*SDrawArc)(rctg r, s16 start, s16 extent);
extern u16 (*SDrawPicture)(picture *pic, rctg r);
extern u16 (*SSaveClip)();
extern u16 (*SRestoreClip)();
extern u16 (*SIntClipRect)(rctg r);
extern u16 (*SExcClipRect)(rctg r);
extern u16 (*SExcClipRoundRect)(rctg r);
extern u16 (*SSetFont)(fontrec *f);
extern u16 (*SSetWorldOn)();
extern u16 (*SSetWorldOff)();
extern u16 (*S3DMoveTo)(coor p, s16 z);
extern u16 (*SFillLine)(coor from, coor to, u16 vertical);
extern u16 (*SSetPen)(drcolor color, drcolor back, s16 width);
extern u16 (*SSetBrush)(drcolor color, drcolor back);

// ---- Start-up and ports ---------------------------------------------------

void drinit();
u16 ReadPrinterInfo();
u16 DInitPort(wind *w);
u16 DKillPort(wind *w);
u16 DSetOrigin(coor delta);
void DGCRegionChanged();
void WNSetCursor(u16 shape);

// ---- Coordinates ------------------------------------------------------------

s16 t2s(s16 twips, s16 dpi);
s16 s2t(s16 pixels, s16 dpi);
s16 t2d(s16 dpi, s16 twips);
s16 d2t(s16 dpi, s16 pixels);
s16 w2vx(s16 x);
s16 w2vy(s16 y);
s16 v2wx(s16 x);
s16 v2wy(s16 y);
s16 v2wwidth(s16 w);
s16 v2wheight(s16 h);
void w2vrctg(rctg *r);
u16 DWorldToViewport(coor *p);
s16 DWToVWidth(s16 w);
s16 DWToVHeight(s16 h);
u16 DMapRect(rctg *r, xrect *out);
u16 DQryWorldOn();

// ---- Drawing ----------------------------------------------------------------

u16 DSetStdBrush(drcolor c);
u16 DFillRectangle(rctg r);
u16 DFrameRectangle(rctg r);
u16 DFrameOval(rctg r);
u16 PictClipRectangle(xrect r);
u16 DSetFillGC(u32 function);
u16 DSetInvertGC(u32 style);
u16 DGroupOpen();
u16 DGroupClose();
u16 DDrawText(coor p, clstr text);
u16 DDrawTextLen(coor p, const u8 *chars, s16 count);
s16 DQryTextLength(clstr text);
s16 DQryAscent();
s16 DQryHeight();

// ---- Colours and images -----------------------------------------------------

u16 GetColor(xcolor *c);
u32 mapColor(drcolor c);
void DFreeColor(drcolor c);
void DFreeImage(struct _XImage *img);

// ---- Printing ---------------------------------------------------------------

// Page function of a print run: draws page *pageno on port; 1 goes on.
typedef u16 (*prpagefunc)(wind *port, u16 *pageno);

u16 pagesetup(prpage *page, s16 kind);
u16 PRPageSetup(prpage *page);
u16 PRPrinterSetup();
// kind 0 asks the user, otherwise prints without dialogs; pageno 0 all.
u16 PRPrint(wind *port, prpagefunc func, s16 kind, prpage *page, u16 pageno);
u16 PRPrintPreview(wind *port, prpagefunc func, prpage *page);
