// The menu command: bars, lists and items built from command lines, the
// finds and the errors.
#include <cstring>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/menu.h"
#include "script/menustate.h"
#include "script/script.h"
#include "script_fixture.h"
#include "shell/menubar.h"
#include "shell/resources.h"
#include "support/scwin_util.h"
#include "support/resets.h"

namespace {

std::string str(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : "-"; }

// One bar as text: name, then each list as title/kind/flags and its items as
// text#number with the flags in hex, separators as "|".
std::string dump(const mnbar *b) {
    if (!b) return "none";
    char f[16];
    std::snprintf(f, sizeof f, "%04X", b->flags);
    std::string s = str(b->name) + "[" + f + "]";
    for (u16 i = 0; i < b->count; i++) {
        const mnlist &l = b->lists[i];
        std::snprintf(f, sizeof f, "%04X", l.flags);
        s += " " + str(l.title) + "/" + std::to_string(l.kind) + "/" + f + "(";
        for (u16 j = 0; j < l.count; j++) {
            const mnitem &it = l.items[j];
            if (j) s += ",";
            if (!it.text) {
                s += "|";
                continue;
            }
            std::snprintf(f, sizeof f, "%04X", it.flags);
            s += str(it.text) + "#" + std::to_string(it.number) + "/" + f;
        }
        s += ")";
    }
    return s;
}

class MenuTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        script_reset();
        scwin_fakes_free();
        reset_window_state();
        menu_reset();
        reset_errors();
    }
    void TearDown() override {
        menu_reset();
        script_reset();
        ScriptTest::TearDown();
    }
    // Runs the lines; the error code of the first that failed, or 0.
    static int run(const std::vector<std::string> &lines) {
        for (const std::string &l : lines) {
            u32 before = errcount;
            sscommand(l.c_str());
            if (errcount != before) return lerror ? lerror : -1;
        }
        return 0;
    }
    static void clearflags() {
        for (mnbar *b = firstbar; b; b = b->next) {
            b->flags = 0;
            for (u16 i = 0; i < b->count; i++) {
                b->lists[i].flags &= ML_SUBONLY;
                for (u16 j = 0; j < b->lists[i].count; j++) b->lists[i].items[j].flags &= 0xE03F;
            }
        }
    }
};

// A bar with a File list of two items and a plain list with one.
const std::vector<std::string> kStandard = {
    "menu bar \"Main\"",
    "menu findbar \"Main\"",
    "menu list \"~File\"",
    "menu item \"~New\" number 5 key \"N\" command \"new\"",
    "menu item \"~Open\" command \"open\" ticked \"close\"",
    "menu list \"Sizes\" kind 0",
    "menu item \"10\" number 51 key 78 command \"set font size 10\"",
};

