// The region walker and the block operations built on it.
#include "engine/region.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/errforms.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/reftext.h"
#include "engine/undo.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "lib/numparse.h"
#include "lib/reserve.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "sheetwin/sheetwin.h"
#include "shell/wind.h"

// Visits the stored cells or rows of a sheet block and calls the functions set in zblk on them;
// the lock check, the search for the used extent, blanking and changes to a selection are built on
// that walk. A caller sets sheet, block and callbacks, then calls get_region or get_rows; a
// callback reads its position from zblk and returns 0 to stop. As zblk is shared, an inner walk
// has to save what it changes, while results such as row_max and lock_count lie outside it and
// survive the restore. Apart from the walk, selection lists are copied and a block is written as
// tabbed text, by a quick path that falls back on format_item.
zblkrec zblk;
u16 row_max, col_max;
u16 ssishborder;
u16 lock_count;
s16 row_lock, col_lock;

namespace {
s16 do_blanks;
s16 lock_r, lock_c;

// Goes top down and left to right over what is stored. A 0 from a callback ends the walk and is
// its result; no sheet or an empty block gives 1.
u16 walk(bool cells) {
    wsrec *ws = zblk.sheet;
    if (!ws) return 1;
    s16 last = zblk.block.r2;
    if (last > ws->lastrow) {
        last = ws->lastrow;
        zblk.clipped = 1;
    }
    s16 first = zblk.block.r1 < 0 ? 0 : zblk.block.r1;
    u16 res = 1;
    // lastrow is read again on each turn, because a callback may have shrunk the sheet since last
    // was set.
    for (s32 r = first; r <= last && r <= ws->lastrow && res; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) {
            zblk.clipped = 1;
            continue;
        }
        zblk.row = s16(r);
        zblk.rowp = rp;
        zblk.first = rp->c1;
        zblk.last = rp->c2;
        if (!cells) {
            res = zblk.fn ? zblk.fn() : 1;
            continue;
        }
        // Block columns 2..8 over a row that stores 4..6 give c1 = 4 and c2 = 6 and set clipped.
        // With no column in common the row is skipped, prefn and postfn included.
        s16 c1 = zblk.block.c1 > rp->c1 ? zblk.block.c1 : rp->c1;
        s16 c2 = zblk.block.c2 < rp->c2 ? zblk.block.c2 : rp->c2;
        if (zblk.block.c1 < rp->c1 || zblk.block.c2 > rp->c2) zblk.clipped = 1;
        if (c1 > c2) continue;
        if (zblk.prefn && !(res = zblk.prefn())) return 0;
        rp = ws->rowtab[r];  // a callback may have replaced the row
        for (s32 c = c1; c <= c2; c++) {
            // The row is looked up again after each call; if it is gone or no longer reaches c,
            // its cells end here instead of being read out of bounds. postfn still runs.
            if (!rp || c < rp->c1 || c > rp->c2) break;
            zblk.col = s16(c);
            zblk.cell = rp->cell(s16(c));
            zblk.item = *zblk.cell;
            if (zblk.item.marks & CM_BORDERS) ssishborder = 513;
            res = zblk.fn ? zblk.fn() : 1;
            if (!res) return 0;
            if (r > ws->lastrow) return res;
            rp = ws->rowtab[r];
        }
        if (zblk.postfn) res = zblk.postfn();
    }
    return res;
}

// Bytes the rows r1..r2 would grow by when spanned to c1..c2.
u64 growth(wsrec *ws, const blk &b) {
    u64 total = 0;
    for (s32 r = b.r1; r <= b.r2; r++) {
        rowrec *rp = r <= ws->lastrow ? ws->rowtab[r] : nullptr;
        // The new span joins the stored one and the block: a row holding 3..5 and a block of 1..4
        // give 1..5, so 5 - 3 = 2 cells more. A missing row counts the full block width.
        s32 n1 = b.c1, n2 = b.c2, had = 0;
        if (rp) {
            if (rp->c1 < n1) n1 = rp->c1;
            if (rp->c2 > n2) n2 = rp->c2;
            had = rp->c2 - rp->c1 + 1;
        }
        total += u64(n2 - n1 + 1 - had) * sizeof(cellrec);
    }
    // Rows past lastrow also need their pointers in rowtab.
    if (b.r2 > ws->lastrow) total += u64(b.r2 - ws->lastrow) * sizeof(rowrec *);
    return total;
}

}  // namespace

