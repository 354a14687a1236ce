// Parsing 100k typical formulas into byte code, and unparsing them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/engine.h"
#include "engine/parse.h"
#include "engine/sheet.h"
#include "engine/tables.h"
#include "engine/unparse.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/ustr.h"

namespace {

// Formula texts are generated once into a shared corpus, which both benchmarks reach through
// data(). Parsing takes its cell from the globals rrr and ccc and leaves byte code in tokbuf, so
// the cell is set before each call and the code is copied out if it is to be kept. The unparse
// benchmark parses everything before its timed loop. The benchmark argument goes into the global
// parsing, which is put back to 0 afterwards.
enum { NFORMULAS = 100000 };

// The result lies in the caller's buffer, so two strings needed in one call take two buffers.
lstr L(const char *s, uchar *buf) { return c2pcopy(s, buf); }

wsrec *newsheet(const char *name) {
    uchar n[LSTR_BUF];
    L(name, n);
    wsrec *ws = nullptr;
    if (!ssnewws(n, 1, &ws, 0) || !ws) return nullptr;
    // A sheet that has no file name yet is given its own name as one.
    if (!ws->file.basename) FLSetFCB(&ws->file, n, 0, 0);
    return ws;
}

// The set-up shared by the benchmarks: commands file, a sheet with two
// names, another sheet, and the formula texts with their cells.
struct corpus {
    wsrec *ws = nullptr;
    std::vector<std::string> texts;
    std::vector<std::pair<s16, s16>> cells;
    bool ok = false;
    corpus() {
        if (!bench_loaded("bench_parse")) return;
        engine_reset();
        // The other sheet and the two names exist before any parsing, because the formula shapes
        // refer to them.
        newsheet("Data");
        ws = newsheet("Main");
        www = ws;
        uchar a[LSTR_BUF], b[LSTR_BUF];
        ssaddname(L("Total", a), L("B2..C9", b));
        ssaddname(L("Rate", a), L("$C$3", b));
        const char *shapes[] = {
            "A%d+B%d",
            "SUM(A1..A%d)",
            "$B$2*C%d+1",
            "IF(A%d>0, B%d*Rate, 0)",
            "AVERAGE(B%d..E%d)/Total",
            "ROUND(A%d*1.175, 2)",
            "\"Item \"&A%d&\": \"&STR(B%d)",
            "Data:A%d-Data:$B$1",
            "MAX(A%d, B%d, C3, 0)-MIN(D1..D%d)",
            "(A%d+B%d)*(C%d-D%d)/2",
            "VLOOKUP(A%d, Data:A1..C100, 2)",
            "IF(A%d>1 AND B%d<2, \"yes\", \"no\")",
        };
        const int nshapes = sizeof shapes / sizeof *shapes;
        char buf[256];
        for (int i = 0; i < NFORMULAS; i++) {
            int r = 2 + i % 500;
            // Every shape gets four copies of r and uses as many as it has places for; snprintf
            // ignores the rest. For i = 13, r is 15 and the text is SUM(A1..A15).
            snprintf(buf, sizeof buf, shapes[i % nshapes], r, r, r, r);
            texts.push_back(buf);
            // Row and column count from zero: i = 13 gives row 16 and column 4 + 6 = 10. Columns
            // stay within 4 to 10.
            cells.push_back({s16(r + 1), s16(4 + i % 7)});
        }
        ok = true;
    }
};

corpus &data() {
    // Built at the first call and kept until exit, so the cost is paid once, ahead of the timed
    // loops.
    static corpus c;
    return c;
}

void BM_Parse100k(benchmark::State &state) {
    corpus &c = data();
    if (!c.ok) {
        state.SkipWithError("no commands file");
        return;
    }
    parsing = u16(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        // Cleared in each pass, so the counter reports the bytes of one pass, not of the whole
        // run.
        bytes = 0;
        for (size_t i = 0; i < c.texts.size(); i++) {
            rrr = c.cells[i].first;
            ccc = c.cells[i].second;
            u16 n = ssparser(c.texts[i].c_str());
            if (!n) {
                state.SkipWithError("parse failed");
                // The early return resets the mode too, or the next benchmark would start with it.
                parsing = 0;
                return;
            }
            bytes += n;
        }
        benchmark::DoNotOptimize(bytes);
    }
    parsing = 0;
    state.SetItemsProcessed(state.iterations() * int64_t(c.texts.size()));
    state.counters["code_bytes"] = double(bytes);
}
BENCHMARK(BM_Parse100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Unparse100k(benchmark::State &state) {
    corpus &c = data();
    if (!c.ok) {
        state.SkipWithError("no commands file");
        return;
    }
    parsing = u16(state.range(0));
    std::vector<std::vector<u8>> codes;
    codes.reserve(c.texts.size());
    for (size_t i = 0; i < c.texts.size(); i++) {
        rrr = c.cells[i].first;
        ccc = c.cells[i].second;
        u16 n = ssparser(c.texts[i].c_str());
        // The next parse writes to tokbuf again, so the n bytes are copied now.
        codes.emplace_back(tokbuf, tokbuf + n);
    }
    // The argument affects only how the byte code was made; the timed unparsing runs with parsing
    // at 0 for both.
    parsing = 0;
    size_t chars = 0;
    for (auto _ : state) {
        chars = 0;
        for (size_t i = 0; i < codes.size(); i++) {
            // The same cell is set as for the parse, so that the code is turned back into text
            // from the position it was made for.
            rrr = c.cells[i].first;
            ccc = c.cells[i].second;
            std::string s = ssunparsecode(c.ws, codes[i].data(), u32(codes[i].size()));
            chars += s.size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(codes.size()));
    state.counters["text_chars"] = double(chars);
}
BENCHMARK(BM_Unparse100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
