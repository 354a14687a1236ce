// Test hooks of the charts stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_charts_calls();
int standin_charts_count(const std::string &name);
void standin_charts_reset();
