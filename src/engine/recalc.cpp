// Recalculation order blocks and the recalculation entry.
#include "engine/recalc.h"

#include "engine/extref.h"
#include "lib/ustr.h"

void free_orders(wsrec *ws) {
    for (u32 i = 0; i < ws->nords; i++) if_free(&ws->ords[i]);
    if_free(&ws->ords);
    ws->nords = 0;
}

u16 ssrecalc(wsrec *ws, const blk *b) {
    // The evaluator and the ordering arrive with the recalculation; a sheet
    // without formulas is up to date as it is.
    (void)b;
    ssfixextws();
    if (ws && ws->nformuses == 0 && ws->nfldforms == 0) {
        ws->calcall = ws->calcpend = ws->ordstale = 0;
        ws->recalcfrom = 0;
    }
    return 1;
}
