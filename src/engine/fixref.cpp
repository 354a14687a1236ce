// Reference fixing: one walker over everything in a sheet that holds cell
// references, and one fixing function per kind of movement.
#include "engine/fixref.h"

#include <cstring>
#include <utility>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/bytecode.h"
#include "engine/region.h"
#include "engine/refwalk.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "vxtokens.h"

u16 fixwalkall;
fixvalues fixvals;

namespace fx {
blk src;
blk dest;
s32 rows;
s32 columns;
s16 inserting;
s16 fixrinc, fixcinc;
}  // namespace fx

namespace {

enum { NOFORM = 65535 };

u16 doingforms;      // a walk over formulas is in progress
u16 doingflds;       // the formulas belong to a text field
blk *doingblks;      // the stored block being fixed, or null
u16 anchoring;       // the stored block is an object anchor
u16 changed;         // the code has been copied for changing
u16 hadreferr;       // references of the formula that became invalid (or were cut)
u16 len;             // length of the code being fixed
u16 last_form = NOFORM, last_newform = NOFORM;
s16 last_zblkrow, last_zblkcol;
fixer fixfct;
cellrec flditem;     // stand-in cell for the formulas of a text field
wsrec *fixws;        // the sheet being fixed

// The code being walked: the formula table's code (read only) until the
// first change, then the private copy; a name's code is changed in place.
u8 *walkbase;
u8 *copybuf;
u32 copycap;
u8 *namecode;
u32 namelen;

u32 pfrmws;  // serial of the sheet the undo formula list belongs to

// Values tracked for fixvals: the axis of the run (1 rows, 2 columns, 0
// not tracked), whether the walked code's value can change, and that of
// the cached formula.
u16 valaxis;
u16 valchg, last_valchg;

inline bool inside(s32 v, s32 a, s32 b) { return v >= a && v <= b; }

}  // namespace

// ---- Endpoint rules ------------------------------------------------------------------

s32 fix_index(s32 t, s32 a, s32 b, bool ins) {
    s32 n = b - a + 1;
    if (t < a) return t;
    if (ins) return t + n > LASTRC ? -1 : t + n;
    if (t <= b) return -1;
    return t - n;
}

u16 fix_span(s32 *first, s32 *last, s32 a, s32 b, bool ins, u16 which) {
    s32 f = *first, l = *last, n = b - a + 1;
    bool dof = which & 1, dol = which & 2;
    if (dof && dol && f == 0 && l == LASTRC) return FIX_SAME;  // every index stays every index
    u16 res = FIX_SAME;
    if (ins) {
        if (dof && f >= a) {
            if (f + n > LASTRC) return FIX_INVALID;
            f += n;
        }
        if (dol && l >= a) l = l + n > LASTRC ? LASTRC : l + n;
    } else {
        bool fin = dof && inside(f, a, b), lin = dol && inside(l, a, b);
        if (fin && lin) return FIX_INVALID;
        if (fin) {
            f = a;  // the index that now follows the stretch
            res = FIX_CUT;
        } else if (dof && f > b) {
            f -= n;
        }
        if (lin) {
            l = a - 1;  // the last index before the stretch
            res = FIX_CUT;
        } else if (dol && l > b) {
            l -= n;
        }
    }
    if (res == FIX_SAME && (f != *first || l != *last)) res = FIX_MOVED;
    *first = f;
    *last = l;
    return res;
}

u16 fix_stored(s16 *first, s16 *last, s32 a, s32 b, bool ins, u16 which) {
    s32 f = *first, l = *last;
    u16 res = fix_span(&f, &l, a, b, ins, which);
    if (res == FIX_INVALID) return res;
    *first = s16(f);
    *last = s16(l);
    return res;
}

namespace {
inline bool inblk(s32 r, s32 c, const blk &b) { return inside(r, b.r1, b.r2) && inside(c, b.c1, b.c2); }
inline bool meets(s32 r1, s32 r2, s32 c1, s32 c2, const blk &b) {
    return r1 <= b.r2 && r2 >= b.r1 && c1 <= b.c2 && c2 >= b.c1;
}
}  // namespace

u16 fix_move_cell(s32 *r, s32 *c, const blk &src, const blk &dest, s32 dr, s32 dc) {
    if (inblk(*r, *c, src)) {
        *r += dr;
        *c += dc;
        return (dr || dc) ? FIX_MOVED : FIX_SAME;
    }
    if (inblk(*r, *c, dest)) return FIX_INVALID;
    return FIX_SAME;
}

