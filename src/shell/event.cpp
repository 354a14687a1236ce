// The event loop and the idle work.
#include "shell/event.h"

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <Xm/MenuShell.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "engine/sheet.h"
#include "graphics/graphics.h"
#include "lib/reserve.h"
#include "script/command.h"
#include "script/errors.h"
#include "shell/menubar.h"
#include "shell/paint.h"
#include "shell/startup.h"
#include "shell/wind.h"
#include "shell/window.h"
#include "shell/xclip.h"
#include "sheetwin/sheetwin.h"

coor mousecoor = 0;
u16 allowabort = 0, doabort = 0;
u16 scroll_incr_down = 0, scroll_decr_down = 0;
u32 idle_count = 0, idle_freq = 10;
u16 misdown = 0, repeating = 0;
u32 misdown_count = 0;
u16 first_time_menu = 0, no_more_menu = 0;
u8 hasBackSpaceKey = 0;

namespace {

time_t wall_clock() { return time(nullptr); }

// Idle-rate measurement.
time_t measure_start = 0;
bool measuring = false;
// Last reported auto-repeat position and the modifiers at the press.
coor last_repeat = 0;

int test_iskey_after = -1, test_abort_after = -1, test_iskey_calls = 0, test_updates = 0, test_abort_polls = 0;

// The abort key is looked for in the X queue at most once in this many
// milliseconds: the look reads the connection and walks the whole queue,
// which long queues of typed keys make dear, while the key is still seen
// well within a tenth of a second.
constexpr long ABORT_POLL_MS = 20;
long last_abort_poll = 0;
bool abort_polled = false;

}  // namespace

