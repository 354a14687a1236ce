// Test hooks of the graphic objects stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_objects_calls();
int standin_objects_count(const std::string &name);
void standin_objects_reset();
