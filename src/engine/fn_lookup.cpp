// Built-in functions of references, lookup, finance and random numbers, on
// the value stack.
#include <cmath>
#include <cstring>
#include <vector>

#include "controls/controls.h"
#include "engine/cells.h"
#include "engine/fn_builtin.h"
#include "engine/fn_finance.h"
#include "engine/fn_random.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/zmath.h"
#include "sheetwin/sheetwin.h"
#include "vxtokens.h"

using namespace fnx;

namespace {

// Turns the outcome of a finance routine into the result slot: a non-zero err wins and r.v is then
// ignored, otherwise r.v is pushed as a number.
void putres(valrec *e, fnres r) {
    if (r.err) set_perr(e, r.err);
    else pushdouble(e, r.v);
}
typedef uchar textbuf[LSTR_BUF + 1];

// The first error among the n arguments becomes the result, the arguments
// released; false when there is none.
bool argerror(valrec *e, u16 n) {
    // The scan runs from the first argument up, so with several errors the leftmost one is
    // reported.
    for (u16 i = 0; i < n; i++)
        if (e[i].type == VT_ERROR) {
            // The code is read before the release, because e[0], where the result goes, is itself
            // one of the slots being released.
            u16 code = e[i].v.err;
            poprelease(e, n);
            puterr(e, code);
            return true;
        }
    return false;
}

// ---- References --------------------------------------------------------------------

// Converts a reference text against the current sheet.
bool reftext(valrec *e, blk *b, wsrec **ws) {
    if (!popstr(e, 1)) return false;
    char text[LSTR_BUF + 1];
    // The popped string carries its length in byte 0 and its characters after it, while cvttorc is
    // given a zero-terminated text. The buffer is one byte longer than LSTR_BUF to leave room for
    // the terminator.
    memcpy(text, curpstr[0] + 1, curpstr[0][0]);
    text[curpstr[0][0]] = 0;
    *ws = nullptr;
    if (!cvttorc(b, ws, text)) {
        set_perr(e, EV_REFTEXT);
        return false;
    }
    return true;
}
// Yields the contents of the cell at the top left corner of the named block, where f_indirectref
// pushes the reference itself.
void f_indirect(valrec *e, u16) {
    blk b;
    wsrec *ws;
    if (!reftext(e, &b, &ws)) return;
    if (!ws) return puterr(e, EV_NOSHEET);
    fetchcell(e, ws, b.r1, b.c1);
}
void f_indirectref(valrec *e, u16) {
    blk b;
    wsrec *ws;
    if (!reftext(e, &b, &ws)) return;
    pushref(e, b, ws);
}
void f_cellname(valrec *e, u16) {
    if (!popnum(e, 2)) return;
    s32 c = vstolong(curval[0]), r = vstolong(curval[1]);
    // The arguments are 1-based, column first and then row. The upper limit of 32768 becomes 32767
    // after the subtraction below, the largest value an s16 holds.
    if (c < 1 || c > 32768 || r < 1 || r > 32768) return puterr(e, EV_DOMAIN);
    uchar out[LSTR_BUF];
    ssmakecell(out, s16(r - 1), s16(c - 1), 0, RS_SHEET);
    pushstr(e, out);
}
void f_blockname(valrec *e, u16) {
    if (!popnum(e, 4)) return;
    s32 c1 = vstolong(curval[0]), r1 = vstolong(curval[1]);
    s32 c2 = vstolong(curval[2]), r2 = vstolong(curval[3]);
    // All four bounds are checked before any adjustment, so a bad second corner is an error even
    // where raising it would have hidden it.
    for (s32 v : {c1, r1, c2, r2})
        if (v < 1 || v > 32768) return puterr(e, EV_DOMAIN);
    // With c1 = 5 and c2 = 3 the block becomes column 5 alone, not columns 3 to 5.
    if (c2 < c1) c2 = c1;  // raised, not swapped
    if (r2 < r1) r2 = r1;
    uchar out[LSTR_BUF];
    ssmakeblk(out, s16(r1 - 1), u16(r2 - 1), s16(c1 - 1), s16(c2 - 1), 0, RS_SHEET);
    pushstr(e, out);
}

// The block of a reference argument with a sheet, corners ordered; false
// with the error set otherwise.
bool refarg(valrec *e, valrec *res, blk *b, wsrec **ws) {
    if (e->type == VT_ERROR) {
        set_perr(res, e->v.err);
        return false;
    }
    if (!isref(e)) {
        set_perr(res, EV_NOTREF);
        return false;
    }
    popregion(e);
    *b = e->v.ref;
    *ws = vsrefsheet(e);
    if (!*ws) {
        set_perr(res, EV_NOSHEET);
        return false;
    }
    return true;
}

// The offsets count from 0 at the top left corner, column before row. In B2:D5 the offsets 1 and 2
// give C4: column 1 + 1 and row 1 + 2, both 0-based.
void f_index(valrec *e, u16) {
    // Errors in all three arguments are dealt with first, so an error among the offsets also
    // releases the reference lying below them.
    if (argerror(e, 3)) return;
    popnum(e + 1, 2);
    s32 dc = vstolong(curval[0]), dr = vstolong(curval[1]);
    blk b;
    wsrec *ws;
    if (!refarg(e, e, &b, &ws)) {
        vsrelease(e);
        return;
    }
    // The offsets are compared with the extent of the block, so the sums below stay within its
    // corners and the narrowing to s16 loses nothing.
    if (dc < 0 || dr < 0 || dr > b.r2 - b.r1 || dc > b.c2 - b.c1) return puterr(e, EV_OUTSIDE);
    fetchcell(e, ws, s16(b.r1 + dr), s16(b.c1 + dc));
}

// Builds a block value that carries four edge numbers besides its corners. The arguments come as
// top, left, bottom, right, but are stored as top, bottom, left, right.
void f_fracblock(valrec *e, u16) {
    if (argerror(e, 5)) return;
    popnum(e + 1, 4);
    if (!isref(e)) {
        vsrelease(e);
        return puterr(e, EV_NOTREF);
    }
    u8 top = u8(vstolong(curval[0])), left = u8(vstolong(curval[1]));
    u8 bottom = u8(vstolong(curval[2])), right = u8(vstolong(curval[3]));
    // The block is copied out before the slot changes its type and is written back afterwards, so
    // the corners survive the change.
    blk b = e->v.ref;
    e->type = VT_FRACBLK;
    e->v.ref = b;
    e->x.edges[0] = top;
    e->x.edges[1] = bottom;
    e->x.edges[2] = left;
    e->x.edges[3] = right;
}

// Shared by the two control functions, which differ only in the byitem flag handed on to CTValue.
// The result is written straight into e.
void controlvalue(valrec *e, u16 byitem) {
    if (!popnum(e, 2)) return;
    u16 id = u16(vstolong(curval[0])), item = u16(vstolong(curval[1]));
    set_perr(e, EV_NOCONTROL);  // what stays when no control answers
    CTValue(id, item, e, byitem, psswin);
}
void f_controlvalue(valrec *e, u16) { controlvalue(e, 0); }
void f_controlitem(valrec *e, u16) { controlvalue(e, 1); }

void f_errortext(valrec *e, u16) { pushstr(e, scerrstr); }

// The value of the first cell of a reference argument; false with the
// error in e when the argument is none.
bool firstcell(valrec *e) {
    blk b;
    wsrec *ws;
    if (!refarg(e, e, &b, &ws)) {
        // An argument that was an error is left in place as the result. Any other rejected
        // argument still has to be released.
        if (e->type != VT_ERROR) vsrelease(e);
        return false;
    }
    fetchcell(e, ws, b.r1, b.c1);
    return true;
}
// A number turns into the string pushed for a null pointer; text and errors from the cell stay as
// fetched.
void f_t(valrec *e, u16) {
    if (!firstcell(e)) return;
    if (e->type == VT_NUMBER) pushstr(e, nullptr);
}
// The counterpart of f_t: text turns into 0, while numbers and errors stay as fetched.
void f_n(valrec *e, u16) {
    if (!firstcell(e)) return;
    if (istext(e)) {
        vsrelease(e);
        pushdouble(e, 0);
    }
}

// ---- Lookup -------------------------------------------------------------------------------

// sslookup: horizontal (213) or vertical (215).
void lookup(valrec *e, bool horizontal) {
    // Arguments are the key, the block and the offset k. A text key looks for the first equal
    // text, ignoring the other cells; a numeric key takes the last value not above it, so numbers
    // must be in ascending order. With 10, 20, 30 and key 25 the walk stops at 30 and the
    // candidate is the cell with 20.
    if (argerror(e, 3)) return;
    popnum(e + 2, 1);
    s32 k = vstolong(curval[0]);
    valrec *ref = e + 1;
    if (!isref(ref)) {
        poprelease(e, 2);
        return puterr(e, EV_NOTREF);
    }
    popregion(ref);
    blk b = ref->v.ref;
    wsrec *ws = vsrefsheet(ref);
    if (!ws) {
        poprelease(e, 1);
        return puterr(e, EV_NOSHEET);
    }
    // The key is copied into locals because its slot is released before the walk and later
    // receives the result.
    bool textkey = istext(e);
    textbuf key;
    double nkey = 0;
    if (textkey) {
        clstr t = vstext(e);
        memcpy(key, t, size_t(t[0]) + 1);
    } else {
        // A key that is neither text nor a number is searched as 0.
        nkey = e->type == VT_NUMBER ? e->v.num : 0.0;
    }
    vsrelease(e);

    // walk the first row (213) or the first column (215)
    s32 from = horizontal ? b.c1 : b.r1, to = horizontal ? b.c2 : b.r2;
    // Index of the best match so far, as an absolute row or column; -1 means none, which works
    // because indices start at 0.
    s32 cand = -1;
    rowrec *row = nullptr;
    // The row is fetched once for a horizontal walk. It stays null when it lies below the last
    // stored row, so rowtab is not read past lastrow.
    if (horizontal && b.r1 >= 0 && b.r1 <= ws->lastrow) row = ws->rowtab[b.r1];
    for (s32 i = from; i <= to; i++) {
        const cellrec *c = nullptr;
        if (horizontal) {
            // A row stores cells only from c1 to c2; a column outside that range leaves c null and
            // counts as empty.
            if (row && i >= row->c1 && i <= row->c2) c = row->cell(s16(i));
        } else {
            if (i > ws->lastrow) {
                // nothing stored below: every cell left is an empty 0
                if (!textkey) {
                    double z = 0;
                    if (DCOMP(&z, &nkey) >= 0) cand = to;  // 0 not above the key
                }
                break;
            }
            rowrec *r = ws->rowtab[i];
            if (r && b.c1 >= r->c1 && b.c1 <= r->c2) c = r->cell(b.c1);
        }
        // Missing and cleared cells both stay CK_EMPTY, so a cleared cell's old contents can't
        // match.
        u8 kind = CK_EMPTY;
        if (c && !(c->flags & CF_CLEARED)) kind = c->flags & CK_MASK;
        if (textkey) {
            // Numbers, empties and errors are passed over, so texts need no order and may be mixed
            // with other cells.
            if (kind != CK_STEXT && kind != CK_LTEXT) continue;
            if (cistrcmp(celltext(c), key) == 0) {
                cand = i;
                break;
            }
        } else {
            double v;
            // Empty cells take part as 0. In a column of 1, 2 and an empty cell, key 5 ends on the
            // empty cell, since 0 is not above 5.
            if (kind == CK_NUMBER) v = c->v.num;
            else if (kind == CK_EMPTY || kind == CK_ATTR) v = 0;
            else continue;
            if (DCOMP(&v, &nkey) < 0) break;  // above the key: the walk ends
            // Equal values keep moving the candidate on, so the last of several duplicates wins;
            // for text the first one does.
            cand = i;
        }
        if (horizontal && !row && !textkey) {
            // an absent row is empty all along
            double z = 0;
            if (DCOMP(&z, &nkey) >= 0) cand = to;
            break;
        }
    }
    // Tested before the offset, so a failed search is reported as not found even when k is out of
    // range too.
    if (cand < 0) return puterr(e, EV_NOTFOUND);
    // At offset 0 the cell found would only repeat the key, so its 0-based position in the block
    // is returned. A match in the third cell gives 2.
    if (textkey && k == 0) return pushdouble(e, double(cand - from));
    if (k < 0) return puterr(e, EV_OUTSIDE);
    // The sums are made in 64 bits so that a huge k can't overflow before the comparison with the
    // block's far corner.
    s64 r = horizontal ? s64(b.r1) + k : cand, col = horizontal ? cand : s64(b.c1) + k;
    if (r > b.r2 || col > b.c2) return puterr(e, EV_OUTSIDE);
    fetchcell(e, ws, s16(r), s16(col));
}
void f_hlookup(valrec *e, u16) { lookup(e, true); }
void f_vlookup(valrec *e, u16) { lookup(e, false); }

// ---- Finance ----------------------------------------------------------------------------

template <fnres (*F)(double, double, double)> void fin3(valrec *e, u16) {
    if (!popnum(e, 3)) return;
    putres(e, F(curval[0], curval[1], curval[2]));
}
template <fnres (*F)(double, double, double, double)> void fin4(valrec *e, u16) {
    if (!popnum(e, 4)) return;
    putres(e, F(curval[0], curval[1], curval[2], curval[3]));
}
template <fnres (*F)(double, double, double, double, double)> void fin5(valrec *e, u16) {
    if (!popnum(e, 5)) return;
    putres(e, F(curval[0], curval[1], curval[2], curval[3], curval[4]));
}

// The values of a cash flow: only the non-zero ones are kept, with their
// 1-based position, so that a wide block of empty cells costs nothing.
struct cashflow {
    std::vector<double> pos, val;
    // It advances over zeros and skipped cells as well, so the later values keep their true
    // periods.
    double next = 1;  // position of the next value
    u16 err = 0;
    void add(double v) {
        if (v != 0.0) {
            pos.push_back(next);
            val.push_back(v);
        }
        next += 1;
    }
    // Every cell of the block, row by row; empty cells count as 0.
    void block(wsrec *ws, blk b) {
        double ncols = double(b.c2) - b.c1 + 1;
        // Rows below the last stored one hold nothing and are not visited; the final step of next
        // still counts them.
        s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
        for (s32 r = b.r1; r <= last; r++) {
            rowrec *row = r >= 0 ? ws->rowtab[r] : nullptr;
            if (!row) continue;
            s32 c1 = b.c1 > row->c1 ? b.c1 : row->c1, c2 = b.c2 < row->c2 ? b.c2 : row->c2;
            for (s32 c = c1; c <= c2; c++) {
                const cellrec *cell = row->cell(s16(c));
                if (cell->flags & CF_CLEARED) continue;
                u8 k = cell->flags & CK_MASK;
                // The position comes from the cell's place in the block, not from a running count,
                // since absent rows and columns are skipped. In a block 2 columns wide starting at
                // next = 1, the first cell of the second row gets 1 + 1 * 2 + 0 = 3.
                double at = next + double(r - b.r1) * ncols + double(c - b.c1);
                if (k == CK_NUMBER && cell->v.num != 0.0) {
                    pos.push_back(at);
                    val.push_back(cell->v.num);
                } else if (k == CK_ERROR && !err) {
                    // Only the first error met is kept. EV_NA passes through as it is, and other
                    // codes become EV_CELLERR.
                    err = cell->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR);
                }
            }
        }
        // Counts the whole block, stored or not: 3 rows by 2 columns move next from 1 to 7.
        next += (double(b.r2) - b.r1 + 1) * ncols;
    }
    // Each value is divided by 1 + rate raised to its position, so the first one is already
    // discounted by a full period: 110 at position 1 with rate 0.1 adds 100.
    double npv(double rate) const {
        double s = 0, f = 1 + rate;
        for (size_t i = 0; i < val.size(); i++) {
            double p;
            zorpow(&f, &pos[i], &p);
            s += val[i] / p;
        }
        return s;
    }
};

