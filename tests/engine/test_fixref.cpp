// Reference fixing: the endpoint rules, and formulas, names, stored blocks,
// anchors, charts and text fields after rows, columns or blocks move.
#include "engine/fixref.h"

#include <algorithm>
#include <random>
#include <vector>

#include "charts/charts.h"
#include "controls/controls.h"
#include "dump_util.h"
#include "engine/bytecode.h"
#include "engine/copy.h"
#include "engine/insdel.h"
#include "engine/parse.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "engine/unparse.h"
#include "engine_fixture.h"
#include "formula_util.h"
#include "objects/objects.h"
#include "vxcalc_util.h"
#include "vxtokens.h"

namespace {

class FixTest : public FormulaTest {
protected:
    void TearDown() override {
        // The test frees the objects it built: the sheet must not.
        if (ws) ws->objs = nullptr;
        FormulaTest::TearDown();
    }
    std::string nametext(u16 i) {
        namerec *n = ws->names[i];
        return ssunparsecode(ws, n->code(), u32(n->codelen1 - 1));
    }
    u16 delrows(s16 r1, s16 r2) { return ssdelins(packrc(r1, r2), packrc(0, LASTRC), ws, 0); }
    u16 insrows(s16 r1, s16 r2) { return ssdelins(packrc(r1, r2), packrc(0, LASTRC), ws, 1); }
    u16 delcols(s16 c1, s16 c2) { return ssdelins(packrc(0, LASTRC), packrc(c1, c2), ws, 0); }
    u16 inscols(s16 c1, s16 c2) { return ssdelins(packrc(0, LASTRC), packrc(c1, c2), ws, 1); }
};

}  // namespace

// ---- Endpoint rules ------------------------------------------------------------

TEST(FixRules, SingleIndex) {
    struct {
        s32 t, a, b;
        bool ins;
        s32 want;
    } cases[] = {
        {20, 10, 12, false, 17}, {5, 10, 12, false, 5},     {11, 10, 12, false, -1}, {10, 10, 12, false, -1},
        {12, 10, 12, false, -1}, {13, 10, 12, false, 10},   {10, 10, 12, true, 13},  {9, 10, 12, true, 9},
        {32764, 10, 12, true, 32767}, {32765, 10, 12, true, -1},  // pushed off the sheet: invalid, no wrap
        {32767, 0, 0, true, -1},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.t) + (k.ins ? " ins " : " del ") + std::to_string(k.a));
        EXPECT_EQ(fix_index(k.t, k.a, k.b, k.ins), k.want);
    }
}

TEST(FixRules, BlockEndpoints) {
    struct {
        s32 f, l, a, b;
        bool ins;
        u16 which;
        u16 want;
        s32 wf, wl;
    } cases[] = {
        // Insert 3 rows at 10.
        {5, 15, 10, 12, true, 3, FIX_MOVED, 5, 18},
        {2, 4, 10, 12, true, 3, FIX_SAME, 2, 4},
        {0, 32767, 0, 2, true, 3, FIX_SAME, 0, 32767},      // every row stays every row
        {10, 32767, 10, 12, true, 3, FIX_MOVED, 13, 32767},  // the last endpoint stays on the sheet
        {30000, 32766, 10, 12, true, 3, FIX_MOVED, 30003, 32767},
        {32766, 32767, 10, 12, true, 3, FIX_INVALID, 32766, 32767},
        // Delete rows 10 to 12.
        {11, 20, 10, 12, false, 3, FIX_CUT, 10, 17},
        {10, 12, 10, 12, false, 3, FIX_INVALID, 10, 12},
        {2, 30, 10, 12, false, 3, FIX_MOVED, 2, 27},
        {5, 11, 10, 12, false, 3, FIX_CUT, 5, 9},
        {13, 20, 10, 12, false, 3, FIX_MOVED, 10, 17},
        {0, 32767, 5, 9, false, 3, FIX_SAME, 0, 32767},
        // Only one endpoint considered (the block fixer).
        {11, 12, 10, 12, false, 1, FIX_CUT, 10, 12},
        {3, 11, 10, 12, false, 2, FIX_CUT, 3, 9},
        {3, 32767, 3, 5, true, 2, FIX_SAME, 3, 32767},
        {2, 32760, 3, 5, true, 2, FIX_MOVED, 2, 32763},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.f) + ".." + std::to_string(k.l) + (k.ins ? " ins " : " del ") +
                     std::to_string(k.a) + ".." + std::to_string(k.b));
        s32 f = k.f, l = k.l;
        EXPECT_EQ(fix_span(&f, &l, k.a, k.b, k.ins, k.which), k.want);
        if (k.want != FIX_INVALID) {
            EXPECT_EQ(f, k.wf);
            EXPECT_EQ(l, k.wl);
        }
        // Stored blocks follow the same rule and stay put when invalid.
        s16 sf = s16(k.f), sl = s16(k.l);
        EXPECT_EQ(fix_stored(&sf, &sl, k.a, k.b, k.ins, k.which), k.want);
        EXPECT_EQ(sf, k.want == FIX_INVALID ? s16(k.f) : s16(k.wf));
        EXPECT_EQ(sl, k.want == FIX_INVALID ? s16(k.l) : s16(k.wl));
    }
}

