// Opening files: the kind by the first bytes, passwords, and the
// converter vxcalc's file options.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <ctime>

#include "dg_answers.h"
#include "engine/entry.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "files_fixture.h"
#include "support/scwin_util.h"

TEST(FileKind, ByTheFirstBytes) {
    struct row {
        std::string head;
        u16 kind;
    };
    const row rows[] = {
        {"VRLXVXSS0110\x01", FK_NATIVE},
        {"VRLXVXSS01b1\x00", FK_NATIVE1},
        {"VRLXVXSC0110\x00", FK_SCRIPT},
        {"VRLXVXSC01b1\x00", FK_SCRIPT},
        {"VRLXVXHP01b1\x00", FK_HELP},
        {std::string("\x00\x00\x02\x00\x06\x04", 6), FK_LOTUS},
        {std::string("\x09\x00\x04\x00\x02\x00", 6), FK_BIFF},
        {"VRLXRTSS0110\x00", FK_RTSHEET},
        {"VRLXRTSC0110\x00", FK_RTSCRIPT},
        {"table\r\n0,1\r\n", FK_DIF},
        {"TABLE\r\n0,1\r\n", FK_DIF},
        {"ID;PVRLX\r\n", FK_SYLK},
        {"id;p\r\n", FK_TEXT},
        {"abc", FK_TEXT},
        {"", FK_TEXT},
        {std::string("\x00\x00\x02", 3), FK_TEXT},
    };
    for (const row &r : rows) {
        u32 n = u32(r.head.size() > 13 ? 13 : r.head.size());
        EXPECT_EQ(ssfilekind(reinterpret_cast<const u8 *>(r.head.data()), n), r.kind) << r.head;
    }
}

class OpenTest : public FilesTest {};

TEST_F(OpenTest, RealTimeFilesAreRefusedWithTheirTexts) {
    const char *const sigs[] = {"VRLXRTSS0110", "VRLXRTSC0110"};
    const char *const texts[] = {"Dado Zuro Zazuzi can not be loaded in this version of Vorlex",
                                 "Rura Dizi Vuzorud can not be loaded in this version of Vorlex"};
    for (int i = 0; i < 2; i++) {
        reset_controls_state();
        std::string s = std::string(sigs[i]) + std::string(20, '\0');
        writebytes(path("rt"), Bytes(s.begin(), s.end()));
        EXPECT_EQ(open(path("rt")), nullptr);
        ASSERT_EQ(box_log().size(), 1u);
        EXPECT_EQ(box_log()[0].text, texts[i]);
        EXPECT_EQ(firstws, nullptr);
    }
}

// A failed open always records an error: the reader's own (a damaged
// Lotus file; a BIFF file cut before its end record).
TEST_F(OpenTest, FailedForeignReadsRecordAnError) {
    Bytes lotus = {0, 0, 2, 0, 6, 4, 0, 0};
    writebytes(path("l.wk1"), lotus);
    EXPECT_EQ(open(path("l.wk1")), nullptr);
    EXPECT_EQ(cerror, 1169);
    EXPECT_EQ(firstws, nullptr);
    reset_errors();
    Bytes biff = {9, 0, 4, 0, 2, 0, 0x10, 0, 2, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    writebytes(path("cut.xls"), biff);
    EXPECT_EQ(open(path("cut.xls")), nullptr);
    EXPECT_EQ(cerror, 1170);
    EXPECT_EQ(firstws, nullptr);
    reset_errors();
    biff.resize(8);
    for (u8 b : {0x0A, 0, 0, 0}) biff.push_back(b);
    writebytes(path("empty.xls"), biff);
    wsrec *ws = open(path("empty.xls"));
    EXPECT_NE(ws, nullptr);
    EXPECT_EQ(cerror, 0);
}

class PasswordTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        wsrec *ws = sheet("Locked");
        memcpy(ws->passwd[0].text, "\x06" "secret", 7);
        memcpy(ws->passwd[1].text, "\x04" "look", 5);
        ws->passwd[1].access = 1;
        ASSERT_TRUE(save(ws, path("pw.vxs")));
        free_ws(ws, 1);
    }
    scriptrec *dg = nullptr;
    // The password question's answers; then it is cancelled (no text).
    void answers(std::initializer_list<const char *> list) {
        std::vector<std::string> v;
        for (const char *a : list) v.push_back(std::string("\"") + a + "\"");
        dg = dg_answers("DGAskPassword", v, "0");
    }
};

TEST_F(PasswordTest, ThreeWrongAnswersLeaveNoSheet) {
    answers({"one", "two", "three", "secret"});
    EXPECT_EQ(open(path("pw.vxs")), nullptr);
    EXPECT_EQ(failedpassword, 1);
    EXPECT_EQ(cerror, 0);  // no 1276 after a refused password
    EXPECT_EQ(firstws, nullptr);
    int shown = 0;
    for (const boxrec &m : box_log())
        if (m.text == "The password is not correct") shown++;
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(dg_asked(dg), 3);
}

