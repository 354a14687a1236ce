// Modal dialogs on the screen, under the window manager of the fixture: the
// program's window-system start-up runs in this process (the library "DG"
// loaded as at start), and a helper process answers the dialogs with
// xdotool clicks and keys while their modal loops run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "script/command.h"
#include "script/script.h"
#include "shell/toolkit_util.h"

namespace {

// Removes every dialog: the test's guard against a loop nobody answers.
void give_up(XtPointer, XtIntervalId *) {
    remdlg = 1;
    while (DialogBoxes) RemoveDialog(DialogBoxes);
}

class MwmDialogs : public ::testing::Test {
protected:
    pid_t helper = -1;
    XtIntervalId guard = 0;
    void SetUp() override {
        ASSERT_TRUE(tk::program_started());
        dgshowboxes = 1;
        guard = XtAppAddTimeOut(ap_context, 30000, give_up, nullptr);
    }
    void TearDown() override {
        XtRemoveTimeOut(guard);
        if (helper > 0) {
            int st;
            waitpid(helper, &st, 0);
        }
        dgshowboxes = 0;
        give_up(nullptr, nullptr);
        DGRemAllSels();
    }
    // Runs the shell lines in the background once the window titled
    // `title` is up: $W is that window, clicks are relative to it.
    void answer(const std::string &title, const std::string &lines) {
        std::string sh = "W=$(xdotool search --sync --onlyvisible --name '^" + title + "$' | tail -1)\nsleep 0.5\n" + lines;
        helper = fork();
        if (helper == 0) {
            setenv("DISPLAY", vxt::fixture_display().c_str(), 1);
            execl("/bin/sh", "sh", "-c", sh.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    // Runs the script lines that build a dialog, shows it and, once it is
    // gone, takes what its button's script kept in the library (popval).
    static bool shown(const std::string &build) {
        std::string src = build + "run dialog\r";
        scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP | SCF_RUNNOW, src.c_str(), nullptr, nullptr);
        bool ran = s != nullptr;
        if (s) scfree(&s);
        EXPECT_EQ(DialogBoxes, nullptr);
        vsrelease(&popval);
        popval = valrec{};
        return ran && sscommand("call DG:DGTake()");
    }
    static std::string text(const valrec &v) {
        clstr t = vstext(&v);
        return t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : "(no text)";
    }
};

TEST_F(MwmDialogs, ALibraryQuestionAnsweredByAClickAndKeys) {
    // The answer field lies at 14-430 x 76-104 pixels (100 dpi).
    answer("Question",
           "xdotool mousemove --window $W 150 90 click 1\n"
           "sleep 0.3\nxdotool type --delay 50 Sales\nsleep 0.3\nxdotool key Return\n");
    vsrelease(&popval);
    popval = valrec{};
    EXPECT_TRUE(sscommand("call DG:DGAskText(\"Name?\")"));
    EXPECT_EQ(text(popval), "Sales");
    EXPECT_EQ(DialogBoxes, nullptr);
    EXPECT_EQ(nrdlgs, 0);
}

TEST_F(MwmDialogs, TabWrapsAndTheButtonIsClicked) {
    // Two fields and an OK button at 4400-5800 x 2400-2800 twips: its
    // centre is (354, 180) pixels in the dialog.
    answer("Dialog",
           "xdotool mousemove --window $W 100 28 click 1\nsleep 0.3\n"
           "xdotool type --delay 50 ab\nxdotool key Tab\nxdotool type --delay 50 cd\n"
           "xdotool key Tab\nxdotool type --delay 50 x\nsleep 0.3\n"
           "xdotool mousemove --window $W 354 180 click 1\n");
    const char *src =
        "dialog make (-1, -1) (6000, 3000)\r"
        "control add field within (200, 200) (5800, 600)\r"
        "control add field within (200, 800) (5800, 1200)\r"
        "control add button \"OK\" within (4400, 2400) (5800, 2800)\r"
        "script attach source \"call DG:DGKeep(controlvalue(1, 0) & \"\"/\"\" & controlvalue(2, 0))\"\r"
        "dialog default\r";
    // The button's script handed both fields to the library.
    EXPECT_TRUE(shown(src));
    EXPECT_EQ(text(popval), "x/cd");
}

TEST_F(MwmDialogs, APickersMiddleCellAsksTheLibrarysColourDialog) {
    // A click on the picker takes a cell and the focus; Down and Right go
    // to the middle cell, which asks the library's dialog. That comes over
    // it with its red field near (130, 38).
    answer("Dialog",
           "xdotool mousemove --window $W 40 40 click 1\nsleep 0.3\nxdotool key Down Right\nsleep 1\n"
           "for w in $(xdotool search --onlyvisible --name '^Colour$'); do [ $w != $W ] && V=$w; done\n"
           "xdotool mousemove --window $V 130 38 click --repeat 2 1\nsleep 0.3\n"
           "xdotool type --delay 50 200\nxdotool key Tab\nxdotool type --delay 50 100\n"
           "xdotool key Tab\nxdotool type --delay 50 50\nsleep 0.3\nxdotool key Return\nsleep 1\n"
           "xdotool mousemove --window $W 257 167 click 1\n");
    const char *src =
        "dialog make (-1, -1) (4800, 3000)\r"
        "control add colorpicker within (200, 200) (2600, 2600)\r"
        "control add button \"OK\" within (3000, 2200) (4400, 2600)\r"
        "script attach source \"call DG:DGKeep(controlitem(1, 0))\"\r"
        "dialog default\r";
    EXPECT_TRUE(shown(src));
    ASSERT_EQ(popval.type, VT_NUMBER);
    EXPECT_EQ(popval.v.num, 200 + 256 * 100 + 65536 * 50);
}

TEST_F(MwmDialogs, AMessageBoxEndsWithEscapeOnItsCancelButton) {
    answer("Vorlex", "xdotool mousemove --window $W 20 10 click 1\nsleep 0.3\nxdotool key Escape\n");
    static const uchar text[] = "\x0c" "Keep going?", yes[] = "\x03" "Yes", no[] = "\x02" "No",
                       title[] = "\x06" "Vorlex";
    const uchar *strings[] = {text, yes, no};
    EXPECT_EQ(dgmessage(strings, 3, 1, 2, title), 2);
    EXPECT_EQ(indgmessage, 0);
    EXPECT_EQ(DialogBoxes, nullptr);
}

}  // namespace