TEST(FixRules, Move) {
    // Cut A1:A3, pasted at C1.
    blk src{0, 2, 0, 0}, dest{0, 2, 2, 2};
    s32 r = 1, c = 0;
    EXPECT_EQ(fix_move_cell(&r, &c, src, dest, 0, 2), FIX_MOVED);
    EXPECT_EQ(c, 2);
    r = 1, c = 2;
    EXPECT_EQ(fix_move_cell(&r, &c, src, dest, 0, 2), FIX_INVALID);
    r = 5, c = 0;
    EXPECT_EQ(fix_move_cell(&r, &c, src, dest, 0, 2), FIX_SAME);
    s32 r1 = 0, r2 = 1, c1 = 0, c2 = 0;
    EXPECT_EQ(fix_move_block(&r1, &r2, &c1, &c2, src, dest, 0, 2), FIX_MOVED);
    EXPECT_EQ(c1, 2);
    EXPECT_EQ(c2, 2);
    r1 = 0, r2 = 1, c1 = 0, c2 = 1;  // partly moved
    EXPECT_EQ(fix_move_block(&r1, &r2, &c1, &c2, src, dest, 0, 2), FIX_INVALID);
    r1 = 5, r2 = 9, c1 = 0, c2 = 3;
    EXPECT_EQ(fix_move_block(&r1, &r2, &c1, &c2, src, dest, 0, 2), FIX_SAME);

    // Stored: edges inside the source follow it.
    blk b{0, 2, 0, 0};
    fix_move_stored(&b, src, 0, 2);
    EXPECT_EQ(b.c1, 2);
    EXPECT_EQ(b.c2, 2);
    b = blk{1, 9, 0, 4};
    fix_move_stored(&b, src, 0, 2);
    EXPECT_EQ(b.c1, 2);  // first column inside, rows 1 (inside) and 9
    EXPECT_EQ(b.c2, 4);
}

// ---- Formulas after the sheet moves, checked by their text ----------------------------

namespace {
enum Op { DELROWS, INSROWS, DELCOLS, INSCOLS, INSBLOCK, DELBLOCK, MOVE };
struct FixCase {
    const char *what;
    s16 r, c;            // where the formula is entered
    const char *formula;
    Op op;
    s16 a, b;            // the stretch (rows or columns)
    s16 nr, nc;          // where it is afterwards
    const char *want;
};
}  // namespace

