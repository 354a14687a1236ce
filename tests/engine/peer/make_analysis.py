#!/usr/bin/env python3
"""Makes analysis.tsv: inputs and peer results of the matrix command, the
regression and the frequency distribution, computed by Gnumeric's
ssconvert --recalc on scalar INDEX(...) wrappers of MDETERM, MINVERSE,
MMULT, LINEST (with statistics) and FREQUENCY; and the what-if table of
tests/engine/test_whatif.cpp computed by LibreOffice's MULTIPLE.OPERATIONS.

Lines of analysis.tsv (tab separated):
  in NAME ROWS COLS v11 v12 ...     an input matrix, by rows
  out NAME ROWS COLS v11 v12 ...    a peer result, by rows
Run `python3 make_analysis.py` in this folder to make it again (offline).
"""
import csv, os, random, shutil, subprocess, sys, tempfile

rng = random.Random(20261215)
inputs = {}   # name -> rows (lists)
outputs = []  # (name, rows, cols, [peer formulas by rows])

def arr(m):
    return "{" + ";".join(",".join(repr(v) for v in row) for row in m) + "}"

def well(n):
    m = [[round(rng.uniform(-5, 5), 3) for _ in range(n)] for _ in range(n)]
    for i in range(n):
        m[i][i] = round(m[i][i] + (12 if m[i][i] >= 0 else -12), 3)
    return m

def rand(r, c):
    return [[round(rng.uniform(-9, 9), 2) for _ in range(c)] for _ in range(r)]

def grid(name, r, c, f):
    outputs.append((name, r, c, [f(i + 1, j + 1) for i in range(r) for j in range(c)]))

for n in (4, 6):
    a, b, q = well(n), rand(n, 1), rand(n, 3)
    inputs[f"A{n}"], inputs[f"b{n}"], inputs[f"Q{n}"] = a, b, q
    A, B, Q = arr(a), arr(b), arr(q)
    grid(f"det{n}", 1, 1, lambda i, j: f"MDETERM({A})")
    grid(f"inv{n}", n, n, lambda i, j: f"INDEX(MINVERSE({A}),{i},{j})")
    grid(f"mul{n}", n, 3, lambda i, j: f"INDEX(MMULT({A},{Q}),{i},{j})")
    grid(f"solve{n}", n, 1, lambda i, j: f"INDEX(MMULT(MINVERSE({A}),{B}),{i},1)")
    grid(f"tr{n}", 3, n, lambda i, j: f"INDEX(TRANSPOSE({Q}),{i},{j})")

# Regression: y = 3 + 2 x1 - 1.5 x2 + 0.25 x3 + noise, 40 rows.
rows = []
for _ in range(40):
    x = [round(rng.uniform(0, 20), 2) for _ in range(3)]
    y = round(3 + 2 * x[0] - 1.5 * x[1] + 0.25 * x[2] + rng.gauss(0, 2), 3)
    rows.append([y] + x)
inputs["reg"] = rows
Y = arr([[r[0]] for r in rows])
X = arr([r[1:] for r in rows])
grid("linest", 5, 4, lambda i, j: f"IFERROR(INDEX(LINEST({Y},{X},TRUE,TRUE),{i},{j}),0)")

# Frequency: 60 values in 0..100, bins 10, 25, 25.5, 50, 80.
vals = [[round(rng.uniform(0, 100), 1)] for _ in range(60)] + [[25.0], [50.0], [80.0]]
bins = [[10], [25], [25.5], [50], [80]]
inputs["vals"], inputs["bins"] = vals, bins
grid("freq", 6, 1, lambda i, j: f"INDEX(FREQUENCY({arr(vals)},{arr(bins)}),{i},1)")


def gnumeric(formulas):
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.csv"), os.path.join(tmp, "out.csv")
        with open(src, "w", newline="") as f:
            w = csv.writer(f, quoting=csv.QUOTE_ALL)
            for g in formulas:
                w.writerow(["=" + g])
        subprocess.run(["ssconvert", "--recalc", src, out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, newline="") as f:
            return [row[0] if row else "" for row in csv.reader(f)]


# What-if: B1 = input cell; formulas of the one-input table in B3..C3 read
# it; the two-input table's formula in E3 reads B1 and B2. The peer's
# MULTIPLE.OPERATIONS takes the formula cell, the input cell and a cell
# holding the replacement value.
WHATIF_ONE = ["B1*B1+1", "1/(B1+0.5)"]
WHATIF_VALS = [0.5, 1, 2, 3.25]
WHATIF_TWO = "B1*10+B2^2"
WHATIF_COLS = [1, 2, 3]


def libreoffice():
    lines = []
    # A1 B1 C1 ...: the inputs; rows 10..: the tables with the replacement
    # values in column A (rows) and row 9 (columns).
    lines.append(["", "0", "0"])
    lines.append(["", "0"])
    lines.append(["", "=" + WHATIF_ONE[0], "=" + WHATIF_ONE[1], "", "=" + WHATIF_TWO])
    for v in WHATIF_VALS:
        lines.append([repr(v), f"=MULTIPLE.OPERATIONS(B3;B1;A{len(lines) + 1})",
                      f"=MULTIPLE.OPERATIONS(C3;B1;A{len(lines) + 1})"])
    top = len(lines) + 1
    lines.append([""] + [repr(float(c)) for c in WHATIF_COLS])
    for v in WHATIF_VALS:
        r = len(lines) + 1
        lines.append([repr(v)] + [f"=MULTIPLE.OPERATIONS($E$3;$B$1;$A{r};$B$2;{chr(66 + k)}${top})"
                                  for k in range(len(WHATIF_COLS))])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "w.csv")
        with open(src, "w", newline="") as f:
            csv.writer(f, delimiter=",", quoting=csv.QUOTE_MINIMAL).writerows(lines)
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/u",
                        "--infilter=CSV:44,34,76,1,,1033,false,true,false,false,false,false,true",
                        "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false",
                        "--outdir", os.path.join(tmp, "o"), src],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(tmp, "o", "w.csv"), newline="") as f:
            got = list(csv.reader(f))
    one = [[float(got[3 + i][1]), float(got[3 + i][2])] for i in range(len(WHATIF_VALS))]
    two = [[float(got[top + i][1 + k]) for k in range(len(WHATIF_COLS))] for i in range(len(WHATIF_VALS))]
    return one, two


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    formulas = [f for _, _, _, fs in outputs for f in fs]
    vals = gnumeric(formulas)
    if len(vals) != len(formulas):
        sys.exit(f"expected {len(formulas)} values, got {len(vals)}")
    out = ["# inputs and peer results of the analysis commands (made by make_analysis.py)"]
    for name, m in inputs.items():
        out.append("\t".join(["in", name, str(len(m)), str(len(m[0]))] + [repr(float(v)) for r in m for v in r]))
    k = 0
    for name, r, c, fs in outputs:
        vs = [repr(float(v)) for v in vals[k:k + len(fs)]]
        k += len(fs)
        out.append("\t".join(["out", name, str(r), str(c)] + vs))
    if shutil.which("soffice"):
        one, two = libreoffice()
        out.append("\t".join(["out", "whatif1", str(len(one)), "2"] + [repr(v) for r in one for v in r]))
        out.append("\t".join(["out", "whatif2", str(len(two)), str(len(two[0]))] + [repr(v) for r in two for v in r]))
    with open(os.path.join(here, "analysis.tsv"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
