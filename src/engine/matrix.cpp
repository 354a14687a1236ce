// The matrix command over the marked blocks of the front sheet window.
#include "engine/matrix.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

// Runs the matrix command. ssmatrix reads an operation byte and a parameter byte, and each
// operation takes its operands in marking order through get_a_block, sources first and destination
// last. Sizes, overlap and locks are tested before any cell is written. Elements are read and
// written through an mxblock, so a block can be used as it stands or with rows and columns
// exchanged. Determinant, inverse and linear system share gauss_jordan, which works on a copy in
// memory and leaves the determinant in determnt; the transpose exchanges cell records in place
// instead.
u16 mx_blank, mx_constant, mx_formula;
double determnt;

namespace {

enum {
    ERR_MEMORY = 21, ERR_NEGATIVE = 1004, ERR_OVERLAP = 1005, ERR_NOBLOCK = 1016, ERR_SOLVE = 1017,
    ERR_INVERT = 1018, ERR_SHAPE = 1019, ERR_DIMS = 1021, ERR_EDGE = 1033,
};
enum : u16 { FMT_FIXED2 = 0x0012 };

// The element's cell position.
void elementpos(const mxblock *m, s32 i, s32 j, s32 *r, s32 *c) {
    // Exchanging the indexes lets callers ignore the orientation: with first row 5 and first
    // column 2, element (3, 0) of a transposed block is at row 5, column 5.
    if (m->transposed) std::swap(i, j);
    *r = m->b.r1 + i;
    *c = m->b.c1 + j;
}

}  // namespace

u16 get_a_block(mxblock *m) {
    blk b;
    if (!clipmkblk(&b)) {
        error(ERR_NOBLOCK);
        return 0;
    }
    // The dimension and overlap tests subtract and compare corners directly, so they need first <=
    // last in both directions.
    b = blknormal(b);
    *m = mxblock{b, 0, cmdsheet()};
    return 1;
}

s32 row_dimension(const mxblock *m) {
    // Both corners belong to the block, hence the + 1: rows 3 to 5 are three rows.
    return m->transposed ? m->b.c2 - m->b.c1 + 1 : m->b.r2 - m->b.r1 + 1;
}

s32 col_dimension(const mxblock *m) {
    return m->transposed ? m->b.r2 - m->b.r1 + 1 : m->b.c2 - m->b.c1 + 1;
}

// Cuts the block to the largest square at its top left corner and returns the side. Rows 0..4 by
// columns 0..2 give n = 2, so the block becomes rows 0..2 by columns 0..2 and the result is 3.
s32 minimize_dimension(mxblock *m) {
    s32 n = std::min(m->b.r2 - m->b.r1, m->b.c2 - m->b.c1);
    m->b.r2 = s16(m->b.r1 + n);
    m->b.c2 = s16(m->b.c1 + n);
    return n + 1;
}

u16 good_block(const blk *b) {
    if (b->r1 < 0 || b->r2 < 0 || b->c1 < 0 || b->c2 < 0) {
        error(ERR_NEGATIVE);
        return 0;
    }
    return 1;
}

u16 no_intersect(const mxblock *a, const mxblock *b) {
    // Two closed ranges meet when each starts no later than the other ends, so rows 1..3 and 3..5
    // share row 3. It is an overlap only if the columns meet as well and both blocks are on the
    // same sheet.
    if (a->ws == b->ws && a->b.r1 <= b->b.r2 && b->b.r1 <= a->b.r2 && a->b.c1 <= b->b.c2 &&
        b->b.c1 <= a->b.c2) {
        error(ERR_OVERLAP);
        return 0;
    }
    return 1;
}

u16 no_locks(const mxblock *m) {
    zblkguard keep;
    // checkcells takes no block argument; it gets the sheet and the block through the global zblk,
    // which must be set before the call.
    zblk.sheet = m->ws;
    zblk.block = m->b;
    return checkcells(1);
}

void mt_invalid(const mxblock *m, s32 rows, s32 cols) {
    s32 r, c;
    elementpos(m, rows - 1, cols - 1, &r, &c);
    ssinvalidate(m->ws, m->b.r1, s16(r), m->b.c1, s16(c), 384, 276);
}

