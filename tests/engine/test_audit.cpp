// The audit (precedents, dependents, blank references, unreferenced cells)
// and the recalculation command through compiled command lines.
#include <cstring>
#include <random>
#include <set>

#include "analysis_util.h"
#include "engine/audit.h"
#include "engine/recalc.h"
#include "shell/event.h"

namespace {

using Audit = AnalysisTest;
using RecalcCmd = AnalysisTest;
using rc = std::pair<s16, s16>;

// Returns the (row, column) pairs of the cells carrying CM_MARKED. A null slot in rowtab is a row
// without cells and is skipped, and a sheet whose lastrow is -1 gives an empty set.
std::set<rc> marked(wsrec *ws) {
    std::set<rc> out;
    for (s32 r = 0; r <= ws->lastrow; r++) {
        rowrec *rp = ws->rowtab[r];
        if (!rp) continue;
        for (s32 c = rp->c1; c <= rp->c2; c++)
            if (rp->cell(s16(c))->marks & CM_MARKED) out.insert({s16(r), s16(c)});
    }
    return out;
}

// Takes away CM_MARKED alone, so the other bits of marks, such as borders, survive. The tests call
// it between audits so that each set read by marked() belongs to one audit.
void clearmarks(wsrec *ws) {
    for (s32 r = 0; r <= ws->lastrow; r++)
        if (rowrec *rp = ws->rowtab[r])
            for (s32 c = rp->c1; c <= rp->c2; c++) rp->cell(s16(c))->marks &= u8(~CM_MARKED);
}

// True as soon as one cell still has CF_ORDER or CF_ORDERING. The tests expect false after an
// audit: these bits may be used during a walk but must not stay behind in the cells.
bool orderbits(wsrec *ws) {
    for (s32 r = 0; r <= ws->lastrow; r++)
        if (rowrec *rp = ws->rowtab[r])
            for (s32 c = rp->c1; c <= rp->c2; c++)
                if (rp->cell(s16(c))->flags & (CF_ORDER | CF_ORDERING)) return true;
    return false;
}

// Joins the used part of each order block into one string, so two states of the order can be
// compared by content. With nords at 0 the string is empty.
std::string orderbytes(wsrec *ws) {
    std::string s;
    for (u32 i = 0; i < ws->nords; i++) s.append(reinterpret_cast<const char *>(ws->ords[i]), ws->ords[i]->used);
    return s;
}

// ssaudit takes only the switches; the sheet and the cell to audit come from the globals www, rrr
// and ccc, which therefore have to be set before the call.
u16 audit(wsrec *ws, s16 r, s16 c, u16 sw) {
    www = ws;
    rrr = r;
    ccc = c;
    return ssaudit(sw);
}

TEST_F(Audit, CasesOfTheSwitches) {
    // A1 = B1 + 5, B1 = C1 * 2, C1 = 3, D1 = A1 + 1, E1 = D1, F1 = 9 (unread),
    // G1 = H1 (H1 empty).
    num(ws, 0, 2, 3);
    num(ws, 0, 5, 9);
    ASSERT_TRUE(put(0, 0, "B1+5"));
    ASSERT_TRUE(put(0, 1, "C1*2"));
    ASSERT_TRUE(put(0, 3, "A1+1"));
    ASSERT_TRUE(put(0, 4, "D1"));
    ASSERT_TRUE(put(0, 6, "H1"));
    // Gives the sheet a built order, so the comparison of order bytes below has something to
    // compare.
    ssrecalc(ws, nullptr);
    // The audit of A1 for precedents passes through the formula B1 and marks only the value C1;
    // with AU_DIRECT it stops at B1. From C1 the dependents run B1, A1, D1, E1. The last two cases
    // concern the whole sheet, not column 0: G1 is marked for reading the empty H1, and F1 because
    // no formula reads it.
    struct {
        const char *what;
        s16 col;
        u16 sw;
        std::set<rc> want;
    } cases[] = {
        {"precedents", 0, AU_PRECEDENTS, {{0, 2}}},
        {"precedents, direct", 0, AU_PRECEDENTS | AU_DIRECT, {{0, 1}}},
        {"dependents", 2, AU_DEPENDENTS, {{0, 1}, {0, 0}, {0, 3}, {0, 4}}},
        {"dependents, direct", 2, AU_DEPENDENTS | AU_DIRECT, {{0, 1}}},
        {"blank references", 0, AU_DEPENDENTS | AU_BLANKREFS, {{0, 6}}},
        {"unreferenced", 0, AU_DEPENDENTS | AU_UNREFERENCED, {{0, 5}}},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.what);
        clearmarks(ws);
        // Taken before the audit, which may read the calculation order but has to leave it byte
        // for byte as it was.
        std::string order = orderbytes(ws);
        EXPECT_EQ(audit(ws, 0, k.col, k.sw), 1);
        EXPECT_EQ(marked(ws), k.want);
        EXPECT_FALSE(orderbits(ws));
        EXPECT_EQ(orderbytes(ws), order);
    }
    clearmarks(ws);
}

