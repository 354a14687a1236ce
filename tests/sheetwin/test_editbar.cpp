// The edit bar, the mouse and keys and the navigator of a sheet window on
// the fixture's X server: events go to the window's slots, and the cells,
// the field, the selection and the traced command lines are read back.
#include "graphics/xport.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/edit.h"
#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/formula_util.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/scwin.h"
#include "shell/resources.h"
#include "shell/window.h"
#include "sheetwin/sheetwin.h"
#include "sheetwin/swinternal.h"
#include "support/window_util.h"

namespace {

class WinEdit : public FormulaTest {
protected:
    sswin *w = nullptr;
    Pixmap pm = 0;
    const int W = 900, H = 600;
    tracelog trace;
    void SetUp() override {
        ASSERT_TRUE(gx::open());
        FormulaTest::SetUp();
        ASSERT_TRUE(trace.ok);
        pm = XCreatePixmap(display, rootwin, unsigned(W), unsigned(H), unsigned(displayplane));
        w = sheetwindow(ws, 1);
        draw_on(w, pm);
        w->editfield.k.field.maxlength = 1023;
        w->ctx.painter = chcteveryinstance;
        relayout();
        sslinkwindow(w);
        make_front(w);
        curw = w;
        initedit(w, 1);
        lines();
    }
    void TearDown() override {
        learnwind = nullptr;
        pwin = nullptr;
        psswin = nullptr;
        free_drawn_window(w);
        XFreePixmap(display, pm);
        FormulaTest::TearDown();
        gx::close();
    }
    // Learn mode on: a learn window whose kind makes it take no text (the
    // lines are read from the trace); the sheet window stays in front.
    scwin learner{};
    scwin *learnwindow() {
        pwin = &w->w;
        return &learner;
    }
    void relayout() { sslayout(w, LAYOUT_FULL); }
    // The traced lines since the last call ("beep" for a beep).
    std::string lines() { return trace.lines(true); }
    void type(const std::string &t) {
        for (char c : t) apcharkey(&w->w, u8(c), 0);
    }
    void key(u8 c, u16 mods = 0) { apcharkey(&w->w, c, mods); }
    std::string field() {
        const edrec &e = w->editfield.k.field;
        return e.text ? std::string(reinterpret_cast<const char *>(e.text), size_t(e.length)) : "";
    }
    bool active() { return w->ctx.activefield == &w->editfield; }
    std::string text(s16 r, s16 c) {
        getcell(ws, r, c);
        const uchar *t = celltext(&aitem);
        return t ? std::string(reinterpret_cast<const char *>(t + 1), t[0]) : "<none>";
    }
    // The middle of a cell, and of its heading (-1).
    coor cell(s16 r, s16 c) {
        curw = w;
        const s16 x = s16(c < 0 ? (w->cols.ents[0].first + w->cols.ents[0].last) / 2 : sscol2pix(c, 128, 0));
        const s16 y = s16(r < 0 ? (w->rows.ents[0].first + w->rows.ents[0].last) / 2 : ssrow2pix(r, 128, 0));
        return mkcoor(x, y);
    }
    void click(coor p, u16 mods = 0) {
        apmdown(&w->w, p, mods);
        apmup(&w->w, p, mods);
    }
    std::vector<std::vector<int>> sel() { return selection(w); }
    axisent col(s16 index) {
        axisent e = laidout(w->cols, index);
        EXPECT_NE(e.index, -2) << "column " << index << " not laid out";
        return e;
    }
    axisent row(s16 index) {
        axisent e = laidout(w->rows, index);
        EXPECT_NE(e.index, -2) << "row " << index << " not laid out";
        return e;
    }
    void colwidths(std::vector<sizerun> r) {
        vxfree(ws->colsz);
        ws->colsz = static_cast<sizerun *>(erralloc(u32(r.size() * sizeof(sizerun))));
        memcpy(ws->colsz, r.data(), r.size() * sizeof(sizerun));
        ws->ncolsz = s16(r.size());
        relayout();
    }
};

using Sel = std::vector<std::vector<int>>;

TEST_F(WinEdit, EntriesAreEnteredAndTraced) {
    type("12");
    EXPECT_TRUE(active());
    key(13);
    EXPECT_FALSE(active());
    EXPECT_EQ(at(0, 0), 12);
    EXPECT_EQ(lines(), "put 12, A1|");
    EXPECT_EQ(ws->modified, 1);
    // A word, its quote doubled in the recorded line.
    ssmovecursor(w, 0xE90B, 1, 0, 0, 0);
    type("a\"b");
    key(13);
    EXPECT_EQ(text(1, 0), "a\"b");
    EXPECT_EQ(lines(), "put \"a\"\"b\", A2|");
    // A formula: twice A1.
    ssmovecursor(w, 0xE90B, 2, 0, 0, 0);
    type("=A1*2");
    key(10);
    EXPECT_EQ(at(2, 0), 24);
    EXPECT_EQ(lines(), "put \"=A1*2\", A3|");
    // A text that reads as a number loads with a leading quote and stays a
    // text when entered again.
    ssmovecursor(w, 0xE90B, 3, 0, 0, 0);
    type("\"42");
    key(13);
    EXPECT_EQ(text(3, 0), "42");
    initedit(w, 1);
    EXPECT_EQ(field(), "\"42");
    w->editfield.k.field.flags |= EDF_CHANGED;
    ctactivate(&w->ctx, &w->editfield, 1);
    key(13);
    EXPECT_EQ(text(3, 0), "42");
    // The field shows the cell of the cursor after a move.
    ssmovecursor(w, 0xE90B, 2, 0, 0, 0);
    EXPECT_EQ(field(), "=A1*2");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(w->reftext + 1), w->reftext[0]), "A3");
}

