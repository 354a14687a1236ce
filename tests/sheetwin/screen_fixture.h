// A sheet window on the screen of the fixture's server, under its window
// manager: the program's window-system start-up runs in the test process
// (once per process), the engine fixture's sheet gets a real window, and
// every sheet window is closed at the end without the save question.
#pragma once
#include <string>

#include "engine/formula_util.h"
#include "shell/toolkit_util.h"
#include "sheetwin/sheetwin.h"
#include "support/xharness.h"

class ScreenSheetTest : public FormulaTest {
protected:
    std::string d;
    sswin *w = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        ASSERT_TRUE(tk::program_started());
        d = vxt::fixture_display();
        w = open(ws);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(psswin, w);
    }
    void TearDown() override {
        for (sswin *x = firstss; x; x = firstss) {
            x->ws->modified = 0;
            ssclose(x);
        }
        tk::run_for(100);
        FormulaTest::TearDown();
    }
    // A window on the sheet, 6.5 x 5 inches, in front once its first
    // reports are handled.
    static sswin *open(wsrec *s) {
        const rctg place{720, 720, 7200, 9360};  // top, left, height, width (twips)
        sswin *x = sswincreate(s, &place, 0);
        tk::run_for(200);
        return x;
    }
    static std::string title(const wind *x) {
        return x && x->title ? std::string(reinterpret_cast<const char *>(x->title + 1), x->title[0]) : "";
    }
};
