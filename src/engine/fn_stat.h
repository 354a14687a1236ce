// The list-statistics accumulator shared by the list functions (tokens
// 161-170) and the database functions (85-94).
//
// Variance runs a running mean and sum of squared deviations (Welford), so
// it never goes below zero and equal values give exactly 0.
#pragma once
#include "engine/fn_common.h"

enum : u16 {
    ST_AVERAGE = 161, ST_COUNT = 162, ST_MAX = 163, ST_MIN = 164, ST_STDEVP = 165,
    ST_STDEV = 166, ST_SUM = 167, ST_SUMSQ = 168, ST_VARP = 169, ST_VAR = 170,
};

struct statacc {
    double sum;    // plain sum of the values
    double sumsq;  // plain sum of the squares
    double mean;   // running mean (variance forms)
    double m2;     // running sum of squared deviations
    double keep;   // maximum or minimum so far
    u32 count;
    u16 err;       // first error met (0 none); the last one visited wins
    u16 first;     // 1 until maximum or minimum holds a value
    u16 stat;      // the statistic, ST_...
    u16 var;       // 1 when the variance forms are needed
};

// Clears the accumulator for the statistic (a token 161-170).
void stat_clear(statacc *a, u16 stat);
// One item: a number, a text (counts as 0) or an error value.
void stat_number(statacc *a, double x);
void stat_text(statacc *a);
void stat_error(statacc *a, u16 code);
// The result of the statistic: a value, or an error (the remembered error
// value, or error 8 for too few values).
fnres stat_finish(const statacc *a);