long steady_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {

u16 countdown(int &after) {
    if (after < 0) return 0;
    if (after == 0) return 1;
    after--;
    return 0;
}

bool is_press(const XEvent &e) { return e.type == KeyPress || e.type == ButtonPress; }

KeySym keysym_of(XEvent *e) { return XLookupKeysym(&e->xkey, 0); }

bool is_period(KeySym k) { return k == XK_period || k == XK_KP_Decimal; }

bool is_abort_key(XEvent *e) {
    if (e->type != KeyPress) return false;
    KeySym k = keysym_of(e);
    return k == XK_Cancel || (is_period(k) && (e->xkey.state & ControlMask));
}

// The last look for presses saw the abort key among them: the next
// WNAbort takes it whenever it comes.
bool abort_seen = false;

Bool find_press(Display *, XEvent *e, XPointer arg) {
    if (is_press(*e)) *reinterpret_cast<bool *>(arg) = true;
    if (is_abort_key(e)) abort_seen = true;
    return False;
}

// Key presses known to wait in the queue: counted by a look through it,
// less those the loop has taken since. The look reads the connection and
// walks the whole queue, which a long burst of keys makes dear; a count
// too high (presses taken elsewhere) only delays a paint to the next
// drained queue.
u32 keys_behind = 0;

Bool count_keys(Display *, XEvent *e, XPointer arg) {
    if (e->type == KeyPress) ++*reinterpret_cast<u32 *>(arg);
    return False;
}

// A recalculation that a queued key or click interrupted runs again once
// the queue is drained, so that the values do not wait for the next entry.
// Asked once after each dispatched event, never by an idle loop over and
// over.
bool recalc_due = false;

void resume_recalc() {
    if (!recalc_due) return;
    recalc_due = false;
    for (wsrec *ws = firstws; ws; ws = ws->next)
        if (ws->autocalc && (ws->calcall || ws->calcpend || ws->ordstale)) {
            ssupdatews(1);
            return;
        }
}

Bool abort_key(Display *, XEvent *e, XPointer) { return is_abort_key(e) ? True : False; }

// A key that the server gave a window since gone (a message box that a key
// before it closed) goes to the front window, where it would have gone had
// it been typed after the close.
void retarget_gone_key(XEvent &e) {
    if (e.type != KeyPress && e.type != KeyRelease) return;
    const Window to = pwin ? Window(pwin->port.drawable) : 0;
    if (!to || e.xkey.window == to || find_xwin(e.xkey.window) || XtWindowToWidget(display, e.xkey.window)) return;
    e.xkey.window = to;
    e.xkey.subwindow = None;
}

// The window the loop last saw in front, and the request from which on it
// was: a key that the server gave another window before that request was
// typed ahead of the change (a new sheet, a window closed over it) and
// goes to the window in front, where it would have gone had it been typed
// after the change.
wind *seen_front = nullptr;
unsigned long front_since = 0;

void note_front() {
    if (pwin == seen_front) return;
    seen_front = pwin;
    front_since = NextRequest(display);
}

// The window whose shell holds the X window xw, or null.
wind *owner_of(Window xw) {
    Widget wg = XtWindowToWidget(display, xw);
    while (wg && !XtIsShell(wg)) wg = XtParent(wg);
    for (wind *w = pwin; wg && w; w = w->next)
        if (w->shellw == wg) return w;
    return nullptr;
}

void retarget_typed_ahead(XEvent &e) {
    if ((e.type != KeyPress && e.type != KeyRelease) || e.xany.serial >= front_since || dialog_win) return;
    wind *front = pwin;
    if (!front || front->winclass != WCLASS_DOC || !front->port.drawable) return;
    const Window to = Window(front->port.drawable);
    if (e.xkey.window == to) return;
    wind *w = owner_of(e.xkey.window);
    if (!w || w == front || w->winclass != WCLASS_DOC) return;
    e.xkey.window = to;
    e.xkey.subwindow = None;
}

// True when a request went out that the server has not yet been seen to
// process. Otherwise a round trip would only confirm what is known: the
// server holds nothing of ours, and whatever it sent is taken by the next
// look at the queue, which reads the connection without waiting.
bool requests_unanswered() { return NextRequest(display) - 1 != LastKnownRequestProcessed(display); }

// ---- Keys that overtake a menu choice ---------------------------------------
// A menu holds the pointer frozen from a press on the bar or in a pane
// until it has taken the press, so keys typed right behind a choice made
// with the pointer reach the program before the release that makes it,
// while the menu still holds the keyboard and drops them. Such keys wait
// here from the press to the release, which then takes its place among
// them by time: the keys typed after it meet the window as the choice left
// it. A button held in a menu for more than a second of the program's time
// is a user who types there: the keys go on as they come.
bool menu_button = false;
long menu_press_ms = 0;
constexpr long MENU_HOLD_MS = 1000;
std::deque<XEvent> held_keys;

// Whether keys wait for a menu's release: the hold ends after its time.
bool menu_holds() {
    if (menu_button && steady_ms() - menu_press_ms > MENU_HOLD_MS) menu_button = false;
    return menu_button;
}

bool in_menu(Widget w) {
    for (; w; w = XtParent(w)) {
        if (w == menu_bar || XmIsMenuShell(w)) return true;
        if (XmIsRowColumn(w)) {
            unsigned char type = XmWORK_AREA;
            XtVaGetValues(w, XmNrowColumnType, &type, nullptr);
            if (type != XmWORK_AREA) return true;
        }
    }
    return false;
}

bool is_key(const XEvent &e) { return e.type == KeyPress || e.type == KeyRelease; }

// Whether the loop keeps e back (a key while the button is held in a menu),
// or puts the release that ends the hold among the keys kept, by time.
bool hold_for_menu(const XEvent &e) {
    if (e.type == ButtonPress && !menu_button) {
        menu_button = in_menu(XtWindowToWidget(display, e.xbutton.window));
        menu_press_ms = steady_ms();
        return false;
    }
    if (!menu_holds()) return false;
    if (is_key(e)) {
        held_keys.push_back(e);
        return true;
    }
    if (e.type != ButtonRelease) return false;
    menu_button = false;
    if (held_keys.empty()) return false;
    auto at = held_keys.begin();
    while (at != held_keys.end() && long(at->xkey.time - e.xbutton.time) < 0) ++at;
    held_keys.insert(at, e);
    return true;
}

// The next kept event once the hold is over, into e.
bool next_held(XEvent *e) {
    if (held_keys.empty() || menu_holds()) return false;
    *e = held_keys.front();
    held_keys.pop_front();
    return true;
}

// Dispatches every queued exposure and structure event, syncing after each
// that sent requests.
void dispatch_exposures() {
    XEvent e;
    while (XCheckMaskEvent(display, ExposureMask | StructureNotifyMask, &e)) {
        XtDispatchEvent(&e);
        if (requests_unanswered()) XSync(display, False);
    }
}

void flush_pending() {
    ssrepaintstale();
    dispatch_exposures();
    do_my_events();
    if (requests_unanswered()) {
        XSync(display, False);
        XSync(display, False);
    }
    dispatch_exposures();
}

// The keys of this abort were dropped up to the period's release: the
// passes of nested loops before the top level clears doabort drop no
// keys typed after it.
bool abort_dropped = false;

struct releaselook {
    Window win;
    bool found;
};
Bool find_period_release(Display *, XEvent *e, XPointer arg) {
    auto *l = reinterpret_cast<releaselook *>(arg);
    if (e->type == KeyRelease && e->xkey.window == l->win && is_period(keysym_of(e))) l->found = true;
    return False;
}

// Whether the period key (or the keypad's decimal point) is held.
bool period_held() {
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (KeySym k : {KeySym(XK_period), KeySym(XK_KP_Decimal)}) {
        const KeyCode c = XKeysymToKeycode(display, k);
        if (c && (keys[c / 8] & (1 << (c % 8)))) return true;
    }
    return false;
}

// Step 1: with an abort asked for, the key events of the current port's
// window are dropped up to the release of the period key. Once that
// release was met, or it came before (none is queued and the key is up),
// the keys queued are typed after the abort and stay.
void drop_abort_keys() {
    if (abort_dropped) return;
    if (curwin && curwin->port.drawable) {
        const Window win = Window(curwin->port.drawable);
        releaselook look{win, false};
        XEvent e;
        XCheckIfEvent(display, &e, find_period_release, reinterpret_cast<XPointer>(&look));
        if (look.found || period_held()) {
            while (XCheckWindowEvent(display, win, KeyPressMask | KeyReleaseMask, &e)) {
                if (e.type == KeyRelease && is_period(keysym_of(&e))) {
                    abort_dropped = true;
                    break;
                }
            }
        } else {
            abort_dropped = true;
        }
    }
    XFlush(display);
}

// The scroll bar a button event hit, or null.
Widget scrollbar_of(XEvent *e) {
    Widget w = XtWindowToWidget(display, e->xbutton.window);
    return (w && XmIsScrollBar(w)) ? w : nullptr;
}

struct barinfo {
    unsigned char orientation;
    Boolean arrows;
    Dimension width, height, shadow, highlight;
    int value, minimum, maximum, slider;
};

barinfo read_bar(Widget bar) {
    barinfo b{};
    XtVaGetValues(bar, XmNorientation, &b.orientation, XmNshowArrows, &b.arrows, XmNwidth, &b.width, XmNheight,
                  &b.height, XmNshadowThickness, &b.shadow, XmNhighlightThickness, &b.highlight, XmNvalue, &b.value,
                  XmNminimum, &b.minimum, XmNmaximum, &b.maximum, XmNsliderSize, &b.slider, nullptr);
    return b;
}

// Which part of the bar the point (bar pixels) is on: -1 the decrement
// arrow, 1 the increment arrow, 2 the slider, 0 the trough elsewhere. The
// arrows are squares at both ends inside the shadow and highlight, their
// edges included.
int bar_part(const barinfo &b, int x, int y) {
    bool vertical = b.orientation == XmVERTICAL;
    int inset = b.shadow + b.highlight;
    int along = vertical ? y : x;
    int across = vertical ? x : y;
    int length = vertical ? b.height : b.width;
    int thick = vertical ? b.width : b.height;
    int arrow = b.arrows ? thick - 2 * inset : 0;
    if (arrow < 0) arrow = 0;
    if (across < inset || across > thick - inset) return 0;
    if (arrow > 0) {
        if (along >= inset && along <= inset + arrow) return -1;
        if (along >= length - inset - arrow && along <= length - inset) return 1;
    }
    int trough0 = inset + arrow, trough = length - 2 * (inset + arrow);
    int range = b.maximum - b.minimum;
    if (trough > 0 && range > 0) {
        int s0 = trough0 + int(double(b.value - b.minimum) * trough / range);
        int s1 = trough0 + int(double(b.value - b.minimum + b.slider) * trough / range);
        if (along >= s0 && along <= s1) return 2;
    }
    return 0;
}

void call_bar(Widget bar, const char *which, int reason, XEvent *event, int pixel) {
    XmScrollBarCallbackStruct cb{};
    cb.reason = reason;
    cb.event = event;
    int value = 0;
    XtVaGetValues(bar, XmNvalue, &value, nullptr);
    cb.value = value;
    cb.pixel = pixel;
    XtCallCallbacks(bar, which, &cb);
}

// The press that the loop remembers for a scroll bar.
struct heldbar {
    Widget bar = nullptr;
    XEvent press{};
    int start_value = 0;
    bool on_slider = false;
    bool incr = false;
};

bool within_modal(wind *modal, Window w) {
    if (!modal) modal = pwin;
    if (!modal) return false;
    // A press inside one of the dialog's own child windows is the dialog's.
    return WNWithin(w, modal->port.drawable);
}

bool modal_shell(wind *modal, Window w) {
    if (!modal) modal = pwin;
    return modal && modal->shellw && XtWindow(static_cast<Widget>(modal->shellw)) == w;
}

// Waits until the X connection (or the self-pipe) has input, at most 55 ms.
void wait_input() {
    int xfd = ConnectionNumber(display);
    int sfd = signal_pipe_fd();
    fd_set set;
    FD_ZERO(&set);
    FD_SET(xfd, &set);
    int top = xfd;
    if (sfd >= 0) {
        FD_SET(sfd, &set);
        if (sfd > top) top = sfd;
    }
    timeval tv{0, 55000};
    select(top + 1, &set, nullptr, nullptr, &tv);
    drain_signals();
}

// ---- Sleeping while nothing is due ----------------------------------------------------

// Milliseconds slept and not yet taken out of the idle-rate measurement.
long slept_ms = 0;
bool wake_timer = false;

void on_wake_timer(XtPointer, XtIntervalId *) { wake_timer = true; }
void on_x_input(XtPointer, int *, XtInputId *) {}

// Milliseconds until the loop has work of its own, or -1 for none: 55
// where it polls as every pass did, 0 for a pass at once. ran_menu: this
// pass's idle work was the first menu update, so the idle slot waits.
long loop_due_ms(bool ran_menu) {
    if (scroll_incr_down == 1 || scroll_decr_down == 1 || misdown || doabort || my_events_pending() ||
        !held_keys.empty())
        return 55;
    if (ran_menu) return 0;
    if (pwin && pwin->caretshown && Blinkflag) return 55;
    long due = -1;
    if (pwin && pwin->funcs.idle) {
        if (pwin->funcs.idle != apidle) return 55;
        due = apidledue(pwin);
    }
    const long clip = CBDueMs();
    if (clip < 0) return due;
    return due < 0 || clip < due ? clip : due;
}

// Sleeps until the X connection or the signal pipe has input, a toolkit
// timer fires or ms milliseconds have passed (ms < 0: no bound). The idle
// rate leaves its time out.
void sleep_input(long ms) {
    XFlush(display);
    if (XEventsQueued(display, QueuedAfterReading)) return;
    const long t0 = steady_ms();
    wake_timer = false;
    XtInputId in =
        XtAppAddInput(ap_context, ConnectionNumber(display), XtPointer(XtInputReadMask), on_x_input, nullptr);
    XtIntervalId t =
        ms >= 0 ? XtAppAddTimeOut(ap_context, static_cast<unsigned long>(ms), on_wake_timer, nullptr) : 0;
    XtAppProcessEvent(ap_context, XtIMTimer | XtIMAlternateInput | XtIMSignal);
    XtRemoveInput(in);
    if (t && !wake_timer) XtRemoveTimeOut(t);
    drain_signals();
    slept_ms += steady_ms() - t0;
    if (measuring && slept_ms >= 1000) {
        measure_start += slept_ms / 1000;
        slept_ms %= 1000;
    }
}

}  // namespace