TEST_F(MenuTest, CommandSequencesBuildTheRecords) {
    struct row {
        std::vector<std::string> lines;
        int err;
        std::string bar;  // dump of the head of firstbar
    };
    const std::vector<row> rows = {
        {{"menu bar \"a\""}, 0, "a[1000]"},
        {{"menu bar \"a\" capacity 5", "menu findbar \"a\"", "menu list \"x\""}, 0, "a[1000] x/0/0000()"},
        // No kind or kind 2: on the bar; kinds 0, 1, 3: submenu only.
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\" kind 2", "menu list \"y\" kind 3", "menu list \"z\" kind 0"},
         0,
         "a[1000] x/2/0000() y/3/2000() z/0/2000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\" kind 2 template \"t *\"", "menu item \"i\" command \"c\""},
         0,
         "a[1800] x/2/0800(i#1/0000)"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu item \"i\" number 7 command \"c\"", "menu separator",
          "menu item \"j\" command \"d\""},
         0,
         "a[1800] x/0/0800(i#7/0000,|,j#1/0000)"},
        // A submenu item, and one refused in a submenu-only list (stays plain).
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu item \"i\" submenu \"y\""}, 0, "a[1800] x/0/0800(i#1/2000)"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"y\" kind 0", "menu item \"i\" submenu \"z\""},
         ERR_SUBINSUB,
         "a[1800] y/0/2800(i#1/0000)"},
        // Renames, finds and deletes.
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu list \"y\"", "menu findlist \"X\"", "menu renamelist \"w\"",
          "menu item \"i\" command \"c\"", "menu finditem \"I\"", "menu renameitem \"k\"", "menu findbar \"A\"",
          "menu renamebar \"b\""},
         0,
         "b[1A00] w/0/0A00(k#1/0200) y/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu list \"y\"", "menu findlist \"x\"", "menu droplist"},
         0,
         "a[1000] y/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu item \"i\" command \"c\"", "menu item \"j\" command \"c\"",
          "menu findlist \"x\"", "menu finditem \"i\"", "menu dropitem"},
         0,
         "a[1800] x/0/0800(j#1/0000)"},
        // Enable and tick change only items numbered 0-3.
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu item \"i\" command \"c\"", "menu tick on", "menu enable off",
          "menu item \"j\" number 4 command \"c\"", "menu tick on", "menu enable off"},
         0,
         "a[1800] x/0/0800(i#2/0000,j#4/0000)"},
        // Style letters: bold and underline set, then bold cleared.
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu item \"i\" command \"c\"", "menu itemstyle \"BU\"",
          "menu itemstyle \"b\""},
         0,
         "a[1880] x/0/0880(i#1/0084)"},
        // Errors: no current bar, list or item (nothing was found).
        {{"menu renamebar \"b\""}, ERR_NOBAR, "none"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu renamelist \"b\""}, ERR_NOLIST, "a[1000]"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu droplist"}, ERR_NOLIST, "a[1000]"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu renameitem \"b\""}, ERR_NOITEM, "a[1000] x/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu dropitem"}, ERR_NOITEM, "a[1000] x/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu enable on"}, ERR_NOITEM, "a[1000] x/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu tick on"}, ERR_NOITEM, "a[1000] x/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\"", "menu itemstyle \"B\""}, ERR_NOITEM, "a[1000] x/0/0000()"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu item \"i\" command \"c\""}, ERR_NOLIST, "a[1000]"},
        {{"menu item \"i\" command \"c\""}, ERR_NOBAR, "none"},
        {{"menu list \"x\""}, ERR_NOBAR, "none"},
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu dropbar"}, ERR_LASTBAR, "a[1000]"},
        {{"menu showbar \"zz\""}, ERR_NOBAR, "none"},
        // Find item needs a list.
        {{"menu bar \"a\"", "menu findbar \"a\"", "menu finditem \"i\""}, ERR_NOLIST, "a[1000]"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.lines.back());
        menu_reset();
        reset_errors();
        EXPECT_EQ(run(r.lines), r.err);
        EXPECT_EQ(dump(firstbar), r.bar);
    }
}

TEST_F(MenuTest, ItemsCarryNumbersKeysAndCommands) {
    ASSERT_EQ(run(kStandard), 0);
    mnbar *b = firstbar;
    ASSERT_EQ(b->count, 2);
    mnlist &file = b->lists[0];
    EXPECT_EQ(str(file.title), "~File");
    EXPECT_EQ(file.flags & ML_SUBONLY, 0);
    ASSERT_EQ(file.count, 2);
    EXPECT_EQ(file.items[0].number, 5);
    EXPECT_EQ(file.items[0].qkcode, 'N');
    EXPECT_EQ(str(file.items[0].command), "new");
    EXPECT_EQ(str(file.items[0].tcommand), "-");
    EXPECT_EQ(str(file.items[1].tcommand), "close");
    EXPECT_EQ(file.items[1].qkcode, 0);
    mnlist &sizes = b->lists[1];
    EXPECT_NE(sizes.flags & ML_SUBONLY, 0);
    EXPECT_EQ(sizes.items[0].qkcode, 78);
    // A fractional or large key number is cut to its low 16 bits.
    ASSERT_EQ(run({"menu item \"x\" key 65601.7 command \"c\"", "menu item \"y\" key \"\" command \"c\""}), 0);
    EXPECT_EQ(sizes.items[1].qkcode, 65);
    EXPECT_EQ(sizes.items[2].qkcode, 0);
    // A template list.
    ASSERT_EQ(run({"menu list \"T\" kind 2 template \"go *\" ticked \"stop *\" capacity 4"}), 0);
    EXPECT_EQ(str(b->lists[2].tmpl), "go *");
    EXPECT_EQ(str(b->lists[2].ttmpl), "stop *");
    EXPECT_EQ(b->lists[2].capacity, 4);
}

