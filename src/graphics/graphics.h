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

// ---- The drawing port ----------------------------------------------------
// The head of every window record and of off-screen picture ports. The
// window layer's own fields follow it inside `wind`.

struct dport {
    unsigned long drawable;   // X drawable (window or pixmap); 0 = none
    struct _XRegion *cliprgn; // the port's clip region (owned), or null
    s16 originv, originh;     // added to device coordinates on the way to X
    xrect devrect;            // extent at initialisation
    xrect cliprect;           // the same; the PostScript clip box
    u32 penpixels;            // pen width in pixels, 0 = not set here
    u16 colorflag;            // 1 colour look, 0 monochrome
    u16 fontscaled;           // zoomed point size loaded, 65535 = none
    s16 winy, winx;           // position inside the parent
    s16 penh, penv;           // pen position (port pixels, no origin)
    pen curpen;               // last requested pen
    brush curbrush;           // last requested brush
    fontrec curfont;          // last applied font request; name in fontname
    uchar fontname[LSTR_BUF]; // the request's family name
    rctg portrect;            // top, left, bottom, right, edges included
    s16 width, height;        // device pixels
    s16 dpix, dpiy;           // device resolution
    s16 zdpix, zdpiy;         // zoomed resolution, used by all conversions
    s16 zoom;                 // percent, 100 = actual size
    s16 lineheight;           // ascent + descent of the font
    s16 baseline;             // equal to the ascent on the screen
    s16 ascent;
    s16 leading;              // 1 on the screen
    s16 widest;               // widest character
};

// The default port (no drawable); current when no window is.
extern wind zerowind;

// ---- Shared state ------------------------------------------------------------

extern drcolor redrgb, greenrgb, bluergb, cyanrgb, magentargb, yellowrgb, blackrgb, whitergb, greyrgb;
extern void *appl_font;           // toolkit font list for menu labels
extern unsigned long Stip[39];    // stipple pixmaps by pattern number
extern const u8 StdPat[39][8];    // the 39 fill patterns, rows top down, bit 0 leftmost
extern colornode *colorCache;
extern u16 used_colors;
extern void *xwinfonts;           // the loaded X font (XFontStruct)
extern struct _XRegion *null_region, *rect1_region, *rect2_region;
extern struct _XRegion *clipregn[9]; // eight clip-stack slots and a scratch
extern struct _XGC *gcontext, *gcstring, *gcfill, *gcline, *gcinvert, *gc_rotText, *gc_rotText1;
extern unsigned long work_pixmap;
extern u16 optimize_gcs;
extern u16 from_page_preview;     // drawing for the print preview
extern u16 NoImage;               // measuring pass: no images
extern u16 override_color;        // colour printing switched off
extern prtinfo *printer_table;
extern s16 tot_printers;
extern s16 printer_ind;
extern char pr_cmd[1024], pr_copiesopt[1024], pr_printeropt[1024];
extern wind *curwin;              // the current port
extern u16 worldon;               // 1 while coordinates are world units
extern u16 curcursor;             // pointer shape last chosen
extern u16 prevcursor;            // pointer shape last given to X
extern s16 drawoffset;            // half the pen pixel width
extern double printscalefactor;   // 1.0 except while printing
extern double printer_factor;     // factor on measured text widths
extern rctg world, viewp;
extern s16 wdwid, wdhgt, wdrmx, wdrmy, vpwid, vphgt, vprmx, vprmy;
extern u8 pen_stipple, brush_stipple;
extern unsigned long penfg, penbg, brushfg, brushbg, fontfg;
extern s16 linecap, joinstl;      // cap and join of the next line load
extern s16 clipcnt;               // depth of the clip stack
extern s16 roundx, roundy;        // corner of rounded rectangles
extern u16 outborder;
extern u16 inv_spline;            // inverted splines: lines use gcinvert
// Polygon buffer: X points (origin added) and 0 move / 1 line flags.
struct xpoint {
    s16 x, y;
};
extern xpoint *polypoints;
extern u16 *polyaction;
extern u32 polycount, polylimit;
extern u16 polyon;

// Family aliases set by the international settings: name -> alias.
struct fontmap {
    lstr name;
    lstr alias;
    fontmap *next;
};
extern fontmap *first_fontmap;

// Fonts of the current selection.
extern s16 font_index, fontsize_ind, fontstyle;
extern s32 fonts_listind;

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

