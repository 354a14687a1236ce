// The Motif menu bar, quick keys and the About box: bars built by the menu
// command shown as widgets, choices made with real X events, the change
// bits applied, quick-key codes and labels.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/CascadeBG.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleBG.h>
#include <Xm/Xm.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "script/menu.h"
#include "shell/about.h"
#include "shell/event.h"
#include "shell/paint.h"
#include "shell/menubar.h"
#include "shell/quickkeys.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "support/testkind.h"
#include "support/xharness.h"
#include "toolkit_util.h"

using vxt::testwin;

namespace {

// Motif hands out a copy of the compound string for XmNlabelString, and XmStringUnparse allocates
// the plain text, so both are freed here once the std::string holds its own copy. A widget without
// a label gives an empty string, since both free calls accept null.
std::string label_of(Widget w) {
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *t = nullptr;
    if (s) t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string r = t ? t : "";
    XtFree(t);
    XmStringFree(s);
    return r;
}

// NoSymbol comes back when the resource gives nothing, so a comparison with a letter then fails
// instead of reading an unset variable.
KeySym mnemonic_of(Widget w) {
    KeySym k = NoSymbol;
    XtVaGetValues(w, XmNmnemonic, &k, nullptr);
    return k;
}

// ---- Without a display ---------------------------------------------------------------

TEST(MenuLabels, ParseMenuLabel) {
    // The last "~" with a character after it names the mnemonic, and every "~" leaves the text:
    // "a~b~c" becomes "abc" with 'c'. In "End~" nothing follows the mark, so it is dropped and the
    // result is 0, as for a plain label.
    struct row {
        const char *in, *out;
        u8 has;
        char mn;
    } rows[] = {
        {"~File", "File", 1, 'F'}, {"Save ~As", "Save As", 1, 'A'}, {"Plain", "Plain", 0, 0},
        {"a~b~c", "abc", 1, 'c'},  {"End~", "End", 0, 0},            {"", "", 0, 0},
    };
    for (const row &r : rows) {
        // Labels are counted strings: byte 0 holds the length and the text starts at byte 1. That
        // is why the result is rebuilt below from out + 1 with out[0] as its length, not read up
        // to a null.
        uchar in[LSTR_BUF], out[LSTR_BUF + 1];
        u8 m = 0;
        EXPECT_EQ(parse_menu_label(c2pcopy(r.in, in), out, &m), r.has) << r.in;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out + 1), out[0]), r.out);
        // The mnemonic is compared only where the label has one; for the other rows the test asks
        // nothing of m.
        if (r.has) { EXPECT_EQ(m, u8(r.mn)) << r.in; }
    }
    // 255 characters cut nowhere.
    uchar in[LSTR_BUF], out[LSTR_BUF + 1];
    // 255 is the largest length that fits in the count byte. With no "~" to take out, the text
    // must come through at full length, so out[0] stays 255.
    in[0] = 255;
    std::memset(in + 1, 'x', 255);
    u8 m = 0;
    EXPECT_EQ(parse_menu_label(in, out, &m), 0);
    EXPECT_EQ(out[0], 255);
}

// These tests need VORLEX in the environment, naming the directory that holds .vorlex_cmds. The
// tables are loaded once per process, because the flag is static; after a failed load the next
// test tries again and fails at its own assertion.
class QuickKeys : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded = false;
        if (!loaded) {
            vorlex_dir = getenv("VORLEX");
            uchar name[LSTR_BUF];
            std::string cmds = std::string(vorlex_dir ? vorlex_dir : ".") + "/.vorlex_cmds";
            // The && chain fixes the order: directory, messages, strings, commands, each step
            // tried only if the one before succeeded. loadcmds is skipped when cmdsloaded() says
            // the commands are already there.
            loaded = vorlex_dir && read_messages() && init_strings() && (cmdsloaded() || loadcmds(c2pcopy(cmds.c_str(), name)));
        }
        ASSERT_TRUE(loaded);
    }
};

