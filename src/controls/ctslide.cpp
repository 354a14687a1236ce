// The slide bar control: geometry with its scale, painting, the thumb and
// the mouse.
#include "controls/ctpriv.h"
#include "lib/numfmt.h"

#include <algorithm>
#include <cmath>

namespace {
// Set by the mouse handlers and read by drawslidebar, which the painter calls with only the
// control. All slide bars share it.
s16 delta = 0;       // the thumb's new offset from the track start
double old_pos = 0;  // the value when a drag began

inline auto &sl(ctrl *c) { return c->k.slidebar; }
inline bool vert(ctrl *c) { return sl(c).flags & 0x01; }
inline s16 thumblen() { return scaleit(30); }
inline s16 tstart(ctrl *c) { return vert(c) ? sl(c).track.top : sl(c).track.left; }
inline s16 tend(ctrl *c) { return vert(c) ? sl(c).track.bottom : sl(c).track.right; }
inline s16 along(ctrl *c, coor p) { return vert(c) ? coor_v(p) : coor_h(p); }
inline s16 thumbat(ctrl *c) { return vert(c) ? sl(c).thumb.top : sl(c).thumb.left; }

// A scale label: the number in the label format, fixed-point.
void number(ctrl *c, double v, uchar *out) {
    out[0] = 0;
    nformat(&v, out, u16(sl(c).w[2] | 0x10), nullptr);
}
// Judges by the inner rectangle and not by the flag, so it can be asked before SlideFixUp has run.
bool vertshape(ctrl *c) { return c->inner.bottom - c->inner.top >= c->inner.right - c->inner.left; }
// The thumb at offset d from the track start, held inside the track.
rctg thumbrect(ctrl *c, s16 d) {
    s16 start = s16(tstart(c) + (d > 0 ? d : 0));
    // For a track from 10 to 210 and a thumb of 30, an offset of 190 would end at 230, so the
    // start becomes 180.
    if (start + thumblen() > tend(c)) start = s16(tend(c) - thumblen());
    const rctg &t = sl(c).track;
    return vert(c) ? rctg{start, t.left, s16(start + thumblen()), t.right}
                   : rctg{t.top, start, t.bottom, s16(start + thumblen())};
}
// The value the thumb's place stands for.
double valueat(ctrl *c, const rctg &thumb) {
    auto &s = sl(c);
    // A vertical bar has its maximum at the top, so the value falls as the thumb goes down. With
    // maximum 50, range 50 and travel 100, a thumb 20 down gives 50 - 10 = 40. Travel must not be
    // 0 here.
    if (vert(c)) return s.v[2] - double(thumb.top - s.track.top) * s.v[4] / s.travel;
    return double(thumb.left - s.track.left) * s.v[4] / s.travel + s.v[1];
}
void paint(ctdrawfn fn, ctrl *c, ctpainter painter) {
    if (painter) painter(fn, c);
}
}  // namespace

