// The scroll bar control: geometry, painting, the thumb and the mouse.
#include "controls/ctpriv.h"
#include "shell/invert.h"

#include <algorithm>
#include <cmath>

namespace {
// Passes the wanted place to setthumb, since a painter hands a ctdrawfn nothing but the control.
// movethumb and MoveScrollBar set it just before they paint. These variables are shared by every
// scroll bar, so they describe one press at a time.
s16 delta = 0;          // the thumb's new offset from the track start
double old_pos = 0;     // the value when a thumb drag began
u16 lessshown = 0, moreshown = 0;  // arrows shown pressed

inline auto &sb(ctrl *c) { return c->k.scrollbar; }
// The flag is worked out by sbfixup, so lo, hi, along and span are right only once that has run
// for the present rectangle.
inline bool vert(ctrl *c) { return sb(c).flags & SB_VERTICAL; }
// Start and end of a rectangle along the bar, and a point's position.
inline s16 lo(ctrl *c, const rctg &r) { return vert(c) ? r.top : r.left; }
inline s16 hi(ctrl *c, const rctg &r) { return vert(c) ? r.bottom : r.right; }
inline s16 along(ctrl *c, coor p) { return vert(c) ? coor_v(p) : coor_h(p); }
// A rectangle of the bar from a to b along it, across its whole width.
rctg span(ctrl *c, s16 a, s16 b) {
    const rctg &r = c->inner;
    return vert(c) ? rctg{a, r.left, b, r.right} : rctg{r.top, a, r.bottom, b};
}

void paintarrow(ctrl *c, u16 which, u16 pressed) {
    auto &s = sb(c);
    // Codes 0 and 2 are the up and left arrows at the low end; the others belong to the high end.
    const rctg &r = which == 0 || which == 2 ? s.less : s.more;
    coor tl = cttl(r), br = ctbr(r);
    switch (which) {
    case 0: DrawUpArrow(c, tl, br, pressed); break;
    case 1: DrawDownArrow(c, tl, br, pressed); break;
    case 2: DrawLeftArrow(c, tl, br, pressed); break;
    default: DrawRightArrow(c, tl, br, pressed); break;
    }
}

// The old_fill of each arrow: the pressed state last painted.
void drawless(ctrl *c) {
    static u16 old_fill = 0;
    // Mouse moves call this over and over while the arrow is held; the arrow is drawn again just
    // when its look changes.
    if (lessshown == old_fill) return;
    old_fill = lessshown;
    sbfixup(c);
    paintarrow(c, vert(c) ? 0 : 2, lessshown);
}
void drawmore(ctrl *c) {
    static u16 old_fill = 0;
    if (moreshown == old_fill) return;
    old_fill = moreshown;
    sbfixup(c);
    paintarrow(c, vert(c) ? 1 : 3, moreshown);
}
void drawgrey(ctrl *c) {
    sbfixup(c);
    ctpaintgrey(c);
}

// Where the thumb starts for an offset from the track start.
s16 thumbstart(ctrl *c, s16 d) {
    auto &s = sb(c);
    s16 start = s16(lo(c, s.track) + (d > 0 ? d : 0));
    // With a track from 20 to 120 and a thumb of 15, an offset of -4 gives 20, and 110 gives 130,
    // which is pulled back to 105.
    if (start + s.thumblen > hi(c, s.track)) start = s16(hi(c, s.track) - s.thumblen);
    return start;
}

void paint(ctdrawfn fn, ctrl *c, ctpainter painter) {
    // Without a painter nothing is drawn, but the callers still store the new value, and the next
    // sbfixup places the thumb from it.
    if (painter) painter(fn, c);
}
}  // namespace

// ---- Geometry ---------------------------------------------------------------------

s16 getthumbsize(ctrl *c) {
    auto &s = sb(c);
    double L = hi(c, s.track) - lo(c, s.track), page = s.v[4], sp = s.v[5];
    // In a list the range counts first positions, so the page is added to get the whole length. A
    // track of 100 with page 4 and range 15 gives 100 * 5 / 20 = 25.
    if (s.flags & SB_LIST) return s16(std::trunc(L * (page + 1) / (sp + page + 1) + 0.5));
    if (!disnonzero(sp)) return 0;
    return s16(std::trunc(L * page / sp + 0.5));
}

