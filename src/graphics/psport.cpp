// The PostScript driver's port, its output buffer, the print files and the
// print command.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "graphics/ps.h"
#include "graphics/xdraw.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "shell/startup.h"

extern char **environ;

char *drvr_prbuf = nullptr;
u32 drvr_prlen = 0;
fcb printfcb = {-1, nullptr, nullptr, nullptr, 0, 0, 0, nullptr};
uchar printfile[1024] = {};
u16 ps_write_failed = 0;
char print_name[1024] = "", print_copies[1024] = "";
s16 firstPage = 1, lastPage = 32767;
s32 ps_prinfo[8] = {};

const drdriver ps_driver = {
    PSSetPort,       PSLineTo,          PSMoveTo,           PS3DLineTo,
    PSSegmentArc,    PS3DJustifyText,   PSJustifyText,      PSRotateText,
    PSStringDraw,    PSDrawRect,        PSDrawPolygon,      PSDrawRoundRect,
    PSDrawPie,       PSDrawOval,        PSDrawArc,          PSDrawPicture,
    PSSaveClip,      PSRestoreClip,     PSIntClipRectangle, PSExcClipRectangle,
    PSExcClipRoundRectangle, PSSetFont, PSSetWorldOn,       PSSetWorldOff,
    PS3DMoveTo,      PSFillLine,        PSSetPen,           PSSetBrush,
};

void PSInitPort(wind *w) {
    dport &p = w->port;
    if (p.zoom == 0) p.zoom = 100;
    if (p.dpix == 0) {
        p.curpen.color = p.curbrush.color = p.curbrush.back = p.curfont.color = 0xFFFFFFFFu;
    }
    // The document's window is often the current port already: it is made
    // current again so that the whole driver goes in.
    if (curwin == w) curwin = &zerowind;
    SSetPort = PSSetPort;
    PSSetPort(w);
    DSetScaleFactor(s16(-p.zoom));
    s32 wd = ps_prinfo[7] - ps_prinfo[5] + 1, ht = ps_prinfo[6] - ps_prinfo[4] + 1;
    if (wd < 1) wd = 1;
    if (ht < 1) ht = 1;
    if (wd > 32767) wd = 32767;
    if (ht > 32767) ht = 32767;
    p.winy = p.winx = 0;
    p.width = s16(wd);
    p.height = s16(ht);
    p.portrect = {0, 0, s16(ht - 1), s16(wd - 1)};
    p.devrect = p.cliprect = {0, 0, u16(wd), u16(ht)};
}

u16 PSSetPort(wind *w) {
    if (!w || w == curwin) return 1;
    curwin = w;
    dport &p = w->port;
    p.curfont.color = 0xFFFFFFFFu;
    p.curfont.size = p.curfont.style = 255;
    p.curbrush.color = drsetpattern(p.curbrush.color, u8(~brush_stipple));
    p.curpen.color = drsetpattern(p.curpen.color, u8(~pen_stipple));
    drdriver d = ps_driver;
    d.setport = SSetPort;
    DInstallDriver(&d);
    return 1;
}

// Writes the buffer to the print file. A failed write spoils the file: it
// is reported once and nothing more is written to it.
static void flush_buffer() {
    if (!ps_write_failed && drvr_prlen) {
        if (FLWrite(&printfcb, drvr_prbuf, drvr_prlen) != FL_OK) {
            ps_write_failed = 1;
            FLError();
        }
    }
    drvr_prlen = 0;
}

void prCheckLen(s16 len) {
    if (!drvr_prbuf) return;
    if (s32(len) + s32(drvr_prlen) + PS_RESERVE > PS_BUFSIZE - 1) flush_buffer();
}

void ps_put(const char *fmt) { ps_put<int>(fmt, 0); }

// The directory of print files: $TMPDIR when set, plain and short enough
// for the folder and the longest job name, else /tmp.
static std::string print_dir() {
    const char *t = getenv("TMPDIR");
    if (t && *t == '/') {
        std::string d(t);
        bool plain = true;
        for (unsigned char c : d) plain = plain && c >= 32 && c < 127;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        if (plain && d.size() + 13 + 1 + 64 <= 255) return d == "/" ? std::string() : d;
    }
    return "/tmp";
}

std::string ps_job_name;

std::string ps_job_file_name(const std::string &job) {
    std::string name = job.substr(job.find_last_of('/') == std::string::npos ? 0 : job.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.size() > 64) name.resize(64);
    for (char &c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' ||
                          u == '_' || u == ' ';
        if (!keep) c = '_';
    }
    while (!name.empty() && (name[0] == '-' || name[0] == ' ')) name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? std::string("Vorlex") : name;
}

