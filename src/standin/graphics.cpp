// Stand-in for what graphics has not built yet: the family alias list that
// the international settings fill.
#include "standin/graphics.h"

#include "graphics/xdisplay.h"
#include "standin/record.h"

STANDIN_LOG(graphics)

void standin_graphics_reset() { g_calls.clear(); }

fontmap *first_fontmap = nullptr;

