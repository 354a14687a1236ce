// Every file the program creates, raced by a neighbour who can write the
// folder: another process flips the new file's name between nothing and a
// link to one of the user's files while the program saves there, over and
// over. The user's file and its folder never change; what lands under the
// name is the program's own complete file or nothing.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>

#include "engine/entry.h"
#include "engine/valstack.h"
#include "engine/sheet.h"
#include "files/files.h"
#include "files/native.h"
#include "files/open.h"
#include "files_fixture.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "sheetwin/autosave.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

const double MINUTE = 1.0 / 1440;
const char VICTIM[] = "eleven byte";

std::string slurp(const std::string &p) {
    Bytes b = readbytes(p);
    return std::string(b.begin(), b.end());
}

std::set<std::string> listing(const std::string &d) {
    std::set<std::string> out;
    if (DIR *h = opendir(d.c_str())) {
        while (dirent *e = readdir(h))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out.insert(e->d_name);
        closedir(h);
    }
    return out;
}

// The neighbour: the name holds nothing, then a link to the victim, then
// nothing, as fast as it can, until it is killed.
pid_t flipper(const std::string &name, const std::string &victim) {
    pid_t p = fork();
    if (p == 0) {
        for (;;) {
            symlink(victim.c_str(), name.c_str());
            unlink(name.c_str());
        }
    }
    return p;
}

void stop(pid_t p) {
    if (p <= 0) return;
    kill(p, SIGKILL);
    int st;
    waitpid(p, &st, 0);
}

class CreationRace : public FilesTest {
protected:
    std::string shared, home, victim;
    wsrec *ws = nullptr;
    sswin *win = nullptr;
    const char *keephome = home_dir;
    void SetUp() override {
        FilesTest::SetUp();
        shared = path("shared");
        home = path("home");
        // A folder others may write, as a shared one is.
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        victim = home + "/victim.txt";
        std::ofstream(victim) << VICTIM;
        home_dir = home.c_str();
        ws = sheet("budget");
        for (s16 r = 0; r < 20; r++) {
            valrec v{};
            v.type = VT_NUMBER;
            v.v.num = 2.0 * (r + 1);
            rrr = r;
            ccc = 0;
            ASSERT_EQ(ssenter(packrc(r, r), packrc(0, 0), ws, &v, nullptr, nullptr), 1);
        }
        www = ws;
    }
    void TearDown() override {
        if (win) ssfree_window(win);
        pwin = nullptr;
        psswin = nullptr;
        getnow_offset = 0;
        time_to_save = 0;
        home_dir = keephome;
        fl_reset();
        FilesTest::TearDown();
    }
    // Runs op for about a second while the neighbour flips name; op saves
    // to name and gives 1 when the program reported success. Nothing
    // outside the shared folder may change; a success leaves the program's
    // own file under the name unless the neighbour removed it since.
    void race(const char *what, const std::string &name, const std::function<u16()> &op,
              const std::function<bool(const std::string &)> &mine) {
        const std::set<std::string> homeat = listing(home);
        int trials = 0, saved = 0, refused = 0;
        std::set<std::string> said;
        pid_t p = flipper(name, victim);
        ASSERT_GT(p, 0);
        // 0.6 s of trials, and at least 20 of them on a slow build (at most 4 s).
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::milliseconds(600), cap = start + std::chrono::seconds(4);
        bool harmed = false;
        for (auto now = start; (now < until || trials < 20) && now < cap && trials < 2000;
             now = std::chrono::steady_clock::now()) {
            reset_errors();
            const u16 ok = op();
            trials++;
            (ok ? saved : refused)++;
            if (!ok) said.insert(std::string(reinterpret_cast<const char *>(scerrstr + 1), scerrstr[0]));
            if (slurp(victim) != VICTIM || listing(home) != homeat) {
                harmed = true;
                break;
            }
        }
        stop(p);
        EXPECT_FALSE(harmed) << what << ": the user's file or folder changed at trial " << trials << ": \""
                             << slurp(victim) << "\"";
        EXPECT_EQ(slurp(victim), VICTIM) << what;
        EXPECT_GE(trials, 20) << what;
        // With the neighbour gone the same save works and leaves its file.
        unlink(name.c_str());
        reset_errors();
        EXPECT_EQ(op(), 1) << what << ": " << cerror;
        EXPECT_TRUE(mine(slurp(name))) << what << ": " << slurp(name).substr(0, 40);
        // Nothing of the program's is left beside the name but its files.
        for (const std::string &f : listing(shared))
            EXPECT_NE(f.rfind(".vxsave-", 0), 0u) << what << ": " << f << " left behind";
        std::printf("%s: %d trials, %d saved, %d refused\n", what, trials, saved, refused);
        for (const std::string &t : said) std::printf("  %s\n", t.c_str());
        std::ofstream(victim) << VICTIM;
    }
    // The sheet's own file lies in the shared folder, bound but not open.
    void bindshared() {
        FLFreeFCB(&ws->file);
        const std::string own = shared + "/budget.wkv";
        std::ofstream(own, std::ios::trunc) << "the sheet's own file";
        uchar b[LSTR_BUF];
        ASSERT_EQ(FLSetFCB(&ws->file, c2pcopy(own.c_str(), b), 1, FLM_RW2), 0u);
    }
};

