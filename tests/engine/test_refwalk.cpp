// The reference walker, the external-sheet table as the parser uses it, and
// the import tables.
#include "engine/bytecode.h"
#include "parse_util.h"

namespace {

// One code string holding every operand class, layout bytes, jumps, count
// bytes, the escape byte and opaque data. Offsets are those of the opcodes.
const bytes every = {
    0x00, 0xFF, 0xFF, 0xFF, 0xFF,                          // 0 cell, both relative
    0x03, 0x00, 0x00, 0x00, 0x00,                          // 5 cell, absolute
    0x08, 0x0F, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,  // 10 block
    0x09, 0x01, 0x00,                                      // 20 name
    0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,                    // 23 cell of another sheet
    0x13, 0x00, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0,              // 29 block of another sheet
    0x14, 0x00, 0x02, 'R', 'a',                            // 40 name of another sheet
    0x1A, 0x02, 0x00,                                      // 45 imported global
    0x18, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                    // 48 number
    0x19, 0x02, 'h', 'i',                                  // 57 text
    0x1F,                                                  // 61 one blank
    0x21, 0x05,                                            // 62 n blanks
    0x22, 0x03,                                            // 64 n line ends
    0x23, 0x03, 0x00, '{', 'x', '}',                       // 66 comment
    0x2A, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                    // 72 add a constant
    0x2E, 0x32, 0x3F,                                      // 81 add, negate, inches
    0x1C, 0x02, 0x00,                                      // 84 jump if false
    0x25, 0x28,                                            // 87 parentheses, layout follows
    0xA7, 0x02,                                            // 89 SUM with its count
    0xFE, 0x2C,                                            // 91 token 300
    0xEB, 0x04, 0x00, 0x00, 0x00,                          // 93 opaque data
    0x1B, 0x01, 0x02, 0x00, 0xF9,                          // 98 imported call and 249
    0x0F, 0x00, 0x00, 0x00, 0x00, 0x00,                    // 103 other sheet, as a reference
    0x04, 0xFF, 0xFF, 0x00, 0x00,                          // 109 cell as a reference
    0xFF,                                                  // 114 end
};

struct stop {
    u32 at;    // operand offset
    s16 cls;
    s16 bit;   // mask bit that selects it
    u32 next;  // offset of the next element
};
const stop stops[] = {
    {1, 0, WR_REFS, 5},      {6, 3, WR_REFS, 10},     {11, 4, WR_REFS, 20},    {21, 5, WR_NAMES, 23},
    {24, 6, WR_XREFS, 29},   {30, 10, WR_XREFS, 40},  {41, 11, WR_XREFS, 45},  {46, 14, WR_IMPORTS, 48},
    {99, 15, WR_IMPORTS, 102}, {104, 6, WR_XREFS, 109}, {110, 0, WR_REFS, 114},
};

}  // namespace

using RefwalkTest = ParseTest;

TEST_F(RefwalkTest, EveryMaskOverEveryClass) {
    for (s16 mask = 0; mask < 32; mask++) {
        std::vector<std::pair<u32, s16>> want, got;
        for (const stop &s : stops)
            if (mask & s.bit) want.push_back({s.at, s.cls});
        tokptr = every.data();
        tokend = nullptr;
        for (int guard = 0; guard < 40; guard++) {
            s16 cls = ssgetref(mask);
            if (cls == TC_END) break;
            u32 at = u32(tokptr - every.data());
            got.push_back({at, cls});
            u32 next = 0;
            for (const stop &s : stops)
                if (s.at == at) next = s.next;
            ASSERT_NE(next, 0u) << "mask " << mask << " stopped at " << at;
            tokptr = every.data() + next;
        }
        EXPECT_EQ(got, want) << "mask " << mask;
        EXPECT_EQ(tokptr, every.data() + every.size()) << "mask " << mask;
    }
}

TEST_F(RefwalkTest, ConvertsToAbsoluteCorners) {
    struct { s16 r, c; u32 at; blk want; } table[] = {
        {1, 1, 1, {0, 0, 0, 0}},
        {1, 1, 6, {0, 0, 0, 0}},
        {1, 1, 11, {1, 2, 3, 4}},
        {1, 1, 110, {0, 0, 1, 1}},
        {0, 0, 1, {32767, 32767, 32767, 32767}},  // one above row 0 wraps
        {0, 0, 110, {32767, 32767, 0, 0}},
    };
    for (auto &t : table) {
        at(t.r, t.c);
        tokptr = every.data();
        tokend = nullptr;
        for (;;) {
            s16 cls = ssgetref(WR_REFS | WR_CONVERT);
            ASSERT_NE(cls, TC_END);
            if (u32(tokptr - every.data()) == t.at) break;
            tokptr += cls == TC_BLOCK ? 9 : 4;
        }
        EXPECT_EQ(cvtref.b.r1, t.want.r1) << t.at;
        EXPECT_EQ(cvtref.b.r2, t.want.r2) << t.at;
        EXPECT_EQ(cvtref.b.c1, t.want.c1) << t.at;
        EXPECT_EQ(cvtref.b.c2, t.want.c2) << t.at;
        EXPECT_EQ(cvtref.ws, www);
    }
}

