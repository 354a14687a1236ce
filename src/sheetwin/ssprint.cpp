// Sheet printing: the print command, the page callback that lays out and
// paints one page at a time through a temporary sheet window, the measuring
// pass behind the automatic page breaks, and pictures of cell blocks.
#include <algorithm>
#include <cstring>

#include "charts/charts.h"
#include "engine/region.h"
#include "objects/objects.h"
#include "engine/recalc.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "graphics/ps.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "sheetwin/sheetwin.h"

// Set when a page is laid out and still valid while the header, footer and border are drawn. It is
// 0 while the cells are painted and after pagefct returns.
s32 printpagenr;

namespace {

// As st.cur this makes the next call of pagefct begin at page 1. Real page numbers are kept below
// it.
enum : s32 { NOT_STARTED = 0x7FFFFFFF };
enum : u16 { PORT_CENTRE = 2, PORT_BORDER = 8 };
// Matches none of the codes ssprintwindow prints or previews with, so it leads to the measuring
// pass.
enum : s16 { MEASURE_CODE = 999 };

// The sheet printer's state, for the print, preview, measuring pass or
// picture under way.
struct printstate {
    blk printed{BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
    s32 cur = 0;              // the page that next describes; 0 idle
    // The first cell of page cur. It is known only after the page before it was laid out, which is
    // why pages are worked out in order.
    s16 nextrow = 0, nextcol = 0;
    bool finished = false;    // the last page was laid out
    s32 lastpage = 0;         // and its number and first cell
    s16 lastrow = 0, lastcol = 0;
    u16 measuring = 0;
    u16 makepicture = 0;      // picture nesting count
    // In the order top, left, bottom, right, like sswin's insets.
    s16 baseinsets[4] = {};   // a picture's corner offsets
};
printstate st;

// Saves the state around a nested run and puts it back.
struct stateguard {
    // The copy is taken when the guard is created, so the guard must be declared before st is
    // reset for the new run.
    printstate keep = st;
    ~stateguard() { st = keep; }
};

// The lower limit is -32767 and not -32768, so a clamped value can be negated within s16. Example:
// 40000 gives 32767 and -40000 gives -32767.
s16 clamp16(s64 v) { return s16(std::clamp<s64>(v, -32767, 32767)); }

// The page border as printed: without the port's border flag, no frame.
border pageborder(const sswin *w) {
    border b = w->ws->pgframe;
    // The frame bits sit in the top byte of fillback. Only the returned copy is changed, not the
    // sheet's border.
    if (!(w->w.wflags & PORT_BORDER)) b.fillback &= ~(drcolor(BORDER_FRAME_MASK) << 24);
    return b;
}

// Makes a window that was never shown, for layout and painting. It is null when memory runs out;
// otherwise the caller must release it with freetemp.
sswin *tempwindow(wsrec *ws) {
    auto *w = static_cast<sswin *>(erralloc(sizeof(sswin)));
    if (!w) return nullptr;
    w->w.winkind = WKIND_SHEET;
    w->ws = ws;
    // The view settings are copied, so a change to the window's flags during a run does not reach
    // the sheet.
    for (int i = 0; i < 16; i++) w->view[i] = s16(ws->view[i]);
    w->onscreen = 0;
    w->iconpressed = w->iconatpress = -2;
    // An unset zoom of 0 becomes 100, and others are held within 24 to 400, so 10 becomes 24.
    w->w.port.zoom = s16(std::clamp<s32>(w->view[VIEW_ZOOM] ? w->view[VIEW_ZOOM] : 100, 24, 400));
    return w;
}

void freetemp(sswin *w) {
    sswin *keepw = curw;
    ssfree_window(w);
    // The current window is put back after the freeing, unless it was the freed window itself,
    // whose pointer must not be kept.
    if (keepw != w) curw = keepw;
}

// The print area with open ends cut to the used area (cells and objects).
blk printedblock(wsrec *ws) {
    blk b = ws->prtblk;
    // An unset or reversed area stands for the whole sheet, which the steps below cut to what is
    // used.
    if (b.r1 < 0 || b.c1 < 0 || b.r2 < b.r1 || b.c2 < b.c1) b = blk{0, LASTRC, 0, LASTRC};
    if (b.r2 != LASTRC && b.c2 != LASTRC) return b;
    const bool openrows = b.r2 == LASTRC, opencols = b.c2 == LASTRC;
    blk used = b;
    sslimblk(ws, &used);
    for (chart *o = ws->objs; o; o = o->next) {
        if (o->chkind & CHK_CLEARED) continue;
        // An object anchored as far as LASTRC is passed over, as it would open the end again. With
        // cells down to row 20 and an object down to row 30, the area ends at row 30.
        if (openrows && o->anchor.r2 > used.r2 && o->anchor.r2 < LASTRC) used.r2 = o->anchor.r2;
        if (opencols && o->anchor.c2 > used.c2 && o->anchor.c2 < LASTRC) used.c2 = o->anchor.c2;
    }
    // The area keeps at least one row: if it starts at row 10 and the used part ends at row 4, it
    // becomes row 10 alone.
    if (openrows) b.r2 = std::max(used.r2, b.r1);
    if (opencols) b.c2 = std::max(used.c2, b.c1);
    return b;
}

// First pixel of the first scrolling entry of an axis.
s32 scrollstart(const axisrec &a) {
    // With no scrolling entry, the start is the pixel after the last fixed one, and without any
    // usable entries it is the start of the axis.
    if (a.ents && a.count > u16(a.nfixed)) return a.ents[a.nfixed].first;
    if (a.ents && a.nfixed > 0 && a.count >= u16(a.nfixed)) return s32(a.ents[a.nfixed - 1].last) + 1;
    return a.first;
}

// The header or footer placed at the top (or bottom) of the page; the
// inset growth, 0 without text.
s16 placetext(textblk *t, const rctg &page, bool top) {
    gsize g{};
    if (!textsize(t, &g) || g.height <= 0) return 0;
    // The gap is a sixteenth of the text height, kept on both sides. A header 32 pixels high on a
    // page with top 0 gets the gap 2, lies in pixels 2 to 33 and returns 36.
    const s16 h = g.height, wd = g.width, gap = s16(h / 16);
    if (top) {
        t->r.top = clamp16(s32(page.top) + gap);
        t->r.bottom = clamp16(s32(t->r.top) + h - 1);
    } else {
        t->r.bottom = clamp16(s32(page.bottom) - gap);
        t->r.top = clamp16(s32(t->r.bottom) - h + 1);
    }
    const s32 pagewidth = s32(page.right) - page.left + 1;
    s32 left = page.left;
    if (t->position == TB_RIGHT) left = s32(page.right) - wd + 1;
    // On a page 600 pixels wide a centred text of 100 starts at 300 - 50 = 250. Any position other
    // than right or centred starts at the left edge.
    if (t->position == TB_CENTRED) left = page.left + pagewidth / 2 - wd / 2;
    t->r.left = clamp16(left);
    t->r.right = clamp16(left + wd - 1);
    return clamp16(s32(h) + 2 * gap);
}

// On entry pageno is the wanted page, on return the page laid out, which is lower when the pages
// end earlier. The result is 1 while more pages follow. After the first check there is one way
// out, at the end, where the sheet's border and the window's flags are put back.
u16 pagefct(sswin *w, s32 *pageno) {
    if (!w || !w->ws || !pageno) return 0;
    wsrec *ws = w->ws;
    const border keepborder = ws->pgframe;
    const bool picture = st.makepicture > 0;
    ws->pgframe = pageborder(w);
    SSetPort(&w->w);
    DSetScaleFactor(w->w.port.zoom ? w->w.port.zoom : 100);
    curw = w;
    ssviewchange(ws);

    const s32 want = *pageno < 1 ? 1 : *pageno;
    // Going back means starting over, as only the start of the next page is kept: after page 5, a
    // request for page 2 lays out pages 1 and 2 again.
    if (st.cur == NOT_STARTED || st.cur == 0 || want < st.cur) {
        st.cur = 1;
        st.nextrow = st.printed.r1;
        st.nextcol = st.printed.c1;
        st.finished = false;
    }
    rctg bt{};
    DQryBorderTotal(&ws->pgframe, &bt);
    const rctg page = w->w.port.portrect;
    s16 headh = 0, foot = 0;
    s32 laid = 0;
    u16 more = 0;
    // A page that starts before the end of the frozen titles runs on from
    // its first row (or column) without them: the rows and columns before
    // the titles reach the paper, and the titles repeat on the pages after
    // them. The measuring pass measures a page with its titles.
    const s16 keepflags = w->view[VIEW_FLAGS];
    auto layout = [&](s32 number, s16 row, s16 col) {
        printpagenr = number;
        w->rows.firstscrolled = row;
        w->cols.firstscrolled = col;
        // Each page starts from the saved flags, so titles switched off for one page are not lost
        // to the next.
        u16 vf = u16(keepflags);
        if (!picture && !st.measuring) {
            if (!(vf & VF_NOTITLEROWS) && row <= w->view[5]) vf |= VF_NOTITLEROWS;
            if (!(vf & VF_NOTITLECOLS) && col <= w->view[7]) vf |= VF_NOTITLECOLS;
        }
        w->view[VIEW_FLAGS] = s16(vf);
        if (picture) {
            for (int i = 0; i < 4; i++) w->insets[i] = st.baseinsets[i];
            // The picture's corner offsets are set afresh for each layout before the border is
            // added, or the border would add up.
            w->insets[0] = clamp16(s32(w->insets[0]) + bt.top);
            w->insets[1] = clamp16(s32(w->insets[1]) + bt.left);
            w->insets[2] = clamp16(s32(w->insets[2]) + bt.bottom);
            w->insets[3] = clamp16(s32(w->insets[3]) + bt.right);
        } else {
            // The heights go into the insets, so the header and footer must be placed before
            // sslayout. They are kept for the painting and centring below.
            headh = placetext(&ws->header, page, true);
            foot = placetext(&ws->footer, page, false);
            w->insets[0] = clamp16(s32(bt.top) + headh);
            w->insets[1] = bt.left;
            w->insets[2] = clamp16(s32(bt.bottom) + foot);
            w->insets[3] = bt.right;
        }
        sslayout(w, LAYOUT_FULL);
        // Must follow sslayout and come before lastfull or stop is read, as fixlist settles which
        // row and column end the page.
        fixlist(&w->rows);
        fixlist(&w->cols);
        // The pixels left for scrolling rows and columns, without the fixed ones. With a last
        // pixel of 999 and scrolling rows from 40, this is 960.
        ws->prmeasure[0] = clamp16(s32(w->rows.last) - scrollstart(w->rows) + 1);
        ws->prmeasure[1] = clamp16(s32(w->cols.last) - scrollstart(w->cols) + 1);
        ws->prmeasure[2] = w->rows.gridwidth;
        ws->prmeasure[3] = w->cols.gridwidth;
    };
    // A request past the end gets the last page once more, with more left at 0. After 5 pages, a
    // request for page 7 returns page 5.
    if (st.finished) {
        layout(st.lastpage, st.lastrow, st.lastcol);
        laid = st.lastpage;
    } else {
        for (;;) {
            const s16 row = st.nextrow, col = st.nextcol;
            layout(st.cur, row, col);
            laid = st.cur;
            st.lastpage = laid;
            st.lastrow = row;
            st.lastcol = col;
            // Pages run down the block first, then across.
            const s16 lastrow = w->rows.lastfull, lastcol = w->cols.lastfull;
            // Example: rows 0 to 99 and columns 0 to 19 on pages of 50 rows by 10 columns start at
            // (0, 0), (50, 0), (0, 10) and (50, 10). The test against row demands progress:
            // without it, a page on which no row counts as full would start again at the same
            // place.
            if (lastrow < st.printed.r2 && lastrow >= row) {
                st.nextrow = s16(lastrow + 1);
                more = 1;
            } else if (lastcol < st.printed.c2 && lastcol >= col) {
                st.nextrow = st.printed.r1;
                st.nextcol = s16(lastcol + 1);
                more = 1;
            } else {
                more = 0;
            }
            if (!more) {
                st.finished = true;
                // The number stops just below NOT_STARTED, which would otherwise be taken for a
                // run that has not begun.
                st.cur = laid == NOT_STARTED - 1 ? laid : laid + 1;
                break;
            }
            st.cur = laid + 1;
            // Pages before the wanted one are laid out but not painted; the loop ends at the
            // wanted page.
            if (laid >= want || st.cur == NOT_STARTED) break;
        }
    }
    *pageno = laid;

    // The measuring pass needs just the numbers in prmeasure and the page's last cells, so it
    // draws nothing.
    if (!st.measuring) {
        const rctg cells{w->rows.first, w->cols.first, w->rows.stop, w->cols.stop};
        rctg frame, clip;
        coor shift = 0;
        if (picture) {
            // A picture's insets already contain the border, so the frame is the cells grown by
            // the insets and the clip is the frame less the border. Offsets below zero pull the
            // frame inside the cells, and the clip cuts them there.
            frame = rctg{clamp16(s32(cells.top) - w->insets[0]), clamp16(s32(cells.left) - w->insets[1]),
                         clamp16(s32(cells.bottom) + w->insets[2]), clamp16(s32(cells.right) + w->insets[3])};
            clip = rctg{clamp16(s32(frame.top) + bt.top), clamp16(s32(frame.left) + bt.left),
                        clamp16(s32(frame.bottom) - bt.bottom), clamp16(s32(frame.right) - bt.right)};
        } else {
            frame = rctg{clamp16(s32(cells.top) - bt.top), clamp16(s32(cells.left) - bt.left),
                         clamp16(s32(cells.bottom) + bt.bottom), clamp16(s32(cells.right) + bt.right)};
            clip = cells;
            // Drawn before the origin moves, so centring shifts the cells and their border but not
            // the header and footer.
            if (headh) textrend(&ws->header);
            if (foot) textrend(&ws->footer);
            if (w->w.wflags & PORT_CENTRE) {
                const s32 fw = s32(frame.right) - frame.left + 1, fh = s32(frame.bottom) - frame.top + 1;
                const s32 pw = s32(page.right) - page.left + 1, ph = s32(page.bottom) - page.top + 1;
                // Half of the room left over, and 0 when the frame fills the page. A frame of 400
                // on a page of 600 gives (599 - 400) / 2 = 99.
                const s32 dx = std::max<s32>(0, ((pw - 1) - fw) / 2);
                const s32 dy = std::max<s32>(0, ((ph - headh - foot - 1) - fh) / 2);
                shift = mkcoor(s16(dx), s16(dy));
                DSetOrigin(shift);
            }
        }
        DPaintBorder(&ws->pgframe, frame);
        printpagenr = 0;
        SSaveClip();  // the page's cells clip on paper as in the preview
        SIntClipRect(clip);
        sspaint(w, -1, LASTRC, -1, LASTRC, 0x107);
        SRestoreClip();
        // The opposite move takes the shift back, so the next page starts from the old origin.
        if (shift) DSetOrigin(mkcoor(s16(-coor_h(shift)), s16(-coor_v(shift))));
    }
    printpagenr = 0;
    w->view[VIEW_FLAGS] = keepflags;
    ssviewchange(ws);
    ws->pgframe = keepborder;
    return more;
}

// The callbacks of the print run and of the picture maker.
u16 printpage(wind *port, u16 *pageno) {
    // Page numbers are 16 bits wide here but 32 in pagefct, so the answer is clamped on the way
    // back. Without a pointer, page 1 is meant.
    s32 n = pageno ? *pageno : 1;
    u16 r = sspagefct(port, &n);
    if (pageno) *pageno = u16(std::clamp<s32>(n, 0, 65535));
    return r;
}
u16 picturepage(wind *port, u32 *pageno) {
    // The limit keeps a large unsigned number from turning negative or reaching NOT_STARTED.
    s32 n = pageno ? s32(std::min<u32>(*pageno, u32(NOT_STARTED - 1))) : 1;
    u16 r = sspagefct(port, &n);
    if (pageno) *pageno = u32(n);
    return r;
}

sswin *frontsheet() { return psswin && psswin->ws ? psswin : nullptr; }

// The first cell block of the current window's selection, or null.
const blk *firstblock() {
    sswin *w = frontsheet();
    for (mkblk *m = w ? &w->sel : nullptr; m; m = m->next)
        if (m->kind == MK_CELLS && m->b.r1 != BLK_NONE) return &m->b;
    return nullptr;
}

// Adds a row and a column break after the block: a half already present
// stays, an empty half is filled, else one slot is appended. The result of
// the growth, or 2 when none was needed.
u16 addbreaks(wsrec *ws, const blk &b) {
    // A slot holds two separate halves, a row in last and a column in size, with BLK_NONE for an
    // empty one. A block that reaches LASTRC has nothing after it, so that half counts as done
    // from the start.
    s16 row = b.r2 >= LASTRC ? s16(BLK_NONE) : b.r2, col = b.c2 >= LASTRC ? s16(BLK_NONE) : b.c2;
    bool rowdone = row == BLK_NONE, coldone = col == BLK_NONE;
    for (s16 i = 0; ws->brks && i < ws->nbrks && !(rowdone && coldone); i++) {
        szrun &s = ws->brks[i];
        // Example: with the one slot (10, none), a block ending at row 20 and column 5 fills the
        // column half to give (10, 5), and the row goes into a new slot (20, none).
        if (!rowdone && (s16(s.last) == row || s16(s.last) == BLK_NONE)) {
            s.last = u16(row);
            rowdone = true;
        }
        if (!coldone && (s16(s.size) == col || s16(s.size) == BLK_NONE)) {
            s.size = u16(col);
            coldone = true;
        }
    }
    if (rowdone && coldone) return 2;
    const s16 n = ws->brks ? ws->nbrks : 0;
    if (n >= 32767) return 0;
    // If the growth fails, a half that was filled in the loop above stays filled.
    if (!lbrealloc(&ws->brks, u32(n) * sizeof(szrun), u32(n + 1) * sizeof(szrun))) return 0;
    ws->brks[n] = szrun{u16(rowdone ? s16(BLK_NONE) : row), u16(coldone ? s16(BLK_NONE) : col)};
    ws->nbrks = s16(n + 1);
    return 1;
}

// Removes the breaks that lie exactly at the block's end. The halves are only emptied and the
// count stays, so addbreaks can fill them again.
void dropbreaks(wsrec *ws, const blk &b) {
    for (s16 i = 0; ws->brks && i < ws->nbrks; i++) {
        szrun &s = ws->brks[i];
        if (b.r2 < LASTRC && s16(s.last) == b.r2) s.last = u16(s16(BLK_NONE));
        if (b.c2 < LASTRC && s16(s.size) == b.c2) s.size = u16(s16(BLK_NONE));
    }
}

}  // namespace

u16 sspagefct(wind *window, s32 *pageno) { return pagefct(reinterpret_cast<sswin *>(window), pageno); }

// Settles the last entry of a page after sslayout. The grid line behind an entry does not count
// towards its size. With last 999 and a grid line of 1, an entry that ends at 1000 still fits,
// while one that ends at 1005 is left for the next page.
void fixlist(axisrec *a) {
    if (!a || !a->ents || !a->count) return;
    const s32 scrolling = s32(a->count) - a->nfixed;
    const s32 grid = a->gridwidth;
    const axisent &e = a->ents[a->count - 1];
    // At least two scrolling entries are required, so one always remains. A single row taller than
    // the page is kept and counted as full below, and the next page can start after it.
    if (scrolling >= 2 && s32(e.last) - grid > a->last) {
        a->count--;  // it begins the next page
        a->lastfull = a->ents[a->count - 1].index;
        a->stopindex = a->lastfull;
    } else if (scrolling >= 1) {
        a->lastfull = e.index;
    }
    const axisent &l = a->ents[a->count - 1];
    // The count may have gone down, so the last entry is fetched again. Its end without the grid
    // line is the last pixel to paint, but not less than its first.
    a->stop = clamp16(std::max<s32>(l.first, s32(l.last) - grid));
}

// Sets the window's port to the printer's page and lays out page 1 on it, which leaves the
// measures in ws->prmeasure. The result is 0 when the query fails or the size is unusable.
u16 ssgetprinterinfo(sswin *w) {
    if (!w || !w->ws) return 0;
    wsrec *ws = w->ws;
    // Measuring does not set up the sheet's page record: an unset one is
    // queried through a copy with the defaults.
    prpage copy{};
    prpage *page = &ws->page;
    if (!(page->pgkind == 8 && page->pgdata)) page = &copy;
    s32 info[8] = {};
    u16 ok = PRQryPrinter(&w->w, info, page, 1);
    if (ok) {
        // Entries 4 to 7 hold top, left, bottom and right, both ends included. The port's sizes
        // are s16, hence the limit of 32767.
        const s32 ht = info[6] - info[4] + 1, wd = info[7] - info[5] + 1;
        if (ht < 1 || wd < 1 || ht > 32767 || wd > 32767) {
            ok = 0;
        } else {
            dport &p = w->w.port;
            p.portrect = rctg{0, 0, s16(ht - 1), s16(wd - 1)};
            p.width = s16(wd);
            p.height = s16(ht);
            // Makes pagefct skip the painting. makepicture stays as it is, so a print run, where
            // it is 0, has its header and footer measured too.
            st.measuring = 2;
            const u16 keepnoimage = NoImage;
            NoImage = 1;
            picture pic{};
            u32 one = 1;
            // The picture itself is thrown away; it is made for the sake of the page callback,
            // which does the layout.
            WNMakePicture(&w->w, &pic, picturepage, &one);
            WNFreePicture(&pic);
            NoImage = keepnoimage;
            st.measuring = 0;
        }
    }
    // Only the local copy is freed; the sheet's own page record stays.
    if (page == &copy) WNFreePage(&copy);
    return ok;
}

u16 ssprintwindow(wsrec *ws, s16 code) {
    if (!ws) return 0;
    // Declared before st is reset, so that a run started within another hands the outer run its
    // state back on each way out.
    stateguard keep;
    sswin *w = tempwindow(ws);
    if (!w) return 0;
    st = printstate{};
    st.printed = printedblock(ws);
    // prtext holds the block for the length of the run and is closed again below before the window
    // is freed.
    ws->prtext = st.printed;
    st.cur = NOT_STARTED;
    // The print file is named after the sheet (the preview prints too).
    const lstr b = ws->file.basename;
    // The first byte of the name is its length and the text follows it. Without a name the job
    // name is empty.
    ps_job_name = b ? std::string(reinterpret_cast<const char *>(b + 1), b[0]) : std::string();
    if (code == 3) {
        PRPrintPreview(&w->w, printpage, &ws->page);
    } else if (code == 0 || code == 1) {
        PRPrint(&w->w, printpage, code, &ws->page, 0);
    } else {
        // Every code other than 0, 1 and 3 ends up here and prints nothing.
        ssgetprinterinfo(w);
    }
    ps_job_name.clear();
    st.cur = 0;
    ws->prtext.r2 = ws->prtext.c2 = BLK_NONE;
    freetemp(w);
    return 1;
}

u16 ssmakepicture(u32 rows, u32 cols, wsrec *ws, u32 positions, picture *out, u16 atzoom) {
    if (!ws || !out) return 0;
    stateguard keep;
    sswin *w = tempwindow(ws);
    if (!w) return 0;
    // Each argument packs the first index in its low 16 bits and the last in the high ones, so
    // rows 0x00090002 means rows 2 to 9.
    const blk b{s16(rows & 0xFFFF), s16(rows >> 16), s16(cols & 0xFFFF), s16(cols >> 16)};
    st = printstate{};
    st.printed = b;
    ws->prtext = b;
    // The block alone: no frozen titles.
    w->view[VIEW_FLAGS] = s16(u16(w->view[VIEW_FLAGS]) | VF_NOTITLEROWS | VF_NOTITLECOLS);
    dport &p = w->w.port;
    p.dpix = s16(screen_xperinch > 0 ? screen_xperinch : 72);
    p.dpiy = s16(screen_yperinch > 0 ? screen_yperinch : 72);
    // As large as the port allows at first, so the layout is not cut by a page edge. The real size
    // is set once it is known.
    p.portrect = rctg{0, 0, 32766, 32766};
    const u16 vf = u16(w->view[VIEW_FLAGS]);
    s64 width = 0, height = 0;
    lrctg pos{}, whole{};
    auto measure = [&](s32 zoom) {
        p.zoom = s16(std::clamp<s32>(zoom, 1, 400));
        // Rounded to the nearest whole number and at least 1: 96 dots at 150 percent give (14400 +
        // 50) / 100 = 144.
        p.zdpix = s16(std::max<s64>(1, (s64(p.dpix) * zoom + 50) / 100));
        p.zdpiy = s16(std::max<s64>(1, (s64(p.dpiy) * zoom + 50) / 100));
        for (int i = 0; i < 4; i++) w->insets[i] = 0;
        w->rows.firstscrolled = b.r1;
        w->cols.firstscrolled = b.c1;
        sslayout(w, LAYOUT_PICTURE);
        // pos is the part of the block asked for by positions and whole the full block; the
        // picture's offsets come from the difference. Both depend on the layout just made.
        ssblk2lrctg(rows, cols, positions, &pos);
        ssblk2lrctg(rows, cols, 0xFE01FE01u, &whole);
        width = s64(pos.right) - pos.left + 1;
        height = s64(pos.bottom) - pos.top + 1;
        if (!(vf & VF_NOHEADINGS)) {
            s64 hw = fetch_colsize(w, -1), hh = fetch_rowsize(w, -1);
            // Headings take room beside the cells, and their grid line counts only when they have
            // a size.
            if (hw) hw += w->cols.gridwidth;
            if (hh) hh += w->rows.gridwidth;
            width += hw;
            height += hh;
        }
    };
    // The shared way out after the window exists: it closes prtext and frees the window, while the
    // guard puts st back.
    auto fail = [&]() {
        ws->prtext.r2 = ws->prtext.c2 = BLK_NONE;
        freetemp(w);
        return u16(0);
    };
    if (atzoom) {
        measure(std::clamp<s32>(w->view[VIEW_ZOOM] ? w->view[VIEW_ZOOM] : 100, 24, 400));
        // At the sheet's own zoom the size is not adapted, so a block too large in pixels or after
        // conversion by ssd2t is refused.
        if (width >= 32767 || height >= 32767 || ssd2t(p.zdpix, s32(width)) >= 32767 ||
            ssd2t(p.zdpiy, s32(height)) >= 32767)
            return fail();
    } else {
        // At most 32767 twips at 400 percent: a larger block gets a smaller
        // zoom, and one that would need a zoom below 1 cannot be pictured.
        measure(100);
        // 5760 is 1440 twips per inch times 4 for 400 percent. At 96 dots per inch, 960 pixels
        // give 57600, more than 32767, so the zoom becomes 400 * 32767 / 57600 = 227.
        const s64 size = std::max(width * 5760 / p.dpix, height * 5760 / p.dpiy);
        s64 zoom = 400;
        if (size > 32767) zoom = 400 * 32767 / size;
        if (zoom < 1) return fail();
        // Measured again instead of scaled, as the sizes are rounded anew at the final zoom and
        // the layout must match it.
        measure(s32(zoom));
        if (width >= 32767 || height >= 32767) return fail();
    }
    SSetPort(&w->w);
    rctg bt{};
    border frame = pageborder(w);
    DQryBorderTotal(&frame, &bt);
    const s64 pw = width + bt.left + bt.right + 1, ph = height + bt.top + bt.bottom + 1;
    if (pw > 32767 || ph > 32767 || pw < 1 || ph < 1) return fail();
    p.portrect = rctg{0, 0, s16(ph - 1), s16(pw - 1)};
    // If the whole block starts at 0 and the wanted part at pixel 5, the offset is -5 and the
    // first 5 pixels stay outside the picture.
    st.baseinsets[0] = clamp16(s64(whole.top) - pos.top);
    st.baseinsets[1] = clamp16(s64(whole.left) - pos.left);
    // Negative insets: the cells run past the picture's edges.
    st.baseinsets[2] = clamp16(s64(pos.bottom) - whole.bottom);
    st.baseinsets[3] = clamp16(s64(pos.right) - whole.right);
    st.cur = NOT_STARTED;
    // Puts pagefct into its picture mode, with these offsets in place of the header and footer, so
    // it must be raised before the picture is made.
    st.makepicture++;
    u32 one = 1;
    u16 r = WNMakePicture(&w->w, out, picturepage, &one);
    st.makepicture--;
    ps_job_name.clear();
    st.cur = 0;
    ws->prtext.r2 = ws->prtext.c2 = BLK_NONE;
    freetemp(w);
    return r;
}

u16 ssprint(u8 *args) {
    u8 *c = args;
    u8 sub = 0;
    if (!clipraw(&c, &sub)) return 0;
    sswin *front = frontsheet();
    // Without a sheet window in front, the command works on the current sheet.
    wsrec *ws = front ? front->ws : www;
    if (!ws) return 0;
    u16 result = 1;
    switch (sub) {
    case 0:
    case 1: ssprintwindow(ws, sub); break;
    case 2:
        result = PRPageSetup(&ws->page);
        // A confirmed page setup can change the room on a page, so the page is measured again for
        // the automatic breaks.
        if (result) ssprintwindow(ws, MEASURE_CODE);
        break;
    case 3: ssprintwindow(ws, 3); break;
    case 4:
    case 6: {
        u8 at = 0;
        if (!clipraw(&c, &at)) return 0;
        (sub == 4 ? ws->header : ws->footer).position = at;
        break;
    }
    case 5:
    case 7:
    case 10: {
        const blk *b = firstblock();
        // Without a selected cell block the old setting stays and the result is still 1.
        if (!b) break;
        if (sub == 10)
            ws->prtblk = *b;
        else
            (sub == 5 ? ws->header : ws->footer).source = *b;
        break;
    }
    case 8: {
        result = 0;
        sswin *w = frontsheet();
        for (mkblk *m = w ? &w->sel : nullptr; m; m = m->next) {
            if (m->kind != MK_CELLS || m->b.r1 == BLK_NONE) continue;
            u16 r = addbreaks(ws, m->b);
            // A 2 means that no slot had to be added and leaves the result alone. It stays 0 when
            // that holds for each block; otherwise the last block that needed a new slot decides.
            if (r != 2) result = r;
        }
        break;
    }
    case 9: {
        result = 0;
        sswin *w = frontsheet();
        for (mkblk *m = w ? &w->sel : nullptr; m; m = m->next) {
            if (m->kind != MK_CELLS || m->b.r1 == BLK_NONE) continue;
            dropbreaks(ws, m->b);
            // Counts the selected blocks, not the breaks that were removed.
            result++;
        }
        break;
    }
    case 11:
        if_free(&ws->brks);
        ws->nbrks = 0;
        break;
    case 12: PRPrinterSetup(); break;
    default: ssprintwindow(ws, sub); break;  // codes above 12 measure
    }
    // Printing and the preview, codes 0, 1 and 3, leave the sheet unmodified.
    if (sub == 2 || sub > 3) {
        ws->modified = 1;
        ssviewchange(ws);
    }
    // Runs after each command that gets this far, as even a print run can leave new measures
    // behind the page breaks shown.
    ssinvalidate(ws, 0, LASTRC, 0, LASTRC, 0x26D, 0x107);
    return result;
}