// Turns a value into a rounded pixel offset from the track start. With travel 80, minimum 10 and
// range 40, the value 20 gives 80 * 10 / 40 = 20. It reads travel, so sbfixup must set that first.
s16 getpos(ctrl *c, double value) {
    auto &s = sb(c);
    if (!disnonzero(s.v[5])) return 0;
    return s16(std::trunc(s.travel * (value - s.v[1]) / s.v[5] + 0.5));
}

// Rebuilds the direction, arrows, track and thumb from the inner rectangle and the values. The
// handlers call it first, so a resize or a changed value needs no other notice. It takes the
// resolution from curwin, which must therefore be the bar's window.
void sbfixup(ctrl *c) {
    auto &s = sb(c);
    const rctg &r = c->inner;
    s16 dx = curwin->port.zdpix, dy = curwin->port.zdpiy;
    // Both sides are converted with their own axis's resolution before they are compared, so
    // unequal horizontal and vertical resolutions don't upset the choice. A square bar counts as
    // vertical.
    s16 wt = d2t(dx, s16(r.right - r.left)), ht = d2t(dy, s16(r.bottom - r.top));
    if (wt <= ht) s.flags |= SB_VERTICAL;
    else s.flags &= u8(~SB_VERTICAL);
    s16 s1 = scaleit(1), s2 = scaleit(2);
    // The arrow's length along the bar matches the bar's width, converted back with the resolution
    // of the other axis. It is also the shortest thumb allowed.
    s16 a = vert(c) ? t2d(dy, wt) : t2d(dx, ht);
    s16 first = lo(c, r), last = hi(c, r);
    s.less = span(c, first, s16(first + a - s1));
    s.more = span(c, s16(last - a + s1), last);
    s.track = span(c, s16(hi(c, s.less) + s2), s16(lo(c, s.more) - s2));
    s16 L = s16(hi(c, s.track) - lo(c, s.track));
    if (L < a) {
        // No room: the arrows meet in the middle.
        s16 mid = s16((first + last) / 2);
        s.less = span(c, first, mid);
        s.more = span(c, mid, last);
        s.track = span(c, mid, mid);
        s.thumb = s.track;
        s.thumblen = 0;
        // A travel of 1, not 0, keeps the mouse handlers from returning early, so the arrows still
        // change the value though there is no thumb.
        s.travel = 1;
        return;
    }
    // Nothing to scroll: the range is zero, or outside a list one page covers it. A travel of 0
    // makes the mouse handlers ignore the bar.
    if (!disnonzero(s.v[5]) || (!(s.flags & SB_LIST) && s.v[4] >= s.v[5])) {
        s.thumb = s.track;
        s.thumblen = 0;
        s.travel = 0;
        return;
    }
    s16 len = a;
    if (s.flags & SB_PROPORTIONAL) len = std::max(getthumbsize(c), a);
    if (len > L) len = L;
    s.thumblen = len;
    // Must come before getpos, which scales by travel.
    s.travel = s16(L - len);
    s16 start = s16(lo(c, s.track) + getpos(c, s.v[0]));
    // Keeps the thumb in the track even when the value lies outside its limits. The bounds can't
    // cross, because len was capped at L.
    start = std::clamp(start, lo(c, s.track), s16(hi(c, s.track) - len));
    s.thumb = span(c, start, s16(start + len));
}

// ---- Painting -----------------------------------------------------------------------

void ctpaintarrow(ctrl *c, u16 which) {
    u16 bit = which == 0 || which == 2 ? SB_LESSHELD : SB_MOREHELD;
    paintarrow(c, which, (sb(c).flags & bit) ? 1 : 0);
}

