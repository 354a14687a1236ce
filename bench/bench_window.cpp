// The program on a private X server: launch until its window is mapped,
// the CPU time an idle program uses over 10 s (the loop must wait, not
// spin), and cursor keys over a filled sheet until a traced entry, sent
// at the sender's pace or queued while the program is stopped. Run
// with VORLEX set to the installation tree of a release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <signal.h>
#include <unistd.h>

#include "support/xharness.h"

namespace {

vxt::xserver &server() {
    static vxt::xserver x;
    if (x.pid < 0) x.start(vxt::standard_server_args());
    return x;
}

// User and system CPU seconds of the process so far.
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

void BM_LaunchToWindowMapped(benchmark::State &state) {
    std::string d = server().display;
    for (auto _ : state) {
        vxt::program p;
        p.display = d;
        auto t0 = std::chrono::steady_clock::now();
        if (!p.start()) {
            state.SkipWithError("the program did not start");
            break;
        }
        unsigned long w = vxt::wait_window(d, "Vorlex", 30);
        auto t1 = std::chrono::steady_clock::now();
        if (!w) {
            state.SkipWithError("no window");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        vxt::send_delete(d, w);
        p.wait(30);
    }
}
BENCHMARK(BM_LaunchToWindowMapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleCpuOverTenSeconds(benchmark::State &state) {
    std::string d = server().display;
    for (auto _ : state) {
        vxt::program p;
        p.display = d;
        if (!p.start() || !vxt::wait_window(d, "Vorlex", 30)) {
            state.SkipWithError("no window");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double c0 = cpu_seconds(p.pid);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        double c1 = cpu_seconds(p.pid);
        state.counters["cpu_ms_per_10s"] = (c1 - c0) * 1000.0;
        state.SetIterationTime(c1 - c0);
        p.signal(SIGTERM);
        p.wait(30);
    }
}
BENCHMARK(BM_IdleCpuOverTenSeconds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The program on a sheet of 30,000 filled rows in a scratch folder, the
// pointer in its window; stopped and the folder removed at the end.
struct RowsSheet {
    std::string dir;
    vxt::program p;
    unsigned long w = 0;
    // The window, or 0 with the reason given to the benchmark.
    unsigned long open(benchmark::State &state, const std::string &d) {
        char tmpl[] = "/tmp/vxbenchkeysXXXXXX";
        if (!mkdtemp(tmpl)) {
            state.SkipWithError("no scratch directory");
            return 0;
        }
        dir = tmpl;
        const std::string file = dir + "/rows.txt";
        {
            std::ofstream f(file);
            for (int r = 1; r <= 30000; r++) f << r << '\t' << r * 2 << '\t' << r * 3 << '\n';
        }
        p.display = d;
        p.args = {file};
        if (p.start()) w = vxt::wait_window(d, "rows.txt", 60);
        if (!w || !p.wait_trace("command\topen \"" + file + "\"", 60)) {
            state.SkipWithError("no sheet window");
            return w = 0;
        }
        vxt::move(d, w, 600, 600);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return w;
    }
    ~RowsSheet() {
        p.signal(SIGTERM);
        p.wait(30);
        if (dir.empty()) return;
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str())) {}
    }
};

// 2,000 Down keys sent through XTEST to a window over 30,000 filled rows,
// timed until the number typed after them is traced as the entry of the
// cell 2,000 rows further down. Each iteration goes on from the row the
// last one's Return moved to.
void BM_DownKeysUntilTraced(benchmark::State &state) {
    const std::string d = server().display;
    const int keys = 2000;
    RowsSheet sheet;
    vxt::program &p = sheet.p;
    if (sheet.open(state, d)) {
        int row = 1, sent = 0;
        double total = 0;
        for (auto _ : state) {
            row += keys;
            sent += keys;
            const std::string marker = "command\tput 12, A" + std::to_string(row);
            auto t0 = std::chrono::steady_clock::now();
            vxt::run({"xdotool", "key", "--delay", "0", "--repeat", std::to_string(keys), "--repeat-delay", "0", "Down"},
                     {{"DISPLAY", d}});
            vxt::type(d, "12");
            vxt::key(d, "Return");
            if (!p.wait_trace(marker, 120)) {
                state.SkipWithError("the marker line did not come");
                break;
            }
            auto t1 = std::chrono::steady_clock::now();
            const double s = std::chrono::duration<double>(t1 - t0).count();
            state.SetIterationTime(s);
            total += s;
            row++;  // Return moved the cursor down
        }
        if (sent) state.counters["ms_per_key"] = total * 1000.0 / sent;
    }
}
BENCHMARK(BM_DownKeysUntilTraced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same keys queued: the program is stopped while range(0) Down keys,
// "12" and Return are sent, then continued, and timed until the entry is
// traced, the trace file read every 0.2 ms. With no Down keys this is one
// typed entry up to its traced put. Leaves out the sender's own pace,
// which the test above includes.
void BM_QueuedKeysUntilTraced(benchmark::State &state) {
    const std::string d = server().display;
    const int keys = int(state.range(0));
    RowsSheet sheet;
    vxt::program &p = sheet.p;
    if (sheet.open(state, d)) {
        int row = 1;
        double total = 0;
        for (auto _ : state) {
            row += keys;
            const std::string marker = "command\tput 12, A" + std::to_string(row);
            p.signal(SIGSTOP);
            if (keys)
                vxt::run({"xdotool", "key", "--delay", "0", "--repeat", std::to_string(keys), "--repeat-delay", "0",
                          "Down"},
                         {{"DISPLAY", d}});
            vxt::type(d, "12");
            vxt::key(d, "Return");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            auto t0 = std::chrono::steady_clock::now();
            p.signal(SIGCONT);
            bool seen = false;
            while (!seen && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60)) {
                for (auto &l : p.trace_lines())
                    if (l == marker) seen = true;
                if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            auto t1 = std::chrono::steady_clock::now();
            if (!seen) {
                state.SkipWithError("the marker line did not come");
                break;
            }
            const double secs = std::chrono::duration<double>(t1 - t0).count();
            state.SetIterationTime(secs);
            total += secs;
            row++;  // Return moved the cursor down
        }
        if (keys && state.iterations()) state.counters["ms_per_key"] = total * 1000.0 / double(keys * state.iterations());
    }
}
BENCHMARK(BM_QueuedKeysUntilTraced)->Arg(2000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
