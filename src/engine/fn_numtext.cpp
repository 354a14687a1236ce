// Built-in functions of numbers, logic, list statistics, text, dates and
// times, on the value stack.
#include <algorithm>
#include <cstring>

#include "engine/cells.h"
#include "engine/fn_builtin.h"
#include "engine/fn_date.h"
#include "engine/fn_math.h"
#include "engine/fn_stat.h"
#include "engine/fn_text.h"
#include "engine/recalc.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/chars.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/ustr.h"
#include "lib/zmath.h"
#include "vxtokens.h"

using namespace fnx;

namespace fnx {

// Each built-in gets e, its first argument on the value stack, with later arguments from e + 1 on,
// and leaves its single result in that same slot. A text argument has to be copied or read, then
// released or popped, before put or puterr writes over the slot.
void put(valrec *e, double v) { pushdouble(e, v); }
void puterr(valrec *e, u16 code) { set_perr(e, code); }

// Sorts n arguments by the letters in kinds: 't' copies into the next text buffer, any other
// letter fills the next number. The two are counted apart, so "tnnt" fills texts[0], nums[0],
// nums[1] and texts[1]. On false the first error found is already the result in e, and the caller
// must just return.
bool take(valrec *e, u16 n, const char *kinds, double *nums, uchar (*texts)[LSTR_BUF + 1]) {
    for (u16 i = 0; i < n; i++) {
        if (e[i].type == VT_ERROR) {
            // The code is read out before poprelease gives up the slots.
            u16 code = e[i].v.err;
            poprelease(e, n);
            set_perr(e, code);
            return false;
        }
    }
    int ni = 0, ti = 0;
    for (u16 i = 0; i < n; i++) {
        const valrec *a = e + i;
        if (kinds[i] == 't') {
            clstr t = vstext(a);
            // Texts are counted: byte 0 holds the length, so length + 1 bytes are copied. The zero
            // put after them also makes the copy usable as a C string, which is why the buffers
            // have LSTR_BUF + 1 bytes.
            memcpy(texts[ti], t, size_t(t[0]) + 1);
            texts[ti][t[0] + 1] = 0;
            ti++;
        } else {
            // An argument that is not a number counts as 0 here; errors were dealt with by the
            // first loop.
            nums[ni++] = a->type == VT_NUMBER ? a->v.num : 0.0;
        }
    }
    poprelease(e, n);
    return true;
}

}  // namespace fnx

