// Insert and delete of rows, columns and cells of a band of rows.
#include "engine/insdel.h"

#include <cstring>

#include "engine/cells.h"
#include "engine/fixref.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "engine/undo.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "sheetwin/sheetwin.h"

namespace {

// New cell vectors made before anything moves, one slot per row of the
// stretch (null where a row needs none).
rowrec **prepared;
s32 preparedfirst, preparedcount;

void freeprepared() {
    if (prepared) {
        for (s32 i = 0; i < preparedcount; i++) if_free(&prepared[i]);
        if_free(&prepared);
    }
    preparedcount = 0;
}

// Last row that holds a row, -1 when none.
s16 lastused(wsrec *ws) {
    s16 r = ws->lastrow;
    while (r >= 0 && !ws->rowtab[r]) r--;
    return r;
}

// Highest last column of the rows r1..r2 that would move (reach c1).
s32 maxmoving(wsrec *ws, s16 r1, s16 r2, s16 c1) {
    s32 m = -1;
    for (s32 r = r1; r <= r2 && r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (rp && rp->c2 >= c1 && rp->c2 > m) m = rp->c2;
    }
    return m;
}

// Allocates the vectors of an insertion of n columns at c1 in rows r1..r2
// (rows that start before c1 and reach it); 0 when memory runs out, with
// nothing kept.
u16 prepare(wsrec *ws, s16 r1, s16 r2, s16 c1, s32 n) {
    freeprepared();
    s32 last = r2 < ws->lastrow ? r2 : ws->lastrow;
    if (last < r1) return 1;
    // The room for every new row is checked before the first is made.
    u64 need = u64(last - r1 + 1) * sizeof(rowrec *);
    for (s32 r = r1; r <= last; r++) {
        const rowrec *rp = ws->rowtab[r];
        if (rp && rp->c1 < c1 && rp->c2 >= c1) need += rowsize(rp->c2 - rp->c1 + 1 + n);
    }
    if (!roomforcells(need)) return 0;
    preparedfirst = r1;
    prepared = static_cast<rowrec **>(erralloc(u32(last - r1 + 1) * sizeof(rowrec *)));
    if (!prepared) return 0;
    preparedcount = last - r1 + 1;
    for (s32 r = r1; r <= last; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp || rp->c1 >= c1 || rp->c2 < c1) continue;
        rowrec *nr = static_cast<rowrec *>(erralloc(rowsize(rp->c2 - rp->c1 + 1 + n)));
        if (!nr) {
            freeprepared();
            return 0;
        }
        prepared[r - r1] = nr;
    }
    return 1;
}

}  // namespace

// ---- Size runs -------------------------------------------------------------------

void fixsizes(sizerun *runs, s16 *count, s32 at, s32 disp, bool ins) {
    if (!runs || !count || *count <= 0) return;
    s32 m = disp < 0 ? -disp : disp;
    s32 n = *count, kept = n;
    if (ins) {
        for (s32 i = 0; i < n; i++) {
            s32 last = s16(runs[i].last);
            if (last >= at) {
                last += m;
                if (last > LASTRC) last = LASTRC;
                runs[i].last = s16(last);
            }
            if (last == LASTRC) {
                kept = i + 1;
                break;
            }
        }
    } else {
        s32 stop = at + m - 1;  // last index of the stretch
        s32 w = 0;
        for (s32 i = 0; i < n; i++) {
            sizerun p = runs[i];
            s32 last = s16(p.last);
            runs[w] = p;
            if (last < at) {
                w++;
                continue;
            }
            if (last == LASTRC) {
                w++;
                break;
            }
            // A run ending inside the stretch keeps its rows before it.
            last = last > stop ? last - m : at - 1;
            runs[w].last = s16(last);
            if (w == 0 || last > s16(runs[w - 1].last)) w++;
        }
        kept = w;
    }
    *count = s16(kept);
}

// ---- Moving rows and cells -------------------------------------------------------------

