#!/usr/bin/env python3
"""Values that cross to and from the peers unchanged: LibreOffice's SYLK
(A1 formulas with their values) opens with LibreOffice's values in every
cell; our DIF of numbers in custom formats and of dates reads back in
Gnumeric and LibreOffice as the same numbers; the largest finite number
survives a text round trip, or the save says what it could not keep."""
import csv
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peerrun import VXCALC, a1, fail, in_workdir, keep_answers, only_keep_notice, peer_main, run, soffice  # noqa: E402


def refa1(ref):
    m = re.fullmatch(r"R(\d+)C(\d+)", ref)
    if m:
        return a1((int(m.group(1)) - 1, int(m.group(2)) - 1))
    return ref.replace("$", "")


def vx_cells(args):
    """vxcalc's cells: A1 -> (kind, value, formula); and the run."""
    r = run([VXCALC] + args)
    out = {}
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 4:
            out[refa1(f[0])] = (f[1], f[2], f[3])
    return out, r


def csv_cells(path):
    out = {}
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        for r, row in enumerate(csv.reader(f)):
            for c, v in enumerate(row):
                if v != "":
                    out[a1((r, c))] = v
    return out


def same(a, b):
    """Equal texts, or numbers equal to 1e-12 relative."""
    try:
        x, y = float(a), float(b)
    except ValueError:
        return a == b
    return x == y or abs(x - y) <= 1e-12 * max(abs(x), abs(y))


def libreoffice_sylk(work):
    # A sheet with A1 formulas of every kind LibreOffice writes: ranges,
    # absolute references, texts with ";" and IF with ";" separators.
    src = os.path.join(work, "lo.csv")
    with open(src, "w", encoding="utf-8") as f:
        f.write('x,1,0.5,=B1*C1\n'
                'y,2,0.45,=SUM(B1:B3)\n'
                'z,3,0.5,=AVERAGE(C1:C3)\n'
                'w,=$B$1+B2,"t;u",=IF(B1>0;"yes";"no")\n'
                'v,=ROUND(C2*10;0),=MAX(B1:B3)-MIN(B1:B3),=D2/B3\n')
    outdir = os.path.join(work, "lo")
    soffice(work, "slk", [src], outdir)
    soffice(work, "csv", [src], outdir)
    slk = os.path.join(outdir, "lo.slk")
    want = csv_cells(os.path.join(outdir, "lo.csv"))
    if not os.path.exists(slk) or not want:
        fail("LibreOffice wrote no SYLK or CSV")
        return
    if not open(slk, encoding="latin-1").readline().startswith("ID;PCALCOOO32"):
        fail("LibreOffice's SYLK has another ID record: " + open(slk, encoding="latin-1").readline())
    got, r = vx_cells(["--open", slk, os.devnull])
    # AVERAGE and MIN count other cells than this program's do: those
    # formulas keep the file's values, and the open says so (1097).
    if r.returncode not in (0, 5) or (r.returncode == 5 and not r.stderr.startswith("1097\t2 formulas")):
        fail("vxcalc opens LibreOffice's SYLK with status %d: %s" % (r.returncode, r.stderr.strip()))
    for ref, v in sorted(want.items()):
        g = got.get(ref)
        if not g or not same(g[1], v):
            fail("LibreOffice's SYLK %s: %r, LibreOffice shows %r" % (ref, g, v))
    # The formulas are formulas, with ranges written the program's way.
    for ref, formula in (("D2", "=SUM(B1..B3)"), ("B4", "=$B$1+B2")):
        if got.get(ref, ("", "", ""))[2] != formula:
            fail("LibreOffice's SYLK %s: formula %r, want %r" % (ref, got.get(ref), formula))


def dif_numbers(work):
    entries = os.path.join(work, "dif.txt")
    with open(entries, "w") as f:
        f.write("A1\t1500\n!select blocks A1\n!set format custom \"#,##0.0\"\n"
                "A2\t=DATE(2027,1,3)\n!select blocks A2\n!set format custom \"d mmm\"\n"
                "A3\t=DATE(2027,1,15)\n!select blocks A3\n!set format custom \"mmm yyyy\"\n"
                "A4\t1234.5678\n!select blocks A4\n!set format custom \"0.0\"\n"
                "A5\t0.1\n!select blocks A5\n!set format custom \"0%\"\n"
                "A6\t-2.5E-7\n!select blocks A6\n!set format custom \"#,##0\"\n")
    dif = os.path.join(work, "ours.dif")
    want, r = vx_cells(["--answers", keep_answers(work), "--save", "dif", dif, entries])
    if r.returncode not in (0, 5) or not only_keep_notice(r.stderr):
        fail("vxcalc cannot save the DIF: " + r.stderr)
        return
    if len(want) != 6:
        fail("the DIF source sheet: %r" % want)
    # Gnumeric.
    gcsv = os.path.join(work, "g.csv")
    if run(["ssconvert", dif, gcsv]).returncode != 0:
        fail("ssconvert cannot read our DIF")
    else:
        got = csv_cells(gcsv)
        for ref, (kind, v, _) in sorted(want.items()):
            if not same(got.get(ref, ""), v):
                fail("Gnumeric reads our DIF %s as %r, the sheet holds %s" % (ref, got.get(ref), v))
    # LibreOffice (its CSV shows the numbers in the general form it read).
    lodir = os.path.join(work, "lodif")
    soffice(work, "csv", [dif], lodir)
    got = csv_cells(os.path.join(lodir, "ours.csv")) if os.path.exists(os.path.join(lodir, "ours.csv")) else {}
    for ref, (kind, v, _) in sorted(want.items()):
        g = got.get(ref, "")
        try:
            ok = math.isclose(float(g), float(v), rel_tol=1e-9)
        except ValueError:
            ok = False
        if not ok:
            fail("LibreOffice reads our DIF %s as %r, the sheet holds %s" % (ref, g, v))
    # And we read it back to the same doubles.
    back, r = vx_cells(["--open", dif, os.devnull])
    for ref, (kind, v, _) in sorted(want.items()):
        if back.get(ref, ("", "", ""))[1] != v:
            fail("our DIF %s reads back as %r, the sheet holds %s" % (ref, back.get(ref), v))


def largest_number(work):
    entries = os.path.join(work, "big.txt")
    with open(entries, "w") as f:
        f.write("A1\t1.7976931348623157e308\nA2\t-1.7976931348623157e308\nA3\t2.5\n")
    txt = os.path.join(work, "big.tsv")
    src, r = vx_cells(["--save", "text", txt, entries])
    told = r.returncode == 5 and r.stderr.strip() != ""
    if r.returncode not in (0, 5):
        fail("vxcalc cannot save the text: %d %s" % (r.returncode, r.stderr))
        return
    back, r2 = vx_cells(["--open", txt, os.devnull])
    for ref in ("A1", "A2"):
        b = back.get(ref, ("", "", ""))
        if not told and (b[0] != "number" or float(b[1]) != float(src[ref][1])):
            fail("the text round trip of %s gives %r from %r, and the save said nothing" % (ref, b, src[ref]))
    gcsv = os.path.join(work, "big.csv")
    if not told and run(["ssconvert", "-I", "Gnumeric_stf:stf_csvtab", txt, gcsv]).returncode == 0:
        got = csv_cells(gcsv)
        if not same(got.get("A1", ""), "1.7976931348623157e308"):
            fail("Gnumeric reads our text A1 as %r" % got.get("A1"))


main = in_workdir("vxvalues", libreoffice_sylk, dif_numbers, largest_number)


if __name__ == "__main__":
    peer_main(main)
