// The key map and the click classifier: pure functions of their inputs,
// so that every row can be checked without a server.
#pragma once
#include "lib/vxtypes.h"

// Modifier state of a key event, as the key map reads it.
enum {
    KS_SHIFT = 1,    // ShiftMask
    KS_LOCK = 2,     // LockMask (Caps Lock)
    KS_CONTROL = 4,  // ControlMask
    KS_ALT = 8,      // Mod1Mask
};

// What a key does.
enum keyresult : u16 {
    KR_NONE = 0,     // nothing
    KR_BEEP,         // beep, nothing else
    KR_CHAR,         // charkey slot with code (internal character set)
    KR_MOVE,         // movekey slot with scrollcode code
    KR_SCROLL,       // scroll slot with scrollcode code
    KR_MESSAGE,      // the command of message code of the message file
    KR_TEXT,         // the command of text code of the commands file
    KR_ABORT,        // the abort key (doabort when aborting is allowed)
    KR_MENU,         // F10: open the shown menu bar from the keyboard
    KR_QUICK,        // a quick key took it
};

struct keyaction {
    keyresult kind;
    s16 code;
    u16 mods;  // keymods: 1 Control, 2 Shift
};

// The state besides the key that the map reads.
struct keystate {
    u16 state;         // KS_* bits
    u16 buttonheld;    // button 1 is held
    u16 modal;         // a modal dialog is counted
    u16 backspacekey;  // the keyboard has a BackSpace key
};

// 1 when the key reaches the quick keys and is offered to them: Shift,
// Control or Alt held, or a function key F1-F35 or KP_F1-KP_F4.
u16 key_offered(unsigned long keysym, const keystate &ks);
// The key map: keysym and state, and `quick` the quick keys' answer when
// the key was offered (ignored otherwise).
keyaction keymap(unsigned long keysym, const keystate &ks, u16 quick);

// ---- Clicks ---------------------------------------------------------------------

// Click constants: X times (milliseconds, compared as unsigned 32-bit
// differences) and the Manhattan distance in pixels.
constexpr u32 CLICK_TIME = 251;
constexpr int CLICK_DIST = 6;

// The click state of button 1.
struct clickstate {
    u32 presstime = 0, releasetime = 0;
    s16 pressh = 0, pressv = 0;    // last press position
    s16 anchorh = 0, anchorv = 0;  // release of the series' first click
    u16 inseries = 0;
    u16 released = 0;              // a release has been seen
};
// A press at (h, v) and time t: the click bits it carries (4 double click,
// 8 triple or later, 0 none); the state moves on.
u16 click_press(clickstate &s, u32 t, s16 h, s16 v);
// The release: 16 when it is a click (soon after the press and near it).
u16 click_release(clickstate &s, u32 t, s16 h, s16 v);
