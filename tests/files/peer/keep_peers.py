#!/usr/bin/env python3
"""Files of the peers open whole with their values, and what vxcalc writes
reads back: Gnumeric's SYLK pictures (single ";" sections, General) show
as Gnumeric shows them; a Vorlex -> Gnumeric -> Vorlex SYLK round trip
keeps every value; LibreOffice's SYLK of every function both programs
have opens with LibreOffice's values, or keeps them with a notice; saves
of long texts to WK1 and WKS, of infinities and of control characters in
texts say what they changed, and Gnumeric reads what they wrote."""
import csv
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peerrun import VXCALC, a1, fail, in_workdir, keep_answers, peer_main, run, soffice, write_file  # noqa: E402


def vx(args):
    """vxcalc's cells in file order: [(ref, kind, value, formula, shown)]; the run."""
    r = run([VXCALC] + args)
    out = []
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 4:
            out.append(tuple(f + [""] * (5 - len(f)))[:5])
    return out, r


def refa1(ref):
    m = re.fullmatch(r"R(\d+)C(\d+)", ref)
    return a1((int(m.group(1)) - 1, int(m.group(2)) - 1)) if m else ref.replace("$", "")


def csv_values(path):
    """The non-empty cells of a CSV, row by row: [(A1 name, text)]."""
    out = []
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        for r, row in enumerate(csv.reader(f)):
            for c, v in enumerate(row):
                if v != "":
                    out.append((a1((r, c)), v.replace("\u2212", "-")))
    return out


def same(a, b):
    """Equal texts, or numbers equal to 1e-12 relative (LibreOffice's SYLK
    values carry 15 digits)."""
    a, b = {"TRUE": "1", "FALSE": "0"}.get(a, a), {"TRUE": "1", "FALSE": "0"}.get(b, b)
    try:
        x, y = float(a), float(b)
    except ValueError:
        return a == b
    return x == y or abs(x - y) <= 1e-12 * max(abs(x), abs(y))


def gnumeric_shown(src, dst):
    r = run(["ssconvert", "-T", "Gnumeric_stf:stf_assistant", "-O", "format=preserve separator=,", src, dst])
    if r.returncode != 0:
        fail("ssconvert cannot read %s: %s" % (src, r.stderr.strip()))
        return []
    return csv_values(dst)


def gnumeric_pictures(work):
    # As Gnumeric writes them: sections split by one ";", colours, General.
    slk = os.path.join(work, "gp.slk")
    pictures = ["General", "0.00;-0.00", "#,##0.00;[Red]-#,##0.00", "$0.00;\\-$0.00", "0.0%"]
    cells = [(0, "3.14159"), (1, "-1.5"), (2, "-1234.5"), (3, "-2"), (0, "1E-300"), (4, "0.125"),
             (0, "123456.789"), (2, "1234.5")]
    with open(slk, "w") as f:
        f.write("ID;PGnumeric;N;E\n")
        for p in pictures:
            f.write("P;P%s\n" % p)
        f.write("P;ESans;M200\n")
        for i, (p, v) in enumerate(cells):
            f.write("F;P%d;SM1;Y%d;X1\nC;Y%d;X1;K%s\n" % (p, i + 1, i + 1, v))
        f.write("E\n")
    got, r = vx(["--open", slk, "--show", os.devnull])
    if r.returncode != 0:
        fail("vxcalc opens Gnumeric's pictures with status %d: %s" % (r.returncode, r.stderr.strip()))
    want = gnumeric_shown(slk, os.path.join(work, "gp.csv"))
    # Gnumeric's reader places the cells rows lower than the file says:
    # the cells are compared in order.
    if len(got) != len(cells) or len(want) != len(cells):
        fail("Gnumeric's pictures: vxcalc %r, Gnumeric %r" % (got, want))
        return
    for (ref, kind, value, _, shown), (_, g), (_, v) in zip(got, want, cells):
        if not same(value, v) or shown != g:
            fail("Gnumeric's picture at %s: vxcalc %s shows %r, Gnumeric %r" % (ref, value, shown, g))


def gnumeric_round_trip(work):
    entries = write_file(work, "rt.txt",
                         "A1\t1234.5\n!select blocks A1\n!set format currency\n"
                         "A2\t3.14159\nA3\t1E-300\nA4\t-2.5\n!select blocks A4\n!set format fixed\n"
                         "A5\thello\nA6\t=A1*2\nA7\t0.125\n!select blocks A7\n!set format percent\n"
                         "A8\t5e-324\nA9\t123456789012345\nA10\t-0.000123\n!select blocks A10\n"
                         "!set format scientific\nA11\t12345.678901234567\n!select blocks A2..A3\n"
                         "!set format general\n")
    ours = os.path.join(work, "rt.slk")
    src, r = vx(["--save", "sylk", ours, entries])
    if r.returncode != 0 or len(src) != 11:
        fail("vxcalc cannot save the round-trip sheet: %d %s %r" % (r.returncode, r.stderr, src))
        return
    theirs = os.path.join(work, "rt-g.slk")
    r = run(["ssconvert", ours, theirs])
    if r.returncode != 0 or not os.path.exists(theirs):
        fail("ssconvert cannot write our SYLK back: " + r.stderr.strip())
        return
    back, r = vx(["--open", theirs, os.devnull])
    if r.returncode != 0:
        fail("vxcalc opens Gnumeric's SYLK of our sheet with status %d: %s" % (r.returncode, r.stderr.strip()))
    # Gnumeric writes every cell a column to the right: compared in order.
    if [(k, v) for _, k, v, _, _ in back] != [(k, v) for _, k, v, _, _ in src]:
        fail("the round trip through Gnumeric: %r, the sheet held %r" % (back, src))


