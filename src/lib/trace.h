// The trace of what a user did: with VORLEX_TRACE naming a file, every
// command line run and every beep is appended to it (created with mode
// 0600), one UTF-8 line each, written at once:
//   command<TAB><line>    a line starting with "@" (it may carry a
//                         password) as "@" and its first word only
//   beep
#pragma once
#include "lib/vxtypes.h"

// A command line in the internal character set (NUL-terminated).
void vxtrace_command(const char *line);
void vxtrace_beep();
