// Rounding as the cells show it, in the running program under the window
// manager: ROUND and FIXED typed into cells with the keys (the first cell
// picked with the pointer), each read off the screen in the cells' face.
// Every value rounded here lies just below a half in binary, so rounding
// the binary value shows one less in the last digit than the 15 digits
// that stand for it.
#include <gtest/gtest.h>

#include <string>

#include "shell/menu_harness.h"
#include "support/xharness.h"

namespace {

const char *const CELL_FONT = "-*-helvetica-medium-r-normal--*-120-100-100-*-*-*-*";

class MwmRoundingShown : public vxmenu::MenuProgramTest {};

TEST_F(MwmRoundingShown, RoundedValuesShowAsTheirDigits) {
    ASSERT_NO_FATAL_FAILURE(startwith("round.txt", "Values\n"));
    struct typed {
        const char *cell, *formula, *shown, *old;
    };
    const typed formulas[] = {
        {"B1", "=ROUND(1.005,2)", "1.01", ""},
        {"B2", "=FIXED(2.675,2)", "2.68", "2.67"},
        {"B3", "=IF(ROUND(0.1+0.2,1)=0.3,\"equal\",\"differs\")", "equal", "differs"},
        {"B4", "=ROUND(1234.5678,-2)*ROUND(0.285,2)", "348", "336"},
    };
    for (const typed &t : formulas) {
        // The first cell picked with the pointer, the others by command.
        if (&t == &formulas[0])
            click(win, 255, 95);
        else
            command(std::string("select blocks ") + t.cell + ".." + t.cell);
        const size_t before = p.trace_lines().size();
        vxt::type(d, t.formula);
        vxt::key(d, "Return");
        EXPECT_TRUE(waitfor([&] { return p.trace_lines().size() > before; })) << t.formula;
    }
    command("select blocks D9..D9");

    std::string wrong;
    auto shown = [&](const std::string &what, const std::string &text, const std::string &old) {
        if (!vxt::comes_to_show(d, win, text, CELL_FONT, 10) || (!old.empty() && vxt::shows_text(d, win, old, CELL_FONT)))
            wrong += " " + what + " is not shown as " + text + ";";
    };
    for (const typed &t : formulas) shown(t.formula, t.shown, t.old);
    EXPECT_EQ(wrong, "") << trace();
}

}  // namespace
