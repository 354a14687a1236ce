// Stand-in for what graphics has not built yet: the print preview; and the
// family alias list that the international settings fill. Each records the
// call and answers 1.
#include "standin/graphics.h"

#include "graphics/xdisplay.h"
#include "standin/record.h"

STANDIN_LOG(graphics)

void standin_graphics_reset() { g_calls.clear(); }

fontmap *first_fontmap = nullptr;

// ---- Printing ---------------------------------------------------------------

u16 PRPrintPreview(wind *, prpagefunc, prpage *) {
    NOTE(PRPrintPreview);
    return 1;
}
