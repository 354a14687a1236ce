// The cell cursor and the selection list of a sheet window: every move of
// either goes through ssmovecursor; the list itself, finding the cell under
// a point, and recording selections in learn mode.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "engine/parser.h"
#include "engine/region.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "lib/cmdfile.h"
#include "lib/trace.h"
#include "lib/ustr.h"
#include "lib/vxprintf.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/scwin.h"
#include "shell/event.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

// Changes a window's selection by editing a copy: ssmovecursor takes the current node into
// mkblk_work, works out the target cell, reshapes the copy and queues the changed strips, then
// writes it back to the list before it scrolls and flushes. rrr and ccc hold the cursor, myrrr and
// myccc the fixed corner from which a block is extended. The first node is embedded in the window
// and the others are heap nodes, so the list code moves contents into the head and never replaces
// it. ssmovebykey runs the same move with painting off while keys wait, and sslearnselection turns
// the finished list into command lines.
mkblk mkblk_work = {};
s16 myrrr = 0, myccc = 0;
s16 savdsp[4] = {};
u16 automove = 0;
void (*ssmoveflush)(sswin *w) = ssupdatewindow;

void selection_reset() {
    mkblk_work = {};
    myrrr = myccc = 0;
    for (s16 &s : savdsp) s = 0;
    automove = 0;
    ssmoveflush = ssupdatewindow;
}

