// PostScript lines and shapes. Every outline is written as a filled region,
// so that patterned pens print like brushes.
#include <cmath>
#include <cstdlib>

#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "lib/zmath.h"

namespace {
dport &P() { return cport(); }
// A pen draws only when its colour carries a non-zero pattern and its width is not 0; the shape
// methods test this before writing any pen output.
bool pendraws() { return drpattern(P().curpen.color) != 0 && P().curpen.width != 0; }
bool brushfills() { return drpattern(P().curbrush.color) != 0; }
s32 OX() { return P().originh; }
s32 OY() { return P().originv; }
// Maps the point in place, and only while worldon is set, so callers can pass view units by
// clearing worldon first.
void toview(coor &p) {
    if (worldon) p = mkcoor(w2vx(coor_h(p)), w2vy(coor_v(p)));
}
// Pen width inside the outline: what the inner path is moved in by.
double pen_inset() { return double(t2d(P().zdpix, P().curpen.width)) - 0.25; }
void set_pen_colour() { PSSetColor(P().curpen.color, P().curpen.back); }
// Callers pass EC and EF instead of the default operators when the path holds an inner outline
// that must stay open.
void fill_pen(const char *c = "CL", const char *f = "FL") { PSFillPattern(P().curpen.color, P().curpen.back, c, f); }
void set_brush_colour() { PSSetColor(P().curbrush.color, P().curbrush.back); }
void fill_brush(const char *c = "CL", const char *f = "FL") {
    PSFillPattern(P().curbrush.color, P().curbrush.back, c, f);
}
// Rounds half away from zero, so both directions of sweep behave alike: 455 gives 46 and -455
// gives -46.
s32 whole_degrees(s32 tenths) { return tenths >= 0 ? (tenths + 5) / 10 : (tenths - 5) / 10; }
}  // namespace

u16 PSSetWorldOn() {
    worldon = 1;
    return 1;
}
u16 PSSetWorldOff() {
    worldon = 0;
    return 1;
}

u16 PSMoveTo(coor p) {
    toview(p);
    // While a polygon is open the point goes into the buffer instead: nothing is written and the
    // pen position stays where it was. The buffer adds the origin itself, so the point is passed
    // without it.
    if (polyon) return DAddPolyPoint(p, 0);
    ps_put("%d %d MT\n", s32(coor_h(p)) + OX(), s32(coor_v(p)) + OY());
    P().penh = coor_h(p);
    P().penv = coor_v(p);
    return 1;
}

u16 PSLineTo(coor p) {
    toview(p);
    if (polyon) return DAddPolyPoint(p, 1);
    if (!pendraws()) return 0;
    // The start must be read before the pen position is overwritten below. penh and penv are kept
    // without the origin, which is added only for output.
    s32 fx = P().penh + OX(), fy = P().penv + OY(), tx = coor_h(p) + OX(), ty = coor_v(p) + OY();
    P().penh = coor_h(p);
    P().penv = coor_v(p);
    // A line of no length writes nothing but still counts as done.
    if (fx == tx && fy == ty) return 1;
    set_pen_colour();
    PSSetLineWidth(double(P().penpixels));
    prCheckLen(200);
    ps_put("%d %d %d %d DL\n", fx, fy, tx, ty);
    fill_pen();
    return 1;
}

// The projected point of (v, h, z), in world units.
static coor project(coor p, s16 z) {
    // The initialiser takes v before h, the reverse of mkcoor. D3DWorldToProj then overwrites q
    // with the projected point.
    coor3d q = {coor_v(p), coor_h(p), z};
    D3DWorldToProj(&q);
    return mkcoor(q.h, q.v);
}

// The projected point is in world units, so PSMoveTo brings it to view units only while worldon is
// set.
u16 PS3DMoveTo(coor p, s16 z) { return PSMoveTo(project(p, z)); }
u16 PS3DLineTo(coor p, s16 z) { return PSLineTo(project(p, z)); }

// Writes the line as a filled bar that starts at the first point and grows to the right or
// downwards by the pen. Neither point is mapped from world units here.
u16 PSFillLine(coor from, coor to, u16 vertical) {
    if (!pendraws()) return 0;
    s32 x1 = coor_h(from) + OX(), y1 = coor_v(from) + OY(), x2 = coor_h(to) + OX(), y2 = coor_v(to) + OY();
    s32 w = s32(P().penpixels);
    if (vertical) {
        x2 = x1 + w;
        // The bar runs one unit plus the pen width past the end point. With no origin and a pen of
        // 4, a vertical line from h 10, v 20 to v 50 becomes the rectangle 10 20 14 55.
        y2 = y2 + 1 + w;
    } else {
        y2 = y1 + w;
        x2 = x2 + 1 + w;
    }
    set_pen_colour();
    prCheckLen(200);
    ps_put("%d %d %d %d DR\n", x1, y1, x2, y2);
    fill_pen();
    return 1;
}

