#!/usr/bin/env python3
"""UTF-8 files of the peers open with their letters: Gnumeric's,
LibreOffice's and SheetJS's tab-separated text and LibreOffice's SYLK give
every cell as the peer wrote it, with the placeholder (and the notice that
counts the texts) where the sheet's character set has no such letter. Our
own text, DIF and SYLK files of the same letters and a Latin-1 text file
written by iconv still read as ISO 8859-1."""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from peerrun import VXCALC, a1, fail, in_scratch, peer_main, run  # noqa: E402

# Column A: the texts; B1 a number. A6 and A7 hold characters outside the
# internal set (the euro sign; L with stroke and z with acute).
TEXTS = ["café", "Müller", "naïve", "Ærø", "ß", "5 €", "Łódź", "π ≈ 3.14 – “ok”"]
PLACEHOLDER = "\uf8ff"  # code 240 as vxcalc writes it
LOST = ("A6", "A7")

# The internal character set (Mac Roman, code 219 the currency sign).
INTERNAL = set(bytes(range(256)).decode("mac_roman").replace("€", "¤"))


def internal(text):
    return "".join(c if c in INTERNAL else PLACEHOLDER for c in text)


def vx_open(path):
    """vxcalc's cells of the file (A1 -> value) and its run."""
    r = run([VXCALC, "--open", path, os.devnull])
    out = {}
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 4:
            m = re.fullmatch(r"R(\d+)C(\d+)", f[0])
            out[a1((int(m.group(1)) - 1, int(m.group(2)) - 1)) if m else f[0]] = f[2]
    return out, r


def check(what, path, want, notice):
    got, r = vx_open(path)
    if r.returncode not in (0, 5):
        fail("%s: vxcalc --open status %d: %s" % (what, r.returncode, r.stderr.strip()))
    for ref, v in sorted(want.items()):
        if got.get(ref) != v:
            fail("%s %s: %r, want %r" % (what, ref, got.get(ref), v))
    told = "2 texts held characters" in r.stderr and re.search(r"\bA6\b|R6C1", r.stderr)
    if notice and not (told and r.returncode == 5):
        fail("%s: no notice of the 2 texts from A6 on (status %d): %r" % (what, r.returncode, r.stderr))
    if not notice and "texts held characters" in r.stderr:
        fail("%s: a notice of lost characters: %r" % (what, r.stderr))


def soffice(work, target, src, outdir):
    profile = "file://" + os.path.join(work, "lo-profile")
    r = run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", target, "--outdir",
             outdir, src], timeout=300)
    if r.returncode != 0:
        fail("soffice --convert-to %s: %s" % (target, r.stderr.strip()))


def peers(work):
    # The source: an xlsx written by SheetJS, read by every peer.
    src = os.path.join(work, "src.xlsx")
    sj_txt = os.path.join(work, "sheetjs.txt")
    script = (
        "const X = require(require('path').join(process.argv[1], 'node_modules', 'xlsx'));"
        "const rows = JSON.parse(process.argv[2]).map((t, i) => i ? [t] : [t, 42]);"
        "const wb = X.utils.book_new(); X.utils.book_append_sheet(wb, X.utils.aoa_to_sheet(rows), 'S');"
        "X.writeFile(wb, process.argv[3]);"
        "X.writeFile(wb, process.argv[4], {bookType: 'csv', FS: '\\t'});")
    r = run(["node", "-e", script, HERE, json.dumps(TEXTS), src, sj_txt])
    if r.returncode != 0:
        fail("SheetJS cannot write the sheet: " + r.stderr)
        return
    want = {"A%d" % (i + 1): internal(t) for i, t in enumerate(TEXTS)}
    want["B1"] = "42"
    files = [("SheetJS's text", sj_txt)]
    gn = os.path.join(work, "gnumeric.txt")
    if run(["ssconvert", "-O", 'separator="\t" format=raw quoting-mode=never', src, gn]).returncode != 0:
        fail("ssconvert cannot write the text")
    files.append(("Gnumeric's text", gn))
    lo = os.path.join(work, "lo")
    soffice(work, "txt:Text - txt - csv (StarCalc):9,,76,1", src, lo)
    files.append(("LibreOffice's text", os.path.join(lo, "src.txt")))
    soffice(work, "slk", src, lo)
    files.append(("LibreOffice's SYLK", os.path.join(lo, "src.slk")))
    for what, path in files:
        if not os.path.exists(path):
            fail(what + ": not written")
            continue
        data = open(path, "rb").read()
        try:
            data.decode("utf-8")
        except UnicodeDecodeError:
            fail(what + " is not UTF-8")
        if "café".encode() not in data:
            fail(what + " holds no UTF-8 café")
        check(what, path, want, True)


def ours(work):
    # Texts the internal set and ISO 8859-1 share: the files hold them in
    # ISO 8859-1 (SYLK as escapes) and read back unchanged.
    texts = [t for t in TEXTS if all(c in INTERNAL and ord(c) < 256 for c in t)]
    entries = os.path.join(work, "entries.txt")
    with open(entries, "w", encoding="utf-8") as f:
        for i, t in enumerate(texts):
            f.write("A%d\t%s\n" % (i + 1, t))
    want = {"A%d" % (i + 1): t for i, t in enumerate(texts)}
    for kind, name in (("text", "ours.txt"), ("dif", "ours.dif"), ("sylk", "ours.slk")):
        path = os.path.join(work, name)
        r = run([VXCALC, "--save", kind, path, entries])
        if r.returncode != 0:
            fail("vxcalc --save %s: %d %s" % (kind, r.returncode, r.stderr))
            continue
        check("our " + kind, path, want, False)
    # A Latin-1 file of the same texts, one of them a pair of bytes that
    # would start a UTF-8 sequence (Ã followed by ©).
    latin = os.path.join(work, "latin1.txt")
    lines = texts + ["Ã©t\u00e9"]
    p = subprocess.run(["iconv", "-f", "UTF-8", "-t", "ISO-8859-1"], input="\n".join(lines).encode() + b"\n",
                       capture_output=True)
    if p.returncode != 0:
        fail("iconv: " + p.stderr.decode())
        return
    open(latin, "wb").write(p.stdout)
    check("iconv's Latin-1 text", latin, {"A%d" % (i + 1): t for i, t in enumerate(lines)}, False)


if __name__ == "__main__":
    peer_main(lambda: in_scratch("vxutf8", peers, ours))
