// Consistency check of a worksheet's counts and use counts.
#pragma once
#include <string>
#include <vector>

#include "engine/sheet.h"

// 1 when ncells, the style and formula use counts and nformuses agree with
// what the cells (and the pending undo entry, and text-field formulas)
// hold, and each imported item's use count equals its places in the live
// formula records; else 0 with the first disagreement described in *why.
u16 sscheckws(wsrec *ws, std::string *why = nullptr);
// For each imported item entry, how often the live formula records of the
// sheet name it: the uses their code holds.
std::vector<u32> ssimpheld(wsrec *ws);