namespace {
// The private folder that holds the print file; "" when none.
std::string printfolder;
}  // namespace

u16 create_printfile() {
    std::string dir = print_dir() + "/VorlexXXXXXX";
    std::vector<char> buf(dir.begin(), dir.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return 0;
    dir = buf.data();
    const std::string name = dir + "/" + ps_job_file_name(ps_job_name);
    int fd = name.size() <= 255 ? open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        rmdir(dir.c_str());
        return 0;
    }
    printfile[0] = u8(name.size());
    memcpy(printfile + 1, name.c_str(), name.size() + 1);
    if (FLSetFCB(&printfcb, printfile, 0, FLM_RW3) != FL_OK) {
        close(fd);
        unlink(name.c_str());
        rmdir(dir.c_str());
        return 0;
    }
    printfolder = dir;
    // The file made here is the print file: it is never opened again by name.
    printfcb.descriptor = fd;
    printfcb.flags = u16(printfcb.flags | FLF_OPEN | FLF_WRITABLE);
    ps_write_failed = 0;
    return 1;
}

s32 remove_printfile() {
    const s32 r = unlink(reinterpret_cast<const char *>(printfile + 1));
    if (!printfolder.empty()) rmdir(printfolder.c_str());
    printfolder.clear();
    return r;
}

