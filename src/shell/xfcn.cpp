// External functions: provider programs started as children, spoken to
// over two pipes in fixed 264-byte messages.
//
// A provider is run from the very descriptor on which its marker was
// counted; the child keeps descriptors 0 to 4 (its pipes at 3 and 4) and
// default signal dispositions. Every exchange has a time limit, after which
// the provider is killed. A provider that goes away is waited for where it
// is removed; the loop's SIGCHLD handling removes those that end by
// themselves.
#include "shell/xfcn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/errval.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/files.h"
#include "lib/ustr.h"
#include "lib/xlate.h"

extern char **environ;

namespace {

struct xfcnfunc {
    uchar name[256];  // length-prefixed, internal set
    s32 nargs;
};

struct xfcnrec {
    lstr name;        // base name of the executable, owned
    xfcnfunc *funcs;  // owned
    s32 nfuncs;
    s32 rfd, wfd;     // the parent's ends
    s32 crfd, cwfd;   // the child's ends until the start
    s32 pid;
    xfcnrec *next;
};

xfcnrec *externlist = nullptr;
u8 msgbuf[XF_MSGSIZE];  // the one buffer of every exchange

// The marker is kept in two halves so that this program never holds it.
const char marker_a[] = "VXFN-PROVI";
const char marker_b[] = "DER-v1-MRK";

constexpr s32 MAX_FUNCS = 4096;

enum io { IO_OK, IO_SHORT, IO_TIMEOUT };

s64 now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return s64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Moves all n bytes within the time limit.
io timed(int fd, u8 *buf, size_t n, bool writing) {
    s64 deadline = now_ms() + XF_TIMEOUT_MS;
    size_t done = 0;
    while (done < n) {
        ssize_t r = writing ? write(fd, buf + done, n - done) : read(fd, buf + done, n - done);
        if (r > 0) {
            done += size_t(r);
            continue;
        }
        if (r == 0) return IO_SHORT;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return IO_SHORT;
        s64 left = deadline - now_ms();
        if (left <= 0) return IO_TIMEOUT;
        pollfd p{fd, short(writing ? POLLOUT : POLLIN), 0};
        int k = poll(&p, 1, int(left));
        if (k == 0) return IO_TIMEOUT;
        if (k < 0 && errno != EINTR) return IO_SHORT;
    }
    return IO_OK;
}

void put32(u8 *b, u32 v) {
    for (int i = 0; i < 4; i++) b[i] = u8(v >> (8 * i));
}
u32 get32(const u8 *b) { return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24); }

