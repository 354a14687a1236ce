// Lines, the polygon buffer, bars, arcs, rectangles, rounded rectangles,
// ovals, pies, shaded fills and the convenience operations.
#include <algorithm>
#include <cstdlib>

#include "graphics/xdraw.h"
#include "lib/ustr.h"
#include "lib/zmath.h"

// polypoints and polyaction run in parallel: an action of 1 means a line to that point, 0 a move.
// polycount entries are in use, and polylimit is the room both arrays are known to have.
xpoint *polypoints = nullptr;
u16 *polyaction = nullptr;
u32 polycount = 0, polylimit = 0;
// While this is set, moves and lines are collected in the buffer and neither drawn nor applied to
// the pen position.
u16 polyon = 0;
// Full width and height of the corner ellipses, not radii. DRoundSize sets them and keeps them
// even.
s16 roundx = 0, roundy = 0;
// When 0, DDrawRoundRect uses roundx and roundy as they stand instead of working them out from the
// rectangle.
u16 outborder = 1;
u16 inv_spline = 0;

namespace {
s16 ox() { return cport().originh; }
s16 oy() { return cport().originv; }
s32 penw() { return s32(cport().penpixels); }
bool haspen() { return pen_stipple != 0; }
bool hasbrush() { return brush_stipple != 0; }
Drawable dr() { return cdrawable(); }
GC lgc() { return xgc(gcline); }
GC fgc() { return xgc(gcfill); }
// X takes unsigned sizes, so a negative one would turn into a huge value; it becomes 0 here.
unsigned dim(s32 v) { return v > 0 ? unsigned(v) : 0u; }
// Turns tenths of a degree into X's 64ths: 900 becomes 5760.
s16 xangle(s16 a) { return realcoord(a * 6.4); }

// Loads the line context with the given cap and join for this load only.
void linegc(u32 function, s16 cap, s16 join) {
    s16 kc = linecap, kj = joinstl;
    linecap = cap;
    joinstl = join;
    DSetLineGC(function);
    linecap = kc;
    joinstl = kj;
}

// W and H are full sizes, so an icos value of 16384 shifted by 15 gives half of W: for 100, that
// is 50. The sine is subtracted because v grows downwards.
coor arcpoint(s32 cx, s32 cy, s32 W, s32 H, s32 t) {
    s32 x = cx + ((icos(t) * W + 4096) >> 15);
    s32 y = cy - ((isin(t) * H + 4096) >> 15);
    return mkcoor(s16(x), s16(y));
}
}  // namespace

void gr_shape_reset() {
    if_free(&polypoints);
    if_free(&polyaction);
    // The limit must return to 0 along with the freed arrays, so that the next point allocates
    // them again.
    polycount = polylimit = 0;
    polyon = 0;
    roundx = roundy = 0;
    outborder = 1;
    inv_spline = 0;
}

// ---- Polygon buffer and pen -------------------------------------------------------------

u16 DOpenPolygon() {
    // Only the count is reset; the arrays stay allocated for the next polygon.
    polycount = 0;
    polyon = 1;
    return 1;
}

u16 DClosePolygon() {
    // The points stay in the buffer, ready to be drawn; DKillPolygon is what empties it.
    polyon = 0;
    return 1;
}

u16 DKillPolygon() {
    polyon = 0;
    polycount = 0;
    return 1;
}

// Expects view units and adds the port's origin, so the buffered points can be drawn without
// further offset.
u16 DAddPolyPoint(coor p, u16 line) {
    xpoint x{s16(coor_h(p) + ox()), s16(coor_v(p) + oy())};
    // A point equal to the one before it is dropped and reported as success, whether it came as a
    // move or a line.
    if (polycount > 0 && polypoints[polycount - 1].x == x.x && polypoints[polycount - 1].y == x.y) return 1;
    // Grows by 500 entries while one slot is still spare: from nothing at the first point, then
    // again when 499 are in use.
    if (polycount + 1 >= polylimit) {
        u32 grown = polylimit + 500;
        if (!lbrealloc(&polypoints, polylimit * u32(sizeof(xpoint)), grown * u32(sizeof(xpoint)))) return 0;
        // A failure here leaves the points larger than polylimit says: harmless.
        if (!lbrealloc(&polyaction, polylimit * u32(sizeof(u16)), grown * u32(sizeof(u16)))) return 0;
        // Raised only after both arrays have grown, so polyaction is never written past its end.
        polylimit = grown;
    }
    polypoints[polycount] = x;
    polyaction[polycount] = line ? 1 : 0;
    polycount++;
    return 1;
}

