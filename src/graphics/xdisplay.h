// The display resources that the start-up makes and the driver reads.
#pragma once
#include <X11/Xlib.h>

#include "graphics/graphics.h"
#include "shell/resources.h"
#include "shell/startup.h"

extern Display *display;
extern Window rootwin;
extern int scr;
extern s32 displayplane;     // root depth
extern s32 total_colors;     // colour budget (2 with -mono)
extern Colormap colormap;
extern unsigned long whitepixel, blackpixel;
extern drcolor background, topShadowColor, bottomShadowColor;
// Font tables: listed names, families, sizes and styles per family.
struct fontinforec {
    u16 nsizes;
    u16 *sizes;   // ascending points
    u16 styles;   // 1 bold, 2 italic
};
extern char **fonts_list;
extern s32 fonts_count;
extern lstr *fontnames;
extern s16 total_fonts;
extern fontinforec *fontinfo;
extern Cursor ar_cursor, fc_cursor, tc_cursor, hz_cursor, vt_cursor, wt_cursor, ib_cursor, gb_cursor, ar2_cursor;