TEST_F(FixTest, FormulasFollowTheCells) {
    const FixCase cases[] = {
        {"row after the deletion", 0, 1, "A21", DELROWS, 10, 12, 0, 1, "A18"},
        {"row before it", 0, 1, "A6", DELROWS, 10, 12, 0, 1, "A6"},
        {"deleted row", 0, 1, "A12", DELROWS, 10, 12, 0, 1, "#UNKNOWN"},
        {"absolute", 0, 1, "$A$21+A$21", DELROWS, 10, 12, 0, 1, "$A$18+A$18"},
        {"moved formula names the same cell", 20, 1, "A6", DELROWS, 10, 12, 17, 1, "A6"},
        {"moved formula, moved target", 20, 1, "A31*2", DELROWS, 10, 12, 17, 1, "A28*2"},
        {"block from inside", 0, 1, "SUM(A12..A21)", DELROWS, 10, 12, 0, 1, "SUM(A11..A18)"},
        {"block wholly inside", 0, 1, "SUM(A11..A13)", DELROWS, 10, 12, 0, 1, "SUM(#UNKNOWN)"},
        {"block around", 0, 1, "SUM(A3..A31)", DELROWS, 10, 12, 0, 1, "SUM(A3..A28)"},
        {"block ending inside", 0, 1, "SUM(A6..A12)", DELROWS, 10, 12, 0, 1, "SUM(A6..A10)"},
        {"insert: first row", 0, 1, "A11", INSROWS, 10, 12, 0, 1, "A14"},
        {"insert: block", 0, 1, "SUM(A6..A16)", INSROWS, 10, 12, 0, 1, "SUM(A6..A19)"},
        {"insert: whole column", 0, 1, "SUM(A1..A32768)", INSROWS, 0, 2, 3, 1, "SUM(A1..A32768)"},
        {"insert: block end clamped", 0, 1, "SUM(A30000..A32768)", INSROWS, 10, 12, 0, 1, "SUM(A30003..A32768)"},
        {"insert: pushed off", 0, 1, "A32767+1", INSROWS, 10, 12, 0, 1, "#UNKNOWN+1"},
        {"insert: moved formula", 14, 1, "B1", INSROWS, 10, 12, 17, 1, "B1"},
        {"delete columns", 0, 0, "E1+SUM(B1..F1)", DELCOLS, 2, 3, 0, 0, "C1+SUM(B1..D1)"},
        {"delete columns: moved formula", 0, 6, "A1", DELCOLS, 2, 3, 0, 4, "A1"},
        {"insert columns", 0, 0, "C1", INSCOLS, 2, 3, 0, 0, "E1"},
        {"insert columns: pushed off", 0, 0, "AVLA1", INSCOLS, 0, 9, 0, 10, "#UNKNOWN"},
        {"block insert: inside the rows", 0, 0, "F5+F9", INSBLOCK, 3, 4, 0, 0, "H5+F9"},
        {"block delete: inside the rows", 0, 0, "F5+D5", DELBLOCK, 3, 4, 0, 0, "D5+#UNKNOWN"},
        {"block delete: moved formula", 4, 6, "A1", DELBLOCK, 3, 4, 4, 4, "A1"},
        {"paste: moved target", 0, 4, "A2", MOVE, 0, 0, 0, 4, "C2"},
        {"paste: overwritten target", 0, 4, "C2", MOVE, 0, 0, 0, 4, "#UNKNOWN"},
        {"paste: moved block", 0, 4, "SUM(A1..A2)", MOVE, 0, 0, 0, 4, "SUM(C1..C2)"},
        {"paste: partly moved block", 0, 4, "SUM(A1..B2)", MOVE, 0, 0, 0, 4, "SUM(#UNKNOWN)"},
    };
    for (const FixCase &k : cases) {
        SCOPED_TRACE(k.what);
        reset();
        ws = sheet();
        ASSERT_TRUE(put(k.r, k.c, k.formula)) << p_err;
        u16 ok = 0;
        switch (k.op) {
        case DELROWS: ok = delrows(k.a, k.b); break;
        case INSROWS: ok = insrows(k.a, k.b); break;
        case DELCOLS: ok = delcols(k.a, k.b); break;
        case INSCOLS: ok = inscols(k.a, k.b); break;
        case INSBLOCK: ok = ssdelins(packrc(2, 6), packrc(k.a, k.b), ws, 1); break;
        case DELBLOCK: ok = ssdelins(packrc(2, 6), packrc(k.a, k.b), ws, 0); break;
        case MOVE: ok = ssfixmove(ws, packrc(0, 2), packrc(0, 0), packrc(0, 2), packrc(2, 2)); break;
        }
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(ftext(k.nr, k.nc), k.want);
        expectok(ws);
        // Against the same entries typed afresh; a lost reference cannot
        // be typed, and its formula gives error 7.
        std::vector<vxcalc::rc> lost;
        EXPECT_TRUE(vxcalc::matches_fresh(ws, &lost));
        if (std::string(k.want).find("#UNKNOWN") != std::string::npos) {
            EXPECT_EQ(lost, (std::vector<vxcalc::rc>{{k.nr, k.nc}}));
            getcell(ws, k.nr, k.nc);
            EXPECT_EQ(cellkind(&aitem), CK_ERROR);
            EXPECT_EQ(aitem.v.err, 7);
        } else {
            EXPECT_TRUE(lost.empty());
        }
    }
}

TEST_F(FixTest, CutAndPasteMovesTheFormulasThatMoved) {
    // A1:A3 cut and pasted at C1: A3 named A1 and still names the moved cell.
    ASSERT_TRUE(num(ws, 0, 0, 5));
    ASSERT_TRUE(num(ws, 1, 0, 6));
    ASSERT_TRUE(put(2, 0, "A1+$A$2+E1"));
    ASSERT_TRUE(put(0, 4, "A3"));
    ASSERT_TRUE(sscopy(packrc(0, 2), packrc(0, 0), ws, packrc(0, 2), packrc(2, 2), ws, CT_ALL));
    for (s16 r = 0; r <= 2; r++) blank_rc(ws, r, 0);
    EXPECT_EQ(ssfixmove(ws, packrc(0, 2), packrc(0, 0), packrc(0, 2), packrc(2, 2)), 1);
    EXPECT_EQ(ftext(2, 2), "C1+$C$2+E1");
    EXPECT_EQ(ftext(0, 4), "C3");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);
}

