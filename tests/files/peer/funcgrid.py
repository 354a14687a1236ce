"""The functions whose meaning differs here from the other spreadsheets'.

Every function of the R1C1 function table is computed over a grid of
arguments by vxcalc (a SYLK file of this program's own, so that its own
meanings apply), by Gnumeric (ssconvert) and by LibreOffice, from the same
SYLK file. A function is listed when at some grid point both peers agree
and this program gives another value. Run once to derive the table
slkdiffers in src/files/r1c1parse.cpp. With --check it computes every
function again, exits 1 unless each function of the table still differs,
and lists the others that differ at some point; with --check NAMES it
computes only those and exits 1 unless each of them still differs.

usage: funcgrid.py [--check [name,name,...]]
"""
import csv
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

csv.field_size_limit(1 << 30)
HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
VXCALC = os.path.join(os.environ["VORLEX"], "vxcalc")

# Functions left out: volatile, or needing a set-up of their own.
SKIP = {"rand", "now", "na", "daverage", "dcount", "dmax", "dmin", "dstdev", "dstdevp", "dvar", "dvarp", "dsum",
        "hlookup", "vlookup", "column", "row", "columns", "rows", "isref", "choose", "if", "true", "false", "pi"}
SCALARS = ["-2.5", "-1", "0", "0.5", "2", "3.7", '"2024-03-01"', '"abc"']
SHORT = ["-1.5", "0.5", "2", '"7"']
# A column of data for the functions over lists: 1, 2.5, "x", "3", empty.
RANGE = "R1C1:R5C1"
LISTFUNCS = {"average", "count", "max", "min", "stdev", "sum", "var", "varp", "stdevp", "npv", "counta"}


def functions():
    text = open(os.path.join(SRC, "src", "files", "r1c1parse.cpp")).read()
    table = text[text.index("slkthefuncs[]"):text.index("{nullptr, 0}")]
    pairs = re.findall(r'\{"([a-z0-9]+)", (\d+)\}', table)
    args = {}
    for line in open(os.path.join(SRC, "data", "commands", "tokens.txt")):
        f = line.rstrip("\n").split("\t")
        if len(f) > 4 and f[0].isdigit():
            args[int(f[0])] = (int(f[3]), int(f[4]))
    seen, out = set(), []
    for name, tok in pairs:
        if name in seen or name in SKIP:
            continue
        seen.add(name)
        out.append((name, args.get(int(tok), (0, 0))))
    return out


def calls(name, arity):
    lo, hi = arity
    if name in LISTFUNCS:
        if name == "npv":
            return ["NPV(0.1,%s)" % RANGE, "NPV(-0.5,%s)" % RANGE]
        return ["%s(%s)" % (name.upper(), RANGE), "%s(%s,2,\"4\")" % (name.upper(), RANGE)]
    out = []
    for n in sorted({lo, min(hi, 3)}):
        grid = SCALARS if n <= 2 else SHORT
        for combo in itertools.product(grid, repeat=n):
            out.append("%s(%s)" % (name.upper(), ",".join(combo)))
    return out


def table():
    """The names of the table of differing functions in the reader."""
    text = open(os.path.join(SRC, "src", "files", "r1c1parse.cpp")).read()
    body = text[text.index("slkdiffers[] = {"):]
    return re.findall(r'"([a-z0-9]+)"', body[:body.index("nullptr")])


def sylk(formulas):
    lines = ["ID;PVrlx;N", "C;Y1;X1;K1", "C;Y2;X1;K2.5", 'C;Y3;X1;K"x"', 'C;Y4;X1;K"3"']
    for i, f in enumerate(formulas):
        lines.append("C;Y%d;X3;E%s" % (i + 1, f))
    return "\n".join(lines + ["E", ""])


# Functions whose arguments are texts by their meaning.
TEXTFUNCS = {"datevalue", "timevalue", "value", "len", "lower", "upper", "proper", "trim", "left", "right", "mid",
             "find", "search", "exact", "rept", "replace", "code", "n", "isblank", "isnumber", "istext"}


# Functions whose arguments may be negative within their meaning.
NEGOK = {"abs", "mod", "int", "round", "sign", "trunc", "sin", "cos", "tan", "atan", "atan2", "exp", "npv", "fixed"}


