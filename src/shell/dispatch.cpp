// X event dispatch into the windows' handler slots: keys through the key
// map, button 1 with its clicks, the wheel over dialogs and help topics, motion, activation by focus and enter,
// exposures and the keyboard mapping.
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "graphics/graphics.h"
#include "lib/cmdfile.h"
#include "lib/messages.h"
#include "script/command.h"
#include "shell/event.h"
#include "shell/keymap.h"
#include "shell/menubar.h"
#include "shell/quickkeys.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "shell/winmove.h"
#include "shell/xclip.h"
#include "shell/paint.h"

u32 last_event_time = 0;
u16 compose = 0;
unsigned long save_window = 0;
u16 press_mods = 0;

namespace {

clickstate clicks;
coor last_press = 0, last_move = 0;

u16 key_state(unsigned state) {
    u16 s = 0;
    if (state & ShiftMask) s |= KS_SHIFT;
    if (state & LockMask) s |= KS_LOCK;
    if (state & ControlMask) s |= KS_CONTROL;
    if (state & Mod1Mask) s |= KS_ALT;
    return s;
}

u16 plain_mods(unsigned state) {
    u16 m = 0;
    if (state & ControlMask) m |= 1;
    if (state & ShiftMask) m |= 2;
    return m;
}

wind *by_shell(Widget wg) {
    for (wind *w = pwin; w; w = w->next)
        if (w->shellw == wg) return w;
    return nullptr;
}
wind *by_main(Widget wg) {
    for (wind *w = pwin; w; w = w->next)
        if (w->mainw && w->mainw == wg) return w;
    return nullptr;
}

wind *find_window(Widget wg, XEvent *e) {
    switch (e->type) {
        case EnterNotify:
        case FocusIn: return by_shell(wg);
        case KeyPress:
            if (dialog_win) return XtIsRealized(wg) ? find_xwin(XtWindow(wg)) : nullptr;
            break;
        default: break;
    }
    if (wind *w = find_xwin(e->xany.window)) return w;
    // A key typed over a scroll bar comes to the drawing area that has the
    // window's keyboard.
    if (e->type == KeyPress && XtIsRealized(wg))
        if (wind *w = find_xwin(XtWindow(wg))) return w;
    if (wind *w = by_main(wg)) return w;
    return by_shell(wg);
}

void process_key(wind *w, XEvent *e) {
    last_event_time = e->xkey.time;
    char text[11];
    KeySym ks = NoSymbol;
    int nchars = XLookupString(&e->xkey, text, 10, &ks, nullptr);
    // Alt with a list's mnemonic opens the shown bar from the keyboard.
    if (!misdown && (e->xkey.state & Mod1Mask) && nchars == 1 && maccmenubar && verify_mnemonic(u8(text[0]))) {
        MNKeyboardOpen(w, e, 0);
        return;
    }
    keystate st{key_state(e->xkey.state), misdown, u16(dialog_win ? 1 : 0), u16(hasBackSpaceKey ? 1 : 0)};
    u16 quick = key_offered(ks, st) ? isQuickKey(w, ks, e) : 0;
    keyaction a = keymap(ks, st, quick);
    switch (a.kind) {
        case KR_BEEP: macbeep(); break;
        case KR_CHAR:
            if (w->funcs.charkey) w->funcs.charkey(w, u8(a.code), a.mods);
            break;
        case KR_MOVE:
            if (w->funcs.movekey) w->funcs.movekey(w, a.code, a.mods);
            break;
        case KR_SCROLL:
            // The page keys move a worksheet's cursor by a page, and the
            // view with it; other windows, and the scroll bars, only scroll.
            if (a.code >= 5 && a.code <= 8 && w->winkind == WKIND_SHEET && w->winclass == WCLASS_DOC &&
                w->funcs.movekey)
                w->funcs.movekey(w, a.code, a.mods);
            else if (w->funcs.scroll)
                w->funcs.scroll(w, a.code, a.mods);
            break;
        case KR_MESSAGE:
            // Ctrl+End in a script window goes to the end of its text, as
            // Ctrl+Home goes to its start; elsewhere it runs its command.
            if (a.code == 70 && w->winkind == WKIND_SCRIPT && w->funcs.scroll)
                w->funcs.scroll(w, 10, a.mods);
            else
                sscommand(getcmessage(a.code));
            break;
        case KR_TEXT: sscommand(cgetmess(a.code)); break;
        case KR_ABORT:
            if (allowabort == 1) doabort = 1;
            break;
        case KR_MENU:    // the keyboard's way into the shown menu bar
            if (maccmenubar) MNKeyboardOpen(w, e, 1);
            break;
        case KR_QUICK:
        case KR_NONE: break;
    }
}

void process_button(wind *w, XEvent *e) {
    last_event_time = e->xbutton.time;
    coor p = mkcoor(s16(e->xbutton.x), s16(e->xbutton.y));
    // A notch of the wheel over a dialog or a help topic: its scroll slot,
    // a line up or down at the pointer (the keys give a dialog's slot only
    // pages and ends).
    unsigned b = e->xbutton.button;
    if ((b == Button4 || b == Button5) && e->type == ButtonPress && w->funcs.scroll &&
        (w->winkind == WKIND_DIALOG || w->winkind == WKIND_MODELESS || w->winkind == WKIND_HELP)) {
        mousecoor = p;
        w->funcs.scroll(w, b == Button4 ? 1 : 3, plain_mods(e->xbutton.state));
        return;
    }
    if (b != Button1) return;
    mousecoor = p;
    u16 mods = plain_mods(e->xbutton.state);
    if (e->type == ButtonPress) {
        repeating = 0;
        misdown = 1;
        misdown_count = 0;
        last_press = last_move = p;
        mods |= click_press(clicks, e->xbutton.time, coor_h(p), coor_v(p));
        press_mods = plain_mods(e->xbutton.state);
        if (w->funcs.mousedown) w->funcs.mousedown(w, p, mods);
    } else {
        if (misdown != 1) return;
        misdown = 0;
        misdown_count = 0;
        mods |= click_release(clicks, e->xbutton.time, coor_h(p), coor_v(p));
        if (w->funcs.mouseup) w->funcs.mouseup(w, p, mods);
    }
}

void process_motion(wind *w, XEvent *e) {
    last_event_time = e->xmotion.time;
    if (!w->funcs.mousemove) return;
    coor p = mkcoor(s16(e->xmotion.x), s16(e->xmotion.y));
    last_move = p;
    mousecoor = p;
    u16 mods = plain_mods(e->xmotion.state);
    if (misdown) mods |= 64;
    w->funcs.mousemove(w, p, mods);
}

void process_activation(wind *w) {
    if (!dialog_win && !(pwin && pwin->winclass == WCLASS_MODAL) && set_active == 0 && w != pwin) {
        if (pwin && pwin->funcs.activate && w->funcs.activate) {
            XdeActive_flag = 1;
            pwin->funcs.activate(pwin, 0, pwin->winclass == WCLASS_DOC ? 1 : 0);
            XdeActive_flag = 0;
        }
        if (w->funcs.activate) {
            XdeActive_flag = 1;
            w->funcs.activate(w, 1, 1);
            XdeActive_flag = 0;
        } else {
            maccfocus = w;
        }
    }
    set_active = 0;
}

}  // namespace

void mapping_notify(XEvent *e) {
    if (e->type != MappingNotify) return;
    XRefreshKeyboardMapping(&e->xmapping);
    hasBackSpaceKey = display ? u8(XKeysymToKeycode(display, XK_BackSpace)) : 0;
}

void Process_Event(Widget widget, void *, XEvent *e, char *) {
    if (e->type == MappingNotify) {
        mapping_notify(e);
        return;
    }
    wind *w = find_window(widget, e);
    if (!w) return;
    SSetPort(w);
    switch (e->type) {
        case KeyPress: process_key(w, e); break;
        case ButtonPress:
        case ButtonRelease: process_button(w, e); break;
        case MotionNotify: process_motion(w, e); break;
        case EnterNotify:
        case FocusIn: process_activation(w); break;
        case Expose:
        case GraphicsExpose: doExposeEvent(w, e); break;
        case SelectionClear: selection_clear_event(e); break;
        case ConfigureNotify: doConfigureEvent(w, widget, e); break;
        default: break;
    }
    if (display) XFlush(display);
}

void reset_dispatch_state() {
    clicks = clickstate{};
    last_press = last_move = 0;
    last_event_time = 0;
    compose = 0;
    save_window = 0;
    press_mods = 0;
}
