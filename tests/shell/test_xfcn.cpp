// External functions against a Python provider that logs what it gets,
// the descriptors it holds and the signals it was given ignored.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/errval.h"
#include "engine/valstack.h"
#include "lib/ustr.h"
#include "shell/startup.h"
#include "shell/xfcn.h"

namespace {

// These tests build a small provider with a Python script, start it as a child process through
// xfcnget and call its functions through xfcnexec. They check results from three sides: the value
// that comes back, the log the provider writes, and the state of the child process and its
// descriptors. SetUp makes a fresh provider and log for each test, and TearDown ends the providers
// before it deletes their folder. Names and paths cross the interface as length-prefixed strings:
// L puts the length in one byte, so a text may have at most 255 bytes.
std::string L(const std::string &s) { return std::string(1, char(s.size())) + s; }
// The pointer goes into the string's own buffer, so P(L(x)) is good only until the end of the full
// expression it stands in.
const uchar *P(const std::string &s) { return reinterpret_cast<const uchar *>(s.c_str()); }

// The count includes "." and ".." and the descriptor opendir itself uses, so it is too high by the
// same amount each time. Only the difference between two counts means anything.
int open_fds() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d)) n++;
    if (d) closedir(d);
    return n;
}

class Xfcn : public ::testing::Test {
protected:
    std::string dir, log, prov;
    void SetUp() override {
        char tmpl[] = "/tmp/vxfcn.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        log = dir + "/log";
        // Set before a provider starts, because a child gets the environment as it is at that
        // moment.
        setenv("VX_PROVIDER_LOG", log.c_str(), 1);
        prov = build("prov", 1);
        xfcninit();
    }
    void TearDown() override {
        xfcnexit();
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // The marker is passed to the script on its command line, to be put into the file the given
    // number of times; tests use 0 and 2 to get files that must be refused. A failed build is
    // reported with EXPECT_EQ because the ASSERT_ macros cannot be used in a function that returns
    // a value.
    std::string build(const std::string &name, int markers) {
        char m[21];
        xfcnmarker(m);
        std::string out = dir + "/" + name;
        std::string cmd = "python3 " + std::string(std::getenv("VX_SOURCE_DIR")) +
                          "/tests/shell/peer/xfcn_provider.py build " + out + " " + m + " " + std::to_string(markers);
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return out;
    }
    u16 start(const std::string &path) { return xfcnget(P(L(path))); }
    // Reads the file anew on each call, so it shows what has been logged up to now. A log that
    // does not exist yet gives an empty text, and count then gives 0.
    std::string logtext() {
        std::ifstream f(log);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    int count(const std::string &what) {
        std::string t = logtext();
        int n = 0;
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
        return n;
    }
    std::vector<s32> pids() {
        s32 p[64];
        u16 n = xfcnpids(p, 64);
        return std::vector<s32>(p, p + n);
    }
    // The module is the provider's file name without its folder. The arguments are taken by value,
    // so the call works on a copy of the caller's vector.
    valrec call(const std::string &fn, std::vector<valrec> args, const std::string &module = "prov") {
        valrec r{};
        xfcnexec(args.data(), u16(args.size()), &r, P(L(module)), P(L(fn)));
        return r;
    }
    static valrec num(double v) {
        valrec e{};
        pushdouble(&e, v);
        return e;
    }
    static valrec str(const std::string &s) {
        valrec e{};
        pushstr(&e, P(L(s)));
        return e;
    }
    static std::string text(const valrec &e) {
        clstr t = vstext(&e);
        return std::string(reinterpret_cast<const char *>(t + 1), t[0]);
    }
};

TEST_F(Xfcn, AnswersOfEveryKind) {
    ASSERT_EQ(start(prov), 1);
    ASSERT_EQ(pids().size(), 1u);
    valrec r = call("add", {num(2), num(3.5)});  // names are compared without case
    ASSERT_EQ(r.type, VT_NUMBER);
    EXPECT_EQ(r.v.num, 5.5);
    valrec arg = str("caf\x8E");  // the internal set's e acute
    // Taken after the argument is pushed. The result's string must start at this level and the
    // level must not stay raised, so the text is read before anything else is pushed.
    u32 level = strlevel;
    r = call("GREET", {arg});
    ASSERT_EQ(r.type, VT_STRING);
    EXPECT_EQ(text(r), "hello caf\x8E");
    EXPECT_EQ(r.v.str, level);
    EXPECT_EQ(strlevel, level);  // the pool level is set back at once
    r = call("FAIL", {});
    ASSERT_EQ(r.type, VT_ERROR);
    EXPECT_EQ(r.v.err, 12);
    // The log shows the name as Greet although the call said GREET, and the byte 8E arrives as E9,
    // e acute in Latin-1. The answer above holds 8E again, so the text is converted in both
    // directions.
    EXPECT_EQ(count("call Greet [b'caf\\xe9']"), 1) << logtext();
    // An answer of an unknown kind: error 61; the provider goes on.
    r = call("BADKIND", {});
    EXPECT_EQ(r.v.err, EV_CALL);
    EXPECT_EQ(call("ADD", {num(1), num(1)}).v.num, 2);
    // The pool level is global, so it is put back for the tests that follow in this process.
    strlevel = 0;
}

TEST_F(Xfcn, WrongCallsSendNothing) {
    ASSERT_EQ(start(prov), 1);
    valrec r = call("ADD", {num(1), num(2), num(3)});
    ASSERT_EQ(r.type, VT_ERROR);
    EXPECT_EQ(r.v.err, EV_XARGS);
    EXPECT_EQ(call("NOSUCH", {}).v.err, EV_CALL);
    EXPECT_EQ(call("ADD", {num(1), num(2)}, "other").v.err, EV_CALL);
    EXPECT_EQ(call("", {}).v.err, EV_CALL);
    // Calls are logged with this prefix, so 0 shows that the wrong argument count and the unknown
    // names were refused before anything reached the provider.
    EXPECT_EQ(count("call "), 0);
    EXPECT_EQ(pids().size(), 1u);  // still running
}

TEST_F(Xfcn, StartsOnlyMarkedFilesByPath) {
    std::string twice = build("twice", 2), none = build("none", 0);
    EXPECT_EQ(start(twice), 0);
    EXPECT_EQ(start(none), 0);
    EXPECT_EQ(start(dir + "/missing"), 0);
    EXPECT_EQ(start(""), 0);
    // A name without "/" is no path: nothing is searched for it.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The file prov does exist in the current directory here, so the refusal comes from the
    // missing slash and not from a missing file.
    EXPECT_EQ(start("prov"), 0);
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_TRUE(pids().empty());
    EXPECT_EQ(count("fds"), 0);  // nothing was started
    // The same provider twice: one child.
    EXPECT_EQ(start(prov), 1);
    EXPECT_EQ(start(prov), 1);
    EXPECT_EQ(pids().size(), 1u);
    EXPECT_EQ(count("fds"), 1);
}

TEST_F(Xfcn, ChildSeesItsPipesOnlyAndDefaultSignals) {
    // The program ignores SIGINT and SIGPIPE and holds other descriptors.
    struct sigaction ign {}, old_int {}, old_pipe {};
    // An ignored signal stays ignored across fork and exec, so the provider would inherit both
    // settings unless they are reset for it.
    ign.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGPIPE, &ign, &old_pipe);
    int extra = open("/dev/null", O_RDONLY);  // inheritable
    ASSERT_GE(extra, 0);
    ASSERT_EQ(start(prov), 1);
    close(extra);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    std::string t = logtext();
    size_t at = t.find("sigign ");
    ASSERT_NE(at, std::string::npos) << t;
    // The mask is hexadecimal with signal n at bit n - 1: SIGINT (2) is 0x2 and SIGPIPE (13) is
    // 0x1000. The 7 skips "sigign ".
    unsigned long long mask = std::strtoull(t.c_str() + at + 7, nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGINT - 1)), 0u) << t;
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << t;
    at = t.find("fds ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream fds(t.substr(at + 4, t.find('\n', at) - at - 4));
    std::vector<int> seen;
    for (std::string e; fds >> e;) {
        int fd = std::atoi(e.c_str());
        // Running a script through its descriptor keeps that one open.
        if (fd > 4 && e.find(dir + "/prov") != std::string::npos) continue;
        seen.push_back(fd);
    }
    // The standard three and the two pipe ends. The comparison is ordered, so the log has to list
    // the descriptors in ascending order.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4})) << t;
}

