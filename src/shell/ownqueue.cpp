// The program's own event queue (activations and repaints) and the
// rectangle operations that decide what needs painting.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "graphics/graphics.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/paint.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/window.h"

// Queues activations and updates for windows in a circular list and turns damaged areas into
// clipped repaints. enterEvent adds the work, gathering damaged rectangles in the window's updrgn,
// and do_my_events later takes the entries in order and calls the activate handler or doZORPaint.
// Exposures from the X server bypass the queue: doExposeEvent merges them into updrgn and paints
// at once. doZORPaint moves updrgn into paintrgn and raises in_zorpaint, which makes
// WNIntVisRectangle test against the area being painted. The rectangle calls work on curwin and do
// nothing while it is null.
u16 in_zorpaint = 0;

namespace {

struct myevent {
    myevent *next;
    wind *evwin;  // null: voided
    u16 evkind;   // 0 activation, 1 update
    s16 active, drop;
};

// The head is the next entry to handle and the tail the last one filled; entries after the tail,
// up to the head, are free for reuse.
myevent *event_head = nullptr, *event_tail = nullptr;
// Counts voided entries too, since they keep their place until do_my_events passes them.
u32 my_event_ct = 0;
u32 ring_size = 0;

Region rgn(struct _XRegion *r) { return reinterpret_cast<Region>(r); }

// Intersects with a new empty region, so the contents go but the handle stays valid for the window
// or port that holds it.
void empty_region(Region r) {
    Region e = XCreateRegion();
    XIntersectRegion(e, r, r);
    XDestroyRegion(e);
}

// A free entry of the ring, or null when none can be allocated.
myevent *free_entry() {
    // The ring is full only when the entry after the tail is the head and the count is not 0; a
    // count of 0 with the same links means all entries are free.
    if (event_tail && (my_event_ct == 0 || event_tail->next != event_head)) return event_tail->next;
    auto *e = static_cast<myevent *>(erralloc(sizeof(myevent)));
    if (!e) return nullptr;
    ring_size++;
    if (!event_tail) {
        e->next = e;
        event_head = e;
    } else {
        // A full ring grows between tail and head, which keeps the order: with A, B, C queued and
        // C the tail, the new D gives A, B, C, D and back to A.
        e->next = event_tail->next;
        event_tail->next = e;
    }
    if (my_event_ct == 0) event_head = e;
    return e;
}

// The rectangle r of the current port as an X rectangle with the origin:
// mapped through the world mapping, corners in either order, clamped to
// the 16-bit range.
XRectangle port_rect(rctg r) {
    w2vrctg(&r);
    dport &p = curwin->port;
    s32 left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    s32 top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    // The sums are made in 32 bits, so adding the origin cannot wrap before the clamp. Mapped
    // corners 30 and 10 with an origin of 5 give left 15, right 35 and a width of 21.
    left += p.originh;
    right += p.originh;
    top += p.originv;
    bottom += p.originv;
    left = std::clamp(left, -32768, 32767);
    top = std::clamp(top, -32768, 32767);
    // Both edges are inclusive, so a span of at most 65534 keeps the width of span + 1 within 16
    // bits.
    right = std::clamp(right, left, left + 65534);
    bottom = std::clamp(bottom, top, top + 65534);
    return XRectangle{short(left), short(top), u16(right - left + 1), u16(bottom - top + 1)};
}

}  // namespace

// For kind 0, data points to two s16 values, active then drop; for an update it points to an
// XRectangle in window pixels. A window without an activate handler gets no activation entry,
// which is why do_my_events can call the handler unchecked.
void enterEvent(wind *w, u16 kind, void *data) {
    if (!w) return;
    if (kind == 0) {
        if (!w->funcs.activate) return;
    } else {
        if (!w->updrgn) return;
        auto *xr = static_cast<XRectangle *>(data);
        XUnionRectWithRegion(xr, rgn(w->updrgn), rgn(w->updrgn));
        // An entry already waits for this window and will paint the whole region, so the larger
        // region is enough.
        if (w->updpending) return;
    }
    myevent *e = free_entry();
    if (!e) return;  // reported; an update stays in the region
    e->evwin = w;
    e->evkind = kind;
    if (kind == 0) {
        const s16 *ad = static_cast<const s16 *>(data);
        e->active = ad[0];
        e->drop = ad[1];
    } else {
        // Set only once an entry is secured; after a failed allocation the next invalidation tries
        // to queue again.
        w->updpending = 1;
    }
    event_tail = e;
    // After reset_ownqueue the head may lie elsewhere in the ring, so the first entry queued has
    // to become the head.
    if (my_event_ct == 0) event_head = e;
    my_event_ct++;
}

