// The pop-down list control: the closed box, the open list with its
// arrows, tracking and one-row scrolling.
#include "controls/ctpriv.h"
#include "lib/ustr.h"
#include "shell/invert.h"
#include "shell/resources.h"
#include "shell/window.h"

#include <algorithm>
#include <cstring>

namespace {
// One variable serves all pop-downs. DownPopDown saves sel here before overwriting it, and
// UpPopDown puts it back when the release finds no selection.
s16 old_select = 0;  // the selection before the list opened
u16 up_list = 0;     // direction of the last one-row scroll (1 down)

inline auto &pd(ctrl *c) { return c->k.popdown; }
// The cast keeps comparisons with top and sel signed. ctadditem stops at 32767 items, so the value
// does not turn negative.
inline s16 count(ctrl *c) { return s16(pd(c).count); }
inline s16 &top(ctrl *c) { return reinterpret_cast<s16 &>(pd(c).w[0]); }
// -1 means that no entry is selected. The word is stored unsigned, so every test must go through
// this signed view.
inline s16 &sel(ctrl *c) { return reinterpret_cast<s16 &>(pd(c).w[1]); }
inline s16 margin() { return scaleit(8); }
// Leaves the control's font selected as a side effect, because DQryHeight measures the current
// font.
s16 rowheight(ctrl *c) {
    DSetFont(&c->font);
    return s16(DQryHeight() + scaleit(3));
}
bool hasabove(ctrl *c) { return top(c) > 0; }
// Relies on the row count from the last PopFixUp. With top 2, 3 rows and 6 items, the last visible
// index is 4, which is below 5, so there is more to show.
bool hasbelow(ctrl *c) { return top(c) + pd(c).rows - 1 < count(c) - 1; }
// Title, name and closed box: the rectangle that the closed painting covers.
rctg closedrect(ctrl *c) {
    // The box itself starts below the title and right of the name, so the top left corner comes
    // from the open rectangle to take both in.
    return rctg{pd(c).open.top, pd(c).open.left, pd(c).box.bottom, pd(c).box.right};
}
// A highlighted row's bevel rectangle.
rctg enlarged(const rctg &r) {
    return rctg{s16(r.top + scaleit(1)), s16(r.left - scaleit(2)), s16(r.bottom + scaleit(2)),
                s16(r.right + scaleit(2))};
}
// Without a painter nothing is drawn, but the state changes made by the caller stay. The layout is
// then also not refreshed, since the drawing routines are what call PopFixUp.
void paint(ctdrawfn fn, ctrl *c, ctpainter painter) {
    if (painter) painter(fn, c);
}
void label(ctrl *c, s16 i, const rctg &clip) {
    DSaveClip();
    DIntClipRectangle(clip);
    DSetFont(&c->font);
    const ctitem &it = pd(c).items[i];
    CTDrawText(mkcoor(s16(pd(c).listarea.left + 1), s16(it.r.bottom - DQryDescent())), it.label, it.qkpos);
    DRestoreClip();
}
// Title and name inside the closed rectangle.
void texts(ctrl *c) {
    rctg t = ctinset(closedrect(c), margin());
    draw_title(c, &t);
    draw_name(c, &t);
}
// Depends on rows being up to date, so PopFixUp must run after a change of top before this is
// asked.
bool shown(ctrl *c, s16 i) { return i >= top(c) && i < top(c) + pd(c).rows && i < count(c); }
}  // namespace

ctrl *CTAddPopDown() {
    ctrl *c = ctnewrecord(CT_POPDOWN, nullptr);
    if (!c) return nullptr;
    c->labelfont.color = c->font.color = foreground;
    // Only the top byte of fillback is replaced, with 20. The low 24 bits stay as they were.
    c->frame.fillback = (c->frame.fillback & 0x00FFFFFF) | (20u << 24);
    return c;
}

