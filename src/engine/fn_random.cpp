// The pseudo-random generator.
#include "engine/fn_random.h"

#include <cmath>

#include "lib/dates.h"
#include "lib/zmath.h"

// Steps one shared 32-bit state and shapes its draws into uniform, exponential and normal numbers,
// so each draw shifts the sequence for every later caller.
u32 seed = 1;

double p_random() {
    // 0 and 2^31 are fixed points of the step: every number would repeat
    if ((seed & 0x7FFFFFFFu) == 0) seed = 1;
    seed *= 8703125u;
    if (seed & 0x80000000u) seed = 0u - seed;  // negate a negative value
    // From seed 1 the first step gives 8703125, whose remainder 112541 becomes about 0.1048.
    return double(seed % 1073823u) / 1073823.0;
}

double p_random_nz() {
    double u;
    do u = p_random();
    while (u == 0.0);
    return u;
}

double rnd_exp(double mean) {
    double u = p_random_nz(), l;
    zorln(&u, 1, &l);
    return -mean * l;
}

double rnd_normal(double deviation) {
    // Box-Muller: u1 goes through a logarithm, so 0 must be excluded; u2 only sets an angle.
    double u1 = p_random_nz();
    double u2 = p_random();
    double l, s, a = 6.2831853071796 * u2, c;
    zorln(&u1, 1, &l);
    double m = -2.0 * l;
    zorsqrt(&m, &s);
    zorcos(&a, &c);
    return deviation * s * c;
}

double rnd_uniform(double n) { return n * p_random(); }

void random_init() {
    seed = long_time() * 2654435761u + 12345u;
    if ((seed & 0x7FFFFFFFu) == 0) seed = 1;
}

void random_reset() { seed = 1; }
