// The About box: a small modal box with the logo, the version and the
// credit lines, closed by any key or button.
#include "shell/about.h"

#include <Xm/BulletinB.h>
#include <Xm/DialogS.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>
#include <X11/Xlib.h>

#include <cstring>

#include "graphics/graphics.h"
#include "lib/messages.h"
#include "lib/ustr.h"
#include "lib/xlate.h"
#include "shell/resources.h"
#include "shell/startup.h"

namespace {

u16 about_open = 0, about_done = 0;
GC about_gc = nullptr;
Widget about_dialog = nullptr;
Pixmap logo = 0;
u32 about_draws = 0;

enum { LOGO_W = 120, LOGO_H = 100 };
// The axes of the texts: the logo's middle (it stands at x 30), and the
// middle of the box's 500 pixels right of the logo.
enum { VERSION_AXIS = 30 + LOGO_W / 2, CREDIT_AXIS = (30 + LOGO_W + 500) / 2 };

// The logo: a bold "V" over a bar, as an X bitmap built once.
Pixmap make_logo(Window w) {
    static unsigned char bits[(LOGO_W / 8) * LOGO_H];
    std::memset(bits, 0, sizeof bits);
    for (int y = 0; y < LOGO_H; y++) {
        for (int x = 0; x < LOGO_W; x++) {
            // two slanted strokes meeting at the bottom centre
            double t = double(y) / (LOGO_H - 1);
            double left = 4 + t * (double(LOGO_W) / 2.0 - 4), right = LOGO_W - 5 - t * (double(LOGO_W) / 2.0 - 4);
            bool on = (x >= left - 9 && x <= left + 9) || (x >= right - 9 && x <= right + 9) || y < 6;
            if (on) bits[y * (LOGO_W / 8) + x / 8] |= u8(1 << (x % 8));
        }
    }
    return XCreateBitmapFromData(display, w, reinterpret_cast<char *>(bits), LOGO_W, LOGO_H);
}

// The font named by message n, else "fixed"; null when neither loads.
XFontStruct *load_font(s16 n) {
    XFontStruct *f = XLoadQueryFont(display, getcmessage(n));
    if (!f) f = XLoadQueryFont(display, "fixed");
    return f;
}

// Message n (at most max characters) centred on the axis x: its ink's
// left and right edges equally far from it.
void text_at(Window w, XFontStruct *f, int x, int y, s16 n, size_t max = 255) {
    uchar t[LSTR_BUF + 1];
    clstr m = getmessage(n);
    size_t len = m[0] < max ? m[0] : max;
    std::memcpy(t, m + 1, len);
    wc2ec(t, u32(len), 1);
    int dir = 0, ascent = 0, descent = 0;
    XCharStruct ink{};
    XTextExtents(f, reinterpret_cast<char *>(t), int(len), &dir, &ascent, &descent, &ink);
    XDrawString(display, w, about_gc, x - (ink.lbearing + ink.rbearing) / 2, y, reinterpret_cast<char *>(t), int(len));
}

unsigned long rgb(u8 r, u8 g, u8 b) {
    drcolor c = drcolor(r) | drcolor(g) << 8 | drcolor(b) << 16 | drcolor(1) << 24;
    return mapColor(c);
}

void draw_box(Window w) {
    about_draws++;
    if (!logo) logo = make_logo(w);
    if (!logo) return;
    unsigned long green = rgb(7, 98, 0), light = rgb(0, 156, 0), dark = rgb(0, 51, 0);
    XSetFunction(display, about_gc, GXcopy);
    XSetFillStyle(display, about_gc, FillSolid);
    XSetForeground(display, about_gc, green);
    XSetBackground(display, about_gc, background_pixel);
    XCopyPlane(display, logo, w, about_gc, 0, 0, LOGO_W, LOGO_H, 30, 45, 1);
    XPoint mask[6] = {{30, 45}, {89, 145}, {149, 45}, {150, 145}, {150, 145}, {30, 145}};
    XSetForeground(display, about_gc, background_pixel);
    XFillPolygon(display, w, about_gc, mask, 6, Complex, CoordModeOrigin);

    // The lines at the heights of the fixed tables, each centred: the
    // version under the logo, the credits in the room right of it.
    XSetForeground(display, about_gc, BlackPixel(display, DefaultScreen(display)));
    if (XFontStruct *f = load_font(191)) {
        XSetFont(display, about_gc, f->fid);
        text_at(w, f, VERSION_AXIS, 170, 115);
        text_at(w, f, VERSION_AXIS, 185, 116);
        text_at(w, f, VERSION_AXIS, 200, 196, 14);
        XFreeFont(display, f);
    }
    static const int cy[9] = {30, 55, 80, 105, 150, 165, 180, 195, 210};
    static const s16 first[4] = {107, 108, 197, 109};
    if (XFontStruct *f = load_font(190)) {
        XSetFont(display, about_gc, f->fid);
        for (int i = 0; i < 4; i++) text_at(w, f, CREDIT_AXIS, cy[i], first[i]);
        XFreeFont(display, f);
    }
    if (XFontStruct *f = load_font(190)) {
        XSetFont(display, about_gc, f->fid);
        for (int i = 0; i < 5; i++) text_at(w, f, CREDIT_AXIS, cy[4 + i], s16(110 + i));
        XFreeFont(display, f);
    }
    XSetLineAttributes(display, about_gc, 2, LineSolid, CapProjecting, JoinBevel);
    XSetForeground(display, about_gc, dark);
    XDrawLine(display, w, about_gc, 149, 45, 89, 145);
    XPoint poly[3] = {{89, 145}, {30, 45}, {149, 45}};
    XSetForeground(display, about_gc, light);
    XDrawLines(display, w, about_gc, poly, 3, CoordModeOrigin);
    XSetLineAttributes(display, about_gc, 0, LineSolid, CapButt, JoinMiter);
}

}  // namespace

