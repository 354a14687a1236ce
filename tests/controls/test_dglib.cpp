// The dialog script library of the installation: its questions and its
// colour dialog, run as the program runs them (a command line calling the
// library), answered through the dialogs' own controls without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include <functional>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "engine/engine_fixture.h"
#include "engine/eval.h"
#include "engine/formula_util.h"
#include "engine/recalc.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/script.h"
#include "shell/wind.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

// The installation's library, loaded as at start-up (null when it does not
// compile).
scriptrec *loaddg() {
    const char *home = getenv("VORLEX");
    std::ifstream f(std::string(home ? home : ".") + "/DG");
    std::stringstream ss;
    ss << f.rdbuf();
    std::string src = ss.str();
    if (src.empty()) return nullptr;
    static const uchar name[] = "\x02" "DG";
    return scload(name, SCF_LIST | SCF_USE | SCF_NODUP, src.c_str(), nullptr, nullptr);
}

void unloaddg(scriptrec **dg) {
    dgclearanswers();
    remdlg = 1;
    while (DialogBoxes) RemoveDialog(DialogBoxes);
    DGRemAllSels();
    if (*dg) scfree(dg);
}

class DGLibrary : public EngineTest {
protected:
    scriptrec *dg = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        controls_reset();
        dg = loaddg();
        ASSERT_NE(dg, nullptr) << "the library does not compile: error " << lerror;
    }
    void TearDown() override {
        unloaddg(&dg);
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

// The questions of the menus and the Find key, answered on a sheet in a
// window whose cursor is A1: each runs its command with the answer; a
// cancelled question runs nothing.
class DGMenuQuestions : public FormulaTest {
protected:
    scriptrec *dg = nullptr;
    sswin *w = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        controls_reset();
        dgclearlog();
        dg = loaddg();
        ASSERT_NE(dg, nullptr) << "the library does not compile: error " << lerror;
        w = sheetwindow(ws);
        w->w.winkind = WKIND_SHEET;
        make_front(w);
        curw = w;
        ssmoveflush = [](sswin *) {};
    }
    void TearDown() override {
        unloaddg(&dg);
        dgclearlog();
        pwin = nullptr;
        psswin = curw = nullptr;
        ssfree_window(w);
        controls_reset();
        FormulaTest::TearDown();
    }
    // Runs the line with the answers queued (null: the question is
    // cancelled); the function's value, or -1 when the line failed.
    static double run(const std::string &line, std::vector<const char *> answers) {
        for (const char *a : answers) {
            if (!a) break;
            uchar t[LSTR_BUF];
            t[0] = u8(strlen(a));
            memcpy(t + 1, a, t[0]);
            dgpushanswer(t);
        }
        vsrelease(&popval);
        popval = valrec{};
        reset_errors();
        if (!sscommand(line.c_str())) return -1;
        return popval.type == VT_NUMBER ? popval.v.num : -2;
    }
    // The twips of column c (rows: false) from the sheet's run list.
    s16 size(bool columns, s16 n) const {
        const sizerun *r = columns ? ws->colsz : ws->rowsz;
        for (u16 i = 0, k = columns ? ws->ncolsz : ws->nrowsz; i < k; i++)
            if (r[i].last >= n) return r[i].twips;
        return -1;
    }
    bool recalc() {
        ws->calcall = 1;
        ssrecalc(ws, nullptr);
        return true;
    }
    // The point size of the style of cell (r, c).
    u16 points(s16 r, s16 c) const {
        getcell(ws, r, c);
        return aitem.style < ws->nstyles ? ws->styles[aitem.style].points : 0;
    }
    // The text of the last message box shown, "" for none.
    static std::string lastbox() {
        u16 n = dglogcount();
        const dganswerlog *e = n ? dglogentry(u16(n - 1)) : nullptr;
        return e ? std::string(reinterpret_cast<const char *>(e->text + 1), e->text[0]) : "";
    }
};

