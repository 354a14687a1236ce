// Script records and files: loading, saving, the embedded form, copies,
// imports, releasing, and scripts held until their file is allowed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/valstack.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "engine/parser.h"
#include "script/command.h"
#include "script/compline.h"
#include "script/script.h"
#include "script_fixture.h"
#include "vxtokens.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
void spit(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class RecordTest : public ScriptTest {
protected:
    std::string dir;
    void SetUp() override {
        ScriptTest::SetUp();
        eval_reset();
        script_reset();
        char d[] = "/tmp/vxscriptsXXXXXX";
        ASSERT_TRUE(mkdtemp(d));
        dir = d;
        www = ws;
    }
    void TearDown() override {
        script_reset();
        eval_reset();
        fl_reset();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        ScriptTest::TearDown();
    }
    std::string path(const char *name) { return dir + "/" + name; }
    static lstr L(const std::string &s, uchar *buf) { return c2pcopy(s.c_str(), buf); }
    scriptrec *loadfile(const std::string &p, u16 flags) {
        uchar n[LSTR_BUF];
        reset_errors();
        return scload(L(p, n), flags, nullptr, nullptr, nullptr);
    }
    // A compiled file made by saving the source under the name.
    void savecompiled(const std::string &p, const char *src) {
        uchar n[LSTR_BUF];
        scriptrec *s = scload(L(p, n), SCF_NODUP | SCF_USE, src, nullptr, nullptr);
        ASSERT_TRUE(s) << p_err;
        ASSERT_EQ(scputfcb(L(p, n), s, 5), 1);
        ASSERT_EQ(scsave(s, 0), 1);
        scfree(&s);
    }
    double runglobal(scriptrec *s) {
        sccheckstack(65);
        if (!curvalue) curvalue = scstack;
        EXPECT_EQ(scexecute(s, 0, 1, 0), 1);
        valrec *g = scglobal(s, 0);
        return g ? g->v.num : -1;
    }
    static std::vector<u8> bytes(const u8 *p, u32 n) { return std::vector<u8>(p, p + n); }
};

TEST_F(RecordTest, CompiledFilesRoundTrip) {
    const char *src = "define r\rr = 6 * 7\r{done}";
    savecompiled(path("a.scv"), src);
    std::string f = slurp(path("a.scv"));
    ASSERT_GE(f.size(), 88u);
    EXPECT_EQ(f.substr(0, 12), "VRLXVXSC0110");
    scriptrec *s = loadfile(path("a.scv"), SCF_USE);
    ASSERT_TRUE(s) << S(scerrstr);
    EXPECT_EQ(s->text, 0);
    EXPECT_EQ(std::string(s->source), src);
    EXPECT_EQ(f.size(), 88u + s->codesize + s->srclen);
    EXPECT_EQ(runglobal(s), 42);
    scfree(&s);
    // The older signature loads alike; with 0x0004 the code runs unchanged
    // and no source is kept.
    f.replace(8, 4, "01b1");
    spit(path("b.scv"), f);
    s = loadfile(path("b.scv"), SCF_USE | SCF_DROPSRC);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->source, nullptr);
    EXPECT_EQ(runglobal(s), 42);
    scfree(&s);
}

TEST_F(RecordTest, PlainTextFiles) {
    // CR LF and LF become CR; the characters come from the external set.
    spit(path("p.txt"), "define r\r\nr = 1\n{caf\xe9}\r\nr = r + 1\n");
    scriptrec *s = loadfile(path("p.txt"), SCF_USE);
    ASSERT_TRUE(s) << S(scerrstr);
    EXPECT_EQ(s->text, 1);
    EXPECT_EQ(std::string(s->source), "define r\rr = 1\r{caf\x8e}\rr = r + 1\r");
    EXPECT_EQ(runglobal(s), 2);
    // Saving writes plain text again, in the external set with LF.
    ASSERT_EQ(scsave(s, 0), 1);
    std::string cmd = "iconv -f ISO-8859-1 -t UTF-8 '" + path("p.txt") + "' > '" + path("u.txt") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(slurp(path("u.txt")), "define r\nr = 1\n{caf\xc3\xa9}\nr = r + 1\n");
    scfree(&s);
    // A file under 12 bytes is text.
    spit(path("short"), "define r\n");
    s = loadfile(path("short"), SCF_USE);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, 1);
    EXPECT_EQ(s->nglobals, 1);
    scfree(&s);
    // A NUL inside gives 1075 and nothing.
    spit(path("nul"), std::string("define r\0r = 1\n", 15));
    EXPECT_EQ(loadfile(path("nul"), SCF_USE), nullptr);
    EXPECT_EQ(cerror, 1075);
    EXPECT_EQ(firstscript, nullptr);
}

