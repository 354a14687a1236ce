// Use counts of imported script names: each counts its places in the live
// formula records, through entry, sharing, refusal, clearing and copying;
// and the text fields' formulas recomputed after a recalculation.
#include <cstring>

#include "engine/audit.h"
#include "engine/cells.h"
#include "engine/copy.h"
#include "engine/entry.h"
#include "engine/parse.h"
#include "engine/refwalk.h"
#include "engine/tables.h"
#include "engine/undo.h"
#include "engine_fixture.h"
#include "support/window_util.h"
#include "objects/objects.h"
#include "controls/controls.h"
#include "support/resets.h"

namespace {

class ImportUsesTest : public MainSheetTest {
protected:
    u16 enter(wsrec *on, s16 r, s16 c, const char *typed) {
        return ssenter(packrc(r, r), packrc(c, c), on, nullptr, nullptr, typed);
    }
    // Uses of the item of file "lib" with these bytes (length byte first),
    // or -1 when the sheet has no such item.
    static long uses(wsrec *on, const char *kind_and_name, u8 len) {
        for (u32 i = 0; i < on->nimpfuncs; i++) {
            const u8 *e = on->impfuncs[i].entry;
            if (e && e[1] == len && memcmp(e + 2, kind_and_name, len) == 0) return on->impfuncs[i].uses;
        }
        return -1;
    }
    static long x(wsrec *on) { return uses(on, "\0x", 2); }
    static long f1(wsrec *on) { return uses(on, "\1\1f", 3); }
    static long live(wsrec *on) {
        long n = 0;
        for (u32 i = 0; i < on->nimpfuncs; i++) n += on->impfuncs[i].entry ? 1 : 0;
        return n;
    }
};

TEST_F(ImportUsesTest, UsesFollowTheLiveFormulaRecords) {
    ASSERT_EQ(enter(ws, 0, 0, "=lib:x+lib:x*lib:f(1)"), 1) << p_err;
    EXPECT_EQ(x(ws), 2);  // two places in one record
    EXPECT_EQ(f1(ws), 1);
    expectok(ws);
    // The same formula in another cell shares the record: no more uses.
    ASSERT_EQ(enter(ws, 1, 0, "=lib:x+lib:x*lib:f(1)"), 1);
    EXPECT_EQ(x(ws), 2);
    ASSERT_EQ(enter(ws, 2, 0, "=lib:x"), 1);
    EXPECT_EQ(x(ws), 3);
    expectok(ws);
    // Replacing and clearing the cells gives the uses back; the last frees
    // the item.
    ASSERT_EQ(enter(ws, 0, 0, "=1"), 1);
    EXPECT_EQ(x(ws), 3);  // the record still lives in row 1 (and in the undo)
    sskillundo();
    EXPECT_EQ(x(ws), 3);
    blank_rc(ws, 1, 0);
    EXPECT_EQ(x(ws), 1);
    EXPECT_EQ(f1(ws), -1);
    blank_rc(ws, 2, 0);
    blank_rc(ws, 0, 0);
    EXPECT_EQ(live(ws), 0);
    expectok(ws);
}

TEST_F(ImportUsesTest, RefusedEntriesGiveTheirUsesBack) {
    ASSERT_EQ(enter(ws, 3, 3, "=lib:x"), 1);
    // A parse error, and a formula followed by text the parse left over.
    for (const char *typed : {"=lib:x+lib:f(1)+", "=lib:x+lib:f(1))", "=lib:f(1) lib:x"}) {
        EXPECT_EQ(enter(ws, 0, 0, typed), 0) << typed;
        EXPECT_EQ(x(ws), 1) << typed;
        EXPECT_EQ(f1(ws), -1) << typed;
        expectok(ws);
    }
    // A store that fails after the parse.
    vxfailalloc(0);
    EXPECT_EQ(enter(ws, 9, 9, "=lib:x*lib:f(1)"), 0);
    vxfailalloc(-1);
    EXPECT_EQ(x(ws), 1);
    EXPECT_EQ(f1(ws), -1);
    expectok(ws);
}

TEST_F(ImportUsesTest, CopiesToAnotherSheetHoldTheirOwnUses) {
    ASSERT_EQ(enter(ws, 0, 0, "=lib:x+lib:f(1)"), 1);
    ASSERT_EQ(enter(ws, 1, 0, "=lib:x"), 1);
    wsrec *dst = sheet("Other");
    ASSERT_TRUE(sscopy(packrc(0, 1), packrc(0, 0), ws, packrc(4, 5), packrc(2, 2), dst, CT_ALL));
    EXPECT_EQ(x(dst), 2);
    EXPECT_EQ(f1(dst), 1);
    EXPECT_EQ(x(ws), 2);
    expectok(dst);
    expectok(ws);
    blank_rc(dst, 4, 2);
    blank_rc(dst, 5, 2);
    EXPECT_EQ(live(dst), 0);
    expectok(dst);
}

TEST_F(ImportUsesTest, TheCheckerCatchesAWrongCount) {
    ASSERT_EQ(enter(ws, 0, 0, "=lib:x"), 1);
    ASSERT_EQ(ws->nimpfuncs, 1);
    std::string why;
    ws->impfuncs[0].uses++;
    EXPECT_FALSE(sscheckws(ws, &why));
    EXPECT_NE(why.find("import uses"), std::string::npos) << why;
    ws->impfuncs[0].uses--;
    EXPECT_TRUE(sscheckws(ws, &why)) << why;
}

// ---- Text fields --------------------------------------------------------------------

class EdcalcTest : public EngineTest {
protected:
    wsrec *ws = nullptr;
    ctrl fields[3]{};
    chart objs[4]{};
    void SetUp() override {
        EngineTest::SetUp();
        reset_controls_state();
        ws = sheet("Main");
        // A locked field, an unlocked field, and a group holding a locked
        // field; the list runs front to back.
        for (ctrl &c : fields) c.ctkind = CT_FIELD;
        fields[0].k.field.flags = EDF_LOCKED;
        fields[2].k.field.flags = EDF_LOCKED;
        objs[0] = mk(CHK_CONTROL, blk{1, 2, 3, 4});
        objs[0].k.control = &fields[0];
        objs[1] = mk(CHK_FIELD, blk{5, 5, 5, 5});
        objs[1].k.control = &fields[1];
        objs[2] = mk(CHK_GROUP, blk{10, 12, 0, 1});
        objs[3] = mk(CHK_CONTROL, blk{20, 20, 20, 20});
        objs[3].k.control = &fields[2];
        objs[2].k.members = &objs[3];
        objs[0].next = &objs[1];
        objs[1].next = &objs[2];
    }
    void TearDown() override {
        reset_controls_state();
        EngineTest::TearDown();
    }
    static chart mk(u16 kind, blk anchor) {
        chart c{};
        c.chkind = kind;
        c.anchor = anchor;
        return c;
    }
    // The sheet's repaint queue: "r1,r2,c1,c2,flags" per node.
    std::vector<std::string> queued() {
        std::vector<std::string> out;
        for (const pntblk *p = &ws->pnthead; p && p->flags; p = p->next)
            out.push_back(std::to_string(p->b.r1) + "," + std::to_string(p->b.r2) + "," + std::to_string(p->b.c1) +
                          "," + std::to_string(p->b.c2) + "," + std::to_string(p->flags));
        return out;
    }
};

TEST_F(EdcalcTest, LockedFieldsAreRecomputedAndRepainted) {
    edcalc(objs, nullptr);
    // The field's anchor; in a group the group's anchor.
    EXPECT_EQ(queued(), (std::vector<std::string>{"1,2,3,4,263", "10,12,0,1,263"}));
}

TEST_F(EdcalcTest, AGivenBlockAndClearedObjects) {
    blk b{7, 8, 9, 9};
    objs[2].chkind |= CHK_CLEARED;  // the group is gone
    edcalc(objs, &b);
    EXPECT_EQ(queued(), (std::vector<std::string>{"7,8,9,9,263"}));
    free_pntflags(ws);
    edcalc(nullptr, nullptr);
    EXPECT_TRUE(queued().empty());
}

}  // namespace
