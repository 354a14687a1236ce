// Menu states: the items of the shown bar brought up to date from the front
// window, its sheet, selection and attributes; the rebuilt lists.
#include <cstring>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "controls/controls.h"
#include "engine/clip.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "support/window_util.h"
#include "objects/objects.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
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

class MenuStateTest : public ScriptTest {
protected:
    std::vector<sswin *> wins;
    fontrec savedfont{};
    u16 saveddope = 0;
    void SetUp() override {
        ScriptTest::SetUp();
        script_reset();
        scwin_fakes_free();
        reset_window_state();
        menu_reset();
        reset_errors();
        savedfont = defappfont;
        saveddope = defdope;
        pwin = nullptr;
        psswin = nullptr;
        www = ws;
        undo = 0;
        redo = 0;
    }
    void TearDown() override {
        menu_reset();
        for (sswin *w : wins) {
            if_free(&w->w.title);
            ssfree_window(w);
        }
        wins.clear();
        pwin = nullptr;
        psswin = nullptr;
        defappfont = savedfont;
        defdope = saveddope;
        undo = 0;
        redo = 0;
        script_reset();
        ScriptTest::TearDown();
    }
    // A sheet window on the sheet, put at the front of the window list.
    sswin *front(const char *title, blk b = blk{0, 0, 0, 0}) {
        sswin *w = sheetwindow(ws, b);
        w->w.winclass = WCLASS_DOC;
        uchar t[LSTR_BUF];
        w->w.title = stralloc(c2pcopy(title, t));
        w->w.next = pwin;
        pwin = &w->w;
        psswin = w;
        wins.push_back(w);
        rrr = b.r1;
        ccc = b.c1;
        return w;
    }
    static u16 run(const std::string &l) { return sscommand(l.c_str()); }
    // A shown bar whose lists hold items numbered 1-255 but 185 (text = number).
    static void numberedbar() {
        run("menu bar \"S\"");
        run("menu findbar \"S\"");
        for (int n = 1; n < 256; n++) {
            if (n % 100 == 1) run("menu list \"L" + std::to_string(n) + "\"");
            if (n == MN_WINITEM) continue;  // a window item would be trimmed by the next item
            run("menu item \"" + std::to_string(n) + "\" number " + std::to_string(n) + " command \"c\"");
        }
        run("menu showbar \"S\"");
    }
    // The item numbered n of the shown bar.
    static mnitem *item(int n) {
        for (u16 i = 0; i < showbar->count; i++)
            for (u16 j = 0; j < showbar->lists[i].count; j++)
                if (showbar->lists[i].items[j].number == n) return &showbar->lists[i].items[j];
        return nullptr;
    }
    static std::vector<int> enabled() {
        std::vector<int> v;
        for (int n = 1; n < 256; n++)
            if (item(n) && (item(n)->flags & MI_ENABLED)) v.push_back(n);
        return v;
    }
    static bool on(int n) {
        EXPECT_NE(item(n), nullptr) << n;
        return item(n) && (item(n)->flags & MI_ENABLED);
    }
    static bool ticked(int n) {
        EXPECT_NE(item(n), nullptr) << n;
        return item(n) && (item(n)->flags & MI_TICKED);
    }
};

TEST_F(MenuStateTest, WithNoWindowOnlyTheApplicationItemsAreEnabled) {
    numberedbar();
    apmenuupdate();
    EXPECT_EQ(enabled(), (std::vector<int>{1, 3, 190, 201}));
    EXPECT_TRUE(ticked(2));
    EXPECT_FALSE(on(2));
    EXPECT_TRUE(ticked(3));
    EXPECT_EQ(showbar->flags & MN_CHANGEMASK, 0);  // the changes went to the bar
}