// A driver: the 28 operations in the table's order.
struct drdriver {
    u16 (*setport)(wind *);
    u16 (*lineto)(coor);
    u16 (*moveto)(coor);
    u16 (*lineto3d)(coor, s16);
    u16 (*segmentarc)(rctg, s16, s16, u16);
    u16 (*justifytext3d)(coor3d *, s16, s16, u16, clstr);
    u16 (*justifytext)(coor, clstr, u16);
    u16 (*rotatetext)(coor, clstr, u16, s16, s16);
    u16 (*stringdraw)(const u8 *, s16);
    u16 (*drawrect)(rctg *, u32, u32);
    u16 (*drawpolygon)(u32, u32);
    u16 (*drawroundrect)(rctg *, u32, u32);
    u16 (*drawpie)(rctg *, s16, s16, u32, u32, u16);
    u16 (*drawoval)(rctg *, u32, u32);
    u16 (*drawarc)(rctg, s16, s16);
    u16 (*drawpicture)(picture *, rctg);
    u16 (*saveclip)();
    u16 (*restoreclip)();
    u16 (*intcliprect)(rctg);
    u16 (*exccliprect)(rctg);
    u16 (*exccliproundrect)(rctg);
    u16 (*setfont)(fontrec *);
    u16 (*setworldon)();
    u16 (*setworldoff)();
    u16 (*moveto3d)(coor, s16);
    u16 (*fillline)(coor, coor, u16);
    u16 (*setpen)(drcolor, drcolor, s16);
    u16 (*setbrush)(drcolor, drcolor);
};
// The screen driver.
extern const drdriver screen_driver;
// Puts all 28 operations of d into the slots.
void DInstallDriver(const drdriver *d);
// The operations now in the slots.
drdriver DCurrentDriver();

// ---- Start-up and ports ---------------------------------------------------

// Needs the display resources of the start-up (display, colours, stipples,
// fonts); makes the graphics contexts, regions, work pixmap and buffers.
void drinit();
// Frees the X fonts loaded for drawing while their display is still open
// (at quit, before it closes).
void drfontsfree();
u16 ReadPrinterInfo();
// Index of the printer of that name (exact), 0 when empty or unknown;
// also sets printer_ind.
s16 printer_index(const char *name);
// Frees the printer table and sets the option buffers back (tests).
void free_printer_info();
u16 DInitPort(wind *w);
u16 DSetPort(wind *w);
u16 DKillPort(wind *w);
u16 DSetOrigin(coor delta);
// out: height, width, zoomed vertical dpi, zoomed horizontal dpi.
u16 DQryDevice(u16 out[4]);
void WNSetCursor(u16 shape);
// Process-wide drawing state back to its start (tests): the screen driver,
// zerowind current, world mapping off, empty polygon, clip stack and
// colour cache counters; X resources made by drinit are freed.
void graphics_reset();

// ---- Coordinates ------------------------------------------------------------

// Reals that become coordinates or sizes: truncated toward zero, saturated
// to -32768..32767, NaN 0.
s16 realcoord(double x);

s16 t2s(s16 twips, s16 dpi);
s16 s2t(s16 pixels, s16 dpi);
s16 t2d(s16 dpi, s16 twips);
s16 d2t(s16 dpi, s16 pixels);
// Extent b - a: negative gives d - 1, below least gives least.
s16 ldif(s16 a, s16 b, s16 least);
u16 DSetViewport(rctg r);
u16 DSetWorld(rctg r, u16 isotropic);
u16 DSetWorldOn();
u16 DSetWorldOff();
u16 DQryWorldOn();
u16 DQryViewport(rctg *r);
u16 DQryWorld(rctg *r);
s16 w2vx(s16 x);
s16 w2vy(s16 y);
s16 v2wx(s16 x);
s16 v2wy(s16 y);
s16 w2vwidth(s16 w);
s16 w2vheight(s16 h);
s16 v2wwidth(s16 w);
s16 v2wheight(s16 h);
void w2vcoor(coor *p);
void w2vrctg(rctg *r);
u16 DWorldToViewport(coor *p);
u16 DViewportToWorld(coor *p);
s16 DWToVWidth(s16 w);
s16 DWToVHeight(s16 h);
s16 DVToWWidth(s16 w);
s16 DVToWHeight(s16 h);
u16 DMapRect(rctg *r, xrect *out);
void DSetScaleFactor(s16 zoom);
s16 scaleit(s16 size);

// ---- Text metrics -------------------------------------------------------------

s16 DQryTextLength(clstr text);
s16 DQryCharWidth(u16 ch);
s16 DQryAscent();
s16 DQryDescent();
s16 DQryLeading();
s16 DQryHeight();
// Outline and shadow extras of the current font (0 when the style lacks them).
s16 DOutlineExtra();
s16 DShadowExtra();