TEST_F(RecordTest, NamesAndLocks) {
    savecompiled(path("lib.scv"), "define v\rv = 1");
    scriptrec *s = loadfile(path("lib.scv"), SCF_USE | SCF_LIST);
    ASSERT_TRUE(s);
    EXPECT_EQ(firstscript, s);
    // The same name again: 101, unless either no-check flag is given.
    EXPECT_EQ(loadfile(path("lib.scv"), SCF_USE | SCF_LIST), nullptr);
    EXPECT_EQ(cerror, 101);
    for (u16 f : {SCF_NODUP, SCF_NODUP2}) {
        scriptrec *t = loadfile(path("lib.scv"), u16(SCF_USE | f | SCF_READONLY));
        ASSERT_TRUE(t) << f;
        scfree(&t);
    }
    // Binding another script to the name checks always.
    scriptrec *u = scload(nullptr, SCF_USE | SCF_NODUP, "define w", nullptr, nullptr);
    ASSERT_TRUE(u);
    uchar n[LSTR_BUF];
    reset_errors();
    EXPECT_EQ(scputfcb(L(path("LIB.scv"), n), u, 0), 0);
    EXPECT_EQ(cerror, 101);
    EXPECT_EQ(scputfcb(L(path("other.scv"), n), u, 1), 1);
    scfree(&u);
    scfree(&s);
    EXPECT_EQ(firstscript, nullptr);

    // A lock held by another process: the script is used read only, 102.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path("lib.scv").c_str(), O_RDWR);
        struct flock l{};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &l);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        sleep(5);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    s = loadfile(path("lib.scv"), SCF_USE);
    EXPECT_TRUE(s);
    EXPECT_EQ(cerror, 102);
    scfree(&s);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(RecordTest, AFailedSaveLeavesTheFile) {
    savecompiled(path("keep.scv"), "define r\rr = 1");
    std::string before = slurp(path("keep.scv"));
    scriptrec *s = loadfile(path("keep.scv"), SCF_USE | SCF_NOCOMPILE);
    ASSERT_TRUE(s);
    // The new text does not compile: 0, the file byte-identical.
    if_free(&s->code);
    if (s->ownsource) if_free(&s->source);
    s->source = static_cast<char *>(erralloc(16));
    std::strcpy(s->source, "end while");
    s->srclen = 10;
    s->ownsource = 1;
    EXPECT_EQ(scsave(s, 0), 0);
    EXPECT_EQ(slurp(path("keep.scv")), before);
    EXPECT_EQ(scsave(s, 1), 0);
    scfree(&s);
}

