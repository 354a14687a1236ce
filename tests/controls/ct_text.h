// Length-prefixed texts for the control tests.
#pragma once
#include <cstring>
#include <string>

#include "lib/vxtypes.h"

// A length-prefixed copy of a C text.
struct L {
    uchar b[256];
    L(const char *s) {
        b[0] = u8(strlen(s));
        memcpy(b + 1, s, b[0]);
    }
    operator clstr() const { return b; }
};

inline std::string S(clstr s) {
    return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string("<null>");
}
