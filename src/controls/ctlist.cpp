// The list box control: layout, rows, scrolling, selection by mouse and
// by program, and the list sub-commands of the control command.
#include "controls/ctpriv.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/ustr.h"
#include "script/decode.h"
#include "shell/invert.h"
#include "shell/resources.h"
#include "shell/window.h"

#include <algorithm>

// Lays out a list box, keeps its top row and item states in step with the mouse, the scroll bar
// and program calls, and repaints the rows that changed. A painter accepts a draw routine and a
// control but no further argument, so list_index carries it: the item for drawitem, the new top
// row for scrolllist. ListFixUp has to run before hit tests and drawing, since it derives the row
// count, item rectangles and scroll bar limits from the inner rectangle and the font. A press sets
// flag bits that the move handler then follows.
u16 list_index = 0;

namespace {
s16 anchor = 0;  // where a multiple-selection drag began
u16 hilite = 0;  // the state the drag applies

inline auto &lb(ctrl *c) { return c->k.listbox; }
inline s16 count(ctrl *c) { return s16(lb(c).count); }
inline s16 &top(ctrl *c) { return reinterpret_cast<s16 &>(lb(c).w[0]); }
inline bool multiple(ctrl *c) { return lb(c).flags & 0x20; }
// Leaves the control's font set as a side effect. The floor of 1 keeps ListFixUp from dividing by
// zero.
s16 rowheight(ctrl *c) {
    DSetFont(&c->font);
    s16 h = DQryHeight();
    return h > 0 ? h : 1;
}
// Row k of the items area.
rctg row(ctrl *c, s16 k) {
    // Bottom edges are inclusive: with the area's top at 10 and a height of 12, row 2 covers 34 to
    // 45.
    const rctg &a = lb(c).area;
    s16 h = rowheight(c);
    return rctg{s16(a.top + k * h), a.left, s16(a.top + k * h + h - 1), a.right};
}
void paintrow(ctrl *c, s16 item, s16 k) {
    rctg r = row(c, k);
    ctpaintlbitem(c, item, cttl(r), ctbr(r));
}
// CTFixUp lays a control out from its own corner at 0,0, so the bar needs the pointer relative to
// its rectangle.
coor insb(ctrl *c, coor p) {
    return mkcoor(s16(coor_h(p) - lb(c).sbr.left), s16(coor_v(p) - lb(c).sbr.top));
}
s16 maxtop(ctrl *c) { return s16(std::max(0, count(c) - lb(c).rows)); }
}  // namespace

ctrl *CTAddListBox() {
    ctrl *c = ctnewrecord(CT_LISTBOX, nullptr);
    if (!c) return nullptr;
    c->labelfont.color = c->font.color = foreground;
    c->frame.fillback = (c->frame.fillback & 0x00FFFFFF) | (24u << 24);
    return c;
}

// An empty list gives -1, so loops from the top to here do not run.
s16 getlastpos(ctrl *c) { return s16(std::min(top(c) + lb(c).rows - 1, count(c) - 1)); }

// Clamps the top so that no blank rows follow the last item: with 20 items and 6 rows, 17 becomes
// 14. Relies on the row count set by the last ListFixUp.
void gettoppos(ctrl *c, s16 t) {
    if (t > count(c) - 1) t = s16(count(c) - 1);
    if (t < 0) t = 0;
    top(c) = t;
    if (getlastpos(c) == count(c) - 1) top(c) = maxtop(c);
}

void ListFixUp(ctrl *c) {
    auto &l = lb(c);
    const rctg &in = c->inner;
    s16 h = rowheight(c);
    s16 rows = s16((in.bottom - in.top + 1) / h);
    l.rows = std::max<s16>(0, std::min<s16>(rows, count(c)));
    l.area = rctg{in.top, in.left, s16(in.top - 1 + l.rows * h), in.right};
    if (ctrl *sb = l.scrollbar) {
        rctg b{};
        DQryBorderTotal(&c->frame, &b);
        sb->frame = c->frame;
        sb->frame.shadowdx = sb->frame.shadowdy = 0;
        s16 right = s16(in.right + b.right);
        l.sbr = rctg{s16(in.top - b.top), s16(right - cth(340)), s16(in.bottom + b.bottom), right};
        // Must precede the item rectangles set at the end, because row takes its right edge from
        // the area.
        l.area.right = s16(l.sbr.left - (scaleit(5) + b.right));
        CTFixUp(sb, &l.sbr);
    }
    s16 was = top(c);
    gettoppos(c, was);
    if (ctrl *sb = l.scrollbar) {
        auto &v = sb->k.scrollbar.v;
        // The bar's value is replaced only when the clamp moved the top; otherwise a value between
        // two rows, which doscrollbar rounds, survives a layout in mid-drag.
        if (top(c) != was) v[0] = top(c);
        v[4] = l.rows - 1;
        v[2] = v[5] = maxtop(c);
        v[1] = 0;
        sb->k.scrollbar.flags |= SB_LIST;
    }
    // Items out of view keep their old rectangles, which is why hit tests pass the range from the
    // top to getlastpos.
    for (s16 k = 0; k < l.rows && top(c) + k < count(c); k++) l.items[top(c) + k].r = row(c, k);
}