TEST_F(WinEdit, RefusedEntries) {
    // A syntax error keeps the text, the field keeps the keyboard and the
    // parser's error range is selected.
    type("=1+*2");
    key(13);
    EXPECT_TRUE(active());
    EXPECT_EQ(field(), "=1+*2");
    EXPECT_EQ(w->editfield.k.field.selstart, s32(lastestart));
    EXPECT_EQ(w->editfield.k.field.selend, s32(lasteend));
    EXPECT_LT(lastestart, lasteend);
    // Escape discards the typing.
    key(27);
    EXPECT_FALSE(active());
    EXPECT_EQ(field(), "");
    EXPECT_EQ(text(0, 0), "<none>");
    // A locked cell of a protected sheet: the engine's 1015.
    reset_errors();
    ws->protect = 1;
    ASSERT_TRUE(put(0, 0, "5"));
    getcell(ws, 0, 0);
    apitem->flags |= CF_LOCKED;
    type("7");
    key(13);
    EXPECT_EQ(lerror, 1015);
    EXPECT_EQ(ftext(0, 0), "5");
    ws->protect = 0;
    // Too long to record: 1077, the text stays.
    reset_errors();
    ssmovecursor(w, 0xE90B, 5, 0, 0, 0);
    key(27);
    std::string longtext(300, 'x');
    type(longtext);
    key(13);
    EXPECT_EQ(lerror, 1077);
    EXPECT_TRUE(active());
    EXPECT_EQ(field(), longtext);
    EXPECT_EQ(text(5, 0), "<none>");
    key(27);
    // A formula too long to record is entered; 1076 with a learn window.
    reset_errors();
    learnwind = learnwindow();
    std::string f = "=1";
    for (int i = 0; i < 7; i++) f += "+1.0000000000000000000000000000000000000";
    ASSERT_GT(f.size(), 255u);
    type(f);
    key(13);
    EXPECT_EQ(lerror, 1076);
    EXPECT_FALSE(active());
    EXPECT_NE(ftext(5, 0), "<none>");
    EXPECT_EQ(lines(), "");
    learnwind = nullptr;
    // A field holding 1023 characters takes no more: a beep.
    key(27);
    type(std::string(1023, '1'));
    lines();
    type("2");
    EXPECT_EQ(lines(), "beep|");
    EXPECT_EQ(field().size(), 1023u);
}

