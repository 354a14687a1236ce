// Length-prefixed texts for the control tests: the engine tests' helpers.
#pragma once
#include "engine/lstr_util.h"
