// The chart options command run as command lines on a sheet window that
// selects a chart and chart parts; the attribute slots of a part; the
// chart inquiries read back through formulas.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "charts/charts.h"
#include "engine/clip.h"
#include "engine/formula_util.h"
#include "engine/region.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "objects/objects.h"
#include "script/script_fixture.h"
#include "sheetwin/sheetwin.h"
#include "shell/resources.h"
#include "shell/wind.h"

namespace {

// Block fields run first row, last row, first column, last column, and BLK_NONE in r1 is what
// marks a block as absent.
const blk none{BLK_NONE, 0, 0, 0};

// Fixture with one sheet window and two charts over the same cells. A test builds a selection with
// the sel helpers, runs a command line, then reads the graf directly. The second chart is there to
// show that a command keeps the charts' selection entries and changes apart.
class Options : public ScriptTest {
protected:
    sswin *sw = nullptr;
    graf *g = nullptr, *g2 = nullptr;
    // These objects are plain members and only point to the grafs in g and g2, which are allocated
    // separately and released in TearDown.
    chart obj{}, obj2{};

    // The base SetUp comes first because the cells below are written into its sheet, ws. The grafs
    // are created last, after the window and sheet globals are in place.
    void SetUp() override {
        ScriptTest::SetUp();
        charts_reset();
        // A1..C4: a label row and three columns of numbers
        text(ws, 0, 0, "north");
        text(ws, 0, 1, "south");
        text(ws, 0, 2, "east");
        // Each value encodes its own position as row * 10 + column, with zero-based indexes, so B3
        // (row 2, column 1) holds 21 and C4 holds 32.
        for (s16 r = 1; r < 4; ++r)
            for (s16 c = 0; c < 3; ++c) num(ws, r, c, r * 10 + c);
        // Value initialisation gives the window an empty selection head, which add() recognises by
        // MK_NONE.
        sw = new sswin{};
        sw->w.winkind = WKIND_SHEET;
        sw->ws = ws;
        // Both globals refer to the same window: psswin to the whole sheet window, pwin to the
        // general window part inside it.
        psswin = sw;
        pwin = &sw->w;
        www = ws;
        clippictws = ws;  // the charts' cells
        g = newgraf(&obj);
        g2 = newgraf(&obj2);
    }
    // Undoes SetUp in an order that matters: the selection and the grafs go while the window still
    // exists, the globals are cleared before the window they point into is deleted, and the base
    // fixture, which SetUp started first, goes last.
    void TearDown() override {
        free_mkblks(&sw->sel);
        for (graf *x : {g, g2}) {
            // The series array hangs off the graf, so it has to be released before the graf that
            // holds its pointer.
            if_free(&x->series);
            vxfree(x);
        }
        psswin = nullptr;
        pwin = nullptr;
        clippictws = nullptr;
        delete sw;
        charts_reset();
        ScriptTest::TearDown();
    }
    // Allocates a graf, clears it, and attaches it to the chart object o. Source is A2:C4 with
    // column labels in A1:C1 and no row labels. The caller keeps the returned pointer, and
    // TearDown is what frees it.
    static graf *newgraf(chart *o) {
        graf *x = static_cast<graf *>(erralloc(sizeof(graf)));
        *x = graf{};
        // Rows 1 to 3 and columns 0 to 2, that is A2:C4, leaving the label row out of the data.
        blk src{1, 3, 0, 2};
        grafcreate(x, &src);
        x->data = src;
        x->collabels = blk{0, 0, 0, 2};
        x->rowlabels = none;
        *o = chart{};
        o->chkind = CHK_CHART;
        o->k.chgraf.g = x;
        return x;
    }
    // Appends a selection entry (the head is filled first).
    mkblk *add() {
        // The first entry is embedded in the window and later ones are allocated and linked behind
        // it. An empty selection is therefore a head of kind MK_NONE, not a null pointer, and the
        // head must be used up before anything is chained.
        mkblk *m = &sw->sel;
        if (m->kind == MK_NONE) return m;
        while (m->next) m = m->next;
        // The new entry is cleared after allocation so that its next pointer is null and the walk
        // above ends there next time.
        m->next = static_cast<mkblk *>(erralloc(sizeof(mkblk)));
        *m->next = mkblk{};
        return m->next;
    }
    // The sel helpers append, so the order of calls is the order of the selection, and several
    // targets can be selected at once. Tests on series ranges and on inserted copies depend on
    // that order.
    void selchart(chart *o) { mk_set_object(add(), o); }
    void selpart(chart *o, u16 part, u16 index) { mk_set_chartpart(add(), o, part, index); }
    void selcells(blk b) { mk_set_cells(add(), MK_CELLS, b); }
    // Needed between cases in a loop: since the helpers append, earlier targets would otherwise
    // stay selected and receive the next command as well.
    void clearsel() { free_mkblks(&sw->sel); }
    // Lists part and index of the chart part entries in selection order, passing over entries of
    // other kinds. It does not say which chart an entry belongs to, so tests with two charts must
    // tell them apart by position.
    std::vector<std::pair<u16, u16>> selected() {
        std::vector<std::pair<u16, u16>> v;
        for (mkblk *m = &sw->sel; m; m = m->next)
            if (m->kind == MK_CHARTPART) v.push_back({m->g.part, m->g.index});
        return v;
    }
    // Two globals can carry an error; cerror wins when both are set, and 0 means neither is.
    static s16 lasterr() { return cerror ? cerror : lerror; }
    // Clears the errors first, so that lasterr() afterwards speaks only of this line. The result
    // is 1 for a line that succeeded, including one that found nothing to change, and 0 for one
    // that failed.
    u16 run(const char *line) {
        reset_errors();
        return sscommand(line);
    }
};

// One table row: the target to select, the line to run, and a reader for the field it should
// change. Part 0 stands for the whole chart. Reading as double lets fields of different integer
// and floating types share one table.
struct OptCase {
    const char *line;
    u16 part, index;
    std::function<double(const graf &)> field;
    double want;
};

// The rows run in order on the same graf and are not reset in between, so some expected values
// include what earlier rows left behind. Moving or inserting rows can change them.
TEST_F(Options, EachGroupChangesItsField) {
    // Series are selected by a one-based index and axes by a zero-based one: GP_SERIES 2 is read
    // back from series[1], GP_AXIS 2 from axes[2].
    seriesall(g, 3);
    g->nseries = 3;
    // Label placement and label flags share a field: placement 16 and then flag 2 give 18, and
    // placement 32 later replaces only the 16, giving 34. Pie starts wrap to a full turn, so -30
    // becomes 330 and 725 becomes 5. Bar width is held to 0..200, so 250 gives 200. Base depth is
    // the high byte of levelflags: 30 is 0x1E, hence 0x1E05. The weight block B2..B4 reads as last
    // row 3 * 10 + column 1 = 31.
    const OptCase cases[] = {
        {"chart type 3", 0, 0, [](const graf &x) { return x.graftype; }, 3},
        {"chart title position 1", 0, 0, [](const graf &x) { return x.title.position; }, 1},
        {"chart subtitle position 0", 0, 0, [](const graf &x) { return x.title2.position; }, 0},
        {"chart legend position 2", 0, 0, [](const graf &x) { return x.legend.position; }, 2},
        {"chart axis scale logarithmic", GP_AXIS, 2, [](const graf &x) { return x.axes[2].scale; }, 2},
        {"chart axis logbase 2", GP_AXIS, 2, [](const graf &x) { return x.axes[2].logbase; }, 2},
        {"chart axis manual 1, 9, 4, 2", GP_AXIS, 2, [](const graf &x) { return x.axes[2].maximum; }, 9},
        {"chart axis manual 0, 100, 32767, 32767", GP_AXIS, 2, [](const graf &x) { return x.axes[2].majordiv; }, 1000},
        {"chart axis manual 0, 100, 32767, 32767", GP_AXIS, 2, [](const graf &x) { return x.axes[2].minordiv; }, 100},
        {"chart axis autoscale", GP_AXIS, 2, [](const graf &x) { return x.axes[2].manual; }, 0},
        {"chart axis display 1", GP_AXIS, 0, [](const graf &x) { return x.axes[0].display; }, 1},
        {"chart axis ticks 2", GP_AXIS, 3, [](const graf &x) { return x.axes[3].tickstyle; }, 2},
        {"chart axis ticklength 300", GP_AXIS, 3, [](const graf &x) { return x.axes[3].ticklength; }, 300},
        {"chart axis titleposition 1", GP_AXISTITLE, 1, [](const graf &x) { return x.axes[1].title.position; }, 1},
        {"chart axis titleangle on", GP_AXISTITLE, 0, [](const graf &x) { return x.axes[0].title.angle; }, 90},
        {"chart series state 1", GP_SERIES, 2, [](const graf &x) { return x.series[1].state; }, 1},
        {"chart series kind 2", GP_SERIES, 1, [](const graf &x) { return x.series[0].kind; }, 2},
        {"chart series slot -4", GP_SERIES, 3, [](const graf &x) { return x.series[2].slot; }, 1},
        {"chart series stacked 1", GP_SERIES, 1, [](const graf &x) { return x.series[0].stacked; }, 1},
        {"chart series valueaxis 1", GP_SERIES, 1, [](const graf &x) { return x.series[0].valueaxis; }, 2},
        {"chart series labels 16", GP_SERIES, 1, [](const graf &x) { return x.series[0].labelflags; }, 16},
        {"chart series labelflags 2", GP_SERIES, 1, [](const graf &x) { return x.series[0].labelflags; }, 18},
        {"chart series smoothing 1", GP_SERIES, 2, [](const graf &x) { return x.series[1].smoothing; }, 1},
        {"chart series explode 25", GP_SERIES, 2, [](const graf &x) { return x.series[1].explode; }, 25},
        {"chart options horizontal 1", 0, 0, [](const graf &x) { return x.two.w[3]; }, 1},
        {"chart options barwidth 250", 0, 0, [](const graf &x) { return x.two.w[2]; }, 200},
        {"chart options barwidth -5", 0, 0, [](const graf &x) { return x.two.w[2]; }, 0},
        {"chart options pieweights 0", 0, 0, [](const graf &x) { return x.pie.weighting; }, 0},
        {"chart options pieweights block B2..B4", 0, 0, [](const graf &x) { return x.pie.weighting; }, 2},
        {"chart options pieweights block B2..B4", 0, 0, [](const graf &x) { return x.pieweights.r2 * 10 + x.pieweights.c1; }, 31},
        {"chart options piestart -30", 0, 0, [](const graf &x) { return x.pie.start; }, 330},
        {"chart options piestart 725", 0, 0, [](const graf &x) { return x.pie.start; }, 5},
        {"chart options piesort 2", 0, 0, [](const graf &x) { return x.pie.sort; }, 2},
        {"chart options stacking 2", 0, 0, [](const graf &x) { return x.stacking; }, 2},
        {"chart options seriesmode 3", 0, 0, [](const graf &x) { return x.seriesmode; }, 3},
        {"chart options categorydepth 120", 0, 0, [](const graf &x) { return x.three.catprop; }, 120},
        {"chart options seriesdepth 90", 0, 0, [](const graf &x) { return x.three.serprop; }, 90},
        {"chart options surface box off", 0, 0, [](const graf &x) { return x.three.surfflags; }, 11},
        {"chart options surface steps 80", 0, 0, [](const graf &x) { return x.three.smoothsteps; }, 50},
        {"chart options surface contours on", 0, 0, [](const graf &x) { return x.three.levelflags; }, 0x3205},
        {"chart options surface basedepth 30", 0, 0, [](const graf &x) { return x.three.levelflags; }, 0x1E05},
        {"chart options surface nobase", 0, 0, [](const graf &x) { return x.three.surfflags; }, 11},
        {"chart shading strength 77", 0, 0, [](const graf &x) { return drpattern(x.three.shading.back); }, 77},
        {"chart type 13", 0, 0, [](const graf &x) { return x.graftype; }, 13},
        {"chart type 19", 0, 0, [](const graf &x) { return x.graftype; }, 19},
        {"chart type 20", 0, 0, [](const graf &x) { return x.graftype; }, 20},
        {"chart series labels 32", GP_SERIES, 1, [](const graf &x) { return x.series[0].labelflags; }, 34},
        {"chart series labels 64", GP_SERIES, 1, [](const graf &x) { return x.series[0].labelflags; }, 66},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        clearsel();
        if (c.part)
            selpart(&obj, c.part, c.index);
        else
            selchart(&obj);
        // compile() answers with text that begins with "error" when a line is rejected; rfind with
        // position 0 tests just that prefix. Asserting here separates a line that does not parse
        // from one that runs with the wrong effect.
        ASSERT_NE(compile(c.line).rfind("error", 0), 0u) << compile(c.line);
        EXPECT_EQ(run(c.line), 1);
        EXPECT_EQ(c.field(*g), c.want);
    }
}

// Every raw number of the chart options compiles within the range of its
// field, as the last byte of the line, and fails to compile outside it.
TEST_F(Options, NumberArgumentsTakeTheirRanges) {
    // A command without its number, the values that must compile, and the nearest or typical
    // values that must not.
    struct Range {
        const char *line;
        std::vector<int> ok, bad;
    };
    // The bound is included: upto(3) gives 0, 1, 2, 3.
    auto upto = [](int n) {
        std::vector<int> v;
        for (int i = 0; i <= n; ++i) v.push_back(i);
        return v;
    };
    // Not every range is an unbroken run. Legend position skips 4, and series labels accept only
    // 0, 16, 32 or 64, so 48, the sum of two valid placements, is refused.
    const Range cases[] = {
        {"chart type", upto(20), {21, 99}},
        {"chart title position", upto(5), {6}},
        {"chart subtitle position", upto(5), {6}},
        {"chart legend position", {0, 1, 2, 3, 5}, {4, 6}},
        {"chart axis display", upto(3), {4}},
        {"chart axis ticks", upto(3), {4}},
        {"chart axis titleposition", upto(5), {6}},
        {"chart series state", upto(4), {5}},
        {"chart series kind", upto(3), {4}},
        {"chart series stacked", upto(1), {2}},
        {"chart series valueaxis", upto(1), {2}},
        {"chart series labels", {0, 16, 32, 64}, {1, 48, 128}},
        {"chart series labelflags", upto(15), {16}},
        {"chart series smoothing", upto(1), {2}},
        {"chart options horizontal", upto(1), {2}},
        {"chart options pieweights", upto(1), {2}},
        {"chart options piesort", upto(2), {3}},
        {"chart options stacking", upto(2), {3}},
        {"chart options seriesmode", upto(3), {4}},
    };
    for (const Range &c : cases) {
        for (int v : c.ok) {
            std::string line = std::string(c.line) + " " + std::to_string(v);
            // Only compiled, never run, so no selection is needed here.
            std::string got = compile(line.c_str());
            char last[4];
            // The compiled line is compared as hexadecimal text, two digits a byte: 20 must end in
            // "14" and 64 in "40". The length is tested before the compare because size() - 2
            // would wrap round on a shorter string.
            snprintf(last, sizeof last, "%02X", v);
            EXPECT_TRUE(got.size() >= 2 && got.compare(got.size() - 2, 2, last) == 0) << line << ": " << got;
        }
        for (int v : c.bad) {
            std::string line = std::string(c.line) + " " + std::to_string(v);
            EXPECT_EQ(compile(line.c_str()).rfind("error", 0), 0u) << line;
        }
    }
}

TEST_F(Options, AxisOptionsNeedAnAxisInRange) {
    // 4.0 acts on part 6 only; an index past 3 changes nothing
    selpart(&obj, GP_AXISTITLE, 2);
    // The line still succeeds with an axis title selected; it simply leaves the scale of that axis
    // at 0.
    EXPECT_EQ(run("chart axis scale percent"), 1);
    EXPECT_EQ(g->axes[2].scale, 0);
    clearsel();
    selpart(&obj, GP_AXIS, 4);
    EXPECT_EQ(run("chart axis display 0"), 1);
    // 2 is the display value the axes have after creation, so a stray write of 0 to one of the
    // four would show up here.
    for (auto &a : g->axes) EXPECT_EQ(a.display, 2);
}

TEST_F(Options, ManualScaleFailingStaysAutomatic) {
    selpart(&obj, GP_AXIS, 2);
    // Set beforehand so that the 0 expected below proves the failing command switches manual
    // scaling off, rather than merely not switching it on.
    g->axes[2].manual = 1;
    u16 changes = ws->changes;
    ws->modified = 0;
    // The second argument evaluates to an error while the other three are good, so the line
    // compiles but fails when it runs.
    EXPECT_EQ(run("chart axis manual 1, 1/0+\"x\", 4, 2"), 0);
    EXPECT_EQ(g->axes[2].manual, 0);
    EXPECT_EQ(g->axes[2].maximum, 0);
    // the failure still marks the sheet and counts a change
    EXPECT_EQ(ws->modified, 1);
    // The cast matters: changes + 1 is computed as int, while the counter is 16 bits and goes from
    // 65535 to 0.
    EXPECT_EQ(ws->changes, u16(changes + 1));
}

// The main title taken from cells leaves the series automatic: the label
// detection keeps that title, and a type that needs two ranges a series
// still gets them; a new source names the chart by its corner again.
TEST_F(Options, TitleBlockKeepsTheSeriesAutomatic) {
    text(ws, 0, 4, "Sales");
    selchart(&obj);
    // The chart entry says what to change and the cell entry supplies the block, here E1 with the
    // text "Sales".
    selcells(blk{0, 0, 4, 4});
    // The low two bits of seriesmode hold the mode, and 1 there is automatic. The test asserts it
    // first, since the later checks mean nothing if the chart did not start out automatic.
    ASSERT_EQ(g->seriesmode & 3, 1);
    EXPECT_EQ(run("chart title cells"), 1);
    EXPECT_EQ(g->title.source.r1, 0);
    EXPECT_EQ(g->title.source.c1, 4);
    EXPECT_EQ(g->seriesmode & 3, 1);  // still automatic
    chgrlabels(g);
    EXPECT_EQ(g->title.source.c1, 4) << "the label detection keeps the title";
    // Scatter and polar charts need two ranges a series and high-low charts three, so the type
    // change has to be followed by a new label detection and a new split of the source.
    for (s16 type : {GT_XYSCATTER, GT_POLAR, GT_HIGHLOW}) {
        SCOPED_TRACE(type);
        g->graftype = type;
        chgrlabels(g);
        // Cleared so that the check after grafpars() sees only an error raised by that call.
        g->error = 0;
        grafpars(g);
        EXPECT_EQ(g->error, 0);
        EXPECT_EQ(g->ranges, type == GT_HIGHLOW ? 3 : 2);
        EXPECT_GE(g->series[0].range2.r1, 0) << "a second range";
        EXPECT_EQ(g->title.source.c1, 4);
    }
    // E1 is still selected and now becomes the source itself, which is why source.c1 is 4 and the
    // title block set earlier is gone.
    EXPECT_EQ(run("chart source"), 1);
    EXPECT_EQ(g->seriesmode, 1);
    EXPECT_EQ(g->source.c1, 4);
    EXPECT_EQ(g->title.source.r1, BLK_NONE);
}

TEST_F(Options, InsertedCopiesStaySelected) {
    seriesall(g, 5);
    g->nseries = 5;
    // Automatic mode is turned off because this test sets up the series ranges by hand.
    g->seriesmode = 0;
    for (s32 i = 0; i < 5; ++i) g->series[i].range1 = blk{1, 3, s16(i % 3), s16(i % 3)};
    // The two explode values serve as tags: they show which original each inserted copy came from.
    g->series[1].explode = 11;
    g->series[3].explode = 44;
    selpart(&obj, GP_SERIES, 2);
    selpart(&obj2, GP_SERIES, 1);
    selpart(&obj, GP_SERIES, 4);
    // Each copy goes in right behind its original and takes over the selection entry. In the first
    // chart, series 2 yields a copy at 3; that pushes series 4 to 5, so its copy lands at 6. The
    // second chart's series 1 yields a copy at 2.
    EXPECT_EQ(run("chart series add"), 1);
    // the other chart's series does not move the first chart's entries
    EXPECT_EQ(selected(), (std::vector<std::pair<u16, u16>>{{4, 3}, {4, 2}, {4, 6}}));
    graflayout(g);
    // Five originals plus two copies; the tags 11 and 44 are then found at one-based places 3 and
    // 6.
    ASSERT_EQ(g->nseries, 7);
    EXPECT_EQ(g->series[2].explode, 11);
    EXPECT_EQ(g->series[5].explode, 44);
}

TEST_F(Options, DeleteDropsItsEntries) {
    seriesall(g, 3);
    g->nseries = 3;
    selpart(&obj, GP_SERIES, 1);
    // An entry that is not a series sits between the two series, so that dropping the head and the
    // tail must keep the middle one.
    selpart(&obj, GP_PLOT, 0);
    selpart(&obj, GP_SERIES, 3);
    EXPECT_EQ(run("chart series delete"), 1);
    // Deleting marks a series with state 3 and leaves it in its place in the array, so series[2]
    // is still the third series.
    EXPECT_EQ(g->series[0].state, 3);
    EXPECT_EQ(g->series[2].state, 3);
    EXPECT_EQ(selected(), (std::vector<std::pair<u16, u16>>{{GP_PLOT, 0}}));
    EXPECT_EQ(sw->sel.kind, MK_CHARTPART);  // the head took the next entry
    clearsel();
    selpart(&obj, GP_SERIES, 2);
    EXPECT_EQ(run("chart series delete"), 1);
    // With its only entry dropped, the selection goes back to an empty head, the form that add()
    // expects.
    EXPECT_EQ(sw->sel.kind, MK_NONE);
    EXPECT_EQ(sw->sel.next, nullptr);
}

// A locked chart is passed over without an error, and it does not stop the command from reaching
// the chart selected after it.
TEST_F(Options, LockedObjectsAreSkipped) {
    obj.flags = CHF_LOCKED;
    selchart(&obj);
    selchart(&obj2);
    EXPECT_EQ(run("chart type 2"), 1);
    EXPECT_EQ(g->graftype, 0);
    EXPECT_EQ(g2->graftype, 2);
}

TEST_F(Options, NothingSelectedOrNoBlock) {
    // Cells alone are not a target for a chart option, so the line fails with 1509.
    selcells(blk{0, 0, 0, 0});
    EXPECT_EQ(run("chart type 2"), 0);
    EXPECT_EQ(lasterr(), 1509);
    clearsel();
    selchart(&obj);
    // options that take selected blocks: 1510 and nothing changes
    for (const char *line : {"chart title cells", "chart options categorylabels", "chart source"}) {
        SCOPED_TRACE(line);
        // Source and mode are noted before each line, because a command that lacks its block must
        // not have altered them by the time it reports the error.
        blk before = g->source;
        u8 mode = g->seriesmode;
        run(line);
        EXPECT_EQ(lasterr(), 1510);
        EXPECT_EQ(g->title.source.r1, BLK_NONE);
        EXPECT_EQ(g->catlabels.r1, 0);
        EXPECT_EQ(g->source.r1, before.r1);
        EXPECT_EQ(g->seriesmode, mode);
    }
}

TEST_F(Options, SeriesRangesFromOneToThreeBlocks) {
    seriesall(g, 2);
    g->nseries = 2;
    selpart(&obj, GP_SERIES, 2);
    selcells(blk{5, 9, 1, 1});
    // With a single block, the second and third ranges end up absent.
    EXPECT_EQ(run("chart series ranges"), 1);
    EXPECT_EQ(g->series[1].range1.r1, 5);
    EXPECT_EQ(g->series[1].range2.r1, BLK_NONE);
    EXPECT_EQ(g->series[1].range3.r1, BLK_NONE);
    // These join the block in column 1 that is still selected, making four blocks in columns 1 to
    // 4. The command takes them in selection order: columns 1, 2 and 3 fill the three ranges and
    // the fourth is not used.
    selcells(blk{5, 9, 2, 2});
    selcells(blk{5, 9, 3, 3});
    selcells(blk{5, 9, 4, 4});
    EXPECT_EQ(run("chart series ranges"), 1);
    EXPECT_EQ(g->series[1].range2.c1, 2);
    EXPECT_EQ(g->series[1].range3.c1, 3);
}

TEST_F(Options, OutOfRangeIndexesChangeNothing) {
    seriesall(g, 2);
    // With two series and one-based indexes, 0 lies just below the range, 3 just above it, and
    // 65535 is the largest value the index can hold.
    for (u16 index : {u16(0), u16(3), u16(65535)}) {
        clearsel();
        selpart(&obj, GP_SERIES, index);
        EXPECT_EQ(run("chart series kind 3"), 1);
        EXPECT_EQ(run("chart series explode 9"), 1);
    }
    // Goes through the allocated capacity and not just the series in use, so a write to a spare
    // slot is noticed too.
    for (s32 i = 0; i < g->seriescap; ++i) {
        EXPECT_EQ(g->series[i].kind, 0);
        EXPECT_EQ(g->series[i].explode, 0);
    }
    // grafopts straight: unknown groups and sub-codes succeed
    u8 odd[] = {13, 1, 2};
    EXPECT_EQ(grafopts(g, 0, 0, odd), 1);
    u8 sub[] = {6, 40};
    EXPECT_EQ(grafopts(g, 0, 0, sub), 1);
}

// Checks which attribute pointers grafgetset() hands out for a part. It needs no window or
// selection, so it uses a graf on the stack and only the series array has to be freed at the end.
TEST(ChartGetSet, SlotsByPartAndType) {
    graf g{};
    charts_reset();
    blk src{0, 3, 0, 3};
    grafcreate(&g, &src);
    ASSERT_EQ(seriesall(&g, 2), 1);
    // Makes the second series differ from the first, so that under GT_COMBINATION series 1 yields
    // its outline as the pen and series 2 its line.
    g.series[1].kind = 1;
    // Expected addresses, held as const void pointers so that different attribute types fit one
    // table. Null means that the part has no such slot, as for series 3 of two or axis 4. The pen
    // of a series depends on the chart type: outline for bars, line for line charts.
    struct Row {
        u16 part;
        s16 index, type;
        const void *pen, *brush, *border, *mark;
    } rows[] = {
        {GP_FRAME, 0, 0, nullptr, nullptr, &g.frame, nullptr},
        {GP_TITLE, 0, 0, nullptr, nullptr, &g.title.frame, nullptr},
        {GP_TITLE2, 0, 0, nullptr, nullptr, &g.title2.frame, nullptr},
        {GP_LEGEND, 0, 0, nullptr, nullptr, &g.legend.frame, nullptr},
        {GP_SERIES, 1, GT_BAR, &g.series[0].outline, &g.series[0].fill, nullptr, &g.series[0].mark},
        {GP_SERIES, 1, GT_LINE, &g.series[0].line, &g.series[0].fill, nullptr, &g.series[0].mark},
        {GP_SERIES, 2, GT_XYLINE, &g.series[1].line, &g.series[1].fill, nullptr, &g.series[1].mark},
        {GP_SERIES, 1, GT_COMBINATION, &g.series[0].outline, &g.series[0].fill, nullptr, &g.series[0].mark},
        {GP_SERIES, 2, GT_COMBINATION, &g.series[1].line, &g.series[1].fill, nullptr, &g.series[1].mark},
        {GP_SERIES, 3, GT_BAR, nullptr, nullptr, nullptr, nullptr},
        {GP_PLOT, 0, 0, nullptr, nullptr, &g.plot, nullptr},
        {GP_AXIS, 3, 0, &g.axes[3].axispen, nullptr, nullptr, nullptr},
        {GP_AXIS, 4, 0, nullptr, nullptr, nullptr, nullptr},
        {GP_AXISTITLE, 1, 0, nullptr, nullptr, &g.axes[1].title.frame, nullptr},
        {GP_VALUELABELS, 0, 0, nullptr, nullptr, &g.valuelabel, nullptr},
        {9, 0, 0, nullptr, nullptr, &g.frame, nullptr},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << "part " << r.part << " index " << r.index << " type " << r.type);
        g.graftype = r.type;
        // Fresh null pointers for each row, so that a slot the part lacks reads as null and not as
        // the answer to the previous row.
        pen *p = nullptr;
        brush *b = nullptr;
        border *bd = nullptr;
        fontrec *f = nullptr;
        drcolor *c = nullptr;
        marker *m = nullptr;
        view3d *v = nullptr;
        grafgetset(&g, r.part, r.index, &p, &b, &bd, &f, &c, &m, &v);
        EXPECT_EQ(p, r.pen);
        EXPECT_EQ(b, r.brush);
        EXPECT_EQ(bd, r.border);
        EXPECT_EQ(m, r.mark);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(c, nullptr);
        // The view is handed out for each row, even where the index is out of range and the other
        // pointers stay null.
        EXPECT_EQ(v, &g.three.view);
    }
    if_free(&g.series);
}