TEST_F(Audit, NothingComputedNoPollsAndStaleOrderKept) {
    num(ws, 0, 0, 1);
    ASSERT_TRUE(put(1, 0, "A1+1"));
    ASSERT_TRUE(put(2, 0, "A2+1"));
    ASSERT_TRUE(put(3, 0, "7"));  // no references: ordering would compute it
    // Precondition: nothing has been recalculated yet, so the audit has to find its references
    // without a current order.
    ASSERT_TRUE(ws->ordstale);
    loop_test_iskey_after(0);  // a key is always waiting
    bgcalc_step = 1;
    EXPECT_EQ(audit(ws, 0, 0, AU_DEPENDENTS), 1);
    loop_test_iskey_after(-1);
    // An audit that polled could have been cut short by the waiting key; both dependents being
    // marked shows that it ran to the end.
    EXPECT_EQ(marked(ws), (std::set<rc>{{1, 0}, {2, 0}}));
    // Still 0, where a recalculation would have given 2 here and 7 in A4.
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(3, 0), 0);
    EXPECT_TRUE(ws->ordstale);
    EXPECT_EQ(ws->nords, 0);
    EXPECT_FALSE(orderbits(ws));
    clearmarks(ws);
    // Switch 8 on its own recalculates.
    EXPECT_EQ(audit(ws, 0, 0, AU_BLANKREFS), 1);
    // A1 is 1, so A2 becomes 2 and A3 becomes 3.
    EXPECT_EQ(at(2, 0), 3);
    EXPECT_EQ(at(3, 0), 7);
    EXPECT_TRUE(marked(ws).empty());
}

TEST_F(Audit, UnreferencedWithoutFormulas) {
    // With no formula on the sheet nothing is read, so all four values count as unreferenced.
    nums(0, 0, {{1, 2}, {3, 4}});
    EXPECT_EQ(audit(ws, 0, 0, AU_DEPENDENTS | AU_UNREFERENCED), 1);
    EXPECT_EQ(marked(ws).size(), 4u);
    clearmarks(ws);
}

