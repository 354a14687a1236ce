// The off-screen X ports of the driver tests, built into this program too.
#include "graphics/xport.cpp"