namespace {

void putres(valrec *e, fnres r) {
    if (r.err) set_perr(e, r.err);
    else pushdouble(e, r.v);
}
void putbool(valrec *e, bool b) { pushdouble(e, b ? 1.0 : 0.0); }

// ---- Constants and tests -----------------------------------------------------------

void f_false(valrec *e, u16) { put(e, 0); }
void f_true(valrec *e, u16) { put(e, 1); }
void f_calcpending(valrec *e, u16) {
    // www is the current sheet and can be null, which is reported as EV_NOSHEET instead of being
    // followed.
    if (!www) return puterr(e, EV_NOSHEET);
    putbool(e, www->calcall || www->calcpend || www->ordstale);
}
void f_circular(valrec *e, u16) {
    if (!www) return puterr(e, EV_NOSHEET);
    put(e, www->circular);
}
void f_e(valrec *e, u16) { put(e, 2.718281828459045); }
void f_pi(valrec *e, u16) { put(e, 3.141592653589793); }

void f_iserr(valrec *e, u16) {
    // EV_NA is left out on purpose of the test, so a not-available value gives 0 here and 1 only
    // from f_isna. The answer is worked out before vsrelease, while the slot still holds the
    // value.
    bool r = e->type == VT_ERROR && e->v.err != EV_NA;
    vsrelease(e);
    putbool(e, r);
}
void f_isna(valrec *e, u16) {
    if (e->type == VT_ERROR) {
        if (e->v.err == EV_NA) put(e, 1);
        return;  // another error stays the result
    }
    vsrelease(e);
    put(e, 0);
}
void f_isnumber(valrec *e, u16) {
    // An error is not answered with 0: it stays in the slot as the result. f_istext, f_isblank,
    // f_columns and f_rows do the same.
    if (e->type == VT_ERROR) return;
    bool r = e->type == VT_NUMBER;
    vsrelease(e);
    putbool(e, r);
}
void f_istext(valrec *e, u16) {
    if (e->type == VT_ERROR) return;
    bool r = istext(e);
    vsrelease(e);
    putbool(e, r);
}
void f_isblank(valrec *e, u16) {
    if (e->type == VT_ERROR) return;
    if (!isref(e)) {
        vsrelease(e);
        return puterr(e, EV_NOTREF);
    }
    wsrec *ws = vsrefsheet(e);
    if (!ws) return puterr(e, EV_NOSHEET);
    // getcell leaves the cell in the shared aitem, which must be read before another lookup
    // replaces it. Only the cell at r1, c1 is examined, even when the reference spans a block.
    getcell(ws, e->v.ref.r1, e->v.ref.c1);
    u8 k = cellkind(&aitem);
    // A cell counts as blank when it was cleared, is empty, or is of kind CK_ATTR.
    putbool(e, (aitem.flags & CF_CLEARED) || k == CK_EMPTY || k == CK_ATTR);
}
void f_fileexists(valrec *e, u16) {
    if (!popstr(e, 1)) return;
    uchar name[LSTR_BUF + 1];
    memcpy(name, curpstr[0], size_t(curpstr[0][0]) + 1);
    name[name[0] + 1] = 0;
    // An empty name gives 0 without asking FLExists.
    putbool(e, name[0] && FLExists(name));
}
void f_errfn(valrec *e, u16) { puterr(e, EV_ERRFN); }
void f_na(valrec *e, u16) { puterr(e, EV_NA); }

// ---- Numbers -------------------------------------------------------------------------

// A one-argument function with a core of its own.
template <fnres (*F)(double)> void num1(valrec *e, u16) {
    // A false from popnum ends the function with nothing more written, so what popnum left in the
    // slot is the result. Every caller that tests popnum, popstr or poplong relies on this.
    if (!popnum(e, 1)) return;
    putres(e, F(curval[0]));
}
// The same, where a non-number is outside the domain.
template <fnres (*F)(double)> void num1strict(valrec *e, u16) {
    // Errors are let past this test so that popnum deals with them as it does in num1; text and
    // other kinds become EV_DOMAIN instead of being converted.
    if (e->type != VT_NUMBER && e->type != VT_ERROR) {
        vsrelease(e);
        return puterr(e, EV_DOMAIN);
    }
    if (!popnum(e, 1)) return;
    putres(e, F(curval[0]));
}
template <fnres (*F)(double, double)> void num2(valrec *e, u16) {
    if (!popnum(e, 2)) return;
    putres(e, F(curval[0], curval[1]));
}
// zornumfn1 is handed the stack slot itself, so there is no popnum or putres here.
template <numfn1 F> void wrap1(valrec *e, u16) { zornumfn1(e, F); }

// The c_ functions wrap plain arithmetic and the cores that cannot fail in an fnres, the return
// type that num1 and num2 require of their template argument.
fnres c_abs(double x) { return fn_ok(x < 0 ? -x : x); }
fnres c_int(double x) { return fn_ok(fm_int(x)); }
fnres c_sign(double x) { return fn_ok(fm_sign(x)); }
fnres c_round(double x, double n) { return fn_ok(fm_round(x, n)); }
fnres c_atan2(double x, double y) { return fn_ok(fm_atan2(x, y)); }
fnres c_deg(double x) { return fn_ok(x * 57.29577951308232); }
fnres c_rad(double x) { return fn_ok(x * 0.017453292519943295); }
fnres c_asinh(double x) {
    double r;
    zorasinh(&x, &r);
    return fn_ok(r);
}

void f_bits(valrec *e, u16 op) {
    if (!poplong(e, 2)) return;
    s32 a = curlong[0], b = curlong[1];
    // The operation works on signed 32-bit values, so a result with the top bit set comes out
    // negative. With 6 and 3, and gives 2, or gives 7 and exclusive or gives 5.
    put(e, double(op == 0 ? (a & b) : op == 1 ? (a | b) : (a ^ b)));
}
void f_bitand(valrec *e, u16) { f_bits(e, 0); }
void f_bitor(valrec *e, u16) { f_bits(e, 1); }
void f_bitxor(valrec *e, u16) { f_bits(e, 2); }
void f_mod(valrec *e, u16) {
    // Whichever error an argument holds, the result is EV_DOMAIN, where num2 would leave it to
    // popnum. With errors gone, the result of popnum needs no test.
    if (e[0].type == VT_ERROR || e[1].type == VT_ERROR) {
        poprelease(e, 2);
        return puterr(e, EV_DOMAIN);
    }
    popnum(e, 2);
    putres(e, fm_mod(curval[0], curval[1]));
}
void f_exp(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    putres(e, fm_exp(curval[0]));
}
// ccc and rrr count from 0 while the functions report from 1. Together with www they name the cell
// that f_self fetches.
void f_column(valrec *e, u16) { put(e, double(ccc) + 1); }
void f_row(valrec *e, u16) { put(e, double(rrr) + 1); }
void f_columns(valrec *e, u16) {
    if (e->type == VT_ERROR) return;
    if (!isref(e)) {
        vsrelease(e);
        return puterr(e, EV_NOTREF);
    }
    popregion(e);
    // Both end columns belong to the block, hence the + 1: c1 = 2 and c2 = 4 give 3. The corners
    // are still read from the slot after popregion, and put overwrites them only once the value is
    // worked out.
    put(e, double(e->v.ref.c2) - e->v.ref.c1 + 1);
}
void f_rows(valrec *e, u16) {
    if (e->type == VT_ERROR) return;
    if (!isref(e)) {
        vsrelease(e);
        return puterr(e, EV_NOTREF);
    }
    popregion(e);
    put(e, double(e->v.ref.r2) - e->v.ref.r1 + 1);
}
void f_rgb(valrec *e, u16) {
    if (!popnum(e, 3)) return;
    putres(e, fm_rgb(curval[0], curval[1], curval[2]));
}
// The template argument is the address of the colour, so its value is read at each call and not
// fixed at registration.
template <drcolor *C> void colour(valrec *e, u16) { pushrgb(e, *C); }
void f_self(valrec *e, u16) { fetchcell(e, www, rrr, ccc); }

// ---- List statistics -------------------------------------------------------------------

// The sums of rows [from, last] of columns [bc1, bc2] into sum (numbers,
// in order) and err (the last error met, kept when none).
void sum_rows(const wsrec *ws, s32 from, s32 last, s32 bc1, s32 bc2, double &sum, u16 &err) {
    // The common case kept tight: numbers add (in order), other kinds
    // are looked at only when met; rows ahead are prefetched.
    rowrec *const *rows = ws->rowtab;
    if (bc1 == bc2) {
        // One column (running totals): one bounds test per row.
        for (s32 r = from; r <= last; r++) {
            const rowrec *row = rows[r];
            // A null entry is a row with no stored cells.
            if (!row) continue;
            // As an unsigned number, a column left of the row's first wraps to a huge offset, so
            // one comparison covers both sides. For a row holding columns 3 to 5, column 2 gives
            // 0xFFFFFFFF and is skipped, while column 4 gives 1 and is read.
            const u32 off = u32(bc1 - row->c1);
            if (off > u32(row->c2 - row->c1)) continue;
            // The cells lie straight after the row header, starting with column c1, so row + 1 is
            // the address of the first one.
            const cellrec *cell = reinterpret_cast<const cellrec *>(row + 1) + off;
            // Keeping CF_CLEARED in the masked value means a cleared number or error equals
            // neither kind below and drops out without a test of its own.
            const u8 f = cell->flags & (CK_MASK | CF_CLEARED);
            // Errors from cells are reduced to two codes: EV_NA stays itself and every other one
            // becomes EV_CELLERR.
            if (f == CK_NUMBER) sum += cell->v.num;
            else if (f == CK_ERROR) err = cell->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR);
        }
        return;
    }
    for (s32 r = from; r <= last; r++) {
        // The bound keeps the look-ahead from reading rowtab past the last row asked for.
        if (r + 12 <= last) __builtin_prefetch(rows[r + 12]);
        const rowrec *row = rows[r];
        if (!row) continue;
        const s32 rc1 = row->c1, rc2 = row->c2;
        const s32 c1 = bc1 > rc1 ? bc1 : rc1;
        const s32 c2 = bc2 < rc2 ? bc2 : rc2;
        // When the row and the block share no column, c1 ends up greater than c2 and the loop
        // below reads nothing.
        const cellrec *cell = reinterpret_cast<const cellrec *>(row + 1) + (c1 - rc1);
        for (s32 c = c1; c <= c2; c++, cell++) {
            u8 f = cell->flags & (CK_MASK | CF_CLEARED);
            if (f == CK_NUMBER) sum += cell->v.num;
            else if (f == CK_ERROR) err = cell->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR);
        }
    }
}

