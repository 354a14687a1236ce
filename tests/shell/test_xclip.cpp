// The X clipboard with xclip and a second process as the peers, the
// watcher, and the clipboard viewer.
#include <gtest/gtest.h>
// after gtest
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/clip.h"
#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/page.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "shell/xclip.h"
#include "support/xharness.h"
#include "support/xshell.h"
#include "toolkit_util.h"

extern char **environ;

namespace {

std::string slurp(const std::string &f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pid_t spawn_sh(const std::string &cmd) {
    pid_t pid = -1;
    const char *argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return -1;
    return pid;
}

// Serves this process's X events until the child ends (at most 10 s).
bool serve_until(pid_t pid) {
    for (int i = 0; i < 200; i++) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) return true;
        tk::run_for(50);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// A clipboard window of the application shell, as the start-up realizes it.
bool clip_ready() {
    if (!tk::drawing_ready()) return false;
    if (!XtIsRealized(top_level)) {
        XtSetMappedWhenManaged(top_level, False);
        XtRealizeWidget(top_level);
    }
    top_level_window = XtWindow(top_level);
    DSetPort(nullptr);
    return top_level_window != 0;
}

void put_text(const std::string &s) {
    ctext t{u32(s.size()), reinterpret_cast<uchar *>(const_cast<char *>(s.data()))};
    ASSERT_EQ(CBPutClipboard(&t, CB_TEXT), 1);
}
std::string get_text() {
    ctext t{};
    if (!CBGetClipboard(&t, CB_TEXT, nullptr)) return "<none>";
    EXPECT_EQ(t.text[t.len], 0);
    std::string s(reinterpret_cast<char *>(t.text), t.len);
    vxfree(t.text);
    return s;
}

// xclip holding text (from a file) until it loses the clipboard.
struct holder {
    pid_t pid = -1;
    explicit holder(const std::string &bytes, const std::string &dir) {
        std::string f = dir + "/in";
        std::ofstream(f, std::ios::binary) << bytes;
        pid = spawn_sh("exec xclip -quiet -selection clipboard -t STRING -i " + f + " 2>/dev/null");
        for (int i = 0; i < 100; i++) {
            Window w = XGetSelectionOwner(display, Atom(XA_CLIPBOARD));
            if (w != None && w != Window(top_level_window)) {
                // An owner of another client: wait until it is xclip's.
                XFlush(display);
                usleep(100000);
                break;
            }
            usleep(50000);
        }
    }
    ~holder() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A picture of width x 3 whose first row shows green, red, blue, red...
picture three_colours(u16 width) {
    pictdata *d = static_cast<pictdata *>(erralloc(sizeof(pictdata)));
    d->ncolors = 3;
    d->width = width;
    d->height = 3;
    d->colortab = static_cast<u8 *>(erralloc(12));
    u8 tab[12] = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};  // red, green, blue
    memcpy(d->colortab, tab, 12);
    d->pixels = static_cast<u8 *>(erralloc(u32(width) * 3));
    static const u8 order[4] = {1, 0, 2, 0};
    for (u32 i = 0; i < u32(width) * 3; i++) d->pixels[i] = order[i % 4];
    picture p{u32(width) * 3 + 6 + 12, d, PICT_PIXELS};
    WNColorDicking(&p);
    return p;
}

class WinXclip : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(clip_ready()) << "no X server (Xvfb, which setup.sh installs)";
        maccdone = 0;  // whatever the tests before left
        reset_event_state();
        last_event_time = 0;  // the server's current time, later than xclip's
        char t[] = "/tmp/vxclip.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        xclip_reset();
    }
    void TearDown() override {
        if (!dir.empty()) { ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0); }
        xclip_reset();
    }
    // What xclip reads from the clipboard, turned from Latin-1 to UTF-8.
    std::string peer_reads() {
        std::string out = dir + "/out";
        pid_t pid = spawn_sh("xclip -o -selection clipboard -t STRING | iconv -f ISO-8859-1 -t UTF-8 > " + out);
        EXPECT_TRUE(serve_until(pid));
        return slurp(out);
    }
};

