#!/usr/bin/env python3
"""Contour segments of a height grid by marching triangles, computed apart
from the chart code: one grid a case, given as
  R K n L dx dy
  (R+1) lines of K+1 heights (already in box units)
For every cell, far row and far column first, the two triangles of the
cell (cut along the diagonal with the smaller sum of heights), and for each
level met between the triangle's lowest and highest band a polyline through
the corners on the level and the points where the edges cross it (x and y
by integer interpolation truncated toward zero). Prints one line a polyline
of two or more points: level x1 y1 x2 y2 ..."""
import sys


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def band(levels, n, z, ext):
    if z < levels[0]:
        return -1
    k = 0
    while k < n + 1 and levels[k + 1] <= z:
        k += 1
    if not ext and k >= n:
        k = n - 1
    return k


def clamp(z, L, ext):
    if z < 0:
        return -1 if ext else 0
    if z > L:
        return L + 1 if ext else L
    return z


def main():
    data = sys.stdin.read().split()
    pos = 0

    def take():
        nonlocal pos
        pos += 1
        return int(data[pos - 1])

    while pos < len(data):
        R, K, n, L, dx, dy = (take() for _ in range(6))
        e = [[take() for _ in range(K + 1)] for _ in range(R + 1)]
        levels = [i * L // n for i in range(n + 2)]
        out = []
        for r in range(1, R + 1):
            for c in range(K - 1, -1, -1):
                # corners 1 (r-1, c), 2 (r, c), 3 (r-1, c+1), 4 (r, c+1): (x, y, z)
                def corner(rr, cc, ext):
                    return (dx * cc, dy * (R - rr), clamp(e[rr][cc], L, ext))
                for half in (0, 1):
                    plain = [corner(r - 1, c, 0), corner(r, c, 0), corner(r - 1, c + 1, 0), corner(r, c + 1, 0)]
                    ext = [corner(r - 1, c, 1), corner(r, c, 1), corner(r - 1, c + 1, 1), corner(r, c + 1, 1)]

                    def pick(cs):
                        z1, z2, z3, z4 = (p[2] for p in cs)
                        if z1 + z4 < z2 + z3:
                            idx = [(0, 1, 3), (0, 2, 3)][half]
                        else:
                            idx = [(0, 1, 2), (1, 2, 3)][half]
                        return [cs[i] for i in idx]
                    tp = pick(plain)
                    kp = [band(levels, n, p[2], 0) for p in tp]
                    te = pick(ext)
                    ke = [band(levels, n, p[2], 1) for p in te]
                    pts = []
                    for a, b, ka, kb in ((te[0], te[1], ke[0], ke[1]), (te[1], te[2], ke[1], ke[2]),
                                         (te[2], te[0], ke[2], ke[0])):
                        if ka >= 0 and levels[ka] == a[2]:
                            pts.append((ka, a[0], a[1]))
                        if ka != kb:
                            js = range(ka + 1, kb + 1) if ka < kb else range(ka, kb, -1)
                            for j in js:
                                dl = levels[j] - a[2]
                                dz = b[2] - a[2]
                                x = a[0] + trunc_div((b[0] - a[0]) * dl, dz) if b[0] != a[0] else a[0]
                                y = a[1] + trunc_div((b[1] - a[1]) * dl, dz) if b[1] != a[1] else a[1]
                                pts.append((j, x, y))
                    for k in range(min(kp), max(kp) + 1):
                        line = [(x, y) for (j, x, y) in pts if j == k]
                        if len(line) >= 2:
                            out.append("%d %s" % (k, " ".join("%d %d" % p for p in sorted(line))))
        print("\n".join(sorted(out)))
        print("end")


main()
