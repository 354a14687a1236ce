// Window layout: grid lines, tool column, edit bar, navigator, headings,
// titles, the visible rows and columns and the four panes.
#include <algorithm>
#include <cstring>

#include "engine/sheet.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "shell/resources.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

// The caller's entry buffer of the sslayout call under way.
axisent *g_buffer = nullptr;

// Pixel positions are added up in s32 and cut here, so a far entry sticks at 32767 and does not
// wrap to the other side of the window.
s16 clamp16s(s32 v) { return s16(std::clamp<s32>(v, -32767, 32767)); }

// Marks a part as missing; the painters and general_geometry test for a top of -2.
void setnone(rctg &r) { r = rctg{-2, -2, -2, -2}; }

// Pixel after the fixed entries, or the area's first pixel.
s32 after_fixed(const axisrec &a) {
    if (a.nfixed > 0 && a.ents && a.count >= a.nfixed) return s32(a.ents[a.nfixed - 1].last) + 1;
    return a.first;
}

// First pixel of the first scrolling entry (or where it would begin).
s32 first_scrolling(const axisrec &a) {
    if (a.count > a.nfixed && a.ents) return a.ents[a.nfixed].first;
    return after_fixed(a);
}

// Places the tool column and the edit bar, and moves rowtop and colleft past them, so that the
// cells begin behind both. The column comes first because the edit bar starts at the new colleft.
void edit_bar_geometry(sswin *w, s16 &rowtop, s16 &colleft, u16 vf) {
    wsrec *ws = w->ws;
    toolzoom z(w);
    w->knobw = t2d(w->w.port.zdpix, 60);
    w->knobh = t2d(w->w.port.zdpiy, 60);
    const bool tools = !(vf & VF_NOTOOLS);
    if (tools) {
        w->toolrect.top = s16(rowtop + 2);
        // Ten icons with nine gaps, bottom included: toolheight 20 and top 2 give 210.
        w->toolrect.bottom = clamp16s(s32(w->toolrect.top) + (toolheight + 1) * 10 - 2);
        w->toolrect.left = s16(colleft + 2);
        w->toolrect.right = clamp16s(s32(w->toolrect.left) + toolwidth - 1);
        colleft = clamp16s(s32(w->toolrect.left) + toolwidth + 3);
    }
    if (!(vf & VF_NOEDITBAR)) {
        fontrec f = w->editfield.font;
        f.style |= FONT_BOLD;
        SSetFont(&f);
        static const uchar a1[] = "\013$AMMM$32768", r1c1[] = "\016$R32768$C32768";
        const bool isr1c1 = ws && ws->refstyle == 0;
        // The height starts from a seventh of the width of a long reference in the sheet's style;
        // the lines below raise it for the font's height and widest character and cap it at 2000.
        s32 h = DQryTextLength(isr1c1 ? r1c1 : a1) / 7 + 1;
        h = std::max<s32>(h, DQryHeight() + DQryLeading() + t2d(w->w.port.zdpiy, 20));
        h = std::max<s32>(h, w->w.port.widest + 4);
        h = std::min<s32>(h, 2000);
        const s32 b = h + 2;
        w->editiconsize = s16(b);
        const s32 left = s32(colleft) + (tools ? 0 : 2);
        w->refbox.top = s16(rowtop + 2);
        w->refbox.left = clamp16s(left);
        w->refbox.bottom = clamp16s(s32(rowtop) + b + 1);
        // The box ends where icon 5 ends. With h 20, b is 22 and the step 23: the box ends at left
        // + 136, and icon 6 begins at left + 138. The space above icon 6 is for icon 7.
        w->refbox.right = clamp16s(left + 7 * (h + 3) - 3 - b);
        w->editicons.top = clamp16s(s32(w->refbox.bottom) + 2);
        w->editicons.left = w->refbox.left;
        w->editicons.bottom = clamp16s(s32(w->editicons.top) + b - 1);
        w->editicons.right = clamp16s(left + 7 * (h + 3) - 2);
        w->editrect.top = w->refbox.top;
        w->editrect.left = clamp16s(s32(w->editicons.right) + 2);
        w->editrect.bottom = w->editicons.bottom;
        // In a narrow window the right edge is held at the left one, so the field does not turn
        // inside out.
        w->editrect.right = std::max<s16>(s16(w->w.port.portrect.right - 2), w->editrect.left);
        w->editrect2 = w->editrect;
        const s16 newtop = clamp16s(s32(w->editicons.bottom) + 4);
        // The column was placed before the bar's height was known, so it is moved down now.
        if (tools) {
            const s32 shift = s32(newtop) - 2;
            w->toolrect.top = clamp16s(w->toolrect.top + shift);
            w->toolrect.bottom = clamp16s(w->toolrect.bottom + shift);
        }
        rowtop = newtop;
    }
}

