// The recalculation order fixed in place after an insertion or deletion of
// whole rows or columns, against the order rebuilt: every value the same
// to the bit, in natural order, by rows and by columns, over random sheets
// of chains, cross references, blocks and formulas without references;
// and the cases where the order is rebuilt instead.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/bytecode.h"
#include "engine/fixref.h"
#include "engine/insdel.h"
#include "engine/recalc.h"
#include "engine/tables.h"
#include "lib/chars.h"
#include "shell/event.h"
#include "clip_util.h"
#include "dump_util.h"
#include "formula_util.h"
#include "order_util.h"

namespace {

enum { NR = 28, NC = 8 };

std::string ref(int r, int c, bool abs = false) {
    std::string col(1, char('A' + c)), row = std::to_string(r + 1);
    return abs ? "$" + col + "$" + row : col + row;
}

// One random sheet's entries. Every formula reads only cells of lower
// rank, so that no sheet is circular but the natural order differs from
// the rows' and the columns'; with volatile set, some formulas run on
// every pass. With places set, also formulas whose values a shift changes
// without changing what their references hold: sizes and offsets of
// blocks, blocks to the sheet's end, ROW and COLUMN beside a reference.
std::vector<std::pair<std::pair<int, int>, std::string>> makesheet(u32 seed, bool volatiles, bool places = false) {
    std::mt19937 g(seed);
    std::vector<int> rank(NR * NC);
    for (int i = 0; i < NR * NC; i++) rank[i] = i;
    std::shuffle(rank.begin(), rank.end(), g);
    auto below = [&](int r, int c, int r1, int r2, int c1, int c2) {
        for (int y = r1; y <= r2; y++)
            for (int x = c1; x <= c2; x++)
                if (rank[y * NC + x] >= rank[r * NC + c]) return false;
        return true;
    };
    std::uniform_int_distribution<int> kind(0, places ? 15 : 11), row(0, NR - 1), col(0, NC - 1), span(0, 4);
    std::vector<std::pair<std::pair<int, int>, std::string>> out;
    for (int r = 0; r < NR; r++) {
        for (int c = 0; c < NC; c++) {
            std::string t;
            int k = kind(g);
            if (c < 2 || k < 3) {
                // Values of many magnitudes, so that a changed order of
                // additions shows in the last bits.
                std::uniform_real_distribution<double> u(-1, 1);
                std::uniform_int_distribution<int> e(-6, 9);
                char buf[40];
                snprintf(buf, sizeof buf, "%.17g", u(g) * std::pow(10.0, e(g)));
                if (k != 1) t = buf;
            } else if (k < 6) {
                // Chains and cross references to lower cells.
                for (int tries = 0; tries < 8 && t.empty(); tries++) {
                    int y = row(g), x = col(g);
                    if (below(r, c, y, y, x, x)) t = "=" + ref(y, x, tries % 2) + "/3+0.25";
                }
                if (r > 0 && t.empty() && below(r, c, r - 1, r - 1, c, c)) t = "=" + ref(r - 1, c) + "*1.5";
            } else if (k < 9) {
                // Blocks, some reaching across the rows and columns that
                // the edits insert and delete.
                for (int tries = 0; tries < 12 && t.empty(); tries++) {
                    int y = row(g), x = col(g), y2 = std::min(NR - 1, y + span(g) * 2), x2 = std::min(NC - 1, x + span(g));
                    if (!below(r, c, y, y2, x, x2)) continue;
                    std::string fn = k == 6 ? "SUM" : k == 7 ? "AVERAGE" : "MAX";
                    t = "=" + fn + "(" + ref(y, x, tries % 3 == 0) + ".." + ref(y2, x2, tries % 3 == 1) + ")";
                }
            } else if (k == 9) {
                t = "=ROW()*100+COLUMN()";  // no references: computed once
            } else if (k == 10) {
                t = "=7/3";
            } else if (k == 11) {
                if (volatiles && r > 0 && below(r, c, r - 1, r - 1, 0, 0)) t = "=0*NOW()+" + ref(r - 1, 0) + "*2";
            } else if (k == 12 || k == 13) {
                // The size of a block, or its last cell by offsets.
                for (int tries = 0; tries < 12 && t.empty(); tries++) {
                    int y = row(g), x = col(g), y2 = std::min(NR - 1, y + span(g) * 3), x2 = std::min(NC - 1, x + span(g));
                    if (!below(r, c, y, y2, x, x2)) continue;
                    std::string b = ref(y, x, tries % 3 == 0) + ".." + ref(y2, x2, tries % 3 == 1);
                    if (k == 12) t = "=ROWS(" + b + ")*100+COLUMNS(" + b + ")";
                    else t = "=INDEX(" + b + "," + std::to_string(x2 - x) + "," + std::to_string(y2 - y) + ")";
                }
            } else if (k == 14) {
                int y = row(g), x = col(g);
                if (below(r, c, y, y, x, x)) t = "=ROW()*10+COLUMN()+" + ref(y, x, y % 2);
            } else {
                // A block to the last row or the last column of the sheet.
                int y = row(g), x = col(g);
                if (y % 2 && below(r, c, y, NR - 1, x, x))
                    t = "=ROWS(" + ref(y, x) + ".." + std::string(1, char('A' + x)) + "32768)";
                else if (!(y % 2) && below(r, c, y, y, x, NC - 1))
                    t = "=COLUMNS(" + ref(y, x, true) + "..AVLH" + std::to_string(y + 1) + ")";
            }
            if (!t.empty()) out.push_back({{r, c}, t});
        }
    }
    return out;
}

class OrderFix : public FormulaTest {
public:
    static void enter(wsrec *on, int r, int c, const std::string &t) {
        if (t[0] == '=') {
            ASSERT_TRUE(put(on, s16(r), s16(c), t.c_str() + 1)) << t;
        } else {
            ASSERT_TRUE(num(on, s16(r), s16(c), std::stod(t)));
        }
    }
    static void recalc(wsrec *on) {
        www = on;
        ASSERT_TRUE(ssrecalc(on, nullptr));
    }
    // A value entered as the cell entry enters it.
    static void change(wsrec *on, int r, int c, double v) {
        getcell(on, s16(r), s16(c));
        cellrec old = aitem;
        bool had = old.flags != 0;
        sscheckform(on, had ? &old : nullptr);
        num(on, s16(r), s16(c), v);
        if (had) blanker(on, &old, 0);
    }
};

// The first line where two dumps differ, "" when they are the same.
std::string firstdiff(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    if (i == a.size() && i == b.size()) return "";
    size_t from = a.rfind('\n', i);
    from = from == std::string::npos ? 0 : from + 1;
    return "at byte " + std::to_string(i) + ": " + a.substr(from, 80) + " | " + b.substr(from, 80);
}

struct edit {
    const char *what;
    s16 r1, r2, c1, c2;  // the stretch
    bool ins;
};

const edit edits[] = {
    {"insert rows at the top", 0, 1, 0, LASTRC, true},
    {"insert a row in the middle", 13, 13, 0, LASTRC, true},
    {"insert rows inside the blocks", 5, 7, 0, LASTRC, true},
    {"insert a row below everything", 40, 40, 0, LASTRC, true},
    {"insert a column at the left", 0, LASTRC, 0, 0, true},
    {"insert columns in the middle", 0, LASTRC, 3, 4, true},
    {"delete a row at the top", 0, 0, 0, LASTRC, false},
    {"delete rows in the middle", 10, 12, 0, LASTRC, false},
    {"delete a column", 0, LASTRC, 2, 2, false},
    {"delete columns at the right", 0, LASTRC, 5, 7, false},
    {"insert cells of a row band", 4, 9, 2, 3, true},
    {"delete cells of a row band", 4, 9, 2, 2, false},
};

}  // namespace

