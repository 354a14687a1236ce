// State set up at start-up that other layers read, and the memory figure.
#pragma once
#include "lib/vxtypes.h"

// Screen resolution in dots per inch that painters use for sizes; the
// print job replaces both by the printer's during the job.
extern s32 screen_xperinch, screen_yperinch;

// Free memory in bytes as a formula inquiry reports it; 0 when unknown.
u32 memfree();

// The operating-system bracket around compiling and linking a command
// line: 1 on entry, 0 on leaving.
void OSEmergency(u16 on);