u16 fix_move_block(s32 *r1, s32 *r2, s32 *c1, s32 *c2, const blk &src, const blk &dest, s32 dr, s32 dc) {
    if (inside(*r1, src.r1, src.r2) && inside(*r2, src.r1, src.r2) && inside(*c1, src.c1, src.c2) &&
        inside(*c2, src.c1, src.c2)) {
        *r1 += dr;
        *r2 += dr;
        *c1 += dc;
        *c2 += dc;
        return (dr || dc) ? FIX_MOVED : FIX_SAME;
    }
    if (meets(*r1, *r2, *c1, *c2, src) || meets(*r1, *r2, *c1, *c2, dest)) return FIX_INVALID;
    return FIX_SAME;
}

void fix_move_stored(blk *b, const blk &src, s32 dr, s32 dc) {
    blk o = *b;
    bool rowin = inside(o.r1, src.r1, src.r2) || inside(o.r2, src.r1, src.r2);
    bool colin = inside(o.c1, src.c1, src.c2) || inside(o.c2, src.c1, src.c2);
    if (rowin) {
        if (inside(o.c1, src.c1, src.c2)) b->c1 = s16(o.c1 + dc);
        if (inside(o.c2, src.c1, src.c2)) b->c2 = s16(o.c2 + dc);
    }
    if (colin) {
        if (inside(o.r1, src.r1, src.r2)) b->r1 = s16(o.r1 + dr);
        if (inside(o.r2, src.r1, src.r2)) b->r2 = s16(o.r2 + dr);
    }
}

// ---- The undo formula list ---------------------------------------------------------------

namespace {

// Pushes an entry; 0 when a node cannot be allocated.
u16 pushpfrm(u16 row, u16 col, u16 formula) {
    if (undopfrmlst && pfrmws != fixws->serial) free_pfrmlst();
    if (!undopfrmlst || undopfrmlst->count >= PFRM_ENTRIES) {
        pfrmnode *n = static_cast<pfrmnode *>(erralloc(sizeof(pfrmnode)));
        if (!n) return 0;
        n->next = undopfrmlst;
        undopfrmlst = n;
    }
    pfrmws = fixws->serial;
    undopfrmlst->ent[undopfrmlst->count++] = pfrment{row, col, formula};
    return 1;
}

void poppfrm() {
    pfrmnode *n = undopfrmlst;
    if (!n || n->count == 0) return;
    if (--n->count == 0) {
        undopfrmlst = n->next;
        vxfree(n);
    }
}

}  // namespace

u32 undo_pfrmsheet() { return undopfrmlst ? pfrmws : 0; }

void free_pfrmlst() {
    wsrec *ws = ssfindserial(pfrmws);
    // No cell holds the kept formulas: the order stays as it is.
    u16 stale = ws ? ws->ordstale : 0;
    while (pfrmnode *n = undopfrmlst) {
        if (ws)
            for (u16 i = 0; i < n->count; i++) ssformfree(ws, n->ent[i].formula);
        undopfrmlst = n->next;
        vxfree(n);
    }
    if (ws) ws->ordstale = stale;
    pfrmws = 0;
}

void undo_pfrmlst(wsrec *ws) {
    if (!ws || ws->serial != pfrmws) {
        free_pfrmlst();
        return;
    }
    while (pfrmnode *n = undopfrmlst) {
        for (s32 i = s32(n->count) - 1; i >= 0; i--) {
            const pfrment &e = n->ent[i];
            cellrec *c = nullptr;
            if (s16(e.row) >= 0 && s16(e.row) <= ws->lastrow && ws->rowtab[e.row]) {
                rowrec *r = ws->rowtab[e.row];
                if (s16(e.col) >= r->c1 && s16(e.col) <= r->c2) c = r->cell(s16(e.col));
            }
            if (c && (c->flags & CF_FORMULA) && !(c->flags & CF_CLEARED)) {
                ssformfree(ws, c->formula);
                c->formula = e.formula;
            } else {
                ssformfree(ws, e.formula);  // nowhere to go back to
            }
        }
        undopfrmlst = n->next;
        vxfree(n);
    }
    ws->ordstale = 1;
    pfrmws = 0;
}

// ---- Fixing one code string -------------------------------------------------------------------

