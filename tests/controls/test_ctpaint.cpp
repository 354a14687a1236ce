// Control painting on a real X server: the geometry fix-up, frames and
// responses of CTPaint, the shaded arrows and indicators in colour and
// monochrome, list rows, text lines and the every-instance painter.
#include "graphics/xport.h"

#include <set>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "ct_text.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/resources.h"
#include "shell/window.h"

namespace {
const long WHITE = 0xFFFFFF, BLACK = 0x000000, RED = 0xFF0000;

struct Paint : ::testing::Test {
    const char *saved = nullptr;
    virtual s32 colors() const { return 0; }
    void SetUp() override {
        saved = vorlex_dir;
        vorlex_dir = getenv("VORLEX");
        ASSERT_EQ(read_messages(), 1);
        ASSERT_TRUE(gx::open("", colors()));
        controls_reset();
    }
    void TearDown() override {
        gx::close();
        vorlex_dir = saved;
    }
    // A control whose frame has no border, its face red on a black
    // background (so its light edge is 102 grey).
    static ctrl *plain(u8 kind) {
        ctrl *c = ctnewrecord(kind, nullptr);
        c->frame.fill = mkdrcolor(255, 0, 0, 1);
        c->frame.fillback = mkdrcolor(0, 0, 0, 0);
        c->flags &= u8(~(CTF_NAME | CTF_TITLE));
        return c;
    }
    // The distinct colours of a rectangle of the port.
    static std::set<long> colours(gx::pixport &p, const rctg &r) {
        std::set<long> s;
        for (int y = r.top; y <= r.bottom; y++)
            for (int x = r.left; x <= r.right; x++) s.insert(p.at(x, y));
        return s;
    }
};
struct MonoPaint : Paint {
    s32 colors() const override { return 2; }
};
using WinCtPaint = Paint;
using WinCtMono = MonoPaint;

std::vector<int> g_events;
rctg g_rect;
void note(ctresp *r) {
    g_events.push_back(r->event);
    g_rect = r->r;
}

TEST_F(WinCtPaint, InnerRectangles) {
    gx::pixport port(200, 100);
    rctg outer{10, 20, 60, 180};
    // Button and pop-down: the inner rectangle is the outer one.
    for (u8 k : {u8(CT_BUTTON), u8(CT_POPDOWN)}) {
        ctrl *c = ctnewrecord(k, L("Name"));
        c->title = stralloc(L("Title"));
        CTFixUp(c, &outer);
        EXPECT_EQ(c->inner.top, 0);
        EXPECT_EQ(c->inner.left, 0);
        EXPECT_EQ(c->inner.bottom, 50);
        EXPECT_EQ(c->inner.right, 160);
        CTRemove(nullptr, c);
    }
    ctrl *c = ctnewrecord(CT_ICONBUTTON, nullptr);
    rctg b{};
    DQryBorderTotal(&c->frame, &b);
    CTFixUp(c, &outer);
    EXPECT_EQ(c->inner.top, b.top);
    EXPECT_EQ(c->inner.left, b.left);
    EXPECT_EQ(c->inner.bottom, 50 - b.bottom);
    EXPECT_EQ(c->inner.right, 160 - b.right);
    // The title flag with an empty title reserves no band.
    c->title = stralloc(L(""));
    EXPECT_EQ(titlesize(c), 0);
    if_free(&c->title);
    c->title = stralloc(L("Title"));
    DSetFont(&c->labelfont);
    s16 band = s16(DQryHeight() + 2 * t2d(curwin->port.zdpiy, 60) + 1);
    EXPECT_EQ(titlesize(c), band + (band & 1));
    EXPECT_EQ(titlesize(c) % 2, 0);
    CTFixUp(c, &outer);
    EXPECT_EQ(c->inner.top, b.top + titlesize(c));
    c->flags &= u8(~CTF_TITLE);
    EXPECT_EQ(titlesize(c), 0);
    // A name takes its width and that of ": ".
    c->name = stralloc(L("Size"));
    CTFixUp(c, &outer);
    DSetFont(&c->labelfont);
    EXPECT_EQ(c->inner.left, b.left + DQryTextLength(L("Size: ")));
    EXPECT_EQ(c->inner.top, b.top);
    c->flags &= u8(~CTF_NAME);
    CTFixUp(c, &outer);
    EXPECT_EQ(c->inner.left, b.left);
    CTRemove(nullptr, c);
    EXPECT_EQ(getx(20), 20);  // equal resolutions
}

TEST_F(WinCtPaint, FramesResponsesAndDimming) {
    gx::pixport port(120, 60);
    ctrl *c = plain(CT_ICONBUTTON);
    c->frame.frame = pen{mkdrcolor(0, 0, 255, 1), whitergb, 20};
    c->frame.fillback = (c->frame.fillback & 0xFFFFFF) | (u32(BORDER_FRAME_SINGLE) << 24);
    c->callback = note;
    g_events.clear();
    rctg place[2] = {{10, 10, 40, 100}, {0, 0, 59, 119}};
    CTPaint(c, place);
    EXPECT_EQ(g_events, std::vector<int>{5});
    EXPECT_EQ(g_rect.top, c->inner.top);
    EXPECT_EQ(g_rect.right, c->inner.right);
    EXPECT_EQ(port.at(10, 25), 0x0000FF);  // the frame's left edge
    EXPECT_EQ(port.at(50, 25), RED);       // the face
    EXPECT_EQ(port.at(5, 25), WHITE);      // outside untouched
    // Unpainted: nothing drawn and no response.
    gx::pixport port2(120, 60);
    g_events.clear();
    c->flags |= CTF_UNPAINTED;
    CTPaint(c, place);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(port2.at(50, 25), WHITE);
    // Dimmed: drawn, then greyed with white dots.
    c->flags = u8((c->flags & ~CTF_UNPAINTED) | CTF_DIMMED);
    CTPaint(c, place);
    std::set<long> s = colours(port2, rctg{20, 30, 30, 60});
    EXPECT_TRUE(s.count(WHITE));
    EXPECT_EQ(s.size(), 2u);  // white dots over the face
    // Hidden: nothing.
    gx::pixport port3(120, 60);
    c->flags |= CTF_HIDDEN;
    CTPaint(c, place);
    EXPECT_EQ(port3.at(50, 25), WHITE);
    CTRemove(nullptr, c);
    // A dimmed Button greys only its caption, not the whole control.
    gx::pixport port4(120, 60);
    ctrl *b = CTAddButton(L("OK"));
    b->flags |= CTF_DIMMED;
    CTPaint(b, place);
    EXPECT_EQ(colours(port4, rctg{20, 20, 30, 35}).count(WHITE), 0u);  // beside the caption
    EXPECT_EQ(colours(port4, rctg{18, 45, 32, 65}).count(WHITE), 1u);  // over it
    CTRemove(nullptr, b);
}

TEST_F(WinCtPaint, SplitFrameLeavesTheScrollBarStrip) {
    gx::pixport port(200, 80);
    ctrl *l = plain(CT_LISTBOX);
    l->frame.frame = pen{mkdrcolor(0, 0, 255, 1), whitergb, 20};
    l->frame.fillback = (l->frame.fillback & 0xFFFFFF) | (u32(BORDER_FRAME_SINGLE) << 24);
    l->k.listbox.scrollbar = CTAddScrollBar();
    rctg place[2] = {{0, 0, 70, 190}, {0, 0, 79, 199}};
    CTPaint(l, place);
    s16 strip = s16(scaleit(5) + t2d(curwin->port.zdpix, 340));
    EXPECT_EQ(port.at(0, 30), 0x0000FF);               // left edge of the frame
    EXPECT_EQ(port.at(190 - strip, 30), 0x0000FF);     // right edge before the strip
    EXPECT_EQ(port.at(190 - strip + 2, 30), RED);      // the gap before the bar is face
    EXPECT_EQ(port.at(190, 30), 0x0000FF);             // the bar, framed like the list
    CTRemove(nullptr, l);
}

// Probes of the three edges of an arrow in {10, 10, 30, 30}.
struct arrowprobe {
    const char *name;
    void (*draw)(ctrl *, coor, coor, u16);
    int lx, ly;  // on a light edge
    int dx, dy;  // on a dark edge
};

TEST_F(WinCtPaint, ArrowsAndIndicatorsInColour) {
    const long LIGHT = 0x666666;
    arrowprobe arrows[] = {
        {"left", DrawLeftArrow, 20, 15, 20, 25},
        {"right", DrawRightArrow, 11, 20, 20, 25},
        {"up", DrawUpArrow, 15, 20, 25, 20},
        {"down", DrawDownArrow, 20, 11, 25, 20},
    };
    ctrl *c = plain(CT_SCROLLBAR);
    for (const arrowprobe &a : arrows) {
        SCOPED_TRACE(a.name);
        for (u16 pressed : {0, 1}) {
            gx::pixport port(40, 40);
            a.draw(c, mkcoor(10, 10), mkcoor(30, 30), pressed);
            EXPECT_EQ(port.at(a.lx, a.ly), pressed ? BLACK : LIGHT);
            EXPECT_EQ(port.at(a.dx, a.dy), pressed ? LIGHT : BLACK);
            EXPECT_EQ(port.at(5, 5), WHITE);
        }
    }
    // The centre of each arrow is the face.
    gx::pixport port(40, 40);
    DrawLeftArrow(c, mkcoor(10, 10), mkcoor(30, 30), 0);
    EXPECT_EQ(port.at(24, 20), RED);

    // Radio: the diamond's upper edges light and lower dark when off,
    // swapped with the selected mark inside when on.
    for (int on : {0, 1}) {
        gx::pixport p(40, 40);
        if (on) MOTIFDrawRadioOn(c, mkcoor(10, 10), mkcoor(20, 20));
        else MOTIFDrawRadioOff(c, mkcoor(10, 10), mkcoor(20, 20));
        EXPECT_EQ(p.at(12, 13), on ? BLACK : LIGHT);  // upper left edge
        EXPECT_EQ(p.at(12, 17), on ? LIGHT : BLACK);  // lower left edge
        EXPECT_EQ(p.at(15, 15), on ? BLACK : RED);    // selected mark or face
        EXPECT_EQ(p.at(15, 21), WHITE);
    }
    // An odd height draws one pixel larger.
    gx::pixport odd(40, 40);
    MOTIFDrawRadioOff(c, mkcoor(10, 10), mkcoor(21, 21));
    EXPECT_NE(odd.at(16, 22), WHITE);
    EXPECT_EQ(odd.at(16, 23), WHITE);
    CTRemove(nullptr, c);
}

TEST_F(WinCtPaint, CheckBoxesRadioItemsAndListRows) {
    ctrl *k = plain(CT_CHECK);
    k->frame.frame = pen{mkdrcolor(0, 0, 255, 1), whitergb, 20};
    ctadditem(k, L("One"), 10);
    k->k.check.items[0].r = rctg{5, 5, 25, 80};
    DSetFont(&k->font);
    s16 bottom = s16(25 - DQryDescent()), h = DQryAscent();
    h = s16(h + (h & 1));
    struct Case {
        u16 state;
        long edge;   // the bottom edge
        long inside; // the centre of the box
    } cases[] = {{0, BLACK, RED}, {1, 0x666666, BLACK}};
    for (const Case &t : cases) {
        gx::pixport p(100, 40);
        k->k.check.items[0].state = t.state;
        ctpaintcheckbox(k, 0);
        EXPECT_EQ(p.at(5 + h / 2, bottom), t.edge) << t.state;
        EXPECT_EQ(p.at(5 + h / 2, bottom - h / 2), t.inside) << t.state;
        // The label is drawn after the box.
        EXPECT_GT(p.inked(bottom - 2, 5 + getx(DQryHeight()), 99), 0);
    }
    // Grey: the frame pen's colour in the grey pattern.
    gx::pixport g(100, 40);
    k->k.check.items[0].state = 2;
    ctpaintcheckbox(k, 0);
    std::set<long> in = colours(g, rctg{s16(bottom - h + 3), 8, s16(bottom - 3), s16(3 + getx(h))});
    EXPECT_TRUE(in.count(0x0000FF));
    CTRemove(nullptr, k);

    // Radio item: indicator at the item's left, on for a set state.
    ctrl *r = plain(CT_RADIO);
    ctadditem(r, L("A"), 10);
    r->k.radio.items[0].r = rctg{5, 5, 25, 80};
    gx::pixport rp(100, 40);
    ctpaintradio(r, 0);
    EXPECT_EQ(rp.at(15, 15), BLACK);  // selected: the first item starts on
    CTRemove(nullptr, r);

    // List rows: highlighted rows take the contents font colour; their text
    // the face colour (pattern 1), the face background (20) or selfg.
    ctrl *l = plain(CT_LISTBOX);
    l->font.color = mkdrcolor(0, 128, 0, 1);
    ctadditem(l, L("WWWW"), 10);
    ctadditem(l, L("WWWW"), 10);
    l->k.listbox.items[1].state = 0;
    struct Row {
        drcolor fill;
        long text;
    } rows[] = {{mkdrcolor(255, 0, 0, 1), RED},
                {mkdrcolor(255, 0, 0, 20) | 0, -2},
                {mkdrcolor(255, 0, 0, 5), -1}};
    for (const Row &w : rows) {
        gx::pixport p(100, 40);
        l->frame.fill = w.fill;
        l->frame.fillback = mkdrcolor(0, 0, 255, 0);
        ctpaintlbitem(l, 0, mkcoor(0, 0), mkcoor(99, 19));
        long want = w.text == -2 ? 0x0000FF : w.text == -1 ? long(((selfg & 0xFF) << 16) | (selfg & 0xFF00) |
                                                                  ((selfg >> 16) & 0xFF))
                                                          : w.text;
        std::set<long> s = colours(p, rctg{0, 0, 19, 99});
        EXPECT_TRUE(s.count(0x008000)) << drpattern(w.fill);
        EXPECT_TRUE(s.count(want)) << drpattern(w.fill);
    }
    // An unselected row: the face, with the text in the font colour.
    gx::pixport p(100, 40);
    l->frame.fill = mkdrcolor(255, 0, 0, 1);
    ctpaintlbitem(l, 1, mkcoor(0, 0), mkcoor(99, 19));
    EXPECT_EQ(colours(p, rctg{0, 0, 19, 99}), (std::set<long>{RED, 0x008000}));
    CTRemove(nullptr, l);
}

TEST_F(WinCtMono, BevelsInBlackAndWhiteStipple) {
    gx::pixport port(40, 40);
    ASSERT_EQ(curwin->port.colorflag, 0);
    ctrl *c = plain(CT_SCROLLBAR);
    DrawLeftArrow(c, mkcoor(10, 10), mkcoor(30, 30), 0);
    // Black here is the pixel the two-colour budget gives black.
    auto black = [](long p) { return p >= 0 && p <= 1; };
    EXPECT_TRUE(black(port.at(20, 25)));  // the dark edge
    std::set<long> light = colours(port, rctg{14, 18, 16, 22});
    ASSERT_EQ(light.size(), 2u);  // the light edge: white through a stipple on black
    EXPECT_TRUE(light.count(WHITE));
    EXPECT_TRUE(black(*light.begin()));
    CTRemove(nullptr, c);
}

TEST_F(WinCtPaint, QuickKeysAndTextLines) {
    gx::pixport port(200, 100);
    DSetFont(&defsysfont);
    EXPECT_EQ(ctqrytextlength(L("@Open")), DQryTextLength(L("Open")));
    EXPECT_EQ(ctqrytextlength(L("")), 0);
    EXPECT_EQ(ctqrytextlength(nullptr), 0);
    // The underline shows only in dialog windows with showqk.
    s16 base = 30, y = s16(base + DQryDescent() - 1);
    for (int dialog : {0, 1})
        for (int show : {0, 1}) {
            gx::pixport p(200, 60);
            DSetFont(&defsysfont);
            p.w.winkind = dialog ? WKIND_DIALOG : WKIND_SHEET;
            showqk = u16(show);
            CTDrawText(mkcoor(10, base), L("Save"), 1);
            EXPECT_EQ(p.inked(y, 10, 10 + DQryCharWidth('S') - 1) > DQryCharWidth('S') / 2, dialog && show)
                << dialog << show;
        }
    showqk = 0;

    // Lines: marks at the last position of each line.
    s16 cw = DQryTextLength(L("aaaa"));
    struct Case {
        const char *text;
        s16 width;
        std::vector<int> marks;
    } cases[] = {
        {"aaaa bbbb cccc", s16(cw + DQryCharWidth(' ') + 2), {5, 10, 14}},  // at the blanks
        {"aaaa", cw, {4}},                                                 // fits
        {"aaaaaaaa", cw, {5, 8}},      // no blank: the overflowing character starts the next line
        {"aaaa   bbbb", s16(cw + 1), {7, 11}},  // blanks after the break are skipped
        {"", 50, {}},
    };
    for (const Case &k : cases) {
        u8 br[256];
        ctgetlines(L(k.text), k.width, br);
        std::vector<int> m;
        for (int i = 0; i < 256; i++)
            if (br[i]) m.push_back(i);
        EXPECT_EQ(m, k.marks) << k.text;
    }
    u8 br[256];
    ctgetlines(L("aaaa bb"), s16(cw + 2), br);
    coor size;
    ctsizelines(L("aaaa bb"), br, &size);
    EXPECT_EQ(coor_h(size), cw);
    EXPECT_EQ(coor_v(size), 2 * (DQryHeight() + DQryLeading()));
    ctgetlines(L("aaaaaaaa"), cw, br);
    ctsizelines(L("aaaaaaaa"), br, &size);
    EXPECT_EQ(coor_h(size), cw);  // "aaaa" then "aaaa"
    // Drawing: left, centred and right lines start where their width says.
    for (u16 just : {u16(0x1000), u16(0x2000), u16(0x3000)}) {
        gx::pixport p(200, 60);
        DSetFont(&defsysfont);
        u8 b[256];
        ctgetlines(L("aaaa"), 180, b);
        ctdrawlines(L("aaaa"), b, mkcoor(0, 0), mkcoor(180, 50), 0, just);
        int first = -1;
        for (int x = 0; x < 200 && first < 0; x++)
            for (int yy = 0; yy < 30; yy++)
                if (p.at(x, yy) != WHITE) {
                    first = x;
                    break;
                }
        int want = just == 0x1000 ? 1 : just == 0x2000 ? 1 + (178 - cw) / 2 : 1 + 178 - cw;
        EXPECT_NEAR(first, want, 2) << just;
    }
}

TEST_F(WinCtPaint, EveryInstancePainterAndCursors) {
    gx::pixport port(120, 60);
    ctrl *c = plain(CT_ICONBUTTON);
    static int runs;
    static rctg seen;
    runs = 0;
    ctdrawfn fn = [](ctrl *k) {
        runs++;
        seen = k->inner;
        SSetBrush(drsetpattern(bluergb, 1), whitergb);
        DFillRectangle(rctg{-100, -100, 100, 200});  // clipped to the inner rectangle
    };
    rctg place[2] = {{10, 10, 40, 60}, {0, 0, 59, 119}};
    doit(fn, &port.w, c, place);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(port.at(30, 25), 0x0000FF);
    EXPECT_EQ(port.at(5, 5), WHITE);
    EXPECT_EQ(port.at(10 + seen.right + 1, 25), WHITE);
    // When the area already waits in the update region, it is invalidated.
    reset_ownqueue();
    Region r = XCreateRegion();
    XRectangle xr{0, 0, 120, 60};
    XUnionRectWithRegion(&xr, r, r);
    port.w.updrgn = reinterpret_cast<_XRegion *>(r);
    u32 before = ownqueue_count();
    doit(fn, &port.w, c, place);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ownqueue_count(), before + 1);
    port.w.updrgn = nullptr;
    XDestroyRegion(r);
    reset_ownqueue();
    // everyctrl: the target itself, or a list's own scroll bar.
    ctrl *l = plain(CT_LISTBOX);
    l->k.listbox.scrollbar = CTAddScrollBar();
    EXPECT_EQ(everyctrl(fn, l, c, &port.w, place), 0);
    EXPECT_EQ(everyctrl(fn, l, l->k.listbox.scrollbar, &port.w, place), 1);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(everyctrl(fn, c, c, &port.w, place), 1);
    EXPECT_EQ(runs, 3);

