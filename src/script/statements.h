// The statement compiler's services to the command-line compiler and the
// parser.
#pragma once
#include "lib/vxtypes.h"

// Appends a piece of n bytes of code to the script being compiled; 1, or 0
// when memory ran out.
u16 c_addpiece(const u8 *bytes, u32 n);
// Reads one token at text with the parser's tokenizer; when it is a script
// variable writes its scope and number to out and returns 2, else 0.
u16 scparselvalue(const uchar *text, u8 *out);
