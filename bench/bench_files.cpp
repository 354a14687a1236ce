// Native file benchmarks: save and read of a 200,000-cell sheet (20,000
// rows of 10 columns: numbers, texts and a formula per row). Run with
// VORLEX set to the installation tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_engine.h"
#include "../fuzz/native_seeds.h"
#include "engine/engine.h"
#include "lib/cmdfile.h"

namespace {

bool loaded() { return bench_loaded("bench_files"); }

// An unset or empty TMPDIR falls back to /tmp. The process id keeps runs at the same time apart:
// process 4321 saves to /tmp/vxbench.4321.save.
std::string tmpname(const char *what) {
    const char *dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vxbench." + std::to_string(getpid()) + "." + what;
}

// Resets the engine first, so sheets made earlier do not count in the measurement; callers reset
// it again when they are done.
wsrec *bigsheet() {
    engine_reset();
    uchar n[16];
    seeds::lcopy(n, "Big");
    wsrec *ws = nullptr;
    ssnewws(n, 1, &ws, 0);
    char buf[64];
    for (s16 r = 0; r < 20000; r++) {
        for (s16 c = 0; c < 8; c++) {
            // Row 3, column 2 gets 32.25.
            snprintf(buf, sizeof buf, "%d.25", r * 10 + c);
            seeds::enter(ws, r, c, buf, true);
        }
        snprintf(buf, sizeof buf, "item %d", r);
        seeds::enter(ws, r, 8, buf, false);
        // The formula goes into rows 0, 4, 8 and so on, 5,000 in all; the other 15,000 rows get a
        // text in this column.
        if (r % 4 == 0) seeds::enter(ws, r, 9, "=A1+B1*2", false);
        else seeds::enter(ws, r, 9, "a longer text cell", false);
    }
    return ws;
}

void BM_SaveSheet(benchmark::State &st) {
    if (!loaded()) {
        st.SkipWithError("no commands file");
        return;
    }
    wsrec *ws = bigsheet();
    std::string path = tmpname("save");
    size_t bytes = 0;
    // Each pass writes the same path again, and the size of the last result becomes the bytes
    // counter.
    for (auto _ : st) bytes = seeds::save(ws, path).size();
    st.counters["bytes"] = double(bytes);
    st.counters["cells"] = double(ws->ncells);
    unlink(path.c_str());
    engine_reset();
}
BENCHMARK(BM_SaveSheet)->Unit(benchmark::kMillisecond);

void BM_ReadSheet(benchmark::State &st) {
    if (!loaded()) {
        st.SkipWithError("no commands file");
        return;
    }
    wsrec *ws = bigsheet();
    std::string path = tmpname("read");
    seeds::save(ws, path);
    // The sheet has served its purpose once the file is on disk; dropping it lets the timed reads
    // start from an empty engine.
    engine_reset();
    uchar n[LSTR_BUF + 1];
    seeds::lcopy(n, path.c_str());
    for (auto _ : st) {
        // Both checks are needed: the sheet just read is reached through www, which is freed
        // below.
        if (!ssopenfile(n, nullptr) || !www) {
            st.SkipWithError("open failed");
            // Leaves the loop instead of returning, so the file is still removed.
            break;
        }
        // Freeing is left out of the time, but it must happen on each pass or the sheets would
        // pile up in memory.
        st.PauseTiming();
        free_ws(www, 1);
        st.ResumeTiming();
    }
    unlink(path.c_str());
    engine_reset();
}
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