namespace {

// The low four bits of the code carry the movement number, so flags start at 0x0010. MC_PARTCOL
// and MC_PARTROW are also the bits that ssfindrc clears when a point lies past the laid-out cells.
enum : u16 {
    MC_PARTCOL = 0x0010, MC_PARTROW = 0x0020, MC_NOSCROLL = 0x0040, MC_TOPLEFT = 0x0080,
    MC_NOCOMMIT = 0x0100, MC_NOLOAD = 0x0200, MC_EXPLICIT = 0x0400, MC_NEWBLOCK = 0x0800,
    MC_EXTEND = 0x1000, MC_MOVE = 0x2000, MC_DROPOBJ = 0x4000, MC_DROPCELLS = 0x8000,
};
enum : u16 { PF_SELECTION = 260 };
enum : u16 {
    TXT_SELBLOCK = 1227, TXT_SELOBJECT = 1228, TXT_PART1 = 1229, TXT_SELPART = 1237, TXT_SPECIAL6 = 1239,
    TXT_SELNONE = 1244, TXT_SELFIRST = 1245, TXT_SELNEXT = 1246,
};

// Whole columns means that every row is covered, so the test looks at the rows; wholerows likewise
// looks at the columns.
bool wholecols(const blk &b) { return b.r1 == 0 && b.r2 >= LASTRC; }
bool wholerows(const blk &b) { return b.c1 == 0 && b.c2 >= LASTRC; }
bool iscells(const mkblk &m) { return m.kind == MK_CELLS || m.kind == MK_POINTED; }
bool special(u16 kind) { return kind > 5; }

// Clamps in 32 bits before narrowing, so a sum one past the s16 range ends at the bound and does
// not wrap to a negative index.
s16 clampi(s32 v, s32 lo, s32 hi) { return s16(std::clamp<s32>(v, lo, hi)); }

// Queues rows r1..r2 of columns c1..c2 when both ranges are not empty.
void strip(wsrec *ws, s32 r1, s32 r2, s32 c1, s32 c2) {
    if (r1 > r2 || c1 > c2) return;
    mywsinvalid(ws, s16(r1), s16(r2), s16(c1), s16(c2));
}

// Repaints what changed between the old and the new extent of a cell block.
void repaint_change(wsrec *ws, const blk &o, const blk &n) {
    // A block that becomes or stops being whole columns changes the column headings too. They are
    // queued apart, as row -1, over the columns of whichever extent is the whole one.
    if (wholecols(o) != wholecols(n)) {
        const blk &b = wholecols(o) ? o : n;
        if (painton && paintselecton) ssinvalidate(ws, -1, -1, b.c1, b.c2, 0, PF_SELECTION);
    }
    if (wholerows(o) != wholerows(n)) {
        const blk &b = wholerows(o) ? o : n;
        if (painton && paintselecton) ssinvalidate(ws, b.r1, b.r2, -1, -1, 0, PF_SELECTION);
    }
    // Top, bottom, left and right: the strip between the old and the new edge.
    if (n.r1 > o.r1) strip(ws, o.r1, std::min<s32>(n.r1 - 1, o.r2), o.c1, o.c2);
    else if (n.r1 < o.r1) strip(ws, n.r1, std::min<s32>(o.r1 - 1, n.r2), n.c1, n.c2);
    // A shrinking edge queues the lost strip over the old columns, a growing one the gained strip
    // over the new columns. Rows 3..5 growing to 3..8 queue 6..8. The min and max matter when the
    // blocks do not meet: from rows 2..3 to 7..9 the top edge queues 2..3 and the bottom edge
    // 7..9, and nothing in between.
    if (n.r2 < o.r2) strip(ws, std::max<s32>(n.r2 + 1, o.r1), o.r2, o.c1, o.c2);
    else if (n.r2 > o.r2) strip(ws, std::max<s32>(o.r2 + 1, n.r1), n.r2, n.c1, n.c2);
    if (n.c1 > o.c1) strip(ws, o.r1, o.r2, o.c1, std::min<s32>(n.c1 - 1, o.c2));
    else if (n.c1 < o.c1) strip(ws, n.r1, n.r2, n.c1, std::min<s32>(o.c1 - 1, n.c2));
    if (n.c2 < o.c2) strip(ws, o.r1, o.r2, std::max<s32>(n.c2 + 1, o.c1), o.c2);
    else if (n.c2 > o.c2) strip(ws, n.r1, n.r2, std::max<s32>(o.c2 + 1, n.c1), n.c2);
}

// Rebuilds the list held by mkblk_work (a copy of the head): drops what the
// code asks for; the first kept node's contents end in mkblk_work. Returns
// the number of pointed blocks dropped.
u16 rebuild(sswin *w, u16 code, s16 mode) {
    std::vector<mkblk *> kept;
    bool headkept = false;
    u16 pointed = 0;
    // Deciding has side effects: a dropped cell block is queued for repaint and a dropped pointed
    // block is counted, so it must run just once for each node.
    auto drop = [&](const mkblk &m) {
        if (mk_is_object(&m)) return (code & MC_DROPOBJ) != 0;
        if (m.kind == MK_CELLS || special(m.kind)) {
            if (!(code & MC_DROPCELLS)) return false;
            if (m.b.r1 != BLK_NONE) mywsinvalid(w->ws, m.b.r1, m.b.r2, m.b.c1, m.b.c2);
            if (m.kind == MK_SHEET && paintselecton) ssinvalheading(w->ws);
            return true;
        }
        if (m.kind == MK_POINTED && (mode & 2)) {
            pointed++;
            return true;
        }
        return m.kind == MK_EMPTY;
    };
    // These are the window's own heap nodes, not copies. Once some are freed, the old head may
    // still link to them, so the caller has to write mkblk_work back over the head.
    mkblk *rest = mkblk_work.next;
    headkept = !drop(mkblk_work);
    for (mkblk *p = rest; p;) {
        mkblk *next = p->next;
        if (drop(*p)) vxfree(p);
        else kept.push_back(p);
        p = next;
    }
    size_t from = 0;
    // The head has no heap node of its own. When it is dropped, the first survivor's contents move
    // into mkblk_work and that survivor's node is freed; with no survivor the list becomes one
    // empty node.
    if (!headkept) {
        if (kept.empty()) {
            mkblk_work = {};
            mkblk_work.kind = MK_EMPTY;
            return pointed;
        }
        mkblk *first = kept[0];
        mkblk_work = *first;
        vxfree(first);
        from = 1;
    }
    // Relinking starts at mkblk_work and also overwrites the next pointer copied from the first
    // survivor.
    mkblk *tail = &mkblk_work;
    for (size_t i = from; i < kept.size(); i++) {
        tail->next = kept[i];
        tail = kept[i];
    }
    tail->next = nullptr;
    return pointed;
}

// First cell block of the list holding the cell, or null.
mkblk *holding(sswin *w, s16 r, s16 c) {
    for (mkblk *m = &w->sel; m; m = m->next)
        if (m->kind == MK_CELLS && r >= m->b.r1 && r <= m->b.r2 && c >= m->b.c1 && c <= m->b.c2) return m;
    return nullptr;
}

// Scrolls one axis so that the destination shows; the layout flags used.
u16 scroll_axis(axisrec &a, s32 dest, s32 step, s32 lower, bool byposition, bool partial, u16 firstflag,
                u16 lastflag) {
    // A page move shifts the view by the same step as the cursor. With rows 40..59 shown and the
    // cursor at 45, page up gives dest 25 and step -20, so the first row becomes 20 and the cursor
    // stays five rows below it. A move by position puts dest itself first, and lower keeps the
    // scrolled part from running into the titles.
    if (dest < a.firstscrolled) {
        s32 f = byposition ? dest : a.firstscrolled + step;
        f = std::max<s32>(std::min<s32>(f, dest), lower);
        if (f == a.firstscrolled) return 0;
        a.firstscrolled = s16(std::clamp<s32>(f, 0, LASTRC));
        return firstflag;
    }
    // With partial set, a destination up to stopindex counts as shown; otherwise it must not lie
    // beyond the last full row or column.
    const s32 last = partial ? a.stopindex : a.lastfull;
    if (dest > last) {
        // Only lastfull is set here; the returned flag tells scrollsswin to lay out backwards from
        // it.
        s32 l = byposition ? dest : std::max<s32>(a.lastfull + step, dest);
        a.lastfull = s16(std::clamp<s32>(l, 0, LASTRC));
        return lastflag;
    }
    return 0;
}

}  // namespace

