// The key map and the click classifier, row by row.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros would reach into it.
#include <X11/keysym.h>

#include "lib/xlate.h"
#include "shell/keymap.h"

namespace {

// Checks the translation of X keysyms into editor actions and the grouping of button presses and
// releases into single and multiple clicks. The key tests build a modifier state, pass it with a
// keysym to keymap, and compare the kind, code and modifier bits that come back; key_offered is
// asked separately whether the quick keys may see the key first. Key calls share no state, so
// table rows can stand in any order. The click tests do depend on order: run_clicks feeds one
// clickstate through a whole sequence, and each expected value rests on the steps before it.
struct keyrow {
    unsigned long keysym;
    u16 state;
    keyresult kind;
    s16 code;
    u16 mods;
};

// The ordinary state: no modal dialog counted and a BackSpace key present (the final 1). Tests
// that need another setting spell out the keystate themselves.
keystate plain(u16 state) { return keystate{state, 0, 0, 1}; }

// In the last column Control counts 1 and Shift 2, so Insert with both expects 3. Alt adds
// nothing. Execute is the exception: it reports 1 with no modifier held, the same as a Return
// typed with Control.
TEST(KeyMap, SpecialKeys) {
    const u16 C = KS_CONTROL, S = KS_SHIFT;
    const keyrow rows[] = {
        {XK_Up, 0, KR_MOVE, 1, 0},          {XK_Left, 0, KR_MOVE, 2, 0},
        {XK_Down, 0, KR_MOVE, 3, 0},        {XK_Right, 0, KR_MOVE, 4, 0},
        {XK_Up, C, KR_MOVE, 5, 1},          {XK_Left, C, KR_MOVE, 6, 1},
        {XK_Down, C, KR_MOVE, 7, 1},        {XK_Right, C, KR_MOVE, 8, 1},
        {XK_Down, S, KR_MOVE, 3, 2},        {XK_Prior, 0, KR_SCROLL, 5, 0},
        {XK_Prior, C, KR_SCROLL, 6, 1},     {XK_Next, 0, KR_SCROLL, 7, 0},
        {XK_Next, C, KR_SCROLL, 8, 1},      {XK_Home, 0, KR_SCROLL, 9, 0},
        {XK_Home, C, KR_SCROLL, 9, 1},      {XK_End, 0, KR_SCROLL, 10, 0},
        {XK_End, C, KR_MESSAGE, 70, 1},     {XK_Insert, S, KR_TEXT, 1249, 2},
        {XK_Insert, S | C, KR_TEXT, 1249, 3}, {XK_Insert, C, KR_MESSAGE, 13, 1},
        {XK_Insert, 0, KR_NONE, 0, 0},      {XK_Delete, S, KR_TEXT, 1248, 2},
        {XK_Delete, 0, KR_CHAR, 127, 0},    {XK_Clear, 0, KR_TEXT, 1250, 0},
        {XK_Find, 0, KR_MESSAGE, 71, 0},    {XK_Help, 0, KR_MESSAGE, 75, 0},
        {XK_F1, 0, KR_MESSAGE, 75, 0},      {XK_F10, 0, KR_MENU, 0, 0},
        {XK_Execute, 0, KR_CHAR, 13, 1},    {XK_BackSpace, 0, KR_CHAR, 8, 0},
        {XK_Tab, 0, KR_CHAR, 9, 0},         {XK_Tab, S, KR_CHAR, 9, 2},
        {XK_Linefeed, 0, KR_CHAR, 10, 0},   {XK_Return, 0, KR_CHAR, 13, 0},
        {XK_Escape, 0, KR_CHAR, 27, 0},     {XK_Pause, 0, KR_NONE, 0, 0},
        {XK_F5, 0, KR_BEEP, 0, 0},          {XK_F35, 0, KR_BEEP, 0, 0},
        {XK_KP_F1, 0, KR_BEEP, 0, 0},       {XK_Shift_L, S, KR_NONE, 0, 0},
        {XK_Caps_Lock, 0, KR_NONE, 0, 0},   {XK_Alt_L, KS_ALT, KR_NONE, 0, 0},
        {XK_a, KS_ALT, KR_BEEP, 0, 0},      {XK_BackSpace, KS_ALT, KR_MESSAGE, 69, 0},
        {XK_Cancel, 0, KR_ABORT, 0, 0},     {XK_period, C, KR_ABORT, 0, 1},
        {XK_KP_Decimal, C, KR_ABORT, 0, 1}, {XK_period, 0, KR_CHAR, '.', 0},
        {XK_A, S, KR_CHAR, 'A', 2},         {XK_space, 0, KR_CHAR, ' ', 0},
    };
    for (const keyrow &r : rows) {
        // The final 0 says that the quick keys did not take the key; with 1 the kind would be
        // KR_QUICK, as a later test checks.
        keyaction a = keymap(r.keysym, plain(r.state), 0);
        // std::hex stays in force for the rest of the message, so the state is printed in
        // hexadecimal too.
        EXPECT_EQ(a.kind, r.kind) << std::hex << r.keysym << " state " << r.state;
        EXPECT_EQ(a.code, r.code) << std::hex << r.keysym << " state " << r.state;
        EXPECT_EQ(a.mods, r.mods) << std::hex << r.keysym << " state " << r.state;
    }
}

// The keypad's Enter gives 10, not the 13 of the main Return key. Keypad Home has no character and
// gives nothing. The modifier bits are not compared here.
TEST(KeyMap, KeypadKeysBecomeOrdinaryKeys) {
    const keyrow rows[] = {
        {XK_KP_Space, 0, KR_CHAR, ' ', 0}, {XK_KP_Tab, 0, KR_CHAR, 9, 0},     {XK_KP_Enter, 0, KR_CHAR, 10, 0},
        {XK_KP_Multiply, 0, KR_CHAR, '*', 0}, {XK_KP_Add, 0, KR_CHAR, '+', 0}, {XK_KP_Separator, 0, KR_CHAR, ',', 0},
        {XK_KP_Subtract, 0, KR_CHAR, '-', 0}, {XK_KP_Decimal, 0, KR_CHAR, '.', 0}, {XK_KP_Divide, 0, KR_CHAR, '/', 0},
        {XK_KP_Equal, 0, KR_CHAR, '=', 0},  {XK_KP_0, 0, KR_CHAR, '0', 0},    {XK_KP_9, 0, KR_CHAR, '9', 0},
        {XK_KP_Home, 0, KR_NONE, 0, 0},
    };
    for (const keyrow &r : rows) {
        keyaction a = keymap(r.keysym, plain(r.state), 0);
        EXPECT_EQ(a.kind, r.kind) << std::hex << r.keysym;
        EXPECT_EQ(a.code, r.code) << std::hex << r.keysym;
    }
}

// Lock adds the Shift bit for a letter whether its keysym is upper or lower case, but leaves
// digits and arrows at 0. Otherwise an arrow pressed with Caps Lock on would look like a shifted
// arrow, which carries 2.
TEST(KeyMap, CapsLockCountsAsShiftOnlyForLetters) {
    EXPECT_EQ(keymap(XK_A, plain(KS_LOCK), 0).mods, 2);
    EXPECT_EQ(keymap(XK_z, plain(KS_LOCK), 0).mods, 2);
    EXPECT_EQ(keymap(XK_1, plain(KS_LOCK), 0).mods, 0);
    EXPECT_EQ(keymap(XK_Up, plain(KS_LOCK), 0).mods, 0);
    // Caps Lock alone does not offer a key to the quick keys.
    EXPECT_EQ(key_offered(XK_a, plain(KS_LOCK)), 0);
}

TEST(KeyMap, UnmappedCharactersBeep) {
    // Latin-1 characters the internal set lacks beep; the others reach the
    // charkey slot translated.
    int beeps = 0;
    // Latin-1 keysyms have the same numbers as their characters, so k serves both as the keysym
    // and as the index into the table.
    for (unsigned long k = 32; k < 256; k++) {
        keyaction a = keymap(k, plain(0), 0);
        uchar c = ecs2wcs[k];
        // Both table values, 0 and 240, must lead to a beep and never reach the document as a
        // character.
        if (c == 0 || c == 240) {
            beeps++;
            EXPECT_EQ(a.kind, KR_BEEP) << k;
        } else {
            EXPECT_EQ(a.kind, KR_CHAR) << k;
            EXPECT_EQ(a.code, c) << k;
        }
    }
    // Guards the loop itself: the beep branch must have run at least once, and the accented letter
    // below shows that the table does translate characters beyond ASCII.
    EXPECT_GT(beeps, 0);
    EXPECT_EQ(keymap(XK_eacute, plain(0), 0).kind, KR_CHAR);
}

TEST(KeyMap, QuickKeysAndTheState) {
    // Offered with a modifier or a function key; a key that is taken is done.
    EXPECT_EQ(key_offered(XK_A, plain(KS_SHIFT)), 1);
    EXPECT_EQ(key_offered(XK_F5, plain(0)), 1);
    EXPECT_EQ(key_offered(XK_KP_F2, plain(0)), 1);
    EXPECT_EQ(key_offered(XK_a, plain(0)), 0);
    // The same keys as offered above, now with the last argument 1: a taken key yields KR_QUICK in
    // place of its own action, so F5 no longer beeps.
    EXPECT_EQ(keymap(XK_F5, plain(0), 1).kind, KR_QUICK);
    EXPECT_EQ(keymap(XK_A, plain(KS_SHIFT), 1).kind, KR_QUICK);
    // Keys stopped before the quick keys are not offered.
    EXPECT_EQ(key_offered(XK_period, plain(KS_CONTROL)), 0);
    // The second field is set here. The quick keys are then not asked, and even Return, otherwise
    // character 13, only beeps.
    keystate held{KS_CONTROL, 1, 0, 1};
    EXPECT_EQ(key_offered(XK_a, held), 0);
    EXPECT_EQ(keymap(XK_a, held, 0).kind, KR_BEEP);
    EXPECT_EQ(keymap(XK_Return, held, 0).kind, KR_BEEP);
    // Help keys are off while a modal dialog is counted.
    keystate modal{0, 0, 1, 1};
    EXPECT_EQ(keymap(XK_F1, modal, 0).kind, KR_NONE);
    EXPECT_EQ(keymap(XK_Help, modal, 0).kind, KR_NONE);
    // Without a BackSpace key, Delete sends BackSpace.
    keystate nobs{0, 0, 0, 0};
    // Compare the table in SpecialKeys, where the last field is 1 and the same key gives 127.
    EXPECT_EQ(keymap(XK_Delete, nobs, 0).code, 8);
}

// ---- Clicks ---------------------------------------------------------------------

struct clickstep {
    // One button event and the bits its call must return: 4 for the second press of a series, 8
    // for a later one, 16 for a release close enough to its press in time and place, 0 for none of
    // these.
    bool press;
    u32 t;
    s16 h, v;
    u16 bits;
};

// The state is created anew for each sequence, so one series cannot run on into the next. The step
// number in a failure counts from 0.
void run_clicks(const std::vector<clickstep> &steps, const char *what) {
    clickstate s;
    int i = 0;
    for (const clickstep &c : steps) {
        u16 b = c.press ? click_press(s, c.t, c.h, c.v) : click_release(s, c.t, c.h, c.v);
        EXPECT_EQ(b, c.bits) << what << " step " << i;
        i++;
    }
}

// Distance is the sum of the horizontal and vertical differences: from 10,10 to 13,12 is 3 + 2 = 5
// and still a double click. In the wrap case the second press comes 0x40 - 0xFFFFFF80 = 192 ms
// after the release, within the limit. In the anchor case the last press is 1 pixel from the first
// place but 11 from the stray release, and still counts.
TEST(Clicks, SeriesTimesAndDistances) {
    // Second press 250 ms after the first release and 5 pixels away: double.
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1050, 10, 10, 16}, {true, 1300, 13, 12, 4}}, "250/5");
    // 1301 - 1050 = 251, one past the limit, so the press starts a new series although the pointer
    // has not moved.
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1050, 10, 10, 16}, {true, 1301, 10, 10, 0}}, "251 ms");
    // 4 + 2 = 6 pixels, one too many, although only 50 ms have passed.
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1050, 10, 10, 16}, {true, 1100, 14, 12, 0}}, "6 px");
    // Third and fourth clicks, measured from the first click's release.
    run_clicks({{true, 1000, 10, 10, 0},
                {false, 1050, 10, 10, 16},
                {true, 1100, 11, 10, 4},
                {false, 1150, 14, 10, 16},
                {true, 1200, 12, 12, 8},
                {false, 1250, 12, 12, 16},
                {true, 1300, 10, 14, 8},
                {false, 1350, 10, 14, 16},
                {true, 1700, 10, 14, 0}},
               "series");
    // A release too far from the anchor does not move it during a series.
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1050, 10, 10, 16}, {true, 1100, 10, 10, 4},
                {false, 1150, 20, 10, 0}, {true, 1200, 10, 11, 8}},
               "anchor");
    // The X clock wraps: differences are unsigned.
    run_clicks({{true, 0xFFFFFF00u, 0, 0, 0}, {false, 0xFFFFFF80u, 0, 0, 16}, {true, 0x40u, 0, 0, 4}}, "wrap");
}

// A release earns its 16 when it comes at most 250 ms after the press and less than 6 pixels away.
// Both must hold: 3 + 3 = 6 pixels after a mere 10 ms fails, and so does 251 ms on the spot.
TEST(Clicks, ReleaseFlag) {
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1100, 13, 10, 16}}, "100 ms 3 px");
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1300, 13, 10, 0}}, "300 ms");
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1250, 10, 10, 16}}, "250 ms");
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1251, 10, 10, 0}}, "251 ms");
    run_clicks({{true, 1000, 10, 10, 0}, {false, 1010, 13, 13, 0}}, "6 px");
}

}  // namespace