TEST_F(WinXclip, TextBothWays) {
    put_text("caf\x8E line\rtwo");
    EXPECT_EQ(CBQryClipboard(), CB_TEXT);
    EXPECT_EQ(get_text(), "caf\x8E line\rtwo");
    EXPECT_EQ(peer_reads(), "caf\xC3\xA9 line\rtwo");
    // The peer's text: CR LF and LF become CR, a NUL ends it, Latin-1 is
    // turned into the internal set.
    {
        holder h(std::string("a\r\nb\nr\xE9sum\xE9\0tail", 16), dir);
        EXPECT_EQ(CBQryClipboard(), CB_TEXT);  // offered after TARGETS
        EXPECT_EQ(get_text(), "a\rb\rr\x8Esum\x8E");
        picture p{};
        EXPECT_EQ(CBGetClipboard(&p, CB_PICTURE, nullptr), 0);
    }
    // No owner (xclip has ended): nothing.
    tk::run_for(200);  // the toolkit hears that the clipboard was taken
    EXPECT_EQ(XGetSelectionOwner(display, Atom(XA_CLIPBOARD)), None);
    EXPECT_EQ(CBQryClipboard(), CB_NONE);
    EXPECT_EQ(get_text(), "<none>");
}

// An idle loop sleeps until the watcher's question is due: over four and
// a half seconds it runs a few passes, yet the watcher asks the owner's
// time once, as an idle loop of 55 ms passes did on its 77th.
TEST_F(WinXclip, ASleepingLoopStillAsksAboutEveryFourSeconds) {
    clip_owner_events = false;  // as on a server without XFixes
    put_text("ours");
    tk::run_for(100);
    const u32 passes = idle_count, asked = cbrequests;
    tk::run_for(4500);
    EXPECT_LE(idle_count - passes, 6u);
    EXPECT_EQ(cbrequests - asked, 1u);
}

// The watcher asks by its clock, however many calls the loop makes: a
// burst of events runs passes far faster than the idle loop's 55 ms.
long fake_clip_ms = 0;
TEST_F(WinXclip, WatcherAsksOnceInFourSecondsOfItsClock) {
    // With no owner, or with us as the owner, the answer is there at once.
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        xclip_reset();
        clip_owner_events = false;  // as on a server without XFixes
        clip_clock = [] { return fake_clip_ms; };
        fake_clip_ms = 1000;
        if (own) put_text("ours");
        std::vector<long> asked;
        // Steps of 1 ms, then of 50 ms: thousands of calls, then a few.
        // The question comes at the first call 4,235 ms after the last.
        for (long ms : {1L, 50L}) {
            for (long t = 0; t < 2 * CLIP_ASK_MS; t += ms, fake_clip_ms += ms) {
                u32 before = cbrequests;
                CBUpdateClipboard(0);
                if (cbrequests != before) asked.push_back(fake_clip_ms);
                EXPECT_EQ(callback_requested, 0);
            }
        }
        EXPECT_EQ(asked, (std::vector<long>{5235, 9470, 13720}));
    }
    // A request that is never answered is given up after its time, and
    // the next call asks again.
    callback_requested = 1;
    cbasked = fake_clip_ms;
    const u32 before = cbrequests;
    fake_clip_ms += CLIP_GIVEUP_MS - 1;
    CBUpdateClipboard(0);
    EXPECT_EQ(callback_requested, 1);
    EXPECT_EQ(CBDueMs(), 1);
    fake_clip_ms++;
    CBUpdateClipboard(0);
    EXPECT_EQ(callback_requested, 0);
    EXPECT_EQ(cbrequests, before);
    EXPECT_EQ(CBDueMs(), 0);
    CBUpdateClipboard(0);
    EXPECT_EQ(cbrequests, before + 1);
    EXPECT_EQ(CBDueMs(), CLIP_ASK_MS);
}