// ---- Inquiries ---------------------------------------------------------------------------

class Inquiries : public Options {
protected:
    double ask(const char *f, u16 *err = nullptr) {
        www = ws;
        // The formula is placed at row 30, column 30, well clear of the cells that SetUp filled.
        rrr = 30;
        ccc = 30;
        return askformula(f, err);
    }
};

struct InqCase {
    u16 part;  // what is selected: 0 the chart, 4 series 1, 6 axis 2
    const char *line;
    const char *formula;
    double want;
};

// Inquiries need not return the stored or typed number: series kind 1 reads back as 2, label flag
// 2 as 3, and label placement 16 as 2. Settings also carry over from row to row: box off leaves
// surface flags of 11, and fill off then clears the lowest bit to give 10. Likewise type 0
// followed by horizontal 1 reads as chart type 21.
TEST_F(Inquiries, ReadBackAfterTheLineThatSetsIt) {
    seriesall(g, 2);
    g->nseries = 2;
    const double red = 255;
    const InqCase cases[] = {
        {6, "chart axis manual -1, 7, 4, 3", "AXISMANUAL()", 1},
        {6, "chart axis manual -1, 7, 4, 3", "AXISMIN()", -1},
        {6, "chart axis manual -1, 7, 4, 3", "AXISMAX()", 7},
        {6, "chart axis manual -1, 7, 4, 3", "AXISMAJOR()", 4},
        {6, "chart axis manual -1, 7, 4, 3", "AXISMINOR()", 3},
        {6, "chart axis logbase 3", "AXISLOGBASE()", 3},
        {6, "chart axis ticks 1", "AXISTICKS()", 1},
        {6, "chart axis ticklength 360", "AXISTICKLENGTH()", 360},
        {6, "chart axis minorgrid thickness 30", "MINORGRIDWIDTH()", 30},
        {6, "chart axis majorgrid thickness 45", "MAJORGRIDWIDTH()", 45},
        {4, "chart series kind 1", "SERIESKIND()", 2},
        {4, "chart series stacked 1", "SERIESSTACKED()", 1},
        {4, "chart series slot 4", "SERIESSLOT()", 4},
        {4, "chart series state 1", "SERIESUNLISTED()", 1},
        {4, "chart series labelflags 2", "SERIESLABELS()", 3},
        {4, "chart series labels 16", "SERIESLABELPOS()", 2},
        {0, "chart options barwidth 80", "BARWIDTH()", 80},
        {0, "chart options categorydepth 140", "CATEGORYDEPTH()", 140},
        {0, "chart options seriesdepth 150", "SERIESDEPTH()", 150},
        {0, "chart options piestart 45", "PIEANGLE()", 45},
        {0, "chart options piesort 1", "PIESORT()", 1},
        {0, "chart options pieweights 0", "PIEWEIGHTING()", 0},
        {0, "chart options surface floorbands on", "LEVELFLAGS()", 0x3203},
        {0, "chart shading strength 9", "SHADESTRENGTH()", 9},
        {0, "chart options surface box off", "SURFACEBOX()", 0},
        {0, "chart options surface fillbase on", "SURFACEBASE()", 8},
        {0, "chart options surface fill off", "SURFACEFILL()", 0},
        {0, "chart options surface fill off", "SURFACEFLAGS()", 10},
        {0, "chart options surface steps 7", "SMOOTHING()", 7},
        {0, "chart floorpen thickness 70", "FLOORPENWIDTH()", 70},
        {0, "chart datapen thickness 35", "PLOTPENWIDTH()", 35},
        {0, "chart type 0", "CHARTTYPE()", 0},
        {0, "chart options horizontal 1", "CHARTTYPE()", 21},
        {0, "chart type 12", "CHARTTYPE()", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        clearsel();
        if (c.part == 0)
            selchart(&obj);
        else
            selpart(&obj, c.part, c.part == 4 ? 1 : 2);
        ASSERT_EQ(run(c.line), 1);
        EXPECT_EQ(ask(c.formula), c.want) << c.formula;
    }
    // Written straight into the graf; the chart selected by the last row is still the one the
    // inquiries answer for. The colour comes back as 255 for pure red without the pattern, which
    // has its own inquiry.
    g->three.floor.color = mkdrcolor(255, 0, 0, 3);
    EXPECT_EQ(ask("FLOORCOLOR()"), red);
    EXPECT_EQ(ask("FLOORPATTERN()"), 3);
    g->three.view.perspective = 777;
    EXPECT_EQ(ask("VIEWPERSPECTIVE()"), 777);
}

TEST_F(Inquiries, PieWeightBlockAndDefaults) {
    clearsel();
    selchart(&obj);
    u16 err = 0;
    // No weight block is set yet, so the inquiry gives error 10 and the value -2 instead of a
    // block.
    EXPECT_EQ(ask("PIEWEIGHTBLOCK()", &err), -2);
    EXPECT_EQ(err, 10);
    g->pieweights = blk{2, 4, 1, 1};
    // Rows 2 to 4 inclusive make 3, which shows that the result is a real block other functions
    // can take.
    EXPECT_EQ(ask("ROWS(PIEWEIGHTBLOCK())"), 3);
    // a chart but no axis or series: their defaults
    EXPECT_EQ(ask("AXISMAX()"), 1);
    EXPECT_EQ(ask("SERIESSLOT()"), 1);
    // The created chart's own bar width is 60. Once the selection is cleared the same inquiry
    // gives 100, so the two fallbacks must not be confused.
    EXPECT_EQ(ask("BARWIDTH()"), 60);
    clearsel();
    EXPECT_EQ(ask("BARWIDTH()"), 100);
    EXPECT_EQ(ask("AXISLOGBASE()"), 10);
}

}  // namespace