    // Cursors by kind.
    EXPECT_EQ(CTCursor(c, mkcoor(30, 25), place), 7);
    EXPECT_EQ(CTCursor(c, mkcoor(2, 2), place), 0);
    c->flags |= CTF_DIMMED;
    EXPECT_EQ(CTCursor(c, mkcoor(30, 25), place), 0);
    EXPECT_EQ(CTCursor(nullptr, mkcoor(30, 25), place), 0);
    ctrl *rb = plain(CT_RADIO);
    ctadditem(rb, L("A"), 10);
    rctg big[2] = {{0, 0, 59, 119}, {0, 0, 59, 119}};
    CTFixUp(rb, &big[0]);
    itemfix(rb);
    rctg it = rb->k.radio.items[0].r;
    EXPECT_EQ(CTCursor(rb, mkcoor(it.left + 1, it.top + 1), big), 7);
    EXPECT_EQ(CTCursor(rb, mkcoor(110, 55), big), 0);
    CTRemove(nullptr, rb);
    CTRemove(nullptr, l);
    CTRemove(nullptr, c);
}

TEST_F(WinCtPaint, ItemLayout) {
    gx::pixport port(300, 200);
    ctrl *r = plain(CT_RADIO);
    for (const char *s : {"One", "Two", "Three", "Four"}) ctadditem(r, L(s), 10);
    rctg outer{0, 0, 200, 60};
    CTFixUp(r, &outer);
    itemfix(r);
    DSetFont(&r->font);
    s16 h = DQryHeight();
    // One column, items one under the other, each as wide as its label.
    for (int i = 0; i < 4; i++) {
        const rctg &k = r->k.radio.items[i].r;
        EXPECT_EQ(k.left, r->inner.left);
        EXPECT_EQ(k.bottom - k.top, h);
        EXPECT_EQ(k.right - k.left, getx(h) + t2d(curwin->port.zdpix, 20) + DQryTextLength(r->k.radio.items[i].label));
        if (i) { EXPECT_GE(k.top, r->k.radio.items[i - 1].r.bottom); }
    }
    // A framed group is inset by 100 twips.
    r->frame.fillback |= u32(BORDER_FRAME_SINGLE) << 24;
    CTFixUp(r, &outer);
    itemfix(r);
    EXPECT_EQ(r->k.radio.items[0].r.left, r->inner.left + t2d(curwin->port.zdpix, 100));
    CTRemove(nullptr, r);
}

}  // namespace

