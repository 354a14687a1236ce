// Record builders for BIFF 2 and Lotus files, made from their published
// layouts; shared by the file tests and the seeds of the fuzz targets.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace f3 {

// Joins byte strings from the inside out: u16le and f64le encode values low byte first, the token
// builders make formula code, the cell builders put a head before a value, and rec wraps a body in
// its type and length. Values are cut to the width of their field, and no state is kept between
// calls. A file is the plain concatenation of its records, opened by bof or lbof and closed by eof
// or leof, as the two samples show.
inline std::string u16le(unsigned v) {
    std::string s;
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
    return s;
}
inline std::string f64le(double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    std::string s;
    for (int i = 0; i < 8; i++) s += char((v >> (8 * i)) & 0xFF);
    return s;
}
// The length counts the body alone, not the four bytes before it, so eof gives 0A 00 00 00. A body
// must stay within 65535 bytes for the length to match.
inline std::string rec(unsigned type, const std::string &body) { return u16le(type) + u16le(unsigned(body.size())) + body; }
// A single length byte leads, so the text must not pass 255 bytes.
inline std::string lstr(const std::string &t) { return std::string(1, char(t.size())) + t; }

// ---- BIFF 2 ----
inline std::string bof(unsigned doc = 0x10) { return rec(0x0009, u16le(2) + u16le(doc)); }
inline std::string eof() { return rec(0x000A, ""); }
// The cell head: row, column, three attribute bytes.
inline std::string head(unsigned r, unsigned c, unsigned a0 = 0, unsigned a1 = 0, unsigned a2 = 0) {
    return u16le(r) + u16le(c) + char(a0) + char(a1) + char(a2);
}
inline std::string number(unsigned r, unsigned c, double v, unsigned a1 = 0, unsigned a2 = 0) {
    return rec(0x0003, head(r, c, 0, a1, a2) + f64le(v));
}
inline std::string integer(unsigned r, unsigned c, unsigned v) { return rec(0x0002, head(r, c) + u16le(v)); }
inline std::string label(unsigned r, unsigned c, const std::string &t, unsigned a2 = 0) {
    return rec(0x0004, head(r, c, 0, 0, a2) + lstr(t));
}
inline std::string boolerr(unsigned r, unsigned c, unsigned v, unsigned err) {
    return rec(0x0005, head(r, c) + char(v) + char(err));
}
// The code length is one byte, so code must not pass 255 bytes. The cached result is written as
// given and is not worked out from the code.
inline std::string formula(unsigned r, unsigned c, const std::string &code, double cached = 0, unsigned recalc = 0) {
    return rec(0x0006, head(r, c) + f64le(cached) + char(recalc) + char(code.size()) + code);
}
inline std::string dimensions(unsigned r1, unsigned r2, unsigned c1, unsigned c2) {
    return rec(0x0000, u16le(r1) + u16le(r2) + u16le(c1) + u16le(c2));
}
inline std::string font(unsigned height, unsigned attr, const std::string &name) {
    return rec(0x0031, u16le(height) + u16le(attr) + lstr(name));
}
inline std::string format(const std::string &pic) { return rec(0x001E, lstr(pic)); }
inline std::string formatcount(unsigned n) { return rec(0x001F, u16le(n)); }
// Both lengths come before both contents, so a reader knows where the name ends and the code
// starts.
inline std::string name(const std::string &n, const std::string &code) {
    return rec(0x0018, std::string(3, '\0') + char(n.size()) + char(code.size()) + n + code);
}
// Tokens.
inline std::string tint(unsigned v) { return char(0x1E) + u16le(v); }
inline std::string tnum(double v) { return char(0x1F) + f64le(v); }
inline std::string tstr(const std::string &t) { return char(0x17) + lstr(t); }
// The two top bits of the row word carry the relative flags, which leaves 14 bits for the row:
// tref(1, 0, true, true) gives 44 01 C0 00.
inline std::string tref(unsigned r, unsigned c, bool relr = false, bool relc = false) {
    return char(0x44) + u16le(r | (relr ? 0x8000 : 0) | (relc ? 0x4000 : 0)) + char(c);
}
inline std::string tarea(unsigned r1, unsigned r2, unsigned c1, unsigned c2) {
    return char(0x25) + u16le(r1) + u16le(r2) + char(c1) + char(c2);
}
// Starts from a one-character string because adding two chars would give an integer, not text.
inline std::string tfunc(unsigned index) { return std::string(1, char(0x41)) + char(index); }
inline std::string tfuncvar(unsigned n, unsigned index) { return std::string(1, char(0x42)) + char(n) + char(index); }

