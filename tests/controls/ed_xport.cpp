// The driver tests' off-screen ports, shared with the field tests.
#include "graphics/xport.cpp"
