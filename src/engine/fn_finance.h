// Financial cores and the secant root finder.
//
// Argument orders are the functions' own: payment or principal first, then
// the rate per period, then the term.
#pragma once
#include "engine/fn_common.h"

// A residual function of the root finder: fills *resid with the residual
// at x (zero at the root).
typedef void (*rootfunc)(void *ctx, double x, double *resid);

// Secant search from the points a and b: EV_OK with the root in *root, or
// EV_NOROOT after 20 rounds. The thresholds on the residual (1e-8 for a
// step that no longer moves it, 1e-7 to accept) are multiplied by scale,
// the size of the residual's values.
u16 findroot_core(double a, double b, rootfunc f, void *ctx, double *root, double scale = 1.0);
// The residual scale of a sum of cash flows: their magnitudes' sum times
// 1e-6, so that flows of any size are held to the precision flows of about
// a hundred had with fixed thresholds (1 when there are none).
double cashflow_scale(const double *v, u32 n);

fnres fin_cterm(double r, double fv, double pv);           // 118
fnres fin_fv(double pmt, double r, double n);              // 119
fnres fin_compound(double pv, double r, double n);         // 120
fnres fin_loanrate(double pv, double pmt, double n);       // 121
fnres fin_loanterm(double pv, double pmt, double r);       // 122
fnres fin_pmt(double pv, double r, double n);              // 123
fnres fin_pv(double pmt, double r, double n);              // 124, 125
fnres fin_discount(double fv, double r, double n);         // 126
fnres fin_rate(double fv, double pv, double n);            // 127
fnres fin_sln(double cost, double salvage, double life);   // 128
fnres fin_term(double pmt, double r, double fv);           // 129
fnres fin_ddb(double cost, double salvage, double life, double period);  // 130
fnres fin_syd(double cost, double salvage, double life, double period);  // 131
fnres fin_bondprice(double y, double face, double c, double years, double m);   // 132
fnres fin_bondyield(double price, double face, double c, double years, double m);  // 133
// Net present value of n values at rate r (values counted from 1).
double fin_npv(double r, const double *v, u32 n);            // 135
fnres fin_irr(double guess, const double *v, u32 n);         // 134