// Derives the whole layout from the inner rectangle, the fonts and top, and stores it in the
// record. Only the visible items get new rectangles. Those of the others are stale, so callers
// must stay within shown().
void PopFixUp(ctrl *c) {
    auto &d = pd(c);
    const rctg &in = c->inner;
    s16 m = margin(), rh = rowheight(c);
    d.open = in;
    rctg box{in.top, in.left, in.top, in.left};
    s16 width = 0;
    if (c->title && c->title[0] && (c->flags & CTF_TITLE)) {
        box.top = s16(box.top + titlesize(c));
        DSetFont(&c->labelfont);
        width = std::max<s16>(width, s16(DQryTextLength(c->title) + 2 * cth(60)));
    }
    // Only the label at top is measured, not the widest one. PaintPopDown therefore copies sel to
    // top before it calls here.
    if (count(c) && top(c) >= 0 && top(c) < count(c)) {
        DSetFont(&c->font);
        clstr l = d.items[top(c)].label;
        width = std::max<s16>(width, s16((l ? DQryTextLength(l) : 0) + 3));
    }
    if (c->name && c->name[0] && (c->flags & CTF_NAME)) {
        uchar buf[LSTR_BUF];
        // The length byte holds at most 255, and the colon and space need two places, hence the
        // cut at 253. A name of 5 characters is measured as 7.
        u16 n = std::min<u16>(c->name[0], 253);
        memcpy(buf + 1, c->name + 1, n);
        buf[n + 1] = ':';
        buf[n + 2] = ' ';
        buf[0] = u8(n + 2);
        DSetFont(&c->labelfont);
        box.left = s16(box.left + DQryTextLength(buf));
    }
    box.right = std::min<s16>(s16(box.left + 2 * m + width), in.right);
    box.bottom = std::min<s16>(s16(box.top + 2 * m + rh), in.bottom);
    d.listarea = rctg{s16(box.top + m), s16(box.left + m), s16(in.bottom - m), s16(in.right - m)};
    s16 rows = s16((d.listarea.bottom - d.listarea.top) / rh);
    rows = std::max<s16>(rows, 2);
    rows = std::min<s16>(rows, count(c));
    // The area shrinks to whole rows, so no partial row appears at the bottom.
    d.listarea.bottom = s16(d.listarea.top + rows * rh);
    d.open.bottom = s16(d.listarea.bottom + m);
    // Each arrow takes the place of one row. With 5 rows, 10 items and top 0, n drops to 4: items
    // 0 to 3 show above the down arrow. With top 3 both arrows are needed, the slots start one row
    // lower and items 3 to 5 show.
    s16 slot = d.listarea.top, n = rows;
    if (top(c) > 0) {
        slot = s16(slot + rh);
        n--;
    }
    if (top(c) + n - 1 < count(c) - 1) n--;
    d.rows = std::max<s16>(n, 0);
    // Rows end one pixel before the next begins, so the inclusive test in whereinlist matches one
    // row only. With slot 100 and rh 20 the first is 100 to 119, the second 120 to 139.
    for (s16 k = 0; k < d.rows && top(c) + k < count(c); k++)
        d.items[top(c) + k].r =
            rctg{s16(slot + k * rh), d.listarea.left, s16(slot + (k + 1) * rh - 1), d.listarea.right};
    // A nonzero w[2] is an upper limit for the box width. It never widens the box.
    if (d.w[2] && d.w[2] < box.right - box.left) box.right = s16(box.left + d.w[2]);
    d.box = box;
}

void PaintPopDown(ctrl *c) {
    if (!count(c)) return;
    // A selection out of range, such as -1, falls back to the top item. Otherwise top follows the
    // selection, so that PopFixUp sizes the box for the label drawn below.
    if (sel(c) < 0 || sel(c) >= count(c)) sel(c) = top(c);
    else top(c) = sel(c);
    PopFixUp(c);
    rctg r = closedrect(c);
    DSaveClip();
    DIntClipRectangle(r);
    DPaintBorder(&c->frame, r);
    texts(c);
    const rctg &b = pd(c).box;
    rctg clip{s16(b.top + scaleit(3)), b.left, b.bottom, s16(b.right - margin())};
    DSetFont(&c->font);
    DIntClipRectangle(clip);
    const ctitem &it = pd(c).items[sel(c)];
    // The baseline comes from the box, not from the item's own rectangle, which describes its row
    // in the open list.
    CTDrawText(mkcoor(s16(pd(c).listarea.left + 1), s16(b.bottom - margin() - DQryDescent())), it.label, it.qkpos);
    DRestoreClip();
    if (c->flags & CTF_DIMMED) WNGhostRectangle(r);
}

// The arrow bands at the top and bottom of the list area.
static void arrowband(ctrl *c, bool down) {
    const rctg &a = pd(c).listarea;
    DSetFont(&c->font);
    s16 fh = DQryHeight();
    rctg band = down ? rctg{s16(a.bottom - fh + 1), a.left, a.bottom, a.right}
                     : rctg{a.top, a.left, s16(a.top + fh - 1), a.right};
    // The band is filled before the test below, so an arrow that no longer applies is erased.
    ctfill(band, ctface(c));
    if (down ? !hasbelow(c) : !hasabove(c)) return;
    s16 mid = s16((a.left + a.right) / 2);
    // The triangle is fh - 4 high. For a down band ending at 200 with fh 16, the apex is at 198
    // and the base at 186.
    s16 apex = down ? s16(band.bottom - 2) : s16(band.top + 2);
    s16 base = down ? s16(apex - (fh - 4)) : s16(apex + (fh - 4));
    const pen &p = c->frame.frame;
    SSetPen(p.color, p.back, p.width);
    SSetBrush(drsetpattern(p.color, 1), p.back);
    ctpolygon({mkcoor(mid, apex), mkcoor(s16(mid + fh / 2), base), mkcoor(s16(mid - fh / 2), base)});
}
void paintuparrow(ctrl *c) { arrowband(c, false); }
void paintdownarrow(ctrl *c) { arrowband(c, true); }

