// Invalidating 10 000 rectangles of one window and painting them: one
// queue entry, one call of the update slot.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "graphics/graphics.h"
#include "shell/paint.h"
#include "shell/window.h"

namespace {

// Every pass queues its rectangles on one stack-built window through the port chosen by SSetPort,
// reads the queue length, then lets do_my_events deliver the update to count_update. The two
// tallies are compared with the iteration count after the loop, and a mismatch aborts the program.
// The regions are created and destroyed here, outside the timing.
int updates = 0;
void count_update(wind *, coor, coor) { updates++; }

void BM_Invalidate10000(benchmark::State &state) {
    wind w{};
    w.funcs.update = count_update;
    w.updrgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    w.paintrgn = reinterpret_cast<struct _XRegion *>(XCreateRegion());
    w.port.portrect = rctg{0, 0, 767, 1023};
    SSetPort(&w);
    u32 entries = 0;
    updates = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            // For i = 100, t is 1300 % 760 = 540 and l is 2900 % 1000 = 900. The bottom is at most
            // 766 and the right at most 1022, inside the port.
            s16 t = s16((i * 13) % 760), l = s16((i * 29) % 1000);
            WNInvalidateRectangle(rctg{t, l, s16(t + 7), s16(l + 23)});
        }
        entries += ownqueue_count();
        do_my_events();
    }
    if (entries != u32(state.iterations()) || updates != int(state.iterations())) {
        std::fprintf(stderr, "expected one entry and one update per pass\n");
        std::abort();
    }
    state.counters["entries_per_pass"] = double(entries) / double(state.iterations());
    state.counters["updates_per_pass"] = double(updates) / double(state.iterations());
    SSetPort(nullptr);
    XDestroyRegion(reinterpret_cast<Region>(w.updrgn));
    XDestroyRegion(reinterpret_cast<Region>(w.paintrgn));
    if (w.port.cliprgn) XDestroyRegion(reinterpret_cast<Region>(w.port.cliprgn));
}
BENCHMARK(BM_Invalidate10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