u64 cellbudget() {
    u64 limit = u64(1) << 30;
    long pages = sysconf(_SC_AVPHYS_PAGES), psize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell; the limit then stays at 1 GiB.
    if (pages > 0 && psize > 0) {
        u64 half = u64(pages) * u64(psize) / 2;
        if (half < limit) limit = half;
    }
    return limit;
}

u16 roomforcells(u64 bytes) {
    // The budget is tested first, so doubling bytes cannot overflow. A refusal has already shown
    // its message when 0 comes back.
    if (bytes > cellbudget() || !vxroomfor(2 * bytes)) {
        no_more_memory();
        return 0;
    }
    return 1;
}

zblkguard::zblkguard() { zerozblk(&saved); }
zblkguard::~zblkguard() { restorezblk(&saved); }

u16 get_region() { return walk(true); }
u16 get_rows() { return walk(false); }

// With a null buf the old contents are dropped; restorezblk with null leaves zblk as it is.
zblkrec *zerozblk(zblkrec *buf) {
    if (buf) *buf = zblk;
    zblk = zblkrec{};
    return buf;
}

zblkrec *restorezblk(zblkrec *buf) {
    if (buf) zblk = *buf;
    return buf;
}

// Makes every cell of zblk.block exist, with negative corners moved to 0. A block that is empty
// after that is a success with nothing to do.
u16 makeblanks() {
    wsrec *ws = zblk.sheet;
    blk b = zblk.block;
    if (!ws) return 0;
    if (b.r1 < 0) b.r1 = 0;
    if (b.c1 < 0) b.c1 = 0;
    if (b.r2 < b.r1 || b.c2 < b.c1) return 1;
    // This refusal comes before the sheet is touched; the later failures may leave it grown, so
    // they go through ssshrink first.
    if (!roomforcells(growth(ws, b))) return 0;
    if (!ssvcheck(ws, b.r2)) {
        ssshrink(ws);
        return 0;
    }
    for (s32 r = b.r1; r <= b.r2; r++) {
        if (!enter_vector(ws, s16(r), b.c1, b.c2)) {
            ssshrink(ws);
            return 0;
        }
    }
    return 1;
}

// Returns 1 even for a locked cell, so that the walk goes on and counts them all. Only the first
// one met, the leftmost in the topmost row, is kept for the message.
u16 check_cells() {
    if (zblk.item.flags & CF_LOCKED) {
        if (lock_count == 0) {
            row_lock = zblk.row;
            col_lock = zblk.col;
        }
        lock_count++;
    }
    return 1;
}

// Gives 1 when the block may be changed, or 0 after naming the first locked cell in an error.
// Without protection nothing is walked and lock_count is 0.
u16 checkcells(s16 flag) {
    do_blanks = flag;
    lock_r = zblk.block.r1;
    lock_c = zblk.block.c1;
    lock_count = 0;
    wsrec *ws = zblk.sheet;
    if (!ws || !ws->protect) return 1;
    zfunc fn = zblk.fn, pre = zblk.prefn, post = zblk.postfn;
    zblk.fn = check_cells;
    zblk.prefn = nullptr;
    zblk.postfn = nullptr;
    get_region();
    // Just the callbacks are put back; row, col, item and clipped keep what this walk left in
    // them.
    zblk.fn = fn;
    zblk.prefn = pre;
    zblk.postfn = post;
    if (!lock_count) return 1;
    uchar text[LSTR_BUF + 1];
    uchar cell[CELLNAME_BUF];
    bufmess(1020, text);
    ssmakecell(cell, row_lock, col_lock, 0, s16(ws->refstyle));
    ustrcat(text, cell);
    serror(text, 1020);
    return 0;
}

u16 find_max() {
    // Rows arrive in rising order, so the last one is the highest, but columns need a comparison.
    // zblk.last is the end of the stored row and may lie beyond the block.
    if (u16(zblk.last) > col_max) col_max = u16(zblk.last);
    row_max = u16(zblk.row);
    return 1;
}

