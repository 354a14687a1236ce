#!/usr/bin/env python3
"""Whole-process timing of one sort of N rows (a key column of numbers with
ties and a column that moves with it) by vxcalc beside LibreOffice's own
sort in the same run, one core, median of 3, for N = 2,048 .. 32,768 (x4
steps) and 30,000.

vxcalc runs its entry file twice, without and with the sort command lines;
LibreOffice opens the same cells as a flat ODF file hidden, through a Basic
macro of a private profile that sorts the range by its first column and
writes the milliseconds the sort took. Ours is the difference of the two
runs' CPU seconds; theirs the sort's own time.
Usage: VORLEX=build/release/vorlex bench/sort_vs_soffice.py"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from insert_vs_soffice import timed  # noqa: E402

MODULE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1" script:language="StarBasic">
Sub Bench(path As String, outfile As String, rows As String)
  Dim args(0) As New com.sun.star.beans.PropertyValue
  args(0).Name = &quot;Hidden&quot;
  args(0).Value = True
  doc = StarDesktop.loadComponentFromURL(ConvertToURL(path), &quot;_blank&quot;, 0, args())
  sh = doc.Sheets.getByIndex(0)
  rng = sh.getCellRangeByName(&quot;A1:B&quot; &amp; rows)
  Dim fields(0) As New com.sun.star.table.TableSortField
  fields(0).Field = 0
  fields(0).IsAscending = True
  Dim desc(0) As New com.sun.star.beans.PropertyValue
  desc(0).Name = &quot;SortFields&quot;
  desc(0).Value = fields()
  t0 = GetSystemTicks()
  rng.sort(desc())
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


def key(r):
    return r * 7919 % 1009  # ties: about n / 1009 rows share a key


def make(d, n):
    base = os.path.join(d, "base%d.txt" % n)
    with open(base, "w") as f:
        for r in range(1, n + 1):
            f.write("A%d\t%d\nB%d\t%d\n" % (r, key(r), r, r))
    srt = os.path.join(d, "sort%d.txt" % n)
    with open(srt, "w") as f, open(base) as b:
        f.write(b.read())
        f.write("!select blocks A1..B%d, A1\n!sort range\n!sort\n" % n)
    fods = os.path.join(d, "sheet%d.fods" % n)
    with open(fods, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<office:document '
                'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
                'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
                '<office:body><office:spreadsheet><table:table table:name="Sheet1">\n')
        for r in range(1, n + 1):
            f.write('<table:table-row><table:table-cell office:value-type="float" office:value="%d"/>'
                    '<table:table-cell office:value-type="float" office:value="%d"/></table:table-row>\n'
                    % (key(r), r))
        f.write("</table:table></office:spreadsheet></office:body></office:document>\n")
    return base, srt, fods


def profile(d):
    prof = os.path.join(d, "profile")
    url = "file://" + prof
    subprocess.run(["soffice", "-env:UserInstallation=" + url, "--headless", "--terminate_after_init"],
                   capture_output=True, check=True)
    with open(os.path.join(prof, "user", "basic", "Standard", "Module1.xba"), "w") as f:
        f.write(MODULE)
    return url


def main():
    vx = os.path.join(os.environ["VORLEX"], "vxcalc")
    with tempfile.TemporaryDirectory() as d:
        url = profile(d)
        for n in (2048, 8192, 30000, 32768):
            base, srt, fods = make(d, n)
            ticks = os.path.join(d, "ticks%d.txt" % n)
            ours = [timed([vx, "--quiet", f]) for f in (base, srt)]
            for _ in range(3):
                subprocess.run(["taskset", "-c", "0", "soffice", "-env:UserInstallation=" + url, "--headless",
                                "--norestore", 'macro:///Standard.Module1.Bench("%s","%s","%d")' % (fods, ticks, n)],
                               capture_output=True, check=True)
            with open(ticks) as f:
                ms = [int(x) for x in f.read().split()]
            inside = statistics.median(ms) / 1000
            per = ours[1][0] - ours[0][0]
            print("sort of %6d rows: vxcalc %.4f s CPU; LibreOffice's sort %.4f s (%s ms); ratio %.3f"
                  % (n, per, inside, "/".join(map(str, ms)), per / inside if inside else float("nan")))


if __name__ == "__main__":
    main()