namespace {

// The place of the formula before and after the movement.
struct place {
    s32 oldr, oldc, newr, newc;
};

typedef u16 (*cellrule)(s32 *r, s32 *c);
typedef u16 (*blockrule)(s32 *r1, s32 *r2, s32 *c1, s32 *c2);

// Makes the code writable: copies a formula's code on the first change.
u8 *writable() {
    if (!doingforms || changed) return walkbase;
    u32 off = u32(tokptr - walkbase);
    if (copycap < len) {
        u8 *n = static_cast<u8 *>(erralloc(len));
        if (!n) return nullptr;
        if_free(&copybuf);
        copybuf = n;
        copycap = len;
    }
    memcpy(copybuf, walkbase, len);
    walkbase = copybuf;
    tokptr = copybuf + off;
    tokend = copybuf + len;
    changed = 1;
    return walkbase;
}

inline s32 resolve(s16 v, bool abs, s32 own) { return abs ? s32(v) : s32((v + own) & 0x7FFF); }
inline u16 encode(s32 t, bool abs, s32 own) { return abs ? u16(t) : u16(t - own); }

// Writes the operand word at offset p when it has to change; 0 when the
// copy could not be made.
bool putword(u32 p, s16 old, s32 t, bool abs, s32 oldown, s32 newown) {
    bool differs = abs ? (t != s32(old)) : (t != resolve(old, false, oldown) || oldown != newown);
    if (!differs) return true;
    u16 v = encode(t, abs, newown);
    if (u16(old) == v) return true;
    u8 *b = writable();
    if (!b) return false;
    wr16(b + p, v);
    return true;
}

// Rewrites the element whose operand starts at p as an invalid reference.
bool invalidate(u32 p, u8 n) {
    u8 *b = writable();
    if (!b) return false;
    b[p - 1] = u8(OP_OPAQUE);
    b[p] = n;
    return true;
}

// Whether a block reference over the lines lo..hi of the run's axis holds
// other cells, or as many cells otherwise placed, after the shift: it
// meets a deleted stretch, takes inserted lines in, or is cut at the
// sheet's end.
bool spanchanges(s32 lo, s32 hi) {
    const bool rows = valaxis == 1;
    const s32 a = rows ? fx::src.r1 : fx::src.c1, b = rows ? fx::src.r2 : fx::src.c2;
    if (lo > hi) std::swap(lo, hi);  // each endpoint follows on its own
    if (!fx::inserting) return hi >= a && lo <= b;
    return (lo < a && hi >= a) || (hi >= a && hi + (b - a + 1) > LASTRC);
}

// Walks the cell and block references of the code at walkbase (len bytes)
// and applies the rules; false when a copy could not be made.
bool fixcode(const place &pl, cellrule cr, blockrule br) {
    tokptr = walkbase;
    tokend = walkbase + len;
    for (;;) {
        s16 cls = ssgetref(WR_REFS);
        if (cls == TC_END || cls > TC_BLOCK) break;
        u32 p = u32(tokptr - walkbase);
        if (cls <= 3) {
            bool cabs = cls & 1, rabs = cls & 2;
            s16 ro = rds16(walkbase + p), co = rds16(walkbase + p + 2);
            s32 r = resolve(ro, rabs, pl.oldr), c = resolve(co, cabs, pl.oldc);
            u16 st = cr(&r, &c);
            if (st == FIX_INVALID) {
                valchg = 1;
                hadreferr++;
                if (!invalidate(p, 4)) return false;
            } else if (!putword(p, ro, r, rabs, pl.oldr, pl.newr) ||
                       !putword(p + 2, co, c, cabs, pl.oldc, pl.newc)) {
                return false;
            }
            tokptr = walkbase + p + 4;
        } else {
            u8 bits = walkbase[p];
            s16 o[4] = {rds16(walkbase + p + 1), rds16(walkbase + p + 3), rds16(walkbase + p + 5),
                        rds16(walkbase + p + 7)};
            bool ab[4] = {bool(bits & 1), bool(bits & 4), bool(bits & 2), bool(bits & 8)};
            s32 r1 = resolve(o[0], ab[0], pl.oldr), r2 = resolve(o[1], ab[1], pl.oldr);
            s32 c1 = resolve(o[2], ab[2], pl.oldc), c2 = resolve(o[3], ab[3], pl.oldc);
            if (valaxis && !valchg) valchg = spanchanges(valaxis == 1 ? r1 : c1, valaxis == 1 ? r2 : c2);
            u16 st = br(&r1, &r2, &c1, &c2);
            if (st == FIX_INVALID) {
                hadreferr++;
                if (!invalidate(p, 9)) return false;
            } else {
                if (st == FIX_CUT) hadreferr++;
                if (!putword(p + 1, o[0], r1, ab[0], pl.oldr, pl.newr) ||
                    !putword(p + 3, o[1], r2, ab[1], pl.oldr, pl.newr) ||
                    !putword(p + 5, o[2], c1, ab[2], pl.oldc, pl.newc) ||
                    !putword(p + 7, o[3], c2, ab[3], pl.oldc, pl.newc))
                    return false;
            }
            tokptr = walkbase + p + 9;
        }
    }
    return true;
}

// The cell whose formula the walk is at: the field's stand-in or the
// region walker's cell.
cellrec *curcell() { return doingflds ? &flditem : zblk.cell; }

// Points the walk at the formula of the cell; false when there is nothing
// to fix there.
bool cpyform(cellrec *cell) {
    changed = 0;
    hadreferr = 0;
    if (!(cell->flags & CF_FORMULA) || (cell->flags & CF_CLEARED)) return false;
    if (cell->formula >= fixws->nforms || !fixws->forms[cell->formula]) return false;
    formrec *f = fixws->forms[cell->formula];
    walkbase = f->code();
    len = f->len;
    return len > 0;
}

// Stores the changed code for the cell (Algorithms of the fixers); 0 when
// it cannot be stored.
u16 newform(cellrec *cell, s32 oldrow, s32 oldcol) {
    if (!changed) return 1;
    u16 oldidx = cell->formula;
    u8 pflags = fixws->forms[oldidx]->pflags;
    bool keep = hadreferr && !doingflds;
    if (keep && !pushpfrm(u16(oldrow), u16(oldcol), oldidx)) return 0;
    u16 idx;
    if (!ssformalloc(fixws, walkbase, len, &idx, pflags)) {
        if (keep) poppfrm();
        return 0;
    }
    if (!keep) {
        ssformfree(fixws, oldidx);
        last_newform = idx;
    } else {
        last_form = last_newform = NOFORM;
    }
    cell->formula = idx;
    return 1;
}

// A name's code, changed in place.
void fixname(const place &pl, cellrule cr, blockrule br) {
    walkbase = namecode;
    len = u16(namelen);
    changed = hadreferr = 0;
    valchg = 0;
    fixcode(pl, cr, br);
    if (valaxis && valchg) fixvals.all = true;  // its users are not known here
}

// ---- What a formula's references reach -----------------------------------------------

// For a run of fixedrows or fixedcols, by formula index: the old indexes
// (rows or columns) of a cell that stays, and of one that moves, at which
// the shift leaves the formula's code as it is. Every absolute target
// then lies before the stretch, every relative one before it (the cell
// stays) or moving with the cell, and none wraps round or leaves the sheet.
struct reach {
    s32 staylo, stayhi, movelo, movehi;
    u8 known;
    u8 mixed;  // a block with one endpoint absolute and one relative on the axis
    u8 pos;    // ROW or COLUMN
};

reach *reaches;  // null when every formula is walked
u32 nreaches;
bool reachrows;  // the axis of the run

void addreach(s32 v, s32 *lo, s32 *hi, bool *any) {
    if (!*any) {
        *lo = *hi = v;
        *any = true;
    } else if (v < *lo) {
        *lo = v;
    } else if (v > *hi) {
        *hi = v;
    }
}

// Whether the code asks for the place of its own cell (ROW, COLUMN).
bool positional(const u8 *code, u32 n) {
    const u8 *p = code, *end = code + n;
    while (p < end) {
        u8 op = *p++;
        if (op == OP_END) break;
        if (op == TK_ROW || op == TK_COLUMN) return true;
        p += operandsize(tokclass(op), p);
    }
    return false;
}

// Works out the formula's places from the code's own cell and block
// references on the run's axis.
void reachof(reach &x, const u8 *code, u32 n) {
    s32 rlo = 0, rhi = 0, alo = 0, ahi = 0;
    bool rel = false, abs = false, mixed = false;
    auto add = [&](s16 v, bool isabs) {
        if (isabs) addreach(v, &alo, &ahi, &abs);
        else addreach(v, &rlo, &rhi, &rel);
    };
    const u8 *keepptr = tokptr, *keepend = tokend;
    tokptr = code;
    tokend = code + n;
    for (;;) {
        s16 cls = ssgetref(WR_REFS);
        if (cls == TC_END || cls > TC_BLOCK) break;
        if (cls <= 3) {
            add(rds16(reachrows ? tokptr : tokptr + 2), reachrows ? (cls & 2) : (cls & 1));
            tokptr += 4;
        } else {
            u8 bits = tokptr[0];
            if (reachrows) {
                add(rds16(tokptr + 1), bits & 1);
                add(rds16(tokptr + 3), bits & 4);
                mixed = mixed || !(bits & 1) != !(bits & 4);
            } else {
                add(rds16(tokptr + 5), bits & 2);
                add(rds16(tokptr + 7), bits & 8);
                mixed = mixed || !(bits & 2) != !(bits & 8);
            }
            tokptr += 9;
        }
    }
    tokptr = keepptr;
    tokend = keepend;
    const s32 a = reachrows ? fx::src.r1 : fx::src.c1, b = reachrows ? fx::src.r2 : fx::src.c2, w = b - a + 1;
    x.known = 1;
    x.mixed = mixed;
    x.pos = positional(code, n);
    x.staylo = x.movelo = 1;
    x.stayhi = x.movehi = 0;  // nowhere
    if (abs && ahi >= a) return;
    if (!rel) {
        x.staylo = x.movelo = 0;
        x.stayhi = x.movehi = LASTRC;
        return;
    }
    x.staylo = -rlo;
    x.stayhi = a - 1 - rhi;
    if (fx::inserting) {
        x.movelo = a - rlo;
        x.movehi = LASTRC - w - rhi;
    } else {
        x.movelo = b + 1 - rlo;
        x.movehi = LASTRC - rhi;
    }
}

// True when the walked formula, at old index own and new index now, is
// left as it is by the shift.
inline bool skipform(const cellrec *cell, s32 own, s32 now) {
    if (!reaches || doingflds || cell->formula >= nreaches) return false;
    reach &x = reaches[cell->formula];
    if (!x.known) reachof(x, walkbase, len);
    if (own == now) return own >= x.staylo && own <= x.stayhi;
    if (own < x.movelo || own > x.movehi) return false;
    // The code stays for a moved cell when its absolute endpoints lie
    // before the stretch and its relative ones move with it: a block of
    // both kinds takes inserted lines in or loses deleted ones.
    valchg = x.mixed || x.pos;
    return true;
}

// Whether the walked formula's value can change beyond its references:
// ROW or COLUMN in a cell that moves.
bool movedpositional(const cellrec *cell, s32 own, s32 now) {
    if (own == now) return false;
    if (reaches && cell->formula < nreaches) {
        reach &x = reaches[cell->formula];
        if (!x.known) reachof(x, walkbase, len);
        return x.pos;
    }
    return positional(walkbase, len);
}

// Lists the walked cell for fixvals when its value can change.
inline void notevalue(bool chg) {
    if (chg && valaxis && !doingflds) fixvals.cells.push_back(u32(u16(zblk.row)) << 16 | u16(zblk.col));
}

// The cache of fixedrows and fixedcols: true when the cell is done.
bool cached(cellrec *cell, s16 key, s16 *remembered) {
    if (doingflds) return false;
    if (cell->formula == last_form && key == *remembered) {
        if (last_newform != last_form) {
            ssforminc(fixws, last_newform, nullptr);
            ssformfree(fixws, cell->formula);
            cell->formula = last_newform;
        }
        notevalue(last_valchg);
        return true;
    }
    last_form = last_newform = cell->formula;
    *remembered = key;
    return false;
}

// ---- Rules per fixer -------------------------------------------------------------------

bool ins() { return fx::inserting != 0; }

u16 rows_cell(s32 *r, s32 *) {
    s32 t = fix_index(*r, fx::src.r1, fx::src.r2, ins());
    if (t < 0) return FIX_INVALID;
    u16 st = t != *r ? FIX_MOVED : FIX_SAME;
    *r = t;
    return st;
}
u16 rows_block(s32 *r1, s32 *r2, s32 *, s32 *) { return fix_span(r1, r2, fx::src.r1, fx::src.r2, ins()); }

u16 cols_cell(s32 *, s32 *c) {
    s32 t = fix_index(*c, fx::src.c1, fx::src.c2, ins());
    if (t < 0) return FIX_INVALID;
    u16 st = t != *c ? FIX_MOVED : FIX_SAME;
    *c = t;
    return st;
}
u16 cols_block(s32 *, s32 *, s32 *c1, s32 *c2) { return fix_span(c1, c2, fx::src.c1, fx::src.c2, ins()); }

bool inrows(s32 r) { return inside(r, fx::src.r1, fx::src.r2); }

u16 block_cell(s32 *r, s32 *c) { return inrows(*r) ? cols_cell(r, c) : u16(FIX_SAME); }
u16 block_block(s32 *r1, s32 *r2, s32 *c1, s32 *c2) {
    u16 which = u16((inrows(*r1) ? 1 : 0) | (inrows(*r2) ? 2 : 0));
    if (!which) return FIX_SAME;
    return fix_span(c1, c2, fx::src.c1, fx::src.c2, ins(), which);
}

u16 move_cell(s32 *r, s32 *c) { return fix_move_cell(r, c, fx::src, fx::dest, fx::fixrinc, fx::fixcinc); }
u16 move_block(s32 *r1, s32 *r2, s32 *c1, s32 *c2) {
    return fix_move_block(r1, r2, c1, c2, fx::src, fx::dest, fx::fixrinc, fx::fixcinc);
}

// A stored block under rows, columns or a shifted block.
void stored_axis(bool isrows, u16 which) {
    blk *b = doingblks;
    s16 *f = isrows ? &b->r1 : &b->c1, *l = isrows ? &b->r2 : &b->c2;
    s32 a = isrows ? fx::src.r1 : fx::src.c1, z = isrows ? fx::src.r2 : fx::src.c2;
    if (fix_stored(f, l, a, z, ins(), which) != FIX_INVALID) return;
    if (anchoring) {
        // An object keeps a place: on the index after a deleted stretch,
        // or at the sheet's end when pushed off it.
        s32 at = ins() ? LASTRC : a;
        if (at > LASTRC) at = LASTRC;
        if (which & 1) *f = s16(at);
        if (which & 2) *l = s16(at);
        if (which == 1 && *l < *f) *l = *f;
        if (which == 2 && *f > *l) *f = *l;
    } else {
        b->r1 = BLK_NONE;
    }
}

// The formula of the walked cell (or the field's stand-in) with the rules.
u16 fixcell(cellrule cr, blockrule br, const place &pl) {
    cellrec *cell = curcell();
    if (!fixcode(pl, cr, br)) return 0;
    return newform(cell, pl.oldr, pl.oldc);
}

}  // namespace

