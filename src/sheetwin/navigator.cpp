// The navigator: four triangles that jump the cursor to the edge of the
// run of filled cells in their direction.
#include <algorithm>

#include "engine/cells.h"
#include "engine/sheet.h"
#include "lib/geom.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

bool emptycell() { return cellkind(&aitem) <= CK_ATTR || (aitem.flags & CF_CLEARED); }

// The sheet's last row holding stored cells, -1 for none.
s32 laststored(wsrec *ws) {
    for (s32 r = std::min<s32>(ws->lastrow, LASTRC); r >= 0; r--) {
        const rowrec *rp = ws->rowtab ? ws->rowtab[r] : nullptr;
        if (rp && rp->c1 <= rp->c2) return r;
    }
    return -1;
}

// One step of the walk; false when it ran off the sheet or into the titles
// (the position is then clamped). A valid step tells whether the cell
// reached is empty.
bool nextinc(sswin *w, s32 &r, s32 &c, s16 dir, bool &empty, s32 lastrow) {
    wsrec *ws = w->ws;
    getcell(ws, s16(r), s16(c));
    const s32 first = ac1, last = ac2;  // 32767 and 0 for a row without cells
    switch (dir) {
    case 1:
        if (c > last) c = LASTRC + 1;
        else if (c + 1 < first) c = first;
        else c++;
        break;
    case 3:
        if (c < first) c = -1;
        else if (c - 1 > last) c = last;
        else c--;
        break;
    case 2:
        if (r > lastrow) r = lastrow;
        else r--;
        break;
    case 4:
        if (r > lastrow) r = LASTRC + 1;
        else r++;
        break;
    default: return false;
    }
    bool valid = true;
    if (r < w->firstrow) r = 0, valid = false;
    if (r > LASTRC) r = LASTRC, valid = false;
    if (c < w->firstcol) c = 0, valid = false;
    if (c > LASTRC) c = LASTRC, valid = false;
    if (!valid) return false;
    getcell(ws, s16(r), s16(c));
    empty = emptycell();
    return true;
}

}  // namespace

u16 ssnavigate(sswin *w, s16 dir) {
    if (!w || !w->ws || dir < 1 || dir > 4) return 0;
    const s32 lastrow = laststored(w->ws);
    s32 r = rrr, c = ccc;
    getcell(w->ws, s16(r), s16(c));
    const bool startempty = emptycell();
    bool reached = false;
    if (nextinc(w, r, c, dir, reached, lastrow)) {
        if (!startempty && !reached) {
            // Along the filled run to its last cell.
            for (;;) {
                const s32 pr = r, pc = c;
                bool e = false;
                if (!nextinc(w, r, c, dir, e, lastrow)) break;
                if (e) {
                    r = pr, c = pc;
                    break;
                }
            }
        } else if (reached) {
            // On to the next filled cell.
            for (;;) {
                bool e = false;
                if (!nextinc(w, r, c, dir, e, lastrow) || !e) break;
            }
        }
    }
    return ssmovecursor(w, 0xED0B, s16(r), s16(c), s16(r), s16(c));
}

s16 ssnavmdown(sswin *w, coor p) {
    if (!w || w->navrect.top == -2) return 0;
    const s16 part = s16(quadpick(mkcoor(w->navrect.left, w->navrect.top), mkcoor(w->navrect.right, w->navrect.bottom), p));
    w->navpressed = w->navatpress = part;
    if (part > 0) sspaintnavigator(w, part, part);
    return part;
}

void ssnavmmove(sswin *w, coor p) {
    if (!w || w->navatpress <= 0) return;
    const s16 part = s16(quadpick(mkcoor(w->navrect.left, w->navrect.top), mkcoor(w->navrect.right, w->navrect.bottom), p));
    if (part == w->navpressed) return;
    const s16 shown = part == w->navatpress ? w->navatpress : 0;
    if (shown == w->navpressed) return;
    w->navpressed = shown;
    sspaintnavigator(w, w->navatpress, w->navatpress);
}

void ssnavmup(sswin *w) {
    if (!w) return;
    const s16 part = w->navatpress;
    if (part > 0 && w->navpressed == part) {
        w->navpressed = 0;
        sspaintnavigator(w, part, part);
        ssnavigate(w, part);
    }
    w->navpressed = w->navatpress = 0;
}