// Random sheets of values and formulas with a cycle: the marks equal the
// closures over the reference graph, in every order.
TEST_F(Audit, MarksEqualTheClosures) {
    // The fixed seed repeats the same sheets on each run, so a failing round can be reproduced.
    std::mt19937 rng(17);
    const int R = 8, C = 6;
    for (int round = 0; round < 30; round++) {
        fresh();
        // The test's own model of the sheet: a cell is a formula exactly when it is a key here. A
        // cell may be listed twice under one formula, which does no harm because the closures are
        // sets.
        std::map<rc, std::vector<rc>> refs;  // formula -> cells it reads
        for (s16 r = 0; r < R; r++)
            for (s16 c = 0; c < C; c++) {
                if (rng() % 3 == 0) {
                    num(ws, r, c, double(r * C + c));
                    continue;
                }
                std::string f;
                int n = 1 + int(rng() % 3);
                for (int i = 0; i < n; i++) {
                    // rr runs from 0 to 8 while only rows 0 to 7 are filled, so some references
                    // point below the stored rows.
                    s16 rr = s16(rng() % (R + 1)), cc = s16(rng() % C);  // row R: empty
                    if (rng() % 4 == 0) {
                        // A small block.
                        s16 r2 = s16(std::min<int>(rr + 1, R)), c2 = s16(std::min<int>(cc + 1, C - 1));
                        // Each cell of the block is recorded as a reference of its own. With rr 7
                        // and cc 5 the block is clipped to column F and the term becomes
                        // SUM(F8..F9), adding two cells.
                        for (s16 a = rr; a <= r2; a++)
                            for (s16 b2 = cc; b2 <= c2; b2++) refs[{r, c}].push_back({a, b2});
                        f += std::string(i ? "+" : "") + "SUM(" + char('A' + cc) + std::to_string(rr + 1) +
                             ".." + char('A' + c2) + std::to_string(r2 + 1) + ")";
                    } else {
                        refs[{r, c}].push_back({rr, cc});
                        f += std::string(i ? "+" : "") + char('A' + cc) + std::to_string(rr + 1);
                    }
                }
                ASSERT_TRUE(put(r, c, f.c_str())) << f;
            }
        // A cycle through two formulas.
        blank_rc(ws, 0, 0);
        blank_rc(ws, 0, 1);
        ASSERT_TRUE(put(0, 0, "B1+1"));
        ASSERT_TRUE(put(0, 1, "A1+1"));
        // Assignment drops the random references recorded for A1, and makes it a formula in the
        // model even if it was a number before.
        refs[{0, 0}] = {{0, 1}};
        refs[{0, 1}] = {{0, 0}};
        // Uses count() because operator[] would insert an empty entry and so turn a value into a
        // formula.
        auto isformula = [&](rc x) { return refs.count(x) != 0; };
        auto stored = [&](rc x) { return x.first < R; };
        const rc au{s16(rng() % R), s16(rng() % C)};
        // Dependents: breadth first over "is read by".
        std::set<rc> deps;
        // The vector grows while it is walked, hence the index instead of an iterator. The audited
        // cell is not put into deps at the start: it gets there only through a cycle, as when A1
        // is audited, B1 reads A1 and A1 reads B1.
        std::vector<rc> queue{au};
        for (size_t i = 0; i < queue.size(); i++)
            for (auto &[f, rs] : refs)
                if (!deps.count(f) && std::find(rs.begin(), rs.end(), queue[i]) != rs.end()) {
                    deps.insert(f);
                    queue.push_back(f);
                }
        // Precedents: values reached through formulas.
        std::set<rc> precs, seen{au};
        queue = {au};
        for (size_t i = 0; i < queue.size(); i++) {
            if (!isformula(queue[i])) continue;
            for (rc x : refs[queue[i]]) {
                if (!stored(x)) continue;
                // Only values are collected; formulas are passed through, as in the precedents
                // case of the first test.
                if (!isformula(x)) precs.insert(x);
                else if (seen.insert(x).second) queue.push_back(x);
            }
        }
        for (u16 order : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " order " << order);
            ws->order = order;
            // Marks the order as out of date after the change of ws->order, so the odd rounds
            // rebuild it and the even rounds audit with a stale one.
            ws->ordstale = 1;
            if (round % 2) ssrecalc(ws, nullptr);  // half the rounds with a built order
            clearmarks(ws);
            ASSERT_EQ(audit(ws, au.first, au.second, AU_DEPENDENTS), 1);
            EXPECT_EQ(marked(ws), deps);
            clearmarks(ws);
            ASSERT_EQ(audit(ws, au.first, au.second, AU_PRECEDENTS), 1);
            EXPECT_EQ(marked(ws), precs);
            clearmarks(ws);
            EXPECT_FALSE(orderbits(ws));
        }
    }
}