void general_geometry(sswin *w) {
    wsrec *ws = w->ws;
    const u16 vf = u16(w->view[VIEW_FLAGS]);
    const s16 g = s16(std::clamp<s32>(ws->gridwidth, 0, 32767));
    // Heading, title, grid and break pens share one width, and both axes take their grid pixels
    // from it; a width of 0 gives no grid pixels.
    ws->hdpen.width = ws->titlepen.width = ws->gridpen.width = ws->brkpen.width = g;
    w->cols.gridwidth = g ? t2d(w->w.port.zdpix, g) : 0;
    w->rows.gridwidth = g ? t2d(w->w.port.zdpiy, g) : 0;
    w->indent = t2d(w->w.port.zdpix, 20);
    const rctg &pr = w->w.port.portrect;
    s16 rowtop = clamp16s(s32(pr.top) + w->insets[0]);
    s16 colleft = clamp16s(s32(pr.left) + w->insets[1]);
    w->rows.last = clamp16s(s32(pr.bottom) - w->insets[2]);
    w->cols.last = clamp16s(s32(pr.right) - w->insets[3]);
    // Cleared first, because edit_bar_geometry fills in just the parts that the view flags allow,
    // and an off-screen window has none of them.
    setnone(w->toolrect);
    setnone(w->refbox);
    setnone(w->editicons);
    setnone(w->editrect);
    setnone(w->navrect);
    if (w->onscreen) edit_bar_geometry(w, rowtop, colleft, vf);
    w->rows.first = rowtop;
    w->cols.first = colleft;
    // The navigator fills the corner above the tool column and beside the edit bar, so it needs
    // both.
    if (w->refbox.top != -2 && w->toolrect.top != -2) {
        w->navrect.top = w->refbox.top;
        w->navrect.bottom = w->editicons.bottom;
        w->navrect.left = w->toolrect.left;
        w->navrect.right = w->toolrect.right;
    }
}

// Lays out one axis for the flags of that axis (fixed, first, scrolling).
void layout_axis(sswin *w, bool rows, bool fixed, bool first, bool scrolling) {
    axisrec &a = rows ? w->rows : w->cols;
    ssizefunc size = rows ? fetch_rowsize : fetch_colsize;
    const u16 vf = u16(w->view[VIEW_FLAGS]);
    s16 &firstnt = rows ? w->firstrow : w->firstcol;
    if (fixed) {
        // The table is rebuilt from the start: the heading as index -1, then the title entries.
        // nfixed then marks where the scrolling part begins.
        a.count = 0;
        if (!(vf & VF_NOHEADINGS)) get_layout(w, &a, -1, -1, g_buffer, size, rows, 0);
        const u16 notitles = vf & (rows ? VF_NOTITLEROWS : VF_NOTITLECOLS);
        if (notitles) {
            firstnt = 0;
        } else {
            s16 t1 = s16(std::clamp<s32>(w->view[rows ? 4 : 6], 0, LASTRC));
            s16 t2 = s16(std::clamp<s32>(w->view[rows ? 5 : 7], 0, LASTRC));
            // Scrolling starts behind the titles, so a title row or column is not shown twice.
            firstnt = s16(std::min<s32>(s32(t2) + 1, LASTRC));
            if (t1 <= t2) get_layout(w, &a, t1, t2, g_buffer, size, rows, 0);
        }
        a.nfixed = s16(a.count);
    }
    // Must come before the scrolling pass, which starts at the firstscrolled found here.
    if (first) get_first(w, &a, size, firstnt);
    if (scrolling) {
        // Drops the old scrolling entries and keeps the fixed ones, which the new pass continues
        // from.
        if (a.count > u16(a.nfixed)) a.count = u16(a.nfixed);
        a.firstscrolled = s16(std::clamp<s32>(std::max<s32>(a.firstscrolled, firstnt), 0, LASTRC));
        get_layout(w, &a, a.firstscrolled, LASTRC, g_buffer, size, rows, 1);
    }
    if (fixed || first || scrolling) alloc_pspos(&a);
}

