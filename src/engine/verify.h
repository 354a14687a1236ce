// Checks formula byte code that comes from outside (worksheet files and
// the foreign readers' translations) before anything evaluates it.
#pragma once
#include "lib/vxtypes.h"

struct wsrec;

// 1 when the len bytes at code are a formula the parser could have
// written: only formula opcodes (no command or other script-only opcode),
// every operand inside the code, the stack never below zero and one entry
// at the end byte (which is the last byte), every jump forward onto an
// element of the same goal-seek expression, with one depth on every path.
u16 ssverifyformula(const u8 *code, u32 len);

// 1 when the sheet's stored recalculation order can be replayed: every
// block present and whole, every operation and operand inside its block,
// every cell inside the sheet, and the order ended by its end operation.
u16 ssverifyorder(const wsrec *ws);