TEST_F(RecalcCmd, FormsOfTheCommand) {
    num(ws, 0, 0, 2);
    ASSERT_TRUE(put(1, 0, "A1*10"));
    ASSERT_TRUE(put(0, 1, "A1+1"));
    ws->autocalc = 1;
    // The checks capture nothing, so they convert to plain function pointers. The lines run in
    // sequence on one sheet, each starting from what the earlier ones left. Cells are counted from
    // 0: C3 is row 2, column 2.
    struct {
        const char *line;
        u16 (*check)(wsrec *);
    } cases[] = {
        {"recalc", [](wsrec *w) -> u16 { return w->calcpend == 0 && !w->ordstale; }},
        {"recalc auto off", [](wsrec *w) -> u16 { return w->autocalc == 0; }},
        {"recalc auto on", [](wsrec *w) -> u16 { return w->autocalc == 1; }},
        {"recalc order rows", [](wsrec *w) -> u16 { return w->order == 2 && w->ordstale; }},
        {"recalc order columns", [](wsrec *w) -> u16 { return w->order == 1; }},
        {"recalc order natural", [](wsrec *w) -> u16 { return w->order == 0; }},
        {"recalc iterations 5", [](wsrec *w) -> u16 { return w->itcount == 5 && w->testblk.r1 == BLK_NONE; }},
        {"recalc until C3, 0.01, 7",
         [](wsrec *w) -> u16 { return w->itcount == 7 && w->itdelta == 0.01 && w->testblk.r1 == 2 && w->testblk.c1 == 2; }},
        {"recalc poll 100", [](wsrec *) -> u16 { return bgcalc_step == 100; }},
        {"recalc poll 256", [](wsrec *) -> u16 { return bgcalc_step == 256; }},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.line);
        // Read anew for each line, because each accepted command must raise the count by exactly
        // one, even one that only changes a setting.
        u16 changes = ws->changes;
        ws->modified = 0;
        EXPECT_EQ(cmd(k.line), 0);
        EXPECT_TRUE(k.check(ws));
        EXPECT_EQ(ws->modified, 1);
        EXPECT_EQ(ws->changes, changes + 1);
    }
    EXPECT_EQ(at(1, 0), 20);
    // Form 1: the block alone, in place.
    blank_rc(ws, 0, 0);
    // A1 is now 3. Recalculating B1 alone gives 4, while A2 keeps 20 instead of becoming 30.
    num(ws, 0, 0, 3);
    EXPECT_EQ(cmd("recalc block B1..B1"), 0);
    EXPECT_EQ(at(0, 1), 4);
    EXPECT_EQ(at(1, 0), 20);
    // Form 0 on an up-to-date sheet computes nothing.
    EXPECT_EQ(cmd("recalc"), 0);
    // Read after a recalculation has brought the sheet up to date, so the counter must not move
    // during the next one.
    u64 work = recalc_work;
    EXPECT_EQ(cmd("recalc"), 0);
    EXPECT_EQ(recalc_work, work);
}

TEST_F(RecalcCmd, BadArgumentsChangeNothing) {
    // Known starting values, so that a setting stored by a refused command shows up at the end.
    ws->itcount = 3;
    ws->testblk = blk{1, 1, 1, 1};
    ws->itdelta = 0.5;
    ws->order = 0;
    // Command bytes handed straight to sscmd, without going through the command line compiler.
    std::vector<std::vector<u8>> raw = {{16, 3, 3}, {16, 9}, {16, 3, 200}};
    const char *lines[] = {"recalc iterations -1", "recalc poll -5", "recalc until A1, -2, -1"};
    for (const char *l : lines) {
        SCOPED_TRACE(l);
        u16 changes = ws->changes;
        EXPECT_EQ(cmd(l), 12);
        EXPECT_EQ(ws->changes, changes);
    }
    for (auto &r : raw) {
        reset_errors();
        sscmd(r.data(), u16(r.size()));
        EXPECT_EQ(lerror, 12);
    }
    // Form 5 whose number does not decode stores none of the three.
    reset_errors();
    // A1 and 9 are valid by themselves. Storing each argument as it is read would leave testblk.r1
    // at 0 or itcount at 9 instead of 1 and 3.
    line("recalc until A1, 1/0, 9");
    EXPECT_NE(lerror, 0);
    EXPECT_EQ(ws->itcount, 3);
    EXPECT_EQ(ws->itdelta, 0.5);
    EXPECT_EQ(ws->testblk.r1, 1);
    EXPECT_EQ(ws->order, 0);
    EXPECT_EQ(bgcalc_step, 256);
}

}  // namespace