TEST_F(QuickKeys, CodesLabelsAndAccelerators) {
    // hasBackSpaceKey is a program-wide variable that decides how code 8 is shown, so it is saved
    // here, set non-zero for the table, cleared for the last case and put back at the end.
    u8 savedbs = hasBackSpaceKey;
    hasBackSpaceKey = 22;
    // The low byte is the key and the high bits are modifiers: 0x0100 Shift, 0x0200 Alt, 0x0400
    // Ctrl. A bare letter or digit gains Ctrl and letters become capitals, so 'q' ends as 0x0400 |
    // 'Q'. With 0x1000 the low byte counts function keys: 0x1023 has 0x23 = 35 and shows as F35,
    // while 0x10CA is PF2.
    struct row {
        u16 code;
        const char *label, *acc;
        u16 after;  // the code afterwards
    } rows[] = {
        {'q', "Ctrl+Q", "Ctrl<Key>q:", 0x0400 | 'Q'},
        {'Q', "Ctrl+Q", "Ctrl<Key>q:", 0x0400 | 'Q'},
        {'1', "Ctrl+1", "Ctrl<Key>1:", 0x0400 | '1'},
        {0x0500 | 'S', "Ctrl+Shift+S", "Ctrl Shift <Key>s:", 0x0500 | 'S'},
        {0x0200 | 'x', "Alt+X", "Meta <Key>x:", 0x0200 | 'X'},
        {0x1005, "F5", "<Key> F5:", 0x1005},
        {0x1023, "F35", "<Key> F35:", 0x1023},
        {0x10CA, "PF2", "<Key>KP_F2:", 0x10CA},
        {0x0800, "Ins", "<Key>Insert:", 0x0800},
        {0x0400 | 8, "Ctrl+Backspace", "Ctrl <Key>BackSpace:", 0x0400 | 8},
        {0x0400 | 9, "Ctrl+Tab", "Ctrl <Key>Tab:", 0x0400 | 9},
        {0x0400 | 27, "Ctrl+Esc", "Ctrl <Key>Escape:", 0x0400 | 27},
        {0x0400 | 32, "Ctrl+Space", "Ctrl <Key>space:", 0x0400 | 32},
        {0x0400 | 127, "Ctrl+Del", "Ctrl <Key>Delete:", 0x0400 | 127},
    };
    for (const row &r : rows) {
        // quickkeytexts writes the normalised code back through its pointer, so each row works on
        // a copy and r.code stays usable in the failure messages.
        u16 c = r.code;
        char label[128], acc[64];
        ASSERT_EQ(quickkeytexts(&c, label, acc), 1) << std::hex << r.code;
        EXPECT_STREQ(label, r.label);
        EXPECT_STREQ(acc, r.acc);
        EXPECT_EQ(c, r.after) << std::hex << r.code;
    }
    // Codes that cannot be shown.
    for (u16 code : {u16(0x1024), u16(0x10CD), u16(0x10C8), u16(240), u16(0x0400 | 240)}) {
        // The refused codes sit just outside the accepted ranges: 0x1024 is one past F35 (0x1023),
        // and 0x10C8 and 0x10CD lie on either side of PF1 to PF4 (0x10C9 to 0x10CC). 240 is
        // refused both bare and with Ctrl.
        u16 c = code;
        char label[128], acc[64];
        EXPECT_EQ(quickkeytexts(&c, label, acc), 0) << std::hex << code;
    }
    // Without a BackSpace key it is shown and bound as Delete.
    hasBackSpaceKey = 0;
    // The replacement reaches the stored code as well as the text: 0x0408 goes in and 0x047F comes
    // out, so a later lookup by code has to use the Delete value.
    u16 c = 0x0400 | 8;
    char label[128], acc[64];
    ASSERT_EQ(quickkeytexts(&c, label, acc), 1);
    EXPECT_STREQ(acc, "Ctrl <Key>Delete:");
    EXPECT_EQ(c, 0x0400 | 127);
    hasBackSpaceKey = savedbs;
}

TEST_F(QuickKeys, KeysymsAndModifiersGiveCodes) {
    // quickkeycode must give the same normalised form that quickkeytexts leaves in a menu item, or
    // a pressed key would never match its item. Alt with F35 gives 0x1000 + 0x0200 + 0x23 =
    // 0x1223, and Ctrl with Return gives 0x0400 + 13 = 0x040D. Arrow keys and bare modifiers give
    // 0, meaning no quick key.
    struct row {
        KeySym ks;
        unsigned state;
        u16 code;
    } rows[] = {
        {XK_q, ControlMask, 0x0400 | 'Q'}, {XK_Q, ShiftMask | ControlMask, 0x0500 | 'Q'},
        {XK_F1, 0, 0x1001},                 {XK_F35, Mod1Mask, 0x1223},
        {XK_KP_F1, 0, 0x10C9},              {XK_KP_F4, 0, 0x10CC},
        {XK_Insert, 0, 0x0800},             {XK_BackSpace, 0, 8},
        {XK_Return, ControlMask, 0x040D},   {XK_Left, ControlMask, 0},
        {XK_Shift_L, ShiftMask, 0},
    };
    for (const row &r : rows) EXPECT_EQ(quickkeycode(r.ks, r.state), r.code) << std::hex << r.ks;
    EXPECT_STREQ(lookupKeysymName(8), "BackSpace");
    EXPECT_STREQ(lookupKeysymName('a'), "a");
    EXPECT_STREQ(lookupKeysymName(13), "Return");
}

TEST_F(QuickKeys, TheFirstEnabledItemOfEachListWins) {
    // The current bar is global, so it is set aside while "menu showbar" puts this test's bar in
    // its place, and is restored before menu_reset.
    mnbar *saved = maccmenubar;
    maccmenubar = nullptr;
    sscommand("menu bar \"Q\"");
    sscommand("menu findbar \"Q\"");
    sscommand("menu list \"One\"");
    sscommand("menu item \"a\" number 2 key \"k\" command \"c\"");   // ticked, disabled
    sscommand("menu item \"b\" number 1 key \"k\" command \"c\"");   // the same list: never found
    sscommand("menu list \"Two\"");
    sscommand("menu item \"c\" number 1 key \"k\" command \"c\"");
    sscommand("menu showbar \"Q\"");
    mnbar *bar = maccmenubar;
    ASSERT_NE(bar, nullptr);
    for (u16 i = 0; i < bar->count; i++)
        for (u16 j = 0; j < bar->lists[i].count; j++) {
            mnitem &it = bar->lists[i].items[j];
            // The enabled bit is taken from the lowest bit of the item number: 2 turns "a" off, 1
            // turns "b" and "c" on. The code is stored in its normalised form, a capital letter
            // with the Ctrl bit, because that is what getCommand is asked for below.
            it.flags = u16((it.flags & ~MI_ENABLED) | ((it.number & 1) ? MI_ENABLED : 0));
            it.qkcode = 0x0400 | 'K';
        }
    mnlist *l = nullptr;
    mnitem *it = nullptr;
    // The search looks at the first item with the key in each list and leaves that list if the
    // item is disabled. Here "a" blocks the enabled "b" behind it, so the answer is "c" in the
    // second list.
    ASSERT_EQ(getCommand(0x0400 | 'K', &l, &it), 1);
    EXPECT_EQ(it, &bar->lists[1].items[0]);
    EXPECT_EQ(getCommand(0x0400 | 'J', &l, &it), 0);
    sscommand("menu findbar \"Q\"");
    maccmenubar = saved;
    menu_reset();
}