// Feeds every non-empty stored cell of rows [from, last] of the columns to
// the accumulator, row by row.
void feed_rows(statacc *a, const wsrec *ws, s32 from, s32 last, s32 bc1, s32 bc2) {
    // The caller must have ordered the columns and clamped the rows to the sheet, as stat_block
    // does, because rowtab is indexed here without a check.
    for (s32 r = from; r <= last; r++) {
        rowrec *row = ws->rowtab[r];
        if (!row) continue;
        s32 c1 = bc1 > row->c1 ? bc1 : row->c1;
        s32 c2 = bc2 < row->c2 ? bc2 : row->c2;
        const cellrec *cell = row->cells() + (c1 - row->c1);
        for (s32 c = c1; c <= c2; c++, cell++) {
            u8 f = cell->flags;
            if (f & CF_CLEARED) continue;
            switch (f & CK_MASK) {
            case CK_NUMBER: stat_number(a, cell->v.num); break;
            case CK_STEXT:
            case CK_LTEXT: stat_text(a); break;
            case CK_ERROR: stat_error(a, cell->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR)); break;
            // Other kinds reach the accumulator in no form.
            default: break;
            }
        }
    }
}

// ---- Growing blocks while a recalculation replays ------------------------------------

// What a walk of a block left: the block's first row and its columns, the
// last row walked and the state after it (for SUM the block's own sum and
// error; for the others the whole accumulator, taken from its cleared
// state). A later walk of a block with the same first cell and columns that
// reaches at least as far goes on from there: the same values in the same
// order, so the same bits. A slot holds only while no cell it covers is
// stored into (stat_memo_stored) and nothing else ran (stat_memo_forget).
struct walkmemo {
    u32 serial;  // the sheet; 0 for a free slot
    s32 r1, c1, c2, rend;
    // Part of the slot's identity: a MAX and a MIN over the same block keep separate slots, as
    // their accumulators differ.
    u16 stat;
    u16 err;
    double sum;
    statacc acc;
};
// Lookups scan the slots one by one, so a larger number makes each lookup that misses dearer.
enum { NMEMO = 32 };
walkmemo memo[NMEMO];
u32 memonext;
u32 memoused;   // slots handed out since the last forget: memo[0, memoused)
u32 memodepth;  // replays under way that let blocks be reused
// The rows and columns that the slots handed out cover together (only
// grows until the next forget), and the sheet when they are all of one.
s32 boxr1, boxr2, boxc1, boxc2;
u32 boxserial;

// The blocks walked since the last forget, by a hash of the sheet, first
// cell, columns and function: a block takes a slot only when an earlier walk
// shared all of them, so sheets of blocks that no later walk shares keep no
// slots at all. An entry holds for the generation it was written in.
enum { NSEEN = 256 };
u32 seenkey[NSEEN], seengen[NSEEN];
// Starts at 1 because seengen starts zeroed; with 0, unused entries would look current.
u32 memogen = 1;

// True when a walk with this key was seen since the last forget; notes it.
bool seen_before(const wsrec *ws, s32 r1, s32 c1, s32 c2, u16 stat) {
    // Only the hash is kept, so two different blocks can be taken for the same one. That costs at
    // most a slot nobody needs: stored sums are matched by sameblock, which compares every field.
    u32 h = ws->serial * 0x9E3779B1u;
    h = (h ^ u32(r1)) * 0x85EBCA77u;
    h = (h ^ u32(c1) ^ (u32(c2) << 16)) * 0xC2B2AE3Du;
    h ^= stat;
    h ^= h >> 15;
    const u32 i = h % NSEEN;
    if (seengen[i] == memogen && seenkey[i] == h) return true;
    // Each hash has one possible place, so a newer block pushes out an older one, which then
    // counts as unseen again.
    seengen[i] = memogen;
    seenkey[i] = h;
    return false;
}

bool sameblock(const walkmemo &m, const wsrec *ws, s32 r1, s32 c1, s32 c2, u16 stat) {
    return m.serial == ws->serial && m.r1 == r1 && m.c1 == c1 && m.c2 == c2 && m.stat == stat;
}

// The walk of the block that reached no further than last, or null.
walkmemo *memo_find(const wsrec *ws, s32 r1, s32 c1, s32 c2, u16 stat, s32 last) {
    // A saved walk can be extended but not shortened, since a row cannot be taken back out of an
    // accumulator. One that ended at row 20 is therefore no use for a walk to row 10.
    for (u32 i = 0; i < memoused; i++)
        if (sameblock(memo[i], ws, r1, c1, c2, stat) && memo[i].rend <= last) return &memo[i];
    return nullptr;
}

