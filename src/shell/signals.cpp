// Signals and the X and toolkit error handlers.
//
// The signal handlers only write the signal's number into a self-pipe; the
// event loop's wait watches the pipe (and dialogs' loops get it as a
// toolkit input) and drain_signals does the work in the main flow.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/startup.h"
#include "shell/xfcn.h"

namespace {

int sigpipe[2] = {-1, -1};

void to_pipe(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    if (sigpipe[1] >= 0) {
        ssize_t w = write(sigpipe[1], &b, 1);
        (void)w;
    }
    errno = saved;
}

volatile sig_atomic_t endpending = 0;  // a termination signal came

void kill_child_signal(int sig) {
    endpending = 1;
    to_pipe(sig);
}
void catch_child_signal(int sig) { to_pipe(sig); }

void fatal_end() {
    xfcnexit();
    std::fflush(stderr);
    _exit(1);
}

int NonFatalXError(Display *, XErrorEvent *) { return 0; }

int FatalXError(Display *) {
    std::fputs("Fatal X error!\n", stderr);
    fatal_end();
    return 0;
}

void ignore_warning(String) {}
void ignore_warning_msg(String, String, String, String, String *, Cardinal *) {}

// The database text with the parameters put in for its %s conversions
// (at most ten, never more than given); other conversions stay as they are.
std::string substitute(const char *text, String *params, Cardinal count) {
    if (count > 10) count = 10;
    std::string out;
    Cardinal used = 0;
    for (const char *p = text; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            if (used < count && params && params[used]) out += params[used];
            used++;
            p++;
        } else {
            out += *p;
        }
    }
    return out;
}

void HLFatalXtError(String name, String type, String cls, String defaultp, String *params, Cardinal *count) {
    char buffer[1000];
    XtAppGetErrorDatabaseText(ap_context, name, type, cls, defaultp, buffer, sizeof buffer, nullptr);
    buffer[sizeof buffer - 1] = 0;
    Cardinal n = count ? *count : 0;
    if (n == 0)
        std::fprintf(stderr, "Fatal Xt error: %s\n", buffer);
    else
        std::fprintf(stderr, "Fatal Xt error %s \n", substitute(buffer, params, n).c_str());
    fatal_end();
}

void LLFatalXtError(String message) {
    std::fprintf(stderr, "Fatal Xt error:%s\n", message ? message : "");
    fatal_end();
}

void on(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

int start_handlers() {
    if (sigpipe[0] < 0) {
        if (pipe2(sigpipe, O_NONBLOCK | O_CLOEXEC) != 0) sigpipe[0] = sigpipe[1] = -1;
    }
    on(SIGINT, SIG_IGN);
    on(SIGPIPE, SIG_IGN);
    on(SIGQUIT, kill_child_signal);
    on(SIGTERM, kill_child_signal);
    on(SIGHUP, kill_child_signal);
    on(SIGCHLD, catch_child_signal);
    XSetErrorHandler(NonFatalXError);
    XSetIOErrorHandler(FatalXError);
    return 0;
}

void install_xt_handlers(XtAppContext app) {
    XtAppSetWarningHandler(app, ignore_warning);
    XtAppSetWarningMsgHandler(app, ignore_warning_msg);
    XtAppSetErrorMsgHandler(app, HLFatalXtError);
    XtAppSetErrorHandler(app, LLFatalXtError);
}

int signal_pipe_fd() { return sigpipe[0]; }

bool end_signal_pending() { return endpending != 0; }

void drain_signals() {
    if (sigpipe[0] < 0) return;
    unsigned char buf[64];
    bool child = false, end = false;
    for (;;) {
        ssize_t n = read(sigpipe[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == SIGCHLD) child = true;
            else if (buf[i] == SIGQUIT || buf[i] == SIGTERM || buf[i] == SIGHUP) end = true;
        }
    }
    if (end) fatal_end();
    if (child) {
        // Only the providers' own children are reaped: a print command's
        // child is waited for by its own code.
        s32 pids[64];
        u16 n = xfcnpids(pids, 64);
        for (u16 i = 0; i < n; i++) {
            int st;
            if (waitpid(pids[i], &st, WNOHANG) == pids[i]) remove_external(pids[i]);
        }
    }
}
