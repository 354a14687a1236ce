// Consistency check of a worksheet's counts and use counts.
#pragma once
#include <string>
#include "engine/sheet.h"

// 1 when ncells, the style and formula use counts and nformuses agree with
// what the cells (and the pending undo entry, and text-field formulas)
// hold; else 0 with the first disagreement described in *why.
u16 sscheckws(wsrec *ws, std::string *why = nullptr);
