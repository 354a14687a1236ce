// The open command's lines run headless: new sheets and their names, open
// with its notices and errors, revert, import, and the question about the
// scripts that come with an opened file.
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/controls.h"
#include "engine/formula_util.h"
#include "files/files.h"
#include "files_fixture.h"
#include "graphics/graphics.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/command.h"
#include "script/embed.h"
#include "script/script.h"

namespace {
std::string quoted(const std::string &p) { return "\"" + p + "\""; }
std::string str(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : std::string(); }
bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}
size_t sheets() {
    size_t n = 0;
    for (wsrec *ws = firstws; ws; ws = ws->next) n++;
    return n;
}
double at(wsrec *ws, s16 r, s16 c) {
    getcell(ws, r, c);
    return cellkind(&aitem) == CK_NUMBER ? aitem.v.num : -1;
}
void closeall() {
    while (firstws) free_ws(firstws, 1);
    www = nullptr;
}
}  // namespace

class OpenCmdTest : public FilesTest {
protected:
    u16 run(const std::string &line) {
        reset_errors();
        return sscommand(line.c_str());
    }
    // A native file holding 42 in A1.
    void book(const char *name) {
        wsrec *ws = sheet("Book");
        num(ws, 0, 0, 42);
        ASSERT_TRUE(save(ws, path(name))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
    }
    std::vector<boxrec> boxes() { return box_log(); }
    void TearDown() override {
        closeall();
        FilesTest::TearDown();
    }
};

// Default names count up while a sheet of the name is open; a given name
// is bound to its file at once, and an existing file keeps its contents.
TEST_F(OpenCmdTest, NewSheetNamesAndBinding) {
    for (const char *want : {"Worksheet", "Worksheet 2", "Worksheet 3"}) {
        ASSERT_TRUE(run("new sheet \"\"")) << cerror;
        EXPECT_EQ(str(www->file.basename), want);
        EXPECT_FALSE(www->file.flags & FLF_OPEN);  // bound to nothing yet
    }
    free_ws(firstws->next, 1);  // "Worksheet 2" goes: its name is free again
    ASSERT_TRUE(run("new sheet \"\""));
    EXPECT_EQ(str(www->file.basename), "Worksheet 2");
    closeall();

    ASSERT_TRUE(run("new sheet " + quoted(path("fresh.vxs")))) << cerror;
    EXPECT_TRUE(www->file.flags & FLF_OPEN);
    EXPECT_TRUE(exists(path("fresh.vxs")));
    Bytes old = {'k', 'e', 'e', 'p'};
    writebytes(path("old.vxs"), old);
    ASSERT_TRUE(run("new sheet " + quoted(path("old.vxs")))) << cerror;
    EXPECT_EQ(readbytes(path("old.vxs")), old);
    closeall();
    EXPECT_FALSE(exists(path("fresh.vxs")));  // made by the binding, still empty
    EXPECT_EQ(readbytes(path("old.vxs")), old);
    // A name another sheet is bound to: 1025, no sheet.
    ASSERT_TRUE(run("new sheet " + quoted(path("a.vxs"))));
    EXPECT_FALSE(run("new sheet " + quoted(path("a.vxs"))));
    EXPECT_EQ(cerror, 1025);
    EXPECT_EQ(sheets(), 1u);
}

// Opening a native file makes it the current sheet; bad names leave no
// sheet behind and the previous sheet current.
TEST_F(OpenCmdTest, OpenAndBadInput) {
    book("book.vxs");
    wsrec *first = sheet("First");
    www = first;
    ASSERT_TRUE(run("open " + quoted(path("book.vxs")))) << cerror;
    EXPECT_EQ(str(www->file.basename), "book.vxs");
    EXPECT_EQ(at(www, 0, 0), 42);
    EXPECT_TRUE(boxes().empty());
    free_ws(www, 1);
    www = first;

    mkdir(path("dir").c_str(), 0755);
    writebytes(path("q\"uote.txt"), Bytes{'7', '\n'});
    const struct {
        std::string name;
        bool ok;
    } rows[] = {
        {path("missing.vxs"), false},
        {path("dir"), false},
        {"", false},
        {path("q\"uote.txt"), true},  // a quote in the name: the quoting of the line keeps it
    };
    for (const auto &r : rows) {
        std::string q = "\"";
        for (char ch : r.name) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        q += "\"";
        EXPECT_EQ(run("open " + q) != 0, r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(at(www, 0, 0), 7) << r.name;
            free_ws(www, 1);
            www = first;
        } else {
            EXPECT_NE(cerror, 0) << r.name;
            EXPECT_EQ(www, first) << r.name;
            EXPECT_EQ(sheets(), 1u) << r.name;
        }
    }
}

// A name that leads to no file, relative or whole, is named in its error,
// as the open dialog names it: a row of such errors can be told apart.
TEST_F(OpenCmdTest, AMissingFileIsNamedInItsError) {
    std::ifstream in(std::string(getenv("VORLEX")) + "/.vorlex_msgs", std::ios::binary);
    std::vector<uchar> msgs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(load_messages(msgs.data(), u32(msgs.size())));
    for (const std::string &name : {path("missing.vxs"), std::string("no such.vxs")}) {
        dgclearlog();
        EXPECT_FALSE(run("open " + quoted(name))) << name;
        EXPECT_EQ(cerror, -1) << name;
        auto log = boxes();
        ASSERT_EQ(log.size(), 1u) << name;
        EXPECT_EQ(log[0].text, "\"" + name + "\" does not exist.");
        EXPECT_EQ(firstws, nullptr);
    }
    free_messages();
}

// A file another program holds opens read-only with its notice; with the
// recalculate-on-open option a sheet that recalculates by itself is left
// with its recalculation pending.
TEST_F(OpenCmdTest, ReadOnlyNoticeAndRecalculationOnOpen) {
    book("book.vxs");
    int fd = ::open(path("book.vxs").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock l {};
    l.l_type = F_RDLCK;  // another reader: no exclusive lock for us
    l.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &l), 0);
    ASSERT_TRUE(run("open " + quoted(path("book.vxs")))) << cerror;
    auto log = boxes();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "The file is open in another program: it was opened read-only, and changes cannot be saved to it");
    EXPECT_TRUE(log[0].notice);
    // Saving to its own name is refused: the file is not open for writing.
    EXPECT_FALSE(run("save into " + quoted(path("book.vxs"))));
    EXPECT_EQ(cerror, 1024);
    ::close(fd);
    closeall();

    recalconopenflag = 1;
    ASSERT_TRUE(open(path("book.vxs"))) << cerror;
    EXPECT_EQ(www->calcpend, www->autocalc ? 1 : 0);
    EXPECT_TRUE(www->autocalc);
    recalconopenflag = 0;
}