// Appends the blank- and tab-separated words of s while fewer than 14 are taken.
static void add_words(const char *s, char words[16][1024], s32 &n) {
    char copy[1024];
    strncpy(copy, s, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    char *save = nullptr;
    for (char *w = strtok_r(copy, " \t", &save); w && n < 14; w = strtok_r(nullptr, " \t", &save)) {
        strncpy(words[n], w, 1023);
        words[n][1023] = 0;
        n++;
    }
}

// The words of an option made of its text and a value (print_name is the
// printer option's text and the printer's name): the value is one word,
// blanks and all, joined to the option's last word unless the option ends
// in a blank.
static void add_option(const char *opt, const char *full, char words[16][1024], s32 &n) {
    const size_t k = strlen(opt);
    if (strncmp(full, opt, k) != 0) {
        add_words(full, words, n);
        return;
    }
    const char *value = full + k;
    const bool apart = k == 0 || opt[k - 1] == ' ' || opt[k - 1] == '\t';
    const s32 before = n;
    add_words(opt, words, n);
    if (!*value) return;
    if (!apart && n > before) {
        const size_t l = strlen(words[n - 1]);
        strncpy(words[n - 1] + l, value, 1023 - l);
        words[n - 1][1023] = 0;
    } else if (n < 14) {
        strncpy(words[n], value, 1023);
        words[n][1023] = 0;
        n++;
    }
}

s32 ps_command_words(char words[16][1024]) {
    s32 n = 0;
    add_words(pr_cmd, words, n);
    if (n == 0) return 0;  // no program to run
    if (pr_printeropt[0]) add_option(pr_printeropt, print_name, words, n);
    if (pr_copiesopt[0]) add_words(print_copies, words, n);
    if (n == 0) return 0;
    strncpy(words[n], reinterpret_cast<const char *>(printfile + 1), 1023);
    words[n][1023] = 0;
    return n + 1;
}

// What the print command last wrote on its standard error, for the
// message of a command that failed.
std::string ps_command_said;

namespace {
// Keeps the text and passes it on to the program's own standard error.
void heard(const char *b, ssize_t n) {
    if (n <= 0) return;
    if (write(2, b, size_t(n)) < 0) {}
    if (ps_command_said.size() < 4096) ps_command_said.append(b, size_t(n));
}
}  // namespace

s32 ps_time_limit_ms = 120000;
u16 ps_command_stopped = 0;

namespace {
long now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Paints the windows' pending exposures on the screen in the middle of a
// print job: the screen's driver, resolution and text measures for the
// time, the job's again afterwards.
void paint_screen() {
    const drdriver keep = DCurrentDriver();
    wind *keepwin = curwin;
    const s32 kx = screen_xperinch, ky = screen_yperinch;
    const double kf = printer_factor, ks = printscalefactor;
    screen_xperinch = screen_dpix;
    screen_yperinch = screen_dpiy;
    printer_factor = printscalefactor = 1.0;
    DInstallDriver(&screen_driver);
    WNUpdateWindows();
    DInstallDriver(&keep);
    curwin = keepwin;
    screen_xperinch = kx;
    screen_yperinch = ky;
    printer_factor = kf;
    printscalefactor = ks;
}

// Ends the command's process group: asked first, then killed.
void stop_command(pid_t pid, int *status) {
    kill(-pid, SIGTERM);
    for (int i = 0; i < 20; i++) {
        if (waitpid(pid, status, WNOHANG) == pid) {
            kill(-pid, SIGKILL);  // what it left behind
            return;
        }
        usleep(50000);
    }
    kill(-pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}
}  // namespace

// Runs the command, in a process group of its own, with its standard
// error read through a pipe while it runs; waits for it by its process id.
// While it runs the windows stay painted, and the abort key or the time
// limit ends the command (ps_command_stopped 1 or 2). A child that leaves
// the pipe open behind it does not hold the wait.
static s32 spawn_and_wait(char *const argv[]) {
    ps_command_said.clear();
    ps_command_stopped = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t acts;
    posix_spawn_file_actions_init(&acts);
    posix_spawn_file_actions_adddup2(&acts, fds[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid;
    const int r = posix_spawnp(&pid, argv[0], &acts, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&acts);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (r != 0) {
        close(fds[0]);
        return -1;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const u16 keepallow = allowabort;
    allowabort = 1;
    // An abort asked for before the command started stopped the pages;
    // those done still print. Only a new one ends the command.
    const bool pending = doabort || WNAbort();
    const long began = now_ms();
    char b[512];
    int status = 0;
    bool open = true;
    for (;;) {
        if (open) {
            pollfd pf{fds[0], POLLIN, 0};
            if (poll(&pf, 1, 50) > 0) {
                ssize_t n = read(fds[0], b, sizeof b);
                if (n > 0) heard(b, n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR)) open = false;
            }
        } else {
            usleep(50000);
        }
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            close(fds[0]);
            allowabort = keepallow;
            return -1;
        }
        paint_screen();
        const u16 aborted = pending ? 0 : WNAbort();
        if (aborted || now_ms() - began > ps_time_limit_ms) {
            ps_command_stopped = aborted ? 1 : 2;
            stop_command(pid, &status);
            break;
        }
    }
    allowabort = keepallow;
    for (ssize_t n; open && (n = read(fds[0], b, sizeof b)) > 0;) heard(b, n);
    close(fds[0]);
    return status;
}

// The last line the command wrote, without its line end; "" when none.
static std::string last_line(const std::string &t) {
    size_t end = t.find_last_not_of("\r\n \t");
    if (end == std::string::npos) return "";
    size_t start = t.find_last_of('\n', end);
    std::string l = t.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    for (char &c : l)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return l.size() > 250 ? l.substr(0, 250) : l;
}

s32 (*ps_run_command)(char *const argv[]) = spawn_and_wait;

u16 send_to_printer() {
    static char words[16][1024];
    char *argv[16] = {};
    s32 n = ps_command_words(words);
    for (s32 i = 0; i < n; i++) argv[i] = words[i];
    struct sigaction old, dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGCHLD, &dfl, &old);
    ps_command_said.clear();
    ps_command_stopped = 0;
    s32 status = n ? ps_run_command(argv) : -1;
    sigaction(SIGCHLD, &old, nullptr);
    if (ps_command_stopped) {
        // Stopped by the abort key or after the time limit.
        char text[256];
        if (ps_command_stopped == 1)
            VX_sprintf(text, "%s", cgetmess(PS_TEXT_ABORTED));
        else
            VX_sprintf(text, cgetmess(PS_TEXT_TIMEOUT), ps_time_limit_ms / 1000);
        serrorc(text, ps_command_stopped == 1 ? PS_TEXT_ABORTED : PS_TEXT_TIMEOUT);
        return 0;
    }
    if (status < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) {
        // The message file's text ends in a line feed for standard error.
        char text[256];
        VX_sprintf(text, "%s", getcmessage(90));
        size_t l = strlen(text);
        if (l && text[l - 1] == '\n') text[l - 1] = 0;
        serrorc(text, 90);
        return 0;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The command's own last word on its failure, else its status.
        char text[256];
        const std::string said = last_line(ps_command_said);
        if (!said.empty())
            VX_sprintf(text, "%s", said.c_str());
        else
            VX_sprintf(text, cgetmess(PS_TEXT_STATUS),
                       WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        serrorc(text, PS_TEXT_STATUS);
        return 0;
    }
    // The command's word on where the pages went, such as the print file's
    // name, shown to the user.
    const std::string said = last_line(ps_command_said);
    if (!said.empty()) {
        uchar text[LSTR_BUF];
        dlgmessage(c2pcopy(said.substr(0, LSTR_BUF - 2).c_str(), text));
    }
    return 1;
}
