// Bar, line, layer, step and combination charts: stacking per category
// and slot, the two drawing passes, and the value labels.
#include <algorithm>
#include <vector>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/marker.h"
#include "lib/spline.h"
#include "lib/ustr.h"
#include "shell/event.h"

namespace {

// NOVALUE marks an empty point in sval. combload writes it to both fields of a span, and the
// readers test base alone. FIXEDSLOTS and FIXEDPOINTS are the sizes up to which the static buffers
// serve instead of allocated ones.
enum { NOVALUE = -10000, FIXEDSLOTS = 64, FIXEDPOINTS = 256 };

// One value in world units along the value axis: base is where its bar or band starts, end is
// where it reaches. end lies below base for a negative value. getsval allocates 4 bytes for each
// span, so new fields need a change there too.
struct span2 {
    s16 end, base;
};

// Running sums of one category for each slot: values of 0 and above add to cmax, negative ones to
// cmin, so a stack grows both ways from zero.
double cmaxbuf[FIXEDSLOTS], cminbuf[FIXEDSLOTS];
double *cmax = cmaxbuf, *cmin = cminbuf;
// Results of the last combposi call: the value's end and its start, before any transform. They
// hold until the next call only.
double acur, aprv;
span2 svalbuf[FIXEDPOINTS];
span2 *sval = svalbuf;
// coff is the distance between slot centres as a fraction of one category, boff half a bar's width
// in world units. Both come from offsets, which must run before anything here places a bar or a
// label.
double coff;
s16 boff;

// Limits a sum to 16 bits, so that a far-off coordinate sticks to the edge instead of wrapping
// round to the other side.
s16 sat(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// The count is held to the capacity of the series table as well, so loops up to it stay inside the
// table; it is 0 when there is no table.
s32 seriescount(const graf *g) { return g->series ? std::clamp<s32>(std::min<s32>(g->nseries, g->seriescap), 0, MAXSERIES) : 0; }
s32 points(const graf *g) { return std::max<s32>(g->npoints, 0); }
bool horizontalbars(const graf *g) { return g->graftype == GT_BAR && g->two.w[3]; }

// At least 1, because slotof clamps to 0 .. slots - 1 and the sums need one entry even when no
// series has a slot number.
s32 slots(const graf *g) { return std::max<s32>(g->two.w[1], 1); }

// The slot index of a series in the sums (a combination slot of 0 or less
// is placed as slot 1).
s32 slotof(const graf *g, s32 s) {
    // Slots count from 1 in a combination: slot 3 uses index 2, and a number above the slot count
    // falls into the last slot.
    if (g->graftype == GT_COMBINATION) return std::clamp<s32>(s32(g->series[s].slot) - 1, 0, slots(g) - 1);
    // Stacked bars, and the lines, layers and steps of other types, share the sums of slot 0.
    if (g->two.w[5] || g->graftype != GT_BAR) return 0;
    return std::min<s32>(s, slots(g) - 1);
}

// Points cmax and cmin at the fixed buffers, or at allocated ones above 64 slots. When either
// allocation fails, both are given up and the fixed buffers are set again, so the pointers stay
// usable. A true result needs a later freesums.
bool getsums(const graf *g) {
    s32 n = slots(g);
    cmax = cmaxbuf, cmin = cminbuf;
    if (n <= FIXEDSLOTS) return true;
    cmax = static_cast<double *>(alloc(u32(n) * 8));
    cmin = static_cast<double *>(alloc(u32(n) * 8));
    if (cmax && cmin) return true;
    if_free(&cmax);
    if_free(&cmin);
    cmax = cmaxbuf, cmin = cminbuf;
    return false;
}
void freesums() {
    if (cmax != cmaxbuf) if_free(&cmax);
    if (cmin != cminbuf) if_free(&cmin);
    cmax = cmaxbuf, cmin = cminbuf;
}
void clearsums(const graf *g) {
    s32 n = slots(g);
    std::fill(cmax, cmax + n, 0.0);
    std::fill(cmin, cmin + n, 0.0);
}

// Makes room for one span per series and point: 8 series of 32 points just fit the fixed 256, one
// point more each is allocated. The contents are undefined until combload fills them. Pair a true
// result with freesval.
bool getsval(const graf *g) {
    u32 n = u32(seriescount(g)) * u32(points(g));
    sval = svalbuf;
    if (n <= FIXEDPOINTS) return true;
    sval = static_cast<span2 *>(alloc(n * 4));
    if (sval) return true;
    sval = svalbuf;
    return false;
}
void freesval() {
    if (sval != svalbuf) if_free(&sval);
    sval = svalbuf;
}

// Spans lie series by series, each with points(g) entries, so the point count must not change
// between getsval and freesval. spots uses the same index.
span2 &at(const graf *g, s32 s, s32 p) { return sval[size_t(s) * size_t(points(g)) + size_t(p)]; }

// Reads one value and leaves its span in aprv and acur. Returns 0 for a cell without a number,
// else the value axis, 1 or 2. Stacking relies on clearsums before each category and on calls in
// series order: 3, -2 and 4 in one slot give the spans 0 to 3, 0 to -2 and 3 to 7.
u16 combposi(graf *g, s16 s, s16 p) {
    double v;
    if (!grafvalu(&g->series[s].range1, p, &v)) return 0;
    bool stacked = g->graftype == GT_COMBINATION ? g->series[s].stacked != 0 : g->two.w[5] != 0;
    if (stacked) {
        double &sum = v >= 0 ? cmax[slotof(g, s)] : cmin[slotof(g, s)];
        aprv = sum;
        sum += v;
        acur = sum;
    } else {
        aprv = 0;
        acur = v;
    }
    return g->series[s].valueaxis == 2 ? 2 : 1;
}

// Fills sval for the whole chart; getsval must have succeeded and the axis transforms must be set.
// The point loop is the outer one because the sums belong to one category. Hidden series are
// loaded too, so they keep their place in a stack, as they do in comblayo.
u16 combload(graf *g) {
    if (!getsums(g)) return 0;
    s32 n = seriescount(g), np = points(g);
    for (s32 p = 0; p < np; ++p) {
        clearsums(g);
        for (s32 s = 0; s < n; ++s) {
            u16 r = combposi(g, s16(s), s16(p));
            span2 &e = at(g, s, p);
            if (!r)
                e = {NOVALUE, NOVALUE};
            else if (r == 2)
                e = {tranaxs2(acur), tranaxs2(aprv)};
            else
                e = {tranaxs1(acur), tranaxs1(aprv)};
        }
    }
    freesums();
    return 1;
}

// The series kinds of a combination use the same codes as graftype 0 to 3, so the code below can
// treat both alike.
s16 kindof(const graf *g, s32 s) { return g->graftype == GT_COMBINATION ? g->series[s].kind : g->graftype; }

// Where the label of a value stands by the placement (Part's rule): its
// point and alignment; false for a placement without labels.
bool labelanchor(graf *g, u8 place, s16 kind, double v, s16 along, s16 base, s16 end, s32 o, coor *pos,
                 u16 *flags) {
    // The placements are 0x10 at the base, 0x20 in the middle and 0x40 beyond the end. The sign of
    // o tells on which side of its anchor the label goes.
    bool hbars = horizontalbars(g);
    if (place == 0x20) {
        s16 mid = s16((s32(base) + end) / 2);
        *pos = hbars ? mkcoor(mid, along) : mkcoor(along, mid);
        *flags = 5;
        return true;
    }
    if (place != 0x10 && place != 0x40) return false;
    // At the base the offset still points towards the end, so a bar's label starts inside its
    // foot. A line has no foot, so its sign is turned and the label goes to the other side of the
    // point.
    if (place == 0x10) {
        if (kind == 1) o = -o;
        end = base;
    }
    // Callers pass a line's point as both base and end, which makes o positive whatever the value;
    // the value's own sign decides here. For -5 and placement 0x40 the label thus goes below the
    // point, for 0x10 the two turns cancel and it goes above.
    if (kind == 1 && v < 0) o = -o;
    if (hbars) {
        *pos = mkcoor(sat(end + o), along);
        *flags = o < 0 ? 6 : 4;
    } else {
        *pos = mkcoor(along, sat(end + o));
        *flags = o < 0 ? 9 : 1;
    }
    return true;
}

// ---- Value-label placement ---------------------------------------------------------------
//
// The labels of a drawing (or pick) are placed once, in series and point
// order, in device units. A label belongs visibly to its own point: it
// stands where its placement puts it, or else just beyond its own bar or
// point (moved sideways no further than its middle stays over that bar),
// where it covers no data of another bar or point, no label placed before
// it, no axis with its ticks and labels, and stays inside the plot. A
// label that has no such place is left out.

struct spot {
    // set means that the two rectangles hold a place; omit means that no free place was found and
    // the label is neither drawn nor picked.
    rctg frame, text;
    bool set, omit;
};
std::vector<spot> spots;  // series x points
struct dataitem {
    rctg r;
    s32 s, p;
};

// Rectangles that only touch count as overlapping, so labels keep at least one unit apart. Both
// arguments must have their edges in order, which devicerect sees to.
bool overlaps(const rctg &a, const rctg &b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
bool within(const rctg &a, const rctg &room) {
    return a.left >= room.left && a.right <= room.right && a.top >= room.top && a.bottom <= room.bottom;
}

// The conversion can reverse the order of the edges, so they are put back in order for the
// comparisons in overlaps and within.
rctg devicerect(rctg r) {
    w2vrctg(&r);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (r.left > r.right) std::swap(r.left, r.right);
    return r;
}

// The part of a label that hides what lies under it: its frame when that
// draws a line or a shadow, else its text.
rctg solidpart(graf *g, const spot &l) {
    const border &b = g->valuelabel;
    // The style bits are in the top byte of the border's fill background colour.
    u8 style = u8(b.fillback >> 24);
    bool line = (style & BORDER_FRAME_MASK) && drpattern(b.frame.color);
    return line || (style & BORDER_SHADOW_MASK) ? l.frame : l.text;
}

void shift(spot *l, s32 dx, s32 dy) {
    for (rctg *r : {&l->frame, &l->text})
        *r = rctg{sat(r->top + dy), sat(r->left + dx), sat(r->bottom + dy), sat(r->right + dx)};
}

// The place of a series across a category, in categories from its start. Three bars side by side
// have coff 0.25 and stand at 0.25, 0.5 and 0.75; stacked bars share one centre at 0.5. Outside
// combinations the other kinds start at the category position itself.
double seriesoffset(const graf *g, s32 s) {
    const seri &sr = g->series[s];
    if (kindof(g, s) == 0)
        return g->graftype == GT_COMBINATION ? std::max<s32>(sr.slot, 1) * coff : g->two.w[5] ? coff : (s + 1) * coff;
    return g->graftype == GT_COMBINATION ? std::max<s32>(sr.slot, 1) * coff : 0;
}

// Where labels may stand (device units): inside the plot's frame, and on
// each side where an axis is drawn inside the data rectangle, off the axis
// line.
rctg labelroom(graf *g) {
    // Two units are taken off each side so that a label does not touch the plot's frame. The
    // position codes 0 to 3 are left, right, bottom and top, as comblayo assigns them.
    rctg room = devicerect(g->plotrect), d = devicerect(g->datarect);
    room = rctg{sat(room.top + 2), sat(room.left + 2), sat(room.bottom - 2), sat(room.right - 2)};
    for (s32 k = 0; k < 4; ++k) {
        const axis &x = g->axes[k];
        if (!x.use) continue;
        switch (x.position) {
        case 0: room.left = std::max<s16>(room.left, sat(d.left + 2)); break;
        case 1: room.right = std::min<s16>(room.right, sat(d.right - 2)); break;
        case 2: room.bottom = std::min<s16>(room.bottom, sat(d.bottom - 2)); break;
        case 3: room.top = std::max<s16>(room.top, sat(d.top + 2)); break;
        default: break;
        }
    }
    return room;
}

// The device rectangles of the data that labels must leave visible.
std::vector<dataitem> dataitems(graf *g) {
    std::vector<dataitem> out;
    bool hbars = horizontalbars(g);
    for (s32 s = 0; s < seriescount(g); ++s) {
        const seri &sr = g->series[s];
        if (!sr.state) continue;
        s16 kind = kindof(g, s);
        if (kind < 0 || kind > 3) continue;
        double d = seriesoffset(g, s);
        // Half the extent kept clear round a line's point: at least 2 units, or half the marker
        // and one more. A marker 11 units wide gives 11 / 2 + 1 = 6.
        s32 half = 2;
        symbrec m{sr.mark.color, s16(sr.mark.width), s16(sr.mark.size)};
        if (kind == 1 && symbshape(&m)) half = std::max<s32>(half, DWToVWidth(m.size) / 2 + 1);
        for (s32 p = 0; p < points(g); ++p) {
            span2 e = at(g, s, p);
            if (e.base == NOVALUE) continue;
            s16 a = std::min(e.base, e.end), b = std::max(e.base, e.end);
            rctg r;
            // A bar covers its own width and a step its whole category. A layer counts only as the
            // upright at its point, not the area between points, and a line only as the point
            // itself.
            if (kind == 0) {
                s32 c = tranaxs0(p + d);
                r = hbars ? rctg{sat(c - boff), a, sat(c + boff), b} : rctg{a, sat(c - boff), b, sat(c + boff)};
            } else if (kind == 3) {
                r = rctg{a, tranaxs0(double(p)), b, tranaxs0(double(p) + 1)};
            } else {
                s16 x = tranaxs0(p + d);
                r = rctg{kind == 1 ? e.end : a, x, kind == 1 ? e.end : b, x};
            }
            r = devicerect(r);
            // Lines and layers give rectangles without width, so they are widened here, after the
            // conversion, in device units.
            if (kind == 1 || kind == 2) {
                s32 hh = kind == 1 ? half : 1, hv = kind == 1 ? half : 0;
                r = rctg{sat(r.top - hv), sat(r.left - hh), sat(r.bottom + hv), sat(r.right + hh)};
            }
            out.push_back({r, s, p});
        }
    }
    return out;
}

// Fills spots for comblabl; combload and offsets must come first. Labels are settled one after
// another and keep their place, so the order decides which one gets a contested spot and which is
// moved or omitted.
void placelabels(graf *g) {
    s32 n = seriescount(g), np = points(g);
    // Resets the table even when no series has labels, so that no places of an earlier drawing
    // remain.
    spots.assign(size_t(n) * size_t(np), spot{{}, {}, false, false});
    bool any = false;
    for (s32 s = 0; s < n; ++s) any = any || (g->series[s].state && (g->series[s].labelflags & 0xF0));
    if (!any) return;
    const std::vector<dataitem> items = dataitems(g);
    const rctg room = labelroom(g);
    std::vector<rctg> placed;
    bool hbars = horizontalbars(g);
    std::vector<s32> order;
    for (s32 p = 0; p < np; ++p) {
        order.clear();
        for (s32 s = 0; s < n; ++s) order.push_back(s);
        // the labels of a point from the innermost base, then from the
        // outermost end: a stack's from its foot up, side-by-side bars'
        // from the tallest
        auto outward = [&](s32 s, bool base) {
            span2 e = at(g, s, p);
            s32 v = base ? e.base : e.end;
            // Spans that run downwards are measured with the sign turned, so one comparison serves
            // both directions.
            return e.end >= e.base ? v : -v;
        };
        // Spans 0 to 3 and 3 to 7 of a stack are taken foot first. Bars 0 to 5 and 0 to 9 have
        // equal bases, so the longer one comes first. Full ties keep the series order.
        std::stable_sort(order.begin(), order.end(), [&](s32 a, s32 b) {
            if (outward(a, true) != outward(b, true)) return outward(a, true) < outward(b, true);
            return outward(a, false) > outward(b, false);
        });
        for (s32 s : order) {
            const seri &sr = g->series[s];
            u8 place = sr.labelflags & 0xF0;
            span2 e = at(g, s, p);
            if (!sr.state || !place || e.base == NOVALUE) continue;
            s16 kind = kindof(g, s);
            double d = seriesoffset(g, s), v;
            grafvalu(&sr.range1, s16(p), &v);
            uchar t[LSTR_BUF];
            serilabl(g, s16(s), &v, g->axes[sr.valueaxis == 2 ? AX_VALUE2 : AX_VALUE].maximum, t);
            s16 along = kind == 3 ? s16((s32(tranaxs0(double(p))) + tranaxs0(double(p) + 1)) / 2) : tranaxs0(p + d);
            // A line's point serves as its own base, as combline passes it, so o stays positive
            // and labelanchor goes by the sign of the value.
            s16 base = kind == 1 ? e.end : e.base;
            s32 o = DQryHeight() / 3;
            if (e.end < base) o = -o;
            // the own point's extent across the value direction
            rctg own{};
            // Every value that gets this far has a rectangle if its kind is 0 to 3; for other
            // kinds own stays all zero.
            for (const dataitem &it : items)
                if (it.s == s && it.p == p) own = it.r;
            s32 ownlo = hbars ? own.top : own.left, ownhi = hbars ? own.bottom : own.right;
            auto boxes = [&](u8 how, spot *l) {
                coor pos;
                u16 flags;
                if (!labelanchor(g, how, kind, v, along, base, e.end, o, &pos, &flags)) return false;
                lablboxes(g, pos, flags, t, &l->frame, &l->text);
                l->set = true;
                return true;
            };
            auto free = [&](const spot &l) {
                rctg r = solidpart(g, l);
                if (!within(r, room)) return false;
                // a line's label leaves its own point in sight too
                for (const dataitem &it : items)
                    if (!(it.s == s && it.p == p && kind != 1) && overlaps(r, it.r)) return false;
                for (const rctg &q : placed)
                    if (overlaps(r, q)) return false;
                return true;
            };
            // beside the end, sideways by the smallest step that clears the
            // label while its middle stays over its own point
            auto sideways = [&](spot *l) {
                // The candidates are the shifts that put the label one unit past either edge of
                // each obstacle at its level. With a label at 40 to 60 and an obstacle at 50 to 80
                // they are -11 and 41. If the own bar covers 30 to 55, the new middle 39 is
                // accepted and 91 is not.
                rctg r = solidpart(g, *l);
                s32 lo = hbars ? r.top : r.left, hi = hbars ? r.bottom : r.right;
                std::vector<s32> steps;
                auto consider = [&](const rctg &q) {
                    bool level = hbars ? q.left <= r.right && r.left <= q.right : q.top <= r.bottom && r.top <= q.bottom;
                    if (!level) return;
                    for (s32 dd : {(hbars ? q.top : q.left) - 1 - hi, (hbars ? q.bottom : q.right) + 1 - lo}) {
                        s32 mid = (lo + hi + 2 * dd) / 2;
                        if (ownlo <= mid && mid <= ownhi) steps.push_back(dd);
                    }
                };
                for (const dataitem &it : items) consider(it.r);
                for (const rctg &q : placed) consider(q);
                std::sort(steps.begin(), steps.end(), [](s32 x, s32 y) { return std::abs(x) < std::abs(y); });
                for (s32 dd : steps) {
                    spot c = *l;
                    shift(&c, hbars ? 0 : dd, hbars ? dd : 0);
                    // Each step clears only the obstacle it came from, so the moved label is
                    // tested against everything again.
                    if (free(c)) {
                        *l = c;
                        return true;
                    }
                }
                return false;
            };
            spot l{};
            // A placement code without a label leaves the spot unset; comblabl then finds no
            // anchor either and returns 0.
            if (!boxes(place, &l)) continue;
            // The fallbacks go in order: the asked place, beyond the end, beyond the end moved
            // sideways, and then omission.
            if (!free(l)) {
                boxes(0x40, &l);
                rctg r = solidpart(g, l);
                if (kind == 1 && overlaps(r, own)) {  // beyond its own marker
                    coor pos;
                    u16 flags;
                    // Asked again only for the flags: bit 2 for horizontal bars, or bit 8
                    // otherwise, tells that the label is on the lower side of the value.
                    labelanchor(g, 0x40, kind, v, along, base, e.end, o, &pos, &flags);
                    bool up = hbars ? (flags & 2) == 0 : (flags & 8) == 0;
                    // Moves the label just clear of the marker along the value direction. Device y
                    // grows downwards: with the marker's top at 100 and the label's bottom at 103
                    // the shift is 99 - 103 = -4.
                    if (hbars)
                        shift(&l, up ? own.right + 1 - r.left : own.left - 1 - r.right, 0);
                    else
                        shift(&l, 0, up ? own.top - 1 - r.bottom : own.bottom + 1 - r.top);
                }
                if (!free(l) && !sideways(&l)) l.omit = true;
            }
            // Omitted labels take up no room for those that follow.
            if (!l.omit) placed.push_back(solidpart(g, l));
            spots[size_t(s) * size_t(np) + size_t(p)] = l;
        }
    }
}

// Draws or picks one label, as mode says; the callers stop at a non-zero result. Drawing and
// picking both take the place from spots, so a label is picked where it is seen. The anchor is
// worked out here only when spots has no place for it.
u16 comblabl(graf *g, s16 p, s16 s, s16 along, s16 base, s16 end, coor pick, s16 mode, s16 knob) {
    seri &sr = g->series[s];
    u8 place = sr.labelflags & 0xF0;
    if (!place) return 0;
    double v;
    grafvalu(&sr.range1, p, &v);
    uchar t[LSTR_BUF];
    axis &va = g->axes[sr.valueaxis == 2 ? AX_VALUE2 : AX_VALUE];
    serilabl(g, s, &v, va.maximum, t);
    size_t i = size_t(s) * size_t(points(g)) + size_t(p);
    if (i < spots.size() && spots[i].omit) return 0;
    if (i < spots.size() && spots[i].set) return lablrendbox(g, spots[i].frame, spots[i].text, t, pick, mode, knob);
    s32 o = DQryHeight() / 3;
    if (end < base) o = -o;
    coor pos;
    u16 flags;
    if (!labelanchor(g, place, kindof(g, s), v, along, base, end, o, &pos, &flags)) return 0;
    return lablrend(g, pos, flags, t, pick, mode, knob);
}

void usepen(const pen &p) { SSetPen(p.color, p.back, p.width); }

// With draw set this paints the bars; without it, it walks the same bars and hands their labels to
// comblabl. combline, comblayr and combstep follow the same pattern.
u16 combbar(graf *g, s16 s, u16 draw, coor pick, s16 mode, s16 knob) {
    const seri &sr = g->series[s];
    double d = g->graftype == GT_COMBINATION ? std::max<s32>(sr.slot, 1) * coff
               : g->two.w[5]                 ? coff
                                             : (s + 1) * coff;
    if (draw) {
        SSetBrush(sr.fill.color, sr.fill.back);
        usepen(sr.outline);
    }
    bool hbars = horizontalbars(g);
    for (s32 p = 0; p < points(g); ++p) {
        span2 e = at(g, s, p);
        if (e.base == NOVALUE) continue;
        // hi is derived from lo, not from a second transform, so all bars are equally wide
        // whatever the rounding.
        s32 c = tranaxs0(p + d), lo = c - boff, hi = lo + 2 * boff;
        if (draw) {
            s16 a = e.base, b = e.end;
            // The rectangle needs its edges in order, but the label below gets base and end
            // unsorted, since their order tells which way the bar runs.
            if (b < a) std::swap(a, b);
            rctg r = hbars ? rctg{sat(lo), a, sat(hi), b} : rctg{a, sat(lo), b, sat(hi)};
            if (drpattern(sr.fill.color))
                DPaintRectangle(r);
            else
                DFrameRectangle(r);
        } else if (comblabl(g, s16(p), s, sat((lo + hi) / 2), e.base, e.end, pick, mode, knob)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

// Feed the points in order and set lastpoint on the final one, or an open run misses its closing
// draws. The spline gets the first and the last point of a run three times, which brings the curve
// right to them.
void linerun::point(bool has, bool lastpoint, coor c) {
    if (has && !lastpoint) {
        if (!open) {
            splineload(c), splineload(c), splineload(c);
            open = true;
        } else {
            splinedraw(steps, c);
        }
        last = c;
    } else if (open) {
        // The last point still has to be drawn once here; before a gap, last was already drawn by
        // the previous call. Either way the two draws that follow make it three.
        if (has) splinedraw(steps, c), last = c;
        splinedraw(steps, last);
        splinedraw(steps, last);
        open = false;
    } else if (has) {
        SMoveTo(c);
        SLineTo(c);
    }
}

namespace {

u16 combline(graf *g, s16 s, u16 draw, coor pick, s16 mode, s16 knob) {
    const seri &sr = g->series[s];
    s16 steps = sr.smoothing ? 10 : 1;
    double d = g->graftype == GT_COMBINATION ? std::max<s32>(sr.slot, 1) * coff : 0;
    s32 np = points(g);
    // For an empty point this holds NOVALUE as its height; linerun::point does not use the
    // coordinate then.
    auto point = [&](s32 p) { return mkcoor(tranaxs0(p + d), at(g, s, p).end); };
    if (draw) {
        usepen(sr.line);
        linerun run{steps};
        for (s32 p = 0; p < np; ++p) run.point(at(g, s, p).base != NOVALUE, p == np - 1, point(p));
        return 0;
    }
    for (s32 p = 0; p < np; ++p) {
        span2 e = at(g, s, p);
        if (e.base == NOVALUE) continue;
        if (comblabl(g, s16(p), s, tranaxs0(p + d), e.end, e.end, pick, mode, knob)) return 1;
    }
    return 0;
}

// Splits the series at empty points and makes one closed polygon per run: along the ends, down at
// the last point, back along the bases and up to the start.
u16 comblayr(graf *g, s16 s, u16 draw, coor pick, s16 mode, s16 knob) {
    const seri &sr = g->series[s];
    s16 steps = sr.smoothing ? 10 : 1;
    double d = g->graftype == GT_COMBINATION ? std::max<s32>(sr.slot, 1) * coff : 0;
    s32 np = points(g);
    auto has = [&](s32 p) { return at(g, s, p).base != NOVALUE; };
    auto top = [&](s32 p) { return mkcoor(tranaxs0(p + d), at(g, s, p).end); };
    auto bottom = [&](s32 p) { return mkcoor(tranaxs0(p + d), at(g, s, p).base); };
    if (draw) {
        SSetBrush(sr.fill.color, sr.fill.back);
        usepen(sr.outline);
    }
    s32 p = 0;
    while (p < np) {
        while (p < np && !has(p)) ++p;
        if (p >= np) break;
        // With five points and values at 1, 2 and 4, the first run has first = 1 and stops at end
        // = 3, which is empty, so its last value is at 2. The next run starts at 4, the last
        // point, where no polygon is opened.
        s32 first = p;
        bool open = false;
        // the run's points before its end point
        while (p < np - 1 && has(p)) {
            if (draw) {
                if (!open) {
                    DOpenPolygon();
                    splineload(top(p)), splineload(top(p)), splineload(top(p));
                    open = true;
                } else {
                    splinedraw(steps, top(p));
                }
            } else if (comblabl(g, s16(p), s, tranaxs0(p + d), at(g, s, p).base, at(g, s, p).end, pick, mode, knob)) {
                return 1;
            }
            ++p;
        }
        s32 end = p;  // a point without a value or the last point
        if (!draw) {
            if (has(end) &&
                comblabl(g, s16(end), s, tranaxs0(end + d), at(g, s, end).base, at(g, s, end).end, pick, mode, knob))
                return 1;
        } else if (open) {
            s32 lastv = end;
            if (has(end))
                splinedraw(steps, top(end));
            else
                lastv = end - 1;
            // With the draw just above, or the one in the loop when end is empty, the last top
            // point is drawn three times, as the spline's end needs.
            splinedraw(steps, top(lastv));
            splinedraw(steps, top(lastv));
            SLineTo(bottom(lastv));
            // The way back is a new spline, so its first point is loaded three times again. The
            // straight line before it keeps the curve from rounding the corner.
            splineload(bottom(lastv)), splineload(bottom(lastv)), splineload(bottom(lastv));
            for (s32 i = lastv - 1; i >= first; --i) splinedraw(steps, bottom(i));
            splinedraw(steps, bottom(first));
            splinedraw(steps, bottom(first));
            SLineTo(top(first));
            DClosePolygon();
            if (drpattern(sr.fill.color))
                DPaintPolygon();
            else
                DFramePolygon();
            DKillPolygon();
        }
        // end is either an empty point or the last one, so the search can go on behind it.
        p = end + 1;
    }
    return 0;
}

void vline(s16 x, s32 from, s32 to) {
    SMoveTo(mkcoor(x, sat(from)));
    SLineTo(mkcoor(x, sat(to)));
}

// Draws the steps as one outline: neighbours share an upright, and only the part of it that
// belongs to one of them alone is drawn. pa and pb keep the previous span.
u16 combstep(graf *g, s16 s, u16 draw, coor pick, s16 mode, s16 knob) {
    const seri &sr = g->series[s];
    if (draw) {
        SSetBrush(sr.fill.color, sr.fill.back);
        usepen(sr.outline);
    }
    s32 np = points(g);
    // Each step's left edge is the right edge of the one before, so rounding leaves no gap between
    // them.
    s16 right = tranaxs0(0), pa = 0, pb = 0;
    bool prevhas = false;
    for (s32 p = 0; p < np; ++p) {
        s16 left = right;
        right = tranaxs0(double(p) + 1);
        span2 e = at(g, s, p);
        bool has = e.base != NOVALUE;
        s16 a = e.base, b = e.end;
        // Sorted for drawing only; a label needs the original order of base and end.
        if (draw && a > b) std::swap(a, b);
        if (!draw) {
            if (has && comblabl(g, s16(p), s, s16((s32(left) + right) / 2), a, b, pick, mode, knob)) return 1;
            continue;
        }
        if (has) {
            if (drpattern(sr.fill.color)) DFillRectangle(rctg{a, left, b, right});
            SMoveTo(mkcoor(left, a));
            SLineTo(mkcoor(right, a));
            SMoveTo(mkcoor(right, b));
            SLineTo(mkcoor(left, b));
            if (p == 0 || !prevhas) {
                vline(left, a, b);
            } else {
                // The first test draws the upper part of the upright, the second the lower one.
                // After 0 to 5, a step of 0 to 8 gets a line from 8 to 5 and one of no length at
                // 0. After 0 to 2, a step of 5 to 8 gets both spans in full.
                if (pb < b)
                    vline(left, b, std::max(pb, a));
                else
                    vline(left, pb, std::max(pa, b));
                if (pa > a)
                    vline(left, a, std::min(pa, b));
                else
                    vline(left, pa, std::min(pb, a));
            }
            if (p == np - 1) vline(right, b, a);
        } else if (p != 0 && prevhas) {
            // The run ended at the previous step, so its right edge is drawn here, on the left
            // edge of the empty category.
            vline(left, pa, pb);
        }
        prevhas = has;
        pa = a, pb = b;
    }
    return 0;
}

u16 byseries(graf *g, s16 s, u16 draw, coor pick, s16 mode, s16 knob) {
    switch (kindof(g, s)) {
    case 0: return combbar(g, s, draw, pick, mode, knob);
    case 1: return combline(g, s, draw, pick, mode, knob);
    case 2: return comblayr(g, s, draw, pick, mode, knob);
    case 3: return combstep(g, s, draw, pick, mode, knob);
    default: return 0;
    }
}

void offsets(graf *g) {
    // w[1] is the slot count and w[2] the bar width in percent of the slot distance; 0.005 makes
    // half of it. With 3 slots and 100 percent, coff is 0.25 and half a bar is 0.125 of a
    // category, so neighbouring bars just meet. Taking off tranaxs0(0) turns the position into a
    // length.
    coff = 1.0 / (double(g->two.w[1]) + 1);
    boff = s16(tranaxs0(g->two.w[2] * 0.005 / (double(g->two.w[1]) + 1)) - tranaxs0(0));
}

// The markers of the line series, drawn after the clip to the data
// rectangle is gone, so that a point on its edge shows its whole marker.
void combmarks(graf *g, u16 ascending) {
    s32 n = seriescount(g), np = points(g);
    DGroupOpen();
    for (s32 k = 0; k < n; ++k) {
        // Runs in the same direction as combseri, so markers overlap in the same order as their
        // lines.
        s16 s = s16(ascending ? k : n - 1 - k);
        const seri &sr = g->series[s];
        symbrec m{sr.mark.color, s16(sr.mark.width), s16(sr.mark.size)};
        if (!sr.state || kindof(g, s) != 1 || !symbshape(&m)) continue;
        double d = g->graftype == GT_COMBINATION ? std::max<s32>(sr.slot, 1) * coff : 0;
        for (s32 p = 0; p < np; ++p)
            if (at(g, s, p).base != NOVALUE) symbol(&m, mkcoor(tranaxs0(p + d), at(g, s, p).end));
    }
    DGroupClose();
}

// The first pass paints the data of all series, the second their labels, so no series paints over
// a label. Going down leaves the first series on top.
void combseri(graf *g, u16 ascending) {
    s32 n = seriescount(g);
    for (u16 pass = 1; pass <= 2; ++pass) {
        DGroupOpen();
        for (s32 k = 0; k < n; ++k) {
            s16 s = s16(ascending ? k : n - 1 - k);
            if (WNAbort()) break;
            const seri &sr = g->series[s];
            if (!sr.state || (pass == 2 && !(sr.labelflags & 0xF0))) continue;
            DGroupOpen();
            byseries(g, s, pass == 1, 0, 0, 0);
            DGroupClose();
        }
        DGroupClose();
        if (pass == 1) {
            // Comes between the passes: markers and labels are drawn after the axes' border, and
            // the markers rely on the clip being gone by then.
            axesbord(g);
            if (!WNAbort()) combmarks(g, ascending);
        }
    }
}

} // namespace

void comblayo(graf *g) {
    s32 n = seriescount(g);
    s16 t = g->graftype;
    u16 nslots;
    if (t == GT_COMBINATION) {
        s32 most = 0;
        for (s32 s = 0; s < n; ++s) most = std::max<s32>(most, g->series[s].slot);
        nslots = u16(most);
    } else {
        nslots = u16(g->two.w[5] || t != GT_BAR ? 1 : n);
    }
    // Must be stored before getsums and combposi, as both take the slot count from it.
    g->two.w[1] = nslots;
    if (!getsums(g)) {
        g->error = GE_WORKMEM;
        return;
    }
    // The extremes are kept apart for the two value axes. They cover the ends of the spans, not
    // the bases: 3 and 4 stacked give 3 to 7, without the zero at the foot.
    bool got[2] = {};
    double lo[2] = {}, hi[2] = {};
    for (s32 p = 0; p < points(g); ++p) {
        clearsums(g);
        for (s32 s = 0; s < n; ++s) {
            u16 r = combposi(g, s16(s), s16(p));
            if (!r) continue;
            s32 k = r - 1;
            if (!got[k]) {
                lo[k] = hi[k] = acur;
                got[k] = true;
            } else {
                lo[k] = std::min(lo[k], acur);
                hi[k] = std::max(hi[k], acur);
            }
        }
    }
    freesums();
    for (s32 k = 0; k < 2; ++k) {
        // An axis without any value keeps its settings, and a manual range is not replaced by the
        // one found here.
        if (!got[k]) continue;
        axis &a = g->axes[k ? AX_VALUE2 : AX_VALUE];
        a.use = 1;
        a.role = 2;
        if (!a.manual) a.minimum = lo[k], a.maximum = hi[k];
    }
    axis &c = g->axes[AX_CATEGORY];
    // Points of line and layer charts stand on the category positions themselves, while bars and
    // steps fill the stretch from p to p + 1. labelroom takes any non-zero value as in use.
    c.use = t == 1 || t == 2 ? 1 : 2;
    c.role = 1;
    // Only bar charts lie on their side, so the flag is cleared for the other types before the
    // axes get their positions.
    if (t != GT_BAR) g->two.w[3] = 0;
    bool hbars = horizontalbars(g);
    c.position = hbars ? 0 : 2;
    g->axes[AX_VALUE].position = hbars ? 2 : 0;
    g->axes[AX_VALUE2].position = hbars ? 3 : 1;
    // Comes last because it works with the ranges, uses and positions set above.
    axeslayo(g);
}

void combrend(graf *g) {
    axesrend(g);
    traninit(g, 0);
    // The clip is restored on both error returns, because combseri with its axesbord call is not
    // reached there.
    if (!getsval(g)) {
        g->error = GE_WORKMEM;
        SRestoreClip();
        return;
    }
    if (!combload(g)) {
        freesval();
        g->error = GE_WORKMEM;
        SRestoreClip();
        return;
    }
    // The order matters: combload fills the spans, offsets gives the bar positions, and
    // placelabels needs both. combseri then draws from the result.
    offsets(g);
    placelabels(g);
    s16 t = g->graftype;
    // Stacked bars, layers and steps are drawn from the first series up; all other charts go from
    // the last series down.
    combseri(g, t != GT_COMBINATION && t != 1 && g->two.w[5]);
    freesval();
    spots.clear();
}

// Rebuilds the spans and label places just as combrend does and then walks the labels without
// painting data. Returns 1 at the first series whose label answers, 0 for none or when memory runs
// out; it leaves the chart's error field alone.
u16 pickslab(graf *g, coor pick, u16 mode, u16 knob) {
    traninit(g, 0);
    if (!getsval(g)) return 0;
    if (!combload(g)) {
        freesval();
        return 0;
    }
    offsets(g);
    placelabels(g);
    s32 n = seriescount(g);
    for (s32 s = 0; s < n; ++s) {
        const seri &sr = g->series[s];
        if (!sr.state || !(sr.labelflags & 0xF0)) continue;
        if (byseries(g, s16(s), 0, pick, s16(mode), s16(knob))) {
            freesval();
            spots.clear();
            return 1;
        }
    }
    freesval();
    spots.clear();
    return 0;
}