// A worksheet with a bit of everything.
inline std::string biffsample() {
    std::string f = bof();
    f += formatcount(2) + format("General") + format("0") + format("0.000");
    f += font(200, 0, "Helv") + font(240, 1, "Tms Rmn");
    f += dimensions(0, 4, 0, 3);
    f += number(0, 0, 1.5) + integer(0, 1, 7) + label(0, 2, "hello");
    f += number(1, 0, 2, 0x40 | 0x01) + label(1, 1, "caf\xE9") + boolerr(1, 2, 1, 0);
    // Operands come before their operator byte. The code is 4 + 4 + 1 = 9 bytes, which makes the
    // body 7 + 8 + 1 + 1 + 9 = 26.
    f += formula(2, 0, tref(0, 0, true, true) + tref(1, 0, true, true) + char(0x03));
    f += formula(2, 1, tarea(0, 1, 0, 0) + tfuncvar(1, 4));
    f += formula(2, 2, tstr("a\"b") + tint(2) + tint(3) + tfunc(31));
    f += name("Total", tarea(0, 1, 0, 0));
    f += rec(0x0024, std::string(1, '\x01') + char(2) + u16le(2560));
    f += eof();
    return f;
}

// ---- Lotus ----
inline std::string lbof(unsigned version = 0x0406) { return rec(0x0000, u16le(version)); }
// The column comes before the row here, the reverse of the BIFF head.
inline std::string lhead(unsigned fmt, unsigned c, unsigned r) { return char(fmt) + u16le(c) + u16le(r); }
// The mask keeps a negative value as 16-bit two's complement: -2 is stored as FE FF.
inline std::string linteger(unsigned c, unsigned r, int v, unsigned fmt = 0x71) {
    return rec(0x000D, lhead(fmt, c, r) + u16le(unsigned(v) & 0xFFFF));
}
inline std::string lnumber(unsigned c, unsigned r, double v, unsigned fmt = 0x71) {
    return rec(0x000E, lhead(fmt, c, r) + f64le(v));
}
inline std::string llabel(unsigned c, unsigned r, const std::string &t, unsigned fmt = 0x71) {
    return rec(0x000F, lhead(fmt, c, r) + t + std::string(1, '\0'));
}
// Unlike the BIFF formula record, the code length takes two bytes.
inline std::string lformula(unsigned c, unsigned r, const std::string &code, double cached = 0, unsigned fmt = 0x71) {
    return rec(0x0010, lhead(fmt, c, r) + f64le(cached) + u16le(unsigned(code.size())) + code);
}
inline std::string lrange(unsigned c1, unsigned r1, unsigned c2, unsigned r2) {
    return rec(0x0006, u16le(c1) + u16le(r1) + u16le(c2) + u16le(r2));
}
// The name fills exactly 16 bytes, cut or padded with zeros: "SALES 94" gets eight of them. The
// inner size test keeps the unsigned subtraction from wrapping on longer names.
inline std::string lname(const std::string &n, unsigned c1, unsigned r1, unsigned c2, unsigned r2, bool wk1 = true) {
    std::string b = n.substr(0, 16) + std::string(16 - (n.size() < 16 ? n.size() : 16), '\0');
    b += u16le(c1) + u16le(r1) + u16le(c2) + u16le(r2);
    if (wk1) b += char(0);
    return rec(wk1 ? 0x0047 : 0x000B, b);
}
inline std::string leof() { return rec(0x0001, ""); }
// Both words go out as passed, so the caller sets any high bits itself, where tref has flags for
// them.
inline std::string lref(unsigned c, unsigned r) { return char(0x01) + u16le(c) + u16le(r); }
inline std::string lint(int v) { return char(0x05) + u16le(unsigned(v) & 0xFFFF); }

inline std::string lotussample() {
    std::string f = lbof() + lrange(0, 0, 3, 3);
    f += linteger(0, 0, 12) + lnumber(1, 0, 2.5) + llabel(2, 0, "^mid") + llabel(3, 0, "\\-");
    f += lformula(1, 1, lint(1) + lref(0x80FF, 0x9FFF) + char(0x09) + char(0x03));
    f += lformula(2, 1, lref(0, 0) + lref(0x8001, 0x8000) + char(0x50) + char(2) + char(0x03));
    // Text inside Lotus code ends with a zero byte instead of starting with a length.
    f += lformula(3, 1, char(0x06) + std::string("q\"t") + '\0' + char(0x03));
    f += lname("SALES 94", 0, 0, 1, 0);
    f += rec(0x0008, u16le(1) + char(9));
    f += leof();
    return f;
}

}  // namespace f3