TEST_F(MenuTest, FindItemSkipsSeparatorsAndFindsAreCaseBlind) {
    ASSERT_EQ(run({"menu bar \"Main\"", "menu findbar \"Main\"", "menu list \"x\"", "menu separator", "menu item \"Go\" command \"c\""}), 0);
    ASSERT_EQ(run({"menu findlist \"X\"", "menu finditem \"\""}), 0);
    EXPECT_EQ(curitem, nullptr);
    ASSERT_EQ(run({"menu finditem \"gO\""}), 0);
    ASSERT_NE(curitem, nullptr);
    EXPECT_EQ(str(curitem->text), "Go");
    // A "~" is part of the title that is compared.
    ASSERT_EQ(run({"menu list \"~Edit\"", "menu findlist \"Edit\""}), 0);
    EXPECT_EQ(curlist, nullptr);
    ASSERT_EQ(run({"menu findlist \"~edit\""}), 0);
    EXPECT_NE(curlist, nullptr);
    ASSERT_EQ(run({"menu findbar \"nothing\""}), 0);
    EXPECT_EQ(curbar, nullptr);
    EXPECT_EQ(curlist, nullptr);
}

TEST_F(MenuTest, AddingAnItemDropsTheWindowListAndItsSeparator) {
    ASSERT_EQ(run({"menu bar \"a\"", "menu findbar \"a\"", "menu list \"Window\" kind 2", "menu item \"Tile\" command \"t\""}), 0);
    mnlist *l = &firstbar->lists[0];
    // The window list as the menu states rebuild it.
    const u8 w1[] = {2, 'W', '1'}, w2[] = {2, 'W', '2'};
    const u8 *names[] = {nullptr, w1, w2};
    checklist(firstbar, l, names, 1, 4, 2, MN_WINITEM);
    ASSERT_EQ(dump(firstbar).substr(8), "Window/2/0E00(Tile#1/0000,|,W1#185/4600,W2#185/0200)");
    ASSERT_EQ(run({"menu item \"Cascade\" command \"c\""}), 0);
    EXPECT_EQ(l->count, 2);
    EXPECT_EQ(str(l->items[1].text), "Cascade");
    // Alone, the window items go without taking an item of the list.
    ASSERT_EQ(run({"menu list \"Only\" kind 2"}), 0);
    l = &firstbar->lists[1];
    checklist(firstbar, l, names + 1, 0, 2, 0, MN_WINITEM);
    ASSERT_EQ(run({"menu item \"New\" command \"n\""}), 0);
    ASSERT_EQ(l->count, 1);
    EXPECT_EQ(str(l->items[0].text), "New");
}

TEST_F(MenuTest, CountsStopAt128) {
    ASSERT_EQ(run({"menu bar \"a\"", "menu findbar \"a\"", "menu list \"x\""}), 0);
    for (int i = 1; i < 128; i++) ASSERT_EQ(run({"menu item \"i\" command \"c\""}), 0);
    EXPECT_EQ(run({"menu separator"}), 0);
    EXPECT_EQ(firstbar->lists[0].count, 128);
    EXPECT_EQ(run({"menu item \"i\" command \"c\""}), ERR_MANYITEMS);
    EXPECT_EQ(firstbar->lists[0].count, 128);
    for (int i = 1; i < 128; i++) ASSERT_EQ(run({"menu list \"l\""}), 0);
    EXPECT_EQ(firstbar->count, 128);
    EXPECT_EQ(run({"menu list \"l\""}), ERR_MANYLISTS);
    EXPECT_EQ(firstbar->count, 128);
}

