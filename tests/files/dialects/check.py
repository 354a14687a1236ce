#!/usr/bin/env python3
"""The dialect corpus opens as the peers read it: every file of corpus/
(written by Gnumeric, LibreOffice and SheetJS with their options, by
gen.py) and of crafted/ is opened by vxcalc and read by ssconvert and by
LibreOffice (one run per kind of input), and compared cell by cell. A
difference fails unless it is of a known class below, with its reason;
each known class found is listed. Dates are compared as days, whatever
form a reader shows them in."""
import csv
import datetime
import json
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "peer"))
from peerrun import VXCALC, a1, fail, in_scratch, peer_main, run  # noqa: E402

csv.field_size_limit(1 << 30)
PLACEHOLDER = "\uf8ff"
INTERNAL = set(bytes(range(256)).decode("mac_roman").replace("€", "¤"))

# How LibreOffice reads each kind of file: its import filter and options
# (None: it knows the kind by itself).
LO_IN = {
    "slk": None, "dif": None, "xls": None, "wk1": None,
    "csv": "Text - txt - csv (StarCalc):44,34,76,1",
    "tab.txt": "Text - txt - csv (StarCalc):9,34,76,1",
    "latin1.txt": "Text - txt - csv (StarCalc):9,34,12,1",
    "latin1.csv": "Text - txt - csv (StarCalc):59,34,12,1",
    "u16.txt": "Text - txt - csv (StarCalc):9,34,65535,1",
    "prn": None,
}
# How ssconvert reads it.
GN_IN = {"tab.txt": "Gnumeric_stf:stf_csvtab", "latin1.txt": "Gnumeric_stf:stf_csvtab",
         "u16.txt": "Gnumeric_stf:stf_csvtab", "csv": "Gnumeric_stf:stf_csvtab",
         "latin1.csv": "Gnumeric_stf:stf_csvtab"}

# Known classes: (name, reason, predicate over the difference). A
# difference is a dict: file, peer, ref, ours (kind, value), theirs.
KNOWN = []


def known(name, reason):
    def deco(fn):
        KNOWN.append((name, reason, fn))
        return fn
    return deco


def ext_of(name):
    parts = name.split(".")
    two = ".".join(parts[-2:])
    return two if two in LO_IN else parts[-1]


def internal(text):
    return "".join(c if c in INTERNAL else PLACEHOLDER for c in text)


def vx_cells(path):
    r = run([VXCALC, "--open", path, os.devnull])
    out = {}
    for line in r.stdout.splitlines():
        f = line.split("\t")
        if len(f) >= 3:
            m = re.fullmatch(r"R(\d+)C(\d+)", f[0])
            ref = a1((int(m.group(1)) - 1, int(m.group(2)) - 1)) if m else f[0].replace("$", "")
            v = f[2].replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")
            out[ref] = (f[1], v)
    return out, r


def csv_cells(path, delim=","):
    out = {}
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        for r, row in enumerate(csv.reader(f, delimiter=delim)):
            for c, v in enumerate(row):
                if v != "":
                    out[a1((r, c))] = v
    return out


DATE_FORMS = ["%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d", "%Y/%m/%d %H:%M:%S", "%Y/%m/%d %H:%M", "%Y/%m/%d", "%m/%d/%Y %H:%M", "%m/%d/%y %H:%M", "%m/%d/%Y",
              "%m/%d/%y", "%d.%m.%Y", "%d-%b-%Y", "%d-%b-%y"]
ORIGIN = datetime.datetime(1899, 12, 30)


def as_number(text):
    """A reader's shown text as a number: a plain number, a boolean, or a
    date in one of the forms readers show (days from 30 Dec 1899, as this
    program counts after 1 Mar 1900); None otherwise."""
    t = text.strip()
    if t.upper() in ("TRUE", "FALSE"):
        return 1.0 if t.upper() == "TRUE" else 0.0
    if re.fullmatch(r"[-+]?[\d,]*\.?\d+(?:[eE][-+]?\d+)?%?", t):
        return float(t[:-1].replace(",", "")) / 100 if t.endswith("%") else float(t.replace(",", ""))
    for form in DATE_FORMS:
        try:
            d = datetime.datetime.strptime(t, form)
        except ValueError:
            continue
        return (d - ORIGIN).total_seconds() / 86400
    return None


