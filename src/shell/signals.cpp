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
#include <new>
#include <string>

#include "lib/cmdfile.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/xlate.h"
#include "lib/reserve.h"
#include "shell/startup.h"
#include "shell/xfcn.h"
#include "sheetwin/autosave.h"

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

enum : s16 { TXT_KEPT = 2914, TXT_LASTKEPT = 2915 };

volatile sig_atomic_t ending = 0;

// The list of copies kept at a fatal end, in the home folder: one path a
// line, read and removed by the next start.
std::string keptlist() {
    const char *home = home_dir && *home_dir ? home_dir : getenv("HOME");
    if (!home || !*home) return std::string();
    std::string p = home;
    if (p.back() != '/') p += '/';
    return p + ".vorlex_kept";
}

void note_kept(const std::string &path) {
    const std::string list = keptlist();
    if (list.empty()) return;
    const int fd = ::open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = path + "\n";
    ssize_t w = write(fd, line.data(), line.size());
    (void)w;
    close(fd);
}

// The message text n with one %s, or the fallback before the commands
// file is read.
std::string withpath(s16 n, const char *fallback) {
    const char *t = cgetmess(n);
    return t && std::strstr(t, "%s") ? std::string(t) : std::string(fallback);
}

// The end the program cannot avoid: the changed sheets go to their
// auto-save copies first (with the reserve's room), each named on standard
// error and in the list the next start reads.
void fatal_end() {
    if (!ending) {
        ending = 1;
        vxreserve_release();
        const std::vector<std::string> kept = ssrescue();
        for (const std::string &internal : kept) {
            std::string path = internal;
            fname_wc2ec(reinterpret_cast<uchar *>(path.data()), u32(path.size()));
            const std::string text = withpath(TXT_KEPT, "Unsaved work was kept in %s") + "\n";
            std::fprintf(stderr, text.c_str(), path.c_str());
            note_kept(path);
        }
    }
    xfcnexit();
    std::fflush(stderr);
    _exit(1);
}

// Past every reserve: the end, with the save.
[[noreturn]] void no_room_left(const char *what) {
    std::fprintf(stderr, "Fatal Xt error Cannot perform %s \n", what);
    fatal_end();
    _exit(1);
}

// The C++ allocator's shortage: the reserve once, then the end with the save.
void new_shortage() {
    if (!vxreserve_release()) no_room_left("new");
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
    vxreserve_take();
    std::set_new_handler(new_shortage);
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

// The toolkit's allocators, in place of its own: a shortage gives back the
// reserve and tries again, so that the message of the shortage shows and the
// program goes on; only past the reserve does the program end, saving first.
extern "C" {
char *XtMalloc(Cardinal size) {
    void *p = std::malloc(size ? size : 1);
    if (!p && vxreserve_release()) p = std::malloc(size ? size : 1);
    if (!p) no_room_left("malloc");
    return static_cast<char *>(p);
}

char *XtCalloc(Cardinal n, Cardinal size) {
    if (!n || !size) n = size = 1;
    void *p = std::calloc(n, size);
    if (!p && vxreserve_release()) p = std::calloc(n, size);
    if (!p) no_room_left("calloc");
    return static_cast<char *>(p);
}

char *XtRealloc(char *old, Cardinal size) {
    if (!size) size = 1;
    void *p = std::realloc(old, size);
    if (!p && vxreserve_release()) p = std::realloc(old, size);
    if (!p) no_room_left("realloc");
    return static_cast<char *>(p);
}
}

void name_kept_copies() {
    const std::string list = keptlist();
    if (list.empty()) return;
    const int fd = ::open(list.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 && text.size() < 65536;) text.append(buf, size_t(n));
    close(fd);
    unlink(list.c_str());
    const std::string form = withpath(TXT_LASTKEPT, "Unsaved work of the last run is in %s");
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string path = text.substr(at, end - at);
        at = end + 1;
        if (path.empty()) continue;
        std::fprintf(stderr, (form + "\n").c_str(), path.c_str());
        if (!shown.empty()) shown += ", ";
        shown += path;
    }
    if (shown.empty()) return;
    fname_ec2wc(reinterpret_cast<uchar *>(shown.data()), u32(shown.size()));
    char line[LSTR_BUF];
    std::snprintf(line, sizeof line, form.c_str(), shown.c_str());
    serrorc(line, TXT_LASTKEPT);
}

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