TEST_F(RecordTest, EmbeddedFormAndCopies) {
    scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP, "define a, b\ra = 3\rb = f(a)\rfunction f(x)\r return x + 1\rend function",
                          nullptr, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(scsize(nullptr), 0u);
    std::vector<u8> out;
    ASSERT_EQ(scwrite(s, [&](const void *p, u32 n) -> u16 {
                  out.insert(out.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
                  return 1;
              }),
              1);
    EXPECT_EQ(out.size(), scsize(s));
    EXPECT_EQ(out.size(), 76u + s->codesize + s->srclen);
    size_t at = 0;
    screader reader = screadbytes(out.data(), out.size(), &at);
    scriptrec *t = nullptr;
    ASSERT_EQ(scgetscript(nullptr, 0x0051, nullptr, reader, &t), 1);
    ASSERT_TRUE(t);
    EXPECT_EQ(bytes(t->code, t->codesize), bytes(s->code, s->codesize));
    EXPECT_EQ(std::string(t->source), std::string(s->source));
    EXPECT_EQ(std::memcmp(t->handlers, s->handlers, sizeof s->handlers), 0);
    EXPECT_EQ(t->nglobals, 2);
    EXPECT_EQ(t->nfunctions, 1);
    // Read from another's file: not ready, runs nothing until allowed.
    EXPECT_FALSE(t->flags & SCF_READY);
    EXPECT_EQ(scexecute(t, 0, 1, 0), 0);
    EXPECT_EQ(t->globals, nullptr);
    scriptrec *copy = nullptr;
    ASSERT_EQ(sccopy(t, &copy), 1);
    EXPECT_FALSE(copy->flags & SCF_READY);  // copies stay held too
    EXPECT_EQ(scallow(t), 1);
    EXPECT_EQ(runglobal(t), 3);
    EXPECT_EQ(scglobal(t, 1)->v.num, 4);
    EXPECT_EQ(scallow(copy), 1);
    EXPECT_EQ(bytes(copy->code, copy->codesize), bytes(s->code, s->codesize));
    EXPECT_EQ(runglobal(copy), 3);
    scfree(&copy);
    scfree(&t);
    scfree(&s);
}

// Damaged code from outside is refused whole, with its text.
TEST_F(RecordTest, DamagedCodeIsRefused) {
    scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP, "define a\ra = 1\rif a\r a = 2\rend if\ron IDLE\rend IDLE", nullptr, nullptr);
    ASSERT_TRUE(s);
    std::vector<u8> good;
    scwrite(s, [&](const void *p, u32 n) -> u16 {
        good.insert(good.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
        return 1;
    });
    auto load = [&](const std::vector<u8> &b) {
        size_t at = 0;
        reset_errors();
        scriptrec *t = scload(nullptr, 0x0051, nullptr, screadbytes(b.data(), b.size(), &at), nullptr);
        bool ok = t != nullptr;
        scfree(&t);
        return ok;
    };
    EXPECT_TRUE(load(good));
    auto patch = [&](size_t off, u8 v) {
        std::vector<u8> b = good;
        b[off] = v;
        return b;
    };
    u32 code = 76;
    // The jump of the conditional lands inside an element.
    u32 j = 0;
    while (s->code[j] != TK_S_JUMPFALSE) j += ssopsize(s->code + j, s->codesize - j);
    std::vector<u8> bad[] = {
        patch(4, u8(s->codesize + 1)),                         // code size
        patch(8, 0),                                           // module area at 0
        patch(12, u8(s->impoff + 1)),                          // import table
        patch(64, 0),                                          // no globals, yet 26 0 0
        patch(20 + 4 * SCH_IDLE, u8(s->handlers[SCH_IDLE] + 1)),  // entry not on a 246
        patch(code + j + 1, u8(s->code[j + 1] + 2)),           // jump target inside the 246
        patch(code + s->modoff - 1, 0),                        // no final 252
    };
    int i = 0;
    for (auto &b : bad) {
        EXPECT_FALSE(load(b)) << i;
        EXPECT_EQ(cerror, 1192) << i;
        i++;
    }
    EXPECT_EQ(firstscript, nullptr);
    scfree(&s);
}

TEST_F(RecordTest, ImportsAreFoundAndLookedUpAgain) {
    // The sheet Main has a script exporting f with 3 arguments and g with 2.
    ws->script = scload(nullptr, SCF_USE | SCF_NODUP | SCF_SHEET,
                        "define v\rv = 5\rfunction f(a, b, c)\r return a + b + c\rend function\r"
                        "function g(a, b)\r return a * b + v\rend function",
                        nullptr, nullptr);
    ASSERT_TRUE(ws->script);
    scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP, "define r\rr = main:g(2, 3) + main:v", nullptr, nullptr);
    ASSERT_TRUE(s) << p_err;
    EXPECT_EQ(runglobal(s), 6 + 0);  // v is 0 until the sheet's main code runs
    EXPECT_EQ(scexecute(ws->script, 0, 1, 0), 1);
    EXPECT_EQ(runglobal(s), 11 + 5);
    scriptrec *bound = nullptr;
    s32 value = -1;
    clstr module = nullptr, name = nullptr;
    EXPECT_EQ(scgetimport(s, 0, &bound, &value, &module, &name), 1);
    EXPECT_EQ(bound, ws->script);
    // Two arguments do not match an export of three: an external function.
    scriptrec *two = scload(nullptr, SCF_USE | SCF_NODUP, "define r\rr = main:f(1, 2)", nullptr, nullptr);
    ASSERT_TRUE(two);
    EXPECT_EQ(scgetimport(two, 0, &bound, &value, &module, &name), 0);
    ASSERT_TRUE(module && name);
    EXPECT_EQ(S(module), "main");
    EXPECT_EQ(S(name), "f");
    // A recompiled exporter (new serial) is looked up again.
    scriptrec *old = ws->script;
    ws->script = scload(nullptr, SCF_USE | SCF_NODUP | SCF_SHEET,
                        "define pad, v\rv = 100\rfunction g(a, b)\r return a - b + v\rend function", nullptr, nullptr);
    scexecute(ws->script, 0, 1, 0);
    scfree(&old);
    EXPECT_EQ(runglobal(s), -1 + 100 + 100);
    // An exporter released by scfree is unbound: its imports fail.
    sccheckstack(65);
    scexecute(s, 0, 1, 0);
    scriptrec *gone = ws->script;
    ws->script = nullptr;
    scfree(&gone);
    for (u32 i = 0; i < s->nmodules; i++) EXPECT_EQ(s->modules[i].script, nullptr);
    EXPECT_EQ(scgetimport(s, 0, &bound, &value, &module, &name), 0);
    scfree(&two);
    scfree(&s);
}

