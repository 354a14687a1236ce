// PostScript driver benchmark: a print job of 10 pages, each with 2000
// cells that are filled, framed and labelled, written to a print file in
// $TMPDIR (or /tmp). The print command only notes the file's size.
// Reports the time of one job and the bytes written per page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_printer.h"
#include "graphics/ps.h"
#include "shell/page.h"
#include "shell/wind.h"

namespace {
const int ROWS = 50, COLS = 40, CW = 64, CH = 17, PAGES = 10;
const char *fonts[] = {"Helvetica", "Helvetica-Bold", "Symbol", nullptr};
uchar helv[] = "\x09Helvetica";

u16 cells(wind *, u32 *pageno) {
    fontrec f = {blackrgb, 10, 0, helv};
    SSetFont(&f);
    SSetPen(mkdrcolor(0, 0, 0, 1), whitergb, 15);
    uchar label[16];
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++) {
            SSetBrush(mkdrcolor(u8((r * 5) & 255), 200, 255, u8(c % 3 == 0 ? 4 : 1)), whitergb);
            rctg cell = {s16(r * CH), s16(c * CW), s16(r * CH + CH), s16(c * CW + CW)};
            SDrawRect(&cell, 3, 3);
            SSaveClip();
            SIntClipRect(cell);
            int n = snprintf(reinterpret_cast<char *>(label + 1), 14, "%d.%d", r, c);
            label[0] = u8(n);
            SJustifyText(mkcoor(s16(c * CW + 2), s16(r * CH + CH - 3)), label, 0);
            SRestoreClip();
        }
    return *pageno < PAGES;
}

void BM_PrintJob(benchmark::State &state) {
    std::vector<char> buf(PS_BUFSIZE);
    prtinfo printer{};
    benchprinter::install(&printer, fonts);
    u8 data[1034] = {};
    data[2] = 1;
    data[4] = 44, data[5] = 1;  // 300 dpi
    prpage page{{0, 0, 0, 0}, 0, 0, 1034, 8, 0, data};
    const s32 info[8] = {0, 0, 3299, 2549, 75, 75, 3224, 2474};
    memcpy(ps_prinfo, info, sizeof info);
    drvr_prbuf = buf.data();
    wind w{};
    benchprinter::bytes = 0;
    for (auto _ : state) {
        ps_reset();
        PSPrint(&w, cells, 0, &page, 1);
    }
    state.counters["bytes_per_page"] = benchprinter::bytes / double(state.iterations()) / PAGES;
    drvr_prbuf = nullptr;
    printer_table = nullptr;
    tot_printers = 0;
}
BENCHMARK(BM_PrintJob)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
