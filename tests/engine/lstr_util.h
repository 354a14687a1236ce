// Length-prefixed texts in the tests: made from C texts and shown as strings.
#pragma once
#include <cstring>
#include <string>

#include "lib/vxtypes.h"

// A length-prefixed copy of a C text (at most 255 characters).
struct L {
    uchar b[LSTR_BUF + 1];
    L(const char *s) {
        size_t n = strlen(s);
        if (n > LSTR_MAX) n = LSTR_MAX;
        b[0] = uchar(n);
        memcpy(b + 1, s, n);
        b[1 + n] = 0;
    }
    operator lstr() { return b; }
    operator clstr() const { return b; }
};

inline std::string S(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : "<null>"; }
