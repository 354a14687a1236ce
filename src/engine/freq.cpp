// Frequency distribution of the matrix command: counts of a values block
// in the intervals of a bins block, written right of the bins.
#include <algorithm>
#include <vector>

#include "engine/analysis.h"
#include "engine/cells.h"
#include "engine/matrix.h"
#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

enum { ERR_MEMORY = 21, ERR_NOVALUES = 1011, ERR_NOBINS = 1012, ERR_EDGE = 1013, ERR_BINS = 1014 };

// Both hold one slot more than there are bounds. The extra count is for values above the highest
// bound; the extra double is never searched. distribute sizes them and ssdist releases them.
std::vector<double> holddoubles;
std::vector<s32> holdcounts;
// next_row is the row where fill_holder expects the next bound.
s32 nr_doubles, next_row;

void binerror(wsrec *ws, s32 row, s32 col) {
    uchar text[LSTR_BUF + 1];
    uchar cell[CELLNAME_BUF];
    bufmess(ERR_BINS, text);
    ssmakecell(cell, s16(row), s16(col), 0, s16(ws->refstyle));
    ustrcat(text, cell);
    serror(text, ERR_BINS);
}

// Finds a cell without creating one. A row or column outside the stored range, an unused cell and
// a cleared cell all give null, so callers see them alike as empty.
const cellrec *stored(wsrec *ws, s32 r, s32 c) {
    if (r < 0 || r > ws->lastrow) return nullptr;
    rowrec *rp = ws->rowtab[r];
    if (!rp || c < rp->c1 || c > rp->c2) return nullptr;
    const cellrec *x = rp->cell(s16(c));
    return x->flags && !(x->flags & CF_CLEARED) ? x : nullptr;
}

// The bounds, in rows, one column, increasing; every row holds one.
u16 fill_holder(wsrec *ws, const blk &b) {
    next_row = b.r1;
    for (s32 r = b.r1; r <= b.r2; r++) {
        for (s32 c = b.c1; c <= b.c2; c++) {
            const cellrec *x = stored(ws, r, c);
            if (!x) continue;
            // An accepted bound moves next_row on, so a second number in the same row fails here
            // and is reported itself. A number further down means a gap, and the skipped row is
            // reported: with bounds in rows 5 and 7 only, the message names row 6.
            if (cellkind(x) != CK_NUMBER || r != next_row) {
                if (cellkind(x) == CK_NUMBER && r > next_row) binerror(ws, next_row, b.c1);
                else binerror(ws, r, c);
                return 0;
            }
            const s32 i = r - b.r1;
            // Written as a negated "greater" so that equal bounds and NaN are refused too; the
            // binary search in get_counts needs strictly rising bounds.
            if (i > 0 && !(x->v.num > holddoubles[size_t(i - 1)])) {
                binerror(ws, r, c);
                return 0;
            }
            holddoubles[size_t(i)] = x->v.num;
            next_row++;
        }
    }
    // Catches empty rows at the end of the block, which the loop passes without complaint.
    if (next_row <= b.r2) {
        binerror(ws, next_row, b.c1);
        return 0;
    }
    return 1;
}

void get_counts(wsrec *ws, const blk &b) {
    const s32 nb = nr_doubles - 1;
    const s32 last = std::min<s32>(b.r2, ws->lastrow);
    for (s32 r = std::max<s32>(b.r1, 0); r <= last; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 c = std::max<s32>(b.c1, rp->c1); c <= std::min<s32>(b.c2, rp->c2); c++) {
            const cellrec *x = rp->cell(s16(c));
            if ((x->flags & CF_CLEARED) || cellkind(x) != CK_NUMBER) continue;
            const double v = x->v.num;
            // Finds the first bound not below v, so interval i takes values above bound i - 1 up
            // to and including bound i. With bounds 10, 20, 30, the value 20 goes to slot 1, 25 to
            // slot 2 and 31 to slot 3.
            s32 i = s32(std::lower_bound(holddoubles.begin(), holddoubles.begin() + nb, v) - holddoubles.begin());
            // The bound below is strictly less than v here, so this matters only where DCOMP
            // treats two differing numbers as equal.
            if (i > 0 && DCOMP(&v, &holddoubles[size_t(i - 1)]) == 0) i--;
            holdcounts[size_t(i)]++;
        }
    }
}

u16 distribute(wsrec *ws) {
    if (ws->distblk.r1 == BLK_NONE) {
        error(ERR_NOVALUES);
        return 0;
    }
    if (ws->binblk.r1 == BLK_NONE) {
        error(ERR_NOBINS);
        return 0;
    }
    const blk bins = ws->binblk;
    // The counts need a column right of the bins and a row below them, so a block touching the
    // last index of either is refused.
    if (bins.r2 >= LASTRC || bins.c2 >= LASTRC) {
        error(ERR_EDGE);
        return 0;
    }
    mxblock counts{blk{bins.r1, s16(bins.r2 + 1), s16(bins.c2 + 1), s16(bins.c2 + 1)}, 0, ws};
    if (!no_locks(&counts)) return 0;
    const s32 rows = bins.r2 - bins.r1 + 1;
    try {
        holddoubles.assign(size_t(rows) + 1, 0.0);
        holdcounts.assign(size_t(rows) + 1, 0);
    } catch (const std::bad_alloc &) {
        error(ERR_MEMORY);
        return 0;
    }
    nr_doubles = rows + 1;
    // The bounds are checked in full before the first count is written, so bad bins leave the
    // cells as they were.
    if (!fill_holder(ws, bins)) return 0;
    get_counts(ws, ws->distblk);
    for (s32 i = 0; i <= rows; i++) {
        const s16 r = s16(bins.r1 + i), c = counts.b.c1;
        getcell(ws, r, c);
        cellrec p{};
        if (apitem && !(aitem.flags & CF_CLEARED)) {
            p.fmt = aitem.fmt;
            p.style = aitem.style;
            p.marks = u8(aitem.marks & CM_BORDERS);
            p.flags = u8(aitem.flags & CF_LOCKED);
        } else if (apitem) {
            p.flags = u8(aitem.flags & CF_LOCKED);
        }
        // Holds the style while the put replaces the cell it was taken from; the hold is given
        // back whether or not the put succeeds.
        ssstyleinc(ws, p.style);
        u16 ok = mx_putnumber(ws, r, c, double(holdcounts[size_t(i)]), &p);
        ssstylefree(ws, p.style);
        if (!ok) break;
    }
    ws->calcpend = 1;
    ssinvalidate(ws, counts.b.r1, counts.b.r2, counts.b.c1, counts.b.c2, 384, 276);
    return 1;
}

}  // namespace

// 1 remembers the marked block as the values and any other nonzero param as the bins; 0 then
// counts with the two blocks kept on the sheet.
u16 ssdist(u8 param) {
    wsrec *ws = cmdsheet();
    if (!ws) return 0;
    if (param != 0) {
        blk b;
        if (!clipmkblk(&b)) return 0;
        b = blknormal(b);
        (param == 1 ? ws->distblk : ws->binblk) = b;
        return 1;
    }
    u16 ok = distribute(ws);
    holddoubles.clear();
    holddoubles.shrink_to_fit();
    holdcounts.clear();
    holdcounts.shrink_to_fit();
    return ok;
}
