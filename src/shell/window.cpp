// Window records: activation, creating and closing windows, renaming, the
// first exposure and the window manager's close.
#include "shell/window.h"

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/MainW.h>
#include <Xm/Protocols.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <string>

#include "graphics/graphics.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "script/command.h"
#include "shell/event.h"
#include "shell/filedlg.h"
#include "shell/menubar.h"
#include "shell/resources.h"
#include "shell/scrollbar.h"
#include "shell/startup.h"

// Creates, activates, renames and closes the program's X and Motif windows, and keeps their
// records in one linked list with the front window at its head. Creating a window builds its
// widgets, waits a limited time for the first exposure if it should be visible, links the record
// in front and queues activation entries. Closing starts by unlinking the record, so that pwin
// already names the next window while the focus, widgets, queue and port are dealt with. Events
// find their way back to a record through its drawable, which find_xwin looks up in the list.
wind *pwin = nullptr;
wind *maccfocus = nullptr;
rctg deskrctg = {};
u16 dialog_win = 0;
s32 Frame_Border = 0, Title_Frame_Border = 0;
// XdeActive_flag is 1 while WNSetActiveWindow runs the two activation handlers, and
// WNCreateDialogWindow refuses to open a dialog during that time. Border_Set records that the
// frame measurement has been tried, so it runs once.
u16 XdeActive_flag = 0, set_active = 0, sys_config = 0, Border_Set = 0;

namespace {

u64 monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Whole milliseconds, the rest cut off: 5 s and 250900000 ns give 5250.
    return u64(t.tv_sec) * 1000 + u64(t.tv_nsec / 1000000);
}

Region newregion() { return XCreateRegion(); }
struct _XRegion *asreg(Region r) { return reinterpret_cast<struct _XRegion *>(r); }

// This differs from AREA_EVENTS by FocusChangeMask alone. A document window's shell gets this set
// and its drawing area the other, so focus changes are reported for the shell.
const EventMask BOARD_EVENTS = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                               Button1MotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
const EventMask AREA_EVENTS =
    KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | Button1MotionMask | ExposureMask |
    StructureNotifyMask;

EventMask with_enter(EventMask m) { return mwm_running ? m : (m | EnterWindowMask); }

// The window colours of the display resources, added to an argument list.
int colour_args(Arg *a, int n) {
    // Adds four entries, for which the caller's array must have room. XtSetArg is a macro that
    // evaluates its first argument twice, so n++ has to stand outside it.
    XtSetArg(a[n], XmNforeground, foreground_pixel), n++;
    XtSetArg(a[n], XmNbackground, background_pixel), n++;
    XtSetArg(a[n], XmNtopShadowColor, topShadowColor_pixel), n++;
    XtSetArg(a[n], XmNbottomShadowColor, bottomShadowColor_pixel), n++;
    return n;
}

// True asks for the events that have no mask bit as well, such as client messages.
void attach(Widget w, EventMask m) { XtAddEventHandler(w, m, True, Process_Event, nullptr); }

// The title in the external character set, NUL-ended.
std::string external(clstr title) {
    // An lstr holds its length in byte 0 and its text from byte 1, so a zero first byte is an
    // empty title.
    if (!title || !title[0]) return std::string();
    uchar buf[LSTR_BUF + 1] = {};
    wcstr2ecstr(title, buf, 1);
    return std::string(reinterpret_cast<const char *>(buf + 1), buf[0]);
}

// Width or height from two edges: at least `least`, within 16 bits.
s32 extent(s16 a, s16 b, s32 least) {
    // Both edges belong to the window: 10 to 109 is 100 wide, and 10 to 29 gives 20, raised to 60
    // when that is the least. The subtraction is done in 32 bits, so edges at the two ends of the
    // s16 range cannot overflow.
    s32 e = s32(b) - s32(a) + 1;
    return std::clamp(e, least, s32(32767));
}

bool on_screen(s16 top, s16 left, s32 width, s32 height) {
    // The far edges are computed as int and capped before they are narrowed; a window at 32700
    // with height 200 would otherwise wrap to a negative bottom edge.
    rctg r{top, left, s16(std::min(32767, top + height - 1)), s16(std::min(32767, left + width - 1))};
    rctg c;
    return intrctg(&r, &scrnrctg, &c) != 0;
}

void link_front(wind *w) {
    // The record must not be in the list already, or the list would become a ring. Callers that
    // move a window forward unlink it first.
    w->next = pwin;
    pwin = w;
}

void unlink(wind *w) {
    // pp points at the link that leads to each record, so the head of the list needs no case of
    // its own. A record that is not in the list is left as it is.
    for (wind **pp = &pwin; *pp; pp = &(*pp)->next)
        if (*pp == w) {
            *pp = w->next;
            w->next = nullptr;
            return;
        }
}

