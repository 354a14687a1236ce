// Scripts: compiling a 20000-line script, a counted loop of a million
// assignments, and 10000 one-word command lines through sscommand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_engine.h"
#include "engine/engine.h"
#include "engine/eval.h"
#include "engine/sheet.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"

namespace {

struct setup {
    bool ok = false;
    setup() {
        if (!bench_loaded("bench_script")) return;
        uchar name[LSTR_BUF];
        engine_reset();
        wsrec *ws = nullptr;
        c2pcopy("Main", name);
        if (!ssnewws(name, 1, &ws, 0) || !ws) return;
        www = ws;
        // This call comes before scstack is read, so curvalue starts at the stack base that the
        // call leaves behind.
        sccheckstack(65);
        curvalue = scstack;
        ok = true;
    }
};

// The static is constructed on the first call only, so a failed set-up is not tried again and
// later benchmarks in the same run skip too.
setup &env() {
    static setup s;
    return s;
}

// 20000 lines: declarations, assignments, conditionals, loops, selections,
// functions and command lines, in blocks of 20.
std::string bigscript() {
    std::string s = "define a, b, c, i\r";
    int lines = 1;
    for (int k = 0; lines < 20000; k++) {
        s += "a = b + " + std::to_string(k) + " * 2\r";
        s += "if a > c\r b = b + 1\relseif a = c\r b = b - 1\relse\r c = a\rend if\r";
        s += "for i = 1 to 3\r c = c + i\rend for\r";
        s += "while c > 100\r c = c - 100\rend while\r";
        s += "switch a\rcase 1\r b = 0\rotherwise\r b = b + 1\rend switch\r";
        s += "undo\r";
        lines += 20;
    }
    s += "r = f(1)\rfunction f(x)\r return x + 1\rend function\r";
    return s;
}

void BM_Compile20000Lines(benchmark::State &state) {
    if (!env().ok) {
        state.SkipWithError("no commands file");
        return;
    }
    std::string src = bigscript();
    // The script's closing lines assign r, which its own define line does not list.
    src.insert(0, "define r\r");
    for (auto _ : state) {
        scriptrec rec{};
        rec.source = src.data();
        // The count includes the zero byte that std::string keeps after its text.
        rec.srclen = u32(src.size() + 1);
        rec.flags = SCF_CALLER;
        if (!sccomp(&rec)) {
            state.SkipWithError("does not compile");
            return;
        }
        benchmark::DoNotOptimize(rec.code);
        // rec starts zeroed in each pass and gets new code, so the code is freed here, within the
        // timed part, to keep memory from growing with the iterations.
        if_free(&rec.code);
    }
}
BENCHMARK(BM_Compile20000Lines)->Unit(benchmark::kMillisecond);

void BM_ForLoopMillion(benchmark::State &state) {
    if (!env().ok) {
        state.SkipWithError("no commands file");
        return;
    }
    scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP, "define r, i\rfor i = 1 to 1000000\r r = r + i\rend for", nullptr,
                          nullptr);
    if (!s) {
        state.SkipWithError("does not compile");
        return;
    }
    for (auto _ : state) {
        if (!scexecute(s, 0, 1, 0)) state.SkipWithError("run failed");
    }
    scfree(&s);
}
BENCHMARK(BM_ForLoopMillion)->Unit(benchmark::kMillisecond);

void BM_TenThousandCommands(benchmark::State &state) {
    if (!env().ok) {
        state.SkipWithError("no commands file");
        return;
    }
    for (auto _ : state) {
        for (int k = 0; k < 10000; k++) sscommand("undo");
        // Clears the error state once per 10000 commands, also within the timed part.
        reset_errors();
    }
}
BENCHMARK(BM_TenThousandCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