void set_panes(sswin *w) {
    const u16 vf = u16(w->view[VIEW_FLAGS]);
    const bool trows = !(vf & VF_NOTITLEROWS), tcols = !(vf & VF_NOTITLECOLS);
    const blk none = {BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
    sspane &sp = w->panes[PANE_SCROLL];
    sp.r.top = clamp16s(first_scrolling(w->rows));
    // Needs the finished tables of both axes, as do the stop values below.
    sp.r.left = clamp16s(first_scrolling(w->cols));
    sp.r.bottom = s16(w->rows.stop - 1);
    sp.r.right = s16(w->cols.stop - 1);
    sp.cells = blk{w->rows.firstscrolled, w->rows.stopindex, w->cols.firstscrolled, w->cols.stopindex};
    // The view gets the positions really used, after the clamping in layout_axis.
    w->view[8] = w->rows.firstscrolled;
    w->view[9] = w->cols.firstscrolled;
    const bool rowhead = w->rows.count > 0 && w->rows.ents && w->rows.ents[0].index == -1;
    const bool colhead = w->cols.count > 0 && w->cols.ents && w->cols.ents[0].index == -1;
    const s16 tleft = colhead ? s16(w->cols.ents[0].last + 1) : w->cols.first;
    const s16 ttop = rowhead ? s16(w->rows.ents[0].last + 1) : w->rows.first;
    const s16 tr1 = s16(std::clamp<s32>(w->view[4], 0, LASTRC)), tr2 = s16(std::clamp<s32>(w->view[5], 0, LASTRC));
    const s16 tc1 = s16(std::clamp<s32>(w->view[6], 0, LASTRC)), tc2 = s16(std::clamp<s32>(w->view[7], 0, LASTRC));

    sspane &tc = w->panes[PANE_TITLECOLS];
    // The pane stops before the title's grid line: with grid width 1 and scrolling cells from
    // pixel 80, the line is at 79 and the pane ends at 78.
    tc.r = rctg{sp.r.top, tleft, sp.r.bottom, clamp16s(s32(sp.r.left) - w->cols.gridwidth - 1)};
    tc.cells = none;
    sspane &tr = w->panes[PANE_TITLEROWS];
    tr.r = rctg{ttop, sp.r.left, clamp16s(s32(sp.r.top) - w->rows.gridwidth - 1), sp.r.right};
    tr.cells = none;
    sspane &co = w->panes[PANE_CORNER];
    co.r = rctg{tr.r.top, tc.r.left, tr.r.bottom, tc.r.right};
    co.cells = none;
    if (tcols) tc.cells = blk{sp.cells.r1, sp.cells.r2, tc1, tc2};
    if (trows) tr.cells = blk{tr1, tr2, sp.cells.c1, sp.cells.c2};
    if (trows && tcols) co.cells = blk{tr1, tr2, tc1, tc2};

    sspane &ar = w->area;
    // The area is the scrolling pane stretched over the titles that are on; the headings stay
    // outside.
    ar = sp;
    if (trows) {
        ar.r.top = tr.r.top;
        ar.cells.r1 = tr1;
    }
    if (tcols) {
        ar.r.left = tc.r.left;
        ar.cells.c1 = tc1;
    }
}

}  // namespace