TEST_F(DGMenuQuestions, FindLooksForWhatWasAskedAfterTheCursor) {
    ASSERT_TRUE(text(ws, 0, 1, "no"));
    ASSERT_TRUE(text(ws, 2, 1, "Pineapple"));
    ASSERT_TRUE(num(ws, 3, 0, 5));
    ASSERT_TRUE(put(4, 2, "SUM(A4)"));
    const struct {
        const char *line;
        std::vector<const char *> answers;
        double result;
        s16 row, col;  // the cursor afterwards
        int error;
    } cases[] = {
        // The dialog: its field, the kind left at Text.
        {"@call DG:DGFind()", {"APPLE"}, 1, 2, 1, 0},
        {"@call DG:DGFind()", {nullptr}, 0, 0, 0, 0},
        {"call DG:DGFind()", {"pear"}, -1, 0, 0, 1273},  // the line fails
        // The kinds of the dialog's second control.
        {"call DG:DGFindKind(2, \"5\")", {}, 1, 3, 0, 0},
        {"call DG:DGFindKind(2, \"five\")", {}, 0, 0, 0, 0},
        {"call DG:DGFindKind(3, \"sum\")", {}, 1, 4, 2, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line + std::string(" / ") + (c.answers.empty() || !c.answers[0] ? "-" : c.answers[0]));
        ssmovecursor(w, 0xF83B, 0, 0, 0, 0);
        dgclearlog();
        EXPECT_EQ(run(c.line, c.answers), c.result);
        EXPECT_EQ(rrr, c.row);
        EXPECT_EQ(ccc, c.col);
        EXPECT_EQ(lerror, c.error) << lastbox();
        EXPECT_EQ(DialogBoxes, nullptr);
    }
    dgclearlog();
    run("call DG:DGFindKind(2, \"five\")", {});
    EXPECT_EQ(lastbox(), "This is not a number: five");
}

TEST_F(DGMenuQuestions, ItemsRunTheirCommandWithTheAnswer) {
    const char *script = "dglib_load.scv";
    { std::ofstream(script) << "put 7, A1\r"; }
    const struct {
        const char *line;
        std::vector<const char *> answers;
        std::function<bool()> done;  // the command's effect is there
    } cases[] = {
        {"call DG:DGColumnWidth()", {"50"}, [this] { return size(true, 0) == 1000; }},
        {"call DG:DGRowHeight()", {"20"}, [this] { return size(false, 0) == 400; }},
        {"call DG:DGFontSize()", {"11"}, [this] { return points(0, 0) == 11; }},
        {"call DG:DGPutValue()", {"=1+2", "C4"}, [this] { return at(3, 2) == 3; }},
        {"call DG:DGDefineName()", {"Sales", "B2..C4"},
         [this] { return put(9, 9, "ROWS(Sales)") && recalc() && at(9, 9) == 3; }},
        {"call DG:DGRunLine()", {"put 8, B1"}, [this] { return at(0, 1) == 8; }},
        {"call DG:DGLoadScript()", {script}, [this] { return at(0, 0) == 7; }},
        {"call DG:DGRename()", {"dglib_renamed.vws"},
         [this] { return ws->file.basename && cistrcmp(ws->file.basename, reinterpret_cast<clstr>("\x11" "dglib_renamed.vws")) == 0; }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Cancelled at each question, and a number question answered with no
        // number: nothing runs.
        std::vector<std::vector<const char *>> refused;
        for (size_t k = 0; k < c.answers.size(); k++) {
            std::vector<const char *> a(c.answers.begin(), c.answers.begin() + long(k));
            a.push_back(nullptr);
            refused.push_back(a);
        }
        if (isdigit(u8(c.answers[0][0]))) refused.push_back({"wide"});
        for (auto &a : refused) {
            EXPECT_EQ(run(c.line, a), 0) << a.size();
            EXPECT_FALSE(c.done()) << a.size();
        }
        EXPECT_EQ(run(c.line, c.answers), 1) << lerror;
        EXPECT_TRUE(c.done()) << lerror;
        EXPECT_EQ(DialogBoxes, nullptr);
    }
    remove(script);
}

}  // namespace
