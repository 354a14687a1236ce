// Control records: creators, quick keys, items, copies, removal and the
// stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "ct_stored.h"
#include "ct_text.h"
#include "files/native.h"
#include "files/serial.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "shell/resources.h"

namespace {



using ctstored::Bytes;
using ctstored::read;
using ctstored::write;

// Puts the shared defaults into a known state before each test, so the creators can be checked
// against fixed colours, fonts and border styles. The values set in SetUp are the ones the
// expectations below refer to.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        controls_reset();
        vxfailalloc(-1);
        foreground = mkdrcolor(1, 2, 3, 1);
        background = mkdrcolor(9, 8, 7, 1);
        // The first byte is the name's length, 9 for Helvetica. The array is static because
        // defsysfont keeps the pointer after SetUp returns. A hex escape takes in every hex digit
        // after it, so a name starting with A to F would need its literal split after the length.
        static uchar fam[] = "\x09Helvetica";
        defsysfont.name = fam;
        defsysfont.size = 12;
        defsysfont.color = mkdrcolor(4, 4, 4, 1);
        static uchar app[] = "\x05Times";
        defappfont.name = app;
        controlborder = border{};
        // The border's style sits in the top byte of fillback, where style() reads it. This 4 and
        // the button's 20 below are the styles most rows in CreatorDefaults expect.
        controlborder.fillback = u32(4) << 24;
        buttonborder = border{};
        buttonborder.fillback = u32(20) << 24;
    }
    void TearDown() override {
        vxfailalloc(-1);
        // The names point at static arrays, not at allocated strings, so the globals drop them
        // between tests.
        defsysfont.name = nullptr;
        defappfont.name = nullptr;
    }
};

u8 style(const ctrl *c) { return u8(c->frame.fillback >> 24); }

// Runs the same checks on each creator, then those for the fields of its kind. Styles 4 and 20
// match the borders from SetUp; the scroll bar's 24 and the slide bar's 0 match neither.
TEST_F(ControlTest, CreatorDefaults) {
    struct Case {
        const char *what;
        ctrl *(*make)();
        u8 kind;
        u8 style;
        u8 flags;
    } cases[] = {
        {"button", [] { return CTAddButton(L("@Go")); }, CT_BUTTON, 20, CTF_NAME | CTF_TITLE},
        {"radio", CTAddRadio, CT_RADIO, 4, CTF_NAME | CTF_TITLE},
        {"check", CTAddCheck, CT_CHECK, 4, CTF_NAME | CTF_TITLE},
        {"scroll bar", CTAddScrollBar, CT_SCROLLBAR, 24, CTF_NAME | CTF_TITLE},
        {"slide bar", CTAddSlideBar, CT_SLIDEBAR, 0, CTF_NAME | CTF_TITLE},
        {"colour", CTAddColorPicker, CT_COLORPICKER, 4, CTF_NAME | CTF_TITLE},
        {"icon", CTAddIconButton, CT_ICONBUTTON, 4, CTF_NAME | CTF_TITLE},
        {"text", [] { return CTAddTextButton(L("Hi")); }, CT_TEXTBUTTON, 4, CTF_NAME | CTF_TITLE | CTF_INACTIVE},
        {"pattern", CTAddPatternPicker, CT_PATTERNPICKER, 4, CTF_NAME | CTF_TITLE},
        {"line", CTAddLinePicker, CT_LINEPICKER, 4, CTF_NAME | CTF_TITLE},
        {"symbol", CTAddSymbolPicker, CT_SYMBOLPICKER, 4, CTF_NAME | CTF_TITLE},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ctrl *c = k.make();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->ctkind, k.kind);
        EXPECT_EQ(style(c), k.style);
        EXPECT_EQ(c->flags, k.flags);
        EXPECT_EQ(c->labelfont.color, foreground);
        // The scroll bar keeps the system font's own colour.
        EXPECT_EQ(c->font.color, k.kind == CT_SCROLLBAR ? defsysfont.color : foreground);
        EXPECT_EQ(c->titlebrush.back, background);
        EXPECT_NE(c->labelfont.name, defsysfont.name);  // own copies
        EXPECT_NE(c->font.name, defsysfont.name);
        EXPECT_EQ(S(c->labelfont.name), "Helvetica");
        switch (k.kind) {
        case CT_BUTTON:
            // The label given was "@Go": the @ is taken out of the name, and the letter after it
            // becomes the quick key, in upper case, at position 1.
            EXPECT_EQ(S(c->name), "Go");
            EXPECT_EQ(c->nameqk, 'G');
            EXPECT_EQ(c->nameqkpos, 1);
            break;
        case CT_SCROLLBAR: EXPECT_EQ(c->k.scrollbar.flags, 0x40); break;
        case CT_SLIDEBAR: EXPECT_EQ(c->k.slidebar.v[3], 1.0); break;
        case CT_COLORPICKER: EXPECT_EQ(c->k.colorpick.color, redrgb); break;
        case CT_TEXTBUTTON:
            EXPECT_EQ(S(c->k.textbutton.text), "Hi");
            EXPECT_EQ(c->k.textbutton.w[0], 0x1000);
            break;
        case CT_PATTERNPICKER:
            EXPECT_EQ(c->k.pattpick.c[0], blackrgb);
            EXPECT_EQ(c->k.pattpick.c[1], whitergb);
            break;
        case CT_LINEPICKER:
            // The name is defappfont's, while the label font checked above is still the system
            // font's Helvetica.
            EXPECT_EQ(S(c->font.name), "Times");
            EXPECT_EQ(c->font.size, 9);
            EXPECT_EQ(c->k.linepick.w[1], 1);
            break;
        case CT_SYMBOLPICKER: EXPECT_EQ(c->k.sympick.color, blackrgb); break;
        default: break;
        }
        CTRemove(nullptr, c);
    }
    // With ctrelsize at 0 the same creator must leave the flags 0 instead of the 0x40 expected in
    // the loop, so the global has to be set before the scroll bar is made.
    ctrelsize = 0;
    ctrl *sb = CTAddScrollBar();
    EXPECT_EQ(sb->k.scrollbar.flags, 0);
    CTRemove(nullptr, sb);
}