u16 PSDrawRect(rctg *rp, u32 fillop, u32 frameop) {
    // The caller's own rectangle is passed for mapping, so a caller that needs the unmapped one
    // must keep a copy.
    w2vrctg(rp);
    s32 t = rp->top + OY(), l = rp->left + OX(), b = rp->bottom + OY(), r = rp->right + OX();
    if (fillop && brushfills()) {
        set_brush_colour();
        prCheckLen(200);
        ps_put("%d %d %d %d DR\n", l, t, r, b);
        fill_brush();
    }
    if (frameop && pendraws()) {
        set_pen_colour();
        // The rectangle covers its edge pixels (as on the screen): the
        // frame's middle line lies half the pen inside its outer edges, so
        // that the stroke covers w pixels on each side, no more.
        s32 w = s32(P().penpixels);
        // Dividing by 2.0 keeps the half unit of an odd pen. For l 10, r 20 and w 3 the middle
        // line runs from 11.5 to 19.5, and the stroke covers 10 to 21.
        const double h = w / 2.0;
        PSSetLineWidth(double(w));
        prCheckLen(200);
        ps_put("%.1z %.1z %.1z %.1z DR\n", l + h, t + h, r + 1 - h, b + 1 - h);
        prCheckLen(30);
        ps_put("SP\n");
        fill_pen();
    }
    return 1;
}

// Appends one closed outline, starting on the top edge just after the left corner and going round
// by the right side. It starts no new path itself, so two calls can build an outer and an inner
// outline in one path.
static void round_path(double t, double l, double b, double r, double c) {
    ps_put("%.3z %.3z MT\n", psreal(l + c), psreal(t));
    ps_put("%.3z %.3z %.3z %.3z %.3z AT\n", psreal(r), psreal(t), psreal(r), psreal(b), psreal(c));
    ps_put("%.3z %.3z %.3z %.3z %.3z AT\n", psreal(r), psreal(b), psreal(l), psreal(b), psreal(c));
    ps_put("%.3z %.3z %.3z %.3z %.3z AT\n", psreal(l), psreal(b), psreal(l), psreal(t), psreal(c));
    ps_put("%.3z %.3z %.3z %.3z %.3z AT\n", psreal(l), psreal(t), psreal(r), psreal(t), psreal(c));
    // PostScript's arcto leaves four numbers on the stack at each call; the four corners leave 16,
    // which must be dropped.
    ps_put("16 {pop} repeat\n");
    ps_put("CP\n");
}

u16 PSDrawRoundRect(rctg *rp, u32 fillop, u32 frameop) {
    w2vrctg(rp);
    // Sets roundx and roundy from the mapped rectangle, so it has to follow w2vrctg. Only roundx
    // is used here, which makes the corners circular.
    DRoundSize(rp);
    double t = rp->top + OY(), l = rp->left + OX(), b = rp->bottom + OY(), r = rp->right + OX();
    double c = roundx / 2.0;
    double m = std::min(r - l, b - t);
    if (c >= m) c = m - 1;
    // This test must come second: a side of 0 makes the line above yield -1, which is raised to 0
    // here.
    if (c < 0) c = 0;
    if (fillop && brushfills()) {
        set_brush_colour();
        prCheckLen(200);
        ps_put("NP\n");
        round_path(t, l, b, r, c);
        fill_brush();
    }
    if (frameop && pendraws()) {
        set_pen_colour();
        prCheckLen(400);
        ps_put("NP\n");
        round_path(t, l, b, r, c);
        double d = pen_inset();
        // This equals the outer radius less the inset, so both corner arcs share a centre and the
        // frame keeps an even width. With roundx 40 and d 5.75 the radii are 20 and 14.25.
        double c2 = (roundx - 2 * d) / 2, m2 = m - 2 * d;
        if (c2 >= m2) c2 = m2 - 1;
        if (c2 < 0) c2 = 0;
        round_path(t + d, l + d, b - d, r - d, c2);
        // Both outlines run the same way round, so a nonzero winding rule would ink the middle
        // too; hence the other pair of operators.
        fill_pen("EC", "EF");
    }
    return 1;
}

// The width is the full one, not the radius: an icos value of 16384 over 32768 gives half of it,
// so a width of 100 yields 50.
s32 xloc(s16 degrees, s32 width) { return s32(std::trunc((double(width) * icos(degrees) + 16384) / 32768)); }
// The negative divisor turns the sign, because a positive sine must go up the page, towards
// smaller v.
s32 yloc(s16 degrees, s32 height) { return s32(std::trunc((double(height) * isin(degrees) + 16384) / -32768)); }

