/*
 * Puts the worksheet engine back to its starting state by running the module resets one after
 * another in a fixed order. It holds no state itself. The value stack is not listed because
 * eval_reset resets it, and a new module's reset must be called from here.
 */
#include "engine/engine.h"

#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/recalc.h"
#include "engine/sheetcmds.h"

#include "engine/copy.h"
#include "engine/database.h"
#include "engine/fixref.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/refwalk.h"
#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/sheet.h"
#include "engine/undo.h"
#include "engine/clear.h"
#include "engine/fill.h"
#include "engine/unparse.h"

void engine_reset() {
    eval_reset();
    entry_reset();
    recalc_reset();
    undo_reset();
    fixref_reset();
    copy_reset();
    database_reset();
    clip_reset();
    clear_reset();
    fill_reset();
    sheet_reset();
    region_reset();
    cells_reset();
    reftext_reset();
    parser_reset();
    parse_reset();
    refwalk_reset();
    unparse_reset();
    sheetcmds_reset();
}
