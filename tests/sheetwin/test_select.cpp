// The select and find commands from compiled command lines, run through the
// dispatcher on a sheet window: the selection list and the cursor are read
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/formula_util.h"
#include "engine/recalc.h"
#include "engine/region.h"
#include "lib/messages.h"
#include "script/command.h"
#include "script/compline.h"
#include "script/decode.h"
#include "script/menu.h"
#include "script/scwin.h"
#include "shell/wind.h"
#include "sheetwin/screen_fixture.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

namespace {

using S = std::vector<std::vector<int>>;

class SelectCommand : public FormulaTest {
protected:
    sswin *w = nullptr;
    void SetUp() override {
        FormulaTest::SetUp();
        w = sheetwindow(ws);
        w->w.winkind = WKIND_SHEET;
        make_front(w);
        ssmoveflush = [](sswin *) {};
    }
    void TearDown() override {
        pwin = nullptr;
        psswin = nullptr;
        ssfree_window(w);
        FormulaTest::TearDown();
    }
    // The selection as {kind, r1, r2, c1, c2}, head first.
    S sel() { return selection(w); }
    // Compiles the line with the cursor as current cell and runs it through
    // the dispatcher; the last error recorded (0 none).
    int run(const std::string &line) {
        reset_errors();
        u16 len = compcmdline(line.c_str());
        if (!len) return -1;
        sscmd(cmdbuf, len);
        free_pntflags(ws);
        return lerror;
    }
    void cursor(s16 r, s16 c) {
        ssmovecursor(w, 0xF83B, r, c, 0, 0);
        free_pntflags(ws);
    }
    bool txt(s16 r, s16 c, const char *t) { return EngineTest::text(ws, r, c, t); }
};

TEST_F(SelectCommand, CellsByContent) {
    for (s16 r = 1; r <= 4; r++) {
        ASSERT_TRUE(put(r, 1, "1+1"));
        ASSERT_TRUE(put(r, 3, "2*3"));
    }
    ASSERT_TRUE(txt(0, 0, "name"));
    ASSERT_TRUE(num(ws, 6, 0, 4));
    ASSERT_TRUE(put(7, 0, "1/0"));
    ws->calcall = 1;
    ssrecalc(ws, nullptr);  // A8 holds its error
    cursor(9, 9);
    EXPECT_EQ(run("select formulas"), 0);
    EXPECT_EQ(sel(), (S{{1, 1, 4, 1, 1}, {1, 1, 4, 3, 3}, {1, 7, 7, 0, 0}}));
    EXPECT_EQ(rrr, 1);
    EXPECT_EQ(ccc, 1);
    const struct {
        const char *line;
        S want;
    } cases[] = {
        {"select texts", {{1, 0, 0, 0, 0}}},
        {"select numbers", {{1, 6, 6, 0, 0}}},
        {"select errors", {{1, 7, 7, 0, 0}}},
    };
    for (auto &k : cases) {
        EXPECT_EQ(run(k.line), 0) << k.line;
        EXPECT_EQ(sel(), k.want) << k.line;
    }
    // Locked and format-only cells.
    getcell(ws, 6, 0);
    apitem->flags |= CF_LOCKED;
    EXPECT_EQ(run("select locked"), 0);
    EXPECT_EQ(sel(), (S{{1, 6, 6, 0, 0}}));
    // No format-only cell: nothing selected, error 1274.
    EXPECT_EQ(run("select formats"), ERR_NOSELECTION);
    EXPECT_EQ(sel()[0][0], MK_EMPTY);
    // No marks are left behind.
    for (s16 r = 0; r <= 7; r++)
        for (s16 c : {0, 1, 3}) {
            getcell(ws, r, c);
            EXPECT_EQ(aitem.marks & (CM_MARKED | CM_VISIBLE), 0) << r << "," << c;
        }
}

TEST_F(SelectCommand, ConditionAtEachCell) {
    const double a[] = {5, 1, 7}, b[] = {1, 5, 2};
    for (s16 r = 0; r < 3; r++) {
        ASSERT_TRUE(num(ws, r, 0, a[r]));
        ASSERT_TRUE(num(ws, r, 1, b[r]));
    }
    cursor(0, 0);
    // Relative to each cell: the cell against its right neighbour.
    EXPECT_EQ(run("select where A1<B1"), 0);
    EXPECT_EQ(sel(), (S{{1, 1, 1, 0, 0}}));
    // A condition that errs selects nothing and reports only the empty selection.
    cursor(0, 0);
    EXPECT_EQ(run("select where 1/0"), ERR_NOSELECTION);
    EXPECT_EQ(errcount, 1u);
    // Adding keeps the earlier block; B1:B3 compare with the empty column C.
    cursor(0, 0);
    EXPECT_EQ(run("select add where A1>B1"), 0);
    EXPECT_EQ(sel(), (S{{1, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {1, 1, 1, 1, 1}, {1, 2, 2, 0, 1}}));
}

// Compiled by the script compiler (menus, keys, typed and script lines) a
// condition's references are relative to the current cell too, as in a
// formula typed there; absolute ones stay fixed.
TEST_F(SelectCommand, ScriptLinesTestTheConditionAtEachCell) {
    const double a[] = {5, 1, 7}, b[] = {1, 5, 2};
    for (s16 r = 0; r < 3; r++) {
        ASSERT_TRUE(num(ws, r, 0, a[r]));
        ASSERT_TRUE(num(ws, r, 1, b[r]));
    }
    const struct {
        const char *line;
        s16 r, c;  // the cursor when the line runs
        S want;
        s16 wr, wc;  // the cursor after a find
    } rows[] = {
        {"select where A1<B1", 0, 0, {{1, 1, 1, 0, 0}}, -1, -1},
        {"select where A1>B1", 0, 0, {{1, 0, 0, 0, 1}, {1, 1, 1, 1, 1}, {1, 2, 2, 0, 1}}, -1, -1},
        {"select where B2<C2", 1, 1, {{1, 1, 1, 0, 0}}, -1, -1},  // written for the cursor's cell
        {"select where A1>$B$2", 0, 0, {{1, 2, 2, 0, 0}}, -1, -1},
        {"find where A1>B1", 0, 0, {{1, 0, 0, 1, 1}}, 0, 1},  // B1 > C1 (empty)
        {"find where A1<B1", 0, 0, {{1, 1, 1, 0, 0}}, 1, 0},
    };
    for (const auto &r : rows) {
        cursor(r.r, r.c);
        reset_errors();
        EXPECT_EQ(sscommand(r.line), 1) << r.line << " error " << lerror;
        free_pntflags(ws);
        EXPECT_EQ(sel(), r.want) << r.line;
        if (r.wr >= 0) {
            EXPECT_EQ(rrr, r.wr) << r.line;
            EXPECT_EQ(ccc, r.wc) << r.line;
        }
    }
}

TEST_F(SelectCommand, FindFromTheCursor) {
    ASSERT_TRUE(txt(0, 0, "xab"));
    ASSERT_TRUE(txt(0, 2, "zzAB"));
    ASSERT_TRUE(txt(2, 0, "Ab"));
    ASSERT_TRUE(num(ws, 3, 1, 5));
    ASSERT_TRUE(put(4, 0, "B4*2"));
    cursor(0, 0);
    EXPECT_EQ(run("find text \"ab\""), 0);  // the cursor cell itself is skipped
    EXPECT_EQ(rrr, 0);
    EXPECT_EQ(ccc, 2);
    EXPECT_EQ(sel(), (S{{1, 0, 0, 2, 2}}));
    EXPECT_EQ(run("find text \"ab\""), 0);
    EXPECT_EQ(rrr, 2);
    EXPECT_EQ(ccc, 0);
    // Nothing after A3: error 1273, the cursor stays.
    EXPECT_EQ(run("find text \"ab\""), 1273);
    EXPECT_EQ(rrr, 2);
    EXPECT_EQ(ccc, 0);
    cursor(0, 0);
    EXPECT_EQ(run("find number 5"), 0);
    EXPECT_EQ(rrr, 3);
    EXPECT_EQ(ccc, 1);
    cursor(0, 0);
    EXPECT_EQ(run("find formula \"b4*\""), 0);
    EXPECT_EQ(rrr, 4);
    EXPECT_EQ(ccc, 0);
    cursor(0, 0);
    EXPECT_EQ(run("find where A1>4"), 0);  // relative: the first cell after the cursor over 4
    EXPECT_EQ(rrr, 3);
    EXPECT_EQ(ccc, 1);
}

TEST_F(SelectCommand, BlocksCellsAndSpecialKinds) {
    ASSERT_TRUE(num(ws, 4, 2, 1));  // C5 is the last used cell
    EXPECT_EQ(run("select blocks B2..C3, E5"), 0);
    EXPECT_EQ(sel(), (S{{1, 1, 2, 1, 2}, {1, 4, 4, 4, 4}}));
    EXPECT_EQ(rrr, 4);
    EXPECT_EQ(ccc, 4);
    // Replayed as the recorder writes them: the same list.
    S before = sel();
    EXPECT_EQ(run("select blocks B2..C3"), 0);
    EXPECT_EQ(run("select add blocks E5"), 0);
    EXPECT_EQ(sel(), before);
    EXPECT_EQ(run("select used"), 0);
    EXPECT_EQ(sel(), (S{{1, 0, 4, 0, 2}}));
    EXPECT_EQ(run("select last cell"), 0);
    EXPECT_EQ(sel(), (S{{1, 4, 4, 2, 2}}));
    EXPECT_EQ(run("select current"), 0);
    EXPECT_EQ(sel(), (S{{1, 4, 4, 2, 2}}));
    EXPECT_EQ(run("select all"), 0);
    EXPECT_EQ(sel(), (S{{1, 0, LASTRC, 0, LASTRC}}));
    // Kind 9, the whole sheet: its headings repaint; a cursor key drops it.
    EXPECT_EQ(run("select special 9"), 0);
    EXPECT_EQ(sel(), (S{{9, BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE}}));
    ssmovecursor(w, 0xE803, 0, 0, 0, 0);
    EXPECT_EQ(sel(), (S{{1, 1, 1, 0, 0}}));
    EXPECT_EQ(run("select nothing"), 0);
    // Go to: the only selection, the cursor and the top left of the pane.
    EXPECT_EQ(run("select cell C30..D40"), 0);
    EXPECT_EQ(sel(), (S{{1, 29, 29, 2, 2}}));
    EXPECT_EQ(rrr, 29);
    EXPECT_EQ(w->rows.firstscrolled, 29);
    EXPECT_EQ(w->cols.firstscrolled, 2);
    // A block on another sheet is refused (error 65) and changes nothing.
    sheet("Other");
    www = ws;
    EXPECT_EQ(run("select blocks Other:A1"), ERR_OTHERSHEET);
    EXPECT_EQ(run("select cell Other:A1"), ERR_OTHERSHEET);
    EXPECT_EQ(sel(), (S{{1, 29, 29, 2, 2}}));
}

TEST_F(SelectCommand, AuditAndCutBytes) {
    ASSERT_TRUE(num(ws, 0, 0, 1));
    ASSERT_TRUE(put(0, 1, "A1*2"));
    cursor(0, 1);
    EXPECT_EQ(run("select audit 1"), 0);
    EXPECT_EQ(sel(), (S{{1, 0, 0, 0, 0}}));
    // Cut and unknown byte strings do nothing.
    const std::vector<std::vector<u8>> cuts = {{}, {1}, {1, 2}, {1, 1, 1}, {1, 6, 3}, {1, 8, 9}, {0, 13}};
    for (auto &c : cuts) {
        std::vector<u8> bytes = c;
        bytes.push_back(0);
        cmdbound b(bytes.data() + c.size());
        EXPECT_EQ(ssslct(bytes.data(), 0), 0) << c.size();
    }
}

// ---- On the screen, under the window manager ------------------------------------

class MwmSelect : public ScreenSheetTest {
protected:
    // The command lines traced since the text's size was `from`.
    static std::string commands(size_t from) {
        std::string t = tk::trace_text().substr(from), out;
        for (size_t at = 0; (at = t.find("command\t", at)) != std::string::npos;) {
            const size_t end = t.find('\n', at);
            out += t.substr(at + 8, end - at - 8) + "|";
            at = end;
        }
        return out;
    }
    static std::string fieldtext(ctrl *f) {
        const edrec &e = f->k.field;
        return std::string(reinterpret_cast<const char *>(e.text), size_t(e.length));
    }
};

// A window by its title, in any case; the window-list item of a sheet
// named a"b runs the one window command, which brings that window forward.
TEST_F(MwmSelect, AWindowByItsTitle) {
    wsrec *other = sheet("a\"b");
    sswin *second = open(other);
    ASSERT_EQ(psswin, second);
    ASSERT_EQ(title(&w->w), "Sheet1");
    ASSERT_EQ(title(&second->w), "a\"b");
    EXPECT_TRUE(sscommand("window \"sHEET1\""));
    tk::run_for(200);
    EXPECT_EQ(pwin, &w->w);
    EXPECT_EQ(psswin, w);
    EXPECT_TRUE(sscommand("window \"no such window\""));
    EXPECT_EQ(psswin, w);

    const size_t from = tk::trace_text().size();
    mnitem item{};
    item.text = second->w.title;
    item.number = MN_WINITEM;
    mnlist list{};
    reset_errors();
    apmenuchoice(&w->w, &list, &item);
    tk::run_for(200);
    EXPECT_EQ(psswin, second);
    EXPECT_EQ(commands(from), "window \"a\"\"b\"|");
    EXPECT_EQ(errcount, 0u);
}

// Select all takes the text of the field that has the keyboard, not the
// cells: the edit bar's line once a click put the caret there, and a
// script window's text.
TEST_F(MwmSelect, SelectAllInAFieldOrAScriptWindow) {
    const int x = (w->editrect.left + w->editrect.right) / 2, y = (w->editrect.top + w->editrect.bottom) / 2;
    ASSERT_TRUE(vxt::click(d, w->w.port.drawable, x, y));
    tk::run_for(300);
    ASSERT_TRUE(vxt::type(d, "hello"));
    tk::run_for(300);
    ASSERT_EQ(w->ctx.activefield, &w->editfield);
    ASSERT_EQ(fieldtext(&w->editfield), "hello");
    const blk cells = w->sel.b;
    EXPECT_TRUE(sscommand("select all"));
    EXPECT_EQ(w->editfield.k.field.selstart, 0);
    EXPECT_EQ(w->editfield.k.field.selend, 5);
    EXPECT_EQ(w->sel.b.r2, cells.r2) << "the cells' selection stays";
    EXPECT_EQ(w->sel.next, nullptr);
    vxt::key(d, "Escape");
    tk::run_for(200);

    uchar name[LSTR_BUF];
    c2pcopy("Notes", name);
    ASSERT_EQ(scopen(name, "beep\rrecalc\r", nullptr, nullptr, 0x100A), 1);
    tk::run_for(200);
    ASSERT_NE(pscwin, nullptr);
    ASSERT_EQ(pwin, &pscwin->w);
    ctrl *f = scwinfield(pscwin);
    ASSERT_NE(f, nullptr);
    const s32 length = f->k.field.length;
    ASSERT_GT(length, 10);
    EXPECT_EQ(f->k.field.selend - f->k.field.selstart, 0);
    EXPECT_TRUE(sscommand("select all"));
    EXPECT_EQ(f->k.field.selstart, 0);
    EXPECT_EQ(f->k.field.selend, length);
    scclose(&pscwin->w);
    tk::run_for(100);
}

// An object by its number and by its name (in any case): the object alone
// is selected and its anchor's first cell leads the pane.
TEST_F(MwmSelect, AnObjectByNumberOrName) {
    ASSERT_TRUE(sscommand("object add oval B2..C4"));
    ASSERT_TRUE(sscommand("object id 5"));
    ASSERT_TRUE(sscommand("object label \"Box\""));
    ASSERT_TRUE(sscommand("object add rectangle E6..F8"));
    chart *rect = ws->objs, *oval = rect->next;
    ASSERT_NE(oval, nullptr);
    ASSERT_EQ(oval->id, 5u);
    auto selected = [&] {
        std::vector<chart *> v;
        for (mkblk *m = &w->sel; m; m = m->next)
            if (m->kind == MK_OBJECT) v.push_back(m->g.obj);
        return v;
    };
    const struct {
        const char *line;
        chart *want;
    } cases[] = {
        {"select object 5", oval}, {"select object \"bOX\"", oval}, {"select object 5.7", oval},
        {"select object 1e300", nullptr}, {"select object \"nothing\"", nullptr},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.line);
        ASSERT_TRUE(sscommand("select cell A10"));
        EXPECT_TRUE(selected().empty());
        sscommand(k.line);
        if (!k.want) {
            EXPECT_TRUE(selected().empty());
            EXPECT_EQ(w->rows.firstscrolled, 9);
            continue;
        }
        EXPECT_EQ(selected(), std::vector<chart *>{k.want});
        EXPECT_EQ(w->rows.firstscrolled, k.want->anchor.r1);
        EXPECT_EQ(w->cols.firstscrolled, k.want->anchor.c1);
    }
}

// Cursor keys that wait in the queue behind each other move the cursor
// without painting and paint the window once at the end; every key's move
// is kept, so the cursor and the view end where the same keys sent one at
// a time take them, which paint at least once a key.
TEST_F(MwmSelect, QueuedCursorKeysPaintTheWindowOnce) {
    for (s16 r = 0; r < 300; r++)
        for (s16 c = 0; c < 12; c++) ASSERT_TRUE(text(ws, r, c, (c % 3 ? std::to_string(r * 7 + c) : "t" + std::to_string(r)).c_str()));
    sslayout(w, LAYOUT_FULL);
    const int x = (w->cols.ents[3].first + w->cols.ents[3].last) / 2, y = (w->rows.ents[3].first + w->rows.ents[3].last) / 2;
    ASSERT_TRUE(vxt::click(d, w->w.port.drawable, x, y));  // the window takes the keyboard
    tk::run_for(300);
    const std::vector<std::string> keys = {"Next", "Next", "Next", "Next", "Next", "Next", "Down", "Down", "Right",
                                           "Right", "Right", "shift+Down", "Prior", "Next", "Down", "Left"};
    struct where {
        s16 r, c, top, left;
        bool operator==(const where &) const = default;
    };
    auto now = [&] { return where{rrr, ccc, w->rows.firstscrolled, w->cols.firstscrolled}; };
    auto home = [&] {
        ssmovecursor(w, 0xE90B, 0, 0, 0, 0);
        tk::run_for(300);
    };
    home();
    // Sent while the loop does not read: they all wait in the queue.
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "0"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    u32 before = sspaint_count();
    ASSERT_EQ(vxt::run(argv, {{"DISPLAY", d}}).status, 0);
    tk::run_for(600);
    const u32 burst = sspaint_count() - before;
    const where queued = now();
    EXPECT_GT(queued.r, 100);

    home();
    before = sspaint_count();
    for (const std::string &k : keys) {
        ASSERT_TRUE(vxt::key(d, k));
        tk::run_for(150);
    }
    const u32 slow = sspaint_count() - before;
    EXPECT_EQ(now(), queued) << "every queued key moves";
    EXPECT_GE(slow, keys.size());
    EXPECT_GE(burst, 1u);
    EXPECT_LE(burst, 2u) << "paintings for " << keys.size() << " queued keys";
}

}  // namespace
