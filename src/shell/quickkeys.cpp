// Quick keys: key presses matched against the shown bar's items, and the
// accelerators and labels the menu bar shows for them.
#include "shell/quickkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstring>

#include "lib/chars.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "script/command.h"
#include "script/menu.h"
#include "shell/event.h"
#include "shell/menubar.h"
#include "shell/wind.h"

namespace {

// The label words, NUL-ended copies of messages 35 to 42.
char *CtrlQK, *AltQK, *ShiftQK, *InsQK, *BSQK, *DelQK, *FunctionQK, *PFunctionQK;

// The high byte holds modifier and key-kind bits, the low byte a character or a function key
// number. Shift with F5 is 0x0100 + 0x1000 + 5 = 0x1105.
enum : u16 { QK_SHIFT = 0x0100, QK_ALT = 0x0200, QK_CONTROL = 0x0400, QK_INSERT = 0x0800, QK_FKEY = 0x1000,
             QK_NOCHAR = 240 };

char *copymessage(s16 n) {
    const char *m = getcmessage(n);
    size_t len = std::strlen(m);
    char *c = static_cast<char *>(erralloc(u32(len + 1)));
    if (c) std::memcpy(c, m, len + 1);
    return c;
}

const char *word(const char *w) { return w ? w : ""; }

// Appends s to the buffer of capacity cap.
void add(char *buf, size_t cap, const char *s) {
    // The buffer must already hold NUL-ended text. What does not fit is cut off, and the result
    // stays NUL-ended.
    size_t n = std::strlen(buf);
    if (n + 1 < cap) std::snprintf(buf + n, cap - n, "%s", s);
}

// The keysym name an accelerator binds for a character: letters by their
// lower-case keysym, so that Control with the plain key matches.
const char *keyname(uchar ch) {
    uchar e = wcs2ecs[ch];
    if (e >= 'A' && e <= 'Z') e = uchar(e - 'A' + 'a');
    return lookupKeysymName(e);
}

}  // namespace

// The slots stand in the order of messages 35 to 42. Old words are freed first, so the words can
// be loaded again; a word that could not be copied stays null and word() shows it as empty.
u16 init_strings() {
    char **slots[8] = {&CtrlQK, &AltQK, &ShiftQK, &InsQK, &BSQK, &DelQK, &FunctionQK, &PFunctionQK};
    for (int i = 0; i < 8; i++) {
        if_free(slots[i]);
        if (!(*slots[i] = copymessage(s16(35 + i)))) return 0;
    }
    return 1;
}

// These control characters have keysyms that differ from their codes, hence the table; a Latin-1
// keysym equals its character code. The string returned belongs to Xlib and must not be freed.
const char *lookupKeysymName(u16 c) {
    KeySym ks;
    switch (c) {
    case 8: ks = XK_BackSpace; break;
    case 9: ks = XK_Tab; break;
    case 10: ks = XK_Linefeed; break;
    case 13: ks = XK_Return; break;
    case 27: ks = XK_Escape; break;
    case 127: ks = XK_Delete; break;
    default: ks = KeySym(c & 0xFF); break;
    }
    return XKeysymToString(ks);
}

// Builds the number that getCommand compares with an item's qkcode. Letters are folded to upper
// case, so Shift shows just in its own bit and not in the character.
u16 quickkeycode(unsigned long keysym, unsigned state) {
    u16 code = 0;
    KeySym k = KeySym(keysym);
    if (k < 256) {
        uchar c = uchar(k);
        if (c >= 'a' && c <= 'z') c = c_upper[c];
        uchar w = ecs2wcs[c];
        // A character without a counterpart in the table gives 240 and not 0, since 0 means that
        // the key is no quick key.
        code = (c && (!w || w == QK_NOCHAR)) ? uchar(QK_NOCHAR) : w;
        if (!c) return 0;
    } else if (k >= XK_F1 && k <= XK_F35) {
        // F1 to F35 become 1 to 35 in the low byte, so Control with F3 is 0x1000 + 3 + 0x0400 =
        // 0x1403.
        code = u16(QK_FKEY + (k - XK_F1) + 1);
    } else if (k >= XK_KP_F1 && k <= XK_KP_F4) {
        // The keypad keys take 201 to 204, clear of the plain function keys; quickkeytexts
        // subtracts 200 to get their number back.
        code = u16(QK_FKEY + 201 + (k - XK_KP_F1));
    } else {
        switch (k) {
        case XK_Insert: code = QK_INSERT; break;
        case XK_BackSpace: code = 8; break;
        case XK_Tab: code = 9; break;
        case XK_Linefeed: code = 10; break;
        case XK_Return: code = 13; break;
        case XK_Escape: code = 27; break;
        case XK_Delete: code = 127; break;
        default: return 0;
        }
    }
    // Other state bits, such as Caps Lock, are left out, so they do not keep a shortcut from
    // matching.
    if (state & ShiftMask) code |= QK_SHIFT;
    if (state & ControlMask) code |= QK_CONTROL;
    if (state & Mod1Mask) code |= QK_ALT;
    return code;
}