u16 DMoveTo(coor p) {
    if (worldon) w2vcoor(&p);
    if (polyon) return DAddPolyPoint(p, 0) ? 1 : 0;
    // The pen position is kept in view units without the origin, which is added when drawing.
    cport().penh = coor_h(p);
    cport().penv = coor_v(p);
    return 1;
}

u16 DLineTo(coor p) {
    if (worldon) w2vcoor(&p);
    if (polyon) return DAddPolyPoint(p, 1) ? 1 : 0;
    dport &d = cport();
    if (haspen() && candraw()) {
        GC gc;
        // The inverting context is used as it is, without loading the line settings into it.
        if (inv_spline) {
            gc = xgc(gcinvert);
        } else {
            DSetLineGC(GXcopy);
            gc = lgc();
        }
        XDrawLine(display, dr(), gc, d.penh + ox(), d.penv + oy(), coor_h(p) + ox(), coor_v(p) + oy());
    }
    // The pen moves even if nothing could be drawn, so that the following line starts in the right
    // place.
    d.penh = coor_h(p);
    d.penv = coor_v(p);
    return 1;
}

namespace {
// An offset has no position, so only the size ratio applies and no origin is added. The vertical
// part changes sign because world v runs the other way: with vphgt 200, wdhgt 100 and wdrmy 50, a
// v of 30 becomes -60.
coor mapdelta(coor d) {
    if (!worldon) return d;
    s32 dh = (s32(coor_h(d)) * vpwid + wdrmx) / wdwid;
    s32 dv = -((s32(coor_v(d)) * vphgt + wdrmy) / wdhgt);
    return mkcoor(s16(dh), s16(dv));
}
}  // namespace

u16 DMove(coor d) {
    d = mapdelta(d);
    // The position is changed directly, so this adds no point to an open polygon.
    cport().penh = s16(cport().penh + coor_h(d));
    cport().penv = s16(cport().penv + coor_v(d));
    return 1;
}

u16 DLine(coor d) {
    d = mapdelta(d);
    u16 keep = worldon;
    // The offset and the pen position are both in view units by now. With mapping left on, SLineTo
    // would map their sum a second time.
    worldon = 0;
    SLineTo(mkcoor(s16(cport().penh + coor_h(d)), s16(cport().penv + coor_v(d))));
    worldon = keep;
    return 1;
}

u16 DDrawLine(coor from, coor to) {
    SMoveTo(from);
    return SLineTo(to);
}

// Draws a straight bar that starts at the first point and is as thick as the pen. The points are
// taken in view units, without mapping.
u16 DFillLine(coor a, coor b, u16 vertical) {
    if (!haspen()) return 0;
    if (!candraw()) return 1;
    DSetLineGC(GXcopy);
    s32 x = coor_h(a) + ox(), y = coor_v(a) + oy();
    // The 1 includes the end pixel: from 10 to 20 is 11 wide. A reversed line comes out at zero or
    // below and is normally not drawn.
    s32 w = vertical ? penw() : s32(coor_h(b)) - coor_h(a) + 1;
    s32 h = vertical ? s32(coor_v(b)) - coor_v(a) + 1 : penw();
    if (w > 0 && h > 0) XFillRectangle(display, dr(), lgc(), x, y, dim(w), dim(h));
    return 1;
}

// ---- Polygons ---------------------------------------------------------------------------

