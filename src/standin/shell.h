// Test hooks of the shell stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

const std::vector<std::string> &standin_shell_calls();
int standin_shell_count(const std::string &name);
// The process ids of the external-function providers xfcnpids reports.
void standin_shell_provider_pids(const std::vector<s32> &pids);
// Forgets the log and the providers; the window layer's state too.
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