void closefd(s32 *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Waits for the child: at once after a kill, else up to a second for it
// to end by itself, then kills it.
void reap(s32 pid, bool polite) {
    if (pid <= 0) return;
    int st;
    if (polite) {
        for (int i = 0; i < 100; i++) {
            pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) return;
            usleep(10000);
        }
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
}

// Unlinks and frees rec (null: every provider), closing its descriptors.
void remove_que(xfcnrec *rec) {
    for (xfcnrec **pp = &externlist; *pp;) {
        xfcnrec *r = *pp;
        if (rec && r != rec) {
            pp = &r->next;
            continue;
        }
        *pp = r->next;
        closefd(&r->rfd);
        closefd(&r->wfd);
        closefd(&r->crfd);
        closefd(&r->cwfd);
        vxfree(r->name);
        vxfree(r->funcs);
        vxfree(r);
        if (rec) return;
    }
}

// A failed exchange: the provider is killed, waited for and removed.
void drop(xfcnrec *r) {
    s32 pid = r->pid;
    remove_que(r);
    reap(pid, false);
}

xfcnrec *find(clstr name) {
    for (xfcnrec *r = externlist; r; r = r->next)
        if (cistrcmp(r->name, name) == 0) return r;
    return nullptr;
}

// Sends the shared buffer; the provider is dropped on failure.
bool send(xfcnrec *r) {
    if (timed(r->wfd, msgbuf, XF_MSGSIZE, true) == IO_OK) return true;
    drop(r);
    return false;
}
// Something the provider sent unasked is waiting (or it has closed its
// end).
bool unasked(const xfcnrec *r) {
    pollfd p{r->rfd, POLLIN, 0};
    int k;
    while ((k = poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    return k != 0;
}
bool receive(xfcnrec *r) {
    if (timed(r->rfd, msgbuf, XF_MSGSIZE, false) == IO_OK) return true;
    drop(r);
    return false;
}

void setmsg(u32 type, clstr text, u32 count) {
    memset(msgbuf, 0, sizeof msgbuf);
    put32(msgbuf, type);
    if (text) memcpy(msgbuf + 4, text, size_t(text[0]) + 1);
    put32(msgbuf + 260, count);
}

// Sends the shutdown message, takes the answer and removes the provider.
void process_down(xfcnrec *r) {
    setmsg(XF_SHUTDOWN, nullptr, 0);
    s32 pid = r->pid;
    bool sent = timed(r->wfd, msgbuf, XF_MSGSIZE, true) == IO_OK;
    if (sent) {
        size_t got = 0;
        s64 deadline = now_ms() + XF_TIMEOUT_MS;
        while (got < XF_MSGSIZE) {
            ssize_t k = read(r->rfd, msgbuf + got, XF_MSGSIZE - got);
            if (k > 0) {
                got += size_t(k);
                continue;
            }
            if (k < 0 && errno == EINTR) continue;
            if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                s64 left = deadline - now_ms();
                pollfd p{r->rfd, POLLIN, 0};
                if (left > 0 && poll(&p, 1, int(left)) > 0) continue;
            }
            break;
        }
        if (got != XF_MSGSIZE) fprintf(stderr, "numbytes=%d\n", int(got));
    }
    remove_que(r);
    reap(pid, sent);
}

// Counts the marker and its NUL in the file; stops at two.
u16 count_marker(int fd) {
    char m[21];
    xfcnmarker(m);
    const size_t mlen = 21;  // with the NUL
    std::vector<u8> buf;
    u8 piece[65536];
    for (;;) {
        ssize_t k = read(fd, piece, sizeof piece);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return 0;
        if (k == 0) break;
        buf.insert(buf.end(), piece, piece + k);
    }
    u16 found = 0;
    for (size_t i = 0; i + mlen <= buf.size() && found < 2; i++)
        if (buf[i] == u8(m[0]) && memcmp(&buf[i], m, mlen) == 0) found++;
    return found;
}

// The child's side of the start: never returns.
[[noreturn]] void run_child(int cr, int cw, int exe, bool script, char *const argv[]) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; s++) signal(s, SIG_DFL);
    // Above 4 first, so that no end is overwritten by the other's move.
    int a = fcntl(cr, F_DUPFD, 10), b = fcntl(cw, F_DUPFD, 10), x = fcntl(exe, F_DUPFD, 10);
    if (a < 0 || b < 0 || x < 0 || dup2(a, 3) != 3 || dup2(b, 4) != 4 || dup2(x, 5) != 5) _exit(1);
    // A script's interpreter opens its file through the descriptor, which
    // must stay open; a binary's closes with the execution.
    if (!script && fcntl(5, F_SETFD, FD_CLOEXEC) != 0) _exit(1);
    if (syscall(SYS_close_range, 6u, ~0u, 0u) != 0)
        for (int fd = 6; fd < 65536; fd++) close(fd);
    fexecve(5, argv, environ);
    _exit(1);
}

