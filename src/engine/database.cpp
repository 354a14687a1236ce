// Database queries: field pairing, record selection and the database
// statistics functions.
#include "engine/database.h"

#include <cstring>
#include <utility>

#include "engine/cells.h"
#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/refwalk.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "lib/ustr.h"
#include "vxtokens.h"

fldpair *fldpairs;
u32 nfldpairs;
u32 fldpairsize;
u16 dbnest;
statacc dbacc;
blk extrblk = {BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};

namespace {

// The stored cell, or null.
cellrec *cellof(wsrec *ws, s32 row, s32 col) {
    if (row < 0 || row > ws->lastrow || col < 0) return nullptr;
    rowrec *rp = ws->rowtab[row];
    if (!rp || col < rp->c1 || col > rp->c2) return nullptr;
    return rp->cell(s16(col));
}

// Empty, format-only or cleared.
bool blankcell(const cellrec *c) {
    if (!c || (c->flags & CF_CLEARED)) return true;
    u8 k = c->flags & CK_MASK;
    return k == CK_EMPTY || k == CK_ATTR;
}

// Edges in order, the heading row and column taken as the first.
blk normal(blk b) {
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    if (b.r1 < 0) b.r1 = 0;
    if (b.c1 < 0) b.c1 = 0;
    if (b.r2 < 0) b.r2 = 0;
    if (b.c2 < 0) b.c2 = 0;
    return b;
}

void addpair(s16 crit, s16 db) {
    if (nfldpairs == fldpairsize) {
        if (fldpairsize >= DB_PAIRS_MAX) return;  // dropped
        u32 size = fldpairsize ? fldpairsize * 2 : u32(DB_PAIRS_FIRST);
        fldpair *t = static_cast<fldpair *>(alloc(size * u32(sizeof(fldpair))));
        if (!t) return;  // the pairs found so far serve
        if (fldpairs) memcpy(t, fldpairs, nfldpairs * sizeof(fldpair));
        vxfree(fldpairs);
        fldpairs = t;
        fldpairsize = size;
    }
    fldpairs[nfldpairs++] = fldpair{crit, db};
}

// Pairs each criteria header cell with the first database header cell
// equal to it. An empty header cell names no field. s: two free entries.
void pairfields(wsrec *cws, const blk &cb, wsrec *dws, const blk &db, valrec *s) {
    nfldpairs = 0;
    if (cb.r1 > cws->lastrow || db.r1 > dws->lastrow) return;
    const rowrec *ch = cws->rowtab[cb.r1];
    if (!ch || !dws->rowtab[db.r1]) return;
    s32 c1 = cb.c1 > ch->c1 ? cb.c1 : ch->c1, c2 = cb.c2 < ch->c2 ? cb.c2 : ch->c2;
    for (s32 cc = c1; cc <= c2; cc++) {
        if (blankcell(cellof(cws, cb.r1, cc))) continue;
        const rowrec *dh = dws->rowtab[db.r1];
        s32 d1 = db.c1 > dh->c1 ? db.c1 : dh->c1, d2 = db.c2 < dh->c2 ? db.c2 : dh->c2;
        for (s32 dc = d1; dc <= d2; dc++) {
            if (blankcell(cellof(dws, db.r1, dc))) continue;
            fetchcell(s, cws, cb.r1, s16(cc));
            fetchcell(s + 1, dws, db.r1, s16(dc));
            if (compar(s) == 0) {
                addpair(s16(cc), s16(dc));
                break;
            }
        }
    }
}

// Raises the query counter for the visit of the records.
struct queryguard {
    queryguard() { dbnest++; }
    ~queryguard() { dbnest--; }
    queryguard(const queryguard &) = delete;
    queryguard &operator=(const queryguard &) = delete;
};

// The stack top, kept around a query that uses entries above it.
struct topguard {
    valrec *top = curvalue;
    topguard() = default;
    topguard(const topguard &) = delete;
    topguard &operator=(const topguard &) = delete;
    ~topguard() { curvalue = top; }
};

// What a nested run of a criteria formula may change. The accumulator is
// moved aside, not copied: a variance holds every value so far.
struct nestguard {
    statacc acc = std::move(dbacc);
    u16 tok = curtok;
    wsrec *ws = www;
    s16 row = rrr, col = ccc;
    valrec *top = curvalue;
    const u8 *equ = curequ;
    nestguard() = default;
    nestguard(const nestguard &) = delete;
    nestguard &operator=(const nestguard &) = delete;
    ~nestguard() {
        dbacc = std::move(acc);
        curtok = tok;
        www = ws;
        rrr = row;
        ccc = col;
        curvalue = top;
        curequ = equ;
    }
};

// The field cell of a matching record goes to the accumulator.
void accumulate(wsrec *dws, s32 row, s32 col) {
    const cellrec *c = cellof(dws, row, col);
    if (blankcell(c)) return;
    switch (c->flags & CK_MASK) {
    case CK_NUMBER: stat_number(&dbacc, c->v.num); break;
    case CK_STEXT:
    case CK_LTEXT: stat_text(&dbacc); break;
    case CK_ERROR: stat_error(&dbacc, c->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR)); break;
    default: break;
    }
}

