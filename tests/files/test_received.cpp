// A received worksheet changes nothing but itself: the auto-save settings
// it brings do not arm the auto-save, in the engine and in the running
// program.
#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "files/files_fixture.h"
#include "lib/ustr.h"
#include "support/xharness.h"

namespace {

// Every file below root (links as their targets' names), path -> bytes.
void snapshot(const std::string &root, std::map<std::string, std::string> &out) {
    DIR *d = opendir(root.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = root + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            snapshot(p, out);
        } else if (S_ISLNK(st.st_mode)) {
            char t[4096];
            ssize_t k = readlink(p.c_str(), t, sizeof t);
            out[p] = "link to " + std::string(t, k > 0 ? size_t(k) : 0);
        } else {
            std::ifstream in(p, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            out[p] = s.str();
        }
    }
    closedir(d);
}

class ReceivedSheet : public FilesTest {
protected:
    // The sender's sheet: auto-save on every second, under the name
    // ".profile", and a text cell that is a line of shell.
    void sendersheet(const std::string &p) {
        wsrec *ws = sheet("budget");
        ASSERT_TRUE(num(ws, 0, 0, 1));
        ASSERT_TRUE(text(ws, 1, 0, "\ntouch $HOME/PWNED\n"));
        ASSERT_TRUE(restralloc(&ws->savename, reinterpret_cast<const uchar *>("\x08.profile")));
        ws->saveevery = 0.00001;
        ws->autosave = 1;
        ASSERT_TRUE(save(ws, p)) << cerror;
        free_ws(ws, 1);
        www = nullptr;
    }
};

TEST_F(ReceivedSheet, ASwitchReadFromAFileDoesNotArmTheAutoSave) {
    sendersheet(path("budget.wkv"));
    wsrec *ws = open(path("budget.wkv"));
    ASSERT_TRUE(ws) << cerror;
    EXPECT_EQ(ws->autosave, 0);
    EXPECT_EQ(ws->savearmed, 0);
    // The interval and the name stay as the file gave them.
    EXPECT_DOUBLE_EQ(ws->saveevery, 0.00001);
    ASSERT_TRUE(ws->savename);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(ws->savename + 1), ws->savename[0]), ".profile");
    free_ws(ws, 1);
    www = nullptr;
}

class MwmReceivedSheet : public ReceivedSheet {};

TEST_F(MwmReceivedSheet, OpenedFromADownloadFolderItWritesNoOtherFile) {
    const std::string d = vxt::fixture_display();
    ASSERT_FALSE(d.empty());
    const std::string home = path("home");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home + "/Downloads").c_str(), 0700), 0);
    std::ofstream(home + "/.profile") << "# the user's profile\nPATH=$HOME/bin:$PATH\n";
    std::ofstream(home + "/notes.txt") << "notes\n";
    sendersheet(home + "/Downloads/budget.wkv");
    std::map<std::string, std::string> before, after;
    snapshot(dir, before);

    vxt::program p;
    p.wm = true;
    p.env["HOME"] = home;
    p.start_in = home;
    p.args = {"Downloads/budget.wkv"};
    ASSERT_TRUE(p.start());
    unsigned long win = vxt::wait_window(d, "budget.wkv", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    vxt::click(d, win, 200, 200);
    vxt::pause_ms(300);
    vxt::type(d, "8");
    vxt::key(d, "Return");
    // The entry is made (the sheet is changed, so an armed auto-save is due).
    bool entered = false;
    for (int i = 0; i < 100 && !entered; i++, vxt::pause_ms(100))
        for (const std::string &l : p.trace_lines()) entered = entered || l.rfind("command\tput 8, ", 0) == 0;
    std::string trace;
    for (const std::string &l : p.trace_lines()) trace += l + "\n";
    ASSERT_TRUE(entered) << p.stderr_text() << trace;
    // Well past the sheet's interval of under a second.
    vxt::pause_ms(3000);
    snapshot(dir, after);
    p.signal(SIGTERM);
    p.wait(20);
    EXPECT_EQ(after, before);
    struct stat st;
    EXPECT_NE(stat((home + "/PWNED").c_str(), &st), 0);
}

}  // namespace
