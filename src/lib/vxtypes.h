// Fixed-width types used by every record of the program.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef unsigned char uchar;

// A length-prefixed string: one length byte (0..255), then the characters.
// Buffers that receive one hold 256 bytes (plus one when a NUL follows).
typedef uchar *lstr;
typedef const uchar *clstr;
enum { LSTR_MAX = 255, LSTR_BUF = 256 };
