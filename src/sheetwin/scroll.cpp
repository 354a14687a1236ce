// Scrolling a worksheet window: scroll codes, the pixel copy of what stays
// in view, and the scroll bars' thumbs.
#include <algorithm>
#include <vector>

#include "engine/region.h"
#include "engine/sheet.h"
#include "objects/objects.h"
#include "shell/invert.h"
#include "shell/scrollbar.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

// Moves a sheet window to new first or last rows and columns while repainting as little as
// possible. A scroll code is turned into new indices stored in the window, then the old scrolling
// entries are saved, the layout is redone, and old and new entries are compared per axis. Pixels
// still in view are copied, and only the exposed rows and columns are queued through the shared
// repaint queue. The save must come before the layout, and the copy before the queue is flushed.
// Thumb positions come from the same layout.
enum : u16 { FIRSTROW = 1, LASTROW = 2, FIRSTCOL = 8, LASTCOL = 16, OBJECTS = 64, PAINT = 263 };

// What stays in view on one axis, in pixels, and what is newly exposed.
struct axiscopy {
    bool copy = false;
    s32 from = 0, to = 0;  // old pixels kept
    s32 dest = 0;          // where `from` lands
    s16 exp1 = 0, exp2 = -1, exp3 = 0, exp4 = -1;  // exposed indices (two ranges)
};

// First pixel after the fixed entries, or the area's start when there are none. In that case the
// strip ending at this value minus 1 is empty, and copyrect skips it.
s32 fixed_end(const axisrec &a) {
    if (a.nfixed > 0 && a.ents && a.count >= u16(a.nfixed)) return s32(a.ents[a.nfixed - 1].last) + 1;
    return a.first;
}

const axisent *find_at_or_after(const std::vector<axisent> &v, s16 index) {
    for (const axisent &e : v)
        if (e.index >= index) return &e;
    return nullptr;
}

const axisent *find_new(const axisrec &a, s16 index) {
    for (u16 i = u16(std::max<s16>(a.nfixed, 0)); i < a.count; i++)
        if (a.ents[i].index == index) return &a.ents[i];
    return nullptr;
}

// The copy on one axis from its old scrolling entries to the new layout.
axiscopy decide(const axisrec &a, const std::vector<axisent> &old) {
    axiscopy c;
    if (old.empty() || a.count <= u16(std::max<s16>(a.nfixed, 0)) || !a.ents) return c;
    size_t lastent = old.size() - 1;
    // A last item reaching past the area was only partly in view.
    if (old[lastent].last > a.last) {
        // The only item in view was cut off, so no complete item is left to copy.
        if (lastent == 0) return c;
        lastent--;
    }
    const s16 oldfirst = old[0].index, oldlast = old[lastent].index;
    const s16 newfirst = a.firstscrolled;
    // No shared items, or no movement at the start: there is nothing useful to copy.
    if (a.lastfull < oldfirst || newfirst > oldlast || newfirst == oldfirst) return c;
    const s32 start = a.ents[a.nfixed].first;
    if (oldfirst < newfirst) {
        const axisent *e = find_at_or_after(old, newfirst);
        if (!e || e->index > oldlast) return c;
        c.from = e->first;
        c.to = old[lastent].last;
        c.dest = start;
        c.exp1 = s16(oldlast + 1);
        c.exp2 = a.stopindex;
    } else {
        const axisent *e = find_new(a, oldfirst);
        if (!e) return c;
        c.from = old[0].first;
        c.dest = e->first;
        // Shortens the source so that its destination stops at the area's end. With an area of
        // 0..199 and the old first item now at pixel 40, only old pixels 0..159 are taken.
        c.to = std::min<s32>(old[lastent].last, c.from + (s32(a.last) - c.dest));
        c.exp1 = newfirst;
        c.exp2 = s16(oldfirst - 1);
        // What comes after the old last full item, and a last item that is
        // now cut by the area's end (headings centre in what shows).
        c.exp3 = s16(oldlast + 1);
        const axisent &tail = a.ents[a.count - 1];
        if (tail.last > a.last && tail.index < c.exp3) c.exp3 = tail.index;
        c.exp4 = a.stopindex;
    }
    c.copy = c.to >= c.from;
    return c;
}

// Returns copies, because the next layout replaces the entries in the axis record. The fixed
// entries are left out since they do not move.
std::vector<axisent> scrolling_entries(const axisrec &a) {
    std::vector<axisent> v;
    for (u16 i = u16(std::max<s16>(a.nfixed, 0)); a.ents && i < a.count; i++) v.push_back(a.ents[i]);
    return v;
}

