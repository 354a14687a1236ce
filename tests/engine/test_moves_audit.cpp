// Moving cells: block endpoints under column and row-band shifts, clamping
// at the last column, whole-row blocks and stored blocks under columns.
#include "engine/fixref.h"
#include "engine/insdel.h"
#include "engine/parse.h"
#include "engine/unparse.h"
#include "engine_fixture.h"
#include "formula_util.h"
#include "vxcalc_util.h"

namespace {

using MovesAudit = FormulaTest;

enum Kind { DELCOLS, INSCOLS, DELBAND, INSBAND, INSROWS };

}  // namespace

TEST_F(MovesAudit, BlockEndpointsOfColumnsAndBands) {
    // Formulas in A1 (outside every stretch); bands are rows 2..6 (3..7).
    struct {
        const char *what;
        const char *formula;
        Kind op;
        s16 a, b;
        const char *want;
    } cases[] = {
        {"columns: first endpoint inside", "SUM(D1..H1)", DELCOLS, 3, 4, "SUM(D1..F1)"},
        {"columns: last endpoint inside", "SUM(B1..E1)", DELCOLS, 3, 4, "SUM(B1..C1)"},
        {"columns: wholly inside", "SUM(D1..E1)", DELCOLS, 3, 4, "SUM(#UNKNOWN)"},
        {"columns: whole rows stay whole", "SUM(A1..AVLH1)", INSCOLS, 3, 4, "SUM(A1..AVLH1)"},
        {"columns: whole rows stay whole on deletion", "SUM(A1..AVLH1)", DELCOLS, 3, 4, "SUM(A1..AVLH1)"},
        {"columns: last endpoint clamped", "SUM(AVLA1..AVLH1)", INSCOLS, 3, 4, "SUM(AVLC1..AVLH1)"},
        {"columns: a cell pushed off", "AVLG1", INSCOLS, 3, 4, "#UNKNOWN"},
        {"band: first endpoint inside", "SUM(D4..H4)", DELBAND, 3, 4, "SUM(D4..F4)"},
        {"band: last endpoint inside", "SUM(B4..E4)", DELBAND, 3, 4, "SUM(B4..C4)"},
        {"band: wholly inside", "SUM(D4..E5)", DELBAND, 3, 4, "SUM(#UNKNOWN)"},
        {"band: rows outside keep their cells", "SUM(D1..H1)+H9", DELBAND, 3, 4, "SUM(D1..H1)+H9"},
        {"band: last endpoint clamped", "SUM(AVLA4..AVLH4)", INSBAND, 3, 4, "SUM(AVLC4..AVLH4)"},
        {"band: a cell pushed off", "AVLH5", INSBAND, 3, 4, "#UNKNOWN"},
        {"rows: a relative cell pushed off", "A32768", INSROWS, 3, 4, "#UNKNOWN"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        reset();
        ws = sheet();
        ASSERT_TRUE(put(0, 0, k.formula)) << p_err;
        u16 ok = 0;
        switch (k.op) {
        case DELCOLS: ok = ssdelins(packrc(0, LASTRC), packrc(k.a, k.b), ws, 0); break;
        case INSCOLS: ok = ssdelins(packrc(0, LASTRC), packrc(k.a, k.b), ws, 1); break;
        case DELBAND: ok = ssdelins(packrc(2, 6), packrc(k.a, k.b), ws, 0); break;
        case INSBAND: ok = ssdelins(packrc(2, 6), packrc(k.a, k.b), ws, 1); break;
        case INSROWS: ok = ssdelins(packrc(k.a, k.b), packrc(0, LASTRC), ws, 1); break;
        }
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(ftext(0, 0), k.want);
        expectok(ws);
        // A lost reference cannot be typed afresh; the rest must give the
        // values of a fresh sheet.
        if (std::string(k.want).find('#') == std::string::npos) {
            EXPECT_TRUE(vxcalc::matches_fresh(ws));
        }
    }
}

TEST_F(MovesAudit, StoredBlocksUnderColumns) {
    ws->prtblk = blk{0, 9, 0, LASTRC};  // whole rows
    ws->dbblk = blk{0, 9, 3, 4};        // wholly inside
    ws->critblk = blk{0, 9, 4, 8};      // first column inside
    ws->sortblk = blk{0, 9, 1, 3};      // last column inside
    ASSERT_EQ(ssdelins(packrc(0, LASTRC), packrc(3, 4), ws, 0), 1);
    EXPECT_EQ(ws->prtblk.c1, 0);
    EXPECT_EQ(ws->prtblk.c2, LASTRC);
    EXPECT_EQ(ws->dbblk.r1, BLK_NONE);
    EXPECT_EQ(ws->critblk.c1, 3);
    EXPECT_EQ(ws->critblk.c2, 6);
    EXPECT_EQ(ws->sortblk.c1, 1);
    EXPECT_EQ(ws->sortblk.c2, 2);
    // Insertion clamps at the last column instead of wrapping.
    ws->sortblk = blk{0, 9, 32000, 32766};
    ASSERT_EQ(ssdelins(packrc(0, LASTRC), packrc(10, 19), ws, 1), 1);
    EXPECT_EQ(ws->sortblk.c1, 32010);
    EXPECT_EQ(ws->sortblk.c2, LASTRC);
    // A band shift moves a stored block's columns only where its rows lie
    // in the band.
    ws->tblblk = blk{3, 4, 5, 8};
    ASSERT_EQ(ssdelins(packrc(2, 6), packrc(3, 4), ws, 0), 1);
    EXPECT_EQ(ws->tblblk.c1, 3);
    EXPECT_EQ(ws->tblblk.c2, 6);
    ws->tblblk = blk{0, 4, 5, 8};  // first row outside the band
    ASSERT_EQ(ssdelins(packrc(2, 6), packrc(3, 4), ws, 0), 1);
    EXPECT_EQ(ws->tblblk.c1, 5);
    EXPECT_EQ(ws->tblblk.c2, 6);
}
