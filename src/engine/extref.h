// References into other sheets and the evaluation of names.
#pragma once
#include "engine/sheet.h"

extern u16 theextwsnr;  // index found or added by the last lookup

// Finds or appends the sheet name in the external-sheet table.
u16 ssgetextwsnr(wsrec *ws, clstr name);
// Rebinds every external-sheet table of every open sheet.
void ssfixextws();
// Evaluates name number nr of the sheet into cvtref; the number or -1.
s16 cvtname(wsrec *ws, u16 nr);
