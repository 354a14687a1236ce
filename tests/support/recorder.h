// A test-only drawing driver that records every call of the 28 driver
// operations, one line each, e.g. "SMoveTo(84,86)" (points as h,v),
// "SDrawOval(70,70,102,102,0,3)" (rectangles as top,left,bottom,right),
// "SSetPen(0x01000000,0x00000000,60)". It installs through the driver table
// like any driver; the convenience operations of the screen driver reach it
// through the slots.
#pragma once
#include <string>
#include <vector>

#include "graphics/graphics.h"

// The recording driver itself.
extern const drdriver recording_driver;
// The port current while recording: 96 x 96 dpi, zoom 100, no drawable.
extern wind recorder_port;

// Resets the drawing state (graphics_reset), makes recorder_port current
// and installs the recording driver; the log starts empty.
void recorder_install();
const std::vector<std::string> &recorder_log();
void recorder_clear();
// How often the slot of that name ("SDrawRect") was called since install.
int recorder_count(const std::string &slot);