void make_regions(wind *w) {
    // An existing clip region is kept, but the other two pointers are overwritten, so they must
    // own no region at this point.
    if (!w->port.cliprgn) w->port.cliprgn = asreg(newregion());
    w->updrgn = asreg(newregion());
    w->paintrgn = asreg(newregion());
}

void call_activate(wind *w, s16 active, s16 drop) {
    // A window's own handler replaces the default instead of adding to it. The list order,
    // maccfocus and the active flag then change only if the handler sees to it, for instance by
    // calling WNActivateWindow.
    if (w->funcs.activate)
        w->funcs.activate(w, active, drop);
    else
        WNActivateWindow(w, active, drop);
}

Atom wm_delete() { return XmInternAtom(display, const_cast<char *>("WM_DELETE_WINDOW"), False); }

}  // namespace

// The wait for an exposure reads its time through this pointer, and reset_window_state puts the
// real clock back. A substitute has to advance, since the deadline in WNWaitForExpose depends on
// it.
u64 (*window_clock_ms)() = monotonic_ms;

// ---- Activation ---------------------------------------------------------------------

void WNSetActiveWindow(wind *w) {
    if (!w) return;
    // A modal dialog in front keeps its place: until it closes, no window is raised or activated
    // through here, the dialog itself included.
    if (pwin && pwin->winclass == WCLASS_MODAL) return;
    if (display && w->shellw) {
        Widget sh = static_cast<Widget>(w->shellw);
        // Raising comes before the focus request, because the X server rejects a focus change to a
        // window that is not viewable.
        if (XtIsRealized(sh)) XMapRaised(display, XtWindow(sh));
    }
    set_active = 1;
    if (display && w->port.drawable) {
        // With focustype 1 the keyboard is assigned directly. Otherwise the focus follows the
        // pointer, so the pointer is moved to 5,5 inside the drawing area, unless ignorefocus is
        // 1.
        if (focustype == 1)
            XSetInputFocus(display, Window(w->port.drawable), RevertToParent, CurrentTime);
        else if (ignorefocus != 1)
            XWarpPointer(display, None, Window(w->port.drawable), 0, 0, 0, 0, 5, 5);
    }
    // A window that is in front already is only raised and given the focus; no handler runs.
    if (w != pwin) {
        XdeActive_flag = 1;
        // The old front is deactivated first: the default handler clears maccfocus on deactivation
        // and would wipe out the value set for w if the order were reversed. Only a document
        // window is told to drop its active look.
        if (wind *front = pwin) call_activate(front, 0, front->winclass == WCLASS_DOC ? 1 : 0);
        call_activate(w, 1, 1);
        XdeActive_flag = 0;
    }
}

void WNActivateWindow(wind *w, s16 active, s16 drop) {
    if (!w) return;
    // A window without a drawable cannot become the current port. It stays where it is in the list
    // and maccfocus is cleared, although the flag below is still set for it.
    if (active && w->port.drawable) {
        unlink(w);
        link_front(w);
        maccfocus = w;
        SSetPort(w);
    } else {
        maccfocus = nullptr;
    }
    // Deactivating with drop 0 leaves the flag alone, so a window can lose maccfocus and still
    // look active.
    if (active)
        w->wflags |= WFLAG_ACTIVE;
    else if (drop)
        w->wflags &= u16(~WFLAG_ACTIVE);
}

void WNQuit();  // event.cpp

// With no current window, or a port without colour, the answer is 2.
u32 WNNrColors() { return curwin && curwin->port.colorflag ? total_colors : 2; }

// The caller receives the shared font table itself, not a copy.
u16 WNGetFontList(uchar ***names, u16 *count) {
    *names = fontnames;
    *count = total_fonts;
    return 1;
}

namespace {
s32 family_index(clstr family) {
    if (!family || !fontnames) return -1;
    // Lengths are compared before the text, which must match exactly, case included. The index
    // found serves for both fontnames and fontinfo.
    for (u16 i = 0; i < total_fonts; i++)
        if (fontnames[i] && fontnames[i][0] == family[0] && std::equal(family + 1, family + 1 + family[0], fontnames[i] + 1))
            return i;
    return -1;
}
}  // namespace

u16 WNGetFontSizeList(u16 **sizes, u16 *count, clstr family) {
    s32 i = family_index(family);
    // On failure the caller's sizes and count are left untouched.
    if (i < 0) return 0;
    *sizes = fontinfo[i].sizes;
    *count = fontinfo[i].nsizes;
    return 1;
}