namespace {
// A bare dialog record, selected alone; its controls freed at the end.
struct bare_dialog {
    dlgrec d{};
    dlgsel node{};
    bare_dialog() {
        node.dlg = &d;
        SelectDialogs = &node;
    }
    ~bare_dialog() {
        SelectDialogs = nullptr;
        for (dlgitem **l : {&d.items, &d.selected})
            while (*l) {
                dlgitem *n = (*l)->next;
                if (l == &d.items) CTRemove(nullptr, (*l)->control);
                vxfree(*l);
                *l = n;
            }
    }
    std::vector<dlgitem *> items() {
        std::vector<dlgitem *> v;
        for (dlgitem *i = d.items; i; i = i->next) v.push_back(i);
        return v;
    }
};
rctg px(s16 l, s16 t, s16 r, s16 b) {
    s16 dy = zerowind.port.dpiy > 0 ? zerowind.port.dpiy : 96;
    return rctg{t2s(t, dy), t2s(l, scrdpix()), t2s(b, dy), t2s(r, scrdpix())};
}
bool same(const rctg &a, const rctg &b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
}  // namespace

TEST_F(WinCtPaint, DialogButtonPlacements) {
    gx::pixport port(100, 100);
    DSetFont(&defsysfont);
    coor tl = mkcoor(0, 0), br = mkcoor(6000, 3000);
    {
        // Without a selected dialog nothing is made.
        const uchar *one[] = {L("OK")};
        EXPECT_EQ(dgaddbuttons(one, 1, tl, br, 1), 1);
    }
    {
        // One label with the flag: the bottom-right corner, 100 twips in.
        bare_dialog dg;
        L ok("OK");
        const uchar *one[] = {ok};
        ASSERT_EQ(dgaddbuttons(one, 1, tl, br, 1), 1);
        auto it = dg.items();
        ASSERT_EQ(it.size(), 1u);
        s16 h = s16(s2t(DQryHeight(), curwin->port.zdpiy) + 240);
        EXPECT_TRUE(same(it[0]->r, px(5900 - 1440, s16(2900 - h), 5900, 2900)));
        EXPECT_EQ(it[0]->number, 1);
        EXPECT_TRUE(it[0]->control->flags & CTF_RETURN);
        EXPECT_EQ(dg.d.selected->control, it[0]->control);
        // Without the flag it fills the rectangle; numbers go on.
        ASSERT_EQ(dgaddbuttons(one, 1, tl, br, 0), 1);
        it = dg.items();
        ASSERT_EQ(it.size(), 2u);
        EXPECT_TRUE(same(it[1]->r, px(0, 0, 6000, 3000)));
        EXPECT_EQ(it[1]->number, 2);
        EXPECT_EQ(dg.d.selected->control, it[1]->control);
        EXPECT_EQ(dg.d.selected->next, nullptr);
    }
    {
        // Several: one row of equal pitches, each button centred; with the
        // flag a missing label leaves its slot empty.
        bare_dialog dg;
        L a("Yes"), c("Cancel");
        const uchar *three[] = {a, nullptr, c};
        ASSERT_EQ(dgaddbuttons(three, 3, mkcoor(0, 0), mkcoor(6000, 600), 1), 1);
        auto it = dg.items();
        ASSERT_EQ(it.size(), 2u);
        EXPECT_EQ(S(it[0]->control->name), "Yes");
        EXPECT_EQ(S(it[1]->control->name), "Cancel");
        s16 w0 = s16(it[0]->r.right - it[0]->r.left), w1 = s16(it[1]->r.right - it[1]->r.left);
        EXPECT_NEAR(w0, w1, 1);  // one cell size for all (rounded apart)
        // Centres at 1000 and 5000 twips (pitches of 2000).
        EXPECT_NEAR((it[0]->r.left + it[0]->r.right) / 2, t2s(1000, scrdpix()), 1);
        EXPECT_NEAR((it[1]->r.left + it[1]->r.right) / 2, t2s(5000, scrdpix()), 1);
        EXPECT_EQ(it[0]->r.top, it[1]->r.top);
    }
    {
        // Several in a tall rectangle: a column, down first.
        bare_dialog dg;
        L a("One"), b("Two"), c("Three");
        const uchar *three[] = {a, b, c};
        ASSERT_EQ(dgaddbuttons(three, 3, mkcoor(0, 0), mkcoor(1200, 6000), 0), 1);
        auto it = dg.items();
        ASSERT_EQ(it.size(), 3u);
        EXPECT_EQ(it[0]->r.left, it[2]->r.left);
        EXPECT_LT(it[0]->r.top, it[1]->r.top);
        EXPECT_LT(it[1]->r.top, it[2]->r.top);
    }
}
