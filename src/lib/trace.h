// The trace of what a user did: with VORLEX_TRACE naming a file, every
// command line run and every beep is appended to it (created with mode
// 0600), one UTF-8 line each, written at once:
//   command<TAB><line>    a line starting with "@" (it may carry a
//                         password) as "@" and its first word only
//   beep
//                         and the quoted text after the word "password"
//                         as ****
#pragma once
#include <string>

#include "lib/vxtypes.h"

// The line as the trace and learn mode show it: the quoted text after the
// word "password" (a whole word, outside quotes, any case) reads ****.
std::string maskpasswords(const char *text);

// A command line in the internal character set (NUL-terminated).
void vxtrace_command(const char *line);
void vxtrace_beep();
