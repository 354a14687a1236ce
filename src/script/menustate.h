// Menu states: bringing the shown bar's items up to date before a menu
// opens, and rebuilding the lists of fonts, windows, names and scripts.
#pragma once
#include "graphics/graphics.h"
#include "lib/marker.h"
#include "lib/vxtypes.h"

struct graf;
struct mnbar;
struct mnlist;

// apmenuupdate (script/command.h) recomputes and applies the states of
// the shown bar's items.
// Rebuilds a list of kind 1 to 4.
void makealist(mnbar *bar, mnlist *list);
// Items first..end-1 show the names (null = separator), the one at tick
// ticked; the list gets end items; changed items take the number.
void checklist(mnbar *bar, mnlist *list, const u8 *const *names, u16 first, u16 end, s16 tick, s16 number);
// The attributes of the current selection: font, border, brush, pen, format
// word, custom format text, marker symbol, 3-D view; null where it has none.
u16 ssqryset(fontrec **font, border **frame, brush **back, pen **line, u16 **dope, lstr *custom, symbrec **symbol,
             view3d **view);
// The chart rules: part and index of a selected chart part (0, 0 for the
// whole chart). grafsetting runs the rules of the first selected axis and
// series part, then grafsetalways, the rules of the chart itself.
void grafsetting(graf *g, u16 part, u16 index, u8 *states);
void grafsetalways(graf *g, u16 part, u16 index, u8 *states);
// Forgets which axis and series part ran (start of an update).
void grafrules_reset();
// The state array of the last apmenuupdate call (tests).
const u8 *menustates();
