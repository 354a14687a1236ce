// The repaint queue: changed blocks queued per worksheet, merged so that no
// cell is painted twice, and painted into every window of the sheet when
// the queue is flushed; whole-window invalidations; the repaint command.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "charts/charts.h"
#include "engine/cells.h"
#include "engine/sheet.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/decode.h"
#include "shell/event.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"

namespace {

bool empty(const pntblk &n) { return n.flags == 0; }

// Rows overlap or touch; columns likewise.
bool rows_touch(const blk &a, const blk &b) { return a.r1 <= s32(b.r2) + 1 && b.r1 <= s32(a.r2) + 1; }
bool cols_touch(const blk &a, const blk &b) { return a.c1 <= s32(b.c2) + 1 && b.c1 <= s32(a.c2) + 1; }
bool overlap(const blk &a, const blk &b) { return a.r1 <= b.r2 && b.r1 <= a.r2 && a.c1 <= b.c2 && b.c1 <= a.c2; }

pntblk *newnode(const blk &b, u16 flags) {
    pntblk *n = static_cast<pntblk *>(alloc(sizeof(pntblk)));
    if (!n) return nullptr;
    n->b = b;
    n->flags = flags;
    n->next = nullptr;
    return n;
}

bool before(const blk &a, const blk &b) { return a.r1 < b.r1 || (a.r1 == b.r1 && a.c1 < b.c1); }

void widen(pntblk *n, const blk &b, u16 flags) {
    n->b.r1 = std::min(n->b.r1, b.r1);
    n->b.r2 = std::max(n->b.r2, b.r2);
    n->b.c1 = std::min(n->b.c1, b.c1);
    n->b.c2 = std::max(n->b.c2, b.c2);
    n->flags |= flags;
}

}  // namespace

u16 coallesce(pntblk *a, pntblk *b, pntblk *c) {
    c->flags = 0;
    const blk A = a->b, B = b->b;
    if (!overlap(A, B)) {
        if (A.c1 == B.c1 && A.c2 == B.c2 && rows_touch(A, B)) {
            a->b.r1 = std::min(A.r1, B.r1);
            a->b.r2 = std::max(A.r2, B.r2);
        } else if (A.r1 == B.r1 && A.r2 == B.r2 && cols_touch(A, B)) {
            a->b.c1 = std::min(A.c1, B.c1);
            a->b.c2 = std::max(A.c2, B.c2);
        } else {
            return 0;
        }
        a->flags |= b->flags;
        b->flags = 0;
        return 1;
    }
    // Up to three row bands: above the overlap, the overlap, below it.
    struct band {
        blk b;
        u16 flags;
    } bands[3];
    int n = 0;
    const u16 fa = a->flags, fb = b->flags;
    const blk &hi = A.r1 <= B.r1 ? A : B, &lo = A.r1 <= B.r1 ? B : A;
    const u16 fhi = A.r1 <= B.r1 ? fa : fb;
    s16 top = lo.r1;
    if (hi.r1 < lo.r1) {
        if (hi.c1 <= lo.c1 && hi.c2 >= lo.c2) top = hi.r1;  // its columns hold the other's
        else bands[n++] = {blk{hi.r1, s16(lo.r1 - 1), hi.c1, hi.c2}, fhi};
    }
    const blk &ehi = A.r2 >= B.r2 ? A : B, &elo = A.r2 >= B.r2 ? B : A;  // ends lower, ends higher
    const u16 fend = A.r2 >= B.r2 ? fa : fb;
    s16 bottom = elo.r2;
    band below{};
    bool hasbelow = false;
    if (ehi.r2 > elo.r2) {
        if (ehi.c1 <= elo.c1 && ehi.c2 >= elo.c2) bottom = ehi.r2;
        else {
            below = {blk{s16(elo.r2 + 1), ehi.r2, ehi.c1, ehi.c2}, fend};
            hasbelow = true;
        }
    }
    bands[n++] = {blk{top, bottom, std::min(A.c1, B.c1), std::max(A.c2, B.c2)}, u16(fa | fb)};
    if (hasbelow) bands[n++] = below;
    a->b = bands[0].b;
    a->flags = bands[0].flags;
    if (n > 1) {
        b->b = bands[1].b;
        b->flags = bands[1].flags;
    } else {
        b->flags = 0;
    }
    if (n > 2) {
        c->b = bands[2].b;
        c->flags = bands[2].flags;
    }
    return 1;
}

