// Axis scaling and the transforms from values to world coordinates.
#pragma once
#include "charts/charts.h"

// One axis transform.
struct trn {
    double lnbase; // natural logarithm of the base (logarithmic kind)
    double start;  // value (or its base logarithm) at the origin
    double range;  // value span covered by the length
    s32 origin;    // world coordinate of the start
    s32 length;    // world length of the axis
    u16 kind;      // 2 logarithmic; anything else linear
};

extern trn graf_trn0, graf_trn1, graf_trn2;

void autoscal(graf *g, axis *a);
void autolin(graf *g, axis *a);
void autolog(graf *g, axis *a);
void autoper(axis *a);
void tranload(graf *g, axis *a, trn *out, u16 usemanual);
void traninit(graf *g, u16 usemanual);
s16 tranaxs0(double v);
s16 tranaxs1(double v);
s16 tranaxs2(double v);
// The coordinate of v through t (what the three above do).
s16 tranaxs(const trn *t, double v);