// Gathers the values of arguments 1..n-1.
bool gather(valrec *e, u16 n, cashflow *cf) {
    if (argerror(e, n)) return false;
    for (u16 i = 1; i < n; i++) {
        valrec *a = e + i;
        if (isref(a)) {
            popregion(a);
            wsrec *ws = vsrefsheet(a);
            // An error found in an earlier argument takes precedence over the missing sheet.
            if (!ws) cf->err = cf->err ? cf->err : u16(EV_NOSHEET);
            else cf->block(ws, a->v.ref);
        } else {
            // A direct argument that is no number still takes up a period, as 0.
            cf->add(a->type == VT_NUMBER ? a->v.num : 0.0);
        }
    }
    // Read before the release below, which gives up argument 0 along with the rest.
    double first = e->type == VT_NUMBER ? e->v.num : 0.0;
    poprelease(e, n);
    if (cf->err) {
        set_perr(e, cf->err);
        return false;
    }
    pushdouble(e, first);
    return true;
}

void f_npv(valrec *e, u16 n) {
    cashflow cf;
    if (!gather(e, n, &cf)) return;
    pushdouble(e, cf.npv(e->v.num));
}

// Adapter for the root search: c is the cashflow that f_irr passes along, and the rate sought is
// the one where its net present value is 0.
void irr_resid(void *c, double r, double *out) { *out = static_cast<const cashflow *>(c)->npv(r); }