TEST_F(FixTest, ClearedCellsAreNotFixed) {
    ASSERT_TRUE(put(0, 1, "A21"));
    getcell(ws, 0, 1);
    u16 before = apitem->formula;
    apitem->flags |= CF_CLEARED;
    ASSERT_TRUE(delrows(10, 12));
    getcell(ws, 0, 1);
    ASSERT_NE(apitem, nullptr);
    EXPECT_EQ(apitem->formula, before);
    rrr = 0, ccc = 1;
    EXPECT_EQ(ssunparsestr(ws, apitem->formula), "A21");
    apitem->flags &= u8(~CF_CLEARED);
}

TEST_F(FixTest, CopiesOfOneFormulaInARowShareTheFix) {
    // B21:D21 hold one code (each names the cell 15 rows up).
    const char *texts[] = {"B6*2", "C6*2", "D6*2"};
    for (s16 c = 1; c <= 3; c++) ASSERT_TRUE(put(20, c, texts[c - 1]));
    getcell(ws, 20, 1);
    u16 old = aitem.formula;
    ASSERT_EQ(ws->forms[old]->uses, 3u);
    ASSERT_TRUE(delrows(10, 12));
    EXPECT_EQ(ftext(17, 1), "B6*2");
    EXPECT_EQ(ftext(17, 3), "D6*2");
    getcell(ws, 17, 1);
    u16 now = aitem.formula;
    EXPECT_NE(now, old);
    EXPECT_EQ(ws->forms[now]->uses, 3u);
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    EXPECT_TRUE(old >= ws->nforms || ws->forms[old] == nullptr);  // the old code has gone
    expectok(ws);
}

TEST_F(FixTest, InvalidatedFormulasAreKeptForUndo) {
    ASSERT_TRUE(put(0, 1, "A12+A21"));
    ASSERT_TRUE(put(0, 2, "A12"));
    ASSERT_TRUE(ssaddname(L("Lost"), L("$A$12")));
    ASSERT_TRUE(delrows(10, 12));
    EXPECT_EQ(ftext(0, 1), "#UNKNOWN+A18");
    EXPECT_EQ(nametext(0), "#UNKNOWN");
    std::vector<vxcalc::rc> lost;
    EXPECT_TRUE(vxcalc::matches_fresh(ws, &lost));
    EXPECT_EQ(lost, (std::vector<vxcalc::rc>{{0, 1}, {0, 2}}));
    ASSERT_NE(undopfrmlst, nullptr);
    EXPECT_EQ(undopfrmlst->count, 2);
    expectok(ws);  // the list's formulas still count as used

    // Undo: the rows come back and the kept formulas go back into their
    // cells; the name keeps its invalid reference.
    ASSERT_TRUE(insrows(10, 12));
    undo_pfrmlst(ws);
    EXPECT_EQ(undopfrmlst, nullptr);
    EXPECT_EQ(ftext(0, 1), "A12+A21");
    EXPECT_EQ(ftext(0, 2), "A12");
    EXPECT_EQ(nametext(0), "#UNKNOWN");
    EXPECT_TRUE(vxcalc::matches_fresh(ws));
    expectok(ws);

    // Discarding the record instead gives the kept uses back.
    ASSERT_TRUE(delrows(10, 12));
    ASSERT_NE(undopfrmlst, nullptr);
    sskillundo();
    EXPECT_EQ(undopfrmlst, nullptr);
    expectok(ws);
}

TEST_F(FixTest, NamesAreFixedInPlace) {
    ASSERT_TRUE(ssaddname(L("Total"), L("$A$21")));
    ASSERT_TRUE(ssaddname(L("Span"), L("$B$5..$C$30")));
    ASSERT_TRUE(delrows(10, 12));
    EXPECT_EQ(nametext(0), "$A$18");
    EXPECT_EQ(nametext(1), "$B$5..$C$27");
    ASSERT_TRUE(inscols(0, 0));
    EXPECT_EQ(nametext(0), "$B$18");
    EXPECT_EQ(nametext(1), "$C$5..$D$27");
}

TEST_F(FixTest, StoredBlocks) {
    ws->prtblk = blk{0, LASTRC, 0, 3};  // whole columns
    ws->dbblk = blk{10, 12, 0, 3};
    ws->critblk = blk{11, 20, 1, 1};
    ws->sortblk = blk{2, 30, 0, 0};
    ws->header.source = blk{5, 11, 0, 0};
    ws->testblk = blk{BLK_NONE, 0, 0, 0};
    ASSERT_TRUE(delrows(10, 12));
    EXPECT_EQ(ws->prtblk.r1, 0);
    EXPECT_EQ(ws->prtblk.r2, LASTRC);
    EXPECT_EQ(ws->dbblk.r1, BLK_NONE);  // wholly deleted
    EXPECT_EQ(ws->critblk.r1, 10);
    EXPECT_EQ(ws->critblk.r2, 17);
    EXPECT_EQ(ws->sortblk.r2, 27);
    EXPECT_EQ(ws->header.source.r1, 5);
    EXPECT_EQ(ws->header.source.r2, 9);
    EXPECT_EQ(ws->testblk.r1, BLK_NONE);

    // Insertions keep the whole columns whole and keep blocks on the sheet.
    ASSERT_TRUE(insrows(0, 4));
    EXPECT_EQ(ws->prtblk.r1, 0);
    EXPECT_EQ(ws->prtblk.r2, LASTRC);
    ws->sortblk = blk{31000, 32000, 0, 0};
    ws->distblk = blk{32765, 32767, 0, 0};
    ASSERT_TRUE(insrows(10, 1009));  // 1000 rows
    EXPECT_EQ(ws->sortblk.r1, 32000);
    EXPECT_EQ(ws->sortblk.r2, LASTRC);  // clamped, not wrapped
    EXPECT_EQ(ws->distblk.r1, BLK_NONE);  // pushed off the sheet
}