// Works out the direction, scale, track, travel and thumb from the inner rectangle and the values.
// It sets the font itself before measuring labels, and has to run before the flag or the
// rectangles are used.
void SlideFixUp(ctrl *c) {
    auto &s = sl(c);
    const rctg &r = c->inner;
    s16 s2 = scaleit(2), T = thumblen();
    s16 w1 = 0, w2 = 0, widest = 0, lh = 0;
    // w[0] is the number of scale intervals; at 0 there is no scale and no room is kept for
    // labels.
    if (s.w[0]) {
        DSetFont(&c->font);
        uchar a[LSTR_BUF], b[LSTR_BUF];
        number(c, s.v[1], a);
        number(c, s.v[2], b);
        w1 = DQryTextLength(a);
        w2 = DQryTextLength(b);
        widest = std::max(w1, w2);
        lh = s16(DQryHeight() + 1);
    }
    double span = s.v[4];
    if (!vertshape(c)) {
        s.flags &= u8(~0x01);
        // Keeps in half the width of the end label, which would otherwise stick out past the
        // control.
        s16 left = std::max<s16>(s16(r.left + s2), s16(r.left + w1 / 2 + 1));
        s16 right = std::min<s16>(s16(r.right - s2), s16(r.right - (w2 / 2 + 1)));
        s16 stop = s.w[0] ? s16(r.bottom - (ctv(200) + lh)) : r.bottom;
        // The scale begins and ends half a thumb inside the track, so its end marks line up with
        // the thumb's middle at the minimum and maximum.
        s.scale = rctg{stop, s16(left + T / 2), r.bottom, s16(right - T / 2)};
        s.track = rctg{s16(r.top + s2), left, s16(stop - s2), right};
        // Zero or less when the bar is shorter than its thumb; the mouse handlers check for that
        // through still.
        s.travel = s16(right - left - T);
        s16 off = disnonzero(span) ? s16(std::trunc(s.travel * (s.v[0] - s.v[1]) / span + 0.5)) : 0;
        s.thumb = rctg{s.track.top, s16(left + off), s.track.bottom, s16(left + off + T)};
    } else {
        s.flags |= 0x01;
        s16 top = std::max<s16>(s16(r.top + s2), s16(r.top + lh / 2));
        s16 bottom = std::min<s16>(s16(r.bottom - s2), s16(r.bottom - lh / 2));
        // The scale column takes the wider end label plus the length of a major mark.
        s16 sright = s.w[0] ? s16(r.left + widest + cth(200)) : r.left;
        s.scale = rctg{s16(top + T / 2), r.left, s16(bottom - T / 2), sright};
        s.track = rctg{top, s16(sright + s2), bottom, s16(r.right - s2)};
        s.travel = s16(bottom - top - T);
        // Measured down from the maximum, the opposite of the horizontal case.
        s16 off = disnonzero(span) ? s16(std::trunc(s.travel * (s.v[2] - s.v[0]) / span + 0.5)) : 0;
        s.thumb = rctg{s16(top + off), s.track.left, s16(top + off + T), s.track.right};
    }
}

void slidethumb(ctrl *c) {
    rctg t = sl(c).thumb;
    DButtBorder(&t, &c->frame, &c->frame.frame, 0, 0, 0);
    ctfill(ctinset(t, scaleit(2)), ctsolidface(c));
    brush light, dark;
    ctshades(c, &light, &dark);
    s16 s1 = scaleit(1);
    if (vert(c)) {
        s16 mid = s16((t.top + t.bottom) / 2);
        // Two strips side by side form a groove across the thumb. With mid 50 and s1 2, the dark
        // one covers 48 to 49 and the light one 50 to 51.
        ctfill(rctg{s16(mid - s1), s16(t.left + s1), s16(mid - 1), s16(t.right - s1)}, dark);
        ctfill(rctg{mid, s16(t.left + s1), s16(mid + s1 - 1), s16(t.right - s1)}, light);
    } else {
        s16 mid = s16((t.left + t.right) / 2);
        ctfill(rctg{s16(t.top + s1), s16(mid - s1), s16(t.bottom - s1), s16(mid - 1)}, dark);
        ctfill(rctg{s16(t.top + s1), mid, s16(t.bottom - s1), s16(mid + s1 - 1)}, light);
    }
}

void slidelabel(ctrl *c, s16 i, uchar *out) {
    auto &s = sl(c);
    // Without a scale, one interval stands in so that the division works.
    s16 N = s16(s.w[0] ? s.w[0] : 1);
    // Labels count from the left or the top. For 0 to 100 in 4 intervals, label 1 is 25 on a
    // horizontal bar and 75 on a vertical one.
    number(c, vertshape(c) ? s.v[2] - i * s.v[4] / N : s.v[1] + i * s.v[4] / N, out);
}

// Draws the major marks with their labels and the minor marks between them. It divides by N, so
// PaintSlideBar calls it only when w[0] isn't 0.
static void paintscale(ctrl *c) {
    auto &s = sl(c);
    s16 N = s16(s.w[0]), M = s16(s.w[1]);
    const rctg &sc = s.scale;
    const pen &p = c->frame.frame;
    SSetPen(p.color, p.back, p.width);
    s16 major = vert(c) ? cth(200) : ctv(200), minor = vert(c) ? cth(100) : ctv(100);
    s16 lo = vert(c) ? sc.top : sc.left, len = vert(c) ? s16(sc.bottom - sc.top) : s16(sc.right - sc.left);
    s16 prev = lo;
    for (s32 i = 0; i <= N; i++) {
        // Each mark is placed from the scale's start, so rounding doesn't add up: a length of 100
        // in 3 intervals gives 0, 33, 67 and 100.
        s16 at = s16(lo + std::trunc(double(i) * len / N + 0.5));
        uchar t[LSTR_BUF];
        slidelabel(c, s16(i), t);
        if (vert(c)) {
            DDrawLine(mkcoor(s16(sc.right - major), at), mkcoor(sc.right, at));
            SJustifyText(mkcoor(s16(sc.right - major), at), t, 6);
        } else {
            DDrawLine(mkcoor(at, sc.top), mkcoor(at, s16(sc.top + major)));
            SJustifyText(mkcoor(at, s16(sc.top + major)), t, 9);
        }
        // Minor marks fill the gap back to the previous major mark, so the first major mark has
        // none to draw.
        for (s32 j = 0; i > 0 && M > 0 && j <= M; j++) {
            s16 m = s16(prev + std::trunc(double(j) * (at - prev) / M + 0.5));
            if (vert(c)) DDrawLine(mkcoor(s16(sc.right - minor), m), mkcoor(sc.right, m));
            else DDrawLine(mkcoor(m, sc.top), mkcoor(m, s16(sc.top + minor)));
        }
        prev = at;
    }
}

