// The command-line compiler: a command line to the command string that
// the dispatcher runs, following the grammar of the commands file.
#pragma once
#include "lib/vxtypes.h"

// The command buffer: byte 0 the group byte, then the command's bytes.
extern u8 *cmdbuf;
extern u32 cmdlen;   // capacity
extern u32 cmdout;   // write position
enum : u32 { CMDBUF_START = 384, CMDBUF_CAP = 30000 };

// Argument types of the grammar's argument nodes.
enum : u8 { AT_LIST = 0x01, AT_REF = 0x10, AT_PAIR = 0x20, AT_TRIPLE = 0x40 };

// Builds the command whose first word is in token and whose rest begins at
// estring into cmdbuf; its length (group byte included), or 0 with p_err
// set. estring is left after the command.
u16 compline();
// The terminal node where the last command compiled completed (tests).
extern u16 compline_terminal;
// Encodes one argument at *position into cmdbuf and moves *position past
// it; 1, or 0 with p_err set.
u16 clipvar(const uchar **position, u8 type);
// Compiles the command line (token, estring as for compline) and hands its
// code piece (253 or 243, the length counting itself, the command) to the
// statement compiler; 1, or 0 with p_err set.
u16 c_line();
// The code piece of a command of len bytes into out (len + 3 bytes); its
// size.
u32 cmdpiece(const u8 *cmd, u32 len, u8 *out);

// A whole line: reads its first word, compiles it with compline and leaves
// the command in cmdbuf; its length, or 0 with p_err set (the read position
// in estring). For callers that run one command line directly.
u16 compcmdline(const char *line);

// Frees a grown buffer (a fresh start; tests).
void compline_reset();