TEST_F(OrderFix, ShiftsGiveTheValuesOfARebuiltOrder) {
    u32 inplace = 0, cases = 0;
    for (u16 ord : {0, 1, 2}) {
        for (u32 seed = 1; seed <= 8; seed++) {
            bool volatiles = seed % 2 == 0;
            auto entries = makesheet(seed * 104729 + ord, volatiles);
            for (const edit &e : edits) {
                SCOPED_TRACE(std::string(e.what) + ", order " + std::to_string(ord) + ", seed " + std::to_string(seed));
                reset();
                wsrec *fixed = sheet("Fixed"), *rebuilt = sheet("Rebuilt");
                ASSERT_TRUE(fixed && rebuilt);
                for (wsrec *on : {fixed, rebuilt}) {
                    on->order = ord;
                    for (auto &x : entries) enter(on, x.first.first, x.first.second, x.second);
                    recalc(on);
                }
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
                for (wsrec *on : {fixed, rebuilt}) {
                    www = on;
                    ASSERT_EQ(ssdelins(packrc(e.r1, e.r2), packrc(e.c1, e.c2), on, e.ins), 1);
                    free_pfrmlst();  // one sheet's undo keeps formulas
                }
                // Where the order may follow the shift it does; elsewhere
                // it is rebuilt.
                bool whole = (e.c1 == 0 && e.c2 == LASTRC) || (e.r1 == 0 && e.r2 == LASTRC);
                bool may = whole && (e.ins || ord != 0 || !volatiles);
                EXPECT_EQ(fixed->ordstale == 0, may) << fixed->recalcnext << " " << fixed->circular;
                inplace += fixed->ordstale == 0;
                cases++;
                rebuilt->ordstale = 1;
                recalc(fixed);
                recalc(rebuilt);
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
                // Moved cells keep their relative order: the same order as
                // the rebuilt one, except after a deletion in natural order,
                // where what is left may be walked otherwise.
                if (e.ins || ord != 0) {
                    EXPECT_EQ(ordercells(fixed), ordercells(rebuilt));
                }
                EXPECT_EQ(fixed->recalcnext, rebuilt->recalcnext);
                // Later changes reach the formulas that read them.
                std::mt19937 g(seed);
                for (int k = 0; k < 6; k++) {
                    int r = int(g() % (NR + 2)), c = int(g() % 2);
                    double v = double(g() % 1000) / 7;
                    for (wsrec *on : {fixed, rebuilt}) change(on, r, c, v);
                }
                recalc(fixed);
                recalc(rebuilt);
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "") << "after later changes";
            }
        }
    }
    EXPECT_GT(inplace, cases / 2);
}