// Every kind of file that another program holds opens read-only with the
// notice; the same files held by no one open without a box.
TEST_F(OpenCmdTest, HeldFilesOfEveryKindSaySoOnOpen) {
    book("book.vxs");
    writebytes(path("t.txt"), Bytes{'7', '\n'});
    const std::string sylk = "ID;PVX\nC;Y1;X1;K7\nE\n";
    writebytes(path("s.slk"), Bytes(sylk.begin(), sylk.end()));
    const std::string notice =
        "The file is open in another program: it was opened read-only, and changes cannot be saved to it";
    for (const char *name : {"book.vxs", "t.txt", "s.slk"})
        for (bool held : {true, false}) {
            SCOPED_TRACE(std::string(name) + (held ? " held" : " free"));
            int fd = ::open(path(name).c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            struct flock l {};
            l.l_type = F_RDLCK;
            l.l_whence = SEEK_SET;
            if (held) ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &l), 0);
            dgclearlog();
            ASSERT_TRUE(run("open " + quoted(path(name)))) << cerror;
            auto log = boxes();
            if (held) {
                ASSERT_EQ(log.size(), 1u);
                EXPECT_EQ(log[0].text, notice);
                EXPECT_TRUE(log[0].notice);
            } else {
                EXPECT_TRUE(log.empty());
            }
            ::close(fd);
            closeall();
        }
    // A second sheet of this program on the file (through another name) is
    // read-only, but no other program holds it.
    ASSERT_EQ(link(path("book.vxs").c_str(), path("same.vxs").c_str()), 0);
    ASSERT_TRUE(run("open " + quoted(path("book.vxs")))) << cerror;
    dgclearlog();
    ASSERT_TRUE(run("open " + quoted(path("same.vxs")))) << cerror;
    auto log = boxes();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, str(getmess(1023)));
    closeall();
}

