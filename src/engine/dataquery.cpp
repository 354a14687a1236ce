// The database command: the database and criteria ranges, and find,
// extract and delete of the matching records.
#include <algorithm>
#include <utility>

#include "engine/analysis.h"
#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/database.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "lib/messages.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

enum { ERR_MEMORY = 21, ERR_RANGE = 12, ERR_NODB = 1006, ERR_NOCRIT = 1007, ERR_WIDE = 1282 };
enum : u16 { MC_BEFORE = 49408, MC_AFTER = 11531 };

// Gives null outside the stored rows and columns, so callers can walk a block larger than what the
// sheet holds without testing its bounds themselves.
inline cellrec *slot(wsrec *ws, s32 r, s32 c) {
    if (r < 0 || r > ws->lastrow) return nullptr;
    rowrec *rp = ws->rowtab[r];
    return rp && c >= rp->c1 && c <= rp->c2 ? rp->cell(s16(c)) : nullptr;
}

void clearmarks(wsrec *ws, const blk &b) {
    const s32 last = std::min<s32>(b.r2, ws->lastrow);
    for (s32 r = b.r1; r <= last; r++)
        for (s32 c = b.c1; c <= b.c2; c++)
            if (cellrec *x = slot(ws, r, c)) x->marks &= u8(~CM_MARKED);
}

// One marked cell anywhere in the database columns makes the whole row a match.
bool recordmarked(wsrec *ws, s32 r, const blk &db) {
    for (s32 c = db.c1; c <= db.c2; c++)
        if (cellrec *x = slot(ws, r, c); x && (x->marks & CM_MARKED)) return true;
    return false;
}

// The first marked cell block; 0 when none.
u16 firstblock(blk *out) {
    setupmkblks();
    if (!clipmkblk(out)) return 0;
    *out = blknormal(*out);
    return 1;
}

// A value copy of (sr, sc) into (r, c): emptied first, then copied.
u16 copyvalue(wsrec *ws, s32 sr, s32 sc, s32 r, s32 c) {
    getcell(ws, s16(r), s16(c));
    sscheckform(ws, apitem);
    if (apitem) blanker(ws, apitem, 0);
    if (!enter_vector(ws, s16(r), s16(c), s16(c)) || !ssdocopy(ws, s16(sr), s16(sc), ws, CT_VALUES)) return 0;
    epitem->formula = 0;  // read by formulas, for all we know
    return 1;
}

// Checks both ranges, then has ssdatabase mark the matching records. On success *db holds the
// normalized block and the marks stay set, so the caller has to read them, and extract clears them
// again.
u16 query(wsrec *ws, blk *db) {
    // The range needs a row under its headings: rows 4 to 4 are refused, rows 4 to 5 pass.
    if (ws->dbblk.r1 == BLK_NONE || blknormal(ws->dbblk).r2 <= blknormal(ws->dbblk).r1) {
        error(ERR_NODB);
        return 0;
    }
    if (ws->critblk.r1 == BLK_NONE || blknormal(ws->critblk).r2 <= blknormal(ws->critblk).r1) {
        error(ERR_NOCRIT);
        return 0;
    }
    *db = blknormal(ws->dbblk);
    if (psswin) ssmovecursor(psswin, MC_BEFORE, 0, 0, 0, 0);
    // Marks of an earlier audit or recalculation select nothing.
    clearmarks(ws, *db);
    // ssdatabase gets no sheet argument, so www is set before the call.
    www = ws;
    if (u16 e = ssdatabase(nullptr, DB_MARK)) {
        error(e);
        return 0;
    }
    return 1;
}