void f_irr(valrec *e, u16 n) {
    cashflow cf;
    if (!gather(e, n, &cf)) return;
    double guess = e->v.num, root;
    // The second value is 0.1 for a guess of 0 and 0 for any other guess, so the two never
    // coincide. The scale is taken from the kept non-zero values alone.
    u16 err = findroot_core(guess, guess == 0.0 ? 0.1 : 0.0, irr_resid, &cf, &root,
                            cashflow_scale(cf.val.data(), u32(cf.val.size())));
    if (err) return puterr(e, err);
    pushdouble(e, root);
}

// ---- Random numbers ----------------------------------------------------------------------

void f_rand(valrec *e, u16) { pushdouble(e, p_random()); }
template <double (*F)(double)> void rnd1(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    pushdouble(e, F(curval[0]));
}

}  // namespace

// Enters the handlers above into the table t, each under its token; the template instances are
// created here, by naming the routine they wrap.
void fn_register_lookup(evalfndef *t) {
    fnx::reg(t, TK_INDIRECT, f_indirect);
    fnx::reg(t, TK_INDIRECTREF, f_indirectref);
    fnx::reg(t, TK_CELLNAME, f_cellname);
    fnx::reg(t, TK_HLOOKUP, f_hlookup);
    fnx::reg(t, TK_INDEX, f_index);
    fnx::reg(t, TK_VLOOKUP, f_vlookup);
    fnx::reg(t, TK_BLOCKNAME, f_blockname);
    fnx::reg(t, TK_FRACBLOCK, f_fracblock);
    fnx::reg(t, TK_CONTROLVALUE, f_controlvalue);
    fnx::reg(t, TK_CONTROLITEM, f_controlitem);
    fnx::reg(t, TK_ERRORTEXT, f_errortext);
    fnx::reg(t, TK_T, f_t);
    fnx::reg(t, TK_N, f_n);

    fnx::reg(t, TK_CTERM, fin3<fin_cterm>);
    fnx::reg(t, TK_FV, fin3<fin_fv>);
    fnx::reg(t, TK_COMPOUND, fin3<fin_compound>);
    fnx::reg(t, TK_LOANRATE, fin3<fin_loanrate>);
    fnx::reg(t, TK_LOANTERM, fin3<fin_loanterm>);
    fnx::reg(t, TK_PMT, fin3<fin_pmt>);
    // Both this token and TK_PV below lead to fin_pv, so a change to that routine affects two
    // functions.
    fnx::reg(t, TK_PVANNUITY, fin3<fin_pv>);
    fnx::reg(t, TK_PV, fin3<fin_pv>);
    fnx::reg(t, TK_DISCOUNT, fin3<fin_discount>);
    fnx::reg(t, TK_RATE, fin3<fin_rate>);
    fnx::reg(t, TK_SLN, fin3<fin_sln>);
    fnx::reg(t, TK_TERM, fin3<fin_term>);
    fnx::reg(t, TK_DDB, fin4<fin_ddb>);
    fnx::reg(t, TK_SYD, fin4<fin_syd>);
    fnx::reg(t, TK_BONDPRICE, fin5<fin_bondprice>);
    fnx::reg(t, TK_BONDYIELD, fin5<fin_bondyield>);
    fnx::reg(t, TK_IRR, f_irr);
    fnx::reg(t, TK_NPV, f_npv);

    fnx::reg(t, TK_RAND, f_rand);
    fnx::reg(t, TK_RANDEXP, rnd1<rnd_exp>);
    fnx::reg(t, TK_RANDNORMAL, rnd1<rnd_normal>);
    fnx::reg(t, TK_RANDUNIFORM, rnd1<rnd_uniform>);
}
