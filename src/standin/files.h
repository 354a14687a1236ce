// Test hooks of the worksheet files stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_files_calls();
int standin_files_count(const std::string &name);
void standin_files_reset();
