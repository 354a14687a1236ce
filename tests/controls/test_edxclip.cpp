// Text fields and the X clipboard, with xclip as the other client. This
// suite starts the toolkit in the test process, so it runs after the
// suites that open their own connection.
#include <gtest/gtest.h>
// after gtest
#include <X11/Intrinsic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "controls/edit.h"
#include "lib/messages.h"
#include "shell/startup.h"
#include "shell/xclip.h"
#include "shell/toolkit_util.h"

// Passed to the child processes, so that xclip finds the same display through the environment.
extern char **environ;

namespace {

struct WinZFieldXclip : ::testing::Test {
    std::string dir;
    ctrl *c = nullptr;
    void SetUp() override {
        ASSERT_TRUE(tk::drawing_ready()) << "no X server (Xvfb, which setup.sh installs)";
        if (!XtIsRealized(top_level)) {
            // Set before realizing, so that the window exists and can own the selection without
            // appearing on the screen.
            XtSetMappedWhenManaged(top_level, False);
            XtRealizeWidget(top_level);
        }
        top_level_window = XtWindow(top_level);
        DSetPort(nullptr);
        maccdone = 0;
        reset_event_state();
        last_event_time = 0;
        char t[] = "/tmp/vxedclip.XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        xclip_reset();
        edit_reset();
        c = ctaddfield(nullptr, nullptr);
        ASSERT_NE(c, nullptr);
        c->inner = rctg{0, 0, 99, 299};
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, so the control may still be null
        // and the directory name empty.
        if (c) CTRemove(nullptr, c);
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
        xclip_reset();
        reset_errors();
    }
    std::string text() const { return std::string(reinterpret_cast<char *>(c->k.field.text), size_t(c->k.field.length)); }
    // Returns the child's process id, or -1 if it could not be started. The caller has to wait for
    // the child.
    static pid_t start(const std::string &line) {
        pid_t pid = -1;
        const char *argv[] = {"sh", "-c", line.c_str(), nullptr};
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return -1;
        return pid;
    }
    // Runs a shell line while this process answers the clipboard's requests.
    void shell(const std::string &line) {
        // Waiting without blocking is essential: xclip asks this process for the selection, and a
        // plain waitpid would leave both sides waiting for each other.
        pid_t pid = start(line);
        ASSERT_GT(pid, 0);
        // Gives up after 200 turns of the event loop, so that a stuck client cannot hang the
        // suite.
        for (int i = 0; i < 200; i++) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) return;
            tk::run_for(50);
        }
        kill(pid, SIGKILL);
        // After the kill, a blocking wait collects the child so that it does not stay behind as a
        // zombie.
        waitpid(pid, nullptr, 0);
        ADD_FAILURE() << "timed out: " << line;
    }
    std::string xclip_reads() {
        // The output goes through a file, which is read only after the command has ended and the
        // file is complete.
        shell("xclip -o -selection clipboard -t STRING > " + dir + "/out");
        std::ifstream in(dir + "/out", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(WinZFieldXclip, CutCopyAndPaste) {
    edloadtext(c, reinterpret_cast<const u8 *>("hello world"), 11, nullptr);
    edselect(c, 0, 5, nullptr);
    EXPECT_EQ(edclipboard(c, 1, nullptr), 1);
    EXPECT_EQ(xclip_reads(), "hello");
    // After the copy the text is still whole, so 5 to 11 is " world" with its leading blank.
    edselect(c, 5, 11, nullptr);
    EXPECT_EQ(edclipboard(c, 0, nullptr), 1);
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(xclip_reads(), " world");
    // A masked field gives its mask characters.
    edpasschar(c, '*');
    edselect(c, 0, 3, nullptr);
    EXPECT_EQ(edclipboard(c, 1, nullptr), 1);
    EXPECT_EQ(xclip_reads(), "***");
    edpasschar(c, 0);
    // x, CR, LF, y held by xclip: three bytes, the middle one CR.
    std::ofstream(dir + "/in", std::ios::binary) << "x\r\ny";
    // exec puts xclip in place of the shell, so the process id is xclip's own and the later kill
    // reaches it. With -quiet it stays in the foreground.
    pid_t holder = start("exec xclip -quiet -selection clipboard -t STRING -i " + dir + "/in 2>/dev/null");
    ASSERT_GT(holder, 0);
    for (int i = 0; i < 100; i++) {
        Window w = XGetSelectionOwner(display, Atom(XA_CLIPBOARD));
        // This process still owns the clipboard from the copy above, so any owner is not enough:
        // it has to be a window other than ours before the paste can test xclip's text.
        if (w != None && w != Window(top_level_window)) break;
        tk::run_for(50);
    }
    tk::run_for(100);
    edselect(c, 0, 0, nullptr);
    EXPECT_EQ(edclipboard(c, 2, nullptr), 1);
    // Ended only after the paste, because the selection is served by its owner and is lost with
    // it.
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(text(), "x\ryhello");
    // The caret follows the three pasted characters, not the four bytes xclip held.
    EXPECT_EQ(c->k.field.selstart, 3);
}

}  // namespace