void drawitem(ctrl *c) {
    ListFixUp(c);
    s16 i = s16(list_index);
    if (i >= top(c) && i <= getlastpos(c)) paintrow(c, i, s16(i - top(c)));
}

void drawitems(ctrl *c) {
    ListFixUp(c);
    for (s32 i = top(c); i <= getlastpos(c); i++) paintrow(c, s16(i), s16(i - top(c)));
}

void PaintListBox(ctrl *c) {
    drawitems(c);
    if (ctrl *sb = lb(c).scrollbar) {
        rctg p[2] = {lb(c).sbr, lb(c).sbr};
        CTPaint(sb, p);
    }
}

// Scrolls the rows from the control's top to list_index.
void scrolllist(ctrl *c) {
    ListFixUp(c);
    // The top must still hold the old row here; callers store the new one after painting.
    s16 old = top(c), now = s16(list_index), r = lb(c).rows, h = rowheight(c);
    s16 d = s16(std::abs(now - old));
    const rctg &a = lb(c).area;
    auto item = [&](s16 i, s16 k) {
        if (i >= 0 && i < count(c)) paintrow(c, i, k);
    };
    if (d == 0 || r <= 0) return;
    if (d >= r) {
        for (s16 k = 0; k < r; k++) item(s16(now + k), k);
    } else if (now < old) {
        // With 6 rows and a move up by 2, rows 0 to 3 are copied to 2 to 5, then rows 0 and 1 are
        // painted.
        WNCopyRectangle(mkcoor(a.left, a.top), mkcoor(a.right, s16(a.top + (r - d) * h - 1)),
                        mkcoor(a.left, s16(a.top + d * h)), mkcoor(a.right, s16(a.top + r * h - 1)));
        for (s16 k = 0; k < d; k++) item(s16(now + k), k);
    } else if (old + r - 1 < count(c) - 1) {
        WNCopyRectangle(mkcoor(a.left, s16(a.top + d * h)), mkcoor(a.right, s16(a.top + r * h - 1)),
                        mkcoor(a.left, a.top), mkcoor(a.right, s16(a.top + (r - d) * h - 1)));
        for (s16 k = 0; k < d; k++) item(s16(old + r + k), s16(r - d + k));
    }
}

// Overwrites list_index, so callers that still need its value put it back afterwards.
void lbcmditem(ctrl *c, s16 item, ctpainter painter) {
    if (!painter) return;
    list_index = u16(item);
    painter(drawitem, c);
}

// The top becomes t, the rows scrolled and the thumb moved.
static void settop(ctrl *c, s16 t, ctpainter painter) {
    s16 old = top(c);
    gettoppos(c, t);
    s16 now = top(c);
    if (now == old) return;
    // gettoppos has clamped t; the old top returns so that scrolllist can measure the distance.
    top(c) = old;
    list_index = u16(now);
    if (painter) painter(scrolllist, c);
    top(c) = now;
    if (ctrl *sb = lb(c).scrollbar) {
        movethumb(sb, now - old, painter);
        sb->k.scrollbar.v[0] = now;
    }
}

void putontop(ctrl *c, s16 item, ctpainter painter) { settop(c, item, painter); }

void listboxturnoff(ctrl *c, ctpainter painter) {
    u16 keep = list_index;
    for (s16 i = 0; i < count(c); i++) {
        if (!lb(c).items[i].state) continue;
        lb(c).items[i].state = 0;
        lbcmditem(c, i, painter);
        if (!multiple(c)) break;
    }
    list_index = keep;
}

// Mode 0 unselects the item, 1 selects it, and 2 makes it the sole selection and scrolls it
// towards the top. Items out of range are ignored.
void listboxselect(ctrl *c, s16 item, ctpainter painter, s16 mode) {
    if (item < 0 || item >= count(c)) return;
    ctitem &it = lb(c).items[item];
    switch (mode) {
    case 0:
        if (!it.state) return;
        it.state = 0;
        lbcmditem(c, item, painter);
        break;
    case 1:
        if (it.state) return;
        if (!multiple(c)) listboxturnoff(c, painter);
        it.state = 1;
        lbcmditem(c, item, painter);
        break;
    case 2: {
        u8 keep = lb(c).flags;
        lb(c).flags |= 0x20;  // every selected item goes
        listboxturnoff(c, painter);
        lb(c).flags = keep;
        it.state = 1;
        lbcmditem(c, item, painter);
        putontop(c, item, painter);
        break;
    }
    default: break;
    }
}

