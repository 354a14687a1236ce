// Command entry state the engine reads.
#pragma once
#include "lib/vxtypes.h"

struct sswin;

// The sheet window a command or script works on.
extern sswin *curw;
