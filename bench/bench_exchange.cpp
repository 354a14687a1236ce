// Exchange with other programs: decoding a 2000 x 2000 GIF, 10 000 calls to
// an external-function provider, and putting and getting 1 MB of text on
// the X clipboard (DISPLAY must name a server). Run with VORLEX set to the
// installation tree.
#include <benchmark/benchmark.h>
// after benchmark
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/valstack.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/startup.h"
#include "shell/xclip.h"
#include "shell/xfcn.h"
#include "../tests/support/xshell.h"

namespace {

// The directory is made on the first call and its name kept in d, so the GIF and the provider
// share it. mkdtemp writes the six random characters over the X's, which is why t is a writable
// array and not a pointer to a literal.
std::string scratch() {
    static std::string d;
    if (d.empty()) {
        char t[] = "/tmp/vxbench.XXXXXX";
        if (!mkdtemp(t)) abort();
        d = t;
    }
    return d;
}

// An empty vector is how a failed convert command reaches BM_DecodeGif2000, which then skips.
std::vector<u8> gif_file() {
    std::string f = scratch() + "/big.gif";
    std::string cmd = "convert -size 2000x2000 plasma:fractal -colors 256 GIF87:" + f;
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(f, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

void BM_DecodeGif2000(benchmark::State &state) {
    // Static because the benchmark library may call this function several times while it settles
    // the iteration count; the picture is generated once.
    static std::vector<u8> file = gif_file();
    if (file.empty()) {
        state.SkipWithError("no ImageMagick");
        return;
    }
    for (auto _ : state) {
        pictdata d{};
        if (!WNDecodeGif(file.data(), u32(file.size()), &d)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(d.pixels);
        WNFreePictData(&d);
    }
    // Counts the decoded picture at one byte a pixel, 4,000,000 for each iteration, not the size
    // of the compressed file.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2000 * 2000);
}
BENCHMARK(BM_DecodeGif2000)->Unit(benchmark::kMillisecond);

void BM_ProviderCalls10000(benchmark::State &state) {
    // The script is found from this source's own path: bench/bench_exchange.cpp gives
    // bench/../tests/shell/peer/xfcn_provider.py. A relative path therefore resolves only from the
    // directory the compiler ran in.
    std::string src = __FILE__;
    src = src.substr(0, src.rfind('/')) + "/../tests/shell/peer/xfcn_provider.py";
    char m[21];
    xfcnmarker(m);
    std::string prov = scratch() + "/bprov";
    if (std::system(("python3 " + src + " build " + prov + " " + m).c_str()) != 0) {
        state.SkipWithError("no provider");
        return;
    }
    // Names are passed as a count byte followed by the characters. With the scratch directory in
    // /tmp the path has 25 characters, so the first byte is 25.
    std::string l = std::string(1, char(prov.size())) + prov;
    xfcninit();
    if (!xfcnget(reinterpret_cast<const uchar *>(l.c_str()))) {
        state.SkipWithError("not started");
        return;
    }
    // The octal escapes are the count bytes. They end at the first character that is no octal
    // digit, so the b and the A stay part of the names.
    const uchar mod[] = "\5bprov", fn[] = "\3ADD";
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            valrec a[2]{}, r{};
            pushdouble(&a[0], i);
            pushdouble(&a[1], 1);
            xfcnexec(a, 2, &r, mod, fn);
            if (r.type != VT_NUMBER) state.SkipWithError("call failed");
        }
    }
    // Start and stop of the provider lie outside the loop, so only the calls are timed.
    xfcnexit();
}
// The fixed count gives 30,000 calls in one run and spares the repeated runs, each with a new
// build and start, that finding a count would take.
BENCHMARK(BM_ProviderCalls10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ok is -1 before the first try, 0 after a failure and 1 when ready. It is set to 0 ahead of the
// steps that can fail, so a failed set-up is not tried again for the next text size.
bool clip_open() {
    static int ok = -1;
    if (ok >= 0) return ok == 1;
    ok = 0;
    if (!vxt::open_clip_shell(nullptr)) return false;
    if (!inittransbuf()) return false;
    ok = 1;
    return true;
}

void BM_ClipboardText(benchmark::State &state) {
    if (!clip_open()) {
        state.SkipWithError("no X server in DISPLAY");
        return;
    }
    // The line has 27 bytes, so the loop overshoots and the resize cuts: for 65,536 bytes it
    // appends 2,428 lines, 65,556 bytes, and drops 20.
    std::string text;
    while (text.size() < size_t(state.range(0))) text += "a line of text\tand a field\r";
    text.resize(size_t(state.range(0)));
    for (auto _ : state) {
        // t only points into text, which must outlive the put; the buffer that comes back in
        // back.text is released here in each iteration.
        ctext t{u32(text.size()), reinterpret_cast<uchar *>(text.data())};
        if (CBPutClipboard(&t, CB_TEXT) != 1) state.SkipWithError("put failed");
        ctext back{};
        if (CBGetClipboard(&back, CB_TEXT, nullptr) != 1 || back.len != text.size()) state.SkipWithError("get failed");
        vxfree(back.text);
    }
    // Doubled because each byte is put once and got once.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()) * 2);
}
BENCHMARK(BM_ClipboardText)->Unit(benchmark::kMillisecond)->Arg(1 << 16)->Arg(1 << 18)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
