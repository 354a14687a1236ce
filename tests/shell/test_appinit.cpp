// Application initialisation, the quit over window records, and the free
// memory figure, without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/fn_random.h"
#include "engine/parser.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/dates.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "shell/appinit.h"
#include "shell/event.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "objects/objects.h"
#include "support/scwin_util.h"
#include "support/resets.h"

namespace fs = std::filesystem;

namespace {

std::string str(clstr s) { return std::string(reinterpret_cast<const char *>(s + 1), s[0]); }

const uchar cmdsname[] = "\x0c.vorlex_cmds";

// A fresh start: the installation directory (or a copy), no commands file,
// no word lists, no parser buffer, no script log.
class AppInit : public ::testing::Test {
 protected:
    std::string scratch;
    void SetUp() override {
        vorlex_dir = std::getenv("VORLEX");
        ASSERT_NE(vorlex_dir, nullptr);
        ASSERT_EQ(read_messages(), 1);
        reset();
    }
    void TearDown() override {
        reset();
        vorlex_dir = std::getenv("VORLEX");
        if (!scratch.empty()) fs::remove_all(scratch);
    }
    void reset() {
        vxfailalloc(-1);
        freewordlists();
        cmdreset();
        parser_reset();
        dates_reset();
        reset_errors();
        script_reset();
        scwin_fakes_free();
        objects_reset();
        reset_window_state();
    }
    // A copy of the installation without the named file.
    void installation_without(const std::string &file) {
        char tmpl[] = "/tmp/vxappinit.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch = tmpl;
        for (auto &e : fs::directory_iterator(vorlex_dir))
            if (e.path().filename() != file && e.is_regular_file())
                fs::copy_file(e.path(), scratch + "/" + e.path().filename().string());
        vorlex_dir = scratch.c_str();
    }
    // The loaded scripts by name with their flag words (less the ready flag).
    std::vector<std::string> loads() {
        std::vector<std::string> out;
        for (scriptrec *s = firstscript; s; s = s->next)
            out.push_back(std::string(reinterpret_cast<const char *>(s->file.basename + 1), s->file.basename[0]) + "," +
                          std::to_string(s->flags & ~SCF_READY));
        return out;
    }
};

TEST_F(AppInit, LoadsEverythingAndRunsTheStartupScripts) {
    seed = 0;
    ASSERT_EQ(apinit(cmdsname), 1);
    EXPECT_GT(thecmd.ntoks, 0);
    EXPECT_NE(seed, 0u);
    EXPECT_EQ(seed % 2, 1u) << "an odd clock times an odd factor";
    EXPECT_NE(deflist[CHK_LINE].size, 0u);  // the object templates are filled
    EXPECT_NE(tokbuf, nullptr);
    // The dialog library before the start-up script, with their flag words.
    // The start-up script ran and is gone; the dialog library stays listed.
    EXPECT_EQ(loads(), (std::vector<std::string>{"DG,6476"}));
    // The word lists come from the commands file.
    EXPECT_EQ(str(monthname[1]), "January");
    EXPECT_EQ(str(cancelstring), "Cancel");
    EXPECT_EQ(ctclrtab[0], redrgb);
    EXPECT_EQ(ctclrtab[5], whitergb);
    EXPECT_EQ(ctclrtab[8], yellowrgb);
}

TEST_F(AppInit, FailuresGiveZeroOrMinusOne) {
    // No commands file: 0 before anything else is done.
    const uchar missing[] = "\x0dno_such_cmds!";
    EXPECT_EQ(apinit(missing), 0);
    EXPECT_EQ(deflist[CHK_LINE].size, 0u);
    EXPECT_TRUE(loads().empty());
    reset();

    // No dialog library: 0, and the start-up script is not run.
    installation_without("DG");
    EXPECT_EQ(apinit(cmdsname), 0);
    EXPECT_TRUE(loads().empty());
    reset();
    vorlex_dir = std::getenv("VORLEX");

    // Every allocation in turn failing: 0 while the commands file loads,
    // -1 for the parser's buffer and the word lists, never a crash; once
    // the failing allocation lies past the last one, 1.
    std::vector<s32> results;
    for (s32 after = 0; after < 300; after++) {
        reset();
        vxfailalloc(after);
        s32 r = apinit(cmdsname);
        vxfailalloc(-1);
        ASSERT_TRUE(r == 0 || r == -1 || r == 1) << after;
        results.push_back(r);
    }
    EXPECT_EQ(results.front(), 0);
    EXPECT_NE(std::find(results.begin(), results.end(), -1), results.end());
    EXPECT_EQ(results.back(), 1);
}

// ---- The quit -----------------------------------------------------------------

std::vector<std::string> order;

struct testwin {
    wind w{};
    std::string name;
};

void close_slot(wind *w) {
    order.push_back("slot:" + reinterpret_cast<testwin *>(w)->name);
    WNCloseWindow(w);
}
void stubborn_slot(wind *w) { order.push_back("refused:" + reinterpret_cast<testwin *>(w)->name); }

class Quit : public ::testing::Test {
 protected:
    std::vector<testwin *> wins;
    void SetUp() override {
        reset_window_state();
        scwin_fakes_free();
        order.clear();
        askquit = 0;
    }
    void TearDown() override {
        pwin = nullptr;
        for (auto *w : wins) delete w;
        reset_window_state();
        scwin_fakes_free();
        askquit = 0;
    }
    // Links a window of the kind at the back of the window list.
    testwin *add(const std::string &name, u16 kind, void (*close)(wind *) = nullptr) {
        testwin *t = new testwin;
        t->name = name;
        t->w.winkind = kind;
        t->w.funcs.close = close;
        wind **pp = &pwin;
        while (*pp) pp = &(*pp)->next;
        *pp = &t->w;
        wins.push_back(t);
        return t;
    }
};

TEST_F(Quit, WithoutAskingClosesFrontToBackAndFreesScripts) {
    askquit = 1;
    add("a", WKIND_HELP, close_slot);
    add("b", WKIND_CLIPVIEW);  // no close slot: the window layer closes it
    scwin_fake(nullptr, 0, true);  // "c", closed by the script layer
    add("d", WKIND_MODELESS, close_slot);
    const uchar dg[] = "\x02" "DG", vx[] = "\x08" "VXScript";
    // Two loaded scripts, as the start-up leaves them.
    vorlex_dir = std::getenv("VORLEX");
    ASSERT_NE(scload(dg, 0x0058, "", nullptr, nullptr), nullptr);
    ASSERT_NE(scload(vx, 0x0058, "", nullptr, nullptr), nullptr);
    ASSERT_NE(firstscript, nullptr);
    EXPECT_EQ(apquit(), 1);
    scwin_fakes().clear();  // closed and freed by the script layer
    EXPECT_EQ(pwin, nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"slot:a", "slot:d"}));
    for (testwin *t : wins) EXPECT_EQ(t->w.next, nullptr);  // every record left the list
    EXPECT_EQ(firstscript, nullptr);
}

