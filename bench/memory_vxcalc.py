#!/usr/bin/env python3
"""Peak resident size per cell of vxcalc: 1,000,000 numbers and 100,000
formulas (1000 rows of 1000 numbers and 100 sums over the row, entered row
by row), recalculated and saved as a native file; the peak of a run with no
entries is taken off. Other shapes: 10,000 rows x 110 and 25,000 rows x 44.
Usage: VORLEX=build/release/vorlex bench/memory_vxcalc.py"""
import os
import subprocess
import sys
import tempfile


def col(c):
    s = ""
    c += 1
    while c:
        c, m = divmod(c - 1, 26)
        s = chr(65 + m) + s
    return s


def make(path, rows, nums, forms):
    with open(path, "w") as f:
        for r in range(1, rows + 1):
            for c in range(nums):
                f.write("%s%d\t%d.%d\n" % (col(c), r, r * 10 + c, (r + c) % 100))
            for j in range(forms):
                f.write("%s%d\t=SUM(A%d..%s%d)\n" % (col(nums + j), r, r, col(nums - 1 - j), r))


def peak_kib(cmd):
    """Maximum resident size of one run, in KiB, as /usr/bin/time counts it
    (a child forked from here would count this interpreter's pages too)."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return int(r.stderr.split()[-1])


def main():
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    with tempfile.TemporaryDirectory() as d:
        empty = os.path.join(d, "empty.txt")
        open(empty, "w").close()
        out = os.path.join(d, "out.vxs")
        for rows, nums, forms in ((1000, 1000, 100), (10000, 100, 10), (25000, 40, 4)):
            src = os.path.join(d, "in.txt")
            make(src, rows, nums, forms)
            base = min(peak_kib([vx, "--quiet", "--save", "native", out, empty]) for _ in range(3))
            full = min(peak_kib([vx, "--quiet", "--save", "native", out, src]) for _ in range(3))
            cells = rows * (nums + forms)
            print("%6d rows x %4d cells: peak %7d KiB, empty run %5d KiB, %.2f bytes per cell"
                  % (rows, nums + forms, full, base, (full - base) * 1024.0 / cells))


if __name__ == "__main__":
    main()