TEST_F(PasswordTest, FirstSlotOpensSecondOpensRestricted) {
    answers({"secret"});
    wsrec *ws = open(path("pw.vxs"));
    ASSERT_TRUE(ws) << cerror;
    EXPECT_EQ(ws->readonly, 0);
    free_ws(ws, 1);
    answers({"wrong", "look"});
    ws = open(path("pw.vxs"));
    ASSERT_TRUE(ws) << cerror;
    EXPECT_EQ(ws->readonly, 1);
    // The restricted notice follows the open.
    const auto &log = box_log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().notice);
    EXPECT_EQ(log.back().text, std::string(reinterpret_cast<const char *>(getmess(1260) + 1), getmess(1260)[0]));
    // A restricted sheet refuses to be saved.
    EXPECT_FALSE(save(ws, path("other.vxs")));
    EXPECT_EQ(cerror, 1070);
}

TEST_F(PasswordTest, CancelStopsQuietly) {
    EXPECT_EQ(open(path("pw.vxs")), nullptr);
    EXPECT_EQ(cerror, 0);
    EXPECT_EQ(firstws, nullptr);
    for (const boxrec &m : box_log()) EXPECT_NE(m.text, "The password is not correct");
}

// ---- The converter -------------------------------------------------------------------

class ConverterTest : public FilesTest {
protected:
    std::string out, err;
    int status = -1;
    int run(const std::string &args, const std::string &input = "", const std::string &env = "") {
        std::string in = path("in.txt"), o = path("out.txt"), e = path("err.txt");
        writebytes(in, Bytes(input.begin(), input.end()));
        std::string exe = std::string(getenv("VX_BINARY_DIR")) + "/vorlex/vxcalc";
        std::string cmd = env + "'" + exe + "' " + args + " < '" + in + "' > '" + o + "' 2> '" + e + "'";
        int st = system(cmd.c_str());
        Bytes ob = readbytes(o), eb = readbytes(e);
        out.assign(ob.begin(), ob.end());
        err.assign(eb.begin(), eb.end());
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return status;
    }
};

TEST_F(ConverterTest, OpenThenSaveGivesTheInProcessBytes) {
    ASSERT_EQ(run("--quiet --save native '" + path("a.vxs") + "'", "A1\t2\nA2\t=A1*4\nB3\twords\n"), 0) << err;
    ASSERT_EQ(run("--open '" + path("a.vxs") + "' --no-recalc --save native '" + path("b.vxs") + "'"), 0) << err;
    EXPECT_EQ(out, "A1\tnumber\t2\t\nA2\tnumber\t8\t=A1*4\nB3\ttext\twords\t\n");
    wsrec *ws = open(path("a.vxs"));
    ASSERT_TRUE(ws) << cerror;
    ASSERT_TRUE(save(ws, path("c.vxs")));
    EXPECT_EQ(readbytes(path("b.vxs")), readbytes(path("c.vxs")));
}

