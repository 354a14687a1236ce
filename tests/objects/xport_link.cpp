// The X ports of the driver tests, shared with the object window tests.
#include "graphics/xport.cpp"
