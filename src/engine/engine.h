// The worksheet engine's state as a whole.
#pragma once

// Frees every open and private sheet and resets the globals of every
// engine module (tests; a fresh start).
void engine_reset();
