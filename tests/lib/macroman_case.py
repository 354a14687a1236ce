#!/usr/bin/env python3
"""Case maps of the Mac Roman codes, derived from Unicode.

For every code 0..255 prints one line "code upper lower nomark": the code
decoded as Mac Roman, upper-cased, lower-cased, and with its accents removed
(NFD, combining marks dropped), each encoded back to Mac Roman. A result
that is not exactly one Mac Roman character leaves the code unchanged.
"""
import unicodedata


def back(ch, text):
    try:
        b = text.encode("mac_roman")
    except UnicodeEncodeError:
        return ch
    return b[0] if len(b) == 1 else ch


def main():
    for c in range(256):
        ch = bytes([c]).decode("mac_roman")
        bare = "".join(x for x in unicodedata.normalize("NFD", ch)
                       if not unicodedata.combining(x))
        print(c, back(c, ch.upper()), back(c, ch.lower()), back(c, bare))


if __name__ == "__main__":
    main()
