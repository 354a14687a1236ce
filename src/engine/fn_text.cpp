// Text cores of the text functions.
#include "engine/fn_text.h"

#include <cstring>

#include "lib/chars.h"
#include "lib/numfmt.h"
#include "lib/ustr.h"

namespace {

// Copies a text aside (it may lie in the result buffer).
void keep(clstr t, uchar *buf) { std::memcpy(buf, t, size_t(t[0]) + 1); }

// The characters [from, from + n) of t into out; the range lies in t.
void piece(clstr t, s32 from, s32 n, lstr out) {
    uchar b[LSTR_BUF];
    // Works from a copy, because writing out[0] would overwrite the length byte of t when both are
    // the same memory.
    keep(t, b);
    out[0] = uchar(n);
    if (n > 0) std::memmove(out + 1, b + 1 + from, size_t(n));
}

s32 clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void ft_char(double n, lstr out) {
    out[0] = 1;
    // Keeps the low 8 bits: a long of 321 gives character 65, and -1 gives 255.
    out[1] = uchar(u32(fn_tolong(n)) & 0xFF);
}

double ft_code(clstr t) { return t[0] ? double(t[1]) : 0.0; }

void ft_left(clstr t, s32 n, lstr out) { piece(t, 0, clamp(n, 0, t[0]), out); }

void ft_right(clstr t, s32 n, lstr out) {
    s32 k = clamp(n, 0, t[0]);
    // For "hello" and n = 2 the piece starts at 5 - 2 = 3, giving "lo".
    piece(t, t[0] - k, k, out);
}

void ft_rept(clstr t, s32 n, lstr out) {
    uchar b[LSTR_BUF];
    keep(t, b);
    ustrrep(out, b, n < 0 ? 0 : n);
}

fnres ft_find(clstr s, clstr t, s32 p) {
    if (p < 0) return fn_err(EV_DOMAIN);
    // A start past the end leaves an empty tail to search, not an error by itself.
    if (p > t[0]) p = t[0];
    // search the tail of t from p
    uchar tail[LSTR_BUF];
    tail[0] = uchar(t[0] - p);
    std::memcpy(tail + 1, t + 1 + p, tail[0]);
    u16 at = instr(tail, s);
    if (at == 0) return fn_err(EV_DOMAIN);
    // instr counts from 1 within the tail. Finding "l" in "hello" from p = 3 searches "lo", gets 1
    // and returns 3 + 1 - 1 = 3.
    return fn_ok(double(p + at - 1));
}

fnres ft_position(clstr t, clstr s, s32 p) {
    if (p < 1) return fn_err(EV_DOMAIN);
    // A start past the end counts as not found; an empty t therefore gives 0 for any p of 1 or
    // more.
    if (p > t[0]) return fn_ok(0.0);
    uchar tail[LSTR_BUF];
    tail[0] = uchar(t[0] - (p - 1));
    // Character number p sits at t[p], since t[0] is the length.
    std::memcpy(tail + 1, t + p, tail[0]);
    u16 at = instr(tail, s);
    return fn_ok(at ? double(p - 1 + at) : 0.0);
}

u16 ft_mid(clstr t, s32 p, s32 n, lstr out) {
    if (p < 0 || n < 0) {
        out[0] = 0;
        return EV_DOMAIN;
    }
    if (p > t[0]) p = t[0];
    // Compares n with the room left instead of adding p + n, which could overflow for a huge n.
    if (n > t[0] - p) n = t[0] - p;
    piece(t, p, n, out);
    return EV_OK;
}

void ft_replace(clstr t, s32 p, s32 n, clstr s, lstr out) {
    uchar bt[LSTR_BUF], bs[LSTR_BUF];
    // Both arguments are copied, as out may be either of them.
    keep(t, bt);
    keep(s, bs);
    p = clamp(p, 0, bt[0]);
    // Limited after p, so that p + n never passes the end of t and the rest's length cannot go
    // negative. With "abcdef", p = 2, n = 3 and s = "X", the parts are "ab", "X" and "f".
    n = clamp(n, 0, bt[0] - p);
    uchar r[LSTR_BUF];
    r[0] = 0;
    ustrncat(r, bt, u16(p));
    ustrcat(r, bs);
    uchar rest[LSTR_BUF];
    rest[0] = uchar(bt[0] - p - n);
    std::memcpy(rest + 1, bt + 1 + p + n, rest[0]);
    ustrcat(r, rest);
    std::memcpy(out, r, size_t(r[0]) + 1);
}

double ft_contains(clstr t, clstr s) { return instr(t, s) ? 1.0 : 0.0; }

double ft_exact(clstr a, clstr b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0 ? 1.0 : 0.0;
}

double ft_compare(clstr a, clstr b) {
    s16 c = strcol(a, b);
    return c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0;
}

namespace {

// nformat writes a text and a NUL into a full buffer.
void fmt_into(double x, u16 code, lstr out) {
    uchar b[LSTR_BUF + 1];
    nformat(&x, b, code, nullptr);
    std::memcpy(out, b, size_t(b[0]) + 1);
}

}  // namespace

void ft_fixed(double x, s32 d, lstr out) {
    // A negative d is passed on as its magnitude plus FMT_NEGDEC: -2 becomes 2 with the flag, and
    // -40 is first limited to -15.
    d = clamp(d, -15, 15);
    u16 code = d < 0 ? fmt_make(FK_FIXED, u16(-d), FMT_NEGDEC) : fmt_make(FK_FIXED, u16(d));
    fmt_into(x, code, out);
}

u16 ft_format(double x, s32 code, lstr out) {
    // Only the low 16 bits count, so 65536 acts as code 0.
    u16 c = u16(u32(code) & 0xFFFF);
    if (fmt_kind(c) > 13) {
        out[0] = 0;
        return EV_DOMAIN;
    }
    // General is written with 10 decimals and the code's flags
    if (fmt_kind(c) == FK_GENERAL) c = u16((c & ~FMT_DECIMALS) | 10);
    fmt_into(x, c, out);
    return EV_OK;
}

void ft_currency(double x, lstr out) { fmt_into(x, 0x322, out); }