// ---- On the fixture's server -------------------------------------------------------

class WinMenu : public ::testing::Test {
protected:
    std::string d;
    // The bar that was up when the test began. TearDown shows it again, so that a test can put up
    // its own bar without changing what the next one starts from.
    mnbar *standard = nullptr;
    // Owns the test windows. The members of the fixture outlive TearDown, so the windows are
    // closed there while their testwin objects still exist.
    std::vector<std::unique_ptr<testwin>> made;
    void SetUp() override {
        ASSERT_TRUE(tk::program_started());
        d = vxt::fixture_display();
        standard = maccmenubar;
        vxt::testkind_clear();
    }
    void TearDown() override {
        while (pwin) WNCloseWindow(pwin);
        if (standard && maccmenubar != standard) MNShowBar(standard);
        // One pass may leave widgets behind, because a pass can take the items of a rebuilt list
        // and leave the rest for the next; hence several passes.
        for (int i = 0; i < 3; i++) MNDestroyDeferred();
        // A failed ASSERT leaves the test body at once but still reaches TearDown, so the modal
        // count and the keyboard-entry state are cleared here for whichever test comes next.
        dialog_win = 0;
        compose = 0;
        save_window = 0;
        do_my_events();
    }
    static void run(const std::string &l) { sscommand(l.c_str()); }
    // A bar "T" with two lists, shown.
    void testbar() {
        // The counter gives every call a new name (T1, T2 and so on), so "menu findbar" cannot
        // pick up a bar left by an earlier test in the same process.
        static int made = 0;
        std::string name = "T" + std::to_string(++made);
        run("menu bar \"" + name + "\"");
        run("menu findbar \"" + name + "\"");
        run("menu list \"~Alpha\"");
        // Positions matter to the tests: ~First is item 0, Ticked 1, the separator 2, Off 3 and
        // Sub 4. The separator counts as an item. ~First shares its key "q" with Second in the
        // other list, which the quick-key tests use to see the search move on.
        run("menu item \"~First\" number 1 key \"q\" command \"c\"");
        run("menu item \"Ticked\" number 3 command \"c\"");
        run("menu separator");
        run("menu item \"Off\" number 4 command \"c\"");
        run("menu item \"Sub\" number 1 submenu \"Nowhere\"");
        run("menu list \"B~eta\"");
        run("menu item \"Second\" number 1 key \"q\" command \"c\"");
        run("menu showbar \"" + name + "\"");
        apmenuupdate();
        tk::run_for(200);
    }
    testwin *doc(const std::string &name) {
        // The vector holds pointers, so the address returned for one window stays valid when later
        // calls make the vector grow. A failed open is only recorded and the pointer is still
        // returned; tests that depend on the focus assert maccfocus themselves.
        made.push_back(std::make_unique<testwin>());
        testwin *t = made.back().get();
        t->name = name;
        EXPECT_TRUE(tk::open_test_window(*t, name, rctg{300, 300, 499, 599}));
        return t;
    }
    // The point of a widget's centre on the root window.
    void centre(Widget w, int *x, int *y) {
        // Menu entries and items are gadgets without a window of their own, so a click cannot be
        // aimed at one directly. Its centre is turned into root coordinates and the click is sent
        // there.
        Position rx = 0, ry = 0;
        XtTranslateCoords(w, Position(w->core.width / 2), Position(w->core.height / 2), &rx, &ry);
        *x = rx;
        *y = ry;
    }
    void click_widget(Widget w) {
        int x, y;
        centre(w, &x, &y);
        vxt::click(d, DefaultRootWindow(display), x, y);
        // The click only reaches the program when its event loop runs, so callers may check the
        // outcome as soon as this returns.
        tk::run_for(300);
    }
};

TEST_F(WinMenu, TheStartedProgramShowsTheStandardBar) {
    ASSERT_NE(maccmenubar, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(maccmenubar->name + 1), maccmenubar->name[0]), "Standard");
    ASSERT_NE(MNListEntry(0), nullptr);
    EXPECT_EQ(label_of(MNListEntry(0)), "File");
    EXPECT_EQ(mnemonic_of(MNListEntry(0)), KeySym('F'));
    EXPECT_TRUE(XtIsManaged(MNListEntry(0)));
    // The strip's size hints: 0 x the bar's height up to the screen less 25.
    XSizeHints h{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, XtWindow(top_level), &h, &supplied));
    Dimension bh = 0;
    XtVaGetValues(menu_bar, XmNheight, &bh, nullptr);
    EXPECT_EQ(h.min_width, 0);
    EXPECT_EQ(h.min_height, bh);
    EXPECT_EQ(h.max_width, WidthOfScreen(XtScreen(top_level)) - 25);
    EXPECT_EQ(h.max_height, bh);
}

