// Text-field benchmark: 200000 bytes in 5000 paragraphs loaded, laid out
// wrapped and unwrapped, paged through and selected whole, in a pixmap
// port. Needs an X server in DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_edit
#include <benchmark/benchmark.h>

#include <string>

#include "controls/edit.h"
#include "shell/wind.h"
#include "xbench.h"

namespace {
uchar helv[] = "\x09helvetica";

bool start() { return bench_display("bench_edit", true); }

// The shared benchmark port, made current.
struct pixport : benchport {
    pixport() { SSetPort(&w); }
};

// 5000 paragraphs of 40 bytes: words of 4 to 8 letters.
const std::string &bigtext() {
    static std::string t;
    if (t.empty()) {
        for (int p = 0; p < 5000; p++) {
            std::string line;
            int w = 0;
            while (line.size() < 39) {
                line += std::string(size_t(4 + (p + w) % 5), char('a' + (p * 7 + w) % 26));
                line += ' ';
                w++;
            }
            line.resize(39);
            t += line + "\r";
        }
    }
    return t;
}

void painter(ctdrawfn fn, ctrl *c) {
    fn(c);
}

ctrl *field(u16 flags, s16 width) {
    fontrec f{blackrgb, 12, 0, helv};
    ctrl *c = ctaddfield(nullptr, &f);
    c->inner = rctg{0, 0, 299, s16(width - 1)};
    c->frame.fill = mkdrcolor(255, 255, 255, 1);
    c->k.field.flags |= flags;
    return c;
}

// A 150-pixel field holding text, laid out once (arg: 1 without word wrap).
ctrl *loaded(const std::string &t, s64 nowrap) {
    ctrl *c = field(nowrap ? EDF_NOWRAP : 0, 150);
    edloadtext(c, reinterpret_cast<const u8 *>(t.data()), s32(t.size()), nullptr);
    edpaint(c);
    return c;
}

// arg 0: word wrap on (a 150-pixel field: about three lines a paragraph), 1: off.
void BM_LoadAndLayout(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    pixport p;
    const std::string &t = bigtext();
    ctrl *c = field(state.range(0) ? EDF_NOWRAP : 0, 150);
    for (auto _ : state) {
        edloadtext(c, reinterpret_cast<const u8 *>(t.data()), s32(t.size()), nullptr);
        edpaint(c);
    }
    state.counters["lines"] = c->k.field.nlines;
    CTRemove(nullptr, c);
}
BENCHMARK(BM_LoadAndLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pages down through the whole text with the movement key, painting.
void BM_PageThrough(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    pixport p;
    ctrl *c = loaded(bigtext(), state.range(0));
    s64 pages = 0;
    for (auto _ : state) {
        edselect(c, 0, 0, nullptr);
        edsetline(c, 0, nullptr);
        while (c->k.field.topline + c->k.field.nvisible < c->k.field.nlines) {
            edmovekey(c, 7, 0, painter);
            pages++;
        }
    }
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kAvgIterations);
    CTRemove(nullptr, c);
}
BENCHMARK(BM_PageThrough)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SelectAll(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    pixport p;
    ctrl *c = loaded(bigtext(), state.range(0));
    p.w.wflags |= WFLAG_ACTIVE;
    edactivate(c, 1, nullptr);
    for (auto _ : state) {
        edselect(c, 0, 0, painter);
        edselect(c, 0, c->k.field.length, painter);
    }
    CTRemove(nullptr, c);
}
BENCHMARK(BM_SelectAll)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Time per typed key in the middle line of a text of range(0) lines,
// range(1) 1 without word wrap; each key is typed and taken back.
void BM_Typing(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    pixport p;
    std::string t;
    for (int i = 0; i < state.range(0); i++) t += "line " + std::to_string(i) + " of the typing test\r";
    ctrl *c = loaded(t, state.range(1));
    p.w.wflags |= WFLAG_ACTIVE;
    edactivate(c, 1, nullptr);
    s32 at = c->k.field.lines[c->k.field.nlines / 2].start + 3;
    edselect(c, at, at, nullptr);
    edinview(c, 1, painter);
    for (auto _ : state) {
        edkey(c, 'x', 0, painter);
        edkey(c, 8, 0, painter);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    CTRemove(nullptr, c);
}
BENCHMARK(BM_Typing)->Args({10, 0})->Args({10, 1})->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
