// Hostile native files built as a sender would: a sheet the program saved,
// with a formula's code or the stored order changed. Each one opens in
// process and in vxcalc without running a command, crashing or hanging:
// the open refuses it, or the sheet opens and recalculates.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "engine/bytecode.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/recalc.h"
#include "files_fixture.h"
#include "script/command.h"
#include "script/compline.h"
#include "vxtokens.h"

namespace {

enum : size_t { FORMULA_HEAD = 5 };

class HostileTest : public FilesTest {
protected:
    std::string written;  // the file the hostile command would write
    void SetUp() override {
        FilesTest::SetUp();
        written = path("written.txt");
    }
    // A sheet with A1 = 2 and A2 = LEN of a long text, saved with its order
    // stale so that the open itself recalculates; the saved bytes.
    // With its order kept (stale false), the order is saved with it.
    Bytes saved(bool stale = true) {
        wsrec *ws = sheet("Sent");
        EXPECT_TRUE(num(ws, 0, 0, 2));
        rrr = 1;
        ccc = 0;
        u16 n = ssparser("LEN(\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\")");
        EXPECT_GT(n, 60);
        EXPECT_TRUE(formula(ws, 1, 0, tokbuf, s16(n), 0));
        if (!stale) EXPECT_TRUE(ssbuildorder(ws));
        ws->ordstale = stale ? 1 : 0;
        ws->calcall = 1;
        EXPECT_TRUE(save(ws, path("sent.vxs"))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
        return readbytes(path("sent.vxs"));
    }
    // The body of the first record of the type.
    static const rec *record(const Bytes &b, const std::vector<rec> &rs, u16 type) {
        for (const rec &r : rs)
            if (r.type == type) return &r;
        return nullptr;
    }
    // The file with the formula's code replaced by code of the same length:
    // blanks (layout bytes, skipped by the evaluator) fill it up in front.
    Bytes withcode(const Bytes &file, const Bytes &code) {
        Bytes b = file;
        std::vector<rec> rs = heads(b, winfoend(b));
        const rec *f = record(b, rs, TAG_FORMULA);
        EXPECT_TRUE(f);
        if (!f) return b;
        size_t len = f->len - FORMULA_HEAD, at = f->at + f->head + FORMULA_HEAD;
        EXPECT_LE(code.size(), len);
        Bytes c(len - code.size(), OP_BLANK);
        c.insert(c.end(), code.begin(), code.end());
        std::copy(c.begin(), c.end(), b.begin() + long(at));
        return b;
    }
    // vxcalc on the file: its exit status, or -1 when it ended by a signal
    // or was stopped after the time limit.
    int vxcalc(const std::string &file) {
        std::string exe = std::string(getenv("VX_BINARY_DIR")) + "/vorlex/vxcalc";
        std::string cmd = "timeout -s KILL 60 '" + exe + "' --open '" + file + "' </dev/null >'" + path("out.txt") +
                          "' 2>'" + path("err.txt") + "'";
        int st = system(cmd.c_str());
        return WIFEXITED(st) && WEXITSTATUS(st) != 124 && WEXITSTATUS(st) != 137 ? WEXITSTATUS(st) : -1;
    }
    bool exists(const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
};

TEST_F(HostileTest, CraftedFormulasAndOrdersNeitherRunNorCrashNorHang) {
    const Bytes file = saved();
    // The command a sender wants run: save the sheet as text.
    std::string line = "save into text \"" + written + "\"";
    u16 n = compcmdline(line.c_str());
    ASSERT_GT(n, 0) << line;
    Bytes command{TK_S_CMD, u8(n + 1)};
    command.insert(command.end(), cmdbuf, cmdbuf + n);
    Bytes zero(9, 0);
    zero[0] = OP_NUMBER;
    Bytes cmdcode = command;
    cmdcode.insert(cmdcode.end(), zero.begin(), zero.end());
    cmdcode.push_back(OP_END);
    Bytes longcmd{TK_S_LONGCMD, u8(n + 2), 0};
    longcmd.insert(longcmd.end(), cmdbuf, cmdbuf + n);
    longcmd.insert(longcmd.end(), zero.begin(), zero.end());
    longcmd.push_back(OP_END);
    auto after = [&](Bytes head) {
        head.insert(head.end(), zero.begin(), zero.end());
        head.push_back(OP_END);
        return head;
    };
    const struct {
        const char *what;
        Bytes code;
    } cases[] = {
        {"a command in a formula", cmdcode},
        {"a long command in a formula", longcmd},
        {"a function with nothing pushed", Bytes{128, OP_END}},
        {"SUM of 255 arguments", Bytes{167, 255, OP_END}},
        {"an operator on an empty stack", Bytes{OP_ADD, OP_END}},
        {"a jump onto itself", after(Bytes{OP_JUMP, 0xFF, 0xFF})},
        {"a jump before the code", after(Bytes{OP_JUMP, 0x00, 0x80})},
        {"a jump after the code", after(Bytes{OP_JUMP, 0xF0, 0x7F})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = withcode(file, c.code);
        writebytes(path("hostile.vxs"), b);
        // In process: refused as damaged.
        u64 before = cmdsrun;
        EXPECT_EQ(open(path("hostile.vxs")), nullptr);
        EXPECT_NE(cerror, 0);
        EXPECT_EQ(cmdsrun, before);
        EXPECT_EQ(firstws, nullptr);
        // vxcalc: the open fails, nothing is written.
        EXPECT_EQ(vxcalc(path("hostile.vxs")), 3);
        EXPECT_FALSE(exists(written));
    }
    // The stored order damaged (an unknown operation): rebuilt, and the
    // sheet computes.
    Bytes b = saved(false);
    std::vector<rec> rs = heads(b, winfoend(b));
    const rec *o = record(b, rs, TAG_ORDER);
    ASSERT_TRUE(o);
    ASSERT_GE(o->len, 3u);
    for (size_t i = o->at + o->head + 2; i < o->at + o->head + o->len; i++) b[i] = 0x77;
    writebytes(path("order.vxs"), b);
    wsrec *ws = open(path("order.vxs"));
    ASSERT_TRUE(ws) << cerror;
    EXPECT_EQ(ws->ordstale, 1);
    EXPECT_EQ(ssrecalc(ws, nullptr), 1);
    getcell(ws, 1, 0);
    EXPECT_EQ(aitem.v.num, 60);
    free_ws(ws, 1);
    www = nullptr;
    EXPECT_EQ(vxcalc(path("order.vxs")), 0);
    Bytes out = readbytes(path("out.txt"));
    EXPECT_NE(std::string(out.begin(), out.end()).find("A2\tnumber\t60\t"), std::string::npos);
}

}  // namespace