TEST_F(ConverterTest, InfoAndCellInfo) {
    ASSERT_EQ(run("--quiet --save native '" + path("a.vxs") + "'", "A1\t2\n"), 0) << err;
    ASSERT_EQ(run("--open '" + path("a.vxs") + "' --info --cellinfo"), 0) << err;
    EXPECT_NE(out.find("refstyle\tA1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("recalc\tautomatic\tnatural\n"), std::string::npos) << out;
    EXPECT_NE(out.find("columns\t-1:780,32767:1480\n"), std::string::npos) << out;
    EXPECT_NE(out.find("A1\tnumber\t2\t\tformat=0012\tlocked=0\thidden=0\tmarks=00\tstyle=0\n"), std::string::npos) << out;
    // --quiet drops the cell lines only: the info is printed, read from
    // a file or from the entries.
    const std::string info = out.substr(0, out.find("A1\t"));
    ASSERT_EQ(run("--open '" + path("a.vxs") + "' --info --cellinfo --quiet"), 0) << err;
    EXPECT_EQ(out, info);
    ASSERT_EQ(run("--info --quiet", "A1\t1\n"), 0) << err;
    EXPECT_NE(out.find("refstyle\tA1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("A1\t"), std::string::npos) << out;
}

TEST_F(ConverterTest, PasswordFileAndStatuses) {
    wsrec *ws = sheet("Locked");
    memcpy(ws->passwd[0].text, "\x06" "secret", 7);
    ASSERT_TRUE(save(ws, path("pw.vxs")));
    free_ws(ws, 1);
    writebytes(path("pw.txt"), Bytes{'n', 'o', '\n', 's', 'e', 'c', 'r', 'e', 't', '\n'});
    EXPECT_EQ(run("--open '" + path("pw.vxs") + "' --password-file '" + path("pw.txt") + "'"), 0) << err;
    EXPECT_EQ(run("--open '" + path("pw.vxs") + "'"), 3);
    EXPECT_EQ(err, "1173\tThe file asks for a password and none was given: it was not opened\n");
    writebytes(path("wrong.txt"), Bytes{'n', 'o', '\n'});
    EXPECT_EQ(run("--open '" + path("pw.vxs") + "' --password-file '" + path("wrong.txt") + "'"), 3);
    EXPECT_EQ(err, "1172\tThe password is wrong: the file was not opened\n");
    EXPECT_EQ(run("--open '" + path("none.vxs") + "'"), 3);
    EXPECT_EQ(err.substr(0, 3), "-1\t");
    EXPECT_EQ(run("--save native '" + path("no/such/dir.vxs") + "'"), 4);
    // The password reaches no output and no trace.
    std::string trace = path("trace.txt");
    EXPECT_EQ(run("--open '" + path("pw.vxs") + "' --password-file '" + path("pw.txt") + "' --info --cellinfo",
                  "", "VORLEX_TRACE='" + trace + "' "),
              0);
    EXPECT_EQ(out.find("secret"), std::string::npos);
    EXPECT_EQ(err.find("secret"), std::string::npos);
    Bytes tr = readbytes(trace);
    EXPECT_EQ(std::string(tr.begin(), tr.end()).find("secret"), std::string::npos);
}

// A file another program holds opens read-only with the notice on standard
// error; a save onto it is then refused and the file stays as it was.
// Every failure vxcalc prints carries the text the program shows, with
// its exit status: opens of what is no file or not there, saves into a
// folder that is missing or cannot be written, command lines that open.
TEST_F(ConverterTest, EveryFailureSaysWhy) {
    const std::string pipe = path("pipe"), notfile =
        "File error: not a regular file (a named pipe, device or socket cannot be opened)";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // A folder this user cannot write in (root writes in every ordinary one).
    std::string ro = path("ro");
    mkdir(ro.c_str(), 0555);
    if (geteuid() == 0) ro = "/sys";
    const struct {
        std::string args, input;
        int status;
        std::string err;
    } cases[] = {
        {"--open '" + pipe + "'", "", 3, "-1\t" + notfile + "\n"},
        {"--open /dev/zero", "", 3, "-1\t" + notfile + "\n"},
        {"--open /dev/null", "", 3, "-1\t" + notfile + "\n"},
        {"--open '" + path("gone.vxs") + "'", "", 3, "-1\t\"" + path("gone.vxs") + "\" does not exist.\n"},
        {"--save text '" + path("none/x.txt") + "'", "A1\t1\n", 4, "-1\tFile error: No such file or directory\n"},
        {"--save native '" + ro + "/x.vxs'", "A1\t1\n", 4, "-1\tFile error: Permission denied\n"},
        {"", "!open \"" + pipe + "\"\n", 2, "vxcalc: line 1: the command failed (error -1): " + notfile + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args + " " + c.input);
        EXPECT_EQ(run("--quiet " + c.args, c.input), c.status);
        EXPECT_EQ(err, c.err);
    }
}

namespace {
// A child process that holds a lock on the file until it is killed: 0
// fcntl shared, 1 fcntl exclusive, 2 flock shared, 3 flock exclusive. Its
// process id once the lock is held, else -1.
pid_t holdlock(const std::string &file, int kind) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(file.c_str(), O_RDWR);
        struct flock l {};
        l.l_type = short(kind == 0 ? F_RDLCK : F_WRLCK);
        l.l_whence = SEEK_SET;
        bool ok = fd >= 0 && (kind < 2 ? fcntl(fd, F_SETLK, &l) == 0 : flock(fd, kind == 2 ? LOCK_SH : LOCK_EX) == 0);
        (void)!write(ready[1], ok ? "1" : "0", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char got = 0;
    const bool held = pid > 0 && read(ready[0], &got, 1) == 1 && got == '1';
    close(ready[0]);
    if (pid > 0 && !held) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return held ? pid : -1;
}

}  // namespace

// A save over a file that another process holds with a lock, shared or
// exclusive, record lock or whole-file lock, is refused when the question
// to try again is answered Cancel; the file stays as it was.
TEST_F(ConverterTest, SaveOverALockedFileIsRefused) {
    const std::string held = path("held.txt");
    writebytes(path("two.txt"), Bytes{'2', '\n'});
    const struct {
        const char *what;
        int kind;  // 0 fcntl shared, 1 fcntl exclusive, 2 flock shared, 3 flock exclusive
    } cases[] = {{"record, shared", 0}, {"record, exclusive", 1}, {"whole file, shared", 2}, {"whole file, exclusive", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writebytes(held, Bytes{'o', 'l', 'd', '\n'});
        const pid_t pid = holdlock(held, c.kind);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(run("--quiet --answers '" + path("two.txt") + "' --save text '" + held + "'", "A1\t1\n"), 4);
        EXPECT_FALSE(err.empty());
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(readbytes(held), (Bytes{'o', 'l', 'd', '\n'}));
    }
}

TEST_F(ConverterTest, HeldFileOpensReadOnlyWithTheNotice) {
    ASSERT_EQ(run("--quiet --save native '" + path("h.vxs") + "'", "A1\t2\n"), 0) << err;
    const Bytes before = readbytes(path("h.vxs"));
    int fd = ::open(path("h.vxs").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &l), 0);
    const std::string notice =
        "1175\tThe file is open in another program: it was opened read-only, and changes cannot be saved to it\n";
    EXPECT_EQ(run("--open '" + path("h.vxs") + "' --quiet"), 0);
    EXPECT_EQ(err, notice);
    EXPECT_EQ(run("--open '" + path("h.vxs") + "' --quiet --save native '" + path("h.vxs") + "'", "A1\t3\n"), 4);
    EXPECT_EQ(err.substr(0, notice.size() + 5), notice + "1024\t");
    EXPECT_EQ(readbytes(path("h.vxs")), before);
    ::close(fd);
    EXPECT_EQ(run("--open '" + path("h.vxs") + "' --quiet"), 0);
    EXPECT_EQ(err, "");
}

// The answers file answers the question about an opened file's scripts:
// 1 lets the sheet's recalculation handler run (it puts 7 into B2 once a
// formula was recalculated in front of the command line's window); without
// the file the question takes its default, No, and nothing runs.
TEST_F(ConverterTest, AnswersFileAnswersTheScriptsQuestion) {
    wsrec *ws = sheet("Scripted");
    num(ws, 0, 0, 1);
    ws->script = scload(nullptr, SCF_USE | SCF_NODUP | SCF_SHEET, "on RECALC\r put 7, B2\rend RECALC", nullptr, nullptr);
    ASSERT_TRUE(ws->script) << cerror;
    ASSERT_TRUE(save(ws, path("s.vxs"))) << cerror;
    free_ws(ws, 1);
    www = nullptr;
    writebytes(path("yes.txt"), Bytes{'1', '\n'});
    const std::string input = "A4\t=A1+1\n!put 3, C3\n";
    ASSERT_EQ(run("--open '" + path("s.vxs") + "' --answers '" + path("yes.txt") + "'", input), 0) << err;
    EXPECT_NE(out.find("B2\tnumber\t7\t\n"), std::string::npos) << out;
    ASSERT_EQ(run("--open '" + path("s.vxs") + "'", input), 0) << err;
    EXPECT_EQ(out.find("B2\t"), std::string::npos) << out;
    EXPECT_EQ(run("--open '" + path("s.vxs") + "' --answers '" + path("none.txt") + "'"), 1);
}

// A formula question (through the dialog library) takes its answer from the
// file: 0 stops the SYLK import; 2 keeps the formula as text, as the
// default without the file does.
TEST_F(ConverterTest, AnswersFileAnswersAFormulaQuestion) {
    const std::string slk = "ID;PX\r\nC;Y1;X1;K1;E1+)\r\nC;Y2;X1;K5\r\nE\r\n";
    writebytes(path("bad.slk"), Bytes(slk.begin(), slk.end()));
    writebytes(path("stop.txt"), Bytes{'0', '\n'});
    writebytes(path("keep.txt"), Bytes{'2', '\n'});
    EXPECT_EQ(run("--open '" + path("bad.slk") + "' --answers '" + path("stop.txt") + "'"), 3);
    EXPECT_EQ(err.substr(0, 5), "1276\t");
    // The formula left out is told, its cell keeps the file's value: status 5.
    for (std::string extra : {std::string(""), " --answers '" + path("keep.txt") + "'"}) {
        ASSERT_EQ(run("--open '" + path("bad.slk") + "'" + extra), 5) << extra << err;
        EXPECT_EQ(out, "R1C1\tnumber\t1\t\nR2C1\tnumber\t5\t\n") << extra;
        EXPECT_EQ(err, "1097\t1 formula could not be read: its cell keeps the value the file gives\n") << extra;
    }
}

// Every format round trip of a sheet of numbers, texts and formulas: each
// cell comes back, or the save or the open says what it could not keep,
// with the text the user reads and status 5; a save that does not fit is
// refused without an answer (status 4, nothing written).
TEST_F(ConverterTest, RoundTripsKeepEveryCellOrSayWhatTheyCouldNot) {
    std::string in;
    for (int r = 1; r <= 300; r++) {
        in += "A" + std::to_string(r) + "\t" + std::to_string(r) + ".2471834999199443\n";
        in += "B" + std::to_string(r) + "\tword " + std::to_string(r) + "\n";
        in += "C" + std::to_string(r) + "\t=A" + std::to_string(r) + "*2\n";
    }
    in += "D1\t1e-300\nD2\t0.1\n";
    ASSERT_EQ(run("--quiet --save native '" + path("all.vxs") + "'", in), 0) << err;
    ASSERT_EQ(run("--open '" + path("all.vxs") + "'"), 0) << err;
    const std::string want = out;
    const struct {
        const char *kind, *ext;
        bool formulas;  // formula texts come back
    } kinds[] = {{"native", "vxs", true}, {"sylk", "slk", true}, {"wk1", "wk1", true},
                 {"wks", "wks", true},    {"dif", "dif", false}, {"text", "txt", false}};
    writebytes(path("go.txt"), Bytes{'1', '\n'});
    for (const auto &k : kinds) {
        const std::string f = path((std::string("rt.") + k.ext).c_str());
        // DIF and text keep the formulas' values only: the save asks, and
        // answer 1 keeps the format; the question is the notice.
        const bool asks = !k.formulas;
        ASSERT_EQ(run("--quiet --open '" + path("all.vxs") + "' --save " + k.kind + " '" + f + "'" +
                      (asks ? " --answers '" + path("go.txt") + "'" : "")),
                  asks ? 5 : 0)
            << k.kind << err;
        if (asks) EXPECT_EQ(err.substr(0, 5), "2700\t") << err;
        ASSERT_EQ(run("--open '" + f + "'"), 0) << k.kind << err;
        if (k.formulas) {
            EXPECT_EQ(out, want) << k.kind;
        } else if (std::string(k.kind) == "dif") {
            // Values only: every number with all its digits.
            size_t a = 0;
            int lines = 0;
            while ((a = want.find('\n', a)) != std::string::npos && a + 1 < want.size()) {
                const size_t b = want.find('\n', a + 1);
                std::string l = want.substr(a + 1, b - a - 1);
                a = b;
                if (l[0] != 'A' && l[0] != 'D') continue;
                EXPECT_NE(out.find(l + "\n"), std::string::npos) << l;
                lines++;
            }
            EXPECT_GE(lines, 300);
        }
    }
    // SYLK numbers keep all their digits too.
    ASSERT_EQ(run("--open '" + path("rt.slk") + "'"), 0) << err;
    const size_t a150 = want.find("A150\tnumber\t");
    ASSERT_NE(a150, std::string::npos);
    const std::string v150 = want.substr(a150 + 12, want.find('\t', a150 + 12) - a150 - 12);
    EXPECT_NE(out.find("A150\tnumber\t" + v150 + "\t\n"), std::string::npos) << v150;

    // Past the WKS rows: the question names the cells; without an answer
    // the sheet goes to the own format under the same name, with answer 1
    // the file is cut and the notice says so.
    std::string tall = "A1\t1\nA3000\t3000\nB2\tkept\n";
    const std::string asked = "2700\tThe Lotus WKS file cannot keep all of this sheet: cells past its last row or column: 1. "
                              "Save it in this program's own format instead, as a .wkv file of the same name?\n";
    struct {
        const char *kind;
        std::string extra;
        int status;
        std::string err;
        bool written, own;  // the file, the .wkv file
    } sizes[] = {
        {"wks", "", 5, asked, false, true},
        {"wks", " --answers '" + path("go.txt") + "'", 5,
         asked + "1161\tThe Lotus WKS file holds only 2048 rows and 256 columns: the cells beyond them were left out\n", true,
         false},
        {"wk1", "", 0, "", true, false},
    };
    for (const auto &s : sizes) {
        const std::string f = path((std::string("tall.") + s.kind).c_str());
        unlink(f.c_str());
        unlink(path("tall.wkv").c_str());
        EXPECT_EQ(run("--quiet --save " + std::string(s.kind) + " '" + f + "'" + s.extra, tall), s.status) << s.kind << s.extra;
        EXPECT_EQ(err, s.err) << s.kind << s.extra;
        EXPECT_EQ(access(f.c_str(), F_OK) == 0, s.written) << s.kind << s.extra;
        EXPECT_EQ(access(path("tall.wkv").c_str(), F_OK) == 0, s.own) << s.kind << s.extra;
    }
    ASSERT_EQ(run("--quiet --save wks '" + path("tall.wks") + "'", tall), 5);
    ASSERT_EQ(run("--open '" + path("tall.wkv") + "'"), 0) << err;
    EXPECT_EQ(out, "A1\tnumber\t1\t\nB2\ttext\tkept\t\nA3000\tnumber\t3000\t\n");
    // Past the SYLK rows: every row the format holds is written, the last
    // one (32767) too, and the notice names what it holds.
    const std::string slk = path("tall.slk");
    ASSERT_EQ(run("--quiet --save sylk '" + slk + "' --answers '" + path("go.txt") + "'",
                  "A32766\t1\nA32767\t2\nA32768\t3\n"),
              5);
    EXPECT_EQ(err, "2700\tThe SYLK file cannot keep all of this sheet: cells past its last row or column: 1. Save it in this "
                   "program's own format instead, as a .wkv file of the same name?\n"
                   "1161\tThe SYLK file holds only 32767 rows and 32767 columns: the cells beyond them were left out\n");
    const Bytes sb = readbytes(slk);
    const std::string st(sb.begin(), sb.end());
    EXPECT_NE(st.find("\nB;Y32767;X1\n"), std::string::npos) << st.substr(0, 200);
    ASSERT_EQ(run("--open '" + slk + "'"), 0) << err;
    EXPECT_EQ(out, "A32766\tnumber\t1\t\nA32767\tnumber\t2\t\n");
}

// Imports that reach past the sheet's edge or end early open what they
// hold and name the first thing they left out.
// Lotus files saved here and BIFF files as a sender writes them, then
// damaged as files are: each damaged one names its format's damage.
TEST_F(ConverterTest, DamagedLotusAndBiffFilesSaySo) {
    ASSERT_EQ(run("--quiet --save wk1 '" + path("a.wk1") + "' --save wks '" + path("a.wks") + "'",
                  "A1\t1\nA2\t=A1*2\nB1\twords\nC3\t2.5\n"),
              0)
        << err;
    const Bytes wk1 = readbytes(path("a.wk1")), wks = readbytes(path("a.wks"));
    ASSERT_GT(wk1.size(), 40u);
    ASSERT_GT(wks.size(), 40u);
    auto r16 = [](const Bytes &b, size_t i) { return size_t(b[i] | (b[i + 1] << 8)); };
    // The body after the BOF record replaced by bytes of no meaning.
    Bytes noise(wk1.begin(), wk1.begin() + 6);
    u32 seed = 12345;
    for (int i = 0; i < 400; i++) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(u8(seed >> 16));
    }
    Bytes longrec = wks;
    const size_t second = 4 + r16(wks, 2);  // the record after the BOF
    longrec[second + 2] = 0xF0;
    longrec[second + 3] = 0xFF;
    Bytes badbof = wks;
    badbof[4] = 0x07;
    // BIFF 2: BOF (worksheet), an INTEGER cell of 7 at A1, EOF.
    const Bytes biff = {0x09, 0, 4, 0, 2, 0, 0x10, 0, 0x02, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0x0A, 0, 0, 0};
    Bytes biffcut(biff.begin(), biff.begin() + 15);
    Bytes bifflong = biff;
    bifflong[10] = 0xFF;
    const std::string lotus = "1169\tThe WKS or WK1 file is damaged: a record is malformed or runs past the end of the file\n";
    const std::string biffdam = "1170\tThe BIFF file is damaged: a record is malformed or runs past the end of the file\n";
    const struct {
        const char *name;
        Bytes body;
        int status;
        std::string err;
    } cases[] = {
        {"whole.wk1", wk1, 0, ""},
        {"whole.wks", wks, 0, ""},
        {"cut.wk1", Bytes(wk1.begin(), wk1.begin() + long(wk1.size() / 2)), 3, lotus},
        {"noise.wk1", noise, 3, lotus},
        {"long.wks", longrec, 3, lotus},
        {"bof.wks", badbof, 3, lotus},
        {"whole.xls", biff, 0, ""},
        {"cut.xls", biffcut, 3, biffdam},
        {"long.xls", bifflong, 3, biffdam},
        {"head.xls", Bytes(biff.begin(), biff.begin() + 6), 3, biffdam},
    };
    for (const auto &c : cases) {
        writebytes(path(c.name), c.body);
        EXPECT_EQ(run("--quiet --open '" + path(c.name) + "'"), c.status) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
}

TEST_F(ConverterTest, ImportsNameWhatTheyLeftOut) {
    std::string tall;
    for (int i = 0; i < 32770; i++) tall += "x\n";
    const struct {
        const char *name;
        std::string body;
        int status;
        std::string err;
    } cases[] = {
        {"tall.txt", tall, 5,
         "1162\tCells outside the sheet's 32768 rows and columns were left out, the first at A32769 of the file\n"},
        {"long.txt", std::string(300, 'b') + "\n", 5, "1163\tTexts longer than 255 characters were cut, the first in A1\n"},
        // Every note is listed, cells named as the sheet names them.
        {"notes.slk", "ID;P\nC;Y7;X4;K\"" + std::string(300, 'd') + "\"\nC;Y2;X1;ENOSUCH(1)\nE\n", 5,
         "1163\tTexts longer than 255 characters were cut, the first in R7C4\n1097\t1 formula was kept as text\n"},
        {"notesa1.slk", "ID;P\nO;L\nC;Y7;X4;K\"" + std::string(300, 'd') + "\"\nE\n", 5,
         "1163\tTexts longer than 255 characters were cut, the first in D7\n"},
        {"u16.txt", std::string("\xFF\xFE" "a\0\tb\0\n\0", 8), 3,
         "1182\tThe file is a text file in UTF-16 (two bytes a character): this version reads text files of one byte a "
         "character only\n"},
        {"nul.txt", std::string("ab\0cd\n", 6), 3,
         "1166\tThe file holds a NUL character: it is no text file, nor of a kind this version reads\n"},
        {"line.txt", std::string((16u << 20) + 1, 'c') + "\n", 3,
         "1165\tA line of the file is longer than 16777216 characters, or than the memory can hold: it cannot be read as "
         "lines of text\n"},
        // A long line within the limit costs only its cell's letters past 255.
        {"longline.slk", "ID;P\nC;Y1;X1;K\"" + std::string(20643, 'w') + "\"\nC;Y2;X1;K7\nE\n", 5,
         "1163\tTexts longer than 255 characters were cut, the first in R1C1\n"},
        {"cut.slk", "ID;P\nC;Y1;X1;K1\nC;Y2;X1;K2\n", 5,
         "1164\tThe file ends early: its end record is missing, so cells may be missing\n"},
        {"edge.slk", "ID;P\nC;Y1;X1;K1\nC;Y0;X1;K2\nC;Y40000;X1;K3\nE\n", 5,
         "1162\tCells outside the sheet's 32768 rows and columns were left out, the first at R0C1 of the file\n"},
        {"bad.dif", "TABLE\n0,1\n\"\"\nVECTORS\n0,1\n\"\"\nTUPLES\n0,1\n\"\"\nDATA\n0,0\n\"\"\n-1,0\nBOT\nxx\nV\n", 3,
         "1167\tThe DIF file is damaged: its header or data items are not in DIF form\n"},
        {"b5.xls", std::string("\x09\x08\x08\x00\x00\x05\x05\x00", 8) + std::string(64, '\0'), 3,
         "1168\tThe file is a worksheet of a later BIFF version (3, 4, 5 or 8, or a compound document): only BIFF 2 files are "
         "read\n"},
        {"ole.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'), 3,
         "1168\tThe file is a worksheet of a later BIFF version (3, 4, 5 or 8, or a compound document): only BIFF 2 files are "
         "read\n"},
    };
    for (const auto &c : cases) {
        writebytes(path(c.name), Bytes(c.body.begin(), c.body.end()));
        EXPECT_EQ(run("--quiet --open '" + path(c.name) + "'"), c.status) << c.name;
        EXPECT_EQ(err, c.err) << c.name;
    }
}

namespace {
double seconds_since(const timespec &t0) {
    timespec t1;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
}
// CPU seconds the waited-for children have used so far.
double childcpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

// A file held by another program's whole-file lock: with nobody to ask,
// the save is refused at once with status 4 and the reason, naming the
// file; the retries that the answers ask for each wait, without spinning.
TEST_F(ConverterTest, SaveUnderAHeldLockIsRefusedAtOnceAndRetriesWait) {
    const std::string held = path("T.wkv");
    ASSERT_EQ(run("--quiet --save native '" + held + "'", "A1\t1\n"), 0) << err;
    const Bytes before = readbytes(held);
    const pid_t pid = holdlock(held, 3);
    ASSERT_GT(pid, 0);
    writebytes(path("retry.txt"), Bytes{'1', '\n', '1', '\n', '1', '\n', '1', '\n'});
    const struct {
        const char *kind;
        std::string answers;
        double least, most;  // seconds waited at least; seconds beyond the program's start
    } cases[] = {
        {"native", "", 0, 5},
        {"text", "", 0, 5},
        {"sylk", "", 0, 5},
        {"native", " --answers '" + path("retry.txt") + "'", 0.75, 8},
    };
    const std::string reason = "\"" + held + "\" is in use by another program: it was left alone\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + c.answers);
        // The program's own start and end, without a save.
        timespec t0;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        double cpu0 = childcpu();
        EXPECT_EQ(run("--quiet" + c.answers, "A1\t2\n"), 0);
        const double plain = seconds_since(t0), plaincpu = childcpu() - cpu0;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        cpu0 = childcpu();
        EXPECT_EQ(run("--quiet" + c.answers + " --save " + c.kind + " '" + held + "'", "A1\t2\n", "timeout -s KILL 30 "),
                  4);
        const double wall = seconds_since(t0), cpu = childcpu() - cpu0;
        // Waiting is time off the processor; the bars leave room for a
        // loaded machine (a spinning save runs until it is killed).
        // (The clocks differ by their grain: a run without waits can show
        // a little more processor time than wall time.)
        if (c.least > 0) {
            EXPECT_GE(wall - cpu, c.least);
        }
        EXPECT_LT(wall - plain, c.most);
        EXPECT_LT(cpu - plaincpu, 2.0);
        EXPECT_NE(err.find(reason), std::string::npos) << err;
        EXPECT_EQ(readbytes(held), before);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A save of a new file that fails (here at the file-size limit, as on a
// full disk) leaves nothing of that name, in every kind.
TEST_F(ConverterTest, FailedSaveOfANewFileLeavesNothing) {
    std::string input;
    for (int r = 1; r <= 300; r++) input += "A" + std::to_string(r) + "\trow " + std::to_string(r * 7919) + " of words\n";
    for (const char *kind : {"native", "text", "sylk"}) {
        SCOPED_TRACE(kind);
        const std::string made = path((std::string("new-") + kind).c_str());
        EXPECT_EQ(run(std::string("--quiet --save ") + kind + " '" + made + "'", input, "ulimit -f 2; "), 4);
        struct stat st;
        EXPECT_NE(stat(made.c_str(), &st), 0) << "left " << st.st_size << " bytes";
    }
}

// A sheet saved over the file it was opened from, in that file's own kind:
// the file is replaced whole (a new file under the name), within a second,
// and reads back with the change; no new file of the save is left beside it.
TEST_F(ConverterTest, SaveOverTheOpenFileReplacesItInEveryKind) {
    for (const char *kind : {"native", "sylk", "dif", "text", "wks", "wk1"}) {
        SCOPED_TRACE(kind);
        const std::string f = path((std::string("own.") + kind).c_str());
        ASSERT_EQ(run(std::string("--quiet --save ") + kind + " '" + f + "'", "A1\t5\nB2\t6\n"), 0) << err;
        struct stat st0, st1;
        ASSERT_EQ(stat(f.c_str(), &st0), 0);
        // The program's own open, without the save, against the whole run.
        timespec t0;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        EXPECT_EQ(run("--quiet --open '" + f + "'", "C3\t7\n"), 0) << err;
        const double plain = seconds_since(t0);
        clock_gettime(CLOCK_MONOTONIC, &t0);
        EXPECT_EQ(run("--quiet --open '" + f + "' --save " + kind + " '" + f + "'", "C3\t7\n", "timeout -s KILL 30 "), 0)
            << err;
        EXPECT_LT(seconds_since(t0) - plain, 5.0);  // room for a loaded machine; a spinning save is killed
        ASSERT_EQ(stat(f.c_str(), &st1), 0);
        EXPECT_NE(st0.st_ino, st1.st_ino);
        ASSERT_EQ(run("--open '" + f + "'"), 0) << err;
        EXPECT_NE(out.find("A1\tnumber\t5\t"), std::string::npos) << out;
        EXPECT_NE(out.find("C3\tnumber\t7\t"), std::string::npos) << out;
    }
    DIR *d = opendir(path("").c_str());
    ASSERT_TRUE(d);
    while (dirent *e = readdir(d)) EXPECT_NE(std::string(e->d_name).rfind(".vxsave-", 0), 0u) << e->d_name;
    closedir(d);
}

// Memory that runs out while a sound native file is read is said to be
// memory (error 21): the file is never called damaged.
TEST_F(FilesTest, MemoryRunningOutWhileReadingIsNoDamage) {
    wsrec *ws = sheet("Sound");
    for (s16 r = 0; r < 40; r++) num(ws, r, 0, r);
    EXPECT_TRUE(text(ws, 3, 2, "some words"));
    ASSERT_TRUE(save(ws, path("m.vxs"))) << cerror;
    free_ws(ws, 1);
    www = nullptr;
    int failed = 0, opened = 0;
    for (s32 n = 0; n < 300 && opened < 3; n++) {
        SCOPED_TRACE(n);
        vxfailalloc(n);
        wsrec *o = open(path("m.vxs"));
        vxfailalloc(-1);
        if (o) {
            opened++;
            free_ws(o, 1);
            www = nullptr;
            continue;
        }
        failed++;
        EXPECT_EQ(cerror, 21) << std::string(reinterpret_cast<const char *>(scerrstr + 1), scerrstr[0]);
        EXPECT_EQ(firstws, nullptr);
    }
    EXPECT_GT(failed, 10);
    EXPECT_GT(opened, 0);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// The most address space (kB) vxcalc held until it waits for its input:
// the program and any runtime it brings, before a sheet is made.
long vxcalcbase(const std::string &exe) {
    int in[2];
    if (pipe(in) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    long kb = -1, last = -2;
    for (int i = 0; i < 100 && kb != last; i++) {
        usleep(100000);
        last = kb;
        std::ifstream st("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        long v = -1;
        while (st >> key)
            if (key == "VmPeak:" && st >> v) break;
        kb = v;
    }
    close(in[1]);
    waitpid(pid, nullptr, 0);
    return kb;
}
}  // namespace

// Under a limit on address space of 30 to 300 MB above what the program
// itself holds, a sheet either computes its values or the run fails with
// error 21: never a zero that the sheet does not compute. From 12 MB up it
// computes: the value stack takes what room there is, halving its reserve.
// A few MB below, the cells are entered but their recalculation cannot
// run: the run says so and prints nothing. A sanitizer's runtime cannot
// start under such limits: the optimised build carries this test.
TEST_F(ConverterTest, ShortMemoryGivesTheValuesOrError21) {
    std::string input;
    for (char c = 'A'; c <= 'J'; c++) {
        input += std::string(1, c) + "1\t1\n";
        for (int r = 2; r <= 3000; r++)
            input += std::string(1, c) + std::to_string(r) + "\t=" + c + std::to_string(r - 1) + "+1\n";
    }
    // A chain that natural order walks from its far end.
    std::string deep;
    for (int r = 1; r < 32000; r++) deep += "A" + std::to_string(r) + "\t=A" + std::to_string(r + 1) + "+1\n";
    deep += "A32000\t1\n";
    const long base = vxcalcbase(std::string(getenv("VX_BINARY_DIR")) + "/vorlex/vxcalc");
    ASSERT_GT(base, 0);
    const auto limit = [&](long kb) { return "ulimit -v " + std::to_string(base + kb) + "; "; };
    int computed = 0;
    for (long mb : {12, 15, 20, 25, 30, 40, 50, 60, 80, 100, 150, 200, 280}) {
        SCOPED_TRACE(mb);
        const int st = run("", input, limit(mb * 1024));
        EXPECT_EQ(st, 0) << err;
        if (st == 0) {
            computed++;
            EXPECT_NE(out.find("A3000\tnumber\t3000\t"), std::string::npos);
            EXPECT_NE(out.find("J3000\tnumber\t3000\t"), std::string::npos);
            EXPECT_EQ(out.find("\tnumber\t0\t"), std::string::npos);
        }
    }
    EXPECT_EQ(computed, 13);
    // Below what the program holds idle: where the entries fit and the
    // recalculation does not, the run fails with error 21 and no cells.
    int failed = 0;
    for (long kb = -7168; kb <= 0; kb += 1024) {
        SCOPED_TRACE(kb);
        if (run("--no-recalc --quiet", deep, limit(kb)) != 0) continue;
        const int st = run("", deep, limit(kb));
        if (st == 0) {
            EXPECT_NE(out.find("A1\tnumber\t32000\t"), std::string::npos);
            EXPECT_EQ(out.find("\tnumber\t0\t"), std::string::npos);
            continue;
        }
        failed++;
        EXPECT_TRUE(err.rfind("21\t", 0) == 0 || err.find("(error 21:") != std::string::npos) << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_GT(failed, 0);
}
#endif

// The manual's references to another sheet by a quoted name are entered as
// they are written there.
TEST_F(ConverterTest, TheManualsQuotedSheetReferencesAreEntered) {
    std::ifstream in(std::string(getenv("VX_SOURCE_DIR")) + "/data/help/30-formulas.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int seen = 0;
    for (size_t at = text.find("{f '"); at != std::string::npos; at = text.find("{f '", at + 1)) {
        const std::string ref = text.substr(at + 3, text.find('}', at) - at - 3);
        SCOPED_TRACE(ref);
        seen++;
        EXPECT_EQ(run("", "A1\t=" + ref + "\n"), 0) << err;
        EXPECT_EQ(out, "A1\terror\t60\t=" + ref + "\n");
    }
    EXPECT_GT(seen, 0);
}