namespace {

// The settled front of one sheet's queue: the nodes up to `last`, which all
// end by row `maxr2`, no two of which can merge; every later node starts at
// row maxr2 + 1 or further down. A change starting at row maxr2 + 2 or
// further down can neither meet a front node nor sort before one, so the
// walks over the queue start after `last` and leave the same queue as walks
// from the head. Merging after such a change starts there too while no
// later node starts next to the front. Blocks queued row after row so cost
// only what the rows near them hold. `last` null: no front.
struct queuefront {
    wsrec *ws = nullptr;
    pntblk *last = nullptr;
    s32 maxr2 = 0;
    std::vector<pntblk *> edge;  // the front's nodes that end at row maxr2
} front;

void dropfront(wsrec *ws) {
    if (front.ws == ws) {
        front.ws = nullptr;
        front.last = nullptr;
        front.edge.clear();
    }
}

// Where the walks start now: a failed allocation drops the front.
pntblk *frontlast(wsrec *ws) { return front.ws == ws ? front.last : nullptr; }

// The node the walks start after for a change starting at row r1; null for
// the head. A change that reaches the front drops it.
pntblk *startafter(wsrec *ws, s32 r1) {
    if (front.ws != ws || (front.last && r1 < front.maxr2 + 2)) {
        dropfront(front.ws);
        front.ws = ws;
    }
    return front.last;
}

// Two nodes that coallesce would merge.
bool mergeable(const blk &a, const blk &b) {
    return overlap(a, b) || (a.c1 == b.c1 && a.c2 == b.c2 && rows_touch(a, b)) ||
           (a.r1 == b.r1 && a.r2 == b.r2 && cols_touch(a, b));
}

// Where merging starts: after the front while no later node could merge
// with a front node; otherwise at the head, where a merge may change the
// front, so it goes. Only a node starting right below the front can, and
// only with a front node ending right above it.
pntblk *settlefrom(wsrec *ws) {
    pntblk *from = frontlast(ws);
    if (!from) return nullptr;
    for (pntblk *p = from->next; p; p = p->next) {
        if (s32(p->b.r1) > front.maxr2 + 1) continue;
        for (const pntblk *e : front.edge)
            if (mergeable(e->b, p->b)) {
                dropfront(ws);
                return nullptr;
            }
    }
    return from;
}

// Moves nodes into the front, a group at a time, while the group stays out
// of reach of row `row`, ends above every later node, and none of its nodes
// could merge with another or with the front. Larger groups are left out,
// which only makes the walks longer.
void advancefront(wsrec *ws, s32 row) {
    if (front.ws != ws || empty(ws->pnthead)) return;
    pntblk *first = front.last ? front.last->next : &ws->pnthead;
    if (!first || s32(first->b.r2) + 2 > row) return;
    static std::vector<pntblk *> rest;
    static std::vector<s32> below;  // the lowest first row from each node on
    rest.clear();
    for (pntblk *p = first; p; p = p->next) rest.push_back(p);
    below.assign(rest.size() + 1, INT32_MAX);
    for (size_t i = rest.size(); i-- > 0;) below[i] = std::min<s32>(below[i + 1], rest[i]->b.r1);
    s32 maxr2 = front.last ? front.maxr2 : INT32_MIN / 2;
    const size_t maxgroup = 256;
    for (size_t i = 0, group = 0; i < rest.size() && i - group < maxgroup; i++) {
        const blk &n = rest[i]->b;
        for (size_t k = group; k < i; k++)
            if (mergeable(rest[k]->b, n)) return;
        for (const pntblk *e : front.edge)
            if (mergeable(e->b, n)) return;
        maxr2 = std::max<s32>(maxr2, n.r2);
        if (maxr2 + 2 > row) return;
        if (maxr2 + 1 > below[i + 1]) continue;
        if (!front.last || maxr2 > front.maxr2) front.edge.clear();
        for (size_t k = group; k <= i; k++)
            if (rest[k]->b.r2 == maxr2) front.edge.push_back(rest[k]);
        front.last = rest[i];
        front.maxr2 = maxr2;
        group = i + 1;
    }
}

// addpntblk with the walk starting after node `from` (null: the head).
void addafter(wsrec *ws, pntblk *from, const blk &b, u16 flags) {
    if (!ws || !flags) return;
    pntblk *head = &ws->pnthead;
    if (empty(*head)) {
        dropfront(ws);
        head->b = b;
        head->flags = flags;
        return;
    }
    pntblk *prev = from, *at = from ? from->next : head;
    while (at && !before(b, at->b)) {
        prev = at;
        at = at->next;
    }
    if (at == head) {
        // Before the inline node: its content moves into a new node.
        pntblk *n = newnode(head->b, head->flags);
        if (!n) {
            dropfront(ws);
            return widen(head, b, flags);
        }
        n->next = head->next;
        head->next = n;
        head->b = b;
        head->flags = flags;
        return;
    }
    pntblk *n = newnode(b, flags);
    if (!n) {
        dropfront(ws);
        return widen(at ? at : prev, b, flags);
    }
    n->next = at;
    prev->next = n;
}

}  // namespace