// The stored text loses every @, and the last one decides the key. The position is that @'s place
// in the label as given, counted from 1: in "a@b@c" it is the 4th character, so the result is
// "abc", 4 and 'C'. Without an @ the first letter is the key; with nothing after the @ there is
// none. A label with no text left is stored as null.
TEST_F(ControlTest, QuickKeys) {
    struct Case {
        const char *label;
        const char *stored;
        u8 pos, ch;
    } cases[] = {
        {"open", "open", 1, 'O'},  {"Sa@ve", "Save", 3, 'V'}, {"Save@", "Save", 0, 0},
        {"@", "<null>", 0, 0},     {"", "<null>", 0, 0},      {"a@b@c", "abc", 4, 'C'},
        {"@@x", "x", 2, 'X'},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        lstr stored = nullptr;
        // Both start at 9, a value no case expects, so a result of 0 shows that the routine wrote
        // it.
        u8 pos = 9, ch = 9;
        ASSERT_TRUE(getquickkeys(L(k.label), &pos, &ch, &stored));
        EXPECT_EQ(S(stored), k.stored);
        EXPECT_EQ(pos, k.pos);
        EXPECT_EQ(ch, k.ch);
        if_free(&stored);
    }
    lstr stored = nullptr;
    u8 pos = 9, ch = 9;
    // A null label counts as success and gives the same result as an empty one.
    EXPECT_TRUE(getquickkeys(nullptr, &pos, &ch, &stored));
    EXPECT_EQ(stored, nullptr);
    EXPECT_EQ(pos, 0);
}