# Functions whose arguments are real numbers (not counts) by their meaning.
REALOK = NEGOK | {"sqrt", "ln", "log", "log10", "acos", "asin", "value", "npv", "isnumber", "iserr", "isna", "not",
                  "and", "or", "sum", "max", "min", "average", "count", "stdev", "stdevp", "var", "varp"}


def ordinary(name, formula):
    """A grid point within the function's domain: no text stands for a
    number (texts only where the function takes texts), and string
    functions get no negative counts."""
    inner = formula[formula.index("(") + 1:-1]
    nums = re.findall(r'(?<![\w"-])-?\d+(?:\.\d+)?(?![\w"-])', re.sub(r'"[^"]*"', '""', inner))
    if any(x.startswith("-") for x in nums) and name not in NEGOK:
        return False
    if any("." in x for x in nums) and name not in REALOK:
        return False  # a fraction where the function counts (days, places, positions)
    if name in TEXTFUNCS:
        return inner.startswith('"')
    return '"' not in inner


def norm(v):
    v = v.strip()
    if v in ("-0", "-0.0"):
        return "0"
    if v.upper() in ("TRUE", "FALSE"):
        return "1" if v.upper() == "TRUE" else "0"
    if v.startswith("#") or v.startswith("Err:"):
        return "#error"
    try:
        return "%.9g" % float(v)
    except ValueError:
        return v


def ours(path, n):
    r = subprocess.run([VXCALC, "--open", path], capture_output=True, text=True)
    vals = [""] * n
    for line in r.stdout.splitlines():
        f = line.split("\t")
        m = re.match(r"R(\d+)C3$", f[0])
        if not m:
            continue
        i = int(m.group(1)) - 1
        vals[i] = "#error" if f[1] == "error" else norm(f[2])
    return vals


def column3(path, n):
    vals = [""] * n
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for i, row in enumerate(csv.reader(f)):
                if i < n and len(row) > 2:
                    vals[i] = norm(row[2])
    return vals


def main():
    check, whole = None, False
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        whole = len(sys.argv) == 2
        check = table() if whole else sys.argv[2].split(",")
    work = tempfile.mkdtemp(prefix="funcgrid")
    formulas, owner = [], []
    for name, arity in functions():
        if check and not whole and name not in check:
            continue
        for c in calls(name, arity):
            formulas.append(c)
            owner.append(name)
    path = os.path.join(work, "grid.slk")
    open(path, "w").write(sylk(formulas))
    n = len(formulas)
    here = ours(path, n)
    subprocess.run(["ssconvert", "--recalc", path, os.path.join(work, "gn.csv")], capture_output=True)
    gn = column3(os.path.join(work, "gn.csv"), n)
    subprocess.run(["soffice", "--headless", "--convert-to", "csv", "--outdir", os.path.join(work, "lo"), path],
                   capture_output=True, env=dict(os.environ, HOME=work))
    lo = column3(os.path.join(work, "lo", "grid.csv"), n)
    if os.environ.get("FUNCGRID_DEBUG"):
        for i in range(0, n, max(1, n // 40)):
            print(formulas[i], here[i], gn[i], lo[i])
    differs = {}
    for i in range(n):
        if not ordinary(owner[i], formulas[i]) or here[i] == formulas[i]:
            continue  # text made a number, or a formula that is not read here at all
        # LibreOffice keeps a SYLK formula's cached value rather than computing
        # it: where it gives nothing, Gnumeric alone is the reference.
        if (gn[i] == lo[i] or lo[i] == "") and gn[i] != "" and here[i] != gn[i]:
            differs.setdefault(owner[i], []).append("%s: here %s, peers %s" % (formulas[i], here[i][:20], gn[i][:20]))
    for name in sorted(differs):
        print("%-10s %d points, e.g. %s" % (name, len(differs[name]), differs[name][0]))
    if check:
        if not os.path.exists(os.path.join(work, "gn.csv")) or not any(gn):
            print("Gnumeric computed nothing")
            sys.exit(1)
        missing = [c for c in check if c not in differs]
        extra = [c for c in differs if whole and c not in check]
        if missing:
            print("no longer differs: " + ", ".join(missing))
        if extra:
            # Points at the edge of a function's domain (a text for a count,
            # a start past the end, a date shown as a date): listed for a
            # look when the table is derived again, not failed.
            print("differs at some points but is not in the table: " + ", ".join(extra))
        shutil.rmtree(work, ignore_errors=True)
        if missing:
            sys.exit(1)
        print("%d passed, 0 failed" % len(check))


if __name__ == "__main__":
    main()
