// Script drawing: while a paint handler runs, the object's rectangle is the
// viewport and the script draws in coordinates of its own (0..1 across the
// object by default, y upwards) through the current drawing driver.
#include "controls/controls.h"
#include "graphics/graphics.h"
#include "lib/marker.h"
#include "lib/spline.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/cmdgroups.h"
#include "script/decode.h"
#include "script/setone.h"
#include "shell/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns byte-coded script commands into driver calls. drawinit prepares viewport, font, pen and
// brush, drawcmds decodes one command per call, and drawfini ends the pass and restores clip
// regions the script left saved. Script numbers go through readpoint, which keeps the current
// point, and are then shifted by minx, miny, minz and scaled by sclx, scly, sclz into 16-bit world
// units. These values are shared statics, so a window, box or sub-view changes how later commands
// are read. drawset changes the attributes that later commands draw with.
u16 inpaint = 0;

namespace {

enum : s16 { WORLD = 7500 };

// Nonzero from a successful drawinit to its drawfini. While it is 0, drawcmds ignores commands and
// drawset changes only the records, not the driver.
u16 good = 0;
rctg view{};
// World value = (script value - minimum) * scale. A scale is negative when its window runs
// backwards.
double minx = 0, miny = 0, minz = 0, sclx = WORLD, scly = WORLD, sclz = WORLD;
// The last point read, in script units. window2d and box3d leave it alone; drawview sets it to 0.
double curx = 0, cury = 0, curz = 0;
// dims is 0 for a 2-D window and 1 for a 3-D box, and decides which point commands run.
u16 dims = 0, sqar = 0;
coor3d mini{}, maxi{};
view3d drawview3d{};
u16 saveclipcount = 0;
fontrec drawfont{};
lstr fontname = nullptr;  // drawfont's own copy of the family name
border drawborder{};
symbrec drawsymbol{};

// A world coordinate: truncated toward zero, kept to 16 bits.
s16 toworld(double v) {
    // A NaN would pass through std::clamp, and converting it to s16 is undefined. Otherwise 3750.9
    // gives 3750, -0.9 gives 0 and 1e9 gives 32767.
    if (!std::isfinite(v)) return 0;
    return s16(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

// A point of the argument stream: its relative byte and the numbers.
u16 readpoint(u8 **cur, double *x, double *y, double *z) {
    u8 rel;
    // All numbers are read before the current point is touched, so a short argument stream leaves
    // it as it was.
    if (!clipraw(cur, &rel) || !clipdbl(cur, x) || !clipdbl(cur, y)) return 0;
    if (z && !clipdbl(cur, z)) return 0;
    if (rel) {
        *x += curx;
        *y += cury;
        if (z) *z += curz;
    }
    curx = *x;
    cury = *y;
    if (z) curz = *z;
    return 1;
}

u16 clipcrd2(u8 **cur, coor *out) {
    double x, y;
    if (!readpoint(cur, &x, &y, nullptr)) return 0;
    *out = mkcoor(toworld((x - minx) * sclx), toworld((y - miny) * scly));
    return 1;
}

u16 clipcrd3(u8 **cur, coor3d *out) {
    double x, y, z;
    if (!readpoint(cur, &x, &y, &z)) return 0;
    out->h = toworld((x - minx) * sclx);
    out->v = toworld((y - miny) * scly);
    out->z = toworld((z - minz) * sclz);
    return 1;
}

// Two points as opposite corners of a world rectangle.
u16 cliprect(u8 **cur, rctg *r) {
    coor a, b;
    // Reading the first corner makes it the current point, so a relative second corner acts as a
    // width and height. Either order works, because the edges are sorted below.
    if (!clipcrd2(cur, &a) || !clipcrd2(cur, &b)) return 0;
    r->left = std::min(coor_h(a), coor_h(b));
    r->right = std::max(coor_h(a), coor_h(b));
    r->top = std::min(coor_v(a), coor_v(b));
    r->bottom = std::max(coor_v(a), coor_v(b));
    return 1;
}

// A rectangle, then start and extent in whole degrees (tenths for the driver).
u16 cliparc(u8 **cur, rctg *r, s16 *start, s16 *extent) {
    // The tenths are computed in s32 and then clamped: 90 gives 900, while 4000 would give 40000
    // and becomes 32767.
    if (!cliprect(cur, r) || !clipshort(cur, start) || !clipshort(cur, extent)) return 0;
    *start = s16(std::clamp(s32(*start) * 10, -32768, 32767));
    *extent = s16(std::clamp(s32(*extent) * 10, -32768, 32767));
    return 1;
}

// The numbers of a point whose relative byte is ignored (windows, boxes,
// sub-views): absolute, and not a current point.
u16 rawpoint(u8 **cur, double *v, int n) {
    u8 skip;
    if (!clipraw(cur, &skip)) return 0;
    for (int i = 0; i < n; i++)
        if (!clipdbl(cur, &v[i])) return 0;
    return 1;
}

// Size from m, direction from of, with zero counted as positive; two axes can share one scale and
// still run opposite ways.
double withsign(double m, double of) { return of < 0 ? -std::fabs(m) : std::fabs(m); }

// The 2-D window (1 equal scales, 2 each axis filled). A zero range would
// divide by zero: such a window is refused and the previous one stays.
void window2d(u8 code, u8 **cur) {
    double a[2], b[2];
    if (!rawpoint(cur, a, 2) || !rawpoint(cur, b, 2)) return;
    double dx = b[0] - a[0], dy = b[1] - a[1];
    if (dx == 0 || dy == 0 || !std::isfinite(dx) || !std::isfinite(dy)) return;
    s32 w = s32(view.right) - view.left, h = s32(view.bottom) - view.top;
    minx = a[0];
    miny = a[1];
    dims = 0;
    sqar = code == 1;
    if (code == 2) {
        sclx = double(WORLD) / dx;
        scly = double(WORLD) / dy;
        DSetWorld(rctg{0, 0, WORLD, WORLD}, 0);
        return;
    }
    // The longer view side gets 7500 units and the other its share, so a unit has one size both
    // ways: a 200 by 100 view gives wx 7500 and wy 3750.
    s32 m = std::max(w, h);
    s32 wx = s32(w) * WORLD / m, wy = s32(h) * WORLD / m;
    // On a very narrow view the division above can give 0, which would lead to a zero scale or
    // divisor below.
    if (wx < 1) wx = 1;
    if (wy < 1) wy = 1;
    double adx = std::fabs(dx), ady = std::fabs(dy);
    // The tighter axis sets the scale and the window is centred on the other. In the 200 by 100
    // view, a window of 0..1 both ways compares 3750 < 7500, so both scales are 3750, move is
    // (7500 / 3750 - 1) / 2 = 0.5 and minx becomes -0.5: x from -0.5 to 1.5 is visible.
    if (wy * adx < wx * ady) {
        scly = wy / dy;
        sclx = withsign(scly, dx);
        double move = (wx * ady / wy - adx) / 2;
        minx += dx >= 0 ? -move : move;
    } else {
        sclx = wx / dx;
        scly = withsign(sclx, dy);
        double move = (wy * adx / wx - ady) / 2;
        miny += dy >= 0 ? -move : move;
    }
    DSetWorld(rctg{0, 0, s16(wy), s16(wx)}, 1);
}

// The 3-D box (3 equal scales, 4 not).
void box3d(u8 code, u8 **cur) {
    double a[3], b[3];
    if (!rawpoint(cur, a, 3) || !rawpoint(cur, b, 3)) return;
    double r[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    if (r[0] == 0 && r[1] == 0 && r[2] == 0) {
        // a unit cube around the point
        for (int i = 0; i < 3; i++) {
            a[i] -= 0.5;
            r[i] = 1;
        }
    }
    double m = std::max({std::fabs(r[0]), std::fabs(r[1]), std::fabs(r[2])});
    if (!std::isfinite(m) || m == 0) return;
    s32 w = s32(view.right) - view.left, h = s32(view.bottom) - view.top;
    // Fits the largest range to the shorter view side: a 200 by 100 view and a range of 2 give 100
    // * 7500 / (200 * 2) = 1875.
    double s = (double(std::min(w, h)) * double(WORLD)) / (double(std::max(w, h)) * m);
    minx = a[0];
    miny = a[1];
    minz = a[2];
    sclx = withsign(s, r[0]);
    scly = withsign(s, r[1]);
    sclz = withsign(s, r[2]);
    dims = 1;
    sqar = code == 3;
    mini = coor3d{0, 0, 0};
    maxi = coor3d{toworld(r[1] * scly), toworld(r[0] * sclx), toworld(r[2] * sclz)};
    // A new box drops any viewpoint set earlier through drawset.
    drawview3d = defview3d;
    D3DSetWorld(&mini, &maxi, &drawview3d, sqar);
}

void subview(u8 **cur) {
    double a[2], b[2];
    if (!rawpoint(cur, a, 2) || !rawpoint(cur, b, 2)) return;
    // The numbers are fractions of the current view, with y counted up from the bottom: top 100,
    // bottom 300 and an upper fraction of 0.75 give 300 - 150 = 150. drawview then replaces view,
    // so the next sub-view is a part of this one.
    double height = double(view.bottom) - view.top, width = double(view.right) - view.left;
    double t = view.bottom - height * b[1], l = view.left + width * a[0];
    double bt = view.bottom - height * a[1], r = view.left + width * b[0];
    if (!std::isfinite(t + l + bt + r)) return;
    drawview(mkcoor(toworld(l), toworld(t)), mkcoor(toworld(r), toworld(bt)));
}

void arrow(u8 **cur) {
    coor a, b;
    if (!clipcrd2(cur, &a) || !clipcrd2(cur, &b)) return;
    // The ends are converted while the world mapping is on, because chdrawarrow runs with it off
    // and needs viewport coordinates.
    DWorldToViewport(&a);
    DWorldToViewport(&b);
    DSetWorldOff();
    chdrawarrow(drawarrow, a, b);
    DSetWorldOn();
}

}  // namespace

u16 drawview(coor topleft, coor botright) {
    rctg r{coor_v(topleft), coor_h(topleft), coor_v(botright), coor_h(botright)};
    if (r.right <= r.left || r.bottom <= r.top) return 0;
    view = r;
    DSetViewport(r);
    DSetWorld(rctg{0, 0, WORLD, WORLD}, 0);
    curx = cury = curz = minx = miny = minz = 0;
    sclx = scly = sclz = WORLD;
    dims = 0;
    return 1;
}

u16 drawinit(coor topleft, coor botright) {
    good = drawview(topleft, botright);
    lstr copy = nullptr;
    if (defappfont.name) {
        copy = static_cast<lstr>(erralloc(defappfont.name[0] + 1u));
        if (copy) memcpy(copy, defappfont.name, defappfont.name[0] + 1u);
        else good = 0;
    }
    if (!good) {
        if_free(&copy);
        return 0;
    }
    DSetWorldOff();
    // The old copy is freed only once the new one exists. drawfont takes all of defappfont except
    // the name pointer, which must be our own string.
    if_free(&fontname);
    fontname = copy;
    drawfont = defappfont;
    drawfont.name = fontname;
    SSetFont(&drawfont);
    drawborder = defbgborder;
    drawsymbol = defsymbol;
    SSetPen(drawborder.frame.color, drawborder.frame.back, drawborder.frame.width);
    SSetBrush(drawborder.fill, drawborder.fillback);
    DSetWorldOn();
    drawarrow = 540;
    saveclipcount = 0;
    inpaint++;
    return good;
}

void drawfini() {
    // A failed drawinit leaves good at 0 without raising inpaint, so inpaint is not lowered here
    // either.
    if (good) {
        DSetWorldOff();
        good--;
        if (inpaint) inpaint--;
    }
    for (; saveclipcount; saveclipcount--) SRestoreClip();
}

u16 drawcmds(u8 *args) {
    // Outside a paint pass a command is ignored and counts as done. The result is 0 only when the
    // code byte is missing; a command with short arguments is dropped and still gives 1.
    if (!good || !args) return 1;
    u8 *cur = args;
    u8 code;
    if (!clipraw(&cur, &code)) return 0;
    // A point command for the other mode is skipped before its point is read, so the current point
    // does not move. Polygon and text codes work in both modes.
    bool flat = dims == 0;
    coor p;
    coor3d q;
    rctg r;
    s16 start, extent;
    switch (code) {
    case 0: subview(&cur); break;
    case 1: case 2: window2d(code, &cur); break;
    case 3: case 4: box3d(code, &cur); break;
    case 12: if (flat && clipcrd2(&cur, &p)) symbol(&drawsymbol, p); break;
    case 15: DOpenPolygon(); break;
    case 16: DClosePolygon(); break;
    case 17: DKillPolygon(); break;
    case 18: if (flat && clipcrd2(&cur, &p)) SMoveTo(p); break;
    case 19: if (flat && clipcrd2(&cur, &p)) SLineTo(p); break;
    case 20: if (!flat && clipcrd3(&cur, &q)) S3DMoveTo(mkcoor(q.h, q.v), q.z); break;
    case 21: if (!flat && clipcrd3(&cur, &q)) S3DLineTo(mkcoor(q.h, q.v), q.z); break;
    case 22: if (flat && clipcrd2(&cur, &p)) splineload(p); break;
    case 23: if (flat && clipcrd2(&cur, &p)) splinedraw(10, p); break;
    case 24: if (!flat && clipcrd3(&cur, &q)) splineload3D(mkcoor(q.h, q.v), q.z); break;
    case 25: if (!flat && clipcrd3(&cur, &q)) splinedraw3D(10, q); break;
    case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33: case 34:
    case 45: case 46: case 52:
        if (!flat || !cliprect(&cur, &r)) break;
        switch (code) {
        case 26: DFrameRectangle(r); break;
        case 27: DFillRectangle(r); break;
        case 28: DPaintRectangle(r); break;
        case 29: DFrameRoundRectangle(r); break;
        case 30: DFillRoundRectangle(r); break;
        case 31: DPaintRoundRectangle(r); break;
        case 32: DFrameOval(r); break;
        case 33: DFillOval(r); break;
        case 34: DPaintOval(r); break;
        // Clipping may be changed only on top of a save, so that code 44 or drawfini can undo it.
        case 45: if (saveclipcount) SIntClipRect(r); break;
        case 46: if (saveclipcount) SExcClipRect(r); break;
        default: DPaintBorder(&drawborder, r); break;
        }
        break;
    case 35: case 36: case 37: case 38: case 39: case 54: case 55:
        if (!flat || !cliparc(&cur, &r, &start, &extent)) break;
        if (code == 37) DFramePie(r, start, extent);
        else if (code == 38) DFillPie(r, start, extent);
        else if (code == 39) DPaintPie(r, start, extent);
        else SSegmentArc(r, start, extent, code <= 36 ? 1 : 0);
        break;
    case 40: DFramePolygon(); break;
    case 41: DFillPolygon(); break;
    case 42: DPaintPolygon(); break;
    case 43:
        if (saveclipcount < 5) {
            SSaveClip();
            saveclipcount++;
        }
        break;
    case 44:
        if (saveclipcount) {
            SRestoreClip();
            saveclipcount--;
        }
        break;
    case 51: {
        uchar t[LSTR_BUF];
        if (clipper(&cur, t)) DDrawString(t);
        break;
    }
    case 53: if (flat) arrow(&cur); break;
    default: break;  // codes without an action
    }
    return 1;
}

u16 drawset(u8 *args) {
    // Without arguments only a query makes sense; the single zero byte then stands in for them.
    if (!args && !doqry) return 0;
    u8 none[1] = {0};
    u16 r = scsetone(args ? args : none, &drawfont, &drawborder, nullptr, nullptr, nullptr, &drawsymbol, &drawview3d);
    if (!r || !args || doqry || !good) return r;
    DSetWorldOff();
    switch (args[0]) {
    case 0: SSetBrush(drawborder.fill, drawborder.fillback); break;
    case 1: SSetPen(drawborder.frame.color, drawborder.frame.back, drawborder.frame.width); break;
    case 3: SSetFont(&drawfont); break;
    case 7: D3DSetWorld(&mini, &maxi, &drawview3d, sqar); break;
    // Other groups stay in the records and take effect when a later command uses them, as code 12
    // does with drawsymbol.
    default: break;
    }
    DSetWorldOn();
    return r;
}

// The inverse of the point mapping: 1500 world units at scale 7500 give 0.2. The scale can be
// negative, a length cannot.
void drawtextlength(clstr text, double *result) {
    *result = sclx != 0 && text ? std::fabs(DQryTextLength(text) / sclx) : 0;
}

void drawtextheight(double *result) { *result = scly != 0 ? std::fabs(DQryHeight() / scly) : 0; }

void draw_reset() {
    good = 0;
    inpaint = 0;
    saveclipcount = 0;
    dims = sqar = 0;
    if_free(&fontname);
    drawfont = fontrec{};
}

void drawstate(drawinfo *out) {
    out->good = good;
    out->view = view;
    out->minx = minx;
    out->miny = miny;
    out->minz = minz;
    out->sclx = sclx;
    out->scly = scly;
    out->sclz = sclz;
    out->curx = curx;
    out->cury = cury;
    out->dims = dims;
    out->sqar = sqar;
    out->saveclipcount = saveclipcount;
    out->maxi = maxi;
}
