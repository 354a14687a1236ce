#!/usr/bin/python3
"""A provider of external functions for the tests.

Run as "xfcn_provider.py build OUT MARKER [COUNT]" it writes an executable
provider file OUT: a small sh start that records the signals it was given
ignored, then this file again (as a zip application) behind COUNT copies of
the marker and its NUL byte. Run as a provider it logs what it sees to the
file named by VX_PROVIDER_LOG: its descriptors, each call and shutdowns.
"""
import io
import os
import struct
import sys
import time
import zipfile

HEAD = b"""#!/bin/sh
echo "sigign $(grep '^SigIgn' /proc/$$/status | cut -f2)" >> "${VX_PROVIDER_LOG:-/dev/null}"
exec /usr/bin/python3 "$0" "$@"
exit 1
"""


def build(out, marker, count):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.write(os.path.abspath(__file__), "__main__.py")
    with open(out, "wb") as f:
        f.write(HEAD)
        for _ in range(count):
            f.write(marker.encode("ascii") + b"\0\n")
        f.write(buf.getvalue())
    os.chmod(out, 0o755)


LOG = os.environ.get("VX_PROVIDER_LOG", "/dev/null")


def note(text):
    with open(LOG, "a") as f:
        f.write(text + "\n")


def send(kind, payload, count):
    os.write(4, struct.pack("<I", kind) + payload.ljust(256, b"\0")[:256] + struct.pack("<I", count))


def recv():
    b = b""
    while len(b) < 264:
        k = os.read(3, 264 - len(b))
        if not k:
            sys.exit(0)
        b += k
    return struct.unpack("<I", b[:4])[0], b[4:260], struct.unpack("<I", b[260:])[0]


def text(b):
    return bytes([len(b)]) + b


def serve():
    fds = []
    for x in sorted(os.listdir("/proc/self/fd"), key=int):
        try:
            target = os.readlink("/proc/self/fd/" + x)
        except OSError:
            continue
        if target.startswith("/proc/") and target.endswith("/fd"):
            continue  # the listing itself
        fds.append(x + "=" + target)
    note("fds " + " ".join(fds))
    for name, count in (("ADD", 2), ("Greet", 1), ("FAIL", 0), ("HANG", 0), ("BADKIND", 0), ("DIE", 0), ("FLOOD", 0)):
        send(1, text(name.encode()), count)
    send(9, b"", 0)
    while True:
        kind, payload, count = recv()
        if kind == 5:
            note("type 5")
            send(5, b"", 0)
            return
        if kind != 3:
            note("unexpected %d" % kind)
            continue
        name = payload[1:1 + payload[0]].decode("latin-1")
        args = []
        for _ in range(count):
            _, p, k = recv()
            k &= 0xFFFF
            if k == 0:
                args.append(struct.unpack("<d", p[:8])[0])
            elif k == 1:
                args.append(p[1:1 + p[0]])
            else:
                args.append(("kind", k, p[0] | (p[1] << 8)))
        note("call %s %r" % (name, args))
        if name == "ADD":
            send(4, struct.pack("<d", args[0] + args[1]), 0)
        elif name == "Greet":
            send(4, text(b"hello " + args[0]), 1)
        elif name == "FAIL":
            send(4, struct.pack("<H", 12), 2)
        elif name == "HANG":
            time.sleep(3600)
        elif name == "BADKIND":
            send(4, b"", 7)
        elif name == "DIE":
            os._exit(0)
        elif name == "FLOOD":
            # The answer and unasked ones in one write (under the pipe's
            # atomic size), so they are waiting before the next call; then
            # more, until the pipe is full.
            one = struct.pack("<I", 4) + struct.pack("<d", 7.0).ljust(256, b"\0") + struct.pack("<I", 0)
            os.write(4, one * 15)
            while True:
                os.write(4, one)


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    else:
        serve()