u16 switch_rows(s16 last) {
    wsrec *ws = zblk.sheet;
    s32 r1 = zblk.block.r1, n = zblk.block.r2 - zblk.block.r1 + 1;
    if (fx::inserting) {
        fx::rows = -n;
        if (last < r1) return 1;
        if (!ssvcheck(ws, s16(last + n))) return 0;
        for (s32 r = last + n; r >= r1 + n; r--) {
            rowrec *t = ws->rowtab[r];
            ws->rowtab[r] = ws->rowtab[r - n];
            ws->rowtab[r - n] = t;
        }
    } else {
        fx::rows = n;
        if (last - n < r1) return 1;
        for (s32 r = r1; r <= last - n; r++) {
            rowrec *t = ws->rowtab[r];
            ws->rowtab[r] = ws->rowtab[r + n];
            ws->rowtab[r + n] = t;
        }
    }
    return 1;
}

u16 make_deletion() {
    wsrec *ws = zblk.sheet;
    s16 row = zblk.row;
    rowrec *rp = ws->rowtab[row];
    if (!rp) return 1;
    s32 c1 = fx::src.c1, c2 = fx::src.c2, cols = fx::columns;
    s32 n = cols < 0 ? -cols : cols;
    s32 F = rp->c1, L = rp->c2;
    if (L < c1) return 1;
    if (fx::inserting ? F >= c1 : F > c2) {  // the whole row moves
        rp->c1 = s16(F + cols);
        rp->c2 = s16(L + cols);
        return 1;
    }
    if (!fx::inserting && F >= c1 && L <= c2) {  // nothing left of the row
        for (s32 c = F; c <= L; c++) blanker(ws, rp->cell(s16(c)), 0);
        if_free(&ws->rowtab[row]);
        zblk.rowp = nullptr;
        return 1;
    }
    if (fx::inserting) {
        rowrec *nr = nullptr;
        s32 slot = row - preparedfirst;
        if (prepared && slot >= 0 && slot < preparedcount) {
            nr = prepared[slot];
            prepared[slot] = nullptr;
        }
        if (!nr) nr = static_cast<rowrec *>(erralloc(rowsize(L - F + 1 + n)));
        if (!nr) return 0;
        nr->c1 = s16(F);
        nr->c2 = s16(L + n);
        memcpy(nr->cells(), rp->cells(), size_t(c1 - F) * sizeof(cellrec));
        memcpy(nr->cell(s16(c1 + n)), rp->cell(s16(c1)), size_t(L - c1 + 1) * sizeof(cellrec));
        vxfree(rp);
        ws->rowtab[row] = nr;
        zblk.rowp = nr;
        return 1;
    }
    // Deletion from a row that reaches into or past the stretch: the cells
    // after it close the gap in place (the stretch's cells are empty).
    s32 nf = F < c1 ? F : c1;
    s32 keepbefore = F < c1 ? c1 - F : 0;                // cells before the stretch
    s32 after = L > c2 ? L - c2 : 0;                     // cells after it
    for (s32 c = (F > c1 ? F : c1); c <= (L < c2 ? L : c2); c++) blanker(ws, rp->cell(s16(c)), 0);
    if (after) memmove(rp->cells() + keepbefore, rp->cell(s16(c2 + 1)), size_t(after) * sizeof(cellrec));
    s32 count = keepbefore + after;
    rp->c1 = s16(nf);
    rp->c2 = s16(nf + count - 1);
    // Give back the room the row no longer needs, when that is possible.
    if (rowrec *small = static_cast<rowrec *>(alloc(rowsize(count)))) {
        memcpy(small, rp, rowsize(count));
        vxfree(rp);
        ws->rowtab[row] = small;
        zblk.rowp = small;
    }
    return 1;
}

// ---- The operation ------------------------------------------------------------------------