// ---- The fixers ------------------------------------------------------------------------

u16 fixedrows() {
    if (doingblks) {
        stored_axis(true, 3);
        return 1;
    }
    if (!doingforms) {
        fixname(place{0, 0, 0, 0}, rows_cell, rows_block);
        return 1;
    }
    cellrec *cell = curcell();
    if (!cpyform(cell)) return 1;
    s32 row = doingflds ? 0 : zblk.row, col = doingflds ? 0 : zblk.col;
    s32 oldrow = (!doingflds && row >= fx::src.r1) ? row + fx::rows : row;
    valchg = 0;
    if (skipform(cell, oldrow, row)) {
        notevalue(valchg);
        return 1;
    }
    if (cached(cell, zblk.row, &last_zblkrow)) return 1;
    valchg = valaxis && movedpositional(cell, oldrow, row);
    u16 ok = fixcell(rows_cell, rows_block, place{oldrow, col, row, col});
    last_valchg = valchg;
    notevalue(valchg);
    return ok;
}

u16 fixedcols() {
    if (doingblks) {
        stored_axis(false, 3);
        return 1;
    }
    if (!doingforms) {
        fixname(place{0, 0, 0, 0}, cols_cell, cols_block);
        return 1;
    }
    cellrec *cell = curcell();
    if (!cpyform(cell)) return 1;
    s32 row = doingflds ? 0 : zblk.row, col = doingflds ? 0 : zblk.col;
    s32 oldcol = (!doingflds && col >= fx::src.c1) ? col - fx::columns : col;
    valchg = 0;
    if (skipform(cell, oldcol, col)) {
        notevalue(valchg);
        return 1;
    }
    if (cached(cell, zblk.col, &last_zblkcol)) return 1;
    valchg = valaxis && movedpositional(cell, oldcol, col);
    u16 ok = fixcell(cols_cell, cols_block, place{row, oldcol, row, col});
    last_valchg = valchg;
    notevalue(valchg);
    return ok;
}

