// Recalculation: the natural, row and column orders, their compact order
// blocks, the replay with its polls and iteration, and the storing of
// results.
#include "engine/recalc.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/audit.h"
#include "engine/bytecode.h"
#include "engine/eval.h"
#include "engine/extref.h"
#include "engine/fn_stat.h"
#include "engine/reftext.h"
#include "engine/refwalk.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "script/errors.h"
#include "script/script.h"
#include "sheetwin/sheetwin.h"
#include "shell/event.h"
#include "shell/wind.h"
#include "vxtokens.h"

u16 bgcalc_step = 256;
u64 recalc_work, recalc_budget;
void (*recalc_overbudget)();

void free_orders(wsrec *ws) {
    for (u32 i = 0; i < ws->nords; i++) if_free(&ws->ords[i]);
    if_free(&ws->ords);
    ws->nords = 0;
}

namespace {

enum { ERR_CIRCULAR = 1281 };

inline void worked(u64 n = 1) {
    recalc_work += n;
    if (recalc_budget && recalc_work > recalc_budget && recalc_overbudget) recalc_overbudget();
}

// Where calccell evaluates: the entry below each result.
valrec *calcbase;

inline s16 rd16(const u8 *p) { return s16(u16(p[0] | (p[1] << 8))); }

inline cellrec *cellat(wsrec *ws, s32 row, s32 col) {
    if (row < 0 || row > ws->lastrow) return nullptr;
    rowrec *rp = ws->rowtab[row];
    if (!rp || col < rp->c1 || col > rp->c2) return nullptr;
    return rp->cell(s16(col));
}

inline const formrec *formof(wsrec *ws, const cellrec *c) {
    return c->formula < ws->nforms ? ws->forms[c->formula] : nullptr;
}

// ---- Storing a result ---------------------------------------------------------

void setkind(cellrec *c, u8 kind) {
    if ((c->flags & CK_MASK) == CK_LTEXT && kind != CK_LTEXT) if_free(&c->v.ltext);
    c->flags = u8((c->flags & ~CK_MASK) | kind);
}

void storeerror(cellrec *c, u16 code) {
    setkind(c, CK_ERROR);
    memset(c->v.raw, 0, sizeof c->v.raw);
    c->v.err = code;
}

// The result entry r goes into the formula cell (row, col).
void storeresult(wsrec *ws, s16 row, s16 col, valrec *r) {
    stat_memo_stored(ws, row, col);
    cellrec *c = cellat(ws, row, col);
    if (!c || !(c->flags & CF_FORMULA) || (c->flags & CF_CLEARED)) {
        vsrelease(r);
        return;
    }
    bool visible = (c->marks & CM_VISIBLE) != 0;
    u8 oldkind = c->flags & CK_MASK;
    bool oldtext = oldkind == CK_STEXT || oldkind == CK_LTEXT;
    if (r->type == VT_NUMBER && std::isnan(r->v.num)) set_perr(r, EV_DOMAIN);

    if (r->type == VT_NUMBER) {
        if (visible && oldkind == CK_NUMBER && memcmp(&c->v.num, &r->v.num, 8) == 0) return;
        setkind(c, CK_NUMBER);
        c->v.num = r->v.num;
    } else if (r->type == VT_STRING || r->type == VT_OWNED) {
        uchar text[LSTR_BUF];
        clstr t = vstext(r);
        memcpy(text, t, size_t(t[0]) + 1);
        vsrelease(r);
        clstr old = celltext(c);
        if (visible && old && old[0] == text[0] && memcmp(old + 1, text + 1, text[0]) == 0) return;
        if (text[0] <= STEXT_MAX) {
            setkind(c, CK_STEXT);
            memset(c->v.raw, 0, sizeof c->v.raw);
            memcpy(c->v.stext, text, size_t(text[0]) + 1);
        } else if (oldkind == CK_LTEXT && c->v.ltext) {
            if (text[0] > c->v.ltext[0] && !lbrealloc(&c->v.ltext, u32(c->v.ltext[0]) + 1, u32(text[0]) + 1)) {
                storeerror(c, EV_POOL);
            } else {
                memcpy(c->v.ltext, text, size_t(text[0]) + 1);
            }
        } else {
            lstr copy = stralloc(text);
            if (copy) {
                setkind(c, CK_LTEXT);
                c->v.ltext = copy;
            } else {
                storeerror(c, EV_POOL);
            }
        }
    } else {
        u16 code = r->type == VT_ERROR ? r->v.err : u16(EV_NOTVALUE);
        vsrelease(r);
        if (visible && oldkind == CK_ERROR && c->v.err == code) return;
        storeerror(c, code);
    }
    if (!visible) return;
    u8 newkind = c->flags & CK_MASK;
    if (oldtext || newkind == CK_STEXT || newkind == CK_LTEXT) ssinvalidate(ws, row, row, 0, LASTRC, 0, 278);
    else c->marks |= CM_MARKED;
}

// Computes the formula cell of the sheet and stores the result.
// In an audit, the test replaces computing (and ordering computes nothing).
auditfn audittest;
bool auditing, auditreplay;

void calcat(wsrec *ws, s16 row, s16 col) {
    worked();
    if (auditing) {
        if (auditreplay && audittest) audittest(ws, row, col);
        return;
    }
    cellrec *c = cellat(ws, row, col);
    if (!c || (c->flags & (CF_FORMULA | CF_CLEARED)) != CF_FORMULA) return;
    const formrec *f = formof(ws, c);
    if (!f) return;
    rrr = row;
    ccc = col;
    www = ws;
    curequ = f->code();
    curvalue = calcbase;
    valrec *r = calcbase + 1;
    r->type = VT_NUMBER;
    r->v.num = 0;
    sscalc();
    storeresult(ws, row, col, r);
}

// ---- Order blocks ---------------------------------------------------------------

struct orderwriter {
    wsrec *ws;
    ordblk *cur;
    u32 fill, size;
    u16 lastrow, lastcol;
    u16 failed;
};
orderwriter ow;

u16 newblock() {
    for (u32 size = ORD_BLKSIZE; size >= ORD_MINBLK; size /= 2) {
        ordblk *b = static_cast<ordblk *>(alloc(size));
        if (!b) continue;
        if (!lbrealloc(&ow.ws->ords, u32(ow.ws->nords) * sizeof(ordblk *), u32(ow.ws->nords + 1) * sizeof(ordblk *))) {
            vxfree(b);
            return 0;
        }
        ow.ws->ords[ow.ws->nords++] = b;
        ow.cur = b;
        ow.fill = sizeof(ordblk);
        ow.size = size;
        return 1;
    }
    no_more_memory();
    return 0;
}

u16 putop(const u8 *bytes, u32 n) {
    if (ow.cur && ow.size - ow.fill < 6) {
        ow.cur->ops()[ow.fill - sizeof(ordblk)] = ORD_NEXTBLK;
        ow.fill++;
        ow.cur->used = u16(ow.fill);
        ow.cur = nullptr;
    }
    if (!ow.cur && !newblock()) {
        ow.failed = 1;
        return 0;
    }
    memcpy(ow.cur->ops() + (ow.fill - sizeof(ordblk)), bytes, n);
    ow.fill += n;
    return 1;
}

u16 closeorder() {
    if (!ow.cur && !newblock()) return 0;
    ow.cur->ops()[ow.fill - sizeof(ordblk)] = ORD_END;
    ow.fill++;
    ow.cur->used = u16(ow.fill);
    ordblk *b = ow.cur;
    if (lbrealloc(&b, ow.size, ow.fill)) ow.ws->ords[ow.ws->nords - 1] = b;
    ow.cur = nullptr;
    return 1;
}

// Appends the cell to the order, encoded against the last ordered cell.
u16 putcell(u16 r, u16 k) {
    u8 op[5];
    u32 n;
    if (r == ow.lastrow && k == u16(ow.lastcol + 1)) {
        op[0] = ORD_NEXTCOL;
        n = 1;
    } else if (r == ow.lastrow) {
        op[0] = ORD_COL;
        op[1] = u8(k & 0xFF);
        op[2] = u8(k >> 8);
        n = 3;
    } else if (k == ow.lastcol && r == u16(ow.lastrow + 1)) {
        op[0] = ORD_NEXTROW;
        n = 1;
    } else if (k == ow.lastcol) {
        op[0] = ORD_ROW;
        op[1] = u8(r & 0xFF);
        op[2] = u8(r >> 8);
        n = 3;
    } else {
        op[0] = ORD_CELL;
        op[1] = u8(r & 0xFF);
        op[2] = u8(r >> 8);
        op[3] = u8(k & 0xFF);
        op[4] = u8(k >> 8);
        n = 5;
    }
    ow.lastrow = r;
    ow.lastcol = k;
    return putop(op, n);
}

// Appends the cell to the order (or computes a formula without references
// at once). second: met in the second walk or through another sheet.
u16 next_rc(wsrec *ws, s16 row, s16 col, u16 second) {
    cellrec *c = cellat(ws, row, col);
    if (!c) return 1;
    c->flags &= u8(~(CF_ORDER | CF_ORDERING));
    const formrec *f = formof(ws, c);
    u8 pf = f ? f->pflags : 0;
    if (!(pf & PF_REFS) && !(pf & PF_VOLATILE) && !second) {
        calcat(ws, row, col);
        return 1;
    }
    if ((pf & PF_VOLATILE) || second) ws->recalcnext = 0;
    return putcell(u16(row), u16(col));
}

// ---- The depth-first walk ----------------------------------------------------------

struct wframe {
    s16 row, col;   // the formula walked
    u16 pos;        // its next code element
    u16 other;      // it refers through a name to another sheet
    blk ref;        // the block being walked; r1 = BLK_NONE when none
    s32 r, c;       // its next cell (one past the last column at the edge)
    u16 cont;       // continuation mode
    u16 hit;        // the block met a formula still to order
};

// A block walked to its end during this ordering without meeting a formula
// still to order. Its value cells are marked as read, and no cell becomes
// "to order" again while ordering, so later walks skip it: running totals
// then cost one new row per formula instead of the whole block.
struct cleanblk {
    s32 r1, r2, c1, c2;
};
enum { NCLEAN = 8 };

struct walkstate {
    wframe *frames;
    u32 n, cap;
    u16 circular;
    s16 circrow, circcol;
    cleanblk clean[NCLEAN];
    u32 nclean, cleannext;
};
walkstate wk;

// Records the walked block as clean, growing a known block of the same
// columns that it touches or overlaps.
void addclean(const blk &b, s32 lastrow) {
    s32 r2 = b.r2 < lastrow ? b.r2 : lastrow;
    if (r2 < b.r1) return;
    for (u32 i = 0; i < wk.nclean; i++) {
        cleanblk &k = wk.clean[i];
        if (k.c1 != b.c1 || k.c2 != b.c2 || b.r1 > k.r2 + 1 || r2 < k.r1 - 1) continue;
        if (b.r1 < k.r1) k.r1 = b.r1;
        if (r2 > k.r2) k.r2 = r2;
        return;
    }
    wk.clean[wk.cleannext] = cleanblk{b.r1, r2, b.c1, b.c2};
    wk.cleannext = (wk.cleannext + 1) % NCLEAN;
    if (wk.nclean < NCLEAN) wk.nclean++;
}

// Moves the start of f's block past the clean blocks that cover its first
// rows; ends the block when they cover all of it.
void skipclean(wframe &f, s32 lastrow) {
    s32 last = f.ref.r2 < lastrow ? f.ref.r2 : lastrow;
    for (bool moved = true; moved;) {
        moved = false;
        for (u32 i = 0; i < wk.nclean; i++) {
            const cleanblk &k = wk.clean[i];
            if (k.c1 > f.ref.c1 || k.c2 < f.ref.c2 || k.r1 > f.r || k.r2 < f.r) continue;
            if (k.r2 >= last) {
                f.ref.r1 = BLK_NONE;
                return;
            }
            f.r = k.r2 + 1;
            f.c = f.ref.c1;
            moved = true;
        }
    }
}

wframe *pushframe() {
    if (wk.n == wk.cap) {
        u32 cap = wk.cap ? wk.cap * 2 : 256;
        if (!lbrealloc(&wk.frames, wk.cap * u32(sizeof(wframe)), cap * u32(sizeof(wframe)))) return nullptr;
        wk.cap = cap;
    }
    return &wk.frames[wk.n++];
}

void freeframes() {
    if_free(&wk.frames);
    wk.n = wk.cap = 0;
}

void startframe(wframe *f, s16 row, s16 col, u16 cont) {
    *f = wframe{row, col, 0, 0, blk{BLK_NONE, 0, 0, 0}, 0, 0, cont, 0};
}

inline s16 relto(s16 v, bool abs, s16 base) { return s16((abs ? v : s16(v + base)) & 0x7FFF); }

void setref(wsrec *ws, wframe &f, blk b) {
    if (b.r1 > b.r2) std::swap(b.r1, b.r2);
    if (b.c1 > b.c2) std::swap(b.c1, b.c2);
    f.ref = b;
    f.r = b.r1;
    f.c = b.c1;
    f.hit = 0;
    skipclean(f, ws->lastrow);
}

// Moves f to its next reference; 0 at the end of its code.
u16 nextelement(wsrec *ws, wframe &f, const u8 *code, u32 len) {
    while (f.pos < len) {
        const u8 *p = code + f.pos;
        if (p[0] == TK_END) {  // as ssopsize and the switch below take it
            f.pos++;
            return 0;
        }
        // Cells and constant operators first, sized as ssopsize sizes them.
        const u8 op = p[0];
        u32 n = op <= 7 ? 5 : op >= 42 && op <= 45 ? 9 : ssopsize(p, len - f.pos);
        if (!n || n > len - f.pos) return 0;
        f.pos = u16(f.pos + n);
        if (op <= TK_RCELL_RC) {
            u8 bits = op & 3;
            s16 r = relto(rd16(p + 1), bits & 2, f.row), c = relto(rd16(p + 3), bits & 1, f.col);
            setref(ws, f, blk{r, r, c, c});
            return 1;
        }
        switch (op) {
        case TK_BLOCK: {
            u8 fl = p[1];
            setref(ws, f, blk{relto(rd16(p + 2), fl & 1, f.row), relto(rd16(p + 4), fl & 4, f.row),
                          relto(rd16(p + 6), fl & 2, f.col), relto(rd16(p + 8), fl & 8, f.col)});
            return 1;
        }
        case TK_NAME:
        case TK_RNAME: {
            s16 kr = rrr, kc = ccc;
            rrr = f.row;
            ccc = f.col;
            s16 nr = cvtname(ws, u16(rd16(p + 1)));
            rrr = kr;
            ccc = kc;
            if (nr < 0) break;
            if (cvtref.ws == ws) {
                setref(ws, f, cvtref.b);
                return 1;
            }
            f.other = 1;
            break;
        }
        case TK_END: return 0;
        default:
            if ((op >= TK_XCELL && op <= TK_RTEXTREF)) f.other = 1;
            break;
        }
    }
    return 0;
}

// The next referenced formula cell of f that is still to order: 1 with
// (*row, *col), 0 when f's references are exhausted. Value cells met on
// the way are marked as read.
u16 nextref(wsrec *ws, wframe &f, s16 *row, s16 *col) {
    cellrec *fc = cellat(ws, f.row, f.col);
    const formrec *fr = fc ? formof(ws, fc) : nullptr;
    if (!fr) return 0;
    const u8 *code = fr->code();
    for (;;) {
        if (f.ref.r1 != BLK_NONE) {
            // Kept in locals: the stores into cells below may not touch
            // the frame.
            const s32 last = f.ref.r2 < ws->lastrow ? f.ref.r2 : ws->lastrow;
            const s32 bc1 = f.ref.c1, bc2 = f.ref.c2;
            rowrec **rows = ws->rowtab;
            s32 r = f.r, from = f.c;
            for (; r <= last; r++, from = bc1) {
                rowrec *rp = rows[r];
                if (!rp) continue;
                s32 c1 = from > rp->c1 ? from : rp->c1;
                s32 c2 = bc2 < rp->c2 ? bc2 : rp->c2;
                if (c2 >= c1) worked(u64(c2 - c1 + 1));
                cellrec *x = rp->cells() + (c1 - rp->c1);
                for (s32 k = c1; k <= c2; k++, x++) {
                    u8 fl = x->flags;
                    if (fl & CF_FORMULA) {
                        if ((fl & (CF_ORDER | CF_CLEARED)) == CF_ORDER) {
                            f.hit = 1;
                            f.r = r;
                            f.c = k + 1;
                            *row = s16(r);
                            *col = s16(k);
                            return 1;
                        }
                    } else if ((fl & CK_MASK) && x->formula) {
                        x->formula = 0;
                    }
                }
            }
            if (!f.hit) addclean(f.ref, ws->lastrow);
            f.ref.r1 = BLK_NONE;
        }
        if (!nextelement(ws, f, code, fr->len)) return 0;
    }
}

// Finds the next formula cell to the right in f's row that is to order and
// has references and makes f walk it in continuation mode; 0 when none.
u16 scanright(wsrec *ws, wframe &f, s32 from) {
    rowrec *rp = f.row <= ws->lastrow ? ws->rowtab[f.row] : nullptr;
    if (!rp) return 0;
    for (s32 k = from > rp->c1 ? from : rp->c1; k <= rp->c2; k++) {
        cellrec *x = rp->cell(s16(k));
        if ((x->flags & (CF_FORMULA | CF_ORDER | CF_ORDERING | CF_CLEARED)) != (CF_FORMULA | CF_ORDER)) continue;
        const formrec *fr = formof(ws, x);
        if (!fr || !(fr->pflags & PF_REFS)) continue;
        startframe(&f, f.row, s16(k), 1);
        x->flags |= CF_ORDERING;
        return 1;
    }
    return 0;
}

// Orders the formula cell and everything it depends on; 0 when memory ran
// out.
u16 frwd_ref(wsrec *ws, s16 row, s16 col) {
    wframe *f = pushframe();
    if (!f) return 0;
    startframe(f, row, col, 0);
    if (cellrec *c = cellat(ws, row, col)) c->flags |= CF_ORDERING;
    while (wk.n) {
        worked();
        wframe &top = wk.frames[wk.n - 1];
        s16 r, c;
        if (nextref(ws, top, &r, &c)) {
            cellrec *x = cellat(ws, r, c);
            if (top.cont) {
                // A formula that still needs ordering: leave this one to
                // the outer walk.
                if (cellrec *me = cellat(ws, top.row, top.col)) me->flags &= u8(~CF_ORDERING);
                if (!scanright(ws, top, top.col + 1)) wk.n--;
                continue;
            }
            if (x->flags & CF_ORDERING) {
                if (!wk.circular) {
                    wk.circular = 1;
                    wk.circrow = r;
                    wk.circcol = c;
                }
                ws->recalcnext = 0;
                continue;
            }
            wframe *child = pushframe();
            if (!child) return 0;
            startframe(child, r, c, 0);
            x->flags |= CF_ORDERING;
            continue;
        }
        if (!next_rc(ws, top.row, top.col, top.other)) return 0;
        if (!scanright(ws, wk.frames[wk.n - 1], wk.frames[wk.n - 1].col + 1)) wk.n--;
    }
    return 1;
}

inline bool isformula(const cellrec *c) { return (c->flags & (CF_FORMULA | CF_CLEARED)) == CF_FORMULA; }

// Hands each stored cell of the block (rows up to the sheet's last) to fn.
template <class F> void forcells(wsrec *ws, const blk &b, F fn) {
    s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
    for (s32 r = b.r1 < 0 ? 0 : b.r1; r <= last; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 c = b.c1 > rp->c1 ? b.c1 : rp->c1; c <= b.c2 && c <= rp->c2; c++) fn(r, c, rp->cell(s16(c)));
    }
}

