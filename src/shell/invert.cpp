// The caret, exclusive-or drawing, rectangle copies and greying.
#include "shell/invert.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "graphics/graphics.h"
#include "lib/spline.h"
#include "shell/paint.h"
#include "shell/startup.h"
#include "shell/window.h"

namespace {
// Draws by inverting pixels, so drawing the same shape twice restores what was there; the caret
// relies on this to erase itself. The caret calls mostly record a wanted rectangle and a shown
// flag in the window, and domaccaret, which has to be called repeatedly, brings the screen into
// line with them. The shapes share one graphics context, so each sets its line style just before
// drawing in the current window. Rectangle copies and greying work on that same window.
s64 wall_second() { return s64(std::time(nullptr)); }

GC igc() { return reinterpret_cast<GC>(gcinvert); }
dport &port() { return curwin->port; }
bool ready() { return display && curwin && curwin->port.drawable && gcinvert; }

// The pixel rectangle of r in the port (world mapping applied), origin added.
xrect mapped(rctg r) {
    xrect x;
    DMapRect(&r, &x);
    // The port's origin is added after the world mapping, because it is an offset in pixels; the
    // sum is narrowed to the 16-bit fields of an X rectangle.
    x.x = s16(x.x + port().originh);
    x.y = s16(x.y + port().originv);
    return x;
}

// Inverts the caret rectangle r of the front window.
void invert_caret(wind *w, rctg r) {
    SSetPort(w);
    if (!display || !w->port.drawable) return;
    // The window's brush is borrowed for the solid fill and put back at the end, so a blink
    // between two drawing calls does not change their colours.
    brush saved = w->port.curbrush;
    SSetBrush(drsetpattern(blackrgb, 1), whitergb);  // solid: every pixel turns
    DSetFillGC(GXinvert);
    // Both edges belong to the rectangle, hence the + 1: a caret with left equal to right is one
    // pixel wide, not empty.
    int width = std::abs(r.right - r.left) + 1, height = std::abs(r.bottom - r.top) + 1;
    XFillRectangle(display, Drawable(w->port.drawable), reinterpret_cast<GC>(gcfill),
                   std::min(r.left, r.right) + w->port.originh, std::min(r.top, r.bottom) + w->port.originv,
                   unsigned(width), unsigned(height));
    SSetBrush(saved.color, saved.back);
}
}  // namespace

s64 (*caret_clock)() = wall_second;

// ---- The caret ----------------------------------------------------------------------

u16 WNSetCaret(wind *w, coor point, const rctg *clip) {
    if (!w) return 0;
    s16 h = coor_h(point);
    // Worked out in 32 bits and clamped below, since a point near the 16-bit limits would
    // otherwise wrap to the other side. With v = 100, ascent 12 and line height 15, the caret runs
    // from row 88 to row 102, 15 rows inclusive.
    s32 top = s32(coor_v(point)) - w->port.ascent;
    s32 bottom = top + w->port.lineheight - 1;
    rctg c{s16(std::clamp<s32>(top, -32768, 32767)), h, s16(std::clamp<s32>(bottom, -32768, 32767)), h};
    if (!clip) {
        w->caret = c;
        return 1;
    }
    return intrctg(&c, clip, &w->caret);
}

void WNShowCaret(wind *w) {
    if (!w) return;
    // A caret that clipping has left empty stays hidden even though showing was asked for.
    w->caretshown = (w->caret.right >= w->caret.left && w->caret.bottom >= w->caret.top) ? 1 : 0;
}

void WNHideCaret(wind *w) {
    if (!w) return;
    w->caretshown = 0;
    if (w == maccfocus) domaccaret(0);
}

// Works on pwin through caretat, the place last drawn, and caretdrawn, whether it is inverted
// there now. Each inversion must go with a change of caretdrawn, or the next erase would leave a
// stray bar. A nonzero off erases the caret without clearing caretshown, so a later call with 0
// brings it back.
void domaccaret(u16 off) {
    wind *w = pwin;
    if (!w) return;
    wind *saved = curwin;
    if (!w->caretshown || off) {
        if (w->caretdrawn == 1) {
            invert_caret(w, w->caretat);
            w->caretdrawn = 0;
            w->blinktime = 0;
        }
    } else if (w->caretat.top == w->caret.top && w->caretat.left == w->caret.left &&
               w->caretat.bottom == w->caret.bottom) {
        if (Blinkflag) {
            s64 now = caret_clock();
            // Toggles at most once per clock second. A blinktime of 0, left by hiding or moving,
            // lets the next call draw at once.
            if (now > w->blinktime) {
                w->blinktime = now;
                invert_caret(w, w->caretat);
                w->caretdrawn = w->caretdrawn ? 0 : 1;
            }
        } else if (!w->caretdrawn) {
            invert_caret(w, w->caretat);
            w->caretdrawn = 1;
        }
    } else {
        // The caret has moved: it is erased at the old place before caretat is overwritten, as
        // that is the only record of where the pixels were turned. The new place is drawn by the
        // next call.
        if (w->caretdrawn == 1) {
            invert_caret(w, w->caretat);
            w->caretdrawn = 0;
        }
        w->caretat = w->caret;
        w->caretat.right = w->caretat.left;
        w->blinktime = 0;
    }
    // Drawing the caret may have made pwin's port current; the caller's port is put back.
    if (saved && saved != curwin) SSetPort(saved);
}