u16 fixedblock() {
    if (doingblks) {
        u16 which = u16((inrows(doingblks->r1) ? 1 : 0) | (inrows(doingblks->r2) ? 2 : 0));
        if (which) stored_axis(false, which);
        return 1;
    }
    if (!doingforms) {
        fixname(place{0, 0, 0, 0}, block_cell, block_block);
        return 1;
    }
    cellrec *cell = curcell();
    if (!cpyform(cell)) return 1;
    s32 row = doingflds ? 0 : zblk.row, col = doingflds ? 0 : zblk.col;
    s32 oldcol = (!doingflds && inrows(row) && col >= fx::src.c1) ? col - fx::columns : col;
    return fixcell(block_cell, block_block, place{row, oldcol, row, col});
}

u16 fixem() {
    if (doingblks) {
        fix_move_stored(doingblks, fx::src, fx::fixrinc, fx::fixcinc);
        return 1;
    }
    if (!doingforms) {
        fixname(place{0, 0, 0, 0}, move_cell, move_block);
        return 1;
    }
    cellrec *cell = curcell();
    if (!cpyform(cell)) return 1;
    s32 row = doingflds ? 0 : zblk.row, col = doingflds ? 0 : zblk.col;
    s32 oldr = row, oldc = col;
    if (!doingflds && inblk(row, col, fx::dest)) {
        oldr = row - fx::fixrinc;
        oldc = col - fx::fixcinc;
    }
    return fixcell(move_cell, move_block, place{oldr, oldc, row, col});
}