TEST_F(WinXclip, WatcherLeavesAnotherProgramsClipboardAlone) {
    // Our cells go to the clipboard...
    clipws = ssalocws(reinterpret_cast<const uchar *>("\4clip"), 0, 0);
    ASSERT_NE(clipws, nullptr);
    clip_mkblk = mkblk{};
    clip_mkblk.kind = MK_CELLS;
    CBUpdateClipboard(1);
    EXPECT_EQ(CBQryClipboard(), CB_TEXT);
    // ...then xclip takes it; the selection clear drops the clipboard sheet.
    holder h("theirs", dir);
    tk::run_for(300);
    EXPECT_EQ(clipws, nullptr);
    // Ten seconds of watching, far more than 77 passes, with the owner's
    // time after our put (xclip answers no TIMESTAMP itself).
    clipboard_timestamp = 0xFFFFFFF0u;
    auto t0 = std::chrono::steady_clock::now();
    int passes = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
        CBUpdateClipboard(0);
        passes++;
        tk::run_for(40);
    }
    EXPECT_GT(passes, 77);
    EXPECT_EQ(get_text(), "theirs");
    EXPECT_GT(waitpid(h.pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(kill(h.pid, 0), 0) << "xclip still holds the clipboard";
    kill(h.pid, SIGTERM);
    waitpid(h.pid, nullptr, 0);
    h.pid = -1;
    tk::run_for(200);
}

TEST_F(WinXclip, FifthPictureFreesTheFirstPixmap) {
    picture p = three_colours(10);
    for (int i = 0; i < 4; i++) ASSERT_EQ(CBPutClipboard(&p, CB_PICTURE), 1);
    unsigned long held[4];
    ASSERT_EQ(xclip_held_pixmaps(held), 4);
    Window root;
    int x, y;
    unsigned w, h, b, depth;
    ASSERT_NE(XGetGeometry(display, held[0], &root, &x, &y, &w, &h, &b, &depth), 0);
    ASSERT_EQ(CBPutClipboard(&p, CB_PICTURE), 1);
    XSync(display, False);
    EXPECT_EQ(XGetGeometry(display, held[0], &root, &x, &y, &w, &h, &b, &depth), 0);
    EXPECT_NE(XGetGeometry(display, held[1], &root, &x, &y, &w, &h, &b, &depth), 0);
    // A picture comes back with its size and its colours.
    picture got{};
    u16 size[2] = {0, 0};
    ASSERT_EQ(CBGetClipboard(&got, CB_PICTURE, size), 1);
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(size[1], 10);
    EXPECT_EQ(got.size, 30u + 6 + 12);
    WNFreePicture(&got);
    // Only pixel pictures are put.
    picture other{3, nullptr, 4};
    EXPECT_EQ(CBPutClipboard(&other, CB_PICTURE), 0);
    WNFreePicture(&p);
}

// ---- The viewer ------------------------------------------------------------------------

int inked_rows(int x0, int y0, int w, int h, std::vector<int> *rows) {
    XImage *im = XGetImage(display, rootwin, x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!im) return -1;
    int n = 0;
    for (int y = 0; y < h; y++) {
        bool ink = false;
        for (int x = 0; x < w && !ink; x++) ink = XGetPixel(im, x, y) != WhitePixel(display, scr);
        if (ink) {
            n++;
            rows->push_back(y);
        }
    }
    XDestroyImage(im);
    return n;
}

TEST_F(WinXclip, ViewerShowsTextAndPictures) {
    rctg keep = deskrctg;
    deskrctg = rctg{30, 0, 930, 1200};
    put_text("First line\rSecond line");
    ASSERT_EQ(CBShowClipboard(), 1);
    wind *w = maccclipwind;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->winkind, WKIND_CLIPVIEW);
    std::string title(reinterpret_cast<const char *>(getmessage(43) + 1), getmessage(43)[0]);
    ASSERT_NE(vxt::wait_window(vxt::fixture_display(), title, 20), 0u);
    tk::run_for(500);
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::window_origin(vxt::fixture_display(), w->port.drawable, &x, &y));
    EXPECT_GE(y, 30 + 900 * 2 / 3 - 5);  // over the bottom third of the desk
    // Two lines of text: ink in two bands, starting near the top.
    CBUpdateClipboard(1);
    XSync(display, False);
    std::vector<int> rows;
    ASSERT_GT(inked_rows(x, y, 300, 60, &rows), 4);
    EXPECT_GE(rows.front(), 10);
    int gaps = 0;
    for (size_t i = 1; i < rows.size(); i++) gaps += rows[i] > rows[i - 1] + 1;
    EXPECT_GE(gaps, 1);
    // Opened again: the same window, raised.
    ASSERT_EQ(CBShowClipboard(), 1);
    EXPECT_EQ(maccclipwind, w);
    // A picture shows at (10, 10).
    picture p = three_colours(40);
    ASSERT_EQ(CBPutClipboard(&p, CB_PICTURE), 1);
    WNFreePicture(&p);
    CBUpdateClipboard(1);
    XSync(display, False);
    XImage *im = XGetImage(display, rootwin, x + 10, y + 10, 4, 1, AllPlanes, ZPixmap);
    ASSERT_NE(im, nullptr);
    XColor c{};
    c.pixel = XGetPixel(im, 0, 0);
    XQueryColor(display, Colormap(colormap), &c);
    EXPECT_EQ(c.green >> 8, 255);
    EXPECT_EQ(c.red >> 8, 0);
    XDestroyImage(im);
    // The close slot frees it.
    w->funcs.close(w);
    EXPECT_EQ(maccclipwind, nullptr);
    tk::run_for(200);
    deskrctg = keep;
}

