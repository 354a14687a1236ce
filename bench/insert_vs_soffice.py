#!/usr/bin/env python3
"""Whole-process timing of rows inserted at the top of a sheet of 1.1 million
cells (1,000,000 numbers in A..AN of 25,000 rows, 100,000 formulas in AO..AR:
sums of ten columns, chains down two columns, cross references), vxcalc
beside LibreOffice in the same run, pinned alike, median of 5.

Each program runs in pairs: the sheet alone, and the sheet with N rows
inserted one at a time at the top (vxcalc: its entry file with N insert
command lines, recalculated after each; LibreOffice: the same cells as a
flat ODF file, opened hidden by a Basic macro of a private profile that
inserts the rows with the sheet's own row insert and writes the
milliseconds it took). Both sides are pinned to the same cores
(VX_BENCH_CORES, core 0 when it is not set). Per insert,
each side's figure is the difference of a pair's two whole runs over N
(CPU and wall), given as median and range over the pairs; LibreOffice's
own insert time, which the macro measured, is given beside it.
Usage: VORLEX=build/release/vorlex bench/insert_vs_soffice.py [N [PAIRS]]"""
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from memory_vxcalc import col  # noqa: E402

ROWS, NUMS = 25000, 40

MODULE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub Bench(path As String, outfile As String, count As String)
  Dim args(0) As New com.sun.star.beans.PropertyValue
  args(0).Name = &quot;Hidden&quot;
  args(0).Value = True
  doc = StarDesktop.loadComponentFromURL(ConvertToURL(path), &quot;_blank&quot;, 0, args())
  sh = doc.Sheets.getByIndex(0)
  t0 = GetSystemTicks()
  For i = 1 To CInt(count)
    sh.Rows.insertByIndex(0, 1)
  Next i
  t1 = GetSystemTicks()
  n = FreeFile
  Open outfile For Append As #n
  Print #n, (t1 - t0)
  Close #n
  doc.close(True)
  StarDesktop.terminate()
End Sub
</script:module>
"""


def number(r, c):
    return (r * NUMS + c) * 7919 % 997


def make(d, n):
    base = os.path.join(d, "base.txt")
    with open(base, "w") as f:
        for r in range(1, ROWS + 1):
            for c in range(NUMS):
                f.write("%s%d\t%d\n" % (col(c), r, number(r, c)))
            p = r - 1
            f.write("AO%d\t=SUM(A%d..J%d)%s\n" % (r, r, r, ("+AO%d*0.5" % p) if p else ""))
            f.write("AP%d\t=SUM(K%d..T%d)-AO%d\n" % (r, r, r, r))
            f.write("AQ%d\t=AP%d*2+U%d\n" % (r, r, r))
            f.write("AR%d\t=AQ%d%s\n" % (r, r, ("+AR%d" % p) if p else ""))
    ins = os.path.join(d, "ins.txt")
    with open(ins, "w") as f, open(base) as b:
        f.write(b.read())
        f.write("!select blocks A1..AVLH1\n!insert\n" * n)
    fods = os.path.join(d, "sheet.fods")
    with open(fods, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
                'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
                'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
                '<office:body><office:spreadsheet><table:table table:name="Sheet1">\n')
        for r in range(1, ROWS + 1):
            f.write("<table:table-row>")
            for c in range(NUMS):
                f.write('<table:table-cell office:value-type="float" office:value="%d"/>' % number(r, c))
            p = r - 1
            for x in ("of:=SUM([.A%d:.J%d])%s" % (r, r, ("+[.AO%d]*0.5" % p) if p else ""),
                      "of:=SUM([.K%d:.T%d])-[.AO%d]" % (r, r, r), "of:=[.AP%d]*2+[.U%d]" % (r, r),
                      "of:=[.AQ%d]%s" % (r, ("+[.AR%d]" % p) if p else "")):
                f.write('<table:table-cell table:formula="%s" office:value-type="float" office:value="0"/>' % x)
            f.write("</table:table-row>\n")
        f.write("</table:table></office:spreadsheet></office:body></office:document>\n")
    return base, ins, fods


def profile(d):
    prof = os.path.join(d, "profile")
    url = "file://" + prof
    subprocess.run(["soffice", "-env:UserInstallation=" + url, "--headless", "--terminate_after_init"],
                   capture_output=True, check=True)
    with open(os.path.join(prof, "user", "basic", "Standard", "Module1.xba"), "w") as f:
        f.write(MODULE)
    return url


def run(cmd):
    """CPU and wall seconds of one whole run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    r = subprocess.run(["taskset", "-c", os.environ.get("VX_BENCH_CORES", "0")] + cmd, capture_output=True)
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime, wall


def pairs(without, with_, n, count):
    """Per insert: the differences of count pairs of whole runs, CPU and wall."""
    cpu, wall = [], []
    for _ in range(count):
        a, b = run(without), run(with_)
        cpu.append((b[0] - a[0]) / n)
        wall.append((b[1] - a[1]) / n)
    return cpu, wall


def fmt(xs):
    return "%.4f s (%.4f-%.4f)" % (statistics.median(xs), min(xs), max(xs))


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    with tempfile.TemporaryDirectory() as d:
        base, ins, fods = make(d, n)
        url = profile(d)
        ticks = os.path.join(d, "ticks.txt")

        def lo(count):
            return ["soffice", "-env:UserInstallation=" + url, "--headless", "--norestore",
                    'macro:///Standard.Module1.Bench("%s","%s","%d")' % (fods, ticks, count)]

        ours = pairs([vx, "--quiet", base], [vx, "--quiet", ins], n, count)
        theirs = pairs(lo(0), lo(n), n, count)
        with open(ticks) as f:
            ms = [int(x) for x in f.read().split()]
        inside = [x / n / 1000 for x in ms[1::2]]  # the runs with inserts
        print("one row inserted at the top, %d times, %d pairs of whole runs, per insert:" % (n, count))
        print("  vxcalc      CPU %s, wall %s" % (fmt(ours[0]), fmt(ours[1])))
        print("  LibreOffice CPU %s, wall %s; its own insert %s" % (fmt(theirs[0]), fmt(theirs[1]), fmt(inside)))
        oc, ow = statistics.median(ours[0]), statistics.median(ours[1])
        print("  ratio, whole-run differences: CPU %.3f, wall %.3f; to its own insert: CPU %.3f, wall %.3f"
              % (oc / statistics.median(theirs[0]), ow / statistics.median(theirs[1]),
                 oc / statistics.median(inside), ow / statistics.median(inside)))


if __name__ == "__main__":
    main()