// ---- The list ------------------------------------------------------------------------

mkblk *sscurmkblk(sswin *w, s16 mode) {
    if (!w) return nullptr;
    // The walk compares cursel with the nodes' addresses and never reads through it, so a pointer
    // to a freed node does no harm here.
    mkblk *last = &w->sel;
    for (mkblk *m = &w->sel; m; m = m->next) {
        if (m == w->cursel) return m;
        last = m;
    }
    mkblk *pick = mode == 1 ? holding(w, rrr, ccc) : nullptr;
    w->cursel = pick ? pick : last;
    return w->cursel;
}

u16 ssaddmkblk(mkblk *list, mkblk *entry) {
    if (!list || !entry) return 0;
    if (list->kind == MK_EMPTY) {
        // Copying the entry also overwrites next, so the link to the rest of the list is saved
        // first.
        mkblk *keep = list->next;
        *list = *entry;
        list->next = keep;
        return 1;
    }
    mkblk *tail = list;
    while (tail->next) tail = tail->next;
    // The node is allocated before anything is linked, so a failure returns 0 with the list
    // unchanged. Only the entry itself is copied; nodes behind it are not followed.
    mkblk *c = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
    if (!c) return 0;
    *c = *entry;
    c->next = nullptr;
    tail->next = c;
    return 1;
}

u16 insmkblk(mkblk *list, mkblk *entry) {
    if (!list || !entry) return 0;
    if (list->kind == MK_EMPTY) {
        mkblk *keep = list->next;
        *list = *entry;
        list->next = keep;
        return 1;
    }
    // The head's address cannot change, so its old contents move to a new second node and the
    // entry takes their place. A pointer to the head now refers to the new entry.
    mkblk *c = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
    if (!c) return 0;
    *c = *list;  // the first node's contents and its next
    *list = *entry;
    list->next = c;
    return 1;
}

// ---- Cells under a point ----------------------------------------------------------------

void ssfindone(axisrec *axis, s16 pixel, s16 limit, s16 *index, u16 *code, u16 mask) {
    // LASTRC is the answer when the axis has no layout entries.
    s16 out = LASTRC;
    if (axis && axis->ents && axis->count) {
        const u16 nfixed = u16(std::clamp<s32>(axis->nfixed, 0, axis->count));
        // Fixed entries come first in the table. When all of them are fixed, the scrolled part
        // starts one pixel after the last, so each pixel within the table gives -1.
        const s32 scrollfirst = nfixed < axis->count ? axis->ents[nfixed].first : axis->ents[axis->count - 1].last + 1;
        if (pixel < scrollfirst) {
            out = -1;
        } else if (pixel > limit || pixel > axis->ents[axis->count - 1].last) {
            // Past the layout the answer is the next index after the last full one, or stopindex
            // if that is larger. Clearing the bit makes scroll_axis measure against lastfull, so a
            // move there scrolls.
            out = clampi(std::max<s32>(s32(axis->lastfull) + 1, axis->stopindex), 0, LASTRC);
            if (code) *code = u16(*code & ~mask);
        } else {
            for (u16 k = nfixed; k < axis->count; k++)
                if (axis->ents[k].last >= pixel) {
                    out = axis->ents[k].index;
                    break;
                }
        }
    }
    if (index) *index = out;
}

