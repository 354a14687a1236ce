// One attribute on given records, the application defaults with no window
// open, and the attribute query.
#include <cstring>
#include <string>

#include "controls/controls.h"
#include "lib/messages.h"
#include "lib/numfmt.h"
#include "script/cmdgroups.h"
#include "script/command.h"
#include "script/setone.h"
#include "script_fixture.h"
#include "shell/resources.h"
#include "shell/wind.h"

namespace {

// Compiles one set command at a time and hands its bytes to scsetone with whichever records a test
// passes, then reads the records back to see which changed. With no window, the same commands go
// through sscommand and land in the application defaults. In query mode (doqry raised) scsetone
// changes no record and instead stores the addresses of the records it was given through the
// global pp pointers. The fixture's records start zeroed for each test, so any nonzero field comes
// from the test itself.
class SetOneTest : public ScriptTest {
protected:
    fontrec font{};
    border frame{};
    brush back{};
    pen line{};
    u16 dope = 0;
    symbrec symbol{};
    view3d view{};
    void SetUp() override {
        ScriptTest::SetUp();
        reset_errors();
        pwin = nullptr;
    }
    // The compiled set line's bytes after the group byte, applied to the
    // records given (null where the pointer says so).
    static u16 apply(const char *text, fontrec *f, border *b, brush *br, pen *p, u16 *d, symbrec *s, view3d *v) {
        // The compiled bytes are copied out of cmdbuf, so scsetone reads a buffer of the test's
        // own. The bound is set n bytes in, just before the extra zero, and reading starts at
        // offset 1, past the group byte.
        p_err = 0;
        u16 n = compcmdline(text);
        EXPECT_NE(n, 0) << text;
        std::vector<u8> cmd(cmdbuf, cmdbuf + n);
        cmd.push_back(0);
        cmdbound bound(cmd.data() + n);
        return scsetone(cmd.data() + 1, f, b, br, p, d, s, v);
    }
    u16 all(const char *text) { return apply(text, &font, &frame, &back, &line, &dope, &symbol, &view); }
};

TEST_F(SetOneTest, EachSubCodeChangesItsRecord) {
    EXPECT_EQ(all("set brush pattern 5"), 1);
    // The pattern sits in the top byte of the colour word, hence the shift by 24.
    EXPECT_EQ(back.color >> 24, 5u);
    EXPECT_EQ(all("set pen thickness 7"), 1);
    EXPECT_EQ(line.width, 7);
    EXPECT_EQ(all("set border offset both 3"), 1);
    EXPECT_EQ(frame.shadowdx, 3);
    EXPECT_EQ(frame.shadowdy, 3);
    EXPECT_EQ(all("set font size 14"), 1);
    EXPECT_EQ(font.size, 14);
    EXPECT_EQ(all("set format decimals 3"), 1);
    EXPECT_EQ(dope & FMT_DECIMALS, 3);
    EXPECT_EQ(all("set symbol size 6"), 1);
    EXPECT_EQ(symbol.size, 6);
    EXPECT_EQ(all("set view rotation 40"), 1);
    EXPECT_EQ(view.rotation, 40);
    // A missing record: nothing changes, success.
    EXPECT_EQ(apply("set font size 20", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // Still the 14 set above: the fixture's font was not passed, so the 20 had nowhere to go.
    EXPECT_EQ(font.size, 14);
}

TEST_F(SetOneTest, APenOnABorderAloneChangesTheBordersPen) {
    // With no pen record given, the pen setting falls through to the pen inside the border.
    EXPECT_EQ(apply("set pen thickness 11", nullptr, &frame, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(frame.frame.width, 11);
    // and a brush on a border alone its fill
    EXPECT_EQ(apply("set brush pattern 6", nullptr, &frame, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(frame.fill >> 24, 6u);
}

TEST_F(SetOneTest, AlignmentKeepsKindAndDecimalsAndTakesTwoBits) {
    // Kind 3 in the bits from 4 up, 2 decimals in the low bits and the thousands flag; centring
    // may only add 0x2000 to these.
    dope = u16((3 << 4) | 2 | FMT_THOUSANDS);
    EXPECT_EQ(all("set align center"), 1);
    EXPECT_EQ(dope, u16((3 << 4) | 2 | FMT_THOUSANDS | 0x2000));
    // A byte above 3 does not reach the negative-decimals bit.
    u8 cmd[] = {0x04, 0x0E};
    cmdbound bound(cmd + sizeof cmd);
    // 0x0E is binary 1110: its low two bits give 2, which is centre (0x2000). Shifted whole, 14
    // would give 0xE000 and spill into the bits above the alignment.
    EXPECT_EQ(scsetone(cmd, nullptr, nullptr, nullptr, nullptr, &dope, nullptr, nullptr), 1);
    EXPECT_EQ(dope & FMT_NEGDEC, 0);
    EXPECT_EQ(dope & FMT_ALIGN, 0x2000);
}

TEST_F(SetOneTest, ACustomFormatIsRefused) {
    dope = 0x0012;
    u32 before = errcount;
    // The line does compile, as apply expects; the refusal is scsetone's own, returning 0 and
    // counting an error.
    EXPECT_EQ(all("set format custom \"0.00\""), 0);
    EXPECT_EQ(dope, 0x0012);
    EXPECT_GT(errcount, before);
}

TEST_F(SetOneTest, WithNoWindowTheApplicationDefaultsChange) {
    fontrec f = defappfont;
    pen p = defpen;
    u16 d = defdope;
    EXPECT_EQ(sscommand("set font size 17"), 1);
    EXPECT_EQ(defappfont.size, 17);
    EXPECT_EQ(sscommand("set pen thickness 4"), 1);
    EXPECT_EQ(defpen.width, 4);
    EXPECT_EQ(sscommand("set align left"), 1);
    EXPECT_EQ(defdope & FMT_ALIGN, 0x1000);
    EXPECT_EQ(sscommand("set border offset horizontal 2"), 1);
    EXPECT_EQ(deffgborder.shadowdx, 2);
    EXPECT_EQ(sscommand("set symbol size 3"), 1);
    EXPECT_EQ(defsymbol.size, 3);
    EXPECT_EQ(sscommand("set view rotation 30"), 1);
    EXPECT_EQ(defview3d.rotation, 30);
    EXPECT_EQ(sscommand("set brush pattern 2"), 1);
    EXPECT_EQ(defbgbrush.color >> 24, 2u);
    defappfont = f;
    defpen = p;
    defdope = d;
}

TEST_F(SetOneTest, AQueryFillsOnlyNullPointersSoTheFirstRecordWins) {
    fontrec other{};
    fontrec *pf = nullptr;
    border *pb = nullptr;
    brush *pbr = nullptr;
    pen *pp = nullptr;
    u16 *pd = nullptr;
    symbrec *ps = nullptr;
    view3d *pv = nullptr;
    ppfont = &pf;
    ppborder = &pb;
    ppbrush = &pbr;
    pppen = &pp;
    ppdope = &pd;
    ppsymbol = &ps;
    ppview3d = &pv;
    doqry = 1;
    u8 none[1] = {0};
    EXPECT_EQ(scsetone(none, &font, nullptr, &back, nullptr, nullptr, nullptr, nullptr), 1);
    // The font pointer was filled by the first call, so this one must leave it alone, while the
    // border, still null, is taken from here.
    EXPECT_EQ(scsetone(none, &other, &frame, nullptr, nullptr, &dope, &symbol, &view), 1);
    doqry = 0;
    EXPECT_EQ(pf, &font);
    EXPECT_EQ(pbr, &back);
    EXPECT_EQ(pb, &frame);
    EXPECT_EQ(pp, &frame.frame);  // the border's pen
    EXPECT_EQ(pd, &dope);
    EXPECT_EQ(ps, &symbol);
    EXPECT_EQ(pv, &view);
    // The query changed nothing.
    EXPECT_EQ(font.size, 0);
    // Through scqryset the objects' setter is asked (no sheet window: it
    // hands nothing over): all stay null and the query mode is lowered.
    pf = nullptr;
    EXPECT_EQ(scqryset(&pf, &pb, &pbr, &pp, &pd, &ps, &pv), 1);
    EXPECT_EQ(doqry, 0);
}

// A border handed over without a brush reports its fill as the brush; a
// brush given beside it, or one found before, wins.
TEST_F(SetOneTest, AQueryReportsABordersFillAsTheBrush) {
    frame.fill = mkdrcolor(10, 20, 30, 5);
    frame.fillback = mkdrcolor(40, 50, 60, 24);
    brush given{mkdrcolor(1, 2, 3, 1), mkdrcolor(4, 5, 6, 1)};
    const struct {
        brush *first, *withborder;
        drcolor color, back;
    } rows[] = {
        {nullptr, nullptr, frame.fill, frame.fillback},
        {nullptr, &given, given.color, given.back},
        {&given, nullptr, given.color, given.back},
    };
    for (const auto &r : rows) {
        border *pb = nullptr;
        brush *pbr = nullptr;
        ppborder = &pb;
        ppbrush = &pbr;
        doqry = 1;
        u8 none[1] = {0};
        // The first record, when there is one, is offered in a call of its own, so pbr is already
        // filled when the border arrives.
        if (r.first) scsetone(none, nullptr, nullptr, r.first, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(scsetone(none, nullptr, &frame, r.withborder, nullptr, nullptr, nullptr, nullptr), 1);
        doqry = 0;
        // pb and pbr end with this pass of the loop, so the globals must not go on pointing at
        // them.
        ppborder = nullptr;
        ppbrush = nullptr;
        EXPECT_EQ(pb, &frame);
        ASSERT_NE(pbr, nullptr);
        // Colours are compared rather than addresses, so it does not matter where the brush
        // standing for the border's fill is kept.
        EXPECT_EQ(pbr->color, r.color);
        EXPECT_EQ(pbr->back, r.back);
    }
    EXPECT_EQ(frame.fill, mkdrcolor(10, 20, 30, 5)) << "the query changes nothing";
}

}  // namespace
