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

// Runs a command line (NUL-ended, internal character set) as the user's
// command. 1 when no new error was counted.
u16 apcommand(const char *line);
// Runs text n of the commands file's text table as a command line.
u16 ssncommand(u16 n);
// Computes the states of the shown menu bar's items.
void apmenuupdate();
