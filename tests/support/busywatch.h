// Whether the running program is at work: its processor time and that of
// the fixture's X server that draws for it, and the wait until both rest.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vxt {

inline long long steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct busywatch {
    pid_t program = 0, server = 0;

    // The server of the fixture VX_XDIR names.
    explicit busywatch(pid_t prog) : program(prog) {
        std::ifstream f(std::string(getenv("VX_XDIR") ? getenv("VX_XDIR") : "") + "/xvfb.pid");
        f >> server;
    }
    static long long runtime(pid_t pid) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
        long long t = 0;
        f >> t;
        return t;
    }
    // Processor time so far (ns) of the program and the server.
    long long runtime() const { return runtime(program) + (server > 0 ? runtime(server) : 0); }
    // The program's state letter.
    char state() const {
        std::ifstream f("/proc/" + std::to_string(program) + "/stat");
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const size_t at = s.rfind(')');
        return at != std::string::npos && at + 2 < s.size() ? s[at + 2] : '?';
    }
    // Until the program is asleep and neither it nor the server has used
    // processor time for ms milliseconds: the milliseconds from t0
    // (steady_ms) to the start of that rest, or -1 when none came within
    // the seconds.
    long long rest(long long t0, int ms, double seconds) const {
        long long last = runtime(), since = steady_ms();
        while (steady_ms() - t0 < seconds * 1000) {
            usleep(5000);
            const long long t = runtime();
            if (t != last || state() != 'S') since = steady_ms();
            last = t;
            if (steady_ms() - since >= ms) return since - t0;
        }
        return -1;
    }
    // Until the two have used ns of processor time since the call, at most
    // the seconds; whether they did.
    bool worked(long long ns, double seconds) const {
        const long long from = runtime(), t0 = steady_ms();
        while (runtime() - from < ns && steady_ms() - t0 < seconds * 1000) usleep(5000);
        return runtime() - from >= ns;
    }
};

}  // namespace vxt