// Yields 0 for whatever is not a number, and tells the cases apart through the three globals: a
// missing or cleared cell sets mx_blank, a number sets mx_constant or mx_formula, and other
// contents such as text set none. Each call overwrites them, so a caller must look before reading
// the next element.
double get_matrix_element(const mxblock *m, s32 i, s32 j) {
    s32 r, c;
    elementpos(m, i, j, &r, &c);
    mx_blank = mx_constant = mx_formula = 0;
    getcell(m->ws, s16(r), s16(c));
    u8 kind = cellkind(&aitem);
    if (!apitem || kind <= CK_ATTR || (aitem.flags & CF_CLEARED)) {
        mx_blank = 1;
        return 0;
    }
    if (kind != CK_NUMBER) return 0;
    if (aitem.flags & CF_FORMULA) mx_formula = 1;
    else mx_constant = 1;
    return aitem.v.num;
}

u16 mx_putnumber(wsrec *ws, s16 row, s16 col, double v, const cellrec *proto) {
    // The old cell must be looked up and blanked before the new one is entered, because
    // sscheckform and blanker work on the record that getcell has just found.
    getcell(ws, row, col);
    sscheckform(ws, apitem);
    if (apitem) blanker(ws, apitem, 0);
    cellrec p = *proto;
    p.v.num = v;
    if (!enter_item(ws, row, col, nullptr, &p, EK_NUMBER, 0)) return 0;
    epitem->formula = 0;  // read by formulas, for all we know
    return 1;
}

u16 enter_value(const mxblock *m, s32 i, s32 j, double v) {
    s32 r, c;
    elementpos(m, i, j, &r, &c);
    // Tested while still 32 bits wide: a cast to s16 would turn 32768 into -32768.
    if (r < 0 || r > LASTRC || c < 0 || c > LASTRC) {
        error(ERR_NEGATIVE);
        return 0;
    }
    cellrec p{};
    p.fmt = FMT_FIXED2;
    return mx_putnumber(m->ws, s16(r), s16(c), v, &p);
}

u16 mx_budget(s64 rows, s64 cols) {
    // Negative sizes are refused first, since the casts to u64 would make them huge. Every cell is
    // counted at twice its record size, so 100 x 100 needs room for 20000 records.
    if (rows < 0 || cols < 0 || u64(rows) * u64(cols) * sizeof(cellrec) * 2 > cellbudget()) {
        error(ERR_MEMORY);
        return 0;
    }
    return 1;
}