// Reads the announcements up to type 9. 1, or 0 with the provider dropped.
u16 get_func_info(xfcnrec *r) {
    for (;;) {
        if (!receive(r)) return 0;
        xfcnmsg m;
        xfcndecode(msgbuf, &m);
        if (m.type == XF_ENDLIST) return 1;
        if (r->nfuncs >= MAX_FUNCS ||
            !lbrealloc(reinterpret_cast<u8 **>(&r->funcs), u32(r->nfuncs) * sizeof(xfcnfunc),
                       u32(r->nfuncs + 1) * sizeof(xfcnfunc))) {
            drop(r);
            return 0;
        }
        xfcnfunc &f = r->funcs[r->nfuncs++];
        memcpy(f.name, m.payload, size_t(m.payload[0]) + 1);
        ec2wc(f.name + 1, f.name[0]);
        f.nargs = s32(m.count);
    }
}

}  // namespace

void xfcnencode(const xfcnmsg *m, u8 out[XF_MSGSIZE]) {
    put32(out, m->type);
    memcpy(out + 4, m->payload, 256);
    put32(out + 260, m->count);
}

void xfcndecode(const u8 in[XF_MSGSIZE], xfcnmsg *m) {
    m->type = get32(in);
    memcpy(m->payload, in + 4, 256);
    m->count = get32(in + 260);
}

void xfcnmarker(char out[21]) {
    memcpy(out, marker_a, 10);
    memcpy(out + 10, marker_b, 10);
    out[20] = 0;
}