// A sheet the shift cannot follow: the order is rebuilt.
TEST_F(OrderFix, CircularSheetsAndStaleOrdersAreRebuilt) {
    ASSERT_TRUE(put(0, 0, "B1+1"));
    ASSERT_TRUE(put(0, 1, "A1+1"));
    ASSERT_TRUE(put(2, 0, "A1*2"));
    www = ws;
    ws->itcount = 3;
    ssrecalc(ws, nullptr);
    ASSERT_TRUE(ws->circular);
    ASSERT_EQ(ssdelins(packrc(1, 1), packrc(0, LASTRC), ws, 1), 1);
    EXPECT_TRUE(ws->ordstale);

    wsrec *other = sheet("Other");
    ASSERT_TRUE(put(other, 0, 0, "5"));
    ASSERT_TRUE(put(other, 1, 0, "A1*2"));
    www = other;
    ssrecalc(other, nullptr);
    ASSERT_TRUE(put(other, 2, 0, "A2*2"));  // the order is stale now
    ASSERT_EQ(ssdelins(packrc(0, 0), packrc(0, LASTRC), other, 1), 1);
    EXPECT_TRUE(other->ordstale);
    ssrecalc(other, nullptr);
    EXPECT_EQ(at(other, 3, 0), 20);
}

// ---- Paste ------------------------------------------------------------------------------

namespace {

struct pasting {
    const char *what;
    blk from, to;  // copied, and the selection pasted into
    u8 type;       // paste type
    bool blank;    // nothing on the sheet reads where it goes
};

const pasting pastes[] = {
    {"formulas over formulas", {4, 9, 2, 4}, {11, 16, 5, 7}, 0, false},
    {"formulas over blanks", {0, 7, 2, 5}, {0, 0, 10, 10}, 0, true},
    {"formulas down blank rows", {3, 5, 0, 7}, {40, 40, 0, 0}, 0, true},
    {"a block that others read", {10, 13, 2, 6}, {2, 5, 0, 4}, 0, false},
    {"one cell into a block", {6, 6, 3, 3}, {0, 19, 12, 12}, 0, true},
    {"values over formulas", {4, 9, 2, 4}, {14, 19, 3, 5}, 1, false},
};

class PasteOrderFix : public ClipTest {
protected:
    static void recalc(wsrec *on) {
        www = on;
        ASSERT_TRUE(ssrecalc(on, nullptr));
    }
};

}  // namespace

