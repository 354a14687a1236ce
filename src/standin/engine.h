// Test hooks of the stand-in for the engine's command handlers: what they
// were asked.
#pragma once
#include <string>
#include <vector>

// Every handler asked for, oldest first, e.g. "ssname(00 01 41)".
const std::vector<std::string> &standin_engine_calls();
int standin_engine_count(const std::string &name);
void standin_engine_reset();