u16 WNRealFont(const fontrec *f) {
    if (!f || !f->name || !f->name[0]) return 0;
    s32 i = family_index(f->name);
    if (i < 0) return 0;
    const fontinforec &fi = fontinfo[i];
    bool sized = false;
    for (u16 k = 0; k < fi.nsizes; k++)
        if (fi.sizes[k] == f->size) sized = true;
    // The size must be listed exactly; a near size does not count.
    if (!sized) return 0;
    u16 style = f->style;
    // Three cases pass: a plain style, a style sharing bit 1 or 2 with the font, and a style with
    // none of the bits 1, 2, 32, 64 and 128. Style 3 on a font with styles 1 passes, since one
    // shared bit is enough; style 2 on that font fails, and so does style 32 alone.
    if (style == 0 || (style & fi.styles & 3) || !(style & (1 | 2 | 32 | 64 | 128))) return 1;
    return 0;
}

// ---- Creating -----------------------------------------------------------------------

// A box is transient for the front window that is shown: the window
// manager hides the transients of an icon, and a question nobody sees
// would hold the program. A box of a file dialog is the dialog's: the
// window manager keeps it above the dialog and the dialog from the keyboard.
void WNTransientForFront(Widget shell) {
    // The fallback when no listed window is viewable.
    Widget owner = top_level;
    if (Widget f = filedlg_shell(); f && XtIsRealized(f)) {
        if (shell && f != shell) XtVaSetValues(shell, XmNtransientFor, f, nullptr);
        return;
    }
    // The list runs from front to back, so the first viewable window found is the frontmost. The
    // new box must not be linked yet, or it could be chosen itself.
    for (wind *f = pwin; f; f = f->next) {
        Widget s = static_cast<Widget>(f->shellw);
        if (!s || !XtIsRealized(s)) continue;
        XWindowAttributes a{};
        // Only a successful query can rule a window out; if the attributes cannot be read, the
        // window is accepted.
        if (XGetWindowAttributes(XtDisplay(s), XtWindow(s), &a) && a.map_state != IsViewable) continue;
        owner = s;
        break;
    }
    if (shell && owner && owner != shell) XtVaSetValues(shell, XmNtransientFor, owner, nullptr);
}

void WNFocusFront() {
    wind *w = pwin;
    // Over a file dialog the keyboard goes back to the dialog.
    if (Widget f = display ? filedlg_shell() : nullptr; f && XtIsRealized(f)) {
        // With the focus following the pointer nothing is done for a file dialog: the pointer is
        // not moved.
        if (focustype == 1) XSetInputFocus(display, XtWindow(f), RevertToParent, CurrentTime);
        return;
    }
    if (!display || !w || !w->port.drawable) return;
    if (focustype == 1)
        XSetInputFocus(display, Window(w->port.drawable), RevertToParent, CurrentTime);
    else if (ignorefocus != 1)
        XWarpPointer(display, None, Window(w->port.drawable), 0, 0, 0, 0, 5, 5);
}

