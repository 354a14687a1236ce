// Controls on the worksheet: the control command makes them graphic
// objects anchored to a block and changes the selected control objects.
#include "objects/obj_fixture.h"

#include "script/command.h"

namespace {

// Adds a clean set of controls to the worksheet object fixture, and helpers that read names and
// the selection. The tests drive everything through command text and then look at the sheet's
// object list, whose head is the object made last.
class SheetControls : public ObjTest {
protected:
    void SetUp() override {
        ObjTest::SetUp();
        controls_reset();
    }
    void TearDown() override {
        // Runs in the reverse order of SetUp, so the controls are reset while the base fixture
        // still stands.
        controls_reset();
        ObjTest::TearDown();
    }
    // Names hold their length in the first byte, so the text starts one byte further on.
    static std::string name(const chart *o) { return std::string(reinterpret_cast<const char *>(o->name + 1), o->name[0]); }
    static std::string text(clstr s) { return s ? std::string(reinterpret_cast<const char *>(s + 1), s[0]) : ""; }
    // The selected objects of the window, in list order.
    std::vector<chart *> selected() const {
        std::vector<chart *> v;
        // The first selection node is part of the window itself, so the walk starts at its
        // address. Nodes of other kinds, such as cell blocks, are passed over.
        for (mkblk *m = &w->sel; m; m = m->next)
            if (m->kind == MK_OBJECT) v.push_back(m->g.obj);
        return v;
    }
};

TEST_F(SheetControls, CreationMakesOneAnchoredObject) {
    reset_errors();
    ASSERT_TRUE(sscommand("control add button \"One\", \"Two\", \"Go\" at B2..C3")) << lerror;
    chart *o = ws->objs;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->next, nullptr);  // one button, the last label's
    EXPECT_EQ(o->chkind, CHK_CONTROL);
    ASSERT_NE(o->k.control, nullptr);
    EXPECT_EQ(o->k.control->ctkind, CT_BUTTON);
    EXPECT_EQ(text(o->k.control->name), "Go");
    EXPECT_EQ(name(o), "Go");
    // Anchors count rows and columns from 0 and include both ends, so B2..C3 becomes 1, 1 to 2, 2.
    EXPECT_EQ(o->anchor.r1, 1);
    EXPECT_EQ(o->anchor.c1, 1);
    EXPECT_EQ(o->anchor.r2, 2);
    EXPECT_EQ(o->anchor.c2, 2);
    EXPECT_EQ(selected(), std::vector<chart *>{o});

    // A list box drops an empty first label; a radio group keeps it.
    ASSERT_TRUE(sscommand("control add listbox \"\", \"x\", \"y\" at D2..E6"));
    EXPECT_EQ(ws->objs->k.control->k.listbox.count, 2);
    ASSERT_TRUE(sscommand("control add radio \"\", \"x\", \"y\" at F2..G6"));
    EXPECT_EQ(ws->objs->k.control->k.radio.count, 3);
    ASSERT_TRUE(sscommand("control add field at B8..D9"));
    EXPECT_EQ(ws->objs->k.control->ctkind, CT_FIELD);
    EXPECT_EQ(ws->objs->k.control->frame.fillback >> 24, 24u);
}

TEST_F(SheetControls, CreationNeedsASheet) {
    // Takes the current sheet away for one command. The check after it is an EXPECT, which goes on
    // after a failure, so www is put back either way.
    www = nullptr;
    reset_errors();
    EXPECT_FALSE(sscommand("control add scrollbar at B2..B9"));
    www = ws;
    EXPECT_EQ(ws->objs, nullptr);
}