// Follows the scroll bar's value.
void doscrollbar(ctrl *c, ctpainter painter) {
    ctrl *sb = lb(c).scrollbar;
    if (!sb) return;
    // Rounds to the nearest row: 3.4 gives 3 and 3.5 gives 4.
    s16 want = s16(sb->k.scrollbar.v[0] + 0.5);
    if (want == top(c) || want < 0 || want > maxtop(c)) return;
    s16 old = top(c);
    list_index = u16(want);
    if (painter) painter(scrolllist, c);
    top(c) = old;
    gettoppos(c, want);
}

// The drag step to item list_index.
void dolistbox(ctrl *c, ctpainter painter) {
    // A miss stored as -1 became 65535 in list_index and turns back into -1 here, which ends the
    // step.
    s16 cur = s16(list_index);
    if (cur < 0 || cur >= count(c)) return;
    ctitem *items = lb(c).items;
    // A state of 2 or more marks an item changed by this drag. With hilite 1 and the anchor at 3,
    // dragging to 6 turns unselected items 4 to 6 into 3; moving back to 4 returns 5 and 6 to 0.
    // Items that already had the wanted state stay unmarked and so keep it when the range shrinks.
    if (multiple(c)) {
        s16 lo = std::min(anchor, cur), hi = std::max(anchor, cur);
        for (s16 i = 0; i < count(c); i++) {
            u16 &st = items[i].state;
            if (i >= lo && i <= hi) {
                if (st == hilite || st == hilite + 2) continue;
                st = u16(hilite + 2);
            } else {
                if (st < 2) continue;
                st = hilite ? 0 : 1;
            }
            lbcmditem(c, i, painter);
        }
    } else if (!items[cur].state) {
        listboxturnoff(c, painter);
        items[cur].state = 1;
        lbcmditem(c, cur, painter);
    }
    list_index = u16(cur);
}

void DownListBox(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (!count(c)) return;
    ListFixUp(c);
    auto &l = lb(c);
    if (l.scrollbar && ctin(l.sbr, p)) {
        // Bit 0x01 ties later moves to the bar even when the pointer leaves it; 0x04 below lets
        // them act on the rows.
        l.flags |= 0x01;
        CTFixUp(l.scrollbar, &l.sbr);
        DownScrollBar(l.scrollbar, insb(c, p), mods, painter);
        doscrollbar(c, painter);
        return;
    }
    s16 item = getitempos(p, top(c), getlastpos(c), l.items, -1);
    if (item < 0) return;
    l.flags |= 0x04;
    ctitem &it = l.items[item];
    if (multiple(c)) {
        anchor = item;
        // Without these modifier bits the other selections go first, so the toggle selects the
        // item. With one, pressing a selected item sets hilite to 0 and the drag unselects.
        if (!(mods & 3)) listboxturnoff(c, painter);
        it.state = it.state ? 0 : 1;
        hilite = it.state;
        lbcmditem(c, item, painter);
    } else if (!it.state) {
        listboxturnoff(c, painter);
        it.state = 1;
        lbcmditem(c, item, painter);
    }
}

void MoveListBox(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (!count(c)) return;
    ListFixUp(c);
    auto &l = lb(c);
    if (l.flags & 0x01) {
        if (l.scrollbar) {
            MoveScrollBar(l.scrollbar, insb(c, p), mods, painter);
            doscrollbar(c, painter);
        }
        return;
    }
    if (!(l.flags & 0x04)) return;
    s16 h = coor_h(p), v = coor_v(p);
    if (ctin(l.area, p)) {
        if (mods & 0x20) return;
        list_index = u16(getitempos(p, top(c), getlastpos(c), l.items, -1));
        dolistbox(c, painter);
        return;
    }
    // Above or below the rows, each call scrolls by one row, and a multiple selection extends to
    // the row at that edge.
    if (h > l.area.left && h < l.area.right) {
        bool below = v > l.area.bottom;
        if (below && top(c) < maxtop(c)) settop(c, s16(top(c) + 1), painter);
        else if (!below && top(c) > 0) settop(c, s16(top(c) - 1), painter);
        if (multiple(c)) {
            ListFixUp(c);
            list_index = u16(below ? getlastpos(c) : top(c));
            dolistbox(c, painter);
        }
    }
    if (!multiple(c)) listboxturnoff(c, painter);
}