// ---- Replay -------------------------------------------------------------------------

// Hands each cell of the order to fn (row, column) until fn gives false;
// false when it did, true at the end of the order (or of a damaged block).
template <class F> bool forordercells(const wsrec *ws, F fn) {
    u16 row = RC_NONE, col = RC_NONE;
    for (u32 b = 0; b < ws->nords; b++) {
        const ordblk *blk = ws->ords[b];
        const u8 *p = blk->ops();
        const u8 *end = reinterpret_cast<const u8 *>(blk) + blk->used;
        while (p < end) {
            u8 op = *p++;
            switch (op) {
            case ORD_ROW: row = u16(rd16(p)); p += 2; break;
            case ORD_COL: col = u16(rd16(p)); p += 2; break;
            case ORD_NEXTROW: row++; break;
            case ORD_NEXTCOL: col++; break;
            case ORD_CELL:
                row = u16(rd16(p));
                col = u16(rd16(p + 2));
                p += 4;
                break;
            case ORD_NEXTBLK: p = end; continue;
            default: return true;  // the end, or a damaged block
            }
            if (!fn(row, col)) return false;
        }
    }
    return true;
}

u16 replay(wsrec *ws) {
    std::optional<stat_memo_guard> reuse;
    if (!auditing) reuse.emplace();
    ws->calcall = 0;
    ws->calcpend = 0;
    u32 count = 0;
    bool done = forordercells(ws, [&](u16 row, u16 col) {
        calcat(ws, s16(row), s16(col));
        if (auditing || !bgcalc_step || ++count % bgcalc_step != 0 || !WNIsKey()) return true;
        // A queued press pauses it; the abort key among them ends it.
        if (WNAbort()) sscalchold(ws);
        return false;
    });
    if (!done) {
        ws->calcpend = 1;
        ws->recalcfrom = 0;
        return 0;
    }
    ws->recalcfrom = RC_NONE;
    return 1;
}

