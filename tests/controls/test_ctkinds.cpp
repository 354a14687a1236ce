// The control kinds on a real X server: push, text and icon buttons,
// check boxes, radio groups, the pickers, the slide bar, the list box and
// the pop-down list, driven through the event layer and a test painter.
#include "graphics/xport.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/ctpriv.h"
#include "ct_text.h"
#include "engine/engine_fixture.h"
#include "engine/eval.h"
#include "engine/parser.h"
#include "engine/tables.h"
#include "engine/valstack.h"
#include "lib/cmdfile.h"
#include "lib/custfmt.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/script.h"
#include "script/script_fixture.h"
#include "shell/appinit.h"
#include "shell/resources.h"
#include "shell/window.h"

namespace {
const long WHITE = 0xFFFFFF;

long rgb(drcolor c) { return long(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)); }

// The port the test painter draws on, the control's placement there, and
// how often it was asked to paint.
gx::pixport *g_port;
rctg g_place[2];
int g_paints;
void painter(ctdrawfn fn, ctrl *c) {
    g_paints++;
    doit(fn, &g_port->w, c, g_place);
}

struct Kinds : MainSheetTest {
    const char *saved = nullptr;
    gx::pixport *port = nullptr;
    ctctx ctx{};
    std::vector<ctrl *> made;
    void SetUp() override {
        MainSheetTest::SetUp();
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        ASSERT_TRUE(gx::open());
        ASSERT_EQ(loadwordlists(), 1);
        const drcolor table[9] = {redrgb, greenrgb, bluergb, blackrgb, whitergb, whitergb, cyanrgb, magentargb, yellowrgb};
        for (int i = 0; i < 9; i++) ctclrtab[i] = table[i];
        controls_reset();
        port = new gx::pixport(400, 300);
        g_port = port;
        g_paints = 0;
        ctx = ctctx{};
        ctx.painter = painter;
        place(0, 0, 200, 300);
    }
    void TearDown() override {
        for (ctrl *c : made) CTRemove(&ctx, c);
        delete port;
        reset_ownqueue();
        gx::close();
        vorlex_dir = saved;
        MainSheetTest::TearDown();
    }
    static void place(s16 t, s16 l, s16 b, s16 r) {
        g_place[0] = rctg{t, l, b, r};
        g_place[1] = rctg{0, 0, 299, 399};
    }
    ctrl *keep(ctrl *c) {
        made.push_back(c);
        return c;
    }
    static coor at(int h, int v) { return mkcoor(s16(h), s16(v)); }
    // A list sub-command from its bytes.
    static u16 lbcmd(ctrl *c, std::vector<u8> bytes, u16 *paint, ctpainter p = nullptr) {
        cmdbound bound(bytes.data() + bytes.size());
        return listboxcmd(bytes.data(), c, paint, p);
    }
    u16 down(ctrl *c, int h, int v, u16 mods = 0) { return CTMDown(&ctx, c, g_place, at(h, v), mods); }
    u16 move(int h, int v, u16 mods = 0) { return CTMMove(&ctx, g_place, at(h, v), mods); }
    u16 up(int h, int v) { return CTMUp(&ctx, g_place, at(h, v), 0); }
    static void items(ctrl *c, std::vector<const char *> labels) {
        for (const char *s : labels) ctadditem(c, L(s), 10);
    }
    // The control's items laid out (kind by kind) in window coordinates.
    static rctg item(ctrl *c, int i) {
        CTFixUp(c, &g_place[0]);
        if (c->ctkind == CT_RADIO || c->ctkind == CT_CHECK) itemfix(c);
        if (c->ctkind == CT_LISTBOX) ListFixUp(c);
        if (c->ctkind == CT_POPDOWN) PopFixUp(c);
        ctitem *it;
        u16 n;
        getptrs(c, &it, &n);
        rctg r = it[i].r;
        return rctg{s16(r.top + g_place[0].top), s16(r.left + g_place[0].left), s16(r.bottom + g_place[0].top),
                    s16(r.right + g_place[0].left)};
    }
    static int mid_h(const rctg &r) { return (r.left + r.right) / 2; }
    static int mid_v(const rctg &r) { return (r.top + r.bottom) / 2; }
    std::set<long> colours(const rctg &r) {
        std::set<long> s;
        for (int y = r.top; y <= r.bottom; y++)
            for (int x = r.left; x <= r.right; x++) s.insert(port->at(x, y));
        return s;
    }
};
using WinKinds = Kinds;

// ---- Push, icon and text buttons ------------------------------------------------------

