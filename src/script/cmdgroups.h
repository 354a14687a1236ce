// The command groups the script layer carries out itself, reached from the
// dispatcher with the argument bytes after the group byte.
#pragma once
#include "graphics/graphics.h"
#include "lib/marker.h"
#include "lib/vxtypes.h"

// Script printing (group 3 in a script window): sub-code 2 page set-up, 3
// nothing, 12 printer set-up, any other prints the front script window.
u16 scprint(u8 *args);
// The page function of a script's print run: draws page *page of the front
// script window; 1 when further pages follow.
u16 scpagefct(wind *port, u16 *page);
// The page set-up of script printing.
extern struct prpage scprintpage;
// One attribute on the given records (group 15 with no window open, and
// attribute queries).
u16 scsetone(u8 *args, fontrec *font, border *frame, brush *back, pen *line, u16 *dope, symbrec *symbol,
             view3d *view);
u16 ssmenu(u8 *args);   // group 28
u16 sstimer(u8 *args);  // group 31
// The hundredths of a second a wait of t seconds asks for: t x 100 + 0.5
// truncated, 0 for no number or a negative one, at most 2^31 - 1.
s32 timerhundredths(double t);
// Script commands (group 33); a script it starts stores its code position
// in *codepos.
u16 sssccmd(u8 *args, s16 winkind, u8 **codepos);
u16 sssound(u8 *args);  // group 39
