// The key map and the click classifier.
#include "shell/keymap.h"

#include <X11/keysym.h>

#include <cstdlib>

#include "lib/xlate.h"

namespace {

// Turns a key and its modifier state into one action, and groups mouse presses and releases into
// clicks. key_offered and keymap both start with the same early steps, so they agree on which keys
// reach the quick keys. A caller asks key_offered first, tries the quick keys if it says 1, and
// passes their answer to keymap. The key functions keep nothing between calls; the click functions
// carry their history in the caller's clickstate, which needs presses and releases in the order
// they happen.
bool is_letter(unsigned long k) { return (k >= XK_a && k <= XK_z) || (k >= XK_A && k <= XK_Z); }
bool is_fkey(unsigned long k) { return k >= XK_F1 && k <= XK_F35; }
bool is_kpfkey(unsigned long k) { return k >= XK_KP_F1 && k <= XK_KP_F4; }

// Keypad keys as the ordinary keys they stand for.
unsigned long unkeypad(unsigned long k) {
    // Keypad Enter becomes Linefeed, not Return, so keymap gives it code 10 where Return gives 13.
    // Keypad function keys pass through unchanged for is_kpfkey to find.
    switch (k) {
        case XK_KP_Space: return XK_space;
        case XK_KP_Tab: return XK_Tab;
        case XK_KP_Enter: return XK_Linefeed;
        case XK_KP_Multiply: return XK_asterisk;
        case XK_KP_Add: return XK_plus;
        case XK_KP_Separator: return XK_comma;
        case XK_KP_Subtract: return XK_minus;
        case XK_KP_Decimal: return XK_period;
        case XK_KP_Divide: return XK_slash;
        case XK_KP_Equal: return XK_equal;
        default: break;
    }
    if (k >= XK_KP_0 && k <= XK_KP_9) return XK_0 + (k - XK_KP_0);
    return k;
}

keyaction act(keyresult kind, s16 code, u16 mods) { return {kind, code, mods}; }

}  // namespace

namespace {

// Caps Lock alone does not make a key offered.
bool offered(unsigned long k, u16 state) {
    return (state & (KS_SHIFT | KS_CONTROL | KS_ALT)) || is_fkey(k) || is_kpfkey(k);
}

// The steps before the quick keys: true with the action when one of them
// ends the key; k becomes the ordinary key and mods the keymods.
bool early(unsigned long &k, const keystate &ks, u16 &mods, keyaction &out) {
    mods = 0;
    if (ks.buttonheld) {
        out = act(KR_BEEP, 0, 0);
        return true;
    }
    // The keysyms of the modifier keys themselves, Shift_L to Hyper_R: pressing one alone does
    // nothing, not even a beep.
    if (k >= 0xFFE1 && k <= 0xFFEE) {
        out = act(KR_NONE, 0, 0);
        return true;
    }
    u16 st = ks.state;
    if (st & KS_SHIFT) mods |= 2;
    if (st & KS_CONTROL) mods |= 1;
    // Caps Lock counts as Shift for letters only, so a digit typed with it on carries no Shift
    // bit.
    if ((st & KS_LOCK) && is_letter(k)) mods |= 2;
    // Must come before the abort test, so that Control with the keypad's decimal key aborts as
    // Control+period does.
    k = unkeypad(k);
    if (k == XK_Cancel || (k == XK_period && (st & KS_CONTROL))) {
        out = act(KR_ABORT, 0, mods);
        return true;
    }
    // Only these keysyms can index the 256-entry character table; larger ones are named keys, left
    // to the switch in keymap.
    if (k < 256 && k != 0) {
        uchar c = ecs2wcs[k];
        if (c == 0 || c == 240) {
            out = act(KR_BEEP, 0, mods);
            return true;
        }
    }
    return false;
}

}  // namespace

u16 key_offered(unsigned long k, const keystate &ks) {
    u16 mods;
    keyaction a;
    // A key that the early steps end is never offered, whatever modifiers are held.
    if (early(k, ks, mods, a)) return 0;
    return offered(k, ks.state) ? 1 : 0;
}