TEST_F(WinKinds, PushButtons) {
    ctrl *b = keep(CTAddButton(L("OK")));
    place(10, 10, 40, 90);
    // The 6-pixel band is not the face: the press is not the button's.
    EXPECT_EQ(down(b, 13, 25), 0);
    EXPECT_EQ(ctx.tracked, nullptr);
    ASSERT_EQ(down(b, 50, 25), 1);
    EXPECT_EQ(b->k.button.pressed, 1);
    int painted = g_paints;
    EXPECT_GT(painted, 0);
    move(13, 25);
    EXPECT_EQ(b->k.button.pressed, 0);
    move(14, 26);
    EXPECT_EQ(g_paints, painted + 1);  // no change, no repaint
    move(50, 25, 0x20);                // auto-repeat is ignored
    EXPECT_EQ(b->k.button.pressed, 0);
    move(50, 25);
    EXPECT_EQ(b->k.button.pressed, 1);
    up(50, 25);
    EXPECT_EQ(b->k.button.pressed, 0);
    // Caption colours: a raised button keeps the font colour pressed; a
    // plain frame shows selfg while pressed.
    for (int raised : {1, 0}) {
        b->frame.fillback = (b->frame.fillback & 0xFFFFFF) | (u32(raised ? 20 : 4) << 24);
        b->k.button.pressed = 1;
        gx::pixport p(100, 50);
        g_port = &p;
        rctg pl[2] = {{0, 0, 30, 80}, {0, 0, 49, 99}};
        CTPaint(b, pl);
        std::set<long> s;
        for (int y = 5; y < 25; y++)
            for (int x = 25; x < 55; x++) s.insert(p.at(x, y));
        EXPECT_TRUE(s.count(raised ? rgb(b->font.color) : rgb(selfg))) << raised;
        g_port = port;
    }
}

TEST_F(WinKinds, IconAndTextButtons) {
    EXPECT_EQ(DownFuncs[CT_ICONBUTTON], nullptr);
    EXPECT_EQ(PaintFuncs[CT_ICONBUTTON], nullptr);
    ctrl *t = keep(CTAddTextButton(L("aaaa bbbb cccc")));
    place(10, 10, 80, 60);
    EXPECT_EQ(down(t, 30, 30), 0);
    EXPECT_EQ(CTCursor(t, at(30, 30), g_place), 0);
    // Wrapped: the text takes several lines in a narrow button.
    t->frame.fillback &= 0x00FFFFFF;
    CTPaint(t, g_place);
    DSetFont(&t->font);
    s16 pitch = s16(DQryHeight() + DQryLeading());
    int lines = 0;
    for (int k = 0; k < 4; k++) {
        int y0 = 10 + k * pitch, n = 0;
        for (int y = y0; y < y0 + pitch; y++) n += port->inked(y, 10, 60);
        lines += n > 0;
    }
    EXPECT_GE(lines, 2);
}

// ---- Check boxes and radio groups -------------------------------------------------------

TEST_F(WinKinds, CheckBoxes) {
    struct {
        u16 from, to;
    } cycle[] = {{0, 1}, {1, 0}, {4, 6}, {6, 5}, {5, 4}};
    for (auto &k : cycle) EXPECT_EQ(changesel(k.from), k.to) << k.from;
    ctrl *c = keep(CTAddCheck());
    items(c, {"One", "Two"});
    c->k.check.items[1].state = 4;  // three-state
    rctg one = item(c, 0), two = item(c, 1);
    // A press changes the item; leaving reverts; coming back re-applies.
    ASSERT_EQ(down(c, one.left + 2, mid_v(one)), 1);
    EXPECT_EQ(c->k.check.items[0].state, 1);
    move(one.left + 2, two.bottom + 30);
    EXPECT_EQ(c->k.check.items[0].state, 0);
    move(one.left + 2, mid_v(one), 0x20);  // auto-repeat ignored
    EXPECT_EQ(c->k.check.items[0].state, 0);
    move(one.left + 2, mid_v(one));
    EXPECT_EQ(c->k.check.items[0].state, 1);
    up(one.left + 2, mid_v(one));
    // The three-state item: unchecked, grey, checked, unchecked.
    std::vector<u16> seen;
    for (int i = 0; i < 3; i++) {
        down(c, two.left + 2, mid_v(two));
        up(two.left + 2, mid_v(two));
        seen.push_back(c->k.check.items[1].state);
    }
    EXPECT_EQ(seen, (std::vector<u16>{6, 5, 4}));
    // The item commands' modes.
    struct {
        u16 from, mode, to;
    } modes[] = {{0, 1, 1}, {4, 1, 5}, {1, 1, 1}, {0, 2, 6}, {1, 2, 6}, {5, 2, 6}, {2, 2, 2}, {1, 0, 0}, {6, 0, 4}, {0, 0, 0}};
    for (auto &k : modes) {
        c->k.check.items[0].state = k.from;
        checkselect(c, 0, nullptr, k.mode);
        EXPECT_EQ(c->k.check.items[0].state, k.to) << k.from << " mode " << k.mode;
    }
    // A transparent face is refreshed by invalidation.
    c->frame.fill = drsetpattern(c->frame.fill, 0);
    Region wait = XCreateRegion();
    port->w.updrgn = reinterpret_cast<_XRegion *>(wait);
    checkselect(c, 0, painter, 1);
    EXPECT_FALSE(XEmptyRegion(wait));
    port->w.updrgn = nullptr;
    port->w.updpending = 0;
    XDestroyRegion(wait);
}