// ---- Pens, brushes, colours ---------------------------------------------------

u16 DSetPen(drcolor color, drcolor back, s16 width);
u16 DSetBrush(drcolor color, drcolor back);
u16 DSetStdPen(drcolor c);
u16 DSetStdBrush(drcolor c);
u16 GetColor(xcolor *c);
u32 mapColor(drcolor c);
void DFreeColor(drcolor c);
// Empties the colour cache (the nodes; the colour map's cells stay).
void DClearColorCache();
void DClosestColor(xcolor *c, s16 queried);
void DRGBForPixel(xcolor *c);
void DShadowColor(drcolor face, s16 dark, u8 out[4]);
u16 DSetLineGC(u32 function);
u16 DSetFillGC(u32 function);
u16 DSetTextGC();
u16 DSetInvertGC(u32 style);
void DGCRegionChanged();

// ---- Fonts ----------------------------------------------------------------------

u16 DSetFont(fontrec *f);
void setFontName(clstr name);
void setFontSize(s16 points);
void setFontStyle(s16 style);
u16 setXFont(u32 *fontid);
u16 Check_if_Loaded(const char *name, s32 *index);
void readSizeFont(u16 points, struct _XGC *gc);
void changecolor(drcolor c, struct _XGC *gc);
s16 getFontSizes(fontrec *f, s16 *out);

// ---- Lines, polygons, shapes ---------------------------------------------------

u16 DOpenPolygon();
u16 DClosePolygon();
u16 DKillPolygon();
u16 DAddPolyPoint(coor p, u16 line);
u16 DMoveTo(coor p);
u16 DLineTo(coor p);
u16 DMove(coor d);
u16 DLine(coor d);
u16 DDrawLine(coor from, coor to);
u16 DFillLine(coor from, coor to, u16 vertical);
u16 DFramePolygon();
u16 DFillPolygon();
u16 DPaintPolygon();
u16 DDrawPolygon(u32 fillop, u32 frameop);
u16 DShadePolygon(drcolor c1, drcolor c2);
u16 DDrawArc(rctg r, s16 start, s16 extent);
u16 DSegmentArc(rctg r, s16 start, s16 extent, u16 connect);
u16 DFrameRectangle(rctg r);
u16 DFillRectangle(rctg r);
u16 DPaintRectangle(rctg r);
u16 DFrameRoundRectangle(rctg r);
u16 DFillRoundRectangle(rctg r);
u16 DPaintRoundRectangle(rctg r);
u16 DFrameOval(rctg r);
u16 DFillOval(rctg r);
u16 DPaintOval(rctg r);
u16 DFramePie(rctg r, s16 start, s16 extent);
u16 DFillPie(rctg r, s16 start, s16 extent);
u16 DPaintPie(rctg r, s16 start, s16 extent);
u16 DShadeRectangle(rctg r, s16 strength);
u16 DShadeRoundRectangle(rctg r, s16 strength);
u16 DDrawRect(rctg *r, u32 fillop, u32 frameop);
u16 DDrawRoundRect(rctg *r, u32 fillop, u32 frameop);
u16 DDrawOval(rctg *r, u32 fillop, u32 frameop);
u16 DDrawPie(rctg *r, s16 start, s16 extent, u32 fillop, u32 frameop, u16 last);
void DRoundSize(rctg *r);

// ---- Clipping, brackets ------------------------------------------------------------

u16 DSaveClip();
u16 DRestoreClip();
u16 DIntClipRectangle(rctg r);
u16 DExcClipRectangle(rctg r);
u16 DExcClipRoundRectangle(rctg r);
u16 PictClipRectangle(xrect r);
u16 MY_pw_new_rect(wind *port, xrect r);
u16 MY_NEW_CLIP(wind *port, xrect r);
u16 DGroupOpen();
u16 DGroupClose();
u16 DLockView();
u16 DUnlockView();
u16 DFlush();

// ---- Text, 3-D, pictures ------------------------------------------------------------