namespace {
chart *newobj(u16 kind, blk anchor) {
    chart *o = static_cast<chart *>(erralloc(sizeof(chart)));
    o->chkind = kind;
    o->anchor = anchor;
    o->topfrac = 100;
    o->bottomfrac = 200;
    o->leftfrac = 10;
    o->rightfrac = 20;
    return o;
}
void freeobjs(chart *o) {
    while (o) {
        chart *n = o->next;
        if (o->chkind == CHK_GROUP) freeobjs(o->k.members);
        vxfree(o);
        o = n;
    }
}
}  // namespace

TEST_F(FixTest, AnchorsChartsAndFields) {
    chart *a = newobj(CHK_RECT, blk{11, 12, 0, 1});  // wholly inside the deletion
    chart *b = newobj(CHK_RECT, blk{5, 11, 0, 1});   // its bottom inside
    chart *g = newobj(CHK_GROUP, blk{20, 30, 0, 1});
    chart *m = newobj(CHK_RECT, blk{20, 30, 0, 1});  // a member: the group's anchor holds it
    g->k.members = m;
    graf gr{};
    gr.source = blk{20, 25, 0, 2};
    gr.seriesmode = 1;  // automatic series: the walk visits the source block
    gr.title.source = blk{BLK_NONE, 0, 0, 0};
    chart *ch = newobj(CHK_CHART, blk{0, 3, 5, 8});
    ch->k.chgraf.g = &gr;
    // A locked text field whose formula names A21.
    ctrl field{};
    field.ctkind = CT_FIELD;
    field.k.field.flags = EDF_LOCKED;
    edexp fe{0, 5, 0, 0};
    www = ws;
    rrr = ccc = 0;
    u16 n = ssparser("A21+1");
    ASSERT_TRUE(n);
    ASSERT_TRUE(ssformalloc(ws, tokbuf, s16(n), &fe.formula, 0));
    ws->nfldforms = 1;
    field.k.field.formulas = &fe;
    field.k.field.nformulas = 1;
    chart *f = newobj(CHK_CONTROL, blk{0, 0, 0, 0});
    f->k.control = &field;
    a->next = b;
    b->next = g;
    g->next = ch;
    ch->next = f;
    ws->objs = a;

    ASSERT_TRUE(delrows(10, 12));
    EXPECT_EQ(a->anchor.r1, 10);
    EXPECT_EQ(a->anchor.r2, 10);
    EXPECT_EQ(a->topfrac, 0);
    EXPECT_EQ(a->bottomfrac, 0);
    EXPECT_EQ(b->anchor.r1, 5);
    EXPECT_EQ(b->anchor.r2, 9);
    EXPECT_EQ(b->topfrac, 100);
    EXPECT_EQ(b->bottomfrac, 255);
    EXPECT_EQ(g->anchor.r1, 17);
    EXPECT_EQ(m->anchor.r1, 20);  // members are left to the group
    EXPECT_EQ(gr.source.r1, 17);
    EXPECT_EQ(gr.source.r2, 22);
    EXPECT_EQ(gr.title.source.r1, BLK_NONE);
    rrr = ccc = 0;
    EXPECT_EQ(ssunparsecode(ws, ws->forms[fe.formula]->code(), ws->forms[fe.formula]->len), "A18+1");
    expectok(ws);

    // A move leaves anchors alone but fixes chart blocks and fields.
    ASSERT_TRUE(ssfixmove(ws, packrc(17, 17), packrc(0, 0), packrc(17, 17), packrc(3, 3)));
    EXPECT_EQ(g->anchor.c1, 0);
    EXPECT_EQ(ssunparsecode(ws, ws->forms[fe.formula]->code(), ws->forms[fe.formula]->len), "D18+1");

    // Pushed off the sheet, an anchor stays at its end.
    chart *z = newobj(CHK_RECT, blk{32760, 32767, 0, 0});
    ws->objs = z;
    ASSERT_TRUE(insrows(0, 9));
    EXPECT_EQ(z->anchor.r1, LASTRC);
    EXPECT_EQ(z->anchor.r2, LASTRC);
    EXPECT_GE(z->bottomfrac, z->topfrac);

    ws->objs = nullptr;
    freeobjs(a);
    freeobjs(z);
    ssformfree(ws, fe.formula);
    ws->nfldforms = 0;
}