void ssfindrc(sswin *w, s16 x, s16 y, s16 *row, s16 *col, u16 *code) {
    if (!w) return;
    ssfindone(&w->cols, x, w->w.port.portrect.right, col, code, MC_PARTCOL);
    ssfindone(&w->rows, y, w->w.port.portrect.bottom, row, code, MC_PARTROW);
}

void mywsinvalid(wsrec *ws, s16 r1, s16 r2, s16 c1, s16 c2) {
    if (!ws || !painton || !paintselecton) return;
    blk b{r1, r2, c1, c2};
    // A start of -1 takes the heading into the queued block.
    if (wholecols(b)) r1 = -1;
    if (wholerows(b)) c1 = -1;
    ssinvalidate(ws, r1, r2, c1, c2, 0, PF_SELECTION);
}

void cpysswin() {
    sswin *w = psswin;
    if (!w || !w->ws) return;
    // The cursor goes into view words 10 and 11 first, so that the sheet's copy gets the present
    // position.
    w->view[10] = rrr;
    w->view[11] = ccc;
    for (int i = 0; i < 16; i++) w->ws->view[i] = u16(w->view[i]);
}

void find_maxrc() {
    getmax(0);
    // A used area that ends before the block's start leaves a block one row or column deep, not a
    // reversed one.
    zblk.block.r2 = s16(std::max<s32>(zblk.block.r1, s32(row_max)));
    zblk.block.c2 = s16(std::max<s32>(zblk.block.c1, s32(col_max)));
}

// 0xC000 is MC_DROPCELLS with MC_DROPOBJ. MC_NOCOMMIT is not set, so a pending entry is finished
// first, and if the field stays active nothing is unselected.
void ssunselect(sswin *w) { ssmovecursor(w, 0xC000, 0, 0, 0, 0); }

// ---- Moving --------------------------------------------------------------------------------

