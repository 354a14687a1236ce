// Auto-save on the test clock: arming, a pending undo that postpones or
// gives way, one write per window, failures, and a failed write that
// leaves the last copy as it was.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/formula_util.h"
#include "engine/undo.h"
#include "files/native.h"
#include "lib/dates.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "sheetwin/autosave.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

const double MINUTE = 1.0 / 1440;

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<none>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AutoSave : public FormulaTest {
protected:
    char dir[32] = "/tmp/vxautosave.XXXXXX";
    std::string file, own;
    const char *keephome = home_dir;
    std::vector<sswin *> wins;
    void bindsheet(const std::string &path) {
        FLFreeFCB(&ws->file);
        uchar b[LSTR_BUF];
        b[0] = uchar(path.size());
        memcpy(b + 1, path.data(), path.size());
        ASSERT_EQ(FLSetFCB(&ws->file, b, 1, FLM_RW2), 0u);
    }
    void SetUp() override {
        FormulaTest::SetUp();
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The sheet's own file is on disk: the copy goes beside it.
        own = std::string(dir) + "/book.wkv";
        std::ofstream(own) << "the sheet's own file";
        bindsheet(own);
        file = own + ".Autosave";
        name("Autosave");
        getnow_offset = 0;
        window();
    }
    void TearDown() override {
        for (sswin *w : wins) ssfree_window(w);
        pwin = nullptr;
        psswin = nullptr;
        getnow_offset = 0;
        undo = UNDO_NONE;
        time_to_save = 0;
        home_dir = keephome;
        std::string rm = std::string("rm -rf '") + dir + "'";
        if (system(rm.c_str())) {}
        FormulaTest::TearDown();
    }
    void name(const std::string &n) {
        uchar b[LSTR_BUF];
        b[0] = uchar(n.size());
        memcpy(b + 1, n.data(), n.size());
        ASSERT_TRUE(restralloc(&ws->savename, b));
    }
    sswin *window() {
        sswin *w = sheetwindow(ws);
        w->w.winclass = WCLASS_DOC;
        sslinkwindow(w);
        if (!wins.empty()) wins.back()->w.next = &w->w;
        wins.push_back(w);
        pwin = &wins.front()->w;
        psswin = wins.front();
        return w;
    }
    // Armed on a five-minute interval at clock 0, then modified.
    void arm() {
        ws->autosave = 1;
        ws->saveevery = 5 * MINUTE;
        getnow_offset = 0;
        sssetsaveevery(ws);
        ws->modified = 1;
    }
    // Minutes after the save came due.
    void late(double minutes) {
        double now = 0;
        getnow(&now);
        getnow_offset += ws->nextsave + minutes * MINUTE - now;
    }
};

TEST_F(AutoSave, ArmingRules) {
    struct {
        u16 on;
        const char *savename;
        double every;
        u16 armed;
    } cases[] = {
        {1, "a.vxl", 5 * MINUTE, 1}, {0, "a.vxl", 5 * MINUTE, 0}, {1, "", 5 * MINUTE, 0},
        {1, "a.vxl", 0, 0},          {1, "a.vxl", -1, 0},
    };
    for (auto &k : cases) {
        name(k.savename);
        ws->autosave = k.on;
        ws->saveevery = k.every;
        ws->savearmed = 1;
        double now = 0;
        getnow(&now);
        sssetsaveevery(ws);
        EXPECT_EQ(ws->savearmed, k.armed) << k.savename << " " << k.every;
        if (k.armed) {
            EXPECT_NEAR(ws->nextsave, now + k.every, MINUTE / 60);
        }
    }
}

TEST_F(AutoSave, PendingUndoPostponesThenGivesWay) {
    arm();
    const std::string own = ws->file.fullname ? std::string(reinterpret_cast<const char *>(ws->file.fullname + 1), ws->file.fullname[0]) : "";
    undo = UNDO_CUT;
    late(3);
    checksave();
    EXPECT_EQ(slurp(file), "<none>");  // due, not overdue: the undo stays
    EXPECT_EQ(time_to_save, 1);
    EXPECT_EQ(undo, UNDO_CUT);
    late(11);
    checksave();
    EXPECT_EQ(undo, UNDO_NONE);
    EXPECT_EQ(time_to_save, 0);
    EXPECT_EQ(slurp(file).substr(0, 12), SIG_SHEET);
    EXPECT_EQ(ws->modified, 2);
    EXPECT_EQ(ws->autosave, 1);
    EXPECT_EQ(ws->savearmed, 1);
    // The sheet keeps its own name; the copy did not bind it.
    EXPECT_EQ(ws->file.fullname ? std::string(reinterpret_cast<const char *>(ws->file.fullname + 1), ws->file.fullname[0]) : "", own);
}

