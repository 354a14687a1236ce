#!/usr/bin/env python3
"""BIFF 2 and Lotus files against independent peers. BIFF 2 files made
here from the format's layouts are checked by xlrd and read by vxcalc,
ssconvert and LibreOffice; SheetJS's biff2 and WK1 files are read here; our
WKS and WK1 files are read by LibreOffice, Gnumeric and SheetJS. Every
difference the peers are known to make is a row of KNOWN, asserted."""
import os
import shutil
import struct
import sys
import tempfile

try:
    import xlrd
except ImportError:
    # Debian's python3-xlrd belongs to the system's python3.
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3" and not os.environ.get("VX_REEXEC"):
        os.environ["VX_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    xlrd = None

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from f2_peers import HAVE_SHEETJS, VXCALC, a1, csv_cells, fail, failures, norm, run, soffice, vx_open  # noqa: E402
from peerrun import keep_answers  # noqa: E402


# ---- A BIFF 2 writer from the format's layouts --------------------------------
def rec(t, body):
    return struct.pack("<HH", t, len(body)) + body


def lstr(s):
    b = s.encode("latin-1")
    return bytes([len(b)]) + b


def head(r, c, xf=0, fmt=0, font=0, align=0):
    return struct.pack("<HH", r, c) + bytes([xf & 0x3F, (font << 6) | fmt, align])


def biff_file():
    """(bytes, expected) of a worksheet with fonts, XFs, formats, values and
    formulas. expected: A1 -> (xlrd type, value, format text)."""
    out = rec(0x0009, struct.pack("<HH", 2, 0x10))
    out += rec(0x0042, struct.pack("<H", 1252))
    pics = ["General", "0", "0.00", "#,##0", "#,##0.00"]
    out += rec(0x001F, struct.pack("<H", len(pics)))
    for p in pics:
        out += rec(0x001E, lstr(p))
    out += rec(0x0031, struct.pack("<HH", 200, 0) + lstr("Arial"))
    out += rec(0x0031, struct.pack("<HH", 240, 1) + lstr("Arial"))
    for font, fmt in ((0, 0), (0, 2), (1, 0), (0, 4)):
        out += rec(0x0043, bytes([font, 0, fmt, 0]))
    out += rec(0x0000, struct.pack("<HHHH", 0, 4, 0, 3))
    out += rec(0x0003, head(0, 0, 1, 2) + struct.pack("<d", 1.5))
    out += rec(0x0002, head(0, 1) + struct.pack("<H", 7))
    out += rec(0x0004, head(0, 2, 2, 0, 1) + lstr("café"))
    out += rec(0x0003, head(1, 0, 3, 4) + struct.pack("<d", 12345.678))
    out += rec(0x0005, head(1, 1) + bytes([1, 0]))
    out += rec(0x0004, head(1, 2) + lstr("Total"))
    # A3 = A1+B1*2, B3 = SUM(A1:B2), C3 = "ab"&C2 ... tokens of the format.
    a1 = bytes([0x44]) + struct.pack("<H", 0xC000) + bytes([0])
    b1 = bytes([0x44]) + struct.pack("<H", 0xC000) + bytes([1])
    f1 = a1 + b1 + bytes([0x1E]) + struct.pack("<H", 2) + bytes([0x05, 0x03])
    out += rec(0x0006, head(2, 0) + struct.pack("<d", 0) + bytes([1, len(f1)]) + f1)
    area = bytes([0x25]) + struct.pack("<HH", 0, 1) + bytes([0, 1])
    f2 = area + bytes([0x42, 1, 4])
    out += rec(0x0006, head(2, 1) + struct.pack("<d", 0) + bytes([1, len(f2)]) + f2)
    c2 = bytes([0x44]) + struct.pack("<H", 0xC001) + bytes([2])
    f3 = bytes([0x17]) + lstr("ab") + c2 + bytes([0x08])
    out += rec(0x0006, head(2, 2) + struct.pack("<d", 0) + bytes([1, len(f3)]) + f3)
    b2 = bytes([0x44]) + struct.pack("<H", 0xC001) + bytes([1])
    f4 = b2 + bytes([0x1E]) + struct.pack("<H", 1) + bytes([0x0B]) + bytes([0x1E]) + struct.pack("<H", 10) + \
        bytes([0x1E]) + struct.pack("<H", 20) + bytes([0x42, 3, 1])
    out += rec(0x0006, head(3, 0) + struct.pack("<d", 0) + bytes([1, len(f4)]) + f4)
    out += rec(0x000A, b"")
    expected = {"A1": (2, 1.5, "0.00"), "B1": (2, 7.0, "General"), "C1": (1, "café", "General"),
                "A2": (2, 12345.678, "#,##0.00"), "B2": (4, 1, "General"), "C2": (1, "Total", "General")}
    return out, expected


def sheetjs_read(path):
    r = run(["node", os.path.join(HERE, "sheetjs.js"), "read", path])
    if r.returncode != 0:
        fail("SheetJS cannot read %s: %s" % (path, r.stderr.strip()))
        return {}
    out = {}
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 4:
            out[f[0]] = (f[1], f[2], f[3])
    return out


# Known differences: (peer, what, cell, the peer's value).
KNOWN = [
    # Gnumeric keeps BOOLERR's Boolean as TRUE (we take it as 1), and sums
    # it as 0.
    ("ssconvert", "the BIFF fixture", "B2", "TRUE"),
    ("ssconvert", "the BIFF fixture", "B3", "12354.178"),
    ("ssconvert", "the BIFF fixture", "A4", "20"),
    # LibreOffice's CSV holds the number as its format shows it.
    ("soffice", "the BIFF fixture", "A2", "12,345.68"),
    # Gnumeric reads a relative row word above the cell as a sign (bit 12)
    # and a magnitude, not as the offset modulo 8192 that the format, and
    # LibreOffice, take: references to rows above break. Columns read right.
    ("ssconvert", "our WK1", "B2", "40000"),
    ("ssconvert", "our WK1", "C2", "0"),
    ("ssconvert", "our WK1", "D2", "0"),
    ("ssconvert", "our WK1", "E2", "40000"),
    ("ssconvert", "our WKS", "B2", "40000"),
    ("ssconvert", "our WKS", "C2", "0"),
    ("ssconvert", "our WKS", "D2", "0"),
    ("ssconvert", "our WKS", "E2", "40000"),
    # Gnumeric counts MID's offset from 1 in Lotus files.
    ("ssconvert", "our WK1", "D1", "ab"),
    # SheetJS 0.18.5 has no WK1 opcodes for IF, MID and ROUND (no formula
    # text then), and names the Lotus average AVERAGEA.
    ("sheetjs", "our WK1 formulas", "C2", "<missing>"),
    ("sheetjs", "our WK1 formulas", "D1", "<missing>"),
    ("sheetjs", "our WK1 formulas", "E1", "<missing>"),
    # SheetJS adds a relative word to the cell without wrapping, so the
    # format's offsets modulo 256 and 8192 give it columns and rows past
    # the sheet in its formula text (the values are the file's). The
    # 14-bit form it reads would make Gnumeric compute other cells.
    ("sheetjs", "our WK1 formulas", "B1", "IW1+1"),
    ("sheetjs", "our WK1 formulas", "B2", "SUM(IW8193:IW3)"),
    ("sheetjs", "our WK1 formulas", "D2", "-IW8193^2"),
    ("sheetjs", "our WK1 formulas", "E2", "AVERAGEA(IW8193:IW3)"),
    # LibreOffice counts MID's offset from 1 in Lotus files.
    ("soffice", "our WK1", "D1", "ab"),
]


def known(peer, what):
    return {k[2]: k[3] for k in KNOWN if k[0] == peer and k[1] == what}


def compare(peer, what, got, want):
    kn = known(peer, what)
    for ref in sorted(want):
        g = got.get(ref, "<missing>")
        if ref in kn:
            if g != kn[ref]:
                fail("%s %s %s: the known difference is gone or changed: %r (listed %r)" % (peer, what, ref, g, kn[ref]))
            continue
        if g != want[ref]:
            fail("%s %s %s: %r, want %r" % (peer, what, ref, g, want[ref]))


LOTUS_ENTRIES = [
    ("A1", "12"), ("A2", "12.5"), ("A3", "40000"), ("B1", "=A1+1"), ("B2", "=SUM(A1..A3)"),
    ("C1", "hello"), ("C2", "=IF(A1>1 AND A2>2,1,0)"), ("D1", '=MID("abcdef",1,2)'), ("D2", "=-A1^2"),
    ("E1", "=ROUND(A2*3,0)"), ("E2", "=AVERAGE(A1..A3)"),
]
LOTUS_VALUES = {"A1": "12", "A2": "12.5", "A3": "40000", "B1": "13", "B2": "40024.5", "C1": "hello", "C2": "1",
                "D1": "bc", "D2": "144", "E1": "38", "E2": "13341.5"}


def main():
    work = tempfile.mkdtemp(prefix="vxpeers3")
    try:
        # ---- BIFF 2: our fixture through xlrd, vxcalc, ssconvert, LibreOffice
        data, expected = biff_file()
        xls = os.path.join(work, "fixture.xls")
        with open(xls, "wb") as f:
            f.write(data)
        if xlrd is None:
            fail("xlrd is not installed")
        else:
            book = xlrd.open_workbook(xls, formatting_info=True)
            sh = book.sheet_by_index(0)
            for ref, (t, v, fmt) in expected.items():
                r, c = int(ref[1:]) - 1, ord(ref[0]) - 65
                cell = sh.cell(r, c)
                if cell.ctype != t or cell.value != v:
                    fail("xlrd %s: %r %r, want %r %r" % (ref, cell.ctype, cell.value, t, v))
                fk = book.xf_list[cell.xf_index].format_key
                got = book.format_map[fk].format_str if fk in book.format_map else "?"
                if got != fmt:
                    fail("xlrd format of %s: %r, want %r" % (ref, got, fmt))
        ours = {k: v[1] for k, v in vx_open(xls).items()}
        want = {"A1": "1.5", "B1": "7", "C1": "café", "A2": "12345.678", "B2": "1", "C2": "Total", "A3": "15.5",
                "B3": "12355.178", "C3": "abTotal", "A4": "10"}
        compare("vorlex", "the BIFF fixture", ours, want)
        gcsv = os.path.join(work, "fixture-g.csv")
        r = run(["ssconvert", "--recalc", xls, gcsv])
        if r.returncode != 0:
            fail("ssconvert: " + r.stderr)
        else:
            compare("ssconvert", "the BIFF fixture", csv_cells(gcsv), want)
        lo = soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76", [xls])
        compare("soffice", "the BIFF fixture", csv_cells(os.path.join(lo, "fixture.csv")), want)
        formula = vx_open(xls).get("A4", ("", "", ""))[2]
        if formula != "=IF(B2=1,10,20)":
            fail("the BIFF IF arrives as %r" % formula)

        # ---- SheetJS's biff2 and WK1 are read here
        if HAVE_SHEETJS:
            sj = {"A1": "1", "B1": "2.5", "C1": "3.5", "A2": "hello", "C2": "7", "B3": "-3", "C3": "x"}
            for kind, ext in (("biff2", "xls"), ("wk1", "wk1")):
                p = os.path.join(work, "sj." + ext)
                r = run(["node", os.path.join(HERE, "sheetjs.js"), "write", p, kind])
                if r.returncode != 0:
                    fail("SheetJS cannot write %s: %s" % (kind, r.stderr))
                    continue
                compare("vorlex", "SheetJS " + kind, {k: v[1] for k, v in vx_open(p).items()}, sj)

        # ---- Our WKS and WK1 read by LibreOffice, Gnumeric and SheetJS
        entries = os.path.join(work, "in.txt")
        with open(entries, "w", encoding="utf-8") as f:
            for ref, text in LOTUS_ENTRIES:
                f.write("%s\t%s\n" % (ref, text))
        wk1, wks = os.path.join(work, "ours.wk1"), os.path.join(work, "ours.wks")
        # WKS has no MID: the save asks, and the answer keeps the format.
        r = run([VXCALC, "--answers", keep_answers(work), "--save", "wk1", wk1, "--save", "wks", wks, entries])
        if r.returncode not in (0, 5):  # 5: saved, with what it could not keep on stderr
            fail("vxcalc cannot save Lotus files: " + r.stderr)
            return
        compare("vorlex", "its own WK1", {k: v[1] for k, v in vx_open(wk1).items()}, LOTUS_VALUES)
        back = vx_open(wk1)
        for ref, text in LOTUS_ENTRIES:
            if text.startswith("=") and back.get(ref, ("", "", ""))[2] != text:
                fail("our WK1 gives back %s as %r" % (ref, back.get(ref)))
        lo = soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76", [wk1])
        compare("soffice", "our WK1", csv_cells(os.path.join(lo, "ours.csv")), LOTUS_VALUES)
        for kind, p in (("WK1", wk1), ("WKS", wks)):
            out = os.path.join(work, "g-%s.csv" % kind)
            r = run(["ssconvert", "--recalc", p, out])
            if r.returncode != 0:
                fail("ssconvert %s: %s" % (kind, r.stderr))
                continue
            want = dict(LOTUS_VALUES)  # WKS: MID's value, without the formula
            compare("ssconvert", "our " + kind, csv_cells(out), want)
        if HAVE_SHEETJS:
            got = sheetjs_read(wk1)
            formulas = {k: v[2] for k, v in got.items() if v[2]}
            want = {"B1": "A1+1", "B2": "SUM(A1:A3)", "C2": "IF(AND(A1>1,A2>2),1,0)", "D1": 'MID("abcdef",1,2)',
                    "D2": "-A1^2", "E1": "ROUND(A2*3,0)", "E2": "AVERAGE(A1:A3)"}
            compare("sheetjs", "our WK1 formulas", {k: v.replace(" ", "") for k, v in formulas.items()}, want)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (0 if failures else 1, len(failures)))
    sys.exit(1 if failures else 0)