void ctpaintthumb(ctrl *c) {
    auto &s = sb(c);
    // Also covers arrows that meet in the middle, where the gap is 0.
    if (lo(c, s.more) - hi(c, s.less) < scaleit(5)) return;
    // With no thumb the raised face fills the whole track.
    rctg r = s.thumblen ? s.thumb : s.track;
    DButtBorder(&r, &c->frame, &c->frame.frame, 0, 0, 0);
    ctfill(ctinset(r, scaleit(2)), ctsolidface(c));
}

// Repaints the track on both sides of the thumb and leaves the thumb alone. Each fill stops one
// pixel short of it.
void ctpaintgrey(ctrl *c) {
    auto &s = sb(c);
    if (!s.thumblen) return;
    if (lo(c, s.thumb) > lo(c, s.track)) ctfill(span(c, lo(c, s.track), s16(lo(c, s.thumb) - 1)), ctface(c));
    if (hi(c, s.thumb) < hi(c, s.track)) ctfill(span(c, s16(hi(c, s.thumb) + 1), hi(c, s.track)), ctface(c));
}

void PaintScrollBar(ctrl *c) {
    sbfixup(c);
    ctfill(sb(c).track, ctface(c));
    if (vert(c)) {
        ctpaintarrow(c, 0);
        ctpaintarrow(c, 1);
    } else {
        ctpaintarrow(c, 3);
        ctpaintarrow(c, 2);
    }
    ctpaintthumb(c);
}

// Moves the thumb on screen to delta. sbfixup first puts s.thumb back where the stored value has
// it, and that is taken as the place to copy from, so callers must change v[0] only after
// painting.
void setthumb(ctrl *c) {
    sbfixup(c);
    auto &s = sb(c);
    rctg old = s.thumb;
    s16 start = thumbstart(c, delta);
    if (start == lo(c, old)) return;
    rctg now = span(c, start, s16(start + s.thumblen));
    ctmovethumb(old, now, vert(c), ctface(c));
    s.thumb = now;
}

// Copies the thumb's pixels to the new place, then fills the part of the old place left bare. From
// 20-50 to 30-60 that is 20-29; from 20-50 to 80-110 it is all of 20-50. Both callers return early
// when the thumb hasn't moved.
void ctmovethumb(const rctg &old, const rctg &now, bool vertical, const brush &face) {
    WNCopyRectangle(cttl(old), ctbr(old), cttl(now), ctbr(now));
    rctg bare = old;
    s16 &lo_ = vertical ? bare.top : bare.left, &hi_ = vertical ? bare.bottom : bare.right;
    s16 olo = vertical ? old.top : old.left, ohi = vertical ? old.bottom : old.right;
    s16 nlo = vertical ? now.top : now.left, nhi = vertical ? now.bottom : now.right;
    if (nlo > olo) hi_ = std::min(ohi, s16(nlo - 1));
    else lo_ = std::max(olo, s16(nhi + 1));
    ctfill(bare, face);
}

// Adds change to the value, held between the limits, and moves the thumb to match. At 95 with
// limits 0 and 100, a change of 10 stops at 100.
void movethumb(ctrl *c, double change, ctpainter painter) {
    auto &s = sb(c);
    sbfixup(c);
    if (s.travel == 0 || !disnonzero(s.v[5])) return;
    // The limits may be given in either order; std::clamp needs the lower one first.
    double lo_ = std::min(s.v[1], s.v[2]), hi_ = std::max(s.v[1], s.v[2]);
    double now = std::clamp(s.v[0] + change, lo_, hi_);
    if (s.thumblen && std::fabs(now - s.v[0]) > 1e-14) {
        delta = getpos(c, now);
        paint(setthumb, c, painter);
    }
    // Stored after painting, since setthumb finds the old thumb from this value.
    s.v[0] = now;
}

// ---- Mouse --------------------------------------------------------------------------