u16 ssmovecursor(sswin *w, u16 code, s16 row, s16 col, s16 p5, s16 p6) {
    if (!w || !w->ws) return 0;
    wsrec *ws = w->ws;
    mkblk *cur = sscurmkblk(w, 0);
    mkblk *back = cur;
    // Character 10 ends a pending entry. If the edit field is still active afterwards, the move is
    // refused with 0. The current node is fetched again because handling the entry may have
    // changed the list.
    if (!(code & MC_NOCOMMIT)) {
        sseditchar(w, 10, 0, 0);
        if (w->ctx.activefield == &w->editfield) return 0;
        cur = sscurmkblk(w, 0);
        back = cur;
    }
    // A pointed block right behind the current one is the one to move; back remembers the node
    // that becomes current again at the end.
    if (cur->next && cur->next->kind == MK_POINTED) cur = w->cursel = cur->next;
    // p5 has two meanings: with MC_EXPLICIT it is the row of the opposite corner, otherwise the
    // mode (1 makes a new block a pointed one, bit 2 drops pointed blocks).
    const s16 mode = (code & MC_EXPLICIT) ? 0 : p5;
    curw = w;
    // Dropping nodes or adding a block works on the list from its head. Other moves are refused
    // while the current node is the whole sheet.
    if ((code & (MC_DROPCELLS | MC_DROPOBJ | MC_NEWBLOCK)) || (mode & 2)) {
        cur = back = w->cursel = &w->sel;
    } else if (cur->kind == MK_SHEET) {
        return 0;
    }
    mkblk_work = *cur;
    savdsp[0] = w->rows.firstscrolled;
    savdsp[1] = w->rows.stopindex;
    savdsp[2] = w->cols.firstscrolled;
    savdsp[3] = w->cols.stopindex;
    const s16 oldr = rrr, oldc = ccc;
    const s32 lowr = (code & MC_EXPLICIT) ? 0 : w->firstrow, lowc = (code & MC_EXPLICIT) ? 0 : w->firstcol;
    s32 r = rrr, c = ccc;
    // One less than the number of full rows: with rows 20..39 shown this is 19, and the page moves
    // add 1 to go 20 rows.
    const s32 pagerows = s32(w->rows.lastfull) - w->rows.firstscrolled;
    const s32 pagecols = s32(w->cols.lastfull) - w->cols.firstscrolled;
    const u16 movement = code & 0x0F;
    switch (movement) {
    case 1: r--; break;
    case 2: c--; break;
    case 3: r++; break;
    case 4: c++; break;
    case 5: r = r - 1 - pagerows; break;
    case 6: c = c - 1 - pagecols; break;
    case 7: r = r + 1 + pagerows; break;
    case 8: c = c + 1 + pagecols; break;
    case 9: r = c = 0; break;
    case 10: r = c = LASTRC; break;
    case 14: r += row, c += col; break;
    case 11:
        r = row, c = col;
        // A negative row lies above the scrolled cells. A new block with row -1, or a block that
        // already is whole columns, stays at the first scrolled row; otherwise the target is one
        // row before it, which makes the view scroll up by one.
        if (row < 0) {
            const bool less = (code & MC_NEWBLOCK) ? row != -1 : !wholecols(mkblk_work.b);
            r = w->rows.firstscrolled - (less ? 1 : 0);
        }
        if (col < 0) {
            const bool less = (code & MC_NEWBLOCK) ? col != -1 : !wholerows(mkblk_work.b);
            c = w->cols.firstscrolled - (less ? 1 : 0);
        }
        break;
    default: break;
    }
    r = std::clamp<s32>(r, lowr, LASTRC);
    c = std::clamp<s32>(c, lowc, LASTRC);

    u16 pointeddropped = 0;
    if ((code & (MC_DROPCELLS | MC_DROPOBJ)) || (mode & 2)) {
        // This runs while the object nodes are still in the list; rebuild then takes them out.
        if (code & MC_DROPOBJ) {
            SSetPort(&w->w);
            if (w->ctx.active) ctactivate(&w->ctx, w->ctx.active, 0);
            grknobs(0, 1);
        }
        pointeddropped = rebuild(w, code, mode);
        if (pointeddropped) {
            w->sel = mkblk_work;
            sseditblk(0, 1);
        }
    }
    if (code & MC_NEWBLOCK) {
        // The list is stored in the window before mkblk_work is reused for the new block, or the
        // rebuilt links would be lost.
        w->sel = mkblk_work;
        blk b{s16(r), s16(r), s16(c), s16(c)};
        if (movement == 11 && row == -1) b.r1 = 0, b.r2 = LASTRC;
        if (movement == 11 && col == -1) b.c1 = 0, b.c2 = LASTRC;
        mk_set_cells(&mkblk_work, mode == 1 ? MK_POINTED : MK_CELLS, b);
        mkblk_work.next = nullptr;
        if (!mode) mywsinvalid(ws, b.r1, b.r2, b.c1, b.c2);
    }
    // MC_MOVE takes cursor and anchor to the target. A new block without it moves only the anchor.
    // Otherwise the anchor returns to the cursor, except for a pointed block, which keeps its own.
    if (code & MC_MOVE) {
        rrr = myrrr = s16(r);
        ccc = myccc = s16(c);
    } else if (code & MC_NEWBLOCK) {
        myrrr = s16(r);
        myccc = s16(c);
    } else if (mkblk_work.kind != MK_POINTED) {
        myrrr = rrr;
        myccc = ccc;
    }
    const blk before = mkblk_work.b;
    if (iscells(mkblk_work)) {
        // The block spans anchor and target in either order: anchor row 5 and target row 3 give
        // rows 3..5. Whole columns keep all their rows and whole rows all their columns.
        if (code & MC_EXTEND) {
            if (!wholecols(mkblk_work.b)) {
                mkblk_work.b.r1 = s16(std::min<s32>(myrrr, r));
                mkblk_work.b.r2 = s16(std::max<s32>(myrrr, r));
            }
            if (!wholerows(mkblk_work.b)) {
                mkblk_work.b.c1 = s16(std::min<s32>(myccc, c));
                mkblk_work.b.c2 = s16(std::max<s32>(myccc, c));
            }
        } else if (code & MC_EXPLICIT) {
            const s32 r2 = std::clamp<s32>(p5, 0, LASTRC), c2 = std::clamp<s32>(p6, 0, LASTRC);
            mkblk_work.b.r1 = s16(std::min<s32>(r, r2));
            mkblk_work.b.r2 = s16(std::max<s32>(r, r2));
            mkblk_work.b.c1 = s16(std::min<s32>(c, c2));
            mkblk_work.b.c2 = s16(std::max<s32>(c, c2));
        }
        if (before.r1 != BLK_NONE) repaint_change(ws, before, mkblk_work.b);
    }

    u16 scrolled = 0;
    // Here row and col name the cell to show first in the scrolled part, whatever the cursor does.
    if (code & MC_TOPLEFT) {
        const s16 fr = clampi(row, w->firstrow, LASTRC), fc = clampi(col, w->firstcol, LASTRC);
        if (fr != w->rows.firstscrolled) w->rows.firstscrolled = fr, scrolled |= 1;
        if (fc != w->cols.firstscrolled) w->cols.firstscrolled = fc, scrolled |= 8;
    } else if (!(code & MC_NOSCROLL) && iscells(mkblk_work)) {
        const bool bypos = movement == 11;
        // A target inside the frozen titles is in view already, so that axis does not scroll.
        if (r >= w->firstrow)
            scrolled |= scroll_axis(w->rows, r, r - oldr, std::max<s32>(lowr, w->firstrow), bypos,
                                    (code & MC_PARTROW) != 0, 1, 2);
        if (c >= w->firstcol)
            scrolled |= scroll_axis(w->cols, c, c - oldc, std::max<s32>(lowc, w->firstcol), bypos,
                                    (code & MC_PARTCOL) != 0, 8, 16);
    }
    if (rrr != oldr || ccc != oldc) {
        mywsinvalid(ws, oldr, oldr, oldc, oldc);
        mywsinvalid(ws, rrr, rrr, ccc, ccc);
    }
    if (!(code & MC_NOLOAD)) initedit(w, 1);
    if (code & MC_NEWBLOCK) {
        // cur is the head here. An empty head takes the block itself, so the last node is the new
        // block in both cases; if the allocation fails, cursel stays at the head.
        if (ssaddmkblk(cur, &mkblk_work)) {
            mkblk *last = cur;
            while (last->next) last = last->next;
            w->cursel = last;
        }
    } else {
        *cur = mkblk_work;
    }
    // Scrolling queues the exposed rows and columns, so it has to come before the flush that
    // paints the queue.
    if (scrolled) scrollsswin(w, s16(scrolled));
    ssmoveflush(w);
    sseditblk(1, 0);
    // The next call finds a pointed block through the node in front of it, so that node becomes
    // current again.
    if (pointeddropped || (w->cursel && w->cursel->kind == MK_POINTED)) w->cursel = back;
    return 1;
}

