// The standard menu bar walked item by item: the start-up script builds the
// bar, each item is chosen through the menu-choice handler on a sheet made
// so that the item's state enables it (cells, two or three blocks, an
// object, a group, a chart, an axis or a series of it), with the dialog
// library's questions answered; then no error may be reported, the item's
// effect must be there, and an item that has a ticked state must show it.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "cmd_util.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/cmdfile.h"
#include "lib/numfmt.h"
#include "script/menu.h"
#include "script/menustate.h"
#include "script/script.h"
#include "shell/menubar.h"
#include "shell/resources.h"

namespace {

std::string str(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : ""; }
std::string bare(clstr s) {
    std::string t = str(s), out;
    for (char c : t)
        if (c != '~') out += c;
    return out;
}

std::string source(const char *file) {
    const char *home = getenv("VORLEX");
    std::ifstream in(std::string(home ? home : ".") + "/" + file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The dialog library with its two kinds of dialog answered: every question
// (DGAskIn) takes the next of the answers given, the colour dialog (DGColor)
// gives the colour. The rest of the library is the installed one.
std::string answered_dg(const std::vector<std::string> &answers, long colour) {
    std::string dg = source("DG");
    auto replace_body = [&](const std::string &head, const std::string &body) {
        size_t at = dg.find(head);
        size_t end = dg.find("end function", at);
        if (at == std::string::npos || end == std::string::npos) return false;
        dg.replace(at, end - at, head + "\r" + body);
        return true;
    };
    std::string ask = " dgturn = dgturn + 1\r DGAskLast = 1\r";
    for (size_t i = 0; i < answers.size(); i++)
        ask += " if dgturn = " + std::to_string(i + 1) + "\r  return \"" + answers[i] + "\"\r end if\r";
    ask += " return \"\"\r";
    EXPECT_TRUE(replace_body("function DGAskIn(q, kind, t, v)", ask));  // DGAsk and the titled forms end here
    EXPECT_TRUE(replace_body("function DGColor(red, green, blue)",
                             " keptok = 1\r return " + std::to_string(colour) + "\r"));
    return "define dgturn\r" + dg;
}

// The shown text of a number in a cell's format.
std::string shown(double v, u16 fmt) {
    uchar out[256];
    if ((fmt & FMT_KIND) == 0) fmt = u16((fmt & ~0x0F) | 10);  // cells show General with 10 digits
    nformat(&v, out, fmt, nullptr);
    return str(out);
}

class MenuWalk : public ObjTest {
protected:
    scriptrec *dg = nullptr, *vx = nullptr;
    chart *chartobj = nullptr;

    void SetUp() override {
        ObjTest::SetUp();
        firstss = w;  // the window command zooms every window of the sheet
        w->nextss = nullptr;
        script_reset();
        menu_reset();
        reset_errors();
    }
    void TearDown() override {
        menu_reset();
        scfree(&vx);
        scfree(&dg);
        firstss = nullptr;
        ObjTest::TearDown();  // frees the scripts attached to the sheet
        script_reset();
    }
    void loaddg(const std::vector<std::string> &answers, long colour) {
        scfree(&dg);
        std::string src = answered_dg(answers, colour);
        dg = scload(reinterpret_cast<const uchar *>("\x02" "DG"), SCF_LIST | SCF_USE | SCF_NODUP, src.c_str(),
                    nullptr, nullptr);
        ASSERT_NE(dg, nullptr) << lerror << " " << str(scerrstr);
    }
    void loadbar() {
        std::string text = source("VXScript");
        vx = scload(nullptr, SCF_NODUP | SCF_USE, text.c_str(), nullptr, nullptr);
        ASSERT_NE(vx, nullptr) << lerror;
        ASSERT_EQ(scrun(vx), 1);
        ASSERT_NE(showbar, nullptr);
    }
    // The sheet every item starts from: numbers in A1..C4, the current
    // cell A1; with a chart of them at E2..J15 when asked.
    void base(bool withchart) {
        for (s16 r = 0; r < 4; r++)
            for (s16 c = 0; c < 3; c++) num(ws, r, c, r * 3 + c + 1);
        chartobj = nullptr;
        if (withchart) {
            ASSERT_EQ(line("object add chart E2..J15, A1..C4"), 1);
            chartobj = ws->objs;
            ASSERT_NE(chartobj, nullptr);
        }
        unselect(w);
        cells({{0, 2, 0, 1}});
    }
    // The selection: cell blocks, the current cell at the first one's start.
    void cells(std::vector<blk> blocks) {
        unselect(w);
        mkblk *m = &w->sel;
        for (size_t i = 0; i < blocks.size(); i++) {
            if (i) {
                m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
                m = m->next;
            }
            m->kind = MK_CELLS;
            m->b = blocks[i];
        }
        rrr = blocks[0].r1;
        ccc = blocks[0].c1;
        grlinkmkblks();
    }
    // One more selection entry: an object, or a part of the chart.
    void add(chart *o, u16 kind, u16 part = 0, u16 index = 0) {
        mkblk *m = &w->sel;
        if (m->kind != MK_NONE) {
            while (m->next) m = m->next;
            m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
            m = m->next;
        }
        m->kind = kind;
        m->g.obj = o;
        m->g.part = part;
        m->g.index = index;
        grlinkmkblks();
    }
    const cellrec *cellp(s16 r, s16 c) {
        getcell(ws, r, c);
        return &aitem;
    }
    u16 fmt00() {
        getcell(ws, 0, 0);
        return aitem.fmt;
    }
    stylerec &style00() {
        getcell(ws, 0, 0);
        static stylerec none{};
        return ws->styles && aitem.style < ws->nstyles ? ws->styles[aitem.style] : none;
    }
    graf *g() { return chartobj ? chartobj->k.chgraf.g : nullptr; }
    void type(s16 t) {
        ASSERT_NE(g(), nullptr);
        g()->graftype = t;
    }
    // The index of an axis with the value role (its scale items apply).
    u16 valueaxis() {
        for (u16 i = 0; i < 4; i++)
            if (g()->axes[i].use && g()->axes[i].role == 2) return i;
        g()->axes[1].use = 1;
        g()->axes[1].role = 2;
        return 1;
    }
};

// The items that a headless walk cannot choose: they open windows, files,
// dialogs of the window system, or end the program. The walk through the
// menus in the running program (test_menuui) chooses them on the screen.
const std::map<std::string, const char *> &notheadless() {
    static const std::map<std::string, const char *> m = {
        {"File/New", "opens a window"},
        {"File/New Script", "opens a script window"},
        {"File/Open...", "file dialog"},
        {"File/Import...", "file dialog"},
        {"File/Close", "closes the window"},
        {"File/Save", "file dialog for a new sheet"},
        {"File/Save As...", "file dialog"},
        {"File/Revert", "needs a file"},
        {"File/Page Setup...", "print dialog"},
        {"File/Print Preview", "preview window"},
        {"File/Print...", "print dialog"},
        {"File/Quit", "ends the program"},
        {"Edit/Show Clipboard", "opens the clipboard window"},
        {"Edit/Find...", "the Find dialog"},
        {"Edit/Pick", "text fields are controls of the window system"},
        {"Sheet/What-if Table", "needs a table layout"},
        {"Sheet/Database", "needs a database layout"},
        {"Sheet/Edit Controls", "opens a script window"},
        {"View/Freeze Titles", "needs panes on the screen"},
        {"Window/New Window", "opens a window"},
        {"Window/Arrange", "arranges windows on the screen"},
        {"Window/Desk", "the screen's desk"},
        {"Window/Maximise", "the window manager"},
        {"Window/Restore", "the window manager"},
        {"Window/Iconify", "the window manager"},
        {"Script/Load Script...", "reads a file"},
        {"Script/Run Script...", "runs a script window"},
        {"Script/Edit Script...", "opens a script window"},
        {"Script/Compile", "needs a script window"},
        {"Script/Learn", "needs a script window"},
        {"Script/Message", "a message box"},
        {"Script/Timer", "waits"},
        {"Script/Sound", "plays a sound"},
        {"File/Rename...", "renames the sheet's file"},
    };
    return m;
}

// The answers of the questions an item asks, and the colour of the colour
// dialog.
struct answers {
    std::vector<std::string> asked;
    long colour = 0x0080FF;  // orange: red 255, green 128, blue 0
};
const std::map<std::string, answers> &questions() {
    static const std::map<std::string, answers> m = {
        {"Format/Column Width...", {{"30"}}},
        {"Format/Row Height...", {{"18"}}},
        {"Sheet/Define Name...", {{"Rates", "A1..B3"}}},
        {"Sheet/Put Value...", {{"42", "D1..D2"}}},
        {"Sheet/Attach Script...", {{"define x"}}},
        {"Size/Other...", {{"11"}}},
        {"Number/Custom...", {{"0.000"}}},
        {"Number/Decimals...", {{"3"}}},
        {"View/Other Zoom...", {{"150"}}},
        {"3-D/Rotation...", {{"45"}}},
        {"3-D/Surface Steps...", {{"5"}}},
        {"3-D/Floor Pen...", {{"2"}}},
        {"3-D/Shading...", {{"100"}}},
        {"Chart/Plot Area Pen...", {{"3"}}},
    };
    return m;
}

// The state numbers whose rule ticks the item that was chosen.
bool tickrule(int n) {
    static const std::set<int> one = {51, 52, 90, 93, 153, 154, 166, 188, 199, 202, 203};
    const int runs[][2] = {{16, 20},   {22, 39},   {41, 49},   {53, 67},   {69, 72},   {77, 88},  {94, 108},
                           {111, 130}, {132, 135}, {137, 145}, {147, 151}, {157, 160}, {167, 171}};
    for (auto &r : runs)
        if (n >= r[0] && n <= r[1]) return true;
    return one.count(n) > 0;
}

}  // namespace

TEST_F(MenuWalk, EveryItemOfTheStandardBarDoesWhatItsLabelSays) {
    loaddg({}, 0);
    loadbar();
    const std::set<std::string> skipped = [] {
        std::set<std::string> s;
        for (auto &e : notheadless()) s.insert(e.first);
        return s;
    }();
    std::set<std::string> seen;

    // Effects read off the records after the item ran, by "list/item".
    const std::map<std::string, std::function<void()>> effects = {
        {"Number/General", [&] { EXPECT_EQ(shown(1234567.891, fmt00()), "1234567.891"); }},
        {"Number/Fixed", [&] { EXPECT_EQ(shown(10, fmt00()), "10.00"); }},
        {"Number/Currency", [&] { EXPECT_EQ(shown(10, fmt00()), "$10.00"); }},
        {"Number/Percent", [&] { EXPECT_EQ(shown(10, fmt00()), "1000.00%"); }},
        {"Number/Scientific", [&] { EXPECT_EQ(shown(12345, fmt00()), "1.23E+04"); }},
        {"Number/Thousands", [&] { EXPECT_EQ(fmt00() & FMT_THOUSANDS, FMT_THOUSANDS); }},
        {"Number/Zero as Blank", [&] { EXPECT_EQ(shown(0, fmt00()), ""); }},
        {"Number/Parentheses", [&] { EXPECT_EQ(shown(-5, fmt00()), "(5.00)"); }},
        {"Number/Decimals...", [&] { EXPECT_EQ(fmt00() & 0x0F, 3); }},
        {"Number/Custom...", [&] { EXPECT_EQ((fmt00() >> 4) & 0x0F, 14); }},
        {"Colour/Red", [&] { EXPECT_EQ(style00().textcolour & 0xFFFFFF, 0x0000FFu); }},
        {"Colour/Green", [&] { EXPECT_EQ(style00().textcolour & 0xFFFFFF, 0x00FF00u); }},
        {"Colour/Blue", [&] { EXPECT_EQ(style00().textcolour & 0xFFFFFF, 0xFF0000u); }},
        {"Colour/Other...", [&] { EXPECT_EQ(style00().textcolour & 0xFFFFFF, 0x0080FFu); }},
        {"Negative/Other...", [&] { EXPECT_EQ(style00().negcolour & 0xFFFFFF, 0x0080FFu); }},
        {"Size/Other...", [&] { EXPECT_EQ(style00().points, 11); }},
        {"View/Other Zoom...", [&] { EXPECT_EQ(w->w.port.zoom, 150); }},
        {"Sheet/Put Value...", [&] { EXPECT_NE(cellkind(cellp(0, 3)), CK_EMPTY); }},
        {"Edit/Clear", [&] { EXPECT_EQ(at(1, 0), -1); }},
        {"Edit/Fill Right", [&] { EXPECT_EQ(at(0, 1), 1); }},
        {"Edit/Fill Down", [&] { EXPECT_EQ(at(2, 0), 1); }},
        {"Chart Type/Bar", [&] {
             EXPECT_EQ(g()->graftype, GT_BAR);
             EXPECT_EQ(g()->two.w[3], 0) << "upright bars";
         }},
        {"Chart Type/Horizontal Bar", [&] {
             EXPECT_EQ(g()->graftype, GT_BAR);
             EXPECT_NE(g()->two.w[3], 0);
         }},
        {"Chart Type/Pie", [&] { EXPECT_EQ(g()->graftype, GT_PIE); }},
        {"Chart Type/Wire Frame", [&] { EXPECT_EQ(g()->graftype, GT_WIREFRAME); }},
        {"Legend/Bottom", [&] { EXPECT_EQ(g()->legend.position, 2); }},
        {"3-D/Rotation...", [&] { EXPECT_EQ(g()->three.view.rotation, 45); }},
        {"3-D/Surface Steps...", [&] { EXPECT_EQ(g()->three.smoothsteps, 5); }},
        {"Chart/Plot Area Pen...", [&] { EXPECT_EQ(g()->datapen.width, 60); }},
        {"Options/R1C1 References", [&] { EXPECT_EQ(ws->refstyle, 0); }},
        {"Recalculation/Manual", [&] { EXPECT_EQ(ws->autocalc, 0); }},
        {"Sheet/Define Name...", [&] { EXPECT_EQ(ws->nnames > 0, true); }},
    };

    for (u16 li = 0; li < showbar->count; li++) {
        mnlist *l = &showbar->lists[li];
        if (l->kind != ML_PLAIN && l->kind != ML_WINDOWS && l->kind != ML_FONTS) continue;
        for (u16 ii = 0; ii < l->count; ii++) {
            mnitem *it = &l->items[ii];
            if (!it->text || (it->flags & MI_SUBMENU) || it->number == MN_WINITEM) continue;
            const std::string title = bare(l->title), name = title + "/" + bare(it->text);
            seen.insert(name);
            if (skipped.count(name) || it->number == 190) continue;  // help: the help window's tests
            // Sizes and families are those of the X server's fonts (the menu
            // state tests give them); without a server no size exists.
            if (it->number == 51 || it->number == 52 || l->kind == ML_FONTS) continue;
            SCOPED_TRACE(name + " (" + std::to_string(it->number) + ")");
            const int n = it->number;
            // The sheet this item's state enables it on.
            base((n >= 110 && n <= 175) || n == 187 || (n >= 195 && n <= 197) || (n >= 223 && n <= 225) ||
                 n == 231 || n == 236 || n == 166 || n == 202 || n == 203 || n == 182 || n == 183 ||
                 n == 184 || n == 75);
            if (n == 179 || n == 181) cells({{0, 1, 0, 1}, {0, 1, 4, 5}});
            if (n == 181) {  // data that is no exact combination of its columns
                for (s16 r = 5; r < 10; r++) num(ws, r, 0, r), num(ws, r, 1, r * r), num(ws, r, 2, (r * 7) % 5);
                cells({{5, 9, 0, 2}, {5, 7, 4, 4}});
            }
            if (n == 179 && bare(it->text) == "Determinant") cells({{0, 1, 0, 1}, {0, 0, 4, 4}});
            if (n == 179 && bare(it->text) == "Solve") cells({{0, 1, 0, 2}, {0, 1, 4, 4}});
            if (n == 180) cells({{0, 1, 0, 1}, {2, 3, 0, 1}, {0, 1, 4, 5}});
            if (n == 9 || n == 177) {
                ASSERT_EQ(line("copy"), 1);
            }
            if (n == 8) {
                ASSERT_EQ(line("clear"), 1);
            }
            if (n == 88 || n == 87) ws->protect = n == 88 ? 1 : 0;
            if (n == 86) {
                ASSERT_EQ(line("set lock on"), 1);
            }
            if (n == 10 && bare(it->text) == "Sort") cells({{0, 3, 0, 2}});
            if (chartobj) {
                graf *gr = g();
                unselect(w);
                if (n >= 146 && n <= 154) {
                    if (n == 152) cells({{0, 0, 0, 0}});
                    add(chartobj, MK_CHARTPART, GP_AXIS, valueaxis());
                    if (n == 153) {
                        gr->axes[valueaxis()].title.source = blk{0, 0, 0, 0};
                        gr->axes[valueaxis()].title.position = TB_CENTRED;
                    }
                    if (n == 154) {
                        gr->axes[valueaxis()].title.source = blk{0, 0, 0, 0};
                        gr->axes[valueaxis()].title.position = TB_CENTRED;
                    }
                } else if (n >= 155 && n <= 163) {
                    if (n == 156) cells({{0, 3, 0, 2}});
                    if (n == 158 || n == 162) type(GT_LINE);
                    if (n == 159) type(GT_PIE);
                    if (n == 163) type(GT_COMBINATION);
                    add(chartobj, MK_CHARTPART, GP_SERIES, 1);
                } else {
                    if (n == 136 || n == 236 || n == 131 || n == 231 || n == 174 || n == 225 || n == 173)
                        cells({{0, 0, 0, 0}});
                    if (n == 164 || n == 195 || n == 196 || n == 197 || n == 223) type(5);
                    if (n == 165) type(GT_WIREFRAME);
                    if (n == 111 || n == 121) type(GT_LINE);  // the bar items turn a line chart into bars
                    if ((n >= 132 && n <= 135) || (n >= 137 && n <= 140)) {
                        gr->title.source = gr->title2.source = blk{0, 0, 0, 0};
                    }
                    if (n >= 141 && n <= 145 && !gr->legend.keykind) gr->legend.keykind = 1;
                    if (n == 184) {
                        ASSERT_EQ(line("object add chart E20..J25, A1..C4"), 1);
                        add(ws->objs, MK_OBJECT);
                        add(chartobj, MK_OBJECT);
                        ASSERT_EQ(line("object group on"), 1);
                        ASSERT_NE(w->sel.g.obj, nullptr);
                    } else {
                        add(chartobj, MK_OBJECT);
                    }
                    if (n == 203) chartobj->flags |= CHF_LOCKED;
                }
            }
            std::vector<std::string> asked;
            long colour = 0x0080FF;
            if (auto q = questions().find(name); q != questions().end()) {
                asked = q->second.asked;
                colour = q->second.colour;
            }
            loaddg(asked, colour);
            apmenuupdate();
            EXPECT_TRUE(it->flags & MI_ENABLED) << "not enabled on its sheet";
            const bool wasticked = it->flags & MI_TICKED;
            reset_errors();
            apmenuchoice(&w->w, l, it);
            EXPECT_EQ(cerror, 0) << "error " << cerror;
            apmenuupdate();
            if (it->tcommand) {
                EXPECT_NE(bool(it->flags & MI_TICKED), wasticked) << "the tick does not follow";
            } else if (tickrule(n) || l->kind == ML_FONTS) {
                EXPECT_TRUE(it->flags & MI_TICKED) << "not ticked after it ran";
            }
            if (auto e = effects.find(name); e != effects.end()) e->second();
            // The next item starts from a fresh sheet.
            TearDown();
            SetUp();
            loaddg({}, 0);
            loadbar();
            l = &showbar->lists[li];
            it = &l->items[ii];
        }
    }
    for (auto &s : skipped) EXPECT_TRUE(seen.count(s)) << s << " is no item";
    for (auto &e : effects) EXPECT_TRUE(seen.count(e.first)) << e.first << " is no item";
    for (auto &q : questions()) EXPECT_TRUE(seen.count(q.first)) << q.first << " is no item";
}

// A defined name chosen from Go To Names selects the cells it stands for.
TEST_F(MenuWalk, ANameChosenSelectsItsCells) {
    loaddg({}, 0);
    base(false);
    ASSERT_EQ(line("name define \"B2..C3\", \"Rates\""), 1);
    loadbar();
    apmenuupdate();
    mnlist *names = nullptr;
    for (u16 li = 0; li < showbar->count; li++)
        if (showbar->lists[li].kind == ML_NAMES) names = &showbar->lists[li];
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->count, 1);
    mnitem *it = &names->items[0];
    EXPECT_EQ(bare(it->text), "Rates");
    EXPECT_TRUE(it->flags & MI_ENABLED);
    reset_errors();
    apmenuchoice(&w->w, names, it);
    EXPECT_EQ(cerror, 0);
    EXPECT_EQ(w->sel.kind, MK_CELLS);
    EXPECT_EQ(w->sel.next, nullptr);
    EXPECT_EQ((std::vector<int>{w->sel.b.r1, w->sel.b.r2, w->sel.b.c1, w->sel.b.c2}), (std::vector<int>{1, 2, 1, 2}));
}