// With whole set it measures all of www and leaves zblk as it was; otherwise it measures the sheet
// and block already in zblk.
void getmax(u16 whole) {
    zblkrec saved;
    if (whole) {
        zerozblk(&saved);
        zblk.sheet = www;
        zblk.block = blk{0, LASTRC, 0, LASTRC};
    }
    zfunc fn = zblk.fn;
    // Starting from the top left corner means a block with nothing stored yields that corner, not
    // an older result.
    col_max = u16(zblk.block.c1 < 0 ? 0 : zblk.block.c1);
    row_max = u16(zblk.block.r1 < 0 ? 0 : zblk.block.r1);
    zblk.fn = find_max;
    get_rows();
    zblk.fn = fn;
    if (whole) restorezblk(&saved);
}

// Widens the extent of the cells by the charts, which may reach past the last stored cell.
void getactive() {
    getmax(1);
    if (!www) return;
    for (chart *o = www->objs; o; o = o->next) {
        if (o->chkind & CHK_CLEARED) continue;  // cleared, kept for undo
        // The sign is tested before the cast, as -1 would become 65535 and win.
        if (o->anchor.r2 >= 0 && u16(o->anchor.r2) > row_max) row_max = u16(o->anchor.r2);
        if (o->anchor.c2 >= 0 && u16(o->anchor.c2) > col_max) col_max = u16(o->anchor.c2);
    }
}

// Cuts only ends that are open, that is equal to LASTRC: rows 5..LASTRC with the last stored row
// at 40 become 5..40. The guard can drop the walk's zblk because the results are in row_max and
// col_max.
void sslimblk(wsrec *ws, blk *b) {
    zblkguard keep;
    zblk.sheet = ws;
    zblk.block = *b;
    getmax(0);
    if (b->r2 == LASTRC) b->r2 = s16(row_max);
    if (b->c2 == LASTRC) b->c2 = s16(col_max);
}

// Runs as postfn, after the last cell of a row, when the walk no longer needs that row's pointer.
u16 compress() {
    shrinkh(zblk.sheet, zblk.row);
    return 1;
}

// Blanks the block in zblk, or changes no cell and returns 0 when one is locked. The callbacks set
// here stay in zblk, so a caller with a walk of its own has to save it.
u16 get_blank(s16 keeprows) {
    if (!zblk.sheet) return 0;
    zblk.sheet->ordstale = 1;
    if (!checkcells(0)) return 0;
    zblk.fn = blank_item;
    zblk.prefn = nullptr;
    zblk.postfn = keeprows ? nullptr : compress;
    return get_region();
}

// Takes the selected blocks one by one: lock check, pre, fill, walk, then invalidate. A 0 stops at
// that block, and the blocks before it keep their changes. With a null fn the block is only
// checked and invalidated.
u16 winregion(sswin *w, zfunc fn, s16 flags, zfunc pre, u16 pntflags, u16 chgflags) {
    wsrec *ws = w->ws;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m->kind != MK_CELLS) continue;
        zblk.fn = fn;
        zblk.prefn = nullptr;
        zblk.postfn = nullptr;
        zblk.sheet = ws;
        zblk.block = m->b;
        zblk.clipped = 0;
        if ((flags & WR_CHECK) && !checkcells(s16(flags & WR_MAKE))) return 0;
        if (pre) pre();
        blk b = m->b;
        bool wholecols = b.r1 == 0 && b.r2 == LASTRC;
        bool wholerows = b.c1 == 0 && b.c2 == LASTRC;
        if (fn) {
            // Filling whole columns or rows would store cells all the way to LASTRC, so it takes
            // WR_FORCEMAKE as well.
            if ((flags & WR_MAKE) && ((flags & WR_FORCEMAKE) || !(wholecols || wholerows))) {
                zblk.block = b;
                if (!makeblanks()) return 0;
            }
            // Set again for each walk, because the check and pre have run on the same zblk in
            // between.
            zblk.fn = fn;
            zblk.sheet = ws;
            zblk.block = b;
            if (!get_region()) return 0;
        }
        // Whole columns are reported with first row -1 and whole rows with first column -1.
        if (wholecols) b.r1 = -1;
        if (wholerows) b.c1 = -1;
        ssinvalidate(ws, b.r1, b.r2, b.c1, b.c2, pntflags, chgflags);
    }
    return 1;
}

