// Numeric cores of the number functions: each takes plain doubles (the
// popped arguments) and gives a value or an error code.
#pragma once
#include "engine/fn_common.h"

fnres fm_acosh(double x);
fnres fm_atanh(double x);
fnres fm_fact(double x);
double fm_int(double x);
double fm_sign(double x);
fnres fm_mod(double a, double b);
double fm_round(double x, double n);
fnres fm_exp(double x);
fnres fm_ln(double x);
fnres fm_log10(double x);
fnres fm_log(double x, double b);
fnres fm_sqrt(double x);
fnres fm_acos(double x);
fnres fm_asin(double x);
fnres fm_tan(double x);
double fm_atan2(double x, double y);
fnres fm_rgb(double r, double g, double b);
// The colour word's low three bytes as r + 256 g + 65536 b.
double fm_rgbnum(u32 colour);