TEST_F(MenuStateTest, WhileTheEditBarIsEditedFewItemsCanBeEnabled) {
    numberedbar();
    sswin *w = front("Main", blk{0, 3, 0, 3});
    w->editing = &w->editfield.k.field;
    w->editfield.k.field.selstart = 1;
    w->editfield.k.field.selend = 3;
    apmenuupdate();
    const std::vector<int> allowed = {1, 3, 9, 176, 185, 189, 190, 191, 204};
    for (int n : enabled()) EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end()) << n;
    EXPECT_TRUE(on(176));
    EXPECT_TRUE(on(204));
    EXPECT_FALSE(on(201));
    EXPECT_FALSE(on(9));  // no clipboard sheet, nothing on the X clipboard
}

TEST_F(MenuStateTest, SheetRulesFollowTheSheetAndTheSelection) {
    numberedbar();
    sswin *w = front("Main", blk{0, 0, 0, 2});
    addblk(w, blk{4, 6, 1, 1});
    ws->autocalc = 1;
    ws->order = 2;
    ws->refstyle = 0;
    ws->protect = 1;
    ws->header.position = 4;
    ws->footer.position = 5;
    w->view[12] = s16(0x0804 | 0x0020);
    apmenuupdate();
    // two blocks, one wide, one tall
    EXPECT_TRUE(on(13));
    EXPECT_FALSE(on(10));
    EXPECT_TRUE(on(179));
    EXPECT_FALSE(on(180));
    EXPECT_TRUE(on(181));
    EXPECT_TRUE(on(11));
    EXPECT_TRUE(on(12));
    EXPECT_TRUE(on(15));
    EXPECT_FALSE(on(182));
    // recalculation mode and order
    EXPECT_TRUE(ticked(17));
    EXPECT_TRUE(on(16) && !ticked(16));
    EXPECT_TRUE(ticked(20));
    EXPECT_FALSE(ticked(18));
    EXPECT_TRUE(ticked(108));
    EXPECT_FALSE(ticked(107));
    EXPECT_TRUE(ticked(87));
    // header centred, footer hidden
    EXPECT_TRUE(ticked(78));
    EXPECT_FALSE(ticked(77));
    EXPECT_TRUE(ticked(84));
    // display options: a hidden part is enabled, a shown one ticked
    EXPECT_TRUE(on(95) && !ticked(95));
    EXPECT_TRUE(on(102) && !ticked(102));
    EXPECT_TRUE(ticked(94));
    // an empty current cell is unlocked
    EXPECT_TRUE(ticked(86));
    // one block: 10 enabled, 179 not
    free_mkblks(&w->sel);
    w->sel.next = nullptr;
    mk_set_cells(&w->sel, MK_CELLS, blk{2, 2, 2, 2});
    apmenuupdate();
    EXPECT_TRUE(on(10));
    EXPECT_FALSE(on(179));
    EXPECT_FALSE(on(11));
    EXPECT_TRUE(on(89));
}

TEST_F(MenuStateTest, ObjectGroupAndLockItems) {
    numberedbar();
    sswin *w = front("Main", blk{0, 0, 0, 0});
    chart rect{}, group{}, graph{};
    rect.chkind = CHK_RECT;
    rect.flags = CHF_LOCKED;
    group.chkind = CHK_GROUP;
    graph.chkind = CHK_CHART;
    mk_set_object(&w->sel, &rect);
    apmenuupdate();
    EXPECT_TRUE(ticked(202));  // the first object is locked
    EXPECT_TRUE(on(203) && !ticked(203));
    EXPECT_FALSE(on(182));     // a locked object counts only as an object
    EXPECT_TRUE(on(183));
    EXPECT_TRUE(on(204));
    EXPECT_FALSE(on(176));
    EXPECT_FALSE(on(110));
    mkblk *m = addblk(w, blk{});
    mk_set_object(m, &group);
    m = addblk(w, blk{});
    mk_set_object(m, &graph);
    apmenuupdate();
    EXPECT_TRUE(on(184));
    EXPECT_TRUE(on(110));
    EXPECT_TRUE(on(166));
    EXPECT_FALSE(on(182));  // two unlocked objects
    EXPECT_FALSE(on(13));
    // One unlocked object alone.
    free_mkblks(&w->sel);
    w->sel.next = nullptr;
    mk_set_object(&w->sel, &graph);
    apmenuupdate();
    EXPECT_TRUE(on(182));
    EXPECT_TRUE(ticked(203));
    EXPECT_TRUE(on(176));
}

