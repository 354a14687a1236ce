// The default drawing records made at start-up, as the inquiry functions
// report them, for a large and a small screen.
#include <gtest/gtest.h>

#include <variant>

#include "engine/eval_util.h"
#include "engine/formula_util.h"
#include "shell/resources.h"

namespace {

// Evaluates inquiry formulas against the records InitDefaults makes, and checks some records
// directly. The records are global, so TearDown makes them again for the large screen before the
// base class cleans up.
class Defaults : public EvalSheetTest {
 protected:
    void TearDown() override {
        InitDefaults(1280, 1024);
        EvalSheetTest::TearDown();
    }
    // A formula that fails to evaluate is reported with its reason and gives -1.0, so the
    // remaining rows still run; a result that is not a number is read as text.
    std::variant<double, std::string> value(const char *formula) {
        std::string why;
        const valrec *v = evalformula(formula, &why);
        EXPECT_NE(v, nullptr) << formula << ": " << why;
        if (!v) return -1.0;
        if (v->type == VT_NUMBER) return v->v.num;
        return vtext(*v);
    }
};

// The sum is 16777215, or 0xFFFFFF: all three colour bytes full. It is a double, as formula
// results are.
constexpr double WHITE = 255 + 255 * 256 + 255 * 65536.0;

struct row {
    const char *formula;
    // Variants are equal only when they hold the same type, so a text "12" would not pass for
    // 12.0.
    std::variant<double, std::string> big, small;  // 1280 x 1024, 640 x 480
};

TEST_F(Defaults, InquiriesReportTheStartupRecords) {
    const row rows[] = {
        {"BRUSHCOLOR()", 0.0, 0.0},          {"BRUSHBACKCOLOR()", WHITE, WHITE},
        {"BRUSHPATTERN()", 20.0, 20.0},      {"PENCOLOR()", 0.0, 0.0},
        {"PENBACKCOLOR()", WHITE, WHITE},    {"PENPATTERN()", 1.0, 1.0},
        {"PENWIDTH()", 5.0, 5.0},            {"SHADOWCOLOR()", 0.0, 0.0},
        {"SHADOWBACKCOLOR()", WHITE, WHITE}, {"SHADOWPATTERN()", 1.0, 1.0},
        {"SHADOWSTYLE()", 255.0, 255.0},     {"BORDEROFFSET1()", 20.0, 20.0},
        {"BORDEROFFSET2()", 20.0, 20.0},     {"BORDERSTYLE()", 4.0, 4.0},
        {"FONTCOLOR()", 0.0, 0.0},           {"FONTNAME()", std::string("helvetica"), std::string("helvetica")},
        {"FONTSIZE()", 12.0, 10.0},          {"FONTSTYLE()", 0.0, 0.0},
        {"SYMBOLCOLOR()", 0.0, 0.0},         {"SYMBOLWIDTH()", 20.0, 20.0},
        {"SYMBOLSIZE()", 240.0, 240.0},      {"SYMBOLSHAPE()", 0.0, 0.0},
    };
    for (int screen = 0; screen < 2; screen++) {
        // Zero lets the screen choose the font size, the one row that differs: 12 on the large
        // screen, 10 on the small.
        menuFontSize = 0;
        if (screen == 0) InitDefaults(1280, 1024);
        else InitDefaults(640, 480);
        for (const row &r : rows)
            EXPECT_EQ(value(r.formula), screen == 0 ? r.big : r.small) << r.formula << " on screen " << screen;
        EXPECT_EQ(toolheight, screen == 0 ? 35 : 27);
        EXPECT_EQ(scrnrctg.bottom, screen == 0 ? 1024 : 480);
        EXPECT_EQ(scrnrctg.right, screen == 0 ? 1280 : 640);
    }
    // A size given by the option is kept whatever the screen.
    menuFontSize = 14;
    // This screen gave 10 above, so 14 can only come from the option.
    InitDefaults(640, 480);
    EXPECT_EQ(value("FONTSIZE()"), (std::variant<double, std::string>(14.0)));
    // Cleared here because TearDown calls InitDefaults again and would otherwise keep 14.
    menuFontSize = 0;
}

TEST_F(Defaults, DerivedRecordsFollowTheirBase) {
    InitDefaults(1280, 1024);
    EXPECT_EQ(drpattern(deffgborder.fill), 0);
    EXPECT_EQ(deffgborder.fillback, defbgborder.fillback);
    EXPECT_EQ(drpattern(controlborder.fill), 20);
    EXPECT_EQ(drpattern(buttonborder.fillback), 20);
    EXPECT_EQ(drpattern(defaultbuttonborder.fillback), 0x94);
    EXPECT_EQ(drpattern(definvertframepen.color), 7);
    // The mask keeps the low 24 bits, so the top byte does not affect the comparison.
    EXPECT_EQ(definvertframepen.back & 0xFFFFFF, 0u);
    EXPECT_EQ(drpattern(litgrey.color), 23);
    EXPECT_EQ(greyrgb, mkdrcolor(192, 192, 192, 1));
    EXPECT_EQ(defview3d.perspective, 400);
    // The name carries its length in the first byte, so the text is built from that count and not
    // from a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(defmonofont.name + 1), defmonofont.name[0]), "courier");
}

}  // namespace
