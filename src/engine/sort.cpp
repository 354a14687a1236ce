// The sort command: the sort range and keys of a sheet, and sorting the
// rows (or columns) of the range by them.
#include <algorithm>
#include <cstring>

#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/region.h"
#include "engine/sheetcmds.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

enum : u16 { DONE = 65534 };

// The sort being run.
wsrec *sortws;
blk range;
u16 sortrows;
const szrun *keys;
u16 nr_sortkeys;
s16 cell1, cell2;  // first and last item
s16 cross1;        // first cross position
u16 nrcells, nrrcs;
u16 *array;        // permutation, then its working copy
bool allcolumns;   // no keys: every cross position is a key

// The stored cell at (row, col), or null.
cellrec *cellat(s32 row, s32 col) {
    if (row < 0 || row > sortws->lastrow || col < 0 || col > LASTRC) return nullptr;
    rowrec *r = sortws->rowtab[row];
    if (!r || col < r->c1 || col > r->c2) return nullptr;
    return r->cell(s16(col));
}

// The cell of an item at a cross position (absolute), as the sort sees it.
const cellrec *itemcell(u16 item, s32 at) {
    s32 i = s32(cell1) + item;
    return sortrows ? cellat(i, at) : cellat(at, i);
}

int kindof(const cellrec *c) {
    if (!c || (c->flags & CF_CLEARED)) return CK_EMPTY;
    int k = cellkind(c);
    return k == CK_LTEXT ? CK_STEXT : k;
}

int comparecells(const cellrec *a, const cellrec *b) {
    int ka = kindof(a), kb = kindof(b);
    if (ka != kb) return ka < kb ? -1 : 1;
    if (ka == CK_NUMBER) return a->v.num < b->v.num ? -1 : a->v.num > b->v.num ? 1 : 0;
    if (ka == CK_STEXT) {
        s16 r = strcol(celltext(a), celltext(b));
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return 0;
}

int compareitems(u16 a, u16 b) {
    const s32 first = sortrows ? range.c1 : range.r1;
    const u16 n = allcolumns ? nrrcs : nr_sortkeys;
    for (u16 k = 0; k < n; k++) {
        s32 at = first + (allcolumns ? k : s16(keys[k].last));
        int r = comparecells(itemcell(a, at), itemcell(b, at));
        if (!allcolumns && !keys[k].size) r = -r;
        if (r) return r;
    }
    return 0;
}

// The cells of the range at one cross position, by item.
cellrec *placeof(u16 cross, u16 item) {
    s32 x = s32(cross1) + cross, i = s32(cell1) + item;
    return sortrows ? cellat(i, x) : cellat(x, i);
}

// The selected blocks as keys (bytes 1-5).
u16 makekeys(wsrec *ws, u8 sel) {
    u16 n = setupmkblks();
    if (!n) {
        error(ERR_NOSELECTION);
        return 0;
    }
    blk b;
    blk sr = ws->sortblk;
    if (sel == 1) {
        clipmkblk(&b);
        sr = b;
    }
    const bool fresh = sel <= 3;
    const u16 ascending = (sel == 3 || sel == 5) ? 0 : 1;
    // The orientation of every key block, and the count, before any change.
    u32 add = 0;
    s16 orient = fresh || ws->nsortkeys == 0 ? -1 : s16(ws->sortrows);
    const u16 keep = curmxblk;
    while (clipmkblk(&b)) {
        const bool rows = b.c1 == 0 && b.c2 == LASTRC;
        s16 o = rows ? 0 : 1;
        if (orient >= 0 && orient != o) {
            error(ERR_BADARG);
            return 0;
        }
        orient = o;
        add += rows ? u32(b.r2 - b.r1 + 1) : u32(b.c2 - b.c1 + 1);
    }
    const u32 base = fresh ? 0 : u32(ws->nsortkeys > 0 ? ws->nsortkeys : 0);
    if (base + add > 32767) {
        error(ERR_BADARG);
        return 0;
    }
    szrun *grown = nullptr;
    if (base + add) {
        grown = static_cast<szrun *>(erralloc((base + add) * sizeof(szrun)));
        if (!grown) return 0;
        if (base) std::memcpy(grown, ws->sortkeys, base * sizeof(szrun));
    }
    u32 k = base;
    curmxblk = keep;
    while (clipmkblk(&b)) {
        const bool rows = b.c1 == 0 && b.c2 == LASTRC;
        const s32 from = rows ? b.r1 : b.c1, to = rows ? b.r2 : b.c2;
        const s32 origin = rows ? sr.r1 : sr.c1;
        for (s32 i = from; i <= to; i++) grown[k++] = szrun{u16(s16(i - origin)), ascending};
    }
    if (sel == 1 && add == 0 && ws->nsortkeys > 0 && ws->sortkeys) {
        // A range set after its keys keeps them, on the same columns (rows).
        const s32 shift = ws->sortrows ? s32(ws->sortblk.c1) - sr.c1 : s32(ws->sortblk.r1) - sr.r1;
        for (s16 i = 0; i < ws->nsortkeys; i++) ws->sortkeys[i].last = u16(s16(s32(s16(ws->sortkeys[i].last)) + shift));
        ws->sortblk = sr;
        return 1;
    }
    if_free(&ws->sortkeys);
    ws->sortkeys = grown;
    ws->nsortkeys = s16(base + add);
    if (orient >= 0) ws->sortrows = u16(orient);
    if (sel == 1) ws->sortblk = sr;
    return 1;
}

u16 sortnow(wsrec *ws) {
    range = ws->sortblk;
    if (range.r1 == range.r2 && range.c1 == range.c2 && psswin) {
        u16 n = 0;
        blk only{};
        for (mkblk *m = &psswin->sel; m; m = m->next)
            if (m->kind == MK_CELLS && n++ == 0) only = m->b;
        if (n == 1) range = only;
    }
    if (range.r1 < 0 || range.c1 < 0 || range.r1 > range.r2 || range.c1 > range.c2) {
        error(ERR_FEWITEMS);
        return 0;
    }
    const bool wholecols = range.r1 == 0 && range.r2 == LASTRC;
    const bool wholerows = range.c1 == 0 && range.c2 == LASTRC;
    if (wholecols || wholerows) {
        wsrec *keepws = www;
        www = ws;
        getmax(1);
        www = keepws;
        if (wholecols) range.r2 = s16(row_max);
        if (wholerows) range.c2 = s16(col_max);
    }
    sortws = ws;
    allcolumns = ws->nsortkeys <= 0 || !ws->sortkeys;
    sortrows = allcolumns ? 1 : ws->sortrows;
    keys = ws->sortkeys;
    nr_sortkeys = allcolumns ? 0 : u16(ws->nsortkeys);
    cell1 = sortrows ? range.r1 : range.c1;
    cell2 = sortrows ? range.r2 : range.c2;
    cross1 = sortrows ? range.c1 : range.r1;
    const s32 items = s32(cell2) - cell1 + 1;
    const s32 cross = sortrows ? s32(range.c2) - range.c1 + 1 : s32(range.r2) - range.r1 + 1;
    if (items < 2 || cross < 1) {
        error(ERR_FEWITEMS);
        return 0;
    }
    nrcells = u16(items);
    nrrcs = u16(cross);
    {
        zblkguard keep;
        zblk.sheet = ws;
        zblk.block = range;
        if (!checkcells(0)) return 0;
        // Every cell of the range exists before any moves, so no move can
        // fail and no set-aside cell is lost.
        zblk.sheet = ws;
        zblk.block = range;
        if (!makeblanks()) return 0;
    }
    array = static_cast<u16 *>(erralloc(2u * nrcells * sizeof(u16)));
    if (!array) return 0;
    for (u16 i = 0; i < nrcells; i++) array[i] = i;
    ssort();
    chsorted(ws->objs, sortrows, cell1, cross1, s32(cross1) + nrrcs - 1, array, nrcells);
    u16 *work = array + nrcells;
    for (u16 x = 0; x < nrrcs; x++) {
        std::memcpy(work, array, nrcells * sizeof(u16));
        for (u16 p = 0; p < nrcells; p++) {
            if (work[p] == DONE || work[p] == p) continue;
            cellrec aside = *placeof(x, p);
            u16 at = p;
            for (;;) {
                u16 from = work[at];
                work[at] = DONE;
                if (from == p) {
                    aitem = aside;
                    enteraitem(x, at);
                    break;
                }
                aitem = *placeof(x, from);
                enteraitem(x, at);
                at = from;
            }
        }
    }
    if_free(&array);
    aitem = zero_item;
    ssinvalidate(ws, range.r1, range.r2, range.c1, range.c2, 384, 276);
    return 1;
}

}  // namespace