void addpntblk(wsrec *ws, const blk &b, u16 flags) {
    dropfront(ws);
    addafter(ws, nullptr, b, flags);
}

namespace {

// Removes node y (not the inline head) from the list; its predecessor is
// found from node `from` on (null: the head).
void unlink(wsrec *ws, pntblk *from, pntblk *y) {
    for (pntblk *p = from ? from : &ws->pnthead; p; p = p->next)
        if (p->next == y) {
            p->next = y->next;
            vxfree(y);
            return;
        }
}

// One merge of two nodes of the queue after node `from`; false when none
// can merge.
bool merge_once(wsrec *ws, pntblk *from) {
    for (pntblk *x = from ? from->next : &ws->pnthead; x; x = x->next) {
        if (empty(*x)) continue;
        for (pntblk *y = x->next; y; y = y->next) {
            if (empty(*y) || s32(y->b.r1) - 1 > x->b.r2) continue;
            pntblk c{};
            if (!coallesce(x, y, &c)) continue;
            if (empty(*y)) unlink(ws, from, y);
            if (c.flags) addafter(ws, from, c.b, c.flags);
            return true;
        }
    }
    return false;
}

// Merges the queue until no two nodes can merge.
void settle(wsrec *ws) {
    for (int guard = 0; guard < 100000 && merge_once(ws, settlefrom(ws)); guard++) {
    }
}

bool meets(const blk &a, const blk &b) { return a.r1 != BLK_NONE && b.r1 != BLK_NONE && intblck(&a, &b); }

}  // namespace

u16 pntcollect;
u16 nosheetwindows;

void ssinvalidate(wsrec *ws, s16 r1, s16 r2, s16 c1, s16 c2, u16 sheetflags, u16 blockflags) {
    if (!ws) return;
    blk b{r1, r2, c1, c2};
    if ((blockflags & 0x50) && (meets(b, ws->header.source) || meets(b, ws->footer.source))) {
        sheetflags |= 0x26D;
        blockflags |= 0x107;
        b = blk{std::min<s16>(r1, 0), LASTRC, std::min<s16>(c1, 0), LASTRC};
    }
    ws->pntflags |= sheetflags;
    if (!painton) return;
    if (blockflags & 0x200) {
        blockflags &= u16(~0x200);
        if (b.r1 >= 0) b.r1--;
        if (b.c1 >= 0) b.c1--;
    }
    if (blockflags & 0x50) sscheckgrafref(ws->objs, &b, nullptr, ws);
    if (blockflags & 0x10) {
        b.c1 = 0;
        b.c2 = LASTRC;
        blockflags |= 0x20;
    }
    blockflags &= u16(~0x50);
    if (!blockflags || (nosheetwindows && !pntcollect)) return;
    pntblk nb{b, blockflags, nullptr};
    if (empty(ws->pnthead)) {
        dropfront(ws);
        ws->pnthead.b = b;
        ws->pnthead.flags = blockflags;
        return;
    }
    bool merged = false;
    pntblk third{};
    pntblk *from = startafter(ws, b.r1);
    for (pntblk *x = from ? from->next : &ws->pnthead; x; x = x->next) {
        if (empty(*x) || s32(x->b.r2) + 1 < nb.b.r1) continue;
        if (nb.b.r2 < x->b.r1) break;
        // Already queued with these flags: nothing changes.
        if (x->b.r1 <= b.r1 && x->b.r2 >= b.r2 && x->b.c1 <= b.c1 && x->b.c2 >= b.c2 &&
            (x->flags | blockflags) == x->flags)
            return;
        if (coallesce(x, &nb, &third)) {
            merged = true;
            break;
        }
    }
    if (nb.flags) addafter(ws, from, nb.b, nb.flags);
    if (third.flags) addafter(ws, frontlast(ws), third.b, third.flags);
    if (merged) settle(ws);
    advancefront(ws, b.r1);
}

