#!/usr/bin/env python3
"""Independent re-computation of the automatic linear axis scale.

Reads lines "lo hi divisions" and prints "min max divisions decimals" for
each, with the range already ordered and including 0 as a bar chart has it.
"""
import math
import sys

STEPS = (1, 2, 5, 10, 20)


def scale(lo, hi, divs):
    if lo > hi:
        lo, hi = hi, lo
    if lo == hi:
        if lo == 0:
            hi = 1.0
        elif lo > 0:
            lo = 0.0
        else:
            hi = 0.0
    lo = min(lo, 0.0)
    hi = max(hi, 0.0)
    divs = max(divs, 1)
    if divs == 1 and lo < 0 < hi:
        divs = 2
    step = (hi - lo) / divs
    e = int(math.log10(step))
    if step < 1:
        e -= 1
    p = 10.0 ** e
    m = step / p
    k = 0 if m < 1.0000001 else 1 if m < 2.0000001 else 2 if m < 5.0000001 else 3
    while True:
        unit = p * STEPS[k]
        k += 1
        q = lo / unit
        low = math.floor(q)
        if low + 1 - q < 1e-7:
            low += 1
        q2 = hi / unit
        high = int(q2)
        if q2 >= -1.0:
            high += 1
        if abs(q2 - (high - 1)) < 1e-7:
            high -= 1
        n = high - low
        if n <= divs or k > 4:
            break
    if k > 3:
        e += 1
    return low * unit, high * unit, n, (-e if e < 0 else 0)


for line in open(sys.argv[1]):
    lo, hi, divs = line.split()
    r = scale(float(lo), float(hi), int(divs))
    print("%.17g %.17g %d %d" % r)
