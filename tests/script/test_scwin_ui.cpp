// A script window of the running program, driven by real X events: the
// menu's quick keys open it, compile it and switch learn mode; the text is
// typed and read back through the clipboard and the saved file.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/program_fixture.h"
#include "support/xharness.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Waits until the file holds the text, up to seconds.
bool wait_file(const std::string &path, const std::string &want, double seconds) {
    for (int i = 0; i < int(seconds * 10); i++) {
        if (slurp(path) == want) return true;
        vxt::pause_ms(100);
    }
    return false;
}

TEST(WinScriptProgram, TypeCompileCopyLearnAndSave) {
    vxt::program p;
    p.args = {"-noStartupSheet"};
    ASSERT_TRUE(p.start());
    const std::string d = vxt::fixture_display();
    unsigned long strip = vxt::wait_window(d, "Vorlex", 30);
    ASSERT_NE(strip, 0u) << p.stderr_text();
    std::ofstream(p.launch + "/Script.scv") << "";
    // Script > Edit Script... asks for the file and opens it in a script
    // window (the strip takes no keys: the menu is clicked).
    ASSERT_TRUE(vxt::click(d, strip, 423, 18));
    vxt::pause_ms(700);
    ASSERT_TRUE(vxt::click(d, strip, 453, 97));
    auto trace = [&] {
        std::string t;
        for (auto &l : p.trace_lines()) t += l + "\n";
        return t;
    };
    unsigned long ask = vxt::wait_window(d, "Edit Script", 20);
    ASSERT_NE(ask, 0u) << p.stderr_text() << trace();
    ASSERT_TRUE(vxt::move(d, ask, 60, 60));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::type(d, "Script.scv"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    unsigned long w = vxt::wait_window(d, "Script.scv", 20);
    ASSERT_NE(w, 0u) << p.stderr_text() << trace();
    ASSERT_TRUE(vxt::move(d, w, 150, 150));
    vxt::pause_ms(300);
    std::string text = "define x\n";
    for (int i = 2; i <= 11; i++) text += "x = " + std::to_string(i) + "\n";
    text += "x = (1 +\n";
    ASSERT_TRUE(vxt::type(d, text));
    // Compiling selects the failing line 12; copying puts it on the clipboard.
    ASSERT_TRUE(vxt::key(d, "ctrl+k"));
    ASSERT_TRUE(p.wait_trace("command\tscript compile", 20));
    // The error's message box ("Line 12: ...") is dismissed with Return.
    unsigned long box = 0;
    for (int i = 0; i < 50 && !box; i++) {
        vxt::runresult ids = vxt::run({"xdotool", "search", "--onlyvisible", "--name", "^Vorlex$"}, {{"DISPLAY", d}}, 10);
        std::istringstream in(ids.out);
        for (unsigned long id; in >> id;)
            if (id != strip) box = id;
        if (!box) vxt::pause_ms(100);
    }
    ASSERT_NE(box, 0u) << trace();
    ASSERT_TRUE(vxt::move(d, box, 20, 20));
    vxt::pause_ms(200);
    ASSERT_TRUE(vxt::key(d, "Return"));
    vxt::pause_ms(300);
    ASSERT_TRUE(vxt::move(d, w, 150, 150));
    vxt::pause_ms(200);
    ASSERT_TRUE(vxt::key(d, "ctrl+c"));
    ASSERT_TRUE(p.wait_trace("command\tcopy", 20));
    vxt::runresult clip = vxt::run({"xclip", "-o", "-selection", "clipboard"}, {{"DISPLAY", d}}, 10);
    EXPECT_EQ(clip.out, "x = (1 +\r") << clip.err;
    // Learn mode records the lines that run, at the caret.
    ASSERT_TRUE(vxt::key(d, "Right"));  // the caret after the selection: the end
    ASSERT_TRUE(vxt::key(d, "ctrl+l"));
    ASSERT_TRUE(p.wait_trace("command\tscript learn on", 20));
    ASSERT_TRUE(vxt::key(d, "ctrl+l"));  // ticked now: learn off, itself recorded
    ASSERT_TRUE(p.wait_trace("command\tscript learn off", 20));
    ASSERT_TRUE(vxt::key(d, "ctrl+s"));
    std::string want = "define x\n";
    for (int i = 2; i <= 11; i++) want += "x = " + std::to_string(i) + "\n";
    want += "x = (1 +\nscript learn off\n";
    EXPECT_TRUE(wait_file(p.launch + "/Script.scv", want, 20)) << slurp(p.launch + "/Script.scv");
    ASSERT_TRUE(vxt::send_delete(d, w));
    ASSERT_TRUE(p.wait_trace("command\tclose", 20));
    ASSERT_TRUE(vxt::send_delete(d, strip));
    EXPECT_EQ(p.wait(60), 0) << p.stderr_text();
}

// Learn mode writes into its window while a sheet is in front; when the
// script window comes to the front again (uncovered, so the server clears
// what it shows and the program paints it anew) its first two lines show
// only text, with no caret left where the insertion point stood before:
// a full repaint after iconifying draws the same pixels there.
class MwmLearnCaret : public ProgramWindowTest {};

TEST_F(MwmLearnCaret, LearnedLinesLeaveNoSecondCaret) {
    const std::string script = dir + "/learn.scv";
    ASSERT_TRUE(vxt::compile_script("new script \"Learned\"\nscript learn on\n", script));
    p.args = {"-noBlink", script};
    ASSERT_TRUE(p.start());
    unsigned long learned = vxt::wait_window(d, "Learned", 30);
    ASSERT_NE(learned, 0u) << p.stderr_text();
    // In front, the script window shows its caret; File > New (Control+N)
    // puts a sheet before it, and an entry there is learned.
    ASSERT_TRUE(vxt::click(d, learned, 150, 150));
    vxt::pause_ms(800);
    ASSERT_TRUE(vxt::key(d, "ctrl+n"));
    unsigned long book = vxt::wait_window(d, "Worksheet", 30);
    ASSERT_NE(book, 0u) << p.stderr_text() << trace();
    vxt::pause_ms(800);
    ASSERT_TRUE(vxt::type(d, "12"));
    ASSERT_TRUE(vxt::key(d, "Return"));
    ASSERT_TRUE(traced("command\tput 12, A1")) << trace();
    // The window command, typed into the sheet's edit line, brings the
    // script window to the front.
    ASSERT_TRUE(vxt::type(d, "window \"Learned\""));
    ASSERT_TRUE(vxt::key(d, "ctrl+Return"));
    ASSERT_TRUE(traced("command\twindow \"Learned\"")) << trace();
    vxt::pause_ms(1500);
    win = learned;
    // The first two lines: the caret stood at the start of the second
    // when the sheet came to the front.
    const int x2 = 200, y2 = 36;
    const long shown = dark(0, 0, x2, y2);
    vxt::run({"xdotool", "windowminimize", "--sync", std::to_string(learned)}, {{"DISPLAY", d}}, 10);
    vxt::run({"xdotool", "windowmap", "--sync", std::to_string(learned)}, {{"DISPLAY", d}}, 10);
    vxt::pause_ms(1500);
    EXPECT_EQ(dark(0, 0, x2, y2), shown);
}

}  // namespace