// Gauss-Jordan elimination with full pivoting on a copy of the source. Step k takes the largest
// remaining element as pivot and notes its position in prow[k] and pcol[k]; rows and columns are
// never moved, so the results are put in order through these two arrays at the end. A singular
// matrix is found before the first write, which leaves the destination as it was. dst is not used
// for GJ_DETERM and may be null there.
u16 gauss_jordan(const mxblock *src, s16 mode, const mxblock *dst) {
    const s32 r = row_dimension(src);
    const s32 c = mode == GJ_SOLVE ? r + 1 : r;
    determnt = 1;
    if (u64(r) * u64(c) * sizeof(double) > cellbudget()) {
        error(ERR_MEMORY);
        return 0;
    }
    std::vector<s16> prow, pcol, map;
    std::vector<double> a, buf;
    try {
        prow.assign(size_t(r), 0);
        pcol.assign(size_t(c), 0);
        map.assign(size_t(c), 0);
        a.assign(size_t(r) * size_t(c), 0.0);
        buf.assign(size_t(c), 0.0);
    } catch (const std::bad_alloc &) {
        error(ERR_MEMORY);
        return 0;
    }
    for (s32 i = 0; i < r; i++)
        for (s32 j = 0; j < c; j++) a[size_t(i) * c + j] = get_matrix_element(src, i, j);
    std::vector<u8> rowdone(size_t(r), 0), coldone(size_t(c), 0);
    double tol = 0;
    for (s32 k = 0; k < r; k++) {
        s32 pr = -1, pc = -1;
        double best = -1;
        for (s32 i = 0; i < r; i++) {
            if (rowdone[size_t(i)]) continue;
            for (s32 j = 0; j < r; j++) {
                if (coldone[size_t(j)]) continue;
                double v = std::fabs(a[size_t(i) * c + j]);
                // best starts at -1 and equality counts, so a pivot is found even when all
                // remaining elements are 0; among equals the last one scanned wins.
                if (v >= best) {
                    best = v;
                    pr = i;
                    pc = j;
                }
            }
        }
        prow[size_t(k)] = s16(pr);
        pcol[size_t(k)] = s16(pc);
        rowdone[size_t(pr)] = coldone[size_t(pc)] = 1;
        const double piv = a[size_t(pr) * c + pc];
        determnt *= piv;
        // The first pivot is the largest element of the matrix, so the singularity limit scales
        // with the data: a first pivot of 500 gives 5e-10.
        if (k == 0) tol = std::fabs(piv) * 1e-12;
        if (mode == GJ_DETERM) {
            // A zero pivot makes the determinant 0 for good. Skipping the step avoids dividing by
            // it, while its position is already noted, so the permutation below stays complete.
            if (piv == 0) continue;
        } else if (!(std::fabs(piv) > tol) || piv == 0) {
            error(mode == GJ_SOLVE ? ERR_SOLVE : ERR_INVERT);
            return 0;
        }
        double *prw = &a[size_t(pr) * c];
        for (s32 j = 0; j < c; j++) buf[size_t(j)] = prw[j] / piv;
        if (mode != GJ_DETERM) std::memcpy(prw, buf.data(), sizeof(double) * size_t(c));
        // The inverse is built in the same array: a finished pivot column is no longer needed and
        // takes the column of the inverse that belongs to it. This is why GJ_INVERT goes on
        // updating finished columns while the other modes skip them.
        if (mode == GJ_INVERT) prw[pc] = 1 / piv;
        for (s32 i = 0; i < r; i++) {
            if (i == pr || (mode == GJ_DETERM && rowdone[size_t(i)])) continue;
            double *row = &a[size_t(i) * c];
            // Kept in a local because GJ_INVERT overwrites row[pc] on the next line, before the
            // loop uses the factor.
            const double f = row[pc];
            if (mode == GJ_INVERT) row[pc] = -f / piv;
            for (s32 j = 0; j < c; j++) {
                if (j == pc || (mode != GJ_INVERT && coldone[size_t(j)])) continue;
                row[j] -= f * buf[size_t(j)];
            }
        }
    }
    if (mode == GJ_DETERM) {
        // The product of the pivots has the right size but not always the right sign. For the rows
        // (0 1) and (1 0) the pivots are (1, 0) and (0, 1), their product is 1, map becomes {1,
        // 0}, and the one exchange needed turns the result into -1.
        for (s32 k = 0; k < r; k++) map[size_t(prow[size_t(k)])] = pcol[size_t(k)];
        // The permutation's parity by sorting it with exchanges.
        u32 swaps = 0;
        for (s32 i = 0; i < r; i++)
            while (map[size_t(i)] != i) {
                // Puts one value into its own place each time, so the loop must end.
                std::swap(map[size_t(i)], map[size_t(map[size_t(i)])]);
                swaps++;
            }
        if (swaps & 1) determnt = -determnt;
        return 1;
    }
    if (mode == GJ_SOLVE) {
        mt_invalid(dst, r, 1);
        // The row that gave the pivot of column pcol[i] now holds that unknown in the constants
        // column r. The single row 2 6 has pivot 2 and gives 6 / 2 = 3.
        for (s32 i = 0; i < r; i++)
            if (!enter_value(dst, pcol[size_t(i)], 0, a[size_t(prow[size_t(i)]) * c + r])) return 0;
        return 1;
    }
    mt_invalid(dst, r, r);
    // Undoes the pivot order, with rows and columns changing roles. For the rows (0 2) and (4 0)
    // the first pivot is the 4 at (1, 0); its 1/4 stays there in the array but is entered at
    // element (0, 1) of the inverse.
    for (s32 i = 0; i < r; i++)
        for (s32 j = 0; j < r; j++)
            if (!enter_value(dst, pcol[size_t(i)], prow[size_t(j)], a[size_t(prow[size_t(i)]) * c + pcol[size_t(j)]]))
                return 0;
    return 1;
}

u16 ssdeterm() {
    mxblock src, dst;
    if (!get_a_block(&src) || !get_a_block(&dst)) return 0;
    minimize_dimension(&src);
    // Cut to one cell before the tests, so the rest of the marked destination may be locked or
    // overlap the source.
    dst.b.r2 = dst.b.r1;
    dst.b.c2 = dst.b.c1;
    if (!no_intersect(&src, &dst) || !no_locks(&dst) || !good_block(&dst.b)) return 0;
    if (!gauss_jordan(&src, GJ_DETERM, nullptr)) return 0;
    mt_invalid(&dst, 1, 1);
    return enter_value(&dst, 0, 0, determnt);
}

u16 ssinvert() {
    mxblock src, dst;
    if (!get_a_block(&src) || !get_a_block(&dst)) return 0;
    s32 n = minimize_dimension(&src);
    if (!good_block(&dst.b)) return 0;
    // Only the destination's top left corner counts; its size comes from the source. The far
    // corner is checked in 32 bits before it is stored as s16.
    if (dst.b.r1 + n - 1 > LASTRC || dst.b.c1 + n - 1 > LASTRC) {
        error(ERR_NEGATIVE);
        return 0;
    }
    dst.b.r2 = s16(dst.b.r1 + n - 1);
    dst.b.c2 = s16(dst.b.c1 + n - 1);
    if (!mx_budget(n, n)) return 0;
    if (!no_intersect(&src, &dst) || !no_locks(&dst)) return 0;
    return gauss_jordan(&src, GJ_INVERT, &dst);
}