keyaction keymap(unsigned long k, const keystate &ks, u16 quick) {
    u16 mods;
    keyaction early_action;
    if (early(k, ks, mods, early_action)) return early_action;
    u16 st = ks.state;
    bool ctrl = st & KS_CONTROL, shift = st & KS_SHIFT, alt = st & KS_ALT;
    // A quick key wins over all that follows, Alt+BackSpace and F10 included. Shift or Control
    // keys that no quick key took go on to the switch, so Control+Up still moves with code 5.
    if (offered(k, st)) {
        if (quick) return act(KR_QUICK, 0, mods);
        if (alt) {
            // Alt+BackSpace runs its own command; other Alt keys beep.
            if (k == XK_BackSpace) return act(KR_MESSAGE, 69, mods);
            return act(KR_BEEP, 0, mods);
        }
        if ((is_fkey(k) && k != XK_F1 && k != XK_F10) || is_kpfkey(k)) return act(KR_BEEP, 0, mods);
    }
    switch (k) {
        case XK_Up: return act(KR_MOVE, ctrl ? 5 : 1, mods);
        case XK_Left: return act(KR_MOVE, ctrl ? 6 : 2, mods);
        case XK_Down: return act(KR_MOVE, ctrl ? 7 : 3, mods);
        case XK_Right: return act(KR_MOVE, ctrl ? 8 : 4, mods);
        case XK_Prior: return act(KR_SCROLL, ctrl ? 6 : 5, mods);
        case XK_Next: return act(KR_SCROLL, ctrl ? 8 : 7, mods);
        case XK_Home: return act(KR_SCROLL, 9, mods);
        case XK_End: return ctrl ? act(KR_MESSAGE, 70, mods) : act(KR_SCROLL, 10, mods);
        case XK_Insert:
            // Shift is tested before Control, so with both held Insert runs the Shift command.
            if (shift) return act(KR_TEXT, 1249, mods);
            if (ctrl) return act(KR_MESSAGE, 13, mods);
            return act(KR_NONE, 0, mods);
        case XK_Delete:
            if (shift) return act(KR_TEXT, 1248, mods);
            // On a keyboard without a BackSpace key, Delete stands in for it and sends the same
            // code 8.
            return act(KR_CHAR, ks.backspacekey ? 127 : 8, mods);
        case XK_Clear: return act(KR_TEXT, 1250, mods);
        case XK_Find: return act(KR_MESSAGE, 71, mods);
        case XK_Help:
        case XK_F1: return ks.modal ? act(KR_NONE, 0, mods) : act(KR_MESSAGE, 75, mods);
        case XK_F10: return act(KR_MENU, 0, mods);
        // Execute acts as Return with Control held.
        case XK_Execute: return act(KR_CHAR, 13, u16(mods | 1));
        case XK_BackSpace: return act(KR_CHAR, 8, mods);
        case XK_Tab: return act(KR_CHAR, 9, mods);
        case XK_Linefeed: return act(KR_CHAR, 10, mods);
        case XK_Return: return act(KR_CHAR, 13, mods);
        case XK_Escape: return act(KR_CHAR, 27, mods);
        default: break;
    }
    if (k < 32 || k > 255) return act(KR_NONE, 0, mods);
    return act(KR_CHAR, s16(ecs2wcs[k]), mods);
}

// ---- Clicks ---------------------------------------------------------------------

namespace {
// The limit itself is outside: offsets of 3 and 2 add up to 5 and are near, 3 and 3 make 6 and are
// not. Widening to int keeps the differences from overflowing.
bool near(s16 h0, s16 v0, s16 h1, s16 v1) { return std::abs(int(h1) - h0) + std::abs(int(v1) - v0) < CLICK_DIST; }
}  // namespace

u16 click_press(clickstate &s, u32 t, s16 h, s16 v) {
    u16 bits = 0;
    // The gap runs from the last release to this press, and 250 ms still counts. Unsigned
    // subtraction survives the server clock's wrap: a release at 0xFFFFFFF0 and a press at 0x10
    // are 32 ms apart. The released flag keeps the initial zero time from passing as a real
    // release.
    if (s.released && u32(t - s.releasetime) < CLICK_TIME && near(s.anchorh, s.anchorv, h, v)) {
        // Quick presses on one spot give 0, 4, 8, 8 and so on, as inseries is set from the second
        // press on.
        bits = s.inseries ? 8 : 4;
        s.inseries = 1;
    } else {
        s.inseries = 0;
    }
    s.presstime = t;
    s.pressh = h;
    s.pressv = v;
    return bits;
}

u16 click_release(clickstate &s, u32 t, s16 h, s16 v) {
    s.releasetime = t;
    s.released = 1;
    // The anchor stays at the first click's release during a series, so small shifts between
    // clicks cannot add up and walk the series across the window.
    if (!s.inseries) {
        s.anchorh = h;
        s.anchorv = v;
    }
    return u32(t - s.presstime) < CLICK_TIME && near(s.pressh, s.pressv, h, v) ? 16 : 0;
}