u16 enteraitem(u16 cross, u16 item) {
    cellrec *c = placeof(cross, item);
    if (!c) return 0;
    *c = aitem;
    return 1;
}

// A merge sort of the permutation (n log n comparisons, stable: items
// that compare equal keep the order they had). The cells of the first key
// are looked up once per item.
void ssort() {
    if (nrcells < 2) return;
    const u16 nkeys = allcolumns ? nrrcs : nr_sortkeys;
    const s32 first = sortrows ? range.c1 : range.r1;
    const s32 at = first + (allcolumns ? 0 : s16(keys[0].last));
    const bool down = !allcolumns && !keys[0].size;
    auto *key = static_cast<const cellrec **>(alloc(u32(nrcells) * u32(sizeof(cellrec *))));
    if (key)
        for (u16 i = 0; i < nrcells; i++) key[i] = itemcell(i, at);
    auto less = [&](u16 a, u16 b) {
        if (!key) return compareitems(a, b) < 0;
        int r = comparecells(key[a], key[b]);
        if (down) r = -r;
        if (r) return r < 0;
        return nkeys > 1 && compareitems(a, b) < 0;
    };
    std::stable_sort(array, array + nrcells, less);
    if_free(&key);
}

u16 sssort(u8 *args) {
    wsrec *ws = www;
    if (!ws) return 0;
    ws->modified = 1;
    ws->changes++;
    u8 *p = args;
    u8 sel;
    u16 ok = 0;
    if (!clipraw(&p, &sel)) return 0;
    if (sel == 0) ok = sortnow(ws);
    else if (sel <= 5) ok = makekeys(ws, sel);
    else error(ERR_BADARG);
    ws->ordstale = 1;
    return ok;
}