u16 ssdelins(u32 rowsp, u32 colsp, wsrec *ws, s16 inserting) {
    if (!ws) return 0;
    blk st{packfirst(rowsp), packlast(rowsp), packfirst(colsp), packlast(colsp)};
    if (st.r1 < 0 || st.r1 > st.r2 || st.c1 < 0 || st.c1 > st.c2) return 0;
    bool wholerows = st.c1 == 0 && st.c2 == LASTRC;
    bool wholecols = !wholerows && st.r1 == 0 && st.r2 == LASTRC;
    bool ins = inserting != 0;

    zblkguard keep;
    zblk.sheet = ws;
    zblk.block = st;
    fx::rows = fx::columns = 0;
    fx::inserting = ins ? 1 : 0;
    fx::src = st;

    // Refusals first: nothing has changed yet.
    if (!ins && !checkcells(0)) return 0;
    if (wholerows) {
        s32 n = st.r2 - st.r1 + 1;
        s16 last = lastused(ws);
        if (ins && last >= st.r1 && last + n > LASTRC) {
            error(ERR_PUSHEDOFF);
            return 0;
        }
        // The row array grows before anything moves.
        if (ins && last >= st.r1 && !ssvcheck(ws, s16(last + n))) return 0;
    } else {
        s32 n = st.c2 - st.c1 + 1;
        if (ins) {
            s32 m = maxmoving(ws, st.r1, st.r2, st.c1);
            if (m >= 0 && m + n > LASTRC) {
                error(ERR_PUSHEDOFF);
                return 0;
            }
            if (!prepare(ws, st.r1, st.r2, st.c1, n)) return 0;
        }
    }

    bool keeporder = (wholerows || wholecols) && ssshiftable(ws, ins);
    // Values that a whole recalculation would compute again to the same
    // results are left as they are.
    bool current = keeporder && ssshiftcurrent(ws);
    ws->ordstale = 1;
    ws->calcall = 1;
    if (!ins) {
        zblk.sheet = ws;
        zblk.block = st;
        get_blank(0);
    }

    u16 ok = 1;
    fixer fn;
    if (wholerows) {
        zblk = zblkrec{};
        zblk.sheet = ws;
        zblk.block = st;
        ok = switch_rows(ins ? lastused(ws) : ws->lastrow);
        fixsizes(ws->rowsz, &ws->nrowsz, st.r1, st.r2 - st.r1 + 1, ins);
        fn = fixedrows;
    } else {
        s32 n = st.c2 - st.c1 + 1;
        fx::columns = ins ? n : -n;
        zblk = zblkrec{};
        zblk.sheet = ws;
        zblk.block = st;
        zblk.fn = make_deletion;
        ok = get_rows();
        freeprepared();
        if (ok && wholecols) fixsizes(ws->colsz, &ws->ncolsz, st.c1, fx::columns, ins);
        fn = wholecols ? fixedcols : fixedblock;
    }
    shrinkv(ws);
    if (!ok) return 0;  // only when a row vector could not be made after all

    fx::src = st;
    fixvals = fixvalues{};
    fixvals.want = current;
    ssfixref(ws, fn);
    if (keeporder && ssshiftorder(ws, st, wholerows, ins)) {
        ws->ordstale = 0;
        if (current && !fixvals.all && ssshiftvalues(ws, fixvals.cells)) {
            // The recalculation that follows has nothing to replay; it
            // still updates fields, charts and the script.
            ws->calcall = 0;
            ws->calcpend = 1;
            ws->recalcfrom = RC_NONE;
        }
    }
    fixvals = fixvalues{};
    ssinvalidate(ws, -1, LASTRC, -1, LASTRC, 1005, 263);
    ws->modified = 1;
    ws->changes++;
    return 1;
}

u16 ssinsdel(s16 flag) {
    sswin *w = psswin;
    if (!w || !w->ws) return 0;
    const mkblk *sel = &w->sel;
    if (sel->kind != MK_CELLS || sel->next) return 0;
    wsrec *ws = w->ws;
    blk b = sel->b;
    if (b.r1 < 0 || b.c1 < 0) return 0;
    undoblk.b = b;
    undoblk.ws = ws->serial;
    if (flag) {
        if (!sscpymkblk(sel, &undomkblk)) return 0;
    } else if (!ssouttoundows() || !undo_keepfixed(ws, nullptr)) {
        return 0;
    }
    wsrec *keepws = www;
    www = ws;
    u16 res = ssdelins(packrc(b.r1, b.r2), packrc(b.c1, b.c2), ws, flag ? 1 : 0);
    if (res) sssetupundo(flag ? UNDO_INSERT : UNDO_DELETE);
    else www = keepws;
    return res;
}
