// The clip stack of eight saved regions, clipping to rectangles, and the
// brackets that the screen keeps empty.
//
// Regions are client-side Xlib objects, so the stack works without a
// display; only loading a region into a graphics context needs one.
#include <cstdio>

#include "graphics/xdraw.h"
#include "lib/messages.h"
#include "lib/vxprintf.h"

s16 clipcnt = 0;

namespace {
wind *windStack[8] = {};
s16 windStackTop = 0;
u16 slotheld[8] = {};  // the saved port had a region
s32 clipover = 0;      // saves refused beyond the eighth, not yet restored

Region slot(int i) {
    if (!clipregn[i]) clipregn[i] = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    return xrgn(clipregn[i]);
}

Region scratch(struct _XRegion *&r) {
    if (!r) r = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    return xrgn(r);
}

void empty(Region r) {
    Region e = scratch(null_region);
    XIntersectRegion(e, r, r);
}

void fault() {
    char buf[256];
    VX_sprintf(buf, getcmessage(73), s32(clipcnt));
    fputs(buf, stderr);
}

// Loads the current port's region into the general context.
void loadgeneral(dport &p) {
    if (!display || !gcontext) return;
    if (p.cliprgn)
        XSetRegion(display, xgc(gcontext), xrgn(p.cliprgn));
    else
        XSetClipMask(display, xgc(gcontext), None);
}

Region portregion(dport &p) {
    if (!p.cliprgn) {
        // No region yet: everything may be drawn.
        p.cliprgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
        XRectangle all{-16384, -16384, 32767, 32767};
        XUnionRectWithRegion(&all, xrgn(p.cliprgn), xrgn(p.cliprgn));
    }
    return xrgn(p.cliprgn);
}

Region rectregion(rctg r) {
    xrect x;
    DMapRect(&r, &x);
    Region t = scratch(rect1_region);
    empty(t);
    XRectangle xr{s16(x.x + cport().originh), s16(x.y + cport().originv), x.width, x.height};
    XUnionRectWithRegion(&xr, t, t);
    return t;
}
}  // namespace

void gr_clip_reset() {
    clipcnt = 0;
    windStackTop = 0;
    clipover = 0;
    for (auto &w : windStack) w = nullptr;
    for (auto &h : slotheld) h = 0;
}

u16 DSaveClip() {
    if (clipcnt < 0 || clipcnt > 7) {
        if (clipcnt > 7) clipover++;
        fault();
        return 0;
    }
    windStack[windStackTop++] = curwin;
    Region s = slot(clipcnt);
    empty(s);
    dport &p = cport();
    slotheld[clipcnt] = p.cliprgn != nullptr;
    if (p.cliprgn) XUnionRegion(s, xrgn(p.cliprgn), s);
    DGCRegionChanged();
    clipcnt++;
    return 1;
}

u16 DRestoreClip() {
    if (clipover > 0) {
        // The save was refused: nothing to put back.
        clipover--;
        return 1;
    }
    wind *target = windStackTop > 0 ? windStack[--windStackTop] : curwin;
    if (clipcnt <= 0) {
        fault();
        return 0;
    }
    clipcnt--;
    dport &p = target->port;
    if (slotheld[clipcnt]) {
        Region r = portregion(p);
        empty(r);
        XUnionRegion(r, slot(clipcnt), r);
    } else if (p.cliprgn) {
        XDestroyRegion(xrgn(p.cliprgn));
        p.cliprgn = nullptr;
    }
    loadgeneral(p);
    DGCRegionChanged();
    return 1;
}

namespace {
// clip := clip op rectangle.
u16 cliprect(rctg r, int (*op)(Region, Region, Region)) {
    Region t = rectregion(r);
    dport &p = cport();
    Region c = portregion(p);
    op(c, t, c);
    loadgeneral(p);
    DGCRegionChanged();
    return 1;
}
}  // namespace

u16 DIntClipRectangle(rctg r) { return cliprect(r, XIntersectRegion); }
u16 DExcClipRectangle(rctg r) { return cliprect(r, XSubtractRegion); }
u16 DExcClipRoundRectangle(rctg) { return 1; }

u16 MY_pw_new_rect(wind *port, xrect x) {
    dport &p = port->port;
    if (!p.cliprgn) p.cliprgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    Region c = xrgn(p.cliprgn);
    empty(c);
    XRectangle xr{x.x, x.y, x.width, x.height};
    XUnionRectWithRegion(&xr, c, c);
    if (port == curwin) loadgeneral(p);
    DGCRegionChanged();
    return 1;
}

u16 PictClipRectangle(xrect x) { return MY_pw_new_rect(curwin, x); }

u16 MY_NEW_CLIP(wind *, xrect x) {
    if (!display || !gcontext) return 1;
    XRectangle xr{x.x, x.y, x.width, x.height};
    XSetClipRectangles(display, xgc(gcontext), 0, 0, &xr, 1, Unsorted);
    return 1;
}

u16 DGroupOpen() { return 1; }
u16 DGroupClose() { return 1; }
u16 DLockView() { return 1; }
u16 DUnlockView() { return 1; }
u16 DFlush() { return 1; }