u16 DDrawPolygon(u32 fillop, u32 frameop) {
    if (polycount < 2) return 0;
    if (!candraw()) return 1;
    // The cast relies on both point types having the same layout; the assertion below checks the
    // size.
    XPoint *pts = reinterpret_cast<XPoint *>(polypoints);
    static_assert(sizeof(XPoint) == sizeof(xpoint), "X points are two 16-bit values");
    int n = int(polycount);
    bool frame = frameop && haspen();
    if (fillop && hasbrush()) {
        DSetFillGC(fillop);
        XFillPolygon(display, dr(), fgc(), pts, n, Complex, CoordModeOrigin);
        // X leaves out the pixels on the right and lower edges of a filled polygon, so without a
        // frame the outline is drawn in the fill colour.
        if (!frame) XDrawLines(display, dr(), fgc(), pts, n, CoordModeOrigin);
    }
    if (frame) {
        DSetLineGC(frameop);
        // A first entry that is a line starts from the pen position, which unlike the buffered
        // points still needs the origin.
        if (polyaction[0] == 1)
            XDrawLine(display, dr(), lgc(), cport().penh + ox(), cport().penv + oy(), pts[0].x, pts[0].y);
        // Draws each run of line entries with a single call, starting from the point before the
        // run. Actions 0 1 1 0 1 give one call for points 0 to 2 and one for points 3 to 4.
        for (int i = 0; i < n;) {
            if (polyaction[i] != 1) {
                i++;
                continue;
            }
            int e = i;
            while (e < n && polyaction[e] == 1) e++;
            int b = i > 0 ? i - 1 : 0;
            // A lone line entry at index 0 leaves just one point here; the line from the pen above
            // has already drawn it.
            if (e - b >= 2) XDrawLines(display, dr(), lgc(), pts + b, e - b, CoordModeOrigin);
            i = e;
        }
    }
    return 1;
}

// The 3 is X's GXcopy function, and 0 switches that part of the drawing off.
u16 DFramePolygon() { return SDrawPolygon(0, 3); }
u16 DFillPolygon() { return SDrawPolygon(3, 0); }
u16 DPaintPolygon() { return SDrawPolygon(3, 3); }

namespace {
// Mixes the three low bytes with k as the weight of c: 255 gives c, 0 gives toward. The top byte
// is kept from c. With 200, 100 and k 51 the result is 120.
drcolor blend(drcolor c, u32 k, drcolor toward) {
    drcolor out = c & 0xFF000000;
    for (int i = 0; i < 3; i++) {
        u32 a = (c >> (8 * i)) & 0xFF, b = (toward >> (8 * i)) & 0xFF;
        out |= ((a * k + b * (255 - k)) / 255) << (8 * i);
    }
    return out;
}
}  // namespace

u16 DShadePolygon(drcolor c1, drcolor c2) {
    brush keep = cport().curbrush;
    // The pattern part of c2 serves as the weight for both colours, which are mixed with the
    // present brush colour. The brush is put back after the fill.
    u32 k = drpattern(c2);
    drcolor base = keep.color;
    SSetBrush(blend(c1, k, base), blend(c2, k, base));
    u16 r = DFillPolygon();
    SSetBrush(keep.color, keep.back);
    return r;
}

// ---- Arcs ---------------------------------------------------------------------------------

u16 DDrawArc(rctg r, s16 start, s16 extent) {
    if (!haspen()) return 0;
    w2vrctg(&r);
    s32 w = std::abs(s32(r.right) - r.left), h = std::abs(s32(r.bottom) - r.top);
    if (w == 0 || h == 0 || extent == 0) return 0;
    if (!candraw()) return 1;
    // Butt caps keep a wide pen from running past the two ends of the arc.
    linegc(GXcopy, CapButt, joinstl);
    s32 x = std::min(r.left, r.right) + ox() + drawoffset, y = std::min(r.top, r.bottom) + oy() + drawoffset;
    // X centres the stroke on the path, so the box shrinks by the pen width less one: a difference
    // of 20 with a pen of 5 gives 16.
    XDrawArc(display, dr(), lgc(), x, y, dim(w + 1 - penw()), dim(h + 1 - penw()), xangle(start), xangle(extent));
    return 1;
}

u16 DSegmentArc(rctg r, s16 start, s16 extent, u16 connect) {
    // World v runs opposite to view v. The swap changes the sign of H, so that positive angles
    // still go up on the screen; the centre is unaffected.
    if (worldon) std::swap(r.top, r.bottom);
    s32 cx = (s32(r.left) + r.right) >> 1, cy = (s32(r.top) + r.bottom) >> 1;
    s32 W = s32(r.right) - r.left, H = s32(r.bottom) - r.top;
    s32 st = start;
    while (st < 0) st += 3600;
    s32 a = ((st + 5) / 10) % 360;
    coor p = arcpoint(cx, cy, W, H, a);
    if (connect)
        SLineTo(p);
    else
        SMoveTo(p);
    if (extent == 0) return 1;
    s32 n = extent < 0 ? (s32(extent) - 5) / 10 : (s32(extent) + 5) / 10;
    coor last = 0;
    if (n > 0) {
        // Steps by two degrees on even angles, so the first step is 1 from an odd start and 2 from
        // an even one. From 45 with n 10 the points are 46, 48, 50, 52 and 54.
        for (s32 off = 2 - a % 2; off < n; off += 2) {
            coor q = arcpoint(cx, cy, W, H, a + off);
            if (q != last) SLineTo(q);
            last = q;
        }
    } else {
        // The same even angles going down: 45 goes to 44 first, and 44 goes to 42.
        for (s32 off = a % 2 ? -1 : -2; -off < -n; off -= 2) {
            coor q = arcpoint(cx, cy, W, H, a + off);
            if (q != last) SLineTo(q);
            last = q;
        }
    }
    // The end is added on its own because the even steps can miss it; in the example above it is
    // 55.
    coor e = arcpoint(cx, cy, W, H, a + n);
    if (e != last) SLineTo(e);
    return 1;
}

