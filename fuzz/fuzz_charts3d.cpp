// Fuzz target: three-dimensional charts with random fields (types 5-9, 18
// and 20, views, axes, series kinds and flags) laid out, drawn through the
// recording driver and picked; viewport and world come back each time.
#include <cstdlib>
#include <cstring>

#include "charts/c3d.h"
#include "charts/scale.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "fuzz_engine.h"
#include "lib/ustr.h"
#include "support/recorder.h"

namespace {
// Builds a chart over a random block of a fixed number sheet, fills its view, series and axes from
// the input, and draws it by one of two routes chosen by type. The viewport and world are noted
// before layout and must be unchanged after drawing and again after picking. The sheet is made
// once and shared by later inputs, while the series table is freed on each way out.
struct Bytes {
    const uint8_t *p;
    size_t n;
    template <class T> T get() {
        T v{};
        size_t k = n < sizeof v ? n : sizeof v;
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
};

// A 12 x 12 area of numbers of every size and sign, with gaps.
wsrec *data_sheet() {
    static wsrec *ws = nullptr;
    if (ws) return ws;
    ws = fuzz_sheet();
    const double values[] = {0, 1, -1, 5, 1e9, -1e9, 0.001, 37, 1e300, -7, 250, 3};
    for (s16 r = 0; r < 12; r++)
        for (s16 c = 0; c < 12; c++) {
            // Leaves scattered gaps, for example at row 1, column 5, where 7 + 15 = 22 divides by
            // 11.
            if ((r * 7 + c * 3) % 11 == 0) continue;
            cellrec p{};
            p.fmt = 0x0012;
            // Each row starts five values further on, so large and small numbers meet in both
            // directions: row 1 starts at index 5, which is -1e9.
            p.v.num = values[(r * 5 + c) % 12];
            enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
        }
    return ws;
}

bool same(const rctg &a, const rctg &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in{data, size};
    clippictws = data_sheet();
    charts_reset();
    recorder_install();
    DSetViewport(rctg{0, 0, 479, 639});
    DSetWorld(rctg{0, 0, 7200, 9600}, 0);
    SSetWorldOn();
    static const s16 types[] = {5, 6, 7, 8, 9, 18, 20};
    graf g{};
    g.graftype = types[in.get<u8>() % 7];
    blk b{s16(in.get<u8>() % 12), 0, s16(in.get<u8>() % 12), 0};
    // The end is drawn from what remains after the start, so the block is never empty or outside
    // the sheet: a start of 9 allows 9 to 11.
    b.r2 = s16(b.r1 + in.get<u8>() % (12 - b.r1));
    b.c2 = s16(b.c1 + in.get<u8>() % (12 - b.c1));
    grafcreate(&g, &b);
    g.seriesmode = u8(1 + in.get<u8>() % 3);
    g.data = b;
    g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
    if (!grafpars(&g)) {
        if_free(&g.series);
        return 0;
    }
    g.chartrect = g.plotrect = rctg{0, 0, 7200, 9600};
    // Read even when it is not used, so the fields after it come from the same bytes either way.
    rctg pr = in.get<rctg>();
    if (in.get<u8>() & 1) g.plotrect = pr;
    g.manual = in.get<u8>() & 1;
    g.labelheight = in.get<s16>();
    g.three.view = in.get<view3d>();
    g.three.surfflags = in.get<u16>();
    g.three.levelflags = in.get<u16>();
    g.three.catprop = in.get<u16>();
    g.three.serprop = in.get<u16>();
    g.two.w[2] = in.get<u16>();
    for (s16 i = 0; i < g.nseries && i < g.seriescap; i++) {
        g.series[i].kind = s16(in.get<u8>() % 9);
        g.series[i].smoothing = in.get<u8>() & 1;
        g.series[i].state = in.get<u8>() % 3;
    }
    for (auto &a : g.axes) {
        // One byte feeds several fields, and their bits overlap. For 0xA5, display is 1, tickstyle
        // 41 % 5 = 1, manual 1, scale 2 and the log base 10.
        u8 f = in.get<u8>();
        a.display = f % 4;
        a.tickstyle = (f >> 2) % 5;
        a.manual = (f >> 5) & 1;
        a.scale = (f >> 6) % 3;
        a.ticklength = in.get<u16>();
        a.minordiv = s16(in.get<u8>());
        if (a.manual) {
            a.minimum = in.get<double>();
            a.maximum = in.get<double>();
            a.majordiv = s16(in.get<u8>());
        }
        a.logbase = (f & 0x80) ? 10 : 2;
    }
    rctg vp0, wd0, vp, wd;
    DQryViewport(&vp0);
    DQryWorld(&wd0);
    if (g.graftype <= 9) {
        com3layo(&g);
        if (!g.error) com3rend(&g);
    } else {
        axis &va = g.axes[AX_VALUE];
        // Gives the value axis a real span when the input sets no limits.
        if (!va.manual) va.minimum = 0, va.maximum = 10;
        g.axes[AX_CATEGORY].use = g.axes[AX_SERIES].use = 1;
        axe3layo(&g);
        if (!g.error) {
            // Scoped to this block so that its destructor has run before the viewport and world
            // are compared.
            view3guard keep;
            axe3init(&g);
            axe3rend(&g);
        }
    }
    DQryViewport(&vp);
    DQryWorld(&wd);
    if (!same(vp, vp0) || !same(wd, wd0)) abort();
    coor s, e, m;
    for (s16 k = 0; k < 3; k++) axe3pnts(&g, k, &s, &e, &m);
    u16 part = 0, index = in.get<u8>() % 3;
    axe3atit(&g, in.get<coor>(), 1, 0, &part, &index);
    axe3atit(&g, 0, 0, 1, &part, &index);
    DQryViewport(&vp);
    DQryWorld(&wd);
    // Finding axis points and picking titles must leave the viewport and world alone too, so the
    // same test is repeated.
    if (!same(vp, vp0) || !same(wd, wd0)) abort();
    if_free(&g.series);
    return 0;
}