// Builds a shell holding a main window, a drawing area and the scroll bars its kind calls for,
// then fills in the record. It returns 0 only before any widget exists, so a failed call leaves
// nothing to take down and the record unchanged.
u16 WNCreateDocWindow(wind *w, const rctg *r, clstr title, const docfuncs *funcs, s16 kind, u16 flags) {
    if (!display || !w || !r) return 0;
    lstr copy = nullptr;
    // A null title is allowed and stays null in the record; only a failed copy ends the call.
    if (title && !(copy = stralloc(title))) return 0;
    s32 width = extent(r->left, r->right, 60), height = extent(r->top, r->bottom, 60);
    // The sliders start at a fifth of the length, rounded: a height of 402 gives 80.4, so 80.
    int vslider = int(float(height) * 0.2f + 0.5f), hslider = int(float(width) * 0.2f + 0.5f);
    s16 left = r->left, top = r->top;
    bool iconic = flags & WN_ICONIC;

    unsigned long icon = 0;
    switch (kind) {
        case WKIND_SHEET: icon = SS_icon; break;
        case WKIND_CLIPVIEW: icon = CB_icon; break;
        case WKIND_HELP: icon = HP_icon; break;
        case WKIND_SCRIPT: icon = SC_icon; break;
        default: break;
    }
    char geometry[32];
    // The sign is always a plus, so a left edge of -5 becomes "+-5", five pixels beyond the left
    // of the screen; "-5" alone would count from the right edge.
    snprintf(geometry, sizeof geometry, "+%d+%d", left, top);
    // The argument list stores pointers into geometry and name, so both have to live until the
    // shell has been created.
    std::string name = external(copy);
    Arg a[16];
    int n = 0;
    if (icon) XtSetArg(a[n], XmNiconPixmap, icon), n++;
    XtSetArg(a[n], XmNiconic, iconic ? True : False), n++;
    XtSetArg(a[n], XmNgeometry, geometry), n++;
    // Motif must not destroy the shell on its own when the window manager asks for a close;
    // delete_callback decides what happens.
    XtSetArg(a[n], XmNdeleteResponse, XmDO_NOTHING), n++;
    XtSetArg(a[n], XmNwidth, Dimension(width)), n++;
    XtSetArg(a[n], XmNheight, Dimension(height)), n++;
    n = colour_args(a, n);
    XtSetArg(a[n], XmNallowShellResize, False), n++;
    XtSetArg(a[n], XmNtitle, name.c_str()), n++;
    XtSetArg(a[n], XmNiconName, name.c_str()), n++;
    Widget shell = XtAppCreateShell(name.c_str(), "New window", applicationShellWidgetClass, display, a, Cardinal(n));
    attach(shell, with_enter(BOARD_EVENTS));

    Widget main = XtVaCreateManagedWidget("main1", xmMainWindowWidgetClass, shell, XmNx, left, XmNy, top, XmNwidth,
                                          Dimension(width), XmNheight, Dimension(height), XmNforeground,
                                          foreground_pixel, XmNbackground, background_pixel, XmNtopShadowColor,
                                          topShadowColor_pixel, XmNbottomShadowColor, bottomShadowColor_pixel,
                                          nullptr);
    attach(main, KeyPressMask | StructureNotifyMask);
    // Created unmanaged, so that its translations are in place before it is managed.
    Widget area = XtVaCreateWidget("workwidget", xmDrawingAreaWidgetClass, main, XmNx, left, XmNy, top, XmNwidth,
                                   Dimension(width), XmNheight, Dimension(height), XmNborderWidth, 2,
                                   XmNforeground, foreground_pixel, XmNbackground, background_pixel,
                                   XmNtopShadowColor, topShadowColor_pixel, XmNbottomShadowColor,
                                   bottomShadowColor_pixel, nullptr);
    // The area goes along as client data because its window is the drawable by which
    // delete_callback finds the record.
    XmAddWMProtocolCallback(shell, wm_delete(), reinterpret_cast<XtCallbackProc>(delete_callback), area);
    // The area holds no widgets to move between: the toolkit's traversal on
    // the arrows, Home and Tab would cost a round trip to the server a key.
    static XtTranslations keys = XtParseTranslationTable(
        ":<Key>osfUp: DrawingAreaInput()\n:<Key>osfDown: DrawingAreaInput()\n"
        ":<Key>osfLeft: DrawingAreaInput()\n:<Key>osfRight: DrawingAreaInput()\n"
        ":<Key>osfBeginLine: DrawingAreaInput()\ns<Key>Tab: DrawingAreaInput()\n~s<Key>Tab: DrawingAreaInput()");
    XtOverrideTranslations(area, keys);
    XtManageChild(area);

    Widget vbar = nullptr, hbar = nullptr;
    auto make_bar = [&](const char *bname, unsigned char orient, int length, int slider) {
        // Motif requires the slider to fit between minimum and maximum. A length of 400 with a
        // slider of 80 gives a maximum of 320; for very short lengths both values are held at 1 or
        // more.
        int max = std::max(length - slider, 1);
        slider = std::clamp(slider, 1, max);
        Widget b = XtVaCreateManagedWidget(bname, xmScrollBarWidgetClass, main, XmNvalue, 0, XmNminimum, 0,
                                           XmNmaximum, max, XmNorientation, orient, XmNsliderSize, slider,
                                           XmNincrement, 1, XmNpageIncrement, slider, XmNborderWidth, 2,
                                           // A click on the bar leaves the keyboard with the window.
                                           XmNtraversalOn, False,
                                           XmNforeground, foreground_pixel, XmNbackground, background_pixel,
                                           XmNtopShadowColor, topShadowColor_pixel, XmNbottomShadowColor,
                                           bottomShadowColor_pixel, nullptr);
        for (const char *cb : {XmNincrementCallback, XmNdecrementCallback, XmNpageIncrementCallback,
                               XmNpageDecrementCallback, XmNdragCallback, XmNvalueChangedCallback,
                               XmNtoTopCallback, XmNtoBottomCallback})
            XtAddCallback(b, cb, reinterpret_cast<XtCallbackProc>(scrollCB), nullptr);
        return b;
    };
    // A WKIND_CLIPVIEW window has no scroll bars and a WKIND_HELP window only the vertical one.
    // The missing bars stay null in the record.
    if (kind != WKIND_CLIPVIEW) {
        vbar = make_bar("vscrollbar", XmVERTICAL, height, vslider);
        if (kind != WKIND_HELP) hbar = make_bar("hscrollbar", XmHORIZONTAL, width, hslider);
    }
    XmMainWindowSetAreas(main, nullptr, nullptr, hbar, vbar, area);

    XtRealizeWidget(shell);
    Window sw = XtWindow(shell);
    // Existing hints are read and extended rather than replaced, which keeps the icon and initial
    // state the toolkit may have put there.
    if (XWMHints *h = XGetWMHints(display, sw)) {
        h->flags |= InputHint;
        h->input = True;
        XSetWMHints(display, sw, h);
        XFree(h);
    } else {
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(display, sw, &hints);
    }
    XSetWindowAttributes wa{};
    // On a resize the server keeps the old contents at the top left corner instead of discarding
    // them.
    wa.bit_gravity = NorthWestGravity;
    wa.win_gravity = NorthWestGravity;
    XChangeWindowAttributes(display, sw, CWBitGravity | CWWinGravity, &wa);

    // Keys typed anywhere in the window, over its scroll bars too, go to
    // the drawing area.
    XtSetKeyboardFocus(shell, area);
    w->port.drawable = XtWindow(area);
    // An iconic or off-screen window would get no exposure and cost the full two seconds. The
    // record is not linked yet and the area has no Process_Event handler, so events dispatched
    // during this wait cannot lead to w through either.
    if (!iconic && on_screen(top, left, width, height)) WNWaitForExpose(w->port.drawable);
    attach(area, AREA_EVENTS);

    if (!w->port.cliprgn) w->port.cliprgn = asreg(newregion());
    w->shellw = shell;
    XSizeHints *sh = XAllocSizeHints();
    if (sh) {
        sh->flags = USPosition | PPosition | PMinSize;
        sh->x = left;
        sh->y = top;
        // The same 60 pixels that extent applied to the opening size.
        sh->min_width = 60;
        sh->min_height = 60;
        XSetWMNormalHints(display, sw, sh);
        XFree(sh);
    }
    w->updrgn = asreg(newregion());
    w->paintrgn = asreg(newregion());
    for (s16 &z : w->zoomrect) z = 0;

    // This has to come before link_front, while pwin still names the old front window. A modal
    // front is queued with drop 0 and keeps its active look.
    if (wind *front = pwin) queue_activation(front, 0, front->winclass == WCLASS_MODAL ? 0 : 1);
    w->winkind = u16(kind);
    link_front(w);
    w->winclass = WCLASS_DOC;
    w->mainw = main;
    w->echo = 0;
    w->title = copy;
    // With null funcs the handlers already in the record stay.
    if (funcs) w->funcs = *funcs;
    DInitPort(w);
    w->vsb = vbar;
    w->hsb = hbar;
    // Only the record is passed, so both bars must be stored in it first.
    scale_scroll_bars(w);
    queue_activation(w, 1, 1);
    // With the focus following the pointer, moving the pointer into the new shell is what brings
    // the keyboard there.
    if (focustype == 0 && ignorefocus == 0) XWarpPointer(display, None, sw, 0, 0, 0, 0, 1, 1);
    return 1;
}

