// Command entry state the engine reads, and the command dispatcher.
#pragma once
#include "lib/vxtypes.h"

struct sswin;

// The sheet window a command or script works on.
extern sswin *curw;

// Runs one compiled command: cmd[0] is the command group, len the bytes
// of the command (group byte included). The handler's result (non-zero
// success); 0 for a group that does nothing here. Success is judged by
// the callers as "no new error counted".
u16 sscmd(const u8 *cmd, u16 len);

// The end of the command being run (one past its last byte), published by
// sscmd for the argument decoders and restored after nested commands; null
// outside a command.
extern const u8 *cmdend;
// Publishes a command's end for as long as the guard lives.
struct cmdbound {
    const u8 *saved;
    explicit cmdbound(const u8 *end) : saved(cmdend) { cmdend = end; }
    ~cmdbound() { cmdend = saved; }
    cmdbound(const cmdbound &) = delete;
    cmdbound &operator=(const cmdbound &) = delete;
};

// Nesting of sscmd (commands that run commands); deeper calls are refused.
enum : u16 { CMD_MAXDEPTH = 48 };
extern u16 cmddepth;
// Commands sscmd has begun to run since the start (tests and fuzz targets
// see by it whether something ran a command).
extern u64 cmdsrun;

// Command entry: records a line in learn mode, compiles and runs it; 1 when
// no new error was counted.
u16 sscommand(const char *text);

u16 apcommand(const char *text);
u16 sspcommand(clstr text);
u16 ssncommand(u16 n);
// Computes the states of the shown menu bar's items.
void apmenuupdate();
