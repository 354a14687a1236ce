// The dialog library in the running program, driven by real X events: the
// Find key asks for the text and moves the cursor to the next cell that
// holds it; cancelled, it moves nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/xharness.h"

namespace {

TEST(WinDialogLibrary, FindKeyAsksThenMovesTheCursor) {
    // A sheet holding "Pineapple" in A3, made by the converter.
    char dir[] = "/tmp/vxdgwinXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string book = std::string(dir) + "/book.vxs", input = std::string(dir) + "/in.txt";
    std::ofstream(input) << "A3\tPineapple\n";
    const char *home = getenv("VORLEX");
    ASSERT_NE(home, nullptr);
    vxt::runresult made = vxt::run({std::string(home) + "/vxcalc", "--quiet", "--save", "native", book, input});
    ASSERT_EQ(made.status, 0) << made.err;

    vxt::program p;
    p.args = {book};
    ASSERT_TRUE(p.start());
    const std::string d = vxt::fixture_display();
    auto trace = [&] {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    };
    unsigned long w = vxt::wait_window(d, "book.vxs", 30);
    ASSERT_NE(w, 0u) << p.stderr_text();
    ASSERT_TRUE(vxt::move(d, w, 300, 300));
    vxt::pause_ms(300);
    // An entry goes to the cursor's cell and is recorded with its reference.
    auto enter = [&](const std::string &text, const std::string &cell) {
        vxt::type(d, text);
        vxt::key(d, "Return");
        return p.wait_trace("command\tput \"" + text + "\", " + cell, 20);
    };
    auto top = [&] {
        for (int i = 0; i < 4; i++) vxt::key(d, "Up");
    };

    // The Find key's dialog, "apple" typed, ended by the key; the pointer
    // back over the sheet.
    auto find = [&](const char *end) {
        if (!vxt::key(d, "Find")) return false;
        unsigned long dlg = vxt::wait_window(d, "Find", 20);
        if (!dlg || !vxt::move(d, dlg, 100, 20)) return false;
        vxt::pause_ms(300);
        bool ok = vxt::type(d, "apple") && vxt::key(d, end);
        vxt::pause_ms(300);
        ok = vxt::move(d, w, 300, 300) && ok;
        vxt::pause_ms(200);
        return ok;
    };

    // Found: the cursor goes to A3, where the next entry lands.
    ASSERT_TRUE(find("Return")) << p.stderr_text() << trace();
    EXPECT_TRUE(enter("x", "A3")) << trace();
    top();
    vxt::key(d, "Down");
    vxt::key(d, "Down");
    ASSERT_TRUE(enter("Pineapple", "A3")) << trace();  // back, for the next search
    top();

    // Cancelled: the cursor stays at A1.
    ASSERT_TRUE(find("Escape")) << trace();
    EXPECT_TRUE(enter("y", "A1")) << trace();

    // Quit without the save question (the edit bar's text as a command).
    ASSERT_TRUE(vxt::type(d, "quit now"));
    ASSERT_TRUE(vxt::key(d, "ctrl+Return"));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
    std::string rm = std::string("rm -rf '") + dir + "'";
    if (system(rm.c_str())) {}
}

}  // namespace
