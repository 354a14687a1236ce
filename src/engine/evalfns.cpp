// The table of built-in functions (tokens 73-241 and the inquiries
// 256-420): argument counts, a few functions of the evaluator's own, and
// the entries the function files register. A token without a function
// answers error value 7 after releasing its arguments (an error argument
// still becomes the result).
#include <cmath>
#include <cstring>

#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/sheet.h"
#include "lib/dates.h"
#include "lib/zmath.h"
#include "vxtokens.h"

namespace {

// Argument counts by token: 0-5 fixed, n a count byte. Tokens 73-234 and
// 256-420, as the commands file's classes give them.
const char argc_fns[] =
    "0000001111113333333333011111111222231111222233333333333334455nn1111113n00011112222230111nnnnnnnnnn"
    "1111111111222222233341112111111111200111123334300000000052201102";
const char argc_inq[] =
    "000000000000000000000000111111000110011100000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000001110010000000000111";
static_assert(sizeof argc_fns - 1 == 234 - 73 + 1, "counts of tokens 73-234");
static_assert(sizeof argc_inq - 1 == 420 - 256 + 1, "counts of tokens 256-420");

// ---- Helpers ----------------------------------------------------------------------

// The common end of truth-valued functions.
void truth(valrec *e, bool v) {
    if (e->type == VT_ERROR) return;
    vsrelease(e);
    pushdouble(e, v ? 1 : 0);
}

void fn_unfinished(valrec *e, u16 n) {
    u16 err = poprelease(e, n);
    set_perr(e, err ? err : u16(EV_OPAQUE));
}

// ---- Constants and tests --------------------------------------------------------------

void fn_false(valrec *e, u16) { pushdouble(e, 0); }
void fn_true(valrec *e, u16) { pushdouble(e, 1); }
void fn_e(valrec *e, u16) { pushdouble(e, 2.718281828459045); }
void fn_pi(valrec *e, u16) { pushdouble(e, 3.141592653589793); }
void fn_err(valrec *e, u16) { set_perr(e, EV_ERRFN); }
void fn_na(valrec *e, u16) { set_perr(e, EV_NA); }

void fn_calcpending(valrec *e, u16) {
    if (!www) set_perr(e, EV_NOSHEET);
    else pushdouble(e, (www->calcall || www->calcpend || www->ordstale) ? 1 : 0);
}
void fn_circular(valrec *e, u16) {
    if (!www) set_perr(e, EV_NOSHEET);
    else pushdouble(e, www->circular ? 1 : 0);
}

void fn_iserr(valrec *e, u16) {
    bool r = e->type == VT_ERROR && e->v.err != EV_NA;
    vsrelease(e);
    pushdouble(e, r ? 1 : 0);
}
void fn_isna(valrec *e, u16) {
    if (e->type == VT_ERROR) {
        if (e->v.err == EV_NA) pushdouble(e, 1);
        return;
    }
    truth(e, false);
}
void fn_isnumber(valrec *e, u16) { truth(e, e->type == VT_NUMBER); }
void fn_istext(valrec *e, u16) { truth(e, e->type == VT_STRING || e->type == VT_OWNED); }

void fn_now(valrec *e, u16) {
    double v;
    getnow(&v);
    pushdouble(e, v);
}

void fn_column(valrec *e, u16) { pushdouble(e, double(ccc) + 1); }
void fn_row(valrec *e, u16) { pushdouble(e, double(rrr) + 1); }
void fn_self(valrec *e, u16) { fetchcell(e, www, rrr, ccc); }

// ---- Numbers ---------------------------------------------------------------------------

void fn_abs(valrec *e, u16) {
    if (e->type == VT_NUMBER) e->v.num = std::fabs(e->v.num);
    else if (popnum(e, 1)) pushdouble(e, 0);
}
void fn_int(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    double x = curval[0], r;
    if (x < 0) zorceil(&x, &r);
    else zorfloor(&x, &r);
    pushdouble(e, r);
}
void fn_sign(valrec *e, u16) {
    if (!popnum(e, 1)) return;
    pushdouble(e, double(cmpzero(&curval[0])));
}

// ---- List statistics ---------------------------------------------------------------------

struct accum {
    double sum = 0, sumsq = 0, held = 0;
    u32 count = 0;
    u16 err = 0;
    bool have = false;
};

// One item of value v (texts count as 0).
inline void additem(accum &a, u16 tok, double v) {
    switch (tok) {
    case TK_SUM: a.sum += v; return;
    case TK_COUNT: a.count++; return;
    case TK_MAX:
        if (!a.have || DCOMP(&v, &a.held) == -1) a.held = v;
        a.have = true;
        return;
    case TK_MIN:
        if (!a.have || DCOMP(&v, &a.held) == 1) a.held = v;
        a.have = true;
        return;
    default:
        a.sumsq += v * v;
        a.sum += v;
        a.count++;
    }
}

inline void adderror(accum &a, u16 tok, u16 code) {
    if (tok == TK_COUNT) a.count++;
    else a.err = code;
}

// The stored, non-empty cells of the block, row by row.
void addblock(accum &a, u16 tok, wsrec *ws, blk b) {
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    if (b.r1 < 0) b.r1 = 0;
    if (b.c1 < 0) b.c1 = 0;
    s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
    rowrec **rows = ws->rowtab;
    if (tok == TK_SUM) {
        // The common case kept tight: numbers add, other kinds aside.
        double sum = 0;
        for (s32 r = b.r1; r <= last; r++) {
            const rowrec *rp = rows[r];
            if (!rp) continue;
            s32 c1 = b.c1 > rp->c1 ? b.c1 : rp->c1, c2 = b.c2 < rp->c2 ? b.c2 : rp->c2;
            const cellrec *c = reinterpret_cast<const cellrec *>(rp + 1) + (c1 - rp->c1);
            for (s32 k = c1; k <= c2; k++, c++) {
                u8 f = c->flags & (CK_MASK | CF_CLEARED);
                if (f == CK_NUMBER) sum += c->v.num;
                else if (f == CK_ERROR) a.err = c->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR);
            }
        }
        a.sum += sum;
        return;
    }
    for (s32 r = b.r1; r <= last; r++) {
        const rowrec *rp = rows[r];
        if (!rp) continue;
        s32 c1 = b.c1 > rp->c1 ? b.c1 : rp->c1, c2 = b.c2 < rp->c2 ? b.c2 : rp->c2;
        const cellrec *c = reinterpret_cast<const cellrec *>(rp + 1) + (c1 - rp->c1);
        for (s32 k = c1; k <= c2; k++, c++) {
            if (c->flags & CF_CLEARED) continue;
            switch (c->flags & CK_MASK) {
            case CK_NUMBER: additem(a, tok, c->v.num); break;
            case CK_STEXT:
            case CK_LTEXT: additem(a, tok, 0); break;
            case CK_ERROR: adderror(a, tok, c->v.err == EV_NA ? u16(EV_NA) : u16(EV_CELLERR)); break;
            default: break;
            }
        }
    }
}

