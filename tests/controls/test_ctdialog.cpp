// Dialogs without windows: making and placing, selections, the first
// focus, removal rules, keys through the window handlers, the dialog
// command, and message boxes answered headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/dialog.h"
#include "ct_text.h"
#include "engine/engine_fixture.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "script/command.h"
#include "shell/resources.h"
#include "support/resets.h"

namespace {

class DialogTest : public EngineTest {
protected:
    rctg screen{};
    s16 dpix = 0, dpiy = 0;
    void SetUp() override {
        EngineTest::SetUp();
        controls_reset();
        screen = scrnrctg;
        dpix = zerowind.port.dpix;
        dpiy = zerowind.port.dpiy;
        scrnrctg = rctg{0, 0, 768, 1024};
        zerowind.port.dpix = zerowind.port.dpiy = 96;
    }
    void TearDown() override {
        remdlg = 1;
        while (DialogBoxes) RemoveDialog(DialogBoxes);
        DGRemAllSels();
        nrdlgs = indgmessage = 0;
        scrnrctg = screen;
        zerowind.port.dpix = dpix;
        zerowind.port.dpiy = dpiy;
        controls_reset();
        EngineTest::TearDown();
    }
    static dlgrec *make(clstr title = nullptr, u8 flags = 1) {
        EXPECT_EQ(MakeDialog(title, mkcoor(0, 0), mkcoor(6000, 3000), flags), 1);
        return DialogBoxes;
    }
    static ctrl *add(dlgrec *d, ctrl *c, int l, int t, int r, int b) {
        EXPECT_EQ(dgaddonectrl(d, mkcoor(s16(l), s16(t)), mkcoor(s16(r), s16(b)), c), 1);
        return c;
    }
    static u16 cmd(std::vector<u8> bytes) {
        cmdbound bound(bytes.data() + bytes.size());
        return dgcmd(bytes.data());
    }
    static std::vector<u8> rect(int l, int t, int r, int b) {
        // A rectangle argument: two points, each a flag byte (0 absolute)
        // and two short numbers.
        std::vector<u8> v;
        int k = 0;
        for (int n : {l, t, r, b}) {
            if (k++ % 2 == 0) v.push_back(0);
            v.push_back(0x02);
            v.push_back(u8(n));
            v.push_back(u8(n >> 8));
        }
        return v;
    }
};

TEST_F(DialogTest, PlacingCentresAndGoesAThirdDown) {
    ASSERT_EQ(MakeDialog(nullptr, mkcoor(-1, -1), mkcoor(6000, 3000), 1), 1);
    dlgrec *d = DialogBoxes;
    EXPECT_EQ(d->r.left, 312);
    EXPECT_EQ(d->r.right, 712);
    EXPECT_EQ(d->r.top, 189);
    EXPECT_EQ(d->r.bottom, 389);
    PositionDialog(d, mkcoor(1440, 720), mkcoor(2880, 1440));
    EXPECT_EQ(d->r.left, 96);
    EXPECT_EQ(d->r.top, 48);
    EXPECT_EQ(d->r.right, 192);
    EXPECT_EQ(d->r.bottom, 96);
    // The new dialog is the only selected one; done is 1 while closed.
    ASSERT_TRUE(SelectDialogs);
    EXPECT_EQ(SelectDialogs->dlg, d);
    EXPECT_EQ(SelectDialogs->next, nullptr);
    EXPECT_EQ(d->done, 1);
}

TEST_F(DialogTest, SelectionsByTitle) {
    dlgrec *a = make(L("Alpha"), 2), *b = make(L("Beta"), 2);
    EXPECT_EQ(DGSel(L("Gamma")), 1);
    ASSERT_TRUE(SelectDialogs);
    EXPECT_EQ(SelectDialogs->dlg, b);  // unchanged by a title that matches nothing
    // Sub-command 1 with a title no dialog has leaves the selection empty.
    std::vector<u8> one = {1, 1, 1, 0x00, 5, 'G', 'a', 'm', 'm', 'a', 0};
    EXPECT_EQ(cmd(one), 1);
    EXPECT_EQ(SelectDialogs, nullptr);
    std::vector<u8> alpha = {1, 1, 1, 0x00, 5, 'A', 'l', 'p', 'h', 'a', 0};
    EXPECT_EQ(cmd(alpha), 1);
    ASSERT_TRUE(SelectDialogs);
    EXPECT_EQ(SelectDialogs->dlg, a);
    EXPECT_EQ(cmd({1, 0}), 1);  // every dialog
    int n = 0;
    for (dlgsel *s = SelectDialogs; s; s = s->next) n++;
    EXPECT_EQ(n, 2);
    // 5 changes the stored title.
    EXPECT_EQ(cmd({5, 0x00, 3, 'N', 'e', 'w'}), 1);
    EXPECT_EQ(S(a->title), "New");
    EXPECT_EQ(S(b->title), "New");
}

TEST_F(DialogTest, ShowingRemovingAndTheNestingLimit) {
    dlgrec *d = make();
    // An open dialog shows at once, unchanged.
    d->flags |= 0x04;
    EXPECT_EQ(UseDialog(d), 1);
    EXPECT_EQ(d->done, 1);
    d->flags &= u8(~0x04);
    // remdlg 0 keeps a dialog.
    remdlg = 0;
    RemoveDialog(d);
    EXPECT_TRUE(validdlg(d));
    remdlg = 1;
    // A sixth nested modal dialog records 525 and is gone.
    nrdlgs = 5;
    reset_errors();
    EXPECT_EQ(UseDialog(d), 0);
    EXPECT_EQ(lerror, 525);
    EXPECT_FALSE(validdlg(d));
    nrdlgs = 0;
    reset_errors();
    // With a message box up the limit is one higher: still refused at 6.
    dlgrec *e = make();
    nrdlgs = 6;
    indgmessage = 1;
    EXPECT_EQ(UseDialog(e), 0);
    EXPECT_EQ(lerror, 525);
    nrdlgs = indgmessage = 0;
    reset_errors();
}

TEST_F(DialogTest, FirstKeyTarget) {
    dlgrec *d = make();
    ctrl *b = add(d, CTAddButton(L("Go")), 100, 100, 1500, 500);
    ctrl *k = add(d, CTAddCheck(), 50, 50, 1500, 500);
    dginit(d);
    EXPECT_EQ(d->ctx.keytarget, k);
    EXPECT_EQ(k->keymark, 1);
    EXPECT_EQ(d->ctx.painter, dgcteveryinstance);
    EXPECT_TRUE(d->flags & 0x04);
    // A button nearest with a default control: the default.
    dlgrec *e = make();
    ctrl *near = add(e, CTAddButton(L("A")), 10, 10, 1000, 400);
    ctrl *def = add(e, CTAddButton(L("B")), 3000, 2000, 4000, 2400);
    e->defctrl = def;
    dginit(e);
    EXPECT_EQ(e->ctx.keytarget, def);
    (void)near;
    (void)b;
    // No usable control: none.
    dlgrec *f = make();
    ctrl *hidden = add(f, CTAddButton(L("H")), 10, 10, 1000, 400);
    hidden->flags |= CTF_HIDDEN;
    dginit(f);
    EXPECT_EQ(f->ctx.keytarget, nullptr);
}

TEST_F(DialogTest, ReturnEscapeAndQuickKeys) {
    // Return without a default removes the dialog.
    dlgrec *d = make();
    DialogCharKey(&d->w, 13, 0);
    EXPECT_FALSE(validdlg(d));
    // With a default lacking 0x40: nothing.
    d = make();
    ctrl *b = add(d, CTAddButton(L("OK")), 100, 100, 1500, 500);
    b->flags &= u8(~CTF_RETURN);
    d->defctrl = b;
    DialogCharKey(&d->w, 13, 0);
    EXPECT_TRUE(validdlg(d));
    // Escape always removes.
    DialogCharKey(&d->w, 27, 0);
    EXPECT_FALSE(validdlg(d));
    // o presses the first of OK and Open.
    d = make();
    static ctrl *chosen;
    chosen = nullptr;
    d->callback = [](ctresp *r) {
        if (r->event == 4) chosen = r->control;
    };
    ctrl *ok = add(d, CTAddButton(L("OK")), 100, 100, 1500, 500);
    add(d, CTAddButton(L("Open")), 100, 800, 1500, 1200);
    dginit(d);
    d->ctx.keytarget = nullptr;
    DialogCharKey(&d->w, 'o', 0);
    EXPECT_EQ(chosen, ok);
    ASSERT_TRUE(validdlg(d));
    // With useqk 0 quick keys do nothing.
    chosen = nullptr;
    useqk = 0;
    DialogCharKey(&d->w, 'o', 0);
    EXPECT_EQ(chosen, nullptr);
    useqk = 1;
    // After sub-command 20 the cancel button no longer removes.
    d->cancelctrl = ok;
    EXPECT_EQ(cmd({20}), 1);
    DialogCharKey(&d->w, 27, 0);
    EXPECT_TRUE(validdlg(d));
    EXPECT_EQ(cmd({19}), 1);
    DialogCharKey(&d->w, 27, 0);
    EXPECT_FALSE(validdlg(d));
}

TEST_F(DialogTest, DialogSubCommands) {
    // 0 makes a modal dialog without a title, or a titled modeless one.
    std::vector<u8> modal = {0, 0};
    std::vector<u8> r = rect(0, 0, 6000, 3000);
    modal.insert(modal.end(), r.begin(), r.end());
    ASSERT_EQ(cmd(modal), 1);
    dlgrec *d = DialogBoxes;
    EXPECT_EQ(d->flags, 1);
    EXPECT_EQ(d->title, nullptr);
    std::vector<u8> modeless = {0, 1, 0x00, 2, 'H', 'i'};
    modeless.insert(modeless.end(), r.begin(), r.end());
    ASSERT_EQ(cmd(modeless), 1);
    dlgrec *e = DialogBoxes;
    EXPECT_EQ(e->flags, 2);
    EXPECT_EQ(S(e->title), "Hi");
    EXPECT_EQ(SelectDialogs->dlg, e);
    EXPECT_EQ(SelectDialogs->next, nullptr);
    // 8 without a selected button changes nothing.
    ctrl *k = add(e, CTAddCheck(), 100, 100, 1500, 500);
    EXPECT_EQ(cmd({8}), 1);
    EXPECT_EQ(e->defctrl, nullptr);
    // With one: the default border, the rectangle grown by the difference.
    ctrl *b = add(e, CTAddButton(L("Save")), 100, 800, 1500, 1200);
    dlgitem *it = e->items->next;
    rctg before = it->r;
    EXPECT_EQ(cmd({8}), 1);
    EXPECT_EQ(e->defctrl, b);
    EXPECT_EQ(b->frame.fillback, defaultbuttonborder.fillback);
    EXPECT_LE(it->r.left, before.left);
    // 11 with a marked name finds nothing; the plain name finds the button.
    EXPECT_EQ(cmd({11, 1, 0x00, 5, 'S', '@', 'a', 'v', 'e', 0}), 1);
    EXPECT_EQ(e->selected, nullptr);
    EXPECT_EQ(cmd({11, 1, 0x00, 4, 'S', 'a', 'v', 'e', 1, 0x81, 0}), 1);
    ASSERT_TRUE(e->selected);
    EXPECT_EQ(e->selected->control, k);  // the last named is first
    EXPECT_EQ(e->selected->next->control, b);
    // 12 removes the selected controls.
    EXPECT_EQ(cmd({12}), 1);
    EXPECT_EQ(e->items, nullptr);
    EXPECT_EQ(e->defctrl, nullptr);
    // 14 with mode 2 paints nothing and succeeds; 15 to 20 set the switches.
    EXPECT_EQ(cmd({14, 2, 0x80, 0x80, 0x80}), 1);
    EXPECT_EQ(cmd({15}), 1);
    EXPECT_EQ(showqk, 1);
    EXPECT_EQ(cmd({16}), 1);
    EXPECT_EQ(showqk, 0);
    EXPECT_EQ(cmd({18}), 1);
    EXPECT_EQ(useqk, 0);
    EXPECT_EQ(cmd({17}), 1);
    EXPECT_EQ(useqk, 1);
    EXPECT_EQ(cmd({99}), 1);
    // An unreadable rectangle fails 2 without changes.
    rctg keep = e->r;
    EXPECT_EQ(cmd({2, 0x02}), 0);
    EXPECT_EQ(e->r.left, keep.left);
    // 4 removes the selected dialogs.
    EXPECT_EQ(cmd({4}), 1);
    EXPECT_FALSE(validdlg(e));
    EXPECT_TRUE(validdlg(d));
}

TEST_F(DialogTest, MessageBoxes) {
    s16 W, T, B;
    dgmessagesize(L("Short"), 2, &W, &T, &B);
    EXPECT_EQ(W, 3075);  // 2 x 96 + 13 pixels at 96 dpi
    EXPECT_EQ(W + 400, 3475);
    dgmessagesize(L("Short"), 5, &W, &T, &B);
    EXPECT_GE(W, 5 * 1440 + 4 * 200 - 20);
    // Entries none, Yes, No: two buttons; No answers 2.
    L text("Save?"), yes("Yes"), no("No");
    const uchar *sparse[] = {text, nullptr, yes, no};
    queue_box_answers({2});
    EXPECT_EQ(dgmessage(sparse, 4, 2, 3, nullptr), 2);
    ASSERT_EQ(box_log().size(), 1u);
    EXPECT_EQ(box_log()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    // Unanswered: the default's position among the buttons shown.
    EXPECT_EQ(dgmessage(sparse, 4, 3, 0, nullptr), 2);
    // A box while one is up: 0. In a paint handler: 0, not the last answer.
    indgmessage = 1;
    EXPECT_EQ(dgmessage(sparse, 4, 2, 3, nullptr), 0);
    indgmessage = 0;
    inpaint = 1;
    EXPECT_EQ(dgmessage(sparse, 4, 2, 3, nullptr), 0);
    inpaint = 0;
    // The dialog selected before is selected again.
    dlgrec *d = make();
    EXPECT_EQ(dlgmessage(L("Note")), 1);
    ASSERT_TRUE(SelectDialogs);
    EXPECT_EQ(SelectDialogs->dlg, d);
    EXPECT_TRUE(box_log().back().notice);
}

// A list of labels: each preceded by 1, ended by 0.
std::vector<u8> list(std::vector<std::string> v) {
    std::vector<u8> b;
    for (auto &s : v) {
        b.push_back(1);
        b.push_back(0x00);
        b.push_back(u8(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    b.push_back(0);
    return b;
}
u16 control(std::vector<u8> bytes) {
    cmdbound bound(bytes.data() + bytes.size());
    return ctcmd(bytes.data());
}
std::vector<u8> operator+(std::vector<u8> a, const std::vector<u8> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<u8> arg(int n) { return {0x02, u8(n), u8(n >> 8)}; }
std::vector<u8> dbl(double x) {
    std::vector<u8> b = {0x03};
    u8 raw[8];
    memcpy(raw, &x, 8);
    b.insert(b.end(), raw, raw + 8);
    return b;
}

// A dialog removed inside a control's callback or its own is never
// touched again (ASan would see it).
TEST_F(DialogTest, RemovedInsideItsCallbacks) {
    static dlgrec *victim;
    for (int who : {0, 1}) {
        dlgrec *d = make();
        victim = d;
        ctrl *b = add(d, CTAddButton(L("Go")), 100, 100, 1500, 500);
        if (who == 0) b->callback = [](ctresp *) { RemoveDialog(victim); };
        else d->callback = [](ctresp *) { RemoveDialog(victim); };
        dginit(d);
        d->flags &= u8(~0x04);  // no window to close
        coor p = mkcoor(s16((d->items->r.left + d->items->r.right) / 2), s16((d->items->r.top + d->items->r.bottom) / 2));
        wind *w = &d->w;
        DialogMDown(w, p, 0);
        EXPECT_FALSE(validdlg(d));
        DialogMUp(w, p, 0);  // the window is no dialog any more: nothing happens
        DialogCharKey(w, 13, 0);
    }
}

TEST_F(DialogTest, ControlCommandCreates) {
    dlgrec *d = make();
    std::vector<u8> place = std::vector<u8>{0} + rect(100, 100, 4000, 600);
    // Three labels: three buttons, each taking Return.
    ASSERT_EQ(control(std::vector<u8>{0} + list({"Yes", "No", "Maybe"}) + place), 1);
    int n = 0;
    for (dlgitem *i = d->items; i; i = i->next, n++) {
        EXPECT_EQ(i->control->ctkind, CT_BUTTON);
        EXPECT_TRUE(i->control->flags & CTF_RETURN);
    }
    EXPECT_EQ(n, 3);
    // A list box drops an empty first label; a radio group keeps it.
    ASSERT_EQ(control(std::vector<u8>{7} + list({"", "a", "b"}) + place), 1);
    ctrl *lb = d->selected->control;
    EXPECT_EQ(lb->k.listbox.count, 2);
    ASSERT_EQ(control(std::vector<u8>{2} + list({"", "a", "b"}) + place), 1);
    EXPECT_EQ(d->selected->control->k.radio.count, 3);
    // Line widths, a text button.
    std::vector<u8> widths = {13, 1};
    widths = widths + arg(5) + std::vector<u8>{1} + arg(20) + std::vector<u8>{0};
    ASSERT_EQ(control(widths + place), 1);
    EXPECT_EQ(d->selected->control->k.linepick.count, 2);
    ASSERT_EQ(control(std::vector<u8>{11, 0x00, 2, 'H', 'i'} + place), 1);
    EXPECT_EQ(S(d->selected->control->k.textbutton.text), "Hi");
    // No selected dialog: nothing made, success.
    DGRemAllSels();
    EXPECT_EQ(control(std::vector<u8>{4} + place), 1);
    // 44 and 45 set ctrelsize with nothing selected.
    EXPECT_EQ(control({44}), 1);
    EXPECT_EQ(ctrelsize, 0);
    EXPECT_EQ(control({45}), 1);
    EXPECT_EQ(ctrelsize, 1);
}

// A set command cut after its group byte (as a damaged compiled script
// may hold), run on a selected dialog control, reads nothing past its end.
TEST_F(DialogTest, ASetCommandWithNoArgumentsReadsNothingPastItsEnd) {
    make();
    std::vector<u8> place = std::vector<u8>{0} + rect(100, 100, 4000, 600);
    ASSERT_EQ(control(std::vector<u8>{4} + place), 1);
    ASSERT_TRUE(SelectDialogs);
    std::vector<u8> set{15};  // its own buffer: a read past it is seen
    EXPECT_EQ(sscmd(set.data(), u16(set.size())), 0);
}

TEST_F(DialogTest, ControlCommandChanges) {
    dlgrec *d = make();
    std::vector<u8> place = std::vector<u8>{0} + rect(100, 100, 4000, 600);
    ASSERT_EQ(control(std::vector<u8>{4} + place), 1);
    ctrl *sb = d->selected->control;
    sb->k.scrollbar.v[0] = 5;
    // 40 with equal limits: 517 and no change; a range clamps the value.
    reset_errors();
    EXPECT_EQ(control(std::vector<u8>{40} + dbl(10) + dbl(10)), 1);
    EXPECT_EQ(lerror, 517);
    EXPECT_EQ(sb->k.scrollbar.v[2], 100);  // unchanged: a new bar runs to 100
    reset_errors();
    EXPECT_EQ(control(std::vector<u8>{40} + dbl(10) + dbl(20)), 1);
    EXPECT_EQ(sb->k.scrollbar.v[0], 10);
    EXPECT_EQ(sb->k.scrollbar.v[5], 10);
    // 52 on a slide bar: 1000 and -1 give 500; 999 and 0 pass.
    ASSERT_EQ(control(std::vector<u8>{5} + place), 1);
    ctrl *sl = d->selected->control;
    for (int v : {1000, -1, 999, 0}) {
        reset_errors();
        EXPECT_EQ(control(std::vector<u8>{52} + arg(v)), 1);
        EXPECT_EQ(lerror, (v == 1000 || v == -1) ? 500 : 0) << v;
    }
    EXPECT_EQ(sl->k.slidebar.w[0], 0);
    // 35 on a list box: the item becomes the only selected one.
    ASSERT_EQ(control(std::vector<u8>{7} + list({"a", "b", "c"}) + place), 1);
    ctrl *lb = d->selected->control;
    EXPECT_EQ(control({35, 0x82}), 1);
    EXPECT_EQ(lb->k.listbox.items[0].state + lb->k.listbox.items[1].state * 2 + lb->k.listbox.items[2].state * 4, 2);
    // 17 on a check box fails without a message.
    ASSERT_EQ(control(std::vector<u8>{3} + list({"x"}) + place), 1);
    reset_errors();
    EXPECT_EQ(control({17, 1}), 0);
    EXPECT_EQ(lerror, 0);
    // 103 renames.
    EXPECT_EQ(control({103, 0x00, 5, '@', 'S', 'i', 'z', 'e'}), 1);
    EXPECT_EQ(S(d->selected->control->name), "Size");
    EXPECT_EQ(d->selected->control->nameqk, 'S');
    // A change that fails on one control still changes the others, and
    // the command answers 0.
    DGSelAllCtrls(d);
    EXPECT_EQ(control({43, 0x03, 0, 0, 0, 0, 0, 0, 0x2E, 0x40}), 0);  // 15.0 on a scroll bar only
    EXPECT_EQ(sb->k.scrollbar.v[0], 15);
    // Item commands: add, sort.
    EXPECT_EQ(control({122}), 1);
    EXPECT_TRUE(sb->flags & CTF_DIMMED);
    EXPECT_EQ(control({123}), 1);
    EXPECT_FALSE(sb->flags & CTF_DIMMED);
}

}  // namespace
