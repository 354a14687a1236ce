#!/usr/bin/env python3
"""Whole-process timing of vxcalc's SYLK to text conversion beside the floor
program (bench/floor/sylk_text_floor.cpp: read the cells, strtod, write the
text) on the same 200,000-cell SYLK file (bench/files2_vs_ssconvert.py's),
both pinned to the same core, 9 pairs run alternately; wall and CPU,
medians and ranges, and the ratios of the pairs. Both outputs must be
byte for byte the same.
Usage: VORLEX=build/release/vorlex FLOOR=build/release/sylk_text_floor \\
       bench/sylk_vs_floor.py"""
import filecmp
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from files2_vs_ssconvert import make  # noqa: E402
from pairs import pairs, report  # noqa: E402


def main():
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    floor = os.environ.get("FLOOR") or os.path.join(os.path.dirname(os.environ["VORLEX"].rstrip("/")), "sylk_text_floor")
    with tempfile.TemporaryDirectory() as d:
        slk, _ = make(d)
        ours_out, floor_out = os.path.join(d, "vx.txt"), os.path.join(d, "floor.txt")
        a, b = pairs([vx, "--quiet", "--open", slk, "--save", "text", ours_out, os.devnull],
                     [floor, slk, floor_out], 9)
        if not filecmp.cmp(ours_out, floor_out, shallow=False):
            sys.exit("the outputs differ")
        report("SYLK 200,000 cells -> text", a, b, "vxcalc", "floor")


if __name__ == "__main__":
    main()