// The menu labels keep a live font when the drawing driver starts again and
// lets its own fonts go (the labels then redraw from that font).
TEST_F(WinMenu, LabelsKeepTheirFontOverASecondDriverStartUp) {
    ASSERT_NE(MNListEntry(0), nullptr);
    // Gives the server's ID of the first font in the entry's font list, or 0 if there is none. The
    // charset string and the context are freed here, but the XFontStruct belongs to the font list
    // and must be left alone.
    auto label_font = [] {
        XmFontList fl = nullptr;
        XtVaGetValues(MNListEntry(0), XmNfontList, &fl, nullptr);
        XmFontContext ctx;
        XmStringCharSet cs = nullptr;
        XFontStruct *f = nullptr;
        if (!fl || !XmFontListInitFontContext(&ctx, fl)) return Font(0);
        if (!XmFontListGetNextFont(ctx, &cs, &f)) f = nullptr;
        XtFree(cs);
        XmFontListFreeFontContext(ctx);
        return f ? f->fid : Font(0);
    };
    Font before = label_font();
    ASSERT_NE(before, Font(0));
    drinit();
    // Requests are buffered on the client side; the sync makes the server carry out any font
    // release from drinit before the font is asked about.
    XSync(display, False);
    Font after = label_font();
    ASSERT_EQ(after, before);
    // Equal IDs prove little, because the label would go on holding the same number after the font
    // was closed. Only asking the server shows whether the font behind it still exists.
    XFontStruct *q = XQueryFont(display, after);  // null once the font is freed
    EXPECT_NE(q, nullptr);
    if (q) XFreeFontInfo(nullptr, q, 0);
    // Zero width and height mean the whole window, and True asks for an Expose event, so the
    // labels are really drawn again in the loop that follows.
    XClearArea(display, XtWindow(menu_bar), 0, 0, 0, 0, True);
    tk::run_for(100);
}