// The server's time now, read off a property change on a window of ours.
Time server_now() {
    Window w = XCreateSimpleWindow(display, rootwin, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, w, PropertyChangeMask);
    XChangeProperty(display, w, XA_STRING, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(display, w, PropertyChangeMask, &e);
    XDestroyWindow(display, w);
    return e.xproperty.time;
}

// Another program in a process of its own: takes the clipboard at the
// server's time and answers TARGETS, TIMESTAMP (that time) and STRING
// with the text until it is ended.
struct owner {
    pid_t pid = -1;
    owner(const std::string &disp, const std::string &text) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            Display *d = XOpenDisplay(disp.c_str());
            if (!d) _exit(2);
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            XSelectInput(d, w, PropertyChangeMask);
            const Atom clip = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False),
                       stamp = XInternAtom(d, "TIMESTAMP", False);
            XChangeProperty(d, w, XA_STRING, XA_STRING, 8, PropModeAppend, nullptr, 0);
            XEvent e;
            XWindowEvent(d, w, PropertyChangeMask, &e);
            const Time t = e.xproperty.time;
            XSetSelectionOwner(d, clip, w, t);
            if (XGetSelectionOwner(d, clip) != w || write(fds[1], "1", 1) != 1) _exit(3);
            for (;;) {
                XNextEvent(d, &e);
                if (e.type != SelectionRequest) continue;
                const XSelectionRequestEvent &r = e.xselectionrequest;
                XSelectionEvent a{};
                a.type = SelectionNotify;
                a.requestor = r.requestor;
                a.selection = r.selection;
                a.target = r.target;
                a.time = r.time;
                a.property = r.property ? r.property : r.target;
                if (r.target == targets) {
                    long l[3] = {long(targets), long(stamp), long(XA_STRING)};
                    XChangeProperty(d, r.requestor, a.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char *>(l), 3);
                } else if (r.target == stamp) {
                    long v = long(t);
                    XChangeProperty(d, r.requestor, a.property, XA_INTEGER, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char *>(&v), 1);
                } else if (r.target == XA_STRING) {
                    XChangeProperty(d, r.requestor, a.property, XA_STRING, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
                } else {
                    a.property = None;
                }
                XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent *>(&a));
                XFlush(d);
            }
        }
        close(fds[1]);
        char c = 0;
        if (pid > 0 && read(fds[0], &c, 1) != 1) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        close(fds[0]);
    }
    ~owner() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Text lines the viewer shows: bands of ink, at least 4 rows in all.
