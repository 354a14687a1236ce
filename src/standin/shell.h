// Test hooks of the shell stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

const std::vector<std::string> &standin_shell_calls();
int standin_shell_count(const std::string &name);
// Forgets the log; the window layer's state too.
void standin_shell_reset();