TEST_F(WinKinds, RadioGroups) {
    ctrl *c = keep(CTAddRadio());
    items(c, {"One", "Two", "Three"});
    c->frame.fillback &= 0x00FFFFFF;  // no frame: items from the top
    place(10, 10, 200, 80);  // one column
    rctg one = item(c, 0), two = item(c, 1), three = item(c, 2);
    ASSERT_EQ(one.left, three.left);
    ASSERT_GT(two.top, one.bottom + 2);
    EXPECT_EQ(c->k.radio.selected, 0);
    // Between the items (inside the control): the selection stays.
    c->k.radio.selected = 1;
    c->k.radio.items[0].state = 0;
    c->k.radio.items[1].state = 1;
    ASSERT_EQ(down(c, one.left + 2, (one.bottom + two.top) / 2), 1);
    up(one.left + 2, (one.bottom + two.top) / 2);
    EXPECT_EQ(c->k.radio.selected, 1);
    radioselect(c, 0, painter);
    EXPECT_EQ(c->k.radio.selected, 0);
    // A drag from item 1 to item 3 and out ends on item 1.
    down(c, one.left + 2, mid_v(one));
    move(three.left + 2, mid_v(three));
    EXPECT_EQ(c->k.radio.selected, 2);
    EXPECT_EQ(c->k.radio.items[2].state, 1);
    EXPECT_EQ(c->k.radio.items[0].state, 0);
    move(350, 250);
    EXPECT_EQ(c->k.radio.selected, 0);
    up(350, 250);
    EXPECT_EQ(c->k.radio.items[0].state, 1);
    EXPECT_EQ(c->k.radio.items[2].state, 0);
    radioselect(c, 1, painter);
    EXPECT_EQ(c->k.radio.selected, 1);
    EXPECT_EQ(c->k.radio.items[1].state + c->k.radio.items[0].state + c->k.radio.items[2].state, 1);
}

// ---- Pickers ------------------------------------------------------------------------------

TEST_F(WinKinds, ColorPickerGridAndChoice) {
    ctrl *c = keep(CTAddColorPicker());
    place(0, 0, 200, 200);
    CTPaint(c, g_place);
    auto &k = c->k.colorpick;
    auto cellat = [&](int i) {
        rctg r;
        getpickrctg(3, 3, k.gridtl, k.gridbr, k.cell, s16(i), &r);
        return r;
    };
    const long want[9] = {0xFF0000, 0x00FF00, 0x0000FF, 0, WHITE, WHITE, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    for (int i = 0; i < 9; i++) {
        if (i == 4) continue;
        rctg r = cellat(i);
        EXPECT_EQ(port->at(mid_h(r) + 4, mid_v(r) + 4), want[i]) << i;
    }
    // The middle cell: six rings, the innermost yellow.
    rctg m = cellat(4);
    std::set<long> rings = colours(ctinset(m, 3));
    for (long v : {0xFF0000L, 0x00FF00L, 0x0000FFL, 0x00FFFFL, 0xFF00FFL, 0xFFFF00L}) EXPECT_TRUE(rings.count(v)) << v;
    EXPECT_EQ(port->at(mid_h(m), mid_v(m)), 0xFFFF00);
    // The name band above the grid holds the selected cell's name.
    EXPECT_GT(port->inked(coor_v(k.gridtl) - 4, coor_h(k.gridtl), coor_h(k.gridbr)), 0);
    // The selection follows the pointer; the colour is taken at the release.
    rctg blue = cellat(2), cyan = cellat(6);
    down(c, mid_h(blue), mid_v(blue));
    EXPECT_EQ(k.index, 2);
    move(mid_h(cyan), mid_v(cyan));
    EXPECT_EQ(k.index, 6);
    EXPECT_TRUE(rgbcmp(k.color, redrgb));
    up(mid_h(cyan), mid_v(cyan));
    EXPECT_TRUE(rgbcmp(k.color, cyanrgb));
    EXPECT_EQ(getvalue(c, -1), 255 * 256 + 255 * 65536.0);
}

TEST_F(WinKinds, ColorPickerMiddleCellAsksTheLibrary) {
    ctrl *c = keep(CTAddColorPicker());
    place(0, 0, 200, 200);
    CTFixUp(c, &g_place[0]);
    ColorFixUp(c);
    auto &k = c->k.colorpick;
    rctg m;
    getpickrctg(3, 3, k.gridtl, k.gridbr, k.cell, 4, &m);
    struct Case {
        const char *lib;  // the library's DGColor, or null for none
        u16 cell;
        long colour;
    } cases[] = {
        {"function DGColor(r, g, b)\r return 65280\rend function", 1, 0x00FF00},          // a standard colour
        {"function DGColor(r, g, b)\r return 1193046\rend function", 4, 0x563412},        // another
        // The chosen colour's red, green and blue come in that order: cyan
        // read backwards is yellow.
        {"function DGColor(r, g, b)\r return r * 65536 + g * 256 + b\rend function", 8, 0xFFFF00},
        {"function DGColor(r, g, b)\r return \"no\"\rend function", 4, 0x00FFFF},         // no number: stays
        {"function DGColor(r, g, b)\r run \"nothing here\"\rend function", 4, 0x00FFFF},  // fails: stays
        {nullptr, 4, 0x00FFFF},                                                           // no library
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.lib ? t.lib : "none");
        k.index = 6;
        k.color = cyanrgb;
        scriptrec *lib = nullptr;
        if (t.lib) {
            lib = scload(L("DG"), SCF_LIST | SCF_USE, t.lib, nullptr, nullptr);
            ASSERT_TRUE(lib) << p_err;
        }
        tracefile trace;
        reset_errors();
        down(c, mid_h(m), mid_v(m));
        EXPECT_EQ(k.index, 4);
        up(mid_h(m), mid_v(m));
        std::string log = trace.take();
        size_t n = 0;
        for (size_t p = log.find("command\t@call"); p != std::string::npos; p = log.find("command\t@call", p + 1))
            n++;
        EXPECT_EQ(n, 1u) << log;  // one command line per release
        EXPECT_EQ(k.index, t.cell);
        EXPECT_EQ(rgb(k.color), t.colour);
        if (lib) scfree(&lib);
        reset_errors();
    }
}