void DrawPopDown(ctrl *c) {
    PopFixUp(c);
    auto &d = pd(c);
    DSaveClip();
    DPaintBorder(&c->frame, d.open);
    texts(c);
    DIntClipRectangle(d.open);
    // Both bands go before the rows. Where there is no arrow, an item occupies that space, and
    // filling the band later would wipe its label.
    paintuparrow(c);
    paintdownarrow(c);
    for (s16 i = top(c); shown(c, i); i++) {
        ctitem &it = d.items[i];
        if (it.state) {
            rctg e = enlarged(it.r);
            DButtBorder(&e, &c->frame, &c->frame.frame, 0, 0, 0);
            label(c, i, ctinset(e, scaleit(2)));
        } else {
            label(c, i, rctg{s16(it.r.top + scaleit(3)), it.r.left, it.r.bottom, it.r.right});
        }
    }
    DRestoreClip();
}

// Repaints just the selected row after its state has changed, in either direction: a bevel when
// highlighted, a plain fill over the same enlarged area when not.
void drawentry(ctrl *c) {
    if (sel(c) < 0) return;
    PopFixUp(c);
    if (!shown(c, sel(c))) return;
    DSaveClip();
    DIntClipRectangle(pd(c).open);
    ctitem &it = pd(c).items[sel(c)];
    rctg e = enlarged(it.r);
    if (it.state) DButtBorder(&e, &c->frame, &c->frame.frame, 0, 0, 0);
    else ctfill(e, ctface(c));
    label(c, sel(c), ctinset(e, scaleit(2)));
    DRestoreClip();
}

// Looks at the vertical position only; MovePopDown checks the sides itself. Arrow rows belong to
// no item and give -1.
s16 whereinlist(coor p, ctrl *c) {
    s16 v = coor_v(p);
    for (s16 i = top(c); shown(c, i); i++)
        if (v >= pd(c).items[i].r.top && v <= pd(c).items[i].r.bottom) return i;
    return -1;
}

void scrollpop(ctrl *c, u16 down, ctpainter painter) {
    up_list = down;
    if (down ? !hasbelow(c) : !hasabove(c)) return;
    top(c) = s16(top(c) + (down ? 1 : -1));
    paint(DrawPopDown, c, painter);
}

void PopInval(ctrl *c) {
    PopFixUp(c);
    // The open rectangle is invalidated rather than the closed one, so the area the list covered
    // is repainted too.
    WNInvalidateRectangle(pd(c).open);
}

void DownPopDown(ctrl *c, coor, u16, ctpainter painter) {
    if (!count(c)) return;
    old_select = sel(c);
    sel(c) = 0;
    top(c) = 0;
    // Clears every state but the first, so exactly one row starts highlighted whatever was
    // selected before.
    for (s16 i = 0; i < count(c); i++) pd(c).items[i].state = i == 0;
    paint(DrawPopDown, c, painter);
}

// The selected entry loses its highlight; the selection becomes none.
static void unhighlight(ctrl *c, ctpainter painter) {
    if (sel(c) >= 0 && sel(c) < count(c)) {
        // drawentry finds its row through sel, so the state is cleared and painted before sel
        // becomes -1.
        pd(c).items[sel(c)].state = 0;
        paint(drawentry, c, painter);
    }
    sel(c) = -1;
}

// Between the first and last rows, the highlight follows the pointer on calls without bit 0x20.
// Above or below them, only calls with that bit act, each scrolling by one row.
void MovePopDown(ctrl *c, coor p, u16 mods, ctpainter painter) {
    if (!count(c)) return;
    PopFixUp(c);
    auto &d = pd(c);
    // With two rows and both arrows showing, no item row is left, and the index of the last row
    // would fall before top.
    if (d.rows <= 0) return;
    const rctg &first = d.items[top(c)].r, &last = d.items[top(c) + d.rows - 1].r;
    s16 h = coor_h(p), v = coor_v(p);
    bool repeat = mods & 0x20;
    if (v >= first.top && v <= last.bottom) {
        if (h < d.listarea.left || h > d.listarea.right) {
            unhighlight(c, painter);
            return;
        }
        if (repeat) return;
        s16 i = whereinlist(p, c);
        if (i < 0 || i == sel(c)) return;
        unhighlight(c, painter);
        sel(c) = i;
        d.items[i].state = 1;
        paint(drawentry, c, painter);
        return;
    }
    if (!repeat) return;
    // The highlight goes first, while sel still names a visible row. After the scroll no item is
    // selected until the pointer is over a row again.
    unhighlight(c, painter);
    scrollpop(c, v > last.bottom, painter);
}

void UpPopDown(ctrl *c, coor, u16, ctpainter painter) {
    if (!count(c)) return;
    if (sel(c) < 0) {
        sel(c) = old_select;
        if (sel(c) >= 0 && sel(c) < count(c)) pd(c).items[sel(c)].state = 1;
        top(c) = 0;
    } else {
        // Top follows the choice, so the layout computed by PopInval already measures the chosen
        // label.
        top(c) = sel(c);
    }
    paint(PopInval, c, painter);
}