TEST_F(MenuTest, BadArgumentsGiveErrorsAndKeepWhatWasBuilt) {
    ASSERT_EQ(run({"menu bar \"a\"", "menu findbar \"a\""}), 0);
    // A long title is cut at 255 characters.
    ASSERT_EQ(run({"menu list rept(\"x\", 300)"}), 0);
    EXPECT_EQ(firstbar->lists[0].title[0], 255);
    // A kind above 4 (from bytes: the grammar writes only 0-3).
    u8 kind5[] = {0x1C, 0x04, 0x00, 0x01, 'k', 0x01, 0x05, 0x00, 0x00};
    u32 before = errcount;
    sscmd(kind5, sizeof kind5);
    EXPECT_EQ(errcount, before + 1);
    EXPECT_EQ(lerror, ERR_LISTKIND);
    ASSERT_EQ(firstbar->count, 2);
    EXPECT_EQ(str(firstbar->lists[1].title), "k");
    // A title that fails to read leaves the list with an empty title.
    u8 cut[] = {0x1C, 0x04, 0x00, 0x09, 'a'};
    sscmd(cut, sizeof cut);
    ASSERT_EQ(firstbar->count, 3);
    EXPECT_EQ(firstbar->lists[2].title, nullptr);
    // A key that is neither a number nor a text: an error value
    // (which the decoder refuses with its code).
    EXPECT_EQ(run({"menu item \"i\" key (1/0) command \"c\""}), 9);
    // Unknown style letters change nothing but the style bit.
    ASSERT_EQ(run({"menu item \"j\" command \"c\"", "menu itemstyle \"QZ\""}), 0);
    EXPECT_EQ(curitem->flags & 0x3F, 0);
}

TEST_F(MenuTest, ShowAndDeleteBars) {
    ASSERT_EQ(run({"menu bar \"one\"", "menu bar \"two\"", "menu bar \"three\"", "menu showbar \"TWO\""}), 0);
    EXPECT_EQ(str(showbar->name), "two");
    EXPECT_EQ(maccmenubar, showbar);
    // Deleting another bar leaves the shown one.
    ASSERT_EQ(run({"menu findbar \"one\"", "menu dropbar"}), 0);
    EXPECT_EQ(str(showbar->name), "two");
    // With no bar found, the shown bar is deleted; the newest is shown.
    ASSERT_EQ(run({"menu dropbar"}), 0);
    EXPECT_EQ(str(showbar->name), "three");
    EXPECT_EQ(maccmenubar, showbar);
    EXPECT_EQ(curbar, nullptr);
    EXPECT_EQ(run({"menu dropbar"}), ERR_LASTBAR);
    EXPECT_EQ(dump(firstbar), "three[1000]");
}

TEST_F(MenuTest, AFontListIsFilledWhenAdded) {
    static u8 f1[] = {5, 'T', 'i', 'm', 'e', 's'}, f2[] = {7, 'C', 'o', 'u', 'r', 'i', 'e', 'r'};
    static lstr names[] = {f1, f2};
    lstr *saved = fontnames;
    u16 savedn = total_fonts;
    fontnames = names;
    total_fonts = 2;
    EXPECT_EQ(run({"menu bar \"a\"", "menu findbar \"a\"", "menu list \"Font\" kind 1"}), 0);
    fontnames = saved;
    total_fonts = savedn;
    EXPECT_EQ(dump(firstbar), "a[1A00] Font/1/2A00(Times#1/0200,Courier#1/0200)");
}

}  // namespace
