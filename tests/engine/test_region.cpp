// Region walker and block operations.
#include <cstring>
#include <limits>
#include <vector>

#include "shell/event.h"
#include "engine/clip.h"
#include "engine/errforms.h"
#include "engine/insdel.h"
#include "engine/parse.h"
#include "engine/parser.h"
#include "engine/reftext.h"
#include "engine/region.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "lib/custfmt.h"
#include "lib/numfmt.h"
#include "engine_fixture.h"
#include "objects/objects.h"
#include "sheetwin/sheetwin.h"
#include "support/window_util.h"

using RegionTest = EngineTest;

namespace {

std::vector<std::string> visits;
int stop_after = -1;

u16 note_cell() {
    visits.push_back("c" + std::to_string(zblk.row) + "," + std::to_string(zblk.col));
    if (stop_after >= 0 && int(visits.size()) >= stop_after) return 0;
    return 1;
}
u16 note_pre() {
    visits.push_back("pre" + std::to_string(zblk.row));
    return 1;
}
u16 note_post() {
    visits.push_back("post" + std::to_string(zblk.row));
    return 1;
}
u16 note_row() {
    visits.push_back("r" + std::to_string(zblk.row) + ":" + std::to_string(zblk.first) + "-" +
                     std::to_string(zblk.last));
    return 1;
}

void walk(wsrec *ws, blk b, zfunc fn, zfunc pre = nullptr, zfunc post = nullptr) {
    zblk = zblkrec{};
    zblk.sheet = ws;
    zblk.block = b;
    zblk.fn = fn;
    zblk.prefn = pre;
    zblk.postfn = post;
}

}  // namespace

class WalkTest : public EngineTest {
protected:
    wsrec *ws = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        visits.clear();
        stop_after = -1;
        ws = sheet();
        // Row 0: columns 1-3; row 2: column 5 only; rows 1 and 3 none.
        for (s16 c = 1; c <= 3; c++) ASSERT_TRUE(num(ws, 0, c, c));
        ASSERT_TRUE(num(ws, 2, 5, 5));
        ASSERT_TRUE(ssvcheck(ws, 3));
    }
};

TEST_F(WalkTest, VisitsStoredCellsAndSetsClipped) {
    walk(ws, blk{0, 9, 2, 5}, note_cell, note_pre, note_post);
    EXPECT_EQ(get_region(), 1);
    std::vector<std::string> want = {"pre0", "c0,2", "c0,3", "post0", "pre2", "c2,5", "post2"};
    EXPECT_EQ(visits, want);
    EXPECT_EQ(zblk.clipped, 1);

    // Inside the stored bounds of a stored row: nothing clipped.
    visits.clear();
    walk(ws, blk{0, 0, 1, 3}, note_cell);
    get_region();
    EXPECT_EQ(zblk.clipped, 0);
    EXPECT_EQ(visits.size(), 3u);
}

TEST_F(WalkTest, RowLeftOfTheBlockGetsNoCalls) {
    walk(ws, blk{0, 2, 4, 9}, note_cell, note_pre, note_post);
    get_region();
    std::vector<std::string> want = {"pre2", "c2,5", "post2"};
    EXPECT_EQ(visits, want);
}

TEST_F(WalkTest, ACallbackReturningZeroStopsAtOnce) {
    stop_after = 2;
    walk(ws, blk{0, 9, 0, 9}, note_cell, nullptr, note_post);
    EXPECT_EQ(get_region(), 0);
    std::vector<std::string> want = {"c0,1", "c0,2"};
    EXPECT_EQ(visits, want);
}

TEST_F(WalkTest, RowsWalk) {
    walk(ws, blk{0, 32767, 0, 32767}, note_row);
    EXPECT_EQ(get_rows(), 1);
    std::vector<std::string> want = {"r0:1-3", "r2:5-5"};
    EXPECT_EQ(visits, want);
}

namespace {
wsrec *inner_sheet;
u16 inner_seen;
u16 count_inner() {
    inner_seen++;
    return 1;
}
u16 nested() {
    blk outer = zblk.block;
    {
        zblkguard keep;
        zblk.sheet = inner_sheet;
        zblk.block = blk{0, 32767, 0, 32767};
        zblk.fn = count_inner;
        get_region();
    }
    visits.push_back(zblk.block.r1 == outer.r1 && zblk.fn == nested ? "same" : "changed");
    return 1;
}
}  // namespace