// ---- Keys queued behind keys ---------------------------------------------------------------

void ssrepaintstale() {
    sswin *w = stalewin;  // cleared when its window goes
    if (!w || !painton) return;
    // Cleared before painting, so a nested call returns at once. With painton off the function has
    // already returned and the window stays marked for later.
    stalewin = nullptr;
    wind *keep = curwin;
    SSetPort(&w->w);
    // Below the edit bar through the update region; the edit bar's
    // reference and field as they stand now. Keys handled after the moves
    // may have typed into the field: it is drawn as it stands, never loaded
    // again over what was typed. Without typing it holds the cell the last
    // move loaded, drawn as a load draws it.
    rctg below = w->w.port.portrect;
    const bool bar = !(w->view[VIEW_FLAGS] & VF_NOEDITBAR) && w->editicons.top != -2 && w->refbox.top != -2;
    if (bar) below.top = s16(w->editicons.bottom + 3);
    WNInvalidateRectangle(below);
    if (bar) {
        sspaintediticon(w, -1, -1);
        if (w->ctx.activefield == &w->editfield) sseditpaint(w);
        else initedit(w, 0);
    }
    SSetPort(keep);
    sssetscrollbar(w);
}

void ssmovebykey(sswin *w, u16 code) {
    if (!w) return;
    // A field being edited takes the move's entry, which other windows
    // show: such moves paint as they go.
    const bool quiet = painton && w->onscreen && !w->ctx.activefield;
    const bool more = quiet && WNKeyQueued();
    // Another window's pending paint, or one before a move that paints as it goes, is settled
    // first.
    if (stalewin && (stalewin != w || !quiet)) ssrepaintstale();
    // With three presses queued, the first two move unpainted. The third has none behind it but
    // finds the window stale, so it too moves unpainted and then one repaint shows all three.
    if (!more && stalewin != w) {
        ssmovecursor(w, code, 0, 0, 0, 0);
        return;
    }
    stalewin = w;
    {
        // Restores painton when the inner block ends, which must be before ssrepaintstale, since
        // that does nothing while painton is 0.
        struct paintoff {
            u16 keep = painton;
            paintoff() { painton = 0; }
            ~paintoff() { painton = keep; }
        } off;
        ssmovecursor(w, code, 0, 0, 0, 0);
    }
    if (!more) ssrepaintstale();
}