TEST_F(Xfcn, EndedProvidersAreRemovedByTheLoop) {
    ASSERT_EQ(start_handlers(), 0);
    ASSERT_EQ(start(prov), 1);
    pid_t other = fork();  // a print command's child, say: not ours to reap
    if (other == 0) _exit(0);
    s32 pid = pids().at(0);
    kill(pid, SIGKILL);
    // kill with signal 0 still succeeds on a zombie, so the state, the third field of the stat
    // file, is read as well. The wait ends after about 2 seconds at most.
    for (int i = 0; i < 200 && kill(pid, 0) == 0; i++) {
        std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
        std::string a, b, c;
        st >> a >> b >> c;
        if (c == "Z") break;
        usleep(10000);
    }
    usleep(50000);
    drain_signals();
    EXPECT_TRUE(pids().empty());
    int st;
    // A result of -1 means the process is no longer a waitable child, so drain_signals has already
    // collected it.
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), -1) << "reaped";
    EXPECT_EQ(waitpid(other, &st, 0), other) << "left to its owner";
    EXPECT_EQ(call("ADD", {num(1), num(2)}).v.err, EV_CALL);
    // A provider that dies during a call: error 61, removed, waited for.
    ASSERT_EQ(start(prov), 1);
    pid = pids().at(0);
    // No drain_signals runs between this call and the checks, so the call itself has to remove the
    // provider and wait for it.
    EXPECT_EQ(call("DIE", {}).v.err, EV_CALL);
    EXPECT_TRUE(pids().empty());
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), -1);
}