// Sets (or clears) the visible mark of the formula cells in the panes of
// every window of the sheet.
void markvisible(wsrec *ws, bool on) {
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind != WKIND_SHEET) continue;
        sswin *sw = reinterpret_cast<sswin *>(w);
        if (sw->ws != ws) continue;
        for (const sspane &pane : sw->panes) {
            blk b = pane.cells;
            if (b.r1 < 0 || b.c1 < 0 || b.r1 > b.r2 || b.c1 > b.c2) continue;
            forcells(ws, b, [on](s32, s32, cellrec *x) {
                if (on && isformula(x)) x->marks |= CM_VISIBLE;
                else if (!on) x->marks &= u8(~CM_VISIBLE);
            });
        }
    }
}

// Every window of the sheet turns its marks into repaints.
void repaintmarks(wsrec *ws) {
    for (wind *w = pwin; w; w = w->next) {
        if (w->winkind != WKIND_SHEET) continue;
        sswin *sw = reinterpret_cast<sswin *>(w);
        if (sw->ws != ws) continue;
        psswin = sw;
        for (sspane &pane : sw->panes)
            if (pane.cells.r1 >= 0) set_mkblks(&pane.cells);
    }
}

sswin *firstwindow(wsrec *ws) {
    for (wind *w = pwin; w; w = w->next)
        if (w->winkind == WKIND_SHEET && reinterpret_cast<sswin *>(w)->ws == ws) return reinterpret_cast<sswin *>(w);
    return nullptr;
}