// Revert asks before throwing changes away (Cancel keeps everything) and
// reads the file again on OK; a file that cannot be read is reported and
// the sheet stays.
TEST_F(OpenCmdTest, Revert) {
    book("book.vxs");
    ASSERT_TRUE(run("open " + quoted(path("book.vxs"))));
    wsrec *ws = www;
    num(ws, 0, 0, 5);
    ws->modified = 1;
    queue_box_answers({2});
    run("revert");
    auto log = boxes();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Throw away the changes and read again \"book.vxs\"?");
    EXPECT_EQ(log[0].buttons.size(), 2u);
    EXPECT_EQ(log[0].title, str(getmessage(102)));
    EXPECT_EQ(www, ws);
    EXPECT_EQ(at(ws, 0, 0), 5);

    reset_controls_state();
    queue_box_answers({1});
    ASSERT_TRUE(run("revert")) << cerror;
    EXPECT_EQ(sheets(), 1u);
    EXPECT_EQ(at(www, 0, 0), 42);

    // The file is gone: the error is reported and nothing is closed.
    ws = www;
    num(ws, 0, 0, 6);
    unlink(path("book.vxs").c_str());
    reset_controls_state();
    run("revert");
    EXPECT_NE(cerror, 0);
    EXPECT_TRUE(boxes().empty() || boxes()[0].notice);  // no question, only the error
    EXPECT_EQ(www, ws);
    EXPECT_EQ(sheets(), 1u);
    EXPECT_EQ(at(ws, 0, 0), 6);
}

// Import enters the lines at the cell cursor; it needs a sheet (1277) and
// a file it can read as lines (1022).
TEST_F(OpenCmdTest, ImportAtTheCursor) {
    writebytes(path("in.txt"), Bytes{'1', '\t', '2', '\n', '3', '\n'});
    run("import " + quoted(path("in.txt")));
    EXPECT_EQ(cerror, 1277);
    wsrec *ws = sheet("Main");
    www = ws;
    ws->changes = 0;
    rrr = 4;
    ccc = 2;
    ASSERT_TRUE(run("import " + quoted(path("in.txt")))) << cerror;
    EXPECT_EQ(at(ws, 4, 2), 1);
    EXPECT_EQ(at(ws, 4, 3), 2);
    EXPECT_EQ(at(ws, 5, 2), 3);
    EXPECT_EQ(ws->modified, 1u);
    EXPECT_EQ(ws->changes, 1u);
    mkdir(path("dir").c_str(), 0755);
    for (const char *bad : {"missing.txt", "dir"}) {
        run("import " + quoted(path(bad)));
        EXPECT_EQ(cerror, 1022) << bad;
    }
    EXPECT_EQ(ws->changes, 3u);
}

// A UTF-8 file imports with its letters and without its byte-order mark;
// the texts that got the placeholder are counted, the first named as the
// sheet numbers it. A Latin-1 file of the same letters reads as before.
TEST_F(OpenCmdTest, ImportOfAUtf8File) {
    wsrec *ws = sheet("Main");
    www = ws;
    auto textat = [&](s16 r, s16 c) {
        getcell(ws, r, c);
        const uchar *t = celltext(&aitem);
        return t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : std::string();
    };
    const std::string utf8 = "\xEF\xBB\xBF" "caf\xC3\xA9\t5 \xE2\x82\xAC\n\xCF\x80\t\xC5\x81\xC3\xB3" "d\xC5\xBA\n";
    writebytes(path("u.txt"), Bytes(utf8.begin(), utf8.end()));
    rrr = 4;
    ccc = 2;
    run("import " + quoted(path("u.txt")));
    EXPECT_EQ(textat(4, 2), "caf\x8E");
    EXPECT_EQ(textat(4, 3), "5 \xF0");
    EXPECT_EQ(textat(5, 2), "\xB9");  // pi
    EXPECT_EQ(textat(5, 3), "\xF0\x97" "d\xF0");
    EXPECT_EQ(cerror, 1174);
    EXPECT_EQ(S(scerrstr), "2 texts held characters that the sheet's character set lacks: they show as a placeholder, "
                           "the first in D5");
    const std::string latin = "caf\xE9\t\xA4\n";
    writebytes(path("l.txt"), Bytes(latin.begin(), latin.end()));
    rrr = 10;
    ccc = 0;
    ASSERT_TRUE(run("import " + quoted(path("l.txt")))) << cerror;
    EXPECT_EQ(textat(10, 0), "caf\x8E");
    EXPECT_EQ(textat(10, 1), "\xDB");  // the currency sign
}

