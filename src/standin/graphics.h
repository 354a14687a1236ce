// Test hooks of the graphics stand-in (text, 3-D, pictures, printing).
#pragma once
#include <string>
#include <vector>

#include "graphics/graphics.h"

// Every stand-in call since the last reset, e.g. "PRPrint(1,0)".
const std::vector<std::string> &standin_graphics_calls();
int standin_graphics_count(const std::string &name);
void standin_graphics_reset();
