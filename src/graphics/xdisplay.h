// The display resources that the start-up makes and the driver reads.
#pragma once
#include <X11/Xlib.h>

#include "graphics/graphics.h"
#include "shell/resources.h"
#include "shell/startup.h"
