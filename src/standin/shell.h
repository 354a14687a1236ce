// Test hooks of the shell stand-in: what it was asked, and the answer of
// the abort check.
#pragma once
#include <string>
#include <vector>

#include "lib/vxtypes.h"

const std::vector<std::string> &standin_shell_calls();
int standin_shell_count(const std::string &name);
// WNAbort answers 1 after `after` more calls (negative: never).
void standin_shell_abort_after(int after);
void standin_shell_reset();
