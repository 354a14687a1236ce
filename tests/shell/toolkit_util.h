// The program's start-up steps run inside the test process, on the
// fixture's server: the toolkit, the options, the colours and the menu bar,
// once per process.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/startup.h"
#include "support/xharness.h"

namespace tk {

// The trace file of this process.
inline std::string &trace_file() {
    static std::string f;
    return f;
}

// 1 when the toolkit runs (started now or before).
inline bool started() {
    static int state = 0;
    if (state) return state == 1;
    state = 2;
    std::string d = vxt::fixture_display();
    if (d.empty()) return false;
    setenv("DISPLAY", d.c_str(), 1);
    char tmpl[] = "/tmp/vxtrace.XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return false;
    close(fd);
    trace_file() = tmpl;
    std::atexit([] { unlink(trace_file().c_str()); });
    setenv("VORLEX_TRACE", tmpl, 1);
    static char a0[] = "test_shell", a1[] = "-xrm", a2[] = "Vorlex.ignoreFocus: True", a3[] = "-dpix", a4[] = "0",
                a5[] = "-noBlink", a6[] = "-noOptimize";
    static char *argv[] = {a0, a1, a2, a3, a4, a5, a6, nullptr};
    int argc = 7;
    if (start_handlers() || get_all_envs() || start_toolkit(&argc, argv)) return false;
    state = 1;
    return true;
}

inline std::string trace_text() {
    std::ifstream f(trace_file());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs f with standard error going to a file; what it wrote.
template <class F> std::string capture_stderr(F f) {
    char tmpl[] = "/tmp/vxerr.XXXXXX";
    int fd = mkstemp(tmpl);
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(tmpl);
    std::stringstream s;
    s << in.rdbuf();
    close(fd);
    unlink(tmpl);
    return s.str();
}

}  // namespace tk
