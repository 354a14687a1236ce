// Select, find and print benchmarks on a sheet window that is not on a
// screen: select by content (formulas) and find (a number that no cell holds,
// so the whole sheet is walked) over 100,000 cells; printing 100 filled pages
// to print files, whose print command only notes their size (Ghostscript not
// involved).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_engine.h"
#include "engine/cells.h"
#include "engine/entry.h"
#include "engine/parse.h"
#include "graphics/graphics.h"
#include "bench_printer.h"
#include "graphics/ps.h"
#include "lib/messages.h"
#include "script/command.h"
#include "script/compline.h"
#include "shell/page.h"
#include "sheetwin/sheetwin.h"

namespace {

const s16 ROWS = 1000, COLS = 100;  // 100,000 cells

sswin *makewindow(wsrec *ws) {
    static sswin win;
    win = sswin{};
    win.ws = ws;
    win.w.winkind = WKIND_SHEET;
    for (int i = 0; i < 16; i++) win.view[i] = s16(ws->view[i]);
    dport &p = win.w.port;
    p.portrect = rctg{0, 0, 799, 999};
    p.width = 1000;
    p.height = 800;
    p.dpix = p.dpiy = p.zdpix = p.zdpiy = 100;
    p.zoom = 100;
    win.iconpressed = win.iconatpress = -2;
    sslayout(&win, LAYOUT_FULL);
    SSetPort(nullptr);
    psswin = &win;
    pwin = &win.w;
    ssmoveflush = [](sswin *) {};
    return &win;
}

void number(wsrec *ws, s16 r, s16 c, double v) {
    cellrec p{};
    p.flags = CK_NUMBER;
    p.fmt = 0x0012;
    p.v.num = v;
    enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
}

// Formulas in every tenth column (scattered 0), or in every seventh cell
// (scattered 1: each formula a block of its own); numbers elsewhere.
wsrec *filled(int scattered) {
    wsrec *ws = bench_sheet();
    for (s16 r = 0; r < ROWS; r++)
        for (s16 c = 0; c < COLS; c++) {
            if (scattered ? (r * COLS + c) % 7 == 0 : c % 10 == 0) {
                www = ws;
                rrr = r;
                ccc = c;
                u16 n = ssparser("1+2");
                cellrec p{};
                p.fmt = 0x0012;
                if (n) enter_item(ws, r, c, tokbuf, &p, EK_FORMULA, s16(n));
            } else {
                number(ws, r, c, r + c);
            }
        }
    return ws;
}

void runline(const char *line) {
    u16 len = compcmdline(line);
    if (len) sscmd(cmdbuf, len);
}

void BM_SelectFormulas(benchmark::State &state) {
    if (!bench_loaded("bench_sheetprint")) return;
    wsrec *ws = filled(int(state.range(0)));
    sswin *w = makewindow(ws);
    for (auto _ : state) {
        rrr = ccc = 0;
        runline("select formulas");
        free_pntflags(ws);
    }
    s32 n = 0;
    for (mkblk *m = &w->sel; m; m = m->next) n++;
    state.counters["blocks"] = n;
    free_mkblks(&w->sel);
}
BENCHMARK(BM_SelectFormulas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindNoMatch(benchmark::State &state) {
    if (!bench_loaded("bench_sheetprint")) return;
    wsrec *ws = filled(0);
    makewindow(ws);
    for (auto _ : state) {
        rrr = ccc = 0;
        reset_errors();
        runline("find number -1");
    }
}
BENCHMARK(BM_FindNoMatch)->Unit(benchmark::kMillisecond);

void BM_Print100Pages(benchmark::State &state) {
    if (!bench_loaded("bench_sheetprint")) return;
    wsrec *ws = bench_sheet();
    // 42 rows and 6 columns fill a Letter page at 72 dpi: 50 pages down, 2 across.
    for (s16 r = 0; r < 2100; r++)
        for (s16 c = 0; c < 12; c++) number(ws, r, c, r * 100 + c);
    makewindow(ws);
    static const char *fonts[] = {"Helvetica", nullptr};
    prtinfo printer{};
    benchprinter::install(&printer, fonts);
    pagesetup(&ws->page, 1);
    for (auto _ : state) {
        ps_reset();
        benchprinter::bytes = 0;
        ssprintwindow(ws, 1);
    }
    state.counters["bytes"] = benchprinter::bytes;
    printer_table = nullptr;
    tot_printers = 0;
}
BENCHMARK(BM_Print100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
