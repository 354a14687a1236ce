// Display resources made at start-up: the server's font tables, the
// pointer shapes, the option colours, the fill stipples, and the default
// drawing records that new worksheets, objects, charts and controls copy
// (and the inquiry functions report).
//
// X resource ids are held as unsigned long, so that this header does not
// bring in Xlib.
#pragma once
#include "graphics/graphics.h"
#include "lib/marker.h"

// ---- Font tables ---------------------------------------------------------------

struct fontinforec {
    u16 nsizes;   // number of sizes
    u16 *sizes;   // sizes in points, distinct, ascending
    u16 styles;   // 1 a bold face exists, 2 a slanted face exists
};
extern char **fonts_list;         // the X font names the server listed
extern int fonts_count;
extern lstr *fontnames;           // one family name per family, first-seen order
extern fontinforec *fontinfo;     // parallel to fontnames
extern u16 total_fonts;

// ---- Pointer shapes (WNSetCursor 0-8) -----------------------------------------

extern unsigned long fc_cursor, hz_cursor, tc_cursor, vt_cursor, wt_cursor;
extern unsigned long ar_cursor, ib_cursor, gb_cursor, ar2_cursor;

// ---- Colours ----------------------------------------------------------------------

// The six option colours: a colour word (pattern 1) and its X pixel.
extern drcolor foreground, background, topShadowColor, bottomShadowColor, selectColor, armColor;
extern unsigned long foreground_pixel, background_pixel, topShadowColor_pixel, bottomShadowColor_pixel,
    selectColor_pixel, armColor_pixel;
// Their names, from the resources (set before InitColors).
extern const char *foreground_string, *background_string, *topShadowColor_string, *bottomShadowColor_string,
    *selectColor_string, *armColor_string;
extern unsigned long whitepixel, blackpixel;
extern unsigned long colormap;    // the screen's default colour map
extern u16 shadstrength;          // 64; 0 on displays of 7 planes or fewer
extern u16 use_default_foreground, use_default_background;

// ---- Default drawing records ------------------------------------------------

extern brush drkgrey, medgrey, litgrey;
extern brush selbrush, deffgbrush, defbgbrush;
extern drcolor selfg;
extern pen defpen, definvertlinepen, definvertframepen;
extern border defbgborder, deffgborder, controlborder, buttonborder, defaultbuttonborder;
extern view3d defview3d;
extern fontrec defappfont, defsysfont, defmonofont;  // family names owned
extern rctg scrnrctg;             // 0, 0, screen height, screen width
extern s16 toolwidth, toolheight;
extern u16 menuFontSize;          // the fontSize option; 0 = by screen height

// ---- Start-up steps -------------------------------------------------------------

// The font tables from the server's adobe fonts. 1; 0 when memory ran out
// or the server has no adobe fonts (the message is then printed).
u16 InitFonts();
// The nine pointer shapes. Always 1.
u16 InitCursors();
// The option colours, the stipples and the resource lines of missing
// colours. 1, or 0 when the colour map or a stipple could not be made
// (the message is printed).
u16 InitColors();
// The standard colours, the default records, the screen rectangle and the
// menu font size, for a screen of the given size in pixels.
void InitDefaults(s32 screen_width, s32 screen_height);

// Field n (from 1) of the X font name after position start, as a
// length-prefixed, NUL-ended string in out (up to 255 characters).
void search(const char *start, const char *name, uchar *out, int n);
// Advances *pp to the next blank (character class bit 0x40).
void tospace(uchar **pp);

// Frees the font tables and the default fonts' names and forgets every
// resource (tests).
void reset_resources();
