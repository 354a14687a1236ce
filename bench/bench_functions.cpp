// List statistics and a lookup over 100000 cells (4 columns x 25000 rows),
// reported per cell read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_engine.h"
#include "engine/cells.h"
#include "engine/engine.h"
#include "engine/eval.h"
#include "engine/fn_builtin.h"
#include "engine/parse.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/ustr.h"

namespace {

// The evaluator's table takes the functions through a weak reference, which
// alone does not bring them out of the library: this reference does.
[[gnu::used]] void (*const keep_functions)(evalfndef *) = register_builtin_functions;

enum { ROWS = 25000, COLS = 4, CELLS = ROWS * COLS };

struct sheetdata {
    wsrec *ws = nullptr;
    bool ok = false;
    sheetdata() {
        if (!bench_loaded("bench_functions")) return;
        uchar name[LSTR_BUF];
        c2pcopy("Bench", name);
        if (!ssnewws(name, 1, &ws, 0) || !ws) return;
        if (!ws->file.basename) FLSetFCB(&ws->file, name, 0, 0);
        www = ws;
        for (s16 r = 0; r < ROWS; r++)
            for (s16 c = 0; c < COLS; c++) {
                cellrec p{};
                p.fmt = 0x0012;
                p.v.num = c == 0 ? double(r) : double((r * 7 + c) % 1000) / 10;
                if (!enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0)) return;
            }
        sccheckstack(65);
        ok = true;
    }
};

sheetdata &data() {
    static sheetdata d;
    return d;
}

// Evaluates one formula as the recalculation would and checks its result.
void run(benchmark::State &state, const char *formula, u64 reads) {
    sheetdata &d = data();
    if (!d.ok) {
        state.SkipWithError("no commands file (set VORLEX)");
        return;
    }
    www = d.ws;
    rrr = 0;
    ccc = 10;
    if (!ssparser(formula)) {
        state.SkipWithError("parse error");
        return;
    }
    std::string code(reinterpret_cast<const char *>(tokbuf), 1664);
    for (auto _ : state) {
        valstack_reset();
        valrec *base = curvalue;
        curequ = reinterpret_cast<const u8 *>(code.data());
        sscalc();
        curvalue = base;
        benchmark::DoNotOptimize(base[1].v.num);
        if (base[1].type != VT_NUMBER) {
            state.SkipWithError("not a number");
            return;
        }
    }
    // cells read per second; the time per cell is its inverse
    state.SetItemsProcessed(s64(reads) * s64(state.iterations()));
}

void BM_Sum(benchmark::State &s) { run(s, "SUM(A1..D25000)", CELLS); }
void BM_Average(benchmark::State &s) { run(s, "AVERAGE(A1..D25000)", CELLS); }
void BM_Stdev(benchmark::State &s) { run(s, "STDEV(A1..D25000)", CELLS); }
void BM_Max(benchmark::State &s) { run(s, "MAX(A1..D25000)", CELLS); }
// the key lies near the end: the walk reads almost every cell of column A
void BM_Vlookup(benchmark::State &s) { run(s, "VLOOKUP(24999.5,A1..D25000,3)", ROWS); }
void BM_Npv(benchmark::State &s) { run(s, "NPV(0.01,B1..B25000)", ROWS); }

}  // namespace

BENCHMARK(BM_Sum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Average)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Stdev)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Max)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vlookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Npv)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