TEST_F(WalkTest, AWalkInsideAWalkRestoresTheWalker) {
    inner_sheet = sheet("Inner");
    ASSERT_TRUE(num(inner_sheet, 0, 0, 1));
    ASSERT_TRUE(num(inner_sheet, 1, 0, 1));
    inner_seen = 0;
    walk(ws, blk{0, 0, 1, 2}, nested);
    get_region();
    EXPECT_EQ(inner_seen, 4u);
    std::vector<std::string> want = {"same", "same"};
    EXPECT_EQ(visits, want);
    EXPECT_EQ(zblk.sheet, ws);
}

TEST_F(WalkTest, LockedCellsAreReportedWithTheirName) {
    getcell(ws, 2, 5);
    apitem->flags |= CF_LOCKED;
    getcell(ws, 0, 3);
    apitem->flags |= CF_LOCKED;
    ws->protect = 1;
    struct { u16 style; const char *name; } table[] = {{RS_A1, "D1"}, {RS_R1C1, "R1C4"}};
    for (auto &t : table) {
        ws->refstyle = t.style;
        reset_errors();
        walk(ws, blk{0, 5, 0, 9}, blank_item);
        EXPECT_EQ(get_blank(0), 0);
        EXPECT_EQ(lock_count, 2);
        EXPECT_EQ(lerror, 1020);
        EXPECT_EQ(S(scerrstr), S(getmess(1020)) + t.name);
        EXPECT_EQ(S(scerrstr), std::string("Locked cell: ") + t.name);
        EXPECT_EQ(ws->ncells, 4u);  // nothing changed
    }
    // Unprotected, the same block is emptied.
    ws->protect = 0;
    walk(ws, blk{0, 5, 0, 9}, blank_item);
    EXPECT_EQ(get_blank(0), 1);
    EXPECT_EQ(ws->ncells, 0u);
    EXPECT_EQ(ws->rowtab[0], nullptr);
}

TEST_F(WalkTest, UsedExtentAndLimitedBlocks) {
    www = ws;
    getmax(1);
    EXPECT_EQ(row_max, 2);
    EXPECT_EQ(col_max, 5);
    blk b{0, 32767, 0, 32767};
    sslimblk(ws, &b);
    EXPECT_EQ(b.r2, 2);
    EXPECT_EQ(b.c2, 5);
    blk fixed{0, 1, 0, 32767};
    sslimblk(ws, &fixed);
    EXPECT_EQ(fixed.r2, 1);
    EXPECT_EQ(fixed.c2, 3);
}

TEST_F(RegionTest, ActiveExtentCountsAnchoredObjects) {
    wsrec *ws = sheet();
    chart *obj = static_cast<chart *>(erralloc(sizeof(chart)));
    obj->chkind = CHK_CHART;
    obj->anchor = blk{3, 40, 1, 6};
    chart *gone = static_cast<chart *>(erralloc(sizeof(chart)));
    gone->chkind = CHK_LINE | CHK_CLEARED;  // cleared: absent
    gone->anchor = blk{0, 900, 0, 900};
    obj->next = gone;
    ws->objs = obj;
    www = ws;
    getactive();
    EXPECT_EQ(row_max, 40);
    EXPECT_EQ(col_max, 6);
    ws->objs = nullptr;
    vxfree(obj);
    vxfree(gone);
}

TEST_F(RegionTest, MakeblanksRefusesAHugeBlockAtOnce) {
    wsrec *ws = sheet();
    zblk = zblkrec{};
    zblk.sheet = ws;
    zblk.block = blk{0, 32767, 0, 32767};
    u32 before = errcount;
    EXPECT_EQ(makeblanks(), 0);
    EXPECT_EQ(errcount, before + 1);
    EXPECT_EQ(lerror, 21);
    EXPECT_EQ(ws->lastrow, -1);  // nothing was allocated
    zblk.block = blk{2, 4, 1, 3};
    EXPECT_EQ(makeblanks(), 1);
    EXPECT_EQ(ws->lastrow, 4);
    EXPECT_EQ(ws->rowtab[3]->c1, 1);
    EXPECT_EQ(ws->rowtab[3]->c2, 3);
    EXPECT_EQ(ws->ncells, 0u);
}

namespace {
std::string written;
int fail_at = -1;
u16 writer(const uchar *chars, u32 n) {
    if (fail_at >= 0 && int(written.size()) >= fail_at) return 0;
    written.append(reinterpret_cast<const char *>(chars), n);
    written += '|';
    return 1;
}
}  // namespace