// The slot for the block: the one that was found, the one of the same
// block, or the next in turn.
walkmemo *memo_slot(walkmemo *found, const wsrec *ws, s32 r1, s32 c1, s32 c2, u16 stat, s32 last) {
    // The search that follows finds a slot of the same block that memo_find passed over for
    // reaching too far. Reusing it keeps one slot per block; the caller then sets it back to the
    // shorter walk.
    if (found) return found;
    for (u32 i = 0; i < memoused; i++)
        if (sameblock(memo[i], ws, r1, c1, c2, stat)) return &memo[i];
    // The first slot since the last forget starts the box afresh, as the old bounds mean nothing
    // by then. Later slots only widen it. The bottom row is widened by memo_reach, so a caller has
    // to call that after taking a slot.
    if (!stat_memo_live) {
        boxr1 = r1;
        boxr2 = last;
        boxc1 = c1;
        boxc2 = c2;
        boxserial = ws->serial;
    } else {
        boxr1 = std::min(boxr1, r1);
        boxc1 = std::min(boxc1, c1);
        boxc2 = std::max(boxc2, c2);
        // Slots from more than one sheet set this to 0, and stat_memo_drop then goes by rows and
        // columns alone. It stays 0 until the box is started again.
        if (boxserial != ws->serial) boxserial = 0;
    }
    stat_memo_live = 1;
    // Slots are handed out in a ring: once all 32 are in use, the one handed out longest ago is
    // overwritten.
    walkmemo *m = &memo[memonext];
    memonext = (memonext + 1) % NMEMO;
    if (memoused < NMEMO) memoused++;
    m->serial = ws->serial;
    m->r1 = r1;
    m->c1 = c1;
    m->c2 = c2;
    m->stat = stat;
    m->rend = last;
    return m;
}

// True when the block may take a slot: a slot of the same block is kept,
// or an earlier walk of this replay started at its first cell.
bool memo_shared(const wsrec *ws, s32 r1, s32 c1, s32 c2, u16 stat) {
    // seen_before comes first because it also records the block. The scan after it covers a block
    // that has a slot but whose entry was pushed out by another hash.
    if (seen_before(ws, r1, c1, c2, stat)) return true;
    for (u32 i = 0; i < memoused; i++)
        if (sameblock(memo[i], ws, r1, c1, c2, stat)) return true;
    return false;
}

// The slot's walk now reaches row last.
void memo_reach(walkmemo *m, s32 last) {
    m->rend = last;
    if (last > boxr2) boxr2 = last;
}

// An accumulator as stat_clear left it.
bool cleared(const statacc *a) {
    // The sign bits are tested because -0.0 equals 0 yet is a different starting state, and reuse
    // has to give the same bits as a full walk.
    return a->count == 0 && a->err == 0 && a->first == 1 && !a->var && std::signbit(a->sum) == 0 && a->sum == 0 &&
           std::signbit(a->sumsq) == 0 && a->sumsq == 0 && a->big == 0 && a->keep == 0 && a->vals.empty();
}

// Feeds every non-empty stored cell of the block, row by row.
void stat_block(statacc *a, wsrec *ws, blk b) {
    // b is a copy, so swapping its corners leaves the reference on the stack as it was.
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    // Rows are cut to those the sheet holds. If nothing remains, first exceeds last, reuse is off
    // and the walk does nothing.
    const s32 first = b.r1 < 0 ? 0 : b.r1;
    const s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
    // Reuse needs a stat_memo_guard in force. For growing sums from row 0, the walk to row 0 is
    // only noted, the walk to row 1 is done in full and takes a slot, and the walk to row 2 adds
    // just row 2.
    bool reuse = memodepth && !stat_memo_off && first <= last;
    if (a->stat == ST_SUM) {
        // The block is summed by itself from 0 and added to the accumulator once. The saved sum
        // thus does not depend on the other arguments, so SUM can reuse it wherever the block
        // stands in the list.
        double sum = 0;
        u16 err = 0;
        s32 from = first;
        walkmemo *m = reuse ? memo_find(ws, first, b.c1, b.c2, ST_SUM, last) : nullptr;
        if (m) {
            sum = m->sum;
            err = m->err;
            // For the very same block this is last + 1, and sum_rows then has no rows to walk.
            from = m->rend + 1;
        } else if (reuse && !memo_shared(ws, first, b.c1, b.c2, ST_SUM)) reuse = false;
        sum_rows(ws, from, last, b.c1, b.c2, sum, err);
        if (reuse) {
            m = memo_slot(m, ws, first, b.c1, b.c2, ST_SUM, last);
            memo_reach(m, last);
            m->sum = sum;
            m->err = err;
        }
        a->sum += sum;
        if (err) stat_error(a, err);
        return;
    }
    // For the other functions a slot holds the whole accumulator, and taking it up replaces *a.
    // That would lose values fed from other arguments, so anything but a freshly cleared
    // accumulator is fed directly.
    if (!reuse || !cleared(a)) return feed_rows(a, ws, first, last, b.c1, b.c2);
    s32 from = first;
    walkmemo *m = memo_find(ws, first, b.c1, b.c2, a->stat, last);
    if (m) {
        *a = m->acc;
        from = m->rend + 1;
    } else if (!memo_shared(ws, first, b.c1, b.c2, a->stat)) {
        return feed_rows(a, ws, first, last, b.c1, b.c2);
    }
    feed_rows(a, ws, from, last, b.c1, b.c2);
    m = memo_slot(m, ws, first, b.c1, b.c2, a->stat, last);
    memo_reach(m, last);
    // Saved now, before further arguments or stat_finish can change the accumulator.
    m->acc = *a;
}

}  // namespace

