// The attribute query: while doqry is raised, scsetone fills the out-pointers
// that are still null with the records it is handed.
#pragma once
#include "graphics/graphics.h"
#include "lib/marker.h"
#include "lib/vxtypes.h"

enum : u16 { ERR_NOCUSTOM = 1687 };  // a custom format where none can be kept

extern u16 doqry;
extern fontrec **ppfont;
extern border **ppborder;
extern brush **ppbrush;
extern pen **pppen;
extern u16 **ppdope;
extern symbrec **ppsymbol;
extern view3d **ppview3d;

// Asks the current context's setter (script drawing or the objects) for
// its records; fills only the out-pointers that are null on entry.
u16 scqryset(fontrec **font, border **frame, brush **back, pen **line, u16 **dope, symbrec **symbol,
             view3d **view);
