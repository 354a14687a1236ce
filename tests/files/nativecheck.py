#!/usr/bin/env python3
"""Walks native worksheet files as the format describes them, unscrambling
when the flag byte says so, and checks what the records must satisfy.
Prints one line per file; exits 1 when any file breaks a rule."""
import struct
import sys

SIG = b"VRLXVXSS0110"
TABLE_WORDS = {1: 70, 2: 71, 3: 72, 4: 68, 18: 73, 19: 74}
INDEXED = {5: 57, 6: 69, 7: 58, 8: 59, 9: 60, 10: 62, 11: 63, 17: 61}


def unscramble(data, table):
    out = bytearray(data)
    for p in range(len(out)):
        out[p] ^= (table[p % 8] + p) % 256
    return bytes(out)


class Bad(Exception):
    pass


class File:
    def __init__(self, body):
        self.b = body
        self.i = 0

    def take(self, n):
        if n < 0 or self.i + n > len(self.b):
            raise Bad("cut at %d (want %d)" % (self.i, n))
        v = self.b[self.i:self.i + n]
        self.i += n
        return v

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def string(self):
        return self.take(self.u8())


def head(f):
    tag = f.u16()
    length = f.u32() if tag & 0x8000 else f.u16()
    index = f.u16() if tag & 0x4000 else None
    return tag & 0x3FFF, tag, length, index


def winfo(f):
    start = f.i
    f.take(184)
    n = f.u8()
    f.take(n + 16 + 8)
    f.string()
    words = struct.unpack("<89H", f.take(178))
    f.take(34)
    return words, f.i - start


def cell(f):
    flags = f.u8()
    kind = flags & 7
    if kind == 0 or kind > 5:
        return 1
    f.take(5)
    if kind == 1:
        return 6
    f.take(2)
    if kind in (2, 3):
        n = f.u8()
        if kind == 2 and n > 7:
            raise Bad("short text of %d characters" % n)
        f.take(n)
        return 9 + n
    f.take(2 if kind == 4 else 8)
    return 10 if kind == 4 else 16


KIND_PART = {5: 22, 6: 26, 7: 18, 8: 30, 11: 0}


def graf_body(f):
    start = f.i
    f.take(262)
    nseries = struct.unpack("<h", f.take(2))[0]
    if not 0 <= nseries <= 819:
        raise Bad("series count %d" % nseries)
    f.take(862 - 264 + 73 * nseries)
    return f.i - start


def obj(f, grafs):
    f.take(32)
    kind = f.u16()
    f.u16()
    if kind in KIND_PART:
        f.take(KIND_PART[kind])
    elif kind == 9:
        f.take(22)
        n = struct.unpack("<h", f.take(2))[0]
        if n < 0:
            raise Bad("negative point count")
        f.take(4 * n)
    elif kind == 4:
        f.u16()
        number = struct.unpack("<h", f.take(2))[0]
        if number < 0:
            grafs.add(-number)
            size = graf_body(f)
            if size != 862 + 73 * struct.unpack("<h", f.b[f.i - size + 262:f.i - size + 264])[0]:
                raise Bad("graf body of %d bytes" % size)
        elif number not in grafs:
            raise Bad("graf %d not written before" % number)
    elif kind == 10:
        size = f.u32()
        pkind = f.u16()
        if pkind == 9:
            ncol, w, h = struct.unpack("<3H", f.take(6))
            f.take(4 * ncol + w * h)
        else:
            f.take(size)
    else:
        raise Bad("object kind %d" % kind)
    return kind


def check(path):
    raw = open(path, "rb").read()
    if raw[:12] != SIG or len(raw) < 13:
        raise Bad("signature")
    body = raw[13:]
    if raw[12]:
        body = unscramble(body, TABLE)
    f = File(body)
    last = -1
    words = None
    rows = {}
    depth = 0
    counts = {}
    while True:
        t, tag, length, index = head(f)
        known = t <= 19 or t == 4095
        if known and t < last and not (t == 14 and last == 15):
            raise Bad("type %d after %d" % (t, last))
        if known:
            last = t
        if words is None and t != 0:
            raise Bad("first record %d" % t)
        counts[t] = counts.get(t, 0) + 1
        if t == 0:
            words, size = winfo(f)
            n = body[6 + 184]
            if length != 364 + n:
                raise Bad("record 0 states %d" % length)
        elif t in TABLE_WORDS:
            want = words[TABLE_WORDS[t]]
            if length != 4 * want:
                raise Bad("table %d: %d bytes for %d entries" % (t, length, want))
            f.take(length)
        elif t in INDEXED:
            if index is None or index >= words[INDEXED[t]]:
                raise Bad("record %d index %s of %d" % (t, index, words[INDEXED[t]]))
            start = f.i
            if t == 7:
                f.u16()
                k = f.u8()
                code = f.take(k - 1)
                if not code or code[-1] != 255:
                    raise Bad("name code end")
                f.string()
            elif t == 8:
                f.take(5)
                code = f.take(length - 5)
                if code[-1] != 255:
                    raise Bad("formula code end")
            elif t == 9:
                f.take(8)
                flag = f.u8()
                f.take(16)
                f.string()
                if flag == 1:
                    f.string()
            elif t == 11:
                f.u8()
                f.string()
            elif t == 5:
                if f.u16() != length:
                    raise Bad("order block size word")
                f.take(length - 2)
            else:
                f.string()
            if f.i - start != length:
                raise Bad("record %d: body %d, length %d" % (t, f.i - start, length))
        elif t == 12:
            if index is None or index > struct.unpack("<h", struct.pack("<H", words[86]))[0] or index in rows:
                raise Bad("row %s" % index)
            c1, c2 = f.u16(), f.u16()
            if not 0 <= c1 <= c2 <= 32767:
                raise Bad("row columns %d %d" % (c1, c2))
            size = sum(cell(f) for _ in range(c2 - c1 + 1))
            if size != length or (size > 65535) != bool(tag & 0x8000):
                raise Bad("row %d: cells %d, length %d" % (index, size, length))
            rows[index] = size
        elif t == 13:
            f.take(length)
        elif t == 14:
            kind = obj(f, grafs_seen)
            if kind == 11:
                depth += 1
        elif t == 15:
            if length != 0 or depth == 0:
                raise Bad("group end")
            depth -= 1
        elif t == 16:
            f.take(12)
            size = f.u16()
            f.take(4 + size)
            if length != size + 4:
                raise Bad("page states %d" % length)
        elif t == 4095:
            if length != 0 or f.i != len(body) or depth:
                raise Bad("end record")
            break
        else:
            f.take(length)
    for t in (1, 2, 3, 4, 9, 18, 19):
        if t not in counts:
            raise Bad("no record %d" % t)
    return "%s: %d bytes, %d rows, %s" % (path, len(raw), len(rows), "scrambled" if raw[12] else "plain")


if __name__ == "__main__":
    # The scramble table comes first on the command line: eight numbers.
    TABLE = [int(x, 0) for x in sys.argv[1].split(",")]
    ok = True
    for p in sys.argv[2:]:
        grafs_seen = set()
        try:
            print(check(p))
        except Bad as e:
            print("%s: %s" % (p, e))
            ok = False
    sys.exit(0 if ok else 1)