// The open dialog and the save dialog need the window system: without it
// both give up and nothing is run.
TEST_F(OpenCmdTest, DialogsWithoutADisplayDoNothing) {
    wsrec *ws = sheet("Main");
    www = ws;
    for (const char *line : {"open ask", "import ask", "save as"}) {
        run(line);
        EXPECT_EQ(cerror, 0) << line;
    }
    EXPECT_EQ(sheets(), 1u);
    EXPECT_EQ(www, ws);
    EXPECT_EQ(goodsave, 0u);
}

// ---- Scripts in opened files ------------------------------------------------------

class OpenScriptsTest : public OpenCmdTest {
protected:
    // A native file with a sheet script.
    void scripted(const char *name, const char *source) {
        wsrec *ws = sheet("Scripted");
        num(ws, 0, 0, 1);
        ws->script = scload(nullptr, SCF_USE | SCF_NODUP | SCF_SHEET, source, nullptr, nullptr);
        ASSERT_TRUE(ws->script) << cerror;
        ASSERT_TRUE(save(ws, path(name))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
    }
    Bytes scriptbytes(wsrec *ws) {
        Bytes b;
        scwrite(ws->script, scwriter([&](const void *p, u32 n) -> u16 {
                    b.insert(b.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
                    return 1;
                }));
        return b;
    }
    static constexpr const char *handler = "define v\ron RECALC\r v = 7\rend RECALC";
    static double ran(wsrec *ws) {
        valrec *v = ws->script ? scglobal(ws->script, 0) : nullptr;
        return v && v->type == 0 ? v->v.num : 0;
    }
};

TEST_F(OpenScriptsTest, YesAllowsNoKeepsThemUnrun) {
    scripted("s.vxs", handler);
    // No: the script is kept, never linked, never run; saved unchanged.
    queue_box_answers({2});
    ASSERT_TRUE(run("open " + quoted(path("s.vxs")))) << cerror;
    auto log = boxes();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "The file \"s.vxs\" holds scripts that run by themselves. Let them run?");
    EXPECT_EQ(log[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    wsrec *ws = www;
    ASSERT_TRUE(ws->script);
    EXPECT_FALSE(ws->script->flags & SCF_READY);
    Bytes kept = scriptbytes(ws);
    EXPECT_EQ(scmessage(ws->script, SCH_RECALC, nullptr), 0u);
    EXPECT_EQ(ran(ws), 0);
    ASSERT_TRUE(run("save into " + quoted(path("again.vxs")))) << cerror;
    free_ws(ws, 1);
    www = nullptr;

    // Opened again: asked again; Yes links the script and it runs.
    reset_controls_state();
    queue_box_answers({1});
    ASSERT_TRUE(run("open " + quoted(path("again.vxs")))) << cerror;
    EXPECT_EQ(boxes().size(), 1u);
    ws = www;
    EXPECT_EQ(scriptbytes(ws), kept);
    EXPECT_TRUE(ws->script->flags & SCF_READY);
    reset_errors();
    EXPECT_EQ(scmessage(ws->script, SCH_RECALC, nullptr), 1u) << cerror;
    EXPECT_EQ(ran(ws), 7) << cerror;
}

// No question for a file whose scripts do not run by themselves, nor for
// a file of the installation; a worksheet saved as the start-up sheet's
// name in the launch directory is a received file. Without an answer the
// default is No.
TEST_F(OpenScriptsTest, OnlyFilesWithHandlersAreAskedAbout) {
    scripted("plain.vxs", "define v\rfunction f(a)\r return a + 1\rend function");
    ASSERT_TRUE(run("open " + quoted(path("plain.vxs")))) << cerror;
    EXPECT_TRUE(boxes().empty());
    closeall();

    scripted("Startup.scv", handler);
    const char *keep = launch_dir;
    launch_dir = dir.c_str();
    queue_box_answers({1});  // the start folder's copy may be used
    ASSERT_TRUE(run("open \"Startup.scv\"")) << cerror;
    launch_dir = keep;
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_FALSE(www->script->flags & SCF_READY);
    closeall();
    reset_controls_state();

    // A file of the installation directory is the installation's own.
    mkdir(path("inst").c_str(), 0755);
    scripted("inst/own.vxs", handler);
    const char *keepdir = vorlex_dir;
    std::string inst = path("inst");
    vorlex_dir = inst.c_str();
    ASSERT_TRUE(run("open " + quoted(path("inst/own.vxs")))) << cerror;
    vorlex_dir = keepdir;
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(www->script->flags & SCF_READY);
    closeall();

    scripted("h.vxs", handler);
    ASSERT_TRUE(run("open " + quoted(path("h.vxs")))) << cerror;
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].answer, 2);
    EXPECT_FALSE(www->script->flags & SCF_READY);
}

// A name alone makes no file the installation's own: a sheet named like a
// system file elsewhere, a system file's name in the launch directory that
// others may write, and a path that enters the installation directory and
// leaves it with ".." are all asked about; an own file through a link-free
// detour ("inst/./own.vxs") is still the installation's.
TEST_F(OpenScriptsTest, OwnFilesAreFoundByTheirResolvedPaths) {
    mkdir(path("elsewhere").c_str(), 0755);
    mkdir(path("inst").c_str(), 0755);
    const char *keepdir = vorlex_dir, *keeplaunch = launch_dir;
    std::string inst = path("inst"), launch = path("elsewhere");
    vorlex_dir = inst.c_str();
    const struct {
        const char *file, *opened;  // saved as, opened as (both in the scratch directory)
        mode_t mode;
        bool inlaunch, asked;       // the launch directory is "elsewhere"
    } cases[] = {
        {"elsewhere/VXScript", "elsewhere/VXScript", 0644, false, true},
        {"elsewhere/DG", "elsewhere/DG", 0644, false, true},
        {"Startup.scv", "Startup.scv", 0644, true, true},                  // not where the search looks
        {"elsewhere/printer.info", "elsewhere/printer.info", 0666, true, true},  // others may write it
        // The user's own copies the search takes are trusted as what it
        // loads them as, never as worksheets under their names.
        {"elsewhere/.vorlex_cmds", "elsewhere/.vorlex_cmds", 0644, true, true},
        {"elsewhere/DG", "elsewhere/DG", 0644, true, true},
        {"elsewhere/VXScript", "elsewhere/VXScript", 0644, true, true},
        {"elsewhere/Startup.scv", "elsewhere/Startup.scv", 0644, true, true},
        {"elsewhere/printer.info", "elsewhere/printer.info", 0644, true, true},
        {"h.vxs", "inst/../h.vxs", 0644, false, true},
        {"inst/own.vxs", "inst/./own.vxs", 0644, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opened);
        scripted(c.file, handler);
        ASSERT_EQ(chmod(path(c.file).c_str(), c.mode), 0);
        reset_controls_state();
        if (c.inlaunch) launch_dir = launch.c_str();
        bool ok = run("open " + quoted(path(c.opened))) != 0;
        launch_dir = keeplaunch;
        ASSERT_TRUE(ok) << cerror;
        EXPECT_EQ(boxes().size(), c.asked ? 1u : 0u);
        EXPECT_EQ((www->script->flags & SCF_READY) != 0, !c.asked);
        closeall();
    }
    vorlex_dir = keepdir;
}

// A worksheet saved under a system file's name in the launch directory
// is passed over by the start-up search, with a warning, which goes on to
// the installation's file; the open command still finds the worksheet.
TEST_F(OpenScriptsTest, StartupSearchPassesOverWorksheets) {
    mkdir(path("start").c_str(), 0755);
    const char *keeplaunch = launch_dir, *keepdir = vorlex_dir;
    std::string start = path("start");
    for (const char *name : {"start/DG", "start/printer.info", "start/VXScript"}) scripted(name, handler);
    launch_dir = start.c_str();
    vorlex_dir = getenv("VORLEX");
    ASSERT_EQ(read_messages(), 1);  // the warning's text
    for (const char *name : {"DG", "VXScript"}) {
        SCOPED_TRACE(name);
        fcb f{};
        f.descriptor = -1;
        ASSERT_EQ(FLSetFCB(&f, L(name), 0, FLM_READ), FL_OK);
        testing::internal::CaptureStderr();
        u32 st = FLOpen(&f);
        std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(st, u32(FL_OK));
        const std::string inst = std::string(vorlex_dir) + "/" + name;
        EXPECT_EQ(str(f.fullname), inst);
        EXPECT_EQ(warned, "Vorlex: \"" + start + "/" + name +
                              "\" is a worksheet, not the program file of that name: it is passed over\n");
        FLFreeFCB(&f);
    }
    testing::internal::CaptureStderr();
    reset_errors();
    scriptrec *dg = scload(L("DG"), SCL_DIALOGLIB, nullptr, nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dg) << cerror;
    EXPECT_EQ(cerror, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadPrinterInfo(), 1) << cerror;
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("printer.info\" is a worksheet"), std::string::npos) << warned;
    queue_box_answers({1});  // the start folder's copy may be used
    ASSERT_TRUE(run("open \"DG\"")) << cerror;
    launch_dir = keeplaunch;
    vorlex_dir = keepdir;
    free_messages();
    EXPECT_EQ(str(www->file.fullname), start + "/DG");
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_FALSE(www->script->flags & SCF_READY);
}

