// Window-test helpers: servers, the program, input and screens.
#include "support/xharness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Runs X servers, the program and outside tools as child processes, feeds them input and reads
// back their windows, pixels and output. A child is forked with its output going to scratch files,
// polled until it exits or its time is up, and the files are then read. Window searches poll the
// server in the same way, on a fresh connection each time, and return 0 or false when the time
// runs out. Mouse input is given in window coordinates, turned into screen coordinates and passed
// to xdotool, while close and Motif requests go out as client messages. A program keeps its
// scratch directory until it is destroyed, so its trace and error text can still be read after it
// ends.
extern char **environ;

namespace vxt {

namespace {

// The monotonic clock keeps deadlines right when the system's time of day is changed.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string slurp(const std::string &file) {
    std::ifstream f(file, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The environment of a child: ours with the changes applied.
std::vector<std::string> child_env(const std::map<std::string, std::optional<std::string>> &changes) {
    std::vector<std::string> out;
    for (char **e = environ; *e; e++) {
        std::string kv = *e;
        std::string k = kv.substr(0, kv.find('='));
        // Names with a change are left out here and added below, so a changed name appears once;
        // one mapped to nullopt is not added again and is thus unset for the child.
        if (!changes.count(k)) out.push_back(kv);
    }
    for (auto &[k, v] : changes)
        if (v) out.push_back(k + "=" + *v);
    return out;
}

// The pointers lead into the strings of v, which must outlive the result and stay unchanged while
// it is used. The null at the end is what the exec calls stop at.
std::vector<char *> cstrs(std::vector<std::string> &v) {
    std::vector<char *> p;
    for (auto &s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Forks and runs argv in dir with env; out and err go to the files (or
// /dev/null when empty). The child's own process group lets a kill reach
// only it.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string &dir,
            const std::string &outfile, const std::string &errfile) {
    // Both arrays are built before the fork, so the child need not build them between fork and
    // exec.
    auto av = cstrs(argv);
    auto ev = cstrs(env);
    pid_t pid = fork();
    // The parent leaves here, with -1 when the fork failed; callers test for pid > 0.
    if (pid != 0) return pid;
    int in = open("/dev/null", O_RDONLY);
    int o = open(outfile.empty() ? "/dev/null" : outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errfile.empty() ? "/dev/null" : errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // Descriptors inherited from the test, such as X connections and pipes, would otherwise stay
    // open in the child for as long as it runs.
    for (int fd = 3; fd < 256; fd++) close(fd);
    // A failed chdir shows up as status 126 and a failed exec as 127. _exit ends the child without
    // running the test program's exit handlers or flushing its copied buffers.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    // Ignored signals stay ignored across exec, so the defaults are put back first.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    execvpe(av[0], av.data(), ev.data());
    _exit(127);
}

// Waits up to `seconds` for pid; its status, or -1 (then it is killed).
int reap(pid_t pid, double seconds) {
    double end = now() + seconds;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        // An exit code is passed on as it is; death by a signal gives 128 plus its number, so
        // SIGKILL (9) reads as 137.
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        // No such child, for instance one already waited for: there is nothing to kill.
        if (r < 0 && errno != EINTR) return -1;
        if (now() > end) {
            kill(pid, SIGKILL);
            // This wait blocks, but SIGKILL cannot be caught, and without it the dead child would
            // stay behind as a zombie.
            waitpid(pid, &st, 0);
            return -1;
        }
        pause_ms(20);
    }
}

std::string scratch_dir() {
    const char *t = getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/vxtest.XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so tmpl holds the real path
    // afterwards.
    if (!mkdtemp(tmpl.data())) return "";
    return tmpl;
}

void remove_tree(const std::string &dir) {
    // Deletes only paths that contain the prefix made by scratch_dir, so an empty or mistaken name
    // removes nothing.
    if (dir.size() < 8 || dir.find("/vxtest.") == std::string::npos) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// One connection per call: the helpers are used rarely, and a test's own
// connection never sees their requests.
struct conn {
    Display *d;
    // d is null when the server cannot be reached, so test it before use.
    explicit conn(const std::string &name) : d(XOpenDisplay(name.c_str())) {}
    ~conn() {
        if (d) XCloseDisplay(d);
    }
};

// Returns the raw bytes of the title property, without converting their encoding, or "" when there
// is none.
std::string wmname(Display *d, Window w) {
    XTextProperty p;
    std::string out;
    if (XGetWMName(d, w, &p) && p.value) {
        out.assign(reinterpret_cast<char *>(p.value), p.nitems);
        XFree(p.value);
    }
    return out;
}

// Searches depth first, a window before its children. A window that has the name but is not
// viewable is passed over, and its children are still searched.
Window find_named(Display *d, Window w, const std::string &name) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && wmname(d, w) == name) return w;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; i++) found = find_named(d, kids[i], name);
        if (kids) XFree(kids);
    }
    return found;
}

// Other clients' windows can vanish between two requests. Xlib's default handler would then end
// the test program; with this one the failed call just reports failure.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

bool xdotool(const std::string &display, std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run(args, {{"DISPLAY", display}}, 20).status == 0;
}

bool send_client_message(const std::string &display, unsigned long win, const char *type, long l0) {
    conn c(display);
    if (!c.d) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(c.d, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected. The result tells that the request was made, not that the
    // program acted on it.
    bool ok = XSendEvent(c.d, win, False, NoEventMask, &e) != 0;
    // Pushes the request through to the server before the connection closes.
    XSync(c.d, False);
    return ok;
}

}  // namespace

bool compile_script(const std::string &text, const std::string &out) {
    const char *home = getenv("VORLEX"), *bin = getenv("VX_BINARY_DIR");
    if (!home || !bin) return false;
    const std::string source = out + ".txt";
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the compiler reads it.
    std::ofstream(source) << text;
    const std::string cmd =
        "VORLEX='" + std::string(home) + "' '" + std::string(bin) + "/mkscript' '" + source + "' '" + out + "'";
    bool ok = system(cmd.c_str()) == 0 && std::filesystem::exists(out);
    std::filesystem::remove(source);
    return ok;
}

void pause_ms(int ms) {
    // The nanosecond field must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    // An interrupted nanosleep leaves the remaining time in t, so the loop sleeps only for the
    // rest.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// ---- Servers ------------------------------------------------------------------

std::string fixture_display() {
    const char *dir = getenv("VX_XDIR");
    if (!dir || !*dir) return "";
    std::string s = slurp(std::string(dir) + "/display");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::vector<std::string> standard_server_args() {
    return {"-screen", "0", "1280x1024x24", "-dpi", "100", "-fp",
            "/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi/:unscaled,/usr/share/fonts/X11/100dpi/:unscaled"};
}

bool xserver::start(const std::vector<std::string> &args) {
    // A second start on the same object ends the earlier server first.
    stop();
    int fds[2];
    if (pipe(fds) != 0) return false;
    // With -displayfd the server picks a free display number itself and writes it, with a newline,
    // to the given descriptor once it is ready for clients.
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto av = cstrs(argv);
    pid = fork();
    if (pid == 0) {
        int nul = open("/dev/null", O_RDWR);
        dup2(nul, 0);
        dup2(nul, 1);
        dup2(nul, 2);
        // The pipe's write end must survive the exec, as the server reports its number through it.
        for (int fd = 3; fd < 256; fd++)
            if (fd != fds[1]) close(fd);
        execvp(av[0], av.data());
        _exit(127);
    }
    // While the parent held a write end too, read could not report end of file when the server
    // dies early.
    close(fds[1]);
    // Without this, read would block and the deadline below would not be checked.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string num;
    double end = now() + 30;
    while (now() < end) {
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) num.append(buf, size_t(n));
        // The number may come in pieces; the newline marks it as complete.
        if (num.find('\n') != std::string::npos) break;
        if (n == 0 || waitpid(pid, nullptr, WNOHANG) == pid) break;
        pause_ms(20);
    }
    close(fds[0]);
    while (!num.empty() && (num.back() == '\n')) num.pop_back();
    // Reached when the server could not be run, died early or wrote nothing in 30 seconds.
    if (num.empty()) {
        stop();
        return false;
    }
    display = ":" + num;
    return true;
}

void xserver::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (reap(pid, 10) < 0) kill(pid, SIGKILL);
    }
    pid = -1;
    display.clear();
}

// ---- Processes ----------------------------------------------------------------

runresult run(const std::vector<std::string> &argv, const std::map<std::string, std::optional<std::string>> &env,
              double seconds) {
    runresult r;
    std::string dir = scratch_dir();
    if (dir.empty()) return r;
    pid_t pid = spawn(argv, child_env(env), "", dir + "/out", dir + "/err");
    if (pid > 0) {
        // The files are read after the child has ended, or been killed at the timeout, so a run
        // that timed out still returns what it had written by then.
        r.status = reap(pid, seconds);
        r.out = slurp(dir + "/out");
        r.err = slurp(dir + "/err");
    }
    remove_tree(dir);
    return r;
}

unsigned long start_menubar(program &p) {
    // Sets wm and replaces args, so whatever the caller had put there is lost.
    p.wm = true;
    p.args = {"-noStartupSheet"};
    if (!p.start()) return 0;
    // Picks the display by the same rule as start, so the search looks at the server the program
    // was given.
    return wait_window(p.display.empty() ? fixture_display() : p.display, "Vorlex", 30);
}

bool program::start() {
    scratch = scratch_dir();
    if (scratch.empty()) return false;
    home = scratch + "/home";
    launch = scratch + "/launch";
    trace = scratch + "/trace";
    errfile = scratch + "/err";
    mkdir(home.c_str(), 0700);
    mkdir(launch.c_str(), 0700);
    const char *vx = getenv("VORLEX");
    std::string exe = std::string(vx ? vx : ".") + "/vorlex";
    std::vector<std::string> argv = {exe};
    // Passed only to programs started without a window manager; the test's own args follow it.
    if (!wm) {
        argv.push_back("-xrm");
        argv.push_back("Vorlex.ignoreFocus: True");
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::optional<std::string>> e = {
        {"HOME", home}, {"VORLEX_TRACE", trace}, {"LANG", "C"}, {"LC_ALL", std::nullopt},
        {"DISPLAY", display.empty() ? fixture_display() : display}};
    // The test's settings are applied last, so they override the defaults above, and nullopt
    // removes a variable altogether.
    for (auto &[k, v] : env) e[k] = v;
    // Standard output is dropped and standard error kept in errfile. True means that the fork
    // worked; an executable that cannot be run shows later as status 127 from wait.
    pid = spawn(argv, child_env(e), start_in.empty() ? launch : start_in, "", errfile);
    return pid > 0;
}

int program::wait(double seconds) {
    if (pid > 0) {
        status = reap(pid, seconds);
        // Once reaped, the number may be reused by another process, so signal and the destructor
        // must not see it. A later wait returns the stored status.
        pid = -1;
    }
    return status;
}

void program::signal(int sig) {
    if (pid > 0) kill(pid, sig);
}

std::string program::stderr_text() const { return slurp(errfile); }

// Rereads the whole file at each call; a line the program is still writing can appear cut short.
std::vector<std::string> program::trace_lines() const {
    std::vector<std::string> out;
    std::istringstream s(slurp(trace));
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// Compares whole lines and looks at least once, even with 0 seconds. The trace is not emptied
// between calls, so an earlier occurrence of the line also counts.
bool program::wait_trace(const std::string &line, double seconds) const {
    double end = now() + seconds;
    do {
        for (auto &l : trace_lines())
            if (l == line) return true;
        pause_ms(50);
    } while (now() < end);
    return false;
}

program::~program() {
    // The program is ended before its directory is removed, so it cannot go on writing there.
    if (pid > 0) {
        kill(pid, SIGKILL);
        reap(pid, 10);
    }
    remove_tree(scratch);
}

// ---- Windows ------------------------------------------------------------------

unsigned long wait_window(const std::string &display, const std::string &name, double seconds) {
    double end = now() + seconds;
    do {
        {
            // Connecting anew for each try also covers a server that does not accept connections
            // yet; the inner block closes the connection before the pause.
            conn c(display);
            if (c.d) {
                auto old = XSetErrorHandler(ignore_errors);
                Window w = find_named(c.d, DefaultRootWindow(c.d), name);
                // Errors arrive asynchronously; the sync brings them in while they are still
                // ignored, before the old handler returns.
                XSync(c.d, False);
                XSetErrorHandler(old);
                if (w) return w;
            }
        }
        pause_ms(50);
    } while (now() < end);
    return 0;
}

namespace {
// The client of a top-level window: itself, or (under a window manager)
// the first window below it with WM_CLASS.
Window client_of(Display *d, Window w) {
    XClassHint h{};
    if (XGetClassHint(d, w, &h)) {
        if (h.res_class) XFree(h.res_class);
        if (h.res_name) XFree(h.res_name);
        return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; i++) found = client_of(d, kids[i]);
        if (kids) XFree(kids);
    }
    return found;
}
}  // namespace

unsigned long wait_newest(const std::string &display, const std::vector<unsigned long> &known, double seconds) {
    double end = now() + seconds;
    do {
        {
            conn c(display);
            if (c.d) {
                auto old = XSetErrorHandler(ignore_errors);
                Window root, parent, *kids = nullptr;
                unsigned n = 0;
                Window found = 0;
                if (XQueryTree(c.d, DefaultRootWindow(c.d), &root, &parent, &kids, &n)) {
                    // Children come bottom to top: the topmost mapped one.
                    for (unsigned i = n; i-- > 0 && !found;) {
                        XWindowAttributes a;
                        // Menus and similar popups set override_redirect to bypass the window
                        // manager; they are skipped along with unmapped windows.
                        if (!XGetWindowAttributes(c.d, kids[i], &a) || a.map_state != IsViewable || a.override_redirect)
                            continue;
                        found = client_of(c.d, kids[i]);
                        // A top-level window without a client below it does not end the search;
                        // the next lower one is tried.
                        if (!found) continue;
                        // A known client clears found, yet the search still ends. With known A
                        // above a new B this pass yields nothing, and B is returned once it is on
                        // top.
                        for (unsigned long k : known)
                            if (k == found) found = 0;
                        break;  // only the topmost counts
                    }
                    if (kids) XFree(kids);
                }
                XSync(c.d, False);
                XSetErrorHandler(old);
                if (found) return found;
            }
        }
        pause_ms(50);
    } while (now() < end);
    return 0;
}

// False for a hidden window as well as a destroyed one, whose error is ignored, and when the
// display cannot be opened.
bool viewable(const std::string &display, unsigned long win) {
    conn c(display);
    if (!c.d) return false;
    auto old = XSetErrorHandler(ignore_errors);
    XWindowAttributes a;
    bool on = XGetWindowAttributes(c.d, win, &a) && a.map_state == IsViewable;
    XSync(c.d, False);
    XSetErrorHandler(old);
    return on;
}

bool shows_text(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern) {
    return text_at(display, win, text, pattern, nullptr, nullptr);
}

bool text_at(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern,
             int *cx, int *cy) {
    // 32768 lies beyond the largest window X allows, so the search covers the whole window.
    return text_within(display, win, text, pattern, 0, 0, 1 << 15, 1 << 15, cx, cy);
}

// Draws the text in each font that matches the pattern, cuts it down to the box around its ink and
// slides that box over a picture of the window. The first exact match wins, and its centre goes to
// cx and cy, which may be null and stay untouched when nothing is found.
bool text_within(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern,
                 int left, int top, int right, int bottom, int *cx, int *cy) {
    conn c(display);
    if (!c.d || text.empty()) return false;
    XWindowAttributes wa;
    if (!XGetWindowAttributes(c.d, win, &wa)) return false;
    XImage *shot = XGetImage(c.d, win, 0, 0, unsigned(wa.width), unsigned(wa.height), AllPlanes, ZPixmap);
    if (!shot) return false;
    Colormap cm = DefaultColormap(c.d, DefaultScreen(c.d));
    XColor black{};
    black.red = black.green = black.blue = 0;
    XAllocColor(c.d, cm, &black);
    int nfonts = 0;
    char **names = XListFonts(c.d, pattern.c_str(), 50, &nfonts);
    bool found = false;
    for (int f = 0; f < nfonts && !found; f++) {
        XFontStruct *fs = XLoadQueryFont(c.d, names[f]);
        if (!fs) continue;
        // The 4 spare pixels leave a margin of 2 on each side, as a glyph may reach beyond its
        // advance width.
        int w = XTextWidth(fs, text.data(), int(text.size())) + 4, h = fs->ascent + fs->descent + 4;
        Pixmap pm = XCreatePixmap(c.d, win, unsigned(w), unsigned(h), unsigned(wa.depth));
        GC gc = XCreateGC(c.d, pm, 0, nullptr);
        XSetForeground(c.d, gc, WhitePixel(c.d, DefaultScreen(c.d)));
        XFillRectangle(c.d, pm, gc, 0, 0, unsigned(w), unsigned(h));
        XSetForeground(c.d, gc, BlackPixel(c.d, DefaultScreen(c.d)));
        XSetFont(c.d, gc, fs->fid);
        XDrawString(c.d, pm, gc, 2, 2 + fs->ascent, text.data(), int(text.size()));
        XImage *t = XGetImage(c.d, pm, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        // The ink and the blank points of the text's box of ink.
        std::vector<std::pair<int, int>> ink, blank;
        // The bounds start inside out, so text without ink, such as spaces, leaves the loops below
        // idle and both lists empty, and the font is skipped.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; t && y < h; y++)
            for (int x = 0; x < w; x++)
                if (XGetPixel(t, x, y) == BlackPixel(c.d, DefaultScreen(c.d))) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // Points are stored relative to the corner of the ink box, so the margin and the font's
        // side bearings do not affect the match.
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                (XGetPixel(t, x, y) == BlackPixel(c.d, DefaultScreen(c.d)) ? ink : blank).push_back({x - x0, y - y0});
        if (t) XDestroyImage(t);
        XFreeGC(c.d, gc);
        XFreePixmap(c.d, pm);
        XFreeFont(c.d, fs);
        if (ink.empty()) continue;
        int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        // right and bottom are inclusive: with bh 10 and bottom 99 the last y tried is 90,
        // covering rows 90 to 99. The window's size limits both as well.
        for (int y = std::max(top, 0); y + bh <= std::min(bottom + 1, wa.height) && !found; y++)
            for (int x = std::max(left, 0); x + bw <= std::min(right + 1, wa.width) && !found; x++) {
                bool ok = true;
                for (auto [dx, dy] : ink)
                    if (XGetPixel(shot, x + dx, y + dy) != black.pixel) {
                        ok = false;
                        break;
                    }
                // Blank points may have any colour but black, so text on a coloured ground matches
                // while a solid black area does not. Pixels outside the box are not looked at, so
                // "10" is also found within "100".
                for (size_t i = 0; ok && i < blank.size(); i++)
                    if (XGetPixel(shot, x + blank[i].first, y + blank[i].second) == black.pixel) ok = false;
                found = ok;
                // In window coordinates, ready to hand to click: x 20 with bw 9 gives 24.
                if (found && cx) *cx = x + bw / 2;
                if (found && cy) *cy = y + bh / 2;
            }
    }
    if (names) XFreeFontNames(names);
    XDestroyImage(shot);
    return found;
}

// Looks at least once, and each look takes a new picture of the window.
bool comes_to_show(const std::string &display, unsigned long win, const std::string &text, const std::string &pattern,
                   double seconds) {
    double end = now() + seconds;
    do {
        if (shows_text(display, win, text, pattern)) return true;
        pause_ms(100);
    } while (now() < end);
    return false;
}

// The class comes first and the instance name second; both are empty when the window has no
// WM_CLASS.
std::pair<std::string, std::string> window_class(const std::string &display, unsigned long win) {
    conn c(display);
    std::pair<std::string, std::string> out;
    XClassHint h{};
    if (c.d && XGetClassHint(c.d, win, &h)) {
        if (h.res_class) out.first = h.res_class;
        if (h.res_name) out.second = h.res_name;
        if (h.res_class) XFree(h.res_class);
        if (h.res_name) XFree(h.res_name);
    }
    return out;
}

bool window_origin(const std::string &display, unsigned long win, int *x, int *y) {
    conn c(display);
    Window child;
    return c.d && XTranslateCoordinates(c.d, win, DefaultRootWindow(c.d), 0, 0, x, y, &child);
}

// No window is named here, so the keys go to whichever has the focus; focus the right one first.
bool key(const std::string &display, const std::string &keys) { return xdotool(display, {"key", keys}); }
bool keydown(const std::string &display, const std::string &keys) { return xdotool(display, {"keydown", keys}); }
bool keyup(const std::string &display, const std::string &keys) { return xdotool(display, {"keyup", keys}); }
bool type(const std::string &display, const std::string &text) { return xdotool(display, {"type", text}); }

bool click(const std::string &display, unsigned long win, int x, int y) {
    int ox, oy;
    if (!window_origin(display, win, &ox, &oy)) return false;
    // With the window's origin at 100,50 the point 5,5 becomes 105,55 on the screen. Moving and
    // clicking in one xdotool call keeps them in order.
    return xdotool(display, {"mousemove", std::to_string(ox + x), std::to_string(oy + y), "click", "1"});
}

// Leaves button 1 held down, so move can drag until release is called.
bool press(const std::string &display, unsigned long win, int x, int y) {
    int ox, oy;
    if (!window_origin(display, win, &ox, &oy)) return false;
    return xdotool(display, {"mousemove", std::to_string(ox + x), std::to_string(oy + y), "mousedown", "1"});
}

bool move(const std::string &display, unsigned long win, int x, int y) {
    int ox, oy;
    if (!window_origin(display, win, &ox, &oy)) return false;
    return xdotool(display, {"mousemove", std::to_string(ox + x), std::to_string(oy + y)});
}

// X reports wheel turns as buttons: 4 is up and 5 is down.
bool wheel(const std::string &display, unsigned long win, int x, int y, int button) {
    return move(display, win, x, y) && xdotool(display, {"click", std::to_string(button)});
}

bool release(const std::string &display) { return xdotool(display, {"mouseup", "1"}); }

bool send_delete(const std::string &display, unsigned long win) {
    conn c(display);
    if (!c.d) return false;
    // Atoms belong to the server, not to a connection, so this value stays valid on the connection
    // that send_client_message opens.
    long del = long(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
    return send_client_message(display, win, "WM_PROTOCOLS", del);
}

bool send_motif_message(const std::string &display, unsigned long win, long n) {
    return send_client_message(display, win, "_MOTIF_WM_MESSAGES", n);
}

// ---- Screens ------------------------------------------------------------------

bool screenshot(const std::string &display, int x, int y, int w, int h, const std::string &file) {
    // Builds a geometry such as 200x100+10+20: the size first, then the left and top offsets.
    std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    return run({"import", "-window", "root", "-crop", crop, "+repage", file}, {{"DISPLAY", display}}, 30).status == 0;
}

long compare_images(const std::string &a, const std::string &b) {
    // compare exits 1 when the images differ; the count goes to stderr.
    runresult r = run({"compare", "-metric", "AE", a, b, "null:"}, {}, 30);
    // Any other status, including the -1 of a timeout, means there was no comparison and is
    // reported as -1, apart from a count of 0 for equal images.
    if (r.status != 0 && r.status != 1) return -1;
    return std::strtol(r.err.c_str(), nullptr, 10);
}

long pixel(const std::string &display, int x, int y) {
    conn c(display);
    if (!c.d) return -1;
    XImage *img = XGetImage(c.d, DefaultRootWindow(c.d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return -1;
    XColor col{};
    col.pixel = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    XQueryColor(c.d, DefaultColormap(c.d, DefaultScreen(c.d)), &col);
    // X colour parts have 16 bits; the high byte of each is kept, so red 0xFFFF, green 0x8000 and
    // blue 0 give 0xFF8000.
    return long((col.red >> 8) << 16 | (col.green >> 8) << 8 | (col.blue >> 8));
}

}  // namespace vxt