u16 PSSegmentArc(rctg r, s16 start, s16 extent, u16 connect) {
    s32 cx = (s32(r.left) + r.right) >> 1, cy = (s32(r.top) + r.bottom) >> 1;
    s32 w = s32(r.right) - r.left, h = s32(r.bottom) - r.top;
    // Centre and size are mapped first, so that the points are worked out in view units; point()
    // then maps them back, since SMoveTo and SLineTo will map them again.
    if (worldon) {
        cx = w2vx(s16(cx));
        cy = w2vy(s16(cy));
        w = w2vwidth(s16(w));
        h = w2vheight(s16(h));
    }
    s32 st = start;
    while (st < 0) st += 3600;
    // Negative starts have been lifted by whole turns, so adding 5 rounds correctly and a falls in
    // 0 to 359. A start of -15 becomes 3585 and then 359; 3597 becomes 360 and wraps to 0.
    s32 a = ((st + 5) / 10) % 360;
    auto point = [&](s32 g) {
        s16 gg = s16(((g % 360) + 360) % 360);
        s32 x = cx + xloc(gg, w), y = cy + yloc(gg, h);
        if (worldon) return mkcoor(v2wx(s16(x)), v2wy(s16(y)));
        return mkcoor(s16(x), s16(y));
    };
    // The points are handed on with world mapping as the caller set it.
    coor first = point(a);
    if (connect)
        SLineTo(first);
    else
        SMoveTo(first);
    // A tiny extent such as 3 rounds to n 0: the loop does not run, last equals first, and no line
    // is added.
    if (extent != 0) {
        s32 n = whole_degrees(extent);
        s32 s = n >= 1 ? 1 : -1;
        coor prev = first;
        // Walks in one-degree steps and leaves the end to the code after the loop. Steps that land
        // on the same point, as on small arcs, are skipped.
        for (s32 i = s; std::abs(i) < std::abs(n); i += s) {
            coor q = point(a + i);
            if (q != prev) SLineTo(q);
            prev = q;
        }
        coor last = point(a + n);
        if (last != prev) SLineTo(last);
    }
    return 1;
}

u16 PSDrawArc(rctg r, s16 start, s16 extent) {
    if (!pendraws()) return 0;
    w2vrctg(&r);
    s32 t = r.top + OY(), l = r.left + OX(), b = r.bottom + OY(), rt = r.right + OX();
    s32 n = whole_degrees(extent);
    // Angles are turned round because v grows downwards. Start 900 with extent 450 gives a1 270
    // and a2 225, swept with AN.
    s32 a1 = 360 - (((s32(start) + 5) / 10) % 360);
    s32 a2 = a1 - n;
    // A rectangle without width or height is widened by one, which makes that radius 1 instead of
    // 0.
    if (rt == l) rt++;
    if (b == t) b++;
    double rx = double((rt - l + 1) / 2), ry = double((b - t + 1) / 2);
    // Catches reversed rectangles before GS is written, so no saved state is left open, and before
    // the radii are used as divisors.
    if (rx <= 0 || ry <= 0) return 0;
    double d = pen_inset();
    prCheckLen(200);
    set_pen_colour();
    ps_put("GS\n");
    ps_put("NP\n");
    ps_put("%z %z TR\n", double(l) + rx, double(t) + ry);
    // The inner arc would have a zero or negative radius here, and its inverse scale could divide
    // by zero.
    if (d >= rx || d >= ry) {
        // As wide as a radius: the pie of the arc's angles.
        ps_put("%z %z SL\n", rx, ry);
        ps_put("0 0 MT\n");
        ps_put(n > 0 ? "0 0 1 %z %z AN\n" : "0 0 1 %z %z AC\n", double(a1), double(a2));
        ps_put("CP\n");
        // The scale is undone by its inverse and not by GR, because restoring the state would also
        // drop the path that fill_pen needs.
        ps_put("%z %z SL\n", 1 / rx, 1 / ry);
        fill_pen();
        ps_put("GR\n");
        return 1;
    }
    ps_put("%z %z SL\n", rx, ry);
    ps_put(n > 0 ? "0 0 1 %z %z AN\n" : "0 0 1 %z %z AC\n", double(a1), double(a2));
    ps_put("%z %z SL\n", 1 / rx, 1 / ry);
    ps_put("%z %z SL\n", rx - d, ry - d);
    // The inner arc runs back from a2 to a1 in the opposite sense, so closing the path joins the
    // ends into a band.
    ps_put(n > 0 ? "0 0 1 %z %z AC\n" : "0 0 1 %z %z AN\n", double(a2), double(a1));
    ps_put("CP\n");
    ps_put("%z %z SL\n", 1 / (rx - d), 1 / (ry - d));
    fill_pen();
    ps_put("GR\n");
    return 1;
}

