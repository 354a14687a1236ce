// The dialog script library of the installation: its questions and its
// colour dialog, run as the program runs them (a command line calling the
// library), answered through the dialogs' own controls without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "engine/engine_fixture.h"
#include "engine/eval.h"
#include "engine/valstack.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"

namespace {

class DGLibrary : public EngineTest {
protected:
    scriptrec *dg = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        controls_reset();
        const char *home = getenv("VORLEX");
        ASSERT_NE(home, nullptr);
        std::ifstream f(std::string(home) + "/DG");
        std::stringstream ss;
        ss << f.rdbuf();
        std::string src = ss.str();
        ASSERT_FALSE(src.empty());
        static const uchar name[] = "\x02" "DG";
        dg = scload(name, SCF_LIST | SCF_USE | SCF_NODUP, src.c_str(), nullptr, nullptr);
        ASSERT_NE(dg, nullptr) << "the library does not compile: error " << lerror;
    }
    void TearDown() override {
        dgclearanswers();
        remdlg = 1;
        while (DialogBoxes) RemoveDialog(DialogBoxes);
        DGRemAllSels();
        if (dg) scfree(&dg);
        controls_reset();
        EngineTest::TearDown();
    }
    static void answer(const std::string &a) {
        uchar t[LSTR_BUF];
        t[0] = u8(a.size());
        memcpy(t + 1, a.data(), a.size());
        dgpushanswer(t);
    }
    // Runs the command line; the function's value as text ("#n" for a
    // number n), or "!" when the line failed.
    static std::string ask(const std::string &line) {
        vsrelease(&popval);
        popval = valrec{};
        if (!sscommand(line.c_str())) return "!";
        if (popval.type == VT_NUMBER) {
            std::ostringstream o;
            o << "#" << std::setprecision(15) << popval.v.num;
            return o.str();
        }
        clstr t = vstext(&popval);
        return t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : "?";
    }
};

TEST_F(DGLibrary, QuestionsAnswerThroughTheirField) {
    const struct {
        const char *line;
        const char *answer;  // null: nothing typed, the dialog is cancelled
        const char *result;
    } cases[] = {
        {"call DG:DGAskText(\"The name x cannot be used here. Type a new name:\")", "Sales", "Sales"},
        {"call DG:DGAskText(\"Name?\")", nullptr, "#0"},
        {"call DG:DGAskText(\"Name?\")", "", ""},
        {"@call DG:DGAskPassword(\"Password of the sheet:\")", "s3cr\"et", "s3cr\"et"},
        {"@call DG:DGAskPassword(\"Password of the sheet:\")", nullptr, "#0"},
        {"call DG:DGAskNumber(\"Answer 1, 2 or 0\")", "2", "#2"},
        {"call DG:DGAskNumber(\"Answer 1, 2 or 0\")", "two", "#0"},
        {"call DG:DGAskNumber(\"Answer 1, 2 or 0\")", nullptr, "#0"},
    };
    for (auto &c : cases) {
        if (c.answer) answer(c.answer);
        EXPECT_EQ(ask(c.line), c.result) << c.line << " / " << (c.answer ? c.answer : "(cancel)");
        EXPECT_EQ(DialogBoxes, nullptr) << c.line;
        EXPECT_EQ(nrdlgs, 0);
    }
}

TEST_F(DGLibrary, ColourDialogGivesTheFieldsColour) {
    answer("1\t2\t3");
    EXPECT_EQ(ask("call DG:DGColor(10, 20, 30)"), "#" + std::to_string(1 + 256 * 2 + 65536 * 3));
    // Each part keeps to 0..255, a part that is no number counts 0; a
    // cancelled dialog gives no colour.
    answer("300\t-5\t255");
    EXPECT_EQ(ask("call DG:DGColor(0, 0, 0)"), "#" + std::to_string(255 + 65536 * 255));
    EXPECT_EQ(ask("call DG:DGColor(10, 20, 30)"), "");
    answer("1\tgreen\t3");
    EXPECT_EQ(ask("call DG:DGColor(10, 20, 30)"), "#" + std::to_string(1 + 65536 * 3));
    EXPECT_EQ(DialogBoxes, nullptr);
}

// Scripts that remove their own dialog while it is being answered: the
// button's script, then the dialog's own on the same event (ASan watches).
TEST_F(DGLibrary, DialogsRemovedByTheirOwnScripts) {
    for (const char *who : {"button", "dialog"}) {
        std::string src = std::string("dialog make (0, 0) (4000, 2000)\r") +
                          "control add field within (100, 100) (3900, 500)\r"
                          "control add button \"OK\" within (2600, 1400) (3800, 1800)\r"
                          "dialog default\r" +
                          (std::string(who) == "dialog" ? "dialog controls 0\r" : "") +
                          "script attach source \"dialog remove\"\r"
                          "run dialog\r";
        answer("typed");
        scriptrec *s = scload(nullptr, SCF_USE | SCF_NODUP | SCF_RUNNOW, src.c_str(), nullptr, nullptr);
        ASSERT_NE(s, nullptr) << who;
        scfree(&s);
        EXPECT_EQ(DialogBoxes, nullptr) << who;
        EXPECT_EQ(nrdlgs, 0) << who;
    }
}

}  // namespace
