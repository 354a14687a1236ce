// The scroll bar control on a real X server (100 dpi): geometry, the
// arrows, paging and thumb drags, and the thumb moved by copying pixels.
#include "graphics/xport.h"

#include <vector>

#include "controls/controls.h"
#include "lib/messages.h"

namespace {
// Pixel values as port.at returns them. RED is the fill given to the painted bar, LIGHT the top
// edge of its raised thumb, and WHITE what the port holds where nothing was drawn.
const long WHITE = 0xFFFFFF, RED = 0xFF0000, LIGHT = 0x666666;

// Each test needs the message file and an open display. A failed ASSERT in SetUp skips the test
// body but still runs TearDown, which closes the display and puts vorlex_dir back.
struct Scroll : ::testing::Test {
    const char *saved = nullptr;
    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        ASSERT_TRUE(gx::open());
        controls_reset();
    }
    void TearDown() override {
        gx::close();
        vorlex_dir = saved;
    }
    // A bar in {0, 0, h, w} with the numbers given.
    static ctrl *bar(s16 h, s16 w, std::vector<double> v, u8 flags) {
        // The numbers go in as value, minimum, maximum, line, page, span. At most six are copied,
        // and a shorter list leaves the rest as CTAddScrollBar set them. The caller must remove
        // the bar with CTRemove.
        ctrl *c = CTAddScrollBar();
        c->k.scrollbar.flags = flags;
        for (size_t i = 0; i < v.size() && i < 6; i++) c->k.scrollbar.v[i] = v[i];
        c->inner = rctg{0, 0, h, w};
        return c;
    }
};
using WinScrollBar = Scroll;