TEST_F(ControlTest, AddingItems) {
    ctrl *r = CTAddRadio();
    // With this flag set before the first item, each new item goes to its alphabetical place
    // instead of the end.
    r->flags |= CTF_SORTED;
    ASSERT_TRUE(ctadditem(r, L("m@id"), 10));
    EXPECT_EQ(r->k.radio.items[0].state, 1);  // the first item starts selected
    ASSERT_TRUE(ctadditem(r, L("alpha"), 10));
    ASSERT_TRUE(ctadditem(r, L("zed"), 10));
    ASSERT_EQ(r->k.radio.count, 3);
    EXPECT_EQ(S(r->k.radio.items[0].label), "alpha");
    EXPECT_EQ(S(r->k.radio.items[1].label), "mid");
    EXPECT_EQ(r->k.radio.items[1].qk, 'I');
    // "mid" was selected at index 0; "alpha" went in before it and moved it to 1. "zed" went in
    // after it and changed nothing.
    EXPECT_EQ(r->k.radio.selected, 1);  // follows the selected item

    ctrl *lb = ctnewrecord(CT_LISTBOX, nullptr);
    lb->k.listbox.flags = 0x40;  // font list
    ASSERT_TRUE(ctadditem(lb, L("Courier"), 10));
    // In a font list a name that differs only in case is not added again, yet the call still
    // succeeds, and the first spelling stays. With the flag cleared below, a repeated name is
    // added as usual.
    ASSERT_TRUE(ctadditem(lb, L("COURIER"), 10));
    EXPECT_EQ(lb->k.listbox.count, 1);
    EXPECT_EQ(S(lb->k.listbox.items[0].label), "Courier");
    lb->k.listbox.flags = 0;
    ASSERT_TRUE(ctadditem(lb, L("Courier"), 10));
    EXPECT_EQ(lb->k.listbox.count, 2);

    ctrl *ck = CTAddCheck();
    ASSERT_TRUE(ctadditem(ck, L("one"), 10));
    EXPECT_EQ(ck->k.check.items[0].state, 0);  // check boxes start unchecked

    // Counts are signed words: the 32768th item is refused.
    ctrl *pd = ctnewrecord(CT_POPDOWN, nullptr);
    for (int i = 0; i < 32767; i++) ASSERT_TRUE(ctadditem(pd, L("x"), 10));
    reset_errors();
    EXPECT_FALSE(ctadditem(pd, L("x"), 10));
    // The refused item leaves the count at the largest signed 16-bit value, not wrapped to a
    // negative one.
    EXPECT_EQ(pd->k.popdown.count, 32767);

    // Removing the items also clears the pointer and the count, so the CTRemove of r at the end
    // finds no items to free a second time.
    remctrlitems(r);
    EXPECT_EQ(r->k.radio.count, 0);
    EXPECT_EQ(r->k.radio.items, nullptr);
    ctrl *icon = CTAddIconButton();
    EXPECT_EQ(ctadditem(icon, L("ignored"), 10), 1);  // no items for this kind
    CTRemove(nullptr, icon);
    for (ctrl *c : {r, lb, ck, pd}) CTRemove(nullptr, c);
}

// Makes a titled radio with "One", "Two" and "Three", the third selected. The first item added
// starts selected, so its state is cleared by hand to keep the states and the selected index in
// agreement. The caller removes the control.
ctrl *fullradio() {
    ctrl *r = CTAddRadio();
    ctadditem(r, L("@One"), 10);
    ctadditem(r, L("T@wo"), 10);
    ctadditem(r, L("Three"), 10);
    r->k.radio.items[0].state = 0;
    r->k.radio.items[2].state = 1;
    r->k.radio.selected = 2;
    r->title = stralloc(L("Pick"));
    return r;
}

// A copy must have equal contents in storage of its own. Different pointers show this directly;
// removing the copy and then reading the original shows that nothing freed was shared.
TEST_F(ControlTest, DeepCopies) {
    ctrl *r = fullradio();
    ctrl *d = ctcopy(r);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->k.radio.selected, 2);
    EXPECT_NE(d->k.radio.items, r->k.radio.items);
    EXPECT_EQ(d->k.radio.items[1].qk, 'W');
    EXPECT_EQ(d->k.radio.items[1].qkpos, 2);
    EXPECT_EQ(d->k.radio.items[2].state, 1);
    EXPECT_EQ(S(d->title), "Pick");
    EXPECT_NE(d->title, r->title);
    CTRemove(nullptr, d);
    EXPECT_EQ(S(r->k.radio.items[0].label), "One");

    ctrl *lb = ctnewrecord(CT_LISTBOX, nullptr);
    ctadditem(lb, L("a"), 10);
    // The scroll bar belongs to the list box from here on: it gets no CTRemove of its own, and a
    // copy of the list box must hold a separate one.
    lb->k.listbox.scrollbar = CTAddScrollBar();
    lb->k.listbox.scrollbar->k.scrollbar.v[0] = 5;
    ctrl *lc = ctcopy(lb);
    ASSERT_TRUE(lc && lc->k.listbox.scrollbar);
    EXPECT_NE(lc->k.listbox.scrollbar, lb->k.listbox.scrollbar);
    CTRemove(nullptr, lc);
    EXPECT_EQ(lb->k.listbox.scrollbar->k.scrollbar.v[0], 5);

    ctrl *tb = CTAddTextButton(L("words"));
    ctrl *tc = ctcopy(tb);
    EXPECT_NE(tc->k.textbutton.text, tb->k.textbutton.text);
    EXPECT_EQ(S(tc->k.textbutton.text), "words");
    for (ctrl *c : {r, lb, tb, tc}) CTRemove(nullptr, c);
}

