// Shared set-up of the three-dimensional and surface chart tests: the
// recording driver on a port with a twip world, fresh sheets, and a chart
// over a block of numbers at (0, 0).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "charts/c3d.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "lib/ustr.h"
#include "shell/event.h"
#include "support/recorder.h"

struct Chart3Test : EngineTest {
    graf g{};
    wsrec *ws = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        charts_reset();
        recorder_install();
        fresh();
        mapping();
    }
    void TearDown() override {
        if_free(&g.series);
        clippictws = nullptr;
        vxfailalloc(-1);
        loop_test_abort_after(-1);
        charts_reset();
        graphics_reset();
        EngineTest::TearDown();
    }
    // A new empty sheet for the next case.
    void fresh() {
        static int n = 0;
        ws = sheet(("Chart" + std::to_string(++n)).c_str());
        clippictws = ws;
    }
    static void mapping() {
        recorder_port.port.portrect = rctg{0, 0, 479, 639};
        DSetViewport(rctg{0, 0, 479, 639});
        DSetWorld(rctg{0, 0, 7200, 9600}, 0);
        SSetWorldOn();
    }
    // A block at (0, 0) of rows x cols; value(r, c) or NAN for an empty cell.
    template <class F> void fill(s16 rows, s16 cols, F value) {
        for (s16 r = 0; r < rows; r++)
            for (s16 c = 0; c < cols; c++) {
                double v = value(r, c);
                if (!std::isnan(v)) { ASSERT_TRUE(num(ws, r, c, v)); }
            }
    }
    // A chart of type over the rows x cols block, series by mode, in the
    // whole port, without titles or plot border.
    void make(s16 type, s16 rows, s16 cols, u8 mode) {
        if_free(&g.series);
        g = graf{};
        g.graftype = type;
        blk data{0, s16(rows - 1), 0, s16(cols - 1)};
        grafcreate(&g, &data);
        g.seriesmode = mode;
        g.data = data;
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
        grafpars(&g);
        g.chartrect = g.plotrect = g.datarect = rctg{0, 0, 7200, 9600};
        g.plot.fillback = drsetpattern(g.plot.fillback, 0);
        g.plot.fill = drsetpattern(g.plot.fill, 0);
        g.labelheight = 200;
        for (auto &a : g.axes) a.title.source = blk{BLK_NONE, 0, 0, 0};
    }
    // The value axis scaled by hand from lo to hi in n divisions.
    void manual(double lo, double hi, s16 n) {
        axis &va = g.axes[AX_VALUE];
        va.manual = 1;
        va.minimum = lo;
        va.maximum = hi;
        va.majordiv = n;
        va.minordiv = 1;
    }
};