u16 xfcninit() {
    // A write to a provider that has gone must fail, not end the program.
    struct sigaction sa {};
    if (sigaction(SIGPIPE, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    return 1;
}

u16 xfcnget(clstr path) {
    if (!path || !path[0]) return 0;
    uchar ext[LSTR_BUF];
    fnamestr2ecstr(path, ext);  // translated once
    char cpath[LSTR_BUF];
    memcpy(cpath, ext + 1, ext[0]);
    cpath[ext[0]] = 0;
    if (!strchr(cpath, '/') || strlen(cpath) != ext[0]) return 0;
    int fd = open(cpath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    u8 head[2] = {0, 0};
    bool script = pread(fd, head, 2, 0) == 2 && head[0] == '#' && head[1] == '!';
    if (count_marker(fd) != 1) {
        close(fd);
        return 0;
    }
    // The base name, in the internal set.
    const uchar *slash = path + path[0];
    while (slash > path && *slash != '/') slash--;
    uchar base[LSTR_BUF];
    base[0] = uchar(path + path[0] - slash);
    memcpy(base + 1, slash + 1, base[0]);
    if (!base[0] || find(base)) {
        close(fd);
        return base[0] ? 1 : 0;
    }
    xfcninit();
    xfcnrec *r = static_cast<xfcnrec *>(erralloc(sizeof(xfcnrec)));
    if (!r || !(r->name = stralloc(base))) {
        vxfree(r);
        close(fd);
        return 0;
    }
    r->rfd = r->wfd = r->crfd = r->cwfd = -1;
    int down[2], up[2];  // program to child, child to program
    if (pipe2(down, O_CLOEXEC) != 0) {
        fstatus = FL_FAIL;
        FLError();
        vxfree(r->name);
        vxfree(r);
        close(fd);
        return 0;
    }
    if (pipe2(up, O_CLOEXEC) != 0) {
        fstatus = FL_FAIL;
        FLError();
        close(down[0]);
        close(down[1]);
        vxfree(r->name);
        vxfree(r);
        close(fd);
        return 0;
    }
    r->crfd = down[0];
    r->wfd = down[1];
    r->rfd = up[0];
    r->cwfd = up[1];
    fcntl(r->rfd, F_SETFL, O_NONBLOCK);
    fcntl(r->wfd, F_SETFL, O_NONBLOCK);
    xfcnrec **tail = &externlist;
    while (*tail) tail = &(*tail)->next;
    *tail = r;
    char *argv[] = {cpath, nullptr};
    pid_t pid = fork();
    if (pid == 0) run_child(r->crfd, r->cwfd, fd, script, argv);
    close(fd);
    if (pid < 0) {
        remove_que(r);
        return 0;
    }
    r->pid = pid;
    closefd(&r->crfd);
    closefd(&r->cwfd);
    return get_func_info(r);
}

void xfcnexec(valrec *args, u16 n, valrec *result, clstr module, clstr name) {
    if (!module || !module[0] || !name || !name[0]) {
        set_perr(result, EV_CALL);
        return;
    }
    xfcnrec *r = find(module);
    const xfcnfunc *f = nullptr;
    for (s32 i = 0; r && i < r->nfuncs && !f; i++)
        if (cistrcmp(r->funcs[i].name, name) == 0) f = &r->funcs[i];
    if (!f) {
        set_perr(result, EV_CALL);
        return;
    }
    if (f->nargs != s32(n)) {
        set_perr(result, EV_XARGS);
        return;
    }
    if (unasked(r)) {
        // Answers nobody asked for would become the results of this call.
        drop(r);
        set_perr(result, EV_CALL);
        return;
    }
    uchar ext[LSTR_BUF];
    wcstr2ecstr(f->name, ext, 0);
    setmsg(XF_CALL, ext, n);
    if (!send(r)) {
        set_perr(result, EV_CALL);
        return;
    }
    for (u16 i = 0; i < n; i++) {
        const valrec *a = args + i;
        u32 kind = a->type;
        setmsg(XF_ARG, nullptr, 0);
        if (a->type == VT_NUMBER) {
            kind = XF_NUMBER;
            u64 bits;
            memcpy(&bits, &a->v.num, 8);
            for (int k = 0; k < 8; k++) msgbuf[4 + k] = u8(bits >> (8 * k));
        } else if (a->type == VT_STRING || a->type == VT_OWNED) {
            kind = XF_TEXT;
            wcstr2ecstr(vstext(a), msgbuf + 4, 0);
        } else if (a->type == VT_ERROR) {
            kind = XF_ERROR;
            msgbuf[4] = u8(a->v.err);
            msgbuf[5] = u8(a->v.err >> 8);
        }
        put32(msgbuf + 260, kind & 0xFFFF);
        if (!send(r)) {
            set_perr(result, EV_XARGS);
            return;
        }
    }
    if (!receive(r)) {
        set_perr(result, EV_CALL);
        return;
    }
    xfcnmsg m;
    xfcndecode(msgbuf, &m);
    xfcnresult(&m, result);
}

void xfcnresult(const xfcnmsg *m, valrec *result) {
    switch (m->count & 0xFFFF) {
    case XF_NUMBER: {
        u64 bits = 0;
        for (int k = 0; k < 8; k++) bits |= u64(m->payload[k]) << (8 * k);
        double v;
        memcpy(&v, &bits, 8);
        pushdouble(result, v);
        break;
    }
    case XF_TEXT: {
        uchar t[LSTR_BUF];
        ecstr2wcstr(m->payload, t);
        pushstr(result, t);
        if (result->type == VT_STRING) strlevel = result->v.str;  // the caller copies it at once
        break;
    }
    case XF_ERROR: set_perr(result, u16(m->payload[0] | (m->payload[1] << 8))); break;
    default: set_perr(result, EV_CALL); break;
    }
}

u16 xfcnremove(clstr module) {
    xfcnrec *r = module ? find(module) : nullptr;
    if (!r) return 0;
    process_down(r);
    return 1;
}

void xfcnexit() {
    for (xfcnrec *r = externlist; r;) {
        xfcnrec *next = r->next;
        process_down(r);
        r = next;
    }
}

void remove_external(s32 pid) {
    for (xfcnrec *r = externlist; r; r = r->next)
        if (r->pid == pid) {
            remove_que(r);
            return;
        }
}

u16 xfcnpids(s32 *pids, u16 max) {
    u16 n = 0;
    for (xfcnrec *r = externlist; r && n < max; r = r->next) pids[n++] = r->pid;
    return n;
}