def is_error_text(t):
    return t.startswith("#") and t.rstrip("!?").lstrip("#").replace("/", "").replace("0", "").isalpha() or \
        t.startswith("Err:")


def equal(ours, theirs):
    kind, v = ours
    if kind == "error":
        return is_error_text(theirs)
    if kind == "number":
        n = as_number(theirs)
        if n is None:
            return False
        x = float(v)
        # A reader shows as few as 8 significant digits, a date to the minute.
        m = re.fullmatch(r"-?\d*\.(\d+)", theirs.strip())
        if m and len(theirs.strip().lstrip("-").replace(".", "").lstrip("0")) >= 7 and round(x, len(m.group(1))) == n:
            return True
        return abs(x - n) <= max(1e-9 * max(abs(x), abs(n)), 1e-9) or (
            re.search(r"\d:\d\d$", theirs) and abs(x - n) < 1 / 1440)
    return v == internal(theirs) or v.rstrip() == internal(theirs).rstrip()


TEXT_KINDS = ("tab.txt", "latin1.txt", "u16.txt")
COMMA_KINDS = ("csv", "quoted.csv", "latin1.csv", "prn")


@known("not tab-separated", "the program reads tab-separated text only: each line of a comma-, semicolon- or "
       "blank-separated file is entered as one text in column A, as the peers' cells run together")
def k_comma(d):
    return ext_of(d["file"]) in COMMA_KINDS and (d["ours"][0] in ("text", "empty"))


@known("date text stays text", "a date written as a text in a form the entry does not take (2024-03-01, the "
       "peers' date texts in DIF numeric items) stays a text here, with all its characters; the peers take it as "
       "a date")
def k_datetext(d):
    return d["ours"][0] == "text" and re.fullmatch(r"\d{4}-\d\d-\d\d(?: \d\d:\d\d(?::\d\d)?)?", d["ours"][1]) and (
        as_number(d["theirs"]) is not None)


@known("date text taken as a date", "the entry takes a text such as \"1 March 1900\" as a date, as Gnumeric does; "
       "LibreOffice keeps the text")
def k_textdate(d):
    return d["ours"][0] == "number" and d["peer"] == "LibreOffice" and as_number(d["theirs"]) is None and re.search(
        r"[A-Za-z]", d["theirs"]) and re.search(r"\d{4}", d["theirs"])


@known("UTF-8 read as Latin-1", "Gnumeric reads the UTF-8 of LibreOffice's and SheetJS's SYLK and DIF as Latin-1, "
       "LibreOffice that of Gnumeric's and SheetJS's DIF; this program takes it as UTF-8")
def k_mojibake(d):
    try:
        fixed = d["theirs"].encode("cp1252", errors="strict").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        try:
            fixed = d["theirs"].encode("latin-1").decode("utf-8")
        except (UnicodeEncodeError, UnicodeDecodeError):
            return False
    return ext_of(d["file"]) in ("slk", "dif") and fixed != d["theirs"] and (equal(d["ours"], fixed) or d["ours"][1] == internal(
        fixed).replace("\n", " ") or d["ours"][1][:255] == internal(fixed)[:255])


@known("peer trims or drops", "a peer trims a text's blanks or drops its control characters; the program keeps "
       "the blanks, and a tab or line break becomes a blank (with the notice) or stays")
def k_trim(d):
    o, t = d["ours"][1], d["theirs"]
    return d["ours"][0] == "text" and (o.strip() == t or re.sub(r"[\t\n ]", "", o) == re.sub(r"[\t\n :]", "", t))


@known("1904 day count", "the file counts its dates from 1904: here they are moved by 1462 days with the "
       "notice (1142); the peer shows the file's own day count as a number or ignores the mark")
def k_1904(d):
    n = as_number(d["theirs"])
    return d["ours"][0] == "number" and n is not None and "1142" in d["stderr"] and abs(
        float(d["ours"][1]) - n - 1462) < 1e-6


@known("SYLK error values", "a peer reads a SYLK error value or an error formula's cached value as 0 or a "
       "number (LibreOffice writes 0 as an error formula's value and reads K#... as 0); here the error is "
       "an error and the formulas over it follow")
