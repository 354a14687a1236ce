#include "engine/engine.h"

#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/undo.h"

void engine_reset() {
    undo_reset();
    clip_reset();
    sheet_reset();
    region_reset();
    cells_reset();
    reftext_reset();
    parser_reset();
}