time_t (*loop_clock)() = wall_clock;
long (*abort_clock)() = steady_ms;

// ---- The loop --------------------------------------------------------------------

void modalloop(wind *modal, u16 *done, time_t deadline) {
    if (!display) return;
    int repeat = 0;
    heldbar held;
    // Events the server made before this request were typed before a
    // modal window's loop began: ahead of the window, not outside it.
    const unsigned long opened = modal ? NextRequest(display) : 0;
    for (;;) {
        if (doabort == 1) drop_abort_keys();
        if (done && *done) {
            if (modal || deadline) return;
            doabort = 0;
            abort_dropped = false;
            if (apquit() == 1) return;
            *done = 0;
            continue;
        }
        CBUpdateClipboard(0);
        if (maccmenubar && MNBarChanged(maccmenubar)) MNUpdateBar(maccmenubar);
        if (!modal && deadline == 0) {
            allowabort = 1;
            painton = 1;
            doabort = 0;
            abort_dropped = false;
        }
        if (pwin && pwin == curwin) domaccaret(0);
        time_t now = loop_clock();
        if (deadline == -1 || (!done && deadline <= now)) {
            flush_pending();
            return;
        }

        note_front();
        XtInputMask pending = XtAppPending(ap_context);
        if (pending & (XtIMTimer | XtIMAlternateInput | XtIMSignal))
            XtAppProcessEvent(ap_context, pending & (XtIMTimer | XtIMAlternateInput | XtIMSignal));
        const bool kept = !held_keys.empty() && !menu_holds();
        if (!(pending & XtIMXEvent) && !kept) {
            if (held.bar && (scroll_incr_down == 1 || scroll_decr_down == 1)) {
                if (++repeat > 3) {
                    repeat = 0;
                    if (scroll_incr_down == 1)
                        call_bar(held.bar, XmNincrementCallback, XmCR_INCREMENT, &held.press, 20000);
                    else
                        call_bar(held.bar, XmNdecrementCallback, XmCR_DECREMENT, &held.press, 20000);
                }
            }
            const bool ran_menu = first_time_menu == 1 && maccmenubar && pwin && pwin->funcs.idle;
            // The queue is drained: cursor moves that keys queued behind
            // them left unpainted are painted now.
            ssrepaintstale();
            resume_recalc();
            Idle_proc();
            // With nothing due the loop sleeps until input or the due time
            // instead of polling every 55 ms.
            const long due = deadline == 0 ? loop_due_ms(ran_menu) : 55;
            if (due > 55 || due < 0)
                sleep_input(due);
            else if (due > 0)
                wait_input();
        } else if (!done && deadline > now && !kept) {
            // A timed wait: presses end it without reaching a window.
            dispatch_exposures();
            XEvent e;
            if (XCheckMaskEvent(display, KeyPressMask | ButtonPressMask, &e)) {
                deadline = -1;
            } else {
                if (pwin && pwin->funcs.idle) pwin->funcs.idle(pwin);
                sleep(1);
            }
            continue;
        } else {
            XEvent e;
            const bool was_held = next_held(&e);
            if (!was_held) XtAppNextEvent(ap_context, &e);
            // The error of what the events before did shows before the next
            // press, as it does when that press comes once the queue is
            // drained: the press goes back and meets the box.
            if (is_press(e) && !misdown && aperrorpending()) {
                if (was_held) held_keys.push_front(e);
                else XPutBackEvent(display, &e);
                apshowerror();
                continue;
            }
            if (!was_held) {
                if (e.type == KeyPress && keys_behind) keys_behind--;
                if (hold_for_menu(e)) continue;
            }
            retarget_gone_key(e);
            retarget_typed_ahead(e);
            // A press or release meets the window as the keys before it left
            // it: painted, its scroll bars set (a bar's own value decides
            // where a click on it goes).
            if (e.type == ButtonPress || e.type == ButtonRelease) ssrepaintstale();
            recalc_due = true;
            // The toolkit hands no window a mapping change.
            if (e.type == MappingNotify) mapping_notify(&e);
            if (MNDropsOpeningKey(&e)) {
                // the mnemonic key that opened the bar, released or repeating
            } else if (dialog_win) {
                // What comes to the dialog's shell is the dialog's, under
                // any focus policy: a window manager that gives the shell
                // the keyboard sends the keys there.
                if (is_press(e) && !within_modal(modal, e.xany.window) && !modal_shell(modal, e.xany.window)) {
                    // A key typed ahead of the dialog goes to it, as it
                    // would have once the dialog showed; others beep.
                    const Window to = modal && modal->port.drawable ? Window(modal->port.drawable) : 0;
                    if (e.type == KeyPress && to && e.xany.serial < opened) {
                        e.xkey.window = to;
                        e.xkey.subwindow = None;
                        XtDispatchEvent(&e);
                    } else {
                        macbeep();
                    }
                } else {
                    XtDispatchEvent(&e);
                }
            } else {
                if (e.type == SelectionClear) selection_clear_event(&e);
                if (e.type == ButtonPress) {
                    if (Widget bar = scrollbar_of(&e)) {
                        barinfo b = read_bar(bar);
                        int part = bar_part(b, e.xbutton.x, e.xbutton.y);
                        scroll_incr_down = part == 1;
                        scroll_decr_down = part == -1;
                        repeat = 0;
                        held.bar = bar;
                        held.press = e;
                        held.start_value = b.value;
                        held.on_slider = part == 2;
                        held.incr = part == 1;
                    }
                } else if (e.type == ButtonRelease) {
                    if (Widget bar = scrollbar_of(&e)) {
                        scroll_incr_down = scroll_decr_down = 0;
                        if (bar == held.bar) {
                            barinfo b = read_bar(bar);
                            if (held.on_slider && b.value == held.start_value) {
                                bool still = e.xbutton.x == held.press.xbutton.x &&
                                             e.xbutton.y == held.press.xbutton.y;
                                call_bar(bar, XmNvalueChangedCallback, XmCR_VALUE_CHANGED, &e, still ? 10000 : 0);
                            } else if (held.incr && b.value == b.maximum - b.slider) {
                                call_bar(bar, XmNincrementCallback, XmCR_INCREMENT, &e, 20000);
                            }
                            held.on_slider = held.incr = false;
                        }
                    }
                }
                XtDispatchEvent(&e);
            }
        }
        if (doabort == 1 && pwin && pwin->funcs.idle) pwin->funcs.idle(pwin);
        do_my_events();
    }
}

