// The start-up script's standard menu bar, run headless: the bar it builds,
// each item's command line, state number and command group.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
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
    static std::string source(const char *file = "VXScript") {
        const char *home = getenv("VORLEX");
        std::ifstream in(std::string(home ? home : ".") + "/" + file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// A line that calls the dialog library compiles as a script, and every
// function it calls is in a loaded script: "" or what is wrong.
std::string libcall(const std::string &line) {
    scriptrec *s = scload(nullptr, SCF_NODUP, line.c_str(), nullptr, nullptr);
    if (!s) return "does not compile: error " + std::to_string(lerror);
    std::string wrong;
    for (u16 k = 0; k < s->nimports && wrong.empty(); k++) {
        scriptrec *bound;
        s32 value;
        clstr module, name;
        if (!scgetimport(s, k, &bound, &value, &module, &name)) wrong = "no " + str(module) + ":" + str(name);
    }
    scfree(&s);
    return wrong;
}

// The command line as the command entry runs it: without "+" (runs from a
// help window too) and "@" (not learned).
std::string asrun(std::string c) {
    if (!c.empty() && c[0] == '+') c.erase(0, 1);
    if (!c.empty() && c[0] == '@') c.erase(0, 1);
    return c;
}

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
    // The dialog library, loaded as at start-up, answers the items that ask.
    std::string dgtext = source("DG");
    scriptrec *dg = scload(reinterpret_cast<const uchar *>("\x02" "DG"), SCF_LIST | SCF_USE | SCF_NODUP, dgtext.c_str(),
                           nullptr, nullptr);
    ASSERT_NE(dg, nullptr) << lerror;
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
    EXPECT_EQ(onbar, (std::set<std::string>{"~File", "~Edit", "F~ormat", "~Sheet", "~View", "Ch~art", "~Window", "S~cript",
                                            "~Help"}));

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
                std::string c = asrun(str(line));
                if (c.compare(0, 8, "call DG:") == 0) {
                    EXPECT_EQ(libcall(c), "") << c;
                    continue;
                }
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
        {27, "windows repaint by themselves; scripts repaint"},
        // Items that ask first run these through the dialog library.
        {14, "Define Name..."},
        {23, "Put Value..."},
        {25, "Column Width..., Row Height..."},
        {34, "Run Script..."},
    };
    for (int g = 0; g < 40; g++) {
        if (unreached.count(g)) continue;
        EXPECT_TRUE(groups.count(g)) << "group " << g << " has no item";
    }
    scfree(&dg);
}

// With a help window in front a menu line runs only when it begins with
// "+" (the others show their command's topic): the items the manual says
// act there, File > Quit and every item of the Help menu, carry it.
TEST_F(VXScriptTest, ItemsThatActInAHelpWindowBeginWithPlus) {
    std::istringstream in(source());
    auto quoted = [](const std::string &l, const std::string &word) {
        size_t at = l.find(word + " \"");
        if (at == std::string::npos) return std::string();
        size_t from = at + word.size() + 2, to = l.find('"', from);
        return l.substr(from, to - from);
    };
    std::string l, list;
    std::map<std::string, std::string> lines;  // "list/item" -> command line
    while (std::getline(in, l)) {
        if (l.rfind("menu list ", 0) == 0) list = quoted(l, "list");
        if (l.rfind("menu item ", 0) == 0) lines[list + "/" + quoted(l, "item")] = quoted(l, "command");
    }
    std::vector<std::string> acting = {"~File/~Quit"};
    for (auto &[item, line] : lines)
        if (item.rfind("~Help/", 0) == 0) acting.push_back(item);
    ASSERT_GT(acting.size(), 5u);
    for (auto &item : acting) {
        ASSERT_TRUE(lines.count(item)) << item;
        EXPECT_EQ(lines[item].substr(0, 1), "+") << item << ": " << lines[item];
    }
}

// The command lines of keys and of the program's own questions that call
// the dialog library find their functions there.
TEST_F(VXScriptTest, LibraryCallsOfKeysAndQuestionsAreThere) {
    std::string dgtext = source("DG");
    scriptrec *dg = scload(reinterpret_cast<const uchar *>("\x02" "DG"), SCF_LIST | SCF_USE | SCF_NODUP, dgtext.c_str(),
                           nullptr, nullptr);
    ASSERT_NE(dg, nullptr) << lerror;
    std::string msgs = source(".vorlex_msgs");
    ASSERT_TRUE(load_messages(reinterpret_cast<const uchar *>(msgs.data()), u32(msgs.size())));
    const struct {
        bool message;  // a message, else a text of the commands file
        s16 n;
    } lines[] = {{true, 71}, {false, 317}, {false, 1096}, {false, 1266}, {false, 1267}};
    for (auto &l : lines) {
        const int n = l.n;
        char text[LSTR_BUF];
        std::string c = asrun(l.message ? getcmessage(l.n) : cbufmess(u16(l.n), text));
        ASSERT_EQ(c.compare(0, 8, "call DG:"), 0) << n << ": " << c;
        // The texts' %s and %d take a question or a page: a plain one here.
        for (const char *arg : {"%s", "%d"})
            for (size_t at; (at = c.find(arg)) != std::string::npos;) c.replace(at, 2, "1");
        EXPECT_EQ(libcall(c), "") << n << ": " << c;
    }
    free_messages();
    scfree(&dg);
}

}  // namespace