void fn_liststat(valrec *e, u16 n, u16 tok) {
    accum a;
    for (s32 i = s32(n) - 1; i >= 0; i--) {
        valrec *v = e + i;
        switch (v->type) {
        case VT_NUMBER: additem(a, tok, v->v.num); break;
        case VT_STRING:
        case VT_OWNED:
            vsrelease(v);
            additem(a, tok, 0);
            break;
        case VT_ERROR: adderror(a, tok, v->v.err); break;
        case VT_REF: {
            wsrec *ws = vsrefsheet(v);
            if (!ws) adderror(a, tok, EV_NOSHEET);
            else addblock(a, tok, ws, v->v.ref);
            break;
        }
        default: additem(a, tok, 0); break;
        }
        v->type = VT_NUMBER;
    }
    if (a.err && tok != TK_COUNT) {
        set_perr(e, a.err);
        return;
    }
    double c = double(a.count);
    switch (tok) {
    case TK_AVERAGE:
        if (!a.count) set_perr(e, EV_FEW);
        else pushdouble(e, a.sum / c);
        return;
    case TK_COUNT: pushdouble(e, c); return;
    case TK_MAX:
    case TK_MIN: pushdouble(e, a.have ? a.held : 0); return;
    case TK_SUM: pushdouble(e, a.sum); return;
    case TK_SUMSQ: pushdouble(e, a.sumsq); return;
    default: break;
    }
    bool sample = tok == TK_STDEV || tok == TK_VAR;
    if (a.count <= (sample ? 1u : 0u)) {
        set_perr(e, EV_FEW);
        return;
    }
    double var = (a.sumsq - a.sum * a.sum / c) / (sample ? c - 1 : c);
    if (var < 0) var = 0;  // rounding of equal values
    pushdouble(e, tok == TK_STDEVP || tok == TK_STDEV ? std::sqrt(var) : var);
}

template <u16 TOK> void fn_list(valrec *e, u16 n) { fn_liststat(e, n, TOK); }

// ---- The table ----------------------------------------------------------------------------

struct table {
    evalfndef d[VX_NTOKENS];
    table() {
        for (auto &x : d) x = evalfndef{fn_unfinished, 0};
        for (u32 t = 73; t <= 234; t++) {
            char c = argc_fns[t - 73];
            d[t].nargs = s8(c == 'n' ? -1 : c - '0');
        }
        for (u32 t = 256; t <= 420; t++) {
            char c = argc_inq[t - 256];
            d[t].nargs = s8(c == 'n' ? -1 : c - '0');
        }
        set(TK_FALSE, fn_false);
        set(TK_TRUE, fn_true);
        set(TK_CALCPENDING, fn_calcpending);
        set(TK_CIRCULAR, fn_circular);
        set(TK_E, fn_e);
        set(TK_PI, fn_pi);
        set(TK_ISERR, fn_iserr);
        set(TK_ISNA, fn_isna);
        set(TK_ISNUMBER, fn_isnumber);
        set(TK_ISTEXT, fn_istext);
        set(TK_NOW, fn_now);
        set(TK_ERR, fn_err);
        set(TK_NA, fn_na);
        set(TK_ABS, fn_abs);
        set(TK_INT, fn_int);
        set(TK_SIGN, fn_sign);
        set(TK_AVERAGE, fn_list<TK_AVERAGE>);
        set(TK_COUNT, fn_list<TK_COUNT>);
        set(TK_MAX, fn_list<TK_MAX>);
        set(TK_MIN, fn_list<TK_MIN>);
        set(TK_STDEVP, fn_list<TK_STDEVP>);
        set(TK_STDEV, fn_list<TK_STDEV>);
        set(TK_SUM, fn_list<TK_SUM>);
        set(TK_SUMSQ, fn_list<TK_SUMSQ>);
        set(TK_VARP, fn_list<TK_VARP>);
        set(TK_VAR, fn_list<TK_VAR>);
        set(TK_COLUMN, fn_column);
        set(TK_ROW, fn_row);
        set(TK_SELF, fn_self);
        // The built-in function files fill in their entries.
        register_builtin_functions(d);
    }
    void set(u16 tok, evalfn fn) { d[tok].fn = fn; }
};

}  // namespace

const evalfndef *evalfns() {
    static const table t;
    return t.d;
}