TEST_F(WinKinds, PatternAndSymbolPickers) {
    ctrl *p = keep(CTAddPatternPicker());
    place(0, 0, 90, 390);
    CTPaint(p, g_place);
    CTFixUp(p, &g_place[0]);
    pattfixup(p);
    // Each pattern starts at its cell's corner (inside the cell's frame).
    int wrong = 0;
    for (int n = 1; n < 39; n++) {
        rctg r;
        getpickrctg(3, 13, cttl(p->inner), ctbr(p->inner), p->k.pattpick.cell, s16(n), &r);
        for (int dy = 1; dy < 4; dy++)
            for (int dx = 1; dx < 4; dx++) {
                bool ink = (StdPat[n][dy] >> dx) & 1;
                long got = port->at(r.left + dx, r.top + dy);  // the grid is in the control's coordinates
                wrong += got != (ink ? 0x000000 : WHITE);
            }
    }
    EXPECT_EQ(wrong, 0);
    // Cell 38 is selectable and reported as 38.
    rctg last;
    getpickrctg(3, 13, cttl(p->inner), ctbr(p->inner), p->k.pattpick.cell, 38, &last);
    int h = last.left + 3, v = last.top + 3;
    down(p, h, v);
    up(h, v);
    EXPECT_EQ(p->k.pattpick.w, 38);
    EXPECT_EQ(getvalue(p, -1), 38);
    EXPECT_EQ(getvalue(p, 38), 1);
    EXPECT_EQ(UpFuncs[CT_PATTERNPICKER], nullptr);  // only the colour picker acts at the release

    // Symbols: 16 cells; a tiny picker still draws 20-twip symbols.
    ctrl *s = keep(CTAddSymbolPicker());
    place(100, 0, 120, 80);
    CTFixUp(s, &g_place[0]);
    symfixup(s);
    EXPECT_EQ(s->k.sympick.symsize, 20);
    place(100, 0, 200, 390);
    CTFixUp(s, &g_place[0]);
    symfixup(s);
    EXPECT_GT(s->k.sympick.symsize, 20);
    CTPaint(s, g_place);
    rctg c5;
    getpickrctg(2, 8, cttl(s->inner), ctbr(s->inner), s->k.sympick.cell, 13, &c5);
    down(s, c5.left + 5, 100 + c5.top + 5);
    EXPECT_EQ(s->k.sympick.w, 13);
    up(0, 0);
}

TEST_F(WinKinds, LinePickers) {
    uchar t[LSTR_BUF];
    ctlinelabel(5, t);
    EXPECT_EQ(S(t), "0.25 ");
    ctlinelabel(20, t);
    EXPECT_EQ(S(t), "1.00 ");
    // An empty picker paints its frame only and answers -1.
    ctrl *e = keep(CTAddLinePicker());
    e->frame.fill = drsetpattern(e->frame.fill, 0);
    place(10, 10, 100, 150);
    CTPaint(e, g_place);
    EXPECT_EQ(getvalue(e, -1), -1);
    EXPECT_EQ(colours(rctg{30, 30, 80, 130}), std::set<long>{WHITE});
    // Lines: the selection follows the pointer.
    ctrl *c = keep(CTAddLinePicker());
    for (s16 w : {5, 20, 60}) ASSERT_EQ(addlineitem(c, w), 1);
    CTPaint(c, g_place);
    EXPECT_GT(colours(rctg{20, 20, 90, 140}).size(), 1u);
    CTFixUp(c, &g_place[0]);
    LineFixUp(c);
    rctg l2 = c->k.linepick.lines[2].r;
    down(c, 10 + mid_h(l2), 10 + mid_v(l2));
    EXPECT_EQ(c->k.linepick.w[0], 2);
    up(0, 0);
    EXPECT_EQ(getvalue(c, -1), 60);
    // A copy has its own lines.
    ctrl *d = ctcopy(c);
    ASSERT_TRUE(d);
    EXPECT_NE(d->k.linepick.lines, c->k.linepick.lines);
    EXPECT_EQ(d->k.linepick.count, 3);
    EXPECT_EQ(d->k.linepick.lines[1].twips, 20);
    CTRemove(nullptr, d);
    EXPECT_EQ(c->k.linepick.lines[2].twips, 60);
}

TEST_F(WinKinds, ColourSampleOnlyInModalDialogs) {
    for (u16 kind : {u16(WKIND_SHEET), u16(WKIND_DIALOG)}) {
        gx::pixport p(600, 320);
        p.w.winkind = kind;
        ctpntsample(0, 0, 255);
        int x = t2d(curwin->port.zdpix, 6900), y = t2d(curwin->port.zdpiy, 3200);
        EXPECT_EQ(p.at(x, y), kind == WKIND_DIALOG ? 0x0000FF : WHITE) << kind;
    }
}

// ---- Slide bar ------------------------------------------------------------------------------

