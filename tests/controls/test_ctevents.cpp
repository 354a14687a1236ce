// Control events: press tracking and the responses it sends, activation,
// and the values formulas read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "ct_text.h"
#include "engine/errval.h"
#include "engine/valstack.h"
#include "lib/ustr.h"
#include "support/resets.h"
#include "support/scwin_util.h"
#include "engine/engine_fixture.h"
#include "engine/parser.h"
#include "script/script.h"

namespace {


// Event codes in arrival order. A test clears this list before the step it checks, so a comparison
// covers that step alone.
std::vector<int> g_codes;
ctrl *g_seen = nullptr;
// Plain function used as a control's callback. It can carry no state of its own, so it reports
// through the globals above.
void callback(ctresp *r) {
    g_codes.push_back(r->event);
    g_seen = msgcontrol;
}

// Fixture for driving one control through the event layer without a window: the tests call the
// handlers directly with a placement and a context.
class EventTest : public EngineTest {
protected:
    // The base set-up comes first. Emptying g_codes matters because it is a global and would
    // otherwise carry codes from one test into the next.
    void SetUp() override {
        EngineTest::SetUp();
        controls_reset();
        scwin_fakes_free();
        g_codes.clear();
    }
    void TearDown() override {
        scwin_fakes_free();
        EngineTest::TearDown();
    }
    // Outer rectangle {10, 20, 40, 80} (top, left, bottom, right) and the same clip.
    rctg place[2] = {{10, 20, 40, 80}, {10, 20, 40, 80}};
    // Carries the tracked and the active control from one call to the next, so a press, its moves
    // and its release must all get this same context.
    ctctx ctx{};
};

// Takes the horizontal position first, while the rectangles above start with top. With this
// placement a point is inside for h 20 to 80 and v 10 to 40.
coor at(int h, int v) { return mkcoor(s16(h), s16(v)); }

// Replays presses, moves and releases on a fresh control per case and compares the responses after
// every step. Modifier 4 marks a double click and turns code 0 into 1; 0x20 marks an auto-repeat
// and turns 2 into 3. A release sends 4 only when it counts as inside.
TEST_F(EventTest, ResponseSequences) {
    struct Step {
        char what;  // d down, m move, u up
        int h, v;
        u16 mods;
        std::vector<int> codes;  // responses of the step
    };
    // Leaving the control sends one last 2, then nothing until the pointer returns: the icon at h
    // 200 gives 2, at 201 nothing, back at 40 gives 2 again. A scroll bar has a margin: h 90, 10
    // past its right edge, still counts as inside, but 300 does not. A press that misses starts no
    // tracking, so later moves over the control stay silent.
    struct Case {
        const char *name;
        u8 kind;
        std::vector<Step> steps;
    } cases[] = {
        {"icon: click", CT_ICONBUTTON, {{'d', 30, 20, 0, {0}}, {'u', 30, 20, 0, {4}}}},
        {"icon: double click", CT_ICONBUTTON, {{'d', 30, 20, 4, {1}}, {'u', 30, 20, 0, {4}}}},
        {"icon: off and back",
         CT_ICONBUTTON,
         {{'d', 30, 20, 0, {0}},
          {'m', 31, 20, 0, {2}},
          {'m', 31, 20, 0x20, {3}},
          {'m', 200, 20, 0, {2}},
          {'m', 201, 20, 0, {}},
          {'m', 202, 20, 0x20, {}},
          {'m', 40, 20, 0, {2}},
          {'m', 200, 20, 0, {2}},
          {'u', 200, 20, 0, {}}}},
        {"scroll bar: near counts as inside",
         CT_SCROLLBAR,
         {{'d', 30, 20, 0, {0}}, {'m', 90, 20, 0, {2}}, {'m', 90, 20, 0, {2}}, {'u', 90, 20, 0, {4}}}},
        {"scroll bar: far away",
         CT_SCROLLBAR,
         {{'d', 30, 20, 0, {0}}, {'m', 300, 20, 0, {2}}, {'m', 300, 20, 0, {}}, {'u', 300, 20, 0, {}}}},
        {"beside the control", CT_ICONBUTTON, {{'d', 5, 5, 0, {}}, {'m', 30, 20, 0, {}}, {'u', 30, 20, 0, {}}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ctrl *c = ctnewrecord(k.kind, nullptr);
        c->callback = callback;
        didscript = 0;
        for (const Step &s : k.steps) {
            g_codes.clear();
            if (s.what == 'd') CTMDown(&ctx, c, place, at(s.h, s.v), s.mods);
            if (s.what == 'm') CTMMove(&ctx, place, at(s.h, s.v), s.mods);
            if (s.what == 'u') CTMUp(&ctx, place, at(s.h, s.v), s.mods);
            EXPECT_EQ(g_codes, s.codes) << s.what << " " << s.h;
        }
        // Tracking must end with the release even when it was outside and sent no response.
        EXPECT_EQ(ctx.tracked, nullptr);
        CTRemove(&ctx, c);
    }
}

// Each flag alone is enough to refuse the press. As nothing is tracked then, the release has no
// control to answer for and returns 0 too.
TEST_F(EventTest, DisabledControlsTakeNothing) {
    for (u8 f : {CTF_HIDDEN, CTF_INACTIVE, CTF_DIMMED}) {
        ctrl *c = CTAddIconButton();
        c->callback = callback;
        c->flags |= f;
        EXPECT_EQ(CTMDown(&ctx, c, place, at(30, 20), 0), 0);
        EXPECT_EQ(ctx.tracked, nullptr);
        EXPECT_EQ(CTMUp(&ctx, place, at(30, 20), 0), 0);
        EXPECT_TRUE(g_codes.empty());
        CTRemove(&ctx, c);
    }
    // A text button is made inactive.
    ctrl *t = CTAddTextButton(L("x"));
    EXPECT_EQ(CTMDown(&ctx, t, place, at(30, 20), 0), 0);
    CTRemove(&ctx, t);
}

// The handler script runs first, with msgcontrol naming the control; the
// callback comes after it.
double seen_by_callback = -1;
ctrl *msgcontrol_in_callback = nullptr;
// Reads the script's first global, r, at the moment of the callback; -1 means that it was missing
// or not a number.
void readscript(ctresp *r) {
    valrec *g = scglobal(r->control->script, 0);
    seen_by_callback = g && g->type == VT_NUMBER ? g->v.num : -1;
    msgcontrol_in_callback = msgcontrol;
}

TEST_F(EventTest, ScriptRunsBeforeTheCallback) {
    ctrl *c = CTAddScrollBar();
    c->k.scrollbar.v[0] = 7;
    c->callback = readscript;
    // The script reads the value of control 0: its own while it runs.
    c->script = scload(nullptr, SCF_NODUP | SCF_USE,
                       "define r\ron MOUSEDOWN\r r = controlitem(0, 0) + 100\rend MOUSEDOWN", nullptr, nullptr);
    ASSERT_TRUE(c->script) << p_err;
    seen_by_callback = -1;
    // Starts out non-null, so that finding null later proves the callback ran and saw msgcontrol
    // already cleared.
    msgcontrol_in_callback = c;
    ASSERT_EQ(CTMDown(&ctx, c, place, at(30, 20), 0), 1);
    // The bar's value 7 plus the script's 100.
    EXPECT_EQ(seen_by_callback, 107);  // the script had run, reading its control
    EXPECT_EQ(msgcontrol_in_callback, nullptr);
    EXPECT_EQ(msgcontrol, nullptr);
    // Outside a script, control 0 is no control.
    valrec v{};
    CTValue(0, 0, &v, 1, nullptr);
    EXPECT_EQ(v.type, VT_ERROR);
    // Ends the tracking begun by the press before the control is removed.
    CTMUp(&ctx, place, at(30, 20), 0);
    CTRemove(&ctx, c);
}

TEST_F(EventTest, KeysGoToTheActiveControl) {
    ctrl *c = CTAddIconButton();
    // Set directly, since ctactivate refuses this kind, as checked below.
    ctx.active = c;
    EXPECT_EQ(CTKeys(&ctx, place, 'a', 0), 0);  // no key handler for the kind
    EXPECT_EQ(CTMKeys(&ctx, place, 3, 0), 0);
    EXPECT_EQ(ctactivate(&ctx, c, 1), 0);  // only fields and number wheels
    // Cleared first, so the context does not keep a pointer to a removed control.
    ctx.active = nullptr;
    CTRemove(&ctx, c);
}

ctrl *items(u8 kind, std::initializer_list<const char *> labels) {
    ctrl *c = ctnewrecord(kind, nullptr);
    for (const char *s : labels) ctadditem(c, L(s), 10);
    return c;
}

// The text comes back with its length in byte 0 and its characters after it, so 256 bytes hold the
// longest one.
std::string str(ctrl *c, s16 i) {
    uchar s[256];
    getstring(c, i, s);
    return std::string(reinterpret_cast<char *>(s + 1), s[0]);
}

// Index -1 asks for the current choice and -2 for a list's top item; both answer counting from 1,
// with 0 for none. Indexes from 0 up ask for the state of that item, counting from 0. So radio
// item 1 selected gives 2 at index -1, but 1 at index 1.
TEST_F(EventTest, ValuesAndTexts) {
    ctrl *radio = items(CT_RADIO, {"a", "b", "c"});
    // States are set by hand so that they agree with selected and do not depend on what adding
    // items leaves switched on.
    radio->k.radio.items[0].state = 0;
    radio->k.radio.items[1].state = 1;
    radio->k.radio.selected = 1;
    ctrl *check = items(CT_CHECK, {"x", "y"});
    check->k.check.items[1].state = 2;
    ctrl *list = items(CT_LISTBOX, {"p", "q", "r"});
    list->k.listbox.items[0].state = 0;
    list->k.listbox.items[2].state = 1;
    list->k.listbox.w[0] = 1;
    ctrl *pop = items(CT_POPDOWN, {"m", "n"});
    // The field is unsigned, so no choice is stored as -1 converted; it reads back as 0.
    pop->k.popdown.w[1] = u16(-1);
    ctrl *sb = CTAddScrollBar();
    sb->k.scrollbar.v[0] = 42;
    ctrl *col = CTAddColorPicker();
    col->k.colorpick.color = mkdrcolor(1, 2, 3, 1);
    ctrl *pat = CTAddPatternPicker();
    pat->k.pattpick.w = 38;
    ctrl *sym = CTAddSymbolPicker();
    sym->k.sympick.w = 4;
    ctrl *btn = CTAddButton(L("O@K"));
    ctrl *line = CTAddLinePicker();
    // An item's text is given only while its state is not 0, and an index past the end gives 0 and
    // no text. The colour packs as 1 + 2 * 256 + 3 * 65536, and the button's caption loses its @
    // mark.
    struct Case {
        ctrl *c;
        s16 index;
        double value;
        const char *text;
    } cases[] = {
        {radio, -2, 0, ""},   {radio, -1, 2, "b"},   {radio, 1, 1, "b"},   {radio, 0, 0, ""},   {radio, 3, 0, ""},
        {check, -1, 0, ""},   {check, 1, 2, "y"},    {check, 0, 0, ""},    {check, 2, 0, ""},   {list, -2, 2, "q"},
        {list, -1, 3, "r"},   {list, 2, 1, "r"},     {list, 0, 0, ""},     {list, 9, 0, ""},    {pop, -1, 0, ""},
        {pop, 0, 0, ""},      {sb, -2, 42, ""},      {sb, 5, 42, ""},      {col, -1, 1 + 512 + 3 * 65536.0, ""},
        {pat, -1, 38, ""},    {pat, 38, 1, ""},      {pat, 39, 0, ""},     {sym, -1, 4, ""},    {sym, 4, 1, ""},
        {sym, 16, 0, ""},     {btn, -1, 0, "OK"},    {btn, 3, 0, "OK"},    {line, -1, -1, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.c->ctkind) + " at " + std::to_string(k.index));
        EXPECT_EQ(getvalue(k.c, k.index), k.value);
        EXPECT_EQ(str(k.c, k.index), k.text);
    }
    // Patterns run from 0 to 38, so 39 is the first bad index. Negative requests are no range
    // error, and a scroll bar, having no items, accepts any index tried here.
    EXPECT_TRUE(range_err(pat, 39));
    EXPECT_FALSE(range_err(pat, -2));
    EXPECT_FALSE(range_err(sb, 1000));
    check->flags |= CTF_DIMMED;
    EXPECT_EQ(str(check, 1), "");  // a checked label only while enabled
    for (ctrl *c : {radio, check, list, pop, sb, col, pat, sym, btn, line}) CTRemove(nullptr, c);
}

// Control 0 means whatever msgcontrol points to. Setting it by hand gives the same lookup as a
// running handler script, and leaving it null gives the no-control error.
TEST_F(EventTest, ValueOfTheScriptsControl) {
    valrec e{};
    CTValue(0, 0, &e, 1, nullptr);
    EXPECT_EQ(e.type, VT_ERROR);
    EXPECT_EQ(e.v.err, EV_NOCONTROL);
    ctrl *sb = CTAddScrollBar();
    sb->k.scrollbar.v[0] = 7;
    msgcontrol = sb;
    valrec f{};
    CTValue(0, 0, &f, 1, nullptr);
    EXPECT_EQ(f.type, VT_NUMBER);
    EXPECT_EQ(f.v.num, 7);
    // Reset before the removal, as this global outlives the test and would otherwise point to a
    // removed control.
    msgcontrol = nullptr;
    CTRemove(nullptr, sb);
}

}  // namespace