// When true, stat_block walks every block in full and takes no slots.
bool stat_memo_off;
// Non-zero from the first slot handed out until the next stat_memo_forget; memo_slot also reads it
// to know when to restart the box.
u32 stat_memo_live;

// Forgetting at both ends confines slots to the life of the guard, so cells changed between
// replays cannot leave an old sum behind. Guards may nest: an inner one also forgets the outer
// one's slots, which costs only a fresh walk.
stat_memo_guard::stat_memo_guard() {
    stat_memo_forget();
    memodepth++;
}
stat_memo_guard::~stat_memo_guard() {
    stat_memo_forget();
    memodepth--;
}

void stat_memo_drop(const wsrec *ws, s32 row, s32 col) {
    // A cheap way out for stores far from all slots. The box covers every slot handed out, so a
    // cell outside it cannot belong to one.
    if (col < boxc1 || col > boxc2 || row < boxr1 || row > boxr2 || (boxserial && boxserial != ws->serial)) return;
    // A slot is freed only if the cell lies in the rows it has walked. With r1 = 0 and rend = 9, a
    // store in row 4 frees it, while one in row 12 does not, as a later walk will still read that
    // row.
    for (u32 i = 0; i < memoused; i++)
        if (walkmemo &m = memo[i]; m.serial == ws->serial && col >= m.c1 && col <= m.c2 && row >= m.r1 && row <= m.rend) m.serial = 0;
}

void stat_memo_forget() {
    for (u32 i = 0; i < memoused; i++) memo[i].serial = 0;
    memoused = memonext = 0;
    stat_memo_live = 0;
    // A new generation makes all entries of the seen table stale without touching them. When the
    // counter wraps to 0 the stamps are cleared and it restarts at 1, or very old entries could
    // match again.
    if (++memogen == 0) {
        std::fill(seengen, seengen + NSEEN, 0u);
        memogen = 1;
    }
}