u16 ssnsolve() {
    mxblock src, dst;
    if (!get_a_block(&src) || !get_a_block(&dst)) return 0;
    s32 n = row_dimension(&src);
    // The source holds n equations of n coefficients each, with the constants in the last column,
    // so 3 rows need 4 columns.
    if (col_dimension(&src) != n + 1) {
        error(ERR_SHAPE);
        return 0;
    }
    if (!good_block(&dst.b)) return 0;
    // A destination wider than one column takes the solution along its first row. With transposed
    // set, element (i, 0) lands in column c1 + i, so gauss_jordan needs no case for it.
    if (dst.b.c2 > dst.b.c1) {
        dst.transposed = 1;
        if (dst.b.c1 + n - 1 > LASTRC) {
            error(ERR_NEGATIVE);
            return 0;
        }
        dst.b.r2 = dst.b.r1;
        dst.b.c2 = s16(dst.b.c1 + n - 1);
    } else {
        if (dst.b.r1 + n - 1 > LASTRC) {
            error(ERR_NEGATIVE);
            return 0;
        }
        dst.b.r2 = s16(dst.b.r1 + n - 1);
    }
    if (!no_intersect(&src, &dst) || !no_locks(&dst)) return 0;
    return gauss_jordan(&src, GJ_SOLVE, &dst);
}

u16 ssmxmult() {
    mxblock p, q, r;
    if (!get_a_block(&p) || !get_a_block(&q) || !get_a_block(&r)) return 0;
    const s32 pr = row_dimension(&p), pc = col_dimension(&p), qc = col_dimension(&q);
    // A single cell stands for the top left corner and grows to the size of the product; a larger
    // destination must match exactly. A 2 x 3 block times a 3 x 4 block needs 2 x 4.
    if (r.b.r1 == r.b.r2 && r.b.c1 == r.b.c2) {
        if (r.b.r1 + pr - 1 > LASTRC || r.b.c1 + qc - 1 > LASTRC) {
            error(ERR_NEGATIVE);
            return 0;
        }
        r.b.r2 = s16(r.b.r1 + pr - 1);
        r.b.c2 = s16(r.b.c1 + qc - 1);
    }
    if (!no_locks(&r) || !good_block(&r.b)) return 0;
    if (pc != row_dimension(&q) || row_dimension(&r) != pr || col_dimension(&r) != qc) {
        error(ERR_DIMS);
        return 0;
    }
    if (!mx_budget(pr, qc) || !mx_budget(pc, qc)) return 0;
    mt_invalid(&r, pr, qc);
    if (!no_intersect(&p, &r) || !no_intersect(&q, &r) || !good_block(&r.b)) return 0;
    std::vector<double> qm, row;
    try {
        qm.resize(size_t(pc) * size_t(qc));
        row.resize(size_t(pc));
    } catch (const std::bad_alloc &) {
        error(ERR_MEMORY);
        return 0;
    }
    // q is read once into memory because each of its columns is used again for every row of p; of
    // p only the current row is held.
    for (s32 j = 0; j < pc; j++)
        for (s32 m = 0; m < qc; m++) qm[size_t(j) * qc + m] = get_matrix_element(&q, j, m);
    for (s32 i = 0; i < pr; i++) {
        for (s32 j = 0; j < pc; j++) row[size_t(j)] = get_matrix_element(&p, i, j);
        for (s32 m = 0; m < qc; m++) {
            double sum = 0;
            for (s32 j = 0; j < pc; j++) sum += qm[size_t(j) * qc + m] * row[size_t(j)];
            if (!enter_value(&r, i, m, sum)) return 0;
        }
    }
    return 1;
}

// Exchanges two whole cell records, format included. Returns 0 and changes nothing unless both
// cells already have a slot in their rows.
u16 xchange_item(wsrec *ws, s16 r1, s16 c1, s16 r2, s16 c2) {
    rowrec *a = r1 <= ws->lastrow ? ws->rowtab[r1] : nullptr;
    rowrec *b = r2 <= ws->lastrow ? ws->rowtab[r2] : nullptr;
    if (!a || !b || c1 < a->c1 || c1 > a->c2 || c2 < b->c1 || c2 > b->c2) return 0;
    std::swap(*a->cell(c1), *b->cell(c2));
    return 1;
}