TEST_F(RegionTest, BlockAsText) {
    wsrec *ws = sheet();
    for (s16 r = 0; r < 2; r++)
        for (s16 c = 0; c < 2; c++) ASSERT_TRUE(num(ws, r, c, r * 2 + c));
    written.clear();
    fail_at = -1;
    EXPECT_EQ(sswrttext(packrc(0, 1), packrc(0, 1), ws, writer), 1);
    // A write a row: its texts with a tab between them and a line feed.
    EXPECT_EQ(written, "0.00\t1.00\n|2.00\t3.00\n|");

    // A failed write ends with 0, as does an abort between rows.
    written.clear();
    fail_at = 1;
    EXPECT_EQ(sswrttext(packrc(0, 1), packrc(0, 1), ws, writer), 0);
    fail_at = -1;
    written.clear();
    loop_test_abort_after(0);
    EXPECT_EQ(sswrttext(packrc(0, 1), packrc(0, 1), ws, writer), 0);
    EXPECT_EQ(written, "0.00\t1.00\n|");

    L t("a\tb\nc\rd");
    sstabsafe(t);
    EXPECT_EQ(S(t), "a b c d");
}

// The text of every cell the quick way and through format_item: numbers of
// every size (integers, negatives, the edges of 10^15 and 2^53, fractions,
// infinities) under formats set per column and per cell, dates, texts
// short, long, with tabs and with a custom format, errors, formulas with
// their values or their text shown, and cells of attributes only. The two
// ways write the same bytes, tell the same changes and leave the same cell
// fetched.
TEST_F(RegionTest, QuickCellTextsAreThoseOfTheFormatter) {
    wsrec *ws = sheet();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values = {0, -0.0, 1, -1, 7, 0.1, 0.09999999999999999, 0.5, -0.25, 11.25, 1.05,
                                        1.0 / 3, -2.0 / 3, 0.30000000000000004, 0.001, 1e-7, 123456.789, 1e14,
                                        99999999999999.99, 999999999999999.0, 999999999999999.9, -999999999999999.0,
                                        1e15, 1e15 + 2, 9007199254740992.0, 9007199254740993.0, -9007199254740992.0,
                                        1e16, 1e21, 1.7976931348623157e308, 5e-324, 45000.75, inf, -inf};
    uchar pct[LSTR_BUF];
    c2pcopy("0.00%;-0.0%;0;\"x\"@", pct);
    ASSERT_EQ(custom_parse(pct), -1);
    stylerec sp = ws->styles[0];
    sp.fmttext = pct;
    u16 custom;
    ASSERT_TRUE(ssstylealloc(ws, &sp, &custom));
    // Column formats: General (as entered: 0 decimals), General with
    // thousands, zero blank, parentheses or negative decimals, Fixed,
    // Currency, Percent, Scientific, a date, a time, a custom format.
    const u16 colfmt[] = {0x0000, 0x000F, 0x0200, 0x0400, 0x0100, 0x8003, 0x0012, 0x0022, 0x0031,
                          0x0043, 0x0050, 0x00A0, 0x00E0, 0x3000 | 0x0800};
    const s16 ncols = s16(sizeof colfmt / sizeof colfmt[0]);
    s16 r = 0;
    for (double v : values) {
        for (s16 c = 0; c < ncols; c++) {
            cellrec p = proto(colfmt[c], colfmt[c] == 0x00E0 ? custom : 0);
            // A cell's own format across the column's: every seventh cell.
            if ((r + c) % 7 == 0) p.fmt = u16(p.fmt ^ 0x0200);
            p.v.num = v;
            ASSERT_TRUE(enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0));
            getcell(ws, r, c);
            apitem->v.num = v;  // infinities too
        }
        r++;
    }
    const char *texts[] = {"a", "", "word with a\ttab", "a text longer than the short form holds",
                           "line\nbreak", "12.5", "-3", "#N/A", "\xE9t\xE9"};
    for (const char *t : texts) {
        for (s16 c = 0; c < ncols; c++) {
            cellrec p = proto(colfmt[c], colfmt[c] == 0x00E0 ? custom : 0);
            L s(t);
            ASSERT_TRUE(enter_item(ws, r, c, s.b, &p, EK_TEXT, 0));
        }
        r++;
    }
    ssstylefree(ws, custom);  // the cells hold it now
    for (u16 code : {u16(ERR_NA), u16(ERR_DIV0), u16(7)}) {
        cellrec p = proto();
        ASSERT_TRUE(entererror(ws, r, 0, &p, code));
        ASSERT_TRUE(entererror(ws, r, 2, &p, code));
        r++;
    }
    static const u8 code1[] = {3, 0, 0, 0, 0, 255};
    for (double v : {2.5, 42.0, -1e15}) {
        ASSERT_TRUE(formula(ws, r, 1, code1, 6, v));
        apitem->fmt = 0;  // General
        ASSERT_TRUE(num(ws, r, 3, v));
        r++;
    }
    // Attributes only: inside a row, at its end, and a whole row of them.
    for (s16 c : {s16(1), s16(4)}) {
        ASSERT_TRUE(enter_vector(ws, 2, c, c));
        blanker(ws, epitem, 1);
        epitem->flags = CK_ATTR;
        ssstyleinc(ws, 0);
        ws->ncells++;
    }
    ASSERT_TRUE(enter_vector(ws, r, 0, 3));
    epitem->flags = CK_ATTR;
    ssstyleinc(ws, 0);
    ws->ncells++;
    r += 2;
    // The last cell written is one the quick way takes.
    ASSERT_TRUE(text(ws, r, 2, "last"));

    struct result {
        std::string text;
        s32 ctl[2], inf[2];
        cellrec fetched;
        bool found;
    };
    auto write = [&](bool quick) {
        wrttextfast = quick;
        written.clear();
        fail_at = -1;
        aitem = zero_item;
        EXPECT_EQ(sswrttext(packrc(0, r), packrc(0, s16(ncols + 1)), ws, writer), 1);
        wrttextfast = true;
        result o{written, {wrttextchanged.ctlrow, wrttextchanged.ctlcol}, {wrttextchanged.infrow, wrttextchanged.infcol},
                 aitem, apitem != nullptr};
        return o;
    };
    for (u16 vf : {u16(ws->view[VIEW_FLAGS] | VF_VALUES), u16(ws->view[VIEW_FLAGS] & ~VF_VALUES)}) {
        ws->view[VIEW_FLAGS] = vf;
        for (u8 sep : {u8('.'), u8(',')}) {
            decimal_separator = sep;
            const result slow = write(false), quick = write(true);
            ASSERT_EQ(quick.text, slow.text) << "view flags " << vf << " separator " << sep;
            EXPECT_EQ(std::vector<s32>(quick.ctl, quick.ctl + 2), std::vector<s32>(slow.ctl, slow.ctl + 2));
            EXPECT_EQ(std::vector<s32>(quick.inf, quick.inf + 2), std::vector<s32>(slow.inf, slow.inf + 2));
            EXPECT_EQ(memcmp(&quick.fetched, &slow.fetched, sizeof(cellrec)), 0);
            EXPECT_EQ(quick.found, slow.found);
        }
    }
    decimal_separator = '.';
    // Spot checks of what both wrote.
    ws->view[VIEW_FLAGS] |= VF_VALUES;
    const result w = write(true);
    EXPECT_NE(w.text.find("\n|11.25\t11.25\t11.25\t"), std::string::npos) << w.text.substr(0, 400);
    EXPECT_NE(w.text.find("\n|-999,999,999,999,999\t-999999999999999\t-999,999,999,999,999\t"), std::string::npos);
    EXPECT_NE(w.text.find("\n|word with a tab\t"), std::string::npos);
}