TEST_F(MenuStateTest, FormatFontAndAlignmentOfTheCurrentCell) {
    numberedbar();
    front("Main", blk{1, 1, 1, 1});
    defdope = u16((2 << 4) | FMT_THOUSANDS | 0x2000);
    defappfont.style = FONT_BOLD | FONT_ITALIC;
    defappfont.color = 0x0000FF;  // red in byte 0
    apmenuupdate();
    EXPECT_TRUE(on(21));
    EXPECT_TRUE(ticked(24));
    EXPECT_FALSE(ticked(22));
    EXPECT_TRUE(ticked(37));
    EXPECT_FALSE(ticked(36));
    EXPECT_TRUE(ticked(71));  // centred
    EXPECT_FALSE(ticked(69));
    EXPECT_TRUE(ticked(54));
    EXPECT_TRUE(ticked(55));
    EXPECT_FALSE(ticked(56));
    EXPECT_TRUE(on(53) && !ticked(53));
    EXPECT_TRUE(ticked(59));  // byte 0 full: red
    EXPECT_TRUE(on(50));
    EXPECT_TRUE(ticked(52));
    EXPECT_TRUE(on(68));
    EXPECT_TRUE(on(74));  // the grid pen
}

TEST_F(MenuStateTest, TheUndoItemNamesTheKind) {
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Edit\"");
    run("menu item \"x\" number 8 command \"undo\"");
    run("menu showbar \"S\"");
    front("Main");
    mnitem *it = &showbar->lists[0].items[0];
    const struct {
        u16 undo, redo;
        std::string text;
        bool enabled;
    } rows[] = {
        {0, 0, "Can't Undo", false},
        {3, 0, "Undo Clear", true},
        {3, 1, "Redo Clear", true},
        {8, 0, "Undo Entry", true},
    };
    for (const auto &r : rows) {
        undo = r.undo;
        redo = r.redo;
        apmenuupdate();
        EXPECT_EQ(str(it->text), r.text);
        EXPECT_EQ(bool(it->flags & MI_ENABLED), r.enabled);
    }
}

TEST_F(MenuStateTest, TheWindowListFollowsTheWindows) {
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Window\" kind 2");
    run("menu item \"Tile\" command \"t\"");
    run("menu showbar \"S\"");
    sswin *a = front("Alpha");
    front("Beta");
    mnlist *l = &showbar->lists[0];
    curitem = &l->items[0];
    apmenuupdate();
    EXPECT_EQ(curitem, nullptr);
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->items[1].text, nullptr);
    EXPECT_EQ(str(l->items[2].text), "Beta");
    EXPECT_TRUE(l->items[2].flags & MI_TICKED);
    EXPECT_EQ(str(l->items[3].text), "Alpha");
    EXPECT_FALSE(l->items[3].flags & MI_TICKED);
    EXPECT_TRUE(l->items[3].flags & MI_ENABLED);
    // The front window closes: Alpha is front and ticked, Beta is gone.
    pwin = &a->w;
    apmenuupdate();
    ASSERT_EQ(l->count, 3);
    EXPECT_EQ(str(l->items[2].text), "Alpha");
    EXPECT_TRUE(l->items[2].flags & MI_TICKED);
    // Nothing differs: no change bits.
    showbar->flags = 0;
    for (u16 i = 0; i < l->count; i++) l->items[i].flags &= u16(~MN_CHANGEMASK);
    l->flags &= ML_SUBONLY;
    apmenuupdate();
    EXPECT_EQ(showbar->flags, 0);
}