void PaintSlideBar(ctrl *c) {
    SlideFixUp(c);
    DSetFont(&c->font);
    if (sl(c).w[0]) paintscale(c);
    // A negative inset widens the rectangle, which puts the border around the track and not on it.
    rctg g = ctinset(sl(c).track, s16(-scaleit(2)));
    DButtBorder(&g, &c->frame, &c->frame.frame, 0, 1, 0);
    ctfill(sl(c).track, ctface(c));
    slidethumb(c);
}

// SlideFixUp resets the thumb to the stored value's place, which is where its pixels are copied
// from. The mouse handlers therefore store the new value after painting.
void drawslidebar(ctrl *c) {
    DSetFont(&c->font);
    SlideFixUp(c);
    rctg old = sl(c).thumb, now = thumbrect(c, delta);
    if (thumbat(c) == (vert(c) ? now.top : now.left)) return;
    ctmovethumb(old, now, vert(c), ctface(c));
    sl(c).thumb = now;
}

// A bar without a range, or too short for its thumb, ignores presses.
static bool still(ctrl *c) { return !disnonzero(sl(c).v[4]) || sl(c).travel <= 0; }

void DownSlideBar(ctrl *c, coor p, u16, ctpainter painter) {
    if (!disnonzero(sl(c).v[4])) return;
    SlideFixUp(c);
    if (still(c)) return;
    auto &s = sl(c);
    if (ctin(s.thumb, p)) {
        s.flags |= 0x02;
        old_pos = s.v[0];
        s.dragoff = s16(along(c, p) - thumbat(c));
        return;
    }
    // A press beside the thumb centres it on the pointer: at 120, with the track at 10 and a thumb
    // of 30, delta is 95. The drag flag stays clear, so moves after such a press do nothing.
    delta = s16(along(c, p) - thumblen() / 2 - tstart(c));
    // Taken from the clamped rectangle, so the value agrees with the thumb as drawn.
    double v = valueat(c, thumbrect(c, delta));
    paint(drawslidebar, c, painter);
    s.v[0] = v;
}

void MoveSlideBar(ctrl *c, coor p, u16 mods, ctpainter painter) {
    auto &s = sl(c);
    // Only a drag begun on the thumb counts, and repeat calls without a move are skipped.
    if (!disnonzero(s.v[4]) || !(s.flags & 0x02) || (mods & 0x20)) return;
    SlideFixUp(c);
    if (still(c)) return;
    s16 g = cth(400);
    rctg near{s16(c->inner.top - g), s16(c->inner.left - g), s16(c->inner.bottom + g), s16(c->inner.right + g)};
    double v;
    if (ctin(near, p)) {
        delta = s16(along(c, p) - s.dragoff - tstart(c));
        v = valueat(c, thumbrect(c, delta));
    } else {
        // Too far from the bar, the thumb returns to where the drag began. For 0 to 100 with
        // travel 200 and old_pos 25, the offset is 50 when horizontal and 150 when vertical.
        double off = vert(c) ? s.v[2] - old_pos : old_pos - s.v[1];
        delta = s16(std::trunc(off * s.travel / s.v[4] + 0.5));
        // Restores the exact value, free of pixel rounding.
        v = old_pos;
    }
    paint(drawslidebar, c, painter);
    s.v[0] = v;
}

void UpSlideBar(ctrl *c, coor, u16, ctpainter) { sl(c).flags &= u8(~0x02); }
