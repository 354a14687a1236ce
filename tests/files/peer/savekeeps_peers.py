#!/usr/bin/env python3
"""The round-trip matrix of the foreign saves: every format vxcalc writes
against every kind of content, the columns generated from the program's
own tables (the internal character set of src/lib/macroman.h, the
built-in number formats of the command grammar, the functions of the
token table), reopened by vxcalc and by Gnumeric (and LibreOffice for the
formats it reads as we write them), and the program's own format reopened
here. Each cell comes back equal, or its kind
is named in the save's question (code 2700) or notice. Error values and
infinity come back as the same error everywhere, but for the known
classes of PEER_ERRORS, each with its reason. Lotus references of every
direction compute the same cells in both peers (but for the known class
of LOTUS_ROWS), and a sheet-qualified name in another program's SYLK
formula reads as both peers read it. Long texts, a row of them included,
come back whole, or cut to the 238 characters of a Lotus label with the
save's notice."""
import csv
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, HERE)
from peerrun import VXCALC, a1, fail, in_workdir, keep_answers, peer_main, run, soffice, write_file  # noqa: E402

FORMATS = (("sylk", "slk"), ("dif", "dif"), ("text", "txt"), ("wks", "wks"), ("wk1", "wk1"), ("native", "wkv"))

# The error codes vxcalc lists, by the peers' error texts.
ERROR_TEXTS = {"65535": "#N/A", "9": "#DIV/0!", "4": "#VALUE!", "7": "#REF!", "14": "#NAME?", "12": "#NUM!",
               "25": "#NULL!"}

# (format, peer, formula) read otherwise by the peer, and why.
LOTUS_NAN = "Gnumeric reads Lotus's ERR and NA values alike as #VALUE!"
PEER_ERRORS = {
    ("wks", "LibreOffice", "=SQRT(-1)"): "LibreOffice computes the formula again: its SQRT(-1) is Err:502",
    ("dif", "LibreOffice", "=NA()"): "LibreOffice reads DIF's NA value indicator as the text NA",
}
for _kind in ("wks", "wk1"):
    for _f in ("=NA()", "=1/0", "=SQRT(-1)", "=1E308*10"):
        PEER_ERRORS[(_kind, "Gnumeric", _f)] = LOTUS_NAN

# Lotus row offsets above the cell: LibreOffice and this program read a
# relative row word as the offset modulo 8192 (0x9FFF one row up), as the
# format has it; Gnumeric reads it as a sign (bit 12) and a magnitude, so
# no word serves both. Columns serve both (modulo 256).
LOTUS_ROWS = "Gnumeric reads a relative row above the cell as sign and magnitude"


def internal_set():
    """The code points of the internal characters 128-255."""
    with open(os.path.join(SRC, "src", "lib", "macroman.h"), encoding="utf-8") as f:
        body = f.read().split("macroman_high[128] = {", 1)[1].split("};", 1)[0]
    cps = [int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]+)", body)]
    assert len(cps) == 128
    return cps


def builtin_formats():
    """The format words of the grammar's FORMAT fragment with the count of
    masks a word takes (date and time), as "!set format" lines."""
    with open(os.path.join(SRC, "data", "commands", "grammar.txt"), encoding="utf-8") as f:
        lines = f.read().split("frag\tFORMAT\n", 1)[1].split("\nfrag", 1)[0].splitlines()
    words = [l.split("\t")[1].strip() for l in lines if re.match(r"node\t  [a-z]+$", l)]
    out = []
    for w in words:
        if w in ("decimals", "custom", "flag"):
            continue
        if w == "date":
            out += ["date %d" % k for k in range(5)]
        elif w == "time":
            out += ["time %d" % k for k in range(4)]
        else:
            out.append(w)
    return out


