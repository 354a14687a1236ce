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

namespace {
bool g_makepicture = false;
}  // namespace

void standin_sheetwin_makepicture(bool ok) { g_makepicture = ok; }

void standin_sheetwin_reset() {
    g_calls.clear();
    psswin = nullptr;
    painton = 1;
    sspntflags = 0;
    g_makepicture = false;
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
u16 ssmakepicture(u32 rows, u32 cols, wsrec *ws, u32 positions, picture *out, u16 atzoom) {
    NOTEA(ssmakepicture, n(long(rows)) + "," + n(long(cols)) + "," + n(ws ? ws->view[VIEW_FLAGS] : -1) + "," +
                             n(long(positions)) + "," + n(atzoom) + (clippictws ? ",chart" : ""));
    if (!g_makepicture || !out) return 0;
    out->data = erralloc(u32(sizeof(pictdata)));  // a body without an image
    if (!out->data) return 0;
    out->kind = PICT_PIXELS;
    out->size = 6;
    return 1;
}
namespace {
std::function<u16(u8 *, s16)> g_select;
}
void standin_sheetwin_select_hook(std::function<u16(u8 *, s16)> fn) { g_select = std::move(fn); }
u16 ssslct(u8 *a, s16 kind) {
    NOTEA(ssslct, n(kind) + "," + standin_hex(a));
    return g_select ? g_select(a, kind) : 1;
}
u16 ssprint(u8 *a) { NOTEA(ssprint, standin_hex(a)); return 1; }

u16 ssprintwindow(wsrec *, s16 code) { NOTEA(ssprintwindow, n(code)); return 1; }
