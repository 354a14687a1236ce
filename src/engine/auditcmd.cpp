// The audit of precedents, dependents, blank references and unreferenced
// cells, and the recalculation command.
#include <vector>

#include "engine/analysis.h"
#include "engine/audit.h"
#include "engine/commands.h"
#include "engine/recalc.h"
#include "lib/messages.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

// Answers audits by setting CM_MARKED on cells of the current sheet, and carries out the
// recalculation command. Precedents are followed outward from one formula with a stack, and
// CF_ORDER is borrowed meanwhile to tell which formulas are still unvisited. Dependents go the
// other way: formulas are replayed through deptest, whose callback depref judges a reference by
// the shared state dep, so dependents must fill dep before the replay. Both walks reach the cells
// of a block through eachcell.
enum { ERR_MEMORY = 21, ERR_RANGE = 12 };

inline bool isformula(const cellrec *c) { return (c->flags & (CF_FORMULA | CF_CLEARED)) == CF_FORMULA; }
inline bool isstored(const cellrec *c) { return c->flags && !(c->flags & CF_CLEARED); }

// Calls fn on every stored cell of the block (rows up to the last stored).
template <typename F>
void eachcell(wsrec *ws, const blk &b, F fn) {
    const s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
    for (s32 r = b.r1 < 0 ? 0 : b.r1; r <= last; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        const s32 c1 = b.c1 > rp->c1 ? b.c1 : rp->c1, c2 = b.c2 < rp->c2 ? b.c2 : rp->c2;
        for (s32 c = c1; c <= c2; c++)
            if (!fn(rp->cell(s16(c)), s16(r), s16(c))) return;
    }
}

void clearorderbits(wsrec *ws) {
    eachcell(ws, blk{0, LASTRC, 0, LASTRC}, [](cellrec *x, s16, s16) {
        x->flags &= u8(~(CF_ORDER | CF_ORDERING));
        return true;
    });
}

struct precwalk {
    bool direct;
    std::vector<std::pair<s16, s16>> stack;
};

void precref(wsrec *ws, const blk &b, void *ctx) {
    precwalk &w = *static_cast<precwalk *>(ctx);
    eachcell(ws, b, [&](cellrec *x, s16 r, s16 c) {
        if (!isstored(x)) return true;
        // An indirect search passes through formulas without marking them, so the marks end up on
        // the non-formula cells behind them; a direct one marks formulas too and goes no further.
        if (isformula(x) && !w.direct) {
            if (x->flags & CF_ORDER) {
                // Dropping the bit before the push puts a formula on the stack at most once, so
                // cycles end.
                x->flags &= u8(~CF_ORDER);
                w.stack.push_back({r, c});
            }
        } else {
            x->marks |= CM_MARKED;
        }
        return true;
    });
}

u16 precedents(wsrec *ws, s16 row, s16 col, bool direct) {
    eachcell(ws, blk{0, LASTRC, 0, LASTRC}, [](cellrec *x, s16, s16) {
        if (isformula(x)) x->flags = u8((x->flags | CF_ORDER) & ~CF_ORDERING);
        return true;
    });
    precwalk w{direct, {}};
    // The starting cell goes on the stack by hand, so its bit is dropped here; otherwise a cycle
    // back to it would push it a second time.
    if (rowrec *rp = row <= ws->lastrow ? ws->rowtab[row] : nullptr; rp && col >= rp->c1 && col <= rp->c2)
        rp->cell(col)->flags &= u8(~CF_ORDER);
    u16 ok = 1;
    try {
        w.stack.push_back({row, col});
        while (!w.stack.empty()) {
            auto [r, c] = w.stack.back();
            w.stack.pop_back();
            ssforrefs(ws, r, c, precref, &w);
        }
    } catch (const std::bad_alloc &) {
        error(ERR_MEMORY);
        ok = 0;
    }
    // Also reached after a failed allocation: the marks set so far stay, but the borrowed bits
    // must go.
    clearorderbits(ws);
    return ok;
}

// The dependents test's state.
struct {
    u16 sw;
    s16 row, col;
    bool hit;
    u32 added;
} dep;

void depref(wsrec *ws, const blk &b, void *) {
    if (dep.hit && !(dep.sw & AU_UNREFERENCED)) return;
    if (dep.sw & AU_BLANKREFS) {
        // Rows below the last stored one are not counted as blank unless the whole reference lies
        // there. With lastrow 9, a reference to rows 0 to 32767 of one column has area 10, and ten
        // filled cells make no hit.
        const s32 last = b.r2 < ws->lastrow ? b.r2 : ws->lastrow;
        if (last < b.r1) {
            dep.hit = true;
            return;
        }
        u64 area = u64(last - b.r1 + 1) * u64(b.c2 - b.c1 + 1), filled = 0;
        eachcell(ws, b, [&](cellrec *x, s16, s16) {
            if (isstored(x) && cellkind(x) > CK_ATTR) filled++;
            return true;
        });
        if (filled < area) dep.hit = true;
        return;
    }
    if (dep.sw & AU_UNREFERENCED) {
        // Here a reference takes away the mark that dependents put on value cells beforehand, so
        // what stays marked is what no replayed formula refers to.
        eachcell(ws, b, [](cellrec *x, s16, s16) {
            x->marks &= u8(~CM_MARKED);
            return true;
        });
        return;
    }
    if (b.r1 <= dep.row && dep.row <= b.r2 && b.c1 <= dep.col && dep.col <= b.c2) {
        dep.hit = true;
        return;
    }
    if (dep.sw & AU_DIRECT) return;
    eachcell(ws, b, [](cellrec *x, s16, s16) {
        if (isstored(x) && (x->marks & CM_MARKED)) {
            dep.hit = true;
            return false;
        }
        return true;
    });
}

