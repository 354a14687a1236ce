#!/usr/bin/env python3
"""SYLK, DIF and tab-separated text against independent peers: Gnumeric's
ssconvert, LibreOffice headless and SheetJS. Our files are read by each
peer, and the peers' files are read here; every difference the peers are
known to make is a row of KNOWN and is asserted to be there."""
import csv
import io
import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHEETJS = os.path.join(HERE, "sheetjs.js")
HAVE_SHEETJS = os.path.isdir(os.path.join(HERE, "node_modules", "xlsx")) and shutil.which("node")

sys.path.insert(0, HERE)
from peerrun import VXCALC, a1, fail, failures, keep_answers, only_keep_notice, peer_main, run  # noqa: E402,F401


# The sheet every test starts from: entries as typed.
ENTRIES = [
    ("A1", "1"), ("B1", "2.5"), ("C1", "=A1+B1"),
    ("A2", "hello"), ("B2", "café"), ("C2", "=SUM(A1..B1)*2"),
    ("A3", "a;b"), ("B3", "-3"), ("C3", '=IF(A1>0,"yes","no")'),
    ("A4", "àüñçÅß"), ("B4", '=A2&" "&B2'), ("C4", "=ROUND(B1*3,0)"),
    ("A5", "text with \"quotes\""), ("B5", "=LEN(A5)"), ("C5", "=DDB(1000,100,5,1)"),
]
# The values the sheet shows, as text (numbers in shortest form).
VALUES = {
    "A1": "1", "B1": "2.5", "C1": "3.5", "A2": "hello", "B2": "café", "C2": "7",
    "A3": "a;b", "B3": "-3", "C3": "yes", "A4": "àüñçÅß", "B4": "hello café", "C4": "8",
    "A5": 'text with "quotes"', "B5": "18", "C5": "400",
}
ASCII_CELLS = [r for r, v in VALUES.items() if all(ord(c) < 128 for c in v)]

# Known differences: (peer, what, cell, our value, the peer's value; None:
# some other value, the same difference).
KNOWN = [
    # LibreOffice does not decode the composed ESC sequences of SYLK files.
    ("soffice", "reads our SYLK", "B2", "café", "caf\x1bNBe"),
    ("soffice", "reads our SYLK", "A4", "àüñçÅß", "\x1bNAa\x1bNHu\x1bNDn\x1bNKc\x1bNJA\x1bN{"),
    ("soffice", "reads our SYLK", "B4", "hello café", "hello caf\x1bNBe"),
    # LibreOffice reads DIF as UTF-8; ours is Latin-1.
    ("soffice", "reads our DIF", "B2", "café", "caf\ufffd"),
    ("soffice", "reads our DIF", "A4", "àüñçÅß", "\ufffd" * 6),
    ("soffice", "reads our DIF", "B4", "hello café", "hello caf\ufffd"),
    # Gnumeric writes characters beyond ASCII in SYLK as "?".
    ("ssconvert", "writes SYLK", "B2", "café", "caf?"),
    ("ssconvert", "writes SYLK", "A4", "àüñçÅß", "??????"),
    ("ssconvert", "writes SYLK", "B4", "hello café", "hello caf?"),
]


def known(peer, what):
    return {k[2]: (k[3], k[4]) for k in KNOWN if k[0] == peer and k[1] == what}


def refpos(ref):
    """(row, column), 0-based, of an A1 or R1C1 reference."""
    m = re.fullmatch(r"R(\d+)C(\d+)", ref)
    if m:
        return int(m.group(1)) - 1, int(m.group(2)) - 1
    m = re.fullmatch(r"\$?([A-Z]+)\$?(\d+)", ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1


def norm(v):
    """A value as text: numbers in shortest form."""
    try:
        f = float(v)
        if f == int(f) and abs(f) < 1e15:
            return str(int(f))
        return repr(f)
    except ValueError:
        return v


def vx_open(path):
    """The cells vxcalc reads from the file: A1 -> (kind, value, formula)."""
    r = run([VXCALC, "--open", path, os.devnull])
    if r.returncode not in (0, 5):  # 5: opened, with what it could not keep on stderr
        fail("vxcalc cannot open %s: %s" % (path, r.stderr.strip()))
        return {}
    out = {}
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) < 4:
            continue
        out[a1(refpos(f[0]))] = (f[1], norm(f[2]) if f[1] == "number" else f[2], f[3])
    return out


def csv_cells(path, encoding="utf-8", delimiter=","):
    out = {}
    with open(path, encoding=encoding, errors="replace", newline="") as f:
        for r, row in enumerate(csv.reader(f, delimiter=delimiter)):
            for c, v in enumerate(row):
                if v != "":
                    out[a1((r, c))] = norm(v)
    return out


