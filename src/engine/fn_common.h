// Shared definitions of the built-in functions: error codes and small
// helpers that need no value stack.
#pragma once
#include <cmath>

#include "lib/vxtypes.h"

// Error values the functions produce (the codes of the error-value table).
enum : u16 {
    FE_OK = 0,
    FE_NOTVALUE = 4,
    FE_CELLERR = 5,
    FE_NOTFOUND = 6,
    FE_OPAQUE = 7,
    FE_FEW = 8,
    FE_DIV0 = 9,
    FE_NOTHING = 10,
    FE_NESTED = 11,
    FE_DOMAIN = 12,
    FE_NOSHEET = 13,
    FE_NONAME = 14,
    FE_DATE = 18,
    FE_TIME = 19,
    FE_CHOOSE = 20,
    FE_TOOLONG = 22,
    FE_NOTREF = 23,
    FE_NOROOT = 24,
    FE_OUTSIDE = 25,
    FE_ERRFN = 26,
    FE_SELECTION = 62,
    FE_REFTEXT = 64,
    FE_NA = 0xFFFF,
};

// A number truncated toward zero into 32 bits, saturating (NaN gives 0).
inline s32 fn_tolong(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return s32(x);
}
// The low 16 bits of the 32-bit truncation.
inline s16 fn_toshort(double x) { return s16(u16(u32(fn_tolong(x)) & 0xFFFF)); }

// A numeric result or an error code.
struct fnres {
    double v;
    u16 err;
};
inline fnres fn_ok(double v) { return fnres{v, FE_OK}; }
inline fnres fn_err(u16 e) { return fnres{0.0, e}; }
