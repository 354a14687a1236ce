// Recalculation benchmarks: ordering and replay of long chains and of
// running totals. Run with VORLEX set to the installation tree.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_engine.h"
#include "engine/cells.h"
#include "engine/engine.h"
#include "engine/entry.h"
#include "engine/copy.h"
#include "engine/fn_stat.h"
#include "engine/insdel.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"

namespace {

bool loaded() { return bench_loaded("bench_recalc"); }
wsrec *fresh() { return bench_sheet(); }

void put(wsrec *ws, s16 r, s16 c, const std::string &typed) {
    rrr = r;
    ccc = c;
    if (typed[0] == '=') {
        ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, typed.c_str());
        return;
    }
    valrec nr{};
    nr.type = VT_NUMBER;
    nr.v.num = atof(typed.c_str());
    ssenter(packrc(r, r), packrc(c, c), ws, &nr, nullptr, nullptr);
}

std::string name(s16 r, s16 c, s16 abs = 0) {
    uchar buf[CELLNAME_BUF + 8];
    ssmakecell(buf, r, c, abs, RS_A1);
    return std::string(reinterpret_cast<char *>(buf + 1), buf[0]);
}

// 100000 formulas in one chain down 4 columns of 25000 rows.
wsrec *chain() {
    wsrec *ws = fresh();
    put(ws, 0, 0, "1");
    for (s16 c = 0; c < 4; c++)
        for (s16 r = 0; r < 25000; r++) {
            if (r == 0 && c == 0) continue;
            std::string ref = r ? name(s16(r - 1), c) : name(24999, s16(c - 1));
            put(ws, r, c, "=" + ref + "+1");
        }
    return ws;
}

// A32767 = 1 and A(n) = A(n+1) + 1 above it: a reverse chain 32766 deep.
wsrec *reverse() {
    wsrec *ws = fresh();
    put(ws, 32766, 0, "1");
    for (s32 r = 32765; r >= 0; r--) put(ws, s16(r), 0, "=" + name(s16(r + 1), 0) + "+1");
    return ws;
}

// A1..A20000 values, B(n) = SUM($A$1..A(n)).
wsrec *totals() {
    wsrec *ws = fresh();
    for (s16 r = 0; r < 20000; r++) {
        put(ws, r, 0, std::to_string(r % 7));
        put(ws, r, 1, "=SUM($A$1.." + name(r, 0) + ")");
    }
    return ws;
}

// A1..A32000 = n, B(n) = SUM($A$1..A(n)), or the one-cell sums SUM(An..An)
// that the running totals are measured against.
wsrec *sums32k(bool running) {
    wsrec *ws = fresh();
    for (s16 r = 0; r < 32000; r++) {
        put(ws, r, 0, std::to_string(r + 1));
        put(ws, r, 1, "=SUM(" + (running ? std::string("$A$1") : name(r, 0)) + ".." + name(r, 0) + ")");
    }
    return ws;
}
wsrec *totals32k() { return sums32k(true); }
wsrec *singles32k() { return sums32k(false); }

// 1,000,000 numbers in A..AF of rows 1..31250 and 100,000 sums of eight
// columns each in AG..AJ of rows 1..25000: blocks that no later walk shares.
wsrec *sums100k() {
    wsrec *ws = fresh();
    for (s16 r = 0; r < 31250; r++)
        for (s16 c = 0; c < 32; c++) put(ws, r, c, std::to_string((r * 32 + c) % 1009));
    for (s16 r = 0; r < 25000; r++)
        for (s16 k = 0; k < 4; k++)
            put(ws, r, s16(32 + k), "=SUM(" + name(r, s16(k * 8)) + ".." + name(r, s16(k * 8 + 7)) + ")");
    return ws;
}

void run(benchmark::State &state, wsrec *(*make)(), bool reorder) {
    if (!loaded()) {
        state.SkipWithError("no commands file");
        return;
    }
    wsrec *ws = make();
    ssrecalc(ws, nullptr);
    for (auto _ : state) {
        if (reorder) ws->ordstale = 1;
        ws->calcall = 1;
        benchmark::DoNotOptimize(ssrecalc(ws, nullptr));
    }
    state.counters["formulas"] = double(ws->nformuses);
    engine_reset();
}

void BM_Chain100k_OrderAndReplay(benchmark::State &s) { run(s, chain, true); }
void BM_Chain100k_Replay(benchmark::State &s) { run(s, chain, false); }
void BM_Reverse32k_OrderAndReplay(benchmark::State &s) { run(s, reverse, true); }
void BM_Totals20k_OrderAndReplay(benchmark::State &s) { run(s, totals, true); }
void BM_Totals20k_Replay(benchmark::State &s) { run(s, totals, false); }
void BM_Totals32k_OrderAndReplay(benchmark::State &s) { run(s, totals32k, true); }
void BM_OneCellSums32k_OrderAndReplay(benchmark::State &s) { run(s, singles32k, true); }

