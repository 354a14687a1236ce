// The BIFF 2 and Lotus readers over 200,000 cells (8,000 rows of 25) held
// in memory, the WK1 writer on that sheet, and the formula conversions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_engine.h"
#include "../fuzz/f3_records.h"
#include "engine/sheet.h"
#include "files/biff.h"
#include "files/lotus.h"
#include "files/sylk.h"
#include "lib/cmdfile.h"
#include "lib/ustr.h"

namespace {

enum { ROWS = 8000, COLS = 25 };

bool setup() { return bench_loaded("bench_files3"); }

std::string bifffile() {
    using namespace f3;
    // The upper bounds here are one past the last row and column, as BIFF has them, while the
    // Lotus range below names the last ones themselves.
    std::string f = bof() + dimensions(0, ROWS, 0, COLS);
    // Columns take turns by their remainder: nine hold numbers, eight integers and eight texts.
    // Row 2 has 23.25 in column 3, the integer 6 in column 4 and "text 2" in column 5.
    for (unsigned r = 0; r < ROWS; r++)
        for (unsigned c = 0; c < COLS; c++) {
            if (c % 3 == 0) f += number(r, c, r * 10 + c + 0.25);
            else if (c % 3 == 1) f += integer(r, c, (r + c) & 0xFFFF);
            else f += label(r, c, "text " + std::to_string(r));
        }
    return f + eof();
}

// The same mix of cells as in bifffile, but the Lotus helpers take the column before the row. The
// apostrophe that starts each text is the Lotus prefix for a left-aligned label.
std::string lotusfile() {
    using namespace f3;
    std::string f = lbof() + lrange(0, 0, COLS - 1, ROWS - 1);
    for (unsigned r = 0; r < ROWS; r++)
        for (unsigned c = 0; c < COLS; c++) {
            if (c % 3 == 0) f += lnumber(c, r, r * 10 + c + 0.25);
            else if (c % 3 == 1) f += linteger(c, r, int((r + c) % 32768));
            else f += llabel(c, r, "'text " + std::to_string(r));
        }
    return f + leof();
}

// Accepts every block and discards it, which keeps disk time out of the writer's figure.
u16 sink(const u8 *, u32) { return 1; }

wsrec *newsheet() {
    uchar n[LSTR_BUF];
    c2pcopy("Bench", n);
    wsrec *ws = nullptr;
    if (!ssnewws(n, 1, &ws, 0)) return nullptr;
    www = ws;
    rrr = ccc = 0;
    slkbatch = 1;
    return ws;
}

// The reader is a template argument, so one body serves both formats. The file is built by the
// caller before the loop starts and is not timed; a temporary string is enough, since it lives
// until this call returns.
template <u16 (*reader)(const u8 *, u32)> void readbench(benchmark::State &st, const std::string &file) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    for (auto _ : st) {
        wsrec *ws = newsheet();
        if (!reader(reinterpret_cast<const u8 *>(file.data()), u32(file.size()))) st.SkipWithError("read failed");
        // Each pass reads into a new sheet. Freeing the old one is not timed, while making the new
        // one is.
        st.PauseTiming();
        free_ws(ws, 1);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * ROWS * COLS);
}

void BM_ReadBiff200k(benchmark::State &st) { readbench<ssrdbiffbytes>(st, bifffile()); }
BENCHMARK(BM_ReadBiff200k)->Unit(benchmark::kMillisecond);

void BM_ReadWk1_200k(benchmark::State &st) { readbench<ssrdlotusbytes>(st, lotusfile()); }
BENCHMARK(BM_ReadWk1_200k)->Unit(benchmark::kMillisecond);

void BM_WriteWk1_200k(benchmark::State &st) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    const std::string f = lotusfile();
    wsrec *ws = newsheet();
    // The sheet to be written comes from the Lotus reader, once and outside the timed loop.
    ssrdlotusbytes(reinterpret_cast<const u8 *>(f.data()), u32(f.size()));
    for (auto _ : st) {
        // The writer is given no sheet, so the one to write is made current before each call.
        www = ws;
        if (!sswlotus(1, sink)) st.SkipWithError("write failed");
    }
    free_ws(ws, 1);
    st.SetItemsProcessed(int64_t(st.iterations()) * ROWS * COLS);
}
BENCHMARK(BM_WriteWk1_200k)->Unit(benchmark::kMillisecond);

void BM_Unparseb(benchmark::State &st) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    using namespace f3;
    wsrec *ws = newsheet();
    // The tokens stand in postfix order: operands come first, then the operator or function that
    // takes them, so the reference and the integer 2 precede the 0x05 that joins them. Moving a
    // piece changes the formula or leaves an operator short of operands.
    const std::string code = tref(0, 0, true, true) + tint(2) + char(0x05) + tarea(0, 9, 1, 1) + tfuncvar(1, 4) +
                             char(0x03) + tstr("x") + tint(1) + tint(2) + tfunc(31) + char(0x08);
    // Results that unparseb returns through pointers; the benchmark does not look at them.
    u16 a, b, c, d;
    for (auto _ : st)
        benchmark::DoNotOptimize(unparseb(reinterpret_cast<const u8 *>(code.data()), u16(code.size()), nullptr, 0,
                                          &a, &b, &c, &d));
    free_ws(ws, 1);
    // One formula is converted in each iteration, so items per second means formulas per second.
    st.SetItemsProcessed(int64_t(st.iterations()));
}
BENCHMARK(BM_Unparseb);

void BM_InfixFormula(benchmark::State &st) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    using namespace f3;
    wsrec *ws = newsheet();
    // The code contains zero bytes, from u16le(0) for one. It is therefore built by appending to a
    // std::string and passed on with its size; a C string would end at the first zero.
    const std::string code = lref(0x80FF, 0x8000) + lint(1) + char(0x09) + char(0x02) + u16le(0) + u16le(0) +
                             u16le(1) + u16le(9) + char(0x50) + char(1) + char(0x0B) + char(0x03);
    // One string serves all iterations, so setting it up is not part of the time.
    std::string text;
    for (auto _ : st)
        benchmark::DoNotOptimize(
            infix_formula(reinterpret_cast<const u8 *>(code.data()), u32(code.size()), 20, 3, &text));
    free_ws(ws, 1);
    st.SetItemsProcessed(int64_t(st.iterations()));
}
BENCHMARK(BM_InfixFormula);

}  // namespace

BENCHMARK_MAIN();
