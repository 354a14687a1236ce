// Running totals and other list functions over growing blocks: a
// recalculation that goes on from an earlier walk of a block gives the same
// bits as one that walks every block whole, in every order, with texts,
// errors, blanks, cleared cells and formula cells inside the blocks, and
// after edits between recalculations.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/entry.h"
#include "engine/fn_stat.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "engine_fixture.h"

namespace {

enum { NROWS = 48 };

// Column letters A.. for the formulas' texts.
std::string ref(int col, int row) { return std::string(1, char('A' + col)) + std::to_string(row + 1); }

// The formulas of columns E.. in row n (0-based): running totals and their
// relatives over the data columns A..C and over formula columns.
std::vector<std::string> formulas(int n) {
    std::string r = std::to_string(n + 1);
    return {
        "=SUM($A$1..A" + r + ")",                  // E
        "=SUM($A$1..C" + r + ")",                  // F: three columns
        "=AVERAGE($A$1..A" + r + ")",              // G
        "=COUNT($A$1..B" + r + ")",                // H
        "=MIN($B$1..B" + r + ")",                  // I
        "=MAX($C$1..C" + r + ")",                  // J
        "=SUMSQ($A$1..A" + r + ")",                // K
        "=SUM($E$1..E" + r + ")",                  // L: totals of totals
        "=SUM($A$3..A" + r + ")",                  // M: another first cell
        "=SUM($O$1..O" + r + ")",                  // N: over the next column,
        "=A" + r + "*2+" + (n ? "N" + std::to_string(n) : std::string("0")),  // O: which reads N above
        "=SUM(A" + r + "..$A$" + std::to_string(NROWS) + ")",  // P: a shrinking block
        "=AVERAGE($A$1..A" + r + ",5)+MIN(-1,$B$1..B" + r + ")",  // Q: beside other arguments
        "=STDEV($A$1..A" + r + ")",                // R
        "=SUM($A$1..A" + std::to_string(n + 3) + ")",  // S: ahead of its row
        "=COUNT($B$1..B" + r + ")+0*NOW()",        // T: volatile
    };
}

class RunningSums : public EngineTest {
protected:
    // One random data cell: a number, a short or long text, an error, a
    // formula (reading its own column, another, or a running total), or
    // nothing. The text typed, "" for none.
    static std::string datum(std::mt19937 &g, int row, int col) {
        std::uniform_int_distribution<int> kind(0, 11), e(-4, 14);
        std::uniform_real_distribution<double> u(-1, 1);
        switch (kind(g)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Values of many magnitudes, so that the order of the
            // additions shows in the last bits.
            double v = u(g) * std::pow(10.0, e(g));
            char buf[40];
            snprintf(buf, sizeof buf, "%.17g", v);
            return buf;
        }
        case 4: return "ab";
        case 5: return "a longer text";
        case 6: return row % 2 ? "=NA()" : "=1/0";
        case 7: return "=" + ref(col, row ? row - 1 : row + 1) + "/3+0.1";
        case 8: return "=" + ref(col == 2 ? 0 : col + 1, row + 1) + "*1.5";  // read later in row order
        case 9: return row > 2 ? "=E" + std::to_string(row - 1) + "/7" : "0.5";
        default: return "";
        }
    }
    static void enter(wsrec *ws, int row, int col, const std::string &text) {
        rrr = s16(row);
        ccc = s16(col);
        www = ws;
        u32 rows = packrc(s16(row), s16(row)), cols = packrc(s16(col), s16(col));
        if (text[0] == '=') {
            ASSERT_TRUE(ssenter(rows, cols, ws, nullptr, nullptr, text.c_str())) << text;
            return;
        }
        uchar t[LSTR_BUF + 1];
        t[0] = uchar(text.size());
        memcpy(t + 1, text.data(), text.size());
        t[text.size() + 1] = 0;
        valrec v{};
        char *end = nullptr;
        double x = strtod(text.c_str(), &end);
        if (*end == 0) {
            v.type = VT_NUMBER;
            v.v.num = x;
        } else {
            v.type = VT_STRING;
        }
        ASSERT_TRUE(ssenter(rows, cols, ws, &v, t, nullptr)) << text;
    }
    // Clears the cell as the clear command does: flagged, kept for undo.
    static void clearcell(wsrec *ws, int row, int col) {
        getcell(ws, s16(row), s16(col));
        if (!apitem || !apitem->flags || (apitem->flags & CF_CLEARED)) return;
        sscheckform(ws, apitem);
        apitem->flags |= CF_CLEARED;
    }
    // Every cell's kind, flags and value bytes, as a text.
    static std::string dump(wsrec *ws) {
        std::string out;
        char buf[64];
        for (s32 r = 0; r <= ws->lastrow; r++) {
            rowrec *rp = ws->rowtab[r];
            if (!rp) continue;
            for (s32 c = rp->c1; c <= rp->c2; c++) {
                const cellrec *x = rp->cell(s16(c));
                snprintf(buf, sizeof buf, "%s:%02x:", ref(c, r).c_str(), x->flags & ~(CF_ORDER | CF_ORDERING));
                out += buf;
                if (cellkind(x) == CK_NUMBER) {
                    u64 bits;
                    memcpy(&bits, &x->v.num, 8);
                    snprintf(buf, sizeof buf, "%016llx(%.17g)", static_cast<unsigned long long>(bits), x->v.num);
                    out += buf;
                } else if (cellkind(x) == CK_ERROR) {
                    out += "#" + std::to_string(x->v.err);
                } else if (const uchar *t = celltext(x)) {
                    out += std::string(reinterpret_cast<const char *>(t + 1), t[0]);
                }
                out += '\n';
            }
        }
        return out;
    }
    // Recalculates the sheet walking each block whole (plain) or going on
    // from earlier walks.
    static void recalc(wsrec *ws, bool plain, bool all) {
        stat_memo_off = plain;
        if (all) ws->calcall = 1;
        ssrecalc(ws, nullptr);
        stat_memo_off = false;
    }
};