// ---- Learn mode ----------------------------------------------------------------------------

namespace {

// Appends a text of the commands file to the line, cut to the buffer.
void append(std::string &line, const char *text) {
    if (text) line += text;
}

s32 objnr(const mkblk &m) { return m.g.obj ? s32(m.g.obj->id) : 0; }

std::string nodeline(const mkblk &m, wsrec *ws) {
    char buf[LSTR_BUF * 2];
    std::string out;
    switch (m.kind) {
    case MK_CELLS: {
        uchar ref[LSTR_BUF + 1];
        ssmakeblk(ref, m.b.r1, u16(m.b.r2), m.b.c1, m.b.c2, 0, s16(ws ? ws->refstyle : u16(RS_A1)));
        // ref is a counted string: byte 0 holds the length and the text starts at byte 1.
        std::string r(reinterpret_cast<const char *>(ref + 1), ref[0]);
        VX_sprintf(buf, sizeof buf, cgetmess(TXT_SELBLOCK), r.c_str());
        append(out, buf);
        break;
    }
    case MK_OBJECT:
        VX_sprintf(buf, sizeof buf, cgetmess(TXT_SELOBJECT), objnr(m));
        append(out, buf);
        break;
    case MK_CHARTPART: {
        const u16 part = m.g.part;
        std::string parttext;
        // Parts 1 to 8 select messages 1229 to 1236. Part 4 prints its index as stored, parts 6
        // and 7 one higher, so index 0 reads as 1.
        if (part >= 1 && part <= 8) {
            char pb[LSTR_BUF];
            const char *t = cgetmess(s16(TXT_PART1 + part - 1));
            if (part == 4) VX_sprintf(pb, sizeof pb, t, s32(m.g.index));
            else if (part == 6 || part == 7) VX_sprintf(pb, sizeof pb, t, s32(m.g.index) + 1);
            else VX_sprintf(pb, sizeof pb, "%s", t);
            parttext = pb;
        }
        VX_sprintf(buf, sizeof buf, cgetmess(TXT_SELPART), objnr(m), parttext.c_str());
        append(out, buf);
        break;
    }
    // Kinds 6 to 10 select messages 1239 to 1243; the whole sheet, kind 9, gets 1242.
    case 6: case 7: case 8: case 9: case 10: append(out, cgetmess(s16(TXT_SPECIAL6 + m.kind - 6))); break;
    default: break;
    }
    return out;
}

}  // namespace

void sslearnselection() {
    sswin *w = psswin;
    if (!learnwind || !w || &w->w != pwin || !tokbuf_init()) return;
    // Lines that do not fit in the shared buffer go out in several parts,
    // so a long selection is still recorded whole.
    size_t used = 0;
    u16 replace = 1;  // the first part replaces the last recorded selection
    auto flush = [&]() {
        if (!used) return;
        // A later part is added as a line of its own (the learn window
        // ends it).
        tokbuf[replace ? used : used - 1] = 0;
        sclearntext(reinterpret_cast<const char *>(tokbuf), replace);
        replace = 0;
        used = 0;
    };
    auto add = [&](const std::string &line) {
        vxtrace_command(line.c_str());
        // Two bytes stay free for the line's end character and the closing zero. A longer line is
        // cut, so any line fits an empty buffer and one flush always makes enough room.
        const size_t n = std::min<size_t>(line.size(), TOKBUF_SIZE - 2);
        if (used + n + 2 > TOKBUF_SIZE) flush();
        memcpy(tokbuf + used, line.data(), n);
        used += n;
        tokbuf[used++] = 13;
    };
    if (w->sel.kind == MK_EMPTY && !w->sel.next) {
        add(cgetmess(TXT_SELNONE));
    } else {
        bool first = true;
        for (const mkblk *m = &w->sel; m; m = m->next) {
            if (m->kind == MK_EMPTY) continue;
            std::string line = cgetmess(first ? TXT_SELFIRST : TXT_SELNEXT);
            const std::string rest = nodeline(*m, w->ws);
            if (!rest.empty()) line += " " + rest;
            add(line);
            first = false;
        }
        // A list of several nodes that are all empty is recorded as no selection, like a single
        // empty head.
        if (first) add(cgetmess(TXT_SELNONE));
    }
    flush();
}