// A script under a worksheet's name asks before it runs; No opens nothing
// and runs nothing, Yes runs it. Under the script suffix it runs unasked.
TEST_F(OpenScriptsTest, ScriptUnderAnotherNameAsksFirst) {
    auto compiled = [&](const std::string &p) {
        L n(p.c_str());
        scriptrec *s = scload(n, SCF_NODUP | SCF_USE, "new sheet \"Ran\"", nullptr, nullptr);
        ASSERT_TRUE(s) << cerror;
        ASSERT_EQ(scputfcb(n, s, 5), 1);
        ASSERT_EQ(scsave(s, 0), 1);
        scfree(&s);
    };
    compiled(path("quarterly2.wkv"));
    compiled(path("tool.scv"));
    auto ransheet = [] {
        for (wsrec *w = firstws; w; w = w->next)
            if (w->file.basename && str(w->file.basename) == "Ran") return true;
        return false;
    };
    queue_box_answers({2});
    run("open " + quoted(path("quarterly2.wkv")));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text,
              "The file \"quarterly2.wkv\" is a script, not a worksheet: opening it runs its commands. Run it?");
    EXPECT_EQ(boxes()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_FALSE(ransheet());
    closeall();
    reset_controls_state();
    queue_box_answers({1});
    ASSERT_TRUE(run("open " + quoted(path("quarterly2.wkv")))) << cerror;
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(ransheet());
    closeall();
    reset_controls_state();
    ASSERT_TRUE(run("open " + quoted(path("tool.scv")))) << cerror;
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(ransheet());
}

