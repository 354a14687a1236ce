#!/usr/bin/env python3
# Prints the little-endian f64 bytes that test_parse.cpp hard-codes (F1, F2,
# ...), so that the expected byte vectors do not come from the code under
# test. Run: python3 tests/engine/f64bytes.py
import struct

for name, value in [("F1", 1.0), ("F2", 2.0), ("F3", 3.0), ("F05", 0.5), ("F001", 0.01)]:
    b = struct.pack("<d", value)
    print("#define %s %s" % (name, ", ".join("0x%02X" % x for x in b)))