TEST_F(WinScrollBar, Geometry) {
    gx::pixport port(50, 50);
    // The expected rectangles are pixel counts that hold at 100 dpi, so another resolution stops
    // the test here instead of failing every row.
    ASSERT_EQ(curwin->port.zdpix, 100);
    ASSERT_EQ(curwin->port.zdpiy, 100);
    struct Case {
        const char *name;
        s16 h, w;
        std::vector<double> v;  // value, minimum, maximum, line, page, span
        u8 flags;
        bool vertical;
        // Rectangles are top, left, bottom, right. In the tall rows the track runs from 17 to 183,
        // which is 166 pixels, and travel is what the thumb leaves of it: 166 - 16 = 150, or 166 -
        // 29 = 137. The thumb's top is 17 plus travel times the value's share of the range, so
        // value 50 with travel 149 gives 17 + 74.5, rounded to 92.
        rctg less, more, thumb;
        s16 thumblen, travel;
    } cases[] = {
        {"span 0: one block", 200, 16, {0, 0, 0, 1, 1, 0}, 0, true, {0, 0, 15, 16}, {185, 0, 200, 16},
         {17, 0, 183, 16}, 0, 0},
        {"page not below span", 200, 16, {0, 0, 10, 1, 10, 10}, 0, true, {0, 0, 15, 16}, {185, 0, 200, 16},
         {17, 0, 183, 16}, 0, 0},
        {"square thumb", 200, 16, {0, 0, 100, 1, 10, 100}, 0, true, {0, 0, 15, 16}, {185, 0, 200, 16},
         {17, 0, 33, 16}, 16, 150},
        {"value at the maximum", 200, 16, {100, 0, 100, 1, 10, 100}, 0, true, {0, 0, 15, 16}, {185, 0, 200, 16},
         {167, 0, 183, 16}, 16, 150},
        {"proportional", 200, 16, {50, 0, 100, 1, 10, 100}, 0x40, true, {0, 0, 15, 16}, {185, 0, 200, 16},
         {92, 0, 109, 16}, 17, 149},
        {"proportional, at least square", 200, 16, {0, 0, 1000, 1, 10, 1000}, 0x40, true, {0, 0, 15, 16},
         {185, 0, 200, 16}, {17, 0, 33, 16}, 16, 150},
        {"list style", 200, 16, {0, 0, 100, 1, 20, 100}, 0xC0, true, {0, 0, 15, 16}, {185, 0, 200, 16},
         {17, 0, 46, 16}, 29, 137},
        {"list style with page above span", 200, 16, {0, 0, 5, 1, 20, 5}, 0xC0, true, {0, 0, 15, 16},
         {185, 0, 200, 16}, {17, 0, 151, 16}, 134, 32},
        {"wider: horizontal", 16, 200, {0, 0, 100, 1, 10, 100}, 0, false, {0, 0, 16, 15}, {0, 185, 16, 200},
         {0, 17, 16, 33}, 16, 150},
        {"square: vertical, arrows meet", 50, 50, {0, 0, 100, 1, 10, 100}, 0, true, {0, 0, 25, 50},
         {25, 0, 50, 50}, {25, 0, 25, 50}, 0, 1},
        {"short: arrows meet", 20, 16, {0, 0, 100, 1, 10, 100}, 0, true, {0, 0, 10, 16}, {10, 0, 20, 16},
         {10, 0, 10, 16}, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ctrl *c = bar(k.h, k.w, k.v, k.flags);
        // Works out the arrows, track, thumb and travel from the inner rectangle, the numbers and
        // the flags. It also sets SB_VERTICAL, which the flags passed in do not carry: a bar wider
        // than it is high becomes horizontal, and a square one stays vertical.
        sbfixup(c);
        auto &s = c->k.scrollbar;
        auto same = [](const rctg &a, const rctg &b) {
            return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
        };
        EXPECT_EQ(bool(s.flags & SB_VERTICAL), k.vertical);
        EXPECT_TRUE(same(s.less, k.less)) << s.less.top << "," << s.less.left << "," << s.less.bottom << ","
                                          << s.less.right;
        EXPECT_TRUE(same(s.more, k.more)) << s.more.top << "," << s.more.left << "," << s.more.bottom << ","
                                          << s.more.right;
        EXPECT_EQ(s.thumblen, k.thumblen);
        EXPECT_EQ(s.travel, k.travel);
        // The thumb is compared when it has a length, or when travel is 0 and it fills the whole
        // track. Rows whose arrows meet have length 0 and travel 1, and are judged by those two
        // numbers alone.
        if (k.thumblen || !k.travel) {
            EXPECT_TRUE(same(s.thumb, k.thumb)) << s.thumb.top << "," << s.thumb.left << "," << s.thumb.bottom
                                                << "," << s.thumb.right;
        }
        // The name is a char pointer, so it is wrapped in a string to compare text and not
        // addresses. At the maximum the thumb starts at 17 + 150 = 167 and ends at 183, flush with
        // the track.
        if (k.name == std::string("value at the maximum")) { EXPECT_EQ(s.thumb.bottom, s.track.bottom); }
        CTRemove(nullptr, c);
    }
}

TEST_F(WinScrollBar, ArrowsPagingAndDrags) {
    gx::pixport port(50, 250);
    ctrl *c = bar(200, 16, {50, 0, 100, 1, 10, 100}, 0);
    auto v = [&] { return c->k.scrollbar.v[0]; };
    // Horizontal comes first, the reverse of the rectangles' top, left order. The bar is 16 wide,
    // so 8 lies in its middle.
    auto at = [](int h, int vv) { return mkcoor(s16(h), s16(vv)); };
    // Passed in the modifiers argument to mark a move as an auto-repeat. Stepping and paging need
    // it, while dragging ignores moves that carry it.
    const u16 REPEAT = 0x20;
    // The more arrow: a step at the press, one per auto-repeat while on it.
    DownScrollBar(c, at(8, 190), 0, nullptr);
    EXPECT_EQ(v(), 51);
    MoveScrollBar(c, at(8, 191), 0, nullptr);
    EXPECT_EQ(v(), 51);
    MoveScrollBar(c, at(8, 191), REPEAT, nullptr);
    EXPECT_EQ(v(), 52);
    MoveScrollBar(c, at(8, 100), REPEAT, nullptr);  // off the arrow: held, no step
    EXPECT_EQ(v(), 52);
    EXPECT_TRUE(c->k.scrollbar.flags & SB_MOREHELD);
    MoveScrollBar(c, at(8, 190), REPEAT, nullptr);
    EXPECT_EQ(v(), 53);
    UpScrollBar(c, at(8, 190), 0, nullptr);
    EXPECT_FALSE(c->k.scrollbar.flags & SB_MOREHELD);
    // The less arrow, and the limits.
    DownScrollBar(c, at(8, 5), 0, nullptr);
    EXPECT_EQ(v(), 52);
    UpScrollBar(c, at(8, 5), 0, nullptr);
    // A step of 1 from 99.5 would give 100.5, so it is cut to the maximum, and the repeat that
    // follows leaves it there. The same is done below from 0.5 down to 0.
    c->k.scrollbar.v[0] = 99.5;
    DownScrollBar(c, at(8, 190), 0, nullptr);
    MoveScrollBar(c, at(8, 190), REPEAT, nullptr);
    EXPECT_EQ(v(), 100);
    UpScrollBar(c, at(8, 190), 0, nullptr);
    c->k.scrollbar.v[0] = 0.5;
    DownScrollBar(c, at(8, 5), 0, nullptr);
    MoveScrollBar(c, at(8, 5), REPEAT, nullptr);
    EXPECT_EQ(v(), 0);
    UpScrollBar(c, at(8, 5), 0, nullptr);

    // Paging below the thumb stops once the thumb reaches the pointer.
    c->k.scrollbar.v[0] = 50;
    DownScrollBar(c, at(8, 150), 0, nullptr);
    EXPECT_TRUE(c->k.scrollbar.flags & SB_PAGEMORE);
    // The press itself pages once, so the list starts at 60. A page of 10 moves the thumb 15
    // pixels: its top is at 107 for 60, 122 for 70 and 137 for 80. At 80 it covers 137 to 153,
    // which includes the pointer at 150, so the third repeat changes nothing.
    std::vector<double> seen = {v()};
    for (int i = 0; i < 3; i++) {
        MoveScrollBar(c, at(8, 150), REPEAT, nullptr);
        seen.push_back(v());
    }
    MoveScrollBar(c, at(8, 150), 0, nullptr);  // an ordinary move does not page
    seen.push_back(v());
    EXPECT_EQ(seen, (std::vector<double>{60, 70, 80, 80, 80}));
    UpScrollBar(c, at(8, 150), 0, nullptr);
    EXPECT_FALSE(c->k.scrollbar.flags & (SB_PAGEMORE | SB_PAGELESS));
    // And above it.
    DownScrollBar(c, at(8, 40), 0, nullptr);
    // At 80 the thumb starts at 137, so a press at 40 is above it and takes off one page.
    EXPECT_EQ(v(), 70);
    UpScrollBar(c, at(8, 40), 0, nullptr);

    // A drag follows the pointer, snaps back beyond 400 twips, resumes.
    c->k.scrollbar.v[0] = 50;  // thumb 92..108
    DownScrollBar(c, at(8, 100), 0, nullptr);
    EXPECT_TRUE(c->k.scrollbar.flags & SB_DRAG);
    MoveScrollBar(c, at(8, 120), 0, nullptr);
    // The thumb keeps its distance from the pointer. At 50 it stood 75 pixels down its travel of
    // 150, and the pointer went from 100 to 120, so it now stands at 95, a value of about 63.33.
    EXPECT_NEAR(v(), 95 * 100.0 / 150, 1e-9);
    MoveScrollBar(c, at(8, 140), REPEAT, nullptr);  // auto-repeat is ignored
    EXPECT_NEAR(v(), 95 * 100.0 / 150, 1e-9);
    // A pixel is 14.4 twips at 100 dpi. Measured from the bar's right edge at 16, 29 pixels are
    // 417.6 twips and 27 are 388.8, one on each side of the limit.
    MoveScrollBar(c, at(16 + 29, 120), 0, nullptr);  // 29 pixels beside: beyond 400 twips
    // Snapping back restores the value held at the press, but the drag stays active until the
    // release.
    EXPECT_EQ(v(), 50);
    MoveScrollBar(c, at(16 + 27, 120), 0, nullptr);  // back within: the drag resumes
    EXPECT_NEAR(v(), 95 * 100.0 / 150, 1e-9);
    MoveScrollBar(c, at(8, 500), 0, nullptr);  // far below: snapped back again
    EXPECT_EQ(v(), 50);
    // The pointer has moved 99 pixels since the press, and 75 + 99 is more than the travel of 150,
    // so the value stops at the maximum.
    MoveScrollBar(c, at(8, 199), 0, nullptr);  // the end of the track: the maximum
    EXPECT_EQ(v(), 100);
    UpScrollBar(c, at(8, 199), 0, nullptr);
    EXPECT_FALSE(c->k.scrollbar.flags & SB_DRAG);

    // A bar without a range ignores presses.
    ctrl *none = bar(200, 16, {5, 0, 0, 1, 1, 0}, 0);
    DownScrollBar(none, at(8, 190), 0, nullptr);
    EXPECT_EQ(none->k.scrollbar.v[0], 5);
    EXPECT_FALSE(none->k.scrollbar.flags & SB_MOREHELD);
    // A short bar's arrows still step.
    ctrl *shortbar = bar(20, 16, {5, 0, 10, 1, 1, 10}, 0);
    DownScrollBar(shortbar, at(8, 18), 0, nullptr);
    EXPECT_EQ(shortbar->k.scrollbar.v[0], 6);
    CTRemove(nullptr, shortbar);
    CTRemove(nullptr, none);
    CTRemove(nullptr, c);
}

// The painter callback receives only the draw function and the control, so the port and the
// rectangles reach it through these globals. They must be set before a press can cause a repaint.
gx::pixport *g_port;
rctg g_place[2];
int g_painted;
// Counts each call, so that a test can tell whether an event caused any drawing, then draws into
// the port's window.
void painter(ctdrawfn fn, ctrl *c) {
    g_painted++;
    doit(fn, &g_port->w, c, g_place);
}

TEST_F(WinScrollBar, ThePainterMovesTheThumbsPixels) {
    gx::pixport port(40, 240);
    g_port = &port;
    g_painted = 0;
    ctrl *c = CTAddScrollBar();
    c->frame.fill = mkdrcolor(255, 0, 0, 1);
    // Only the low 24 bits are replaced. The top byte keeps what CTAddScrollBar put there.
    c->frame.fillback = (mkdrcolor(0, 0, 0, 0) & 0xFFFFFF) | (c->frame.fillback & 0xFF000000);
    c->k.scrollbar.flags = 0;
    double v[6] = {0, 0, 100, 1, 10, 100};
    for (int i = 0; i < 6; i++) c->k.scrollbar.v[i] = v[i];
    g_place[0] = rctg{10, 10, 214, 30};
    g_place[1] = rctg{0, 0, 239, 39};
    CTPaint(c, g_place);
    // A copy, taken after CTPaint has laid the bar out. It keeps the first geometry, so
    // s.thumb.top still names the old thumb position after the paging below.
    auto s = c->k.scrollbar;
    s16 ox = 10, oy = 10;  // the bar's coordinates are the control's own
    int mid = ox + (s.thumb.left + s.thumb.right) / 2;
    EXPECT_EQ(port.at(mid, oy + s.thumb.top), LIGHT);  // the thumb's raised top edge
    EXPECT_EQ(port.at(mid, oy + s.track.bottom - 2), RED);
    EXPECT_EQ(port.at(mid, oy + s.more.top + 3), RED);  // inside the down arrow
    // Paging moves the thumb: its pixels go down, what it leaves is track.
    ctctx ctx{};
    ctx.painter = painter;
    coor below = mkcoor(s16(mid), s16(oy + 150));
    ASSERT_EQ(CTMDown(&ctx, c, g_place, below, 0), 1);
    EXPECT_EQ(c->k.scrollbar.v[0], 10);
    // Value 10 of 0 to 100 puts the thumb a tenth of the way down its travel. The light edge must
    // appear there, and the row where it used to be must show the fill again.
    s16 top = s16(s.track.top + s.travel * 10 / 100);
    EXPECT_EQ(port.at(mid, oy + top), LIGHT);
    EXPECT_EQ(port.at(mid, oy + s.thumb.top), RED);
    // The arrows repaint when their pressed look changes, once.
    CTMUp(&ctx, g_place, below, 0);
    // Read after the release, so that only painting caused by the next press is counted.
    int before = g_painted;
    coor arrow = mkcoor(s16(mid), s16(oy + s.more.top + 4));
    CTMDown(&ctx, c, g_place, arrow, 0);
    EXPECT_EQ(c->k.scrollbar.v[0], 11);
    EXPECT_GT(g_painted, before);
    CTMUp(&ctx, g_place, arrow, 0);
    // The control starts at 10, 10, so this pixel lies outside it and must have stayed untouched
    // through all the repaints.
    EXPECT_EQ(port.at(5, 5), WHITE);
    CTRemove(&ctx, c);
}

}  // namespace