u16 Idle_proc() {
    // A shortage gave the reserve back: it is taken again when there is room.
    vxreserve_refill();
    time_t now = loop_clock();
    if (!measuring) {
        measuring = true;
        measure_start = now;
    }
    idle_count++;
    if (idle_count % (3 * idle_freq) == 0 && now > measure_start) {
        if (now - measure_start > 119) {
            measure_start = now - 15;
            idle_count /= 8;
        }
        u32 f = u32(idle_count / u32(now - measure_start));
        idle_freq = f < 1 ? 1 : f;
    }

    if (misdown && pwin && pwin->funcs.mousemove) {
        misdown_count++;
        if ((repeating == 1 && misdown_count >= idle_freq / 4) || misdown_count >= 3 * idle_freq / 4) {
            repeating = 1;
            misdown_count = 0;
            Window root, child;
            int rx, ry, x, y;
            unsigned mask;
            if (display && pwin->port.drawable &&
                XQueryPointer(display, Window(pwin->port.drawable), &root, &child, &rx, &ry, &x, &y, &mask)) {
                coor p = mkcoor(s16(x), s16(y));
                u16 mods = 64;
                if (p == last_repeat) mods |= 32;
                mods |= press_mods & 3;
                last_repeat = p;
                mousecoor = p;
                pwin->funcs.mousemove(pwin, p, mods);
            }
        }
    }

    if (pwin && pwin->funcs.idle) {
        if (first_time_menu == 1 && maccmenubar) {
            u16 old = curcursor;
            WNSetCursor(5);
            if (pwin->funcs.menuupdate)
                pwin->funcs.menuupdate(pwin);
            else
                apmenuupdate();
            WNSetCursor(old);
            first_time_menu = 0;
            no_more_menu = 1;
        } else {
            MNDestroyDeferred();
            pwin->funcs.idle(pwin);
        }
    }
    if (!misdown) apshowerror();
    return 1;
}

