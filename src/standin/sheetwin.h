// Test hooks of the the worksheet window stand-in: what it was asked.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_sheetwin_calls();
int standin_sheetwin_count(const std::string &name);
// What the select command does (vxcalc and tests set the selection with
// it); without one it does nothing and answers 1. Kept by the reset.
void standin_sheetwin_select_hook(std::function<unsigned short(unsigned char *, short)> fn);
void standin_sheetwin_reset();