// ---- Formulas the shift cannot touch ---------------------------------------------

namespace {

// Random code of the sheet's own references: single cells and blocks,
// each part relative or absolute, near the sheet's first and last rows
// and columns and across them (relative parts that wrap round), summed.
std::vector<u8> randomcode(std::mt19937 &g, s32 own_r, s32 own_c) {
    std::uniform_int_distribution<int> pick(0, 9), near(0, 40), small(-6, 6);
    auto target = [&](s32 own, bool abs) -> u16 {
        s32 t;
        switch (pick(g)) {
        case 0: t = LASTRC - near(g) / 4; break;       // near the end
        case 1: t = own + small(g); break;             // beside the cell
        case 2:
        case 4: t = own - 32768 + small(g); break;     // wraps round
        case 3: t = own; break;
        default: t = near(g); break;
        }
        return abs ? u16(t & 0x7FFF) : u16(t - own);
    };
    std::vector<u8> code;
    auto put16 = [&](u16 v) {
        code.push_back(u8(v & 0xFF));
        code.push_back(u8(v >> 8));
    };
    int refs = 1 + pick(g) % 3;
    for (int i = 0; i < refs; i++) {
        if (pick(g) < 6) {
            u8 cls = u8(pick(g) % 4);  // bit 0 column absolute, bit 1 row absolute
            code.push_back(cls);
            put16(target(own_r, cls & 2));
            put16(target(own_c, cls & 1));
        } else {
            u8 bits = u8(g() % 16);  // 1 first row, 4 last row, 2 first column, 8 last column absolute
            code.push_back(OP_BLOCK);
            code.push_back(bits);
            put16(target(own_r, bits & 1));
            put16(target(own_r, bits & 4));
            put16(target(own_c, bits & 2));
            put16(target(own_c, bits & 8));
        }
        if (i) code.push_back(OP_ADD);
    }
    code.push_back(OP_END);
    return code;
}

}  // namespace

// Whole rows and columns inserted and deleted at every place near the
// sheet's first and last rows and columns: the formulas left unwalked
// because no reference of theirs can move hold the code that walking
// every formula gives, and the formulas' records and their uses agree.
TEST_F(FixTest, UnwalkedFormulasHoldTheCodeOfAWalkOfEveryFormula) {
    const s32 places[] = {0, 1, 2, 3, 5, 8, 13, 20, 30, 39, 40, 41, LASTRC - 30, LASTRC - 12, LASTRC - 11,
                          LASTRC - 10, LASTRC - 9, LASTRC - 2, LASTRC};
    // Cells at the top and near the end, with some formulas shared by
    // cells of one row or column (the fixers' cache) and across rows. Rows
    // hold cells either near the first columns or near the last, so that
    // no row spans the sheet.
    const s32 top[] = {0, 1, 2, 4, 7, 11, 19, 25, 38}, end[] = {LASTRC - 12, LASTRC - 11, LASTRC - 10};
    const s32 nearcols[] = {0, 1, 3, 6, 12, 33}, farcols[] = {LASTRC - 12, LASTRC - 11, LASTRC - 10};
    // References that wrap round past the first or last row (column) to
    // the sheet's other end.
    const struct {
        s32 r, c;
        s16 dr, dc;
    } wraps[] = {{0, 40, -32765, 0}, {1, 40, -32767, 0}, {2, 41, 32760, 1}, {LASTRC - 11, 40, 20, 0},
                 {40, 0, 0, -32765}, {41, 1, 1, -32767}, {42, 2, 0, 32760}, {0, 43, -1, 0},
                 {1, 44, -2, 0},     {43, 0, 0, -1},     {44, 1, 2, -2}};
    auto build = [&](wsrec *on) {
        std::mt19937 g(977);
        auto fill = [&](s32 r, s32 c) {
            if (g() % 3 == 0) return;
            std::vector<u8> code = randomcode(g, r, c);
            ASSERT_TRUE(formula(on, s16(r), s16(c), code.data(), s16(code.size()), 0));
            if (c == 1) {
                ASSERT_TRUE(formula(on, s16(r), 2, code.data(), s16(code.size()), 0));
            }
            if (r == 2) {
                ASSERT_TRUE(formula(on, 3, s16(c), code.data(), s16(code.size()), 0));
            }
        };
        for (s32 r : top)
            for (s32 c : nearcols) fill(r, c);
        for (s32 r : end)
            for (s32 c : nearcols) fill(r, c);
        for (s32 r : {5, 30, LASTRC - 13})
            for (s32 c : farcols) fill(r, c);
        for (auto &w : wraps) {
            const u8 code[] = {OP_CELL, u8(w.dr & 0xFF), u8(u16(w.dr) >> 8), u8(w.dc & 0xFF), u8(u16(w.dc) >> 8), OP_END};
            ASSERT_TRUE(formula(on, s16(w.r), s16(w.c), code, s16(sizeof code), 0));
        }
    };
    wsrec *quick = ws, *walked = sheet("Walked");
    ASSERT_TRUE(walked);
    u32 edits = 0;
    for (bool rows : {true, false}) {
        for (s32 at : places) {
            for (s32 n : {1, 3}) {
                for (bool ins : {false, true}) {
                    s32 last = at + n - 1 > LASTRC ? LASTRC : at + n - 1;
                    SCOPED_TRACE(std::string(ins ? "insert " : "delete ") + (rows ? "rows " : "columns ") +
                                 std::to_string(at) + ".." + std::to_string(last));
                    // The same sheet again in both (all rows deleted first).
                    for (wsrec *on : {quick, walked}) {
                        www = on;
                        ASSERT_EQ(ssdelins(packrc(0, LASTRC), packrc(0, LASTRC), on, 0), 1);
                        free_pfrmlst();
                        build(on);
                    }
                    u32 a = packrc(s16(at), s16(last)), every = packrc(0, LASTRC);
                    u16 done[2];
                    for (int i = 0; i < 2; i++) {
                        wsrec *on = i ? walked : quick;
                        www = on;
                        fixwalkall = u16(i);
                        done[i] = rows ? ssdelins(a, every, on, ins) : ssdelins(every, a, on, ins);
                        fixwalkall = 0;
                        free_pfrmlst();
                    }
                    EXPECT_EQ(done[0], done[1]);
                    edits += done[0];
                    ASSERT_EQ(sheetdump(quick), sheetdump(walked));
                    expectok(quick);
                }
            }
        }
    }
    EXPECT_GT(edits, 100u);
}