// ---- Zoom stack -----------------------------------------------------------------------

u16 sstoolscalefactor(sswin *w) {
    if (!w || w->zoomdepth < 0 || w->zoomdepth >= 9) return 0;
    w->zoomstack[w->zoomdepth++] = w->w.port.zoom;
    // The scale belongs to the current port, so it is changed just when that is this window; the
    // stack moves in either case.
    if (curwin == &w->w) DSetScaleFactor(100);
    return 1;
}

void sspopscalefactor(sswin *w) {
    if (!w || w->zoomdepth <= 0) return;
    s16 z = w->zoomstack[--w->zoomdepth];
    if (curwin == &w->w) DSetScaleFactor(z ? z : 100);
}

// Drops the saved zoom and sets the view's own, held to 24 through 400, so that a zoom changed in
// the meantime takes effect.
void sswsscalefactor(sswin *w) {
    if (!w || w->zoomdepth <= 0) return;
    --w->zoomdepth;
    s16 z = s16(std::clamp<s32>(w->view[VIEW_ZOOM], 24, 400));
    if (curwin == &w->w) DSetScaleFactor(z);
}

// ---- Entries ----------------------------------------------------------------------------

void get_layout(sswin *w, axisrec *axis, s16 first, s16 last, axisent *buf, ssizefunc size, u16 rows,
                u16 withbreaks) {
    if (!w || !axis || !size) return;
    axis->stop = s16(axis->last + 1);
    s32 x = axis->count && axis->ents ? s32(axis->ents[axis->count - 1].last) + 1 : axis->first;
    const s32 grid = axis->gridwidth;
    const s32 end = s32(axis->last) + 1;
    u16 added = 0;
    s32 i = std::clamp<s32>(first, -1, LASTRC);
    const s32 lastwanted = std::clamp<s32>(last, -1, LASTRC);
    for (;; i++) {
        // This limit also protects buf, which must hold LAYOUT_MAXENTS entries, as its capacity is
        // not tested below.
        if (axis->count >= LAYOUT_MAXENTS) break;
        const u16 brk = withbreaks ? is_brk(w->ws, s16(i), rows, w->onscreen) : 0;
        const s32 s = size(w, s16(i));
        bool end_pass = false;
        if (s > 0) {
            // When the axis's own table is full, the entries so far move to buf and the old table
            // is freed. alloc_pspos must move them back out before buf goes away.
            if (axis->ents != buf && (!axis->ents || axis->count >= u16(std::max<s16>(axis->capacity, 0)))) {
                if (!buf) break;
                if (axis->count && axis->ents) memcpy(buf, axis->ents, axis->count * sizeof(axisent));
                vxfree(axis->ents);
                axis->ents = buf;
            }
            axis->ents[axis->count++] = axisent{clamp16s(x), clamp16s(x + s + grid - 1), s16(i), 0};
            added++;
            x += s + grid;
            // Off screen a break ends the page after this entry; on screen it just marks the
            // entry.
            if (brk) {
                if (!w->onscreen) {
                    axis->stop = clamp16s(x);
                    end_pass = true;
                } else {
                    axis->ents[axis->count - 1].brk = 1;
                }
            }
            // An entry that ends exactly on the last pixel gives x equal to end, so the pass goes
            // on for one more.
            if (x > end) end_pass = true;
        } else if (brk) {
            if (!w->onscreen) {
                axis->stop = clamp16s(x);
                end_pass = true;
            } else if (axis->count > 0 && axis->ents) {
                // A break on a hidden entry is marked on the visible one before it.
                axis->ents[axis->count - 1].brk = 1;
            }
        }
        if (end_pass) break;
        if (i == lastwanted) {
            // The range ended before the space did, so stop moves in from the axis's end to just
            // behind the last entry, or to 0 with no entries.
            axis->stop = axis->count && axis->ents ? clamp16s(s32(axis->ents[axis->count - 1].last) + 1) : 0;
            break;
        }
        if (i >= LASTRC) break;
    }
    i = std::min<s32>(i, LASTRC);
    axis->stopindex = s16(i);
    // An entry that runs past the axis does not count as full, unless it is the only one this pass
    // added.
    const bool cut = added > 1 && axis->count && axis->ents[axis->count - 1].last > axis->last;
    axis->lastfull = s16(cut ? i - 1 : i);
}

