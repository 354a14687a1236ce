// Marker symbols.
#include "lib/marker.h"

// Draws a marker by turning its shape number into a set of primitive bits and drawing each
// primitive that is set around one centre. The record and centre are first copied to symb and
// loca, and the drawing works from those copies. World coordinates are converted once, and world
// mode stays off until the drawing is done.
symbrec defsymbol = {mkdrcolor(0, 0, 0, 0), 20, 240};
symbrec symb;
coor loca;

namespace {
// Single bits, so one table entry can combine several primitives.
enum : u16 {
    P_DIAG = 1,      // diagonal cross, arms shortened to 0.707
    P_CROSS = 2,     // upright cross
    P_CIRCLE = 4,
    P_SQUARE = 8,
    P_TRIUP = 16,
    P_TRIDOWN = 32,
    P_DIAMOND = 64,
    P_FULLDIAG = 128, // diagonal cross corner to corner
};

const u16 shapes[16] = {
    0,
    P_DIAG,
    P_CROSS,
    P_CIRCLE,
    P_SQUARE,
    P_TRIUP,
    P_TRIDOWN,
    P_DIAMOND,
    P_TRIUP | P_TRIDOWN,
    P_DIAG | P_CROSS,
    P_CIRCLE | P_DIAG,
    P_CIRCLE | P_CROSS,
    P_SQUARE | P_FULLDIAG,
    P_SQUARE | P_CROSS,
    P_DIAMOND | P_DIAG,
    P_DIAMOND | P_CROSS,
};

inline coor pt(s32 h, s32 v) { return mkcoor(s16(h), s16(v)); }

void line(s32 h1, s32 v1, s32 h2, s32 v2) {
    SMoveTo(pt(h1, v1));
    SLineTo(pt(h2, v2));
}
}  // namespace

u16 symbol(const symbrec *m, coor p) {
    symb = *m;
    loca = p;
    u8 s = symbshape(&symb);
    if (s == 0) return 0;
    // Maps 1 to 15 onto themselves and wraps above: 16 gives 1, 17 gives 2. Entry 0 is not reached
    // from here.
    u16 prims = shapes[(s - 1) % 15 + 1];

    u16 world = DQryWorldOn();
    // From here on loca is in viewport units, so world mode must be off or the points would be
    // converted a second time.
    if (world) {
        DWorldToViewport(&loca);
        SSetWorldOff();
    }
    s32 hx = DWToVWidth(symb.size) / 2;
    s32 hy = DWToVHeight(symb.size) / 2;
    s32 px = (DWToVWidth(symb.width) + 1) / 2;
    s32 py = (DWToVHeight(symb.width) + 1) / 2;
    // Arms are shortened by half the pen, rounded up, to keep the stroke within the marker size: a
    // half width of 10 with a 3 wide pen gives 10 - 2 = 8.
    s32 a = hx - px, b = hy - py;

    SSetPen(drsetpattern(symb.color, 1), 0, symb.width);
    DGroupOpen();

    s32 h = coor_h(loca), v = coor_v(loca);
    if (prims & P_DIAG) {
        s32 d = s32(a * 0.707 + 0.5), e = s32(b * 0.707 + 0.5);
        line(h - d, v - e, h + d, v + e);
        line(h - d, v + e, h + d, v - e);
    }
    if (prims & P_CROSS) {
        line(h - a, v, h + a, v);
        line(h, v - b, h, v + b);
    }
    // Adding the half pen back gives the full marker box, h - hx to h + hx.
    rctg full;
    full.top = s16(v - b - py);
    full.left = s16(h - a - px);
    full.bottom = s16(v + b + py);
    full.right = s16(h + a + px);
    if (prims & P_CIRCLE) DFrameOval(full);
    if (prims & P_SQUARE) DFrameRectangle(full);
    if (prims & P_TRIUP) {
        // The factors are 2/√3 and 1/√3, which make an equilateral triangle centred on the point
        // when a equals b.
        s32 apex = s32(v - b * 1.1547), t = s32(v + b * 0.57735);
        SMoveTo(pt(h, apex));
        SLineTo(pt(h - a, t));
        SLineTo(pt(h + a, t));
        SLineTo(pt(h, apex));
    }
    if (prims & P_TRIDOWN) {
        s32 apex = s32(v + b * 1.1547), t = s32(v - b * 0.57735);
        SMoveTo(pt(h, apex));
        SLineTo(pt(h - a, t));
        SLineTo(pt(h + a, t));
        SLineTo(pt(h, apex));
    }
    if (prims & P_DIAMOND) {
        SMoveTo(pt(h, v - b));
        SLineTo(pt(h + a, v));
        SLineTo(pt(h, v + b));
        SLineTo(pt(h - a, v));
        SLineTo(pt(h, v - b));
    }
    if (prims & P_FULLDIAG) {
        line(h - a, v - b, h + a, v + b);
        line(h - a, v + b, h + a, v - b);
    }

    if (world) SSetWorldOn();
    DGroupClose();
    return 1;
}