TEST_F(MenuStateTest, AModifiedSheetUnderlinesItsWindow) {
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Window\" kind 2");
    run("menu showbar \"S\"");
    front("Main");
    ws->modified = 1;
    apmenuupdate();
    mnlist *l = &showbar->lists[0];
    ASSERT_EQ(l->count, 1);
    EXPECT_TRUE(l->items[0].flags & FONT_UNDERLINE);
    EXPECT_TRUE(l->items[0].flags & MN_STYLE);
    ws->modified = 0;
    apmenuupdate();
    EXPECT_FALSE(l->items[0].flags & FONT_UNDERLINE);
}

// Revert needs the sheet's file: a named sheet never read or saved has none.
TEST_F(MenuStateTest, RevertFollowsWhetherTheSheetHasItsFile) {
    numberedbar();
    front("Untitled 1");
    ASSERT_NE(ws->file.basename, nullptr);
    for (u16 has : {0, 1, 0}) {
        ws->hasfile = has;
        apmenuupdate();
        EXPECT_EQ(on(5), has == 1) << has;
    }
}

// A script window compiled since its last save is underlined like a window
// whose text is still being edited; a saved one is not.
TEST_F(MenuStateTest, AModifiedScriptWindowIsUnderlined) {
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Window\" kind 2");
    run("menu showbar \"S\"");
    scwin *s = scwin_fake(nullptr, 0);
    uchar t[LSTR_BUF];
    s->w.title = stralloc(c2pcopy("Tools.scv", t));
    const struct {
        u16 changed, modified;
        bool underlined;
    } rows[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {1, 1, true}};
    mnlist *l = &showbar->lists[0];
    for (const auto &r : rows) {
        s->field.k.field.flags = r.changed ? EDF_CHANGED : 0;
        s->modified = r.modified;
        apmenuupdate();
        ASSERT_EQ(l->count, 1);
        EXPECT_EQ(str(l->items[0].text), "Tools.scv");
        EXPECT_EQ((l->items[0].flags & FONT_UNDERLINE) != 0, r.underlined) << r.changed << r.modified;
    }
    if_free(&s->w.title);
    scwin_fakes_free();
}

TEST_F(MenuStateTest, AnEmptyNameTableIsFreedAndNamesAreListed) {
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Names\" kind 2");
    run("menu item \"Define\" number 14 command \"d\"");
    run("menu list \"Pick\" kind 3");
    run("menu showbar \"S\"");
    front("Main");
    ws->names = static_cast<namerec **>(erralloc(3 * sizeof(namerec *)));
    ws->nnames = 3;
    apmenuupdate();
    EXPECT_EQ(ws->names, nullptr);
    EXPECT_EQ(ws->nnames, 0);
    EXPECT_FALSE(showbar->lists[0].items[0].flags & MI_ENABLED);
    EXPECT_EQ(showbar->lists[1].count, 0);
}

// The item that opens the loaded scripts' list is enabled once a listed
// script is loaded, though the list comes after it in the bar.
TEST_F(MenuStateTest, TheLoadedScriptsItemFollowsItsLaterList) {
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Script\" kind 0");
    run("menu item \"Loaded\" number 194 submenu \"Scripts\"");
    run("menu list \"Scripts\" kind 4");
    run("menu showbar \"S\"");
    front("Main");
    apmenuupdate();
    const mnitem &loaded = showbar->lists[0].items[0];
    EXPECT_FALSE(loaded.flags & MI_ENABLED);
    scriptrec *s = scload(nullptr, SCF_USE | SCF_LIST | SCF_NODUP, "define v", nullptr, nullptr);
    ASSERT_TRUE(s);
    uchar n[LSTR_BUF];
    ASSERT_EQ(scputfcb(c2pcopy("mylib", n), s, 0), 1);
    s->flags |= SCF_MENU;
    apmenuupdate();
    EXPECT_EQ(showbar->lists[1].count, 1);
    EXPECT_TRUE(loaded.flags & MI_ENABLED);
    scfree(&s);
}

