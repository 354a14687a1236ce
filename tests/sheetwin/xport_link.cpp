// The X side of the driver tests (display, font tables, pixmap ports),
// shared with this test program.
#include "graphics/xport.cpp"  // NOLINT(bugprone-suspicious-include)
