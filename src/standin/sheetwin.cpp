// Stand-in for the worksheet window: records each call and answers plainly.
#include "standin/sheetwin.h"

#include <functional>

#include "sheetwin/sheetwin.h"

#include <cstring>

#include "engine/clip.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "shell/page.h"
#include "standin/record.h"

STANDIN_LOG(sheetwin)

sswin *psswin = nullptr;
u16 painton = 1;
u16 sspntflags = 0;

void standin_sheetwin_reset() {
    g_calls.clear();
    psswin = nullptr;
    painton = 1;
    sspntflags = 0;
}

// The marked cells of the block in the current window's sheet lose their
// marks, as when they are queued for repaint; the note lists them ("r,c;").
void set_mkblks(blk *b) {
    std::string cells;
    wsrec *ws = psswin ? psswin->ws : nullptr;
    for (s32 r = b && b->r1 > 0 ? b->r1 : 0; b && ws && ws->rowtab && r <= b->r2 && r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 c = b->c1 > rp->c1 ? b->c1 : rp->c1; c <= b->c2 && c <= rp->c2; c++) {
            cellrec *x = rp->cell(s16(c));
            if (x->marks & CM_MARKED) cells += n(r) + "," + n(c) + ";";
            x->marks &= u8(~(CM_MARKED | CM_VISIBLE));
        }
    }
    NOTEA(set_mkblks, cells);
}
namespace {
std::function<u16(u8 *, s16)> g_select;
}
void standin_sheetwin_select_hook(std::function<u16(u8 *, s16)> fn) { g_select = std::move(fn); }
u16 ssslct(u8 *a, s16 kind) {
    NOTEA(ssslct, n(kind) + "," + standin_hex(a));
    return g_select ? g_select(a, kind) : 1;
}
