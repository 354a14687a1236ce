// Screen driver benchmark of text, borders and 3-D labels drawn into a
// pixmap. Needs an X server in DISPLAY, e.g.
//   Xvfb :9 -screen 0 1280x1024x24 -dpi 100 & DISPLAY=:9 build/x/bench_text
// Each benchmark reports the time per item (texts, borders, labels).
#include <benchmark/benchmark.h>

#include "shell/wind.h"
#include "xbench.h"

namespace {
uchar helv[] = "\x09helvetica";
uchar label[] = "\x0bTotal sales";

bool start() { return bench_display("bench_text", true); }

// 10000 short texts in one drawn style (the argument: 0 plain, then the
// style bits), justified, at the pen and turned.
void BM_Texts(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    benchport p;
    fontrec f{blackrgb, 12, u8(state.range(0)), helv};
    SSetFont(&f);
    const int N = 10000;
    for (auto _ : state) {
        for (int i = 0; i < N; i++) {
            coor at = mkcoor(s16(10 + (i % 20) * 48), s16(20 + (i / 20) % 40 * 19));
            switch (i % 3) {
            case 0: SJustifyText(at, label, 1 | 4); break;
            case 1:
                SMoveTo(at);
                DDrawString(label);
                break;
            default: SRotateText(at, label, 0, 90, 0); break;
            }
        }
        XSync(display, False);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Texts)->Arg(0)->Arg(FONT_UNDERLINE)->Arg(FONT_OUTLINE)->Arg(FONT_SHADOW)->Arg(FONT_DOUBLEUNDERLINE)
    ->Unit(benchmark::kMillisecond);

// 1000 borders of one frame kind (the argument is the style byte).
void BM_Borders(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    benchport p;
    border b{};
    b.fill = drsetpattern(background, 1);
    b.fillback = drsetpattern(background, u8(state.range(0)));
    b.shadow = drsetpattern(greyrgb, 1);
    b.shadowback = mkdrcolor(255, 255, 255, 128);
    b.frame = pen{blackrgb, whitergb, 15};
    b.shadowdx = b.shadowdy = 60;
    const int N = 1000;
    for (auto _ : state) {
        for (int i = 0; i < N; i++) {
            s16 x = s16((i % 25) * 40), y = s16((i / 25) % 40 * 20);
            DPaintBorder(&b, rctg{y, x, s16(y + 17), s16(x + 37)});
        }
        XSync(display, False);
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Borders)->Arg(4)->Arg(4 | 1)->Arg(4 | 2)->Arg(8)->Arg(12)->Arg(16)->Arg(4 | 32)->Arg(20)->Arg(20 | 64)
    ->Arg(20 | 128)->Arg(24)->Arg(28)->Unit(benchmark::kMillisecond);

// 100 labels on the faces of a turned 3-D box.
void BM_Labels3D(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no X server");
        return;
    }
    benchport p;
    DSetViewport(rctg{0, 0, 799, 999});
    DSetWorld(rctg{0, 0, 14400, 14400}, 1);
    D3DSetScale();
    coor3d lo{0, 0, 0}, hi{1000, 1000, 1000};
    view3d v{30, 30, 50, 50, 400};
    D3DSetWorld(&lo, &hi, &v, 1);
    fontrec f{blackrgb, 10, 0, helv};
    D3DSetFont(&f);
    const int N = 100;
    for (auto _ : state) {
        for (int i = 0; i < N; i++) {
            coor3d at{s16(i * 10), 0, s16((i % 10) * 100)};
            S3DJustifyText(&at, s16(i % 2 ? 0 : 1), 2, 1, label);
        }
        XSync(display, False);
    }
    DSetWorldOff();
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_Labels3D)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
