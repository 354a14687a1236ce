// Users of the recalculation: the formulas shown in text fields.
#pragma once
#include "lib/vxtypes.h"

struct chart;
struct blk;

// Recomputes the formulas of the locked text fields among the objects
// (group members included) and queues each field's cells of the current
// sheet for repainting: its anchor block, or b when given (a group passes
// its own anchor to its members).
void edcalc(chart *objs, blk *b);

// Audit switches.
enum : u16 {
    AU_PRECEDENTS = 1, AU_DEPENDENTS = 2, AU_DIRECT = 4, AU_BLANKREFS = 8, AU_UNREFERENCED = 16,
};
// Marks (CM_MARKED) the cells the current cell (rrr, ccc of www) depends
// on, the cells depending on it, the formulas with blank references or the
// unreferenced value cells; existing marks are kept. Without switch 1 or 2
// the sheet is recalculated. 1 when done, 0 when it failed.
u16 ssaudit(u16 switches);