void Process_About(Widget wg, XtPointer, XEvent *e, Boolean *) {
    switch (e->type) {
    case KeyPress:
    case ButtonPress:
        about_done = 1;
        XtUnmanageChild(wg);
        break;
    case Expose:
        if (e->xexpose.count == 0) draw_box(XtWindow(wg));
        break;
    default: break;
    }
}

void AboutVorlex() {
    if (about_open || !display || !top_level) return;
    about_open = 1;
    about_done = 0;
    if (!about_gc) about_gc = XCreateGC(display, RootWindow(display, DefaultScreen(display)), 0, nullptr);
    uchar title[LSTR_BUF + 1];
    clstr m = getmessage(46);
    std::memcpy(title, m + 1, m[0]);
    wc2ec(title, m[0], 1);
    title[m[0]] = 0;
    Screen *s = XtScreen(top_level);
    Arg a[16];
    int n = 0;
    XtSetArg(a[n], XmNx, Position(WidthOfScreen(s) / 2 - 225)); n++;
    XtSetArg(a[n], XmNy, Position(HeightOfScreen(s) / 2 - 143)); n++;
    XtSetArg(a[n], XmNwidth, Dimension(500)); n++;
    XtSetArg(a[n], XmNheight, Dimension(235)); n++;
    XtSetArg(a[n], XmNresizePolicy, XmRESIZE_NONE); n++;
    XtSetArg(a[n], XmNnoResize, True); n++;
    XtSetArg(a[n], XmNdefaultPosition, False); n++;
    XmString xt = XmStringCreateLocalized(reinterpret_cast<char *>(title));
    XtSetArg(a[n], XmNdialogTitle, xt); n++;
    XtSetArg(a[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); n++;
    XtSetArg(a[n], XmNforeground, Pixel(foreground_pixel)); n++;
    XtSetArg(a[n], XmNbackground, Pixel(background_pixel)); n++;
    XtSetArg(a[n], XmNbottomShadowColor, Pixel(bottomShadowColor_pixel)); n++;
    XtSetArg(a[n], XmNtopShadowColor, Pixel(topShadowColor_pixel)); n++;
    about_dialog = XmCreateBulletinBoardDialog(top_level, (char *)"Vorlex", a, Cardinal(n));
    XmStringFree(xt);
    XtVaSetValues(XtParent(about_dialog), XmNdeleteResponse, XmDO_NOTHING, XmNtitle, title, nullptr);
    XtManageChild(about_dialog);
    XtAddEventHandler(about_dialog, KeyPressMask | ButtonPressMask | ExposureMask, False, Process_About, nullptr);
    while (!about_done) {
        XEvent e;
        XtAppNextEvent(ap_context, &e);
        XtDispatchEvent(&e);
    }
    XtDestroyWidget(about_dialog);
    about_dialog = nullptr;
    about_open = 0;
}

void AboutBox() { AboutVorlex(); }

u32 about_draw_count() { return about_draws; }
