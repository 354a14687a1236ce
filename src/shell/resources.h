// Default drawing records made at start-up, copied into new worksheets,
// objects, charts and controls.
#pragma once
#include "graphics/graphics.h"

extern fontrec defappfont;   // the application font (family name owned)
extern brush defbgbrush;     // default background brush
extern pen defpen;           // default pen
extern border defbgborder;   // default background frame
extern border deffgborder;   // default frame of new parts
extern view3d defview3d;     // default three-dimensional view