TEST_F(AutoSave, NotDueOrNotModifiedWritesNothing) {
    arm();
    late(-1);
    checksave();
    EXPECT_EQ(slurp(file), "<none>");
    late(1);
    ws->modified = 2;  // saved by the last auto-save already
    checksave();
    EXPECT_EQ(slurp(file), "<none>");
    EXPECT_EQ(ws->modified, 2);
}

TEST_F(AutoSave, FailedCreationIsReportedOncePerWindowAndTurnsItOff) {
    window();  // the sheet in two windows
    // A sheet not on disk saves in a home folder that is not there.
    std::remove(own.c_str());
    const std::string gone = std::string(dir) + "/no/such/dir";
    home_dir = gone.c_str();
    arm();
    late(1);
    const u32 before = errcount;
    checksave();
    EXPECT_EQ(errcount - before, 2u);  // each window tried
    EXPECT_EQ(ws->autosave, 0);
    EXPECT_EQ(ws->savearmed, 0);
    EXPECT_EQ(ws->modified, 2);
    late(10);
    checksave();
    EXPECT_EQ(errcount - before, 2u);  // not armed again
}

TEST_F(AutoSave, AFailedWriteLeavesTheLastCopyAsItWas) {
    arm();
    late(1);
    checksave();
    ASSERT_EQ(slurp(file).substr(0, 12), SIG_SHEET);
    {
        // The copy the auto-save wrote, marked in place.
        std::ofstream out(file, std::ios::binary);
        out << "the last copy";
    }
    for (int k = 0; k < 300; k++) ASSERT_TRUE(text(ws, s16(k), 0, "a long enough text for a large file"));
    arm();
    late(1);
    // Writes beyond 64 bytes fail, as on a full disk.
    rlimit keep{};
    getrlimit(RLIMIT_FSIZE, &keep);
    rlimit small = keep;
    small.rlim_cur = 64;
    auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const u32 before = errcount;
    checksave();
    setrlimit(RLIMIT_FSIZE, &keep);
    std::signal(SIGXFSZ, oldsig);
    EXPECT_GT(errcount, before);
    EXPECT_EQ(slurp(file), "the last copy");
    EXPECT_EQ(ws->autosave, 0);
    // Switched on again, the next save replaces it whole.
    ws->modified = 1;
    arm();
    late(1);
    checksave();
    EXPECT_EQ(slurp(file).substr(0, 12), SIG_SHEET);
}

TEST_F(AutoSave, TheCopyLiesBesideTheSheetAndNeverReplacesAnotherFile) {
    const std::string home = std::string(dir) + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    home_dir = home.c_str();
    std::ofstream(home + "/.profile") << "the user's profile";
    // A name of the sheet's own ends the copy's name beside the sheet.
    name(".profile");
    EXPECT_EQ(ssautosavepath(ws), own + "..profile");
    // A file of that name the auto-save did not write stays as it is; the
    // copy takes the next free name and keeps it.
    name("Autosave");
    std::ofstream(file) << "another program's file";
    arm();
    late(1);
    checksave();
    EXPECT_EQ(slurp(file), "another program's file");
    EXPECT_EQ(slurp(file + " 2").substr(0, 12), SIG_SHEET);
    EXPECT_EQ(ws->autosave, 1);
    ws->modified = 1;
    late(1);
    checksave();
    EXPECT_EQ(slurp(file + " 3"), "<none>");
    EXPECT_EQ(slurp(file + " 2").substr(0, 12), SIG_SHEET);
    // Replaced behind its back (here by a link), the copy is no longer its
    // own: the next name is taken.
    std::remove((file + " 2").c_str());
    ASSERT_EQ(symlink((home + "/.profile").c_str(), (file + " 2").c_str()), 0);
    ws->modified = 1;
    late(1);
    checksave();
    EXPECT_EQ(slurp(home + "/.profile"), "the user's profile");
    EXPECT_EQ(slurp(file + " 3").substr(0, 12), SIG_SHEET);
    EXPECT_EQ(slurp(own), "the sheet's own file");
}

TEST_F(AutoSave, ASheetNotOnDiskSavesInTheHomeFolder) {
    const std::string home = std::string(dir) + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    home_dir = home.c_str();
    std::remove(own.c_str());
    EXPECT_EQ(ssautosavepath(ws), home + "/book.wkv.Autosave");
    arm();
    late(1);
    checksave();
    EXPECT_EQ(slurp(home + "/book.wkv.Autosave").substr(0, 12), SIG_SHEET);
    EXPECT_EQ(slurp(file), "<none>");
}

}  // namespace