// ---- Stored blocks, objects and fields ------------------------------------------------------

u16 fixoneblk(blk *b) {
    if (!b || b->r1 == BLK_NONE || !fixfct) return 0;
    blk before = *b;
    doingblks = b;
    fixfct();
    doingblks = nullptr;
    if (b->r1 == BLK_NONE) return 0;
    if (before.r1 == 0 && before.r2 == LASTRC) {
        b->r1 = 0;
        b->r2 = LASTRC;
    } else if (b->r1 > b->r2) {
        b->r2 = b->r1;
    }
    if (before.c1 == 0 && before.c2 == LASTRC) {
        b->c1 = 0;
        b->c2 = LASTRC;
    } else if (b->c1 > b->c2) {
        b->c2 = b->c1;
    }
    return 0;
}

void fixfield(ctrl *field) {
    if (!field || field->ctkind != CT_FIELD) return;
    edrec &ed = field->k.field;
    if (!(ed.flags & EDF_LOCKED) || !ed.formulas || ed.nformulas <= 0) return;
    flditem = zero_item;
    flditem.flags = CK_NUMBER | CF_FORMULA;
    doingflds++;
    doingforms++;
    for (s32 i = 0; i < ed.nformulas; i++) {
        flditem.formula = ed.formulas[i].formula;
        fixfct();
        ed.formulas[i].formula = flditem.formula;
    }
    doingforms--;
    doingflds--;
}

