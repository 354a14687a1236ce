// The box of three-dimensional charts: back walls, floor, base slab, the
// value axis and the floor axes with their ticks, grids, labels and titles,
// text blocks in the box's planes, and the projected places of axes and
// titles for picking.
#include <algorithm>
#include <vector>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "lib/numfmt.h"
#include "objects/objects.h"
#include "shell/event.h"

namespace {
// Clamps to the 16-bit range of world coordinates, so an oversized sum sticks at the limit instead
// of wrapping to the other side of the box: 40000 becomes 32767.
s16 sat(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
bool haspat(const pen &p) { return drpattern(p.color) != 0; }
bool haspat(const brush &b) { return drpattern(b.color) != 0; }
void setpen(const pen &p) { SSetPen(p.color, p.back, p.width); }
void setbrush(const brush &b) { SSetBrush(b.color, b.back); }
// A line with pen p; a pen without pattern only moves.
void seg(const pen &p, coor3d to) {
    if (haspat(p)) {
        setpen(p);
        line3(to);
    } else {
        move3(to);
    }
}
// Picks a coordinate by direction number: 0 is x (h), 1 is y (v) and 2 is z. The dir, up and plane
// arguments of the text routines use these numbers, whereas pt3 takes its values in the order y,
// x, z.
s16 &coord(coor3d &c, s16 a) { return a == 0 ? c.h : a == 1 ? c.v : c.z; }
// Converts twips to world units. With 1440 twips to the inch, dr3d_scal counts as units per inch,
// so 720 twips give half of it. The product is taken in 64 bits before the division.
s16 twips3(s32 t) { return sat(s64(t) * dr3d_scal / 1440); }

// Device boxes of the floor-axis labels drawn since the box was begun.
std::vector<rctg> floorlabels;
// Boxes that merely touch count as overlapping, because the comparisons include equality.
bool coversfloorlabel(const rctg &b) {
    for (const rctg &f : floorlabels)
        if (b.left <= f.right && f.left <= b.right && b.top <= f.bottom && f.top <= b.bottom) return true;
    return false;
}

// A closed polygon of n points, painted with b when it has a pattern,
// else framed with the current pen.
void polygon3(const coor3d *p, int n, const brush *b) {
    DOpenPolygon();
    move3(p[0]);
    for (int i = 1; i < n; i++) line3(p[i]);
    line3(p[0]);
    DClosePolygon();
    if (b && haspat(*b)) {
        setbrush(*b);
        DPaintPolygon();
    } else {
        DFramePolygon();
    }
    DKillPolygon();
}

// Tick offsets of a style: major start, end, minor start, end.
void tickoffs(u8 style, s16 t, s16 o[4], bool floor) {
    // Offsets run across the axis from its edge, with negative values outside the box. For t = 80,
    // style 1 gives 0 to 80, style 2 gives -40 to 40 and style 3 gives -80 to 0; minor ticks are
    // half as long. Other styles give ticks of no length.
    switch (style) {
    case 1: o[0] = 0, o[1] = t, o[2] = 0, o[3] = s16(t / 2); break;
    case 2: o[0] = s16(-t / 2), o[1] = s16(t / 2), o[2] = s16(-t / 4), o[3] = s16(t / 4); break;
    case 3: o[0] = s16(-t), o[1] = 0, o[2] = s16(-t / 2), o[3] = 0; break;
    default: o[0] = o[1] = o[2] = o[3] = 0;
    }
    // Floor ticks keep only their outward part: style 2 with t = 80 shrinks from -40..40 to
    // -40..0, and style 1, which lies wholly inside, vanishes.
    if (floor) {
        if (style == 1) o[0] = o[1] = o[2] = o[3] = 0;
        for (int i = 0; i < 4; i++) o[i] = std::min<s16>(o[i], 0);
    }
}

// The label of a value at a tick by the axis's own format.
void formatlabel(axis *a, double v, lstr text) {
    // When bits 4 to 7 of the format are zero, the low four bits become 10 and bit 15 is cleared.
    // The result is written back to the axis, so formatting a label can change the chart's own
    // data.
    if (((a->labelformat >> 4) & 15) == 0) a->labelformat = u16((a->labelformat & 0x7FF0) | 10);
    nformat(&v, text, a->labelformat, nullptr);
}

// Walks the major divisions of an axis: p_i and step_i.
struct divwalk {
    axis *a;
    double p = 0, step = 0;
    // Must be called with i = 0, 1, 2 and so on without gaps, since p is built up from the step
    // left by the previous call. With positions 0, 10 and 30, the calls give p = 0, 10, 30 and
    // steps 10, 20. At the last division step keeps its old value, so callers draw no minor marks
    // there.
    void at(s16 i) {
        if (i == 0) {
            p = axisposi(a, 0);
            step = axisposi(a, 1) - p;
            return;
        }
        p += step;
        if (i < a->majordiv) step = axisposi(a, s16(i + 1)) - p;
    }
    // Minor divisions need a numeric spacing to split, more than one part, and at least one
    // visible pen among the tick and minor grid pens; otherwise the inner loop is skipped
    // altogether.
    bool minors() const {
        return a->use != 2 && (a->role == 2 || a->manual) && a->minordiv > 1 &&
               (haspat(a->axispen) || haspat(a->minorpen));
    }
};

// Decides which vertical edge carries the value axis: up to 45 degrees of remainder rotation it is
// the one at x = 0, y = ext3y, beyond that the one at x = ext3x, y = 0. Drawing, picking and the
// wall outlines must all agree on this limit.
bool leftsided(const graf *g) { return view3rem(g) <= 45; }

// Replaces the driver's viewport and world, so callers outside a drawing hold a view3guard around
// it. The driver gets only the rotation within a quarter turn; the whole quarters go into
// axe3_smod. A rotation of 130 is thus 40 here with axe3_smod at 1.
void view3setup(graf *g) {
    rctg pix = plot3pix(g);
    D3DSetScale();
    DSetViewport(pix);
    view3d v = view3of(g);
    v.rotation = s16(v.rotation % 90);
    D3DSetWorld(&g->box3lo, &g->box3hi, &v, 1);
}

coor toview(coor3d p) {
    D3DWorldToView(&p);
    return mkcoor(p.h, p.v);
}

// The largest point size of a block's lines.
u8 blockpoints(textblk *t) {
    // Both ends of the source range are inclusive, and the longer side gives the number of lines:
    // rows 2 to 4 in one column make three. Lines without text are skipped, so a block with none
    // yields 0.
    s32 rows = s32(t->source.r2) - t->source.r1 + 1, cols = s32(t->source.c2) - t->source.c1 + 1;
    u8 points = 0;
    uchar text[LSTR_BUF];
    for (s32 i = 0, n = std::max(rows, cols); i < n; i++) {
        grstyle st{};
        if (graftext(&t->source, s16(i), text, &st)) points = std::max(points, st.font.size);
    }
    return points;
}
} // namespace

// Draws the frame and fill of a text block, then shrinks r by the border widths so that the caller
// lays its text inside. r holds the up start, dir start, up end and dir end. A block whose
// fillback has a zero top byte leaves r untouched.
void bordren3(textblk *t, s16 r[4], s16 dir, s16 up, s16 plane, s16 at) {
    if (u8(t->frame.fillback >> 24) == 0) return;
    rctg b{};
    DQryBorderTotal(&t->frame, &b);
    s16 top = twips3(b.top), left = twips3(b.left), bottom = twips3(b.bottom), right = twips3(b.right);
    coor3d p[4]{};
    // The two tables pair up to walk around the rectangle corner by corner; another order would
    // make the outline cross itself.
    const s16 al[4] = {r[1], r[3], r[3], r[1]}, ul[4] = {r[0], r[0], r[2], r[2]};
    for (int i = 0; i < 4; i++) {
        coord(p[i], dir) = al[i];
        coord(p[i], up) = ul[i];
        coord(p[i], plane) = at;
    }
    brush fill{t->frame.fill, t->frame.fillback};
    DGroupOpen();
    // polygon3 sets no pen of its own, so the frame pen has to be current before the call for the
    // case where the fill has no pattern.
    if (haspat(t->frame.frame)) setpen(t->frame.frame);
    polygon3(p, 4, &fill);
    DGroupClose();
    r[1] = sat(s64(r[1]) + left);
    r[3] = sat(s64(r[3]) - right);
    // For text along z with x as its up direction, r[0] is the larger number, so moving inward
    // means subtracting at the top and adding at the bottom.
    if (dir == 2 && up == 0) {
        r[0] = sat(s64(r[0]) - top);
        r[2] = sat(s64(r[2]) + bottom);
    } else {
        r[0] = sat(s64(r[0]) + top);
        r[2] = sat(s64(r[2]) - bottom);
    }
}

// Draws the lines of a block into a rectangle given by two packed corners, each with the up
// coordinate in the high half and the dir coordinate in the low half. It returns before opening a
// group when there is nothing to draw, which keeps the groups balanced.
void textren3(textblk *t, u32 c1, u32 c2, s16 dir, s16 up, s16 plane, s16 at) {
    if (WNAbort() || !t || t->source.r1 == BLK_NONE || t->position == TB_HIDDEN) return;
    DGroupOpen();
    // Casting each half back to s16 restores negative values: 0xFFF60014 unpacks to up = -10 and
    // dir = 20.
    s16 r[4] = {s16(c1 >> 16), s16(c1 & 0xFFFF), s16(c2 >> 16), s16(c2 & 0xFFFF)};
    bordren3(t, r, dir, up, plane, at);
    s32 q = 0;
    // Only a filled block gets inner padding. It is the largest point size divided by the padding
    // value, at 72 points to the inch: 12 points with padding 2 give a twelfth of an inch. Padding
    // 0 means one point and also avoids dividing by zero.
    if (u8(t->frame.fillback >> 24) || drpattern(t->frame.fill)) {
        s64 pts = blockpoints(t);
        q = s32(t->padding ? pts * dr3d_scal / (s64(t->padding) * 72) : dr3d_scal / 72);
    }
    s32 avail = s32(r[3]) - r[1] - 2 * q;
    // The anchor starts midway along dir and at the r[2] edge, moved inward by the padding. Later
    // lines step from there towards r[0].
    coor3d base{};
    coord(base, dir) = sat((s32(r[1]) + r[3]) / 2);
    coord(base, up) = sat(dir == 2 && up == 0 ? s64(r[2]) + q : s64(r[2]) - q);
    coord(base, plane) = at;
    s32 rows = s32(t->source.r2) - t->source.r1 + 1, cols = s32(t->source.c2) - t->source.c1 + 1;
    s32 adv = 0;
    bool seen = false;
    uchar text[LSTR_BUF];
    auto met = [](int i) { return s32(s64(dr3d_fmet[i]) * dr3d_fscl / 864); };
    for (s32 i = 0, n = std::max(rows, cols); i < n; i++) {
        grstyle st{};
        if (!graftext(&t->source, s16(i), text, &st)) {
            // An empty line adds space only once some line has been drawn, so leading empty lines
            // do not shift the text.
            if (adv) adv += met(1) + met(0);
            continue;
        }
        D3DSetFont(&st.font);
        coor3d a = base;
        s32 b = coord(base, dir);
        // Text along y runs towards smaller coordinates, so its near end is the higher number.
        // With r[1] = 100, r[3] = 300 and q = 10, avail is 180 and the ends are 110 and 290,
        // swapped for dir 1.
        s32 nearend = dir == 1 ? b + avail / 2 : b - avail / 2, farend = dir == 1 ? b - avail / 2 : b + avail / 2;
        u16 flags;
        // Bits 12 and 13 of the format choose the alignment: 2 keeps the centre anchor, 3 moves it
        // to the far end, and other values start at the near end.
        switch ((st.fmt >> 12) & 3) {
        case 2: flags = 9; break;
        case 3: flags = 10, coord(a, dir) = sat(farend); break;
        default: flags = 8, coord(a, dir) = sat(nearend);
        }
        if (seen) {
            adv += met(2);
            s32 u = coord(base, up);
            coord(a, up) = sat(up == 0 && dir != 1 ? u + adv : u - adv);
        }
        S3DJustifyText(&a, dir, up, flags, text);
        adv += met(1) + met(0);
        seen = true;
    }
    DGroupClose();
}

// Draws one floor axis in passes. Mode 0 draws ticks and labels, and on surface charts the grid
// too; mode 1 draws the side of the base slab and the grid; mode 2 draws just the axis line and
// title.
void axisren3(graf *g, s16 k, s16 mode) {
    if (WNAbort() || g->toosmall) return;
    axis *a = &g->axes[k];
    u16 q = axe3_smod;
    // Each quarter turn swaps the box edges of the two floor axes. At rotation 100, q is 1, so
    // axis 0 runs along y and axis 1 along x.
    bool alongx = (k == 0 && !(q & 1)) || (k == 1 && (q & 1));
    s16 extent = alongx ? g->ext3x : g->ext3y, across = alongx ? g->ext3y : g->ext3x;
    auto at = [alongx](s32 along, s32 acr, s32 z) { return alongx ? pt3(acr, along, z) : pt3(along, acr, z); };
    s16 base = g->base3;
    if (mode == 1 || mode == 2) {
        // The side is drawn only when these three points project with a positive cross product.
        // The second and third points trade places between the two directions so that the sign
        // means the same for both sides.
        coor3d p1 = pt3(0, 0, base), p2 = alongx ? pt3(0, g->ext3x, base) : pt3(0, 0, 100),
               p3 = alongx ? pt3(0, 0, 100) : pt3(g->ext3y, 0, base);
        if (cross3(p1, p2, p3)) {
            if (mode == 1) {
                if (haspat(g->three.floorpen)) setpen(g->three.floorpen);
                coor3d f[4] = {at(0, 0, base), at(extent, 0, base), at(extent, 0, 0), at(0, 0, 0)};
                polygon3(f, 4, &g->three.base);
            } else if (a->display) {
                move3(at(0, 0, base));
                seg(a->axispen, at(extent, 0, base));
                s16 H, W, p = textsiz3(&a->title, &H, &W);
                if (p) {
                    // Centres the title on the edge: extent 1000 and width 400 give 300 to 700. A
                    // title wider than the edge gets a negative start and sticks out equally at
                    // both ends.
                    s32 c = (s32(extent) - W) / 2;
                    u32 c1 = (u32(u16(sat(s64(base) + p))) << 16) | u16(sat(c));
                    u32 c2 = (u32(u16(sat(s64(base) + p + H))) << 16) | u16(sat(s64(c) + W));
                    textren3(&a->title, c1, c2, alongx ? 0 : 1, 2, alongx ? 1 : 0, 0);
                }
            }
        }
        if (mode == 2) return;
    }
    if (a->display < 2) return;
    if (a->role == 2 || a->manual) D3DSetFont(&g->labelstyle.font);
    tranload(g, a, &graf_trn0, 1);
    // Overrides the loaded origin and length so that the scale follows the turned box. In the last
    // two quarters it starts at the far end with a negative length: k = 1 with q = 2 gives case 3,
    // running from ext3y down to 0.
    switch ((k + q) % 4) {
    case 0: graf_trn0.origin = 0, graf_trn0.length = g->ext3x; break;
    case 1: graf_trn0.origin = 0, graf_trn0.length = g->ext3y; break;
    case 2: graf_trn0.origin = g->ext3x, graf_trn0.length = -g->ext3x; break;
    default: graf_trn0.origin = g->ext3y, graf_trn0.length = -g->ext3y;
    }
    s16 o[4];
    tickoffs(a->tickstyle, twips3(a->ticklength), o, true);
    s16 loff = sat(-s64(twips3(axisloff(a))));
    u16 f = g->three.surfflags;
    s16 gz = g->graftype == GT_SURFACE ? base : 0;
    bool grids = mode == 1 || (mode == 0 && g->graftype == GT_SURFACE && !((f & 8) && (f & 1)));
    const pen &fp = g->three.floorpen;
    divwalk w{a};
    uchar text[LSTR_BUF];
    DGroupOpen();
    // The test for i >= 0 ends the loop if the 16-bit counter wraps, which would happen with
    // majordiv at 32767.
    for (s16 i = 0; i <= a->majordiv && i >= 0; i++) {
        if (WNAbort()) break;
        w.at(i);
        if (w.minors() && i < a->majordiv) {
            for (s16 m = 1; m < a->minordiv; m++) {
                // Minor marks split the step evenly and leave out both ends, which belong to major
                // ticks: p = 10, step = 10 and minordiv = 4 give 12.5, 15 and 17.5.
                s16 c = tranaxs0(w.p + m * w.step / a->minordiv);
                if (grids && haspat(a->minorpen)) {
                    move3(at(c, 0, gz));
                    seg(a->minorpen, at(c, across, gz));
                }
                if (mode == 0 && haspat(a->axispen)) {
                    move3(at(c, o[2], base));
                    seg(a->axispen, at(c, o[3], base));
                }
            }
        }
        s16 c = tranaxs0(w.p);
        // The first and last grid lines fall on the floor's outline, so they are drawn only when
        // the floor pen has zero width or no pattern.
        if (grids && haspat(a->majorpen) && ((i > 0 && i < a->majordiv) || fp.width == 0 || !haspat(fp))) {
            move3(at(c, 0, gz));
            seg(a->majorpen, at(c, across, gz));
        }
        if (mode != 0) continue;
        if (haspat(a->axispen)) {
            move3(at(c, o[0], base));
            seg(a->axispen, at(c, o[1], base));
        }
        // With use 2 the labels name the spaces between ticks, so the last tick has none; category
        // labels are then centred half a unit further on.
        if (a->use == 2 && i == a->majordiv) continue;
        text[0] = 0;
        if (graf_trn0.kind == 1) {
            cellstyle st{};
            axislabl(g, a, i, &st, text);
            D3DSetFont(&st.font);
            if (a->use == 2) c = tranaxs0(w.p + 0.5);
        } else {
            formatlabel(a, w.p, text);
        }
        coor3d anchor = at(c, loff, base);
        rctg box{};
        // The box is measured with the same anchor, directions and flags as the text drawn below,
        // since valueaxis relies on it to keep its own labels clear.
        if (alongx ? D3DTextBox(&anchor, 1, 0, 4, text, &box) : D3DTextBox(&anchor, 0, 1, 6, text, &box))
            floorlabels.push_back(box);
        if (alongx)
            S3DJustifyText(&anchor, 1, 0, 4, text);
        else
            S3DJustifyText(&anchor, 0, 1, 6, text);
    }
    DGroupClose();
}

namespace {
// The vertical value axis: ticks, grid lines, labels and title.
void valueaxis(graf *g) {
    axis *a = &g->axes[AX_VALUE];
    bool left = leftsided(g);
    s16 ey = g->ext3y, ex = g->ext3x;
    auto at = [&](s32 off, s32 z) { return left ? pt3(ey, off, z) : pt3(off, ex, z); };
    // A grid line runs from the axis edge along one wall to the back corner G0, then along the
    // other wall to Q0. grid only lifts these points to the height z; the starting point is
    // wherever the pen was left.
    coor3d G0 = pt3(ey, ex, 0), Q0 = left ? pt3(0, ex, 0) : pt3(ey, 0, 0);
    auto grid = [&](const pen &p, s16 z) {
        coor3d gg = G0, qq = Q0;
        gg.z = qq.z = z;
        seg(p, gg);
        seg(p, qq);
    };
    s32 room = 0;
    uchar text[LSTR_BUF];
    if (a->display >= 2) {
        D3DSetFont(&g->labelstyle.font);
        s16 o[4];
        tickoffs(a->tickstyle, twips3(a->ticklength), o, false);
        s16 loff = sat(-s64(twips3(axisloff(a))));
        s32 longest = 0;
        // Positions go through graf_trn2, which is not loaded here and must be set up beforehand,
        // unlike graf_trn0 in axisren3.
        divwalk w{a};
        for (s16 i = 0; i <= a->majordiv && i >= 0; i++) {
            if (WNAbort()) break;
            w.at(i);
            if (w.minors() && i < a->majordiv) {
                for (s16 m = 1; m < a->minordiv; m++) {
                    s16 z = tranaxs2(w.p + m * w.step / a->minordiv);
                    // Gives the grid line its start when no tick is drawn. A visible tick leaves
                    // the pen at its own inner end on the same level, and the grid goes on from
                    // there.
                    move3(at(0, z));
                    if (haspat(a->axispen)) {
                        move3(at(o[2], z));
                        seg(a->axispen, at(o[3], z));
                    }
                    if (haspat(a->minorpen)) grid(a->minorpen, z);
                }
            }
            s16 z = tranaxs2(w.p);
            move3(at(0, z));
            if (haspat(a->axispen)) {
                move3(at(o[0], z));
                seg(a->axispen, at(o[1], z));
            }
            if (haspat(a->majorpen) &&
                ((i > 0 && i < a->majordiv) || g->datapen.width == 0 || !haspat(g->datapen)))
                grid(a->majorpen, z);
            if (a->use == 2 && i == a->majordiv) continue;
            text[0] = 0;
            if (graf_trn2.kind == 1) {
                cellstyle st{};
                axislabl(g, a, i, &st, text);
                D3DSetFont(&st.font);
            } else {
                formatlabel(a, w.p, text);
            }
            // A label that would cover a floor-axis label (where the axes
            // meet at the corner) moves out from its axis, level with its
            // tick, until it is clear, by at most twice its length; one
            // that cannot is left out (its tick stays).
            const s32 len = D3DQryTextLength(text), step = std::max<s32>(len / 16, 1);
            // A label of length 160 moves in steps of 10 up to 320 out. An empty label has length
            // 0 and is not moved at all.
            s32 out = 0;
            coor3d anchor{};
            // Besides testing, this leaves the tried position in anchor, which the drawing below
            // uses. A label for which D3DTextBox reports no box counts as clear.
            auto clear = [&] {
                anchor = at(sat(s32(loff) - out), z);
                rctg box{};
                return !(left ? D3DTextBox(&anchor, 0, 2, 6, text, &box) : D3DTextBox(&anchor, 1, 2, 4, text, &box)) ||
                       !coversfloorlabel(box);
            };
            bool shown = clear();
            while (!shown && out + step <= 2 * len) {
                out += step;
                shown = clear();
            }
            if (shown) {
                if (left)
                    S3DJustifyText(&anchor, 0, 2, 6, text);
                else
                    S3DJustifyText(&anchor, 1, 2, 4, text);
            }
            // Includes the distance a label was moved, so that the title is placed beyond it.
            longest = std::max<s32>(longest, len + (shown ? out : 0));
        }
        room = longest + twips3(axisloff(a));
    }
    s16 H, W, p;
    if (a->display && (p = textsiz3(&a->title, &H, &W)) != 0) {
        room += p;
        s32 c = (s32(g->ext3z) - W) / 2;
        // On the x = 0 edge the title's up coordinate falls from first to second, on the other
        // edge it rises: room 100 and H 40 give -100, -140 or -140, -100. bordren3 and textren3
        // depend on this order.
        s32 first = left ? -room : -room - H, second = left ? -room - H : -room;
        u32 c1 = (u32(u16(sat(first))) << 16) | u16(sat(c));
        u32 c2 = (u32(u16(sat(second))) << 16) | u16(sat(c + W));
        textren3(&a->title, c1, c2, 2, left ? 0 : 1, left ? 1 : 0, left ? ey : ex);
    }
}
} // namespace

void axe3rend(graf *g) {
    // The list lives at file level, so boxes of an earlier drawing would otherwise push value
    // labels aside in this one.
    floorlabels.clear();
    DGroupOpen();
    s16 rem = view3rem(g);
    const axis &va = g->axes[AX_VALUE];
    coor3d P = pt3(g->ext3y, g->ext3x, g->ext3z);
    // Both walls share the back vertical edge below P. The first pass spans y at x = ext3x, the
    // second spans x at y = ext3y; B and C are the floor points under A and P.
    for (int k = 0; k < 2; k++) {
        coor3d A = P, B, C = P;
        (k == 0 ? A.v : A.h) = 0;
        B = A;
        B.z = 0;
        C.z = 0;
        if (haspat(g->databrush)) {
            DOpenPolygon();
            move3(P);
            line3(A);
            line3(B);
            line3(C);
            line3(P);
            DClosePolygon();
            setbrush(g->databrush);
            DFillPolygon();
            DKillPolygon();
        }
        // The outer vertical edge of one wall is the value axis itself, so it takes the axis pen.
        // The 45 degree limit must match leftsided.
        bool axisedge = va.display && ((k == 1 && rem <= 45) || (k == 0 && rem > 45));
        move3(P);
        seg(g->datapen, A);
        seg(axisedge ? va.axispen : g->datapen, B);
        seg(g->datapen, C);
        seg(g->datapen, P);
    }
    axisren3(g, 0, 0);
    axisren3(g, 1, 0);
    // The grid passes follow the floor polygon, because painting the floor afterwards would cover
    // their lines.
    if (g->graftype != GT_SURFACE) {
        coor3d f[4] = {pt3(0, 0, 0), pt3(0, g->ext3x, 0), pt3(g->ext3y, g->ext3x, 0), pt3(g->ext3y, 0, 0)};
        if (haspat(g->three.floorpen)) setpen(g->three.floorpen);
        polygon3(f, 4, &g->three.floor);
        axisren3(g, 0, 1);
        axisren3(g, 1, 1);
    }
    // Has to come after the floor axes' label pass, which fills the list of boxes that the value
    // labels avoid.
    if (!WNAbort() && !g->toosmall) valueaxis(g);
    DGroupClose();
}

void axe3pnts(graf *g, s16 k, coor *start, coor *end, coor *middle) {
    // Restores only the viewport and world on return; axe3_smod keeps the value set below.
    view3guard keep;
    axe3_smod = view3of(g).rotation / 90;
    view3setup(g);
    coor3d s, e, m;
    if (k == 2) {
        bool left = leftsided(g);
        s16 y = left ? g->ext3y : 0, x = left ? 0 : g->ext3x;
        s = pt3(y, x, 0);
        e = pt3(y, x, g->ext3z);
        m = pt3(y, x, g->ext3z / 2);
    } else {
        bool alongx = (k == 0 && !(axe3_smod & 1)) || (k == 1 && (axe3_smod & 1));
        s16 ext = alongx ? g->ext3x : g->ext3y;
        // The start is the end at coordinate 0, even in the quarter turns where the scale runs
        // from the far end.
        s = pt3(0, 0, g->base3);
        e = alongx ? pt3(0, ext, g->base3) : pt3(ext, 0, g->base3);
        m = alongx ? pt3(0, ext / 2, g->base3) : pt3(ext / 2, 0, g->base3);
    }
    *start = toview(s);
    *end = toview(e);
    *middle = toview(m);
}

// In mode 1 finds the axis title under pt, setting part to 7 and index to the axis, and returns 0
// if none is hit. In other modes it marks the four corners of the title named by index and returns
// 1 whether or not that title exists.
u16 axe3atit(graf *g, coor pt, s16 mode, u16 draw, u16 *part, u16 *index) {
    if (g->toosmall) return 0;
    view3guard keep;
    axe3_smod = view3of(g).rotation / 90;
    view3setup(g);
    for (s16 k = 0; k < 3; k++) {
        axis *a = &g->axes[k];
        s16 H, W, p;
        // The size is measured before H and W are used below; a zero result means there is no
        // title to place.
        if (!a->display || (p = textsiz3(&a->title, &H, &W)) == 0) continue;
        coor3d c[4];
        if (k == 2) {
            s32 r = s32(p) + axe3lay3(g, a), z0 = (s32(g->ext3z) - W) / 2, z1 = z0 + W;
            if (leftsided(g)) {
                s16 y = g->ext3y;
                c[0] = pt3(y, -r - H, z0), c[1] = pt3(y, -r, z0), c[2] = pt3(y, -r, z1), c[3] = pt3(y, -r - H, z1);
            } else {
                s16 x = g->ext3x;
                c[0] = pt3(-r - H, x, z0), c[1] = pt3(-r, x, z0), c[2] = pt3(-r, x, z1), c[3] = pt3(-r - H, x, z1);
            }
        } else {
            bool alongx = (k == 0 && !(axe3_smod & 1)) || (k == 1 && (axe3_smod & 1));
            s32 ext = alongx ? g->ext3x : g->ext3y, a0 = (ext - W) / 2, a1 = a0 + W;
            // Rebuilds the rectangle axisren3 gives to the title, so the two calculations have to
            // change together.
            s32 z0 = s32(g->base3) + p, z1 = z0 + H;
            auto at = [alongx](s32 al, s32 z) { return alongx ? pt3(0, al, z) : pt3(al, 0, z); };
            c[0] = at(a0, z0), c[1] = at(a1, z0), c[2] = at(a1, z1), c[3] = at(a0, z1);
        }
        coor d[4];
        // Picking works on the projected corners, as the title's rectangle is generally a slanted
        // quadrilateral on the device.
        for (int i = 0; i < 4; i++) d[i] = toview(c[i]);
        if (mode == 1) {
            if (onpoly(d, 4, 0, 1, 1, pt)) {
                *part = 7;
                *index = u16(k);
                return 1;
            }
        } else if (*index == u16(k)) {
            for (auto x : d) slctcoor(x, draw, 0);
        }
    }
    return mode == 1 ? 0 : 1;
}