// Every family is enabled while there is a current font (else no other
// family could be chosen); the current one is ticked.
TEST_F(MenuStateTest, FontListsEnableEveryFamilyAndTickTheCurrentOne) {
    static u8 f1[] = {5, 'T', 'i', 'm', 'e', 's'}, f2[] = {7, 'C', 'o', 'u', 'r', 'i', 'e', 'r'};
    static lstr names[] = {f1, f2};
    lstr *saved = fontnames;
    u16 savedn = total_fonts;
    fontnames = names;
    total_fonts = 2;
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Font\" kind 1");
    run("menu showbar \"S\"");
    fontnames = saved;
    total_fonts = savedn;
    mnlist *l = &showbar->lists[0];
    ASSERT_EQ(l->count, 2);
    apmenuupdate();  // no window, no font: all disabled
    EXPECT_FALSE(l->items[0].flags & MI_ENABLED);
    front("Main");
    defappfont.name = f2;
    apmenuupdate();
    EXPECT_TRUE(l->items[0].flags & MI_ENABLED);
    EXPECT_FALSE(l->items[0].flags & MI_TICKED);
    EXPECT_TRUE(l->items[1].flags & MI_ENABLED);
    EXPECT_TRUE(l->items[1].flags & MI_TICKED);
}

// A chart record with its series, selected as an object or through its parts.
struct chartfixture {
    graf g{};
    std::vector<seri> series;
    chart obj{};
    explicit chartfixture(s16 type, s16 nseries = 2) {
        g.graftype = type;
        g.title.source.r1 = g.title2.source.r1 = -2;
        g.title.position = TB_CENTRED;
        g.title2.position = TB_RIGHT;
        for (axis &a : g.axes) a.title.source.r1 = -2;
        g.legend.position = 1;
        g.seriesmode = 1;
        g.three.surfflags = 15;
        series.resize(size_t(nseries));
        for (seri &s : series) {
            s.state = 2;
            s.valueaxis = 1;
        }
        g.series = series.data();
        g.seriescap = g.nseries = nseries;
        obj.chkind = CHK_CHART;
        obj.k.chgraf.g = &g;
    }
};

TEST_F(MenuStateTest, ChartRulesFollowTheWholeChart) {
    numberedbar();
    sswin *w = front("Main");
    chartfixture c(GT_LINE);
    c.g.title.source = blk{0, 0, 0, 0};
    c.g.legend.keykind = 1;
    c.g.legend.position = 2;
    c.g.stacking = 1;
    mk_set_object(&w->sel, &c.obj);
    apmenuupdate();
    EXPECT_TRUE(ticked(112));
    for (int n : {111, 113, 121, 130}) EXPECT_TRUE(on(n) && !ticked(n)) << n;
    // automatic layout: titles, legend, 166 ticked
    EXPECT_TRUE(ticked(166) && on(166));
    EXPECT_TRUE(on(131));          // the main title has a source block
    EXPECT_TRUE(ticked(133) && on(133));
    EXPECT_TRUE(on(132) && !ticked(132));
    EXPECT_FALSE(on(231));         // the second has none: its items only ticked
    EXPECT_TRUE(ticked(139) && !on(139));
    EXPECT_FALSE(on(136));         // no cell block: kept only with one
    EXPECT_TRUE(on(187));
    EXPECT_TRUE(ticked(143));
    EXPECT_TRUE(ticked(168));      // stacking 1
    EXPECT_TRUE(ticked(171));      // series mode 1
    EXPECT_TRUE(on(172) && on(173));
    EXPECT_FALSE(on(174));
    EXPECT_TRUE(on(175) && on(224));
    EXPECT_FALSE(on(164));         // not 3-D
    // One cell block as well: 131 and 231 take 136 and 236.
    mkblk *m = addblk(w, blk{3, 3, 3, 3});
    (void)m;
    apmenuupdate();
    EXPECT_TRUE(on(136) && on(174) && on(225) && on(231) && on(236));
    // Laid out by hand: the title and legend items stay off, 166 unticked.
    c.g.manual = 1;
    apmenuupdate();
    for (int n : {131, 132, 133, 136, 141, 187, 231}) EXPECT_FALSE(on(n)) << n;
    EXPECT_TRUE(on(166) && !ticked(166));
    // Horizontal bars tick 121, not 111.
    c.g.graftype = GT_BAR;
    c.g.two.w[3] = 1;
    apmenuupdate();
    EXPECT_TRUE(ticked(121));
    EXPECT_FALSE(ticked(111));
}