TEST_F(Xfcn, ProviderThatNeverAnswersIsKilled) {
    ASSERT_EQ(start(prov), 1);
    s32 pid = pids().at(0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(call("HANG", {}).v.err, EV_CALL);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(secs, double(XF_TIMEOUT_MS) / 1000.0 - 0.5);
    EXPECT_LT(secs, double(XF_TIMEOUT_MS) / 1000.0 + 2);
    EXPECT_TRUE(pids().empty());
    int st;
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), -1);  // killed and waited for
    // A zombie would still answer signal 0, so -1 shows that the process is gone entirely.
    EXPECT_EQ(kill(pid, 0), -1);
}

TEST_F(Xfcn, ProviderThatAnswersUnaskedIsShutDown) {
    ASSERT_EQ(start(prov), 1);
    s32 pid = pids().at(0);
    valrec r = call("FLOOD", {});  // its first answer is the result
    ASSERT_EQ(r.type, VT_NUMBER);
    EXPECT_EQ(r.v.num, 7);
    // The answers it goes on sending are never taken for later results.
    r = call("ADD", {num(1), num(2)});
    ASSERT_EQ(r.type, VT_ERROR);
    EXPECT_EQ(r.v.err, EV_CALL);
    EXPECT_TRUE(pids().empty());
    int st;
    EXPECT_EQ(waitpid(pid, &st, WNOHANG), -1);
    EXPECT_EQ(call("ADD", {num(10), num(20)}).v.err, EV_CALL);
    // The surplus answers are noticed before the request goes out, so the first ADD fails without
    // being sent. The second finds no provider.
    EXPECT_EQ(count("call ADD"), 0) << logtext();
}

TEST_F(Xfcn, ShutdownsSendTypeFive) {
    ASSERT_EQ(start(prov), 1);
    EXPECT_EQ(xfcnremove(P(L("PROV"))), 1);
    EXPECT_EQ(xfcnremove(P(L("prov"))), 0);
    EXPECT_EQ(count("type 5"), 1);
    std::string second = build("second", 1);
    ASSERT_EQ(start(prov), 1);
    ASSERT_EQ(start(second), 1);
    xfcnexit();
    // One from the removal above and one for each of the two providers running now. Each forked
    // process below adds one more, giving 4 and then 5.
    EXPECT_EQ(count("type 5"), 3);
    EXPECT_TRUE(pids().empty());
    // The quit and SIGTERM, each in a process of its own.
    for (int how = 0; how < 2; how++) {
        pid_t child = fork();
        if (child == 0) {
            // The child leaves only through _exit, so it never runs the rest of the test or
            // TearDown. Status 3 means the provider did not start, and 4 that drain_signals
            // returned.
            if (!start(prov)) _exit(3);
            if (how == 0) {
                shutdown_program();
                _exit(0);
            }
            start_handlers();
            raise(SIGTERM);
            drain_signals();  // ends the process
            _exit(4);
        }
        int st = 0;
        ASSERT_EQ(waitpid(child, &st, 0), child);
        EXPECT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), how == 0 ? 0 : 1);
        EXPECT_EQ(count("type 5"), 4 + how);
    }
}

TEST_F(Xfcn, ManyProvidersLeaveNothingBehind) {
    ASSERT_EQ(start_handlers(), 0);
    // Counted after start_handlers, so descriptors it may open are in both counts.
    int fds = open_fds();
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(start(prov), 1) << i;
        s32 pid = pids().at(0);
        // Odd rounds remove the provider by request; even rounds kill it and let drain_signals
        // notice, for up to about a second.
        if (i % 2) {
            xfcnremove(P(L("prov")));
        } else {
            kill(pid, SIGKILL);
            for (int k = 0; k < 500 && !pids().empty(); k++) {
                usleep(2000);
                drain_signals();
            }
        }
        ASSERT_TRUE(pids().empty()) << i;
    }
    int st;
    // With a child still running this would return 0, and with a zombie its pid; only -1 with
    // ECHILD means there are none.
    EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1);  // no child left, no zombie
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(open_fds(), fds);
}

// The layout is 264 bytes: type at 0 to 3, payload at 4 to 259, count at 260 to 263. Numbers go
// low byte first, so 0x01020304 begins with 04 and ends with 01.
TEST(XfcnMessage, FieldsAtTheirOffsets) {
    xfcnmsg m{};
    m.type = 0x01020304;
    m.payload[0] = 3;
    memcpy(m.payload + 1, "abc", 3);
    m.payload[255] = 0x77;
    m.count = 0xA0B0C0D0;
    u8 out[XF_MSGSIZE];
    xfcnencode(&m, out);
    EXPECT_EQ(out[0], 0x04);
    EXPECT_EQ(out[3], 0x01);
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(out[5], 'a');
    EXPECT_EQ(out[259], 0x77);
    EXPECT_EQ(out[260], 0xD0);
    EXPECT_EQ(out[263], 0xA0);
    xfcnmsg back{};
    xfcndecode(out, &back);
    EXPECT_EQ(back.type, m.type);
    EXPECT_EQ(back.count, m.count);
    EXPECT_EQ(memcmp(back.payload, m.payload, 256), 0);
    // The program itself never holds the marker.
    char mk[21];
    xfcnmarker(mk);
    EXPECT_EQ(strlen(mk), 20u);
}

}  // namespace