u16 DDrawText(coor p, clstr text);
u16 DDrawTextLen(coor p, const u8 *chars, s16 count);
u16 D3DLineTo(coor p, s16 z);
u16 D3DMoveTo(coor p, s16 z);
u16 D3DJustifyText(coor3d *at, s16 along, s16 up, u16 flags, clstr text);
// The device box that D3DJustifyText would give the text, in the current 3-D font.
u16 D3DTextBox(coor3d *at, s16 along, s16 up, u16 flags, clstr text, rctg *box);
u16 DJustifyText(coor p, clstr text, u16 flags);
u16 DRotateText(coor p, clstr text, u16 flags, s16 angle, s16 angle2);
u16 DStringDraw(const u8 *chars, s16 count);
u16 DDrawPicture(picture *pic, rctg r);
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
// The paper rectangle and the printable one (top, left, bottom, right in
// dots) into out; sets the port's flags and resolutions. 1 when the
// printable rectangle is not empty.
u16 PRQryPrinter(wind *port, s32 out[8], prpage *page, s16 kind);
// kind 0 asks in the print dialog; otherwise the page range and the words
// of the print command come from pageno (0 all) and the current printer.
u16 create_print_dialog(prpage *page, s16 kind, u16 pageno);
struct ctresp;
void setup_dialog_ok(ctresp *r);
void print_dialog_ok(ctresp *r);
// The command lines of the two dialogs (tests): the set-up line into out;
// the print line and, with more than one printer, the printer-list line
// (both allocated, the caller frees them).
size_t pr_setup_command(const prpage *p, char *out, size_t cap);
u16 pr_print_commands(u16 pageno, char **first, char **items);
void prrun_reset();

// ---- Text drawing -------------------------------------------------------------------------

u16 DDrawString(clstr text);
u16 DDrawChar(u16 c);
// Outlined text with its underline at *pos (x advances by the X width).
u16 OutlineFont(unsigned long drawable, struct _XGC *gc, xpoint *pos, const u8 *chars, s16 count);
// The outline itself; off screen (onscreen 0) into the one-plane work
// pixmap with ink 1 and a knocked-out centre of 0.
u16 DrawOutlineString(unsigned long drawable, struct _XGC *gc, xpoint *pos, const u8 *chars, s16 count,
                      u16 onscreen);
// Makes the work pixmap at least width x height; 0 after an out-of-memory
// report when it cannot be made.
u16 DGetPixmap(s32 width, s32 height);
u16 DGetTextGC();
// 1 clear, 2 copy an image in, 3 ink.
u16 DGetTextGC1(s32 mode);
extern s32 work_width, work_height; // size of the work pixmap

// ---- Borders --------------------------------------------------------------------------------

// Space beyond the rectangle on each side {top, left, bottom, right}.
u16 DQryBorderTotal(border *b, rctg *out);
u16 DPaintBorder(border *b, rctg r);
u16 DButtBorder(rctg *r, border *face, pen *edge, u16 unused, u16 pressed, u16 isdefault);

// ---- Pictures -------------------------------------------------------------------------------

// A new image of width x height with src scaled into it (nearest
// neighbour), or null.
struct _XImage *ScaleImage(struct _XImage *src, s32 width, s32 height);

// ---- Three dimensions -----------------------------------------------------------------------

extern s32 tm11, tm12, tm13, tm21, tm22, tm23, tm32, tm33; // 16384 = 1.0
extern s16 pcen[2];        // vertical, horizontal centre
extern s32 pdis;           // eye distance in depth units
extern u16 pflg;           // 1 with perspective
extern double dr3d_wrld;   // viewport inches per world inch
extern s32 dr3d_scal;      // 3-D units per 1440 reference units
u16 D3DSetScale();
u16 D3DSetWorld(coor3d *lo, coor3d *hi, view3d *view, u16 isotropic);
u16 D3DWorldToProj(coor3d *p);
u16 D3DWorldToView(coor3d *p);
void bound3D(const coor3d corners[8], coor3d *min, coor3d *max);

extern u16 AdjustMetrics;  // the printer driver's metric adjustment
// While the PostScript port has no screen font to measure with, its text
// is measured with the printer face's own metrics: active or not, and the
// width of a length-prefixed text in port units.
u16 ps_metrics_active();
s32 ps_metric_width(const uchar *text);
extern fontrec font3d;
extern s32 dr3d_fscl;
extern s16 dr3d_fmet[3];   // descent, ascent, leading
u16 D3DSetFont(fontrec *f);
s16 D3DQryTextLength(clstr text);
// Magnifies an image k times in place (1 bit a pixel, most significant first).
u16 scale_3d(struct _XImage *img, s32 k);
void FlipByte(struct _XImage *img);
void Flip2Bytes(struct _XImage *img);
// The size of a family's list for a target pixel size, and the factor the
// rendered text is then magnified by (1 when the list reaches the target).
s16 d3d_choose_size(const s16 *sizes, s16 count, s16 target, s16 *factor);
void gr_3d_reset();