u16 domkblks(zfunc fn, zfunc pre, u16 flags, u16 chgflags) {
    if (!psswin) return 1;
    zblkguard keep;
    return winregion(psswin, fn, s16(flags), pre, 384, chgflags);
}

// Takes the first cell block and ignores later ones; without one, out is left alone and 0
// returned.
u16 enclose1blk(mkblk *list, blk *out) {
    for (mkblk *m = list; m; m = m->next) {
        if (m->kind == MK_CELLS) {
            *out = m->b;
            return 1;
        }
    }
    return 0;
}

// Fills a, b and c in list order and ignores a fourth block. On 0 the ones found so far have
// already been written.
u16 enclose3blks(mkblk *list, blk *a, blk *b, blk *c) {
    blk *outs[3] = {a, b, c};
    int n = 0;
    for (mkblk *m = list; m && n < 3; m = m->next)
        if (m->kind == MK_CELLS) *outs[n++] = m->b;
    return n == 3;
}

// Frees only the nodes behind first: first itself belongs to the caller, as the sel inside a
// window does, and is left as an empty list.
void free_mkblks(mkblk *first) {
    if (!first) return;
    mkblk *m = first->next;
    while (m) {
        mkblk *n = m->next;
        vxfree(m);
        m = n;
    }
    first->next = nullptr;
    first->kind = MK_NONE;
}

// dst must be an initialised list, since its old nodes are freed, and must not be src, whose nodes
// would go with them.
u16 sscpymkblk(const mkblk *src, mkblk *dst) {
    free_mkblks(dst);
    *dst = *src;
    // Cut at once, so that dst does not share src's nodes; if memory runs out, dst is a shorter
    // but properly ended list.
    dst->next = nullptr;
    mkblk *tail = dst;
    for (const mkblk *m = src->next; m; m = m->next) {
        mkblk *n = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
        if (!n) return 0;
        *n = *m;
        n->next = nullptr;
        tail->next = n;
        tail = n;
    }
    return 1;
}

wrttextchanges wrttextchanged;