TEST_F(WinEdit, CommandLinesAndTheDeleteKey) {
    // BackSpace outside a field runs text 1261.
    key(8);
    EXPECT_EQ(lines(), "clear|");
    // Control+Return runs the field as a command line.
    type("recalc");
    key(13, 1);
    EXPECT_FALSE(active());
    EXPECT_EQ(lines(), "recalc|");
    // A failing line comes back into the field, changed and active.
    type("frobnicate 3");
    key(13, 1);
    EXPECT_TRUE(active());
    EXPECT_EQ(field(), "frobnicate 3");
    EXPECT_TRUE(w->editfield.k.field.flags & EDF_CHANGED);
}

TEST_F(WinEdit, CursorMovesOnAfterAnEntry) {
    // automove: a single cell moves on over the whole sheet.
    automove = 1;
    type("1");
    key(13);
    EXPECT_EQ(rrr, 1);
    EXPECT_EQ(ccc, 0);
    // Linefeed keeps the single cell, even with automove.
    type("2");
    key(10);
    EXPECT_EQ(rrr, 1);
    EXPECT_EQ(at(1, 0), 2);
    automove = 0;
    // Inside B2:C3 and E5: down the columns, then on to the next block.
    ssmovecursor(w, 0xF83B, 1, 1, 0, 0);
    ssmovecursor(w, 0x133B, 2, 2, 0, 0);
    ssmovecursor(w, 0x383B, 4, 4, 0, 0);
    w->cursel = &w->sel;
    rrr = 1, ccc = 1;
    std::vector<std::pair<int, int>> walk;
    for (int i = 0; i < 5; i++) {
        key(13);
        walk.push_back({rrr, ccc});
    }
    EXPECT_EQ(walk, (std::vector<std::pair<int, int>>{{2, 1}, {1, 2}, {2, 2}, {4, 4}, {1, 1}}));
    EXPECT_EQ(sel(), (Sel{{1, 1, 2, 1, 2}, {1, 4, 4, 4, 4}}));
    // Shift+Tab walks back along the rows.
    walk.clear();
    for (int i = 0; i < 3; i++) {
        key(9, 2);
        walk.push_back({rrr, ccc});
    }
    EXPECT_EQ(walk, (std::vector<std::pair<int, int>>{{4, 4}, {2, 2}, {2, 1}}));
}

TEST_F(WinEdit, PointingInsertsReferences) {
    type("=");
    click(cell(1, 1));
    EXPECT_EQ(field(), "=B2");
    click(cell(2, 2));
    EXPECT_EQ(field(), "=B2+C3");
    EXPECT_EQ(sel(), (Sel{{1, 0, 0, 0, 0}}));  // the pointed blocks are gone
    key(27);
    // The multiply icon between the clicks.
    type("=");
    click(cell(1, 1));
    const rctg &ic = w->editicons;
    const s16 b = w->editiconsize;
    const coor star = mkcoor(s16(ic.left + 3 * (b + 1) + b / 2), s16((ic.top + ic.bottom) / 2));
    ASSERT_EQ(whichbutton(w, star), 3);
    apmdown(&w->w, star, 0);
    EXPECT_EQ(w->iconpressed, 3);
    apmup(&w->w, star, 0);
    EXPECT_EQ(w->iconpressed, -2);
    click(cell(2, 2));
    EXPECT_EQ(field(), "=B2*C3");
    key(27);
    // A drag replaces the reference as it grows.
    type("=");
    apmdown(&w->w, cell(1, 1), 0);
    EXPECT_EQ(field(), "=B2");
    apmmove(&w->w, cell(2, 2), 64);
    EXPECT_EQ(field(), "=B2..C3");
    apmmove(&w->w, cell(3, 2), 64);
    EXPECT_EQ(field(), "=B2..C4");
    apmup(&w->w, cell(3, 2), 0);
    EXPECT_EQ(field(), "=B2..C4");
    key(27);
    // The absolute icon cycles the reference before the caret.
    type("=");
    click(cell(1, 1));
    const coor dollar = mkcoor(s16(ic.left + 5 * (b + 1) + b / 2), s16((ic.top + ic.bottom) / 2));
    std::vector<std::string> seen;
    for (int i = 0; i < 4; i++) {
        click(dollar);
        seen.push_back(field());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"=$B$2", "=B$2", "=$B2", "=B2"}));
    // A press that leaves its icon is released there: nothing happens.
    apmdown(&w->w, dollar, 0);
    apmmove(&w->w, star, 64);
    EXPECT_EQ(w->iconpressed, -2);
    apmup(&w->w, star, 0);
    EXPECT_EQ(field(), "=B2");
}