TEST_F(RefwalkTest, ABoundStopsTheWalk) {
    // No end byte within the bound: the walk ends there, also inside an
    // operand.
    for (u32 n = 0; n < every.size() - 1; n++) {
        tokptr = every.data();
        tokend = every.data() + n;
        int found = 0;
        while (ssgetref(WR_REFS | WR_NAMES | WR_XREFS | WR_IMPORTS) != TC_END && found < 20) {
            found++;
            for (const stop &s : stops)
                if (every.data() + s.at == tokptr) tokptr = every.data() + s.next;
        }
        EXPECT_LE(tokptr, every.data() + n + 10) << n;
    }
    tokend = nullptr;
    EXPECT_EQ(codelength(every.data(), u32(every.size())), every.size());
    EXPECT_EQ(codelength(every.data(), u32(every.size() - 1)), 0u);
    EXPECT_EQ(codelength(every.data(), 44), 0u);  // inside the name of another sheet
}

TEST_F(RefwalkTest, ParsedCodeWalksInOrder) {
    ASSERT_TRUE(ssaddname(L("Total"), L("A1..B2")));
    bytes b = P("SUM(A1..B2, Total) + C3 * $D$4 {note} - Total", true);
    ASSERT_FALSE(b.empty()) << p_err;
    std::vector<s16> refs, names;
    tokptr = b.data();
    for (s16 cls; (cls = ssgetref(WR_REFS)) != TC_END;) {
        refs.push_back(cls);
        tokptr += cls == TC_BLOCK ? 9 : 4;
    }
    tokptr = b.data();
    for (s16 cls; (cls = ssgetref(WR_NAMES)) != TC_END;) {
        names.push_back(s16(rd16(tokptr)));
        tokptr += 2;
    }
    EXPECT_EQ(refs, (std::vector<s16>{4, 0, 3}));
    EXPECT_EQ(names, (std::vector<s16>{0, 0}));
}

TEST_F(RefwalkTest, ExternalSheetsAreSharedAndRebound) {
    wsrec *budget = sheet("Budget");
    www = ws;
    bytes a = P("Budget:A1");
    bytes b = P("budget:B2*2");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    ASSERT_EQ(ws->nextws, 1);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(ws->extws[0].ws, budget);
    // Closing the sheet keeps the entry, bound to nothing.
    free_ws(budget, 1);
    www = ws;
    ASSERT_EQ(ws->nextws, 1);
    EXPECT_EQ(ws->extws[0].ws, nullptr);
    EXPECT_EQ(U(ws, a), "Budget:A1");
    bytes closed = P("Budget:A1");  // now an imported script global
    ASSERT_FALSE(closed.empty());
    EXPECT_EQ(closed[0], OP_SCRIPTVAR);
    // A sheet of that name binds it again (the rebinding runs when a
    // sheet is opened or renamed).
    wsrec *again = sheet("BUDGET");
    www = ws;
    ssfixextws();
    EXPECT_EQ(ws->extws[0].ws, again);
    bytes c = P("Budget:C3");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(ws->nextws, 1);
}

TEST_F(RefwalkTest, ImportTables) {
    const u8 f1[] = {3, 1, 1, 'f'}, f1up[] = {3, 1, 1, 'F'}, f2[] = {3, 1, 2, 'f'}, g[] = {2, 0, 'g'};
    ASSERT_TRUE(ssgetwsimpnr(ws, L("Lib"), f1));
    EXPECT_EQ(thewsimpnr, 0);
    ASSERT_TRUE(ssgetwsimpnr(ws, L("LIB"), f1up));  // the same file and item
    EXPECT_EQ(thewsimpnr, 0);
    EXPECT_EQ(ws->impfuncs[0].uses, 2);
    ASSERT_TRUE(ssgetwsimpnr(ws, L("lib"), f2));     // another argument count
    EXPECT_EQ(thewsimpnr, 1);
    ASSERT_TRUE(ssgetwsimpnr(ws, L("other"), f1));   // another file
    EXPECT_EQ(thewsimpnr, 2);
    EXPECT_EQ(ws->nimpfiles, 2);
    EXPECT_EQ(sswsimpitem(ws, 2)[0], 1);
    // Dropping the last use frees the record; the slot is taken again.
    ssdropwsimp(ws, 1);
    EXPECT_EQ(sswsimpitem(ws, 1), nullptr);
    ASSERT_TRUE(ssgetwsimpnr(ws, L("lib"), g));
    EXPECT_EQ(thewsimpnr, 1);
    EXPECT_EQ(ws->nimpfuncs, 3);
    ssdropwsimp(ws, 0);
    EXPECT_EQ(ws->impfuncs[0].uses, 1);
    ssdropwsimp(ws, 99);  // no such entry: nothing
    // Memory failure: nothing added, 0.
    vxfailalloc(0);
    EXPECT_FALSE(ssgetwsimpnr(ws, L("third"), g));
    vxfailalloc(-1);
    EXPECT_EQ(ws->nimpfiles, 2);
}