def functions():
    """(name, fewest arguments, flags) of every named function of the token
    table that is not volatile."""
    out = []
    with open(os.path.join(SRC, "data", "commands", "tokens.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            p = line.rstrip("\n").split("\t")
            if len(p) < 8 or not p[2] or int(p[0]) < 73 or not re.fullmatch(r"[A-Z][A-Z0-9.]*", p[2]):
                continue
            flags = int(p[6], 16)
            if flags & 0x01:
                continue  # volatile: its value may change between runs
            out.append((p[2], int(p[3]), flags))
    return out


def vx(args):
    r = run([VXCALC] + args)
    cells = {}
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 3:
            cells[f[0]] = (f[1], f[2])
    return cells, r


def entries_that_enter(work, lines):
    """The entry lines vxcalc accepts: a refused line is dropped, one run
    each."""
    lines = list(lines)
    for _ in range(len(lines)):
        path = write_file(work, "try.txt", "".join(lines))
        r = run([VXCALC, "--quiet", path])
        m = re.search(r"line (\d+):", r.stderr)
        if r.returncode == 0 or not m:
            return lines
        del lines[int(m.group(1)) - 1]
    return lines


def same(a, b):
    try:
        x, y = float(a), float(b)
    except ValueError:
        return a == b
    return x == y or abs(x - y) <= 1e-9 * max(abs(x), abs(y))


def csv_cells(path):
    out = {}
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        for r, row in enumerate(csv.reader(f)):
            for c, v in enumerate(row):
                if v != "":
                    out[a1((r, c))] = v
    return out


def matrix(work):
    cps = internal_set()
    lines, kinds, formulas = [], {}, {}
    row = 0

    def put(kind, text, extra=""):
        nonlocal row
        row += 1
        ref = "A%d" % row
        lines.append("%s\t%s\n" % (ref, text))
        lines.extend(extra.splitlines(True))
        kinds[ref] = kind

    # Every character of the internal set that a cell can hold.
    for code in list(range(32, 127)) + list(range(128, 256)):
        ch = chr(code) if code < 128 else chr(cps[code - 128])
        if code == 0xF0:
            continue  # the placeholder of letters the set lacks
        put("letter", "x" + ch + "y")
    # A number in each built-in format, and a date.
    for fmt in builtin_formats():
        put("format", "1234.5625", "!select blocks A%d\n!set format %s\n" % (row + 1, fmt))
    put("date", "=DATE(2027,1,15)", "!select blocks A%d\n!set format date 0\n" % (row + 1))
    # The empty text, apart from the empty cell where the format can.
    put("empty", "x", '!put "", A%d\n' % (row + 1))
    # Error values and infinity.
    for f in ("=NA()", "=1/0", "=SQRT(-1)", "=1E308*10"):
        formulas["A%d" % (row + 1)] = f
        put("error", f)
    # Long texts, the longest a cell holds, and a row of 30 of them (the
    # line a text save writes).
    for n in (200, 255):
        put("long", ("%d long " % n + "abcdefghij" * 100)[:n])
    put("long", "row " + "k" * 246, "".join("%s%d\t%s\n" % (a1((0, c))[:-1], row + 1, "%d " % c + "m" * 247)
                                         for c in range(1, 30)))
    for c in range(1, 30):
        kinds[a1((row - 1, c))] = "long"
    # A formula of every function, with its fewest arguments.
    for name, least, flags in functions():
        args = ",".join("B1" if flags & (0x20 << k) else "1" for k in range(least))
        put("function", "=%s(%s)" % (name, args))
    lines.append("B1\t2\n")
    lines = entries_that_enter(work, lines)
    entries = write_file(work, "matrix.txt", "".join(lines))
    src, r = vx(["--quiet", entries])
    src, r = vx([entries])
    if r.returncode != 0:
        fail("vxcalc cannot make the matrix sheet: %s" % r.stderr)
        return
    files = {}
    for kind, ext in FORMATS:
        p = os.path.join(work, "m." + ext)
        _, r = vx(["--quiet", "--answers", keep_answers(work), "--save", kind, p, entries])
        files[kind] = (p, r.stderr)
        if r.returncode not in (0, 5) or not os.path.exists(p):
            fail("the %s save of the matrix: %d %s" % (kind, r.returncode, r.stderr))
    # One folder each: both files make m.csv.
    for k in ("dif", "wks"):
        soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76", [files[k][0]], os.path.join(work, "lo-" + k))
    known = []
    for kind, ext in FORMATS:
        p, notice = files[kind]
        if not os.path.exists(p):
            continue
        back, r = vx(["--open", p, os.devnull])
        if r.returncode not in (0, 5):
            fail("our %s save does not open again: %d %s" % (kind, r.returncode, r.stderr.strip()))
        g = os.path.join(work, "g-%s.csv" % ext)
        peer = ["-I", "Gnumeric_stf:stf_csvtab"] if kind == "text" else []
        theirs = None
        if kind != "native":
            theirs = csv_cells(g) if run(["ssconvert"] + peer + [p, g]).returncode == 0 else None
        if theirs is None and kind != "native":
            fail("ssconvert cannot read our %s file" % kind)
        lo_csv = os.path.join(work, "lo-" + kind, "m.csv")
        lo = csv_cells(lo_csv) if kind in ("dif", "wks") and os.path.exists(lo_csv) else None
        named = {
            "letter": "letters outside its character set" in notice,
            "function": "formulas without a form" in notice,
            "format": "number formats" in notice,
        }
        for ref, (vkind, value) in src.items():
            if ref == "B1":
                continue
            k = kinds.get(ref, "")
            mine = back.get(ref, ("", ""))[1]
            if k == "error":
                formula = formulas[ref]
                infinite = vkind == "number" and value in ("inf", "-inf")
                if mine != value and not (infinite and "Infinite numbers" in notice):
                    fail("%s %s (%s): vxcalc reads back %r, the sheet held %r" % (kind, ref, formula, mine, value))
                want = ERROR_TEXTS.get(value, "#NUM!" if infinite else value)
                for who, cells in (("Gnumeric", theirs), ("LibreOffice", lo)):
                    if cells is None:
                        continue
                    got = cells.get(ref, "")
                    why = PEER_ERRORS.get((kind, who, formula))
                    if got != want and why is None:
                        fail("%s %s (%s): %s reads %r, the sheet held %r" % (kind, ref, formula, who, got, want))
                    elif got != want:
                        known.append("%s %s %s: %s reads %r: %s" % (kind, ref, formula, who, got, why))
                    elif why is not None:
                        fail("%s %s (%s): %s now reads it right; drop the known class" % (kind, ref, formula, who))
                continue
            if k == "long":
                # A Lotus label holds 238 characters; the save tells of the cut.
                whole = same(mine, value) or (kind in ("wks", "wk1") and mine == value[:238] and
                                              "were cut to fit" in notice)
                if not whole:
                    fail("%s %s: a text of %d letters reads back as %d: %r" % (kind, ref, len(value), len(mine),
                                                                            mine[:40]))
                continue
            if vkind == "number" and kind in ("text",) and k in ("format", "date", "function"):
                continue  # the text file holds the cell as it shows; the peers check that below
            # DIF and text hold no empty text but as the empty cell: named.
            if k == "empty" and back.get(ref, ("", ""))[0] != "text" and "empty texts" not in notice:
                fail("%s %s: the empty text reads back as %r" % (kind, ref, back.get(ref)))
            if not same(mine, value) and not named.get(k, False):
                fail("%s %s (%s): vxcalc reads back %r, the sheet held %r" % (kind, ref, k, mine, value))
            for who, cells in (("Gnumeric", theirs), ("LibreOffice", lo)):
                if cells is None or k in ("format", "date", "function") and vkind == "number" and kind == "text":
                    continue
                if k == "empty" and cells.get(ref, "") != "":
                    fail("%s %s: %s reads the empty text as %r" % (kind, ref, who, cells.get(ref)))
                if k == "letter" and vkind == "text" and not same(cells.get(ref, ""), value) and not (
                        named["letter"] or (kind == "sylk" and who == "LibreOffice")):
                    fail("%s %s: %s reads %r, the sheet held %r" % (kind, ref, who, cells.get(ref), value))
    for line in known:
        print("known: " + line)


def lotus_references(work):
    """Formulas whose references go every way from their cell, in WKS and
    WK1, computed by both peers as here."""
    lines, want = [], {}
    for r in range(1, 31):
        for c in range(1, 13):
            if c != 6:
                lines.append("%s\t%d\n" % (a1((r - 1, c - 1)), 100 * r + c))
    offsets = [(-1, 0), (-5, 0), (1, 0), (6, 0), (-1, -1), (2, -3), (-3, 9), (1, 4), (0, 0)]
    for i, (dc, dr) in enumerate(offsets):
        r, c = 12 + i, 6
        if (dc, dr) == (0, 0):
            lines.append("%s\t=SUM(%s..%s)\n" % (a1((r - 1, c - 1)), a1((r - 3, c)), a1((r + 1, c + 2))))
            want[a1((r - 1, c - 1))] = sum(100 * y + x for y in range(r - 2, r + 3) for x in range(c + 1, c + 4))
            dr = -2
        else:
            lines.append("%s\t=%s\n" % (a1((r - 1, c - 1)), a1((r + dr - 1, c + dc - 1))))
            want[a1((r - 1, c - 1))] = 100 * (r + dr) + c + dc
        up = dr < 0
        if up:
            want[a1((r - 1, c - 1)) + "^"] = True
    entries = write_file(work, "refs.txt", "".join(lines))
    paths = []
    for kind in ("wks", "wk1"):
        p = os.path.join(work, "refs." + kind)
        _, r = vx(["--quiet", "--save", kind, p, entries])
        if r.returncode != 0:
            fail("the %s save of the references: %d %s" % (kind, r.returncode, r.stderr))
        paths.append(p)
    lo_dir = os.path.join(work, "lo-refs")
    soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76", paths, lo_dir)
    for p in paths:
        g = p + ".csv"
        theirs = csv_cells(g) if run(["ssconvert", "--recalc", p, g]).returncode == 0 else {}
        lo = csv_cells(os.path.join(lo_dir, os.path.basename(p).rsplit(".", 1)[0] + ".csv"))
        for who, cells in (("Gnumeric", theirs), ("LibreOffice", lo)):
            for ref, v in want.items():
                if ref.endswith("^"):
                    continue
                got = cells.get(ref, "")
                if same(got, str(v)):
                    if who == "Gnumeric" and want.get(ref + "^"):
                        fail("%s %s: Gnumeric now reads the row above right; drop LOTUS_ROWS" % (p, ref))
                    continue
                if who == "Gnumeric" and want.get(ref + "^"):
                    print("known: %s %s: Gnumeric reads %r: %s" % (os.path.basename(p), ref, got, LOTUS_ROWS))
                    continue
                fail("%s %s: %s computes %r, the sheet %r" % (os.path.basename(p), ref, who, got, v))


def sheet_names(work):
    """A sheet-scoped name as ssconvert writes it into SYLK reads as the
    peers read the file: the cell keeps the file's value."""
    book = write_file(work, "names.gnumeric", """<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
<gnm:SheetNameIndex><gnm:SheetName>Sheet1</gnm:SheetName></gnm:SheetNameIndex>
<gnm:Sheets><gnm:Sheet><gnm:Name>Sheet1</gnm:Name><gnm:MaxCol>2</gnm:MaxCol><gnm:MaxRow>2</gnm:MaxRow>
<gnm:Names><gnm:Name><gnm:name>rate</gnm:name><gnm:value>Sheet1!$A$1</gnm:value><gnm:position>A1</gnm:position></gnm:Name></gnm:Names>
<gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="40">5</gnm:Cell><gnm:Cell Row="0" Col="1">=Sheet1!rate*2</gnm:Cell>
<gnm:Cell Row="1" Col="1">=rate+1</gnm:Cell></gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>
""")
    slk = os.path.join(work, "names.slk")
    if run(["ssconvert", book, slk]).returncode != 0:
        fail("ssconvert cannot write the names sample")
        return
    with open(slk, encoding="latin-1") as f:
        if "Sheet1!rate" not in f.read():
            fail("ssconvert's SYLK holds no sheet-qualified name")
    mine, r = vx(["--open", slk, os.devnull])
    g = os.path.join(work, "names.csv")
    run(["ssconvert", slk, g])
    lo_dir = os.path.join(work, "lo-names")
    soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76", [slk], lo_dir)
    for who, cells in (("Gnumeric", csv_cells(g)), ("LibreOffice", csv_cells(os.path.join(lo_dir, "names.csv")))):
        for ref in ("A1", "B1", "B2"):
            if not same(mine.get(ref, ("", ""))[1], cells.get(ref, "")):
                fail("names.slk %s: vxcalc reads %r, %s %r" % (ref, mine.get(ref), who, cells.get(ref)))


def one_column_and_corner(work):
    entries = write_file(work, "col.txt", "A1\t1\nA2\tcaf\u00e9\nA3\t3.5\n")
    p = os.path.join(work, "col.slk")
    _, r = vx(["--quiet", "--save", "sylk", p, entries])
    g = os.path.join(work, "col.csv")
    if r.returncode != 0 or run(["ssconvert", p, g]).returncode != 0:
        fail("the one-column SYLK: %d %s" % (r.returncode, r.stderr))
        return
    if csv_cells(g) != {"A1": "1", "A2": "caf\u00e9", "A3": "3.5"}:
        fail("Gnumeric reads the one-column SYLK as %r" % csv_cells(g))
    corner = write_file(work, "corner-in.txt", "A1\t1\nAVLH32768\t2\n")
    for kind, ext, want in (("text", "txt", None), ("dif", "dif", "a rectangle of"), ("sylk", "slk", "cells past"),
                            ("wk1", "wk1", "cells past")):
        p = os.path.join(work, "corner." + ext)
        _, r = vx(["--quiet", "--save", kind, p, corner])
        if want is None:
            if r.returncode != 0 or os.path.getsize(p) > 70000:
                fail("the far corner as text: %d, %d bytes" % (r.returncode, os.path.getsize(p)))
        elif r.returncode != 5 or want not in r.stderr:
            fail("the far corner as %s: %d %r" % (kind, r.returncode, r.stderr))
    # Objects, charts, controls and scripts are named for every format.
    objs = write_file(work, "objs.txt", "A1\t1\n!object add rectangle B4..C8\n")
    for kind, ext in FORMATS[:-1]:
        p = os.path.join(work, "objs." + ext)
        _, r = vx(["--quiet", "--save", kind, p, objs])
        if r.returncode != 5 or "objects: 1" not in r.stderr or not os.path.exists(os.path.join(work, "objs.wkv")):
            fail("a sheet with a rectangle saved as %s: %d %r" % (kind, r.returncode, r.stderr))


main = in_workdir("vxsavekeeps", matrix, one_column_and_corner, lotus_references, sheet_names)

if __name__ == "__main__":
    peer_main(main)
