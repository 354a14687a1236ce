// The three-dimensional box: its layout inside the plot rectangle with room
// for the axis labels and titles, the value axis's scale, and the view
// the driver draws it with.
#include <algorithm>
#include <cmath>

#include "charts/c3d.h"
#include "charts/scale.h"

// Turns the plot rectangle, data counts and value range into whole cell sizes and box extents,
// kept in the graf, then widens the box until the axis labels fit. axe3layo runs first; inside it
// axe3lay2 measures the text once and later passes rescale those sizes, since a wider box changes
// the driver's scale and so the room the same text needs. axe3init comes at drawing time and
// copies the finished layout into globals for the drawing code. Quarter turns are handled by
// exchanging the two floor directions, so the driver gets a rotation below 90 degrees.
s16 axe3_delx, axe3_dely;
double axe3_delz;

namespace {
// Sizes measured on a layout's first pass at the reference scale 864:
// titles (height, width) and the room the labels of each axis need.
struct tsize {
    s16 h, w;
};
tsize tit0, tit1, tit2;
s16 axs0, axs1, axs2;
// Nonzero once axe3layo has taken the floor slab's depth from levelflags; axe3lay2 then leaves
// base3 alone instead of sizing it from the titles.
u16 moff;

s16 sat16(double v) { return realcoord(v); }
// A plain int converts equally well to this overload and to the double one and would not compile,
// so callers widen to s64 first.
s16 sat16(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
s32 atleast1(s64 v) { return v < 1 ? 1 : v > 0x7FFFFFFF ? 0x7FFFFFFF : s32(v); }
// Truncates toward zero: 100 measured at 864 becomes 50 at scale 432.
s16 rescale(s16 v, s32 s) { return sat16(s64(v) * s / 864); }
} // namespace

void c3d_reset() {
    tit0 = tit1 = tit2 = tsize{};
    axs0 = axs1 = axs2 = 0;
    moff = 0;
    axe3_delx = axe3_dely = 0;
    axe3_delz = 0;
}

// The destructor puts both back on whichever return path leaves the scope, and axe3layo has
// several.
view3guard::view3guard() {
    DQryViewport(&vp);
    DQryWorld(&wd);
}
view3guard::~view3guard() {
    DSetViewport(vp);
    DSetWorld(wd, 0);
}

view3d view3of(const graf *g) {
    view3d v = g->three.view;
    // The second modulo brings negative angles into range: -30 becomes 330. This works on a copy,
    // so the stored view changes only where a caller writes it back.
    v.rotation = s16(((s32(v.rotation) % 360) + 360) % 360);
    v.elevation = std::clamp<s16>(v.elevation, 0, 90);
    return v;
}

s16 view3rem(const graf *g) { return s16(view3of(g).rotation % 90); }

rctg plot3pix(const graf *g) {
    const rctg &r = g->innerplot;
    // The vertical edges trade places, as bottom holds the larger world value.
    return rctg{w2vy(r.bottom), w2vx(r.left), w2vy(r.top), w2vx(r.right)};
}

void move3(coor3d p) { S3DMoveTo(mkcoor(p.h, p.v), p.z); }
void line3(coor3d p) { S3DLineTo(mkcoor(p.h, p.v), p.z); }

u16 cross3(coor3d a, coor3d b, coor3d c) {
    // The points are copies, so the caller's stay in world units. Exchanging b and c reverses the
    // turn, which is how callers pick the side they test for.
    D3DWorldToProj(&a);
    D3DWorldToProj(&b);
    D3DWorldToProj(&c);
    return crossprod(s16(b.h - a.h), s16(b.v - a.v), s16(c.h - a.h), s16(c.v - a.v));
}

namespace {
// The driver's view of the chart: its remainder rotation.
void setworld(graf *g) {
    view3d v = view3of(g);
    v.rotation = s16(v.rotation % 90);
    D3DSetWorld(&g->box3lo, &g->box3hi, &v, 1);
}

// The line metrics of the three-dimensional font in world units.
s16 fmet(int i) { return sat16(s64(dr3d_fmet[i]) * dr3d_fscl / 864); }
} // namespace

s16 textsiz3(textblk *t, s16 *height, s16 *width) {
    *height = *width = 0;
    if (!t || t->source.r1 == BLK_NONE || t->position == TB_HIDDEN) return 0;
    s32 rows = s32(t->source.r2) - t->source.r1 + 1, cols = s32(t->source.c2) - t->source.c1 + 1;
    s32 lines = std::max(rows, cols);
    s32 h = 0, w = 0, prevdesc = 0;
    u8 points = 0;
    bool seen = false;
    uchar text[LSTR_BUF];
    for (s32 i = 0; i < lines; i++) {
        grstyle st{};
        if (!graftext(&t->source, s16(i), text, &st)) {
            // A blank line between text lines takes a full line's height in the font set last;
            // blank lines before the first text cost nothing.
            if (seen) h += fmet(1) + fmet(0) + fmet(2);
            continue;
        }
        points = std::max(points, st.font.size);
        D3DSetFont(&st.font);
        s32 len = D3DQryTextLength(text);
        if (!seen) {
            w = len;
            h = fmet(1);
        } else {
            h += prevdesc + fmet(1) + fmet(2);
            w = std::max(w, len);
        }
        prevdesc = fmet(0);
        seen = true;
    }
    if (!seen) return 0;
    s32 pad;
    u8 style = u8(t->frame.fillback >> 24);
    if (style == 0 && drpattern(t->frame.fill) == 0) {
        // Unframed text leaves the pad out of height and width and just returns it: 12 points at
        // scale 864 give 48.
        pad = s32(s64(points) * dr3d_scal / 216);
    } else {
        pad = s32(t->padding ? s64(points) * dr3d_scal / (s64(t->padding) * 72) : dr3d_scal / 72);
        rctg b{};
        DQryBorderTotal(&t->frame, &b);
        w += 2 * pad + s32((s64(b.left) + b.right) * dr3d_scal / 1440);
        h += 2 * pad + s32((s64(b.top) + b.bottom) * dr3d_scal / 1440);
    }
    *height = sat16(s64(h));
    *width = sat16(s64(w));
    return sat16(s64(pad));
}

s16 axe3lay3(graf *g, axis *a) {
    if (a->display < 2) return 0;
    // With use 2 there is one label per division, otherwise one at each division's end: 5
    // divisions give 5 or 6 labels.
    s32 n = a->majordiv - (a->use == 2 ? 1 : 0);
    s32 longest = 0;
    uchar text[LSTR_BUF];
    for (s32 i = 0; i <= n; i++) {
        cellstyle st{};
        text[0] = 0;
        axislabl(g, a, s16(i), &st, text);
        D3DSetFont(&st.font);
        longest = std::max<s32>(longest, D3DQryTextLength(text));
    }
    if (longest) longest += s32(s64(axisloff(a)) * dr3d_scal / 1440);
    return sat16(s64(longest));
}

void axe3lay2(graf *g, u16 first) {
    axis *ax = g->axes;
    if (first) {
        // The text is measured at the fixed scale so that rescale can convert it on any later
        // pass; the driver's scale must be back before s is read below.
        s32 keep = dr3d_scal;
        dr3d_scal = 864;
        axs0 = axe3lay3(g, &ax[0]);
        axs1 = axe3lay3(g, &ax[1]);
        axs2 = axe3lay3(g, &ax[2]);
        s16 p = textsiz3(&ax[0].title, &tit0.h, &tit0.w);
        if (p) tit0.h = sat16(s64(tit0.h) + 2 * p);
        p = textsiz3(&ax[1].title, &tit1.h, &tit1.w);
        if (p) tit1.h = sat16(s64(tit1.h) + 2 * p);
        p = textsiz3(&ax[2].title, &tit2.h, &tit2.w);
        // This title stands beside its labels, so its height joins their room; its width runs up
        // the box and is handled at the end.
        if (p) axs2 = sat16(s64(axs2) + p + tit2.h);
        dr3d_scal = keep;
    }
    s32 s = dr3d_scal;
    s16 a0 = rescale(axs0, s), a1 = rescale(axs1, s), a2 = rescale(axs2, s);
    u16 q = view3of(g).rotation / 90;
    // In an odd quarter the categories run along v instead of h, so the two label depths change
    // sides.
    if (q & 1) {
        g->box3lo.h = sat16(-s64(a0));
        g->box3lo.v = sat16(-s64(a1));
    } else {
        g->box3lo.h = sat16(-s64(a1));
        g->box3lo.v = sat16(-s64(a0));
    }
    if (!moff && (tit0.h || tit1.h)) g->base3 = sat16(-s64(rescale(std::max(tit0.h, tit1.h), s)));
    g->box3lo.z = g->base3;
    g->box3hi = pt3(g->ext3y, g->ext3x, g->ext3z);
    if (ax[2].display) {
        s16 r = sat16(-s64(a2));
        if (view3rem(g) > 45)
            g->box3lo.v = std::min(g->box3lo.v, r);
        else
            g->box3lo.h = std::min(g->box3lo.h, r);
        s16 W = rescale(tit2.w, s);
        if (W) {
            // A title longer than the box is high sticks out equally at both ends: height 1000 and
            // width 1400 give -200 to 1200.
            g->box3lo.z = std::min(g->box3lo.z, sat16((s64(g->ext3z) - W) / 2));
            g->box3hi.z = std::max(g->box3hi.z, sat16((s64(g->ext3z) + W) / 2));
        }
    }
}

u16 axe3layo(graf *g) {
    axis *ax = g->axes, &va = g->axes[AX_VALUE];
    // A view from a file is brought into range once here.
    g->three.view.rotation = view3of(g).rotation;
    g->three.view.elevation = view3of(g).elevation;
    // 1. The plot rectangle.
    g->innerplot = g->plotrect;
    if (u8(g->plot.fillback >> 24) || drpattern(g->plot.fill)) {
        rctg b{};
        DQryBorderTotal(&g->plot, &b);
        rctg &r = g->innerplot;
        // Vertical values grow upward, so the numerically lower edge, named top, takes the bottom
        // border.
        r.top = sat16(s64(r.top) + b.bottom + g->margin);
        r.bottom = sat16(s64(r.bottom) - b.top - g->margin);
        r.left = sat16(s64(r.left) + b.left + g->margin);
        r.right = sat16(s64(r.right) - b.right - g->margin);
    }
    if (s32(g->innerplot.right) - g->innerplot.left < 720 || s32(g->innerplot.bottom) - g->innerplot.top < 720) {
        g->toosmall = 1;
        if (!g->manual) g->plotrect = g->innerplot = g->chartrect;
    }
    // 2. Its size in pixels.
    rctg pix = plot3pix(g);
    s32 w = std::abs(s32(pix.right) - pix.left), h = std::abs(s32(pix.bottom) - pix.top);
    // 3., 4. The value axis and its first range.
    va.use = 1;
    va.role = 2;
    if (va.manual) {
        axistsiz(g, AX_VALUE);
        autoscal(g, &va);
        if (g->error) return 1;
    } else if (va.scale == SCALE_LOG) {
        // An empty logarithmic range becomes one power of the base: maximum 1000 with base 10
        // starts at 100.
        if (!(va.minimum < va.maximum)) va.minimum = va.maximum / va.logbase;
    } else if (!(va.minimum < va.maximum) || (g->graftype >= 5 && g->graftype <= 9)) {
        // Types 5 to 9 must include zero, so 20 to 80 becomes 0 to 80; other types come here just
        // for an empty range. All zeros become 0 to 1.
        if (va.minimum > 0)
            va.minimum = 0;
        else if (va.maximum < 0)
            va.maximum = 0;
        else if (va.minimum == va.maximum)
            va.maximum = 1;
    }
    // 5. Divisions.
    s32 cats, sers;
    if (g->graftype == GT_WIREFRAME || g->graftype == GT_SURFACE) {
        cats = s32(g->data.c2) - g->data.c1;
        sers = s32(g->data.r2) - g->data.r1;
    } else {
        // Six points fill six slots with use 2, but span five intervals otherwise.
        cats = g->npoints - (ax[0].use == 2 ? 0 : 1);
        sers = g->nseries - (ax[1].use == 2 ? 0 : 1);
    }
    cats = std::clamp<s32>(cats, 1, 32767);
    sers = std::clamp<s32>(sers, 1, 32767);
    // 6.-8. The range, one division, the depths and the value scale.
    double R = va.maximum - va.minimum;
    // A logarithmic range counts powers of the base: 1 to 1000 in base 10 is 3.
    if (va.scale == SCALE_LOG) R = (std::log(va.maximum) - std::log(va.minimum)) / std::log(va.logbase);
    if (!std::isfinite(R) || R <= 0) R = 1;
    // At 100 percent the floor side with fewer divisions is as long as the value range. With R
    // 100, 5 categories and 2 series, u is 50, Dx 250 and Dy 100.
    double u = R / std::min(cats, sers);
    double Dx = cats * double(g->three.catprop) * u / 100, Dy = sers * double(g->three.serprop) * u / 100;
    double big = std::max({R, Dx, Dy});
    // The longest side gets 6000 times the plot's short-to-long ratio. Continuing with 400 by 300
    // pixels, delz3 is 300 * 6000 / (400 * 250) = 18, so the box is 4500 long and 1800 high.
    g->delz3 = double(std::min(w, h)) * 6000 / (double(std::max<s32>(std::max(w, h), 1)) * big);
    // 9. Roles and division counts.
    ax[0].role = 1;
    ax[1].role = 0;
    if (!ax[0].manual) ax[0].majordiv = s16(cats);
    if (!ax[1].manual) ax[1].majordiv = s16(sers);
    // 10., 11. The box.
    u16 q = view3of(g).rotation / 90;
    s32 nx = q & 1 ? sers : cats, ny = q & 1 ? cats : sers;
    double dx = q & 1 ? Dy : Dx, dy = q & 1 ? Dx : Dy;
    g->nx3 = s16(nx);
    g->ny3 = s16(ny);
    // Extents are multiplied up from the rounded cell size, so the last cell ends exactly on the
    // box's edge; a cell never shrinks to 0.
    g->delx3 = std::max<s16>(sat16(g->delz3 * dx / nx), 1);
    g->dely3 = std::max<s16>(sat16(g->delz3 * dy / ny), 1);
    g->ext3x = sat16(s64(g->delx3) * nx);
    g->ext3y = sat16(s64(g->dely3) * ny);
    g->ext3z = sat16(g->delz3 * R);
    g->base3 = 0;
    g->box3lo = coor3d{0, 0, 0};
    g->box3hi = pt3(g->ext3y, g->ext3x, g->ext3z);
    // 12. The view.
    view3guard keep;
    D3DSetScale();
    DSetViewport(pix);
    setworld(g);
    // The scale of the bare box, restored to scal3 if fitting the labels fails.
    s32 scal12 = dr3d_scal;
    g->scal3 = scal12;
    // 13.-15. Labels and the value axis's scale.
    for (s16 k = 0; k < 3; k++) axistsiz(g, k);
    if (!va.manual && (g->graftype != GT_SURFACE || va.display >= 2 || g->legend.position == 5))
        va.majordiv = sat16(s64(g->ext3z) * 720 / atleast1(s64(va.labelheight) * dr3d_scal));
    autoscal(g, &va);
    if (g->error || g->toosmall) return 1;
    // 16. Base slab and label room.
    u16 f = g->three.surfflags;
    moff = (f & 0x10) && (g->graftype != GT_SURFACE || (f & 4) || ((f & 8) && (f & 1)));
    if (moff)
        g->base3 = sat16(-s64(g->ext3z) * (g->three.levelflags >> 8) / 100);
    else if (va.majordiv < 4 || va.display < 2)
        g->base3 = s16(-g->ext3z / 5);
    else
        g->base3 = sat16(-s64(g->ext3z) / va.majordiv);
    g->box3lo.z = g->base3;
    if (g->graftype == GT_SURFACE && !(f & 4)) return 1;
    for (int pass = 0; pass < 10; pass++) {
        g->scal3 = dr3d_scal;
        axe3lay2(g, pass == 0);
        setworld(g);
        s32 s = atleast1(dr3d_scal);
        // Settled when the scale grew by no more than about 5 percent: 864 to 1000 gives 86 and
        // goes on, 1000 to 1040 gives 96 and stops.
        if (s64(g->scal3) * 100 / s > 95) break;
        bool tiny = s64(g->ext3x) * 1440 / s < 360 || s64(g->ext3y) * 1440 / s < 360 ||
                    s64(g->ext3z) * 1440 / s < 360;
        bool huge = s32(g->box3hi.v) - g->box3lo.v > 20000 || s32(g->box3hi.h) - g->box3lo.h > 20000 ||
                    s32(g->box3hi.z) - g->box3lo.z > 20000;
        if (tiny || huge) {
            // Labels that squeeze the box too far are given up: the room reserved for them and the
            // base slab go, and the bare box stays.
            if (!g->manual) g->plotrect = g->innerplot = g->chartrect;
            g->toosmall = 1;
            g->base3 = 0;
            g->box3lo = coor3d{0, 0, 0};
            g->box3hi = pt3(g->ext3y, g->ext3x, g->ext3z);
            g->scal3 = scal12;
            break;
        }
    }
    return 1;
}

// Needs a finished axe3layo. It changes the viewport and world without restoring them, so the
// caller holds a view3guard.
void axe3init(graf *g) {
    axis &va = g->axes[AX_VALUE];
    trn t{};
    t.kind = va.scale;
    if (va.scale == SCALE_LOG) {
        t.lnbase = std::log(va.logbase);
        // With base 10, a range of 10 to 1000 gives start 1 and range 2.
        t.start = std::log(va.minimum) / t.lnbase;
        t.range = std::log(va.maximum) / t.lnbase - t.start;
    } else {
        t.start = va.minimum;
        t.range = va.maximum - va.minimum;
    }
    t.origin = 0;
    t.length = g->ext3z;
    graf_trn2 = t;
    axe3_delx = g->delx3;
    axe3_dely = g->dely3;
    axe3_delz = g->delz3;
    axe3_smod = view3of(g).rotation / 90;
    axe3_data = g->data;
    axe3_seri = g->series;
    axe3_nseri = g->series ? std::min(g->nseries, g->seriescap) : 0;
    rctg pix = plot3pix(g);
    D3DSetScale();
    DSetViewport(pix);
    setworld(g);
    bool even = !(axe3_smod & 1);
    const axis &alongx = g->axes[even ? AX_CATEGORY : AX_SERIES], &alongy = g->axes[even ? AX_SERIES : AX_CATEGORY];
    // The last cell index along x: 5 divisions end at 4 when they are slots and at 5 when points
    // sit on their ends.
    axe3_clm1 = s16(g->nx3 - (alongx.use == 2 ? 1 : 0));
    axe3_rwm1 = s16(g->ny3 - (alongy.use == 2 ? 1 : 0));
}