// The formulas whose values a shift of whole rows or columns can change,
// as the fixers list them: the same cells whether every formula's code is
// walked or most are passed by what their references reach, at every place
// near both ends of the sheet; and each listed for the reason it can
// change (a block that takes lines in or loses them or is cut at the end,
// a reference made invalid, ROW or COLUMN in a moved cell).
TEST_F(FixTest, ValuesAShiftCanChangeAreListedAlikeWalkedOrNot) {
    const s32 places[] = {0, 1, 2, 5, 13, 39, 40, LASTRC - 12, LASTRC - 10, LASTRC - 2, LASTRC};
    const s32 rowsat[] = {0, 1, 2, 4, 7, 11, 19, 38, LASTRC - 12, LASTRC - 11};
    const s32 colsat[] = {0, 1, 3, 6, 12, 33};
    auto build = [&](wsrec *on, bool rows) {
        std::mt19937 g(4241);
        for (s32 r : rowsat)
            for (s32 c : colsat) {
                // Across, the far columns get rows of their own: no row spans the sheet.
                s32 rr = rows ? r : c + (r > 100 ? 40 : 0), cc = rows ? c : r;
                if (g() % 4 == 0) continue;
                std::vector<u8> code = randomcode(g, rr, cc);
                if (g() % 5 == 0) {  // the cell's own place as well
                    code.back() = u8(g() % 2 ? TK_ROW : TK_COLUMN);
                    code.push_back(OP_ADD);
                    code.push_back(OP_END);
                }
                ASSERT_TRUE(formula(on, s16(rr), s16(cc), code.data(), s16(code.size()), 0));
                if (c == 1) {  // one formula twice along the shift's lines (the fixers' cache)
                    ASSERT_TRUE(formula(on, s16(rows ? rr : 2), s16(rows ? 2 : cc), code.data(), s16(code.size()), 0));
                }
            }
    };
    u32 listed = 0, edits = 0;
    for (bool rows : {true, false}) {
        for (s32 at : places) {
            for (s32 n : {1, 3}) {
                for (bool ins : {false, true}) {
                    s32 last = at + n - 1 > LASTRC ? LASTRC : at + n - 1;
                    SCOPED_TRACE(std::string(ins ? "insert " : "delete ") + (rows ? "rows " : "columns ") +
                                 std::to_string(at) + ".." + std::to_string(last));
                    std::vector<u32> lists[2];
                    bool all[2];
                    for (int walk = 0; walk < 2; walk++) {
                        wsrec *on = ws;
                        www = on;
                        ASSERT_EQ(ssdelins(packrc(0, LASTRC), packrc(0, LASTRC), on, 0), 1);
                        free_pfrmlst();
                        build(on, rows);
                        fx::src = rows ? blk{s16(at), s16(last), 0, LASTRC} : blk{0, LASTRC, s16(at), s16(last)};
                        fx::inserting = ins;
                        fx::rows = rows ? (ins ? -(last - at + 1) : last - at + 1) : 0;
                        fx::columns = rows ? 0 : (ins ? last - at + 1 : -(last - at + 1));
                        fixvals = fixvalues{};
                        fixvals.want = true;
                        fixwalkall = u16(walk);
                        ssfixref(on, rows ? fixedrows : fixedcols);
                        fixwalkall = 0;
                        free_pfrmlst();
                        lists[walk] = fixvals.cells;
                        std::sort(lists[walk].begin(), lists[walk].end());
                        all[walk] = fixvals.all;
                        fixvals = fixvalues{};
                    }
                    EXPECT_EQ(lists[0], lists[1]);
                    EXPECT_FALSE(all[0] || all[1]);
                    listed += u32(lists[1].size());
                    edits++;
                }
            }
        }
    }
    EXPECT_GT(listed, edits);
}

