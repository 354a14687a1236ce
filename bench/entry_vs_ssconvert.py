#!/usr/bin/env python3
"""Whole-process timing of vxcalc beside ssconvert on one sheet, both pinned
to the same core, 7 pairs run alternately (wall and CPU, medians and
ranges, and the ratios of the pairs): a chain of 100,000 formulas down 4
columns of 25,000 rows (each cell the one above plus 1, a column's top the
bottom of the column before it) entered from its entry file and listed,
against ssconvert opening the same formulas as CSV and saving the results.
Usage: VORLEX=build/release/vorlex bench/entry_vs_ssconvert.py"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pairs import pairs, report  # noqa: E402

ROWS, COLS = 25000, 4


def cell(r, c):
    if r == 0 and c == 0:
        return "1"
    ref = "%s%d" % (chr(65 + c), r) if r else "%s%d" % (chr(64 + c), ROWS)
    return "=%s+1" % ref


def make(d):
    entries = os.path.join(d, "chain.txt")
    with open(entries, "w") as f:
        for c in range(COLS):
            for r in range(ROWS):
                f.write("%s%d\t%s\n" % (chr(65 + c), r + 1, cell(r, c)))
    csv = os.path.join(d, "chain.csv")
    with open(csv, "w") as f:
        for r in range(ROWS):
            f.write(",".join(cell(r, c) for c in range(COLS)) + "\n")
    return entries, csv


def main():
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    with tempfile.TemporaryDirectory() as d:
        entries, csv = make(d)
        out = os.path.join(d, "out.csv")
        a, b = pairs([vx, entries], ["ssconvert", csv, out])
        report("100,000-formula chain, entered", a, b, "vxcalc", "ssconvert")


if __name__ == "__main__":
    main()
