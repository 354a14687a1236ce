// Users of the recalculation: the formulas shown in text fields.
#pragma once

struct chart;
struct blk;

// Recomputes the formulas of the locked text fields among the objects
// (group members included) and queues each field's cells of the current
// sheet for repainting: its anchor block, or b when given (a group passes
// its own anchor to its members).
void edcalc(chart *objs, blk *b);