void reportcircular(wsrec *ws) {
    uchar name[CELLNAME_BUF + 8];
    ssmakecell(name, wk.circrow, wk.circcol, 0, s16(ws->refstyle));
    char text[LSTR_BUF];
    VX_sprintf(text, cgetmess(ERR_CIRCULAR), reinterpret_cast<const char *>(name + 1));
    serrorc(text, ERR_CIRCULAR);
    apshowerror();
}

double testnumber(wsrec *ws) {
    if (ws->testblk.r1 == BLK_NONE) return 0;
    cellrec *c = cellat(ws, ws->testblk.r1, ws->testblk.c1);
    return c && !(c->flags & CF_CLEARED) && (c->flags & CK_MASK) == CK_NUMBER ? c->v.num : 0;
}

// Saves and restores the state a recalculation changes.
struct recalcguard {
    const u8 *equ = curequ;
    valrec *top = curvalue;
    valrec *base = calcbase;
    wsrec *ws = www;
    s16 r = rrr, c = ccc;
    sswin *win = psswin;
    zblkguard z;
    ~recalcguard() {
        curequ = equ;
        curvalue = top;
        calcbase = base;
        www = ws;
        rrr = r;
        ccc = c;
        psswin = win;
    }
};

// The first walk of a natural ordering over the block: formulas with
// references are walked, those without and without volatile functions are
// computed at once; *left tells that a volatile one waits for the second
// walk. 0 when memory ran out.
u16 firstwalk(wsrec *ws, const blk &b, bool *left) {
    s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
    for (s32 r = b.r1; r <= last; r++) {
        for (s32 c = b.c1; c <= b.c2; c++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp || c > rp->c2) break;
            if (c < rp->c1) c = rp->c1;
            cellrec *x = rp->cell(s16(c));
            if (!isformula(x) || !(x->flags & CF_ORDER)) continue;
            const formrec *f = formof(ws, x);
            u8 pf = f ? f->pflags : 0;
            if (pf & PF_REFS) {
                if (!frwd_ref(ws, s16(r), s16(c))) return 0;
            } else if (!(pf & PF_VOLATILE)) {
                x->flags &= u8(~(CF_ORDER | CF_ORDERING));
                calcat(ws, s16(r), s16(c));
            } else {
                *left = true;
            }
            if (ow.failed) return 0;
        }
    }
    return 1;
}