TEST_F(WinKinds, SlideBarScaleAndPresses) {
    ctrl *c = keep(CTAddSlideBar());
    auto &s = c->k.slidebar;
    double v[5] = {50, 0, 100, 1, 100};
    for (int i = 0; i < 5; i++) s.v[i] = v[i];
    s.w[0] = 4;
    s.w[1] = 2;
    place(10, 10, 70, 310);
    CTFixUp(c, &g_place[0]);
    SlideFixUp(c);
    EXPECT_FALSE(s.flags & 1);
    std::vector<std::string> labels;
    for (s16 i = 0; i <= 4; i++) {
        uchar t[LSTR_BUF];
        slidelabel(c, i, t);
        labels.push_back(S(t));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"0", "25", "50", "75", "100"}));
    CTPaint(c, g_place);
    // Major ticks at their places, minor ticks between them.
    rctg sc = s.scale;
    int y = 10 + sc.top + 1;
    for (int i = 0; i <= 4; i++) {
        int x = 10 + sc.left + int((i * (sc.right - sc.left)) / 4.0 + 0.5);
        EXPECT_NE(port->at(x, y), WHITE) << i;
    }
    int half = 10 + sc.left + int((sc.right - sc.left) / 8.0 + 0.5);
    EXPECT_NE(port->at(half, y), WHITE);  // a minor tick
    // A press beside the thumb jumps it there; near the end the value is
    // the maximum.
    down(c, 10 + s.track.right - 2, 10 + (s.track.top + s.track.bottom) / 2);
    EXPECT_EQ(s.v[0], 100);
    up(0, 0);
    // A drag follows, snaps back beyond 400 twips and resumes.
    SlideFixUp(c);
    int tx = 10 + (s.thumb.left + s.thumb.right) / 2, ty = 10 + (s.track.top + s.track.bottom) / 2;
    s.v[0] = 50;
    SlideFixUp(c);
    tx = 10 + (s.thumb.left + s.thumb.right) / 2;
    ASSERT_EQ(down(c, tx, ty), 1);
    EXPECT_TRUE(s.flags & 2);
    move(tx - 30, ty);
    double dragged = s.v[0];
    EXPECT_LT(dragged, 50);
    move(tx - 30, ty + 200);
    EXPECT_EQ(s.v[0], 50);
    move(tx - 30, ty);
    EXPECT_EQ(s.v[0], dragged);
    up(tx - 30, ty);
    EXPECT_FALSE(s.flags & 2);
    // Vertical: labels from 100 down.
    place(10, 10, 210, 60);
    CTFixUp(c, &g_place[0]);
    SlideFixUp(c);
    EXPECT_TRUE(s.flags & 1);
    uchar t[LSTR_BUF];
    slidelabel(c, 0, t);
    EXPECT_EQ(S(t), "100");
    // A long end label moves the track in.
    s.v[1] = -1000000;
    s.v[4] = 1000100;
    place(10, 10, 70, 310);
    CTFixUp(c, &g_place[0]);
    SlideFixUp(c);
    EXPECT_GT(s.track.left, c->inner.left + scaleit(2));
    // A square bar is vertical.
    place(10, 10, 60, 60);
    CTFixUp(c, &g_place[0]);
    SlideFixUp(c);
    EXPECT_TRUE(s.flags & 1);
}

TEST_F(WinKinds, SlideBarsThatCannotMoveKeepTheirValue) {
    ctrl *c = keep(CTAddSlideBar());
    auto &s = c->k.slidebar;
    // Span 0: presses are ignored.
    s.v[0] = 7;
    place(10, 10, 40, 200);
    down(c, 100, 25);
    EXPECT_EQ(s.v[0], 7);
    // Too short for its thumb: the travel is 0 or less; nothing divides by it.
    s.v[2] = s.v[4] = 100;
    place(10, 10, 40, 35);
    CTFixUp(c, &g_place[0]);
    SlideFixUp(c);
    EXPECT_LE(s.travel, 0);
    down(c, 20, 25);
    move(22, 25);
    up(22, 25);
    EXPECT_EQ(s.v[0], 7);
}

// ---- List box ----------------------------------------------------------------------------------

TEST_F(WinKinds, ListBoxRowsAndTop) {
    ctrl *c = keep(CTAddListBox());
    place(0, 0, 200, 150);
    CTFixUp(c, &g_place[0]);
    DSetFont(&c->font);
    s16 rh = DQryHeight();
    items(c, {"a", "b", "c"});
    // Room for more than ten rows, three items: three rows, top 0.
    ListFixUp(c);
    EXPECT_EQ(c->k.listbox.rows, 3);
    gettoppos(c, 2);
    EXPECT_EQ(c->k.listbox.w[0], 0);
    // 20 items in 5 rows, asked for top 18: 15.
    remctrlitems(c);
    for (int i = 0; i < 20; i++) ctadditem(c, L(std::to_string(i).c_str()), 10);
    place(0, 0, s16(5 * rh + 3), 150);
    CTFixUp(c, &g_place[0]);
    ListFixUp(c);
    ASSERT_EQ(c->k.listbox.rows, 5);
    gettoppos(c, 18);
    EXPECT_EQ(c->k.listbox.w[0], 15);
    EXPECT_EQ(getlastpos(c), 19);
}