namespace {
u16 fixchartblk(blk *b) { return fixoneblk(b); }
}  // namespace

namespace {

// Fixes an object's anchor; an edge that lay inside a deleted stretch now
// sits on the grid line where the stretch was.
void fixanchor(chart *o) {
    blk before = o->anchor;
    anchoring = 1;
    fixoneblk(&o->anchor);
    anchoring = 0;
    bool shift = fixfct == fixedrows || fixfct == fixedcols || fixfct == fixedblock;
    if (!fx::inserting && shift && before.r1 != BLK_NONE) {
        bool byrows = fixfct == fixedrows;
        s32 a = byrows ? fx::src.r1 : fx::src.c1, z = byrows ? fx::src.r2 : fx::src.c2;
        s32 b1 = byrows ? before.r1 : before.c1, b2 = byrows ? before.r2 : before.c2;
        bool do1 = fixfct != fixedblock || inrows(before.r1);
        bool do2 = fixfct != fixedblock || inrows(before.r2);
        bool in1 = do1 && inside(b1, a, z), in2 = do2 && inside(b2, a, z);
        bool whole = b1 == 0 && b2 == LASTRC;
        u8 &lo = byrows ? o->topfrac : o->leftfrac;
        u8 &hi = byrows ? o->bottomfrac : o->rightfrac;
        if (!whole && in1) lo = 0;
        if (!whole && in2) hi = in1 ? 0 : 255;
    }
    if (o->anchor.r1 == o->anchor.r2 && o->bottomfrac < o->topfrac) o->bottomfrac = o->topfrac;
    if (o->anchor.c1 == o->anchor.c2 && o->rightfrac < o->leftfrac) o->rightfrac = o->leftfrac;
}

}  // namespace

void fixlist(chart *list, u16 member) {
    for (chart *o = list; o; o = o->next) {
        // Moved cells leave their objects where they are.
        if (!member && fixfct != fixem) fixanchor(o);
        switch (o->chkind) {
        case CHK_GROUP: fixlist(o->k.members, 1); break;
        case CHK_CONTROL:
        case CHK_FIELD:
            fixfield(o->k.control);
            break;
        case CHK_CHART:
            if (!o->k.chgraf.g) break;
            if (fixfct == fixedrows || fixfct == fixedcols || fixfct == fixedblock) {
                // inserted or deleted lines across the whole data block
                graf *g = o->k.chgraf.g;
                bool rows = fixfct == fixedrows;
                s32 n = rows ? fx::src.r2 - fx::src.r1 + 1 : fx::src.c2 - fx::src.c1 + 1;
                if (fixfct != fixedblock || (inrows(g->data.r1) && inrows(g->data.r2)))
                    seriesfollow(g, rows, rows ? fx::src.r1 : fx::src.c1, fx::inserting ? n : -n);
            }
            grafref(o->k.chgraf.g, fixchartblk);
            break;
        default: break;
        }
    }
}

// ---- The walker ------------------------------------------------------------------------