namespace {
u16 count_cell() {
    visits.push_back("x");
    return 1;
}
}  // namespace

TEST_F(RegionTest, SelectionBlocksAreWalkedAndRepainted) {
    wsrec *ws = sheet();
    sswin *w = sheetwindow(ws);
    addblk(w, blk{0, 32767, 2, 3});   // whole columns
    addblk(w, blk{0, 0, 0, 0}, MK_OBJECT);
    addblk(w, blk{1, 2, 0, 32767});   // whole rows
    addblk(w, blk{4, 5, 4, 5});       // made to exist with flag 1
    visits.clear();
    EXPECT_EQ(winregion(w, count_cell, WR_MAKE, nullptr, 384, 276), 1);
    EXPECT_EQ(visits.size(), 4u);  // only the small block has cells
    // The three cell blocks, queued as spilling changes, become whole rows:
    // the first (rows -1 to 32767) holds the others.
    EXPECT_EQ(queued(ws), (std::vector<std::vector<int>>{{-1, LASTRC, 0, LASTRC, 0x124}}));
    free_pntflags(ws);
    EXPECT_EQ(ws->lastrow, 5);

    // With the locked-cell check on a protected sheet the walk stops.
    ASSERT_TRUE(num(ws, 4, 4, 1, CF_LOCKED));
    ws->protect = 1;
    EXPECT_EQ(winregion(w, count_cell, WR_CHECK, nullptr, 384, 276), 0);
    EXPECT_EQ(lerror, 1020);

    // The copied list matches, and freeing empties it.
    mkblk copy{};
    ASSERT_TRUE(sscpymkblk(&w->sel, &copy));
    blk a, b, c;
    EXPECT_TRUE(enclose3blks(&copy, &a, &b, &c));
    EXPECT_EQ(a.c1, 2);
    EXPECT_EQ(b.r1, 1);
    EXPECT_EQ(c.r2, 5);
    blk one;
    EXPECT_TRUE(enclose1blk(&copy, &one));
    EXPECT_EQ(one.c2, 3);
    free_mkblks(&copy);
    EXPECT_EQ(copy.kind, MK_EMPTY);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_FALSE(enclose1blk(&copy, &one));

    free_mkblks(&w->sel);
    ssfree_window(w);
}

