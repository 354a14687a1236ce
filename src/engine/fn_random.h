// The pseudo-random generator of the random functions.
#pragma once
#include "lib/vxtypes.h"

// The generator's state; set once at start-up from the clock. Worked in
// unsigned 32-bit arithmetic; a state of 0 (or 2^31, the
// other fixed point) is replaced by 1 before use.
extern u32 seed;

// The next number in [0, 1): seed = seed x 8703125 (mod 2^32), negated when
// negative as a signed value, then (seed mod 1073823) / 1073823.
double p_random();
// The next number in (0, 1): draws again while the number is 0.
double p_random_nz();

// Random numbers of tokens 158-160.
double rnd_exp(double mean);
double rnd_normal(double deviation);
double rnd_uniform(double n);

// Sets the seed from the clock (start-up); never leaves it 0.
void random_init();
void random_reset();  // tests: seed 1