TEST_F(ControlTest, FailedAllocationsLeakNothing) {
    // Leak checking runs at exit; each step failing must free what it made.
    ctrl *r = fullradio();
    // Each round lets the forced failure come later in the copy. The first copy that succeeds has
    // got past it, so the earlier rounds have covered the failing steps and the loop can stop.
    for (int k = 0; k < 40; k++) {
        vxfailalloc(k);
        ctrl *d = ctcopy(r);
        // Forced failure is switched off before anything else runs, so that only the copy is
        // exposed to it.
        vxfailalloc(-1);
        if (d) {
            CTRemove(nullptr, d);
            break;
        }
    }
    for (int k = 0; k < 10; k++) {
        vxfailalloc(k);
        ctrl *c = CTAddTextButton(L("x"));
        vxfailalloc(-1);
        if (c) CTRemove(nullptr, c);
        vxfailalloc(k);
        c = CTAddLinePicker();
        vxfailalloc(-1);
        if (c) CTRemove(nullptr, c);
    }
    CTRemove(nullptr, r);
    reset_errors();
}

// All four slots point at the control, as when it is tracked, active and taking keys at once.
// Removal must clear each of them, or the context would keep pointers to a freed record.
TEST_F(ControlTest, RemoveEmptiesTheContextSlots) {
    ctrl *c = CTAddSymbolPicker();
    ctctx ctx{c, c, c, c, nullptr};
    CTRemove(&ctx, c);
    EXPECT_EQ(ctx.tracked, nullptr);
    EXPECT_EQ(ctx.active, nullptr);
    EXPECT_EQ(ctx.activefield, nullptr);
    EXPECT_EQ(ctx.keytarget, nullptr);
}

TEST_F(ControlTest, GetSet) {
    ctrl *t = CTAddTextButton(L("x"));
    border *b = nullptr;
    fontrec *f = nullptr;
    u16 *j = nullptr;
    int pen = 7;
    // The results are pointers into the record itself, not copies, so a caller changes the control
    // through them and must not use them after CTRemove. The pen is left at 7 for a text button.
    CTGetSet(t, &pen, nullptr, &b, &f, &j);
    EXPECT_EQ(b, &t->frame);
    EXPECT_EQ(f, &t->font);
    EXPECT_EQ(j, &t->k.textbutton.w[0]);
    EXPECT_EQ(pen, 7);
    CTRemove(nullptr, t);
}

TEST_F(ControlTest, StoredRoundTrips) {
    ctrl *r = fullradio();
    r->keymark = 3;
    // The selected index is still 2, and reading rebuilds the states from it: item 0 comes back as
    // 0 and item 2 as 1. The key mark set above is likewise not restored.
    r->k.radio.items[0].state = 1;  // disagrees with the selection
    Bytes b = write(r);
    ctrl *back = read(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->keymark, 0);
    EXPECT_EQ(back->k.radio.count, 3);
    EXPECT_EQ(back->k.radio.items[0].state, 0);
    EXPECT_EQ(back->k.radio.items[2].state, 1);
    EXPECT_EQ(S(back->k.radio.items[1].label), "Two");
    Bytes again = write(back);
    ctrl *twice = read(again);
    ASSERT_TRUE(twice);
    // The bytes compared both come from records that were read. The first record was made
    // inconsistent on purpose, so its own bytes are not the reference.
    EXPECT_EQ(write(twice), again);
    CTRemove(nullptr, twice);
    CTRemove(nullptr, back);

    // No name and no title: two 0 bytes first.
    ctrl *ic = CTAddIconButton();
    Bytes ib = write(ic);
    ASSERT_GE(ib.size(), 3u);
    EXPECT_EQ(ib[0], 0);
    EXPECT_EQ(ib[1], 0);
    EXPECT_EQ(ib[2], 0);  // no script

    // 25 radio items read into room for 30.
    ctrl *big = CTAddRadio();
    for (int i = 0; i < 25; i++) ctadditem(big, L("i"), 10);
    ctrl *bb = read(write(big));
    ASSERT_TRUE(bb);
    EXPECT_EQ(bb->k.radio.count, 25);
    ctadditem(bb, L("more"), 10);  // room without growing: ASan would catch an overrun
    EXPECT_EQ(bb->k.radio.count, 26);

    // Line widths in twips, pixels recomputed.
    ctrl *lp = CTAddLinePicker();
    lp->k.linepick.lines = static_cast<ctline *>(alloc(10 * sizeof(ctline)));
    // Only the width in twips is set here; the pixels expected after reading come from converting
    // 150 twips at the screen's resolution.
    lp->k.linepick.lines[0].twips = 150;
    lp->k.linepick.count = 1;
    ctrl *lq = read(write(lp));
    ASSERT_TRUE(lq);
    EXPECT_EQ(lq->k.linepick.lines[0].twips, 150);
    EXPECT_EQ(lq->k.linepick.lines[0].pixels, t2s(150, scrdpix()));

    // A list box with a scroll bar gets one rebuilt; its top is clamped.
    ctrl *lb = ctnewrecord(CT_LISTBOX, nullptr);
    ctadditem(lb, L("a"), 10);
    ctadditem(lb, L("b"), 10);
    // This flag alone makes the reader build a scroll bar; none is attached here. The top of 7 is
    // past the two items, so it comes back as 1, the last index.
    lb->k.listbox.flags = 0x08;
    lb->k.listbox.w[0] = 7;
    ctrl *lr = read(write(lb));
    ASSERT_TRUE(lr && lr->k.listbox.scrollbar);
    EXPECT_EQ(lr->k.listbox.w[0], 1);
    EXPECT_EQ(lr->k.listbox.scrollbar->k.scrollbar.v[2], 1);
    for (ctrl *c : {r, ic, big, bb, lp, lq, lb, lr}) CTRemove(nullptr, c);
}