u16 sstransp() {
    mxblock m;
    if (!get_a_block(&m)) return 0;
    if (!good_block(&m.b)) return 0;
    wsrec *ws = m.ws;
    // h and w are last minus first, one less than the sizes, so r0 + w and c0 + h are the last row
    // and column of the transposed shape.
    const s32 r0 = m.b.r1, c0 = m.b.c1, h = m.b.r2 - m.b.r1, w = m.b.c2 - m.b.c1;
    if (r0 + w > LASTRC || c0 + h > LASTRC) {
        error(ERR_EDGE);
        return 0;
    }
    const s32 s = std::min(h, w), b = std::max(h, w);
    // The old and the new shape together form an L: the tall part is tested here, what is left on
    // the right below. With h = 1 and w = 3 these are rows 0..3 by columns 0..1, then rows 0..1 by
    // columns 2..3, counted from the corner.
    mxblock work{blk{s16(r0), s16(r0 + b), s16(c0), s16(c0 + s)}, 0, ws};
    if (!no_locks(&work)) return 0;
    if (s != b) {
        mxblock rest{blk{s16(r0), s16(r0 + s), s16(c0 + s + 1), s16(c0 + b)}, 0, ws};
        if (!no_locks(&rest)) return 0;
    }
    if (!mx_budget(b + 1, b + 1)) return 0;
    // Every slot of both shapes first, so that a failure exchanges nothing.
    for (s32 i = 0; i <= b; i++) {
        // Rows of both shapes need the columns their mirror cells use; rows
        // whose cells and mirrors are all missing need nothing.
        s32 last = i <= s ? b : s;
        bool any = false;
        for (s32 k = 0; k <= last && !any; k++) {
            getcell(ws, s16(r0 + i), s16(c0 + k));
            if (apitem && apitem->flags) any = true;
            getcell(ws, s16(r0 + k), s16(c0 + i));
            if (apitem && apitem->flags) any = true;
        }
        if (any && !enter_vector(ws, s16(r0 + i), s16(c0), s16(c0 + last))) {
            error(ERR_MEMORY);
            return 0;
        }
    }
    // Visits only cells below the diagonal, since meeting a pair twice would swap it back. The
    // limit j <= s leaves out positions that lie in neither shape.
    for (s32 i = 1; i <= b; i++)
        for (s32 j = 0; j < i && j <= s; j++) {
            rowrec *ra = r0 + i <= ws->lastrow ? ws->rowtab[r0 + i] : nullptr;
            rowrec *rb = r0 + j <= ws->lastrow ? ws->rowtab[r0 + j] : nullptr;
            cellrec *x = ra && c0 + j >= ra->c1 && c0 + j <= ra->c2 ? ra->cell(s16(c0 + j)) : nullptr;
            cellrec *y = rb && c0 + i >= rb->c1 && c0 + i <= rb->c2 ? rb->cell(s16(c0 + i)) : nullptr;
            if (x && y) std::swap(*x, *y);
        }
    // Painting is held off while the selection changes to the transposed shape; both the old and
    // the new area are invalidated afterwards.
    u16 keep = painton;
    painton = 0;
    if (psswin) ssmovecursor(psswin, 60747, s16(r0), s16(c0), s16(r0 + w), s16(c0 + h));
    painton = keep;
    ssinvalidate(ws, s16(r0), s16(r0 + h), s16(c0), s16(c0 + w), 384, 276);
    ssinvalidate(ws, s16(r0), s16(r0 + w), s16(c0), s16(c0 + h), 384, 276);
    ws->ordstale = 1;
    ws->calcall = 1;
    return 1;
}

u16 ssmatrix(u8 *args) {
    u8 op = 0, param = 0;
    if (!clipraw(&args, &op)) return 0;
    // The parameter byte may be absent and then stays 0; only ssdist uses it.
    clipraw(&args, &param);
    setupmkblks();
    wsrec *ws = cmdsheet();
    u16 result = 0;
    switch (op) {
    case 0: result = ssdeterm(); break;
    case 1: result = ssinvert(); break;
    case 2: result = ssmxmult(); break;
    case 3: result = ssnsolve(); break;
    case 4: result = ssregres(); break;
    case 5: result = ssdist(param); break;
    case 6: result = sstransp(); break;
    default: error(12); return 0;
    }
    // Done even when the operation failed, because it may have written some cells before failing.
    if (ws) {
        ws->modified = 1;
        ws->changes++;
    }
    return result;
}