// Every cell of the record's row in the database columns gets the mark.
void markrecord(wsrec *dws, s16 row, const blk &db) {
    if (enter_vector(dws, row, db.c1, db.c2)) {
        rowrec *rp = dws->rowtab[row];
        for (s32 c = db.c1; c <= db.c2; c++) rp->cell(s16(c))->marks |= CM_MARKED;
        return;
    }
    // No memory for the missing cells: the stored ones are marked.
    for (s32 c = db.c1; c <= db.c2; c++)
        if (cellrec *x = cellof(dws, row, c)) x->marks |= CM_MARKED;
}

// Visits the records; mode DB_FUNCTION accumulates the field at column
// fcol of each matching record, DB_MARK marks it.
void visit(u16 mode, wsrec *cws, const blk &cb, wsrec *dws, const blk &db, s32 fcol, valrec *s) {
    queryguard q;
    s32 dlast = db.r2 < dws->lastrow ? db.r2 : dws->lastrow;
    for (s32 dr = s32(db.r1) + 1; dr <= dlast; dr++) {
        s32 rec = dr - (s32(db.r1) + 1);
        s32 clast = cb.r2 < cws->lastrow ? cb.r2 : cws->lastrow;
        for (s32 cr = s32(cb.r1) + 1; cr <= clast; cr++) {
            u32 matched = 0;
            bool failed = false;
            for (u32 i = 0; i < nfldpairs && !failed; i++) {
                fldpair p = fldpairs[i];
                u16 r = cmpcells(cws, s16(cr), p.crit, dws, s16(dr), p.db, rec, s);
                if (r == DB_FAIL) failed = true;
                else if (r == DB_MATCH) matched++;
            }
            if (failed) continue;
            if (matched) {
                if (mode == DB_FUNCTION) accumulate(dws, dr, fcol);
                else markrecord(dws, s16(dr), db);
            }
            break;  // matched, or every condition blank
        }
    }
}

// Scratch entries above the stack top for the modes without an entry.
valrec *scratch() {
    if (!scstack && !sccheckstack(65)) return nullptr;
    if (!curvalue) curvalue = scstack;
    if (!vsroom(curvalue, 3)) return nullptr;
    return curvalue + 1;
}

// The sheet of a reference entry; a fractional block carries none.
wsrec *refsheet(const valrec *e) { return e->type == VT_REF ? vsrefsheet(e) : nullptr; }

u16 fail(valrec *e, u16 n, u16 code) {
    poprelease(e, n);
    set_perr(e, code);
    return code;
}

u16 dbfunction(valrec *e) {
    if (dbnest) return fail(e, 3, EV_NESTED);
    if (!fnx::isref(e + 2)) return fail(e, 3, EV_NOTREF);
    if (e[1].type == VT_ERROR) return fail(e, 3, e[1].v.err);
    s32 off = e[1].type == VT_NUMBER ? vstolong(e[1].v.num) : 0;
    vsrelease(e + 1);
    if (!fnx::isref(e)) return fail(e, 1, EV_NOTREF);
    blk db = normal(e[0].v.ref), cb = normal(e[2].v.ref);
    wsrec *dws = refsheet(e), *cws = refsheet(e + 2);
    if (off < 0 || off > s32(db.c2) - db.c1) return fail(e, 1, EV_DOMAIN);
    if (!dws || !cws) return fail(e, 1, EV_NOSHEET);
    // The argument entries serve as scratch from here; nested runs go above.
    valrec *s = e + 1;
    {
        topguard g;
        curvalue = s + 1;
        pairfields(cws, cb, dws, db, s);
        visit(DB_FUNCTION, cws, cb, dws, db, s32(db.c1) + off, s);
    }
    pushdouble(e, 0);
    return 0;
}

}  // namespace