TEST_F(ControlTest, DamagedStoredControlsAreRefused) {
    ctrl *r = fullradio();
    Bytes good = write(r);
    ctrl *ic = CTAddIconButton();
    Bytes ib = write(ic);
    ib[ib.size() - 6] = 15;
    EXPECT_EQ(read(ib), nullptr);

    // The radio: its selection word sits after the header.
    ctrl *empty = CTAddRadio();
    empty->title = stralloc(L("Pick"));
    // An empty radio with the same title has the same header, followed by two words, the selection
    // and the count. Its size less 4 is therefore where the selection starts in the full radio's
    // bytes. A different title would shift this offset.
    size_t head = write(empty).size() - 4;
    CTRemove(nullptr, empty);
    Bytes bad = good;
    bad[head] = 3;  // selection 3 of 3 items
    EXPECT_EQ(read(bad), nullptr);
    bad = good;
    // Words are stored low byte first, so FF 7F gives a count of 32767.
    bad[head + 2] = 0xFF;  // far more items than bytes
    bad[head + 3] = 0x7F;
    EXPECT_EQ(read(bad), nullptr);
    bad = good;
    // The low byte is still 3, so the count reads as 0x8003, or -32765 as a signed word.
    bad[head + 3] = 0x80;  // negative count
    EXPECT_EQ(read(bad), nullptr);
    // Tries every shorter length, from no bytes to one byte less than the whole; none may be
    // accepted as a control.
    for (size_t n = 0; n < good.size(); n++) {
        Bytes cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(read(cut), nullptr) << n;
    }

    ctrl *pd = ctnewrecord(CT_POPDOWN, nullptr);
    ctadditem(pd, L("a"), 10);
    pd->k.popdown.w[1] = 0;
    Bytes pb = write(pd);
    ctrl *pe = ctnewrecord(CT_POPDOWN, nullptr);
    // The same method as for the radio, but an empty pop-down ends in 8 bytes after its header,
    // with the selection 4 bytes into them. With one item, only index 0 is in range.
    size_t ph = write(pe).size() - 8;
    CTRemove(nullptr, pe);
    pb[ph + 4] = 1;  // selected 1 of 1
    EXPECT_EQ(read(pb), nullptr);
    for (ctrl *c : {r, ic, pd}) CTRemove(nullptr, c);
    reset_errors();
}

TEST_F(ControlTest, SharedSmallRoutines) {
    // Values very close to zero count as zero, whatever their sign; the limit lies between 1e-15
    // and 2e-14.
    EXPECT_FALSE(disnonzero(1e-15));
    EXPECT_TRUE(disnonzero(-2e-14));
    brush b{};
    ctgreybrush(&b, mkdrcolor(1, 2, 3, 1), whitergb);
    EXPECT_EQ(drpattern(b.color), 23);
    EXPECT_EQ(b.back, whitergb);
    ctrl *a = CTAddScrollBar(), *c = CTAddRadio();
    a->frame.fill = mkdrcolor(5, 5, 5, 1);
    a->frame.frame.color = mkdrcolor(6, 6, 6, 1);
    // Only the colours go across: the scroll bar's style is 24, and the radio must keep its own 4,
    // although both styles share a word with the back colour.
    ctcpyborder(a, c);
    EXPECT_EQ(c->frame.fill, a->frame.fill);
    EXPECT_EQ(c->frame.frame.color, a->frame.frame.color);
    EXPECT_EQ(style(c), 4);
    CTRemove(nullptr, a);
    CTRemove(nullptr, c);
}

}  // namespace