// Why a value can change, case by case: the old formula's code at its
// cell (twice in its row), the shift, and whether the cells are listed.
TEST_F(FixTest, ValuesAShiftCanChangeCaseByCase) {
    struct {
        const char *formula;
        s16 row;
        s16 at, last;
        bool ins, listed;
    } cases[] = {
        {"SUM(A1..A10)", 20, 4, 4, true, true},         // takes the row in
        {"SUM(A1..A10)", 20, 10, 10, true, false},      // after it: moves whole
        {"SUM(A1..A10)", 20, 0, 0, true, false},
        {"SUM(A1..A10)", 20, 9, 11, false, true},       // loses rows
        {"SUM(A1..A10)", 20, 10, 12, false, false},
        {"SUM($A$1..A10)", 20, 4, 4, true, true},       // code unchanged, block grows
        {"SUM($A$1..A10)", 20, 14, 14, true, false},   // the cell moves, the block stays
        {"SUM($A$1..A10)", 20, 25, 25, true, false},
        {"A5*2", 20, 4, 4, false, true},                // made invalid
        {"A5*2", 20, 5, 5, false, false},
        {"A5*2", 2, 0, 0, true, false},
        {"ROW()+A1", 20, 4, 4, true, true},             // moves
        {"ROW()+A1", 20, 25, 25, true, false},          // stays
        {"COLUMN()+A30", 20, 0, 0, false, true},
        {"ROWS(A30..A32768)", 2, 4, 4, true, true},     // cut at the sheet's end
        {"ROWS(A30..A32000)", 2, 4, 4, true, false},
        {"A32768", 2, 4, 4, true, true},                // pushed off the sheet
    };
    for (auto &k : cases) {
        SCOPED_TRACE(std::string(k.formula) + " in row " + std::to_string(k.row + 1) + (k.ins ? ", insert " : ", delete ") +
                     std::to_string(k.at + 1) + ".." + std::to_string(k.last + 1));
        for (int walk = 0; walk < 2; walk++) {
            // The formula's code as entered in its old row, in the row the
            // shift moved its cell to.
            reset();
            ws = sheet();
            ASSERT_TRUE(put(k.row, 1, k.formula));
            getcell(ws, k.row, 1);
            const formrec *f = ws->forms[aitem.formula];
            std::vector<u8> code(f->code(), f->code() + f->len);
            s32 n = k.last - k.at + 1;
            s16 now = k.row >= k.at ? s16(k.ins ? k.row + n : (k.row > k.last ? k.row - n : -1)) : k.row;
            ASSERT_GE(now, 0);
            reset();
            ws = sheet();
            // Twice in the row: the second cell takes the first one's fix.
            for (s16 c : {1, 2}) ASSERT_TRUE(formula(ws, now, c, code.data(), s16(code.size()), 0));
            fixvals = fixvalues{};
            fixvals.want = true;
            fixwalkall = u16(walk);
            www = ws;
            fx::src = blk{k.at, k.last, 0, LASTRC};
            fx::inserting = k.ins;
            fx::rows = k.ins ? -n : n;
            ssfixref(ws, fixedrows);
            fixwalkall = 0;
            free_pfrmlst();
            for (u32 c : {1u, 2u}) {
                bool listed = std::find(fixvals.cells.begin(), fixvals.cells.end(), u32(u16(now)) << 16 | c) !=
                              fixvals.cells.end();
                EXPECT_EQ(listed, k.listed) << (walk ? "walked" : "passed") << ", column " << c;
            }
            EXPECT_EQ(fixvals.cells.size(), k.listed ? 2u : 0u);
            fixvals = fixvalues{};
        }
    }
}