def compare(peer, what, got, want, cells=None):
    kn = known(peer, what)
    for ref in cells or sorted(want):
        w = want[ref]
        g = got.get(ref, "<missing>")
        if ref in kn:
            ours, theirs = kn[ref]
            if (theirs is None and g == w) or (theirs is not None and g != theirs):
                fail("%s %s %s: the known difference is gone or changed: %r (listed %r)" % (peer, what, ref, g, theirs))
            continue
        if g != w:
            fail("%s %s %s: %r, want %r" % (peer, what, ref, g, w))


def soffice(workdir, target, files):
    """Converts the files in one LibreOffice run with a private profile."""
    profile = "file://" + os.path.join(workdir, "lo-profile")
    outdir = os.path.join(workdir, "lo-" + re.sub(r"[^a-z]", "", target.split(":")[0]))
    r = run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", target,
             "--outdir", outdir] + files, timeout=300)
    if r.returncode != 0:
        fail("soffice --convert-to %s: %s" % (target, r.stderr.strip()))
    return outdir


def main():
    work = tempfile.mkdtemp(prefix="vxpeers")
    try:
        entries = os.path.join(work, "in.txt")
        with open(entries, "w", encoding="utf-8") as f:
            for ref, text in ENTRIES:
                f.write("%s\t%s\n" % (ref, text))
        ours = {k: os.path.join(work, "ours." + k) for k in ("slk", "dif", "txt")}
        # DIF and text keep the formulas' values: the save asks, and the
        # answer keeps the format.
        r = run([VXCALC, "--answers", keep_answers(work), "--save", "sylk", ours["slk"], "--save", "dif", ours["dif"],
                 "--save", "text", ours["txt"], entries])
        if r.returncode not in (0, 5) or not only_keep_notice(r.stderr):
            fail("vxcalc cannot save: " + r.stderr)
            return
        # Our own files read back.
        for kind in ("slk", "dif"):
            back = {k: v[1] for k, v in vx_open(ours[kind]).items()}
            compare("vorlex", "reads its own " + kind, back, VALUES)
        back = vx_open(ours["slk"])
        if back.get("C2", ("", "", ""))[2] != "=SUM(A1..B1)*2":
            fail("our SYLK loses the formula of C2: %r" % (back.get("C2"),))

        # ---- ssconvert reads ours
        g = os.path.join(work, "g")
        os.mkdir(g)
        for kind in ("slk", "dif"):
            out = os.path.join(g, "ours-%s.csv" % kind)
            r = run(["ssconvert", "--recalc", ours[kind], out])
            if r.returncode != 0:
                fail("ssconvert %s: %s" % (kind, r.stderr))
                continue
            compare("ssconvert", "reads our " + ("SYLK" if kind == "slk" else "DIF"), csv_cells(out), VALUES)
        out = os.path.join(g, "ours-txt.csv")
        r = run(["ssconvert", "-I", "Gnumeric_stf:stf_csvtab", ours["txt"], out])
        tsv_want = {k: v for k, v in VALUES.items()}
        if r.returncode == 0:
            got = csv_cells(out, encoding="utf-8")
            # Our text export shows numbers in their format (Fixed, 2
            # decimals); the texts arrive as they are.
            compare("ssconvert", "reads our text", {k: norm(v) for k, v in got.items()}, tsv_want, ASCII_CELLS)
        else:
            fail("ssconvert text: " + r.stderr)
        # Formulas, escapes and widths through Gnumeric's own SYLK writer.
        gs = os.path.join(g, "g.slk")
        if run(["ssconvert", ours["slk"], gs]).returncode == 0:
            back = vx_open(gs)
            compare("ssconvert", "writes SYLK", {k: v[1] for k, v in back.items()}, VALUES)
            for ref, text in ENTRIES:
                if text.startswith("=") and back.get(ref, ("", "", ""))[2] != text:
                    fail("ssconvert keeps the formula of %s: %r, want %r" % (ref, back.get(ref), text))
        else:
            fail("ssconvert cannot write SYLK")
        # Column widths: a width our file carries comes back from Gnumeric.
        w_in = os.path.join(g, "w_in.slk")
        with open(w_in, "w") as f:
            f.write("ID;PX\nF;W2 2 20\nC;Y1;X1;K1\nE\n")
        w_ours, w_g = os.path.join(g, "w_ours.slk"), os.path.join(g, "w_g.slk")
        run([VXCALC, "--open", w_in, "--save", "sylk", w_ours, os.devnull])
        if "F;W2 2 20\n" not in open(w_ours).read():
            fail("our SYLK lacks the width of column B")
        elif run(["ssconvert", w_ours, w_g]).returncode != 0 or "F;W2 2 20\n" not in open(w_g).read():
            fail("ssconvert does not keep the width of column B")
        # Gnumeric's DIF and tab-separated text.
        gd = os.path.join(g, "g.dif")
        if run(["ssconvert", ours["slk"], gd]).returncode == 0:
            compare("ssconvert", "writes DIF", {k: v[1] for k, v in vx_open(gd).items()}, VALUES)
        gt = os.path.join(g, "g.txt")
        if run(["ssconvert", "-O", 'separator="\t" format=raw quoting-mode=never', ours["slk"], gt]).returncode == 0:
            compare("ssconvert", "writes text", {k: v[1] for k, v in vx_open(gt).items()}, VALUES)

        # ---- LibreOffice: one batch per target
        lo_in = []
        for kind in ("slk", "dif"):
            p = os.path.join(work, "lo_in_%s.%s" % (kind, kind))
            shutil.copy(ours[kind], p)
            lo_in.append(p)
        lo_txt = os.path.join(work, "lo_in_txt.txt")
        shutil.copy(ours["txt"], lo_txt)
        csvdir = soffice(work, "csv", lo_in)
        # Our text file is Latin-1, tab-separated.
        r = run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "lo-profile"), "--headless",
                 "--infilter=Text - txt - csv (StarCalc):9,34,12", "--convert-to",
                 "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                 os.path.join(work, "lo-tsv"), lo_txt], timeout=300)
        compare("soffice", "reads our text", csv_cells(os.path.join(work, "lo-tsv", "lo_in_txt.csv")), VALUES)
        compare("soffice", "reads our SYLK", csv_cells(os.path.join(csvdir, "lo_in_slk.csv")), VALUES)
        compare("soffice", "reads our DIF", csv_cells(os.path.join(csvdir, "lo_in_dif.csv")), VALUES)
        # LibreOffice writes SYLK and DIF (from a sheet with A1 formulas).
        src = os.path.join(work, "lo_src.csv")
        with open(src, "w", encoding="utf-8") as f:
            f.write("1,2.5,3.5\nhello,plain,7\na;b,-3,x\n")
        slkdir = soffice(work, "slk", [src])
        difdir = soffice(work, "dif", [src])
        txtdir = soffice(work, "txt:Text - txt - csv (StarCalc):9,34,76", [src])
        lo_want = {"A1": "1", "B1": "2.5", "C1": "3.5", "A2": "hello", "B2": "plain", "C2": "7", "A3": "a;b",
                   "B3": "-3", "C3": "x"}
        compare("soffice", "writes SYLK", {k: v[1] for k, v in vx_open(os.path.join(slkdir, "lo_src.slk")).items()},
                lo_want)
        compare("soffice", "writes DIF", {k: v[1] for k, v in vx_open(os.path.join(difdir, "lo_src.dif")).items()},
                lo_want)
        compare("soffice", "writes text", {k: v[1] for k, v in vx_open(os.path.join(txtdir, "lo_src.txt")).items()},
                lo_want)
        if HAVE_SHEETJS:
            # A1 formulas in LibreOffice's SYLK arrive as formulas.
            sx = os.path.join(work, "sj_formulas.xlsx")
            run(["node", SHEETJS, "write", sx, "xlsx"])
            fdir = soffice(work, "slk", [sx])
            back = vx_open(os.path.join(fdir, "sj_formulas.slk"))
            if back.get("C1") != ("number", "3.5", "=A1+B1") or back.get("C2") != ("number", "7", "=SUM(A1..B1)*2"):
                fail("soffice's A1 formulas in C1 and C2: %r %r" % (back.get("C1"), back.get("C2")))

        # ---- SheetJS
        if HAVE_SHEETJS:
            for kind, what in (("slk", "SYLK"), ("dif", "DIF")):
                r = run(["node", SHEETJS, "read", ours[kind]])
                if r.returncode != 0:
                    fail("SheetJS cannot read our %s: %s" % (what, r.stderr))
                    continue
                got = {}
                for line in r.stdout.splitlines():
                    f = line.split("\t")
                    if len(f) >= 3:
                        got[f[0]] = norm(f[2])
                compare("sheetjs", "reads our " + what, got, VALUES)
            sj_want = dict(lo_want)
            for kind in ("sylk", "dif"):
                p = os.path.join(work, "sj." + ("slk" if kind == "sylk" else "dif"))
                if run(["node", SHEETJS, "write", p, kind]).returncode != 0:
                    fail("SheetJS cannot write " + kind)
                    continue
                back = vx_open(p)
                compare("sheetjs", "writes " + kind, {k: v[1] for k, v in back.items()}, sj_want)
                if kind == "sylk" and back.get("C2", ("", "", ""))[2] not in ("=SUM(A1..B1)*2", "=SUM(R1C1..R1C2)*2"):
                    fail("SheetJS's SYLK formula of C2: %r" % (back.get("C2"),))
        else:
            print("SheetJS is not installed under tests/files/peer (npm ci there): its rows are skipped")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    peer_main(main)
