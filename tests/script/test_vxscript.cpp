// The start-up script's standard menu bar, run headless: the bar it builds,
// each item's command line, state number and command group.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "lib/messages.h"
#include "script/command.h"
#include "script/compline.h"
#include "script/menu.h"
#include "script/script.h"
#include "script_fixture.h"
#include "support/scwin_util.h"
#include "support/resets.h"

namespace {

std::string str(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : ""; }

class VXScriptTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        script_reset();
        reset_window_state();
        menu_reset();
        reset_errors();
    }
    void TearDown() override {
        menu_reset();
        script_reset();
        ScriptTest::TearDown();
    }
    static std::string source() {
        const char *home = getenv("VORLEX");
        std::ifstream in(std::string(home ? home : ".") + "/VXScript");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// The state numbers that the menu states compute (0-3 are the item's own).
bool hasrule(int n) {
    static const std::set<int> rules = {
        4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
        25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,
        46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,
        67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  87,
        88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108,
        110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129,
        130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150,
        151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171,
        172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 188, 189, 190, 191, 192, 193, 194, 199, 201,
        187, 195, 196, 197, 202, 203, 204, 223, 224, 225, 231, 236};
    return n >= 0 && (n <= 3 || rules.count(n));
}

TEST_F(VXScriptTest, BuildsTheStandardBar) {
    std::string text = source();
    ASSERT_FALSE(text.empty());
    scriptrec *s = scload(nullptr, SCF_NODUP | SCF_USE, text.c_str(), nullptr, nullptr);
    ASSERT_NE(s, nullptr) << str(scerrstr) << " " << lerror;
    ASSERT_EQ(scrun(s), 1) << str(scerrstr);
    ASSERT_NE(showbar, nullptr);
    EXPECT_EQ(str(showbar->name), "Standard");

    std::set<std::string> subonly, onbar;
    for (u16 i = 0; i < showbar->count; i++) {
        const mnlist &l = showbar->lists[i];
        (l.flags & ML_SUBONLY ? subonly : onbar).insert(str(l.title));
    }
    EXPECT_EQ(onbar, (std::set<std::string>{"~File", "~Edit", "F~ormat", "~Sheet", "~View", "~Window", "S~cript", "~Help"}));

    std::map<int, std::vector<std::string>> groups;  // command group -> items
    for (u16 i = 0; i < showbar->count; i++) {
        const mnlist &l = showbar->lists[i];
        for (u16 j = 0; j < l.count; j++) {
            const mnitem &it = l.items[j];
            if (!it.text) continue;
            SCOPED_TRACE(str(it.text));
            EXPECT_TRUE(hasrule(it.number)) << it.number;
            if (it.flags & MI_SUBMENU) {
                EXPECT_TRUE(subonly.count(str(it.command))) << str(it.command);
                continue;
            }
            for (clstr line : {clstr(it.command), clstr(it.tcommand)}) {
                if (!line) continue;
                std::string c = str(line);
                // As the command entry runs it: "+" (runs from a help
                // window too) and "@" (not learned) are not compiled.
                if (!c.empty() && c[0] == '+') c.erase(0, 1);
                if (!c.empty() && c[0] == '@') c.erase(0, 1);
                p_err = 0;
                u16 n = compcmdline(c.c_str());
                ASSERT_NE(n, 0) << c << ": error " << p_err;
                groups[cmdbuf[0]].push_back(str(it.text));
            }
        }
    }
    // Every command group is reached from the menus, except these.
    const std::map<int, const char *> unreached = {
        {10, "no such group"},
        {9, "object selection comes from the mouse"},
        {28, "the menus are built by this script itself"},
        {29, "dialogs are built by the dialog scripts"},
        {30, "controls are built by dialog and sheet scripts"},
        {36, "drawing runs in paint handlers"},
        {38, "foreign sheets come through the file commands"},
    };
    for (int g = 0; g < 40; g++) {
        if (unreached.count(g)) continue;
        EXPECT_TRUE(groups.count(g)) << "group " << g << " has no item";
    }
}

}  // namespace