TEST_F(WinKinds, ListBoxScrollingMatchesAFreshPainting) {
    ctrl *c = keep(CTAddListBox());
    DSetFont(&c->font);
    s16 rh = DQryHeight();
    for (int i = 0; i < 20; i++) ctadditem(c, L(("Item " + std::to_string(i)).c_str()), 10);
    c->k.listbox.items[0].state = 0;
    place(10, 10, s16(10 + 5 * rh + 3), 160);
    for (s16 by : {2, 5, -1, -2}) {
        SCOPED_TRACE(by);
        CTPaint(c, g_place);
        s16 from = s16(c->k.listbox.w[0]);
        putontop(c, s16(from + by), painter);
        ASSERT_EQ(c->k.listbox.w[0], from + by);
        // The same list painted anew.
        gx::pixport fresh(400, 300);
        g_port = &fresh;
        CTPaint(c, g_place);
        g_port = port;
        CTFixUp(c, &g_place[0]);
        ListFixUp(c);
        rctg a = c->k.listbox.area;
        int diff = 0;
        for (int y = 10 + a.top; y <= 10 + a.bottom; y += 1)
            for (int x = 10 + a.left; x <= 10 + a.right; x += 2) diff += port->at(x, y) != fresh.at(x, y);
        EXPECT_EQ(diff, 0);
        SSetPort(&port->w);
    }
}

TEST_F(WinKinds, ListBoxSelection) {
    ctrl *c = keep(CTAddListBox());
    for (int i = 0; i < 8; i++) ctadditem(c, L(("n" + std::to_string(i)).c_str()), 10);
    place(10, 10, 210, 160);
    c->k.listbox.flags |= 0x20;  // multiple selection
    c->k.listbox.items[0].state = 0;
    auto st = [&] {
        std::string s;
        for (int i = 0; i < 8; i++) s += char('0' + c->k.listbox.items[i].state);
        return s;
    };
    c->k.listbox.items[6].state = 1;
    rctg r1 = item(c, 1), r4 = item(c, 4), r2 = item(c, 2);
    down(c, mid_h(r1), mid_v(r1));
    move(mid_h(r4), mid_v(r4));
    EXPECT_EQ(st(), "01333000");  // the anchor has the drag's state already
    move(mid_h(r2), mid_v(r2));
    EXPECT_EQ(st(), "01300000");
    up(mid_h(r2), mid_v(r2));
    EXPECT_EQ(st(), "01100000");
    // With Control the earlier selection stays.
    rctg r6 = item(c, 6);
    down(c, mid_h(r6), mid_v(r6), 1);
    up(mid_h(r6), mid_v(r6));
    EXPECT_EQ(st(), "01100010");
    // Single selection: the press selects one item.
    c->k.listbox.flags &= u8(~0x20);
    listboxturnoff(c, painter);
    listboxturnoff(c, painter);
    listboxturnoff(c, painter);
    EXPECT_EQ(st(), "00000000");
    down(c, mid_h(r4), mid_v(r4));
    up(mid_h(r4), mid_v(r4));
    EXPECT_EQ(st(), "00001000");
    listboxselect(c, 2, painter, 1);
    EXPECT_EQ(st(), "00100000");
    listboxselect(c, 2, painter, 0);
    EXPECT_EQ(st(), "00000000");
}

TEST_F(WinKinds, ListBoxHoldingBelowScrollsAndSelectsNothing) {
    ctrl *c = keep(CTAddListBox());
    DSetFont(&c->font);
    s16 rh = DQryHeight();
    for (int i = 0; i < 20; i++) ctadditem(c, L(std::to_string(i).c_str()), 10);
    place(10, 10, s16(10 + 5 * rh + 3), 160);
    rctg r0 = item(c, 0);
    down(c, mid_h(r0), mid_v(r0));
    std::vector<int> tops;
    for (int i = 0; i < 3; i++) {
        move(mid_h(r0), 10 + 5 * rh + 40, 0x20);
        tops.push_back(c->k.listbox.w[0]);
    }
    EXPECT_EQ(tops, (std::vector<int>{1, 2, 3}));
    up(mid_h(r0), 10 + 5 * rh + 40);
    for (int i = 0; i < 20; i++) EXPECT_EQ(c->k.listbox.items[i].state, 0) << i;
}

TEST_F(WinKinds, ListBoxScrollBar) {
    ctrl *c = keep(CTAddListBox());
    DSetFont(&c->font);
    s16 rh = DQryHeight();
    for (int i = 0; i < 20; i++) ctadditem(c, L(std::to_string(i).c_str()), 10);
    u16 paint = 1;
    ASSERT_EQ(lbcmd(c, {70}, &paint), 1);
    ASSERT_TRUE(c->k.listbox.scrollbar);
    EXPECT_EQ(paint, 1);
    ASSERT_EQ(lbcmd(c, {70}, &paint), 1);
    EXPECT_EQ(paint, 0);  // already there
    place(10, 10, s16(10 + 5 * rh + 3), 160);
    CTPaint(c, g_place);
    CTFixUp(c, &g_place[0]);
    ListFixUp(c);
    ctrl *sb = c->k.listbox.scrollbar;
    EXPECT_EQ(sb->k.scrollbar.v[2], 15);  // count - rows
    EXPECT_EQ(sb->k.scrollbar.v[4], 4);   // rows - 1
    // A press on its more arrow steps the list; the bar drives the top.
    sbfixup(sb);
    rctg more = sb->k.scrollbar.more;
    int h = 10 + c->k.listbox.sbr.left + mid_h(more), v = 10 + c->k.listbox.sbr.top + mid_v(more);
    static std::vector<int> codes;
    codes.clear();
    c->callback = [](ctresp *r) { codes.push_back(r->event); };
    down(c, h, v);
    EXPECT_EQ(c->k.listbox.w[0], 1);
    move(h, v, 0x20);
    EXPECT_EQ(c->k.listbox.w[0], 2);
    up(h, v);
    EXPECT_FALSE(c->k.listbox.flags & 0x01);
    // A double click on the bar sends no response for the second press.
    codes.clear();
    down(c, h, v, 4);
    EXPECT_TRUE(codes.empty());
    up(h, v);
    // The thumb follows the top set by program.
    putontop(c, 10, painter);
    EXPECT_EQ(sb->k.scrollbar.v[0], 10);
    paint = 1;
    ASSERT_EQ(lbcmd(c, {71}, &paint), 1);
    EXPECT_EQ(c->k.listbox.scrollbar, nullptr);
    EXPECT_FALSE(c->k.listbox.flags & 0x08);
    paint = 1;
    lbcmd(c, {71}, &paint);
    EXPECT_EQ(paint, 0);
}

