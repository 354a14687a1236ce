// What-if tables: the table range and input cells, and filling the table
// by putting each input value in, recalculating and copying the results.
#include "engine/whatif.h"

#include <algorithm>
#include <utility>

#include "engine/analysis.h"
#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

u64 table_recalcs;

namespace {

enum { ERR_MEMORY = 21, ERR_RANGE = 12, ERR_SHAPE = 1031, ERR_NOINPUT = 1032 };

struct savedinput {
    bool set;
    s16 row, col;
    cellrec item;
};

// Keeps the input cell's item and leaves the cell empty, its contents
// owned by the copy.
void saveinput(wsrec *ws, savedinput &s) {
    s.item = zero_item;
    if (!s.set) return;
    getcell(ws, s.row, s.col);
    if (!apitem) return;
    s.item = *apitem;
    sscheckform(ws, apitem);
    if (apitem->flags && ws->ncells) ws->ncells--;
    *apitem = zero_item;
}

void restoreinput(wsrec *ws, savedinput &s) {
    if (!s.set) return;
    blank_rc(ws, s.row, s.col);
    if (!s.item.flags) return;
    getcell(ws, s.row, s.col);
    if (!apitem && !enter_vector(ws, s.row, s.col, s.col)) return;  // the cell made at save time exists
    getcell(ws, s.row, s.col);
    *apitem = s.item;
    ws->ncells++;
    sscheckform(ws, apitem);
}

struct filler {
    wsrec *ws;
    // Order staleness that value cells appearing during the fill ask for;
    // every recalculation of the fill replays the whole order, so it is
    // taken up once at the end.
    u16 pendstale = 0;
    u16 copy(s32 sr, s32 sc, s32 r, s32 c) {
        const u16 before = ws->ordstale;
        getcell(ws, s16(r), s16(c));
        sscheckform(ws, apitem);
        if (apitem) blanker(ws, apitem, 0);
        u16 ok = enter_vector(ws, s16(r), s16(c), s16(c)) && ssdocopy(ws, s16(sr), s16(sc), ws, CT_VALUES);
        if (ok) epitem->formula = 0;  // read by formulas, for all we know
        if (!before && ws->ordstale) {
            pendstale = 1;
            ws->ordstale = 0;
        }
        if (!ok && !cerror) error(ERR_MEMORY);
        return ok;
    }
    u16 recalc() {
        ws->calcall = 1;
        table_recalcs++;
        u16 ok = ssrecalc(ws, nullptr);
        if (!ok && !cerror) error(ERR_MEMORY);
        return ok;
    }
};

u16 fill(wsrec *ws) {
    const blk t = blknormal(ws->tblblk);
    if (ws->tblblk.r1 == BLK_NONE || t.r2 - t.r1 < 1 || t.c2 - t.c1 < 1) {
        error(ERR_SHAPE);
        return 1;
    }
    if (ws->in1blk.r1 == BLK_NONE) {
        error(ERR_NOINPUT);
        return 1;
    }
    if (u64(t.r2 - t.r1 + 1) * u64(t.c2 - t.c1 + 1) * sizeof(cellrec) * 2 > cellbudget()) {
        error(ERR_MEMORY);
        return 0;
    }
    const bool two = ws->in2blk.r1 != BLK_NONE;
    savedinput in1{true, ws->in1blk.r1, ws->in1blk.c1, {}};
    savedinput in2{two, ws->in2blk.r1, ws->in2blk.c1, {}};
    saveinput(ws, in1);
    saveinput(ws, in2);
    // The table's recalculations run to the end.
    const u16 step = bgcalc_step;
    bgcalc_step = 0;
    filler f{ws};
    u16 ok = 1;
    for (s32 r = t.r1 + 1; r <= t.r2 && ok; r++) {
        for (s32 c = t.c1 + 1; c <= t.c2 && ok; c++) {
            if (two) {
                ok = f.copy(r, t.c1, in1.row, in1.col) && f.copy(t.r1, c, in2.row, in2.col) && f.recalc() &&
                     f.copy(t.r1, t.c1, r, c);
            } else {
                if (c == t.c1 + 1) ok = f.copy(r, t.c1, in1.row, in1.col) && f.recalc();
                ok = ok && f.copy(t.r1, c, r, c);
            }
        }
        ssinvalidate(ws, t.r1, t.r2, t.c1, t.c2, 128, 276);
    }
    bgcalc_step = step;
    restoreinput(ws, in2);
    restoreinput(ws, in1);
    if (f.pendstale) ws->ordstale = 1;
    return ok;
}

}  // namespace

u16 sstable(u8 *args) {
    wsrec *ws = cmdsheet();
    if (!ws) return 0;
    u8 form = 0;
    clipraw(&args, &form);
    if (form >= 1 && form <= 3) {
        blk b;
        setupmkblks();
        if (!clipmkblk(&b)) return 0;
        b = blknormal(b);
        if (form == 1) ws->tblblk = b;
        else if (form == 2) {
            ws->in1blk = b;
            ws->in2blk = blk{BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
        } else {
            ws->in2blk = b;
        }
        return 1;
    }
    if (form != 0) {
        error(ERR_RANGE);
        return 0;
    }
    u16 ok = fill(ws);
    ssrecalc(ws, nullptr);
    const blk t = blknormal(ws->tblblk);
    if (ws->tblblk.r1 != BLK_NONE) ssinvalidate(ws, t.r1, t.r2, t.c1, t.c2, 384, 276);
    return ok;
}