namespace {

// A dialog takes keys from before it is shown: the window manager may give
// its shell the keyboard between the map and the next request, and a key
// typed at a shell that takes none passes on to the window manager's frame.
void attach_dialog(Widget shell, Widget board) {
    attach(shell, with_enter(KeyPressMask | FocusChangeMask));
    attach(board, with_enter(BOARD_EVENTS));
}

// What the two dialog constructors share once the board exists.
// Whether the dialog showed.
bool finish_dialog(wind *w, Widget board, Widget shell, const rctg *r, s32 width, s32 height) {
    // Unlike a document window, a dialog is linked and given its drawable before the wait, so
    // find_xwin can already find it for events dispatched meanwhile. The board must be realized by
    // now, or the drawable would be 0.
    w->shellw = shell;
    link_front(w);
    w->port.drawable = XtWindow(board);
    make_regions(w);
    w->mainw = w->hsb = w->vsb = nullptr;
    w->echo = 0;
    // An off-screen dialog is not waited for and counts as not shown.
    return on_screen(r->top, r->left, width, height) && WNWaitForExpose(w->port.drawable);
}

// Whether the window is mapped and all its ancestors are.
bool viewable(Window xw) {
    XWindowAttributes a{};
    // Callers test this before setting the focus, since a window with an unmapped ancestor would
    // make the server report an error.
    return XGetWindowAttributes(display, xw, &a) && a.map_state == IsViewable;
}

}  // namespace