int viewer_lines(int x, int y) {
    std::vector<int> rows;
    if (inked_rows(x, y, 300, 60, &rows) < 4) return 0;
    int lines = 1;
    for (size_t i = 1; i < rows.size(); i++) lines += rows[i] > rows[i - 1] + 1;
    return lines;
}

// While the loop sleeps, a second program takes the clipboard from a
// first one: on a server without XFixes no event tells us, but the
// watcher's question, due 4,235 ms after the last one, finds the new
// owner's later time, and the viewer shows the new text.
TEST_F(WinXclip, AnIdleLoopSeesAnotherProgramTakeTheClipboard) {
    clip_owner_events = false;
    rctg keep = deskrctg;
    deskrctg = rctg{30, 0, 930, 1200};
    owner first(vxt::fixture_display(), "One line");
    ASSERT_GT(first.pid, 0);
    last_event_time = u32(server_now());  // our reads come after the first take
    ASSERT_EQ(CBShowClipboard(), 1);
    wind *w = maccclipwind;
    ASSERT_NE(w, nullptr);
    std::string title(reinterpret_cast<const char *>(getmessage(43) + 1), getmessage(43)[0]);
    ASSERT_NE(vxt::wait_window(vxt::fixture_display(), title, 20), 0u);
    tk::run_for(500);
    int x = 0, y = 0;
    ASSERT_TRUE(vxt::window_origin(vxt::fixture_display(), w->port.drawable, &x, &y));
    EXPECT_EQ(viewer_lines(x, y), 1);
    usleep(20000);
    owner second(vxt::fixture_display(), "Two\nlines");
    ASSERT_GT(second.pid, 0);
    // One stretch of the loop, with nothing else to wake it.
    const u32 passes = idle_count, asked = cbrequests;
    tk::run_for(CLIP_ASK_MS + 500);
    EXPECT_EQ(viewer_lines(x, y), 2);
    EXPECT_LE(idle_count - passes, 8u);
    EXPECT_EQ(cbrequests - asked, 1u);
    w->funcs.close(w);
    tk::run_for(100);
    deskrctg = keep;
}

// The fixture's server has XFixes: its notice of the new owner wakes the
// sleeping loop, the viewer shows the second program's text at once, and
// no question is asked, before or after. Our own put in between is known
// as ours, and the clipboard sheet it came from stays.
TEST_F(WinXclip, TheServerTellsTheSleepingLoopOfEachNewOwner) {
    rctg keep = deskrctg;
    deskrctg = rctg{30, 0, 930, 1200};
    owner first(vxt::fixture_display(), "One line");
    ASSERT_GT(first.pid, 0);
    last_event_time = u32(server_now());
    ASSERT_EQ(CBShowClipboard(), 1);
    wind *w = maccclipwind;
    ASSERT_NE(w, nullptr);
    std::string title(reinterpret_cast<const char *>(getmessage(43) + 1), getmessage(43)[0]);
    ASSERT_NE(vxt::wait_window(vxt::fixture_display(), title, 20), 0u);
    int x = 0, y = 0;
    auto lines_within = [&](int want, long ms) {
        for (long t = 0; t < ms && viewer_lines(x, y) != want; t += 50) tk::run_for(50);
        return viewer_lines(x, y);
    };
    tk::run_for(100);
    ASSERT_TRUE(vxt::window_origin(vxt::fixture_display(), w->port.drawable, &x, &y));
    EXPECT_EQ(lines_within(1, 2000), 1);
    EXPECT_EQ(CBDueMs(), -1);  // nothing due: the loop sleeps until input
    const u32 asked = cbrequests, told = cbowners, passes = idle_count;
    usleep(20000);
    {
        owner second(vxt::fixture_display(), "Two\nlines");
        ASSERT_GT(second.pid, 0);
        // Well before a question would have been due.
        EXPECT_EQ(lines_within(2, CLIP_ASK_MS - 1000), 2);
        EXPECT_GE(cbowners - told, 1u);
        EXPECT_LE(idle_count - passes, 60u);  // no pass without a cause
        // Ours, then: the owner's time is that of our put.
        clipws = ssalocws(reinterpret_cast<const uchar *>("\4clip"), 0, 0);
        ASSERT_NE(clipws, nullptr);
        last_event_time = u32(server_now());
        put_text("ours");
        for (int i = 0; i < 40 && clipboard_timestamp != copy_timestamp; i++) tk::run_for(50);
        EXPECT_EQ(clipboard_timestamp, copy_timestamp);
        EXPECT_EQ(lines_within(1, 2000), 1);
        EXPECT_NE(clipws, nullptr);
    }
    EXPECT_EQ(cbrequests, asked);
    w->funcs.close(w);
    tk::run_for(100);
    if (clipws) {
        apkillclipboard();
    }
    deskrctg = keep;
}