def k_sylkerr(d):
    return ext_of(d["file"]) == "slk" and d["file"].startswith(("errors.", "sylk-1904")) and (
        d["ours"][0] in ("error", "number"))


@known("text as 0 in arithmetic", "this program's + takes a text operand as 0 (its own meaning), so =\"a\"+1 is 1; "
       "the peers give #VALUE!")
def k_textzero(d):
    return d["file"].startswith("errors.") and d["ref"] in ("A4", "B4", "C4")


@known("DIF indicators", "Gnumeric reads DIF's ERROR as empty or 0 and FALSE as TRUE, LibreOffice shows NA and ERROR "
       "as texts; here they are error values and 0")
def k_difind(d):
    return ext_of(d["file"]) == "dif" and (d["ours"][0] == "error" and d["theirs"] in ("", "0", "NA", "ERROR") or (
        d["ours"][1] == "0" and d["theirs"] == "TRUE"))


@known("lone accent escape", "an accent escape with no letter is the accent alone here (the table's form); "
       "Gnumeric makes it a combining accent, LibreOffice keeps the raw escape")
def k_accent(d):
    return ext_of(d["file"]) == "slk" and ("\x1b" in d["theirs"] or "\u0300" in d["theirs"])


@known("Gnumeric and BIFF 2", "Gnumeric reads SheetJS's and a crafted BIFF 2's cells out of place or not at all; "
       "LibreOffice reads them as here")
def k_gnbiff2(d):
    return d["peer"] == "Gnumeric" and d["file"].endswith(".xls")


@known("DIF out of step in Gnumeric", "Gnumeric reads a DIF text with a line break as two items, and "
       "LibreOffice's TRUE and FALSE in a numeric item's value as a value indicator: the rest of the tuple "
       "moves a cell")
def k_difstep(d):
    return ext_of(d["file"]) == "dif" and d["peer"] == "Gnumeric" and d["file"].startswith(
        ("texts.", "errors.libreoffice", "errors.sheetjs")) and (d["ref"][0] != "A" or d["ref"] == "A4" or
                                                                   d["file"].startswith("errors.sheetjs"))


@known("SheetJS's DIF errors", "SheetJS writes an error cell as an empty DIF string: the file holds no error "
       "and nothing is entered")
def k_sjdiferr(d):
    return d["file"] == "errors.sheetjs.dif" and d["ours"][0] == "empty" or (
        d["file"] == "errors.sheetjs.dif" and d["peer"] == "Gnumeric")


@known("DIF doubled quotes", "LibreOffice and SheetJS double a quote inside a DIF string: one quote here and in "
       "LibreOffice, two in Gnumeric")
def k_difquotes(d):
    return ext_of(d["file"]) == "dif" and d["peer"] == "Gnumeric" and d["theirs"].replace('""', '"') == d["ours"][1]


@known("DIF text taken as a date", "Gnumeric takes a DIF string such as \"1 March 1900\" as a date; a DIF "
       "string is a text here and in LibreOffice")
def k_difdate(d):
    return ext_of(d["file"]) == "dif" and d["peer"] == "Gnumeric" and d["ours"][0] == "text" and (
        as_number(d["theirs"]) is not None)


@known("SYLK line break as it is", "Gnumeric and SheetJS write a text's line break into a SYLK record as it is: "
       "the peers keep the text's first line, here the whole text with a blank for the break and the notice "
       "(1141)")
def k_slkbreak(d):
    return ext_of(d["file"]) == "slk" and d["ours"][0] == "text" and "1141" in d["stderr"] and d["ours"][1].startswith(
        d["theirs"] + " ")


@known("utf16 refused", "a UTF-16 text (SheetJS's txt) is refused with its own notice (1182): the program reads "
       "8-bit text only")
def k_utf16(d):
    return d["file"].endswith(".u16.txt") and d["status"] != 0 and "1182" in d["stderr"]


@known("biff5 refused", "BIFF 5 (LibreOffice's Excel 95) is a kind the program does not read; it is refused "
       "with a clear message")
def k_biff5(d):
    return d["file"].endswith(".biff5.xls") and d["status"] != 0