void queue_activation(wind *w, s16 active, s16 drop) {
    s16 ad[2] = {active, drop};
    enterEvent(w, 0, ad);
}

bool my_events_pending() { return my_event_ct > 0; }

void do_my_events() {
    while (my_event_ct > 0) {
        // The entry is released before its handler runs, so a handler may queue more work, even
        // into this same entry, and the loop goes on to handle it.
        myevent *e = event_head;
        event_head = e->next;
        my_event_ct--;
        wind *w = e->evwin;
        e->evwin = nullptr;
        if (!w) continue;
        SSetPort(w);
        if (e->evkind == 0) {
            // Copied out because active is still needed after the handler, which may have caused
            // the entry to be refilled.
            s16 active = e->active, drop = e->drop;
            XdeActive_flag = 1;
            w->funcs.activate(w, active, drop);
            XdeActive_flag = 0;
            if (active == 1 && w->winclass != WCLASS_MODAL && !dialog_win && focustype == 0 && w->shellw &&
                display)
                XRaiseWindow(display, XtWindow(static_cast<Widget>(w->shellw)));
            if (active == 1 && w->winclass == WCLASS_DOC && no_more_menu == 0) first_time_menu = 1;
        } else {
            doZORPaint(w);
        }
    }
}

// Voids the window's entries instead of unlinking them, so the count and links stay right and
// do_my_events skips them.
void flushWindowQ(wind *w) {
    if (my_event_ct == 0) return;
    myevent *e = event_head;
    for (u32 i = 0; i < my_event_ct; i++, e = e->next)
        if (e->evwin == w) e->evwin = nullptr;
}

void doZORPaint(wind *w) {
    if (!w->updrgn || !w->paintrgn) return;
    SSaveClip();
    Region upd = rgn(w->updrgn);
    if (display && gcontext) XSetRegion(display, reinterpret_cast<GC>(gcontext), upd);
    // paintrgn takes over the damage so that updrgn can be emptied before the update handler runs;
    // rectangles invalidated during painting then collect separately.
    empty_region(rgn(w->paintrgn));
    XUnionRegion(upd, rgn(w->paintrgn), rgn(w->paintrgn));
    if (!w->port.cliprgn) w->port.cliprgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    empty_region(rgn(w->port.cliprgn));
    XUnionRegion(upd, rgn(w->port.cliprgn), rgn(w->port.cliprgn));
    DGCRegionChanged();
    XRectangle box;
    // The box must be read before the region is emptied on the next line.
    XClipBox(upd, &box);
    empty_region(upd);
    u16 old = curcursor;
    WNSetCursor(5);
    in_zorpaint = 1;
    coor tl = mkcoor(box.x, box.y);
    // The handler gets inclusive corners: a box at x 10 with width 20 ends at 29.
    coor br = mkcoor(s16(box.x + box.width - 1), s16(box.y + box.height - 1));
    if (w->funcs.update) w->funcs.update(w, tl, br);
    WNSetCursor(old);
    in_zorpaint = 0;
    SRestoreClip();
    empty_region(rgn(w->paintrgn));
    w->updpending = 0;
}

namespace {
struct exposecount {
    Window win;
    int count;
    bool stopped;
};
// Returns False for each event, so XCheckIfEvent scans the queue without removing anything.
// Counting ends at the first ConfigureNotify, for whichever window, so exposures that follow a
// size or position change are left for later.
Bool count_exposures(Display *, XEvent *e, XPointer arg) {
    auto *c = reinterpret_cast<exposecount *>(arg);
    if (c->stopped) return False;
    if (e->type == ConfigureNotify) {
        c->stopped = true;
        return False;
    }
    if ((e->type == Expose || e->type == GraphicsExpose) && e->xany.window == c->win) c->count++;
    return False;
}
Bool exposure_of(Display *, XEvent *e, XPointer arg) {
    return (e->type == Expose || e->type == GraphicsExpose) && e->xany.window == *reinterpret_cast<Window *>(arg);
}
void add_exposure(Region r, const XEvent &e) {
    XRectangle xr;
    if (e.type == GraphicsExpose)
        xr = XRectangle{short(e.xgraphicsexpose.x), short(e.xgraphicsexpose.y), u16(e.xgraphicsexpose.width),
                        u16(e.xgraphicsexpose.height)};
    else
        xr = XRectangle{short(e.xexpose.x), short(e.xexpose.y), u16(e.xexpose.width), u16(e.xexpose.height)};
    XUnionRectWithRegion(&xr, r, r);
}
}  // namespace

