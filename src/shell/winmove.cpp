// Moving, sizing and zooming windows, and the configure reports.
#include "shell/winmove.h"

#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <Xm/Xm.h>

#include <algorithm>

#include "graphics/graphics.h"
#include "shell/scrollbar.h"
#include "shell/startup.h"
#include "shell/window.h"

namespace {

// Turns move, size and zoom requests into changes of the shell widget, and turns the X server's
// and window manager's configure reports back into calls of the window's move and size slots. The
// two directions share the echo bits: a request sets bit 1 (move) or 2 (size), and the next
// matching report clears it instead of calling a slot. While a slot runs for a report, sys_config
// is 1, so the same move and size functions then only refresh the port and scroll bars. The cfg
// fields hold the last known inner geometry in pixels, and a non-zero zoomrect width marks a
// window as maximised here.
Widget shell_of(wind *w) { return static_cast<Widget>(w->shellw); }
bool is_doc(wind *w) { return w->winclass == WCLASS_DOC; }
Position cutpos(s32 v) { return Position(std::clamp<s32>(v, -32768, 32767)); }
// Keeps a size within 60 to 32767, so the unsigned Dimension cannot wrap: -5 and 40 both give 60,
// 40000 gives 32767.
Dimension cutsize(s32 v) { return Dimension(std::clamp<s32>(v <= 0 ? 60 : std::max(v, 60), 60, 32767)); }
s16 cut16(s32 v) { return s16(std::clamp<s32>(v, -32768, 32767)); }

// The shell window's WM_STATE (1 normal, 3 iconic), 0 when unset.
long wm_state(wind *w) {
    Widget sh = shell_of(w);
    if (!display || !sh || !XtIsRealized(sh)) return 0;
    Atom a = XInternAtom(display, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    long state = 0;
    if (XGetWindowProperty(display, XtWindow(sh), a, 0, 2, False, a, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
        // Xlib hands back format 32 data as an array of C longs, even where a long has 64 bits,
        // hence the cast to long.
        if (format == 32 && n >= 1) state = reinterpret_cast<long *>(data)[0];
        XFree(data);
    }
    return state;
}

// The shell's place and size as the toolkit knows them.
void shell_geometry(wind *w, s32 *x, s32 *y, s32 *width, s32 *height) {
    // The toolkit writes through these pointers at the resource's own width, so the variables must
    // be Position and Dimension, not s32. Without a shell all four stay 0.
    Position px = 0, py = 0;
    Dimension pw = 0, ph = 0;
    if (Widget sh = shell_of(w)) XtVaGetValues(sh, XmNx, &px, XmNy, &py, XmNwidth, &pw, XmNheight, &ph, nullptr);
    *x = px, *y = py, *width = pw, *height = ph;
}

// The border width of the window manager's frame around the shell (0 when
// the shell is not reparented). A window manager places the frame's inside
// at a requested position, so a request for a frame corner adds it.
s32 frame_border_width(Window xw) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window top = xw;
    // Climbs from the shell to the ancestor just below the root, which is the outermost frame. The
    // depth limit bounds the number of server round trips.
    for (int depth = 0; depth < 16; depth++) {
        if (!XQueryTree(display, top, &root, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        if (!parent || parent == root) break;
        top = parent;
    }
    if (top == xw) return 0;
    int x, y;
    unsigned width, height, border, d;
    if (!XGetGeometry(display, top, &root, &x, &y, &width, &height, &border, &d)) return 0;
    return s32(border);
}

// Runs the window's move or size slot (or the default) for a report.
void call_slot(wind *w, void (*slot)(wind *, coor), void (*fallback)(wind *, coor), coor c) {
    // With the flag set, a slot that calls WNMoveWindow or WNSizeWindow sends no new request, so a
    // report cannot set off another one.
    sys_config = 1;
    (slot ? slot : fallback)(w, c);
    sys_config = 0;
}

// A reported move to (x, y) on the screen.
void reported_move(wind *w, s32 x, s32 y, bool first) {
    // This report answers the program's own move: it uses up the bit and reaches no slot.
    if (w->echo & 1) {
        w->echo &= u16(~1u);
        return;
    }
    w->lastx = x;
    w->lasty = y;
    // Goes from the inside's screen position to the frame corner relative to the desk, the form
    // WNMoveWindow takes. With a desk left of 10 and a frame of 5, a reported x of 115 gives 100.
    coor rel = mkcoor(cut16(x - (deskrctg.left + Frame_Border)), cut16(y - (deskrctg.top + Title_Frame_Border)));
    if (!first) call_slot(w, w->funcs.move, WNMoveWindow, rel);
    sys_config = 0;
}

}  // namespace

// ---- Configure reports --------------------------------------------------------------

void doConfigureEvent(wind *w, Widget widget, XEvent *e) {
    if (!w || !e || e->type != ConfigureNotify || !display) return;
    bool move = false, size = false, sizemove = false, first = false;
    s32 tx = 0, ty = 0;
    const XConfigureEvent &c = e->xconfigure;
    // A real event comes from the server and carries the size of a document's main widget. A sent
    // one comes from the window manager, about the shell, with its position on the screen.
    if (!c.send_event) {
        if (!is_doc(w) || !w->mainw || widget != static_cast<Widget>(w->mainw)) return;
        size = true;
        Window child = 0;
        int rx = 0, ry = 0;
        // The position in a real event is relative to the parent window, so the screen position
        // has to be asked for.
        XTranslateCoordinates(display, c.window, Window(rootwin), 0, 0, &rx, &ry, &child);
        tx = rx, ty = ry;
        w->cfgx = cut16(tx);
        w->cfgy = cut16(ty);
        w->cfgw = cut16(c.width);
        w->cfgh = cut16(c.height);
        // Dragging the left or top edge moves the origin as well as the size, so the move slot
        // runs before the size slot.
        if (tx != w->lastx || ty != w->lasty) sizemove = true;
    } else {
        if (!w->shellw || widget != shell_of(w)) return;
        // Must be read before the cfg fields are filled below. The first report only records the
        // place and calls no move slot.
        first = w->cfgw == 0 && w->cfgh == 0;
        w->cfgx = cut16(c.x);
        w->cfgy = cut16(c.y);
        w->cfgw = cut16(c.width);
        w->cfgh = cut16(c.height);
        if (c.x != w->lastx || c.y != w->lasty) move = true;
        tx = c.x, ty = c.y;
    }
    if (move) reported_move(w, tx, ty, first);
    if (sizemove) reported_move(w, tx, ty, false);
    if (size) {
        if (w->echo & 2) {
            w->echo &= u16(~2u);
        } else {
            // Adds the frame that WNSizeWindow takes off again: with a frame of 5 and a title of
            // 25, an inside of 400 by 300 is passed as 410 by 330.
            coor s = mkcoor(cut16(w->cfgw + 2 * Frame_Border), cut16(w->cfgh + Frame_Border + Title_Frame_Border));
            call_slot(w, w->funcs.size, WNSizeWindow, s);
        }
    }
}

// ---- The program's moves and sizes --------------------------------------------------

void WNSizeWindow(wind *w, coor size) {
    if (!w) return;
    if (!sys_config) {
        s32 width = coor_h(size), height = coor_v(size);
        if (is_doc(w)) {
            width -= 2 * Frame_Border;
            height -= Frame_Border + Title_Frame_Border;
        }
        Dimension nw = cutsize(width), nh = cutsize(height);
        Widget sh = shell_of(w);
        if (!display || !sh) return;
        s32 x, y, cw, ch;
        shell_geometry(w, &x, &y, &cw, &ch);
        // Already this size: nothing at all.
        if (cw == nw && ch == nh) return;
        XtVaSetValues(sh, XmNwidth, nw, XmNheight, nh, nullptr);
        XSync(display, False);
        XSync(display, False);
        // XSync with False leaves the report in the queue, so the bit is set before the dispatch
        // can see it. The early return above must not set it, or the user's next resize would be
        // swallowed.
        w->echo |= 2;
    }
    DInitPort(w);
    if (is_doc(w) && w->winkind != WKIND_CLIPVIEW) size_scroll_bars(w);
    sys_config = 0;
}

void WNMoveWindow(wind *w, coor position) {
    if (!w) return;
    if (!sys_config) {
        Widget sh = shell_of(w);
        if (!display || !sh || !XtIsRealized(sh)) return;
        XRaiseWindow(display, XtWindow(sh));
        XSync(display, False);
        // The frame's corner goes where asked: with a window manager the
        // request names the frame (its inside, within its border); without
        // one, the window itself.
        s32 x = coor_h(position), y = coor_v(position);
        if (is_doc(w)) x += deskrctg.left, y += deskrctg.top;
        if (mwm_running) {
            s32 bw = frame_border_width(XtWindow(sh));
            x += bw, y += bw;
        }
        // The shell itself moves (also for document windows); the window
        // manager's report of it is swallowed as the echo.
        XtVaSetValues(sh, XmNx, cutpos(x), XmNy, cutpos(y), nullptr);
        XSync(display, False);
        w->echo |= 1;
    }
    DInitPort(w);
}

void WNZoomWindow(wind *w, s16 how) {
    if (!w || !display || !shell_of(w) || !XtIsRealized(shell_of(w))) return;
    Window sw = XtWindow(shell_of(w));
    if (how == 1) {
        s32 x, y, width, height;
        shell_geometry(w, &x, &y, &width, &height);
        // Saves top, left, height and width of the whole frame, in that order, before the move and
        // size below change them.
        w->zoomrect[0] = cut16(y - Title_Frame_Border);
        w->zoomrect[1] = cut16(x - Frame_Border);
        w->zoomrect[2] = cut16(height + Frame_Border + Title_Frame_Border);
        w->zoomrect[3] = cut16(width + 2 * Frame_Border);
        WNMoveWindow(w, mkcoor(0, 0));
        WNSizeWindow(w, mkcoor(cut16(deskrctg.right - deskrctg.left + 2 * Frame_Border + 1),
                               cut16(Title_Frame_Border + (deskrctg.bottom - deskrctg.top) + Frame_Border + 1)));
    } else if (how == 2) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = sw;
        e.xclient.message_type = XInternAtom(display, "WM_CHANGE_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = IconicState;
        XSendEvent(display, Window(rootwin), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display);
    } else {
        // An iconic window is only mapped again and zoomrect is kept, so one that was maximised
        // before needs a second restore to get its old place back.
        if (wm_state(w) == IconicState) {
            XMapWindow(display, sw);
            XFlush(display);
        } else if (w->zoomrect[3]) {
            // The saved corner is in screen coordinates, and WNMoveWindow adds the desk's origin
            // for a document, so it is taken off here.
            WNMoveWindow(w, mkcoor(cut16(w->zoomrect[1] - deskrctg.left), cut16(w->zoomrect[0] - deskrctg.top)));
            WNSizeWindow(w, mkcoor(w->zoomrect[3], w->zoomrect[2]));
            // Cleared only after both calls have used the values; a zero width means not
            // maximised.
            for (s16 &z : w->zoomrect) z = 0;
            DInitPort(w);
        }
    }
}

void WNGetWindowLocSize(wind *w, rctg *out, u16 *state) {
    if (!w) return;
    // No report has come yet, so the toolkit's values stand in. Storing them also means that the
    // next sent report no longer counts as the first in doConfigureEvent.
    if (w->cfgw == 0 && w->cfgh == 0 && display) {
        XSync(display, False);
        XSync(display, False);
        s32 x, y, width, height;
        shell_geometry(w, &x, &y, &width, &height);
        XSync(display, False);
        w->cfgx = cut16(x);
        w->cfgy = cut16(y);
        w->cfgw = cut16(width);
        w->cfgh = cut16(height);
    }
    if (out) {
        s16 dx = s16(screen_dpix), dy = s16(screen_dpiy);
        out->top = s2t(cut16(w->cfgy - Title_Frame_Border), dy);
        out->left = s2t(cut16(w->cfgx - Frame_Border), dx);
        out->bottom = s2t(w->cfgh, dy);
        out->right = s2t(w->cfgw, dx);
    }
    // Old zoomed and iconic bits are dropped before the new ones are set, and both may be set
    // together: 0xC003 becomes 0x0003, then 0x8003 for a window that is only zoomed.
    if (state) {
        *state &= 0x3FFF;
        long s = wm_state(w);
        if (s == 2 || w->zoomrect[3]) *state |= WN_ZOOMED;  // maximised by the window manager or here
        if (s == IconicState) *state |= WN_ICONIC;
    }
}