namespace {

// The formula cells of the sheet in the region walker's order (the fixers
// leave every other cell alone); stops when the fixer fails. Formulas
// stored during the run are held only by cells already fixed, so the
// table of places made at its start serves the whole run.
// Whether the formula of the cell at index now of the run's axis is one
// that the fixer, once the formula's places are known, passes and does
// not list: skipform's test without the call.
inline bool passes(const cellrec *x, s32 now) {
    if (x->formula >= nreaches) return false;
    const reach &q = reaches[x->formula];
    if (!q.known) return false;
    const s32 a = reachrows ? fx::src.r1 : fx::src.c1;
    if (now < a) return now >= q.staylo && now <= q.stayhi;
    s32 own = reachrows ? now + fx::rows : now - fx::columns;
    return own >= q.movelo && own <= q.movehi && !(valaxis && (q.mixed || q.pos));
}

void fixcells(wsrec *ws, fixer fn) {
    const bool quick = reaches != nullptr;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        zblk.row = s16(r);
        zblk.rowp = rp;
        zblk.first = rp->c1;
        zblk.last = rp->c2;
        const s32 n = rp->c2 - rp->c1 + 1;
        cellrec *x = rp->cell(rp->c1);
        for (s32 i = 0; i < n; i++, x++) {
            if ((x->flags & (CF_FORMULA | CF_CLEARED)) != CF_FORMULA) continue;
            if (quick && passes(x, reachrows ? r : rp->c1 + i)) continue;
            zblk.col = s16(rp->c1 + i);
            zblk.cell = x;
            zblk.item = *x;
            if (!fn()) {
                fixvals.all = true;  // the cells after it keep their old formulas
                return;
            }
        }
    }
}

}  // namespace

void ssfixref(wsrec *ws, fixer fn) {
    if (!ws || !fn) return;
    zblkguard keep;
    const u8 *keepptr = tokptr, *keepend = tokend;
    wsrec *keepws = fixws;
    fixws = ws;
    fixfct = fn;
    last_form = last_newform = NOFORM;
    last_zblkrow = last_zblkcol = -1;

    // Formulas of the cells.
    zblk = zblkrec{};
    zblk.sheet = ws;
    zblk.block = blk{0, LASTRC, 0, LASTRC};
    zblk.fn = fn;
    valaxis = 0;
    if (fixvals.want) {
        if (fn == fixedrows) valaxis = 1;
        else if (fn == fixedcols) valaxis = 2;
        else fixvals.all = true;
    }
    // Shifts of whole rows or columns leave most formulas as they are.
    if ((fn == fixedrows || fn == fixedcols) && !fixwalkall && ws->nforms) {
        reachrows = fn == fixedrows;
        nreaches = ws->nforms;
        reaches = static_cast<reach *>(alloc(nreaches * u32(sizeof(reach))));
        if (!reaches) nreaches = 0;  // every formula is walked
    }
    doingforms++;
    fixcells(ws, fn);
    doingforms--;
    if_free(&reaches);
    nreaches = 0;

    // Names: only absolute references, changed in place.
    for (s32 i = s32(ws->nnames) - 1; i >= 0; i--) {
        namerec *n = ws->names[i];
        if (!n || n->codelen1 < 1) continue;
        namecode = n->code();
        namelen = u32(n->codelen1 - 1);
        fn();
    }
    namecode = nullptr;
    namelen = 0;

    fixlist(ws->objs, 0);

    fixoneblk(&ws->header.source);
    fixoneblk(&ws->footer.source);
    blk *stored[] = {&ws->prtblk, &ws->dbblk, &ws->critblk, &ws->sortblk, &ws->tblblk,
                     &ws->in1blk, &ws->in2blk, &ws->distblk, &ws->binblk, &ws->testblk};
    for (blk *b : stored) fixoneblk(b);

    valaxis = 0;
    fixfct = nullptr;
    fixws = keepws;
    walkbase = nullptr;
    tokptr = keepptr;
    tokend = keepend;
}

u16 ssfixmove(wsrec *ws, u32 srows, u32 scols, u32 drows, u32 dcols) {
    fx::src = blk{packfirst(srows), packlast(srows), packfirst(scols), packlast(scols)};
    fx::dest = blk{packfirst(drows), packlast(drows), packfirst(dcols), packlast(dcols)};
    fx::fixrinc = s16(fx::dest.r1 - fx::src.r1);
    fx::fixcinc = s16(fx::dest.c1 - fx::src.c1);
    if (fx::fixrinc == 0 && fx::fixcinc == 0) return 1;
    ssfixref(ws, fixem);
    return 1;
}

void fixref_reset() {
    fx::src = fx::dest = blk{};
    fx::rows = fx::columns = 0;
    fx::inserting = 0;
    fx::fixrinc = fx::fixcinc = 0;
    doingforms = doingflds = 0;
    doingblks = nullptr;
    anchoring = 0;
    changed = hadreferr = 0;
    len = 0;
    last_form = last_newform = NOFORM;
    last_zblkrow = last_zblkcol = -1;
    fixfct = nullptr;
    flditem = zero_item;
    fixws = nullptr;
    walkbase = nullptr;
    if_free(&copybuf);
    copycap = 0;
    if_free(&reaches);
    nreaches = 0;
    fixwalkall = 0;
    fixvals = fixvalues{};
    valaxis = valchg = last_valchg = 0;
    namecode = nullptr;
    namelen = 0;
    free_pfrmlst();
}