void ssinvalheading(wsrec *ws) {
    ssinvalidate(ws, -1, -1, -1, LASTRC, 0, 0x104);
    ssinvalidate(ws, 0, LASTRC, -1, -1, 0, 0x104);
}

void free_pntflags(wsrec *ws) {
    if (!ws) return;
    dropfront(ws);
    for (pntblk *p = ws->pnthead.next; p;) {
        pntblk *n = p->next;
        vxfree(p);
        p = n;
    }
    ws->pnthead = pntblk{};
    ws->pntflags = 0;
}

void paint_pntflags(sswin *w) {
    if (!w || !w->ws) return;
    wsrec *ws = w->ws;
    if (ws->pntflags & 0x200) {
        ws->pntflags &= u16(~0x200);
        sssetrcbrks(ws);
    }
    curw = w;
    const u16 f = ws->pntflags;
    if (f & u16(~0x180)) sslayout(w, f);
    if (f & 0x100) {
        ssscrollrange(ws);
        sssetscrollbar(w);
    }
    // The cursor frame is inverted pixels: hidden while cells are painted.
    const u16 frame = w->framecount;
    if (frame) sssetinvert(w, 0);
    for (pntblk *p = &ws->pnthead; p && !empty(*p); p = p->next)
        sspaint(w, p->b.r1, p->b.r2, p->b.c1, p->b.c2, p->flags);
    if (frame) sssetinvert(w, 1);
}

void ssupdatews(u16 recalc) {
    if (recalc) chk_recalc();
    for (sswin *w = firstss; w; w = w->nextss)
        if (w->ws && (!empty(w->ws->pnthead) || w->ws->pntflags)) paint_pntflags(w);
    for (wsrec *ws = firstws; ws; ws = ws->next) free_pntflags(ws);
}

void ssupdatewindow(sswin *w) {
    if (!w || !w->ws) return;
    paint_pntflags(w);
    free_pntflags(w->ws);
}

namespace {
void invalidate(sswin *w, rctg r) {
    if (r.top == -2 || r.bottom < r.top || r.right < r.left) return;
    SSetPort(&w->w);
    WNInvalidateRectangle(r);
}
}  // namespace

void wsinvalidate(wsrec *ws, u16 parts) {
    if (!painton) return;
    for (sswin *w = firstss; w; w = w->nextss) {
        if (w->ws != ws) continue;
        if (parts & 1) {
            invalidate(w, w->w.port.portrect);
            continue;
        }
        if (parts & 2) invalidate(w, w->editrect);
        if ((parts & 4) && w->toolrect.top != -2)
            invalidate(w, rctg{w->w.port.portrect.top, w->toolrect.left, w->w.port.portrect.bottom, w->toolrect.right});
        if (parts & 8) invalidate(w, w->area.r);
        if (parts & 16) invalidate(w, w->panes[PANE_SCROLL].r);
        if (parts & 32)
            for (int i = PANE_TITLECOLS; i <= PANE_CORNER; i++) invalidate(w, w->panes[i].r);
    }
}

