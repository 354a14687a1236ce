// Test hooks of the the worksheet window stand-in: what it was asked.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_sheetwin_calls();
int standin_sheetwin_count(const std::string &name);
void standin_sheetwin_reset();
