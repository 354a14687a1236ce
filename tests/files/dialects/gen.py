#!/usr/bin/env python3
"""Writes the dialect corpus: for each topic of topics.json one source
workbook, made by SheetJS and computed by Gnumeric (sources/TOPIC.xlsx),
and from it the files of every peer in every format it writes that this
program reads, with the options that touch dates, errors, texts, names and
functions (corpus/TOPIC.PEER-OPTION.EXT). The crafted files in crafted/
are written by hand from the formats' descriptions. Run by hand when the
topics change; the files are committed and check.py reads them.

usage: gen.py [--crafted]   (--crafted: only the crafted files)"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "peer")
CORPUS = os.path.join(HERE, "corpus")
SOURCES = os.path.join(HERE, "sources")

# SheetJS: the book types it writes that are read here, and the options.
SHEETJS = [
    ("sylk", "slk", {}), ("dif", "dif", {}), ("biff2", "xls", {}), ("csv", "csv", {}),
    ("csv", "tab.txt", {"FS": "\t"}), ("prn", "prn", {}), ("wk1", "wk1", {}), ("txt", "u16.txt", {}),
]
# Gnumeric: exporter, extension, export options.
GNUMERIC = [
    ("Gnumeric_sylk:sylk", "slk", ""), ("Gnumeric_dif:dif", "dif", ""),
    ("Gnumeric_stf:stf_csv", "csv", ""),
    ("Gnumeric_stf:stf_assistant", "tab.txt", 'separator="\t" format=raw quoting-mode=never'),
    ("Gnumeric_stf:stf_assistant", "latin1.txt", 'separator="\t" charset=ISO-8859-1 format=preserve'),
    ("Gnumeric_stf:stf_assistant", "quoted.csv", 'separator=, quoting-mode=always format=automatic'),
]
# LibreOffice: filter (with its options), extension of the file it writes, our name.
LIBREOFFICE = [
    ("slk", "slk", "slk"), ("dif", "dif", "dif"),
    ("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", "csv", "csv"),
    ("csv:Text - txt - csv (StarCalc):9,,76,1,,0,false,false,false", "csv", "tab.txt"),
    ("csv:Text - txt - csv (StarCalc):59,34,12,1,,0,true,true,false", "csv", "latin1.csv"),
]

MAKE = r"""
const X = require(require('path').join(process.argv[1], 'node_modules', 'xlsx'));
const topics = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
const out = process.argv[3];
const long = 'The quick brown fox jumps over the lazy dog. '.repeat(7).slice(0, 300);
for (const [name, t] of Object.entries(topics)) {
  const ws = {};
  let maxr = 0, maxc = 0;
  t.rows.forEach((row, r) => row.forEach((c, k) => {
    const cell = {};
    if (c.f !== undefined) { cell.f = c.f; cell.t = 'n'; }
    else if (typeof c.v === 'number') { cell.t = 'n'; cell.v = c.v; }
    else { cell.t = 's'; cell.v = c.v === 'LONGTEXT300' ? long : c.v; }
    if (c.z) cell.z = c.z;
    ws[X.utils.encode_cell({r, c: k})] = cell;
    maxr = Math.max(maxr, r); maxc = Math.max(maxc, k);
  }));
  ws['!ref'] = X.utils.encode_range({s: {r: 0, c: 0}, e: {r: maxr, c: maxc}});
  const wb = X.utils.book_new();
  X.utils.book_append_sheet(wb, ws, 'S');
  wb.Workbook = wb.Workbook || {};
  wb.Workbook.WBProps = {date1904: !!t.date1904};
  wb.Workbook.Names = Object.entries(t.names || {}).map(([n, ref]) => ({Name: n, Ref: 'S!' + ref}));
  X.writeFile(wb, require('path').join(out, name + '.xlsx'));
}
"""

WRITE = r"""
const X = require(require('path').join(process.argv[1], 'node_modules', 'xlsx'));
const [src, dst, type, opts] = process.argv.slice(2);
const wb = X.readFile(src, {cellDates: false});
X.writeFile(wb, dst, Object.assign({bookType: type}, JSON.parse(opts)));
"""


def biff_rec(t, body):
    return struct.pack("<HH", t, len(body)) + body


def biff_cell(t, row, col, fmt, body):
    return biff_rec(t, struct.pack("<HH", row, col) + bytes([0, fmt & 0x3F, 0]) + body)


def crafted():
    """Files written from the formats' descriptions: the 1904 mark, error
    values and letters of SYLK, BIFF 2 and DIF, and texts that start like
    the other kinds."""
    out = {}
    esc = "\x1b"
    out["sylk-1904.slk"] = "\n".join([
        "ID;PCRAFT;N;E", "P;PGeneral", "P;Pyyyy\\-mm\\-dd", "F;P1;FG0G;Y1;X1", "F;P1;FG0G;Y2;X1",
        "O;L;D;V4", "C;Y1;X1;K1", "C;Y1;X2;K1.5", "C;Y2;X1;K43890", "C;Y2;X2;K#N/A", "C;Y3;X1;K#DIV/0!",
        "C;Y3;X2;K#VALUE!", "C;Y4;X1;K\"caf" + esc + "NBe\"", "C;Y4;X2;K\"na" + esc + "NHi" + "ve\"",
        "C;Y5;X1;K\"" + esc + "NA\"", "E", ""]).encode("latin-1")
    # BIFF 2: BOF, two formats, the 1904 mark, numbers, error and boolean cells, a label.
    b = biff_rec(0x09, struct.pack("<HH", 2, 0x10))
    b += biff_rec(0x1E, bytes([7]) + b"General") + biff_rec(0x1E, bytes([10]) + b"yyyy-mm-dd")
    b += biff_rec(0x22, struct.pack("<H", 1))
    b += biff_cell(0x03, 0, 0, 1, struct.pack("<d", 1)) + biff_cell(0x03, 0, 1, 0, struct.pack("<d", 1.5))
    b += biff_cell(0x03, 1, 0, 1, struct.pack("<d", 43890))
    b += biff_cell(0x05, 1, 1, 0, bytes([0x2A, 1])) + biff_cell(0x05, 2, 0, 0, bytes([0x07, 1]))
    b += biff_cell(0x05, 2, 1, 0, bytes([1, 0]))
    b += biff_cell(0x04, 3, 0, 0, bytes([4]) + "café".encode("cp1252"))
    b += biff_rec(0x0A, b"")
    out["biff2-1904.xls"] = b
    rows = ['BOT', '0,1', 'V', '0,0', 'NA', '0,0', 'ERROR', '-1,0', 'BOT', '0,1', 'TRUE', '0,0', 'FALSE', '1,0',
            '"caf\xe9"', '-1,0', 'EOD']
    out["dif-indicators.dif"] = ("\r\n".join(['TABLE', '0,1', '"crafted"', 'VECTORS', '0,3', '""', 'TUPLES', '0,2',
                                               '""', 'DATA', '0,0', '""', '-1,0'] + rows) + "\r\n").encode("latin-1")
    out["text-table.txt"] = b"Table of costs\t12\nrent\t400\n"
    out["text-idp.txt"] = b"ID;Pnot a sylk file\t3\nsecond\t4\n"
    d = os.path.join(HERE, "crafted")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    for name, data in out.items():
        open(os.path.join(d, name), "wb").write(data)


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit("%s: %s" % (" ".join(cmd), r.stderr))
    return r


def main():
    topics = json.load(open(os.path.join(HERE, "topics.json"), encoding="utf-8"))
    work = tempfile.mkdtemp(prefix="vxdialects")
    try:
        raw = os.path.join(work, "raw")
        os.makedirs(raw)
        run(["node", "-e", MAKE, PEER, os.path.join(HERE, "topics.json"), raw])
        for d in (CORPUS, SOURCES):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        for t in topics:
            # Gnumeric computes the formulas' values; its xlsx is the source.
            run(["ssconvert", "--recalc", os.path.join(raw, t + ".xlsx"), os.path.join(SOURCES, t + ".xlsx")])
        for t in topics:
            src = os.path.join(SOURCES, t + ".xlsx")
            for typ, ext, opts in SHEETJS:
                run(["node", "-e", WRITE, PEER, src, os.path.join(CORPUS, "%s.sheetjs.%s" % (t, ext)), typ,
                     json.dumps(opts)])
            for exporter, ext, opts in GNUMERIC:
                cmd = ["ssconvert", "-T", exporter] + (["-O", opts] if opts else [])
                run(cmd + [src, os.path.join(CORPUS, "%s.gnumeric.%s" % (t, ext))])
        profile = "file://" + os.path.join(work, "lo-profile")
        srcs = [os.path.join(SOURCES, t + ".xlsx") for t in topics]
        for flt, ext, name in LIBREOFFICE:
            out = os.path.join(work, "lo-" + name)
            run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", flt, "--outdir", out] +
                srcs, timeout=600)
            for t in topics:
                shutil.move(os.path.join(out, "%s.%s" % (t, ext)), os.path.join(CORPUS, "%s.libreoffice.%s" % (t, name)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    crafted()
    if sys.argv[1:] != ["--crafted"]:
        main()