// A named pipe is refused at once with a clear message, not waited on.
TEST_F(OpenCmdTest, NamedPipeIsRefused) {
    ASSERT_EQ(mkfifo(path("pipe.vxs").c_str(), 0644), 0);
    EXPECT_FALSE(run("open " + quoted(path("pipe.vxs"))));
    // The status that FLError turns into message 66 of the message file.
    EXPECT_EQ(fstatus, u32(FL_NOTFILE));
    EXPECT_EQ(box_count(true), 1);
    EXPECT_EQ(firstws, nullptr);
}

// An export onto the file another open sheet is bound to is refused with
// 1025 (it would replace that sheet's file, and its lock would be waited
// for without end); the file stays as it was.
TEST_F(OpenCmdTest, ExportOntoAnotherSheetsFileIsRefused) {
    book("book.vxs");
    ASSERT_TRUE(run("open " + quoted(path("book.vxs")))) << cerror;
    Bytes before = readbytes(path("book.vxs"));
    wsrec *other = sheet("Other");
    www = other;
    for (const char *type : {"text ", "sylk ", "dif ", "wks "}) {
        EXPECT_FALSE(run(std::string("save into ") + type + quoted(path("book.vxs")))) << type;
        EXPECT_EQ(cerror, 1025) << type;
        EXPECT_EQ(goodsave, 0u) << type;
    }
    EXPECT_EQ(readbytes(path("book.vxs")), before);
}

// A picture file becomes a picture object at the placement; the sheet
// counts the change. A file that is no picture adds nothing.
TEST_F(OpenCmdTest, InsertPicture) {
    std::string gif = path("p.gif");
    ASSERT_EQ(system(("convert -size 3x2 xc:red 'GIF87:" + gif + "'").c_str()), 0);
    writebytes(path("no.gif"), Bytes{'n', 'o'});
    wsrec *ws = sheet("Main");
    www = ws;
    ws->changes = 0;
    run("insert picture " + quoted(path("no.gif")) + ", B2..C3");
    EXPECT_EQ(ws->objs, nullptr);
    EXPECT_EQ(ws->changes, 0u);
    run("insert picture " + quoted(path("p.gif")) + ", B2..C3");
    ASSERT_NE(ws->objs, nullptr) << cerror;
    EXPECT_EQ(ws->objs->chkind, CHK_PICTURE);
    EXPECT_EQ(ws->objs->anchor.r1, 1);
    EXPECT_EQ(ws->objs->anchor.c2, 2);
    EXPECT_EQ(ws->modified, 1u);
    EXPECT_EQ(ws->changes, 1u);
}