TEST_F(RegionTest, UndoRecordNamesTheSheetBySerial) {
    wsrec *ws = sheet();
    www = ws;
    rrr = 3;
    ccc = 4;
    redo = 1;
    sssetupundo(UNDO_CLEAR);
    EXPECT_EQ(undo, UNDO_CLEAR);
    EXPECT_EQ(redo, 0);
    EXPECT_EQ(undoblk.ws, ws->serial);
    EXPECT_EQ(undorrr, 3);
    EXPECT_EQ(undoccc, 4);

    // Making the clear final empties the cleared cells.
    ASSERT_TRUE(text(ws, 0, 0, "a long text to be cleared"));
    getcell(ws, 0, 0);
    apitem->flags |= CF_CLEARED;
    mk_set_cells(&undomkblk, MK_CELLS, blk{0, 0, 0, 0});
    sskillundo();
    EXPECT_EQ(undo, UNDO_NONE);
    EXPECT_EQ(ws->ncells, 0u);
    EXPECT_EQ(ws->lastrow, -1);
}

TEST_F(RegionTest, SelectionIsCopiedIntoThePrivateUndoSheet) {
    wsrec *ws = sheet();
    ws->refstyle = 0;
    ws->view[VIEW_FLAGS] = 0x0100;
    ASSERT_TRUE(num(ws, 1, 1, 11));
    ASSERT_TRUE(text(ws, 2, 2, "a text longer than seven"));
    ASSERT_TRUE(num(ws, 5, 4, 54));
    ASSERT_TRUE(num(ws, 9, 9, 99));  // outside the selection
    rrr = 3;
    ccc = 3;
    u16 n = ssparser("B2*2");
    ASSERT_TRUE(n);
    ASSERT_TRUE(formula(ws, 3, 3, tokbuf, s16(n), 22));
    sswin *w = sheetwindow(ws);
    addblk(w, blk{1, 3, 1, 3});
    addblk(w, blk{5, 5, 4, 6});
    psswin = w;

    ASSERT_EQ(ssouttoundows(), 1);
    wsrec *u = undows;
    ASSERT_NE(u, nullptr);
    for (wsrec *x = firstws; x; x = x->next) EXPECT_NE(x, u) << "a private sheet is not listed";
    // The blocks at their own places.
    ASSERT_EQ(undomkblk.kind, MK_CELLS);
    EXPECT_EQ(undomkblk.b.r1, 1);
    EXPECT_EQ(undomkblk.b.c2, 3);
    ASSERT_NE(undomkblk.next, nullptr);
    EXPECT_EQ(undomkblk.next->b.r1, 5);
    EXPECT_EQ(undomkblk.next->b.c1, 4);
    EXPECT_EQ(undomkblk.next->b.c2, 6);
    EXPECT_EQ(undomkblk.next->next, nullptr);
    // The cells, and nothing from outside the selection.
    getcell(u, 1, 1);
    EXPECT_EQ(aitem.v.num, 11);
    getcell(u, 2, 2);
    EXPECT_EQ(S(celltext(&aitem)), "a text longer than seven");
    getcell(u, 3, 3);
    EXPECT_TRUE(aitem.flags & CF_FORMULA);
    EXPECT_EQ(aitem.v.num, 22);
    getcell(u, 5, 4);
    EXPECT_EQ(aitem.v.num, 54);
    getcell(u, 9, 9);
    EXPECT_EQ(aitem.flags, 0);
    EXPECT_EQ(u->ncells, 4u);
    expectok(u);
    // The look of the sheet it came from.
    EXPECT_EQ(u->refstyle, 0);
    EXPECT_EQ(u->view[VIEW_FLAGS], 0x0118);
    EXPECT_EQ(u->ncolsz, 2);
    EXPECT_EQ(u->colsz[1].twips, 1480);
    EXPECT_EQ(u->nstyles, 1);
    EXPECT_EQ(S(u->styles[0].fontname), S(ws->styles[0].fontname));
    EXPECT_EQ(u->header.source.r1, BLK_NONE);
    EXPECT_EQ(u->prtext.r2, BLK_NONE);
    EXPECT_EQ(u->gridwidth, 5);

    // A second copy replaces the first sheet and list.
    free_mkblks(&w->sel);
    mk_set_cells(&w->sel, MK_CELLS, blk{9, 9, 9, 9});
    ASSERT_EQ(ssouttoundows(), 1);
    ASSERT_NE(undows, nullptr);
    EXPECT_EQ(undomkblk.next, nullptr);
    getcell(undows, 9, 9);
    EXPECT_EQ(aitem.v.num, 99);
    getcell(undows, 1, 1);
    EXPECT_EQ(aitem.flags, 0);
    expectok(undows);
    expectok(ws);

    // Without a sheet window nothing is copied.
    psswin = nullptr;
    EXPECT_EQ(ssouttoundows(), 0);
    free_mkblks(&w->sel);
    ssfree_window(w);
}