// Opens a modal dialog and counts it in dialog_win. Each refusal comes before the count is raised,
// so a dialog that failed to open must not be closed as if it had.
u16 WNCreateDialogWindow(wind *w, const rctg *r, clstr title, const docfuncs *funcs) {
    if (XdeActive_flag == 1) return 0;
    if (!display || !w || !r) return 0;
    static const uchar none[1] = {0};
    // A null title is stored as an empty string, so the record of an open dialog has a title to
    // free.
    lstr copy = stralloc(title ? title : none);
    if (!copy) return 0;
    s32 width = extent(r->left, r->right, 1), height = extent(r->top, r->bottom, 1);
    w->title = copy;
    w->winclass = WCLASS_MODAL;
    if (funcs) w->funcs = *funcs;
    // A dialog without a title shows message 44 on screen, while the record keeps the empty title.
    std::string shown = title && title[0] ? external(title) : std::string(getcmessage(44));
    XmString xs = XmStringCreateLocalized(const_cast<char *>(shown.c_str()));
    Arg a[20];
    int n = 0;
    XtSetArg(a[n], XmNx, r->left), n++;
    XtSetArg(a[n], XmNy, r->top), n++;
    XtSetArg(a[n], XmNwidth, Dimension(width)), n++;
    XtSetArg(a[n], XmNheight, Dimension(height)), n++;
    XtSetArg(a[n], XmNnoResize, True), n++;
    XtSetArg(a[n], XmNresizePolicy, XmRESIZE_NONE), n++;
    XtSetArg(a[n], XmNdialogStyle, XmDIALOG_APPLICATION_MODAL), n++;
    XtSetArg(a[n], XmNsaveUnder, True), n++;
    XtSetArg(a[n], XmNdefaultPosition, False), n++;
    XtSetArg(a[n], XmNborderWidth, 1), n++;
    XtSetArg(a[n], XmNdialogTitle, xs), n++;
    n = colour_args(a, n);
    Widget board = XmCreateBulletinBoardDialog(top_level, const_cast<char *>("dialog"), a, Cardinal(n));
    // Motif makes a dialog shell around the board and returns the board, hence XtParent for the
    // shell. Managing the board below realizes and pops up both.
    Widget shell = XtParent(board);
    // The window manager keeps the dialog above the window it belongs to.
    WNTransientForFront(shell);
    attach_dialog(shell, board);
    XtManageChild(board);
    w->winkind = WKIND_DIALOG;
    // Under explicit focus the dialog takes the keyboard once it shows,
    // before its loop begins: keys typed until the window manager hands it
    // over would reach the window behind, outside the dialog.
    if (finish_dialog(w, board, shell, r, width, height) && focustype == 1 && viewable(w->port.drawable))
        XSetInputFocus(display, Window(w->port.drawable), RevertToParent, CurrentTime);
    XmStringFree(xs);
    XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    if (XtIsRealized(shell)) XRaiseWindow(display, XtWindow(shell));
    // Unlike WNCreateDocWindow, this queues no entry for the previous front window; both entries
    // are for the dialog, with drop 0.
    queue_activation(w, 0, 0);
    DInitPort(w);
    queue_activation(w, 1, 0);
    // WNCloseWindow takes this back for a window of class WCLASS_MODAL.
    dialog_win++;
    return 1;
}

// Opens a dialog that leaves the other windows usable: it is not counted in dialog_win, and the
// focus is not set here even when it shows.
u16 WNCreateModelessWindow(wind *w, const rctg *r, clstr title, const docfuncs *funcs) {
    if (!display || !w || !r) return 0;
    lstr copy = nullptr;
    if (title && !(copy = stralloc(title))) return 0;
    s32 width = extent(r->left, r->right, 1), height = extent(r->top, r->bottom, 1);
    w->title = copy;
    w->winclass = WCLASS_MODELESS;
    if (funcs) w->funcs = *funcs;
    std::string name = external(title);
    std::string shown = title && title[0] ? name : std::string(getcmessage(45));
    // An untitled window uses message 45 as its widget name too, so that the name is not empty.
    if (name.empty()) name = shown;
    Widget shell = XtVaAppCreateShell(name.c_str(), name.c_str(), transientShellWidgetClass, display, XmNtransientFor,
                                      top_level, XmNx, r->left, XmNy, r->top, XmNwidth, Dimension(width), XmNheight,
                                      Dimension(height), XmNdeleteResponse, XmDO_NOTHING, XmNtitle, shown.c_str(),
                                      XmNiconName, shown.c_str(), nullptr);
    Widget board = XtVaCreateManagedWidget(
        "dialog", xmBulletinBoardWidgetClass, shell, XmNx, 0, XmNy, 0, XmNwidth, Dimension(width), XmNheight,
        Dimension(height), XmNnoResize, True, XmNresizePolicy, XmRESIZE_NONE, XmNdefaultPosition, False,
        XmNborderWidth, 1, XmNforeground, foreground_pixel, XmNbackground, background_pixel, XmNtopShadowColor,
        topShadowColor_pixel, XmNbottomShadowColor, bottomShadowColor_pixel, nullptr);
    // The board's window becomes the drawable, so delete_callback can find the record through it.
    XmAddWMProtocolCallback(shell, wm_delete(), reinterpret_cast<XtCallbackProc>(delete_callback), board);
    attach_dialog(shell, board);
    XtRealizeWidget(shell);
    w->winkind = WKIND_MODELESS;
    finish_dialog(w, board, shell, r, width, height);
    queue_activation(w, 0, 0);
    DInitPort(w);
    queue_activation(w, 1, 0);
    return 1;
}