void wn_total(sswin *w) {
    if (!w) return;
    sslayout(w, LAYOUT_FULL);
    if (!painton) return;
    invalidate(w, w->w.port.portrect);
    sssetscrollbar(w);
}

void ws_total(wsrec *ws) {
    for (sswin *w = firstss; w; w = w->nextss)
        if (w->ws == ws) wn_total(w);
}

sswin *firstss = nullptr;
sswin *stalewin = nullptr;

void sslinkwindow(sswin *w) {
    if (!w) return;
    for (sswin *x = firstss; x; x = x->nextss)
        if (x == w) return;
    w->nextss = firstss;
    firstss = w;
}

void ssunlinkwindow(sswin *w) {
    if (stalewin == w) stalewin = nullptr;
    for (sswin **p = &firstss; *p; p = &(*p)->nextss)
        if (*p == w) {
            *p = w->nextss;
            w->nextss = nullptr;
            return;
        }
}

namespace {
const blk *g_changed = nullptr;
u16 meets_changed(blk *b) { return b && g_changed && meets(*b, *g_changed) ? 1 : 0; }
}  // namespace

void sscheckgrafref(chart *list, blk *changed, blk *anchor, wsrec *ws) {
    for (chart *o = list; o; o = o->next) {
        if (o->chkind == CHK_GROUP) {
            sscheckgrafref(o->k.members, changed, anchor ? anchor : &o->anchor, ws);
            continue;
        }
        if (o->chkind != CHK_CHART) continue;
        bool hit = !changed;
        if (!hit) {
            const blk *keep = g_changed;
            g_changed = changed;
            hit = grafref(o->k.chgraf.g, meets_changed) != 0;
            g_changed = keep;
        }
        if (!hit) continue;
        const blk &a = anchor ? *anchor : o->anchor;
        ssinvalidate(ws, a.r1, a.r2, a.c1, a.c2, 0, 0x107);
    }
}

u16 ssrepaint(u8 *args, s16 winkind) {
    u8 sub = 0;
    if (!clipraw(&args, &sub)) return 0;
    const u16 keep = painton;
    painton = 1;
    u16 result = 1;
    bool restore = true;
    sswin *front = winkind == WKIND_SHEET ? psswin : nullptr;
    switch (sub) {
    case 0: {
        u8 on = 0;
        if (!clipraw(&args, &on)) {
            painton = keep;
            return 0;
        }
        painton = on ? 1 : 0;
        restore = false;
        break;
    }
    case 1:
    case 2: {
        result = pwin ? 1 : 0;
        for (wind *x = pwin; x; x = x->next) {
            SSetPort(x);
            WNInvalidateRectangle(x->port.portrect);
            if (sub == 2) break;
        }
        WNUpdateWindows();
        break;
    }
    case 3: {
        blk b{};
        wsrec *ws = nullptr;
        result = clipeblk(&args, &b, &ws);
        if (result && front && ws) {
            ssinvalidate(ws, b.r1, b.r2, b.c1, b.c2, 0, 0x107);
            ssupdatews(1);
        }
        break;
    }
    case 4:
        if (front) sspaint(front, -1, LASTRC, -1, LASTRC, 2);
        break;
    case 5: {
        u8 defer = 0;
        if (!clipraw(&args, &defer)) {
            painton = keep;
            return 0;
        }
        sspntflags = defer ? u16(sspntflags | PF_DEFER) : u16(sspntflags & ~PF_DEFER);
        painton = 1;
        restore = false;
        break;
    }
    case 6: {
        u8 on = 0;
        if (!clipraw(&args, &on)) {
            painton = keep;
            return 0;
        }
        paintselecton = on ? 1 : 0;
        result = 0;
        break;
    }
    case 7: {
        s32 id = 0;
        while (cmdend && args < cmdend) {
            result = cliplong(&args, &id);
            if (!result) break;
            if (!front) continue;
            for (chart *o = front->ws ? front->ws->objs : nullptr; o; o = o->next)
                if (s32(o->id) == id) {
                    curw = front;
                    grpaint(o);
                }
        }
        break;
    }
    default:
        break;
    }
    if (restore) painton = keep;
    return result;
}