// The sums' sheet replayed, with walks kept for reuse or every block walked
// whole; and five numbers entered, each recalculating the sheet.
void sums100k_bench(benchmark::State &state, bool whole, bool entries) {
    if (!loaded()) {
        state.SkipWithError("no commands file");
        return;
    }
    wsrec *ws = sums100k();
    ssrecalc(ws, nullptr);
    stat_memo_off = whole;
    double v = 0;
    for (auto _ : state) {
        if (entries) {
            for (s16 i = 0; i < 5; i++) {
                put(ws, s16(i * 5000), s16(i), std::to_string(v += 1));
                benchmark::DoNotOptimize(ssrecalc(ws, nullptr));
            }
            continue;
        }
        ws->calcall = 1;
        benchmark::DoNotOptimize(ssrecalc(ws, nullptr));
    }
    stat_memo_off = false;
    state.counters["formulas"] = double(ws->nformuses);
    engine_reset();
}
void BM_Sums100k_Replay(benchmark::State &s) { sums100k_bench(s, false, false); }
void BM_Sums100k_ReplayWholeWalks(benchmark::State &s) { sums100k_bench(s, true, false); }
void BM_Sums100k_FiveEntries(benchmark::State &s) { sums100k_bench(s, false, true); }
void BM_Sums100k_FiveEntriesWholeWalks(benchmark::State &s) { sums100k_bench(s, true, true); }

// 1,000,000 numbers in A..AN of rows 1..25000 and 100,000 formulas in
// AO..AR: sums of ten columns, chains down two columns, cross references.
wsrec *edits() {
    wsrec *ws = fresh();
    for (s16 r = 0; r < 25000; r++) {
        for (s16 c = 0; c < 40; c++) put(ws, r, c, std::to_string((r * 40 + c) % 997));
        std::string n = std::to_string(r + 1), p = std::to_string(r);
        put(ws, r, 40, "=SUM(A" + n + "..J" + n + ")" + (r ? "+AO" + p + "*0.5" : ""));
        put(ws, r, 41, "=SUM(K" + n + "..T" + n + ")-AO" + n);
        put(ws, r, 42, "=AP" + n + "*2+U" + n);
        put(ws, r, 43, "=AQ" + n + (r ? "+AR" + p : ""));
    }
    return ws;
}

// An edit of that sheet and the recalculation after it, with the order
// fixed in place or (rebuilt) built again as before; after the timing the
// edit is taken back when there is a way to.
void edit_bench(benchmark::State &state, bool rebuilt, void (*edit)(wsrec *), void (*back)(wsrec *)) {
    if (!loaded()) {
        state.SkipWithError("no commands file");
        return;
    }
    wsrec *ws = edits();
    ssrecalc(ws, nullptr);
    for (auto _ : state) {
        edit(ws);
        if (rebuilt) ws->ordstale = 1;
        benchmark::DoNotOptimize(ssrecalc(ws, nullptr));
        if (!back) continue;
        state.PauseTiming();
        back(ws);
        ssrecalc(ws, nullptr);
        state.ResumeTiming();
    }
    state.counters["formulas"] = double(ws->nformuses);
    engine_reset();
}
// A row inserted at the top (and deleted again).
void insertrow(wsrec *ws) { ssdelins(packrc(0, 0), packrc(0, LASTRC), ws, 1); }
void deleterow(wsrec *ws) { ssdelins(packrc(0, 0), packrc(0, LASTRC), ws, 0); }
// The 100,000 formulas copied into the empty columns AT..AW (over the last
// copy from the second time on).
void pasteformulas(wsrec *ws) { sscopy(packrc(0, 24999), packrc(40, 43), ws, packrc(0, 0), packrc(45, 45), ws, 0); }
void BM_Edits1M_InsertRowAtTop(benchmark::State &s) { edit_bench(s, false, insertrow, deleterow); }
void BM_Edits1M_InsertRowAtTopRebuilt(benchmark::State &s) { edit_bench(s, true, insertrow, deleterow); }
void BM_Edits1M_Paste100kFormulas(benchmark::State &s) { edit_bench(s, false, pasteformulas, nullptr); }
void BM_Edits1M_Paste100kFormulasRebuilt(benchmark::State &s) { edit_bench(s, true, pasteformulas, nullptr); }

}  // namespace

BENCHMARK(BM_Chain100k_OrderAndReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain100k_Replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverse32k_OrderAndReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals20k_OrderAndReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals20k_Replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Totals32k_OrderAndReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneCellSums32k_OrderAndReplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sums100k_Replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sums100k_ReplayWholeWalks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sums100k_FiveEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sums100k_FiveEntriesWholeWalks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edits1M_InsertRowAtTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edits1M_InsertRowAtTopRebuilt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edits1M_Paste100kFormulas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edits1M_Paste100kFormulasRebuilt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
