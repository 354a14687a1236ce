// The SYLK reader over 20,000 rows of 10 cells held in memory, the SYLK,
// text and DIF writers on that sheet, and the R1C1 parser over typical
// formulas.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "engine/parser.h"
#include "engine/sheet.h"
#include "files/r1c1.h"
#include "files/sylk.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/ustr.h"

namespace {

enum { ROWS = 20000, COLS = 10 };

bool setup() { return bench_loaded("bench_files2"); }

// The file as peers write it: an F record before each C record.
std::vector<std::string> sylklines() {
    // The C records carry no position of their own: each applies to the cell named by the F record
    // before it, so the two must stay in pairs. Odd columns hold numbers and even ones texts: row
    // 2 gives 23.25 in column 3 and "text 2" in column 4.
    std::vector<std::string> l;
    l.push_back("ID;PWXL;N;E");
    l.push_back("B;Y" + std::to_string(ROWS) + ";X" + std::to_string(COLS));
    for (int r = 1; r <= ROWS; r++)
        for (int c = 1; c <= COLS; c++) {
            l.push_back("F;P0;FG0G;Y" + std::to_string(r) + ";X" + std::to_string(c));
            if (c % 2) l.push_back("C;K" + std::to_string(r * 10 + c) + ".25");
            else l.push_back("C;K\"text " + std::to_string(r) + "\"");
        }
    l.push_back("E");
    return l;
}

// The reader calls readline without a context argument, so the source is handed over in these
// variables. Before a read, lines must point to a live vector and next must be 0.
std::vector<std::string> *lines;
size_t next;
std::string cur;
// Returns 0 when the lines run out. The caller gets a writable copy in cur, valid until the next
// call, and the vector stays unchanged for later iterations.
u16 readline(uchar **line) {
    if (next >= lines->size()) return 0;
    cur = (*lines)[next++];
    *line = reinterpret_cast<uchar *>(cur.data());
    return 1;
}
// Reports success and drops the bytes, so the writer is timed without any disk output.
u16 sink(const u8 *, u32) { return 1; }

// Makes the new sheet current with the current cell at its top left corner; the reader and the
// writer take no sheet argument. Returns null when no sheet could be made.
wsrec *newsheet() {
    uchar n[LSTR_BUF];
    c2pcopy("Bench", n);
    wsrec *ws = nullptr;
    if (!ssnewws(n, 1, &ws, 0)) return nullptr;
    www = ws;
    rrr = ccc = 0;
    return ws;
}

void BM_ReadSylk20k(benchmark::State &st) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    std::vector<std::string> l = sylklines();
    lines = &l;
    for (auto _ : st) {
        wsrec *ws = newsheet();
        // Rewinds the input; without it the second iteration would meet the end of the file at
        // once.
        next = 0;
        if (!ssrdsylk(readline)) st.SkipWithError("read failed");
        st.PauseTiming();
        free_ws(ws, 1);
        st.ResumeTiming();
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * ROWS * COLS);
}
BENCHMARK(BM_ReadSylk20k)->Unit(benchmark::kMillisecond);

void BM_WriteSylk20k(benchmark::State &st) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    std::vector<std::string> l = sylklines();
    lines = &l;
    next = 0;
    wsrec *ws = newsheet();
    // Fills the sheet once, ahead of the timed loop.
    ssrdsylk(readline);
    for (auto _ : st) {
        www = ws;
        if (!sswsylk(sink)) st.SkipWithError("write failed");
    }
    free_ws(ws, 1);
    st.SetItemsProcessed(int64_t(st.iterations()) * ROWS * COLS);
}
BENCHMARK(BM_WriteSylk20k)->Unit(benchmark::kMillisecond);

void BM_MpParser(benchmark::State &st) {
    if (!setup()) {
        st.SkipWithError("VORLEX must name the installation tree");
        return;
    }
    wsrec *ws = newsheet();
    const char *texts[] = {
        "R[-1]C+1", "sum(R1C1:R100C3)*2", "if(RC[-1]>0,\"plus\",\"minus\")", "vlookup(RC[-2],R1C1:R500C4,2+1)",
        "round(R[-1]C*1.05,2)", "and(RC[-1]>1,RC[-2]<2)", "(R1C1+R2C1)/R3C1^2", "mid(RC[-1],1+1,3)&\"x\"",
    };
    u8 buf[TOKBUF_SIZE];
    size_t n = 0;
    for (auto _ : st) {
        // Relative references count from the current cell, so it is set before each parse. The
        // offsets used here, down to -1 row and -2 columns, stay inside the sheet from this cell.
        rrr = 200;
        ccc = 5;
        // The remainder must match the number of texts. The reported time is an average over the
        // eight formulas, not that of any one.
        benchmark::DoNotOptimize(mpparser(texts[n++ % 8], buf));
    }
    free_ws(ws, 1);
    st.SetItemsProcessed(int64_t(st.iterations()));
}
BENCHMARK(BM_MpParser);

}  // namespace

BENCHMARK_MAIN();