// ---- The first exposure ---------------------------------------------------------------

namespace {
// XCheckIfEvent runs this while it holds the event queue, so it must not call Xlib.
Bool of_window(Display *, XEvent *e, XPointer arg) { return e->xany.window == *reinterpret_cast<Window *>(arg); }

void measure_frame(Window xw) {
    // Set before anything can fail: an unsuccessful measurement is not repeated, and the two sizes
    // keep their values.
    Border_Set = 1;
    if (!mwm_running) {
        Frame_Border = Title_Frame_Border = 0;
        return;
    }
    // Measured at the window's shell, so that the drawing area's own border
    // and place inside the shell do not count as frame.
    Widget wg = XtWindowToWidget(display, xw);
    while (wg && !XtIsShell(wg)) wg = XtParent(wg);
    if (wg && XtIsRealized(wg)) xw = XtWindow(wg);
    int x = 0, y = 0;
    Window child = 0;
    // Yields the shell's origin in root coordinates and the child of the root at that point, which
    // is taken as the window manager's frame.
    if (!XTranslateCoordinates(display, xw, Window(rootwin), 0, 0, &x, &y, &child) || !child) return;
    Window root;
    int fx, fy;
    unsigned fw, fh, fb, fd;
    if (!XGetGeometry(display, child, &root, &fx, &fy, &fw, &fh, &fb, &fd)) return;
    // With the shell's origin at 108,130 and the frame's corner at 100,100, the border is 8 and
    // the title with its frame 30.
    Frame_Border = x - fx;
    Title_Frame_Border = y - fy;
}
}  // namespace

// Returns 1 once an exposure for the window has arrived, or 0 after about two seconds. Events of
// other windows stay queued in their order.
u16 WNWaitForExpose(unsigned long xw) {
    if (!display || !xw) return 0;
    Window win = Window(xw);
    u64 end = window_clock_ms() + 2000;
    for (;;) {
        XEvent e;
        if (XCheckIfEvent(display, &e, of_window, reinterpret_cast<XPointer>(&win))) {
            if (e.type == Expose) {
                // The exposure is put back at the head of the queue so that the main loop still
                // paints from it. The function must then return, as another pass would find the
                // same event again.
                XPutBackEvent(display, &e);
                if (!Border_Set) measure_frame(win);
                return 1;
            }
            XtDispatchEvent(&e);
            continue;
        }
        u64 now = window_clock_ms();
        if (now >= end) return 0;
        // The request to map the window may still sit in the output buffer; without the flush the
        // wait could be for something the server has not been told.
        XFlush(display);
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        // Sleeps at most 20 ms a time, or less near the deadline: 7 ms left means 7. Whatever ends
        // the sleep, the loop looks at the queue and the clock again.
        poll(&p, 1, int(std::min<u64>(end - now, 20)));
        // Reads what has arrived on the connection into the queue without blocking.
        XEventsQueued(display, QueuedAfterReading);
    }
}

// ---- Closing ---------------------------------------------------------------------------

u16 WNWithin(unsigned long xw, unsigned long top, unsigned long also) {
    Window w = Window(xw);
    // Climbs from the window towards the root. None and PointerRoot, which a focus query can
    // return, are no real windows and give 0; the climb ends after 64 levels at the latest.
    for (int i = 0; display && w && w != PointerRoot && i < 64; i++) {
        if (w == Window(top) || (also && w == Window(also))) return 1;
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display, w, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (parent == root) return 0;
        w = parent;
    }
    return 0;
}

namespace {
// The keyboard focus is in w's shell or a window inside it.
bool holds_focus(const wind *w) {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(display, &f, &revert);
    const Widget sh = static_cast<Widget>(w->shellw);
    // Without a realized shell, the drawing area alone is tested.
    return WNWithin(f, sh && XtIsRealized(sh) ? XtWindow(sh) : w->port.drawable, w->port.drawable);
}

// The pointer is within w's shell on the screen.
bool under_pointer(const wind *w) {
    const Widget sh = static_cast<Widget>(w->shellw);
    if (!sh || !XtIsRealized(sh)) return false;
    Window root = 0, child = 0;
    int px = 0, py = 0, x = 0, y = 0;
    unsigned mask = 0;
    XWindowAttributes a{};
    // The query fails when the pointer is on another screen, which counts as not under it.
    if (!XQueryPointer(display, XtWindow(sh), &root, &child, &px, &py, &x, &y, &mask) ||
        !XGetWindowAttributes(display, XtWindow(sh), &a) || a.map_state != IsViewable)
        return false;
    // The position is relative to the shell, so 0 to width - 1 is inside. Windows stacked above
    // are not considered.
    return x >= 0 && y >= 0 && x < a.width && y < a.height;
}
}  // namespace

