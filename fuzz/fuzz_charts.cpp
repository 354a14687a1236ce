// Fuzz target: chart records with random fields through the series parser,
// the pending series inserts and deletes, axis scaling, the transforms, and
// the layout and drawing on a driver that draws nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "charts/charts.h"
#include "charts/scale.h"
#include "engine/cells.h"
#include "engine/clip.h"
#include "fuzz_engine.h"
#include "lib/ustr.h"
#include "shell/wind.h"

namespace {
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
u16 visits;
u16 visit(blk *) { return ++visits > 5000; }

// A driver whose operations all succeed without drawing.
const drdriver null_driver = {
    [](wind *) -> u16 { return 1; }, [](coor) -> u16 { return 1; }, [](coor) -> u16 { return 1; },
    [](coor, s16) -> u16 { return 1; }, [](rctg, s16, s16, u16) -> u16 { return 1; },
    [](coor3d *, s16, s16, u16, clstr) -> u16 { return 1; }, [](coor, clstr, u16) -> u16 { return 1; },
    [](coor, clstr, u16, s16, s16) -> u16 { return 1; }, [](const u8 *, s16) -> u16 { return 1; },
    [](rctg *, u32, u32) -> u16 { return 1; }, [](u32, u32) -> u16 { return 1; },
    [](rctg *, u32, u32) -> u16 { return 1; }, [](rctg *, s16, s16, u32, u32, u16) -> u16 { return 1; },
    [](rctg *, u32, u32) -> u16 { return 1; }, [](rctg, s16, s16) -> u16 { return 1; },
    [](picture *, rctg) -> u16 { return 1; }, []() -> u16 { return 1; }, []() -> u16 { return 1; },
    [](rctg) -> u16 { return 1; }, [](rctg) -> u16 { return 1; }, [](rctg) -> u16 { return 1; },
    [](fontrec *) -> u16 { return 1; }, []() -> u16 { return worldon = 1; },
    []() -> u16 { worldon = 0; return 1; }, [](coor, s16) -> u16 { return 1; },
    [](coor, coor, u16) -> u16 { return 1; }, [](drcolor, drcolor, s16) -> u16 { return 1; },
    [](drcolor, drcolor) -> u16 { return 1; },
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in{data, size};
    wsrec *ws = fuzz_sheet();
    clippictws = ws;
    // a 6 x 6 grid of numbers, texts, huge values and empty cells
    for (s16 r = 0; r < 6; ++r)
        for (s16 c = 0; c < 6; ++c) {
            u8 k = in.get<u8>();
            cellrec p{};
            p.fmt = 0x0012;
            if (k % 5 == 0) {
                blank_rc(ws, r, c);
            } else if (k % 5 == 1) {
                uchar t[] = {1, 't', 0};
                enter_item(ws, r, c, t, &p, EK_TEXT, 0);
            } else {
                p.v.num = k % 5 == 2 ? (k & 8 ? 1.7e308 : -1.7e308) : double(s8(k)) * (k % 5 == 3 ? 1 : 1e-3);
                enter_item(ws, r, c, nullptr, &p, EK_NUMBER, 0);
            }
        }
    charts_reset();
    graf_colors = in.get<u8>();
    graf g{};
    g.graftype = in.get<s16>();
    grafcreate(&g, nullptr);
    g.seriesmode = in.get<u8>();
    g.stacking = in.get<u8>();
    g.data = in.get<blk>();
    if (!(g.data.r1 & 1)) {  // mostly inside the grid
        g.data = blk{s16(u16(g.data.r1) % 6), s16(u16(g.data.r2) % 6), s16(u16(g.data.c1) % 6), s16(u16(g.data.c2) % 6)};
        if (g.data.r2 < g.data.r1) std::swap(g.data.r1, g.data.r2);
        if (g.data.c2 < g.data.c1) std::swap(g.data.c1, g.data.c2);
    }
    g.collabels = in.get<blk>();
    g.rowlabels = in.get<blk>();
    g.seriesnames = in.get<blk>();
    g.datarect = in.get<rctg>();
    s16 cap = s16(in.get<u8>() % 40);
    seriesall(&g, cap);
    g.nseries = in.get<s16>();
    for (s16 i = 0; i < g.seriescap && in.n; ++i) {
        g.series[i].state = in.get<u8>() % 6;
        g.series[i].kind = in.get<s8>();
        g.series[i].slot = in.get<s16>();
        g.series[i].stacked = in.get<u8>() & 1;
        g.series[i].smoothing = in.get<u8>() & 1;
        g.series[i].valueaxis = in.get<u8>() % 4;
        g.series[i].labelflags = in.get<u8>();
        g.series[i].mark.color = in.get<u32>();
        g.series[i].range1 = in.get<blk>();
        g.series[i].range2 = in.get<blk>();
        g.series[i].range3 = in.get<blk>();
    }
    if (g.graftype < GT_WIREFRAME || g.graftype > GT_SURFACE) {
        seriesadd(&g);
        seriesdel(&g);
    }
    u16 parsed = grafpars(&g);
    if (g.seriescap > MAXSERIES) abort();
    if (parsed && (g.seriesmode & 3) && g.nseries > g.seriescap) abort(); // a save would read past the table
    for (auto &a : g.axes) {
        a.minimum = in.get<double>();
        a.maximum = in.get<double>();
        a.logbase = in.get<double>();
        a.majordiv = in.get<s16>();
        a.minordiv = in.get<s16>();
        a.scale = in.get<u8>() % 4;
        a.manual = in.get<u8>() & 1;
        a.use = in.get<u8>() % 3;
        a.role = in.get<u8>() % 3;
        a.position = in.get<u8>() % 4;
        a.display = in.get<u8>() % 4;
        a.tickstyle = in.get<u8>() % 5;
        a.ticklength = in.get<u16>();
        autoscal(&g, &a);
    }
    traninit(&g, in.get<u8>() & 1);
    // layout and drawing of the record as it stands
    DInstallDriver(&null_driver);
    zerowind.port.portrect = rctg{0, 0, 2000, 2000};
    zerowind.port.dpix = zerowind.port.dpiy = zerowind.port.zdpix = zerowind.port.zdpiy = 96;
    g.chartrect = in.get<rctg>();
    g.plotrect = in.get<rctg>();
    g.manual = in.get<u8>() & 1;
    g.margin = in.get<u16>();
    g.frame.fillback = in.get<u32>();
    g.frame.frame.width = in.get<s16>();
    g.title.source = in.get<blk>();
    g.title.padding = in.get<u8>();
    g.title.position = in.get<u8>();
    g.title2.source = in.get<blk>();
    g.title2.angle = in.get<u16>();
    g.two.w[2] = in.get<u16>();
    g.two.w[3] = in.get<u8>() & 1;
    g.legend.position = in.get<u8>() % 8;
    g.valuelabel.fillback = in.get<u32>();
    g.vlpadding = in.get<u8>();
    g.labelstyle.font.size = in.get<u8>();
    curwin = &zerowind;
    DSetViewport(rctg{0, 0, 2000, 2000});
    DSetWorld(rctg{0, 0, 30000, 30000}, 0);
    if (in.get<u8>() & 1) DSetWorldOn();
    graflayout(&g);
    grafrender(&g);
    for (int k = 0; k < 8 && in.n; ++k) {
        u16 part = 0, index = 0;
        coor at = in.get<coor>();
        if (pickgraf(&g, at, &part, &index)) slctgraf(&g, s16(part), s16(index), in.get<u8>() & 1);
    }
    DSetWorldOff();
    while (in.n) {
        double v = in.get<double>();
        tranaxs0(v);
        tranaxs1(v);
        tranaxs2(v);
    }
    visits = 0;
    grafref(&g, visit);
    blk nm;
    for (s16 i = -1; i <= g.nseries && i < 50; ++i) seriesref(&g, i, &nm);
    if_free(&g.series);
    clippictws = nullptr;
    return 0;
}