TEST_F(RecordTest, ScloadHoldsItsUseAcrossARun) {
    // A caller's record run at once: the run's end takes its use; the code
    // goes, the record stays the caller's.
    scriptrec rec{};
    reset_errors();
    EXPECT_EQ(scload(nullptr, SCF_CALLER | SCF_RUNNOW | SCF_NODUP, "define r\rr = 1", nullptr, &rec), &rec);
    EXPECT_EQ(rec.code, nullptr);
    EXPECT_EQ(rec.globals, nullptr);
    // An allocated record run at once without a use of its own goes too.
    EXPECT_EQ(scload(nullptr, SCF_RUNNOW | SCF_NODUP | SCF_LIST, "define r\rr = 1", nullptr, nullptr), nullptr);
    EXPECT_EQ(firstscript, nullptr);
    // With a use it stays, and a failing run gives null.
    scriptrec *s = scload(nullptr, SCF_RUNNOW | SCF_NODUP | SCF_LIST | SCF_USE, "define r\rr = 1", nullptr, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->uses, 1);
    EXPECT_EQ(scglobal(s, 0)->v.num, 1);
    scfree(&s);
    EXPECT_EQ(scload(nullptr, SCF_RUNNOW | SCF_NODUP | SCF_USE | SCF_LIST, "run \"bogus\"", nullptr, nullptr), nullptr);
    ASSERT_TRUE(firstscript);
    EXPECT_EQ(firstscript->uses, 1);
}

}  // namespace

TEST_F(RecordTest, SaveCompiledWritesTheFileItNames) {
    // The command's bytes lie in the parser's buffer, as those of a line
    // compiled by the formula parser do; the load compiles the text there.
    std::string src = path("src.txt"), out = path("out.scv");
    spit(src, "define v\rv = 1\r");
    std::string line = "script savecompiled \"" + src + "\", \"" + out + "\"";
    u16 n = compcmdline(line.c_str());
    ASSERT_GT(n, 0);
    memcpy(tokbuf, cmdbuf, n);
    reset_errors();
    sscmd(tokbuf, n);
    EXPECT_EQ(cerror, 0) << S(scerrstr);
    EXPECT_EQ(slurp(out).substr(0, 12), "VRLXVXSC0110");
    EXPECT_NE(access("100", F_OK), 0);
}