namespace {

void stat_args(valrec *e, u16 n, statacc *a) {
    // Arguments are fed from last to first. Floating-point addition depends on order, so turning
    // the loop round could change the last bits of a result.
    for (s32 i = s32(n) - 1; i >= 0; i--) {
        valrec *x = e + i;
        switch (x->type) {
        case VT_NUMBER: stat_number(a, x->v.num); break;
        case VT_ERROR: stat_error(a, x->v.err); break;
        case VT_STRING:
        case VT_OWNED:
            // Only the presence of a text counts, not its content, so it can be released before
            // stat_text. Nothing later in liststat pops the arguments.
            vsrelease(x);
            stat_text(a);
            break;
        case VT_REF:
        case VT_FRACBLK: {
            wsrec *ws = vsrefsheet(x);
            if (!ws) stat_error(a, EV_NOSHEET);
            else stat_block(a, ws, x->v.ref);
            break;
        }
        default: break;
        }
    }
}

// The statistic is a template argument, so one body serves every list function and each table
// entry gets its own instance.
template <u16 STAT> void liststat(valrec *e, u16 n) {
    statacc a;
    stat_clear(&a, STAT);
    stat_args(e, n, &a);
    putres(e, stat_finish(&a));
}

// ---- Text ------------------------------------------------------------------------------

typedef uchar textbuf[LSTR_BUF + 1];

void f_char(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    uchar out[LSTR_BUF];
    ft_char(curval[0], out);
    pushstr(e, out);
}
void f_code(valrec *e, u16) {
    if (!popstr(e, 1)) return;
    put(e, ft_code(curpstr[0]));
}
void f_len(valrec *e, u16) {
    if (!popstr(e, 1)) return;
    // The length is the count byte, so no scan is needed.
    put(e, curpstr[0][0]);
}
void f_lower(valrec *e, u16) { strfunc(e, stolower); }
void f_proper(valrec *e, u16) { strfunc(e, proper); }
void f_upper(valrec *e, u16) { strfunc(e, stoupper); }
void f_trim(valrec *e, u16) { strfunc(e, trim); }
void f_str(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    uchar out[LSTR_BUF + 1];
    double x = curval[0];
    str(out, &x);
    pushstr(e, out);
}
void f_value(valrec *e, u16) {
    if (e->type == VT_NUMBER) return;
    if (!popstr(e, 1)) return;
    textbuf t;
    memcpy(t, curpstr[0], size_t(curpstr[0][0]) + 1);
    // Parsing is bounded by end, taken from the count byte, as this copy gets no closing zero. v
    // starts at 0, which stays the result if zoratof stores nothing.
    const uchar *p = t + 1, *end = t + 1 + t[0];
    while (p < end && (c_info[*p] & CC_BLANK)) p++;
    double v = 0;
    zoratof(&p, &v, end);
    put(e, v);
}
void f_currency(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    uchar out[LSTR_BUF];
    ft_currency(curval[0], out);
    pushstr(e, out);
}
void f_exact(valrec *e, u16) {
    // Two texts go to ft_exact; any other pair goes to compar.
    if (istext(e) && istext(e + 1)) {
        double r = ft_exact(vstext(e), vstext(e + 1));
        poprelease(e, 2);
        return put(e, r);
    }
    s16 c = compar(e);
    // On 2 the function returns without popping or writing anything, so what compar left on the
    // stack stands.
    if (c == 2) return;
    poprelease(e, 2);
    putbool(e, c == 0);
}
void f_format(valrec *e, u16) {
    if (!popnum(e, 2)) return;
    uchar out[LSTR_BUF];
    // A non-zero return means the format was refused, and out is then not used. f_mid treats
    // ft_mid alike.
    if (ft_format(curval[0], fn_tolong(curval[1]), out)) return puterr(e, EV_DOMAIN);
    pushstr(e, out);
}
void f_fixed(valrec *e, u16) {
    if (!popnum(e, 2)) return;
    uchar out[LSTR_BUF];
    ft_fixed(curval[0], fn_tolong(curval[1]), out);
    pushstr(e, out);
}
void f_left(valrec *e, u16) {
    double n[1];
    textbuf t[1];
    if (!take(e, 2, "tn", n, t)) return;
    // Source and destination are one buffer here and in f_right, so ft_left and ft_right must cope
    // with overlap. f_rept, f_mid and f_replace use a separate out.
    ft_left(t[0], fn_tolong(n[0]), t[0]);
    pushstr(e, t[0]);
}
void f_right(valrec *e, u16) {
    double n[1];
    textbuf t[1];
    if (!take(e, 2, "tn", n, t)) return;
    ft_right(t[0], fn_tolong(n[0]), t[0]);
    pushstr(e, t[0]);
}
void f_compare(valrec *e, u16) {
    double n[1];
    textbuf t[2];
    if (!take(e, 2, "tt", n, t)) return;
    put(e, ft_compare(t[0], t[1]));
}
void f_rept(valrec *e, u16) {
    double n[1];
    textbuf t[1];
    if (!take(e, 2, "tn", n, t)) return;
    uchar out[LSTR_BUF];
    ft_rept(t[0], fn_tolong(n[0]), out);
    pushstr(e, out);
}
void f_find(valrec *e, u16) {
    double n[1];
    textbuf t[2];
    if (!take(e, 3, "ttn", n, t)) return;
    putres(e, ft_find(t[0], t[1], fn_tolong(n[0])));
}
void f_position(valrec *e, u16) {
    double n[1];
    textbuf t[2];
    if (!take(e, 3, "ttn", n, t)) return;
    putres(e, ft_position(t[0], t[1], fn_tolong(n[0])));
}
void f_mid(valrec *e, u16) {
    double n[2];
    textbuf t[1];
    if (!take(e, 3, "tnn", n, t)) return;
    uchar out[LSTR_BUF];
    if (ft_mid(t[0], fn_tolong(n[0]), fn_tolong(n[1]), out)) return puterr(e, EV_DOMAIN);
    pushstr(e, out);
}
void f_replace(valrec *e, u16) {
    double n[2];
    textbuf t[2];
    if (!take(e, 4, "tnnt", n, t)) return;
    uchar out[LSTR_BUF];
    ft_replace(t[0], fn_tolong(n[0]), fn_tolong(n[1]), t[1], out);
    pushstr(e, out);
}
void f_contains(valrec *e, u16) {
    double n[1];
    textbuf t[2];
    if (!take(e, 2, "tt", n, t)) return;
    put(e, ft_contains(t[0], t[1]));
}

// ---- Dates and times ---------------------------------------------------------------------

// Date and time functions report every unusable argument as error 12.
bool datenums(valrec *e, u16 n) {
    for (u16 i = 0; i < n; i++)
        if (e[i].type == VT_ERROR) {
            poprelease(e, n);
            set_perr(e, EV_DOMAIN);
            return false;
        }
    // No error is left among the arguments, so the result of popnum is not tested.
    popnum(e, n);
    return true;
}
// A text argument above a date or time argument, copied before both go.
bool masktext(valrec *e, uchar *mask) {
    valrec *m = e + 1;
    if (m->type == VT_ERROR) {
        poprelease(e, 2);
        set_perr(e, EV_DOMAIN);
        return false;
    }
    clstr t = vstext(m);
    memcpy(mask, t, size_t(t[0]) + 1);
    // With the mask gone, the date or time in e is the top argument, as popdate and poptime
    // expect. The mask must be copied before this.
    vsrelease(m);
    return true;
}

void f_now(valrec *e, u16) {
    double v;
    getnow(&v);
    put(e, v);
}
void f_monthname(valrec *e, u16) {
    if (!datenums(e, 1)) return;
    s32 n = fn_tolong(curval[0]);
    if (n < 1) return puterr(e, EV_DOMAIN);
    uchar out[LSTR_BUF];
    // Numbers past 12 wrap: 13 gives 1 and 24 gives 12. Values below 1 were refused above, so the
    // remainder is not negative.
    fd_monthname((n - 1) % 12 + 1, out);
    pushstr(e, out);
}
void f_dayname(valrec *e, u16) {
    if (!datenums(e, 1)) return;
    s32 n = fn_tolong(curval[0]);
    if (n < 1) return puterr(e, EV_DOMAIN);
    uchar out[LSTR_BUF];
    // Day names are indexed from 0: 1 gives 0, 7 gives 6 and 8 gives 0 again.
    fd_dayname((n - 1) % 7, out);
    pushstr(e, out);
}
void f_datevalue(valrec *e, u16) {
    // A number is taken to be a serial already and stays as it is.
    if (e->type == VT_NUMBER) return;
    if (e->type == VT_ERROR) return puterr(e, EV_DOMAIN);
    popstr(e, 1);
    textbuf t;
    memcpy(t, curpstr[0], size_t(curpstr[0][0]) + 1);
    // The parsed date goes into shared variables, which datetodays, called without arguments,
    // reads back. Nothing that parses another date may come between the two calls.
    if (!date_to_mmddyy(t)) return puterr(e, EV_DATE);
    put(e, double(datetodays()));
}
void f_day(valrec *e, u16) {
    // popdate leaves the parts in the shared dy, mo and yr, which hold good only when it returns
    // true.
    if (popdate(e)) put(e, dy);
}
void f_month(valrec *e, u16) {
    if (popdate(e)) put(e, mo);
}
void f_year(valrec *e, u16) {
    if (popdate(e)) put(e, yr);
}
void f_datedayname(valrec *e, u16) {
    if (!popdate(e)) return;
    fnres r = fd_daynameindex(datetodays());
    if (r.err) return puterr(e, r.err);
    uchar out[LSTR_BUF];
    fd_dayname(s32(r.v), out);
    pushstr(e, out);
}
void f_datemonthname(valrec *e, u16) {
    if (!popdate(e)) return;
    uchar out[LSTR_BUF];
    fd_monthname(mo, out);
    pushstr(e, out);
}
void f_datetext(valrec *e, u16) {
    uchar mask[LSTR_BUF];
    if (!masktext(e, mask)) return;
    if (!popdate(e)) return;
    uchar out[LSTR_BUF + 1];
    dtformat(out, mask);
    pushstr(e, out);
}
void f_timetext(valrec *e, u16) {
    uchar mask[LSTR_BUF];
    if (!masktext(e, mask)) return;
    if (!poptime(e)) return;
    uchar out[LSTR_BUF + 1];
    dtformat(out, mask);
    pushstr(e, out);
}
// The serial of a date argument (a serial or a date text).
bool dateserial(valrec *e, double *out) {
    if (e->type == VT_NUMBER) {
        // Saved before popdate uses up the slot. popdate still decides whether the number is
        // acceptable, but the serial is returned as given, so a fraction survives.
        double v = e->v.num;
        if (!popdate(e)) return false;
        *out = v;
        return true;
    }
    if (!popdate(e)) return false;
    *out = double(datetodays());
    return true;
}
void f_addmonths(valrec *e, u16) {
    if (e[1].type == VT_ERROR) {
        poprelease(e, 2);
        return puterr(e, EV_DOMAIN);
    }
    // The count lies above the date, so it is popped first. It is read from curval before
    // dateserial runs, because further popping may reuse curval.
    popnum(e + 1, 1);
    s16 n = vstoshort(curval[0]);
    double d;
    if (!dateserial(e, &d)) return;
    putres(e, fd_addmonths(d, n));
}
void f_addyears(valrec *e, u16) {
    if (e[1].type == VT_ERROR) {
        poprelease(e, 2);
        return puterr(e, EV_DOMAIN);
    }
    popnum(e + 1, 1);
    s32 n = vstolong(curval[0]);
    double d;
    if (!dateserial(e, &d)) return;
    putres(e, fd_addyears(d, n));
}
void f_date(valrec *e, u16) {
    if (!datenums(e, 3)) return;
    putres(e, fd_date(vstolong(curval[0]), vstolong(curval[1]), vstolong(curval[2])));
}
void f_hour(valrec *e, u16) {
    // poptime fills the shared hr, mn and sc, as popdate does for dates.
    if (poptime(e)) put(e, hr);
}
void f_minute(valrec *e, u16) {
    if (poptime(e)) put(e, mn);
}
void f_second(valrec *e, u16) {
    if (poptime(e)) put(e, sc);
}
void f_timevalue(valrec *e, u16) {
    if (e->type == VT_NUMBER) return;
    if (e->type == VT_ERROR) return puterr(e, EV_DOMAIN);
    popstr(e, 1);
    textbuf t;
    memcpy(t, curpstr[0], size_t(curpstr[0][0]) + 1);
    // Works like f_datevalue: the parsed parts stay in shared variables until timetoserial reads
    // them.
    if (!atime_to_hrmnschn(t)) return puterr(e, EV_TIME);
    put(e, timetoserial());
}
template <int UNIT> void addtime(valrec *e, u16) {
    if (e[1].type == VT_ERROR) {
        poprelease(e, 2);
        return puterr(e, EV_DOMAIN);
    }
    popnum(e + 1, 1);
    // n is taken out before poptime can pop another value into curval.
    double n = curval[0], t;
    if (e->type == VT_NUMBER) {
        // A numeric time is used as it stands, without a check by poptime.
        t = e->v.num;
    } else {
        if (!poptime(e)) return;
        t = timetoserial();
    }
    putres(e, fd_addtime(t, n, UNIT));
}
void f_time(valrec *e, u16) {
    if (!datenums(e, 3)) return;
    putres(e, fd_time(vstolong(curval[0]), vstolong(curval[1]), vstolong(curval[2])));
}

}  // namespace