u16 PSDrawPie(rctg *rp, s16 start, s16 extent, u32 fillop, u32 frameop, u16) {
    // The centre stays in the caller's units, because SMoveTo and SLineTo do the mapping.
    coor c = mkcoor(s16((s32(rp->left) + rp->right) / 2), s16((s32(rp->top) + rp->bottom) / 2));
    auto path = [&]() {
        DOpenPolygon();
        SMoveTo(c);
        SSegmentArc(*rp, start, extent, 1);
        SLineTo(c);
        DClosePolygon();
    };
    // Fill and frame each build the path anew, since DKillPolygon empties the buffer after use.
    if (fillop && brushfills()) {
        path();
        DFillPolygon();
        DKillPolygon();
    }
    if (frameop && pendraws()) {
        path();
        DFramePolygon();
        DKillPolygon();
    }
    return 1;
}

u16 PSDrawOval(rctg *rp, u32 fillop, u32 frameop) {
    rctg r = *rp;
    w2vrctg(&r);
    s32 t = r.top + OY(), l = r.left + OX(), b = r.bottom + OY(), rt = r.right + OX();
    double rx = double(std::abs(rt - l + 1) / 2), ry = double(std::abs(b - t + 1) / 2);
    if (rx == 0 || ry == 0) return 0;
    s32 cx = s32(std::trunc(l + rx)), cy = s32(std::trunc(t + ry));
    prCheckLen(200);
    // Adds a unit circle under a scale and then undoes the scale, so a second call for the inner
    // edge starts from unscaled units. Both factors must be non-zero.
    auto ellipse = [&](double sx, double sy) {
        ps_put("%z %z SL\n", sx, sy);
        ps_put("0 0 1 0 360 AC\n");
        ps_put("%z %z SL\n", 1 / sx, 1 / sy);
    };
    if (fillop && brushfills()) {
        set_brush_colour();
        ps_put("GS\n");
        ps_put("NP\n");
        ps_put("%d %d TR\n", cx, cy);
        ellipse(rx, ry);
        fill_brush();
        ps_put("GR\n");
    }
    if (frameop && pendraws()) {
        double d = pen_inset();
        set_pen_colour();
        prCheckLen(200);
        ps_put("GS\n");
        ps_put("NP\n");
        ps_put("%d %d TR\n", cx, cy);
        ellipse(rx, ry);
        if (d >= rx || d >= ry) {
            // As wide as a radius: the oval filled, as on the screen.
            fill_pen();
        } else {
            ellipse(rx - d, ry - d);
            fill_pen("EC", "EF");
        }
        ps_put("GR\n");
    }
    return 1;
}

u16 PSDrawPolygon(u32 fillop, u32 frameop) {
    if (polycount == 0) return 0;
    auto start = [&]() {
        prCheckLen(20);
        ps_put("NP\n");
        // A polygon whose first entry is a line starts from the pen position. That position needs
        // the origin added, while the buffered points already contain it.
        if (polyaction[0] == 1) {
            prCheckLen(40);
            ps_put("%d %d MT\n", P().penh + OX(), P().penv + OY());
        }
    };
    if (fillop && brushfills()) {
        set_brush_colour();
        start();
        for (u32 i = 0; i < polycount; i++) {
            prCheckLen(100);
            ps_put(i == 0 && polyaction[0] == 0 ? "%d %d MT\n" : "%d %d LT\n", polypoints[i].x, polypoints[i].y);
        }
        fill_brush("EC", "EF");
    }
    if (frameop && pendraws()) {
        set_pen_colour();
        PSSetLineWidth(double(P().penpixels));
        start();
        for (u32 i = 0; i < polycount; i++) {
            prCheckLen(100);
            ps_put(i == 0 && polyaction[0] == 0 ? "%d %d MT\n" : "%d %d LT\n", polypoints[i].x, polypoints[i].y);
            // Strokes a long outline in pieces and restarts each at the point just reached, so no
            // gap appears. The last test avoids an empty final piece: with 101 points the only
            // break is at index 50.
            if (i > 0 && i % 50 == 0 && i + 1 < polycount) {
                prCheckLen(30);
                ps_put("SP\n");
                fill_pen();
                prCheckLen(20);
                ps_put("NP\n");
                ps_put("%d %d MT\n", polypoints[i].x, polypoints[i].y);
            }
        }
        prCheckLen(30);
        ps_put("SP\n");
        fill_pen();
    }
    return 1;
}