void DownScrollBar(ctrl *c, coor p, u16, ctpainter painter) {
    auto &s = sb(c);
    sbfixup(c);
    if (s.travel == 0) return;
    if (ctin(s.less, p)) {
        // The flag tells MoveScrollBar and UpScrollBar which part was pressed, wherever the
        // pointer goes later.
        s.flags |= SB_LESSHELD;
        lessshown = 1;
        paint(drawless, c, painter);
        movethumb(c, -s.v[3], painter);
        return;
    }
    if (ctin(s.more, p)) {
        s.flags |= SB_MOREHELD;
        moreshown = 1;
        paint(drawmore, c, painter);
        movethumb(c, s.v[3], painter);
        return;
    }
    if (!s.thumblen) return;
    if (ctin(s.thumb, p)) {
        s.flags |= SB_DRAG;
        old_pos = s.v[0];
        // Remembers where the thumb was gripped. Pressed at 57 with the thumb at 50 this is 7, so
        // a pointer at 77 puts the thumb at 70.
        s.dragoff = s16(along(c, p) - lo(c, s.thumb));
        return;
    }
    if (along(c, p) < lo(c, s.thumb)) {
        s.flags |= SB_PAGELESS;
        movethumb(c, -s.v[4], painter);
    } else {
        s.flags |= SB_PAGEMORE;
        movethumb(c, s.v[4], painter);
    }
}

void MoveScrollBar(ctrl *c, coor p, u16 mods, ctpainter painter) {
    auto &s = sb(c);
    sbfixup(c);
    if (s.travel == 0) return;
    bool repeat = mods & 0x20;
    if (s.flags & SB_DRAG) {
        if (repeat) return;
        s16 g = cth(400);
        // A drag may stray this far from the bar on any side before the thumb springs back to
        // old_pos.
        rctg near{s16(c->inner.top - g), s16(c->inner.left - g), s16(c->inner.bottom + g), s16(c->inner.right + g)};
        if (ctin(near, p)) {
            delta = s16(along(c, p) - s.dragoff - lo(c, s.track));
            s16 start = thumbstart(c, delta);
            paint(setthumb, c, painter);
            // The reverse of getpos, from the clamped start. At 30 pixels into the track, with
            // travel 80, range 40 and minimum 10, the value is 30 * 40 / 80 + 10 = 25.
            s.v[0] = double(start - lo(c, s.track)) * s.v[5] / s.travel + s.v[1];
        } else {
            movethumb(c, old_pos - s.v[0], painter);
        }
        return;
    }
    if (s.flags & (SB_LESSHELD | SB_MOREHELD)) {
        bool less = s.flags & SB_LESSHELD;
        bool on = ctin(less ? s.less : s.more, p);
        (less ? lessshown : moreshown) = on;
        paint(less ? drawless : drawmore, c, painter);
        // Sliding off the arrow releases its look and pauses the stepping; sliding back resumes
        // both, as the held flag stays set.
        if (on && repeat) movethumb(c, less ? -s.v[3] : s.v[3], painter);
        return;
    }
    if (s.flags & (SB_PAGELESS | SB_PAGEMORE)) {
        bool less = s.flags & SB_PAGELESS;
        // Paging stops once the thumb reaches the pointer, so it doesn't run past and back.
        bool shortof = less ? lo(c, s.thumb) > along(c, p) : hi(c, s.thumb) < along(c, p);
        if (repeat && shortof) movethumb(c, less ? -s.v[4] : s.v[4], painter);
        else paint(drawgrey, c, painter);
    }
}

// Ends the press and redraws what it had changed. The value needs no work here, because the press
// and the moves have already stored it.
void UpScrollBar(ctrl *c, coor, u16, ctpainter painter) {
    auto &s = sb(c);
    sbfixup(c);
    if (s.flags & SB_LESSHELD) {
        s.flags &= u8(~SB_LESSHELD);
        lessshown = 0;
        paint(drawless, c, painter);
    } else if (s.flags & SB_MOREHELD) {
        s.flags &= u8(~SB_MOREHELD);
        moreshown = 0;
        paint(drawmore, c, painter);
    } else if (s.flags & (SB_PAGELESS | SB_PAGEMORE)) {
        s.flags &= u8(~(SB_PAGELESS | SB_PAGEMORE));
        paint(drawgrey, c, painter);
    } else {
        s.flags &= u8(~SB_DRAG);
    }
}
