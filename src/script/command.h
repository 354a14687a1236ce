// Command entry state the engine reads, and the command dispatcher.
#pragma once
#include "lib/vxtypes.h"

struct sswin;

// The sheet window a command or script works on.
extern sswin *curw;

// Runs one compiled command: cmd[0] is the command group, len the bytes
// of the command (group byte included). The handler's result (non-zero
// success); 0 for a group that does nothing here.
u16 sscmd(const u8 *cmd, u16 len);

// Runs one command line (NUL-terminated); 1 when no new error was counted.
// A question command leaves the user's answer in popval.
u16 sscommand(const char *line);

// Runs text n of the commands file's text table as a command line; 1 when
// no new error was counted. A question leaves its answer in popval.
u16 ssncommand(u16 n);
