// Formula byte code: opcode numbers, operand access and the operand size of
// each token class.
//
// A code string is a postfix sequence of elements, each one opcode byte and
// its operands (little-endian, unaligned), ended by the byte 255. Tokens
// above 255 are written as 254 and the token - 256.
#pragma once
#include <cstring>

#include "lib/cmdfile.h"
#include "lib/vxtypes.h"

// Opcodes the engine knows by number.
enum : u16 {
    OP_CELL = 0,        // 0-3 cell, bit 0 column absolute, bit 1 row absolute
    OP_RCELL = 4,       // 4-7 the same cell as a reference
    OP_BLOCK = 8,
    OP_NAME = 9,
    OP_RNAME = 10,
    OP_XCELL = 11,      // 11-14 cell of another sheet, 15-18 as a reference
    OP_XRCELL = 15,
    OP_XBLOCK = 19,
    OP_XNAME = 20,
    OP_XRNAME = 21,
    OP_TEXTREF = 22,
    OP_RTEXTREF = 23,
    OP_NUMBER = 24,
    OP_STRING = 25,
    OP_SCRIPTVAR = 26,
    OP_SCRIPTCALL = 27,
    OP_JUMPFALSE = 28,
    OP_JUMP = 29,
    OP_GOALMARK = 30,
    OP_BLANK = 31,      // layout: one blank
    OP_LF = 32,         // layout: one line end
    OP_BLANKS = 33,     // layout: u8 n blanks
    OP_LFS = 34,        // layout: u8 n line ends
    OP_VERBATIM = 35,   // layout: u16 n, n characters
    OP_ARGSEP = 36,
    OP_PARENS = 37,     // the preceding operand stood in parentheses
    OP_LPAREN = 38,     // opening parenthesis preceded by layout
    OP_RPAREN = 39,     // its closing parenthesis
    OP_MORE = 40,       // layout follows
    OP_NAMEGAP = 41,    // layout between a function name and its "(" follows
    OP_ADDK = 42,       // 42-45 add, subtract, multiply, divide by an f64
    OP_ADD = 46,
    OP_SUB = 47,
    OP_MUL = 48,
    OP_DIV = 49,
    OP_NEG = 50,
    OP_PLUS = 51,
    OP_IF = 142,
    OP_GOALSEEK = 156,
    OP_OPAQUE = 235,
    OP_RESULT = 249,
    OP_ESCAPE = 254,
    OP_END = 255,
};

// Token classes of the commands file's token table.
enum : u8 {
    TC_CELL = 0,       // 0-3
    TC_BLOCK = 4,
    TC_NAME = 5,
    TC_XCELL = 6,      // 6-9
    TC_XBLOCK = 10,
    TC_XNAME = 11,
    TC_NUMBER = 12,
    TC_TEXT = 13,
    TC_SCRIPTVAR = 14,
    TC_SCRIPTCALL = 15,
    TC_CONSTOP = 16,
    TC_BINARY = 17,
    TC_UNARY = 18,
    TC_POSTFIX = 19,
    TC_FUNC0 = 20,     // 20-25 functions of 0-5 arguments
    TC_FUNCN = 26,     // function with an argument-count byte
    TC_NOTEXT = 27,
    TC_JUMP = 28,
    TC_ARGSEP = 29,
    TC_PARENS = 30,
    TC_LPAREN = 31,
    TC_RPAREN = 32,
    TC_END = 33,
    TC_COUNT1 = 36,    // 36, 37, 41: one operand byte
    TC_COUNT2 = 37,
    TC_TEXT16 = 38,    // u16 length, characters
    TC_LONGOPAQUE = 39,  // u16 length counting itself, data
    TC_ESCAPE = 41,
    TC_OPAQUE = 42,    // u8 length counting itself, data
};

enum { MAXDEPTH = 30 };  // elements nested around an operand

// ---- Operand access -----------------------------------------------------------

inline u16 rd16(const u8 *p) { return u16(p[0] | (u16(p[1]) << 8)); }
inline s16 rds16(const u8 *p) { return s16(rd16(p)); }
inline void wr16(u8 *p, u16 v) {
    p[0] = u8(v & 0xFF);
    p[1] = u8(v >> 8);
}
// f64 operands in little-endian byte order.
inline double rdf64(const u8 *p) {
    u64 v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    double d;
    memcpy(&d, &v, 8);
    return d;
}
inline void wrf64(u8 *p, double d) {
    u64 v;
    memcpy(&v, &d, 8);
    for (int i = 0; i < 8; i++) {
        p[i] = u8(v & 0xFF);
        v >>= 8;
    }
}

// The class of a token, 255 when the table has no record for it.
inline u8 tokclass(u16 t) {
    const tokdef *d = gettok(t);
    return d ? d->tclass : 255;
}

// Bytes of the operand that follows an opcode of class cls, read at p (the
// first operand byte). The walker's rule: classes above 42 and unknown ones
// have none. An opaque element (42) counts its own length byte; a length
// below 1 is taken as 1 so that a walk always moves on.
inline u32 operandsize(u8 cls, const u8 *p) {
    switch (cls) {
    case 0: case 1: case 2: case 3: return 4;
    case TC_BLOCK: return 9;
    case TC_NAME: return 2;
    case 6: case 7: case 8: case 9: return 5;
    case TC_XBLOCK: return 10;
    case TC_XNAME: return 2u + p[1];
    case TC_NUMBER: case TC_CONSTOP: return 8;
    case TC_TEXT: return 1u + p[0];
    case TC_SCRIPTVAR: return 2;
    case TC_SCRIPTCALL: return 3;
    case TC_FUNCN: case TC_COUNT1: case TC_COUNT2: case TC_ESCAPE: return 1;
    case TC_JUMP: return 2;
    case TC_TEXT16: return 2u + rd16(p);
    case TC_OPAQUE: return p[0] ? p[0] : 1;
    case TC_LONGOPAQUE: return rd16(p) > 2 ? rd16(p) : 2;
    default: return 0;
    }
}

// Bytes the operand needs before its size can be read (1 for classes 11, 13
// and 42, 2 for classes 38 and 39, 0 otherwise).
inline u32 operandhead(u8 cls) {
    switch (cls) {
    case TC_XNAME: return 2;
    case TC_TEXT: case TC_OPAQUE: return 1;
    case TC_TEXT16: case TC_LONGOPAQUE: return 2;
    default: return 0;
    }
}

// Length of a well-formed code string of at most max bytes, end byte
// included; 0 when an operand runs past max or no end byte comes first.
// For code from outside (files, the clipboard) before it is used.
inline u32 codelength(const u8 *code, u32 max) {
    u32 i = 0;
    while (i < max) {
        u8 op = code[i++];
        if (op == OP_END) return i;
        u8 cls = tokclass(op);
        if (cls == TC_END) return i;
        u32 head = operandhead(cls);
        if (max - i < head) return 0;
        u32 n = operandsize(cls, code + i);
        if (max - i < n) return 0;
        i += n;
    }
    return 0;
}
