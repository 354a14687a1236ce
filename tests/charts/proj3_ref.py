#!/usr/bin/env python3
"""Projects the eight corners of a box as the three-dimensional view does,
in floating point: rotation a about the vertical, elevation e, then a
perspective centred on the projected bounds. One case per input line:
lo (y x z), hi (y x z), rotation, elevation, centre x, centre y, perspective.
Prints h v per corner, corner i taking bit 0 y, bit 1 x, bit 2 z of hi."""
import math
import sys


def project(p, a, e, cen, dis):
    y, x, z = p
    h = x * math.cos(a) - y * math.sin(a)
    v = (x * math.sin(a) + y * math.cos(a)) * math.sin(e) + z * math.cos(e)
    d = -(x * math.sin(a) + y * math.cos(a)) * math.cos(e) + z * math.sin(e)
    if cen is None:
        return h, v, d
    h -= cen[0]
    v -= cen[1]
    if dis - d > 0:
        h = h * dis / (dis - d)
        v = v * dis / (dis - d)
    return h, v, d


for line in open(sys.argv[1]):
    f = [int(t) for t in line.split()]
    lo, hi = f[0:3], f[3:6]
    rot, elev, cx, cy, persp = f[6:11]
    a, e = math.radians(rot), math.radians(elev)
    corners = [(hi[0] if i & 1 else lo[0], hi[1] if i & 2 else lo[1], hi[2] if i & 4 else lo[2]) for i in range(8)]
    flat = [project(c, a, e, None, 0) for c in corners]
    hs, vs, ds = [p[0] for p in flat], [p[1] for p in flat], [p[2] for p in flat]
    out = flat
    if persp <= 1000 and max(ds) != min(ds):
        cen = (min(hs) + (max(hs) - min(hs)) * 0.01 * cx, min(vs) + (max(vs) - min(vs)) * 0.01 * cy)
        dis = max(ds) + (max(ds) - min(ds)) * 0.01 * persp
        out = [project(c, a, e, cen, dis) for c in corners]
    for h, v, _ in out:
        print("%.3f %.3f" % (h, v))