TEST_F(MenuStateTest, ChartRulesOfSeriesAndAxisParts) {
    struct row {
        s16 type;
        s16 blocks;
        bool needs;  // 156 enabled
    };
    for (const row &r : std::vector<row>{{GT_XYSCATTER, 2, true}, {GT_XYSCATTER, 1, false},
                                        {GT_HIGHLOW, 3, true}, {GT_BAR, 1, true}, {GT_BAR, 0, false}}) {
        SCOPED_TRACE(std::to_string(r.type) + " with " + std::to_string(r.blocks));
        menu_reset();
        numberedbar();
        sswin *w = front("Main");
        chartfixture c(r.type);
        c.series[1].smoothing = 1;
        c.series[1].valueaxis = 2;
        mk_set_chartpart(&w->sel, &c.obj, GP_SERIES, 2);
        for (s16 i = 0; i < r.blocks; i++) addblk(w, blk{i, 0, i, 0});
        apmenuupdate();
        EXPECT_TRUE(on(155));
        EXPECT_EQ(on(156), r.needs);
        EXPECT_TRUE(on(157) && !ticked(157));
        EXPECT_EQ(ticked(160), r.type != GT_HIGHLOW);  // the second value axis, not for high-low
        EXPECT_EQ(on(159), false);                     // explode: pies only
        EXPECT_EQ(on(163), false);
    }
    // An axis part: scale, display and title items.
    menu_reset();
    numberedbar();
    sswin *w = front("Main");
    chartfixture c(GT_LINE);
    axis &a = c.g.axes[AX_VALUE];
    a.use = 1;
    a.role = 2;
    a.scale = SCALE_LOG;
    a.display = 1;
    a.title.source = blk{0, 0, 0, 0};
    a.title.position = TB_LEFT;
    a.title.angle = 1;
    mk_set_chartpart(&w->sel, &c.obj, GP_AXIS, AX_VALUE);
    addblk(w, blk{0, 0, 0, 0});
    apmenuupdate();
    EXPECT_TRUE(on(146));
    EXPECT_TRUE(ticked(149) && on(147) && !ticked(147));
    EXPECT_TRUE(ticked(151) && on(150) && !ticked(150));
    EXPECT_TRUE(on(152) && on(153) && ticked(154));
    // The same on a pie: the axis is not used.
    c.g.graftype = GT_PIE;
    apmenuupdate();
    EXPECT_FALSE(on(146));
    EXPECT_FALSE(on(152));
}

