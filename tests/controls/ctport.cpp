// The driver tests' off-screen ports on pixmaps, shared with the control
// painting tests.
#include "graphics/xport.cpp"
