// Inside the screen driver: the X side shared by its files.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "graphics/graphics.h"
#include "shell/wind.h"
#include "xdisplay.h"

// The current port (never null).
inline dport &cport() { return curwin->port; }
// 1 when drawing requests can go out: a display and a drawable.
inline bool candraw() { return display && curwin->port.drawable; }
inline Drawable cdrawable() { return Drawable(curwin->port.drawable); }
inline GC xgc(struct _XGC *g) { return reinterpret_cast<GC>(g); }
inline Region xrgn(struct _XRegion *r) { return reinterpret_cast<Region>(r); }

// Graphics-context cache: what was last sent to each shared context.
struct gcstate {
    unsigned long fg, bg;
    s32 width;
    s32 function, cap, join, fill, stipple;
    u16 valid;  // 0 = nothing known
};
extern gcstate linecache, fillcache;
extern unsigned long textfg_sent;
extern s32 invert_style_sent;
// Clip-reload flags of gcontext, gcstring, gcfill, gcline, gcinvert.
enum { RS_CONTEXT, RS_STRING, RS_FILL, RS_LINE, RS_INVERT, RS_COUNT };
extern u16 region_status[RS_COUNT];
// Change requests sent to the line and fill contexts (tests).
extern u32 gc_changes;
// Loads the port's clip region into gc when its flag is set.
void reload_clip(int which, GC gc);

// The X font of the selection (XFontStruct), null before the first load.
inline XFontStruct *curxfont() { return static_cast<XFontStruct *>(xwinfonts); }
// The X name the current font was loaded by, or null.
const char *curxfontname();
// XTextWidth of the n display characters in the font, measured once per
// text and font: short texts keep their widths until the fonts are
// released.
s32 fontwidth(XFontStruct *f, const char *t, s32 n);
// In the print preview's page: the width of the first n characters (display
// encoding) as the paper measures them, else -1.
s32 preview_advance(const char *t, s32 n);
// Nominal point size of the loaded font (the size table entry).
extern s16 loaded_points;

// Resets of the parts (graphics_reset calls them).
void gr_color_reset();
void gr_font_reset();
// Empties the loaded-font cache, freeing the fonts when live.
void gr_font_release(bool live);
void gr_shape_reset();
void gr_clip_reset();
void gr_coord_reset();
void gr_text_reset();

// Fills (x, y, w, h) of the current port in the text colour through the
// work pixmap, whose pixel (0, 0) lies at (x, y).
void stipple_work(s32 x, s32 y, s32 w, s32 h);
// A one-plane image of w x h over a zeroed buffer of our own (erralloc when
// report, else alloc), or null.
XImage *new_bitmap(s32 w, s32 h, bool report);
void gr_text3d_reset();
// The runs of set pixels of a one-bit image (most significant bit first;
// read in bytes for a bitmap unit of 8, in native 16-bit units for 32):
// run(row, first, end) for each run that closes before the image's width.
void d3d_runs(const XImage *im, s32 unit, void (*run)(s32 row, s32 c0, s32 c1, void *arg), void *arg);
