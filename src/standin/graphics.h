// Test hooks of the graphics stand-in: a recording drawing driver.
#pragma once
#include <string>
#include <vector>
#include "graphics/graphics.h"

// Every drawing call since the last clear, one line each, e.g.
// "SMoveTo(84,86)" (points as h,v), "SDrawOval(70,70,102,102,0,3)"
// (rectangles as top,left,bottom,right), "SSetPen(0x01000000,0x00000000,60)".
const std::vector<std::string> &standin_draw_log();
void standin_draw_clear();
// How often a stand-in function of graphics (any, queries included) ran.
int standin_graphics_count(const std::string &name);
// Back to the start state: empty log and counts, recording driver in the
// table, world mapping off and identity, port resolution 96 x 96 dpi.
void standin_graphics_reset();
// Puts the recording operations into all 28 slots of the driver table.
void standin_install_recorder();
// The current port's zoomed resolution used by the twips conversions.
void standin_graphics_dpi(s16 x, s16 y);
// The world and viewport of the world mapping (extents as the driver
// computes them, without widening); does not switch the mapping on.
void standin_graphics_world(rctg world, rctg viewport);