TEST_F(RunningSums, GrowingBlocksGiveTheBitsOfWholeWalks) {
    for (u16 order : {0, 1, 2}) {
        for (u32 seed = 1; seed <= 6; seed++) {
            SCOPED_TRACE("order " + std::to_string(order) + ", seed " + std::to_string(seed));
            reset();
            wsrec *plain = sheet("Plain"), *reused = sheet("Reused");
            ASSERT_TRUE(plain && reused);
            std::mt19937 g(seed * 7919 + order);
            for (wsrec *ws : {plain, reused}) {
                ws->order = order;
                ws->autocalc = 1;
            }
            // The same random sheet in both.
            for (int n = 0; n < NROWS; n++) {
                for (int c = 0; c < 3; c++) {
                    std::string t = datum(g, n, c);
                    if (t.empty()) continue;
                    enter(plain, n, c, t);
                    enter(reused, n, c, t);
                }
                std::vector<std::string> f = formulas(n);
                for (size_t k = 0; k < f.size(); k++) {
                    // A few gaps in the formula columns too.
                    if (k == 0 && n % 11 == 5) continue;
                    enter(plain, n, 4 + int(k), f[k]);
                    enter(reused, n, 4 + int(k), f[k]);
                }
            }
            recalc(plain, true, true);
            recalc(reused, false, true);
            ASSERT_EQ(dump(plain), dump(reused));
            // Edits between recalculations: new data, cleared cells, new
            // formulas inside the blocks; each followed by a recalculation
            // of what changed, and now and then of everything.
            for (int round = 0; round < 6; round++) {
                std::uniform_int_distribution<int> row(0, NROWS - 1), col(0, 2), how(0, 3);
                for (int k = 0; k < 4; k++) {
                    int r = row(g), c = col(g);
                    if (how(g) == 0) {
                        clearcell(plain, r, c);
                        clearcell(reused, r, c);
                        continue;
                    }
                    std::string t = datum(g, r, c);
                    if (t.empty()) t = "7";
                    enter(plain, r, c, t);
                    enter(reused, r, c, t);
                }
                recalc(plain, true, round == 3);
                recalc(reused, false, round == 3);
                ASSERT_EQ(dump(plain), dump(reused)) << "after edit round " << round;
            }
        }
    }
}

// Blocks that no later walk shares (one row of several columns each, more
// of them than the walks kept are looked up by) among running totals, a
// total of totals and sums over formula cells: walks kept only for the
// blocks whose first cell recurs still give the bits of whole walks.
TEST_F(RunningSums, UnsharedBlocksAmongRunningTotalsGiveTheBitsOfWholeWalks) {
    enum { ROWS = 700 };
    for (u16 order : {0, 1, 2}) {
        SCOPED_TRACE("order " + std::to_string(order));
        reset();
        wsrec *plain = sheet("Plain"), *reused = sheet("Reused");
        ASSERT_TRUE(plain && reused);
        std::mt19937 g(4242 + order);
        std::uniform_real_distribution<double> u(-1, 1);
        std::uniform_int_distribution<int> e(-6, 12);
        for (wsrec *ws : {plain, reused}) {
            ws->order = order;
            ws->autocalc = 1;
        }
        for (int n = 0; n < ROWS; n++) {
            std::string r = std::to_string(n + 1);
            std::vector<std::string> row;
            for (int c = 0; c < 3; c++) {
                char buf[40];
                snprintf(buf, sizeof buf, "%.17g", u(g) * std::pow(10.0, e(g)));
                row.push_back(buf);
            }
            row.push_back("=SUM(A" + r + "..C" + r + ")");    // D: a block of its own
            row.push_back("=SUM($D$1..D" + r + ")");          // E: running total of D
            row.push_back("=AVERAGE(A" + r + "..B" + r + ")");  // F: a block of its own
            row.push_back("=SUM(D" + r + "..F" + r + ")");    // G: over formula cells
            row.push_back("=MAX($G$1..G" + r + ")");          // H: running, over G
            for (size_t c = 0; c < row.size(); c++) {
                enter(plain, n, int(c), row[c]);
                enter(reused, n, int(c), row[c]);
            }
        }
        recalc(plain, true, true);
        recalc(reused, false, true);
        ASSERT_EQ(dump(plain), dump(reused));
        for (int k = 0; k < 5; k++) {
            std::uniform_int_distribution<int> row(0, ROWS - 1), col(0, 2);
            int r = row(g), c = col(g);
            enter(plain, r, c, "1e" + std::to_string(k * 3));
            enter(reused, r, c, "1e" + std::to_string(k * 3));
            recalc(plain, true, false);
            recalc(reused, false, false);
            ASSERT_EQ(dump(plain), dump(reused)) << "after entry " << k;
        }
    }
}

}  // namespace