TEST_F(PasteOrderFix, PastesGiveTheValuesOfARebuiltOrder) {
    u32 inplace = 0, cases = 0, naturalkept = 0;
    for (u16 ord : {0, 1, 2}) {
        for (u32 seed = 1; seed <= 6; seed++) {
            bool volatiles = seed % 3 == 0;
            auto entries = makesheet(seed * 7919 + ord, volatiles);
            for (const pasting &e : pastes) {
                SCOPED_TRACE(std::string(e.what) + ", order " + std::to_string(ord) + ", seed " + std::to_string(seed));
                wsrec *fixed = sheet("Fixed"), *rebuilt = sheet("Rebuilt");
                ASSERT_TRUE(fixed && rebuilt);
                sswin *wins[2] = {show(fixed), show(rebuilt)};
                for (wsrec *on : {fixed, rebuilt}) {
                    on->order = ord;
                    for (auto &x : entries) OrderFix::enter(on, x.first.first, x.first.second, x.second);
                    recalc(on);
                }
                for (int i = 0; i < 2; i++) {
                    use(wins[i]);
                    select(e.from);
                    ASSERT_EQ(copy(), 1);
                    select(e.to);
                    // As the paste command, without the recalculation the
                    // dispatcher runs after it.
                    sskillundo();
                    ASSERT_EQ(sspaste(e.type), 1);
                    ASSERT_TRUE(wins[i]->ws->ordstale || wins[i]->ws->calcall);
                }
                bool kept = fixed->ordstale == 0;
                inplace += kept;
                naturalkept += kept && ord == 0;
                cases++;
                rebuilt->ordstale = 1;
                recalc(fixed);
                recalc(rebuilt);
                // Where nothing reads the pasted block, the order takes it
                // in, unless it runs formulas on every pass or the pasted
                // formulas read each other in a circle.
                if (e.blank) {
                    EXPECT_EQ(kept, ord != 0 || (!volatiles && !rebuilt->circular));
                }
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
                if (ord != 0) {
                    EXPECT_EQ(ordercells(fixed), ordercells(rebuilt));
                }
                EXPECT_EQ(fixed->recalcnext, rebuilt->recalcnext);
                // Later changes, also of cells the pasted formulas read.
                std::mt19937 g(seed);
                for (int k = 0; k < 6; k++) {
                    int r = int(g() % NR), c = int(g() % 2);
                    double v = double(g() % 1000) / 7;
                    for (wsrec *on : {fixed, rebuilt}) OrderFix::change(on, r, c, v);
                }
                recalc(fixed);
                recalc(rebuilt);
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "") << "after later changes";
                for (sswin *w : wins) {
                    windows.erase(std::find(windows.begin(), windows.end(), w));
                    ssfree_window(w);
                }
                sskillundo();
                apkillclipboard();
                free_ws(fixed, 1);
                free_ws(rebuilt, 1);
            }
        }
    }
    EXPECT_GT(inplace, cases / 2);
    EXPECT_GT(naturalkept, 3u);
}

// ---- Names -------------------------------------------------------------------------------

namespace {

// Defines the name as one cell reference; with rel, the reference is
// relative (dr rows, dc columns from the cell that uses it), as names read
// from other programs' files may hold.
void namecell(wsrec *on, const char *name, const char *abs, bool rel = false, s16 dr = 0, s16 dc = 0) {
    www = on;
    L n(name);
    ASSERT_TRUE(ssaddname(n, L(abs)));
    if (!rel) return;
    for (u32 i = 0; i < on->nnames; i++) {
        namerec *x = on->names[i];
        if (!x || cistrcmp(x->name(), n) != 0) continue;
        u8 *code = x->code();
        ASSERT_EQ(code[0], OP_RCELL + 3);
        code[0] = OP_RCELL;
        wr16(code + 1, u16(dr));
        wr16(code + 3, u16(dc));
        return;
    }
    FAIL() << "no name " << name;
}

std::string cellname(int r, int c) { return ref(r, c); }

}  // namespace