void deptest(wsrec *ws, s16 row, s16 col) {
    dep.hit = false;
    ssforrefs(ws, row, col, depref, nullptr);
    if (!dep.hit || (dep.sw & AU_UNREFERENCED)) return;
    rowrec *rp = ws->rowtab[row];
    cellrec *x = rp->cell(col);
    if (!(x->marks & CM_MARKED)) {
        x->marks |= CM_MARKED;
        dep.added++;
    }
}

u16 dependents(wsrec *ws, s16 row, s16 col, u16 sw) {
    if (sw & AU_UNREFERENCED) {
        eachcell(ws, blk{0, LASTRC, 0, LASTRC}, [](cellrec *x, s16, s16) {
            if (isstored(x) && !(x->flags & CF_FORMULA)) x->marks |= CM_MARKED;
            return true;
        });
    }
    dep = {sw, row, col, false, 0};
    // Marks spread along the order; a pass that adds none ends the audit,
    // whatever the order and however cycles run.
    for (;;) {
        dep.added = 0;
        if (!ssauditreplay(ws, deptest)) return 0;
        // If C1 refers to B1 and B1 to A1, and the replay meets C1 first, auditing A1 marks B1 in
        // pass one and C1 in pass two; pass three adds none. The three switches tested here judge
        // a reference without looking at marks, so one pass is enough.
        if (!dep.added || (sw & (AU_DIRECT | AU_BLANKREFS | AU_UNREFERENCED))) break;
    }
    return 1;
}

}  // namespace

// Precedents win when switches 1 and 2 are both set; 8 and 16 have an effect only on the
// dependents path.
u16 ssaudit(u16 sw) {
    wsrec *ws = www;
    if (!ws) return 0;
    if (sw & AU_PRECEDENTS) return precedents(ws, rrr, ccc, sw & AU_DIRECT);
    if (sw & AU_DEPENDENTS) return dependents(ws, rrr, ccc, sw);
    return ssrecalc(ws, nullptr);
}

u16 ssrecalccmd(u8 *args) {
    wsrec *ws = cmdsheet();
    if (!ws) return 0;
    u8 form = 0;
    clipraw(&args, &form);
    u16 result = 1;
    switch (form) {
    case 0:
        // Asked for: an earlier abort holds it no longer.
        ws->calcheld = 0;
        if (ws->recalcnext < ws->recalcfrom) ws->recalcfrom = ws->recalcnext;
        result = ssrecalc(ws, nullptr);
        break;
    case 1: {
        blk b;
        if (!clipblk(&args, &b)) return 0;
        result = ssrecalc(ws, &b);
        break;
    }
    case 2: {
        u8 on = 0;
        if (!clipraw(&args, &on)) return 0;
        ws->autocalc = on ? 1 : 0;
        break;
    }
    case 3: {
        u8 order = 0;
        if (!clipraw(&args, &order)) return 0;
        if (order > 2) {
            error(ERR_RANGE);
            return 0;
        }
        ws->order = order;
        ws->ordstale = 1;
        break;
    }
    case 4: {
        s16 n;
        if (!clipshort(&args, &n)) return 0;
        if (n < 0) {
            error(ERR_RANGE);
            return 0;
        }
        ws->itcount = u16(n);
        ws->testblk.r1 = BLK_NONE;
        break;
    }
    case 5: {
        blk b;
        double delta;
        s16 n;
        // All three operands are read and the count is checked before anything is stored, so a
        // short command or a negative count leaves the settings as they were.
        if (!clipblk(&args, &b) || !clipdbl(&args, &delta) || !clipshort(&args, &n)) return 0;
        if (n < 0) {
            error(ERR_RANGE);
            return 0;
        }
        ws->testblk = b;
        ws->itdelta = delta;
        ws->itcount = u16(n);
        break;
    }
    case 6: {
        s16 n;
        if (!clipshort(&args, &n)) return 0;
        if (n < 0) {
            error(ERR_RANGE);
            return 0;
        }
        bgcalc_step = u16(n);
        break;
    }
    default: error(ERR_RANGE); return 0;
    }
    // Reached also when the recalculation returned 0; commands refused for their operands have
    // returned above without counting as a change.
    ws->modified = 1;
    const bool held = sscalcheld(ws);
    ws->changes++;
    // The abort key ended this recalculation: the hold outlasts the
    // command's own change.
    if (held) sscalchold(ws);
    return result;
}