# LibreOffice formulas (its own syntax) of every function of the SYLK
# function table, over a small data block in G1:J4.
DATA = ['10,20,30,HELLO world', '-2.824,2,0.5,abc', '1,b,3,', '4,5,6,xyz']
FORMULAS = [
    'ABS(G2)', 'AND(G1>0;H1>0)', 'ATAN(I2)', 'AVERAGE(G1:I1)', 'COS(I2)', 'COUNT(G1:J2)', 'EXP(I2)',
    'FALSE()', 'IF(G1>5;"y";"n")', 'INT(G2)', 'ISERR(1/0)', 'ISNA(NA())', 'LEN(J1)', 'LN(G1)',
    'LOG10(G1)', 'MAX(G1:I1)', 'MID(J1;2;3)', 'MIN(G1:I1)', 'MOD(G2;2)', 'MOD(7;3)', 'NOT(G1>5)',
    'NPV(0.1;G1:I1)', 'OR(G1>50;H1>5)', 'PI()', 'REPT("ab";3)', 'ROUND(G2;1)', 'SIN(I2)', 'SQRT(G1)',
    'STDEV(G1:I1)', 'SUM(G1:I1)', 'TAN(I2)', 'TRUE()', 'VALUE("12.5")', 'ACOS(I2)', 'ASIN(I2)',
    'ATAN2(G1;H1)', 'CHAR(65)', 'CHOOSE(2;"a";"b";"c")', 'CODE("A")', 'COLUMNS(G1:I4)', 'COLUMN(H3)',
    'DATE(2027;1;15)', 'DAY(46000)', 'MONTH(46000)', 'YEAR(46000)', 'DDB(1000;100;5;1)',
    'EXACT("a";"A")', 'FACT(5)', 'FIND("l";J1)', 'SEARCH("W";J1)', 'HLOOKUP(20;G1:I4;2)',
    'VLOOKUP(4;G4:I4;2)', 'VLOOKUP(20;G1:I1;1)', 'HOUR(0.75)', 'MINUTE(0.7532)', 'SECOND(0.7532)',
    'ISBLANK(J3)', 'ISNUMBER(G1)', 'ISTEXT(J1)', 'LEFT(J1;3)', 'LOG(G1)', 'LOWER(J1)', 'N(G1)',
    'PROPER(J1)', 'REPLACE(J1;1;2;"xy")', 'RIGHT(J1;3)', 'ROWS(G1:I4)', 'ROW(H3)', 'SIGN(G2)',
    'SLN(1000;100;5)', 'STDEVP(G1:I1)', 'SYD(1000;100;5;2)', 'TIME(12;30;0)', 'TIMEVALUE("12:30")',
    'TRIM("  a  b ")', 'UPPER(J1)', 'VAR(G1:I1)', 'VARP(G1:I1)', 'FIXED(G2;2)', 'TRUNC(G2)',
    'ISREF(G1)', 'INDEX(G1:I4;2;3)', 'PMT(0.05;12;1000)', 'PV(0.05;12;100)', 'FV(0.05;12;100)',
    'DATEVALUE("2027-01-15")', 'SUM($G$1:H2)+G$4', 'J1&"!"', '-G2^2', '2^-1', 'G1%',
]


