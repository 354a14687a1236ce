// The row height and column width command: sets the sizes of the heading,
// the selected blocks or a given block, rewriting the sheet's size runs.
#include <vector>

#include "engine/recalc.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

enum : u8 { MODE_HEADING = 0, MODE_SELECTION = 1, MODE_BLOCK = 2 };
enum : s16 { DEFAULT_COLUMN = 1480, DEFAULT_ROW = 240 };

// Sets first..last to size s on one axis. The list stays the shortest
// ordered list of runs ending at 32767; a list of one run is kept as two.
// 0 when the list could not grow (it is then unchanged).
u16 setrange(sizerun **list, s16 *count, s16 first, s16 last, s16 s, bool columns) {
    const sizerun *old = *list;
    s16 n = old ? *count : 0;
    s16 dflt = columns ? DEFAULT_COLUMN : DEFAULT_ROW;
    // The size of every index from -1 up, run by run, with the range cut in.
    std::vector<sizerun> out;
    out.reserve(size_t(n) + 3);
    auto put = [&out](s16 end, s16 twips) {
        if (!out.empty() && out.back().last >= end) return;  // already covered
        if (!out.empty() && out.back().twips == twips)
            out.back().last = end;
        else
            out.push_back(sizerun{end, twips});
    };
    s16 from = -1;  // first index not yet written
    for (s16 i = 0; i < n && from <= LASTRC; i++) {
        s16 end = old[i].last;
        if (end < from) continue;  // out of order: already covered
        if (end > LASTRC) end = LASTRC;
        if (from < first) put(end < first ? end : s16(first - 1), old[i].twips);
        if (end >= first && from <= last) put(last, s);
        if (end > last) put(end, old[i].twips);
        from = s16(end + 1);
        if (end == LASTRC) break;
    }
    if (from <= LASTRC) {  // a damaged list that stops short: the default
        if (from < first) put(s16(first - 1), dflt);
        if (from <= last) put(last, s);
        put(LASTRC, dflt);
    }
    if (out.size() == 1) {
        s16 t = out[0].twips;
        out = {sizerun{32766, t}, sizerun{LASTRC, t ? t : dflt}};
    }
    s16 m = s16(out.size());
    if (m > n) {
        sizerun *grown = *list;
        if (!lbrealloc(&grown, u32(n) * sizeof(sizerun), u32(m) * sizeof(sizerun))) return 0;
        *list = grown;
    }
    for (s16 i = 0; i < m; i++) (*list)[i] = out[size_t(i)];
    *count = m;
    return 1;
}

u16 setaxis(wsrec *ws, bool columns, s16 first, s16 last, s16 size) {
    if (first > last) std::swap(first, last);
    if (first < -1) first = -1;
    if (last > LASTRC) last = LASTRC;
    if (first > last) return 0;
    u16 r = columns ? setrange(&ws->colsz, &ws->ncolsz, first, last, size, true)
                    : setrange(&ws->rowsz, &ws->nrowsz, first, last, size, false);
    if (r) {
        ssinvalidate(ws, 0, LASTRC, 0, LASTRC, 0x26D, 0x107);
        ssinvalheading(ws);  // the heading letters and numbers move with the sizes
    }
    return r;
}

}  // namespace

u16 ssrcsize(u8 *args) {
    u8 *c = args;
    u8 axis = 0, mode = 0;
    if (!clipraw(&c, &axis) || !clipraw(&c, &mode)) return 0;
    bool columns = axis != 0;
    wsrec *ws = psswin && psswin->ws ? psswin->ws : www;
    s16 size = 0;
    u16 done = 0;
    switch (mode) {
    case MODE_HEADING:
        if (!ws || !clipshort(&c, &size)) return 0;
        done = setaxis(ws, columns, -1, -1, size < 0 ? s16(0) : size);
        break;
    case MODE_SELECTION:
        if (!ws || !psswin || !clipshort(&c, &size)) return 0;
        if (size < 0) size = 0;
        for (mkblk *m = &psswin->sel; m; m = m->next) {
            if (m->kind != MK_CELLS || m->b.r1 == BLK_NONE) continue;
            if (columns ? setaxis(ws, true, m->b.c1, m->b.c2, size) : setaxis(ws, false, m->b.r1, m->b.r2, size))
                done = 1;
        }
        break;
    case MODE_BLOCK: {
        blk b{};
        wsrec *target = nullptr;
        if (!clipeblk(&c, &b, &target) || !target || !clipshort(&c, &size)) return 0;
        ws = target;
        if (size < 0) size = 0;
        done = columns ? setaxis(ws, true, b.c1, b.c2, size) : setaxis(ws, false, b.r1, b.r2, size);
        break;
    }
    default: return 0;
    }
    if (done) {
        // The sheet whose sizes changed (for a given block it may be another).
        ws->modified = 1;
        ssviewchange(ws);
    }
    return done;
}