TEST_F(MenuStateTest, ChartRulesOfThreeDimensionalTypes) {
    struct row {
        s16 type;
        u16 surf, further;
        std::vector<int> on, off;
    };
    const std::vector<row> rows = {
        {5, 15, 0, {164, 195, 196, 197, 223, 116}, {165, 154}},
        {GT_PIE3D, 15, 0, {164, 195, 197, 123}, {196, 223, 175, 224}},
        {GT_WIREFRAME, 3, 0, {164, 165}, {195, 223, 175, 224, 172}},
        {GT_SURFACE, 8, 0, {165, 195, 223, 197}, {196, 175}},
        {GT_SURFACE, 9, 0, {196, 195}, {197}},
        {GT_SURFACE, 5, 2, {175, 224, 195}, {196, 197}},
        {GT_CONTOUR, 15, 2, {224}, {175, 164, 165}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        menu_reset();
        numberedbar();
        sswin *w = front("Main");
        chartfixture c(r.type);
        c.g.three.surfflags = r.surf;
        c.g.three.levelflags = r.further;
        mk_set_object(&w->sel, &c.obj);
        apmenuupdate();
        for (int n : r.on) EXPECT_TRUE(on(n)) << n;
        for (int n : r.off) EXPECT_FALSE(on(n)) << n;
    }
}

// Each size item is judged on its own against the server's sizes of the
// selection's family: a size missing before others leaves them open.
TEST_F(MenuStateTest, SizeItemsFollowTheFontAndTheServersSizes) {
    static u8 times[] = {5, 'T', 'i', 'm', 'e', 's'}, helv[] = {9, 'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a'},
              cour[] = {7, 'C', 'o', 'u', 'r', 'i', 'e', 'r'};
    static lstr names[] = {times, helv, cour};
    static u16 tsizes[] = {10, 12}, hsizes[] = {8, 12, 18}, csizes[] = {10, 14, 18};
    static fontinforec info[] = {{2, tsizes, 3}, {3, hsizes, 3}, {3, csizes, 3}};
    lstr *savednames = fontnames;
    fontinforec *savedinfo = fontinfo;
    u16 savedn = total_fonts;
    fontnames = names;
    fontinfo = info;
    total_fonts = 3;
    run("menu bar \"S\"");
    run("menu findbar \"S\"");
    run("menu list \"Size\"");
    const char *const items[] = {"8", "10", "12 Point", "14", "18"};
    for (const char *t : items) run(std::string("menu item \"") + t + "\" number 51 command \"c\"");
    run("menu item \"Other\" number 52 command \"c\"");
    run("menu showbar \"S\"");
    front("Main");
    defappfont.style = 0;
    // Per item of 8, 10, 12, 14, 18: '-' disabled, '+' enabled, '*' ticked.
    struct row {
        u8 *family;
        u8 size;
        const char *marks;
    };
    const row rows[] = {
        {times, 12, "-+*--"}, {times, 11, "-++--"}, {helv, 12, "+-*-+"},
        {helv, 9, "+-+-+"},   {cour, 18, "-+-+*"}, {cour, 14, "-+-*+"},
    };
    for (const row &r : rows) {
        defappfont.name = r.family;
        defappfont.size = r.size;
        apmenuupdate();
        const mnlist &l = showbar->lists[0];
        std::string got;
        for (int i = 0; i < 5; i++)
            got += (l.items[i].flags & MI_TICKED) ? '*' : (l.items[i].flags & MI_ENABLED) ? '+' : '-';
        EXPECT_EQ(got, r.marks) << str(r.family) << " " << int(r.size);
        // 52 after the sizes: ticked when no size matched; the size dialog
        // can always be opened.
        EXPECT_EQ(bool(l.items[5].flags & MI_TICKED), !strchr(r.marks, '*')) << str(r.family) << " " << int(r.size);
        EXPECT_TRUE(l.items[5].flags & MI_ENABLED);
    }
    fontnames = savednames;
    fontinfo = savedinfo;
    total_fonts = savedn;
}

TEST_F(MenuStateTest, ATextFieldBeingEditedDecidesTheEditItems) {
    numberedbar();
    sswin *w = front("Main", blk{0, 0, 0, 0});
    ctrl field{};
    field.ctkind = CT_FIELD;
    w->editing = &field.k.field;
    clipws = nullptr;
    apmenuupdate();
    EXPECT_FALSE(on(176));
    EXPECT_FALSE(on(204));   // a cell block, but nothing selected in the field
    EXPECT_FALSE(on(177));
    field.k.field.selend = 2;
    apmenuupdate();
    EXPECT_TRUE(on(176));
    EXPECT_TRUE(on(204));
    w->editing = nullptr;
}

}  // namespace
