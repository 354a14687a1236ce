#!/usr/bin/env python3
"""Whole-process timing of vxcalc beside ssconvert on the same files, one
core, median of 5, measured in the same run: 200,000 cells (8,000 rows x
25 columns: numbers, integers and texts) as a BIFF 2 file and as a WK1
file, each opened and saved as text.
Usage: VORLEX=build/release/vorlex bench/files3_vs_ssconvert.py"""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from files2_vs_ssconvert import median_time  # noqa: E402

ROWS, COLS = 8000, 25


def rec(t, body):
    return struct.pack("<HH", t, len(body)) + body


def make(d):
    xls = os.path.join(d, "big.xls")
    parts = [rec(0x0009, struct.pack("<HH", 2, 0x10)), rec(0x0000, struct.pack("<HHHH", 0, ROWS, 0, COLS))]
    for r in range(ROWS):
        for c in range(COLS):
            h = struct.pack("<HH", r, c) + b"\0\0\0"
            if c % 3 == 0:
                parts.append(rec(0x0003, h + struct.pack("<d", r * 10 + c + 0.25)))
            elif c % 3 == 1:
                parts.append(rec(0x0002, h + struct.pack("<H", (r + c) % 65536)))
            else:
                t = b"text %d" % r
                parts.append(rec(0x0004, h + bytes([len(t)]) + t))
    parts.append(rec(0x000A, b""))
    with open(xls, "wb") as f:
        f.write(b"".join(parts))
    wk1 = os.path.join(d, "big.wk1")
    parts = [rec(0x0000, struct.pack("<H", 0x0406)), rec(0x0006, struct.pack("<HHHH", 0, 0, COLS - 1, ROWS - 1))]
    for r in range(ROWS):
        for c in range(COLS):
            h = struct.pack("<BHH", 0x71, c, r)
            if c % 3 == 0:
                parts.append(rec(0x000E, h + struct.pack("<d", r * 10 + c + 0.25)))
            elif c % 3 == 1:
                parts.append(rec(0x000D, h + struct.pack("<h", (r + c) % 32768)))
            else:
                parts.append(rec(0x000F, h + b"'text %d\0" % r))
    parts.append(rec(0x0001, b""))
    with open(wk1, "wb") as f:
        f.write(b"".join(parts))
    return xls, wk1


def main():
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    with tempfile.TemporaryDirectory() as d:
        xls, wk1 = make(d)
        out = os.path.join(d, "out.txt")
        for name, src in (("BIFF 2, 200,000 cells -> text", xls), ("WK1, 200,000 cells -> text", wk1)):
            ours = median_time([vx, "--quiet", "--open", src, "--save", "text", out, os.devnull])
            theirs = median_time(["ssconvert", "-O", 'separator="\t"', src, out])
            print("%-32s vxcalc %.3f s   ssconvert %.3f s   ratio %.2f" % (name, ours, theirs, ours / theirs))


if __name__ == "__main__":
    main()
