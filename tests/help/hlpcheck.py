#!/usr/bin/env python3
"""Independent reader of help files ("VRLXVXHP01b1").

    hlpcheck.py FILE...          check each file; print "ok FILE" or the faults
    hlpcheck.py --dump FILE      print the file's tables as JSON

Written from the file format alone: the header's {position, count} pairs,
the font table, the contents with heading runs and titles, each topic's
text, body runs and related list, the two-level index with its topic
references, and the command table. Exit status 1 when any file has a fault.
"""
import json
import struct
import sys

SIG = b"VRLXVXHP01b1"
WHITE = 0x01FFFFFF
BLANKS = {9, 10, 13, 32, 0xCA}


def upper(c):
    ch = bytes([c]).decode("mac_roman")
    try:
        u = ch.upper().encode("mac_roman")
    except UnicodeEncodeError:
        return c
    return u[0] if len(u) == 1 else c


UPPER = [upper(c) for c in range(256)]


def cwi(a, b):
    """Compare ignoring case and blanks; a text that runs out sorts first."""
    a = [UPPER[c] for c in a if c not in BLANKS]
    b = [UPPER[c] for c in b if c not in BLANKS]
    return (a > b) - (a < b)


class Fault(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.d = data
        self.faults = []

    def need(self, cond, why):
        if not cond:
            raise Fault(why)

    def u8(self, at):
        self.need(0 <= at < len(self.d), "byte %d outside the file" % at)
        return self.d[at]

    def u16(self, at):
        self.need(0 <= at and at + 2 <= len(self.d), "u16 at %d outside the file" % at)
        return struct.unpack_from("<H", self.d, at)[0]

    def i16(self, at):
        self.need(0 <= at and at + 2 <= len(self.d), "i16 at %d outside the file" % at)
        return struct.unpack_from("<h", self.d, at)[0]

    def u32(self, at):
        self.need(0 <= at and at + 4 <= len(self.d), "u32 at %d outside the file" % at)
        return struct.unpack_from("<I", self.d, at)[0]

    def block(self, pos, size, what):
        self.need(pos + size <= len(self.d), "%s (%d bytes at %d) outside the file" % (what, size, pos))
        return self.d[pos:pos + size]

    def runs(self, pos, n, what, nfonts):
        out = []
        at = 0
        for k in range(n):
            p = pos + 12 * k
            colour, font, size, style = self.u32(p), self.u8(p + 4), self.u8(p + 5), self.u8(p + 6)
            start, length = self.i16(p + 8), self.i16(p + 10)
            self.need(start == at, "%s: run %d starts at %d, not %d" % (what, k, start, at))
            self.need(length >= 0, "%s: run %d has a negative length" % (what, k))
            self.need(font < nfonts, "%s: run %d uses font %d of %d" % (what, k, font, nfonts))
            at += length
            self.need(at <= 32767, "%s: text longer than 32767" % what)
            out.append({"colour": colour, "font": font, "size": size, "style": style,
                        "start": start, "length": length})
        return out, at

    def read(self):
        d = self.d
        self.need(len(d) >= 124, "shorter than the 124-byte header")
        self.need(d[:12] == SIG, "signature %r" % d[:12])
        h = lambda off: self.u32(off)
        for off in (20, 24, 68, 72, 84, 88, 108, 112):
            self.need(h(off) == 0, "unread header field at %d is not zero" % off)
        t = {}
        # Fonts.
        pos, n = h(12), h(16) & 0xFFFF
        fonts = []
        for _ in range(n):
            ln = self.u8(pos)
            fonts.append(self.block(pos + 1, ln, "font name").decode("mac_roman"))
            pos += 1 + ln
        t["fonts"] = fonts
        # Contents, heading runs, contents strings.
        ntop = h(32)
        self.need(ntop <= 32767, "%d topics" % ntop)
        self.block(h(28), 32 * ntop, "contents")
        nhead = h(80)
        self.block(h(76), 12 * nhead, "heading runs")
        strs = self.block(h(116), h(120), "contents strings")
        topics = []
        for k in range(ntop):
            e = h(28) + 32 * k
            title, hoff, text, bodyruns, number = h(e), h(e + 4), h(e + 8), h(e + 12), h(e + 16)
            nh, nb, rel, level, nrel = self.u16(e + 20), self.u16(e + 22), h(e + 24), self.u8(e + 28), self.u8(e + 29)
            what = "topic %d" % k
            self.need(number == k, "%s carries topic number %d" % (what, number))
            self.need(nh >= 1, "%s has no heading runs" % what)
            self.need(hoff % 12 == 0 and hoff // 12 + nh <= nhead, "%s: heading runs outside their table" % what)
            hr, tl = self.runs(h(76) + hoff, nh, what + " title", len(fonts))
            self.need(title + tl <= len(strs), "%s: title outside the contents strings" % what)
            ttext = strs[title:title + tl]
            self.need(tl >= 1 and ttext[-1] == 0, "%s: the title's runs do not end with its NUL" % what)
            self.need(0 not in ttext[:-1], "%s: a NUL inside the title" % what)
            br, bl = self.runs(bodyruns, nb, what + " body", len(fonts))
            body = self.block(text, bl, what + " text")
            self.need(body.endswith(b"\0\0 \0\x7f"), "%s: the body does not end with an empty line and space, NUL, DEL" % what)
            anchors = [r["start"] for r in br if r["colour"] == WHITE]
            related = []
            if nrel:
                self.block(rel, 8 * nrel, what + " related list")
                at = self.u32(rel)
                for r in range(nrel):
                    npos, tnum = self.u32(rel + 8 * r), self.u32(rel + 8 * r + 4)
                    self.need(npos == at, "%s: related name %d not after the one before" % (what, r))
                    self.need(tnum < ntop, "%s: related topic %d of %d" % (what, tnum, ntop))
                    ln = self.u8(at)
                    related.append({"name": self.block(at + 1, ln, "related name").decode("mac_roman"), "topic": tnum})
                    at += 1 + ln
            topics.append({"title": ttext[:-1].decode("mac_roman"), "level": level, "title_runs": hr,
                           "body": body.decode("mac_roman"), "body_runs": br, "anchors": anchors,
                           "related": related})
        for tp in topics:
            for r in tp["related"]:
                self.need(r["name"] == topics[r["topic"]]["title"], "related name %r is not the title of topic %d" % (r["name"], r["topic"]))
        t["topics"] = topics
        # Index.
        nrefs, n2, n1 = h(40), h(48), h(56)
        self.need(n1 <= 32767 and n1 + n2 <= 32767, "%d + %d index entries" % (n1, n2))
        self.block(h(36), 8 * nrefs, "index references")
        self.block(h(44), 16 * n2, "second-level index")
        self.block(h(52), 16 * n1, "first-level index")
        istrs = self.block(h(92), h(96), "index strings")

        def entry(table, k, first):
            e = table + 16 * k
            name, roff, soff, nr, ns = h(e), h(e + 4), h(e + 8), self.i16(e + 12), self.i16(e + 14)
            self.need(name < len(istrs) and 0 in istrs[name:], "index name at %d not NUL-ended in its strings" % name)
            nm = istrs[name:istrs.index(0, name)].decode("mac_roman")
            self.need(nr >= 0 and roff % 8 == 0 and roff // 8 + nr <= nrefs, "index entry %r: references outside their table" % nm)
            refs = []
            for r in range(nr):
                p = h(36) + roff + 8 * r
                tnum, anchor = self.u32(p), self.i16(p + 4)
                self.need(tnum < ntop, "index entry %r: topic %d of %d" % (nm, tnum, ntop))
                self.need(anchor == -1 or anchor in topics[tnum]["anchors"], "index entry %r: no anchor at %d in topic %d" % (nm, anchor, tnum))
                refs.append([tnum, anchor])
            subs = []
            if first:
                self.need(ns >= 0 and soff % 16 == 0 and soff // 16 + ns <= n2, "index entry %r: sub-entries outside their table" % nm)
                subs = [entry(h(44), soff // 16 + s, False) for s in range(ns)]
            else:
                self.need(ns == 0, "sub-entry %r has sub-entries" % nm)
            return {"name": nm, "refs": refs, "subs": subs}

        t["index"] = [entry(h(52), k, True) for k in range(n1)]
        # Commands.
        nc = h(64)
        self.need(nc <= 32767, "%d commands" % nc)
        self.block(h(60), 8 * nc, "command table")
        cstrs = self.block(h(100), h(104), "command strings")
        cmds = []
        for k in range(nc):
            name, tnum = h(h(60) + 8 * k), h(h(60) + 8 * k + 4)
            self.need(name < len(cstrs) and name + 1 + cstrs[name] <= len(cstrs), "command %d outside its strings" % k)
            raw = cstrs[name + 1:name + 1 + cstrs[name]]
            self.need(tnum < ntop, "command %r: topic %d of %d" % (raw, tnum, ntop))
            if cmds:
                self.need(cwi(cmds[-1][0], raw) < 0, "commands %r and %r out of order" % (cmds[-1][0], raw))
            cmds.append((raw, tnum))
        t["commands"] = [{"name": c.decode("mac_roman"), "topic": n} for c, n in cmds]
        return t


def main(argv):
    if len(argv) == 3 and argv[1] == "--dump":
        with open(argv[2], "rb") as f:
            print(json.dumps(Reader(f.read()).read(), ensure_ascii=False, indent=1))
        return 0
    bad = 0
    for name in argv[1:]:
        with open(name, "rb") as f:
            data = f.read()
        try:
            Reader(data).read()
            print("ok", name)
        except Fault as e:
            print("fault %s: %s" % (name, e))
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main(sys.argv))
