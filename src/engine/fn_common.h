// Shared definitions of the built-in functions: small helpers that need
// no value stack (the error codes are in engine/errval.h).
#pragma once
#include <cmath>

#include "engine/errval.h"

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
inline fnres fn_ok(double v) { return fnres{v, EV_OK}; }
inline fnres fn_err(u16 e) { return fnres{0.0, e}; }