def libreoffice_functions(work):
    src = os.path.join(work, "fn.csv")
    with open(src, "w", encoding="utf-8") as f:
        for i in range(max(len(DATA), len(FORMULAS))):
            cells = ['"=%s"' % FORMULAS[i].replace('"', '""') if i < len(FORMULAS) else "", "", "", "", "", ""]
            cells += DATA[i].split(",") if i < len(DATA) else []
            f.write(",".join(cells) + "\n")
    outdir = os.path.join(work, "fn")
    soffice(work, "slk", [src], outdir)
    # The values themselves, not as the cells show them.
    soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false", [src], outdir)
    slk, lcsv = os.path.join(outdir, "fn.slk"), os.path.join(outdir, "fn.csv")
    if not os.path.exists(slk) or not os.path.exists(lcsv):
        fail("LibreOffice wrote no SYLK or CSV of the functions")
        return
    want = dict(csv_values(lcsv))
    got, r = vx(["--open", slk, os.devnull])
    cells = {refa1(ref): (kind, value, formula) for ref, kind, value, formula, _ in got}
    kept = 0
    for i, text in enumerate(FORMULAS):
        ref = a1((i, 0))
        g = cells.get(ref)
        if not g or not same(g[1], want.get(ref, "")):
            fail("LibreOffice's %s in %s: vxcalc %r, LibreOffice %r" % (text, ref, g, want.get(ref)))
        elif not g[2]:
            kept += 1
    for ref, v in want.items():
        if not ref.startswith("A") and not same(cells.get(ref, ("", ""))[1], v):
            fail("LibreOffice's data cell %s: vxcalc %r, LibreOffice %r" % (ref, cells.get(ref), v))
    # Formulas left out keep LibreOffice's values, and the open says how many.
    print("kept with LibreOffice's values: " + " ".join(FORMULAS[i] for i in range(len(FORMULAS))
                                                       if not cells.get(a1((i, 0)), ("", "", "x"))[2]))
    note = "\t%d formulas could not be read" % kept if kept > 1 else "\t1 formula could not be read"
    if kept and note not in r.stderr:
        fail("LibreOffice's functions: %d cells keep the file's values, the open says %r" % (kept, r.stderr))
    if kept > len(FORMULAS) // 4:
        fail("LibreOffice's functions: %d of %d formulas left out" % (kept, len(FORMULAS)))


def saves_say_what_they_change(work):
    # A text too long for a Lotus label, infinities, and texts with bytes
    # that end a line or a file or start a SYLK escape.
    entries = write_file(work, "m.txt", "A1\t" + "L" * 250 + "\nA2\t1e309\nA3\t=-1E308*10\nA4\tz\x1aw\n"
                         "A5\te\x1bNAx\nA6\tplain\nA7\t2.5\n")
    infinite = ("A2", "A3")
    for kind, ext, peer in (("sylk", "slk", []), ("dif", "dif", []), ("text", "tsv", ["-I", "Gnumeric_stf:stf_csvtab"]),
                            ("wk1", "wk1", []), ("wks", "wks", [])):
        path = os.path.join(work, "m." + ext)
        _, r = vx(["--quiet", "--answers", keep_answers(work), "--save", kind, path, entries])
        codes = sorted(line.split("\t")[0] for line in r.stderr.splitlines())
        # DIF and text keep A3's value only: the save asked first.
        want = sorted(["1179"] + (["1178"] if kind in ("wk1", "wks") else ["1180"]) +
                      (["2700"] if kind in ("dif", "text") else []))
        if r.returncode != 5 or codes != want:
            fail("the %s save of long texts, infinities and control characters: status %d, notes %r, want 5 and %r"
                 % (kind, r.returncode, r.stderr, want))
        rows, r = vx(["--open", path, os.devnull])
        back = {refa1(ref): value for ref, _, value, _, _ in rows}
        errors = {refa1(ref) for ref, what, _, _, _ in rows if what == "error"}
        gcsv = os.path.join(work, "m-%s.csv" % ext)
        if run(["ssconvert"] + peer + [path, gcsv]).returncode != 0:
            fail("ssconvert cannot read our %s file" % kind)
            continue
        theirs = dict(csv_values(gcsv))
        cut = "L" * (238 if kind in ("wk1", "wks") else 250)
        for ref, text in (("A1", cut), ("A4", "z w"), ("A5", "e NAx"), ("A6", "plain"), ("A7", "2.5")):
            if kind in ("wk1", "wks") and ref in ("A4", "A5"):
                text = text.replace(" ", "\x1a" if ref == "A4" else "\x1b")  # Lotus labels hold them
                if back.get(ref) != text:
                    fail("our %s %s reads back as %r, want %r" % (kind, ref, back.get(ref), text))
                continue  # Gnumeric cuts a label at Control-Z and drops ESC
            if back.get(ref) != text or not same(theirs.get(ref, ""), text):
                fail("our %s %s: vxcalc reads back %r, Gnumeric %r, want %r" % (kind, ref, back.get(ref),
                                                                                theirs.get(ref), text))
        for ref in infinite:
            for who, v in (("Gnumeric", theirs.get(ref, "")), ("vxcalc", back.get(ref, ""))):
                if kind in ("wk1", "wks") and who == "vxcalc":
                    continue
                if who == "vxcalc" and ref in errors:
                    continue  # an error value, not a number
                try:
                    finite = abs(float(v)) < float("inf")
                except ValueError:
                    finite = False
                if finite:
                    fail("our %s %s (infinity) reads in %s as the number %r" % (kind, ref, who, v))


main = in_workdir("vxkeep", gnumeric_pictures, gnumeric_round_trip, libreoffice_functions, saves_say_what_they_change)


if __name__ == "__main__":
    peer_main(main)
