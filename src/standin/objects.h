// Test hooks of the graphic objects stand-in: what it was asked.
#pragma once
#include <string>
#include <vector>

// Every service asked for, oldest first, e.g. "name(args)".
const std::vector<std::string> &standin_objects_calls();
int standin_objects_count(const std::string &name);
void standin_objects_reset();
// What chgetgrafelt answers for parts 0, 4 and 6 (null: nothing selected).
void standin_objects_grafelt(void *g, void *series, void *axis);