TEST_F(WinEdit, PointerZonesAndClicks) {
    apmmove(&w->w, cell(2, 2), 0);
    EXPECT_EQ(curcursor, 1);
    const axisent &b = col(1);
    apmmove(&w->w, mkcoor(b.last, coor_v(cell(-1, 0))), 0);
    EXPECT_EQ(curcursor, 4);
    const axisent &r = row(2);
    apmmove(&w->w, mkcoor(coor_h(cell(0, -1)), r.last), 0);
    EXPECT_EQ(curcursor, 3);
    apmmove(&w->w, mkcoor(s16((w->editrect.left + w->editrect.right) / 2), s16((w->editrect.top + w->editrect.bottom) / 2)), 0);
    EXPECT_EQ(curcursor, 6);
    // Clicks: plain, Control adds, Shift extends from the anchor.
    click(cell(1, 1));
    click(cell(3, 3), 1);
    click(cell(4, 5), 2);
    EXPECT_EQ(sel(), (Sel{{1, 1, 1, 1, 1}, {1, 3, 4, 3, 5}}));
    EXPECT_EQ(rrr, 3);
    // With an object selected Shift+click is a plain click.
    chart obj{};
    mk_set_object(&w->sel, &obj);
    click(cell(2, 2), 2);
    EXPECT_EQ(sel(), (Sel{{1, 2, 2, 2, 2}}));
    // The heading corner: all cells, then with a double click the sheet.
    const coor corner = mkcoor(coor_h(cell(0, -1)), coor_v(cell(-1, 0)));
    click(corner);
    EXPECT_EQ(sel(), (Sel{{1, 0, 32767, 0, 32767}}));
    click(corner, 4);
    EXPECT_EQ(sel()[0][0], MK_SHEET);
    // Clicks outside the sheet do nothing harmful.
    click(mkcoor(-50, -50));
    click(mkcoor(30000, 30000));
    EXPECT_GE(rrr, 0);
}

TEST_F(WinEdit, DragExtendsAndScrolls) {
    apmdown(&w->w, cell(1, 1), 0);
    apmmove(&w->w, cell(3, 2), 64);
    EXPECT_EQ(sel(), (Sel{{1, 1, 3, 1, 2}}));
    // Below the window: the block grows past the last shown row and the
    // window is asked to scroll there.
    const s16 lastfull = w->rows.lastfull;
    apmmove(&w->w, mkcoor(coor_h(cell(0, 2)), s16(H + 40)), 64);
    apmup(&w->w, mkcoor(coor_h(cell(0, 2)), s16(H + 40)), 0);
    EXPECT_GT(sel()[0][2], lastfull);
    EXPECT_EQ(rrr, 1);
}