// ---- Between processes ----------------------------------------------------------------

// In a process of its own on server disp: puts the picture, lets a second
// process get it, and gives what that one saw ("" on failure).
std::string exchange(const std::string &disp) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    pid_t a = fork();
    if (a == 0) {
        close(fds[0]);
        auto connect = [&](bool first) -> bool {
            if (!vxt::open_clip_shell(disp.c_str())) return false;
            colorCache = nullptr;  // the other server's colours are not ours
            used_colors = 0;
            zerowind.port.dpix = 0;
            if (first) xclip_reset();  // a second process leaves the first one's pixmaps alone
            return true;
        };
        if (!connect(true)) _exit(2);
        picture p = three_colours(100);
        if (CBPutClipboard(&p, CB_PICTURE) != 1) _exit(3);
        int inner[2];
        if (pipe(inner) != 0) _exit(4);
        pid_t b = fork();
        if (b == 0) {
            close(inner[0]);
            if (!connect(false)) _exit(2);
            picture got{};
            std::string r = "none";
            if (CBGetClipboard(&got, CB_PICTURE, nullptr) == 1) {
                const pictdata *d = static_cast<const pictdata *>(got.data);
                std::ostringstream o;
                o << int(d->ncolors) << ":";
                for (int i = 0; i < d->ncolors * 4; i++) o << int(d->colortab[i]) << (i % 4 == 3 ? ";" : ",");
                o << ":";
                for (int i = 0; i < 8; i++) o << int(d->pixels[i]);
                o << ":" << (d->image ? 1 : 0);
                r = o.str();
            }
            ssize_t k = write(inner[1], r.data(), r.size());
            (void)k;
            _exit(0);
        }
        close(inner[1]);
        // Serve the second process while it asks.
        for (int i = 0; i < 400; i++) {
            if (waitpid(b, nullptr, WNOHANG) == b) break;
            while (XtAppPending(ap_context)) XtAppProcessEvent(ap_context, XtIMAll);
            usleep(10000);
        }
        char buf[512];
        ssize_t n = read(inner[0], buf, sizeof buf);
        if (n > 0) {
            ssize_t k = write(fds[1], buf, size_t(n));
            (void)k;
        }
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    waitpid(a, nullptr, 0);
    return out;
}

TEST_F(WinXclip, PictureBetweenTwoProcessesOnDeepAndEightBitServers) {
    const std::string want = "3:0,255,0,0;255,0,0,0;0,0,255,0;:01210121:1";
    EXPECT_EQ(exchange(vxt::fixture_display()), want);
    vxt::xserver eight;
    ASSERT_TRUE(eight.start({"-screen", "0", "320x240x8"}));
    EXPECT_EQ(exchange(eight.display), want);
}

}  // namespace
