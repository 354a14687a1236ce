#!/usr/bin/env python3
"""Makes peer.tsv: values of built-in functions computed by an independent
spreadsheet (Gnumeric's ssconvert, Debian package gnumeric), for the
functions whose rules match ours, on a shared input set.

Each line of peer.tsv: our formula, TAB, the peer's value (shortest repr).
The mapping of our arguments to the peer's is spelt out below; run
`python3 make_peer.py` in this folder to make the table again (offline).
"""
import csv, itertools, os, subprocess, sys, tempfile

cases = []  # (our formula, peer formula)

def both(f, g=None):
    cases.append((f, g if g is not None else f))

xs = [0.1, 0.5, 0.9, 1.5, 2.75, 10.25, 123.456]
for x in xs:
    for fn in ["SIN", "COS", "TAN", "ATAN", "EXP", "LN", "LOG10", "SQRT", "SINH",
               "COSH", "TANH", "ASINH", "ABS", "DEGREES", "RADIANS"]:
        both(f"{fn}({x})")
    both(f"ABS(-{x})")
    both(f"FACT({x})", f"FACT(TRUNC({x}))")  # ours truncates first
    both(f"INT(-{x})", f"TRUNC(-{x})")  # ours truncates toward zero
    both(f"ROUND({x * 7.3},2)")
    both(f"LOG({x * 5},3)")
    both(f"ATAN2({x},-{x / 2})")  # both take x, then y
for a, b in [(7.5, 2), (100.25, 3), (17, 5), (123.456, 10), (5.5, 1.25)]:
    both(f"MOD({a},{b})")  # positive operands: the sign rules agree
for x in [0.1, 0.5, 0.9]:
    for fn in ["ASIN", "ACOS", "ATANH"]:
        both(f"{fn}({x})")
        both(f"{fn}(-{x})")
for x in [1.5, 2.75, 10.25]:
    both(f"ACOSH({x})")
for a, b in [(12, 10), (255, 1024 + 7), (65535, 4660)]:
    both(f"BITAND({a},{b})")
    both(f"BITOR({a},{b})")
    both(f"BITXOR({a},{b})")

lists = ["1,2,3,4,5", "0.1,0.2,0.3", "10.5,-3.25,7,2.125,99", "1e9+1,1e9+2,1e9+3",
         "3.3,3.3,3.3,3.4"]
for l in lists:
    for fn in ["AVERAGE", "COUNT", "MAX", "MIN", "STDEVP", "STDEV", "SUM", "SUMSQ", "VARP", "VAR"]:
        both(f"{fn}({l})")

# Finance. Ours: payment or principal, rate, term; the peer's: rate, term,
# payment, present value, with money paid out negative.
for r, n, p in [(0.01, 36, 10000), (0.05, 10, 1000), (0.075, 30, 250000), (0.002, 120, 5000)]:
    both(f"PMT({p},{r},{n})", f"PMT({r},{n},-{p})")
    both(f"PV({p / 100},{r},{n})", f"PV({r},{n},-{p / 100})")
    both(f"PVANNUITY({p / 100},{r},{n})", f"PV({r},{n},-{p / 100})")
    both(f"FV({p / 100},{r},{n})", f"FV({r},{n},-{p / 100})")
    both(f"COMPOUND({p},{r},{n})", f"FV({r},{n},0,-{p})")
    both(f"DISCOUNT({p},{r},{n})", f"PV({r},{n},0,-{p})")
    both(f"CTERM({r},{p * 2},{p})", f"NPER({r},0,-{p},{p * 2})")
    both(f"RATE({p * 2},{p},{n})", f"RRI({n},{p},{p * 2})")
    both(f"TERM({p / 100},{r},{p})", f"NPER({r},-{p / 100},0,{p})")
    both(f"LOANTERM({p},{p / 8},{r})", f"NPER({r},-{p / 8},{p})")
    both(f"LOANRATE({p},PMT({p},{r},{n}),{n})", f"RATE({n},-PMT({r},{n},-{p}),{p})")
for cost, salv, life in [(1000, 100, 5), (25000, 2500, 8), (1234.5, 0, 10)]:
    both(f"SLN({cost},{salv},{life})")
    for per in range(1, life + 1):
        both(f"SYD({cost},{salv},{life},{per})")
    # the first years, before the last year and the salvage take over
    for per in range(1, 3):
        both(f"DDB({cost},{salv},{life},{per})", f"DDB({cost},{salv},{life},{per},2)")
flows = ["-100,60,60", "-1000,300,400,500", "-500,100,100,100,100,100,100", "-250,-100,200,300"]
for fl in flows:
    both(f"IRR(0.1,{fl})", f"IRR({{{fl}}},0.1)")
    both(f"NPV(0.08,{fl})")

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.csv")
        out = os.path.join(tmp, "out.csv")
        with open(src, "w", newline="") as f:
            w = csv.writer(f, quoting=csv.QUOTE_ALL)
            for _, g in cases:
                w.writerow(["=" + g])
        subprocess.run(["ssconvert", "--recalc", src, out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, newline="") as f:
            vals = [row[0] if row else "" for row in csv.reader(f)]
    if len(vals) != len(cases):
        sys.exit(f"expected {len(cases)} values, got {len(vals)}")
    with open(os.path.join(here, "peer.tsv"), "w") as f:
        f.write("# our formula\tthe peer's value (made by make_peer.py)\n")
        for (ours, _), v in zip(cases, vals):
            try:
                f.write(f"{ours}\t{repr(float(v))}\n")
            except ValueError:
                sys.exit(f"the peer gives no number for {ours}: {v}")

if __name__ == "__main__":
    main()
