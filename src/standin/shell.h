// Test hooks of the shell stand-in: what it was asked, and the answers of
// the abort and input checks.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

const std::vector<std::string> &standin_shell_calls();
int standin_shell_count(const std::string &name);
// WNAbort answers 1 after `after` more calls (negative: never).
void standin_shell_abort_after(int after);
// WNIsKey answers 1 from its (after + 1)-th call on (negative: never).
void standin_shell_iskey_after(int after);
// Calls of WNIsKey since the reset.
int standin_shell_iskey_calls();
// Forgets the log; no windows, no desk, no mouse point, 100 dpi, and
// neither check answers yes.
void standin_shell_reset();
// The system clipboard: load it with a text, a picture of the size, or a
// kind of content the engine cannot take; what was put last (kind 0 none)
// and how often something was put.
void standin_shell_clipboard_text(const std::string &text);
void standin_shell_clipboard_picture(u16 width, u16 height);
void standin_shell_clipboard_kind(u16 kind);
u16 standin_shell_put_kind();
const std::string &standin_shell_put_text();
int standin_shell_puts();