@known("long text cut", "a SYLK or Lotus text is cut to the 255 characters a cell holds, with the notice")
def k_long(d):
    return d["ours"][0] == "text" and len(d["theirs"]) > 255 and d["ours"][1] == internal(d["theirs"])[:255]


@known("line break as blank", "a line break inside a text becomes a blank, with the notice (1141): the edit "
       "bar holds no typed line break")
def k_linebreak(d):
    return d["ours"][0] == "text" and "\n" in d["theirs"] and d["ours"][1] == internal(
        d["theirs"].replace("\r\n", " ").replace("\n", " "))


@known("differing function keeps the file's value",
       "the reader gives the cell its cached value where the function means another thing here (1097); a "
       "peer that recomputes with its own meaning or shows no value differs")
def k_differs(d):
    return d["ours"][0] in ("number", "error") and "1097" in d["stderr"]


# Cells whose reading here is pinned, whatever the peers read: the forms
# that the readers were mended for, and the 1904 and error marks.
WANT = {
    ("errors.libreoffice.dif", "B1"): ("number", "1"),  # TRUE in a numeric item's value
    ("dates1900.libreoffice.dif", "A4"): ("text", "2024-03-01 12:30:00"),  # a date text in a numeric item
    ("texts.gnumeric.dif", "A4"): ("text", "line one line two"),  # a line break inside a DIF string
    ("texts.gnumeric.dif", "C5"): ("text", "\u00c0\u00c9\u00ce\u00d5\u00dc \u00e0\u00e9\u00ee\u00f5\u00fc \u00e7 "
                                          "\u00c7 \u00f1 \u00d1"),  # the cells after it
    ("texts.libreoffice.dif", "C3"): ("text", 'say "hi"'),  # doubled quotes
    ("texts.gnumeric.slk", "A4"): ("text", "line one line two"),  # a line break inside a SYLK text
    ("texts.sheetjs.slk", "A4"): ("text", "line one line two"),
    ("texts.sheetjs.tab.txt", "A4"): ("text", "line one line two"),  # quoted fields over lines
    ("texts.sheetjs.tab.txt", "B4"): ("text", "tab here"),
    ("texts.sheetjs.tab.txt", "C3"): ("text", 'say "hi"'),
    ("texts.sheetjs.tab.txt", "B5"): ("number", "12.5"),
    ("dates1904.gnumeric.slk", "A1"): ("number", "1463"),  # the 1904 mark
    ("sylk-1904.slk", "A2"): ("number", "45352"),
    ("biff2-1904.xls", "A1"): ("number", "1463"),
    ("dif-indicators.dif", "C1"): ("error", "26"),
    ("text-table.txt", "B1"): ("number", "12"),  # a text file that starts like DIF
    ("texts.libreoffice.dif", "A3"): ("text", "euro \uf8ff sign"),  # Windows-1252's euro sign: told (1174)
}


def compare(name, path, ours, status, stderr, peer, theirs, found):
    refs = set(ours) | set(theirs)
    for ref in sorted(refs):
        o = ours.get(ref)
        t = theirs.get(ref)
        if o is not None and t is not None and equal(o, t):
            continue
        if o is None and t is None:
            continue
        d = {"file": name, "peer": peer, "ref": ref, "ours": o or ("empty", ""), "theirs": t or "",
             "status": status, "stderr": stderr}
        for kname, _, pred in KNOWN:
            try:
                hit = pred(d)
            except (TypeError, ValueError, IndexError):
                hit = False
            if hit:
                found.setdefault(kname, []).append("%s %s %s" % (name, peer, ref))
                break
        else:
            fail("%s %s: ours %r, %s reads %r" % (name, ref, o, peer, t))


def files():
    out = []
    for d in ("corpus", "crafted"):
        dd = os.path.join(HERE, d)
        if os.path.isdir(dd):
            out += [(f, os.path.join(dd, f)) for f in sorted(os.listdir(dd)) if not f.endswith(".want")]
    return out


def check(work):
    todo = files()
    if len(todo) < 50:
        fail("the corpus has only %d files" % len(todo))
    cache = os.environ.get("VX_DIALECT_CACHE")  # for work on the comparison only
    if cache and os.path.exists(cache):
        lo, gnr = json.load(open(cache))
    else:
        lo, gnr = peer_readings(work, todo)
        if cache:
            json.dump([lo, gnr], open(cache, "w"))
    compare_all(todo, lo, gnr)


