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
#include "standin/controls.h"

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
        // A rectangle argument: two points of two short numbers.
        std::vector<u8> v;
        for (int n : {l, t, r, b}) {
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
    standin_dgmessage_script({2});
    EXPECT_EQ(dgmessage(sparse, 4, 2, 3, nullptr), 2);
    ASSERT_EQ(standin_dgmessage_log().size(), 1u);
    EXPECT_EQ(standin_dgmessage_log()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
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
    EXPECT_TRUE(standin_dgmessage_log().back().notice);
}

}  // namespace
