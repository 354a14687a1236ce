// Fuzz target: chart records with random fields through the series parser,
// the pending series inserts and deletes, axis scaling, the transforms, and
// the layout and drawing on a driver that draws nothing.
#include <cstdlib>
#include <cstring>

#include "charts/charts.h"
#include "charts/scale.h"
#include "lib/ustr.h"
#include "shell/wind.h"

namespace {
// Turns the fuzz input into typed fields, fills one chart record with them and takes it through
// parsing, scaling, layout, drawing and reference walks. Bytes hands out the input front to back;
// once it runs short, the missing bytes read as zero, so even an empty input gives a complete
// record. Drawing goes to null_driver through the shared zerowind, and the series table belongs to
// the record until it is freed at the end.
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
// Gives 0 for the first 5000 calls and 1 from the next one on. The count is global, so it has to
// be zeroed before a walk.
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

// Fields take their bytes in the order of the calls, so adding or moving a get changes what every
// later field receives from a saved input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Bytes in{data, size};
    charts_reset();
    graf_colors = in.get<u8>();
    graf g{};
    g.graftype = in.get<s16>();
    grafcreate(&g, nullptr);
    g.seriesmode = in.get<u8>();
    g.stacking = in.get<u8>();
    g.data = in.get<blk>();
    g.collabels = in.get<blk>();
    g.rowlabels = in.get<blk>();
    g.seriesnames = in.get<blk>();
    g.datarect = in.get<rctg>();
    // Room for 0 to 39 series.
    s16 cap = s16(in.get<u8>() % 40);
    seriesall(&g, cap);
    // Read apart from the capacity, so the count may be negative or larger than the table when the
    // parser gets it.
    g.nseries = in.get<s16>();
    // Bounded by the capacity, not by nseries, which may lie beyond the table.
    for (s16 i = 0; i < g.seriescap && in.n; ++i) {
        g.series[i].state = in.get<u8>() % 6;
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
    // The limits and log base are raw doubles, so NaN and infinities occur, while the choices are
    // reduced to small ranges. Each axis is scaled before the next one is filled.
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
    curwin = &zerowind;
    DSetViewport(rctg{0, 0, 2000, 2000});
    DSetWorld(rctg{0, 0, 30000, 30000}, 0);
    if (in.get<u8>() & 1) DSetWorldOn();
    graflayout(&g);
    grafrender(&g);
    // World mode is global, so it is switched off here whether or not this input turned it on;
    // otherwise it would carry over into the next run.
    DSetWorldOff();
    // Each pass uses up at least one byte, so the loop ends; 17 bytes left give three values, the
    // last padded with zeros.
    while (in.n) {
        double v = in.get<double>();
        tranaxs0(v);
        tranaxs1(v);
        tranaxs2(v);
    }
    visits = 0;
    grafref(&g, visit);
    blk nm;
    // Asks one index below the first series and one past the last as well. The limit of 50 matters
    // because nseries can be as large as a 16-bit count allows.
    for (s16 i = -1; i <= g.nseries && i < 50; ++i) seriesref(&g, i, &nm);
    if_free(&g.series);
    return 0;
}