def peer_readings(work, todo):
    # LibreOffice: one run for each kind of input.
    profile = "file://" + os.path.join(work, "lo-profile")
    groups = {}
    for name, path in todo:
        groups.setdefault(LO_IN.get(ext_of(name)), []).append((name, path))
    lo = {}
    for i, (flt, group) in enumerate(groups.items()):
        outdir = os.path.join(work, "lo%d" % i)
        indir = os.path.join(work, "in%d" % i)
        os.makedirs(indir)
        copies = []
        for name, path in group:
            copy = os.path.join(indir, name.replace(".", "_") + "." + name.rsplit(".", 1)[1])
            shutil.copy(path, copy)
            copies.append((name, copy))
        cmd = ["soffice", "-env:UserInstallation=" + profile, "--headless"]
        if flt:
            cmd.append("--infilter=" + flt)
        run(cmd + ["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false", "--outdir",
                   outdir] + [c for _, c in copies], timeout=600)
        for name, copy in copies:
            out = os.path.join(outdir, os.path.splitext(os.path.basename(copy))[0] + ".csv")
            lo[name] = csv_cells(out) if os.path.exists(out) else None
    gnr = {}
    for name, path in todo:
        g = os.path.join(work, "g.csv")
        if os.path.exists(g):
            os.remove(g)
        imp = GN_IN.get(ext_of(name))
        gr = run(["ssconvert"] + (["-I", imp] if imp else []) + ["-T", "Gnumeric_stf:stf_csv", path, g])
        gnr[name] = csv_cells(g) if gr.returncode == 0 and os.path.exists(g) else None
    return lo, gnr


def placeholders_told(name, ours, stderr, told):
    """The texts that hold the placeholder are never silent: the open counts
    them (1174) and names the first, unless unknown SYLK escapes (1140)
    share them; without any, nothing is told."""
    held = sorted(ref for ref, (kind, v) in ours.items() if kind == "text" and PLACEHOLDER in v)
    m = re.search(r"^1174\t(\d+) texts .* the first in (\S+)$", stderr, re.M)
    if not held:
        if m:
            fail("%s: notice 1174 without a placeholder: %s" % (name, m.group(0)))
        return
    if not m and "1140\t" not in stderr:
        fail("%s: %d texts hold the placeholder (%s) without a notice" % (name, len(held), held[0]))
        return
    if m and "1140\t" not in stderr:
        first = m.group(2)
        rc = re.fullmatch(r"R(\d+)C(\d+)", first)
        if rc:
            first = a1((int(rc.group(1)) - 1, int(rc.group(2)) - 1))
        if int(m.group(1)) != len(held) or first not in held:
            fail("%s: notice 1174 says %s texts, the first %s; the placeholder is in %s" % (
                name, m.group(1), first, held))
            return
    told.append("%s (%d)" % (name, len(held)))


def compare_all(todo, lo, gnr):
    found = {}
    told = []
    for name in sorted({n for n, _ in WANT} - {n for n, _ in todo}):
        fail("the corpus has no " + name)
    for name, path in todo:
        ours, r = vx_cells(path)
        status, stderr = r.returncode, r.stderr
        if status not in (0, 5):
            ours = {}
        for (wname, ref), want in WANT.items():
            if wname == name and ours.get(ref) != want:
                fail("%s %s: ours %r, want %r" % (name, ref, ours.get(ref), want))
        placeholders_told(name, ours, stderr, told)
        for peer, theirs in (("Gnumeric", gnr.get(name)), ("LibreOffice", lo.get(name))):
            if theirs is None:
                if status in (0, 5):
                    found.setdefault("peer cannot read", []).append("%s %s" % (name, peer))
                continue
            compare(name, path, ours, status, stderr, peer, theirs, found)
    for kname, reason, _ in KNOWN + [("peer cannot read", "the peer reads no cells of the file", None)]:
        if kname in found:
            print("known (%s: %s): %d, e.g. %s" % (kname, reason, len(found[kname]), found[kname][0]))
    print("placeholders told (1174): %s" % ", ".join(told))


if __name__ == "__main__":
    peer_main(lambda: in_scratch("vxdialect", check))
