// Growth benchmarks: a million number cells entered row by row into a wide
// and into a tall block (time and memory per cell), and 65535 distinct
// formulas entered. Run with VORLEX set to the installation tree.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "bench_engine.h"
#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/valstack.h"

namespace {

bool loaded() { return bench_loaded("bench_growth"); }
wsrec *fresh() { return bench_sheet(); }

size_t inuse() { return mallinfo2().uordblks; }

// rows x cols number cells entered row by row, left to right, as the cell
// store takes them.
void fill(benchmark::State &state, s32 rows, s32 cols) {
    if (!loaded()) {
        state.SkipWithError("no commands file");
        return;
    }
    double perCell = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wsrec *ws = fresh();
        size_t before = inuse();
        cellrec p{};
        p.fmt = 0x0012;
        state.ResumeTiming();
        for (s32 r = 0; r < rows; r++)
            for (s32 c = 0; c < cols; c++) {
                p.v.num = double(r) + c;
                enter_item(ws, s16(r), s16(c), nullptr, &p, EK_NUMBER, 0);
            }
        state.PauseTiming();
        perCell = double(inuse() - before) / (double(rows) * cols);
        engine_reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = double(rows) * cols;
    state.counters["bytes_per_cell"] = perCell;
}

void BM_Fill_32x32768(benchmark::State &s) { fill(s, 32, 32768); }
void BM_Fill_32768x32(benchmark::State &s) { fill(s, 32768, 32); }

// 65535 distinct formulas typed into a 256 x 256 block (the last cell left
// free), through the cell entry: parse, formula table, store.
void BM_DistinctFormulas65535(benchmark::State &state) {
    if (!loaded()) {
        state.SkipWithError("no commands file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        wsrec *ws = fresh();
        ws->autocalc = 0;
        state.ResumeTiming();
        for (s32 i = 0; i < 65535; i++) {
            s16 r = s16(i / 256), c = s16(i % 256);
            rrr = r;
            ccc = c;
            std::string f = "=";
            f += std::to_string(i);
            f += "+1";
            ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, f.c_str());
        }
        state.PauseTiming();
        state.counters["formulas"] = double(ws->nforms);
        engine_reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_Fill_32x32768)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill_32768x32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctFormulas65535)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
