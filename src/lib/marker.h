// Marker symbols: fifteen small shapes centred on a point, drawn through
// the drawing driver.
#pragma once
#include "graphics/graphics.h"
#include "lib/geom.h"
#include "lib/vxtypes.h"

// Marker record (8 bytes, also the stored form with charts and controls).
struct symbrec {
    drcolor color;  // red, green, blue; the top byte holds the shape number
    s16 width;      // line width in twips
    s16 size;       // full width and height in twips
};
static_assert(sizeof(symbrec) == 8, "marker record is 8 bytes");

inline u8 symbshape(const symbrec *s) { return u8(s->color >> 24); }

// Black, shape 0, width 20, size 240 (a sixth of an inch).
extern symbrec defsymbol;
// Drawing state of the call in progress: the record and the centre.
extern symbrec symb;
extern coor loca;

// Draws the marker centred on p in the current port and coordinate mode;
// 1, or 0 (nothing drawn) for shape number 0. Shape s > 15 is shape
// ((s - 1) mod 15) + 1.
u16 symbol(const symbrec *m, coor p);
