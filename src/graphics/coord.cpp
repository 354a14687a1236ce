// Twips and pixels, the world-to-viewport mapping, the zoom of a port and
// the scaling of fixed screen sizes.
#include <cstdlib>

#include "engine/valstack.h"
#include "graphics/graphics.h"
#include "graphics/xdraw.h"

// Converts between twips, device pixels and world units using 16-bit results and 32-bit
// intermediates. DSetViewport and DSetWorld store the two rectangles together with their extents
// and half extents; the point and size mappings then only multiply, add the half for rounding and
// divide. An isotropic DSetWorld reads the viewport extents, so the viewport has to be set first.
// Zoom is kept per port in curwin, while the mapping and its on/off flag are shared by all ports.
rctg world = {0, 0, 2, 2}, viewp = {0, 0, 1, 1};
s16 wdwid = 2, wdhgt = 2, wdrmx = 1, wdrmy = 1, vpwid = 1, vphgt = 1, vprmx = 0, vprmy = 0;
u16 worldon = 0;
double printscalefactor = 1.0;
double printer_factor = 1.0;

namespace {
// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
s16 clamp16(s32 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A size through the mapping: 0 stays 0, another input never gives 0.
s16 mapsize(s16 v, s32 num, s32 rnd, s32 den) {
    if (v == 0) return 0;
    s32 q = (s32(v) * num + rnd) / den;
    return q == 0 ? 1 : s16(q);
}
}  // namespace

s16 realcoord(double x) { return clamp16(vstolong(x)); }

// ---- Twips and pixels -----------------------------------------------------------

s16 t2s(s16 t, s16 dpi) {
    if (t == 0) return 0;
    s32 r = t > 0 ? (s32(t) * dpi + 720) / 1440 : (s32(t) * dpi - 720) / 1440;
    // The test looks at the low 16 bits because those are what the cast keeps, so a nonzero length
    // never vanishes: 1 twip at 72 dpi is 792 / 1440 = 0 and becomes 1 pixel.
    if ((r & 0xFFFF) == 0) r += t > 0 ? 1 : -1;
    return s16(r);
}

s16 t2d(s16 dpi, s16 t) { return t2s(t, dpi); }

s16 s2t(s16 p, s16 dpi) {
    if (p == 0 || dpi <= 0) return 0;
    s32 h = dpi >> 1;
    s32 r = p > 0 ? (s32(p) * 1440 + h) / dpi : (s32(p) * 1440 - h) / dpi;
    if ((r & 0xFFFF) == 0) r = p > 0 ? 1 : -1;
    return s16(r);
}

s16 d2t(s16 dpi, s16 p) { return s2t(p, dpi); }

s16 ldif(s16 a, s16 b, s16 least) {
    s32 d = s32(b) - a;
    // A reversed extent is one larger in magnitude, so 10 to 4 gives -7. With least at 1 or more
    // the result is never 0, which the mappings rely on when they divide by it.
    if (d < 0) return clamp16(d - 1);
    if (d < least) return least;
    return clamp16(d);
}

// ---- World and viewport -----------------------------------------------------------

u16 DSetViewport(rctg r) {
    viewp = r;
    vpwid = ldif(r.left, r.right, 1);
    vprmx = s16(vpwid >> 1);
    vphgt = ldif(r.top, r.bottom, 1);
    vprmy = s16(vphgt >> 1);
    return 1;
}

u16 DSetWorld(rctg r, u16 isotropic) {
    // A resolution of 0 or less counts as 1, so the ratio stays finite.
    s16 dx = curwin->port.zdpix > 0 ? curwin->port.zdpix : 1;
    s16 dy = curwin->port.zdpiy > 0 ? curwin->port.zdpiy : 1;
    double W = std::abs(s32(vpwid)) / double(dx);
    double H = std::abs(s32(vphgt)) / double(dy);
    world = r;
    wdwid = ldif(r.left, r.right, 1);
    wdhgt = ldif(r.top, r.bottom, 1);
    if (isotropic) {
        double aw = std::abs(s32(wdwid)), ah = std::abs(s32(wdhgt));
        // Widens the world on one axis about its centre until both axes have the same units per
        // inch. With a 200 x 100 viewport at 100 dpi, W is 2 and H is 1; a 100 x 100 world needs
        // width 200, so left and right each move out by 50.
        if (ah * W > aw * H) {
            double n = ah * W / H;
            s32 half = vstolong((n - wdwid) / 2 + 0.5);
            world.left = clamp16(s32(world.left) - half);
            world.right = clamp16(s32(world.right) + half);
        } else {
            double n = aw * H / W;
            s32 half = vstolong((n - wdhgt) / 2 + 0.5);
            world.top = clamp16(s32(world.top) - half);
            world.bottom = clamp16(s32(world.bottom) + half);
        }
    }
    // Measured again because the edges may have moved; the minimum of 2 keeps a positive extent's
    // rounding half at 1 or more.
    wdwid = ldif(world.left, world.right, 2);
    wdrmx = s16(wdwid >> 1);
    wdhgt = ldif(world.top, world.bottom, 2);
    wdrmy = s16(wdhgt >> 1);
    // Goes through the driver slot, so the installed driver's own operation runs.
    SSetWorldOn();
    return 1;
}

u16 DSetWorldOn() {
    worldon = 1;
    return 1;
}

u16 DSetWorldOff() {
    worldon = 0;
    return 1;
}

u16 DQryWorldOn() { return worldon; }

u16 DQryViewport(rctg *r) {
    *r = viewp;
    return 1;
}

u16 DQryWorld(rctg *r) {
    *r = world;
    return 1;
}

s16 w2vx(s16 x) { return s16(viewp.left + ((s32(x) - world.left) * vpwid + wdrmx) / wdwid); }
// World y grows upwards and viewport y downwards, hence the subtraction from the bottom edge.
s16 w2vy(s16 y) { return s16(viewp.bottom - ((s32(y) - world.top) * vphgt + wdrmy) / wdhgt); }
s16 v2wx(s16 x) { return s16(world.left + ((s32(x) - viewp.left) * wdwid + vprmx) / vpwid); }
s16 v2wy(s16 y) { return s16(world.top + ((s32(viewp.bottom) - y) * wdhgt + vprmy) / vphgt); }
s16 w2vwidth(s16 w) { return mapsize(w, vpwid, wdrmx, wdwid); }
s16 w2vheight(s16 h) { return mapsize(h, vphgt, wdrmy, wdhgt); }
s16 v2wwidth(s16 w) { return mapsize(w, wdwid, vprmx, vpwid); }
s16 v2wheight(s16 h) { return mapsize(h, wdhgt, vprmy, vphgt); }

void w2vcoor(coor *p) { *p = mkcoor(w2vx(coor_h(*p)), w2vy(coor_v(*p))); }

void w2vrctg(rctg *r) {
    if (!worldon) return;
    // The flip turns the world bottom into the viewport top, so the old top is saved before it is
    // overwritten.
    s16 top = r->top;
    r->left = w2vx(r->left);
    r->right = w2vx(r->right);
    r->top = w2vy(r->bottom);
    r->bottom = w2vy(top);
}

u16 DWorldToViewport(coor *p) {
    w2vcoor(p);
    return 1;
}

u16 DViewportToWorld(coor *p) {
    *p = mkcoor(v2wx(coor_h(*p)), v2wy(coor_v(*p)));
    return 1;
}

// With the world mapping off, w is taken as twips at the port's zoomed resolution.
s16 DWToVWidth(s16 w) { return worldon ? w2vwidth(w) : t2d(curwin->port.zdpix, w); }
s16 DWToVHeight(s16 h) { return worldon ? w2vheight(h) : t2d(curwin->port.zdpiy, h); }
s16 DVToWWidth(s16 w) { return v2wwidth(w); }
s16 DVToWHeight(s16 h) { return v2wheight(h); }

// ---- Zoom -----------------------------------------------------------------------------

void DSetScaleFactor(s16 z) {
    dport &p = curwin->port;
    if (z == p.zoom) return;
    s32 zoom = std::abs(s32(z));
    // Zoom 0 means 100 percent and a negative zoom counts by its magnitude.
    if (zoom == 0) zoom = 100;
    if (zoom > 32767) zoom = 32767;
    p.zoom = s16(zoom);
    p.zdpix = clamp16((s32(p.dpix) * zoom + 50) / 100);
    p.zdpiy = clamp16((s32(p.dpiy) * zoom + 50) / 100);
}

s16 scaleit(s16 v) {
    s32 zoom = curwin->port.zoom;
    double f = printscalefactor != 0 ? printscalefactor : 1.0;
    if (zoom == 100) return realcoord(v / f);
    s32 q = (s32(v) * zoom + 50) / 100;
    s16 r = realcoord(q / f);
    // The minimum of 1 applies only away from 100 percent. Size 10 at zoom 150 with factor 2 gives
    // 15, then 7.5, truncated to 7.
    return r < 1 ? 1 : r;
}

void gr_coord_reset() {
    world = rctg{0, 0, 2, 2};
    viewp = rctg{0, 0, 1, 1};
    wdwid = wdhgt = 2;
    wdrmx = wdrmy = 1;
    vpwid = vphgt = 1;
    vprmx = vprmy = 0;
    worldon = 0;
    printscalefactor = 1.0;
    printer_factor = 1.0;
}
