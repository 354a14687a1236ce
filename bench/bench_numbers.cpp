// Number texts read and written as file readers and the text save meet
// them: short decimals, integers and long mantissas read by the reader and
// by its general path; General numbers of 15 digits formatted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/numfmt.h"
#include "lib/numparse.h"

namespace {

std::vector<std::string> texts(int kind) {
    std::mt19937_64 rng(7);
    std::vector<std::string> t;
    char buf[48];
    for (int i = 0; i < 4096; i++) {
        if (kind == 0) snprintf(buf, sizeof buf, "%d.25", int(rng() % 200000));
        else if (kind == 1) snprintf(buf, sizeof buf, "%d", int(rng() % 100000));
        else snprintf(buf, sizeof buf, "%.21g", double(rng()) / 3.0);
        t.emplace_back(buf);
    }
    return t;
}

template <void (*Read)(const uchar **, double *, const uchar *)> void readall(benchmark::State &state) {
    const std::vector<std::string> t = texts(int(state.range(0)));
    double sum = 0;
    for (auto _ : state)
        for (const std::string &s : t) {
            const uchar *p = reinterpret_cast<const uchar *>(s.data());
            double v;
            Read(&p, &v, p + s.size());
            sum += v;
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * int64_t(t.size()));
}

void BM_Zoratof(benchmark::State &s) { readall<zoratof>(s); }
void BM_ZoratofGeneral(benchmark::State &s) { readall<zoratof_general>(s); }

void BM_NformatGeneral(benchmark::State &state) {
    std::vector<double> v;
    std::mt19937_64 rng(9);
    for (int i = 0; i < 4096; i++) v.push_back(i % 2 ? double(rng() % 200000) + 0.25 : double(rng()) / 7.0);
    uchar out[LSTR_BUF];
    for (auto _ : state)
        for (double x : v) {
            nformat(&x, out, 15, nullptr);
            benchmark::DoNotOptimize(out[1]);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(v.size()));
}

}  // namespace

// Argument: 0 short decimals, 1 integers, 2 mantissas of 21 digits.
BENCHMARK(BM_Zoratof)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_ZoratofGeneral)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_NformatGeneral);
BENCHMARK_MAIN();