u16 set_order(wsrec *ws) {
    free_orders(ws);
    ow = orderwriter{ws, nullptr, 0, 0, RC_NONE, RC_NONE, 0};
    freeframes();
    wk.circular = 0;
    wk.nclean = wk.cleannext = 0;
    ws->recalcnext = RC_NONE;
    u16 ok = 1;
    if (ws->order == 0) {
        // Formula cells to order; stored values not (yet) read.
        for (s32 r = 0; r <= ws->lastrow; r++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp) continue;
            cellrec *x = rp->cells();
            for (s32 c = rp->c1; c <= rp->c2; c++, x++) {
                if (isformula(x)) x->flags = u8((x->flags | CF_ORDER) & ~CF_ORDERING);
                else if (x->flags & CF_FORMULA) x->flags &= u8(~(CF_ORDER | CF_ORDERING));
                else if (x->flags && !(x->flags & CF_CLEARED)) x->formula = NO_ORDER;
            }
        }
        bool left = false;
        ok = firstwalk(ws, blk{0, LASTRC, 0, LASTRC}, &left);
        for (s32 r = 0; left && ok && r <= ws->lastrow; r++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp) continue;
            for (s32 c = rp->c1; c <= rp->c2 && ok; c++) {
                cellrec *x = rp->cell(s16(c));
                if (isformula(x) && (x->flags & CF_ORDER)) ok = next_rc(ws, s16(r), s16(c), 1);
                rp = ws->rowtab[r];
            }
        }
    } else {
        // Rows or columns: every value change counts, so every stored value
        // is taken as read.
        for (s32 r = 0; r <= ws->lastrow; r++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp) continue;
            cellrec *x = rp->cells();
            for (s32 c = rp->c1; c <= rp->c2; c++, x++) {
                if (x->flags & CF_FORMULA) x->flags &= u8(~(CF_ORDER | CF_ORDERING));
                else if (x->flags && !(x->flags & CF_CLEARED)) x->formula = 0;
            }
        }
        if (ws->order == 1) {
            // The formula cells in one pass by rows, then by columns: the
            // cost follows the stored cells, not the used block's area.
            std::vector<std::pair<s16, s16>> cells;
            for (s32 r = 0; r <= ws->lastrow; r++) {
                rowrec *rp = ws->rowtab[r];
                if (!rp) continue;
                for (s32 c = rp->c1; c <= rp->c2; c++)
                    if (isformula(rp->cell(s16(c)))) cells.push_back({s16(c), s16(r)});
            }
            std::stable_sort(cells.begin(), cells.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            for (size_t i = 0; i < cells.size() && ok; i++) {
                cellrec *x = cellat(ws, cells[i].second, cells[i].first);
                if (x && isformula(x)) ok = next_rc(ws, cells[i].second, cells[i].first, 0);
            }
        } else {
            for (s32 r = 0; r <= ws->lastrow && ok; r++)
                for (s32 c = 0;; c++) {
                    rowrec *rp = ws->rowtab[r];
                    if (!rp || c > rp->c2 || !ok) break;
                    if (c < rp->c1) c = rp->c1;
                    if (isformula(rp->cell(s16(c)))) ok = next_rc(ws, s16(r), s16(c), 0);
                }
        }
    }
    freeframes();
    if (ok && !ow.failed) ok = closeorder();
    if (!ok || ow.failed) {
        free_orders(ws);
        // Cells left marked by a broken walk.
        for (s32 r = 0; r <= ws->lastrow; r++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp) continue;
            for (s32 c = rp->c1; c <= rp->c2; c++) rp->cell(s16(c))->flags &= u8(~(CF_ORDER | CF_ORDERING));
        }
        return 0;
    }
    return 1;
}

// Step b of a pass: the order is rebuilt.
u16 buildorder(wsrec *ws, bool hastest) {
    if (!set_order(ws)) {
        ws->autocalc = 0;
        free_orders(ws);
        return 0;
    }
    ws->ordstale = 0;
    ws->calcall = 1;
    ws->circular = wk.circular;
    if (wk.circular && (ws->itcount < 2 || !hastest)) reportcircular(ws);
    return 1;
}

// Sets the stack up for the formulas computed at calcbase.
u16 setbase() {
    if (!scstack && !sccheckstack(65)) return 0;
    if (!curvalue) curvalue = scstack;
    if (curvalue >= vslimit && !vsroom(curvalue, 2)) return 0;
    calcbase = curvalue;
    return 1;
}

// ---- The order fixed in place ------------------------------------------------------

// The cells of the order, in order, as row << 16 | column.
std::vector<u32> ordercells(const wsrec *ws) {
    std::vector<u32> out;
    forordercells(ws, [&](u16 row, u16 col) {
        out.push_back(u32(row) << 16 | col);
        return true;
    });
    return out;
}

// Makes the cells the sheet's order; 0 when memory ran out (the sheet is
// then left without an order).
u16 writeorder(wsrec *ws, const std::vector<u32> &cells) {
    free_orders(ws);
    ow = orderwriter{ws, nullptr, 0, 0, RC_NONE, RC_NONE, 0};
    for (u32 x : cells)
        if (!putcell(u16(x >> 16), u16(x & 0xFFFF))) break;
    if (!ow.failed && closeorder()) return 1;
    free_orders(ws);
    return 0;
}

// A formula computed once when the order is built (no references, not
// volatile).
inline bool computedonce(const formrec *f) { return !f || !(f->pflags & (PF_REFS | PF_VOLATILE)); }

bool anycomputedonce(const wsrec *ws) {
    for (u32 i = 0; i < ws->nforms; i++)
        if (const formrec *f = ws->forms[i]; f && f->uses && computedonce(f)) return true;
    return false;
}

// A formula cell's result, to tell whether computing it again changed it.
struct result {
    u8 kind;
    u8 raw[8];
    uchar text[LSTR_BUF];
    void take(const cellrec *c) {
        kind = c->flags & CK_MASK;
        memcpy(raw, c->v.raw, 8);
        const uchar *t = kind == CK_LTEXT ? c->v.ltext : nullptr;
        if (t) memcpy(text, t, size_t(t[0]) + 1);
    }
    bool same(const cellrec *c) const {
        if ((c->flags & CK_MASK) != kind) return false;
        if (kind != CK_LTEXT) return memcmp(raw, c->v.raw, 8) == 0;
        const uchar *t = c->v.ltext;
        return t && t[0] == text[0] && memcmp(t + 1, text + 1, t[0]) == 0;
    }
};

// Formula cells computed once by ssshiftorder whose results changed.
std::vector<u32> oncechanged;

// Computes the formulas of the sheet that a built order computes at once;
// with note, those whose results change go into oncechanged.
void computeonce(wsrec *ws, bool note = false) {
    result before;
    forcells(ws, blk{0, LASTRC, 0, LASTRC}, [&](s32 r, s32 c, cellrec *x) {
        if (!isformula(x) || !computedonce(formof(ws, x))) return;
        if (note) before.take(x);
        calcat(ws, s16(r), s16(c));
        cellrec *now = cellat(ws, r, c);
        if (note && now && !before.same(now)) oncechanged.push_back(u32(r) << 16 | u32(c));
    });
}

