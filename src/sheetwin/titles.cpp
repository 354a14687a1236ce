// Frozen title rows and columns, and text typed into the edit line by the
// window command.
#include <algorithm>

#include "controls/edit.h"
#include "engine/recalc.h"
#include "engine/sheet.h"
#include "sheetwin/sheetwin.h"

namespace {

// Keeps the title rows and columns of the current window and lets text be typed into its edit
// field. A freeze reduces the selection to one range per axis, packs first and last into a u32 and
// hands both to sstitles. That runs titleaxis per axis, which works out the first scrolled index
// from the view's words and flags, then moves the cursor to the first scrolled cell.
enum : u16 { CURSOR_CELL = 0xE90B };

s16 lo(u32 v) { return s16(u16(v & 0xFFFF)); }
s16 hi(u32 v) { return s16(u16(v >> 16)); }
s16 notend(s16 v) { return v == LASTRC ? s16(LASTRC - 1) : v; }

// One axis: the stored words and the first scrolled index; a first of -2
// also sets the axis's view flag (no titles).
void titleaxis(sswin *w, s16 first, s16 last, u16 flag, int word, s16 &scrolled) {
    // Read before the words are overwritten below, since hidden titles scroll back to their old
    // start.
    const s16 oldfirst = w->view[word];
    if (first == BLK_NONE) {
        w->view[VIEW_FLAGS] = s16(u16(w->view[VIEW_FLAGS]) | flag);
    } else {
        // Stopping one short of LASTRC keeps last + 1 a valid first scrolled index.
        first = notend(first);
        last = notend(std::max(last, first));
    }
    // With titles 0 to 2 shown and scrolling from 0, scrolled becomes 3, so no title is painted
    // twice.
    if (u16(w->view[VIEW_FLAGS]) & flag) {
        if (oldfirst >= 0) scrolled = oldfirst;  // the former titles scroll into view
    } else if (last >= scrolled) {
        scrolled = s16(last + 1);
    }
    w->view[word] = first;
    w->view[word + 1] = first == BLK_NONE ? s16(BLK_NONE) : last;
}

}  // namespace

void sstitles(u32 rows, u32 cols) {
    sswin *w = psswin;
    if (!w) return;
    s16 fr = w->rows.firstscrolled, fc = w->cols.firstscrolled;
    titleaxis(w, lo(rows), hi(rows), VF_NOTITLEROWS, 4, fr);
    titleaxis(w, lo(cols), hi(cols), VF_NOTITLECOLS, 6, fc);
    w->rows.firstscrolled = fr;
    w->cols.firstscrolled = fc;
    w->view[8] = fr;
    w->view[9] = fc;
    ssmovecursor(w, CURSOR_CELL, fr, fc, fr, fc);
}

u16 ssfreezetitles() {
    sswin *w = psswin;
    if (!w || !w->ws) return 1;
    s16 r1 = BLK_NONE, r2 = BLK_NONE, c1 = BLK_NONE, c2 = BLK_NONE;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        const blk &b = m->b;
        const bool wholerows = b.c1 <= 0 && b.c2 >= LASTRC, wholecols = b.r1 <= 0 && b.r2 >= LASTRC;
        // A later block overrides an earlier one. Whole rows 0 to 2 set the row range and leave
        // the columns at BLK_NONE.
        if (!wholerows && b.c2 != LASTRC) c1 = s16(b.c1), c2 = s16(b.c2);
        if (!wholecols && b.r2 != LASTRC) r1 = s16(b.r1), r2 = s16(b.r2);
    }
    if (r1 == BLK_NONE && c1 == BLK_NONE) {
        r1 = r2 = rrr;
        c1 = c2 = ccc;
    }
    // Both bits are cleared first because titleaxis can set its flag but does not clear it.
    u16 vf = u16(w->view[VIEW_FLAGS]) & u16(~(VF_NOTITLEROWS | VF_NOTITLECOLS));
    if (r1 == BLK_NONE) vf |= VF_NOTITLEROWS;
    if (c1 == BLK_NONE) vf |= VF_NOTITLECOLS;
    w->view[VIEW_FLAGS] = s16(vf);
    auto pack = [](s16 a, s16 b) { return u32(u16(a)) | (u32(u16(b)) << 16); };
    sstitles(pack(r1, r2), pack(c1, c2));
    cpysswin();
    sssetrcbrks(w->ws);
    w->ws->modified = 1;
    ssviewchange(w->ws);
    wn_total(w);
    return 1;
}

u16 sstypeedit(const u8 *text, s32 n) {
    sswin *w = psswin;
    if (!w || !text || n < 0) return 0;
    w->pointing = 0;
    // With no field active, a leading '=' is typed first, so the text lands in a formula.
    if (!w->ctx.activefield) sseditchar(w, '=', 0, 1);
    ctrl *f = w->ctx.activefield ? w->ctx.activefield : &w->editfield;
    toolzoom z(w);
    SSetPort(&w->w);
    const u16 ok = edinsert(f, text, n, 1, w->ctx.painter);
    edrec &e = f->k.field;
    if (ok && e.text && e.selstart > 0 && e.text[e.selstart - 1] == ')') {
        // A function's argument names between its parentheses are selected.
        for (s32 k = e.selstart - 2; k >= 1; k--)
            if (e.text[k] == '(') {
                // For "=SUM(a,b)" selstart is 9 and '(' is at 4, so 5 to 8 is selected, ready to
                // be typed over.
                edselect(f, k + 1, e.selstart - 1, w->ctx.painter);
                break;
            }
    }
    return ok;
}