TEST_F(WinKinds, ListBoxSubCommands) {
    ctrl *c = keep(CTAddListBox());
    auto labels = [&] {
        std::vector<std::string> v;
        for (u16 i = 0; i < c->k.listbox.count; i++) v.push_back(S(c->k.listbox.items[i].label));
        return v;
    };
    u16 paint = 1;
    // Texts of the commands file, first to last.
    std::vector<u8> t78 = {78};
    auto num = [](std::vector<u8> &b, int n) {
        b.push_back(0x02);  // a two-byte integer argument
        b.push_back(u8(n));
        b.push_back(u8(n >> 8));
    };
    num(t78, 524);
    num(t78, 527);
    ASSERT_EQ(lbcmd(c, t78, &paint), 1);
    uchar *m526 = getmess(526);
    ASSERT_TRUE(m526);
    std::vector<std::string> got = labels(), want;
    for (u16 n = 524; n <= 527; n++)
        if (uchar *t = getmess(n)) want.push_back(t[0] ? S(t) : S(nullptr));  // an empty label stores none
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), S(m526)), got.end());
    // The font list, twice, without duplicates.
    std::vector<u8> fonts = {79, 2};  // the mode is a raw byte
    for (int k = 0; k < 2; k++) ASSERT_EQ(lbcmd(c, fonts, &paint), 1);
    EXPECT_EQ(c->k.listbox.count, total_fonts);
    std::set<std::string> distinct;
    for (auto &s : labels()) distinct.insert(s);
    EXPECT_EQ(distinct.size(), size_t(c->k.listbox.count));
    EXPECT_TRUE(c->k.listbox.flags & 0x40);
    // Multiple selection on and off.
    std::vector<u8> on = {79, 1}, off = {79, 0};
    paint = 1;
    lbcmd(c, on, &paint);
    EXPECT_TRUE(c->k.listbox.flags & 0x20);
    EXPECT_EQ(paint, 0);
    lbcmd(c, off, &paint, painter);
    EXPECT_FALSE(c->k.listbox.flags & 0x20);
    for (u16 i = 0; i < c->k.listbox.count; i++) EXPECT_EQ(c->k.listbox.items[i].state, 0);
    // An item reference out of range records 526 and changes nothing.
    std::vector<u8> top = {73, 0x80 + 99};
    reset_errors();
    paint = 1;
    EXPECT_EQ(lbcmd(c, top, &paint), 1);
    EXPECT_EQ(lerror, 526);
    EXPECT_EQ(c->k.listbox.w[0], 0);
    reset_errors();
    // The worksheet's names, by 77 and by 79 mode 3.
    ASSERT_EQ(ssaddname(L("Total"), L("A1")), 1);
    ASSERT_EQ(ssaddname(L("Alpha"), L("B2")), 1);
    for (std::vector<u8> cmd : {std::vector<u8>{77}, std::vector<u8>{79, 3}}) {
        ASSERT_EQ(lbcmd(c, cmd, &paint), 1);
        std::vector<std::string> n = labels();
        std::sort(n.begin(), n.end());
        EXPECT_EQ(n, (std::vector<std::string>{"Alpha", "Total"}));
    }
    // The worksheet's custom formats, as their pattern texts.
    uchar code[LSTR_BUF];
    memcpy(code, L("0.00"), 5);
    ASSERT_EQ(custom_parse(code), -1);
    uchar text[LSTR_BUF];
    custom_unparse(code, text);
    ASSERT_TRUE(lbrealloc(&www->custfmts, 0, sizeof(lstr)));
    www->custfmts[0] = stralloc(code);
    www->ncustfmts = 1;
    ASSERT_EQ(lbcmd(c, {72}, &paint), 1);
    EXPECT_EQ(labels(), std::vector<std::string>{S(text)});
    // A label no item has records 527.
    std::vector<u8> nope = {73, 0x00, 4, 'n', 'o', 'p', 'e'};
    EXPECT_EQ(lbcmd(c, nope, &paint), 1);
    EXPECT_EQ(lerror, 527);
    reset_errors();
}

// ---- Pop-down list ------------------------------------------------------------------------------