TEST_F(RegionTest, EnclosingBlockOfCellsAndObjects) {
    chart o1{}, o2{};
    o1.anchor = blk{4, 6, 2, 3};
    o1.topfrac = 0;      // on the grid line above row 4
    o1.bottomfrac = 100;
    o1.leftfrac = 40;
    o1.rightfrac = 255;  // on the grid line right of column 3
    o2.anchor = blk{4, 8, 2, 2};
    o2.topfrac = 10;
    o2.bottomfrac = 20;
    o2.leftfrac = 30;    // further out than o1 on the same column
    o2.rightfrac = 50;
    mkblk n2{}, n1{};
    mk_set_object(&n1, &o1);
    mk_set_object(&n2, &o2);
    n1.next = &n2;
    blk b;
    u8 fr[4];
    encloseblk(&n1, &b, fr);
    EXPECT_EQ(b.r1, 3);
    EXPECT_EQ(fr[0], 255);
    EXPECT_EQ(b.r2, 8);
    EXPECT_EQ(fr[1], 20);
    EXPECT_EQ(b.c1, 2);
    EXPECT_EQ(fr[2], 30);
    EXPECT_EQ(b.c2, 4);
    EXPECT_EQ(fr[3], 0);
    // Without fractions asked for, the edges stay where the objects are.
    encloseblk(&n1, &b, nullptr);
    EXPECT_EQ(b.r1, 4);
    EXPECT_EQ(b.c2, 3);
    // A cell block fixes the fractions.
    mkblk cells{};
    mk_set_cells(&cells, MK_CELLS, blk{1, 2, 7, 9});
    n2.next = &cells;
    encloseblk(&n1, &b, fr);
    EXPECT_EQ(b.r1, 1);
    EXPECT_EQ(b.c2, 9);
    EXPECT_EQ(fr[0], 1);
    EXPECT_EQ(fr[1], 254);
    EXPECT_EQ(fr[2], 1);
    EXPECT_EQ(fr[3], 254);
}

TEST_F(RegionTest, DeletingKeepsTheDeletedCellsInTheUndoSheet) {
    wsrec *ws = sheet();
    ASSERT_TRUE(num(ws, 2, 0, 20));
    ASSERT_TRUE(num(ws, 4, 0, 40));
    sswin *w = sheetwindow(ws);
    addblk(w, blk{1, 2, 0, LASTRC});  // rows 2 and 3
    psswin = w;
    ASSERT_EQ(ssinsdel(0), 1);
    EXPECT_EQ(undo, UNDO_DELETE);
    getcell(ws, 2, 0);
    EXPECT_EQ(aitem.v.num, 40);  // row 5 moved up by two
    ASSERT_NE(undows, nullptr);
    getcell(undows, 2, 0);
    EXPECT_EQ(aitem.v.num, 20);
    expectok(undows);
    psswin = nullptr;
    free_mkblks(&w->sel);
    ssfree_window(w);
}
