// Benchmarks of the analysis commands: matrix operations on 200 x 200
// blocks, a regression over 25 000 rows of 6 columns, what-if tables over a
// sheet of 10 000 formulas (with one recalculation of that sheet to compare
// with), and a dependents audit over 20 000 running totals. Run with VORLEX
// set to the installation tree, on one core (taskset -c 0).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench_engine.h"
#include "engine/audit.h"
#include "engine/cells.h"
#include "engine/commands.h"
#include "engine/entry.h"
#include "engine/recalc.h"
#include "engine/reftext.h"
#include "engine/valstack.h"
#include "engine/whatif.h"
#include "lib/messages.h"
#include "script/command.h"
#include "script/decode.h"
#include "sheetwin/sheetwin.h"

namespace {

bool loaded() { return bench_loaded("bench_analysis"); }

// The selection handed to the commands: win holds the first block itself and more holds the rest,
// linked through their next pointers. Both must outlive the command call, since psswin points at
// win.
sswin win;
std::vector<mkblk> more;

// Chains the blocks into one selection in the order given and makes the top left cell of the first
// the current cell. Three blocks use win.sel, more[1] and more[2]; more[0] stays unused. The list
// must not be empty, as its first block and the last node are read without a test.
void select(wsrec *ws, std::initializer_list<blk> blocks) {
    win = sswin{};
    win.ws = ws;
    win.w.winkind = WKIND_SHEET;
    psswin = &win;
    // Sized in full before any node is linked, because a vector that grew later would move nodes
    // that others already point to.
    more.assign(blocks.size(), mkblk{});
    mkblk *prev = nullptr;
    size_t i = 0;
    for (const blk &b : blocks) {
        mkblk *m = i == 0 ? &win.sel : &more[i];
        mk_set_cells(m, MK_CELLS, b);
        if (prev) prev->next = m;
        prev = m;
        i++;
    }
    prev->next = nullptr;
    rrr = blocks.begin()->r1;
    ccc = blocks.begin()->c1;
}

// Enters one number through the ordinary entry path as a one-cell range. It moves the current cell
// along with it, so a selection has to be made after the data is filled in.
void number(wsrec *ws, s16 r, s16 c, double v) {
    valrec nr{};
    nr.type = VT_NUMBER;
    nr.v.num = v;
    rrr = r;
    ccc = c;
    ssenter(packrc(r, r), packrc(c, c), ws, &nr, nullptr, nullptr);
}

void formula(wsrec *ws, s16 r, s16 c, const std::string &typed) {
    rrr = r;
    ccc = c;
    ssenter(packrc(r, r), packrc(c, c), ws, nullptr, nullptr, typed.c_str());
}

// Turns zero-based row and column into A1 text: name(10, 3) gives D11. The cell name comes back as
// a counted string, its length in buf[0] and its text from buf + 1.
std::string name(s16 r, s16 c) {
    uchar buf[CELLNAME_BUF + 8];
    ssmakecell(buf, r, c, 0, RS_A1);
    return std::string(reinterpret_cast<char *>(buf + 1), buf[0]);
}

// A well-conditioned 200 x 200 block at A1 and a second one at A201.
wsrec *matrices() {
    wsrec *ws = bench_sheet();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // The second pass shifts the rows by 200 and so fills the right operand of the product. Adding
    // 50 on the diagonal to entries between -1 and 1 keeps the blocks far from singular.
    for (s16 k = 0; k < 2; k++)
        for (s16 i = 0; i < 200; i++)
            for (s16 j = 0; j < 200; j++) number(ws, s16(k * 200 + i), j, u(rng) + (i == j ? 50 : 0));
    return ws;
}

// Times one matrix command; op goes into the first argument byte. The selection carries the
// operands and is rebuilt on each pass. Its last block is a single cell at row 0, column 210, to
// the right of the operands in columns 0 to 199, so output starting there leaves the input intact
// for the next pass.
void matrixop(benchmark::State &state, u8 op, bool product) {
    if (!loaded()) return state.SkipWithError("commands file");
    wsrec *ws = matrices();
    for (auto _ : state) {
        reset_errors();
        if (product) select(ws, {blk{0, 199, 0, 199}, blk{200, 399, 0, 199}, blk{0, 0, 210, 210}});
        else select(ws, {blk{0, 199, 0, 199}, blk{0, 0, 210, 210}});
        u8 args[] = {op, 0};
        cmdbound bound(args + 2);
        if (!ssmatrix(args) || cerror) state.SkipWithError("matrix command failed");
    }
}
void BM_Determinant200(benchmark::State &s) { matrixop(s, 0, false); }
void BM_Inverse200(benchmark::State &s) { matrixop(s, 1, false); }
void BM_Product200(benchmark::State &s) { matrixop(s, 2, true); }

void BM_Regression25k(benchmark::State &state) {
    if (!loaded()) return state.SkipWithError("commands file");
    wsrec *ws = bench_sheet();
    std::mt19937 rng(5);
    std::normal_distribution<double> n(0, 1);
    for (s16 r = 0; r < 25000; r++) {
        // The dependent value is 1 plus c times each x, with unit noise added at the end. If all
        // five x were 10, y would be 1 + 10 + 20 + 30 + 40 + 50 = 151 before the noise.
        double y = 1;
        for (s16 c = 1; c < 6; c++) {
            double x = n(rng) * 10;
            number(ws, r, c, x);
            y += c * x;
        }
        number(ws, r, 0, y + n(rng));
    }
    for (auto _ : state) {
        reset_errors();
        select(ws, {blk{0, 24999, 0, 5}, blk{0, 0, 8, 8}, blk{0, 0, 10, 10}});
        u8 args[] = {4, 0};
        cmdbound bound(args + 2);
        if (!ssmatrix(args) || cerror) state.SkipWithError("regression failed");
    }
}

// 10 000 formulas: 100 columns of chains of 100 rows reading the input B1
// (rows 10..109, columns D..); A table's first formula reads the chains'
// last row.
wsrec *whatifsheet() {
    wsrec *ws = bench_sheet();
    number(ws, 0, 1, 1);
    number(ws, 1, 1, 1);
    for (s16 c = 3; c < 103; c++) {
        // With both inputs at 1, column D starts at 1 + 1 * 3 = 4 and its next row is 4 * 1.0001 +
        // 1 = 5.0004. Each cell needs the one above, so a new input runs down the whole chain.
        formula(ws, 10, c, "=$B$1+$B$2*" + std::to_string(c));
        for (s16 r = 11; r < 110; r++) formula(ws, r, c, "=" + name(s16(r - 1), c) + "*1.0001+1");
    }
    formula(ws, 200, 1, "=SUM(D110..CY110)");  // one-input table's formula
    formula(ws, 300, 0, "=SUM(D110..CY110)");  // two-input table's formula
    for (s16 r = 0; r < 100; r++) number(ws, s16(201 + r), 0, r);
    for (s16 i = 0; i < 10; i++) {
        number(ws, s16(301 + i), 0, i);
        number(ws, 300, s16(1 + i), i);
    }
    ssrecalc(ws, nullptr);
    return ws;
}

void BM_OneRecalc10k(benchmark::State &state) {
    if (!loaded()) return state.SkipWithError("commands file");
    wsrec *ws = whatifsheet();
    // recalc_work is a running total, so its value after the sheet is built is subtracted to leave
    // out the recalculation done there.
    u64 work = recalc_work;
    for (auto _ : state) {
        // Set again on each pass, since no cell changes between passes to give the recalculation
        // work.
        ws->calcall = 1;
        ssrecalc(ws, nullptr);
    }
    state.counters["formulas"] = double(ws->nformuses);
    state.counters["work"] = benchmark::Counter(double(recalc_work - work), benchmark::Counter::kAvgIterations);
}

void table(benchmark::State &state, bool two) {
    if (!loaded()) return state.SkipWithError("commands file");
    wsrec *ws = whatifsheet();
    u64 recalcs = 0;
    for (auto _ : state) {
        reset_errors();
        // The one-input table takes rows 200 to 300 of columns 0 and 1: a heading row and 100
        // input values. The input cells below are B1 and, for two inputs, B2; BLK_NONE marks the
        // second as absent.
        ws->tblblk = two ? blk{300, 310, 0, 10} : blk{200, 300, 0, 1};
        ws->in1blk = blk{0, 0, 1, 1};
        ws->in2blk = two ? blk{1, 1, 1, 1} : blk{BLK_NONE, BLK_NONE, BLK_NONE, BLK_NONE};
        select(ws, {blk{0, 0, 0, 0}});
        // The count is read just before the command and the difference added afterwards, so
        // recalculations outside the command are not reported.
        u64 n = table_recalcs;
        u8 args[] = {0};
        cmdbound bound(args + 1);
        if (!sstable(args) || cerror) state.SkipWithError("table failed");
        recalcs += table_recalcs - n;
    }
    state.counters["recalcs"] = benchmark::Counter(double(recalcs), benchmark::Counter::kAvgIterations);
}
void BM_Table1x100(benchmark::State &s) { table(s, false); }
void BM_Table10x10(benchmark::State &s) { table(s, true); }

void BM_DependentsAudit20k(benchmark::State &state) {
    if (!loaded()) return state.SkipWithError("commands file");
    wsrec *ws = bench_sheet();
    for (s16 r = 0; r < 20000; r++) number(ws, r, 0, r);
    formula(ws, 0, 1, "=A1");
    // Row 1 holds =B1+A2, and each later row adds its own number to the total above. All 20000
    // formulas therefore depend on A1, the cell audited, directly or through the chain.
    for (s16 r = 1; r < 20000; r++) formula(ws, r, 1, "=" + name(s16(r - 1), 1) + "+" + name(r, 0));
    ssrecalc(ws, nullptr);
    for (auto _ : state) {
        www = ws;
        rrr = 0;
        ccc = 0;
        ssaudit(AU_DEPENDENTS);
        state.PauseTiming();
        // Takes the audit's marks off again with the clock stopped, so that each pass starts from
        // an unmarked sheet. Rows without a record are skipped, and only the CM_MARKED bit is
        // cleared.
        for (s32 r = 0; r <= ws->lastrow; r++)
            if (rowrec *rp = ws->rowtab[r])
                for (s32 c = rp->c1; c <= rp->c2; c++) rp->cell(s16(c))->marks &= u8(~CM_MARKED);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_Determinant200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inverse200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Product200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Regression25k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRecalc10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table1x100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table10x10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DependentsAudit20k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