TEST_F(SheetControls, ChangesGoToTheSelectedUnlockedControls) {
    ASSERT_TRUE(sscommand("control add button \"Go\" at B2..C3"));
    chart *a = ws->objs;
    // Works on the button just made, since creation leaves the new object selected. The control
    // keeps the full name, while the object's own name is cut to 15 characters.
    ASSERT_TRUE(sscommand("control rename \"A name longer than fifteen\""));
    EXPECT_EQ(text(a->k.control->name), "A name longer than fifteen");
    EXPECT_EQ(name(a), "A name longer t");
    ASSERT_TRUE(sscommand("control dim"));
    EXPECT_TRUE(a->k.control->flags & CTF_DIMMED);
    // A locked object keeps its control as it is.
    a->flags |= CHF_LOCKED;
    // The command still succeeds with a locked object selected. Only the flag shows that the
    // control was passed over.
    ASSERT_TRUE(sscommand("control undim"));
    EXPECT_TRUE(a->k.control->flags & CTF_DIMMED);
    // Unlocked again, because the painted command further down has to change this button.
    a->flags &= u16(~CHF_LOCKED);
    // A code of another kind fails the command without a message.
    reset_errors();
    ASSERT_TRUE(sscommand("control add check \"x\" at E2..F3"));
    chart *b = ws->objs;
    grselo(a);
    grselo(b);
    // Both objects must be selected before the command runs, or the check box would stay unchanged
    // merely for not being addressed.
    ASSERT_EQ(selected().size(), 2u);
    reset_errors();
    sscommand("control painted off");
    // The command sets this bit on the button even though the check box in the same selection
    // cannot take it, so one unsuitable control does not hold back the others.
    EXPECT_TRUE(a->k.control->flags & 0x80);  // the button changed
    EXPECT_FALSE(b->k.control->flags & 0x80);
}

// The text-field inquiries read the edit record of the first selected
// text field, as the field commands set it.
TEST_F(SheetControls, TextFieldInquiriesReadTheSelectedField) {
    // Folds each outcome into one number. A numeric result is returned as it is, an error becomes
    // -1000 minus its code, so error 62 reads as -1062, and a formula that fails or gives another
    // type reads as -1e9.
    auto value = [](const char *formula) {
        std::string why;
        const valrec *v = evalformula(formula, &why);
        EXPECT_NE(v, nullptr) << formula << ": " << why;
        if (!v) return -1e9;
        return v->type == VT_NUMBER ? v->v.num : v->type == VT_ERROR ? -1000.0 - v->v.err : -1e9;
    };
    EXPECT_EQ(value("FIELDLOCKED()"), -1062) << "no field selected";
    ASSERT_TRUE(sscommand("control add button \"Go\" at B2..C3"));
    EXPECT_EQ(value("TABWIDTH()"), -1062) << "a button is no text field";
    ASSERT_TRUE(sscommand("control add field at B8..D9"));
    // The rows run in order on the one selected field, each command followed by its inquiry.
    // Switches are set both off and on, so an inquiry that returned a constant would fail one of
    // the two. The exact spacing is sent twice because two inquiries read it: FIELDALIGN gives the
    // mode, 4, and LINESPACING the amount, 300.
    const struct {
        const char *command, *formula;
        double value;
    } rows[] = {
        {"control scroller off", "FIELDSCROLLBAR()", 0},
        {"control scroller on", "FIELDSCROLLBAR()", 1},
        {"control margin top 100", "FIELDTOPMARGIN()", 100},
        {"control margin bottom 110", "FIELDBOTTOMMARGIN()", 110},
        {"control margin left 120", "FIELDLEFTMARGIN()", 120},
        {"control margin right 130", "FIELDRIGHTMARGIN()", 130},
        {"control margin firstindent -50", "FIRSTINDENT()", -50},
        {"control margin leftindent 200", "LEFTINDENT()", 200},
        {"control margin rightindent 210", "RIGHTINDENT()", 210},
        {"control tabs 360", "TABWIDTH()", 360},
        {"control tabs spaces", "TABWIDTH()", 0},
        {"control wrap off", "FIELDWRAP()", 0},
        {"control wrap on", "FIELDWRAP()", 1},
        {"control spacing exactly 300", "FIELDALIGN()", 4},
        {"control spacing exactly 300", "LINESPACING()", 300},
        {"control spacing double", "FIELDALIGN()", 2},
        {"control lockfield off", "FIELDLOCKED()", 0},
        {"control lockfield on", "FIELDLOCKED()", 1},
    };
    for (const auto &r : rows) {
        reset_errors();
        sscommand(r.command);
        // The command's own result is not used. The value read back shows whether it took effect,
        // and the command text names the row on a failure.
        EXPECT_EQ(value(r.formula), r.value) << r.command;
    }
    EXPECT_EQ(value("FORMULAFIELD()"), 0);
    // The bit is set directly in the field's flags. The field was created last, so it is the head
    // of the object list.
    ws->objs->k.control->k.field.flags |= 0x0100;
    EXPECT_EQ(value("FORMULAFIELD()"), 1);
}

}  // namespace