// Copies the pixels rows y1..y2 and columns x1..x2 by (dx, dy).
void copyrect(s32 x1, s32 x2, s32 y1, s32 y2, s32 dx, s32 dy) {
    if (x2 < x1 || y2 < y1) return;
    // Coordinates are 16 bits wide, so larger values are clamped rather than wrapped.
    auto c = [](s32 v) { return s16(std::clamp<s32>(v, -32767, 32767)); };
    WNCopyRectangle(mkcoor(c(x1), c(y1)), mkcoor(c(x2), c(y2)), mkcoor(c(x1 + dx), c(y1 + dy)),
                    mkcoor(c(x2 + dx), c(y2 + dy)));
}

// Starts at column -1 so that the row headings are repainted too. An empty range, such as the
// default 0..-1, queues nothing.
void queue_rows(wsrec *ws, s16 r1, s16 r2) {
    if (r2 >= r1) ssinvalidate(ws, r1, r2, -1, LASTRC, 0, PAINT);
}
void queue_cols(wsrec *ws, s16 c1, s16 c2) {
    if (c2 >= c1) ssinvalidate(ws, -1, LASTRC, c1, c2, 0, PAINT);
}

}  // namespace

// Thumb position from 0 to range. The two ends are kept for the true first and last positions: in
// between, a range above 6 stays 3 clear of each end. With range 106, first 25, firstnontitle 0
// and end 100, the result is (2500 + 50) / 100 + 3 = 28.
s16 thepos(s16 range, s16 first, s16 firstnontitle, s16 end) {
    if (firstnontitle >= first) return 0;
    if (end <= first) return range;
    const s32 k = range > 6 ? 6 : 0, offset = range > 6 ? 3 : 0;
    const s32 e = range;
    return s16((s32(first - firstnontitle) * (e - k) + (e - k) / 2) / (s32(end) - firstnontitle) + offset);
}

void ssscrollrange(wsrec *ws) {
    if (!ws) return;
    // getactive takes no sheet argument, so www is pointed at this sheet for the call and put back
    // afterwards.
    wsrec *keep = www;
    www = ws;
    getactive();
    www = keep;
    // Leaves 100 rows beyond the used ones to scroll into. The sum is made in 32 bits and capped,
    // so it cannot overflow s16.
    ws->scrollrows = s16(std::min<s32>(s32(row_max) + 100, LASTRC));
    ws->scrollcols = s16(std::min<s32>(s32(col_max) + 100, LASTRC));
}

void sssetscrollbar(sswin *w) {
    if (!w || !w->ws) return;
    const s16 h = thepos(w->w.hsbrange, w->cols.firstscrolled, w->firstcol, w->ws->scrollcols);
    const s16 v = thepos(w->w.vsbrange, w->rows.firstscrolled, w->firstrow, w->ws->scrollrows);
    WNSetScrollPos(&w->w, mkcoor(h, v));
}

u16 sswin_scroll_view(wind *win, u16 horizontal, sbsheet *v) {
    if (!win || !v || win->winkind != WKIND_SHEET) return 0;
    sswin *w = nullptr;
    // The list holds sswin records, so the window is matched by the address of its embedded wind.
    for (sswin *x = firstss; x && !w; x = x->nextss)
        if (&x->w == win) w = x;
    if (!w || !w->ws) return 0;
    const axisrec &a = horizontal ? w->cols : w->rows;
    v->first = a.firstscrolled;
    v->last = a.stopindex;
    v->extent = horizontal ? w->ws->scrollcols : w->ws->scrollrows;
    return 1;
}