TEST_F(WinEdit, SizeDrags) {
    // A column boundary: the width command for the column, in twips, and
    // the column takes it. The cursor frame of C1 moves with its cell and
    // stays drawn.
    click(cell(0, 2));
    lines();
    ASSERT_EQ(w->framecount, 1);
    const rctg before = w->cursorframe;
    const s16 y = coor_v(cell(-1, 0));
    const s16 bx = col(1).last, px = fetch_colsize(w, 1);
    apmdown(&w->w, mkcoor(bx, y), 0);
    EXPECT_EQ(curcursor, 4);
    apmmove(&w->w, mkcoor(s16(bx + 20), y), 64);
    apmup(&w->w, mkcoor(s16(bx + 20), y), 0);
    const s32 tw = ssd2t(w->w.port.zdpix, px + 20);
    EXPECT_EQ(lines(), "width range B1, " + std::to_string(tw) + "|");
    EXPECT_EQ(ssrctwips(ws->colsz, 1), tw);
    EXPECT_TRUE(ws->modified);
    EXPECT_EQ(w->framecount, 1);
    EXPECT_EQ(w->cursorframe.left, before.left + 20);
    EXPECT_EQ(w->cursorframe.right, before.right + 20);
    // Below zero: 0, the column is hidden.
    const s16 bx2 = col(1).last;
    apmdown(&w->w, mkcoor(bx2, y), 0);
    apmup(&w->w, mkcoor(s16(bx2 - 500), y), 0);
    EXPECT_EQ(lines(), "width range B1, 0|");
    EXPECT_EQ(ssrctwips(ws->colsz, 1), 0);
    colwidths({{-1, 780}, {LASTRC, 1480}});
    // With B:D selected as whole columns, a boundary among them sets all
    // three; one outside them adds a second command.
    click(cell(-1, 1));
    click(cell(-1, 3), 2);
    lines();
    ASSERT_EQ(sel(), (Sel{{1, 0, 32767, 1, 3}}));
    const s16 cx = col(2).last, cpx = fetch_colsize(w, 2);
    apmdown(&w->w, mkcoor(cx, y), 0);
    apmup(&w->w, mkcoor(s16(cx + 10), y), 0);
    const s32 cw = ssd2t(w->w.port.zdpix, cpx + 10);
    EXPECT_EQ(lines(), "width range B1..D32768, " + std::to_string(cw) + "|");
    for (s16 k = 1; k <= 3; k++) EXPECT_EQ(ssrctwips(ws->colsz, k), cw) << k;
    const s16 fx = col(5).last, fpx = fetch_colsize(w, 5);
    apmdown(&w->w, mkcoor(fx, y), 0);
    apmup(&w->w, mkcoor(s16(fx + 4), y), 0);
    const std::string fw = std::to_string(ssd2t(w->w.port.zdpix, fpx + 4));
    EXPECT_EQ(lines(), "width range B1..D32768, " + fw + "|width range F1, " + fw + "|");
    // A row boundary.
    ssmovecursor(w, 0xF83B, 0, 0, 0, 0);
    lines();
    const s16 ry = row(2).last, rpx = fetch_rowsize(w, 2);
    const s16 x = coor_h(cell(0, -1));
    apmdown(&w->w, mkcoor(x, ry), 0);
    EXPECT_EQ(curcursor, 3);
    apmup(&w->w, mkcoor(x, s16(ry + 5)), 0);
    EXPECT_EQ(lines(), "height range A3, " + std::to_string(ssd2t(w->w.port.zdpiy, rpx + 5)) + "|");
}