bool native(const std::string &bytes) { return bytes.compare(0, 12, SIG_SHEET) == 0; }

TEST_F(CreationRace, SavesToANewNameNeverReachTheLinkedFile) {
    struct row {
        const char *what;
        const char *name;
        u8 type;
        bool (*mine)(const std::string &);
    } rows[] = {
        {"native save as", "new.wkv", 0, native},
        {"DIF export", "new.dif", 1, [](const std::string &b) { return b.rfind("TABLE", 0) == 0; }},
        {"WKS export", "new.wks", 2, [](const std::string &b) { return b.size() > 6 && b[0] == 0 && b[4] == 4; }},
        {"WK1 export", "new.wk1", 3, [](const std::string &b) { return b.size() > 6 && b[0] == 0 && b[4] == 6; }},
        {"text export", "new.txt", 4, [](const std::string &b) { return b.rfind("2.00\n4.00\n", 0) == 0; }},
        {"SYLK export", "new.slk", 5, [](const std::string &b) { return b.rfind("ID;", 0) == 0; }},
    };
    for (const row &r : rows) {
        const std::string name = shared + "/" + r.name;
        race(r.what, name,
             [&]() -> u16 {
                 www = ws;
                 uchar n[LSTR_BUF];
                 // A sheet of its own file saved to a name the dialog found
                 // free: a new file.
                 bindshared();
                 unlink(name.c_str());
                 return r.type == 0 ? sssaveto(0, c2pcopy(name.c_str(), n)) : sssaveforeign(r.type, c2pcopy(name.c_str(), n));
             },
             r.mine);
    }
}

TEST_F(CreationRace, RenameToANewNameNeverReachesTheLinkedFile) {
    const std::string name = shared + "/renamed.wkv";
    race("rename and save", name,
         [&]() -> u16 {
             www = ws;
             uchar n[LSTR_BUF];
             bindshared();
             unlink(name.c_str());
             return ssrename(c2pcopy(name.c_str(), n), ws) && sswrvorlex() == 1;
         },
         native);
}

TEST_F(CreationRace, TheAutoSaveCopyNeverReachesTheLinkedFile) {
    bindshared();
    ASSERT_TRUE(restralloc(&ws->savename, reinterpret_cast<const uchar *>("\x08" "Autosave")));
    win = sheetwindow(ws);
    win->w.winclass = WCLASS_DOC;
    sslinkwindow(win);
    pwin = &win->w;
    psswin = win;
    const std::string name = shared + "/budget.wkv.Autosave";
    ASSERT_EQ(ssautosavepath(ws), name);
    race("auto-save", name,
         [&]() -> u16 {
             www = ws;
             ws->autosave = 1;
             ws->saveevery = 5 * MINUTE;
             sssetsaveevery(ws);
             ws->modified = 1;
             double now = 0;
             getnow(&now);
             getnow_offset += ws->nextsave + MINUTE - now;
             const u32 before = errcount;
             checksave();
             return errcount == before && ws->autosave == 1;
         },
         native);
    // The sheet's own file is never the copy.
    EXPECT_EQ(slurp(shared + "/budget.wkv"), "the sheet's own file");
}

}  // namespace