// Takes down all that the window layer holds for w but does not free the record, which is still
// read near the end and remains its owner's.
void WNCloseWindow(wind *w) {
    if (!w) return;
    // From here on pwin is the window that comes to the front, which the focus and activation
    // steps below rely on.
    unlink(w);
    for (struct _XRegion **rp : {&w->port.cliprgn, &w->updrgn, &w->paintrgn})
        if (*rp) {
            XDestroyRegion(reinterpret_cast<Region>(*rp));
            *rp = nullptr;
        }
    if (maccfocus == w) maccfocus = nullptr;
    if (save_window && save_window == w->port.drawable) save_window = 0;
    // A button press held in this window is forgotten, as its release can no longer be handled
    // there.
    if (misdown && curwin == w) misdown = 0;
    if (display) {
        Widget sh = static_cast<Widget>(w->shellw);
        // The keyboard goes to the window in front before this one goes: a
        // server that reverts the focus of a vanished window drops the keys
        // typed until the window manager hands the focus on. A dialog may
        // not hold it yet, the window manager giving it late. With the
        // focus following the pointer the same holds while the window
        // manager's frame of this window stays under the pointer: the keys
        // go to the front window when it lies under the pointer.
        if (focustype == 1 && pwin && (w->winclass == WCLASS_MODAL || holds_focus(w)))
            WNFocusFront();
        else if (focustype == 0 && pwin && pwin->port.drawable && holds_focus(w) && under_pointer(pwin))
            XSetInputFocus(display, Window(pwin->port.drawable), RevertToPointerRoot, CurrentTime);
        if (sh && XtIsRealized(sh)) {
            XUnmapSubwindows(display, XtWindow(sh));
            XUnmapWindow(display, XtWindow(sh));
        }
        if (w->port.drawable) XUnmapWindow(display, Window(w->port.drawable));
        // Children come before their parents: destroying the shell first could leave the pointers
        // to the bars and the main window dangling.
        for (void *wg : {w->vsb, w->hsb, w->mainw, w->shellw})
            if (wg) XtDestroyWidget(static_cast<Widget>(wg));
    }
    w->vsb = w->hsb = w->mainw = w->shellw = nullptr;
    flushWindowQ(w);
    if_free(&w->title);
    sys_config = 0;
    if (!pwin) {
        SSetPort(nullptr);
        // When the last window goes and there is no maccmenubar, the text of message 169 is run as
        // a command.
        if (!maccmenubar) sscommand(getcmessage(169));
    }
    DKillPort(w);
    // dialog_win still includes a dialog being closed: closing the only one reads 1 here and
    // passes drop 0, and the count falls to 0 afterwards.
    if (pwin) queue_activation(pwin, 1, dialog_win == 0 ? 1 : 0);
    // The test for zero keeps the unsigned count from wrapping to 65535.
    if (w->winclass == WCLASS_MODAL && dialog_win) dialog_win--;
    modalloop(nullptr, nullptr, -1);
}

void delete_callback(Widget, void *client, void *) {
    // While a modal or file dialog is open, the window manager's close is ignored.
    if (dialog_win) return;
    Widget cw = static_cast<Widget>(client);
    if (!cw || !XtIsRealized(cw)) return;
    wind *w = find_xwin(XtWindow(cw));
    if (!w) return;
    // The window is moved to the front of the list before its handler runs, so a handler that
    // works on pwin gets the window being closed. Its activation handler is not called for this.
    unlink(w);
    link_front(w);
    // A close handler takes the place of WNCloseWindow and so may leave the window open.
    if (w->funcs.close)
        w->funcs.close(w);
    else
        WNCloseWindow(w);
}

void WNChangeWindowName(wind *w, clstr name) {
    if (!w || !name) return;
    // The record's title changes even when there is no shell to show it; if the copy fails, the
    // name on screen stays as well.
    if (!restralloc(&w->title, name)) return;
    if (!display || !w->shellw) return;
    Widget sh = static_cast<Widget>(w->shellw);
    if (!XtIsRealized(sh)) return;
    std::string ext = external(name);
    XStoreName(display, XtWindow(sh), ext.c_str());
    XSetIconName(display, XtWindow(sh), ext.c_str());
}

wind *find_xwin(unsigned long xw) {
    // Records without a drawable hold 0, so a search for 0 would return one of them.
    if (!xw) return nullptr;
    for (wind *w = pwin; w; w = w->next)
        if (w->port.drawable == xw) return w;
    return nullptr;
}

void reset_window_state() {
    // Only the list heads are forgotten; no window is closed or freed. Border_Set and the measured
    // frame sizes also remain, so the frame is not measured again.
    pwin = maccfocus = nullptr;
    deskrctg = rctg{};
    dialog_win = 0;
    XdeActive_flag = set_active = sys_config = 0;
    reset_ownqueue();
    window_clock_ms = monotonic_ms;
}
