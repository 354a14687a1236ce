// The three-dimensional view: rotation, elevation and perspective of 3-D
// points into the 2-D world of the current port, and the 3-D pen slots.
#include <algorithm>
#include <cmath>

#include "engine/valstack.h"
#include "graphics/xdraw.h"
#include "lib/zmath.h"

// Turns 3-D points into 2-D world points with a fixed-point matrix, a centre shift and an optional
// perspective divide, then into port coordinates. D3DSetWorld derives the shared matrix, centre
// and eye distance from a box and a view, and fits the 2-D world to the projected box; the point
// and pen functions below it read that state through project. Matrix terms carry 14 fraction bits,
// so 16384 is 1.0, and pcen holds v before h.
s32 tm11 = 16384, tm12 = 0, tm13 = 0, tm21 = 0, tm22 = 16384, tm23 = 0, tm32 = 0, tm33 = 16384;
s16 pcen[2] = {0, 0};
s32 pdis = 0;
u16 pflg = 0;
double dr3d_wrld = 1.0;
s32 dr3d_scal = 1;

namespace {
s16 sat16(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Projects in place: v, h the 2-D world point, z the depth. A point at or
// behind the eye is not divided.
void project(coor3d &p) {
    s64 h = p.h, v = p.v, z = p.z;
    s64 hp = ((h * tm11 + v * tm21) >> 14) - pcen[1];
    s64 vp = ((h * tm12 + v * tm22 + z * tm32) >> 14) - pcen[0];
    s64 d = (h * tm13 + v * tm23 + z * tm33) >> 14;
    // The divisor is the distance from the eye along the depth axis: with pdis 1000 and d 500, an
    // offset of 100 becomes 200.
    if (pflg && s64(pdis) - d > 0) {
        hp = hp * pdis / (s64(pdis) - d);
        vp = vp * pdis / (s64(pdis) - d);
    }
    p.h = sat16(hp);
    p.v = sat16(vp);
    p.z = sat16(d);
}

coor to_device(coor p, s16 z) {
    coor3d q{coor_v(p), coor_h(p), z};
    project(q);
    return mkcoor(w2vx(q.h), w2vy(q.v));
}
}  // namespace

void gr_3d_reset() {
    tm11 = tm22 = tm33 = 16384;
    tm12 = tm13 = tm21 = tm23 = tm32 = 0;
    pcen[0] = pcen[1] = 0;
    pdis = 0;
    pflg = 0;
    dr3d_wrld = 1.0;
    dr3d_scal = 1;
    gr_text3d_reset();
}

void bound3D(const coor3d corners[8], coor3d *mn, coor3d *mx) {
    for (int i = 0; i < 8; i++) {
        // Projects a copy, so D3DSetWorld can measure the same corners twice.
        coor3d q = corners[i];
        project(q);
        if (i == 0) {
            *mn = *mx = q;
            continue;
        }
        mn->v = std::min(mn->v, q.v);
        mn->h = std::min(mn->h, q.h);
        mn->z = std::min(mn->z, q.z);
        mx->v = std::max(mx->v, q.v);
        mx->h = std::max(mx->h, q.h);
        mx->z = std::max(mx->z, q.z);
    }
}

u16 D3DSetScale() {
    double vw = s32(viewp.right) - viewp.left, ww = s32(world.right) - world.left;
    s16 dpi = cport().zdpix;
    // A world of no width, or a port without resolution, keeps the scale.
    if (ww == 0 || dpi <= 0) return 1;
    // With vw 960, dpi 96 and ww 14400 this is 10 / 10 = 1.0.
    dr3d_wrld = vw / dpi / (ww / 1440.0);
    return 1;
}

u16 D3DSetWorld(coor3d *lo, coor3d *hi, view3d *view, u16 isotropic) {
    if (!lo || !hi || !view) return 0;
    s32 cr = icos(view->rotation), sr = isin(view->rotation);
    s32 ce = icos(s32(view->elevation) + 270), se = isin(s32(view->elevation) + 270);
    tm11 = cr;
    tm12 = (sr * ce) >> 14;
    tm13 = (sr * se) >> 14;
    tm21 = -sr;
    tm22 = (cr * ce) >> 14;
    tm23 = (cr * se) >> 14;
    tm32 = -se;
    tm33 = ce;
    coor3d corners[8];
    // Bits 0, 1 and 2 of i pick v, h and z: corner 5 takes v and z from hi, h from lo.
    for (int i = 0; i < 8; i++)
        corners[i] = coor3d{(i & 1 ? hi : lo)->v, (i & 2 ? hi : lo)->h, (i & 4 ? hi : lo)->z};
    // The first measurement must run without perspective or an earlier centre, since the new
    // centre and eye distance come from it.
    pflg = 0;
    pcen[0] = pcen[1] = 0;
    coor3d mn, mx;
    bound3D(corners, &mn, &mx);
    if (view->perspective <= 1000 && mx.z != mn.z) {
        pflg = 1;
        pcen[1] = realcoord(mn.h + (mx.h - mn.h) * 0.01 * view->centrex);
        pcen[0] = realcoord(mn.v + (mx.v - mn.v) * 0.01 * view->centrey);
        // Depths from -100 to 300 with perspective 50 put the eye at 300 + 200 = 500.
        double dis = mx.z + (mx.z - mn.z) * 0.01 * view->perspective;
        pdis = vstolong(dis);
        // Measured again because the centre shift and the divide change the box's extent.
        bound3D(corners, &mn, &mx);
    }
    DSetWorld(rctg{mn.v, mn.h, mx.v, mx.h}, isotropic);
    s32 vw = s32(viewp.right) - viewp.left;
    double scal = (s32(world.right) - world.left) * dr3d_wrld * cport().zdpix / double(vw ? vw : 1) + 0.5;
    dr3d_scal = vstolong(scal);
    return 1;
}

u16 D3DWorldToProj(coor3d *p) {
    if (p) project(*p);
    return 1;
}

u16 D3DWorldToView(coor3d *p) {
    if (!p) return 1;
    // The caller's z stays as it was; only h and v are replaced.
    coor3d q = *p;
    project(q);
    p->h = w2vx(q.h);
    p->v = w2vy(q.v);
    return 1;
}

u16 D3DMoveTo(coor p, s16 z) {
    coor d = to_device(p, z);
    if (polyon) return DAddPolyPoint(d, 0);
    cport().penh = coor_h(d);
    cport().penv = coor_v(d);
    return 1;
}

u16 D3DLineTo(coor p, s16 z) {
    coor d = to_device(p, z);
    if (polyon) return DAddPolyPoint(d, 1);
    dport &port = cport();
    if (pen_stipple != 0 && candraw()) {
        DSetLineGC(GXcopy);
        XDrawLine(display, cdrawable(), xgc(gcline), port.penh + port.originh, port.penv + port.originv,
                  coor_h(d) + port.originh, coor_v(d) + port.originv);
    }
    // The pen moves even when nothing could be drawn, so the next line starts at the right place.
    port.penh = coor_h(d);
    port.penv = coor_v(d);
    return 1;
}