void scrollsswin(sswin *w, u16 flags) {
    if (!w || !w->ws || !w->rows.count || !w->cols.count) return;
    const bool rows = flags & (FIRSTROW | LASTROW), cols = flags & (FIRSTCOL | LASTCOL);
    std::vector<axisent> oldr, oldc;
    if (rows) oldr = scrolling_entries(w->rows);
    if (cols) oldc = scrolling_entries(w->cols);
    // The caller may have set the new first index already: the old range
    // is read from the old entries.
    sslayout(w, u16(flags | OBJECTS));
    wsrec *ws = w->ws;
    if (painton) {
        axiscopy cc, rc;
        // Both axes must be copyable when both scroll. If either is not, the pixels stay put and
        // the full scrolling range of each requested axis is queued.
        bool possible = true;
        if (cols) {
            cc = decide(w->cols, oldc);
            possible = cc.copy;
        }
        if (rows && possible) {
            rc = decide(w->rows, oldr);
            possible = rc.copy;
        }
        if (possible && (rows || cols)) {
            SSetPort(&w->w);
            // The cursor frame is inverted pixels, which the copy would otherwise carry along.
            sssetinvert(w, 0);
            const s32 dx = cc.copy ? cc.dest - cc.from : 0, dy = rc.copy ? rc.dest - rc.from : 0;
            if (cc.copy && rc.copy) {
                // The scrolling cells move both ways, but the fixed rows move only sideways and
                // the fixed columns only up or down, so each part needs its own copy.
                copyrect(cc.from, cc.to, rc.from, rc.to, dx, dy);
                copyrect(cc.from, cc.to, w->rows.first, fixed_end(w->rows) - 1, dx, 0);
                copyrect(w->cols.first, fixed_end(w->cols) - 1, rc.from, rc.to, 0, dy);
            } else if (cc.copy) {
                copyrect(cc.from, cc.to, w->rows.first, w->rows.last, dx, 0);
            } else {
                copyrect(w->cols.first, w->cols.last, rc.from, rc.to, 0, dy);
            }
            if (rc.copy) {
                queue_rows(ws, rc.exp1, rc.exp2);
                queue_rows(ws, rc.exp3, rc.exp4);
            }
            if (cc.copy) {
                queue_cols(ws, cc.exp1, cc.exp2);
                queue_cols(ws, cc.exp3, cc.exp4);
            }
        } else {
            if (rows) queue_rows(ws, w->rows.firstscrolled, w->rows.stopindex);
            if (cols) queue_cols(ws, w->cols.firstscrolled, w->cols.stopindex);
        }
    }
    if (w != stalewin) sssetscrollbar(w);  // a stale window's bars are set when it is painted
}

// Each code changes one end of an axis, and the flag says which end the layout must honour. With
// rows 10..19 fully in view, code 5 makes 9 the last row, code 7 makes 20 the first, and code 3
// makes 20 the last.
u16 ssscrollwindow(sswin *w, u16 code, s16 position) {
    if (!w || !w->ws) return 0;
    s32 fr = w->rows.firstscrolled, lr = w->rows.lastfull;
    s32 fc = w->cols.firstscrolled, lc = w->cols.lastfull;
    const s32 mr = w->firstrow, mc = w->firstcol;
    u16 flags = 0;
    switch (code) {
        case 1:
            if (fr > mr) fr--, flags = FIRSTROW;
            break;
        case 2:
            if (fc > mc) fc--, flags = FIRSTCOL;
            break;
        case 3:
            if (lr < LASTRC) lr++, flags = LASTROW;
            break;
        case 4:
            if (lc < LASTRC) lc++, flags = LASTCOL;
            break;
        case 5:
            lr = fr > mr ? fr - 1 : fr, flags = LASTROW;
            break;
        case 6:
            lc = fc > mc ? fc - 1 : fc, flags = LASTCOL;
            break;
        case 7:
            fr = lr < LASTRC ? lr + 1 : lr, flags = FIRSTROW;
            break;
        case 8:
            fc = lc < LASTRC ? lc + 1 : lc, flags = FIRSTCOL;
            break;
        case 9:
            fr = mr, fc = mc, flags = FIRSTROW | FIRSTCOL;
            break;
        case 10:
            fr = fc = LASTRC, flags = FIRSTROW | FIRSTCOL;
            break;
        case 12:
            // Only codes 12 and 13 use position; negative values become 0.
            fr = std::clamp<s32>(position, 0, LASTRC), flags = FIRSTROW;
            break;
        case 13:
            fc = std::clamp<s32>(position, 0, LASTRC), flags = FIRSTCOL;
            break;
        default: break;
    }
    if (flags) {
        w->rows.firstscrolled = s16(fr);
        w->rows.lastfull = s16(lr);
        w->cols.firstscrolled = s16(fc);
        w->cols.lastfull = s16(lc);
        scrollsswin(w, flags);
    }
    // Runs even when nothing moved, for instance at the first row, so blocks queued earlier are
    // still painted.
    ssupdatewindow(w);
    return 1;
}

void apscrolwindow(wind *win, s16 code, u16 mods) {
    for (sswin *x = firstss; x; x = x->nextss)
        if (&x->w == win) {
            // Home and End (keys only) move in the text field that has the
            // keyboard.
            if ((code == 9 || code == 10) && ssfieldmovekey(x, code, mods)) return;
            ssscrollwindow(x, u16(code), 0);
            return;
        }
}
