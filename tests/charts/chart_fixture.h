// The fixture of the chart-type tests: a sheet, the recording driver with
// world twips mapped onto it, charts made over blocks of cells.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "charts/charts.h"
#include "engine/clip.h"
#include "engine/engine_fixture.h"
#include "lib/ustr.h"
#include "support/recorder.h"

class ChartTest : public MainSheetTest {
protected:
    graf g{};
    void SetUp() override {
        MainSheetTest::SetUp();
        charts_reset();
        recorder_install();
        recorder_port.port.portrect = rctg{0, 0, 30000, 30000};
        // world twips onto the port
        DSetViewport(rctg{0, 0, 2000, 2000});
        DSetWorld(rctg{0, 0, 30000, 30000}, 0);
        DSetWorldOn();
        clippictws = ws;
    }
    void TearDown() override {
        vxfailalloc(-1);
        if_free(&g.series);
        charts_reset();
        graphics_reset();
        clippictws = nullptr;
        MainSheetTest::TearDown();
    }
    // Rows of numbers from (r0, 0); nan leaves the cell empty.
    void cells(const std::vector<std::vector<double>> &rows, s16 r0 = 0) {
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                if (rows[r][c] == rows[r][c]) num(ws, s16(r0 + r), s16(c), rows[r][c]);
    }
    // A chart of the type over the data block, legend hidden.
    void make(s16 type, blk data, u8 mode, rctg where) {
        if_free(&g.series);
        g = graf{};
        g.graftype = type;
        grafcreate(&g, &data);
        g.data = data;
        g.seriesmode = mode;
        g.collabels = g.rowlabels = blk{BLK_NONE, 0, 0, 0};
        g.chartrect = where;
        g.legend.position = TB_HIDDEN;
    }
    void draw() {
        graflayout(&g);
        ASSERT_EQ(g.error, 0);
        recorder_clear();
        grafrender(&g);
    }
};