// ---- Exclusive-or drawing -----------------------------------------------------------

u16 WNInvertFillRectangle(rctg r) {
    if (!ready()) return 0;
    xrect x = mapped(r);
    DSetInvertGC(LineSolid);
    XFillRectangle(display, Drawable(port().drawable), igc(), x.x, x.y, x.width, x.height);
    return 1;
}

u16 WNInvertFrameRectangle(rctg r) {
    if (!ready()) return 0;
    xrect x = mapped(r);
    if (!x.width || !x.height) return 0;
    DSetInvertGC(LineOnOffDash);
    // XDrawRectangle covers one pixel more than the width and height it is given, so 1 is taken
    // off each; the empty case is refused above because 0 - 1 would wrap.
    XDrawRectangle(display, Drawable(port().drawable), igc(), x.x, x.y, x.width - 1u, x.height - 1u);
    return 1;
}

u16 WNInvertArc(rctg r, s16 start, s16 extent) {
    if (worldon) w2vrctg(&r);
    s32 width = std::abs(s32(r.right) - r.left), height = std::abs(s32(r.bottom) - r.top);
    if (!width || !height || !extent) return 0;
    if (!ready()) return 0;
    DSetInvertGC(LineSolid);
    // X counts angles in 64ths of a degree, so tenths are multiplied by 6.4: 900 (90 degrees)
    // becomes 5760.
    XDrawArc(display, Drawable(port().drawable), igc(), r.left + port().originh, r.top + port().originv,
             unsigned(width), unsigned(height), int(start * 6.4), int(extent * 6.4));
    return 1;
}

u16 WNInvertTo(coor point) {
    if (!curwin) return 0;
    if (worldon) w2vcoor(&point);
    dport &d = port();
    if (ready()) {
        DSetInvertGC(LineSolid);
        XDrawLine(display, Drawable(d.drawable), igc(), d.penh + d.originh, d.penv + d.originv,
                  coor_h(point) + d.originh, coor_v(point) + d.originv);
    }
    // The pen moves even when nothing could be drawn, so a chain of lines keeps its place. It is
    // stored after the world mapping but without the origin, which is added at each drawing.
    d.penh = coor_h(point);
    d.penv = coor_v(point);
    return 1;
}

u16 WNInvertSpline(coor point) {
    if (!curwin) return 0;
    DSetInvertGC(LineSolid);
    // The flag is up only while splinedraw runs; left set, it would carry over to later splines.
    inv_spline = 1;
    splinedraw(10, point);
    inv_spline = 0;
    return 1;
}

// ---- Copies and greying -------------------------------------------------------------

void WNCopyRectangle(coor s1, coor s2, coor d1, coor d2) {
    if (!curwin) return;
    dport &d = port();
    s32 x = coor_h(s1) + d.originh, y = coor_v(s1) + d.originv;
    // The corners are inclusive: from 10 to 19 is 10 pixels. Reversed corners give a size of 0 or
    // less and fall through to the repaint.
    s32 width = s32(coor_h(s2)) - coor_h(s1) + 1, height = s32(coor_v(s2)) - coor_v(s1) + 1;
    bool inside = false;
    // Only a source lying wholly in the clip region is copied, since covered pixels are not there
    // to be read; a partial overlap repaints the whole destination instead.
    if (d.cliprgn && width > 0 && height > 0)
        inside = XRectInRegion(reinterpret_cast<Region>(d.cliprgn), int(x), int(y), unsigned(width),
                               unsigned(height)) == RectangleIn;
    if (inside && display && d.drawable) {
        DSetFillGC(GXcopy);
        XCopyArea(display, Drawable(d.drawable), Drawable(d.drawable), reinterpret_cast<GC>(gcfill), int(x),
                  int(y), unsigned(width), unsigned(height), coor_h(d1) + d.originh, coor_v(d1) + d.originv);
        return;
    }
    WNInvalidateRectangle(rctg{coor_v(d1), coor_h(d1), coor_v(d2), coor_h(d2)});
}

void WNGhostRectangle(rctg r) {
    if (!curwin) return;
    brush saved = port().curbrush;
    SSetBrush(drsetpattern(whitergb, 23), blackrgb);
    SDrawRect(&r, GXor, 0);
    SSetBrush(saved.color, saved.back);
}