// A name with a relative reference means another cell once cells move
// under its users, so the order cannot follow the shift: A10 reads "Down3"
// (three rows below), A13 before the insertion and A12's formula after it,
// which the old order walked later. Absolute names follow their cells and
// keep the order in place.
TEST_F(OrderFix, NamesRelativeAndAbsolute) {
    for (bool rel : {false, true}) {
        SCOPED_TRACE(rel ? "relative name" : "absolute name");
        reset();
        wsrec *fixed = sheet("Fixed"), *rebuilt = sheet("Rebuilt");
        ASSERT_TRUE(fixed && rebuilt);
        for (wsrec *on : {fixed, rebuilt}) {
            on->order = 0;
            if (rel) namecell(on, "Down3", "$A$1", true, 3, 0);
            else namecell(on, "Down3", "$A$13");
            namecell(on, "Span", "$B$1..$B$4");
            enter(on, 9, 0, "=Down3+SUM(Span)");
            enter(on, 11, 0, "=A30*2");
            enter(on, 12, 0, "5");
            enter(on, 29, 0, "1");
            for (int r = 0; r < 4; r++) enter(on, r, 1, std::to_string(r + 1));
            recalc(on);
            EXPECT_EQ(at(on, 9, 0), 15);
        }
        for (wsrec *on : {fixed, rebuilt}) {
            www = on;
            ASSERT_EQ(ssdelins(packrc(10, 10), packrc(0, LASTRC), on, 1), 1);
            free_pfrmlst();
        }
        EXPECT_EQ(fixed->ordstale != 0, rel);
        rebuilt->ordstale = 1;
        for (wsrec *on : {fixed, rebuilt}) {
            change(on, 30, 0, 7);
            change(on, 1, 1, 20);
            recalc(on);
        }
        ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
        // Relative: A10 now reads A13, which is 2 * 7; absolute: the name
        // followed the 5 to A14.
        EXPECT_EQ(at(fixed, 9, 0), (rel ? 14 : 5) + 1 + 20 + 3 + 4);
    }
}

// Every row and column inserted and deleted at every place of random
// sheets without names and with names, absolute ones and relative ones:
// the values of the order fixed in place (or rebuilt where it cannot be),
// also where only what the shift can change is computed again, are those
// of a rebuilt order recalculated whole.
TEST_F(OrderFix, EveryPlaceWithNames) {
    std::vector<edit> all;
    for (s16 r = 0; r <= NR; r++) {
        all.push_back({"row", r, r, 0, LASTRC, true});
        all.push_back({"row", r, r, 0, LASTRC, false});
    }
    for (s16 c = 0; c <= NC; c++) {
        all.push_back({"column", 0, LASTRC, c, c, true});
        all.push_back({"column", 0, LASTRC, c, c, false});
    }
    u32 partial = 0;
    for (u16 ord : {0, 1, 2}) {
        // None; absolute, with volatile formulas; also relative; absolute,
        // with a block name whose size a shift can change.
        for (int names = 0; names < 4; names++) {
            u32 seed = 31 + ord * 4 + u32(names);
            auto entries = makesheet(seed, names == 1, names != 2);
            for (const edit &e : all) {
                SCOPED_TRACE(std::string(e.ins ? "insert " : "delete ") + e.what + " " +
                             std::to_string(e.r1 == 0 && e.r2 == LASTRC ? e.c1 : e.r1) + ", order " +
                             std::to_string(ord) + ", names " + std::to_string(names));
                reset();
                wsrec *fixed = sheet("Fixed"), *rebuilt = sheet("Rebuilt");
                ASSERT_TRUE(fixed && rebuilt);
                for (wsrec *on : {fixed, rebuilt}) {
                    on->order = ord;
                    if (names) {
                        namecell(on, "Top", "$A$2");
                        namecell(on, "Side", "$A$3..$B$9");
                        enter(on, 0, NC, "=Top*2+SUM(Side)");
                        enter(on, NR - 1, NC, "=Top+" + cellname(NR - 1, NC - 1));
                    }
                    if (names == 2) {
                        namecell(on, "Near", "$A$1", true, 2, -3);
                        for (int r = 3; r < NR; r += 5) enter(on, r, NC, "=Near*3+" + cellname(r - 1, 0));
                    }
                    if (names == 3) {
                        enter(on, 2, NC, "=ROWS(Side)*10+Top");
                        enter(on, 3, NC, "=" + cellname(2, NC) + "+1");
                    }
                    for (auto &x : entries) enter(on, x.first.first, x.first.second, x.second);
                    recalc(on);
                }
                for (wsrec *on : {fixed, rebuilt}) {
                    www = on;
                    ASSERT_EQ(ssdelins(packrc(e.r1, e.r2), packrc(e.c1, e.c2), on, e.ins), 1);
                    free_pfrmlst();
                }
                if (names == 2) {
                    EXPECT_TRUE(fixed->ordstale);
                }
                // Computed in place: nothing is left to replay.
                partial += !fixed->ordstale && !fixed->calcall;
                rebuilt->ordstale = 1;
                recalc(fixed);
                recalc(rebuilt);
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
                std::mt19937 g(seed + u32(e.r1) * 7 + u32(e.c1));
                for (int k = 0; k < 3; k++) {
                    int r = int(g() % (NR + 1)), c = int(g() % 2);
                    double v = double(g() % 1000) / 7;
                    for (wsrec *on : {fixed, rebuilt}) change(on, r, c, v);
                }
                recalc(fixed);
                recalc(rebuilt);
                ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "") << "after later changes";
            }
        }
    }
    EXPECT_GT(partial, u32(all.size()));
}