TEST_F(Quit, AWindowLeftInFrontStopsTheQuit) {
    askquit = 1;
    add("a", WKIND_HELP, close_slot);
    testwin *b = add("b", WKIND_HELP, stubborn_slot);
    add("c", WKIND_HELP, close_slot);
    EXPECT_EQ(apquit(), 0);
    EXPECT_EQ(pwin, &b->w);
    EXPECT_EQ(order, (std::vector<std::string>{"slot:a", "refused:b"}));
    EXPECT_NE(pwin->next, nullptr) << "the windows behind stay open";
}

TEST_F(Quit, AskingRunsTheCloseCommandForEachWindow) {
    vorlex_dir = std::getenv("VORLEX");
    ASSERT_EQ(read_messages(), 1);
    ASSERT_EQ(loadcmds(cmdsname), 1);
    add("a", WKIND_HELP, close_slot);
    // The close command closes the front window through its own close
    // routine, and the quit goes on to the end.
    EXPECT_EQ(apquit(), 1);
    EXPECT_EQ(order, (std::vector<std::string>{"slot:a"}));
    EXPECT_EQ(pwin, nullptr);
    cmdreset();
}

// ---- Free memory -----------------------------------------------------------------

TEST(MemFree, DropsByWhatIsInUse) {
    reset_startup();
    u32 before = memfree();
    EXPECT_GT(before, 20971520u - 262144u);
    EXPECT_LE(before, 20971520u);
    const size_t n = 8u << 20;
    char *block = static_cast<char *>(std::malloc(n));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, n);
    u32 during = memfree();
    EXPECT_NEAR(double(before) - double(during), double(n), 262144.0);
    std::free(block);
    EXPECT_NEAR(double(memfree()), double(before), 262144.0);
    // More than the limit in use gives 0, never a wrapped figure.
    char *big = static_cast<char *>(std::malloc(24u << 20));
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 24u << 20);
    EXPECT_EQ(memfree(), 0u);
    std::free(big);
}

// ---- Without a display -------------------------------------------------------------

TEST(NoDisplay, LoopServicesDoNothing) {
    reset_event_state();
    WNUpdateWindows();
    modalloop(nullptr, nullptr, -1);
    EXPECT_EQ(WNIsKey(), 0);
    EXPECT_EQ(WNAbort(), 0);
    macbeep();
    loop_test_iskey_after(1);
    EXPECT_EQ(WNIsKey(), 0);
    EXPECT_EQ(WNIsKey(), 1);
    EXPECT_EQ(loop_test_iskey_calls(), 3);
    EXPECT_EQ(loop_test_updates(), 1);
    reset_event_state();
}

}  // namespace