// A name whose code holds a relative reference: it reads other cells for
// formulas in other places, which a shift does not follow.
bool relativenames(const wsrec *ws) {
    const u8 *keepptr = tokptr, *keepend = tokend;
    bool found = false;
    for (u32 i = 0; i < ws->nnames && !found; i++) {
        const namerec *n = ws->names[i];
        if (!n || n->codelen1 < 1) continue;
        tokptr = n->code();
        tokend = tokptr + (n->codelen1 - 1);
        for (;;) {
            s16 cls = ssgetref(WR_REFS);
            if (cls == TC_END || cls > TC_BLOCK) break;
            if (cls < TC_BLOCK) {
                found = found || (cls & 3) != 3;
                tokptr += 4;
            } else {
                found = found || (tokptr[0] & 15) != 15;
                tokptr += 9;
            }
        }
    }
    tokptr = keepptr;
    tokend = keepend;
    return found;
}

// Whether the formula cell refers to a cell of the block (a name of this
// sheet by its block).
bool readsblock(wsrec *ws, s16 row, s16 col, const blk &d) {
    cellrec *fc = cellat(ws, row, col);
    const formrec *fr = fc && isformula(fc) ? formof(ws, fc) : nullptr;
    if (!fr) return false;
    wframe f;
    startframe(&f, row, col, 0);
    while (nextelement(ws, f, fr->code(), fr->len)) {
        const blk &b = f.ref;
        if (b.r1 != BLK_NONE && b.r1 <= d.r2 && b.r2 >= d.r1 && b.c1 <= d.c2 && b.c2 >= d.c1) return true;
        f.ref.r1 = BLK_NONE;
    }
    return false;
}

inline bool inblock(u32 x, const blk &d) {
    s32 r = s32(x >> 16), c = s32(x & 0xFFFF);
    return r >= d.r1 && r <= d.r2 && c >= d.c1 && c <= d.c2;
}

// Natural order: the formulas of the block are walked as a rebuilt order
// walks them and appended after the rest, which reads nothing of the
// block; 0 when that would not give a rebuilt order's results.
u16 pastenatural(wsrec *ws, const blk &d, std::vector<u32> &cells) {
    size_t w = 0;
    for (u32 x : cells) {
        if (inblock(x, d)) continue;
        if (readsblock(ws, s16(x >> 16), s16(x & 0xFFFF), d)) return 0;
        cells[w++] = x;
    }
    cells.resize(w);
    free_orders(ws);
    ow = orderwriter{ws, nullptr, 0, 0, RC_NONE, RC_NONE, 0};
    for (u32 x : cells)
        if (!putcell(u16(x >> 16), u16(x & 0xFFFF))) return 0;
    freeframes();
    wk.circular = 0;
    wk.nclean = wk.cleannext = 0;
    forcells(ws, d, [](s32, s32, cellrec *x) {
        if (isformula(x)) x->flags = u8((x->flags | CF_ORDER) & ~CF_ORDERING);
        else if (x->flags && !(x->flags & CF_CLEARED)) x->formula = NO_ORDER;
    });
    // Volatile formulas would run on every pass.
    bool left = false;
    u16 ok = firstwalk(ws, d, &left);
    freeframes();
    if (ok && (left || wk.circular || ws->recalcnext != RC_NONE)) ok = 0;
    if (!ok) {
        // Cells left marked; the rebuilt order starts afresh.
        forcells(ws, d, [](s32, s32, cellrec *x) { x->flags &= u8(~(CF_ORDER | CF_ORDERING)); });
        return 0;
    }
    return closeorder();
}

// By rows or columns: the block's formulas join the rest in the order's
// sorting.
u16 pastesorted(wsrec *ws, const blk &d, std::vector<u32> &cells) {
    bool bycols = ws->order == 1;
    auto key = [bycols](u32 x) { return bycols ? (x & 0xFFFF) << 16 | x >> 16 : x; };
    std::vector<u32> add;
    bool volatiles = false;
    forcells(ws, d, [&](s32 r, s32 c, cellrec *x) {
        if (!isformula(x)) {
            if (x->flags && !(x->flags & CF_CLEARED)) x->formula = 0;
        } else if (!computedonce(formof(ws, x))) {
            add.push_back(u32(r) << 16 | u32(c));
        }
    });
    if (bycols) std::stable_sort(add.begin(), add.end(), [&](u32 a, u32 b) { return key(a) < key(b); });
    std::vector<u32> out;
    out.reserve(cells.size() + add.size());
    size_t i = 0;
    for (u32 x : cells) {
        if (inblock(x, d)) continue;
        while (i < add.size() && key(add[i]) < key(x)) out.push_back(add[i++]);
        out.push_back(x);
    }
    while (i < add.size()) out.push_back(add[i++]);
    for (u32 x : out) {
        cellrec *k = cellat(ws, s32(x >> 16), s32(x & 0xFFFF));
        const formrec *f = k ? formof(ws, k) : nullptr;
        if (f && (f->pflags & PF_VOLATILE)) volatiles = true;
    }
    if (!writeorder(ws, out)) return 0;
    ws->recalcnext = volatiles ? 0 : RC_NONE;
    return 1;
}

}  // namespace

bool ssshiftable(wsrec *ws, bool ins) {
    if (!ws || ws->ordstale || !ws->nords || ws->circular || auditing) return false;
    // A deletion in natural order changes the walk's order of what is left;
    // without formulas that run on every pass any such order gives the
    // same results.
    if (!ins && ws->order == 0 && ws->recalcnext != RC_NONE) return false;
    // Formulas computed once are computed again at once, as the rebuilt
    // order would at the next recalculation.
    if (!ws->autocalc && anycomputedonce(ws)) return false;
    return !relativenames(ws);
}