// ---- Rectangles -----------------------------------------------------------------------------

u16 DMapRect(rctg *r, xrect *out) {
    // The caller's rectangle is mapped in place, and its mapped values are what the callers go on
    // to use.
    w2vrctg(r);
    out->x = r->left;
    out->y = r->top;
    // Both edges count as part of the rectangle: left 10 and right 20 give a width of 11.
    out->width = u16(std::abs(s32(r->right) - r->left) + 1);
    out->height = u16(std::abs(s32(r->bottom) - r->top) + 1);
    return 1;
}

u16 DDrawRect(rctg *r, u32 fillop, u32 frameop) {
    xrect x;
    DMapRect(r, &x);
    // With the 1 added, a size can be 0 only when a difference of 65535 wraps round in 16 bits.
    if (x.width == 0 || x.height == 0) return 0;
    bool fill = fillop && hasbrush(), frame = frameop && haspen();
    if (!fill && !frame) return 0;
    if (!candraw()) return 1;
    s32 px = x.x + ox(), py = x.y + oy();
    if (fill) {
        DSetFillGC(fillop);
        XFillRectangle(display, dr(), fgc(), px, py, x.width, x.height);
    }
    if (frame) {
        DSetLineGC(frameop);
        // X outlines a rectangle one pixel wider than the width it is given. A width of 11 with a
        // pen of 1 is passed as 10 and covers 11 pixels again.
        XDrawRectangle(display, dr(), lgc(), px + drawoffset, py + drawoffset, dim(x.width - penw()),
                       dim(x.height - penw()));
    }
    return 1;
}

void DRoundSize(rctg *r) {
    dport &p = cport();
    // Expects a mapped rectangle. Half of each side is the starting size, raised to 4 for tiny
    // shapes and limited to three eighths of the resolution: with zdpix 96, to 36.
    s32 rx = (s32(r->right) - r->left + 1) / 2, ry = (s32(r->bottom) - r->top + 1) / 2;
    rx = rx <= 3 ? 4 : std::min(rx, s32(p.zdpix) * 3 / 8);
    ry = ry <= 3 ? 4 : std::min(ry, s32(p.zdpiy) * 3 / 8);
    // Both sizes are brought to a common unit and the smaller one is used, so the corners look
    // equally round where the two resolutions differ.
    s16 t = std::min(d2t(p.zdpix, s16(rx)), d2t(p.zdpiy, s16(ry)));
    roundx = t2d(p.zdpix, t);
    roundy = t2d(p.zdpiy, t);
    // Even values let the drawing code halve them without loss.
    roundx = s16(roundx - roundx % 2);
    roundy = s16(roundy - roundy % 2);
}