void UpListBox(ctrl *c, coor p, u16 mods, ctpainter painter) {
    auto &l = lb(c);
    // Strips the drag marks, 3 to 1 and 2 to 0. ctpaintlbitem draws 3 like 1 and 2 like 0, so no
    // repaint is needed.
    if (multiple(c))
        for (s16 i = 0; i < count(c); i++)
            if (l.items[i].state >= 2) l.items[i].state = u16(l.items[i].state - 2);
    if (l.flags & 0x01) {
        if (l.scrollbar) {
            ListFixUp(c);
            CTFixUp(l.scrollbar, &l.sbr);
            UpScrollBar(l.scrollbar, insb(c, p), mods, painter);
        }
        l.flags &= u8(~0x01);
    }
}

// ---- The list sub-commands -------------------------------------------------------

// Refills the items from a generator of labels; 0 when memory ran out.
template <class F>
static u16 refill(ctrl *c, u16 block, F labels) {
    // The old items go first, so a failure leaves just the labels added before it.
    remctrlitems(c);
    return labels([&](clstr s) { return ctadditem(c, s, block); });
}

// The names of the current worksheet's name table.
static u16 namelist(ctrl *c) {
    return refill(c, 10, [](auto add) {
        for (u32 i = 0; www && i < www->nnames; i++)
            if (www->names[i] && !add(www->names[i]->name())) return u16(0);
        return u16(1);
    });
}

u16 listboxcmd(u8 *cmd, ctrl *c, u16 *paint, ctpainter painter) {
    u8 *cur = cmd;
    u8 code;
    if (!clipraw(&cur, &code)) return 0;
    auto &l = lb(c);
    switch (code) {
    case 70: {
        if (l.scrollbar) {
            *paint = 0;
            return 1;
        }
        ctrl *sb = CTAddScrollBar();
        if (!sb) return 0;
        // The limits in v[2], v[4] and v[5] are provisional: ListFixUp sets them again from the
        // visible rows.
        double n = std::max(0, count(c) - 1);
        auto &v = sb->k.scrollbar.v;
        v[0] = top(c);
        v[1] = 0;
        v[2] = v[5] = n;
        v[3] = v[4] = 1;
        sb->k.scrollbar.flags |= SB_LIST;
        l.scrollbar = sb;
        l.flags |= 0x08;
        return 1;
    }
    case 71:
        if (!l.scrollbar) *paint = 0;
        CTRemove(nullptr, l.scrollbar);
        l.scrollbar = nullptr;
        l.flags &= u8(~0x08);
        return 1;
    case 72:
        return refill(c, 10, [](auto add) {
            for (u32 i = 0; www && i < www->ncustfmts; i++) {
                if (!www->custfmts[i]) continue;
                uchar text[LSTR_BUF];
                custom_unparse(www->custfmts[i], text);
                if (!add(text)) return u16(0);
            }
            return u16(1);
        });
    case 73: {
        ctitem *items;
        s16 index;
        u16 r = getitemindex(&cur, c, &items, &index);
        if (!r) return 0;
        *paint = 0;
        if (r == 3) putontop(c, index, painter);
        return 1;
    }
    case 77: return namelist(c);
    case 78: {
        s16 first, last;
        if (!clipshort(&cur, &first) || !clipshort(&cur, &last)) return 0;
        return refill(c, 20, [&](auto add) {
            // The counter is wider than last: a 16-bit one could not get past 32767 to end the
            // loop. Messages without text are skipped.
            for (s32 n = first; n <= last; n++) {
                uchar *t = getmess(u16(n));
                if (t && !add(t)) return u16(0);
            }
            return u16(1);
        });
    }
    case 79: {
        u8 mode;
        if (!clipraw(&cur, &mode)) return 0;
        switch (mode) {
        case 1: l.flags |= 0x20; *paint = 0; return 1;
        case 0:
            // Raised first so that listboxturnoff clears every selected item instead of stopping
            // at the first.
            l.flags |= 0x20;
            listboxturnoff(c, painter);
            l.flags &= u8(~0x20);
            *paint = 0;
            return 1;
        case 2: {
            uchar **names = nullptr;
            u16 n = 0;
            l.flags |= 0x40;
            if (!WNGetFontList(&names, &n)) return 0;
            return refill(c, 10, [&](auto add) {
                for (u16 i = 0; i < n; i++)
                    if (names[i] && !add(names[i])) return u16(0);
                return u16(1);
            });
        }
        // With no worksheet this keeps the present items, whereas code 77 empties the list.
        case 3: return www ? namelist(c) : 1;
        default: return 1;
        }
    }
    default: return 1;
    }
}