// Moves the entries from the shared buffer to a table of their own, of exact size. It knows the
// buffer by g_buffer, so it belongs inside an sslayout call. A table that is already the axis's
// own and large enough stays. If allocation fails, the axis becomes empty.
void alloc_pspos(axisrec *axis) {
    if (!axis) return;
    const bool inbuffer = axis->ents && axis->ents == g_buffer;
    if (!inbuffer && axis->count <= u16(std::max<s16>(axis->capacity, 0))) return;
    axisent *t = axis->count ? static_cast<axisent *>(alloc(u32(axis->count) * sizeof(axisent))) : nullptr;
    if (!t) {
        if (!inbuffer) vxfree(axis->ents);
        axis->ents = nullptr;
        axis->count = 0;
        axis->capacity = 0;
        axis->nfixed = 0;
        return;
    }
    memcpy(t, axis->ents, axis->count * sizeof(axisent));
    if (!inbuffer) vxfree(axis->ents);
    axis->ents = t;
    axis->capacity = s16(axis->count);
}

// Finds the first entry to show so that lastfull still fits, walking back and adding sizes. With
// pixels 0 to 99, size 30, grid 1 and lastfull 10, the end goes 30, 61, 92, then 123 is too far,
// so 8 is first. Hidden entries cost no space.
void get_first(sswin *w, axisrec *axis, ssizefunc size, s16 firstnontitle) {
    if (!w || !axis || !size) return;
    s32 fnt = std::clamp<s32>(firstnontitle, 0, LASTRC);
    s32 i = std::clamp<s32>(std::max<s32>(axis->lastfull, fnt), 0, LASTRC);
    const s32 grid = axis->gridwidth;
    s32 x = after_fixed(*axis) - 1 + size(w, s16(i)) + grid;
    while (i > fnt) {
        s32 s = size(w, s16(i - 1));
        if (s > 0) x += s + grid;
        if (x > axis->last) break;
        i--;
    }
    axis->firstscrolled = s16(i);
}

// ---- The layout ---------------------------------------------------------------------------

void sslayout(sswin *w, u16 flags) {
    if (!w || !w->ws) return;
    axisent buffer[LAYOUT_MAXENTS];
    // The previous buffer is kept and restored, so a layout begun within another does not lose the
    // outer one's buffer.
    axisent *keep = g_buffer;
    g_buffer = buffer;
    SSetPort(&w->w);
    // Has to run first: it sets the first and last pixel and the grid width that both axes are
    // laid out with.
    if (flags & 0x24) general_geometry(w);
    // For rows, 4 redoes the heading and titles, 2 finds the first row from the last full one, and
    // any of 1, 2 and 4 redoes the scrolling part. Columns use the same bits shifted left by
    // three.
    layout_axis(w, true, flags & 0x04, flags & 0x02, flags & 0x07);
    layout_axis(w, false, flags & 0x20, flags & 0x10, flags & 0x38);
    // A failed table leaves an axis empty: no stale buffer entries stay.
    if (w->rows.ents == buffer) w->rows.ents = nullptr, w->rows.count = 0;
    // The buffer ends with this call, so no axis may still point into it.
    if (w->cols.ents == buffer) w->cols.ents = nullptr, w->cols.count = 0;
    set_panes(w);
    g_buffer = keep;
    curw = w;
    if (flags & 0x40) grlayout();
    if (w->onscreen) sseditblk(0, 0);
}