u16 DDrawRoundRect(rctg *r, u32 fillop, u32 frameop) {
    bool fill = fillop && hasbrush(), frame = frameop && haspen();
    if (!fill && !frame) return 0;
    w2vrctg(r);
    dport &p = cport();
    s32 hw = (s32(r->right) - r->left + 1) >> 1, hh = (s32(r->bottom) - r->top + 1) >> 1;
    u32 lw = p.penpixels;
    s32 inset = 0;
    // The shape is moved in by half the pen so that the stroke stays inside, except when a fill is
    // drawn and there is no pen.
    if (!(fill && !haspen())) {
        s32 w = s32(lw);
        if (!(hw >= w && hh >= w)) {
            w = std::min(hw, hh) + 1;
            // A pen wider than half the shape is narrowed for this call only. Each return after
            // this point must restore penpixels from lw.
            p.penpixels = u32(std::max(w, 0));
        }
        // Half the pen, rounded down to an even number: 8 gives 4 and 7 gives 2.
        inset = (w >> 1) & ~1;
    }
    rctg q{s16(r->top + oy() + inset), s16(r->left + ox() + inset), s16(r->bottom + oy() - inset),
           s16(r->right + ox() - inset)};
    s32 w = s32(q.right) - q.left + 1, h = s32(q.bottom) - q.top + 1;
    if (w < 0 || h < 0) {
        p.penpixels = lw;
        return 0;
    }
    if (outborder) DRoundSize(&q);
    s32 cw = roundx, ch = roundy;
    bool hedges = w > cw, vedges = h > ch;
    // A side shorter than the corner size leaves no straight part, so the corner ellipse shrinks
    // to the side and those edges are not drawn.
    if (!hedges) cw = w;
    if (!vedges) ch = h;
    s32 a = cw >> 1, b = ch >> 1;
    if (candraw()) {
        // Each corner is a quarter turn clockwise from its start angle: the upper left one goes
        // from 180 to 90.
        struct corner {
            s32 x, y, angle;
        } const corners[4] = {{q.left, q.top, 180}, {q.right - cw, q.top, 90}, {q.right - cw, q.bottom - ch, 0},
                              {q.left, q.bottom - ch, 270}};
        if (fill && (a > 0 || b > 0)) {
            DSetFillGC(fillop);
            for (const corner &c : corners)
                XFillArc(display, dr(), fgc(), c.x, c.y, dim(cw), dim(ch), c.angle * 64, -90 * 64);
            // Between the four quarter discs go an upper and a lower band, and then a middle band
            // over the full width.
            if (w - 2 * a != 0 && b != 0) {
                XFillRectangle(display, dr(), fgc(), q.left + a, q.top, dim(w - 2 * a), dim(b));
                XFillRectangle(display, dr(), fgc(), q.left + a, q.bottom - b, dim(w - 2 * a), dim(b));
            }
            if (h - 2 * b != 0) XFillRectangle(display, dr(), fgc(), q.left, q.top + b, dim(w), dim(h - 2 * b));
        }
        if (frame && (a >= 1 || b >= 1)) {
            linegc(frameop, CapButt, JoinRound);
            for (const corner &c : corners)
                XDrawArc(display, dr(), lgc(), c.x, c.y, dim(cw), dim(ch), c.angle * 64, -90 * 64);
            if (hedges) {
                XDrawLine(display, dr(), lgc(), q.left + a, q.top, q.left + a + w - cw, q.top);
                XDrawLine(display, dr(), lgc(), q.left + a, q.bottom, q.left + a + w - cw, q.bottom);
            }
            if (vedges) {
                XDrawLine(display, dr(), lgc(), q.right, q.top + b, q.right, q.top + b + h - ch);
                XDrawLine(display, dr(), lgc(), q.left, q.top + b, q.left, q.top + b + h - ch);
            }
        }
    }
    p.penpixels = lw;
    return 1;
}

u16 DDrawOval(rctg *r, u32 fillop, u32 frameop) {
    w2vrctg(r);
    s32 w = std::abs(s32(r->right) - r->left), h = std::abs(s32(r->bottom) - r->top);
    if (w == 0 || h == 0) return 0;
    bool fill = fillop && hasbrush(), frame = frameop && haspen();
    if (!candraw() || (!fill && !frame)) return 1;
    s32 x = std::min(r->left, r->right) + ox(), y = std::min(r->top, r->bottom) + oy();
    if (fill) {
        DSetFillGC(fillop);
        XFillArc(display, dr(), fgc(), x, y, dim(w), dim(h), 0, 360 * 64);
    }
    if (frame) {
        DSetLineGC(frameop);
        s32 pw = penw();
        // An outline is drawn only if the pen leaves an opening in both directions; otherwise the
        // oval is filled with the line context. With a size of 20, a pen of 9 is outlined and a
        // pen of 10 is filled.
        if (w > 2 * pw && h > 2 * pw)
            XDrawArc(display, dr(), lgc(), x + drawoffset, y + drawoffset, dim(w + 1 - pw), dim(h + 1 - pw), 0,
                     360 * 64);
        else
            XFillArc(display, dr(), lgc(), x, y, dim(w), dim(h), 0, 360 * 64);
    }
    return 1;
}