u16 getCommand(u16 code, mnlist **list, mnitem **item) {
    mnbar *bar = maccmenubar;
    if (!bar || !code) return 0;
    if (wind *w = maccfocus) {
        // The menus are brought up to date before the search, because the search relies on the
        // enabled flag of each item.
        if (w->funcs.menuupdate)
            w->funcs.menuupdate(w);
        else
            apmenuupdate();
    }
    for (u16 n = 0; n < bar->count; n++) {
        mnlist *l = &bar->lists[n];
        for (u16 i = 0; i < l->count; i++) {
            mnitem *it = &l->items[i];
            if (it->qkcode != code || !it->text) continue;
            if (it->flags & MI_ENABLED) {
                *list = l;
                *item = it;
                return 1;
            }
            break;  // only the first item of a list with the code counts
        }
    }
    return 0;
}

// Without an event no modifiers are assumed. Quick keys are off while dialog_win is set, and the
// key counts as taken once an item was found.
u16 isQuickKey(wind *, unsigned long keysym, union _XEvent *event) {
    unsigned state = event ? event->xkey.state : 0;
    u16 code = quickkeycode(keysym, state);
    if (!code || dialog_win) return 0;
    mnlist *l = nullptr;
    mnitem *it = nullptr;
    if (!getCommand(code, &l, &it)) return 0;
    do_menu_event(l, it);
    return 1;
}

// Needs 128 bytes for label and 64 for acc. The code may be rewritten so that it equals what
// quickkeycode yields for the key the accelerator binds.
u16 quickkeytexts(u16 *code, char *label, char *acc) {
    label[0] = acc[0] = 0;
    const size_t LCAP = 128, ACAP = 64;
    u16 c = *code;
    uchar ch = uchar(c & 0xFF);
    if (ch >= 'a' && ch <= 'z') {
        ch = uchar(ch - 'a' + 'A');
        c = u16((c & 0xFF00) | ch);
        *code = c;
    }
    char shown[2] = {char(wcs2ecs[ch]), 0};
    if (ch == QK_NOCHAR && !(c & (QK_INSERT | QK_FKEY))) return 0;  // nothing to bind or show
    // A code without high bits is bound with Control. Where the character tables leave ASCII as it
    // is, 0x53 gives the accelerator "Ctrl<Key>s:" and the code becomes 0x453.
    if (!(c & 0xFF00)) {
        const char *name = keyname(ch);
        if (!name) return 0;
        add(label, LCAP, word(CtrlQK));
        add(label, LCAP, shown);
        std::snprintf(acc, ACAP, "Ctrl<Key>%s:", name);
        *code = u16(c | QK_CONTROL);
        return 1;
    }
    if (c & QK_CONTROL) add(label, LCAP, word(CtrlQK)), add(acc, ACAP, "Ctrl ");
    if (c & QK_ALT) add(label, LCAP, word(AltQK)), add(acc, ACAP, "Meta ");
    if (c & QK_SHIFT) add(label, LCAP, word(ShiftQK)), add(acc, ACAP, "Shift ");
    // Xt's translation syntax wants the modifiers ahead of the event type and the key name behind
    // it, so this must follow the three tests above.
    add(acc, ACAP, "<Key>");
    char part[32];
    if (c & QK_INSERT) {
        add(label, LCAP, word(InsQK));
        add(acc, ACAP, "Insert:");
        *code = u16(c & ~QK_FKEY);
    } else if (c & QK_FKEY) {
        u16 n = u16(c & 0xFF);
        if (n <= 200) {
            if (n > 35) return 0;
            // The loaded word serves as the printf format, so messages 41 and 42 must each hold a
            // single integer conversion.
            std::snprintf(part, sizeof part, FunctionQK ? FunctionQK : "F%d", n);
            add(label, LCAP, part);
            std::snprintf(part, sizeof part, " F%d:", n);
        } else {
            if (n < 201 || n > 204) return 0;
            std::snprintf(part, sizeof part, PFunctionQK ? PFunctionQK : "PF%d", n - 200);
            add(label, LCAP, part);
            std::snprintf(part, sizeof part, "KP_F%d:", n - 200);
        }
        add(acc, ACAP, part);
    } else if (ch == 8) {
        // Without a BackSpace key the shortcut moves to Delete: the modifiers stay, and the low
        // byte becomes 127 so that the Delete key matches.
        if (hasBackSpaceKey) {
            add(label, LCAP, word(BSQK));
            add(acc, ACAP, "BackSpace:");
        } else {
            *code = u16((c & 0xFF00) | 127);
            add(label, LCAP, word(DelQK));
            add(acc, ACAP, "Delete:");
        }
    } else if (ch == 9) {
        add(label, LCAP, getcmessage(177));
        add(acc, ACAP, "Tab:");
    } else if (ch == 27) {
        add(label, LCAP, getcmessage(175));
        add(acc, ACAP, "Escape:");
    } else if (ch == 32) {
        add(label, LCAP, getcmessage(176));
        add(acc, ACAP, "space:");
    } else if (ch == 127) {
        add(label, LCAP, word(DelQK));
        add(acc, ACAP, "Delete:");
    } else {
        const char *name = keyname(ch);
        if (!name) return 0;
        add(label, LCAP, shown);
        add(acc, ACAP, name);
        add(acc, ACAP, ":");
    }
    return 1;
}

u16 appendQuickKey(u16 *code, __XmStringRec **label, char *acc) {
    char text[128];
    *label = nullptr;
    if (!quickkeytexts(code, text, acc)) return 0;
    *label = XmStringCreate(text, (char *)XmFONTLIST_DEFAULT_TAG);
    // The label was allocated by Motif, and the caller has to release it with XmStringFree. On
    // failure it is null.
    return 1;
}
