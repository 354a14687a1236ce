// Test hooks of the the help viewer stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_help_calls();
int standin_help_count(const std::string &name);
void standin_help_reset();