u16 DDrawPie(rctg *r, s16 start, s16 extent, u32 fillop, u32 frameop, u16) {
    u16 result = 1;
    if (fillop && hasbrush()) {
        // The fill maps a copy, because the frame below needs the rectangle in the caller's units
        // for SMoveTo and SSegmentArc.
        rctg m = *r;
        w2vrctg(&m);
        s32 w = std::abs(s32(m.right) - m.left), h = std::abs(s32(m.bottom) - m.top);
        if (w == 0 || h == 0 || extent == 0) return 0;
        if (candraw()) {
            DSetFillGC(fillop);
            XFillArc(display, dr(), fgc(), std::min(m.left, m.right) + ox(), std::min(m.top, m.bottom) + oy(),
                     dim(w), dim(h), xangle(start), xangle(extent));
        }
    }
    if (frameop && haspen()) {
        if (extent == 0) return 0;
        coor centre = mkcoor(s16((s32(r->left) + r->right) / 2), s16((s32(r->top) + r->bottom) / 2));
        s16 kc = linecap, kj = joinstl;
        linecap = CapButt;
        // Bevelled joins avoid the long spike that a mitred join would make at the tip of a narrow
        // slice. The settings are globals, so they are restored once the polygon has been framed.
        joinstl = JoinBevel;
        DOpenPolygon();
        SMoveTo(centre);
        // The 1 makes the arc start with a line from the centre; the line after it returns there
        // and completes the slice.
        SSegmentArc(*r, start, extent, 1);
        SLineTo(centre);
        DClosePolygon();
        DFramePolygon();
        DKillPolygon();
        linecap = kc;
        joinstl = kj;
    }
    return result;
}

// ---- Shades and conveniences ------------------------------------------------------------------

namespace {
// Mixes the three low bytes with white, k being the weight of the colour: a byte of 100 with k 51
// becomes 224.
drcolor lighten(drcolor c, u32 k) {
    drcolor out = c & 0xFF000000;
    for (int i = 0; i < 3; i++) {
        u32 v = (c >> (8 * i)) & 0xFF;
        out |= (((255 - k) * 255 + v * k) / 255) << (8 * i);
    }
    return out;
}

u16 shade(rctg r, s16 k, u16 (*fill)(rctg)) {
    // At 0 or below nothing is drawn and 0 is returned; from 255 upwards the brush is used
    // unchanged. Between them the lightened brush is set for the one fill and then put back.
    if (k <= 0) return 0;
    if (k >= 255) return fill(r);
    brush keep = cport().curbrush;
    SSetBrush(lighten(keep.color, u32(k)), lighten(keep.back, u32(k)));
    u16 res = fill(r);
    SSetBrush(keep.color, keep.back);
    return res;
}
}  // namespace

u16 DShadeRectangle(rctg r, s16 k) { return shade(r, k, DFillRectangle); }
u16 DShadeRoundRectangle(rctg r, s16 k) { return shade(r, k, DFillRoundRectangle); }

// The rectangle arrives by value, so mapping it in place further down does not alter the caller's
// copy. The same holds for the wrappers below.
u16 DFrameRectangle(rctg r) { return SDrawRect(&r, 0, 3); }
u16 DFillRectangle(rctg r) { return SDrawRect(&r, 3, 0); }
u16 DPaintRectangle(rctg r) { return SDrawRect(&r, 3, 3); }
u16 DFrameRoundRectangle(rctg r) { return SDrawRoundRect(&r, 0, 3); }
u16 DFillRoundRectangle(rctg r) { return SDrawRoundRect(&r, 3, 0); }
u16 DPaintRoundRectangle(rctg r) { return SDrawRoundRect(&r, 3, 3); }
u16 DFrameOval(rctg r) { return SDrawOval(&r, 0, 3); }
u16 DFillOval(rctg r) { return SDrawOval(&r, 3, 0); }
u16 DPaintOval(rctg r) { return SDrawOval(&r, 3, 3); }
u16 DFramePie(rctg r, s16 start, s16 extent) { return SDrawPie(&r, start, extent, 0, 3, 1); }
u16 DFillPie(rctg r, s16 start, s16 extent) { return SDrawPie(&r, start, extent, 3, 0, 1); }
u16 DPaintPie(rctg r, s16 start, s16 extent) { return SDrawPie(&r, start, extent, 3, 3, 1); }