// ---- Services ----------------------------------------------------------------------

void WNUpdateWindows() {
    test_updates++;
    if (display) modalloop(nullptr, nullptr, -1);
}

u16 WNIsKey() {
    test_iskey_calls++;
    if (end_signal_pending()) drain_signals();
    if (!display) return countdown(test_iskey_after);
    bool found = false;
    abort_seen = false;
    for (const XEvent &k : held_keys) found = found || k.type == KeyPress;
    XEvent e;
    if (!found) XCheckIfEvent(display, &e, find_press, reinterpret_cast<XPointer>(&found));
    return found ? 1 : 0;
}

u16 WNKeyQueued() {
    if (!display) return 0;
    if (!keys_behind) {
        XEvent e;
        XCheckIfEvent(display, &e, count_keys, reinterpret_cast<XPointer>(&keys_behind));
    }
    return keys_behind ? 1 : 0;
}

namespace {
Bool first_press(Display *, XEvent *e, XPointer arg) {
    XEvent *seen = reinterpret_cast<XEvent *>(arg);
    if (seen->type == 0 && is_press(*e)) *seen = *e;
    return False;
}
Bool same_press(Display *, XEvent *e, XPointer arg) {
    const XEvent *p = reinterpret_cast<const XEvent *>(arg);
    return e->type == p->type && e->xany.serial == p->xany.serial && e->xkey.time == p->xkey.time &&
           e->xkey.keycode == p->xkey.keycode && e->xany.window == p->xany.window;
}
}  // namespace

