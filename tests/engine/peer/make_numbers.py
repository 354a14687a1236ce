#!/usr/bin/env python3
"""Makes numbers.tsv: values of built-in functions computed independently
with Python's math, statistics and datetime, for the cases where a
straightforward formula loses digits: inverse hyperbolic functions at small
and large arguments, variances of data with a large mean or huge values,
internal rates of return of small cash flows, the term at a zero rate, and
date functions before 1900.

Each line: our formula, TAB, the value (repr; "inf" for an overflow), TAB,
the allowed error in units of the value's last place. Run
`python3 make_numbers.py` in this folder to make the table again (offline).
"""
import datetime, math, os, random, statistics
from fractions import Fraction

EPOCH = datetime.date(1899, 12, 30).toordinal()
rows = []


def add(formula, value, ulps=4):
    rows.append((formula, "inf" if value == math.inf else repr(value), ulps))


def num(x):
    return repr(x)


# Inverse hyperbolic functions: relative precision at small |x|, no
# overflow at large |x|, the sign kept for large negative x.
for x in [1e-300, 1e-15, 1e-10, 1e-5, 0.001, 0.5, 3.0, 1e10, 1e154, 1e200, 1.7e308]:
    add(f"ASINH({num(x)})", math.asinh(x))
    add(f"ASINH(-{num(x)})", math.asinh(-x))
for x in [1.0, 1.0000001, 1.5, 2.0, 1e10, 1e200, 1.7e308]:
    add(f"ACOSH({num(x)})", math.acosh(x))
for x in [1e-300, 1e-12, 1e-5, 0.25, 0.5, 0.999999, 0.9999999999]:
    add(f"ATANH({num(x)})", math.atanh(x))
    add(f"ATANH(-{num(x)})", math.atanh(-x))


# Variance and standard deviation (statistics works in exact fractions).
def stats(values):
    args = ",".join(num(v) for v in values)
    for fn, f in [("VAR", statistics.variance), ("VARP", statistics.pvariance),
                  ("STDEV", statistics.stdev), ("STDEVP", statistics.pstdev)]:
        try:
            v = f(values)
        except OverflowError:
            v = math.inf
        add(f"{fn}({args})", v)


stats([1e9 + 1, 1e9 + 2, 1e9 + 3])
stats([123456789.123, 123456789.456, 123456789.789, 123456789.012])
stats([1e15 + 1, 1e15 + 3, 1e15 + 5, 1e15 + 7])
stats([4e15 + 2, 4e15 + 4, 4e15 + 8])
stats([0.1, 0.2, 0.3])
stats([3.3, 3.3, 3.3, 3.4])
stats([1e-200, 3e-200, 7e-200])
stats([1e154, -1e154, 3e154])
stats([1e200, -1e200])
stats([1.5e308, -1.5e308, 1e308])
rnd = random.Random(20261215)
stats([1e8 + rnd.random() for _ in range(25)])
stats([rnd.gauss(5e11, 3.0) for _ in range(20)])


# Internal rate of return: bisection on the exact net present value.
def npv_exact(rate, flows):
    r = Fraction(rate)
    return sum(Fraction(v) / (1 + r) ** (k + 1) for k, v in enumerate(flows))


def irr(flows, lo, hi):
    flo = npv_exact(lo, flows)
    for _ in range(70):
        mid = (lo + hi) / 2
        fm = npv_exact(mid, flows)
        if (fm > 0) == (flo > 0):
            lo, flo = mid, fm
        else:
            hi = mid
    return (lo + hi) / 2


for scale in [1e-6, 1e-3, 1.0, 1e3, 1e9]:
    flows = [-100 * scale, 30 * scale, 40 * scale, 50 * scale]
    add(f"IRR(0.1,{','.join(num(v) for v in flows)})", irr(flows, 0.0, 0.5), 2e4)
    flows = [-250 * scale, -100 * scale, 200 * scale, 300 * scale]
    add(f"IRR(0.1,{','.join(num(v) for v in flows)})", irr(flows, 0.0, 0.5), 2e4)

# The term at a zero rate is its limit, future value over payment.
add("TERM(100,0,1000)", 10.0, 0)
add("TERM(7,0,100)", 100 / 7)
add("TERM(250,0,0)", 0.0, 0)


# Date functions over the years before 1900.
def serial(d):
    return d.toordinal() - EPOCH


for _ in range(40):
    d = datetime.date(rnd.randint(100, 1899), rnd.randint(1, 12), rnd.randint(1, 28))
    s = serial(d)
    add(f"YEAR({s})", float(d.year), 0)
    add(f"MONTH({s})", float(d.month), 0)
    add(f"DAY({s})", float(d.day), 0)
    add(f"DATE({d.year},{d.month},{d.day})", float(s), 0)
    m = rnd.randint(-24, 24)
    k = d.year * 12 + d.month - 1 + m
    y, mo = divmod(k, 12)
    if 100 <= y <= 2999:
        import calendar
        t = datetime.date(y, mo + 1, min(d.day, calendar.monthrange(y, mo + 1)[1]))
        add(f"EDATE({s},{m})", float(serial(t)), 0)
    if d.year + 5 <= 2999 and not (d.month == 2 and d.day == 29):
        add(f"ADDYEARS({s},5)", float(serial(d.replace(year=d.year + 5))), 0)
add("YEAR(-657434)", 100.0, 0)
add("DAY(-657434)", 1.0, 0)
add("DATE(100,1,1)", float(serial(datetime.date(100, 1, 1))), 0)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "numbers.tsv"), "w") as f:
        for formula, value, ulps in rows:
            f.write(f"{formula}\t{value}\t{ulps:g}\n")


if __name__ == "__main__":
    main()