u16 extract(wsrec *ws) {
    blk ex;
    if (!firstblock(&ex)) return 0;
    // A single marked row leaves the output open downwards, here as far as row LASTRC. A taller
    // block limits the number of records instead.
    if (ex.r1 == ex.r2) ex.r2 = LASTRC;
    extrblk = ex;
    blk db;
    if (!query(ws, &db)) return 0;
    if (u16 e = ssdatabase(nullptr, DB_PAIR)) {
        clearmarks(ws, db);
        error(e);
        return 0;
    }
    {
        zblkguard keep;
        zblk.sheet = ws;
        zblk.block = ex;
        if (!checkcells(0)) {
            clearmarks(ws, db);
            return 0;
        }
    }
    const s32 last = std::min<s32>(db.r2, ws->lastrow);
    u64 matches = 0;
    // Row db.r1 holds the headings, so records are counted from the row below.
    for (s32 r = db.r1 + 1; r <= last; r++) matches += recordmarked(ws, r, db);
    // Only the rows under the output headings take records: a block of rows 10 to 15 has space for
    // 5, whatever the number of matches.
    const u64 rows = std::min<u64>(matches, u64(ex.r2 - ex.r1));
    // The room is tested before the first cell changes. The product is taken in 64 bits, so a
    // large extract cannot wrap around to a small number.
    if (u64(rows) * nfldpairs * sizeof(cellrec) * 2 > cellbudget()) {
        clearmarks(ws, db);
        error(ERR_MEMORY);
        return 0;
    }
    s32 out = ex.r1;
    u16 ok = 1;
    for (s32 r = db.r1 + 1; r <= last; r++) {
        if (!recordmarked(ws, r, db)) continue;
        for (s32 c = db.c1; c <= db.c2; c++)
            if (cellrec *x = slot(ws, r, c)) x->marks &= u8(~CM_MARKED);
        // Goes on instead of leaving the loop, because the marks of the remaining rows must still
        // be cleared after a full block or a failure.
        if (!ok || out >= ex.r2) continue;
        out++;
        for (u32 p = 0; p < nfldpairs && ok; p++) {
            ok = copyvalue(ws, r, fldpairs[p].db, out, fldpairs[p].crit);
            // A failure that has already set cerror is not reported a second time.
            if (!ok && !cerror) error(ERR_MEMORY);
        }
    }
    // The rows of an earlier, longer extract are emptied.
    const s32 stop = std::min<s32>(ex.r2, ws->lastrow);
    for (s32 r = out + 1; r <= stop; r++)
        for (s32 c = ex.c1; c <= ex.c2; c++)
            if (cellrec *x = slot(ws, r, c); x && x->flags) blank_rc(ws, s16(r), s16(c));
    // The range shrinks to the rows just written; with no match it is the heading row alone.
    extrblk.r2 = s16(out);
    if (out > ex.r1 || stop > out) {
        ssinvalidate(ws, ex.r1, ex.r2, ex.c1, ex.c2, 384, 276);
        ws->ordstale = 1;
    }
    if (psswin) ssmovecursor(psswin, MC_AFTER, extrblk.r1, extrblk.c1, extrblk.r2, extrblk.c2);
    return ok;
}

// Deletes in one downward pass. With records in rows 5 to 8 and only row 6 matching, row 7 moves
// to 6 and row 8 to 7.
u16 remove(wsrec *ws) {
    blk db;
    if (!query(ws, &db)) return 0;
    const s32 last = std::min<s32>(db.r2, ws->lastrow);
    s32 deleted = 0;
    for (s32 r = db.r1 + 1; r <= last; r++) {
        if (recordmarked(ws, r, db)) {
            for (s32 c = db.c1; c <= db.c2; c++) blank_rc(ws, s16(r), s16(c));
            deleted++;
            continue;
        }
        if (!deleted) continue;
        // Moved up whole within the database columns; the old place empty.
        for (s32 c = db.c1; c <= db.c2; c++) {
            cellrec *x = slot(ws, r, c);
            // Nothing to move. The target place is empty already, since its own row was deleted or
            // moved up earlier in this pass.
            if (!x || !x->flags) continue;
            blank_rc(ws, s16(r - deleted), s16(c));
            if (!enter_vector(ws, s16(r - deleted), s16(c), s16(c))) {
                error(ERR_MEMORY);
                return 0;
            }
            // Looked up afresh after enter_vector. The contents then change place by plain
            // assignment, and zeroing the old cell leaves one owner for whatever they point to.
            x = slot(ws, r, c);
            *epitem = *x;
            *x = zero_item;
        }
    }
    if (deleted) {
        ssinvalidate(ws, db.r1, db.r2, db.c1, db.c2, 384, 276);
        ws->ordstale = 1;
    }
    if (psswin) ssmovecursor(psswin, MC_AFTER, db.r1, db.c1, db.r2, db.c2);
    return 1;
}

}  // namespace

u16 ssdatacmd(u8 *args) {
    wsrec *ws = cmdsheet();
    if (!ws) return 0;
    u8 form = 0;
    clipraw(&args, &form);
    u16 result = 1;
    switch (form) {
    case 0:
    case 1: {
        blk b;
        if (!firstblock(&b)) {
            result = 0;
            break;
        }
        // Columns 0 to 4094 pass; 0 to 4095 are 4096 columns and are refused.
        if (b.c2 - b.c1 + 1 >= 4096) {
            error(ERR_WIDE);
            return 0;
        }
        (form == 0 ? ws->dbblk : ws->critblk) = b;
        break;
    }
    case 2: {
        blk db;
        if (!query(ws, &db)) return 0;
        set_mkblks(&db);
        break;
    }
    case 3: result = extract(ws); break;
    case 4: result = remove(ws); break;
    default: error(ERR_RANGE); return 0;
    }
    // A failed extract or delete also gets here, as it may have changed cells before it stopped.
    ws->modified = 1;
    ws->changes++;
    return result;
}