// An insertion computes again only the formulas whose values it can
// change and those that read them: a block that takes the new row in
// feeds a chain; the sums of the rows below only move.
TEST_F(OrderFix, AnInsertComputesWhatItCanChange) {
    wsrec *fixed = sheet("Fixed"), *rebuilt = sheet("Rebuilt");
    ASSERT_TRUE(fixed && rebuilt);
    enum { ROWS = 200 };
    for (wsrec *on : {fixed, rebuilt}) {
        for (int r = 0; r < ROWS; r++) {
            enter(on, r, 0, std::to_string(r % 17) + ".25");
            enter(on, r, 1, "=A" + std::to_string(r + 1) + "*2" + (r ? "+B" + std::to_string(r) : std::string()));
        }
        enter(on, 0, 2, "=COUNT(A5..A9)+ROWS(A5..A9)");
        for (int r = 1; r < 4; r++) enter(on, r, 2, "=C" + std::to_string(r) + "*3");
        recalc(on);
    }
    struct {
        s16 at;
        bool ins;
        u64 most;  // formulas computed at most
    } cases[] = {
        {0, true, 0},            // everything only moves
        {6, true, 4},            // the block and its chain
        {6, false, 4},
        {ROWS + 5, true, 0},     // below everything
        {ROWS - 1, false, 1},    // a sum made invalid, which nothing reads
    };
    for (auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.at) + (k.ins ? " insert" : " delete"));
        u64 before = recalc_work, spent = 0;
        for (wsrec *on : {fixed, rebuilt}) {
            www = on;
            ASSERT_EQ(ssdelins(packrc(k.at, k.at), packrc(0, LASTRC), on, k.ins), 1);
            free_pfrmlst();
            if (on == fixed) spent = recalc_work - before;
        }
        EXPECT_FALSE(fixed->ordstale || fixed->calcall);
        before = recalc_work;
        recalc(fixed);
        EXPECT_EQ(recalc_work, before) << "a replay after the shift";
        EXPECT_LE(spent, k.most);
        rebuilt->ordstale = 1;
        recalc(rebuilt);
        ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
    }
    // A key pressed meanwhile stops it as it stops a replay; the whole
    // recalculation follows.
    for (wsrec *on : {fixed, rebuilt}) {
        enter(on, 0, 3, "=ROWS(A1..A300)");
        for (int r = 1; r < 400; r++) enter(on, r, 3, "=D" + std::to_string(r) + "+1");
        recalc(on);
    }
    for (wsrec *on : {fixed, rebuilt}) {
        www = on;
        loop_test_iskey_after(on == fixed ? 0 : -1);
        ASSERT_EQ(ssdelins(packrc(50, 50), packrc(0, LASTRC), on, 1), 1);
        loop_test_iskey_after(-1);
    }
    EXPECT_TRUE(fixed->calcall);
    rebuilt->ordstale = 1;
    recalc(fixed);
    recalc(rebuilt);
    EXPECT_EQ(at(fixed, 0, 3), 301);
    ASSERT_EQ(firstdiff(sheetdump(fixed), sheetdump(rebuilt)), "");
}