TEST_F(WinMenu, ListsItemsAndChoices) {
    testbar();
    // Arguments are list and item, both counted from 0. This gives a widget although nothing has
    // posted the pane, so a test about unposted lists must check MNListBuilt before it calls
    // MNItemWidget.
    Widget first = MNItemWidget(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(label_of(MNListEntry(0)), "Alpha");
    EXPECT_EQ(label_of(MNListEntry(1)), "Beta");
    EXPECT_EQ(mnemonic_of(MNListEntry(1)), KeySym('e'));
    EXPECT_EQ(label_of(first), "First");
    char *acc = nullptr;
    XtVaGetValues(first, XmNaccelerator, &acc, nullptr);
    EXPECT_STREQ(acc, "Ctrl<Key>q:");
    EXPECT_TRUE(XtIsSensitive(first));
    EXPECT_FALSE(XtIsSensitive(MNItemWidget(0, 3)));  // state 4 without a window
    EXPECT_TRUE(XmToggleButtonGadgetGetState(MNItemWidget(0, 1)));
    // A submenu naming no list: an empty cascade.
    ASSERT_NE(MNSubPane(0, 4), nullptr);
    EXPECT_EQ(MNSubPane(0, 4)->core.widget_class, xmRowColumnWidgetClass);

    // A choice without a cascade first is ignored.
    XmToggleButtonCallbackStruct cbs{};
    cbs.reason = XmCR_VALUE_CHANGED;
    // A callback is obeyed only after a title has been opened, which this variable records. It is
    // cleared and the callback is called directly, and no menuchoice line may appear.
    menu_ready_willing_able = 0;
    XtCallCallbacks(first, XmNvalueChangedCallback, &cbs);
    EXPECT_TRUE(vxt::testkind_lines(" menuchoice ").empty());

    // Title, then item, with real clicks: the focus window's slot gets the list.
    testwin *t = doc("Chooser");
    ASSERT_EQ(maccfocus, &t->w);
    vxt::testkind_clear();
    click_widget(MNListEntry(0));
    click_widget(MNItemWidget(0, 1));  // the ticked item
    auto got = vxt::testkind_lines(" menuchoice ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("menuchoice ~Alpha Ticked"), std::string::npos) << got[0];
    // Motif flips a toggle when it is chosen, so this item would lose its tick with the click
    // unless the state were set back from the menu record.
    EXPECT_TRUE(XmToggleButtonGadgetGetState(MNItemWidget(0, 1)));  // still ticked
    // The first activation ran the menu update once.
    EXPECT_GE(vxt::testkind_lines(" menuupdate").size(), 1u);
}

TEST_F(WinMenu, ChangeBitsReachTheWidgets) {
    testbar();
    mnbar *bar = maccmenubar;
    mnitem *it = &bar->lists[0].items[0];
    Widget first = MNItemWidget(0, 0);
    // Renamed with a "~": label and mnemonic move.
    restralloc(&it->text, reinterpret_cast<const uchar *>("\006Fi~rst"));
    // A change bit is raised at three levels, on the item, its list and the bar, and MNUpdateBar
    // clears the bar's bits when it is done. A new text is put on the existing widget, so the
    // pointer taken before stays good.
    it->flags |= MN_TEXT;
    bar->lists[0].flags |= MN_TEXT;
    bar->flags |= MN_TEXT;
    ASSERT_TRUE(MNBarChanged(bar));
    MNUpdateBar(bar);
    EXPECT_EQ(MNItemWidget(0, 0), first);
    EXPECT_EQ(label_of(first), "First");
    EXPECT_EQ(mnemonic_of(first), KeySym('r'));
    // An empty text keeps the old widget and label.
    ustrcpy(it->text, reinterpret_cast<const uchar *>("\0"));
    it->flags |= MN_TEXT;
    bar->lists[0].flags |= MN_TEXT;
    bar->flags |= MN_TEXT;
    MNUpdateBar(bar);
    EXPECT_EQ(MNItemWidget(0, 0), first);
    EXPECT_EQ(label_of(first), "First");
    // Puts a usable text back in the record without raising MN_TEXT. Nothing changes on screen
    // now, but the rebuild further down reads the record and must find "First" there.
    restralloc(&it->text, reinterpret_cast<const uchar *>("\005First"));
    // Tick and enable.
    it->flags = u16((it->flags | MI_TICKED | MN_TICK | MN_ENABLE) & ~MI_ENABLED);
    bar->lists[0].flags |= MN_TICK;
    bar->flags |= MN_TICK;
    MNUpdateBar(bar);
    EXPECT_TRUE(XmToggleButtonGadgetGetState(first));
    EXPECT_FALSE(XtIsSensitive(first));
    EXPECT_EQ(bar->flags, 0);
    // Items changed: the list is rebuilt; the old widgets go at the next idle pass.
    mnlist *l = &bar->lists[0];
    mnitem &sub = l->items[l->count - 1];  // the submenu item goes
    // The item owns its text and command, so both are freed before the record is blanked. Since it
    // is the last one, no other item has to move when the count drops.
    if_free(&sub.text);
    if_free(&sub.command);
    sub = mnitem{};
    l->count--;
    l->flags |= MN_ITEMS;
    bar->flags |= MN_ITEMS;
    Widget old = MNItemWidget(0, 0);
    MNUpdateBar(bar);
    // The old widget still exists at this point, so a new one cannot have been given its address
    // and comparing pointers is enough. After the idle passes the old pointer must not be used.
    EXPECT_NE(MNItemWidget(0, 0), old);
    EXPECT_EQ(label_of(MNItemWidget(0, 0)), "First");
    EXPECT_EQ(MNItemWidget(0, 4), nullptr);
    u32 waiting = MNDeferredCount();
    EXPECT_GE(waiting, 5u);  // the list's five old items, unmanaged until the idle pass
    EXPECT_FALSE(old->core.being_destroyed);
    MNDestroyDeferred();     // the first pass takes the rebuilt list's items only
    EXPECT_EQ(MNDeferredCount(), waiting - 5);
    MNDestroyDeferred();
    EXPECT_EQ(MNDeferredCount(), 0u);
    // The whole bar.
    Widget entry = MNListEntry(0);
    // MN_REBUILD on the bar alone is enough to replace the title entries too, whereas MN_ITEMS
    // above was raised on the list as well.
    bar->flags |= MN_REBUILD;
    MNUpdateBar(bar);
    EXPECT_NE(MNListEntry(0), entry);
    EXPECT_EQ(label_of(MNListEntry(0)), "Alpha");
    // Two bars shown before an idle pass: the deferred lists stay bounded.
    for (int i = 0; i < 3; i++) MNShowBar(bar);
    for (int i = 0; i < 3; i++) MNDestroyDeferred();
    EXPECT_EQ(MNDeferredCount(), 0u);
}

TEST_F(WinMenu, EnableAndDisableTheWholeBar) {
    disablemenus();
    EXPECT_FALSE(XtIsSensitive(menu_bar));
    enablemenus();
    EXPECT_TRUE(XtIsSensitive(menu_bar));
}

TEST_F(WinMenu, QuickKeysRunOnTheirKeyOnly) {
    testbar();
    testwin *t = doc("Keys");
    ASSERT_EQ(maccfocus, &t->w);
    // The pointer is moved into the document window so that the key presses that follow arrive
    // there.
    vxt::move(d, XtWindow(static_cast<Widget>(t->w.shellw)), 100, 100);
    tk::run_for(200);
    vxt::testkind_clear();
    vxt::key(d, "q");
    tk::run_for(300);
    EXPECT_TRUE(vxt::testkind_lines(" menuchoice ").empty());
    // 113 is the character code of 'q': without Ctrl the key goes to the window as typing, not to
    // the menu.
    EXPECT_EQ(vxt::testkind_lines(" charkey 113").size(), 1u);  // q alone is a character
    vxt::key(d, "ctrl+q");
    tk::run_for(300);
    auto got = vxt::testkind_lines(" menuchoice ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("menuchoice ~Alpha ~First"), std::string::npos) << got[0];
    // A disabled first item passes the key on to the next list.
    vxt::testkind_clear();
    maccmenubar->lists[0].items[0].flags &= u16(~MI_ENABLED);  // the window's states leave it off
    vxt::key(d, "ctrl+q");
    tk::run_for(300);
    got = vxt::testkind_lines(" menuchoice ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("menuchoice B~eta Second"), std::string::npos) << got[0];
    // No quick key while a modal dialog is counted.
    vxt::testkind_clear();
    dialog_win = 1;
    vxt::key(d, "ctrl+q");
    tk::run_for(300);
    // Cleared before the check, so that the modal count is back to 0 whatever the check finds.
    dialog_win = 0;
    EXPECT_TRUE(vxt::testkind_lines(" menuchoice ").empty());
}

TEST_F(WinMenu, AltWithAMnemonicAndF10MoveTheKeyboardToTheBar) {
    testbar();
    testwin *t = doc("Keyboard");
    Window bar = XtWindow(menu_bar);
    Widget beta = nullptr;
    XtVaGetValues(MNListEntry(1), XmNsubMenuId, &beta, nullptr);
    ASSERT_NE(beta, nullptr);
    // The pane's parent is the menu shell, and it is the shell that is mapped when a list opens.
    // An unrealized shell has no window to ask about, so that is tested first.
    auto posted = [&] {
        Widget shell = XtParent(beta);
        XWindowAttributes a;
        return XtIsRealized(shell) && XGetWindowAttributes(display, XtWindow(shell), &a) && a.map_state == IsViewable;
    };
    // The test bar has the mnemonics 'A' and 'e' only. Alt+E therefore opens Beta, Alt+X matches
    // nothing and leaves the focus where it was, and F10 gives the bar the focus without opening a
    // list.
    struct row {
        const char *key;
        bool opens;
        bool ours;   // the window saw the key (F10 is the bar's own accelerator)
        bool posts;  // the mnemonic's list is open
    } rows[] = {{"alt+e", true, true, true}, {"alt+x", false, true, false}, {"F10", true, false, false}};
    EXPECT_EQ(MNListBuilt(1), 0);  // its mnemonic posts a list never posted
    for (const row &r : rows) {
        SCOPED_TRACE(r.key);
        compose = 0;
        save_window = 0;
        // Each round starts with the focus following the pointer and the pointer in the document
        // window; otherwise a key could go to whatever the previous round left focused.
        XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        vxt::move(d, XtWindow(static_cast<Widget>(t->w.shellw)), 100, 100);
        tk::run_for(200);
        vxt::key(d, r.key);
        tk::run_for(300);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        EXPECT_EQ(focus == bar, r.opens);
        EXPECT_EQ(posted(), r.posts);
        if (!r.ours) {
            vxt::key(d, "Escape");
            tk::run_for(200);
            continue;
        }
        // Entering the bar by a mnemonic sets compose to 1 and keeps the drawable of the window
        // the key came from in save_window. Both are cleared again by the choice made after the
        // loop.
        EXPECT_EQ(compose, r.opens ? 1 : 0);
        if (r.opens) { EXPECT_EQ(save_window, t->w.port.drawable); }
        if (r.posts) {
            EXPECT_EQ(MNListBuilt(1), 1);
            EXPECT_TRUE(XtIsManaged(MNItemWidget(1, 0)));
            vxt::key(d, "Escape");
            tk::run_for(200);
            EXPECT_FALSE(posted());
        }
    }
    // The choice forgets the keyboard entry.
    vxt::testkind_clear();
    click_widget(MNListEntry(1));
    click_widget(MNItemWidget(1, 0));
    auto got = vxt::testkind_lines(" menuchoice ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("menuchoice B~eta Second"), std::string::npos) << got[0];
    EXPECT_EQ(compose, 0);
    EXPECT_EQ(save_window, 0u);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    // Case does not matter: the "A" of "~Alpha" is found by either letter, and 'x' belongs to no
    // list.
    EXPECT_EQ(verify_mnemonic('A'), 1);
    EXPECT_EQ(verify_mnemonic('a'), 1);
    EXPECT_EQ(verify_mnemonic('x'), 0);
}
// A list's items are made when its pane is first posted. Before that its
// quick keys run, Alt with its mnemonic posts it, and the states, texts
// and mnemonics set on its records meanwhile are what the posted pane
// shows and takes.
TEST_F(WinMenu, BeforeTheFirstPostKeysAndStatesHold) {
    testbar();
    testwin *t = doc("Unposted");
    ASSERT_EQ(maccfocus, &t->w);
    EXPECT_EQ(MNListBuilt(0), 0);
    EXPECT_EQ(MNListBuilt(1), 0);
    vxt::move(d, XtWindow(static_cast<Widget>(t->w.shellw)), 100, 100);
    tk::run_for(200);
    vxt::testkind_clear();
    vxt::key(d, "ctrl+q");
    tk::run_for(300);
    auto got = vxt::testkind_lines(" menuchoice ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("menuchoice ~Alpha ~First"), std::string::npos) << got[0];
    EXPECT_EQ(MNListBuilt(0), 0);  // the key made no widgets
    // Meanwhile (items that keep their own states): "Ticked" loses its
    // tick and is dimmed, "~First" is ticked and renamed with another
    // mnemonic.
    mnbar *bar = maccmenubar;
    mnlist *l = &bar->lists[0];
    restralloc(&l->items[0].text, reinterpret_cast<const uchar *>("\006Fi~rst"));
    l->items[0].flags |= MN_TEXT | MI_TICKED | MN_TICK;
    l->items[1].flags = u16((l->items[1].flags & ~(MI_TICKED | MI_ENABLED)) | MN_TICK | MN_ENABLE);
    l->flags |= MN_TICK | MN_ENABLE | MN_TEXT;
    bar->flags |= MN_TICK | MN_ENABLE | MN_TEXT;
    tk::run_for(100);  // the loop applies the change bits
    // The bits are used up although no item widgets exist. The records alone carry the new states
    // until the pane is first posted and its items are made from them.
    EXPECT_EQ(bar->flags, 0);
    EXPECT_EQ(MNListBuilt(0), 0);
    Widget alpha = nullptr;
    XtVaGetValues(MNListEntry(0), XmNsubMenuId, &alpha, nullptr);
    ASSERT_NE(alpha, nullptr);
    vxt::key(d, "alt+a");
    tk::run_for(300);
    ASSERT_EQ(MNListBuilt(0), 1);
    XWindowAttributes a{};
    ASSERT_TRUE(XtIsRealized(XtParent(alpha)));
    ASSERT_TRUE(XGetWindowAttributes(display, XtWindow(XtParent(alpha)), &a));
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(label_of(MNItemWidget(0, 0)), "First");
    EXPECT_EQ(mnemonic_of(MNItemWidget(0, 0)), KeySym('r'));
    EXPECT_TRUE(XtIsSensitive(MNItemWidget(0, 0)));
    EXPECT_FALSE(XtIsSensitive(MNItemWidget(0, 1)));
    // Off the screen: a tick is drawn in the select colour beside the
    // label, and only in the items that have one.
    auto tick_pixels = [&](Widget item) {
        const int left = 18;  // the indicator's room: the labels start further right
        XSync(display, False);
        XImage *im = XGetImage(display, XtWindow(alpha), item->core.x, item->core.y, left, item->core.height,
                               AllPlanes, ZPixmap);
        if (!im) return -1;
        int n = 0;
        for (int y = 0; y < im->height; y++)
            for (int x = 0; x < im->width; x++) n += XGetPixel(im, x, y) == selectColor_pixel;
        XDestroyImage(im);
        return n;
    };
    // Painting may lag behind the posting, so this waits in steps of 50, at most 40 of them, and
    // stops as soon as more than 8 tick pixels are there.
    for (int i = 0; i < 40 && tick_pixels(MNItemWidget(0, 0)) <= 8; i++) tk::run_for(50);  // painted
    EXPECT_TRUE(XmToggleButtonGadgetGetState(MNItemWidget(0, 0)));
    EXPECT_FALSE(XmToggleButtonGadgetGetState(MNItemWidget(0, 1)));
    EXPECT_GT(tick_pixels(MNItemWidget(0, 0)), 8);
    EXPECT_EQ(tick_pixels(MNItemWidget(0, 1)), 0);
    // The renamed item's new mnemonic chooses it.
    vxt::testkind_clear();
    // The pane is still open from Alt+A, so a plain "r" is taken as an item's mnemonic and not as
    // typing for the document.
    vxt::key(d, "r");
    tk::run_for(300);
    got = vxt::testkind_lines(" menuchoice ");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("menuchoice ~Alpha Fi~rst"), std::string::npos) << got[0];
    EXPECT_EQ(MNListBuilt(1), 0);
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
}

TEST_F(WinMenu, TheFirstActivationUpdatesTheMenusOnce) {
    testbar();
    // Both are cleared so that the next window opened counts as the first activation, whatever
    // earlier tests in this process have done.
    first_time_menu = no_more_menu = 0;
    doc("First");
    tk::run_for(300);
    EXPECT_EQ(vxt::testkind_lines(" menuupdate").size(), 1u);
    vxt::testkind_clear();
    doc("Second");
    tk::run_for(300);
    EXPECT_TRUE(vxt::testkind_lines(" menuupdate").empty());
}

TEST_F(WinMenu, LongTextsAndCharactersWithoutLatin1FormBuild) {
    std::string longtitle(255, 'x');
    run("menu bar \"Long\"");
    run("menu findbar \"Long\"");
    run("menu list \"L\"");
    run("menu item \"I\" number 1 command \"c\"");
    mnbar *bar = firstbar;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->lists[0].count, 1);
    uchar t[LSTR_BUF];
    t[0] = 255;
    std::memcpy(t + 1, longtitle.data(), 255);
    // restralloc makes a copy, so the buffer can be filled again for the item below while the list
    // keeps its 255 x's.
    ASSERT_TRUE(restralloc(&bar->lists[0].title, t));
    std::memset(t + 1, 'y', 255);
    t[254] = '~';
    t[255] = 'z';
    // The finished text is 20 bytes from 0x81 to 0x94, then y's, then "~z" in the last two places.
    // The mnemonic can be found only if the conversion carries on to byte 255.
    for (int i = 1; i <= 20; i++) t[i] = uchar(0x80 + i);  // internal characters only
    mnitem &odd = bar->lists[0].items[0];
    ASSERT_TRUE(restralloc(&odd.text, t));
    ASSERT_EQ(MNShowBar(bar), 1);
    ASSERT_NE(MNListEntry(0), nullptr);
    EXPECT_EQ(label_of(MNListEntry(0)), longtitle);
    ASSERT_NE(MNItemWidget(0, 0), nullptr);
    EXPECT_EQ(mnemonic_of(MNItemWidget(0, 0)), KeySym('z'));
}

TEST_F(WinMenu, ReplacedItemsBeyondTheDeferredListAreDestroyedAtOnce) {
    run("menu bar \"Many\"");
    run("menu findbar \"Many\"");
    run("menu list \"Full\" capacity 128");
    for (int i = 0; i < 128; i++) run("menu item \"i" + std::to_string(i) + "\" number 1 command \"c\"");
    mnbar *bar = firstbar;
    ASSERT_EQ(bar->lists[0].count, 128);
    ASSERT_EQ(MNShowBar(bar), 1);
    // Two passes empty the queue, so that the counts below come from this test's rebuilds alone.
    MNDestroyDeferred();
    MNDestroyDeferred();
    std::vector<Widget> first;
    for (int i = 0; i < 128; i++) first.push_back(MNItemWidget(0, u16(i)));
    // 130 rebuilds of 128 items replace 16640 widgets, 256 more than the 16384 that may wait. The
    // lower bound of 16384 - 128 allows for a queue that stops up to one list short of full.
    for (int k = 0; k < 130; k++) {
        bar->lists[0].flags |= MN_ITEMS;
        bar->flags |= MN_ITEMS;
        MNUpdateBar(bar);
    }
    EXPECT_LE(MNDeferredCount(), 16384u);
    EXPECT_GE(MNDeferredCount(), 16384u - 128);
    // The first replaced items wait; the last ones did not fit and went at once.
    EXPECT_FALSE(first[0]->core.being_destroyed);
    MNDestroyDeferred();
    EXPECT_EQ(MNDeferredCount(), 0u);
}

TEST_F(WinMenu, SubmenusAtTheSameItemNumberKeepTheirOwnPanes) {
    run("menu bar \"Subs\"");
    run("menu findbar \"Subs\"");
    run("menu list \"One\"");
    run("menu item \"To A\" number 1 submenu \"A\"");
    run("menu list \"Two\"");
    run("menu item \"To B\" number 1 submenu \"B\"");
    // "A" and "B" are ordinary lists of the same bar, at indexes 2 and 3, and the items above
    // refer to them by name. Their item widgets are therefore reached as (2, n) and (3, n), though
    // they hang in the submenu panes.
    run("menu list \"A\" kind 0");
    run("menu item \"a1\" number 1 command \"c\"");
    run("menu list \"B\" kind 0");
    run("menu item \"b1\" number 1 command \"c\"");
    run("menu item \"b2\" number 1 command \"c\"");
    mnbar *bar = firstbar;
    ASSERT_EQ(MNShowBar(bar), 1);
    // Both submenu items are item 0 of their list. Panes told apart by item number alone would
    // collide here, so the list index has to count as well.
    Widget a = MNSubPane(0, 0), b = MNSubPane(1, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(XtParent(MNItemWidget(2, 0)), a);
    EXPECT_EQ(XtParent(MNItemWidget(3, 1)), b);
    // Rebuilding the first list leaves the second one's pane alone.
    bar->lists[0].flags |= MN_ITEMS;
    bar->flags |= MN_ITEMS;
    MNUpdateBar(bar);
    MNDestroyDeferred();
    EXPECT_EQ(MNSubPane(1, 0), b);
    EXPECT_FALSE(b->core.being_destroyed);
}

TEST_F(WinMenu, WithoutBackSpaceABackSpaceKeyIsShownAndBoundAsDelete) {
    int bs = XKeysymToKeycode(display, XK_BackSpace);
    ASSERT_GT(bs, 0);
    std::string k = std::to_string(bs);
    // Taking the keysym off its keycode makes the server announce a new mapping, and the program
    // updates hasBackSpaceKey while its loop runs. The keycode is kept in bs because it can no
    // longer be looked up by keysym afterwards.
    ASSERT_EQ(vxt::run({"xmodmap", "-e", "keycode " + k + " ="}, {{"DISPLAY", d}}).status, 0);
    tk::run_for(300);
    EXPECT_EQ(hasBackSpaceKey, 0);
    run("menu bar \"BS\"");
    run("menu findbar \"BS\"");
    run("menu list \"Keys\"");
    // 1032 is 0x0408, that is 0x0400 for Ctrl plus 8 for BackSpace.
    run("menu item \"Rub\" number 1 key 1032 command \"c\"");  // Control+BackSpace
    mnbar *bar = firstbar;
    ASSERT_EQ(MNShowBar(bar), 1);
    char *acc = nullptr;
    XtVaGetValues(MNItemWidget(0, 0), XmNaccelerator, &acc, nullptr);
    EXPECT_STREQ(acc, "Ctrl <Key>Delete:");
    EXPECT_EQ(bar->lists[0].items[0].qkcode, 0x0400 | 127);
    // The mapping belongs to the server and outlives this test, so it is put back. The last check
    // also shows that hasBackSpaceKey holds the keycode itself, with 0 for no such key.
    ASSERT_EQ(vxt::run({"xmodmap", "-e", "keycode " + k + " = BackSpace"}, {{"DISPLAY", d}}).status, 0);
    tk::run_for(300);
    EXPECT_EQ(hasBackSpaceKey, bs);
}

}  // namespace