bool WNNextPress(XEvent *e) {
    if (!display || !held_keys.empty()) return false;
    XEvent seen{};
    XEventsQueued(display, QueuedAfterReading);
    XCheckIfEvent(display, e, first_press, reinterpret_cast<XPointer>(&seen));
    if (seen.type == 0) return false;
    *e = seen;
    return true;
}

void WNTakePress(const XEvent *e) {
    XEvent taken;
    if (display && XCheckIfEvent(display, &taken, same_press, reinterpret_cast<XPointer>(const_cast<XEvent *>(e))) &&
        taken.type == KeyPress && keys_behind)
        keys_behind--;
}

u16 WNAbort() {
    if (end_signal_pending()) drain_signals();
    if (!display) return countdown(test_abort_after);
    if (allowabort == 1 && doabort == 0) {
        const long now = abort_clock();
        if (abort_seen || !abort_polled || now - last_abort_poll >= ABORT_POLL_MS || now < last_abort_poll) {
            abort_seen = false;
            abort_polled = true;
            last_abort_poll = now;
            test_abort_polls++;
            XEvent e;
            if (XCheckIfEvent(display, &e, abort_key, nullptr)) doabort = 1;
        }
    }
    return doabort;
}

void WNQuit() {
    maccdone = 1;
    doabort = 1;
    allowabort = 1;
}

void loop_test_iskey_after(int after) { test_iskey_after = after; }
void loop_test_abort_after(int after) { test_abort_after = after; }
int loop_test_iskey_calls() { return test_iskey_calls; }
int loop_test_updates() { return test_updates; }
int loop_test_abort_polls() { return test_abort_polls; }

void reset_event_state() {
    mousecoor = 0;
    allowabort = doabort = 0;
    scroll_incr_down = scroll_decr_down = 0;
    idle_count = 0;
    idle_freq = 10;
    misdown = repeating = 0;
    misdown_count = 0;
    first_time_menu = no_more_menu = 0;
    measuring = false;
    slept_ms = 0;
    last_repeat = 0;
    test_iskey_after = test_abort_after = -1;
    test_iskey_calls = test_updates = test_abort_polls = 0;
    loop_clock = wall_clock;
    abort_clock = steady_ms;
    abort_polled = false;
    abort_seen = false;
    abort_dropped = false;
    keys_behind = 0;
    recalc_due = false;
    menu_button = false;
    held_keys.clear();
    seen_front = nullptr;
    front_since = 0;
}