namespace {

// A formula inside a walked block that gets its value after the walk, in
// the order's course: a later walk of the block must see the new value.
struct laterstore {
    const char *what;
    int r, c;  // the storing cell, inside the block B1..C6
};
const laterstore laterstores[] = {
    {"first row, first column", 0, 1},
    {"first row, last column", 0, 2},
    {"middle row, last column", 2, 2},
    {"last row, first column", 5, 1},
    {"last row, last column", 5, 2},
};

}  // namespace

// Totals of B1..C6 in A1 and A2 (walked first by rows and by columns) and
// in E8 and E9 (walked last); the storing cell reads a chain in G9..H9
// that both orders reach after it, and E8 and E9, so that in natural order
// the circle puts their walks before it and those of A1 and A2 after it.
TEST_F(RunningSums, StoresIntoAWalkedBlockAfterTheWalkReachLaterWalks) {
    for (const char *fn : {"SUM", "AVERAGE", "SUMSQ"}) {
        for (const laterstore &s : laterstores) {
            for (u16 order : {0, 1, 2}) {
                SCOPED_TRACE(std::string(fn) + ", " + s.what + ", order " + std::to_string(order));
                reset();
                wsrec *plain = sheet("Plain"), *reused = sheet("Reused");
                ASSERT_TRUE(plain && reused);
                const std::string total = std::string("=") + fn + "(B1..C6)";
                for (wsrec *ws : {plain, reused}) {
                    ws->order = order;
                    ws->autocalc = 1;
                    ws->itcount = 1;
                    for (int r = 0; r < 6; r++)
                        for (int c = 1; c <= 2; c++)
                            if (r != s.r || c != s.c) enter(ws, r, c, std::to_string(r * 2 + c));
                    enter(ws, s.r, s.c, "=E8*0+E9*0+G9+1");
                    enter(ws, 8, 6, "=H9+10");
                    enter(ws, 8, 7, "100");
                    for (int r : {0, 1}) enter(ws, r, 0, total);
                    for (int r : {7, 8}) enter(ws, r, 4, total);
                }
                for (int pass = 0; pass < 3; pass++) {
                    recalc(plain, true, true);
                    recalc(reused, false, true);
                    EXPECT_EQ(dump(plain), dump(reused)) << "pass " << pass;
                    // A changed chain head: the storing cell changes again.
                    enter(plain, 8, 7, std::to_string(200 + pass));
                    enter(reused, 8, 7, std::to_string(200 + pass));
                }
            }
        }
    }
}

// The case that showed the fault: by rows, A6 takes its value after C1 and
// C2 walked A1..A6, and C8 walks it again.
TEST_F(RunningSums, ALastRowStoredAfterTheWalkCountsInTheNextWalk) {
    wsrec *ws = sheet("Rows");
    ASSERT_TRUE(ws);
    ws->order = 2;
    ws->autocalc = 1;
    for (int r = 0; r < 5; r++) enter(ws, r, 0, std::to_string(r + 1));
    enter(ws, 5, 0, "=D7+1");
    enter(ws, 6, 3, "=E7+10");
    enter(ws, 6, 4, "100");
    for (int r : {0, 1, 7}) enter(ws, r, 2, "=SUM(A1..A6)");
    recalc(ws, false, true);
    getcell(ws, 5, 0);
    const double a6 = aitem.v.num;
    getcell(ws, 7, 2);
    EXPECT_EQ(aitem.v.num, 15 + a6);
    recalc(ws, true, true);
    getcell(ws, 7, 2);
    const double whole = aitem.v.num;
    recalc(ws, false, true);
    getcell(ws, 7, 2);
    EXPECT_EQ(aitem.v.num, whole);
}
