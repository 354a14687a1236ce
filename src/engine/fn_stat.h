// The list-statistics accumulator shared by the list functions (tokens
// 161-170) and the database functions (85-94).
//
// The variance forms keep their values and take two passes over them (the
// mean, then the squared deviations, in scaled and compensated sums): a
// large mean costs no digits, equal values give exactly 0, and a variance
// too large for a number gives infinity, never 0.
#pragma once
#include <vector>

#include "engine/fn_common.h"

enum : u16 {
    ST_AVERAGE = 161, ST_COUNT = 162, ST_MAX = 163, ST_MIN = 164, ST_STDEVP = 165,
    ST_STDEV = 166, ST_SUM = 167, ST_SUMSQ = 168, ST_VARP = 169, ST_VAR = 170,
};

struct statacc {
    double sum;    // plain sum of the values
    double sumsq;  // plain sum of the squares
    std::vector<double> vals;  // the values of the variance forms
    double big;    // their largest magnitude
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
// value, or error 8 for too few values). The values kept for a variance are
// let go (their buffer serves the next list).
fnres stat_finish(statacc *a);

// While a recalculation replays its order, a list function over a block
// with the same first cell and columns as an earlier one that reaches at
// least as far (running totals) goes on from where that walk ended, with
// the same values in the same order. The guard opens such a replay (they
// nest); every store into a cell that a kept walk covers drops that walk,
// and anything else that may change cells drops them all.
struct stat_memo_guard {
    stat_memo_guard();
    ~stat_memo_guard();
    stat_memo_guard(const stat_memo_guard &) = delete;
    stat_memo_guard &operator=(const stat_memo_guard &) = delete;
};
struct wsrec;
// Nonzero while some walk is kept: a store elsewhere costs one test.
extern u32 stat_memo_live;
void stat_memo_drop(const wsrec *ws, s32 row, s32 col);
inline void stat_memo_stored(const wsrec *ws, s32 row, s32 col) {
    if (stat_memo_live) stat_memo_drop(ws, row, col);
}
void stat_memo_forget();
// True: every block is walked whole (the tests compare both ways).
extern bool stat_memo_off;