namespace {

// After the order followed a shift: the formulas a built order computes
// at once are computed again (noted in oncechanged when their results
// change). 0 when the stack cannot be set up.
u16 shiftonce(wsrec *ws) {
    oncechanged.clear();
    if (!anycomputedonce(ws)) return 1;
    recalcguard guard;
    if (!setbase()) return 0;
    www = ws;
    computeonce(ws, true);
    return 1;
}

// An insertion of n lines at a of the axis (rows, or else columns) that
// leaves the order's encoding as it was but for the operands of that axis:
// no step to the next line crosses the stretch and no cell leaves the
// sheet. Moves those operands in place; false, with nothing changed, when
// the order has to be written anew.
bool shiftops(wsrec *ws, bool rows, s32 a, s32 n) {
    for (int patch = 0; patch < 2; patch++) {
        s32 row = RC_NONE, col = RC_NONE;  // before the shift
        // The operand at p of the axis: moved when patching; false when it
        // would leave the sheet.
        auto axis = [&](u8 *p, s32 v) {
            if (v < a) return true;
            if (v + n > LASTRC) return false;
            if (patch) wr16(p, u16(v + n));
            return true;
        };
        for (u32 b = 0; b < ws->nords; b++) {
            ordblk *blk = ws->ords[b];
            u8 *p = blk->ops();
            u8 *end = reinterpret_cast<u8 *>(blk) + blk->used;
            while (p < end) {
                switch (*p++) {
                case ORD_ROW:
                    row = rd16(p);
                    if (rows && !axis(p, row)) return false;
                    p += 2;
                    break;
                case ORD_COL:
                    col = rd16(p);
                    if (!rows && !axis(p, col)) return false;
                    p += 2;
                    break;
                case ORD_NEXTROW:
                    if (rows && row == a - 1) return false;
                    if (rows && row + 1 + n > LASTRC && row + 1 >= a) return false;
                    row++;
                    break;
                case ORD_NEXTCOL:
                    if (!rows && col == a - 1) return false;
                    if (!rows && col + 1 + n > LASTRC && col + 1 >= a) return false;
                    col++;
                    break;
                case ORD_CELL:
                    row = rd16(p);
                    col = rd16(p + 2);
                    if (!axis(rows ? p : p + 2, rows ? row : col)) return false;
                    p += 4;
                    break;
                case ORD_NEXTBLK: p = end; break;
                default: goto next;  // the end
                }
            }
        }
    next:;
    }
    return true;
}

}  // namespace

u16 ssshiftorder(wsrec *ws, const blk &st, bool rows, bool ins) {
    if (!ws) return 0;
    s32 a = rows ? st.r1 : st.c1, z = rows ? st.r2 : st.c2, n = z - a + 1;
    // The same cells in the same order: what runs on every pass stays.
    if (ins && shiftops(ws, rows, a, n)) return shiftonce(ws);
    std::vector<u32> cells = ordercells(ws);
    size_t w = 0;
    bool volatiles = false;
    for (u32 x : cells) {
        s32 r = s32(x >> 16), c = s32(x & 0xFFFF);
        s32 &v = rows ? r : c;
        if (v >= a) {
            if (ins) v += n;
            else if (v <= z) continue;
            else v -= n;
        }
        if (v > LASTRC) return 0;
        cells[w++] = u32(r) << 16 | u32(c);
        if (ws->order != 0 && !volatiles) {
            cellrec *k = cellat(ws, r, c);
            const formrec *f = k && isformula(k) ? formof(ws, k) : nullptr;
            volatiles = f && (f->pflags & PF_VOLATILE);
        }
    }
    cells.resize(w);
    {
        recalcguard guard;
        if (!setbase() || !writeorder(ws, cells)) return 0;
    }
    // By rows or columns only volatile formulas run on every pass.
    if (ws->order != 0) ws->recalcnext = volatiles ? 0 : RC_NONE;
    return shiftonce(ws);
}

bool ssshiftcurrent(const wsrec *ws) {
    return ws && ws->autocalc && !ws->ordstale && !ws->calcall && !ws->calcpend && ws->recalcfrom == RC_NONE &&
           ws->order == 0 && !ws->circular && ws->recalcnext == RC_NONE && ws->nords && !auditing;
}

namespace {

enum { MANYCHANGED = 256 };

// The cells whose results changed during ssshiftvalues, and their bounds.
struct changedset {
    std::vector<u32> cells;  // sorted by row, then column
    s32 r1 = LASTRC + 1, r2 = -1, c1 = LASTRC + 1, c2 = -1;
    void add(u32 x) {
        s32 r = s32(x >> 16), c = s32(x & 0xFFFF);
        cells.insert(std::lower_bound(cells.begin(), cells.end(), x), x);
        r1 = std::min(r1, r);
        r2 = std::max(r2, r);
        c1 = std::min(c1, c);
        c2 = std::max(c2, c);
    }
    bool meets(const blk &b) const {
        if (cells.empty() || b.r1 > r2 || b.r2 < r1 || b.c1 > c2 || b.c2 < c1) return false;
        // From the first changed cell in the block's first row on.
        for (auto it = std::lower_bound(cells.begin(), cells.end(), u32(std::max<s32>(b.r1, 0)) << 16);
             it != cells.end(); ++it) {
            s32 r = s32(*it >> 16), c = s32(*it & 0xFFFF);
            if (r > b.r2) break;
            if (c >= b.c1 && c <= b.c2) return true;
        }
        return false;
    }
};

struct readsctx {
    const changedset *d;
    bool hit;
};

void readsone(wsrec *, const blk &b, void *ctx) {
    readsctx *x = static_cast<readsctx *>(ctx);
    if (!x->hit && x->d->meets(b)) x->hit = true;
}

}  // namespace

u16 ssshiftvalues(wsrec *ws, std::vector<u32> &cells) {
    if (!ws) return 0;
    std::sort(cells.begin(), cells.end());
    changedset d;
    for (u32 x : oncechanged) d.add(x);
    oncechanged.clear();
    if (cells.empty() && d.cells.empty()) return 1;
    recalcguard guard;
    if (!setbase()) return 0;
    www = ws;
    stat_memo_guard reuse;
    result before;
    // In the order's sequence: every formula reads only formulas before
    // it, so a formula is computed again where the shift changed what it
    // reads or a result before it changed what it reads.
    // Past many changed results every later formula is computed, as a
    // replay would.
    bool rest = d.cells.size() > MANYCHANGED;
    u32 count = 0;
    // A pending key or mouse press stops it as it stops a replay; the
    // whole recalculation then follows.
    return forordercells(ws, [&](u16 row, u16 col) {
        u32 x = u32(row) << 16 | col;
        bool need = rest || std::binary_search(cells.begin(), cells.end(), x);
        if (!need && !d.cells.empty()) {
            readsctx rc{&d, false};
            ssforrefs(ws, s16(row), s16(col), readsone, &rc);
            need = rc.hit;
        }
        if (!need) return true;
        cellrec *c = cellat(ws, row, col);
        if (!c) return true;
        before.take(c);
        calcat(ws, s16(row), s16(col));
        c = cellat(ws, row, col);
        if (c && !before.same(c) && !rest) {
            d.add(x);
            rest = d.cells.size() > MANYCHANGED;
        }
        return !bgcalc_step || ++count % bgcalc_step != 0 || !WNIsKey();
    }) ? 1 : 0;
}

bool sspasteable(wsrec *ws) {
    if (!ws || ws->ordstale || ws->circular || auditing || !ws->autocalc) return false;
    if (ws->order == 0) return ws->nords ? ws->recalcnext == RC_NONE : ws->nformuses == 0;
    return ws->nords != 0;
}

