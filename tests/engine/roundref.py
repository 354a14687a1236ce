#!/usr/bin/env python3
# The reference of the rounding table test: for each line "x d" (x as a
# hexadecimal float), the value's 15-digit text rounded half away from zero
# to d decimals by Python's decimal module: the nearest double (hex), and
# the text of FIXED(x, d) (for negative d in units of 10^-d).
import sys
from decimal import Decimal, ROUND_HALF_UP, getcontext

getcontext().prec = 60
for line in sys.stdin:
    hx, d = line.split()
    x, d = float.fromhex(hx), int(d)
    v = Decimal("%.14e" % x)
    r = v.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP)
    n = float(r)
    if n == 0:
        n = 0.0
    if d >= 0:
        text = format(r, "f")
    else:
        u = v.scaleb(d).quantize(Decimal(1), rounding=ROUND_HALF_UP)
        text = "%d" % u
    if text.startswith("-") and Decimal(text) == 0:
        text = text[1:]
    print(n.hex(), text)
