#!/usr/bin/env python3
"""Whole-process timing of vxcalc beside ssconvert on the same files, one
core, median of 5, measured in the same run:
  a generated SYLK of 20,000 rows x 10 columns (an F record before each C
  record), opened and saved as text;
  a 200,000-cell tab-separated file read and saved as text.
Usage: VORLEX=build/release/vorlex bench/files2_vs_ssconvert.py"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROWS, COLS = 20000, 10


def make(d):
    slk = os.path.join(d, "big.slk")
    with open(slk, "w") as f:
        f.write("ID;PWXL;N;E\nB;Y%d;X%d\n" % (ROWS, COLS))
        for r in range(1, ROWS + 1):
            for c in range(1, COLS + 1):
                f.write("F;P0;FG0G;Y%d;X%d\n" % (r, c))
                f.write(("C;K%d.25\n" % (r * 10 + c)) if c % 2 else ('C;K"text %d"\n' % r))
        f.write("E\n")
    tsv = os.path.join(d, "big.txt")
    with open(tsv, "w") as f:
        for r in range(ROWS):
            f.write("\t".join(("%d.5" % (r * 10 + c)) if c % 2 == 0 else ("word%d" % r) for c in range(COLS)) + "\n")
    return slk, tsv


def median_time(cmd):
    times = []
    for _ in range(5):
        t = time.perf_counter()
        r = subprocess.run(["taskset", "-c", "0"] + cmd, capture_output=True)
        times.append(time.perf_counter() - t)
        if r.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return statistics.median(times)


def main():
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    with tempfile.TemporaryDirectory() as d:
        slk, tsv = make(d)
        out = os.path.join(d, "out.txt")
        for name, src, ss in (("SYLK 20,000 x 10 -> text", slk, ["ssconvert", slk, out]),
                              ("text 200,000 cells -> text", tsv,
                               ["ssconvert", "-I", "Gnumeric_stf:stf_csvtab", "-O", 'separator="\t"', tsv, out])):
            ours = median_time([vx, "--quiet", "--open", src, "--save", "text", out, os.devnull])
            theirs = median_time(ss)
            print("%-28s vxcalc %.3f s   ssconvert %.3f s   ratio %.2f" % (name, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