u16 sstabsafe(lstr text, bool tabs) {
    uchar *p = text + 1, *e = p + text[0];
    // Eight bytes at a time while none is below 14 (no NUL, tab, LF or CR)
    // nor 26 or 27 (Control-Z, ESC).
    auto zero = [](u64 v) { return (v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL; };
    // The first group that holds such a byte ends this loop, and the byte loop below does the rest
    // of the text.
    for (; e - p >= 8; p += 8) {
        u64 w;
        memcpy(&w, p, 8);
        // A byte below 14 borrows into its top bit when 14 is taken off: 9 - 14 gives 0xFB, while
        // 'A' gives 0x33. Bytes from 128 up are masked out by ~w. The XOR turns 26 or 27 into 0,
        // which zero finds.
        if (((w - 0x0E0E0E0E0E0E0E0EULL) & ~w & 0x8080808080808080ULL) || zero(w ^ 0x1A1A1A1A1A1A1A1AULL) ||
            zero(w ^ 0x1B1B1B1B1B1B1B1BULL))
            break;
    }
    u16 n = 0;
    for (; p < e; p++)
        if ((*p <= '\r' && ((*p == '\t' && tabs) || *p == '\n' || *p == '\r' || *p == 0)) || *p == 26 || *p == 27) {
            *p = ' ';
            n++;
        }
    return n;
}

namespace {

// The shown text of the number v reads back, as a typed number, as an
// infinity or a number of another sign or order of magnitude.
bool misread(clstr shown, double v) {
    const uchar *s = shown + 1, *end = shown + 1 + shown[0];
    while (s < end && *s == ' ') s++;
    while (end > s && end[-1] == ' ') end--;
    // A text that starts otherwise, with a currency sign for instance, is not judged.
    if (s == end || !((*s >= '0' && *s <= '9') || *s == decimal_separator || *s == '-')) return false;
    const uchar *cur = s;
    double back;
    zoratof(&cur, &back, end);
    if (cur != end) return false;  // read as a text, not as a number
    if (!std::isfinite(back)) return true;
    // No ratio can be formed with 0, so a small number shown as 0 is accepted.
    if (back == 0 || v == 0) return false;
    // 500 shown as "5" gives 0.01 and is misread; 1.23 shown as "1.2" gives 0.98 and passes.
    // Another sign makes the ratio negative, which the first test catches.
    const double ratio = back / v;
    return ratio <= 0.1 || ratio >= 10;
}

}  // namespace

// Accepts a null sheet and rows out of range, which count as showing nothing.
s32 sslastshown(wsrec *ws, s32 r, s32 c1, s32 c2) {
    const rowrec *rp = ws && r >= 0 && r <= ws->lastrow && ws->rowtab ? ws->rowtab[r] : nullptr;
    if (!rp) return c1 - 1;
    for (s32 c = c2 < rp->c2 ? c2 : rp->c2; c >= c1 && c >= rp->c1; c--) {
        const cellrec *cell = const_cast<rowrec *>(rp)->cell(s16(c));
        if (cellkind(cell) >= CK_STEXT && !(cell->flags & CF_CLEARED)) return c;
    }
    return c1 - 1;
}

// Adds a line end per row, the tabs up to its last shown cell, and an upper limit for each cell's
// text.
u64 sswrttextbound(u32 rows, u32 cols, wsrec *ws) {
    const s32 r1 = packfirst(rows), r2 = packlast(rows), c1 = packfirst(cols), c2 = packlast(cols);
    u64 n = 0;
    for (s32 r = r1; r <= r2; r++) {
        n++;  // the line end
        const s32 last = sslastshown(ws, r, c1, c2);
        if (last < c1) continue;
        n += u64(last - c1);  // the tabs
        rowrec *rp = ws->rowtab[r];
        for (s32 c = c1 > rp->c1 ? c1 : rp->c1; c <= last; c++) {
            const cellrec *cell = rp->cell(s16(c));
            const u8 k = cellkind(cell);
            if ((cell->flags & CF_CLEARED) || k < CK_STEXT) continue;
            // 255 is the most a length byte can hold, and covers a formula whether it is shown as
            // text or as value.
            n += (cell->flags & CF_FORMULA) ? 255 : k == CK_STEXT || k == CK_LTEXT ? u64(celltext(cell)[0]) : 64;
        }
    }
    return n;
}

bool wrttextfast = true;

namespace {

// A cell's text in a text row by format_item, General of 15 digits: a
// number that would read back as another is written in full, an infinite
// one as "#NUM!", an error in the form other programs read.
void wrttextslow(wsrec *ws, uchar *text, s32 r, s32 c) {
    text[0] = 0;
    // format_item fetches the cell: aitem is its copy below.
    const s16 shown = format_item(ws, ws->view[VIEW_FLAGS], text, s16(r), s16(c), 15);
    if ((shown & NF_NUMBER) && cellkind(&aitem) == CK_NUMBER && misread(text, aitem.v.num)) {
        // Written in full, so that it reads back as the same number.
        const double v = aitem.v.num;
        numtext(text, &v);
    }
    // Comes after the full form, so "#NUM!" replaces whatever text an infinity was given. Only the
    // first place is noted.
    if ((shown & NF_NUMBER) && cellkind(&aitem) == CK_NUMBER && !std::isfinite(aitem.v.num)) {
        c2pcopy("#NUM!", text);
        if (wrttextchanged.infrow < 0) wrttextchanged.infrow = r, wrttextchanged.infcol = c;
    }
    if (cellkind(&aitem) == CK_ERROR && text[0] && text[1] == '#')
        c2pcopy(errortext(aitem.v.err), text);  // the form other programs read as the error
}

// The same text straight from the row, for empty cells, texts without a
// custom format and General numbers that generalshown takes (their text
// reads back as the number within a digit): QUICK_TEXT, or QUICK_PLAIN for
// a text sstabsafe would leave as it is; 0 leaves the cell to wrttextslow.
enum { QUICK_TEXT = 1, QUICK_PLAIN = 2 };
int wrttextquick(const rowrec *rp, u16 viewflags, uchar *text, s32 c) {
    text[0] = 0;
    text[1] = 0;
    if (!rp || c < rp->c1 || c > rp->c2) return QUICK_PLAIN;
    const cellrec *cell = const_cast<rowrec *>(rp)->cell(s16(c));
    const u8 kind = cellkind(cell);
    if (kind <= CK_ATTR || (cell->flags & CF_CLEARED)) return QUICK_PLAIN;
    // Unless the view shows values, a formula cell needs format_item for its text.
    if ((cell->flags & CF_FORMULA) && !(viewflags & VF_VALUES)) return 0;
    if (kind == CK_NUMBER) {
        // Digits, a minus sign and the decimal separator.
        if (fmt_kind(cell->fmt) != FK_GENERAL || !generalshown(cell->v.num, u16(15 | (cell->fmt & 0x7FF0)), text))
            return 0;
        // sstabsafe replaces nothing above 27, so with such a separator the text needs no scan.
        return decimal_separator > 27 ? QUICK_PLAIN : QUICK_TEXT;
    }
    if ((kind != CK_STEXT && kind != CK_LTEXT) || fmt_kind(cell->fmt) == FK_CUSTOM) return 0;
    clstr t = celltext(cell);
    if (t) {
        memcpy(text, t, size_t(t[0]) + 1);
        // Length byte, 255 characters and this NUL make 257 bytes at most.
        text[t[0] + 1] = 0;
    }
    return QUICK_TEXT;
}

}  // namespace

// Writes one row per writer call: "a", an empty cell and "b" become a, tab, tab, b, line end, with
// no tabs for empty cells after b. Returns 0 when the writer fails or the user aborts; rows
// already handed over stay written.
u16 sswrttext(u32 rows, u32 cols, wsrec *ws, textwriter writer) {
    s16 r1 = packfirst(rows), r2 = packlast(rows);
    s16 c1 = packfirst(cols), c2 = packlast(cols);
    uchar text[LSTR_BUF + 1];
    // A row goes to the writer whole: its fields, each followed by a tab
    // or, the last, a line end.
    std::vector<uchar> line;
    wrttextchanged = wrttextchanges{};
    const u16 viewflags = ws->view[VIEW_FLAGS];
    s32 fetchrow = -1, fetchcol = -1;  // the last cell format_item would have fetched
    for (s32 r = r1; r <= r2; r++) {
        line.clear();
        // The row ends at its last cell that shows something.
        const s32 last = sslastshown(ws, r, c1, c2);
        if (last < c1) line.push_back('\n');
        const rowrec *rp = last >= c1 ? ws->rowtab[r] : nullptr;
        for (s32 c = c1; c <= last; c++) {
            const int quick = wrttextfast ? wrttextquick(rp, viewflags, text, c) : 0;
            if (!quick) wrttextslow(ws, text, r, c);
            // sstabsafe has to stand before the ctlrow test: the other way round, cells after the
            // first hit would keep their control characters.
            if (quick != QUICK_PLAIN && sstabsafe(text) && wrttextchanged.ctlrow < 0)
                wrttextchanged.ctlrow = r, wrttextchanged.ctlcol = c;
            line.insert(line.end(), text + 1, text + 1 + text[0]);
            line.push_back(c < last ? '\t' : '\n');
        }
        if (last >= c1) fetchrow = r, fetchcol = last;
        if (!writer(line.data(), u32(line.size()))) return 0;
        if (WNAbort()) return 0;
    }
    // The current cell is the last one written, as after format_item.
    if (fetchrow >= 0) getcell(ws, s16(fetchrow), s16(fetchcol));
    return 1;
}

// Notes the sheet by its serial, 0 for none, and the current cell, and ends any pending redo.
void sssetupundo(u16 kind) {
    undoblk.ws = www ? www->serial : 0;
    undorrr = u16(rrr);
    undoccc = u16(ccc);
    redo = 0;
    undo = kind;
}

// \x06 is the length byte of the six letters that follow.
u16 ssouttoundows() { return ssouttows(&undows, &undomkblk, reinterpret_cast<const uchar *>("\x06UNDOWS")); }

void region_reset() {
    zblk = zblkrec{};
    row_max = col_max = 0;
    ssishborder = 0;
    lock_count = 0;
    row_lock = col_lock = 0;
    do_blanks = 0;
    lock_r = lock_c = 0;
}