TEST_F(WinEdit, HiddenColumnsAndTheHeadingColumn) {
    // Column C hidden: the boundary right of B pulls C open.
    colwidths({{-1, 780}, {1, 1480}, {2, 0}, {LASTRC, 1480}});
    const s16 bx = col(1).last;
    const s16 y = coor_v(cell(-1, 0));
    apmdown(&w->w, mkcoor(bx, y), 0);
    EXPECT_EQ(wdcol, 2);
    apmup(&w->w, mkcoor(s16(bx + 30), y), 0);
    EXPECT_EQ(lines(), "width range C1, " + std::to_string(ssd2t(w->w.port.zdpix, 30)) + "|");
    // The row-number column at width 0: a press within 3 pixels of the
    // area's left edge drags it.
    colwidths({{-1, 0}, {LASTRC, 1480}});
    ASSERT_NE(w->cols.ents[0].index, -1);
    apmdown(&w->w, mkcoor(s16(w->cols.first + 1), y), 0);
    EXPECT_EQ(curcursor, 4);
    EXPECT_EQ(wdcol, -1);
    apmup(&w->w, mkcoor(s16(w->cols.first + 40), y), 0);
    EXPECT_EQ(lines(), "width heading " + std::to_string(ssd2t(w->w.port.zdpix, 40)) + "|");
    // Headings off: no drag starts.
    colwidths({{-1, 780}, {LASTRC, 1480}});
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] | VF_NOHEADINGS);
    relayout();
    const s16 b2 = col(1).last;
    apmdown(&w->w, mkcoor(b2, s16(w->rows.first + 2)), 0);
    EXPECT_EQ(curcursor, 1);
    apmup(&w->w, mkcoor(b2, s16(w->rows.first + 2)), 0);
    EXPECT_EQ(lines(), "");
}

TEST_F(WinEdit, Navigator) {
    for (s16 r = 0; r < 10; r++) ASSERT_TRUE(put(r, 0, "1"));
    ASSERT_TRUE(put(20, 0, "1"));
    ASSERT_TRUE(put(5, 3, "1"));
    rrr = ccc = 0;
    const rctg &n = w->navrect;
    ASSERT_NE(n.top, -2);
    const s16 mx = s16((n.left + n.right) / 2), my = s16((n.top + n.bottom) / 2);
    const coor right = mkcoor(n.right - 1, my), up = mkcoor(mx, s16(n.top + 1)), left = mkcoor(s16(n.left + 1), my),
               down = mkcoor(mx, s16(n.bottom - 1));
    auto go = [&](coor p) {
        click(p);
        return std::make_pair(int(rrr), int(ccc));
    };
    using P = std::pair<int, int>;
    EXPECT_EQ(go(down), P(9, 0));    // the end of the run
    EXPECT_EQ(go(down), P(20, 0));   // the next filled cell
    EXPECT_EQ(go(down), P(32767, 0));
    EXPECT_EQ(go(up), P(20, 0));     // from beyond the last stored row
    EXPECT_EQ(sel(), (Sel{{1, 20, 20, 0, 0}}));
    ssmovecursor(w, 0xE90B, 5, 1, 0, 0);
    EXPECT_EQ(go(right), P(5, 3));   // from an empty cell to the first filled one
    ssmovecursor(w, 0xE90B, 30, 3, 0, 0);
    EXPECT_EQ(go(up), P(5, 3));      // the last stored row is empty here: on up
    EXPECT_EQ(go(left), P(5, 0));
    // A release away from the triangle does nothing.
    apmdown(&w->w, down, 0);
    apmup(&w->w, up, 0);
    EXPECT_EQ(rrr, 5);
    EXPECT_EQ(w->navpressed, 0);
    // With titles above row 4, up from row 4 lands on row 1.
    w->view[4] = 0, w->view[5] = 2;
    w->view[VIEW_FLAGS] = s16(w->view[VIEW_FLAGS] & ~VF_NOTITLEROWS);
    relayout();
    ssmovecursor(w, 0xE90B, 3, 0, 0, 0);
    EXPECT_EQ(go(up), P(0, 0));
}

// A control that lies on no object of the sheet (one deleted) gives the
// keyboard back: the key goes to the edit bar.
TEST_F(WinEdit, KeysForASheetControlThatIsGoneGoToTheEditBar) {
    ctrl c{};
    c.ctkind = CT_FIELD;
    w->ctx.active = &c;  // active, but on no object of the sheet
    lines();
    key('a');
    EXPECT_EQ(lines(), "");
    EXPECT_TRUE(active());
    EXPECT_EQ(field(), "a");
    w->ctx.active = nullptr;
}

}  // namespace