u16 ssdatabase(valrec *e, u16 mode) {
    if (mode == DB_FUNCTION) return dbfunction(e);
    if (dbnest) return EV_NESTED;
    wsrec *ws = www;
    if (!ws) return EV_NOSHEET;
    if (ws->dbblk.r1 == BLK_NONE) return EV_NOTREF;
    blk db = normal(ws->dbblk);
    blk cb;
    if (mode == DB_PAIR) {
        if (extrblk.r1 == BLK_NONE) return EV_NOTREF;
        cb = normal(extrblk);
    } else {
        if (ws->critblk.r1 == BLK_NONE) return EV_NOTREF;
        cb = normal(ws->critblk);
    }
    valrec *s = scratch();
    if (!s) return EV_NOROOM;
    topguard g;
    curvalue = s + 1;
    pairfields(ws, cb, ws, db, s);
    if (mode == DB_MARK) visit(DB_MARK, ws, cb, ws, db, 0, s);
    return 0;
}

void ssdatafunc(valrec *e) {
    if (ssdatabase(e, DB_FUNCTION)) return;
    fnres r = stat_finish(&dbacc);
    if (r.err) set_perr(e, r.err);
    else pushdouble(e, r.v);
}

void p_dfuncs(valrec *e, u16 tok) {
    stat_clear(&dbacc, u16(tok + (u16(ST_AVERAGE) - u16(TK_DAVERAGE))));
    ssdatafunc(e);
}

bool patmatch(clstr pattern, clstr text) {
    u32 pl = pattern[0], tl = text[0], j = 0;
    for (u32 i = 0; i < pl; i++, j++) {
        uchar pc = pattern[1 + i];
        if (pc == '*') return true;
        if (j >= tl) return false;
        if (pc != '?' && c_upper[pc] != c_upper[text[1 + j]]) return false;
    }
    return j == tl;
}

u16 cmpcells(wsrec *cws, s16 crow, s16 ccol, wsrec *dws, s16 drow, s16 dcol, s32 rec, valrec *s) {
    const cellrec *c = cellof(cws, crow, ccol);
    if (c && (c->flags & (CF_FORMULA | CF_CLEARED)) == CF_FORMULA) {
        if (c->formula >= cws->nforms || !cws->forms[c->formula]) return DB_FAIL;
        const u8 *code = cws->forms[c->formula]->code();
        nestguard g;
        www = cws;
        rrr = s16((s32(crow) + rec) & 0x7FFF);
        ccc = ccol;
        curvalue = s + 1;
        valrec *r = sseval(code);
        if (!r) return DB_FAIL;
        bool yes = r->type == VT_NUMBER && r->v.num != 0;
        vsrelease(r);
        r->type = VT_NUMBER;
        return yes ? DB_MATCH : DB_FAIL;
    }
    if (blankcell(c)) return DB_BLANK;
    fetchcell(s, cws, crow, ccol);
    fetchcell(s + 1, dws, drow, dcol);
    if (fnx::istext(s) && fnx::istext(s + 1)) {
        clstr p = vstext(s), t = vstext(s + 1);
        bool invert = p[0] && p[1] == '~';
        uchar pat[LSTR_BUF + 1];
        u32 n = invert ? p[0] - 1u : p[0];
        pat[0] = uchar(n);
        memcpy(pat + 1, p + 1 + (invert ? 1 : 0), n);
        bool m = patmatch(pat, t) != invert;
        vsrelease(s + 1);
        vsrelease(s);
        s[0].type = s[1].type = VT_NUMBER;
        return m ? DB_MATCH : DB_FAIL;
    }
    return compar(s) == 0 ? DB_MATCH : DB_FAIL;
}

namespace {
template <u16 TOK> void dfunc(valrec *e, u16) { p_dfuncs(e, TOK); }
}  // namespace

void fn_register_database(evalfndef *t) {
    fnx::reg(t, TK_DAVERAGE, dfunc<TK_DAVERAGE>);
    fnx::reg(t, TK_DCOUNT, dfunc<TK_DCOUNT>);
    fnx::reg(t, TK_DMAX, dfunc<TK_DMAX>);
    fnx::reg(t, TK_DMIN, dfunc<TK_DMIN>);
    fnx::reg(t, TK_DSTDEVP, dfunc<TK_DSTDEVP>);
    fnx::reg(t, TK_DSTDEV, dfunc<TK_DSTDEV>);
    fnx::reg(t, TK_DSUM, dfunc<TK_DSUM>);
    fnx::reg(t, TK_DSUMSQ, dfunc<TK_DSUMSQ>);
    fnx::reg(t, TK_DVARP, dfunc<TK_DVARP>);
    fnx::reg(t, TK_DVAR, dfunc<TK_DVAR>);
}

void database_reset() {
    if_free(&fldpairs);
    nfldpairs = fldpairsize = 0;
    dbnest = 0;
    dbacc = statacc{};
    extrblk = blk{BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
}