void doExposeEvent(wind *w, XEvent *ev) {
    if (!w->updrgn) return;
    Window xw = Window(w->port.drawable);
    int count = 0;
    if (display && XEventsQueued(display, QueuedAfterFlush) > 0) {
        exposecount c{xw, 0, false};
        XEvent dummy;
        XCheckIfEvent(display, &dummy, count_exposures, reinterpret_cast<XPointer>(&c));
        count = c.count;
    }
    Region s = XCreateRegion();
    add_exposure(s, *ev);
    // Matches are removed from the front, so taking just the counted number leaves those behind a
    // ConfigureNotify queued: with exposure, configure, exposure, only the first is merged.
    for (int i = 0; i < count; i++) {
        XEvent e;
        if (!XCheckIfEvent(display, &e, exposure_of, reinterpret_cast<XPointer>(&xw))) break;
        add_exposure(s, e);
    }
    // The server has cleared what it exposes: a caret drawn wholly in it
    // is gone, and the next hide must not turn its pixels back on.
    if (w->caretdrawn == 1) {
        const rctg &c = w->caretat;
        const int cx = std::min(c.left, c.right) + w->port.originh, cy = std::min(c.top, c.bottom) + w->port.originv;
        const unsigned cw = unsigned(std::abs(c.right - c.left) + 1), ch = unsigned(std::abs(c.bottom - c.top) + 1);
        // A caret only partly inside the exposed area keeps its drawn state, as some of its pixels
        // remain on the screen.
        if (XRectInRegion(s, cx, cy, cw, ch) == RectangleIn) {
            w->caretdrawn = 0;
            w->blinktime = 0;
        }
    }
    // Damage already waiting in updrgn is painted in the same pass as the new exposures.
    XUnionRegion(s, rgn(w->updrgn), rgn(w->updrgn));
    doZORPaint(w);
    XDestroyRegion(s);
}

void WNInvalidateRectangle(rctg r) {
    if (!curwin) return;
    XRectangle xr = port_rect(r);
    enterEvent(curwin, 1, &xr);
}

// Tests against damage still waiting in updrgn, not against the area doZORPaint is painting.
u16 WNIntInvalidateRectangle(rctg r) {
    if (!curwin || !curwin->updrgn) return 0;
    XRectangle xr = port_rect(r);
    return XRectInRegion(rgn(curwin->updrgn), xr.x, xr.y, xr.width, xr.height) != RectangleOut ? 1 : 0;
}

// Returns 1 when part of the rectangle is visible and shrinks *r to the bounding box of that part;
// on 0, *r is unchanged. The box may cover gaps in an irregular paint region.
u16 WNIntVisRectangle(rctg *r) {
    if (!curwin) return 0;
    XRectangle xr = port_rect(*r);
    dport &p = curwin->port;
    Region a = XCreateRegion();
    XUnionRectWithRegion(&xr, a, a);
    Region b = XCreateRegion();
    if (in_zorpaint && curwin->winclass != WCLASS_PICTURE && curwin->paintrgn) {
        XUnionRegion(rgn(curwin->paintrgn), b, b);
    } else {
        rctg pr = p.portrect;
        // An inverted portrect gives a size of 0 here, where a negative value would wrap to a huge
        // unsigned one.
        XRectangle px{pr.left, pr.top, u16(std::max(0, pr.right - pr.left + 1)),
                      u16(std::max(0, pr.bottom - pr.top + 1))};
        XUnionRectWithRegion(&px, b, b);
    }
    XIntersectRegion(a, b, b);
    u16 result = 0;
    if (!XEmptyRegion(b)) {
        result = 1;
        XRectangle box;
        XClipBox(b, &box);
        // An uncut rectangle is left as the caller gave it, with its corner order and without a
        // trip through the world mapping and back.
        if (box.x != xr.x || box.y != xr.y || box.width != xr.width || box.height != xr.height) {
            // Takes the origin off again, undoing port_rect: with an origin of 5, a box at x 15 of
            // width 10 becomes left 10, right 19.
            s16 top = s16(box.y - p.originv), left = s16(box.x - p.originh);
            rctg out{top, left, s16(top + box.height - 1), s16(left + box.width - 1)};
            if (DQryWorldOn()) {
                out.top = v2wy(out.top);
                out.bottom = v2wy(out.bottom);
                out.left = v2wx(out.left);
                out.right = v2wx(out.right);
            }
            *r = out;
        }
    }
    XDestroyRegion(a);
    XDestroyRegion(b);
    return result;
}

u32 ownqueue_count() { return my_event_ct; }
u32 ownqueue_ring() { return ring_size; }
void reset_ownqueue() {
    // The ring's entries are kept; only the queue is emptied.
    if (event_head)
        for (myevent *e = event_head;; e = e->next) {
            e->evwin = nullptr;
            // The list is circular, so the walk ends at the entry that links back to the head,
            // after visiting each one once.
            if (e->next == event_head) break;
        }
    my_event_ct = 0;
    in_zorpaint = 0;
}
