// The real program with the file commands: a file named on the command
// line opens in its window, the open dialog's choice and the save dialog's
// choice run as recorded command lines (a path holding '"' included), and
// a SYLK save as leaves the sheet bound to its own file.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "files_fixture.h"
#include "support/xharness.h"

namespace {
std::string cmdquoted(const std::string &p) {
    std::string q = "\"";
    for (char c : p) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}
bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}
}  // namespace

class WinFiles : public FilesTest {
protected:
    std::string d;
    void SetUp() override {
        FilesTest::SetUp();
        d = vxt::fixture_display();
        ASSERT_FALSE(d.empty());
    }
    // A native file holding the number in A1.
    void book(const std::string &name, double v) {
        wsrec *ws = sheet("Book");
        num(ws, 0, 0, v);
        ASSERT_TRUE(save(ws, path(name.c_str()))) << cerror;
        free_ws(ws, 1);
        www = nullptr;
    }
};

TEST_F(WinFiles, OpenAndSaveAsThroughTheDialogs) {
    book("book.vxs", 42);
    book("q\"b.vxs", 7);
    const std::string quoted = path("q\"b.vxs");
    vxt::program p;
    p.args = {path("book.vxs")};
    ASSERT_TRUE(p.start());
    unsigned long bar = vxt::wait_window(d, "Vorlex", 30);
    unsigned long win = vxt::wait_window(d, "book.vxs", 30);
    ASSERT_NE(win, 0u) << p.stderr_text();
    ASSERT_TRUE(p.wait_trace("command\topen " + cmdquoted(path("book.vxs"))));

    // The open dialog: its choice becomes the line "Open <path>".
    vxt::move(d, win, 30, 30);
    vxt::key(d, "ctrl+o");
    unsigned long dlg = vxt::wait_window(d, "Open Worksheet", 20);
    ASSERT_NE(dlg, 0u);
    vxt::pause_ms(300);
    // A triple click selects the selection field's text; typing replaces it.
    vxt::move(d, dlg, 120, 293);
    vxt::run({"xdotool", "click", "--repeat", "3", "--delay", "80", "1"}, {{"DISPLAY", d}});
    vxt::pause_ms(200);
    vxt::type(d, quoted);
    vxt::key(d, "Return");
    EXPECT_TRUE(p.wait_trace("command\tOpen " + cmdquoted(quoted)));
    unsigned long second = vxt::wait_window(d, "q\"b.vxs", 20);
    ASSERT_NE(second, 0u) << p.stderr_text();

    // Save as SYLK from the File menu: the line names the format by its
    // label; the sheet keeps its own file.
    ASSERT_NE(bar, 0u);
    vxt::pause_ms(300);
    vxt::click(d, bar, 25, 17);
    vxt::pause_ms(500);
    vxt::click(d, bar, 60, 177);  // "Save As..."
    unsigned long save = vxt::wait_window(d, "Save Worksheet", 20);
    ASSERT_NE(save, 0u) << p.stderr_text();
    vxt::pause_ms(400);
    vxt::click(d, save, 157, 276);  // the format menu
    vxt::pause_ms(500);
    vxt::click(d, save, 105, 328);  // SYLK
    vxt::pause_ms(400);
    vxt::click(d, save, 42, 404);  // OK
    const std::string slk = quoted + ".slk";
    EXPECT_TRUE(p.wait_trace("command\tsave into SYLK " + cmdquoted(slk))) << p.stderr_text();
    vxt::pause_ms(300);
    ASSERT_TRUE(exists(slk));
    Bytes b = readbytes(slk);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "ID;P");
    EXPECT_NE(vxt::wait_window(d, "q\"b.vxs", 2), 0u);  // still its own name

    // An independent reader finds the number.
    if (system("command -v ssconvert >/dev/null 2>&1") == 0) {
        std::string csv = path("peer.csv");
        std::string cmd = "ssconvert " + std::string("'") + slk + "' '" + csv + "' >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0);
        std::ifstream f(csv);
        std::string first;
        std::getline(f, first);
        EXPECT_EQ(first, "7");
    }

    ASSERT_TRUE(vxt::send_delete(d, bar));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}
