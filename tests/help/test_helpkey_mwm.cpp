// The Help and F1 keys of the running program under mwm: from a sheet, a
// script window and a help window, each clicked with the pointer, they open
// a new help window at the manual's first topic, read off the screen; in a
// dialog, a file dialog, a message box and the print preview they do
// nothing, and the window up keeps the keyboard: the keys typed next act
// in it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/menu_harness.h"
#include "support/xharness.h"

namespace {

const char *const HELP_LINE = "command\thelp file \"VrlxHelp\"";
// A line of the manual's first topic, in the help windows' text face.
const char *const FIRST_TOPIC = "is a spreadsheet for the X Window System";
const char *const ZOOMED_TEXT = "-*-helvetica-medium-r-normal--*-180-*-*-*-*-*-*";

class MwmHelpKey : public vxmenu::MenuProgramTest {
protected:
    // True when the keyboard's focus is in the top-level window w.
    bool has_keys(unsigned long w) {
        Window f = 0, root = 0, parent = 0, *kids = nullptr;
        int revert = 0;
        unsigned n = 0;
        XGetInputFocus(x, &f, &revert);
        for (; f > PointerRoot; f = parent) {
            if (f == Window(w)) return true;
            if (!XQueryTree(x, f, &root, &parent, &kids, &n)) return false;
            if (kids) XFree(kids);
        }
        return false;
    }
    // The key pressed in the window w (clicked first with the pointer at
    // (cx, cy)) opens a new top-level window showing the manual's first
    // topic, and runs the manual's command once more.
    void opens_manual(unsigned long w, int cx, int cy, const char *key, std::vector<unsigned long> &known) {
        click(w, cx, cy);
        vxt::pause_ms(300);
        const size_t before = count(HELP_LINE);
        ASSERT_TRUE(vxt::key(d, key));
        ASSERT_TRUE(traced(HELP_LINE, before + 1)) << key << "\n" << trace();
        const unsigned long h = vxt::wait_newest(d, known, 20);
        ASSERT_NE(h, 0u) << "no help window after " << key;
        EXPECT_TRUE(vxt::comes_to_show(d, h, FIRST_TOPIC, vxt::box_font, 10))
            << "the window after " << key << " does not show the manual's first topic";
        known.push_back(h);
    }
};

TEST_F(MwmHelpKey, OpensTheManualFromASheetAScriptAndAHelpWindow) {
    ASSERT_NO_FATAL_FAILURE(startwith("notes.txt", "\nQuarterly notes\n"));
    std::vector<unsigned long> known = {win, strip};
    // The Help key by its keysym: xdotool reads the word "Help" as its own.
    ASSERT_NO_FATAL_FAILURE(opens_manual(win, 700, 400, "0xff6a", known));
    ASSERT_NO_FATAL_FAILURE(opens_manual(win, 700, 300, "F1", known));
    // A new script window from the File menu, the sheet in front again (with
    // a help window in front the menus show their topics), clicked into.
    click(win, 700, 300);
    vxt::pause_ms(300);
    ASSERT_NO_FATAL_FAILURE(choose({"File", "New Script"}));
    const unsigned long s = vxt::wait_newest(d, known, 20);
    ASSERT_NE(s, 0u) << "no script window\n" << trace();
    known.push_back(s);
    vxt::pause_ms(300);
    ASSERT_NO_FATAL_FAILURE(opens_manual(s, 60, 40, "F1", known));
    // And from the help window just opened, clicked below its buttons.
    ASSERT_NO_FATAL_FAILURE(opens_manual(known.back(), 100, 330, "F1", known));
    EXPECT_EQ(p.wait(0), -1) << "the program ended";
}

// Each window is opened from the sheet; F1 in it runs nothing and opens no
// window; the window stays up with the keyboard, and the keys after it
// close it or act in it as they would have without F1.
TEST_F(MwmHelpKey, DoesNothingInDialogsMessageBoxesAndThePreview) {
    ASSERT_NO_FATAL_FAILURE(startwith("notes.txt", "\nQuarterly notes\n"));
    struct kind {
        const char *what;
        std::function<void()> open;
        std::vector<const char *> after;  // the keys typed once F1 did nothing
        bool zoomed;                      // the keys set the zoom to 150 %
    };
    const kind kinds[] = {
        {"the zoom dialog", [&] { choose({"View", "Other Zoom..."}); }, {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "1", "5", "0", "Return"},
         true},
        {"the open dialog", [&] { choose({"File", "Open..."}); }, {"Escape"}, false},
        {"a message box", [&] { command("chart type 5"); }, {"Return"}, false},
        {"the print preview", [&] { command("print preview"); }, {"Escape"}, false},
    };
    for (const kind &k : kinds) {
        SCOPED_TRACE(k.what);
        const std::vector<unsigned long> before = {win, strip};
        ASSERT_NO_FATAL_FAILURE(k.open());
        const unsigned long up = vxt::wait_newest(d, before, 20);
        ASSERT_NE(up, 0u) << "not up\n" << trace();
        vxt::pause_ms(500);
        ASSERT_TRUE(waitfor([&] { return has_keys(up); })) << "it does not have the keyboard";
        const size_t lines = p.trace_lines().size();
        for (const char *key : {"F1", "0xff6a"}) {  // F1, then Help by its keysym
            ASSERT_TRUE(vxt::key(d, key));
            vxt::pause_ms(1500);
            EXPECT_EQ(p.trace_lines().size(), lines) << key << " ran a command\n" << trace();
            EXPECT_EQ(vxt::wait_newest(d, {win, strip, up}, 1), 0u) << key << " opened a window";
            EXPECT_TRUE(vxt::viewable(d, up)) << key << " closed it";
            EXPECT_TRUE(has_keys(up)) << key << " took the keyboard away";
        }
        for (const char *key : k.after) ASSERT_TRUE(vxt::key(d, key));
        EXPECT_TRUE(waitfor([&] { return !vxt::viewable(d, up); })) << "the keys after F1 did not close it";
        // At 150 % the sheet's 12-point text is drawn at 18 points.
        if (k.zoomed) {
            EXPECT_TRUE(vxt::comes_to_show(d, win, "Quarterly notes", ZOOMED_TEXT, 10)) << "not zoomed";
        }
        vxt::pause_ms(300);
    }
    EXPECT_EQ(p.wait(0), -1) << "the program ended";
}

}  // namespace