u16 sspasteorder(wsrec *ws, const blk &d) {
    if (!ws) return 0;
    recalcguard guard;
    if (!setbase()) return 0;
    www = ws;
    std::vector<u32> cells = ordercells(ws);
    if (!(ws->order == 0 ? pastenatural(ws, d, cells) : pastesorted(ws, d, cells))) {
        free_orders(ws);
        return 0;
    }
    if (anycomputedonce(ws)) computeonce(ws);
    ws->calcall = 1;
    return 1;
}

u16 ssbuildorder(wsrec *ws) {
    if (!ws) return 0;
    recalcguard guard;
    if (!setbase()) return 0;
    return buildorder(ws, ws->testblk.r1 != BLK_NONE);
}

void calccell() {
    if (!www) return;
    recalcguard g;
    if (setbase()) calcat(www, rrr, ccc);
}

namespace {
u32 valuechanges(const wsrec *ws) { return u16(ws->changes - ws->viewchanges); }
}  // namespace

bool sscalcheld(const wsrec *ws) { return ws->calcheld && ws->calcheld == valuechanges(ws) + 1; }

void sscalchold(wsrec *ws) { ws->calcheld = valuechanges(ws) + 1; }

void ssviewchange(wsrec *ws) {
    ws->changes = u16(ws->changes + 1);
    ws->viewchanges = u16(ws->viewchanges + 1);
}

u16 ssrecalc(wsrec *ws, const blk *b) {
    if (!ws) return 1;
    recalcguard guard;
    for (u32 i = 0; i < ws->nimpfiles; i++) ws->impfiles[i].script = nullptr;
    ssfixextws();
    if (ws->nformuses == 0) {
        ws->circular = ws->calcall = ws->calcpend = ws->ordstale = 0;
        ws->calcheld = 0;
        return 1;
    }
    if (!setbase()) return 0;
    www = ws;

    if (b) {
        blk k = *b;
        if (k.r1 > k.r2) std::swap(k.r1, k.r2);
        if (k.c1 > k.c2) std::swap(k.c1, k.c2);
        s32 last = k.r2 < ws->lastrow ? k.r2 : ws->lastrow;
        for (s32 r = k.r1 < 0 ? 0 : k.r1; r <= last; r++) {
            for (s32 c = k.c1 < 0 ? 0 : k.c1;; c++) {
                rowrec *rp = ws->rowtab[r];
                if (!rp || c > rp->c2 || c > k.c2) break;
                if (c < rp->c1) c = rp->c1;
                if (isformula(rp->cell(s16(c)))) calcat(ws, s16(r), s16(c));
            }
        }
        ssinvalidate(ws, k.r1, k.r2, k.c1, k.c2, 0, 262);
        edcalc(ws->objs, &k);
        return 1;
    }

    bool hastest = ws->testblk.r1 != BLK_NONE;
    double delta = ws->itdelta;
    sscheckgrafref(ws->objs, nullptr, nullptr, ws);
    markvisible(ws, true);

    u16 result = 1;
    u32 limit = ws->itcount > 1 ? ws->itcount : 1;
    for (u32 pass = 1;; pass++) {
        wk.circular = 0;
        double before = testnumber(ws);
        if (ws->ordstale && !buildorder(ws, hastest)) {
            result = 0;
            break;
        }
        if (ws->calcall || ws->order != 0) ws->recalcfrom = 0;
        if (ws->recalcfrom == RC_NONE) {
            ws->calcpend = 0;
            break;
        }
        if (!replay(ws)) {
            result = 0;
            break;
        }
        if (hastest) {
            double d = testnumber(ws) - before;
            if (d >= -delta && d <= delta) limit = 0;
        }
        if (pass >= limit) break;
        ws->recalcfrom = ws->recalcnext;
    }
    // Run to its end (a what-if table runs one): nothing is held.
    if (result) ws->calcheld = 0;

    repaintmarks(ws);
    markvisible(ws, false);
    edcalc(ws->objs, nullptr);
    if (result && ws->script) {
        psswin = firstwindow(ws);
        scmessage(ws->script, SCH_RECALC, nullptr);
    }
    return result;
}

void recalc_reset() {
    auditing = auditreplay = false;
    audittest = nullptr;
    freeframes();
    ow = orderwriter{};
    wk = walkstate{};
    calcbase = nullptr;
    bgcalc_step = 256;
    recalc_work = recalc_budget = 0;
    recalc_overbudget = nullptr;
}

void ssforrefs(wsrec *ws, s16 row, s16 col, reffn fn, void *ctx) {
    cellrec *fc = cellat(ws, row, col);
    if (!fc || !isformula(fc)) return;
    const formrec *fr = formof(ws, fc);
    if (!fr) return;
    // No clean blocks: every reference is seen whole.
    u32 keep = wk.nclean;
    wk.nclean = 0;
    wframe f;
    startframe(&f, row, col, 0);
    while (nextelement(ws, f, fr->code(), fr->len)) {
        if (f.ref.r1 != BLK_NONE) fn(ws, f.ref, ctx);
        f.ref.r1 = BLK_NONE;
    }
    wk.nclean = keep;
}

u16 ssauditreplay(wsrec *ws, auditfn test) {
    if (!ws) return 0;
    recalcguard guard;
    if (!setbase()) return 0;
    www = ws;
    struct kept {
        ordblk **ords;
        u16 nords, ordstale, calcall, calcpend, recalcfrom, recalcnext, circular, autocalc;
    } k{ws->ords, ws->nords, ws->ordstale, ws->calcall, ws->calcpend,
        ws->recalcfrom, ws->recalcnext, ws->circular, ws->autocalc};
    auditing = true;
    auditreplay = false;
    audittest = test;
    u16 ok = 1;
    bool built = false;
    if (ws->ordstale) {
        // A stale order is built for this audit alone; the sheet's own
        // order stays as it was, still stale.
        ws->ords = nullptr;
        ws->nords = 0;
        ok = set_order(ws);
        built = true;
    }
    if (ok) {
        auditreplay = true;
        replay(ws);
    }
    auditing = auditreplay = false;
    audittest = nullptr;
    if (built) free_orders(ws);
    ws->ords = k.ords;
    ws->nords = k.nords;
    ws->ordstale = k.ordstale;
    ws->calcall = k.calcall;
    ws->calcpend = k.calcpend;
    ws->recalcfrom = k.recalcfrom;
    ws->recalcnext = k.recalcnext;
    ws->circular = k.circular;
    ws->autocalc = k.autocalc;
    if (!ok) error(21);
    return ok;
}