// Fills the table that leads from a token to its handler. The wrapper chosen here decides how
// arguments are treated: num1strict refuses text, num1 leaves it to popnum, and wrap1 leaves
// everything to zornumfn1. The handler must also pop as many arguments as the function is called
// with.
void fn_register_numtext(evalfndef *t) {
    fnx::reg(t, TK_FALSE, f_false);
    fnx::reg(t, TK_TRUE, f_true);
    fnx::reg(t, TK_CALCPENDING, f_calcpending);
    fnx::reg(t, TK_CIRCULAR, f_circular);
    fnx::reg(t, TK_E, f_e);
    fnx::reg(t, TK_PI, f_pi);
    fnx::reg(t, TK_ISERR, f_iserr);
    fnx::reg(t, TK_ISNA, f_isna);
    fnx::reg(t, TK_ISNUMBER, f_isnumber);
    fnx::reg(t, TK_ISTEXT, f_istext);
    fnx::reg(t, TK_ISBLANK, f_isblank);
    fnx::reg(t, TK_FILEEXISTS, f_fileexists);
    fnx::reg(t, TK_ERR, f_errfn);
    fnx::reg(t, TK_NA, f_na);

    fnx::reg(t, TK_ACOSH, num1strict<fm_acosh>);
    fnx::reg(t, TK_ASINH, num1<c_asinh>);
    fnx::reg(t, TK_ATANH, num1<fm_atanh>);
    fnx::reg(t, TK_COSH, wrap1<zorcosh>);
    fnx::reg(t, TK_SINH, wrap1<zorsinh>);
    fnx::reg(t, TK_TANH, wrap1<zortanh>);
    fnx::reg(t, TK_ABS, num1<c_abs>);
    fnx::reg(t, TK_FACT, num1<fm_fact>);
    fnx::reg(t, TK_INT, num1<c_int>);
    fnx::reg(t, TK_SIGN, num1<c_sign>);
    fnx::reg(t, TK_BITAND, f_bitand);
    fnx::reg(t, TK_BITOR, f_bitor);
    fnx::reg(t, TK_BITXOR, f_bitxor);
    fnx::reg(t, TK_MOD, f_mod);
    fnx::reg(t, TK_ROUND, num2<c_round>);
    fnx::reg(t, TK_EXP, f_exp);
    fnx::reg(t, TK_LN, num1strict<fm_ln>);
    fnx::reg(t, TK_LOG10, num1strict<fm_log10>);
    fnx::reg(t, TK_LOG, num2<fm_log>);
    fnx::reg(t, TK_SQRT, num1<fm_sqrt>);
    fnx::reg(t, TK_ACOS, num1<fm_acos>);
    fnx::reg(t, TK_ASIN, num1<fm_asin>);
    fnx::reg(t, TK_ATAN, wrap1<zoratan>);
    fnx::reg(t, TK_COS, wrap1<zorcos>);
    fnx::reg(t, TK_DEGREES, num1<c_deg>);
    fnx::reg(t, TK_RADIANS, num1<c_rad>);
    fnx::reg(t, TK_SIN, wrap1<zorsin>);
    fnx::reg(t, TK_TAN, num1<fm_tan>);
    fnx::reg(t, TK_ATAN2, num2<c_atan2>);
    fnx::reg(t, TK_COLUMN, f_column);
    fnx::reg(t, TK_ROW, f_row);
    fnx::reg(t, TK_COLUMNS, f_columns);
    fnx::reg(t, TK_ROWS, f_rows);
    fnx::reg(t, TK_RGB, f_rgb);
    fnx::reg(t, TK_RED, colour<&redrgb>);
    fnx::reg(t, TK_GREEN, colour<&greenrgb>);
    fnx::reg(t, TK_BLUE, colour<&bluergb>);
    fnx::reg(t, TK_CYAN, colour<&cyanrgb>);
    fnx::reg(t, TK_MAGENTA, colour<&magentargb>);
    fnx::reg(t, TK_YELLOW, colour<&yellowrgb>);
    fnx::reg(t, TK_BLACK, colour<&blackrgb>);
    fnx::reg(t, TK_WHITE, colour<&whitergb>);
    fnx::reg(t, TK_GREY, colour<&greyrgb>);
    fnx::reg(t, TK_SELF, f_self);

    fnx::reg(t, TK_AVERAGE, liststat<ST_AVERAGE>);
    fnx::reg(t, TK_COUNT, liststat<ST_COUNT>);
    fnx::reg(t, TK_MAX, liststat<ST_MAX>);
    fnx::reg(t, TK_MIN, liststat<ST_MIN>);
    fnx::reg(t, TK_STDEVP, liststat<ST_STDEVP>);
    fnx::reg(t, TK_STDEV, liststat<ST_STDEV>);
    fnx::reg(t, TK_SUM, liststat<ST_SUM>);
    fnx::reg(t, TK_SUMSQ, liststat<ST_SUMSQ>);
    fnx::reg(t, TK_VARP, liststat<ST_VARP>);
    fnx::reg(t, TK_VAR, liststat<ST_VAR>);

    fnx::reg(t, TK_CHAR, f_char);
    fnx::reg(t, TK_CODE, f_code);
    fnx::reg(t, TK_LEN, f_len);
    fnx::reg(t, TK_LOWER, f_lower);
    fnx::reg(t, TK_STR, f_str);
    fnx::reg(t, TK_TRIM, f_trim);
    fnx::reg(t, TK_VALUE, f_value);
    fnx::reg(t, TK_CURRENCY, f_currency);
    fnx::reg(t, TK_PROPER, f_proper);
    fnx::reg(t, TK_UPPER, f_upper);
    fnx::reg(t, TK_EXACT, f_exact);
    fnx::reg(t, TK_FORMAT, f_format);
    fnx::reg(t, TK_LEFT, f_left);
    fnx::reg(t, TK_RIGHT, f_right);
    fnx::reg(t, TK_FIXED, f_fixed);
    fnx::reg(t, TK_COMPARE, f_compare);
    fnx::reg(t, TK_REPT, f_rept);
    fnx::reg(t, TK_FIND, f_find);
    fnx::reg(t, TK_POSITION, f_position);
    fnx::reg(t, TK_MID, f_mid);
    fnx::reg(t, TK_REPLACE, f_replace);
    fnx::reg(t, TK_CONTAINS, f_contains);

    fnx::reg(t, TK_NOW, f_now);
    fnx::reg(t, TK_MONTHNAME, f_monthname);
    fnx::reg(t, TK_DAYNAME, f_dayname);
    fnx::reg(t, TK_DATEVALUE, f_datevalue);
    fnx::reg(t, TK_DAY, f_day);
    fnx::reg(t, TK_DATEDAYNAME, f_datedayname);
    fnx::reg(t, TK_MONTH, f_month);
    fnx::reg(t, TK_DATEMONTHNAME, f_datemonthname);
    fnx::reg(t, TK_YEAR, f_year);
    fnx::reg(t, TK_DATETEXT, f_datetext);
    fnx::reg(t, TK_EDATE, f_addmonths);
    fnx::reg(t, TK_ADDYEARS, f_addyears);
    fnx::reg(t, TK_DATE, f_date);
    fnx::reg(t, TK_HOUR, f_hour);
    fnx::reg(t, TK_MINUTE, f_minute);
    fnx::reg(t, TK_SECOND, f_second);
    fnx::reg(t, TK_TIMEVALUE, f_timevalue);
    // The template number is the unit passed to fd_addtime: 0 for hours, 1 for minutes, 2 for
    // seconds.
    fnx::reg(t, TK_ADDHOURS, addtime<0>);
    fnx::reg(t, TK_ADDMINUTES, addtime<1>);
    fnx::reg(t, TK_ADDSECONDS, addtime<2>);
    fnx::reg(t, TK_TIMETEXT, f_timetext);
    fnx::reg(t, TK_TIME, f_time);
}