TEST_F(WinKinds, PopDownChoosing) {
    ctrl *c = keep(CTAddPopDown());
    items(c, {"One", "Two", "Three"});
    c->k.popdown.w[1] = 2;
    place(10, 10, 200, 150);
    PopFixUp(c);
    CTFixUp(c, &g_place[0]);
    PopFixUp(c);
    rctg box = c->k.popdown.box;
    int h = 10 + (box.left + box.right) / 2, v = 10 + (box.top + box.bottom) / 2;
    // Press and release without moving: the first item.
    ASSERT_EQ(down(c, h, v), 1);
    up(h, v);
    EXPECT_EQ(s16(c->k.popdown.w[1]), 0);
    // Out sideways and released: the old choice with only its state set.
    c->k.popdown.w[1] = 2;
    down(c, h, v);
    rctg r1 = item(c, 1);
    move(mid_h(r1), mid_v(r1));
    EXPECT_EQ(s16(c->k.popdown.w[1]), 1);
    move(10 + c->k.popdown.listarea.right + 3, mid_v(r1));
    EXPECT_EQ(s16(c->k.popdown.w[1]), -1);
    up(10 + c->k.popdown.listarea.right + 3, mid_v(r1));
    EXPECT_EQ(s16(c->k.popdown.w[1]), 2);
    EXPECT_EQ(c->k.popdown.items[0].state + c->k.popdown.items[1].state, 0);
    EXPECT_EQ(c->k.popdown.items[2].state, 1);
    EXPECT_EQ(getvalue(c, -1), 3);
    // An empty pop-down ignores presses.
    ctrl *e = keep(CTAddPopDown());
    EXPECT_EQ(down(e, h, v), 0);
}

TEST_F(WinKinds, PopDownRowsArrowsAndScrolling) {
    ctrl *c = keep(CTAddPopDown());
    for (int i = 0; i < 20; i++) ctadditem(c, L(("Item " + std::to_string(i)).c_str()), 10);
    DSetFont(&c->font);
    s16 rh = s16(DQryHeight() + scaleit(3)), m = scaleit(8);
    c->flags &= u8(~(CTF_NAME | CTF_TITLE));
    // Room for 5 rows: the last slot is the down arrow's.
    place(10, 10, s16(10 + 2 * m + rh + m + 5 * rh + m), 150);
    CTFixUp(c, &g_place[0]);
    PopFixUp(c);
    s16 rows = c->k.popdown.rows;
    EXPECT_GE(rows, 3);
    // Holding below scrolls one item per repeat until the last item shows.
    rctg box = c->k.popdown.box;
    int h = 10 + (box.left + box.right) / 2, v = 10 + (box.top + box.bottom) / 2;
    down(c, h, v);
    int below = 10 + c->k.popdown.open.bottom + 5;
    std::vector<int> tops;
    for (int i = 0; i < 30; i++) {
        move(h, below, 0x20);
        tops.push_back(s16(c->k.popdown.w[0]));
    }
    EXPECT_EQ(tops[0], 1);
    EXPECT_EQ(tops[1], 2);
    PopFixUp(c);
    // At the end: the last item shown, no down arrow (one row more than
    // with both arrows).
    s16 t = s16(c->k.popdown.w[0]);
    EXPECT_EQ(t + c->k.popdown.rows - 1, 19);
    EXPECT_EQ(tops.back(), t);
    EXPECT_EQ(c->k.popdown.rows, rows);  // the up arrow took the down arrow's slot
    up(h, below);
    // Never fewer than two rows.
    place(10, 10, 20, 150);
    CTFixUp(c, &g_place[0]);
    c->k.popdown.w[0] = 0;
    PopFixUp(c);
    EXPECT_GE((c->k.popdown.listarea.bottom - c->k.popdown.listarea.top) / rh, 2);
    // A width limit of 40 narrows the box; a wide one changes nothing.
    place(10, 10, 200, 300);
    CTFixUp(c, &g_place[0]);
    PopFixUp(c);
    s16 w = s16(c->k.popdown.box.right - c->k.popdown.box.left);
    c->k.popdown.w[2] = 40;
    PopFixUp(c);
    EXPECT_EQ(c->k.popdown.box.right - c->k.popdown.box.left, 40);
    c->k.popdown.w[2] = u16(w + 50);
    PopFixUp(c);
    EXPECT_EQ(c->k.popdown.box.right - c->k.popdown.box.left, w);
}

TEST_F(WinKinds, PopDownDimmedVeilCoversTheBoxOnly) {
    ctrl *c = keep(CTAddPopDown());
    items(c, {"One", "Two"});
    c->flags |= CTF_DIMMED;
    c->flags &= u8(~(CTF_NAME | CTF_TITLE));
    c->frame.fill = mkdrcolor(255, 0, 0, 1);
    place(10, 10, 200, 150);
    CTPaint(c, g_place);
    CTFixUp(c, &g_place[0]);
    PopFixUp(c);
    rctg b = c->k.popdown.box;
    std::set<long> veiled = colours(rctg{s16(10 + b.top + 3), s16(10 + b.left + 3), s16(10 + b.bottom - 3),
                                         s16(10 + b.left + 12)});
    EXPECT_TRUE(veiled.count(WHITE));  // white dots over the painted box
    EXPECT_GE(veiled.size(), 2u);
    // Below the closed box nothing is drawn.
    EXPECT_EQ(colours(rctg{s16(10 + b.bottom + 5), 20, 190, 140}), std::set<long>{WHITE});
}

}  // namespace
